/* snapshot.cpp - the snapshot file container: file header, module headers
 * with their size fields, and typed little-endian reads and writes that
 * count a module's size while writing and refuse to read past a module's
 * end while reading. Every emulated component writes and reads its own
 * module through this interface; the machine snapshot and the event
 * recorder decide which modules go into a file.
 *
 * A snapshot being written goes through the safe-write helper: only a
 * successful snapshot_close() puts it in place; snapshot_abort() throws the
 * new content away. A snapshot is read through zfile, so packed snapshots
 * open transparently.
 * All numbers read from a file are checked before use. */
#include "framework/snapshot.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/safefile.h"
#include "framework/zfile.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

struct snapshot_s {
    FILE *file;               /* the stream */
    long first_module_offset; /* file position of the first module */
    int write_mode;           /* 1 created for writing, 0 opened for reading */
    safefile_t *out;          /* writing: the new file, put in place at close */
};

struct snapshot_module_s {
    FILE *file;       /* the snapshot's stream */
    int write_mode;   /* 1 being written, 0 being read */
    DWORD size;       /* writing: bytes so far; reading: the size field */
    long offset;      /* file position of the module's name */
    long size_offset; /* file position of the size field */
};

static void (*snapshot_read_hook)(void); /* see snapshot_set_read_hook */

static const char snapshot_magic[SNAPSHOT_MAGIC_LEN] = {
    'Z', 'E', 'M', 'U', ' ', 'S', 'n', 'a', 'p', 's',
    'h', 'o', 't', ' ', 'F', 'i', 'l', 'e', 0x1a};

/* ------------------------------------------------------------------------
 * Raw stream helpers
 * ------------------------------------------------------------------------ */

static int snapshot_write_byte_raw(FILE *f, BYTE data)
{
    return fputc(data, f) == EOF ? -1 : 0;
}

static int snapshot_write_word_raw(FILE *f, WORD data)
{
    BYTE b[2] = {(BYTE)(data & 0xff), (BYTE)(data >> 8)};
    return fwrite(b, 1, 2, f) == 2 ? 0 : -1;
}

static int snapshot_write_dword_raw(FILE *f, DWORD data)
{
    BYTE b[4] = {(BYTE)(data & 0xff), (BYTE)((data >> 8) & 0xff),
                 (BYTE)((data >> 16) & 0xff), (BYTE)(data >> 24)};
    return fwrite(b, 1, 4, f) == 4 ? 0 : -1;
}

/* Writes a 16-bit length (characters + NUL) and the characters with their
   NUL; NULL is a length of 0. Returns the bytes written or -1. */
static int snapshot_write_string_raw(FILE *f, const char *s)
{
    if (s == NULL)
        return snapshot_write_word_raw(f, 0) < 0 ? -1 : 2;
    size_t len = strlen(s) + 1;
    if (len > 0xffff)
        return -1; /* does not fit the length field */
    if (snapshot_write_word_raw(f, (WORD)len) < 0)
        return -1;
    if (fwrite(s, 1, len, f) != len)
        return -1;
    return (int)len + 2;
}

/* Writes exactly `size` bytes: the characters of `s` (cut to the field),
   then `pad` up to the end of the field. */
static int snapshot_write_padded_string_raw(FILE *f, const char *s, BYTE pad, int size)
{
    if (size < 0)
        return -1;
    size_t n = s ? strnlen(s, (size_t)size) : 0;
    if (n > 0 && fwrite(s, 1, n, f) != n)
        return -1;
    for (size_t i = n; i < (size_t)size; i++)
        if (snapshot_write_byte_raw(f, pad) < 0)
            return -1;
    return 0;
}

static int snapshot_read_byte_raw(FILE *f, BYTE *b)
{
    int c = fgetc(f);
    if (c == EOF)
        return -1;
    *b = (BYTE)c;
    return 0;
}

static int snapshot_read_word_raw(FILE *f, WORD *w)
{
    BYTE b[2];
    if (fread(b, 1, 2, f) != 2)
        return -1;
    *w = (WORD)(b[0] | (b[1] << 8));
    return 0;
}

