/* monfile.cpp - the monitor's drive and file commands: "load" and "bload"
 * read a file into memory, "save" and "bsave" write memory to a file,
 * "verify" only reports, "br" and "bw" move one block of the disk image
 * of unit 8, "@" sends a disk command to unit 8, and "cd" changes the
 * host's working directory.
 *
 * A file is a host file (device 0) or a file of the virtual drive of unit
 * 8 to 11, opened on secondary address 0 to read and 1 to write, with its
 * name as typed. Memory goes through mon_mem_read and mon_mem_write, so a
 * load into a drive space is refused byte by byte. A host file is saved
 * through the safe-write helper: a failed save leaves the old file whole. */
#include "monitor/montypes.h"

#include <cstdio>
#include <cstring>

#include "framework/ioutil.h"
#include "framework/safefile.h"
#include "machine/mem.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrivecommand.h"

#define MON_SECONDARY_LOAD 0 /* the channel a LOAD reads */
#define MON_SECONDARY_SAVE 1 /* the channel a SAVE writes */
#define MON_DOS_ILLEGAL_TRACK_SECTOR 66 /* a block outside the image */

/* ------------------------------------------------------------------------ */
/* Files on the host or on a virtual drive */

/* One open file of a command. */
typedef struct mon_file_s {
    FILE *host;        /* device 0, reading */
    safefile_t *saved; /* device 0, writing */
    vdrive_t *vdrive;  /* units 8-11 */
    unsigned int secondary; /* the drive's channel */
} mon_file_t;

static int mon_file_is_drive(int device)
{
    return device >= 8 && device <= 11;
}

/* Opens the file to read or write: 0, or -1 when it cannot be opened
   (devices other than 0 and 8-11 included). */
static int mon_file_open(mon_file_t *file, const char *name, int device, int write)
{
    memset(file, 0, sizeof *file);
    if (device == 0) {
        if (write)
            file->saved = safefile_open(name, 0);
        else
            file->host = fopen(name, "rb");
        return file->host != nullptr || file->saved != nullptr ? 0 : -1;
    }
    if (!mon_file_is_drive(device))
        return -1;
    vdrive_t *vdrive = attach_get_vdrive((unsigned int)device);
    if (vdrive == nullptr
        || vdrive_iec_open(vdrive, (const BYTE *)name, (unsigned int)strlen(name),
                           write ? MON_SECONDARY_SAVE : MON_SECONDARY_LOAD)
               != 0)
        return -1;
    file->vdrive = vdrive;
    file->secondary = write ? MON_SECONDARY_SAVE : MON_SECONDARY_LOAD;
    return 0;
}

/* The next byte of a file opened to read: 0, or -1 at its end. The
   virtual drive answers a status other than 0 only past the last byte
   (with a filler byte), so only bytes that come with status 0 count. */
static int mon_file_read(mon_file_t *file, BYTE *byte)
{
    if (file->vdrive != nullptr)
        return vdrive_iec_read(file->vdrive, byte, file->secondary) == 0 ? 0 : -1;
    int c = fgetc(file->host);
    if (c == EOF)
        return -1;
    *byte = (BYTE)c;
    return 0;
}

/* One byte to a file opened to write: 0 or -1. A host file's failure may
   show only when it is closed. */
static int mon_file_write(mon_file_t *file, BYTE byte)
{
    if (file->vdrive != nullptr)
        return vdrive_iec_write(file->vdrive, byte, file->secondary) == 0 ? 0 : -1;
    if (file->saved != nullptr)
        return fputc(byte, safefile_stream(file->saved)) == EOF ? -1 : 0;
    return -1;
}

/* Closes a file read or written to its end: 0, or -1 when a saved host
   file could not be put in place (the old one stays). */
static int mon_file_close(mon_file_t *file)
{
    int rc = 0;
    if (file->host != nullptr)
        fclose(file->host);
    if (file->saved != nullptr)
        rc = safefile_commit(file->saved, nullptr);
    if (file->vdrive != nullptr)
        vdrive_iec_close(file->vdrive, file->secondary);
    return rc;
}

/* Closes a file whose writing failed: a host file is dropped. */
static void mon_file_abort(mon_file_t *file)
{
    safefile_abort(file->saved);
    file->saved = nullptr;
    mon_file_close(file);
}

/* ------------------------------------------------------------------------ */
/* load, bload, save, bsave, verify */

void mon_file_load(const char *name, int device, mon_addr_t start, int headerless)
{
    mon_file_t file;
    if (mon_file_open(&file, name, device, 0) < 0) {
        mon_print("Cannot open %s.\n", name);
        return;
    }

    /* A file too short for its load address stores nothing. */
    BYTE low = 0, high = 0;
    if (!headerless && (mon_file_read(&file, &low) < 0 || mon_file_read(&file, &high) < 0)) {
        mon_print("Cannot open %s.\n", name);
        mon_file_close(&file);
        return;
    }

    if (mon_addr_given(start)) {
        mon_add_default_memspace(&start);
    } else if (headerless) {
        mon_print("No LOAD address given.\n");
        mon_file_close(&file);
        return;
    } else {
        /* A program saved from BASIC ($xx01) goes to where BASIC starts
           now, as the Kernal's relocating load puts it. */
        WORD location = (WORD)(low | (high << 8));
        if (low == 0x01)
            mem_get_basic_pointers(&location, nullptr);
        start = mon_addr_new(MON_SPACE_COMPUTER, location);
    }
    mon_memspace_t space = mon_addr_space(start);
    int drive = mon_memspace_drive(space);
    if (drive >= 0 && !mon_drive_available(drive + 8)) {
        mon_file_close(&file);
        return;
    }

    WORD first = mon_addr_location(start);
    mon_print("Loading %s from %04X\n", name, first);
    unsigned int count = 0;
    BYTE byte;
    while (mon_file_read(&file, &byte) == 0) {
        mon_mem_write(space, (WORD)(first + count), byte);
        count++;
    }
    mon_print("%x bytes\n", count);

    /* The BASIC pointers of the computer follow a BASIC program. */
    if (!headerless && (first & 0xFF) == 0x01 && space == MON_SPACE_COMPUTER)
        mem_set_basic_pointers(first, (WORD)(first + count));
    mon_file_close(&file);
}

