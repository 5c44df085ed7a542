/* rawfile.cpp - host files for the host-directory drive: open a file in a
 * directory with one of the open modes, read, write, seek, rename and
 * delete, answering that drive's status codes (0 ok, 1 not found or
 * failed, 2 exists, 3 permission denied, 4 deleted).
 *
 * Every file is opened as an entry of an open directory. Names the user
 * gave come in as paths and are followed as the host follows them; names
 * from the emulated machine come with a directory descriptor (the *_at
 * calls) and must be single entry names, never followed through a
 * symbolic link, so the drive's directory stays a root. Files written
 * through a channel are streams: written in place as the bytes arrive,
 * except a replacement, which goes through the safe-write helper to a
 * temporary file beside the old one until the close; a failure leaves the
 * entry as it was before the open. */
#include "framework/rawfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/safefile.h"
#include "framework/util.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

/* The last transfer on the stream. A stream open for reading and writing
   needs a positioning call between a read and a following write and vice
   versa; the record makes it so the caller need not. */
enum rawfile_last_op_e { RAWFILE_OP_NONE, RAWFILE_OP_READ, RAWFILE_OP_WRITE };

struct rawfile_s {
    FILE *fd;            /* the open stream */
    unsigned int mode;   /* RAWFILE_MODE_* */
    int dir;             /* CREATE: own descriptor of the directory, else -1 */
    char *name;          /* CREATE: the entry (owned), else NULL */
    safefile_t *out;     /* REPLACE: the new content, the stream is its own */
    off_t start_length;  /* APPEND: the length at the open */
    int last_op;         /* rawfile_last_op_e */
};

struct rawfile_listing_s {
    DIR *dirp; /* on a descriptor of its own */
};

static int rawfile_is_permission_error(void)
{
    return errno == EPERM || errno == EACCES;
}

/* ------------------------------------------------------------------------
 * Open and close
 * ------------------------------------------------------------------------ */

/* Opens the entry `name` of dir; `follow` lets the host follow a link
   there. */
static rawfile_t *rawfile_open_in(int dir, const char *name, unsigned int mode, int follow)
{
    int flags;
    const char *fmode;
    switch (mode) {
    case RAWFILE_MODE_READ: flags = O_RDONLY; fmode = "rb"; break;
    case RAWFILE_MODE_WRITE: flags = O_WRONLY | O_CREAT | O_TRUNC; fmode = "wb"; break;
    case RAWFILE_MODE_UPDATE:
        /* Both uses (CBM append, rewriting a P00 header in place) need
           the existing content: open without truncation, and start at
           the end so that plain writes add to the file. */
        flags = O_RDWR;
        fmode = "r+b";
        break;
    case RAWFILE_MODE_APPEND_READ: flags = O_RDWR | O_CREAT | O_APPEND; fmode = "a+b"; break;
    case RAWFILE_MODE_CREATE: flags = O_WRONLY | O_CREAT | O_EXCL; fmode = "wb"; break;
    case RAWFILE_MODE_APPEND: flags = O_RDWR | O_APPEND; fmode = "a+b"; break;
    case RAWFILE_MODE_REPLACE: {
        /* The entry must be a regular file or absent, also by path. */
        safefile_t *out = safefile_open_at(dir, name, 0);
        if (out == NULL)
            return NULL;
        rawfile_t *file = (rawfile_t *)lib_calloc(1, sizeof(rawfile_t));
        file->fd = safefile_stream(out);
        file->mode = mode;
        file->dir = -1;
        file->out = out;
        file->last_op = RAWFILE_OP_NONE;
        return file;
    }
    default: errno = EINVAL; return NULL;
    }

    int fd = openat(dir, name, flags | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), 0666);
    if (fd < 0) {
        /* With a single name, a loop can only be the entry itself being
           a link, which is not followed. */
        if (errno == ELOOP)
            errno = EACCES;
        return NULL;
    }

    struct stat st;
    FILE *stream = NULL;
    if ((mode != RAWFILE_MODE_APPEND || fstat(fd, &st) == 0)
        && (mode != RAWFILE_MODE_UPDATE || lseek(fd, 0, SEEK_END) >= 0))
        stream = fdopen(fd, fmode);
    int keep_dir = mode == RAWFILE_MODE_CREATE;
    int own_dir = keep_dir ? fcntl(dir, F_DUPFD_CLOEXEC, 0) : -1;
    if (stream == NULL || (keep_dir && own_dir < 0)) {
        int saved = errno;
        if (stream != NULL)
            fclose(stream);
        else
            close(fd);
        if (mode == RAWFILE_MODE_CREATE)
            unlinkat(dir, name, 0);
        if (own_dir >= 0)
            close(own_dir);
        errno = saved;
        return NULL;
    }

    rawfile_t *file = (rawfile_t *)lib_calloc(1, sizeof(rawfile_t));
    file->fd = stream;
    file->mode = mode;
    file->dir = own_dir;
    file->name = keep_dir ? lib_strdup(name) : NULL;
    file->start_length = mode == RAWFILE_MODE_APPEND ? st.st_size : 0;
    file->last_op = RAWFILE_OP_NONE;
    return file;
}

