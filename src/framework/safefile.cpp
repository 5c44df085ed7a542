/* safefile.cpp - the one way the program writes a whole file: snapshots,
 * the configuration file, ROM-set files, new disk images, packed-back
 * archives, screenshots and every other file that is replaced as a whole.
 *
 * The new content goes to a temporary file (mkstemp) beside the target. Only
 * a commit after which every write, flush, fsync and close succeeded renames
 * it over the target, so a full disk, a file-size limit or a crash leaves
 * the old file as it was. Streams that grow while the program runs (sound
 * recordings, printer output, disk images changed in place) do not come
 * here.
 *
 * Two ways to name the target: a path, links followed as the host follows
 * them; or an entry of an open directory (the host-directory drive's files,
 * named by the emulated machine), where no link is followed and the
 * temporary file is made beside the entry in that directory. Both end in
 * the same calls relative to a directory descriptor (AT_FDCWD for a
 * path). */
#include "framework/safefile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct safefile_s {
    int dir;            /* AT_FDCWD, or the owned directory of an entry */
    std::string target; /* the file replaced: the path with its links resolved, or the entry */
    std::string tmp;    /* the temporary file beside it (an entry of dir) */
    FILE *stream;       /* open on tmp, through the cookie functions below */
    int fd;             /* descriptor of tmp */
    int first_error;    /* errno of the first failed write or seek, else 0 */
    int flags;          /* SAFEFILE_* */
};

/* Most links followed from the name to the file (the kernel's own limit). */
#define SAFEFILE_MAX_LINKS 40

/* Names tried for an entry's temporary file. */
#define SAFEFILE_TEMP_TRIES 100

/* ------------------------------------------------------------------------
 * Helpers
 * ------------------------------------------------------------------------ */

static std::string safefile_dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

/* Follows symbolic links from `path` to the name of the file they end at,
   which need not exist yet (a dangling link is written through, as opening
   it for writing would). 0, or -1 with errno set. */
static int safefile_resolve(const char *path, std::string *out)
{
    std::string p = path;
    for (int i = 0; i < SAFEFILE_MAX_LINKS; i++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = p;
            return 0;
        }
        char buf[PATH_MAX];
        ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return -1;
        buf[n] = '\0';
        if (buf[0] == '/')
            p = buf;
        else
            p = safefile_dir_of(p) + "/" + buf;
    }
    errno = ELOOP;
    return -1;
}

/* The permission bits a new file gets: 0666 less the umask. */
static mode_t safefile_new_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

/* Makes the rename itself durable; a failure here changes nothing that a
   caller could mend, so it is not reported. */
