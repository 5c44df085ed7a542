/* util.h - string, path and whole-file helpers. See util.cpp.
 * Every string handed back is new memory owned by the caller (lib_free). */
#ifndef ZEMU_UTIL_H
#define ZEMU_UTIL_H

#include <cstddef>
#include <cstdio>

#include "framework/types.h"

/* Strings */

/* The strings joined in order; the list ends with NULL. At most 127
   strings after the first are used; the first must not be NULL. */
char *util_concat(const char *s, ...) __attribute__((sentinel));

/* s with every occurrence of token (not empty), found left to right
   without overlap, replaced by replacement. */
char *util_subst(const char *s, const char *token, const char *replacement);

/* Parses a signed number in base 2..36 (32-bit arithmetic that wraps).
   0 with *result (and *endptr just after the last digit when endptr is not
   NULL), or -1 when the text holds no number. */
int util_string_to_long(const char *str, const char **endptr, int base, long *result);

/* The value of a hexadecimal digit (either case), or -1 for any other
   character. */
int util_hex_digit_value(char c);

/* Removes leading and trailing blanks (0x20 only) in place. */
void util_remove_spaces(char *s);

/* Appends "." and the extension to the allocated *name unless the name
   already ends with the extension (compared without regard to case; the
   dot is not part of the test). An empty extension changes nothing. */
void util_add_extension(char **name, const char *extension);
/* The same on a new copy of name. */
char *util_with_extension(const char *name, const char *extension);

/* Splits at the last "/": *directory = everything before it, *name =
   everything after it, both new strings. Without "/" the directory is NULL
   and the name the whole path; a NULL path gives NULL for both. Either
   output may be NULL. */
void util_split_path(const char *path, char **directory, char **name);

/* Replaces the allocated *str by a copy of new_value (NULL releases it and
   stores NULL). -1 when old and new are equal (nothing changes), else 0. */
int util_set_string(char **str, const char *new_value);

/* 0 for a non-empty string, -1 for NULL or "". */
int util_string_empty(const char *text);

/* Text-line navigation: the start of the line before the one starting at
   pos (text when pos is at most 2 characters past it), and the character
   after the next line feed (pos itself when none follows). */
const char *util_find_prev_line(const char *text, const char *pos);
const char *util_find_next_line(const char *pos);

/* Stores value lowest byte first in dest[0..3]. */
void util_put_le32(BYTE *dest, DWORD value);

/* Files */

/* Flags of load_file. */
#define UTIL_FILE_LOAD_SKIP_ADDRESS                                                                \
    1                         /* drop a 2-byte start address when the length has bit 1 set */
#define UTIL_FILE_LOAD_FILL 2 /* a shorter file is allowed and repeated while a whole copy fits */

/* Fills dest (size bytes) from the file; 0 or -1. */
int load_file(const char *name, void *dest, size_t size, int flags);

/* Replaces the file's content by size bytes of src through the safe-write
   helper (safefile.h), so a failed write leaves the old file intact. 0, or
   -1 (NULL or empty name, cannot create, write failed). */
int save_file(const char *name, const void *src, size_t size);

/* Length of an open stream in bytes (its position is kept); -1 on error. */
long util_file_length(FILE *f);

/* 1 when the file can be opened for reading, else 0. */
int util_file_exists(const char *name);

/* Reads one line (at most size - 1 characters; a longer line arrives in
   parts), strips CR/LF and blanks at the end and blanks at the start.
   Its length, or -1 at end of file. */
int util_get_line(char *buf, size_t size, FILE *f);

/* Appends count bytes to buf (length *len, capacity *cap) and returns the
   buffer, moved when it grew: the capacity then becomes len + count
   rounded down to a multiple of 4096, plus 4096. */
BYTE *util_buffer_append(BYTE *buf, size_t *len, size_t *cap, const BYTE *data, size_t count);

/* Reads/writes `bytes` bytes (a multiple of 4) as 32-bit values, lowest
   byte first. 0, or -1 on a short read/write or a bad count. */
int util_read_le32_array(FILE *f, DWORD *values, size_t bytes);
int util_write_le32_array(FILE *f, const DWORD *values, size_t bytes);

#endif
