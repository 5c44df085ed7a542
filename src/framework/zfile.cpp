/* zfile.cpp - transparent decompression. zfile_fopen() recognises packed
 * disk, tape and snapshot files (zip and lha archives, gzip, bzip2,
 * zipcode sets, lynx archives, TZX tapes), unpacks them into a temporary
 * file with the matching external program and hands out a stream on the
 * copy. zfile_fclose() packs a changed gzip or bzip2 copy back, deletes the
 * copy and, when asked through zfile_close_action(), the source file.
 * Callers: the disk-image and tape layers, snapshots, the SID player.
 *
 * External programs are run with an argument vector (never a shell);
 * archive member names come from the archive's listing and are passed only
 * as arguments. Unpackers run under util-linux prlimit with a limit on the
 * size of every file they write (ZFILE_UNPACK_LIMIT), so a small file that
 * unpacks to gigabytes is stopped by the system at the limit instead of
 * filling the temporary folder; their error output is kept and logged when
 * they fail. Packing back goes through the safe-write helper, so a
 * failure leaves the source intact. */
#include "framework/zfile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/safefile.h"
#include "host/host.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

/* One file opened through zfile_fopen(); the list is newest first. */
typedef struct zfile_s {
    char *tmp_name;        /* the unpacked copy; NULL when opened directly */
    char *orig_name;       /* absolute name given to zfile_fopen() */
    int write;             /* 1 when opened with "w" or "+" */
    FILE *stream;          /* the stream handed out */
    zfile_type_t type;     /* how the source is packed */
    struct zfile_s *prev;  /* newer entry */
    struct zfile_s *next;  /* older entry */
    int action;            /* 1 or 2: delete the source at close */
    char *request_string;  /* kept with the entry, released with it */
} zfile_t;

static zfile_t *zfile_list = NULL;
static int zfile_initialized = 0;
static log_t zlog = LOG_INVALID;

/* An archive program and how to ask it for a listing and a member. */
typedef struct zfile_archive_s {
    const char *program;     /* program name, searched along PATH */
    const char *listopts;    /* lists the archive to standard output */
    const char *extractopts; /* prints members to standard output */
    const char *extension;   /* archive extension (any case) */
    const char *search;      /* header word of the name column */
} zfile_archive_t;

/* The lha extract option carries "q": without it the lha tool prints a
   banner with the member name into standard output ahead of the data. */
static const zfile_archive_t zfile_archives[] = {
    {"unzip", "-l", "-p", ".zip", "Name"},
    {"lha", "l", "pq", ".lzh", "Name"},
};

/* Members taken from an archive, by extension (any case). */
static const char *const zfile_member_extensions[] = {
    ".d64", ".d71", ".d80", ".d81", ".d82", ".g64", ".g41",
    ".qdi", ".dsk", ".t64", ".p00", ".prg", ".lnx", ".tap",
};

#define ZFILE_LINE_MAX 1024 /* listing lines of up to 1,023 characters */

/* 64 MiB: more than any disk image, tape, cartridge or REU file zemu
   reads, so nothing real is refused. */
#define ZFILE_UNPACK_LIMIT (64L * 1024 * 1024)
#define ZFILE_UNPACK_LIMIT_TEXT "64 MiB"

/* Bytes of a failing unpacker's error output that reach the log. */
#define ZFILE_ERROR_TEXT_MAX 1024

/* Set by an unpacker stopped at the limit: the file is refused instead of
   being tried as another kind or opened as it is. Cleared by each
   zfile_uncompress. */
static int zfile_too_large = 0;

/* ------------------------------------------------------------------------
 * Helpers
 * ------------------------------------------------------------------------ */

static int zfile_ends_with_nocase(const char *name, const char *ext)
{
    size_t n = strlen(name), e = strlen(ext);
    return n >= e && strcasecmp(name + n - e, ext) == 0;
}

static int zfile_file_is_writable(const char *name)
{
    return ioutil_access(name, IOUTIL_ACCESS_W_OK) == 0;
}

static void zfile_unlink_logged(const char *name)
{
    if (unlink(name) < 0)
        log_error(zlog, "Cannot unlink `%s': %s", name, strerror(errno));
}

/* Runs the program with the given arguments (argv[0] is added), standard
   output into `stdout_name` when given. Every file-name argument has already
   been through host_quote_filename / host_quote_parameter. 0 only for exit
   status 0. */
