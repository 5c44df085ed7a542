/* p00.h - P00 files: a CBM file in a host file whose 26-byte header holds
 * the exact CBM name. See p00.cpp. */
#ifndef ZEMU_STORAGE_P00_H
#define ZEMU_STORAGE_P00_H

#include "framework/types.h"
#include "storage/fileio.h"

#define P00_HDR_LEN 26          /* magic, name, record length, 0 */
#define P00_HDR_MAGIC_LEN 8     /* "C64File" and a 0 byte */
#define P00_HDR_NAME_OFFSET 8
#define P00_HDR_NAME_LEN 16
#define P00_HDR_RECLEN_OFFSET 24
#define P00_BASE_MAX 8          /* characters of a host name's base */

/* The host name of a first P00 file for a CBM name and type: at most 8
   characters of base, "." and the type letter with "00". A new string. */
char *p00_make_filename(const char *name, int type);
/* Shortens a base of `length` characters to at most 8 in place: first
   underscores, then vowels, then letters, each from the end, then what is
   left beyond 8. The new length. */
unsigned int p00_reduce_filename(char *base, unsigned int length);

/* The CBM type a host name's extension tells (three characters: D, P, R,
   S or U in either case and two digits), -1 for another extension. */
int p00_type_of_filename(const char *host_name);
/* Checks the 26 header bytes: the length of the CBM name in it (up to
   its first 0 byte or the $A0 fill at its end; the name's bytes are
   copied to `name`, 16 bytes, when not NULL), or -1 without the magic. */
int p00_read_header(const BYTE *header, BYTE *name);

/* The host name of the first P00 file in the directory whose CBM name
   matches the pattern ("?" and a final "*"). A new string, or NULL. */
char *p00_find_file(const char *pattern, int directory);

/* fileio's operations for the P00 format. A write never replaces a P00
   file: the digits of the host name count up instead (100 files of one
   base make it fail). Rename: FILEIO_FILE_OK, _NOT_FOUND, _EXISTS (a P00
   file of the new name exists) or _PERMISSION; scratch removes the first
   match of a pattern: FILEIO_FILE_SCRATCHED, _NOT_FOUND or _PERMISSION. */
fileio_info_t *p00_open(const char *name, int directory, unsigned int command, int type);
unsigned int p00_rename(const char *src_name, const char *dst_name, int directory);
unsigned int p00_scratch(const char *name, int directory);

#endif