void mon_file_save(const char *name, int device, mon_addr_t start, mon_addr_t end,
                   int headerless)
{
    long length = mon_range_complete(&start, &end, 1, 0);
    if (length < 0)
        return;
    if (mon_addr_location(end) < mon_addr_location(start)) {
        mon_print("Start address must be below end address.\n");
        return;
    }

    /* A device that is no file system at all opens nothing; its first
       write fails. */
    mon_file_t file;
    int opened = mon_file_open(&file, name, device, 1);
    if (opened < 0 && (device == 0 || mon_file_is_drive(device))) {
        mon_print("Cannot open %s.\n", name);
        return;
    }
    printf("Saving file `%s'...\n", name);
    fflush(stdout);

    mon_memspace_t space = mon_addr_space(start);
    WORD first = mon_addr_location(start);
    int rc = 0;
    if (!headerless)
        rc = mon_file_write(&file, (BYTE)(first & 0xFF)) < 0
             || mon_file_write(&file, (BYTE)(first >> 8)) < 0 ? -1 : 0;
    for (long i = 0; rc == 0 && i < length; i++)
        rc = mon_file_write(&file, mon_mem_read(space, (WORD)(first + i)));

    if (rc < 0)
        mon_file_abort(&file);
    else
        rc = mon_file_close(&file);
    if (rc < 0)
        mon_print("Saving for `%s' failed.\n", name);
}

void mon_file_verify(const char *name, int device, mon_addr_t start)
{
    mon_add_default_memspace(&start);
    mon_print("Verify file %s at address $%04x\n", name, mon_addr_location(start));
}

/* ------------------------------------------------------------------------ */
/* Blocks and commands of unit 8 */

/* Unit 8's image, or NULL after saying there is none. */
static diskimage_t *mon_unit8_image(void)
{
    vdrive_t *vdrive = attach_get_vdrive(8);
    if (vdrive == nullptr || vdrive->image == nullptr) {
        mon_print("No disk attached\n");
        return nullptr;
    }
    return vdrive->image;
}

void mon_block_rw(int write, int track, int sector, mon_addr_t addr)
{
    diskimage_t *image = mon_unit8_image();
    if (image == nullptr)
        return;
    BYTE block[256];
    mon_add_default_memspace(&addr);
    mon_memspace_t space = mon_addr_space(addr);
    WORD location = mon_addr_location(addr);

    if (write) {
        for (unsigned int i = 0; i < sizeof block; i++)
            block[i] = mon_mem_read(space, (WORD)(location + i));
        if (diskimage_write_sector(image, block, (unsigned int)track, (unsigned int)sector) == 0)
            mon_print("Write data from address $%04x to track %d sector %d\n", location, track,
                      sector);
        else
            mon_print("Error writing track %d sector %d\n", track, sector);
        return;
    }

    /* A block with a DOS error in the image's error bytes is read all
       the same; one outside the image (66) has no bytes to show. */
    int rc = diskimage_read_sector(image, block, (unsigned int)track, (unsigned int)sector);
    if (rc < 0 || rc == MON_DOS_ILLEGAL_TRACK_SECTOR) {
        mon_print("Error reading track %d sector %d\n", track, sector);
        return;
    }
    if (mon_addr_given(addr)) {
        for (unsigned int i = 0; i < sizeof block; i++)
            mon_mem_write(space, (WORD)(location + i), block[i]);
        mon_print("Read track %d sector %d into address $%04x\n", track, sector, location);
        return;
    }
    for (unsigned int row = 0; row < sizeof block; row += 16) {
        char line[80];
        int n = snprintf(line, sizeof line, ">%04x", row);
        for (unsigned int i = 0; i < 16; i++)
            n += snprintf(line + n, sizeof line - (size_t)n, i % 4 == 0 ? "  %02x" : " %02x",
                          block[row + i]);
        mon_print("%s\n", line);
    }
}

/* The drive's answer stays in its status, as the command channel keeps it. */
void mon_disk_command(const char *text)
{
    vdrive_t *vdrive = attach_get_vdrive(8);
    if (vdrive != nullptr)
        vdrive_command_execute(vdrive, (const BYTE *)text, (unsigned int)strlen(text));
}

void mon_change_dir(const char *path)
{
    if (ioutil_chdir(path) == 0)
        mon_print("Changing to directory: `%s'\n", path);
    else
        mon_print("Cannot change to directory `%s':\n", path);
}