static int zfile_run(const char *program, const std::vector<std::string> &args,
                     const char *stdout_name)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(NULL);
    return host_spawn(program, argv.data(), stdout_name, NULL) == 0 ? 0 : -1;
}

static std::string zfile_quote_filename(const char *name)
{
    char *q = host_quote_filename(name);
    std::string s(q);
    lib_free(q);
    return s;
}

static std::string zfile_quote_parameter(const char *text)
{
    char *q = host_quote_parameter(text);
    std::string s(q);
    lib_free(q);
    return s;
}

/* A new temporary file name, or NULL. */
static char *zfile_tmp(void)
{
    return host_tmp_name();
}

/* Logs what an unpacker wrote to its error output (at most
   ZFILE_ERROR_TEXT_MAX bytes), one log line per line of text. */
static void zfile_log_error_text(const char *err_name)
{
    FILE *f = fopen(err_name, "r");
    if (f == NULL)
        return;
    char text[ZFILE_ERROR_TEXT_MAX + 1];
    size_t n = fread(text, 1, ZFILE_ERROR_TEXT_MAX, f);
    fclose(f);
    text[n] = '\0';
    char *save = NULL;
    for (char *line = strtok_r(text, "\r\n", &save); line != NULL;
         line = strtok_r(NULL, "\r\n", &save))
        log_error(zlog, "%s", line);
}

/* Runs an unpacker "program args..." for the packed file `source` under
   prlimit, which keeps every file it writes below ZFILE_UNPACK_LIMIT (the
   system stops it with SIGXFSZ at the limit). Standard output goes into
   `stdout_name` when given; `output` is the file it unpacks into (its
   standard output file, or the file it writes itself). 0 only for exit
   status 0. An output that reached the limit is reported and sets
   zfile_too_large; other failures log the program's error output, unless
   the program could not be started at all (a missing unpacker lets the
   next kind try, without a word). */
static int zfile_unpack_run(const char *program, const std::vector<std::string> &args,
                            const char *stdout_name, const char *output, const char *source)
{
    std::vector<std::string> limited = {"--fsize=" + std::to_string(ZFILE_UNPACK_LIMIT), program};
    limited.insert(limited.end(), args.begin(), args.end());
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("prlimit"));
    for (const std::string &a : limited)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(NULL);

    char *err_name = zfile_tmp();
    int status = host_spawn("prlimit", argv.data(), stdout_name, err_name);

    int rc = 0;
    if (status != 0) {
        rc = -1;
        struct stat st;
        if (output != NULL && stat(output, &st) == 0 && st.st_size >= ZFILE_UNPACK_LIMIT) {
            log_error(zlog, "`%s' unpacks to more than " ZFILE_UNPACK_LIMIT_TEXT ".", source);
            zfile_too_large = 1;
        } else if (status != 126 && status != 127 && err_name != NULL) {
            /* 126 and 127: prlimit found no such program to run. */
            zfile_log_error_text(err_name);
        }
    }
    if (err_name != NULL) {
        unlink(err_name);
        lib_free(err_name);
    }
    return rc;
}

/* Runs a one-file unpacker "program opts... name" for `source` with
   standard output into a new temporary file. The temporary name, or NULL
   (file removed). */
static char *zfile_unpack_to_tmp(const char *program, const std::vector<std::string> &args,
                                 const char *source)
{
    char *tmp_name = zfile_tmp();
    if (tmp_name == NULL)
        return NULL;
    if (zfile_unpack_run(program, args, tmp_name, tmp_name, source) < 0) {
        unlink(tmp_name);
        lib_free(tmp_name);
        return NULL;
    }
    return tmp_name;
}

/* ------------------------------------------------------------------------
 * Zipcode sectors
 * ------------------------------------------------------------------------ */