static int snapshot_read_dword_raw(FILE *f, DWORD *dw)
{
    BYTE b[4];
    if (fread(b, 1, 4, f) != 4)
        return -1;
    *dw = (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
    return 0;
}

/* 1 when the stored 16-byte name field holds exactly `name`. */
static int snapshot_name_matches(const BYTE *stored, const char *name)
{
    size_t n = strlen(name);
    if (n > SNAPSHOT_MODULE_NAME_LEN)
        return 0;
    if (memcmp(stored, name, n) != 0)
        return 0;
    return n == SNAPSHOT_MODULE_NAME_LEN || stored[n] == 0;
}

/* ------------------------------------------------------------------------
 * Typed writes
 * ------------------------------------------------------------------------ */

int snapshot_module_write_byte(snapshot_module_t *m, BYTE data)
{
    if (snapshot_write_byte_raw(m->file, data) < 0)
        return -1;
    m->size += 1;
    return 0;
}

int snapshot_module_write_word(snapshot_module_t *m, WORD data)
{
    if (snapshot_write_word_raw(m->file, data) < 0)
        return -1;
    m->size += 2;
    return 0;
}

int snapshot_module_write_dword(snapshot_module_t *m, DWORD data)
{
    if (snapshot_write_dword_raw(m->file, data) < 0)
        return -1;
    m->size += 4;
    return 0;
}

int snapshot_module_write_padded_string(snapshot_module_t *m, const char *s, BYTE pad, int size)
{
    if (snapshot_write_padded_string_raw(m->file, s, pad, size) < 0)
        return -1;
    m->size += (DWORD)size;
    return 0;
}

int snapshot_module_write_byte_array(snapshot_module_t *m, const BYTE *data, unsigned int num)
{
    if (num == 0)
        return 0;
    if (fwrite(data, 1, num, m->file) != num)
        return -1;
    m->size += num;
    return 0;
}

int snapshot_module_write_word_array(snapshot_module_t *m, const WORD *data, unsigned int num)
{
    for (unsigned int i = 0; i < num; i++)
        if (snapshot_module_write_word(m, data[i]) < 0)
            return -1;
    return 0;
}

int snapshot_module_write_dword_array(snapshot_module_t *m, const DWORD *data, unsigned int num)
{
    for (unsigned int i = 0; i < num; i++)
        if (snapshot_module_write_dword(m, data[i]) < 0)
            return -1;
    return 0;
}

int snapshot_module_write_string(snapshot_module_t *m, const char *s)
{
    int n = snapshot_write_string_raw(m->file, s);
    if (n < 0)
        return -1;
    m->size += (DWORD)n;
    return 0;
}

/* ------------------------------------------------------------------------
 * Typed reads
 * ------------------------------------------------------------------------ */

/* 0 when `n` more bytes from the current position stay inside the module. */
static int snapshot_module_check(snapshot_module_t *m, unsigned long n)
{
    return n <= snapshot_module_bytes_left(m) ? 0 : -1;
}

unsigned long snapshot_module_bytes_left(snapshot_module_t *m)
{
    long pos = ftell(m->file);
    if (pos < 0 || pos < m->offset)
        return 0;
    unsigned long used = (unsigned long)(pos - m->offset);
    return used > m->size ? 0 : (unsigned long)m->size - used;
}

int snapshot_module_read_byte(snapshot_module_t *m, BYTE *b_return)
{
    if (snapshot_module_check(m, 1) < 0)
        return -1;
    return snapshot_read_byte_raw(m->file, b_return);
}

int snapshot_module_read_word(snapshot_module_t *m, WORD *w_return)
{
    if (snapshot_module_check(m, 2) < 0)
        return -1;
    return snapshot_read_word_raw(m->file, w_return);
}

int snapshot_module_read_dword(snapshot_module_t *m, DWORD *dw_return)
{
    if (snapshot_module_check(m, 4) < 0)
        return -1;
    return snapshot_read_dword_raw(m->file, dw_return);
}

int snapshot_module_read_byte_array(snapshot_module_t *m, BYTE *b_return, unsigned int num)
{
    if (num == 0)
        return 0;
    if (snapshot_module_check(m, num) < 0)
        return -1;
    return fread(b_return, 1, num, m->file) == num ? 0 : -1;
}

int snapshot_module_read_word_array(snapshot_module_t *m, WORD *w_return, unsigned int num)
{
    if (snapshot_module_check(m, 2ul * num) < 0)
        return -1;
    for (unsigned int i = 0; i < num; i++)
        if (snapshot_read_word_raw(m->file, &w_return[i]) < 0)
            return -1;
    return 0;
}

int snapshot_module_read_dword_array(snapshot_module_t *m, DWORD *dw_return, unsigned int num)
{
    if (snapshot_module_check(m, 4ul * num) < 0)
        return -1;
    for (unsigned int i = 0; i < num; i++)
        if (snapshot_read_dword_raw(m->file, &dw_return[i]) < 0)
            return -1;
    return 0;
}

/* The length field and the characters are both held against the module's
   end, so a bad length cannot make the reader run into the next module. */
int snapshot_module_read_string(snapshot_module_t *m, char **s)
{
    if (*s != NULL) {
        lib_free(*s);
        *s = NULL;
    }
    WORD len;
    if (snapshot_module_check(m, 2) < 0 || snapshot_read_word_raw(m->file, &len) < 0)
        return -1;
    if (len == 0)
        return 0;
    if (snapshot_module_check(m, len) < 0)
        return -1;
    char *p = (char *)lib_malloc(len);
    *s = p;
    if (fread(p, 1, len, m->file) != len) {
        p[0] = 0;
        return -1;
    }
    p[len - 1] = 0;
    return 0;
}

int snapshot_module_read_byte_into_int(snapshot_module_t *m, int *value_return)
{
    BYTE b;
    if (snapshot_module_read_byte(m, &b) < 0)
        return -1;
    *value_return = (int)b;
    return 0;
}

int snapshot_module_read_word_into_int(snapshot_module_t *m, int *value_return)
{
    WORD w;
    if (snapshot_module_read_word(m, &w) < 0)
        return -1;
    *value_return = (int)w;
    return 0;
}

int snapshot_module_read_dword_into_int(snapshot_module_t *m, int *value_return)
{
    DWORD dw;
    if (snapshot_module_read_dword(m, &dw) < 0)
        return -1;
    *value_return = (int)dw;
    return 0;
}

int snapshot_module_read_dword_into_ulong(snapshot_module_t *m, unsigned long *value_return)
{
    DWORD dw;
    if (snapshot_module_read_dword(m, &dw) < 0)
        return -1;
    *value_return = (unsigned long)dw;
    return 0;
}

/* ------------------------------------------------------------------------
 * Modules
 * ------------------------------------------------------------------------ */

snapshot_module_t *snapshot_module_create(snapshot_t *s, const char *name, BYTE major_version,
                                          BYTE minor_version)
{
    long offset = ftell(s->file);
    if (offset < 0)
        return NULL;
    if (snapshot_write_padded_string_raw(s->file, name, 0, SNAPSHOT_MODULE_NAME_LEN) < 0
        || snapshot_write_byte_raw(s->file, major_version) < 0
        || snapshot_write_byte_raw(s->file, minor_version) < 0
        || snapshot_write_dword_raw(s->file, 0) < 0)
        return NULL;

    snapshot_module_t *m = (snapshot_module_t *)lib_malloc(sizeof(snapshot_module_t));
    m->file = s->file;
    m->write_mode = 1;
    m->size = SNAPSHOT_MODULE_HEADER_LEN;
    m->offset = offset;
    m->size_offset = offset + SNAPSHOT_MODULE_HEADER_LEN - 4;
    return m;
}

snapshot_module_t *snapshot_module_open(snapshot_t *s, const char *name, BYTE *major_version_return,
                                        BYTE *minor_version_return)
{
    if (fseek(s->file, s->first_module_offset, SEEK_SET) < 0)
        return NULL;

    long offset = s->first_module_offset;
    for (;;) {
        BYTE n[SNAPSHOT_MODULE_NAME_LEN];
        BYTE major, minor;
        DWORD size;
        if (fread(n, 1, sizeof n, s->file) != sizeof n
            || snapshot_read_byte_raw(s->file, &major) < 0
            || snapshot_read_byte_raw(s->file, &minor) < 0
            || snapshot_read_dword_raw(s->file, &size) < 0)
            break;
        /* A size below the header cannot be stepped over: the rest of the
           file is not trustworthy. */
        if (size < SNAPSHOT_MODULE_HEADER_LEN)
            break;
        if (snapshot_name_matches(n, name)) {
            snapshot_module_t *m = (snapshot_module_t *)lib_malloc(sizeof(snapshot_module_t));
            m->file = s->file;
            m->write_mode = 0;
            m->size = size;
            m->offset = offset;
            m->size_offset = offset + SNAPSHOT_MODULE_HEADER_LEN - 4;
            *major_version_return = major;
            *minor_version_return = minor;
            return m;
        }
        if ((unsigned long)LONG_MAX - (unsigned long)offset < size)
            break;
        offset += (long)size;
        if (fseek(s->file, offset, SEEK_SET) < 0)
            break;
    }

    fseek(s->file, s->first_module_offset, SEEK_SET);
    return NULL;
}

int snapshot_module_close(snapshot_module_t *m)
{
    int rc = 0;
    if (m->write_mode) {
        if (fseek(m->file, m->size_offset, SEEK_SET) < 0
            || snapshot_write_dword_raw(m->file, m->size) < 0)
            rc = -1;
    }
    if (rc == 0 && fseek(m->file, m->offset + (long)m->size, SEEK_SET) < 0)
        rc = -1;
    lib_free(m);
    return rc;
}

/* ------------------------------------------------------------------------
 * Files
 * ------------------------------------------------------------------------ */

static void snapshot_free(snapshot_t *s)
{
    lib_free(s);
}

snapshot_t *snapshot_create(const char *filename, BYTE major, BYTE minor, const char *machine_name)
{
    safefile_t *out = safefile_open(filename, 0);
    if (out == NULL)
        return NULL;
    FILE *f = safefile_stream(out);

    if (fwrite(snapshot_magic, 1, SNAPSHOT_MAGIC_LEN, f) != SNAPSHOT_MAGIC_LEN
        || snapshot_write_byte_raw(f, major) < 0 || snapshot_write_byte_raw(f, minor) < 0
        || snapshot_write_padded_string_raw(f, machine_name, 0, SNAPSHOT_MACHINE_NAME_LEN) < 0) {
        safefile_abort(out);
        return NULL;
    }

    snapshot_t *s = (snapshot_t *)lib_malloc(sizeof(snapshot_t));
    s->file = f;
    s->first_module_offset = SNAPSHOT_HEADER_LEN;
    s->write_mode = 1;
    s->out = out;
    return s;
}

snapshot_t *snapshot_open(const char *filename, BYTE *major_version, BYTE *minor_version,
                          const char *machine_name)
{
    FILE *f = zfile_fopen(filename, "rb");
    if (f == NULL)
        return NULL;

    char magic[SNAPSHOT_MAGIC_LEN];
    BYTE name[SNAPSHOT_MACHINE_NAME_LEN];
    if (fread(magic, 1, SNAPSHOT_MAGIC_LEN, f) != SNAPSHOT_MAGIC_LEN
        || memcmp(magic, snapshot_magic, SNAPSHOT_MAGIC_LEN) != 0
        || snapshot_read_byte_raw(f, major_version) < 0
        || snapshot_read_byte_raw(f, minor_version) < 0
        || fread(name, 1, sizeof name, f) != sizeof name) {
        zfile_fclose(f);
        return NULL;
    }
    if (!snapshot_name_matches(name, machine_name)) {
        log_error(LOG_GENERAL, "SNAPSHOT: Wrong machine type.");
        zfile_fclose(f);
        return NULL;
    }

    snapshot_t *s = (snapshot_t *)lib_malloc(sizeof(snapshot_t));
    s->file = f;
    s->first_module_offset = SNAPSHOT_HEADER_LEN;
    s->write_mode = 0;
    s->out = NULL;

    /* Reading the snapshot takes real time the speed meter must not see. */
    if (snapshot_read_hook != NULL)
        snapshot_read_hook();
    return s;
}

void snapshot_set_read_hook(void (*hook)(void))
{
    snapshot_read_hook = hook;
}

int snapshot_close(snapshot_t *s)
{
    int rc = 0;
    if (s->write_mode) {
        /* Only a file whose every byte reached the disk is put in place. */
        if (safefile_commit(s->out, NULL) < 0)
            rc = -1;
    } else {
        if (zfile_fclose(s->file) != 0)
            rc = -1;
    }
    snapshot_free(s);
    return rc;
}

int snapshot_abort(snapshot_t *s)
{
    if (!s->write_mode)
        return snapshot_close(s);
    safefile_abort(s->out);
    snapshot_free(s);
    return 0;
}
