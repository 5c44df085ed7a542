/* rawfile.h - host files for the host-directory drive. See rawfile.cpp.
 * Results of rename and remove are that drive's status codes. */
#ifndef ZEMU_RAWFILE_H
#define ZEMU_RAWFILE_H

#include <cstddef>

/* Open modes of rawfile_open. */
#define RAWFILE_MODE_READ 0   /* read ("rb") */
#define RAWFILE_MODE_WRITE 1  /* create or truncate for writing ("wb") */
#define RAWFILE_MODE_UPDATE 2 /* existing file, read and write, content kept; starts at its end */
#define RAWFILE_MODE_APPEND_READ 3 /* read and append ("a+b") */

/* Status codes of the host-directory drive. */
#define RAWFILE_STATUS_OK 0
#define RAWFILE_STATUS_FAILED 1    /* not found or failed */
#define RAWFILE_STATUS_NO_ACCESS 3 /* permission denied */
#define RAWFILE_STATUS_DELETED 4

typedef struct rawfile_s rawfile_t;

/* Opens path "/" file_name (file_name alone when path is NULL); NULL for
   an unknown mode or a failed open. */
rawfile_t *rawfile_open(const char *file_name, const char *path, unsigned int mode);
void rawfile_destroy(rawfile_t *file);                              /* NULL allowed */
size_t rawfile_read(rawfile_t *file, void *buf, size_t len);        /* bytes read */
size_t rawfile_write(rawfile_t *file, const void *buf, size_t len); /* bytes written */
int rawfile_seek_set(rawfile_t *file, long offset);                 /* 0 or -1 */
int rawfile_ferror(rawfile_t *file); /* non-zero after a failed read or write */

/* Renames inside path (NULL: the names are paths): 0, 3 when the host
   refuses with EPERM, else 1. */
unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path);
/* Deletes inside path (NULL: the name is a path): 4 deleted, 1 failed. */
unsigned int rawfile_remove(const char *file_name, const char *path);

#endif