int zfile_read_zipcode_sector(FILE *fd, int track, int *sector, BYTE *buf)
{
    int hdr = fgetc(fd);
    int sec = fgetc(fd);
    if (hdr == EOF || sec == EOF)
        return -1;
    if ((hdr & 0x3f) != track)
        return -1;
    *sector = sec;

    if (hdr & 0x80) {
        /* Run-length coded: length L, escape E, then L bytes in which E
           starts a run "E count value". */
        int len = fgetc(fd);
        int esc = fgetc(fd);
        if (len == EOF || esc == EOF)
            return -2;
        int pos = 0;
        int i = 0;
        while (i < len) {
            int c = fgetc(fd);
            if (c == EOF)
                return -2;
            i++;
            if (c != esc) {
                if (pos >= 256)
                    return -3;
                buf[pos++] = (BYTE)c;
                continue;
            }
            if (len - i < 2)
                return -3; /* a run cut off by the record's length */
            int count = fgetc(fd);
            int value = fgetc(fd);
            if (count == EOF || value == EOF)
                return -2;
            i += 2;
            if (pos + count > 256)
                return -3;
            memset(buf + pos, value, (size_t)count);
            pos += count;
        }
        if (pos < 256)
            memset(buf + pos, 0, (size_t)(256 - pos));
    } else if (hdr & 0x40) {
        /* The whole sector holds one byte. */
        int value = fgetc(fd);
        if (value == EOF)
            return -2;
        memset(buf, value, 256);
    } else {
        if (fread(buf, 1, 256, fd) != 256)
            return -2;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Recognising and unpacking
 * ------------------------------------------------------------------------ */

/* Probe results: with the probe flag a recognised file gives this empty
   name instead of an unpacked copy. */
static char *zfile_recognised(void)
{
    return lib_strdup("");
}

/* 1 when the line (after leading blanks) is a listing's column separator,
   a row of dashes. */
static int zfile_is_separator(const std::string &line)
{
    size_t i = line.find_first_not_of(" \t");
    return i != std::string::npos && line.compare(i, 3, "---") == 0;
}

/* The column where the names begin: the start of the run of dashes in the
   separator line under the header word. The lha tool prints its header
   word a few columns right of where its names start; unzip's dashes start
   exactly at the word. A word over a gap keeps its own column. */
static long zfile_column_start(const std::string &separator, size_t col)
{
    if (col >= separator.size() || separator[col] != '-')
        return (long)col;
    while (col > 0 && separator[col - 1] == '-')
        col--;
    return (long)col;
}

/* Column of the last occurrence of `word` in `line` (any case), or -1. */
static long zfile_find_last_nocase(const std::string &line, const char *word)
{
    size_t w = strlen(word);
    if (line.size() < w)
        return -1;
    for (size_t i = line.size() - w + 1; i-- > 0;)
        if (strncasecmp(line.c_str() + i, word, w) == 0)
            return (long)i;
    return -1;
}

/* Looks through one listing line from the name column on for a member we
   can use; returns it (empty when none). */
static std::string zfile_match_member(const std::string &line, size_t col)
{
    if (line.size() <= col)
        return "";
    /* Zipcode set inside the archive: "1!name" .. "4!name". */
    if (line.size() >= col + 3 && line[col] >= '1' && line[col] <= '4' && line[col + 1] == '!')
        return line.substr(col);
    for (size_t len = line.size(); len > col; len--) {
        for (const char *ext : zfile_member_extensions) {
            size_t e = strlen(ext);
            if (len >= col + e && strncasecmp(line.c_str() + len - e, ext, e) == 0)
                return line.substr(col, len - col);
        }
    }
    return "";
}

/* The first usable member in a listing; empty when there is none. */
static std::string zfile_listing_find_member(FILE *fd, const char *search)
{
    std::vector<std::string> lines;
    char buf[ZFILE_LINE_MAX];
    while (fgets(buf, sizeof buf, fd) != NULL) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }

    /* The name column is where the header word stands in the column header
       line, the one right above the first row of dashes. Lines before it
       (the archive's own name, a comment) may contain the word too. */
    long col = -1;
    size_t first = 0;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        if (zfile_is_separator(lines[i + 1])) {
            col = zfile_find_last_nocase(lines[i], search);
            if (col >= 0) {
                col = zfile_column_start(lines[i + 1], (size_t)col);
                first = i + 2;
                break;
            }
        }
    }
    if (col < 0)
        return "";

    for (size_t i = first; i < lines.size(); i++) {
        std::string member = zfile_match_member(lines[i], (size_t)col);
        if (member.empty())
            continue;
        /* Never hand the program something that looks like an option. */
        if (member[0] == '-')
            continue;
        return member;
    }
    return "";
}

char *zfile_listing_member(FILE *listing, const char *search)
{
    if (listing == NULL || search == NULL)
        return NULL;
    std::string member = zfile_listing_find_member(listing, search);
    return member.empty() ? NULL : lib_strdup(member.c_str());
}

/* Lists the archive and picks its first usable member. Empty when there
   is none or the listing fails. */
