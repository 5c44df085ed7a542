/* fsdevice.cpp - the host-directory drive: a disk unit (8 to 11) that
 * serves a directory of the host instead of a disk image. The serial bus
 * calls the unit's five channel operations; files are read and written
 * through the host-file layer (fileio.cpp) as P00 or plain host files,
 * "$" lists the directory as a BASIC program (fsdevicelisting.cpp),
 * channel 15 takes a few DOS and directory commands (fsdevicecommand.cpp),
 * and a tape image in the directory loads by name as the first program on
 * it. This file holds the units, their settings and status, names and
 * paths inside the root, files and the channel operations.
 *
 * The configured directory is a root. The unit keeps a current directory
 * inside it ("cd" and friends move it), every name from the emulated
 * machine is a single entry name looked up inside an open directory, and
 * no symbolic link is followed, so nothing outside the root is ever read,
 * listed or changed; the process never changes its own current directory.
 * Each unit has its own channels, status and listing filter. */
#include "storage/fsdevice.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/machinebus.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "storage/attach.h"
#include "storage/cbmdos.h"
#include "storage/charset.h"
#include "storage/fsdevicetypes.h"

// The four units live here for the whole run, indexed by unit number minus 8. Static storage
// starts them zeroed, so their channels hold nothing and directory and current are NULL until the
// settings are applied; the accessors below read such a NULL as "".
static fsdevice_unit_t fsdevice_units[FSDEVICE_UNITS];

// Turns a bus unit number into its slot: 8 gives index 0, 11 gives index 3, and 7 or 12 gives
// NULL. Callers with a number from outside this module must test for NULL before using the result.
static fsdevice_unit_t *fsdevice_unit_of(unsigned int unit)
{
    if (unit < FSDEVICE_FIRST_UNIT || unit >= FSDEVICE_FIRST_UNIT + FSDEVICE_UNITS)
        return NULL;
    return &fsdevice_units[unit - FSDEVICE_FIRST_UNIT];
}

// Only the unit number of the record selects the state, so the channel operations work on the slot
// above and not on the virtual drive's own data. NULL for a missing record or a unit out of range.
static fsdevice_unit_t *fsdevice_unit(const vdrive_t *vdrive)
{
    return vdrive != NULL ? fsdevice_unit_of(vdrive->unit) : NULL;
}

/* ------------------------------------------------------------------------
 * Settings and options
 * ------------------------------------------------------------------------ */

static fsdevice_unit_t *fsdevice_unit_param(void *param)
{
    // The parameter here is the array index (0 to 3) stored in the resource table, not the unit
    // number as in the command-line table. There is no range check, so a setter must be registered
    // with an index from FSDEVICE_UNIT_RESOURCES.
    return &fsdevice_units[(intptr_t)param];
}

static int fsdevice_set_convert_p00(int value, void *param)
{
    // Any non-zero value is stored as 1.
    fsdevice_unit_param(param)->convert_p00 = value != 0;
    return 0;
}

static int fsdevice_set_dir(const char *value, void *param)
{
    // A NULL value is stored as "". Channels already open are left alone: what they hold was
    // opened under the old root and stays readable until it is closed.
    fsdevice_unit_t *u = fsdevice_unit_param(param);
    util_set_string(&u->directory, value != NULL ? value : "");
    /* A new root: the unit starts at its top. */
    util_set_string(&u->current, "");
    return 0;
}

static int fsdevice_set_save_p00(int value, void *param)
{
    fsdevice_unit_param(param)->save_p00 = value != 0;
    return 0;
}

static int fsdevice_set_hide_cbm_files(int value, void *param)
{
    fsdevice_unit_t *u = fsdevice_unit_param(param);
    /* Only P00 files left, but none found: nothing could be read. */
    if (value != 0 && !u->convert_p00)
        return -1;
    // Reached when the value is 0 or P00 reading is on. The refusal above leaves the old setting
    // in place and reports it through -1.
    u->hide_cbm_files = value != 0;
    return 0;
}

