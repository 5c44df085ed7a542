/* util.cpp - string, path and whole-file helpers that the rest of the
 * program builds on: joining and substituting strings, parsing numbers,
 * file extensions, splitting paths, reading configuration lines, loading
 * and saving whole files, little-endian arrays and text-line navigation
 * for the text viewer.
 *
 * Errors are reported through results only; nothing here logs. Running out
 * of memory ends the program (lib.cpp). */
#include "framework/util.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/lib.h"
#include "framework/safefile.h"

/* ------------------------------------------------------------------------
 * Strings
 * ------------------------------------------------------------------------ */

/* Most strings util_concat joins after the first. */
#define UTIL_CONCAT_MAX 127

char *util_concat(const char *s, ...)
{
    const char *parts[UTIL_CONCAT_MAX + 1];
    size_t lens[UTIL_CONCAT_MAX + 1];
    size_t count = 0, total = 0;
    va_list ap;

    parts[count] = s;
    lens[count] = strlen(s);
    total += lens[count++];

    va_start(ap, s);
    while (count <= UTIL_CONCAT_MAX) {
        const char *p = va_arg(ap, const char *);
        if (p == NULL)
            break;
        parts[count] = p;
        lens[count] = strlen(p);
        total += lens[count++];
    }
    va_end(ap);

    char *result = (char *)lib_malloc(total + 1);
    char *out = result;
    for (size_t i = 0; i < count; i++) {
        memcpy(out, parts[i], lens[i]);
        out += lens[i];
    }
    *out = '\0';
    return result;
}

char *util_subst(const char *s, const char *token, const char *replacement)
{
    size_t token_len = strlen(token);
    size_t repl_len = strlen(replacement);

    if (token_len == 0)
        return lib_strdup(s);

    size_t count = 0;
    for (const char *p = strstr(s, token); p != NULL; p = strstr(p + token_len, token))
        count++;

    size_t total = strlen(s) - count * token_len + count * repl_len;
    char *result = (char *)lib_malloc(total + 1);
    char *out = result;
    const char *p = s;
    for (const char *hit = strstr(p, token); hit != NULL; hit = strstr(p, token)) {
        memcpy(out, p, (size_t)(hit - p));
        out += hit - p;
        memcpy(out, replacement, repl_len);
        out += repl_len;
        p = hit + token_len;
    }
    strcpy(out, p);
    return result;
}

/* Value of c as a digit of the base, or -1. The digits 0-9 count in every
   base, also where they exceed it; letters only in bases above 10. */
static int util_digit_value(int c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base > 10) {
        int lc = tolower((unsigned char)c);
        if (lc >= 'a' && lc < 'a' + (base - 10))
            return lc - 'a' + 10;
    }
    return -1;
}

int util_string_to_long(const char *str, const char **endptr, int base, long *result)
{
    const char *sp = str;
    int sign = 1;

    if (str == NULL || base < 2 || base > 36)
        return -1;

    /* The first character must start a number, a sign or white space. */
    if (!isspace((unsigned char)*sp) && util_digit_value(*sp, base) < 0 && *sp != '+' && *sp != '-')
        return -1;

    if (*sp == '-' || *sp == '+') {
        sign = (*sp == '-') ? -1 : 1;
        sp++;
    }
    /* White space after the sign (or before the digits) is skipped; a sign
       after white space is not a digit, so the number then has none. */
    while (isspace((unsigned char)*sp))
        sp++;

    const char *first = sp;
    while (util_digit_value(*sp, base) >= 0)
        sp++;
    if (sp == first)
        return -1;
    if (endptr != NULL)
        *endptr = sp;

    /* From the last digit backwards, in 32-bit arithmetic that wraps. */
    uint32_t value = 0, weight = 1;
    for (const char *p = sp; p-- != first;) {
        value += (uint32_t)util_digit_value(*p, base) * weight;
        weight *= (uint32_t)base;
    }
    *result = (long)(int32_t)(value * (uint32_t)sign);
    return 0;
}

void util_remove_spaces(char *s)
{
    size_t len = strlen(s);
    while (len > 0 && s[len - 1] == ' ')
        len--;
    s[len] = '\0';
    size_t start = 0;
    while (s[start] == ' ')
        start++;
    memmove(s, s + start, len - start + 1);
}

/* 1 when name already ends in the extension (see util_add_extension). */
static int util_has_extension(const char *name, const char *extension)
{
    size_t name_len = strlen(name);
    size_t ext_len = strlen(extension);
    return name_len > ext_len + 1 && strcasecmp(name + name_len - ext_len, extension) == 0;
}

void util_add_extension(char **name, const char *extension)
{
    if (*extension == '\0' || util_has_extension(*name, extension))
        return;
    char *n = util_concat(*name, ".", extension, NULL);
    lib_free(*name);
    *name = n;
}

char *util_with_extension(const char *name, const char *extension)
{
    char *n = lib_strdup(name);
    util_add_extension(&n, extension);
    return n;
}

void util_split_path(const char *path, char **directory, char **name)
{
    char *dir = NULL, *file = NULL;

    if (path != NULL) {
        const char *sep = strrchr(path, '/');
        if (sep == NULL) {
            file = lib_strdup(path);
        } else {
            size_t dir_len = (size_t)(sep - path);
            dir = (char *)lib_malloc(dir_len + 1);
            memcpy(dir, path, dir_len);
            dir[dir_len] = '\0';
            file = lib_strdup(sep + 1);
        }
    }

    if (directory != NULL)
        *directory = dir;
    else
        lib_free(dir);
    if (name != NULL)
        *name = file;
    else
        lib_free(file);
}