rawfile_t *rawfile_open(const char *file_name, const char *path, unsigned int mode)
{
    char *complete = path == NULL ? lib_strdup(file_name) : util_concat(path, "/", file_name, NULL);
    char *dir_name, *name;
    util_split_path(complete, &dir_name, &name);
    lib_free(complete);

    /* O_PATH: the directory needs no read permission, as with a path. */
    const char *where = dir_name == NULL ? "." : (dir_name[0] == '\0' ? "/" : dir_name);
    int dir = open(where, O_PATH | O_DIRECTORY | O_CLOEXEC);
    rawfile_t *file = NULL;
    if (dir >= 0 && name != NULL && name[0] != '\0') {
        file = rawfile_open_in(dir, name, mode, 1);
        int saved = errno;
        close(dir);
        errno = saved;
    } else if (dir >= 0) {
        close(dir);
        errno = EISDIR;
    }
    lib_free(dir_name);
    lib_free(name);
    return file;
}

/* Whether the entry is still the file this record created. */
static int rawfile_is_own_entry(const rawfile_t *file)
{
    struct stat mine, entry;
    return fstat(fileno(file->fd), &mine) == 0
           && fstatat(file->dir, file->name, &entry, AT_SYMLINK_NOFOLLOW) == 0
           && mine.st_dev == entry.st_dev && mine.st_ino == entry.st_ino;
}

int rawfile_destroy(rawfile_t *file)
{
    if (file == NULL)
        return 0;

    int failed = fflush(file->fd) != 0 || ferror(file->fd);
    if (file->out != NULL) {
        /* The replacement takes the old name only when all of it is on
           the disk. */
        if (failed)
            safefile_abort(file->out);
        else if (safefile_commit(file->out, NULL) != 0)
            failed = 1;
        lib_free(file);
        return failed ? -1 : 0;
    }
    if (failed && file->mode == RAWFILE_MODE_APPEND
        && ftruncate(fileno(file->fd), file->start_length) != 0)
        failed = 1;
    if (failed && file->mode == RAWFILE_MODE_CREATE && rawfile_is_own_entry(file))
        unlinkat(file->dir, file->name, 0);
    if (fclose(file->fd) != 0)
        failed = 1;

    if (file->dir >= 0)
        close(file->dir);
    lib_free(file->name);
    lib_free(file);
    return failed ? -1 : 0;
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

long rawfile_length(rawfile_t *file)
{
    if (file->out != NULL) {
        /* The new content's stream has no descriptor of its own: its end. */
        long pos = ftell(file->fd);
        long end = -1;
        if (pos >= 0 && fseek(file->fd, 0, SEEK_END) == 0)
            end = ftell(file->fd);
        if (pos < 0 || fseek(file->fd, pos, SEEK_SET) != 0)
            return -1;
        file->last_op = RAWFILE_OP_NONE;
        return end;
    }
    struct stat st;
    if (fflush(file->fd) != 0 || fstat(fileno(file->fd), &st) != 0)
        return -1;
    return (long)st.st_size;
}

int rawfile_is_directory(rawfile_t *file)
{
    struct stat st;
    return file->out == NULL && fstat(fileno(file->fd), &st) == 0 && S_ISDIR(st.st_mode);
}

/* ------------------------------------------------------------------------
 * Rename and delete by path
 * ------------------------------------------------------------------------ */

static char *rawfile_join(const char *path, const char *name)
{
    if (path == NULL)
        return lib_strdup(name);
    return util_concat(path, "/", name, NULL);
}

unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path)
{
    char *src = rawfile_join(path, src_name);
    char *dst = rawfile_join(path, dst_name);
    int rc = rename(src, dst);
    unsigned int status = RAWFILE_STATUS_OK;
    if (rc < 0)
        status = rawfile_is_permission_error() ? RAWFILE_STATUS_NO_ACCESS : RAWFILE_STATUS_FAILED;
    lib_free(src);
    lib_free(dst);
    return status;
}

unsigned int rawfile_remove(const char *file_name, const char *path)
{
    char *complete = rawfile_join(path, file_name);
    int rc = remove(complete);
    lib_free(complete);
    if (rc == 0)
        return RAWFILE_STATUS_DELETED;
    return rawfile_is_permission_error() ? RAWFILE_STATUS_NO_ACCESS : RAWFILE_STATUS_FAILED;
}

/* ------------------------------------------------------------------------
 * Confined to a directory
 * ------------------------------------------------------------------------ */

int rawfile_is_entry_name(const char *name)
{
    return name != NULL && name[0] != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0
           && strchr(name, '/') == NULL && strchr(name, '\\') == NULL;
}