// The four settings of one unit. n is both pasted into the resource name and used in the index
// arithmetic, so it has to be a plain number: 9 gives "FSDevice9Dir" and index 1. save is the
// default of SaveP00, the one default that differs between units.
#define FSDEVICE_UNIT_RESOURCES(n, save)                                                \
    {"FSDevice" #n "ConvertP00", RESOURCE_INT, 1,                                           \
     &fsdevice_units[n - FSDEVICE_FIRST_UNIT].convert_p00, fsdevice_set_convert_p00,        \
     (void *)(intptr_t)(n - FSDEVICE_FIRST_UNIT)},                                           \
    {"FSDevice" #n "Dir", RESOURCE_STRING, ".",                                             \
     &fsdevice_units[n - FSDEVICE_FIRST_UNIT].directory, fsdevice_set_dir,                  \
     (void *)(intptr_t)(n - FSDEVICE_FIRST_UNIT)},                                           \
    {"FSDevice" #n "SaveP00", RESOURCE_INT, save,                                       \
     &fsdevice_units[n - FSDEVICE_FIRST_UNIT].save_p00, fsdevice_set_save_p00,              \
     (void *)(intptr_t)(n - FSDEVICE_FIRST_UNIT)},                                           \
    {"FSDevice" #n "HideCBMFiles", RESOURCE_INT, 0,                                         \
     &fsdevice_units[n - FSDEVICE_FIRST_UNIT].hide_cbm_files, fsdevice_set_hide_cbm_files,  \
     (void *)(intptr_t)(n - FSDEVICE_FIRST_UNIT)}

static const resource_t fsdevice_resources[] = {
    FSDEVICE_UNIT_RESOURCES(8, 1),
    FSDEVICE_UNIT_RESOURCES(9, 1),
    FSDEVICE_UNIT_RESOURCES(10, 1),
    FSDEVICE_UNIT_RESOURCES(11, 0),
    RESOURCE_LIST_END
};

int fsdevice_resources_init(void)
{
    return resources_register(fsdevice_resources);
}

/* "-fs8" ... "-fs11": the directory, with "/" appended. */
static int fsdevice_option_dir(const char *value, void *param)
{
    // A value of "games" is stored as "games/". Paths built later add their own "/" as well,
    // giving for example "games//demo.t64", which names the same file.
    char *directory = util_concat(value, "/", NULL);
    // The parameter is the real unit number, so 8 yields "FSDevice8Dir". Going through the
    // resource rather than writing the field makes fsdevice_set_dir run, which also puts the unit
    // back at the top of its new root.
    char *resource = lib_sprintf_alloc("FSDevice%dDir", (int)(intptr_t)param);
    int rc = resources_set_value(resource, directory);
    lib_free(resource);
    lib_free(directory);
    return rc == 0 ? 0 : -1;
}

// Each option takes one argument and passes its unit number, 8 to 11, as the parameter of
// fsdevice_option_dir; this is not the 0-based index that the resource setters expect.
static const cmdline_option_t fsdevice_options[] = {
    {"-fs8", OPTION_CALLS_FUNCTION, 1, fsdevice_option_dir, (void *)8, NULL, 0, "<name>",
     "Use <name> as directory for file system device #8"},
    {"-fs9", OPTION_CALLS_FUNCTION, 1, fsdevice_option_dir, (void *)9, NULL, 0, "<name>",
     "Use <name> as directory for file system device #9"},
    {"-fs10", OPTION_CALLS_FUNCTION, 1, fsdevice_option_dir, (void *)10, NULL, 0, "<name>",
     "Use <name> as directory for file system device #10"},
    {"-fs11", OPTION_CALLS_FUNCTION, 1, fsdevice_option_dir, (void *)11, NULL, 0, "<name>",
     "Use <name> as directory for file system device #11"},
    CMDLINE_LIST_END
};

int fsdevice_cmdline_options_init(void)
{
    return cmdline_register_options(fsdevice_options);
}

void fsdevice_set_directory(const char *directory, unsigned int unit)
{
    // Checked first because the number becomes part of a resource name, and names exist only for
    // units 8 to 11.
    if (fsdevice_unit_of(unit) == NULL) {
        log_error(LOG_GENERAL, "Invalid unit number %d.", (int)unit);
        return;
    }
    char *resource = lib_sprintf_alloc("FSDevice%uDir", unit);
    resources_set_value(resource, directory);
    lib_free(resource);
}

const char *fsdevice_get_path(unsigned int unit)
{
    // The result is the unit's own string, not a copy: the caller must not free it, nor keep it
    // across a change of the setting or a shutdown. A valid unit without a directory yet gives "",
    // so NULL means only a bad unit number.
    fsdevice_unit_t *u = fsdevice_unit_of(unit);
    if (u == NULL) {
        log_error(LOG_GENERAL, "fsdevice_get_path() called with invalid device %d.", (int)unit);
        return NULL;
    }
    return u->directory != NULL ? u->directory : "";
}

