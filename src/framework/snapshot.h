/* snapshot.h - snapshot files made of named, versioned modules.
 * See snapshot.cpp. Every function returns 0 on success and -1 on failure
 * unless it says otherwise; the opening functions return NULL on failure. */
#ifndef ZEMU_SNAPSHOT_H
#define ZEMU_SNAPSHOT_H

#include "framework/types.h"

/* An open snapshot file, being written or being read. */
typedef struct snapshot_s snapshot_t;

/* An open module inside a snapshot: only one per snapshot at a time. */
typedef struct snapshot_module_s snapshot_module_t;

#define SNAPSHOT_MAGIC_LEN 19        /* "ZEMU Snapshot File" + 0x1A */
#define SNAPSHOT_MACHINE_NAME_LEN 16 /* NUL-padded machine name */
#define SNAPSHOT_MODULE_NAME_LEN 16  /* NUL-padded module name */
#define SNAPSHOT_HEADER_LEN 37       /* file position of the first module */
#define SNAPSHOT_MODULE_HEADER_LEN 22 /* name, major, minor, 32-bit size */

/* ------------------------------------------------------------------------ */
/* Files */

/* Creates a snapshot for writing through the safe-write helper (safefile.h):
   only a successful snapshot_close() puts it in place, so an earlier file of
   that name survives every failure. */
snapshot_t *snapshot_create(const char *filename, BYTE major, BYTE minor,
                            const char *machine_name);

/* Opens a snapshot for reading (through zfile, so packed files open too).
   Refuses a short header, a wrong magic and another machine's snapshot
   ("SNAPSHOT: Wrong machine type."). The version is left to the caller. */
snapshot_t *snapshot_open(const char *filename, BYTE *major_version,
                          BYTE *minor_version, const char *machine_name);

/* Run each time snapshot_open has opened a snapshot: reading it takes real
   time that frame timing must not count (registered by the program at
   start-up). NULL for none. */
void snapshot_set_read_hook(void (*hook)(void));

/* Closes the snapshot. A snapshot being written is committed: the new
   content replaces the target. -1 when closing or committing fails (then the
   target is unchanged). The record is released in every case. */
int snapshot_close(snapshot_t *s);

/* Abandons a snapshot being written: the new content is thrown away, any
   earlier file of the target name is left untouched, and 0 is returned. For
   a snapshot being read it is the same as snapshot_close(). The record is
   released. */
int snapshot_abort(snapshot_t *s);

/* ------------------------------------------------------------------------ */
/* Modules */

/* Appends a module header (name cut to 16 characters, size patched at
   close). NULL when a write fails. */
snapshot_module_t *snapshot_module_create(snapshot_t *s, const char *name,
                                          BYTE major_version,
                                          BYTE minor_version);

/* Finds the first module whose name is exactly `name` and positions the
   stream at its data. NULL when there is none. */
snapshot_module_t *snapshot_module_open(snapshot_t *s, const char *name,
                                        BYTE *major_version_return,
                                        BYTE *minor_version_return);

/* Closes a module: a module being written gets its size field; the stream
   moves to the module's end. The record is released. */
int snapshot_module_close(snapshot_module_t *m);

/* ------------------------------------------------------------------------ */
/* Typed writes (little-endian; the module size grows) */

int snapshot_module_write_byte(snapshot_module_t *m, BYTE data);
int snapshot_module_write_word(snapshot_module_t *m, WORD data);
int snapshot_module_write_dword(snapshot_module_t *m, DWORD data);
/* Exactly `size` bytes: the string up to its NUL (cut when longer), then
   `pad` bytes. */
int snapshot_module_write_padded_string(snapshot_module_t *m, const char *s,
                                        BYTE pad, int size);
int snapshot_module_write_byte_array(snapshot_module_t *m, const BYTE *data,
                                     unsigned int num);
int snapshot_module_write_word_array(snapshot_module_t *m, const WORD *data,
                                     unsigned int num);
int snapshot_module_write_dword_array(snapshot_module_t *m, const DWORD *data,
                                      unsigned int num);
/* A 16-bit length (string length + 1) and the characters with their NUL;
   NULL is a length of 0. -1 for a string too long for the length field. */
int snapshot_module_write_string(snapshot_module_t *m, const char *s);

/* ---- typed reads (-1 when the item would end past the module's end or
   the file ends first; values are unsigned) ---- */

int snapshot_module_read_byte(snapshot_module_t *m, BYTE *b_return);
int snapshot_module_read_word(snapshot_module_t *m, WORD *w_return);
int snapshot_module_read_dword(snapshot_module_t *m, DWORD *dw_return);
int snapshot_module_read_byte_array(snapshot_module_t *m, BYTE *b_return,
                                    unsigned int num);
int snapshot_module_read_word_array(snapshot_module_t *m, WORD *w_return,
                                    unsigned int num);
int snapshot_module_read_dword_array(snapshot_module_t *m, DWORD *dw_return,
                                     unsigned int num);
/* Frees *s (if set) and stores a new string, or NULL for a length of 0.
   The whole item (length and characters) must lie inside the module. */
int snapshot_module_read_string(snapshot_module_t *m, char **s);
int snapshot_module_read_byte_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_word_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_dword_into_int(snapshot_module_t *m, int *value_return);
int snapshot_module_read_dword_into_ulong(snapshot_module_t *m,
                                          unsigned long *value_return);

/* Bytes of a module being read that lie between the stream and the
   module's end (0 when the stream is outside it): what a length field
   read from the module may claim at most. */
unsigned long snapshot_module_bytes_left(snapshot_module_t *m);

#endif
