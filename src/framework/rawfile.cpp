/* rawfile.cpp - host files for the host-directory drive: open a file in a
 * directory with one of four modes, read, write, seek, rename and delete,
 * answering that drive's status codes (0 ok, 1 not found or failed,
 * 3 permission denied, 4 deleted). The drive's file layer keeps the
 * directory a root; this layer only joins directory and name. */
#include "framework/rawfile.h"

#include <cstdio>

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/util.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

/* The last transfer on the stream. A stream open for reading and writing
   needs a positioning call between a read and a following write and vice
   versa; the record makes it so the caller need not. */
enum rawfile_last_op_e { RAWFILE_OP_NONE, RAWFILE_OP_READ, RAWFILE_OP_WRITE };

struct rawfile_s {
    FILE *fd;               /* the open stream */
    char *name;             /* base name (owned) */
    char *path;             /* directory (owned), NULL when the path had none */
    unsigned int read_only; /* 0 when opened */
    int last_op;            /* rawfile_last_op_e */
};

/* directory "/" name, or a copy of name when there is no directory. */
static char *rawfile_join(const char *path, const char *name)
{
    if (path == NULL)
        return lib_strdup(name);
    return util_concat(path, "/", name, NULL);
}

/* ------------------------------------------------------------------------
 * Open and close
 * ------------------------------------------------------------------------ */

rawfile_t *rawfile_open(const char *file_name, const char *path, unsigned int mode)
{
    const char *fmode;

    switch (mode) {
    case RAWFILE_MODE_READ: fmode = "rb"; break;
    case RAWFILE_MODE_WRITE: fmode = "wb"; break;
    case RAWFILE_MODE_UPDATE:
        /* Both uses (CBM append, rewriting a P00 header in place) need
           the existing content: open without truncation, and start at
           the end so that plain writes add to the file. */
        fmode = "r+b";
        break;
    case RAWFILE_MODE_APPEND_READ: fmode = "a+b"; break;
    default: return NULL;
    }

    char *complete = rawfile_join(path, file_name);
    FILE *fd = fopen(complete, fmode);
    if (fd != NULL && mode == RAWFILE_MODE_UPDATE && fseek(fd, 0, SEEK_END) != 0) {
        fclose(fd);
        fd = NULL;
    }
    if (fd == NULL) {
        lib_free(complete);
        return NULL;
    }

    rawfile_t *file = (rawfile_t *)lib_calloc(1, sizeof(rawfile_t));
    file->fd = fd;
    util_split_path(complete, &file->path, &file->name);
    file->read_only = 0;
    file->last_op = RAWFILE_OP_NONE;
    lib_free(complete);
    return file;
}

void rawfile_destroy(rawfile_t *file)
{
    if (file == NULL)
        return;
    fclose(file->fd);
    lib_free(file->name);
    lib_free(file->path);
    lib_free(file);
}

/* ------------------------------------------------------------------------
 * Transfers
 * ------------------------------------------------------------------------ */

static void rawfile_switch(rawfile_t *file, int op)
{
    if (file->last_op != RAWFILE_OP_NONE && file->last_op != op)
        fseek(file->fd, 0, SEEK_CUR);
    file->last_op = op;
}

size_t rawfile_read(rawfile_t *file, void *buf, size_t len)
{
    rawfile_switch(file, RAWFILE_OP_READ);
    return fread(buf, 1, len, file->fd);
}

size_t rawfile_write(rawfile_t *file, const void *buf, size_t len)
{
    rawfile_switch(file, RAWFILE_OP_WRITE);
    return fwrite(buf, 1, len, file->fd);
}

int rawfile_seek_set(rawfile_t *file, long offset)
{
    file->last_op = RAWFILE_OP_NONE;
    return fseek(file->fd, offset, SEEK_SET) == 0 ? 0 : -1;
}

int rawfile_ferror(rawfile_t *file)
{
    return ferror(file->fd);
}

/* ------------------------------------------------------------------------
 * Rename and delete
 * ------------------------------------------------------------------------ */

unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path)
{
    char *src = rawfile_join(path, src_name);
    char *dst = rawfile_join(path, dst_name);
    int rc = ioutil_rename(src, dst);
    unsigned int status = RAWFILE_STATUS_OK;
    if (rc < 0)
        status =
            ioutil_errno(IOUTIL_ERRNO_EPERM) ? RAWFILE_STATUS_NO_ACCESS : RAWFILE_STATUS_FAILED;
    lib_free(src);
    lib_free(dst);
    return status;
}

unsigned int rawfile_remove(const char *file_name, const char *path)
{
    char *complete = rawfile_join(path, file_name);
    int rc = ioutil_remove(complete);
    lib_free(complete);
    return rc == 0 ? RAWFILE_STATUS_DELETED : RAWFILE_STATUS_FAILED;
}