// The set of host formats a read or append may match, as a bit mask. With the defaults (ConvertP00
// 1, HideCBMFiles 0) both bits are set; hiding plain files leaves only the P00 bit. New files do
// not use this mask: their format comes from save_p00 alone.
unsigned int fsdevice_read_formats(const fsdevice_unit_t *u)
{
    return (u->convert_p00 ? FILEIO_FORMAT_P00 : 0) | (u->hide_cbm_files ? 0 : FILEIO_FORMAT_RAW);
}

/* ------------------------------------------------------------------------
 * The status
 * ------------------------------------------------------------------------ */

void fsdevice_status(fsdevice_unit_t *u, const vdrive_t *vdrive, int code)
{
    // The first error wins: a later one is dropped while the earlier still waits, so the program
    // reads the original cause. Code OK always gets through and so clears the status, and the
    // power-up message gives way to anything.
    if (code != CBMDOS_IPE_OK && u->status_code != CBMDOS_IPE_OK
        && u->status_code != CBMDOS_IPE_DOS_VERSION)
        return;
    u->status_code = code;
    // The reply to a memory read is raw bytes, which may include zeros, so the length is kept
    // separately and nothing is formatted. Without a record the reply is empty, which is why this
    // code needs the caller's vdrive while other codes may pass NULL.
    if (code == CBMDOS_IPE_MEMORY_READ) {
        unsigned int length = vdrive != NULL ? vdrive->mem_length : 0;
        // The record's length is cut to the reply limit before the copy.
        if (length > VDRIVE_MEM_READ_MAX)
            length = VDRIVE_MEM_READ_MAX;
        if (length > 0)
            memcpy(u->status_text, vdrive->mem_buf, length);
        u->status_length = length;
    } else {
        const char *text = code == CBMDOS_IPE_DOS_VERSION ? "ZEMU FS DRIVER V2.0"
                                                           : cbmdos_error_text((unsigned int)code);
        // The usual drive message, code, text, track and sector, ended by a carriage return. The
        // power-up message, for example, is "73,ZEMU FS DRIVER V2.0,00,00" plus the return, 29
        // bytes.
        int n = snprintf((char *)u->status_text, FSDEVICE_STATUS_MAX, "%02d,%s,00,00\r", code,
                         text);
        // snprintf returns the length the full text would have had, so a message that was cut
        // counts only the bytes really stored, without the terminating zero.
        u->status_length = n < FSDEVICE_STATUS_MAX ? (unsigned int)n : FSDEVICE_STATUS_MAX - 1;
        if (code != CBMDOS_IPE_OK && code != CBMDOS_IPE_DOS_VERSION)
            log_message(LOG_GENERAL, "Fsdevice: ERR = %02d, %s", code, text);
    }
    // A new message is read from its first byte, even if the previous one was only partly read.
    u->status_pos = 0;
}

void fsdevice_error(vdrive_t *vdrive, int code)
{
    fsdevice_unit_t *u = fsdevice_unit(vdrive);
    if (u != NULL)
        fsdevice_status(u, vdrive, code);
}

/* ------------------------------------------------------------------------
 * Names and paths inside the root
 * ------------------------------------------------------------------------ */

char *fsdevice_copy(const BYTE *raw, unsigned int length)
{
    // One byte more than length for the terminator, so the raw bytes need none of their own. The
    // caller frees the copy.
    char *s = (char *)lib_malloc(length + 1);
    memcpy(s, raw, length);
    s[length] = '\0';
    return s;
}

char *fsdevice_ascii(const BYTE *raw, unsigned int length)
{
    // A zero byte inside the name would end the C string early and make the host see a shorter
    // name than the program sent, so such a name is refused with NULL. Otherwise the caller owns
    // the converted string.
    if (memchr(raw, 0, length) != NULL)
        return NULL;
    return charset_convert_string(fsdevice_copy(raw, length), CHARSET_PETSCII_TO_ASCII);
}

int fsdevice_is_single_name(const BYTE *raw, unsigned int length)
{
    // Tests the converted name, since that is the form the host sees; a name that cannot be
    // converted counts as not single.
    char *ascii = fsdevice_ascii(raw, length);
    int ok = ascii != NULL && rawfile_is_entry_name(ascii);
    lib_free(ascii);
    return ok;
}

static const char *fsdevice_root(const fsdevice_unit_t *u)
{
    return u->directory != NULL ? u->directory : "";
}

static const char *fsdevice_current(const fsdevice_unit_t *u)
{
    return u->current != NULL ? u->current : "";
}

