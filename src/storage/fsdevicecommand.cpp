/* fsdevicecommand.cpp - channel 15 of the host-directory drive: the
 * command bytes written to it run at the flush, and its reads deliver the
 * status message. The commands: "cd", "CD" with the left arrow and "/"
 * move the unit's current directory inside its root, "md", "rd" and the
 * partition form "/:NAME,1234,C" make and remove directories, "s"
 * scratches, "r" renames, "ui" gives the power-up message and "M-R" the
 * memory-read reply of the unit's virtual drive. */
#include <cerrno>
#include <cstring>

#include "framework/lib.h"
#include "framework/rawfile.h"
#include "storage/cbmdos.h"
#include "storage/charset.h"
#include "storage/fileio.h"
#include "storage/fsdevicetypes.h"
#include "storage/vdrivecommand.h"

#define FSDEVICE_DIR_MODE 0770 /* access mode of a directory made by "md" */

/* ------------------------------------------------------------------------
 * Directory commands
 * ------------------------------------------------------------------------ */

/* A host failure as the DOS status of a directory command. */
static int fsdevice_command_errno_status(int otherwise)
{
    if (errno == EACCES || errno == EPERM)
        return CBMDOS_IPE_PERMISSION;
    return otherwise;
}

/* "cd" and its forms: moves the unit's current directory. */
static int fsdevice_command_cd(fsdevice_unit_t *u, const char *path)
{
    if (path == NULL || path[0] == '\0')
        return CBMDOS_IPE_NOT_FOUND;
    char *found;
    int dir = fsdevice_resolve(u, path, 1, &found);
    if (dir < 0)
        return fsdevice_command_errno_status(CBMDOS_IPE_NOT_FOUND);
    rawfile_dir_close(dir);
    lib_free(u->current);
    u->current = found;
    return CBMDOS_IPE_OK;
}

static int fsdevice_command_md(fsdevice_unit_t *u, const char *name)
{
    if (name == NULL || name[0] == '\0')
        return CBMDOS_IPE_NOT_FOUND;
    if (!rawfile_is_entry_name(name))
        return CBMDOS_IPE_PERMISSION;
    int dir = fsdevice_open_current(u);
    int rc = dir >= 0 ? rawfile_mkdir_at(dir, name, FSDEVICE_DIR_MODE) : -1;
    int saved = errno;
    rawfile_dir_close(dir);
    if (rc == 0)
        return CBMDOS_IPE_OK;
    errno = saved;
    if (errno == ENOENT)
        return CBMDOS_IPE_NOT_FOUND;
    if (errno == EACCES || errno == EPERM)
        return CBMDOS_IPE_PERMISSION;
    return errno == EEXIST ? CBMDOS_IPE_FILE_EXISTS : CBMDOS_IPE_INVAL;
}

static int fsdevice_command_rd(fsdevice_unit_t *u, const char *name)
{
    if (name == NULL || !rawfile_is_entry_name(name))
        return name != NULL && name[0] != '\0' ? CBMDOS_IPE_PERMISSION : CBMDOS_IPE_NOT_EMPTY;
    int dir = fsdevice_open_current(u);
    int rc = dir >= 0 ? rawfile_rmdir_at(dir, name) : -1;
    if (rc < 0 && dir >= 0 && errno == ENOENT) {
        char *other = rawfile_find_nocase(dir, name);
        if (other != NULL)
            rc = rawfile_rmdir_at(dir, other);
        else
            errno = ENOENT;
        lib_free(other);
    }
    int saved = errno;
    rawfile_dir_close(dir);
    errno = saved;
    return rc == 0 ? CBMDOS_IPE_OK : fsdevice_command_errno_status(CBMDOS_IPE_NOT_EMPTY);
}

/* "/": without a comma a change of directory, with one the partition
   form "/:NAME,1234,C", which makes a directory. */
static int fsdevice_command_partition(fsdevice_unit_t *u, const char *arg)
{
    if (arg == NULL)
        return CBMDOS_IPE_SYNTAX;
    const char *comma = strchr(arg, ',');
    if (comma == NULL)
        return fsdevice_command_cd(u, arg);
    if (strlen(comma) != 7 || comma[5] != ',' || comma[6] != 'c')
        return CBMDOS_IPE_SYNTAX;
    char *name = fsdevice_copy((const BYTE *)arg, (unsigned int)(comma - arg));
    int rc = fsdevice_command_md(u, name);
    lib_free(name);
    return rc;
}

/* "s": the raw (PETSCII) argument is the name or pattern. */
static int fsdevice_command_scratch(fsdevice_unit_t *u, const BYTE *arg, unsigned int length)
{
    if (length == 0)
        return CBMDOS_IPE_SYNTAX;
    if (!fsdevice_is_single_name(arg, length))
        return CBMDOS_IPE_NOT_FOUND;
    int dir = fsdevice_open_current(u);
    if (dir < 0)
        return CBMDOS_IPE_NOT_FOUND;
    char *name = fsdevice_copy(arg, length);
    unsigned int rc = fileio_scratch(name, dir, fsdevice_read_formats(u));
    lib_free(name);
    rawfile_dir_close(dir);
    switch (rc) {
    case FILEIO_FILE_NOT_FOUND: return CBMDOS_IPE_NOT_FOUND;
    case FILEIO_FILE_PERMISSION: return CBMDOS_IPE_PERMISSION;
    case FILEIO_FILE_SCRATCHED: return CBMDOS_IPE_DELETED;
    default: return CBMDOS_IPE_OK;
    }
}