int util_set_string(char **str, const char *new_value)
{
    if (*str == NULL ? new_value == NULL : (new_value != NULL && strcmp(*str, new_value) == 0))
        return -1;
    /* Copy before releasing: new_value may point into the old string. */
    char *copy = new_value != NULL ? lib_strdup(new_value) : NULL;
    lib_free(*str);
    *str = copy;
    return 0;
}

int util_hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int util_string_empty(const char *text)
{
    return (text == NULL || *text == '\0') ? -1 : 0;
}

const char *util_find_prev_line(const char *text, const char *pos)
{
    if (pos - text <= 2)
        return text;
    /* pos - 1 ends the previous line; its start follows the line feed
       before that. */
    for (const char *p = pos - 2; p >= text; p--) {
        if (*p == '\n')
            return p + 1;
        if (p == text)
            break;
    }
    return text;
}

const char *util_find_next_line(const char *pos)
{
    const char *nl = strchr(pos, '\n');
    return nl != NULL ? nl + 1 : pos;
}

void util_put_le32(BYTE *dest, DWORD value)
{
    dest[0] = (BYTE)(value & 0xff);
    dest[1] = (BYTE)((value >> 8) & 0xff);
    dest[2] = (BYTE)((value >> 16) & 0xff);
    dest[3] = (BYTE)((value >> 24) & 0xff);
}

/* ------------------------------------------------------------------------
 * Files
 * ------------------------------------------------------------------------ */

long util_file_length(FILE *f)
{
    long pos = ftell(f);
    if (pos < 0 || fseek(f, 0, SEEK_END) != 0)
        return -1;
    long len = ftell(f);
    if (fseek(f, pos, SEEK_SET) != 0)
        return -1;
    return len;
}

int util_file_exists(const char *name)
{
    FILE *f = fopen(name, "rb");
    if (f == NULL)
        return 0;
    fclose(f);
    return 1;
}

int load_file(const char *name, void *dest, size_t size, int flags)
{
    if (name == NULL || *name == '\0')
        return -1;
    FILE *f = fopen(name, "rb");
    if (f == NULL)
        return -1;

    long flen = util_file_length(f);
    if (flen <= 0) {
        fclose(f); /* unreadable or empty */
        return -1;
    }
    size_t len = (size_t)flen;
    long start = 0;

    /* A length of 2 or 3 modulo 4 means a 2-byte start address in front. */
    if ((flags & UTIL_FILE_LOAD_SKIP_ADDRESS) && (len & 2)) {
        start = 2;
        len -= 2;
    }
    if (len == 0 || len > size || (!(flags & UTIL_FILE_LOAD_FILL) && len != size)) {
        fclose(f);
        return -1;
    }

    int rc = 0;
    size_t offset = 0;
    do {
        if (fseek(f, start, SEEK_SET) != 0 || fread((BYTE *)dest + offset, 1, len, f) != len) {
            rc = -1;
            break;
        }
        offset += len;
        /* With FILL the file is repeated while a whole copy still fits. */
    } while ((flags & UTIL_FILE_LOAD_FILL) && size - offset >= len);

    fclose(f);
    return rc;
}

int save_file(const char *name, const void *src, size_t size)
{
    if (name == NULL || *name == '\0')
        return -1;
    /* A symbolic link stays and the file it names gets the content, as
       opening the name for writing would do; the mode of an existing file
       is kept. */
    return safefile_write(name, src, size, 0, NULL) == 0 ? 0 : -1;
}

int util_get_line(char *buf, size_t size, FILE *f)
{
    if (size < 2)
        return -1; /* no room for a character: the stream would never advance */
    if (fgets(buf, size > INT_MAX ? INT_MAX : (int)size, f) == NULL)
        return -1;

    size_t len = strlen(buf);
    while (len > 0 && (buf[len - 1] == '\r' || buf[len - 1] == '\n'))
        len--;
    while (len > 0 && buf[len - 1] == ' ')
        len--;
    buf[len] = '\0';

    size_t start = 0;
    while (buf[start] == ' ')
        start++;
    memmove(buf, buf + start, len - start + 1);
    return (int)(len - start);
}

BYTE *util_buffer_append(BYTE *buf, size_t *len, size_t *cap, const BYTE *data, size_t count)
{
    if (*len + count > *cap) {
        *cap = ((*len + count) / 4096) * 4096 + 4096;
        buf = (BYTE *)lib_realloc(buf, *cap);
    }
    if (count > 0)
        memcpy(buf + *len, data, count);
    *len += count;
    return buf;
}

int util_read_le32_array(FILE *f, DWORD *values, size_t bytes)
{
    BYTE b[4];
    if (bytes % 4 != 0)
        return -1;
    for (size_t i = 0; i < bytes / 4; i++) {
        if (fread(b, 1, 4, f) != 4)
            return -1;
        values[i] = (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
    }
    return 0;
}

int util_write_le32_array(FILE *f, const DWORD *values, size_t bytes)
{
    BYTE b[4];
    if (bytes % 4 != 0)
        return -1;
    for (size_t i = 0; i < bytes / 4; i++) {
        util_put_le32(b, values[i]);
        if (fwrite(b, 1, 4, f) != 4)
            return -1;
    }
    return 0;
}
