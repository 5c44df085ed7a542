/* fileio.cpp - CBM files kept in a host directory: a file is found by its
 * CBM name either as a P00 file (p00.cpp), whose header holds the name,
 * or as a plain host file named after the name converted to ASCII. The
 * host-directory drive and the autostart of program files use it; the
 * host files themselves are the framework's rawfile records, opened inside
 * a directory descriptor so that no name reaches outside it. Nothing here
 * logs: every failure is a result. */
#include "storage/fileio.h"

#include <cerrno>
#include <cstring>

#include "framework/lib.h"
#include "storage/cbmdos.h"
#include "storage/charset.h"
#include "storage/p00.h"

/* ------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------ */

fileio_info_t *fileio_info_new(const BYTE *name, unsigned int length, int type,
                               unsigned int format, rawfile_t *host)
{
    fileio_info_t *info = (fileio_info_t *)lib_calloc(1, sizeof(fileio_info_t));
    info->name = (BYTE *)lib_malloc(length + 1);
    memcpy(info->name, name, length);
    info->name[length] = 0;
    info->name_length = length;
    info->type = type;
    info->format = format;
    info->host = host;
    return info;
}

/* ------------------------------------------------------------------------
 * The plain format
 * ------------------------------------------------------------------------ */

/* A converted copy of a zero-terminated name. */
static char *fileio_convert(const char *name, int rule)
{
    return charset_convert_string(lib_strdup(name), rule);
}

/* A 16-byte directory name with its ASCII letters in lower case. */
static void fileio_fold_case(BYTE *slot)
{
    for (int i = 0; i < CBMDOS_SLOT_NAME_LENGTH; i++)
        if (slot[i] >= 'A' && slot[i] <= 'Z')
            slot[i] = (BYTE)(slot[i] | 0x20);
}

/* Opens a file a CBM file may be kept in: a directory is none. */
static rawfile_t *fileio_raw_open_file(int directory, const char *entry, unsigned int mode)
{
    rawfile_t *host = rawfile_open_at(directory, entry, mode);
    if (host != NULL && rawfile_is_directory(host)) {
        rawfile_destroy(host);
        errno = EISDIR;
        return NULL;
    }
    return host;
}

/* The first entry matching an ASCII pattern as a directory name does
   (both padded to 16 characters) that opens as a file, else the first
   such when the case of letters is ignored; NULL when none does. */
static rawfile_t *fileio_raw_open_pattern(int directory, const char *pattern, unsigned int mode)
{
    BYTE *wanted = cbmdos_dir_slot_name((const BYTE *)pattern, (unsigned int)strlen(pattern));
    rawfile_t *host = NULL;
    for (int nocase = 0; nocase < 2 && host == NULL; nocase++) {
        rawfile_listing_t *listing = rawfile_listing_open(directory);
        if (listing == NULL)
            break;
        if (nocase)
            fileio_fold_case(wanted);
        const char *entry;
        while (host == NULL && (entry = rawfile_listing_next(listing)) != NULL) {
            BYTE *slot = cbmdos_dir_slot_name((const BYTE *)entry, (unsigned int)strlen(entry));
            if (nocase)
                fileio_fold_case(slot);
            if (cbmdos_match_pattern(wanted, slot))
                host = fileio_raw_open_file(directory, entry, mode);
            lib_free(slot);
        }
        rawfile_listing_close(listing);
    }
    lib_free(wanted);
    return host;
}

fileio_info_t *fileio_raw_open(const char *name, int directory, unsigned int command, int type)
{
    unsigned int mode;
    switch (command & FILEIO_COMMAND_MASK) {
    case FILEIO_COMMAND_READ: mode = RAWFILE_MODE_READ; break;
    case FILEIO_COMMAND_WRITE:
        mode = (command & FILEIO_COMMAND_REPLACE) ? RAWFILE_MODE_REPLACE : RAWFILE_MODE_CREATE;
        break;
    case FILEIO_COMMAND_APPEND: mode = RAWFILE_MODE_APPEND; break;
    default: return NULL;
    }

    int fsname = (command & FILEIO_COMMAND_FSNAME) != 0;
    char *host_name = fsname ? lib_strdup(name) : fileio_convert(name, CHARSET_PETSCII_TO_ASCII);
    rawfile_t *host = NULL;
    if (fsname) {
        /* A host name as listed: directories too. */
        host = directory == RAWFILE_NO_DIR ? rawfile_open(host_name, NULL, mode)
                                           : rawfile_open_at(directory, host_name, mode);
    } else if (cbmdos_has_wildcards((const BYTE *)host_name, (unsigned int)strlen(host_name))) {
        host = fileio_raw_open_pattern(directory, host_name, mode);
    } else {
        host = fileio_raw_open_file(directory, host_name, mode);
        /* New files get the name exactly as computed; an existing one may
           differ in case. */
        if (host == NULL && errno == ENOENT && mode != RAWFILE_MODE_CREATE
            && mode != RAWFILE_MODE_REPLACE) {
            char *found = rawfile_find_nocase(directory, host_name);
            if (found != NULL)
                host = fileio_raw_open_file(directory, found, mode);
            lib_free(found);
        }
    }
    lib_free(host_name);
    if (host == NULL)
        return NULL;

    /* The CBM name is the name asked for, a pattern included. */
    char *cbm_name = fsname ? fileio_convert(name, CHARSET_ASCII_TO_PETSCII) : lib_strdup(name);
    fileio_info_t *info = fileio_info_new((const BYTE *)cbm_name, (unsigned int)strlen(cbm_name),
                                          type, FILEIO_FORMAT_RAW, host);
    lib_free(cbm_name);
    return info;
}

