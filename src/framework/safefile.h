/* safefile.h - writing whole files so that a failure never destroys the old
 * one. See safefile.cpp.
 *
 * Contract: the new content is written to a temporary file in the target's
 * directory and replaces the target in one rename only when every write,
 * flush, sync and close succeeded. On any failure the temporary file is
 * removed, the old file is left byte for byte as it was, and errno holds the
 * first error, for the caller's message. The new file keeps the old file's
 * permission bits (a new file gets 0666 less the umask). A target that is a
 * symbolic link stays a link: the file it points to is replaced. */
#ifndef ZEMU_SAFEFILE_H
#define ZEMU_SAFEFILE_H

#include <cstddef>
#include <cstdio>

typedef struct safefile_s safefile_t;

/* Flags of safefile_open and safefile_write. */
#define SAFEFILE_EXCLUSIVE 0x01 /* refuse (EEXIST) when the target exists */

/* Starts a new content for `path`. NULL with errno set when the temporary
   file cannot be made, or with SAFEFILE_EXCLUSIVE when the target exists. */
safefile_t *safefile_open(const char *path, int flags);

/* The same for the entry `name` of the open directory `dir` (a descriptor,
   O_PATH will do), for names that must stay inside it: name is one entry
   and no link is followed; an entry that is not a regular file (a link, a
   directory) is refused with EEXIST, as the exclusive form refuses any
   entry. The temporary file is a hidden entry of dir. The record keeps its
   own descriptor of dir, so the caller may close its one. */
safefile_t *safefile_open_at(int dir, const char *name, int flags);

/* The stream to write (and seek) the new content through. The caller never
   closes it. */
FILE *safefile_stream(const safefile_t *sf);

/* The file that will be replaced (the target of a symbolic link; for
   safefile_open_at the entry name). */
const char *safefile_target(const safefile_t *sf);

/* The temporary file's name, for content that another program writes (a
   packer's standard output opened on it by name, truncating it). The
   stream is then left unwritten; safefile_commit syncs and renames what
   the program wrote. (For safefile_open_at an entry of its directory.) */
const char *safefile_temp_name(const safefile_t *sf);

/* Syncs the new content and puts it in place. When `backup` is not NULL and
   the target existed, the old file is kept under that name (a hard link,
   else a rename; for safefile_open_at an entry of the same directory). 0, or -1 with errno set and the old file untouched; sf is
   freed either way. With SAFEFILE_EXCLUSIVE a target that appeared since
   safefile_open is not replaced (-1, EEXIST). */
int safefile_commit(safefile_t *sf, const char *backup);

/* Drops the new content: the temporary file is removed, the target is left
   alone, errno is kept. sf is freed. NULL is allowed. */
void safefile_abort(safefile_t *sf);

/* The whole content in one call: safefile_open, one write, safefile_commit.
   0, or -1 with errno set. */
int safefile_write(const char *path, const void *data, size_t size, int flags,
                   const char *backup);

#endif
