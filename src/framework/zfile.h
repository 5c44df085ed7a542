/* zfile.h - transparent decompression of packed files. See zfile.cpp. */
#ifndef ZEMU_ZFILE_H
#define ZEMU_ZFILE_H

#include <cstdio>

#include "framework/types.h"

/* The packing of a file opened through zfile_fopen(). */
typedef enum zfile_type_e {
    ZFILE_NONE = 0,    /* opened directly */
    ZFILE_GZIP = 1,    /* gzip-packed, packed back on close when writable */
    ZFILE_BZIP = 2,    /* bzip2-packed, packed back on close when writable */
    ZFILE_ARCHIVE = 3, /* a member of a zip or lha archive (read only) */
    ZFILE_ZIPCODE = 4, /* a zipcode set (read only) */
    ZFILE_LYNX = 5,    /* a lynx archive (read only) */
    ZFILE_TZX = 6      /* a TZX tape converted to TAP (read only) */
} zfile_type_t;

/* Opens `name` like fopen(); a packed file is first unpacked into a
   temporary file and the stream is on that copy. NULL on failure; errno is
   EACCES for a read-only kind (archive, zipcode, lynx, TZX) opened for
   writing, EFBIG for a file that unpacks to more than 64 MiB (logged on
   "ZFile"; nothing of it is left in the temporary folder). */
FILE *zfile_fopen(const char *name, const char *mode);

/* Closes a stream; for an unpacked copy opened for writing the copy is
   packed back into the source file first, then the copy is deleted. A
   stream not opened by zfile_fopen() is simply closed. 0 or -1 (errno
   EBADF when packing back failed; the copy is then kept). */
int zfile_fclose(FILE *stream);

/* Makes the close of the open file `name` delete the source file (action 1
   or 2; 0 keeps it) and keeps a copy of `request` with the entry. -1 when
   no open file has that (absolute) name. */
int zfile_close_action(const char *name, int action, const char *request);

/* Forgets every entry; streams stay open, temporary files stay. */
void zfile_shutdown(void);

/* Reads one zipcode sector record of `track` from `fd` into the 256-byte
   `buf` and stores its sector number. 0 on success; -1 for a wrong track
   or a missing record header, another non-zero value for bad coding or a
   short file. */
int zfile_read_zipcode_sector(FILE *fd, int track, int *sector, BYTE *buf);

/* Parsers of what the archive programs print and of lynx headers, taken
   apart from the program runs so they can be tested and fuzzed alone. */

/* The first usable member of an archive listing read from `listing`: the
   name column is where `search` (the header word, any case) stands in the
   line above the first row of dashes; a member ends in one of the image
   extensions or is a zipcode set ("1!name"). A new string, or NULL. */
char *zfile_listing_member(FILE *listing, const char *search);

/* 1 when the stream (at its start) begins as a lynx archive: a BASIC stub
   at $0801 ended by three zero bytes, a carriage return and a header line
   whose leading number is not 0; else 0. */
int zfile_lynx_header(FILE *fd);

#endif