int fsdevice_open_current(const fsdevice_unit_t *u)
{
    // The caller owns the directory handle and ends it with rawfile_dir_close; a negative value
    // means the directory could not be opened.
    return rawfile_dir_open(fsdevice_root(u), fsdevice_current(u));
}

/* rel "/" entry, or entry alone at the root. */
static char *fsdevice_path_join(const char *rel, const char *entry)
{
    return rel[0] != '\0' ? util_concat(rel, "/", entry, NULL) : lib_strdup(entry);
}

int fsdevice_resolve(const fsdevice_unit_t *u, const char *path, int allow_up,
                            char **found)
{
    /* No link is ever followed, so ".." is the parent by name. */
    char *rel = lib_strdup(path[0] == '/' ? "" : fsdevice_current(u));
    for (const char *p = path; *p != '\0';) {
        size_t length = strcspn(p, "/");
        char *entry = fsdevice_copy((const BYTE *)p, (unsigned int)length);
        // Steps over the entry and its "/", but not over the end of the string, so the loop
        // condition still sees the terminator.
        p += length + (p[length] == '/');
        // Doubled or trailing slashes and "." leave the position as it is.
        if (entry[0] == '\0' || strcmp(entry, ".") == 0) {
            lib_free(entry);
            continue;
        }
        // Cuts the last entry: "games/action" becomes "games", and "games" becomes "". At the top,
        // or without allow_up, ".." is not handled here and has to face the entry-name check below
        // like any other text.
        if (strcmp(entry, "..") == 0 && allow_up && rel[0] != '\0') {
            char *last = strrchr(rel, '/');
            *(last != NULL ? last : rel) = '\0';
            lib_free(entry);
            continue;
        }
        if (!rawfile_is_entry_name(entry)) {
            lib_free(entry);
            lib_free(rel);
            errno = EACCES;
            return -1;
        }
        char *longer = fsdevice_path_join(rel, entry);
        lib_free(rel);
        lib_free(entry);
        rel = longer;
    }

    // Starts at the root itself, and each next directory is opened relative to the handle of the
    // one before. actual collects the names as the host spells them, so "puzzle" may come back as
    // "Puzzle" in *found.
    int dir = rawfile_dir_open(fsdevice_root(u), NULL);
    char *actual = lib_strdup("");
    for (const char *p = rel; dir >= 0 && *p != '\0';) {
        size_t length = strcspn(p, "/");
        char *entry = fsdevice_copy((const BYTE *)p, (unsigned int)length);
        p += length + (p[length] == '/');
        int next = rawfile_dir_open_at(dir, entry);
        // The exact spelling comes first; only when it does not exist is a name differing in case
        // looked for. Other failures, such as a refused entry, are not retried.
        if (next < 0 && errno == ENOENT) {
            char *other = rawfile_find_nocase(dir, entry);
            if (other != NULL) {
                lib_free(entry);
                entry = other;
                next = rawfile_dir_open_at(dir, entry);
            } else {
                // The search may have changed errno, so the reason for the failure is set again.
                errno = ENOENT;
            }
        }
        // The old handle is closed whether or not the next one opened, so at most one stays open
        // after each step. errno is carried across the cleanup because the caller needs the cause
        // of a failed open; a negative dir then ends the loop.
        int saved = errno;
        rawfile_dir_close(dir);
        dir = next;
        char *longer = fsdevice_path_join(actual, entry);
        lib_free(actual);
        lib_free(entry);
        actual = longer;
        errno = saved;
    }
    lib_free(rel);
    if (dir < 0) {
        int saved = errno;
        lib_free(actual);
        errno = saved;
        return -1;
    }
    *found = actual;
    return dir;
}

/* ------------------------------------------------------------------------
 * Files
 * ------------------------------------------------------------------------ */

/* Tries a host file of that name as a tape image: 1 when the channel now
   reads the tape's first file. */
