/* romset.cpp - ROM-set files and ROM-set archives.
 *
 * A ROM set is a named choice of system ROM images and related settings,
 * kept as configuration lines (Name=Value). A ROM-set file (".zrs") holds
 * one set and is applied through the settings registry; an archive keeps
 * several named sets in one file:
 *
 *     C64
 *     {
 *         KernalName="kernal"
 *     }
 *
 * The menus load and dump ROM-set files; the archive operations have no
 * caller in the program yet. */
#include "framework/romset.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/safefile.h"
#include "framework/sysfile.h"
#include "framework/textfile.h"

/* ------------------------------------------------------------------------ */
/* State */

struct romset_line_t {
    char *line;            /* "Name=Value", owned */
    romset_line_t *next;   /* next line of the item */
};

struct romset_entry_t {
    char *name;            /* the item's name, owned */
    romset_line_t *lines;  /* its resource lines in order */
};

#define ROMSET_GROW 4      /* items added to the array when it is full */

static romset_entry_t *romsets;  /* the archive in memory */
static int num_romsets;          /* items in use */
static int array_size;           /* capacity */

/* ------------------------------------------------------------------------ */
/* Safe whole-file writing */

/* Every file here is written whole through the safe-write helper: it
   replaces the target only when everything was written. Finishes the file:
   0 when it is complete and in place, else -1 (the target stays as it
   was). */
static int romset_out_close(safefile_t *out, bool ok)
{
    if (!ok) {
        safefile_abort(out);
        return -1;
    }
    return safefile_commit(out, NULL) == 0 ? 0 : -1;
}

/* ------------------------------------------------------------------------ */
/* ROM-set files */

int romset_load(const char *filename)
{
    if (filename == NULL) {
        log_error(LOG_GENERAL, "ROM set filename is NULL!");
        return -1;
    }
    FILE *fp = sysfile_open(filename, NULL, "rb");
    if (fp == NULL) {
        log_warning(LOG_GENERAL, "Could not open file '%s' for reading (%s)!", filename,
                    strerror(errno));
        return -1;
    }
    log_message(LOG_GENERAL, "Loading ROM set from file '%s'", filename);
    if ((fp = textfile_wrap(fp, filename, LOG_GENERAL)) == NULL)
        return -1;

    int err = 0;
    for (int line = 0;; line++) {
        int retval = resources_read_item_from_file(fp);
        if (retval == 0)
            break;
        if (retval == -1) {
            log_error(LOG_GENERAL, "%s: Invalid resource specification at line %d.", filename,
                      line);
            err = 1;
        } else if (retval == -2) {
            log_warning(LOG_GENERAL, "%s: Unknown resource specification at line %d.", filename,
                        line);
        }
    }
    /* Cut short by the size bound or a read error: the stream said why. */
    if (ferror(fp))
        err = 1;
    fclose(fp);
    return err;
}

int romset_dump(const char *filename, const char **resource_list)
{
    safefile_t *out = filename != NULL ? safefile_open(filename, 0) : NULL;
    if (out == NULL) {
        log_warning(LOG_GENERAL, "Could not open file '%s' for writing (%s)!",
                    filename ? filename : "", strerror(errno));
        return -1;
    }
    log_message(LOG_GENERAL, "Dumping ROM set to file '%s'", filename);

    bool ok = true;
    for (const char **p = resource_list; p != NULL && *p != NULL; p++) {
        /* An unknown name has no line to write. */
        if (resources_query_type(*p) >= 0)
            ok = resources_write_item_to_file(safefile_stream(out), *p) == 0 && ok;
    }
    return romset_out_close(out, ok);
}

/* ------------------------------------------------------------------------ */
/* Archive in memory */

static void romset_free_lines(romset_line_t *line)
{
    while (line != NULL) {
        romset_line_t *next = line->next;
        lib_free(line->line);
        lib_free(line);
        line = next;
    }
}

static int romset_find(const char *name)
{
    for (int i = 0; i < num_romsets; i++) {
        if (strcmp(romsets[i].name, name) == 0)
            return i;
    }
    return -1;
}

/* The item of exactly that name with its lines released, or a new empty
   item at the end. */
static romset_entry_t *romset_item_for(const char *name)
{
    int i = romset_find(name);
    if (i >= 0) {
        romset_free_lines(romsets[i].lines);
        romsets[i].lines = NULL;
        return &romsets[i];
    }
    if (num_romsets == array_size) {
        array_size += ROMSET_GROW;
        romsets = (romset_entry_t *)lib_realloc(romsets, sizeof(romset_entry_t) * array_size);
    }
    romset_entry_t *item = &romsets[num_romsets++];
    item->name = lib_strdup(name);
    item->lines = NULL;
    return item;
}

static romset_line_t **romset_append_line(romset_line_t **tail, const char *text)
{
    romset_line_t *l = (romset_line_t *)lib_malloc(sizeof(romset_line_t));
    l->line = lib_strdup(text);
    l->next = NULL;
    *tail = l;
    return &l->next;
}

/* Reads one whole line; only a real line end (LF, and a CR before it) is
   removed. false at end of file. */
static bool romset_read_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = getc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        line.push_back((char)c);
    }
    return any;
}