/* An operation on the entry a CBM name stands for: the name as given,
   else the entry equal to it ignoring case. */
static unsigned int fileio_raw_on_entry(const char *name, int directory,
                                        unsigned int (*op)(int, const char *, const void *),
                                        const void *arg)
{
    char *host_name = fileio_convert(name, CHARSET_PETSCII_TO_ASCII);
    unsigned int rc = FILEIO_FILE_NOT_FOUND;
    if (rawfile_is_entry_name(host_name)) {
        rc = op(directory, host_name, arg);
        if (rc == FILEIO_FILE_NOT_FOUND && errno == ENOENT) {
            char *found = rawfile_find_nocase(directory, host_name);
            if (found != NULL)
                rc = op(directory, found, arg);
            lib_free(found);
        }
    }
    lib_free(host_name);
    return rc;
}

static unsigned int fileio_raw_rename_op(int directory, const char *entry, const void *arg)
{
    return rawfile_rename_at(directory, entry, (const char *)arg);
}

static unsigned int fileio_raw_scratch_op(int directory, const char *entry, const void *arg)
{
    return rawfile_remove_at(directory, entry);
}

unsigned int fileio_raw_rename(const char *src_name, const char *dst_name, int directory)
{
    char *dst = fileio_convert(dst_name, CHARSET_PETSCII_TO_ASCII);
    unsigned int rc = FILEIO_FILE_NOT_FOUND;
    if (rawfile_is_entry_name(dst))
        rc = fileio_raw_on_entry(src_name, directory, fileio_raw_rename_op, dst);
    lib_free(dst);
    return rc;
}

unsigned int fileio_raw_scratch(const char *name, int directory)
{
    return fileio_raw_on_entry(name, directory, fileio_raw_scratch_op, NULL);
}

/* ------------------------------------------------------------------------
 * Both formats
 * ------------------------------------------------------------------------ */

fileio_info_t *fileio_open(const char *name, int directory, unsigned int formats,
                           unsigned int command, int type)
{
    fileio_info_t *info = NULL;
    if (formats & FILEIO_FORMAT_P00)
        info = p00_open(name, directory, command, type);
    if (info == NULL && (formats & FILEIO_FORMAT_RAW))
        info = fileio_raw_open(name, directory, command, type);
    return info;
}

int fileio_close(fileio_info_t *info)
{
    if (info == NULL)
        return 0;
    int rc = rawfile_destroy(info->host);
    lib_free(info->name);
    lib_free(info);
    return rc;
}

size_t fileio_read(fileio_info_t *info, BYTE *buf, size_t length)
{
    return rawfile_read(info->host, buf, length);
}

size_t fileio_write(fileio_info_t *info, const BYTE *buf, size_t length)
{
    return rawfile_write(info->host, buf, length);
}

int fileio_ferror(fileio_info_t *info)
{
    return rawfile_ferror(info->host);
}

unsigned int fileio_rename(const char *src_name, const char *dst_name, int directory,
                           unsigned int formats)
{
    unsigned int rc = FILEIO_FILE_NOT_FOUND;
    if (formats & FILEIO_FORMAT_P00)
        rc = p00_rename(src_name, dst_name, directory);
    if (rc == FILEIO_FILE_NOT_FOUND && (formats & FILEIO_FORMAT_RAW))
        rc = fileio_raw_rename(src_name, dst_name, directory);
    return rc;
}

unsigned int fileio_scratch(const char *name, int directory, unsigned int formats)
{
    unsigned int rc = FILEIO_FILE_NOT_FOUND;
    if (formats & FILEIO_FORMAT_P00)
        rc = p00_scratch(name, directory);
    if (rc == FILEIO_FILE_NOT_FOUND && (formats & FILEIO_FORMAT_RAW))
        rc = fileio_raw_scratch(name, directory);
    return rc;
}