/* "r": NEW=OLD in the raw argument. */
static int fsdevice_command_rename(fsdevice_unit_t *u, const BYTE *arg, unsigned int length)
{
    const BYTE *equals = (const BYTE *)memchr(arg, '=', length);
    if (equals == NULL || equals == arg || equals == arg + length - 1)
        return CBMDOS_IPE_SYNTAX;
    unsigned int new_length = (unsigned int)(equals - arg);
    unsigned int old_length = length - new_length - 1;
    if (!fsdevice_is_single_name(arg, new_length)
        || !fsdevice_is_single_name(equals + 1, old_length))
        return CBMDOS_IPE_NOT_FOUND;
    int dir = fsdevice_open_current(u);
    if (dir < 0)
        return CBMDOS_IPE_NOT_FOUND;
    char *new_name = fsdevice_copy(arg, new_length);
    char *old_name = fsdevice_copy(equals + 1, old_length);
    unsigned int rc = fileio_rename(old_name, new_name, dir, fsdevice_read_formats(u));
    lib_free(new_name);
    lib_free(old_name);
    rawfile_dir_close(dir);
    switch (rc) {
    case FILEIO_FILE_NOT_FOUND: return CBMDOS_IPE_NOT_FOUND;
    case FILEIO_FILE_EXISTS: return CBMDOS_IPE_FILE_EXISTS;
    case FILEIO_FILE_PERMISSION: return CBMDOS_IPE_PERMISSION;
    default: return CBMDOS_IPE_OK;
    }
}

/* ------------------------------------------------------------------------
 * The command channel
 * ------------------------------------------------------------------------ */

void fsdevice_command_execute(fsdevice_unit_t *u, vdrive_t *vdrive)
{
    unsigned int length = u->command_length;
    while (length > 0 && u->command[length - 1] == '\r')
        length--;
    const BYTE *raw = u->command;

    /* The ASCII copy names the command; a 0 byte becomes a dot there,
       and the names below check the raw bytes for it. */
    char *ascii = (char *)lib_malloc(length + 1);
    for (unsigned int i = 0; i < length; i++)
        ascii[i] = (char)charset_petscii_to_ascii(raw[i], 0);
    ascii[length] = '\0';
    unsigned int start = 0;
    while (start < length && ascii[start] == ' ')
        start++;
    char *colon = strchr(ascii + start, ':');
    const char *arg = colon != NULL ? colon + 1 : NULL;
    if (colon != NULL)
        *colon = '\0';
    const char *word = ascii + start;
    /* ':' is the same byte in both, so the raw argument starts there too. */
    const BYTE *raw_colon = (const BYTE *)memchr(raw, ':', length);
    const BYTE *raw_arg = raw_colon != NULL ? raw_colon + 1 : NULL;
    unsigned int raw_arg_length = raw_arg != NULL ? (unsigned int)(raw + length - raw_arg) : 0;
    /* A directory name must not hold a 0 byte. */
    int arg_clean = raw_arg == NULL || memchr(raw_arg, 0, raw_arg_length) == NULL;

    int rc;
    if (length >= 3 && memcmp(raw, "M-R", 3) == 0) {
        /* Bytes the command did not send count as 0. */
        BYTE lo = length > 3 ? raw[3] : 0;
        BYTE hi = length > 4 ? raw[4] : 0;
        BYTE count = length > 5 ? raw[5] : 0;
        rc = vdrive != NULL ? vdrive_command_memory_read(vdrive, (WORD)(lo | (hi << 8)), count)
                            : CBMDOS_IPE_SYNTAX;
    } else if (strcmp(word, "cd") == 0) {
        rc = arg_clean ? fsdevice_command_cd(u, arg) : CBMDOS_IPE_PERMISSION;
    } else if (length == 3 && memcmp(raw, "CD\x5f", 3) == 0) { /* CD and the left arrow */
        rc = fsdevice_command_cd(u, "..");
    } else if (word[0] == '/') {
        rc = arg_clean ? fsdevice_command_partition(u, arg) : CBMDOS_IPE_PERMISSION;
    } else if (strcmp(word, "md") == 0) {
        rc = arg_clean ? fsdevice_command_md(u, arg) : CBMDOS_IPE_PERMISSION;
    } else if (strcmp(word, "rd") == 0) {
        rc = arg_clean ? fsdevice_command_rd(u, arg) : CBMDOS_IPE_PERMISSION;
    } else if (strcmp(word, "ui") == 0) {
        rc = CBMDOS_IPE_DOS_VERSION;
    } else if (word[0] == 's' && arg != NULL) {
        rc = fsdevice_command_scratch(u, raw_arg, raw_arg_length);
    } else if (word[0] == 'r' && arg != NULL) {
        rc = fsdevice_command_rename(u, raw_arg, raw_arg_length);
    } else {
        rc = CBMDOS_IPE_SYNTAX;
    }
    lib_free(ascii);

    fsdevice_status(u, vdrive, rc);
    u->command_length = 0;
}

int fsdevice_command_read(fsdevice_unit_t *u, BYTE *data)
{
    if (u->status_length == 0)
        fsdevice_status(u, NULL, CBMDOS_IPE_OK);
    if (u->status_pos < u->status_length) {
        *data = u->status_text[u->status_pos++];
        return FSDEVICE_BUS_OK;
    }
    /* Read to its end: the message becomes OK again. */
    fsdevice_status(u, NULL, CBMDOS_IPE_OK);
    *data = FSDEVICE_EOF_BYTE;
    return FSDEVICE_BUS_EOF;
}

int fsdevice_command_write(fsdevice_unit_t *u, BYTE data)
{
    if (u->command_length >= FSDEVICE_COMMAND_MAX) {
        fsdevice_status(u, NULL, CBMDOS_IPE_LONG_LINE);
        return FSDEVICE_BUS_ERROR;
    }
    u->command[u->command_length++] = data;
    return FSDEVICE_BUS_OK;
}
