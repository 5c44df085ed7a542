/* textfile.cpp - the one size bound on the text files the emulator reads
 * from outside. A reader gets a C stream (fopencookie) over the file it
 * opened; the stream hands out at most TEXTFILE_MAX_SIZE bytes and fails
 * past them, so /dev/zero, a FIFO that never ends or a huge file stops the
 * reader at once with a message instead of hanging start-up. Read errors
 * (a directory opened as a file, an I/O error) are reported the same way,
 * with the system's reason. Used by the palette, keymap, configuration and
 * ROM-set readers; later text readers open their files here too. */
#include "framework/textfile.h"

#include <cerrno>
#include <cstring>

#include "framework/lib.h"

/* ------------------------------------------------------------------------
 * State */

/* One bounded stream. */
typedef struct textfile_s {
    FILE *file;  /* the stream below, owned */
    char *name;  /* for the message */
    log_t log;   /* where the message goes */
    size_t left; /* bytes that may still be handed out */
    int error;   /* errno of the failure, 0 while reading is fine */
} textfile_t;

/* ------------------------------------------------------------------------
 * Stream functions */

/* Fails this and every later read with the errno of the first failure;
   the message is written once. */
static ssize_t textfile_fail(textfile_t *t, int error)
{
    if (t->error == 0) {
        t->error = error;
        if (error == EFBIG)
            log_error(t->log, "Cannot read `%s': larger than %d MiB.", t->name,
                      TEXTFILE_MAX_SIZE / (1024 * 1024));
        else
            log_error(t->log, "Cannot read `%s': %s.", t->name, strerror(error));
    }
    errno = t->error;
    return -1;
}

static ssize_t textfile_read(void *cookie, char *buf, size_t size)
{
    textfile_t *t = (textfile_t *)cookie;
    if (t->error != 0)
        return textfile_fail(t, t->error);
    if (size == 0)
        return 0;

    if (t->left == 0) {
        /* At the bound: a file of exactly the bound ends here, one byte
           more is too much. */
        int c = getc(t->file);
        if (c != EOF)
            return textfile_fail(t, EFBIG);
        return ferror(t->file) ? textfile_fail(t, errno != 0 ? errno : EIO) : 0;
    }

    size_t want = size < t->left ? size : t->left;
    errno = 0;
    size_t got = fread(buf, 1, want, t->file);
    if (got == 0 && ferror(t->file))
        return textfile_fail(t, errno != 0 ? errno : EIO);
    t->left -= got;
    return (ssize_t)got;
}

static int textfile_close(void *cookie)
{
    textfile_t *t = (textfile_t *)cookie;
    int rc = fclose(t->file);
    lib_free(t->name);
    lib_free(t);
    return rc == 0 ? 0 : -1;
}

/* ------------------------------------------------------------------------
 * Opening */

FILE *textfile_wrap(FILE *f, const char *name, log_t log)
{
    if (f == NULL) {
        errno = EINVAL;
        return NULL;
    }
    textfile_t *t = (textfile_t *)lib_malloc(sizeof(textfile_t));
    t->file = f;
    t->name = lib_strdup(name != NULL ? name : "");
    t->log = log;
    t->left = TEXTFILE_MAX_SIZE;
    t->error = 0;

    /* Read only: no write, seek or close-on-write functions. */
    cookie_io_functions_t io = {textfile_read, NULL, NULL, textfile_close};
    FILE *stream = fopencookie(t, "r", io);
    if (stream == NULL) {
        int err = errno;
        textfile_close(t);
        errno = err;
    }
    return stream;
}

FILE *textfile_open(const char *name, log_t log)
{
    FILE *f = name != NULL ? fopen(name, "r") : NULL;
    if (f == NULL) {
        if (name == NULL)
            errno = ENOENT;
        return NULL;
    }
    return textfile_wrap(f, name, log);
}