static void safefile_sync_dir(const safefile_t *sf)
{
    int fd;
    if (sf->dir == AT_FDCWD)
        fd = open(safefile_dir_of(sf->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else
        fd = openat(sf->dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

static void safefile_free(safefile_t *sf)
{
    if (sf->dir != AT_FDCWD)
        close(sf->dir);
    delete sf;
}

/* ------------------------------------------------------------------------
 * The stream
 * ------------------------------------------------------------------------ */

/* The stream's writes and seeks go through these, so the first error (a
   full disk, a file-size limit) is kept even when the caller's fwrite does
   not check it and the stdio buffer hides which call failed. */

static void safefile_note_error(safefile_t *sf)
{
    if (sf->first_error == 0)
        sf->first_error = errno != 0 ? errno : EIO;
}

static ssize_t safefile_cookie_read(void *cookie, char *buf, size_t size)
{
    safefile_t *sf = static_cast<safefile_t *>(cookie);
    return read(sf->fd, buf, size);
}

static ssize_t safefile_cookie_write(void *cookie, const char *buf, size_t size)
{
    safefile_t *sf = static_cast<safefile_t *>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(sf->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            safefile_note_error(sf);
            return done > 0 ? (ssize_t)done : -1;
        }
        done += (size_t)n;
    }
    return (ssize_t)done;
}

static int safefile_cookie_seek(void *cookie, off64_t *offset, int whence)
{
    safefile_t *sf = static_cast<safefile_t *>(cookie);
    off_t pos = lseek(sf->fd, (off_t)*offset, whence);
    if (pos < 0) {
        safefile_note_error(sf);
        return -1;
    }
    *offset = pos;
    return 0;
}

/* Closing the stream leaves the descriptor to safefile_commit, which syncs
   it first. */
static int safefile_cookie_close(void *cookie)
{
    return 0;
}

static const cookie_io_functions_t safefile_cookie_io = {
    safefile_cookie_read,  /* read back what was written (a patched header) */
    safefile_cookie_write, /* whole buffers, the first error kept */
    safefile_cookie_seek,  /* for writers that patch lengths at the end */
    safefile_cookie_close, /* nothing: the descriptor is closed at commit */
};

/* ------------------------------------------------------------------------
 * Starting a new content
 * ------------------------------------------------------------------------ */

/* A new temporary entry of dir, mode 0600 as from mkstemp: its descriptor
   (the name in *tmp), or -1 with errno set. */
static int safefile_make_temp_at(int dir, std::string *tmp)
{
    /* Unique within this process; O_EXCL makes a name taken by another
       program, or a link planted there, a retry and never a write through. */
    static unsigned int counter;
    for (int i = 0; i < SAFEFILE_TEMP_TRIES; i++) {
        std::string name = ".zemu-" + std::to_string((int)getpid()) + "-" + std::to_string(counter++);
        int fd = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *tmp = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

/* The record of a new content on the temporary file fd, with the target's
   mode; NULL with errno set (the temporary file removed, dir closed). */
static safefile_t *safefile_start(int dir, const std::string &target, const std::string &tmp,
                                  int fd, mode_t mode, int flags)
{
    safefile_t *sf = new safefile_t;
    sf->dir = dir;
    sf->target = target;
    sf->tmp = tmp;
    sf->fd = fd;
    sf->first_error = 0;
    sf->flags = flags;
    sf->stream = NULL;
    if (fchmod(fd, mode) == 0)
        sf->stream = fopencookie(sf, "w+b", safefile_cookie_io);
    if (sf->stream == NULL) {
        int err = errno;
        close(fd);
        unlinkat(dir, tmp.c_str(), 0);
        safefile_free(sf);
        errno = err;
        return NULL;
    }
    return sf;
}

/* ------------------------------------------------------------------------
 * API
 * ------------------------------------------------------------------------ */

safefile_t *safefile_open(const char *path, int flags)
{
    if (path == NULL || *path == '\0') {
        errno = ENOENT;
        return NULL;
    }

    std::string target;
    struct stat st;
    if (flags & SAFEFILE_EXCLUSIVE) {
        /* As O_EXCL: any name that exists, a link included, refuses. */
        if (lstat(path, &st) == 0) {
            errno = EEXIST;
            return NULL;
        }
        target = path;
    } else if (safefile_resolve(path, &target) != 0) {
        return NULL;
    }

    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : safefile_new_mode();

    std::string tmp = target + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return NULL;
    return safefile_start(AT_FDCWD, target, tmp, fd, mode, flags);
}

safefile_t *safefile_open_at(int dir, const char *name, int flags)
{
    if (name == NULL || *name == '\0' || strchr(name, '/') != NULL) {
        errno = ENOENT;
        return NULL;
    }

    struct stat st;
    mode_t mode = safefile_new_mode();
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        /* A link or a directory is never written through nor replaced. */
        if ((flags & SAFEFILE_EXCLUSIVE) || !S_ISREG(st.st_mode)) {
            errno = EEXIST;
            return NULL;
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return NULL;
    }

    int own_dir = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (own_dir < 0)
        return NULL;
    std::string tmp;
    int fd = safefile_make_temp_at(own_dir, &tmp);
    if (fd < 0) {
        int err = errno;
        close(own_dir);
        errno = err;
        return NULL;
    }
    return safefile_start(own_dir, name, tmp, fd, mode, flags);
}

FILE *safefile_stream(const safefile_t *sf)
{
    return sf->stream;
}

const char *safefile_target(const safefile_t *sf)
{
    return sf->target.c_str();
}

const char *safefile_temp_name(const safefile_t *sf)
{
    return sf->tmp.c_str();
}

int safefile_commit(safefile_t *sf, const char *backup)
{
    /* The stream's own error flag catches a failure the cookie did not
       see (a write refused by stdio itself). */
    if (fflush(sf->stream) != 0 || ferror(sf->stream))
        safefile_note_error(sf);
    fclose(sf->stream);
    sf->stream = NULL;
    if (fsync(sf->fd) != 0)
        safefile_note_error(sf);
    if (close(sf->fd) != 0)
        safefile_note_error(sf);
    int err = sf->first_error;

    int dir = sf->dir;
    const char *target = sf->target.c_str();
    const char *tmp = sf->tmp.c_str();
    bool moved_old = false; /* the old file now only has the backup name */

    if (err == 0 && (sf->flags & SAFEFILE_EXCLUSIVE)) {
        /* link() refuses an existing name, so a file that appeared since
           the open is never replaced. */
        if (linkat(dir, tmp, dir, target, 0) != 0)
            err = errno;
        unlinkat(dir, tmp, 0);
    } else if (err == 0) {
        struct stat st;
        if (backup != NULL && fstatat(dir, target, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            /* A second name of the old file keeps the target present at
               every moment; a rename is the fallback where links fail. */
            unlinkat(dir, backup, 0);
            if (linkat(dir, target, dir, backup, 0) != 0) {
                if (renameat(dir, target, dir, backup) != 0)
                    err = errno;
                else
                    moved_old = true;
            }
        }
        if (err == 0 && renameat(dir, tmp, dir, target) != 0) {
            err = errno;
            if (moved_old)
                renameat(dir, backup, dir, target);
        }
    }

    if (err != 0) {
        unlinkat(dir, tmp, 0);
        safefile_free(sf);
        errno = err;
        return -1;
    }
    safefile_sync_dir(sf);
    safefile_free(sf);
    return 0;
}

void safefile_abort(safefile_t *sf)
{
    if (sf == NULL)
        return;
    int err = errno;
    if (sf->stream != NULL)
        fclose(sf->stream);
    close(sf->fd);
    unlinkat(sf->dir, sf->tmp.c_str(), 0);
    safefile_free(sf);
    errno = err;
}

int safefile_write(const char *path, const void *data, size_t size, int flags,
                   const char *backup)
{
    safefile_t *sf = safefile_open(path, flags);
    if (sf == NULL)
        return -1;
    if (size > 0)
        fwrite(data, 1, size, sf->stream);
    return safefile_commit(sf, backup);
}