static std::string zfile_archive_find_member(const char *name, const zfile_archive_t *a)
{
    char *list_name = zfile_tmp();
    if (list_name == NULL)
        return "";
    std::vector<std::string> args = {a->listopts, zfile_quote_filename(name)};
    FILE *fd = NULL;
    if (zfile_unpack_run(a->program, args, list_name, list_name, name) < 0
        || (fd = fopen(list_name, "r")) == NULL) {
        unlink(list_name);
        lib_free(list_name);
        return "";
    }
    std::string member = zfile_listing_find_member(fd, a->search);
    fclose(fd);
    unlink(list_name);
    lib_free(list_name);
    return member;
}

static char *zfile_try_archive(const char *name, const zfile_archive_t *a, int probe)
{
    std::string member = zfile_archive_find_member(name, a);
    if (member.empty())
        return NULL;
    if (probe)
        return zfile_recognised();

    std::vector<std::string> args = {a->extractopts, zfile_quote_filename(name)};
    if (member.size() >= 3 && member[0] >= '1' && member[0] <= '4' && member[1] == '!') {
        /* A zipcode set: its four files one after the other. */
        std::string base = member.substr(2);
        for (char d = '1'; d <= '4'; d++)
            args.push_back(zfile_quote_parameter((std::string(1, d) + "!" + base).c_str()));
    } else {
        args.push_back(zfile_quote_parameter(member.c_str()));
    }
    return zfile_unpack_to_tmp(a->program, args, name);
}

static char *zfile_try_gzip(const char *name)
{
    return zfile_unpack_to_tmp("gzip", {"-cd", zfile_quote_filename(name)}, name);
}

static char *zfile_try_bzip2(const char *name)
{
    return zfile_unpack_to_tmp("bzip2", {"-cd", zfile_quote_filename(name)}, name);
}

/* A zipcode set is recognised by its name ("1!name") and by 20 different
   sectors of track 1 in the first file. */
static char *zfile_try_zipcode(const char *name, int probe)
{
    const char *base = strrchr(name, '/');
    base = base ? base + 1 : name;
    if (strlen(base) < 3 || base[1] != '!')
        return NULL;

    FILE *fd = fopen(name, "rb");
    if (fd == NULL)
        return NULL;
    int ok = fseek(fd, 4, SEEK_SET) == 0;
    int seen[21] = {0};
    BYTE sector_data[256];
    for (int count = 0; ok && count < 20; count++) {
        int sector;
        if (zfile_read_zipcode_sector(fd, 1, &sector, sector_data) != 0 || sector < 0
            || sector > 20 || seen[sector])
            ok = 0;
        else
            seen[sector] = 1;
    }
    fclose(fd);
    if (!ok)
        return NULL;
    if (probe)
        return zfile_recognised();

    char *tmp_name = zfile_tmp();
    if (tmp_name == NULL)
        return NULL;
    if (zfile_unpack_run("zdisk",
                         {"-zcreate", zfile_quote_filename(tmp_name), zfile_quote_filename(name)},
                         NULL, tmp_name, name)
        < 0) {
        unlink(tmp_name);
        lib_free(tmp_name);
        return NULL;
    }
    return tmp_name;
}

int zfile_lynx_header(FILE *fd)
{
    int ok = fgetc(fd) == 0x01 && fgetc(fd) == 0x08;
    if (ok) {
        int zeros = 0, c;
        while (zeros < 3 && (c = fgetc(fd)) != EOF)
            zeros = c == 0 ? zeros + 1 : 0;
        ok = zeros == 3 && fgetc(fd) == 0x0d;
    }
    if (ok) {
        char line[256];
        int n = 0, c = EOF;
        while (n < 254 && (c = fgetc(fd)) != EOF && c != 0x0d)
            line[n++] = (char)c;
        if (c != 0x0d) {
            ok = 0;
        } else {
            line[n] = 0;
            ok = atoi(line) != 0;
        }
    }
    return ok;
}

static int zfile_is_lynx(const char *name)
{
    FILE *fd = fopen(name, "rb");
    if (fd == NULL)
        return 0;
    int ok = zfile_lynx_header(fd);
    fclose(fd);
    return ok;
}

