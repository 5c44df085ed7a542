/* seriallib.cpp - the bus library: what the emulator itself reads of a
 * unit over the serial bus - a whole file (the "$" listing of a unit whose
 * directory must come over the bus), one block through a "#" buffer and
 * the U1 command - built on the transactions of serialiec.cpp, so every
 * kind of unit answers as it answers the Kernal. Writing blocks is not
 * offered. */
#include "storage/seriallib.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "storage/serial.h"
#include "storage/serialiec.h"

#define SERIAL_READ_FILE_STEP 4096 /* the file buffer grows by this much */
#define SERIAL_BLOCK_SIZE 256

/* A status that ends a read without a byte of the file: anything but
   end-of-file (an error, a unit not present). */
static int serial_read_failed(int st)
{
    return (st & ~SERIAL_ST_EOF) != 0;
}

size_t serial_read_file(unsigned int unit, const char *name, BYTE **buffer)
{
    *buffer = nullptr;
    if (unit >= SERIAL_MAXDEVICES)
        return 0;

    serial_iec_open(unit, 0, (const BYTE *)name, (unsigned int)strlen(name));

    BYTE *data = nullptr;
    size_t size = 0, length = 0;
    int st;
    do {
        BYTE b;
        st = serial_iec_read(unit, 0, &b);
        /* The last byte comes with end-of-file; a byte that comes with
           an error is none of the file's. */
        if (serial_read_failed(st))
            break;
        if (length == size) {
            size += SERIAL_READ_FILE_STEP;
            data = (BYTE *)lib_realloc(data, size);
        }
        data[length++] = b;
    } while (st == SERIAL_ST_OK);

    serial_iec_close(unit, 0);
    *buffer = data;
    return length;
}

int serial_read_block(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buffer)
{
    if (unit >= SERIAL_MAXDEVICES)
        return -1;

    char command[32];
    int len = snprintf(command, sizeof command, "U1 2 0 %u %u", track, sector);

    serial_iec_open(unit, 2, (const BYTE *)"#", 1);
    serial_iec_open(unit, 15, (const BYTE *)command, (unsigned int)len);
    int failed = 0;
    for (unsigned int i = 0; i < SERIAL_BLOCK_SIZE; i++)
        if (serial_read_failed(serial_iec_read(unit, 2, &buffer[i])))
            failed = 1;
    serial_iec_close(unit, 15);
    serial_iec_close(unit, 2);
    return failed ? -1 : 0;
}

int serial_write_block(unsigned int unit, unsigned int track, unsigned int sector,
                       const BYTE *buffer)
{
    return 0;
}