static int fsdevice_open_tape(fsdevice_unit_t *u, fsdevice_channel_t *ch, int dir,
                              const char *ascii)
{
    // A pattern is left to the normal file open, which the caller tries when this returns 0.
    if (cbmdos_has_wildcards((const BYTE *)ascii, (unsigned int)strlen(ascii)))
        return 0;
    /* Only a regular file inside the directory, found as a read would find
       it; the tape layer then opens it by its path. */
    char *entry = lib_strdup(ascii);
    rawfile_t *host = rawfile_open_at(dir, entry, RAWFILE_MODE_READ);
    if (host == NULL && errno == ENOENT) {
        lib_free(entry);
        entry = rawfile_find_nocase(dir, ascii);
        host = entry != NULL ? rawfile_open_at(dir, entry, RAWFILE_MODE_READ) : NULL;
    }
    // This also covers a name that was not found: host is then NULL and entry may be NULL too, and
    // no path is built from it. The handle served only for this test and is closed before the tape
    // layer opens the file.
    int regular = host != NULL && !rawfile_is_directory(host);
    rawfile_destroy(host);
    tape_image_t *tape = NULL;
    if (regular) {
        char *in_root = fsdevice_path_join(fsdevice_current(u), entry);
        // An empty root means the process's working directory; without the "." the path would
        // begin with "/" and point at the top of the host's file system.
        char *path = util_concat(fsdevice_root(u)[0] != '\0' ? fsdevice_root(u) : ".", "/",
                                 in_root, NULL);
        tape = tape_image_open_file(path, 1);
        lib_free(path);
        lib_free(in_root);
    }
    lib_free(entry);
    // Not a tape image: the caller goes on to open the same name as an ordinary file.
    if (tape == NULL)
        return 0;

    tape_image_seek_start(tape);
    // File number 0 is chosen before its record is fetched, as the record asked for is that of the
    // current file.
    tape_image_seek_to_file(tape, 0);
    tape_file_record_t *record = tape_image_get_current_file(tape);
    ch->tape_start_left = 0;
    // For these record types the start address is delivered ahead of the data, low byte first, as
    // a program file on disk begins: a start of 0x0801 gives the bytes 0x01, 0x08. For other types
    // the data comes straight away.
    if (record != NULL && (record->type == 1 || record->type == 3)) {
        ch->tape_start[0] = (BYTE)(record->start & 0xFF);
        ch->tape_start[1] = (BYTE)(record->start >> 8);
        ch->tape_start_left = 2;
    }
    ch->tape = tape;
    return 1;
}

/* The option letters of an OPEN name, after the name itself: whether one
   asks for an append ("A"). */
static int fsdevice_wants_append(const BYTE *name, unsigned int length)
{
    const BYTE *end = name + length;
    // Skips a drive prefix: in "0:LOG,S,A" the search starts at "LOG". Without a colon the whole
    // name is searched.
    const BYTE *p = (const BYTE *)memchr(name, ':', length);
    p = p != NULL ? p + 1 : name;
    // Looks at the letter directly after each comma: "LOG,S,A" fails on "S" and matches on "A".
    // The bound p + 1 < end keeps a trailing comma from reading past the name, which has no
    // terminator to rely on.
    for (p = (const BYTE *)memchr(p, ',', (size_t)(end - p)); p != NULL && p + 1 < end;
         p = (const BYTE *)memchr(p + 1, ',', (size_t)(end - p - 1)))
        if (p[1] == 'A')
            return 1;
    return 0;
}