static char *zfile_try_lynx(const char *name, int probe)
{
    if (!zfile_is_lynx(name))
        return NULL;
    if (probe)
        return zfile_recognised();

    char *tmp_name = zfile_tmp();
    if (tmp_name == NULL)
        return NULL;
    if (zfile_unpack_run("zdisk",
                         {"-format", "lynximage,00", "qdi", zfile_quote_filename(tmp_name),
                          "-unlynx", zfile_quote_filename(name)},
                         NULL, tmp_name, name)
        < 0) {
        unlink(tmp_name);
        lib_free(tmp_name);
        return NULL;
    }
    return tmp_name;
}

/* TZX tapes are converted to TAP and can only be read: opened for writing
   they are only recognised, so the open fails before anything runs. */
static char *zfile_try_tzx(const char *name, int probe)
{
    if (probe)
        return zfile_recognised();
    return zfile_unpack_to_tmp("64tzxtap", {zfile_quote_filename(name)}, name);
}

/* Recognises the packing of `name` and unpacks it. The first kind that
   succeeds wins; a failing program lets the next kind try. Returns the
   kind (ZFILE_NONE when nothing matched) and in *tmp_name the copy, or ""
   when the file was only recognised (probe). A file that unpacks past the
   limit ends the search with ZFILE_NONE and zfile_too_large set. */
static zfile_type_t zfile_uncompress(const char *name, char **tmp_name, int probe)
{
    size_t len = strlen(name);
    char *t;

    *tmp_name = NULL;
    zfile_too_large = 0;

    for (const zfile_archive_t &a : zfile_archives) {
        if (len > strlen(a.extension) && zfile_ends_with_nocase(name, a.extension)) {
            if ((t = zfile_try_archive(name, &a, probe)) != NULL) {
                *tmp_name = t;
                return ZFILE_ARCHIVE;
            }
            if (zfile_too_large)
                return ZFILE_NONE;
        }
    }
    if (host_name_is_gzip(name) && (t = zfile_try_gzip(name)) != NULL) {
        *tmp_name = t;
        return ZFILE_GZIP;
    }
    if (len > 4 && !zfile_too_large && zfile_ends_with_nocase(name, ".bz2")
        && (t = zfile_try_bzip2(name)) != NULL) {
        *tmp_name = t;
        return ZFILE_BZIP;
    }
    if (!zfile_too_large && (t = zfile_try_zipcode(name, probe)) != NULL) {
        *tmp_name = t;
        return ZFILE_ZIPCODE;
    }
    if (!zfile_too_large && (t = zfile_try_lynx(name, probe)) != NULL) {
        *tmp_name = t;
        return ZFILE_LYNX;
    }
    if (len > 3 && !zfile_too_large && zfile_ends_with_nocase(name, ".tzx")
        && (t = zfile_try_tzx(name, probe)) != NULL) {
        *tmp_name = t;
        return ZFILE_TZX;
    }
    return ZFILE_NONE;
}

/* ------------------------------------------------------------------------
 * Packing back
 * ------------------------------------------------------------------------ */

