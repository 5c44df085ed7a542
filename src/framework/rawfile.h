/* rawfile.h - host files for the host-directory drive. See rawfile.cpp.
 * Results of rename and remove are that drive's status codes.
 *
 * Two ways in: by path (rawfile_open with a directory string, for names
 * the user gave), and confined to an open directory (the *_at calls, for
 * names that come from the emulated machine): there every name is one
 * entry of the directory and symbolic links are never followed, so nothing
 * outside the directory is reached. */
#ifndef ZEMU_RAWFILE_H
#define ZEMU_RAWFILE_H

#include <cstddef>

/* Open modes of rawfile_open and rawfile_open_at. */
#define RAWFILE_MODE_READ 0   /* read ("rb") */
#define RAWFILE_MODE_WRITE 1  /* create or truncate for writing ("wb") */
#define RAWFILE_MODE_UPDATE 2 /* existing file, read and write, content kept; starts at its end */
#define RAWFILE_MODE_APPEND_READ 3 /* read and append ("a+b") */
#define RAWFILE_MODE_CREATE 4 /* a new file for writing; fails (EEXIST) when the name exists */
#define RAWFILE_MODE_APPEND 5 /* existing file, read from the start, every write at its end */
/* New content for a regular file that may exist: written to a temporary
   file beside it, which takes its name at the close. */
#define RAWFILE_MODE_REPLACE 6

/* Status codes of the host-directory drive. */
#define RAWFILE_STATUS_OK 0
#define RAWFILE_STATUS_FAILED 1    /* not found or failed */
#define RAWFILE_STATUS_EXISTS 2    /* the new name exists */
#define RAWFILE_STATUS_NO_ACCESS 3 /* permission denied */
#define RAWFILE_STATUS_DELETED 4

typedef struct rawfile_s rawfile_t;
typedef struct rawfile_listing_s rawfile_listing_t;

/* Opens path "/" file_name (file_name alone when path is NULL); NULL for
   an unknown mode or a failed open. */
rawfile_t *rawfile_open(const char *file_name, const char *path, unsigned int mode);
/* Closes and frees (NULL allowed). A file written in modes CREATE, APPEND
   or REPLACE whose data did not all reach the host (a failed write, flush
   or sync) is left as it was before the open: a new file is removed, an
   append is cut back to its old length, a replacement is dropped and the
   old file kept. 0, or -1 after such a failure. */
int rawfile_destroy(rawfile_t *file);
size_t rawfile_read(rawfile_t *file, void *buf, size_t len);        /* bytes read */
size_t rawfile_write(rawfile_t *file, const void *buf, size_t len); /* bytes written */
int rawfile_seek_set(rawfile_t *file, long offset);                 /* 0 or -1 */
int rawfile_ferror(rawfile_t *file); /* non-zero after a failed read or write */
/* The file's length in bytes, -1 when the host cannot tell. */
long rawfile_length(rawfile_t *file);
/* 1 when the open entry is a directory. */
int rawfile_is_directory(rawfile_t *file);

/* Renames inside path (NULL: the names are paths): 0, 3 when the host
   refuses with EPERM or EACCES, else 1. */
unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path);
/* Deletes inside path (NULL: the name is a path): 4 deleted, 3 permission
   denied, 1 failed. */
unsigned int rawfile_remove(const char *file_name, const char *path);

/* ------------------------------------------------------------------------
 * Confined to a directory
 *
 * A directory is an open descriptor (RAWFILE_NO_DIR: none). A name that
 * is not a single entry name, and a symbolic link, are refused with errno
 * EACCES, as the host refuses what is not permitted. */

#define RAWFILE_NO_DIR (-1)

/* 1 when name is one entry of a directory: not empty, not "." or "..",
   without "/" or "\\". */
int rawfile_is_entry_name(const char *name);

/* Opens the directory root (as the user gave it, links followed; "" is
   the current directory), then each "/"-separated entry name of relative
   (NULL or "": none) inside the last. The descriptor, or -1 with errno. */
int rawfile_dir_open(const char *root, const char *relative);
/* Opens the directory `name` inside dir: the descriptor, or -1 with errno. */
int rawfile_dir_open_at(int dir, const char *name);
void rawfile_dir_close(int dir); /* RAWFILE_NO_DIR allowed */

/* rawfile_open for the entry `name` of dir (never a link). */
rawfile_t *rawfile_open_at(int dir, const char *name, unsigned int mode);
/* Renames an entry of dir; never replaces: 0, 2 when dst exists, 3 when
   the host refuses with EPERM or EACCES, else 1. */
unsigned int rawfile_rename_at(int dir, const char *src_name, const char *dst_name);
/* Deletes a file entry of dir (a link itself, not its target): 4
   deleted, 3 permission denied, 1 failed. */
unsigned int rawfile_remove_at(int dir, const char *name);
/* A new directory / the removal of an empty one: 0, or -1 with errno. */
int rawfile_mkdir_at(int dir, const char *name, int mode);
int rawfile_rmdir_at(int dir, const char *name);
/* 1 when this process may write the entry. */
int rawfile_writable_at(int dir, const char *name);

/* The entries of dir other than "." and "..", in directory order; a
   listing has its own position, so several may walk one directory.
   rawfile_listing_next gives a name valid until the next call, NULL at the
   end. rawfile_listing_dir is the listed directory, for the *_at calls
   (valid until the close). */
rawfile_listing_t *rawfile_listing_open(int dir);
const char *rawfile_listing_next(rawfile_listing_t *listing);
int rawfile_listing_dir(rawfile_listing_t *listing);
void rawfile_listing_close(rawfile_listing_t *listing); /* NULL allowed */

/* The first entry of dir equal to `name` when the case of ASCII letters
   is ignored: a new string, or NULL. */
char *rawfile_find_nocase(int dir, const char *name);

#endif
