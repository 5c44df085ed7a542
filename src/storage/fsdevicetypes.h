/* fsdevicetypes.h - the host-directory drive's unit record and the
 * interface between the files of the drive (fsdevice.cpp: settings,
 * status, names and paths inside the root, files and the channel
 * operations; fsdevicecommand.cpp: channel 15; fsdevicelisting.cpp: the
 * "$" listing). Nothing outside src/storage/fsdevice*.cpp includes it. */
#ifndef ZEMU_STORAGE_FSDEVICETYPES_H
#define ZEMU_STORAGE_FSDEVICETYPES_H

#include <cstddef>

#include "framework/rawfile.h"
#include "framework/types.h"
#include "storage/fileio.h"
#include "storage/tape.h"
#include "storage/vdrive.h"

#define FSDEVICE_FIRST_UNIT 8
#define FSDEVICE_UNITS 4            /* units 8 to 11 */
#define FSDEVICE_CHANNELS 16        /* secondary addresses 0 to 15 */
#define FSDEVICE_COMMAND_CHANNEL 15
#define FSDEVICE_COMMAND_MAX 1023   /* command bytes held until the flush */
#define FSDEVICE_STATUS_MAX 1024    /* bytes of the status message */

#define FSDEVICE_BUS_OK 0x00
#define FSDEVICE_BUS_EOF 0x40
#define FSDEVICE_BUS_ERROR 0x02
#define FSDEVICE_BUS_NOT_PRESENT 0x80
#define FSDEVICE_EOF_BYTE 0xC7      /* the byte given with the end-of-data status */

/* What a channel does. */
enum fsdevice_mode_e {
    FSDEVICE_MODE_WRITE = 0,
    FSDEVICE_MODE_READ = 1,
    FSDEVICE_MODE_APPEND = 2,
    FSDEVICE_MODE_LISTING = 3
};

/* One channel (secondary address) of a unit. */
typedef struct fsdevice_channel_s {
    fileio_info_t *file;          /* the open host file, or NULL */
    rawfile_listing_t *listing;   /* the directory of a "$" channel, or NULL */
    tape_image_t *tape;           /* a tape read as its first program, or NULL */
    unsigned int mode;            /* enum fsdevice_mode_e */
    BYTE tape_start[2];           /* the program's start address, low byte first */
    unsigned int tape_start_left; /* of those still to deliver */
    BYTE *line;                   /* the listing line being delivered (owned) */
    size_t line_size;             /* bytes allocated for it */
    size_t line_length;           /* bytes in it */
    size_t line_pos;              /* the next byte to deliver */
    int listing_done;             /* the last line has been built */
    int file_type;                /* CBMDOS_FT_* of the file or of the listed entry */
    int write_failed;             /* a byte did not reach the host file */
} fsdevice_channel_t;

/* One unit. */
typedef struct fsdevice_unit_s {
    char *directory;              /* the setting: the root (owned) */
    char *current;                /* the current directory inside it, "" or "a/b" (owned) */
    int convert_p00;              /* P00 files are found and read */
    int save_p00;                 /* new files are P00 files */
    int hide_cbm_files;           /* plain files are not read */
    int status_code;              /* the DOS status number */
    BYTE status_text[FSDEVICE_STATUS_MAX];
    unsigned int status_length;   /* bytes of status_text */
    unsigned int status_pos;      /* the next one to read */
    BYTE command[FSDEVICE_COMMAND_MAX];
    unsigned int command_length;  /* bytes written to channel 15 since the last command */
    BYTE *filter;                 /* the listing's pattern (PETSCII, owned), or NULL */
    unsigned int filter_length;
    fsdevice_channel_t channels[FSDEVICE_CHANNELS];
} fsdevice_unit_t;

/* ------------------------------------------------------------------------
 * fsdevice.cpp */

/* Sets the unit's status: a code other than 0 does not replace one that
   waits to be read (other than 73). vdrive holds the reply of a memory
   read (code 4) and may be NULL for every other code. */
void fsdevice_status(fsdevice_unit_t *u, const vdrive_t *vdrive, int code);
/* The formats a file is looked up in. */
unsigned int fsdevice_read_formats(const fsdevice_unit_t *u);

/* PETSCII bytes as a zero-terminated copy. */
char *fsdevice_copy(const BYTE *raw, unsigned int length);
/* The ASCII form (unshifted letters lower case) of PETSCII bytes, as a
   new string; NULL when they hold a 0 byte, which no host name can. */
char *fsdevice_ascii(const BYTE *raw, unsigned int length);
/* Whether PETSCII bytes name one entry of a directory (a pattern too). */
int fsdevice_is_single_name(const BYTE *raw, unsigned int length);
/* Opens the unit's current directory: the descriptor, or -1 with errno. */
int fsdevice_open_current(const fsdevice_unit_t *u);
/* Opens the directory an ASCII path names, seen from the current one; a
   path beginning with "/" starts at the root. With allow_up ".." is the
   parent, never above the root; without, the path only goes down. Each
   entry is looked up exactly, else ignoring case. The descriptor and, in
   *found, the path from the root as found (a new string); -1 with errno,
   EACCES for a path that would leave the root. */
int fsdevice_resolve(const fsdevice_unit_t *u, const char *path, int allow_up, char **found);

/* ------------------------------------------------------------------------
 * fsdevicecommand.cpp */

/* Runs the command written to channel 15 and sets its status. */
void fsdevice_command_execute(fsdevice_unit_t *u, vdrive_t *vdrive);
/* Channel 15's bytes: the status message out, the command in. */
int fsdevice_command_read(fsdevice_unit_t *u, BYTE *data);
int fsdevice_command_write(fsdevice_unit_t *u, BYTE data);

/* ------------------------------------------------------------------------
 * fsdevicelisting.cpp */

/* Opens "$" on a channel: 0, or 2 with the status set. */
int fsdevice_listing_open(fsdevice_unit_t *u, fsdevice_channel_t *ch, unsigned int secondary,
                          const BYTE *name, unsigned int length);
/* The listing's next byte. */
int fsdevice_listing_read(fsdevice_unit_t *u, fsdevice_channel_t *ch, BYTE *data);

#endif