/* Packs the copy `tmp_name` into `src_name` through the safe-write helper. */
static int zfile_compress(const char *tmp_name, const char *src_name, zfile_type_t type)
{
    const char *program;
    switch (type) {
    case ZFILE_GZIP:
        program = "gzip";
        break;
    case ZFILE_BZIP:
        program = "bzip2";
        break;
    case ZFILE_ARCHIVE:
        log_error(zlog, "compress: trying to compress archive-file.");
        return -1;
    case ZFILE_ZIPCODE:
        log_error(zlog, "compress: trying to compress zipcode-file.");
        return -1;
    case ZFILE_LYNX:
        log_error(zlog, "compress: trying to compress lynx-file.");
        return -1;
    case ZFILE_TZX:
        log_error(zlog, "compress: trying to compress tzx-file.");
        return -1;
    default:
        log_error(zlog, "compress: unknown compression type");
        return -1;
    }

    if (!zfile_file_is_writable(src_name))
        return -1;

    /* The packer writes the new file by name; it replaces the source only
       when the packer succeeded and the data reached the disk. */
    safefile_t *out = safefile_open(src_name, 0);
    if (out == NULL) {
        log_error(zlog, "Cannot create a file next to `%s': %s", src_name, strerror(errno));
        return -1;
    }
    if (zfile_run(program, {"-c", zfile_quote_filename(tmp_name)}, safefile_temp_name(out)) < 0) {
        safefile_abort(out);
        return -1;
    }
    if (safefile_commit(out, NULL) < 0) {
        log_error(zlog, "Cannot replace `%s': %s", src_name, strerror(errno));
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * The list of open files
 * ------------------------------------------------------------------------ */

static void zfile_list_add(const char *tmp_name, const char *orig_name, zfile_type_t type,
                           int write, FILE *stream)
{
    zfile_t *z = (zfile_t *)lib_calloc(1, sizeof(zfile_t));
    z->tmp_name = tmp_name ? lib_strdup(tmp_name) : NULL;
    host_expand_path(&z->orig_name, orig_name);
    z->write = write;
    z->stream = stream;
    z->type = type;
    z->prev = NULL;
    z->next = zfile_list;
    if (zfile_list != NULL)
        zfile_list->prev = z;
    zfile_list = z;
}

static void zfile_list_free(zfile_t *z)
{
    lib_free(z->tmp_name);
    lib_free(z->orig_name);
    lib_free(z->request_string);
    lib_free(z);
}

/* The closing work for one entry whose stream is already closed. -1 when
   packing back fails; the entry and its copy are then kept. */
static int zfile_list_remove(zfile_t *z)
{
    if (z->tmp_name != NULL && z->write && z->orig_name != NULL) {
        if (zfile_compress(z->tmp_name, z->orig_name, z->type) < 0)
            return -1;
    }
    if (z->tmp_name != NULL)
        zfile_unlink_logged(z->tmp_name);
    if ((z->action == 1 || z->action == 2) && z->orig_name != NULL)
        zfile_unlink_logged(z->orig_name);

    if (z->prev != NULL)
        z->prev->next = z->next;
    else
        zfile_list = z->next;
    if (z->next != NULL)
        z->next->prev = z->prev;
    zfile_list_free(z);
    return 0;
}

/* ------------------------------------------------------------------------
 * Interface
 * ------------------------------------------------------------------------ */

FILE *zfile_fopen(const char *name, const char *mode)
{
    if (!zfile_initialized) {
        zlog = log_open("ZFile");
        zfile_list = NULL;
        zfile_initialized = 1;
    }
    if (name == NULL || mode == NULL || *name == 0) {
        errno = ENOENT;
        return NULL;
    }

    int write = strchr(mode, 'w') != NULL || strchr(mode, '+') != NULL;
    if (write && !zfile_file_is_writable(name))
        return NULL;

    char *tmp_name = NULL;
    zfile_type_t type = zfile_uncompress(name, &tmp_name, write);

    if (type == ZFILE_NONE && zfile_too_large) {
        errno = EFBIG;
        return NULL;
    }
    if (type == ZFILE_NONE) {
        FILE *stream = fopen(name, mode);
        if (stream == NULL)
            return NULL;
        zfile_list_add(NULL, name, ZFILE_NONE, write, stream);
        return stream;
    }

    if (*tmp_name == 0) {
        /* Recognised, but this kind cannot be written. */
        lib_free(tmp_name);
        errno = EACCES;
        return NULL;
    }

    FILE *stream = fopen(tmp_name, mode);
    if (stream == NULL) {
        int err = errno;
        unlink(tmp_name);
        lib_free(tmp_name);
        errno = err;
        return NULL;
    }
    zfile_list_add(tmp_name, name, type, write, stream);
    lib_free(tmp_name);
    return stream;
}

int zfile_fclose(FILE *stream)
{
    if (!zfile_initialized) {
        errno = EBADF;
        return -1;
    }

    zfile_t *z;
    for (z = zfile_list; z != NULL; z = z->next)
        if (z->stream == stream)
            break;
    if (z == NULL)
        return fclose(stream);

    /* The stream is gone after fclose() whatever it returns; the entry
       must not hand it out again. */
    int rc = fclose(stream);
    z->stream = NULL;
    if (rc != 0)
        return -1;

    if (zfile_list_remove(z) < 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int zfile_close_action(const char *name, int action, const char *request)
{
    char *full = NULL;
    host_expand_path(&full, name);
    zfile_t *z;
    for (z = zfile_list; z != NULL; z = z->next)
        if (z->orig_name != NULL && strcmp(z->orig_name, full) == 0)
            break;
    lib_free(full);
    if (z == NULL)
        return -1;
    z->action = action;
    lib_free(z->request_string);
    z->request_string = request ? lib_strdup(request) : NULL;
    return 0;
}

void zfile_shutdown(void)
{
    zfile_t *z = zfile_list;
    while (z != NULL) {
        zfile_t *next = z->next;
        zfile_list_free(z);
        z = next;
    }
    zfile_list = NULL;
}
