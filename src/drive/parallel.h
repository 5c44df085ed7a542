/* parallel.h - the virtual devices on the IEEE-488 bus: the whole bytes of
 * the handshake machine (ieee488.h) turned into the channel operations of
 * the serial-bus units. See parallel.cpp. */
#ifndef ZEMU_DRIVE_PARALLEL_H
#define ZEMU_DRIVE_PARALLEL_H

#include "framework/types.h"
#include "storage/serial.h"

/* Modes of parallel_receive_byte. */
#define PARALLEL_TAKE 0 /* the byte is consumed */
#define PARALLEL_PEEK 1 /* the byte stays the current one */

/* The unit held by an enabled hardware-level drive answers this and
   nothing is touched: device not present, on a write. */
#define PARALLEL_ST_HELD SERIAL_ST_WRITE_NOT_PRESENT

#define PARALLEL_NAME_MAX 255 /* name bytes of an OPEN kept; the buffer has one more */

/* Results are status words: the CBM status in bits 0-7 (0 ok, 0x40 end of
   file, 2 time-out or error, 0x80 device not present) and the current
   LISTEN/TALK address byte in bits 8-15, except for PARALLEL_ST_HELD. */

/* A byte received under ATN (LISTEN, TALK, secondaries, UNLISTEN, UNTALK). */
int parallel_attention(BYTE b);
/* A data byte for the listening unit. */
int parallel_send_byte(BYTE b);
/* The talking unit's current byte into *data; PARALLEL_PEEK or
   PARALLEL_TAKE. End of file comes with the last real byte. */
int parallel_receive_byte(BYTE *data, int mode);
/* Executes the pending secondary ($6x data, $Ex CLOSE, $Fx OPEN); the CBM
   status only. */
int parallel_command(void);

/* The callbacks autostart sets through the machine glue (NULL clears):
   attention after every byte under ATN, end of file when a byte came with
   the end-of-file status. */
typedef void (*parallel_callback_func_t)(void);
void parallel_set_eof_callback(parallel_callback_func_t func);
void parallel_set_attention_callback(parallel_callback_func_t func);

#endif
