/* fileio.h - CBM files kept as host files, opened by their CBM names.
 * See fileio.cpp; the P00 format has its own header (p00.h). */
#ifndef ZEMU_STORAGE_FILEIO_H
#define ZEMU_STORAGE_FILEIO_H

#include <cstddef>

#include "framework/rawfile.h"
#include "framework/types.h"

/* Formats (bits): with both, P00 is tried first and plain only when P00
   finds or opens nothing. */
#define FILEIO_FORMAT_RAW 1 /* plain: the host file named after the CBM name */
#define FILEIO_FORMAT_P00 2 /* a 26-byte header holds the CBM name */

/* Commands. */
#define FILEIO_COMMAND_READ 0
#define FILEIO_COMMAND_WRITE 1   /* a new file; never over an existing one */
#define FILEIO_COMMAND_APPEND 3  /* an existing file, written at its end */
#define FILEIO_COMMAND_MASK 0x0F
#define FILEIO_COMMAND_FSNAME 0x10  /* the name is a host file name, not a CBM name */
#define FILEIO_COMMAND_REPLACE 0x20 /* a plain write may replace an existing file ("@") */

/* Results of rename and scratch (the host-file layer's codes). */
#define FILEIO_FILE_OK RAWFILE_STATUS_OK
#define FILEIO_FILE_NOT_FOUND RAWFILE_STATUS_FAILED /* not found or failed */
#define FILEIO_FILE_EXISTS RAWFILE_STATUS_EXISTS
#define FILEIO_FILE_PERMISSION RAWFILE_STATUS_NO_ACCESS
#define FILEIO_FILE_SCRATCHED RAWFILE_STATUS_DELETED

/* An open CBM file. */
typedef struct fileio_info_s {
    BYTE *name;               /* the CBM name (owned, PETSCII, zero-terminated) */
    unsigned int name_length; /* its bytes */
    int type;                 /* CBMDOS_FT_*; -1 when a P00 host name does not tell it */
    unsigned int format;      /* FILEIO_FORMAT_RAW or FILEIO_FORMAT_P00 */
    rawfile_t *host;          /* the open host file */
} fileio_info_t;

/* Opens or creates the CBM file `name` in the directory (a descriptor of
   the host-file layer). With FILEIO_COMMAND_FSNAME and RAWFILE_NO_DIR the
   name is a host path, taken as given. NULL on failure. */
fileio_info_t *fileio_open(const char *name, int directory, unsigned int formats,
                           unsigned int command, int type);
/* Closes and frees (NULL allowed): 0, or -1 when written data did not all
   reach the host (the file is then left as it was before the open). */
int fileio_close(fileio_info_t *info);
size_t fileio_read(fileio_info_t *info, BYTE *buf, size_t length);
size_t fileio_write(fileio_info_t *info, const BYTE *buf, size_t length);
int fileio_ferror(fileio_info_t *info);

/* FILEIO_FILE_OK, _NOT_FOUND, _EXISTS (the new name is taken) or
   _PERMISSION. */
unsigned int fileio_rename(const char *src_name, const char *dst_name, int directory,
                           unsigned int formats);
/* FILEIO_FILE_SCRATCHED, _NOT_FOUND or _PERMISSION. */
unsigned int fileio_scratch(const char *name, int directory, unsigned int formats);

/* The plain format. CBM names become host names converted to ASCII (the
   unshifted letters lower case); a name is looked up exactly first, then
   ignoring case. */
fileio_info_t *fileio_raw_open(const char *name, int directory, unsigned int command, int type);
unsigned int fileio_raw_rename(const char *src_name, const char *dst_name, int directory);
unsigned int fileio_raw_scratch(const char *name, int directory);

/* A new record of an open file with a copy of the name. */
fileio_info_t *fileio_info_new(const BYTE *name, unsigned int length, int type,
                               unsigned int format, rawfile_t *host);

#endif
