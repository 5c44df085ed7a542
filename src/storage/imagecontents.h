/* imagecontents.h - the directory of a disk or tape as one listing record
 * (its name, ID and free blocks, and its files in directory order), the
 * readers that fill it from a disk image, a unit on the serial bus or a
 * tape image, and its rendering as a C64 directory listing. See
 * imagecontents.cpp. */
#ifndef ZEMU_STORAGE_IMAGECONTENTS_H
#define ZEMU_STORAGE_IMAGECONTENTS_H

#include <cstddef>

#include "framework/types.h"

/* Kinds of medium of the readers. */
#define IMAGECONTENTS_ANY 0  /* a disk, and when that fails a tape */
#define IMAGECONTENTS_DISK 1
#define IMAGECONTENTS_TAPE 2

#define IMAGECONTENTS_NAME_LENGTH 16 /* characters of a disk, tape or file name */
#define IMAGECONTENTS_ID_LENGTH 5    /* disk ID, a fill byte and the DOS type */

/* One file of a listing. */
typedef struct imagecontents_file_s {
    BYTE name[IMAGECONTENTS_NAME_LENGTH + 1]; /* with its fill bytes (0xA0 on disks), 0-terminated */
    BYTE type[7];  /* disks: " PRG<", "*SEQ " ...; tapes: " PRG ", "TPRG ", " SEQ "; bus: "" */
    int blocks;    /* size in blocks */
    struct imagecontents_file_s *prev, *next;
} imagecontents_file_t;

/* A listing. */
typedef struct imagecontents_s {
    BYTE name[IMAGECONTENTS_NAME_LENGTH + 1]; /* disk or tape name (disks keep their 0xA0 fill) */
    BYTE id[IMAGECONTENTS_ID_LENGTH + 2];     /* disk ID and DOS type, 0-terminated; "" for tapes */
    int blocks_free;             /* -1 for media without a block count (tapes) */
    imagecontents_file_t *files; /* first file, or NULL */
} imagecontents_t;

/* One line of a listing in screen codes. */
typedef struct imagecontents_screencode_s {
    BYTE *line;          /* the screen codes, owned, no terminator */
    unsigned int length; /* their count */
    struct imagecontents_screencode_s *next;
} imagecontents_screencode_t;

/* ------------------------------------------------------------------------ */
/* Records */

/* A zeroed listing with blocks_free -1. */
imagecontents_t *imagecontents_new(void);
/* Frees the listing and all its files (NULL allowed). */
void imagecontents_destroy(imagecontents_t *contents);

/* ---- reading a medium ----
   unit: 0 for an image file; 8 to 11 reach a unit's own medium only when
   the unit is a real or raw device (see imagecontents_disk_read). */

/* The listing of a medium (kind: IMAGECONTENTS_*), or NULL. */
imagecontents_t *imagecontents_read(int kind, const char *file, int unit);
/* The listing rendered as text (imagecontents_to_string), or NULL. */
char *imagecontents_read_string(int kind, const char *file, int unit, int convert);
/* A new copy of the name field of the n-th file (from 1; disk names keep
   their 0xA0 fill), or NULL (no such file, n < 1, another kind). */
char *imagecontents_filename_by_number(int kind, const char *file, int unit, int n);

/* A disk: units that are not real devices read the image file; units 8
   to 11 of the real kind are read over the bus, of the raw kind from
   their own image. NULL for any other unit or an unreadable disk. */
imagecontents_t *imagecontents_disk_read(const char *file, int unit);
/* The directory of an image file walked through an internal virtual drive
   (units 8 to 11 their own drive, others one of its own). NULL when the
   image cannot be opened, a block cannot be read or the directory chain
   comes back to a block it passed. */
imagecontents_t *imagecontents_disk_read_image(const char *file, int unit);
/* The "$" listing loaded from the unit over the serial bus and parsed;
   NULL when nothing could be read. */
imagecontents_t *imagecontents_disk_read_from_bus(int unit);
/* The listing in the bytes of a "$" file as a drive sends it (a BASIC
   program with its load address). Never NULL: bytes that end early or
   break the form end the listing with what was read so far. */
imagecontents_t *imagecontents_parse_listing(const BYTE *buffer, size_t length);
/* A T64 or TAP image's files through the tape layer, or NULL. */
imagecontents_t *imagecontents_tape_read(const char *file);

/* ------------------------------------------------------------------------ */
/* Rendering */

/* The listing as a C64 shows it: the header line, one line per file (or
   "(Empty image.)"), the blocks-free line when there is a count, each
   line ending in "\n". convert 0: PETSCII; 1: converted to ASCII. A new
   string. */
char *imagecontents_to_string(const imagecontents_t *contents, int convert);
/* The same lines in screen codes, in order; NULL for none. */
imagecontents_screencode_t *imagecontents_to_screencode_lines(const imagecontents_t *contents);
/* Frees the lines (NULL allowed). */
void imagecontents_screencode_lines_destroy(imagecontents_screencode_t *lines);

#endif