static const char *romset_skip_blanks(const std::string &line)
{
    const char *p = line.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

int romset_archive_load(const char *filename, int autoset)
{
    FILE *fp = textfile_open(filename, LOG_GENERAL);
    if (fp == NULL) {
        log_warning(LOG_GENERAL, "Could not open file '%s' for reading!",
                    filename ? filename : "");
        return -1;
    }
    log_message(LOG_GENERAL, "Loading ROM sets from file '%s'", filename);

    std::string line, first_name;
    int line_num = 0;
    bool have_first = false;

    while (romset_read_line(fp, line)) {
        line_num++;
        const char *p = romset_skip_blanks(line);
        if (*p == '\0' || *p == '#')
            continue;

        romset_entry_t *item = romset_item_for(p);
        if (!have_first) {
            first_name = item->name;
            have_first = true;
        }

        bool open_found = romset_read_line(fp, line);
        line_num++;
        if (!open_found || *romset_skip_blanks(line) != '{') {
            log_warning(LOG_GENERAL, "Parse error at line %d", line_num);
            fclose(fp);
            return -1;
        }

        romset_line_t **tail = &item->lines;
        for (;;) {
            if (!romset_read_line(fp, line)) {
                log_warning(LOG_GENERAL, "Parse error at line %d", line_num + 1);
                fclose(fp);
                return -1;
            }
            line_num++;
            p = romset_skip_blanks(line);
            if (*p == '}')
                break;
            tail = romset_append_line(tail, p);
        }
    }
    /* Ended by the size bound or a read error, not by the end of the file. */
    bool failed = ferror(fp) != 0;
    fclose(fp);
    if (failed)
        return -1;

    if (autoset && have_first)
        romset_archive_item_select(first_name.c_str());
    return 0;
}

static bool romset_write_item(FILE *f, const romset_entry_t *item)
{
    bool ok = fprintf(f, "%s\n{\n", item->name) >= 0;
    for (const romset_line_t *l = item->lines; l != NULL; l = l->next)
        ok = fprintf(f, "\t%s\n", l->line) >= 0 && ok;
    ok = fprintf(f, "}\n") >= 0 && ok;
    return ok;
}

int romset_archive_save(const char *filename)
{
    safefile_t *out = filename != NULL ? safefile_open(filename, 0) : NULL;
    if (out == NULL) {
        log_warning(LOG_GENERAL, "Could not open file '%s' for writing!",
                    filename ? filename : "");
        return -1;
    }
    log_message(LOG_GENERAL, "Saving ROM sets to file '%s'", filename);
    bool ok = true;
    for (int i = 0; i < num_romsets; i++)
        ok = romset_write_item(safefile_stream(out), &romsets[i]) && ok;
    return romset_out_close(out, ok);
}

int romset_archive_item_save(const char *filename, const char *romset_name)
{
    int i = romset_name ? romset_find(romset_name) : -1;
    if (i < 0)
        return -1;
    safefile_t *out = filename != NULL ? safefile_open(filename, 0) : NULL;
    if (out == NULL) {
        log_warning(LOG_GENERAL, "Could not open file '%s' for writing",
                    filename ? filename : "");
        return -1;
    }
    bool ok = romset_write_item(safefile_stream(out), &romsets[i]);
    return romset_out_close(out, ok);
}

int romset_archive_item_select(const char *romset_name)
{
    int i = romset_name ? romset_find(romset_name) : -1;
    if (i < 0)
        return -1;

    for (const romset_line_t *l = romsets[i].lines; l != NULL; l = l->next) {
        const char *eq = strchr(l->line, '=');
        if (eq == NULL)
            continue;
        std::string name(l->line, (size_t)(eq - l->line));
        std::string value;
        for (const char *v = eq + 1; *v != '\0'; v++) {
            if (*v != '"')
                value.push_back(*v);
        }
        switch (resources_query_type(name.c_str())) {
        case RESOURCE_INT: {
            long n = strtol(value.c_str(), NULL, 10);
            n = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : n;
            resources_set_value(name.c_str(), (int)n);
            break;
        }
        case RESOURCE_STRING:
            resources_set_value(name.c_str(), value.c_str());
            break;
        default:
            break;
        }
    }
    return 0;
}

int romset_archive_item_create(const char *romset_name, const char **resource_list)
{
    romset_line_t *lines = NULL, **tail = &lines;

    for (const char **p = resource_list; p != NULL && *p != NULL; p++) {
        char *text = NULL;
        switch (resources_query_type(*p)) {
        case RESOURCE_INT: {
            int v;
            if (resources_get_value(*p, &v) == 0)
                text = lib_sprintf_alloc("%s=%d", *p, v);
            break;
        }
        case RESOURCE_STRING: {
            const char *s;
            if (resources_get_value(*p, &s) == 0)
                text = lib_sprintf_alloc("%s=\"%s\"", *p, s ? s : "");
            break;
        }
        default:
            break;
        }
        if (text != NULL) {
            tail = romset_append_line(tail, text);
            lib_free(text);
        }
    }
    romset_entry_t *item = romset_item_for(romset_name ? romset_name : "");
    item->lines = lines;
    return 0;
}

int romset_archive_item_delete(const char *romset_name)
{
    int i = romset_name ? romset_find(romset_name) : -1;
    if (i < 0)
        return -1;
    lib_free(romsets[i].name);
    romset_free_lines(romsets[i].lines);
    memmove(&romsets[i], &romsets[i + 1], sizeof(romset_entry_t) * (num_romsets - i - 1));
    num_romsets--;
    return 0;
}

void romset_archive_clear(void)
{
    for (int i = 0; i < num_romsets; i++) {
        lib_free(romsets[i].name);
        romset_free_lines(romsets[i].lines);
    }
    lib_free(romsets);
    romsets = NULL;
    num_romsets = 0;
    array_size = 0;
}

int romset_archive_get_number(void)
{
    return num_romsets;
}

const char *romset_archive_get_item(int number)
{
    if (number < 0 || number >= num_romsets)
        return NULL;
    return romsets[number].name;
}