static int fsdevice_open_file(fsdevice_unit_t *u, fsdevice_channel_t *ch,
                              const cbmdos_cmd_parse_t *parse, int replace)
{
    // Needs ch->mode and ch->file_type set by fsdevice_open. On failure the channel holds nothing
    // and the DOS status has been offered an error.
    const BYTE *name = (const BYTE *)parse->parsecmd;
    unsigned int length = parse->parselength;
    int writing = ch->mode == FSDEVICE_MODE_WRITE || ch->mode == FSDEVICE_MODE_APPEND;
    // One code per mode stands for whatever went wrong: a save reports "file exists" and a load or
    // append "not found", even when the cause was an unusable name or directory.
    int failure = ch->mode == FSDEVICE_MODE_WRITE ? CBMDOS_IPE_FILE_EXISTS : CBMDOS_IPE_NOT_FOUND;
    // A pattern can pick a file to read, but a save or append needs one definite name.
    if (writing && cbmdos_has_wildcards(name, length)) {
        fsdevice_status(u, NULL, CBMDOS_IPE_BAD_NAME);
        return FSDEVICE_BUS_ERROR;
    }
    char *ascii = fsdevice_ascii(name, length);
    // The conversion and the name check come before the directory is opened, so a refused name has
    // no handle to close.
    int dir = ascii != NULL && rawfile_is_entry_name(ascii) ? fsdevice_open_current(u) : -1;
    if (dir < 0) {
        lib_free(ascii);
        fsdevice_status(u, NULL, failure);
        return FSDEVICE_BUS_ERROR;
    }

    // The file layer gets the name in the machine's own character set, while the ASCII form serves
    // the name check and the tape lookup.
    char *cbm_name = fsdevice_copy(name, length);
    fileio_info_t *info = NULL;
    int tape = 0;
    switch (ch->mode) {
    case FSDEVICE_MODE_WRITE:
        info = fileio_open(cbm_name, dir, u->save_p00 ? FILEIO_FORMAT_P00 : FILEIO_FORMAT_RAW,
                           FILEIO_COMMAND_WRITE | (replace ? FILEIO_COMMAND_REPLACE : 0),
                           ch->file_type);
        break;
    case FSDEVICE_MODE_APPEND:
        info = fileio_open(cbm_name, dir, fsdevice_read_formats(u), FILEIO_COMMAND_APPEND,
                           ch->file_type);
        break;
    default:
        // A tape image goes first, since as a plain host file it would load as its raw container
        // bytes.
        tape = fsdevice_open_tape(u, ch, dir, ascii);
        if (!tape)
            info = fileio_open(cbm_name, dir, fsdevice_read_formats(u), FILEIO_COMMAND_READ,
                               ch->file_type);
        break;
    }
    lib_free(cbm_name);
    lib_free(ascii);
    // All three are released before the result is examined, so the success and failure returns
    // below have nothing left to free.
    rawfile_dir_close(dir);

    if (tape)
        return FSDEVICE_BUS_OK; /* the status stays as it was */
    if (info == NULL) {
        fsdevice_status(u, NULL, failure);
        return FSDEVICE_BUS_ERROR;
    }
    ch->file = info;
    ch->write_failed = 0;
    fsdevice_status(u, NULL, CBMDOS_IPE_OK);
    return FSDEVICE_BUS_OK;
}

static int fsdevice_file_read(fsdevice_channel_t *ch, BYTE *data)
{
    if (ch->tape != NULL) {
        // The address bytes go out first: with 2 left index 0 is sent, with 1 left index 1, and
        // then reading moves to the tape data.
        if (ch->tape_start_left > 0) {
            *data = ch->tape_start[2 - ch->tape_start_left--];
            return FSDEVICE_BUS_OK;
        }
        if (tape_image_read(ch->tape, data, 1) == 1)
            return FSDEVICE_BUS_OK;
        *data = FSDEVICE_EOF_BYTE;
        return FSDEVICE_BUS_EOF;
    }
    if (ch->file == NULL)
        return FSDEVICE_BUS_ERROR;
    if (fileio_read(ch->file, data, 1) == 1)
        return FSDEVICE_BUS_OK;
    // A read of no byte can be an error or the end, so the error flag is asked before reporting
    // the end. On an error *data is not set.
    if (fileio_ferror(ch->file))
        return FSDEVICE_BUS_ERROR;
    *data = FSDEVICE_EOF_BYTE;
    return FSDEVICE_BUS_EOF;
}

/* Closes whatever the channel holds: 0, or -1 when written data did not
   reach the host file. */
static int fsdevice_channel_release(fsdevice_channel_t *ch)
{
    int rc = 0;
    if (ch->tape != NULL)
        tape_image_close_file(ch->tape);
    // fileio_close stands first in the inner test so that it runs even after a failed write; with
    // the two swapped, a set write_failed would skip it and leak the file.
    if (ch->file != NULL && (fileio_close(ch->file) < 0 || ch->write_failed))
        rc = -1;
    rawfile_listing_close(ch->listing);
    ch->tape = NULL;
    ch->file = NULL;
    ch->listing = NULL;
    // Write mode with no file is the idle state: fsdevice_read refuses the mode and fsdevice_write
    // refuses the missing file. The line buffer is kept for reuse; only its length and position
    // are reset.
    ch->mode = FSDEVICE_MODE_WRITE;
    ch->line_length = 0;
    ch->line_pos = 0;
    ch->tape_start_left = 0;
    ch->write_failed = 0;
    return rc;
}

/* ------------------------------------------------------------------------
 * Channel operations
 * ------------------------------------------------------------------------ */