/* Refuses what is not one entry name. */
static int rawfile_check_name(const char *name)
{
    if (rawfile_is_entry_name(name))
        return 0;
    errno = EACCES;
    return -1;
}

int rawfile_dir_open_at(int dir, const char *name)
{
    if (rawfile_check_name(name) < 0)
        return -1;
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
        struct stat st;
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = EACCES;
        else
            errno = ENOTDIR;
    }
    return fd;
}

int rawfile_dir_open(const char *root, const char *relative)
{
    const char *top = root != NULL && root[0] != '\0' ? root : ".";
    int dir = open(top, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const char *p = relative != NULL ? relative : "";
    while (dir >= 0 && *p != '\0') {
        const char *slash = strchr(p, '/');
        size_t len = slash != NULL ? (size_t)(slash - p) : strlen(p);
        char *entry = (char *)lib_malloc(len + 1);
        memcpy(entry, p, len);
        entry[len] = '\0';
        int next = rawfile_dir_open_at(dir, entry);
        int saved = errno;
        lib_free(entry);
        close(dir);
        errno = saved;
        dir = next;
        p += len;
        if (*p == '/')
            p++;
    }
    return dir;
}

void rawfile_dir_close(int dir)
{
    if (dir >= 0)
        close(dir);
}

rawfile_t *rawfile_open_at(int dir, const char *name, unsigned int mode)
{
    if (rawfile_check_name(name) < 0)
        return NULL;
    return rawfile_open_in(dir, name, mode, 0);
}

unsigned int rawfile_rename_at(int dir, const char *src_name, const char *dst_name)
{
    int rc = -1;
    if (rawfile_check_name(src_name) == 0 && rawfile_check_name(dst_name) == 0) {
        rc = renameat2(dir, src_name, dir, dst_name, RENAME_NOREPLACE);
        /* A file system without the flag: refuse an existing target first. */
        if (rc < 0 && errno == EINVAL) {
            struct stat st;
            if (fstatat(dir, dst_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                errno = EEXIST;
            else
                rc = renameat(dir, src_name, dir, dst_name);
        }
    }
    if (rc == 0)
        return RAWFILE_STATUS_OK;
    if (errno == EEXIST)
        return RAWFILE_STATUS_EXISTS;
    return rawfile_is_permission_error() ? RAWFILE_STATUS_NO_ACCESS : RAWFILE_STATUS_FAILED;
}

unsigned int rawfile_remove_at(int dir, const char *name)
{
    if (rawfile_check_name(name) == 0 && unlinkat(dir, name, 0) == 0)
        return RAWFILE_STATUS_DELETED;
    return rawfile_is_permission_error() ? RAWFILE_STATUS_NO_ACCESS : RAWFILE_STATUS_FAILED;
}

int rawfile_mkdir_at(int dir, const char *name, int mode)
{
    if (rawfile_check_name(name) < 0)
        return -1;
    return mkdirat(dir, name, (mode_t)mode) == 0 ? 0 : -1;
}

int rawfile_rmdir_at(int dir, const char *name)
{
    if (rawfile_check_name(name) < 0)
        return -1;
    return unlinkat(dir, name, AT_REMOVEDIR) == 0 ? 0 : -1;
}

int rawfile_writable_at(int dir, const char *name)
{
    return rawfile_check_name(name) == 0 && faccessat(dir, name, W_OK, 0) == 0;
}

/* ------------------------------------------------------------------------
 * Directory listings
 * ------------------------------------------------------------------------ */

rawfile_listing_t *rawfile_listing_open(int dir)
{
    /* A descriptor of its own: a duplicate would share the position. */
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    DIR *dirp = fdopendir(fd);
    if (dirp == NULL) {
        close(fd);
        return NULL;
    }
    rawfile_listing_t *listing = (rawfile_listing_t *)lib_malloc(sizeof(rawfile_listing_t));
    listing->dirp = dirp;
    return listing;
}

const char *rawfile_listing_next(rawfile_listing_t *listing)
{
    for (;;) {
        struct dirent *e = readdir(listing->dirp);
        if (e == NULL)
            return NULL;
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            return e->d_name;
    }
}

int rawfile_listing_dir(rawfile_listing_t *listing)
{
    return dirfd(listing->dirp);
}

void rawfile_listing_close(rawfile_listing_t *listing)
{
    if (listing == NULL)
        return;
    closedir(listing->dirp);
    lib_free(listing);
}

char *rawfile_find_nocase(int dir, const char *name)
{
    rawfile_listing_t *listing = rawfile_listing_open(dir);
    if (listing == NULL)
        return NULL;
    char *found = NULL;
    const char *entry;
    while (found == NULL && (entry = rawfile_listing_next(listing)) != NULL)
        if (strcasecmp(entry, name) == 0)
            found = lib_strdup(entry);
    rawfile_listing_close(listing);
    return found;
}
