/* p00.cpp - the P00 format of CBM files in a host directory: the host file
 * starts with a 26-byte header ("C64File", a 0 byte, the CBM name padded
 * to 16 bytes, the REL record length, a 0 byte) and its host name is a
 * base of at most 8 letters, digits and underscores reduced from the CBM
 * name, then "." and the type letter with two digits (D, S, P, U or R and
 * 00 to 99) that tell apart files whose bases are equal. Files are found
 * by the names in their headers, so the host names never need to be
 * typed. A header is data from outside: its name is cut at the first 0
 * byte or where the $A0 fill that other tools write begins. */
#include "storage/p00.h"

#include <cerrno>
#include <cstring>

#include "framework/lib.h"
#include "storage/cbmdos.h"

#define P00_DIGITS 100 /* host names of one base: .x00 to .x99 */

static const BYTE p00_magic[P00_HDR_MAGIC_LEN] = {'C', '6', '4', 'F', 'i', 'l', 'e', 0};

/* The type letters of DEL, SEQ, PRG, USR and REL. */
static const char p00_type_letters[] = "DSPUR";

/* ------------------------------------------------------------------------
 * Host names
 * ------------------------------------------------------------------------ */

static int p00_is_underscore(char c)
{
    return c == '_';
}

static int p00_is_vowel(char c)
{
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

static int p00_is_letter(char c)
{
    return c >= 'A' && c <= 'Z';
}

/* Removes characters of one kind, from the last toward the first, until
   the base is short enough. */
static unsigned int p00_remove_kind(char *base, unsigned int length, int (*kind)(char))
{
    for (int i = (int)length - 1; i >= 0 && length > P00_BASE_MAX; i--)
        if (kind(base[i])) {
            memmove(base + i, base + i + 1, length - (unsigned int)i); /* with the 0 */
            length--;
        }
    return length;
}

unsigned int p00_reduce_filename(char *base, unsigned int length)
{
    length = p00_remove_kind(base, length, p00_is_underscore);
    length = p00_remove_kind(base, length, p00_is_vowel);
    length = p00_remove_kind(base, length, p00_is_letter);
    if (length > P00_BASE_MAX) {
        base[P00_BASE_MAX] = '\0';
        length = P00_BASE_MAX;
    }
    return length;
}

char *p00_make_filename(const char *name, int type)
{
    char base[P00_HDR_NAME_LEN + 1];
    unsigned int length = 0;
    for (unsigned int i = 0; i < P00_HDR_NAME_LEN && name[i] != '\0'; i++) {
        char c = name[i];
        if (c == ' ' || c == '-')
            c = '_';
        else if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        else if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            continue; /* punctuation and every byte from $80 up */
        base[length++] = c;
    }
    base[length] = '\0';
    if (length == 0) {
        base[0] = '_';
        base[1] = '\0';
    }
    if (length > P00_BASE_MAX)
        p00_reduce_filename(base, length);
    /* Types beyond REL never reach a file; they are stored as programs. */
    char letter = type >= 0 && type <= CBMDOS_FT_REL ? p00_type_letters[type] : 'P';
    return lib_sprintf_alloc("%s.%c00", base, letter);
}

int p00_type_of_filename(const char *host_name)
{
    const char *dot = strrchr(host_name, '.');
    if (dot == NULL || strchr(dot, '/') != NULL || strlen(dot + 1) != 3)
        return -1;
    char letter = dot[1];
    if (letter >= 'a' && letter <= 'z')
        letter = (char)(letter - 'a' + 'A');
    const char *at = strchr(p00_type_letters, letter);
    if (letter == '\0' || at == NULL || dot[2] < '0' || dot[2] > '9' || dot[3] < '0'
        || dot[3] > '9')
        return -1;
    return (int)(at - p00_type_letters);
}

/* Sets the two digits at the end of a host name. */
static void p00_set_digits(char *host_name, unsigned int number)
{
    size_t length = strlen(host_name);
    host_name[length - 2] = (char)('0' + number / 10);
    host_name[length - 1] = (char)('0' + number % 10);
}

/* ------------------------------------------------------------------------
 * The header
 * ------------------------------------------------------------------------ */

int p00_read_header(const BYTE *header, BYTE *name)
{
    if (memcmp(header, p00_magic, P00_HDR_MAGIC_LEN) != 0)
        return -1;
    const BYTE *field = header + P00_HDR_NAME_OFFSET;
    int length = 0;
    while (length < P00_HDR_NAME_LEN && field[length] != 0)
        length++;
    while (length > 0 && field[length - 1] == 0xA0)
        length--;
    if (name != NULL)
        memcpy(name, field, P00_HDR_NAME_LEN);
    return length;
}

/* Writes the header for a CBM name at the file's start: 0, or -1. */
static int p00_write_header(rawfile_t *host, const char *name)
{
    BYTE header[P00_HDR_LEN];
    memset(header, 0, sizeof header);
    memcpy(header, p00_magic, P00_HDR_MAGIC_LEN);
    size_t length = strlen(name);
    memcpy(header + P00_HDR_NAME_OFFSET, name,
           length < P00_HDR_NAME_LEN ? length : P00_HDR_NAME_LEN);
    header[P00_HDR_RECLEN_OFFSET] = 0;
    if (rawfile_seek_set(host, 0) < 0 || rawfile_write(host, header, P00_HDR_LEN) != P00_HDR_LEN)
        return -1;
    return 0;
}

/* ------------------------------------------------------------------------
 * Finding files
 * ------------------------------------------------------------------------ */

char *p00_find_file(const char *pattern, int directory)
{
    rawfile_listing_t *listing = rawfile_listing_open(directory);
    if (listing == NULL)
        return NULL;
    BYTE *wanted = cbmdos_dir_slot_name((const BYTE *)pattern, (unsigned int)strlen(pattern));
    char *found = NULL;
    const char *entry;
    while (found == NULL && (entry = rawfile_listing_next(listing)) != NULL) {
        if (p00_type_of_filename(entry) < 0)
            continue;
        rawfile_t *host = rawfile_open_at(directory, entry, RAWFILE_MODE_READ);
        if (host == NULL)
            continue;
        BYTE header[P00_HDR_LEN];
        size_t got = rawfile_read(host, header, P00_HDR_LEN);
        rawfile_destroy(host);
        BYTE name[P00_HDR_NAME_LEN];
        int length = got == P00_HDR_LEN ? p00_read_header(header, name) : -1;
        if (length < 0)
            continue;
        BYTE *slot = cbmdos_dir_slot_name(name, (unsigned int)length);
        if (cbmdos_match_pattern(wanted, slot))
            found = lib_strdup(entry);
        lib_free(slot);
    }
    lib_free(wanted);
    rawfile_listing_close(listing);
    return found;
}

/* ------------------------------------------------------------------------
 * Open, rename and scratch
 * ------------------------------------------------------------------------ */

/* Creates the first free host name of the CBM name's base: the open
   file, its name in *host_name; NULL when all 100 are taken or the host
   refuses. Each try is exclusive, so a file made meanwhile is never
   truncated. */
static rawfile_t *p00_create(int directory, const char *name, int type, char **host_name)
{
    char *candidate = p00_make_filename(name, type);
    for (unsigned int number = 0; number < P00_DIGITS; number++) {
        p00_set_digits(candidate, number);
        rawfile_t *host = rawfile_open_at(directory, candidate, RAWFILE_MODE_CREATE);
        if (host != NULL) {
            *host_name = candidate;
            return host;
        }
        if (errno != EEXIST)
            break;
    }
    lib_free(candidate);
    return NULL;
}

fileio_info_t *p00_open(const char *name, int directory, unsigned int command, int type)
{
    unsigned int what = command & FILEIO_COMMAND_MASK;
    int fsname = (command & FILEIO_COMMAND_FSNAME) != 0;
    unsigned int mode;
    switch (what) {
    case FILEIO_COMMAND_READ: mode = RAWFILE_MODE_READ; break;
    case FILEIO_COMMAND_WRITE: mode = RAWFILE_MODE_CREATE; break;
    case FILEIO_COMMAND_APPEND: mode = RAWFILE_MODE_APPEND; break;
    default: return NULL;
    }

    char *host_name = NULL;
    rawfile_t *host = NULL;
    /* In a directory only the files a search by CBM name would find are
       P00 files; a path given by the user is taken whatever it is named. */
    if (fsname && directory != RAWFILE_NO_DIR && p00_type_of_filename(name) < 0)
        return NULL;
    if (fsname) {
        host_name = lib_strdup(name);
        host = directory == RAWFILE_NO_DIR ? rawfile_open(host_name, NULL, mode)
                                           : rawfile_open_at(directory, host_name, mode);
    } else if (what == FILEIO_COMMAND_WRITE) {
        host = p00_create(directory, name, type, &host_name);
    } else {
        host_name = p00_find_file(name, directory);
        if (host_name != NULL)
            host = rawfile_open_at(directory, host_name, mode);
    }
    if (host == NULL) {
        lib_free(host_name);
        return NULL;
    }
    const char *slash = strrchr(host_name, '/');
    int file_type = p00_type_of_filename(slash != NULL ? slash + 1 : host_name);
    lib_free(host_name);

    if (what == FILEIO_COMMAND_WRITE) {
        if (p00_write_header(host, name) < 0) {
            rawfile_destroy(host);
            return NULL;
        }
        return fileio_info_new((const BYTE *)name, (unsigned int)strlen(name), file_type,
                               FILEIO_FORMAT_P00, host);
    }

    BYTE header[P00_HDR_LEN];
    BYTE cbm_name[P00_HDR_NAME_LEN];
    int length = -1;
    if (rawfile_seek_set(host, 0) == 0 && rawfile_read(host, header, P00_HDR_LEN) == P00_HDR_LEN)
        length = p00_read_header(header, cbm_name);
    if (length < 0) {
        rawfile_destroy(host);
        return NULL;
    }
    return fileio_info_new(cbm_name, (unsigned int)length, file_type, FILEIO_FORMAT_P00, host);
}

unsigned int p00_rename(const char *src_name, const char *dst_name, int directory)
{
    char *taken = p00_find_file(dst_name, directory);
    if (taken != NULL) {
        lib_free(taken);
        return FILEIO_FILE_EXISTS;
    }
    char *old_host = p00_find_file(src_name, directory);
    if (old_host == NULL)
        return FILEIO_FILE_NOT_FOUND;

    /* The host file takes its new name first and the header follows, so
       a failure on the way leaves name and header agreeing. */
    char *new_host = p00_make_filename(dst_name, p00_type_of_filename(old_host));
    unsigned int rc = FILEIO_FILE_NOT_FOUND;
    for (unsigned int number = 0; number < P00_DIGITS; number++) {
        p00_set_digits(new_host, number);
        rc = rawfile_rename_at(directory, old_host, new_host);
        if (rc != FILEIO_FILE_EXISTS)
            break;
    }
    if (rc == FILEIO_FILE_OK) {
        rawfile_t *host = rawfile_open_at(directory, new_host, RAWFILE_MODE_UPDATE);
        int written = host != NULL && p00_write_header(host, dst_name) == 0;
        if (rawfile_destroy(host) < 0 || !written) {
            rawfile_rename_at(directory, new_host, old_host);
            rc = FILEIO_FILE_NOT_FOUND;
        }
    } else if (rc == FILEIO_FILE_EXISTS) {
        rc = FILEIO_FILE_NOT_FOUND; /* all 100 names taken */
    }
    lib_free(old_host);
    lib_free(new_host);
    return rc;
}

unsigned int p00_scratch(const char *name, int directory)
{
    char *host_name = p00_find_file(name, directory);
    if (host_name == NULL)
        return FILEIO_FILE_NOT_FOUND;
    unsigned int rc = rawfile_remove_at(directory, host_name);
    lib_free(host_name);
    return rc;
}