int fsdevice_open(vdrive_t *vdrive, const BYTE *name, unsigned int length, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit(vdrive);
    if (u == NULL || secondary >= FSDEVICE_CHANNELS)
        return FSDEVICE_BUS_ERROR;
    if (secondary == FSDEVICE_COMMAND_CHANNEL) {
        int rc = FSDEVICE_BUS_OK;
        // Text given with the OPEN is fed in byte by byte as if written to channel 15. The answer
        // is that of the last byte, or OK for an empty name.
        for (unsigned int i = 0; i < length; i++)
            rc = fsdevice_command_write(u, name[i]);
        return rc;
    }

    fsdevice_channel_t *ch = &u->channels[secondary];
    // A channel holds one thing at a time and must be closed before it is opened again; the
    // refusal leaves what it holds untouched.
    if (ch->file != NULL || ch->listing != NULL || ch->tape != NULL)
        return FSDEVICE_BUS_ERROR;
    cbmdos_cmd_parse_t parse;
    memset(&parse, 0, sizeof parse);
    parse.cmd = name;
    parse.cmdlength = length;
    parse.secondary = secondary;
    if (cbmdos_parse_name(&parse) != CBMDOS_IPE_OK) {
        lib_free(parse.parsecmd);
        return FSDEVICE_BUS_ERROR;
    }
    ch->file_type = (int)parse.filetype;
    // Writing as found by the parser comes first. The append letter counts only from secondary 2
    // up, so on 0 and 1 a name such as "LOG,S,A" that is not a write opens for reading.
    if (parse.readmode == CBMDOS_FAM_WRITE)
        ch->mode = FSDEVICE_MODE_WRITE;
    else if (secondary > 1 && fsdevice_wants_append(name, length))
        ch->mode = FSDEVICE_MODE_APPEND;
    else
        ch->mode = FSDEVICE_MODE_READ;

    int rc;
    if (name[0] == '$') {
        rc = fsdevice_listing_open(u, ch, secondary, name, length);
        if (rc == FSDEVICE_BUS_OK)
            fsdevice_status(u, NULL, CBMDOS_IPE_OK);
    } else {
        /* "@" replaces an existing file, as a drive's save-with-replace. */
        rc = fsdevice_open_file(u, ch, &parse, name[0] == '@');
    }
    // The parsed name is freed only here, after the open, because fsdevice_open_file still reads
    // it through parse.
    lib_free(parse.parsecmd);
    // Puts a failed channel back into its idle mode, so later reads are refused rather than sent
    // to a file or listing that is not there.
    if (rc != FSDEVICE_BUS_OK)
        ch->mode = FSDEVICE_MODE_WRITE;
    return rc;
}

int fsdevice_read(vdrive_t *vdrive, BYTE *data, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit(vdrive);
    if (u == NULL || secondary >= FSDEVICE_CHANNELS)
        return FSDEVICE_BUS_ERROR;
    if (secondary == FSDEVICE_COMMAND_CHANNEL)
        return fsdevice_command_read(u, data);
    fsdevice_channel_t *ch = &u->channels[secondary];
    // The mode alone picks the source; a channel open for writing, or idle, answers with an error.
    switch (ch->mode) {
    case FSDEVICE_MODE_READ: return fsdevice_file_read(ch, data);
    case FSDEVICE_MODE_LISTING: return fsdevice_listing_read(u, ch, data);
    default: return FSDEVICE_BUS_ERROR;
    }
}

int fsdevice_write(vdrive_t *vdrive, BYTE data, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit(vdrive);
    if (u == NULL || secondary >= FSDEVICE_CHANNELS)
        return FSDEVICE_BUS_ERROR;
    if (secondary == FSDEVICE_COMMAND_CHANNEL)
        return fsdevice_command_write(u, data);
    fsdevice_channel_t *ch = &u->channels[secondary];
    // The file test is needed besides the mode, because an idle channel is in write mode too.
    if ((ch->mode != FSDEVICE_MODE_WRITE && ch->mode != FSDEVICE_MODE_APPEND) || ch->file == NULL)
        return FSDEVICE_BUS_ERROR;
    if (fileio_write(ch->file, &data, 1) == 1)
        return FSDEVICE_BUS_OK;
    /* The host refused the byte (a full disk): the file is undone at the
       close, and the program can read why. */
    if (!ch->write_failed)
        fsdevice_status(u, NULL, CBMDOS_IPE_WRITE_ERROR);
    // Stays set until the channel is released, where it turns the close into an error even if
    // later bytes were accepted. Set after the test above, it lets only the first refused byte
    // report the status.
    ch->write_failed = 1;
    return FSDEVICE_BUS_ERROR;
}

int fsdevice_close(vdrive_t *vdrive, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit(vdrive);
    if (u == NULL || secondary >= FSDEVICE_CHANNELS)
        return FSDEVICE_BUS_ERROR;
    if (secondary == FSDEVICE_COMMAND_CHANNEL) {
        // Closing the command channel clears any waiting error and leaves the other channels of
        // the unit open.
        fsdevice_status(u, NULL, CBMDOS_IPE_OK);
        return FSDEVICE_BUS_OK;
    }
    fsdevice_channel_t *ch = &u->channels[secondary];
    if (ch->file == NULL && ch->listing == NULL && ch->tape == NULL)
        return FSDEVICE_BUS_ERROR;
    // The channel is empty afterwards even when this fails, so it can be opened again; the error
    // only tells the program that its data was not stored.
    if (fsdevice_channel_release(ch) < 0) {
        fsdevice_status(u, NULL, CBMDOS_IPE_WRITE_ERROR);
        return FSDEVICE_BUS_ERROR;
    }
    return FSDEVICE_BUS_OK;
}

void fsdevice_flush(vdrive_t *vdrive, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit(vdrive);
    // With nothing written there is no command to run, so a flush after a bare OPEN of channel 15
    // changes nothing. The record is passed on because a memory read takes its reply from it.
    if (u != NULL && secondary == FSDEVICE_COMMAND_CHANNEL && u->command_length > 0)
        fsdevice_command_execute(u, vdrive);
}

/* ------------------------------------------------------------------------
 * The serial bus
 * ------------------------------------------------------------------------ */

/* The slot's operations get the unit's virtual-drive record as their
   context. */
static int fsdevice_read_op(void *context, BYTE *data, unsigned int channel)
{
    // A missing record is answered as an absent device, unlike the plain error fsdevice_read gives
    // for a bad unit or channel.
    if (context == NULL)
        return FSDEVICE_BUS_NOT_PRESENT;
    return fsdevice_read((vdrive_t *)context, data, channel);
}

static int fsdevice_write_op(void *context, BYTE data, unsigned int channel)
{
    if (context == NULL)
        return FSDEVICE_BUS_NOT_PRESENT;
    return fsdevice_write((vdrive_t *)context, data, channel);
}

static int fsdevice_open_op(void *context, const BYTE *name, unsigned int length,
                            unsigned int channel)
{
    if (context == NULL)
        return FSDEVICE_BUS_NOT_PRESENT;
    return fsdevice_open((vdrive_t *)context, name, length, channel);
}

static int fsdevice_close_op(void *context, unsigned int channel)
{
    if (context == NULL)
        return FSDEVICE_BUS_NOT_PRESENT;
    return fsdevice_close((vdrive_t *)context, channel);
}

static void fsdevice_flush_op(void *context, unsigned int channel)
{
    if (context != NULL)
        fsdevice_flush((vdrive_t *)context, channel);
}

int fsdevice_attach(unsigned int unit, const char *name)
{
    fsdevice_unit_t *u = fsdevice_unit_of(unit);
    // The range test comes first, so the bus is not asked about a unit that has no slot here. On
    // failure neither the drive format nor the status is changed.
    if (u == NULL
        || machine_bus_attach_device(unit, name, fsdevice_read_op, fsdevice_write_op,
                                     fsdevice_open_op, fsdevice_close_op, fsdevice_flush_op)
               != 0)
        return 1;
    vdrive_t *vdrive = attach_get_vdrive(unit);
    if (vdrive != NULL)
        vdrive->format = VDRIVE_FORMAT_1541;
    // An error still waiting survives the attach, following the same rule as fsdevice_status.
    if (u->status_code == CBMDOS_IPE_OK || u->status_code == CBMDOS_IPE_DOS_VERSION)
        fsdevice_status(u, NULL, CBMDOS_IPE_DOS_VERSION);
    return 0;
}

/* ------------------------------------------------------------------------
 * Shutdown
 * ------------------------------------------------------------------------ */

void fsdevice_shutdown(void)
{
    for (fsdevice_unit_t &u : fsdevice_units) {
        for (fsdevice_channel_t &ch : u.channels) {
            // The result is dropped, as no program is left to read a status. The release has to
            // come before the line buffer goes, and it leaves that buffer to be freed here.
            fsdevice_channel_release(&ch);
            lib_free(ch.line);
            ch.line = NULL;
            ch.line_size = 0;
        }
        lib_free(u.directory);
        lib_free(u.current);
        lib_free(u.filter);
        // Cleared pointers keep a second shutdown from freeing twice, and fsdevice_root and
        // fsdevice_current then give "" again.
        u.directory = NULL;
        u.current = NULL;
        u.filter = NULL;
        u.filter_length = 0;
    }
}
