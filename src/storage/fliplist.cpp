/* fliplist.cpp - fliplists: per disk unit 8 to 11 a ring of disk-image
 * names with a current entry. The attach layer reports every image it
 * attached as the candidate; the hot keys and the menus add it, remove
 * entries and flip forward or backward, which attaches the new current
 * entry's image. The rings are read from and written to a fliplist file,
 * whose name is the setting "FliplistName"; setting it reads that file.
 *
 * A new entry goes in front of the current one and becomes current, so a
 * file read name by name ends with its last name current, and flipping
 * forward from there runs backward through the file.
 *
 * Fliplist file (text):
 *     # ZEMU fliplist file          first line, required
 *                                   an empty line
 *     UNIT 8                        the unit of the names that follow
 *     name of an image              one per line, trailing blanks dropped
 * Every message goes to the general log. */
#include "storage/fliplist.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/safefile.h"
#include "framework/textfile.h"
#include "framework/util.h"
#include "host/host.h"
#include "storage/attach.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

#define FLIPLIST_FIRST_UNIT 8
#define FLIPLIST_UNITS 4         /* units 8 to 11 */
#define FLIPLIST_LINE_MAX 1024   /* characters of a line of the file */
#define FLIPLIST_HEADER "# ZEMU fliplist file"

struct fliplist_entry_s {
    fliplist_entry_t *next, *prev; /* the ring; a ring of one points to itself */
    char *name;                    /* the image file, owned */
    int unit;                      /* the unit it is attached to when flipped to */
};

typedef fliplist_entry_t *fliplist_rings_t[FLIPLIST_UNITS]; /* current entries, NULL: empty */

static fliplist_rings_t fliplist_rings;

static char *fliplist_candidate_name = NULL; /* the image attached last, or NULL */
static int fliplist_candidate_unit = FLIPLIST_FIRST_UNIT;

static fliplist_entry_t *fliplist_iterator = NULL; /* the entry iterate_next gives */

static char *fliplist_file_name = NULL; /* "FliplistName" */

static int fliplist_unit_valid(int unit)
{
    return unit >= FLIPLIST_FIRST_UNIT && unit < FLIPLIST_FIRST_UNIT + FLIPLIST_UNITS;
}

/* The current entry of a unit's ring; NULL for an empty ring or a unit
   without one. */
static fliplist_entry_t *fliplist_head(int unit)
{
    return fliplist_unit_valid(unit) ? fliplist_rings[unit - FLIPLIST_FIRST_UNIT] : NULL;
}

/* ------------------------------------------------------------------------
 * Rings
 * ------------------------------------------------------------------------ */

/* A new entry in front of the ring's current one (between its previous
   entry and it), made current. */
static void fliplist_link(fliplist_entry_t **ring, const char *name, int unit)
{
    fliplist_entry_t *entry = (fliplist_entry_t *)lib_malloc(sizeof *entry);
    entry->name = lib_strdup(name);
    entry->unit = unit;
    if (*ring == NULL) {
        entry->next = entry->prev = entry;
    } else {
        entry->next = *ring;
        entry->prev = (*ring)->prev;
        (*ring)->prev->next = entry;
        (*ring)->prev = entry;
    }
    *ring = entry;
}

/* Takes an entry out of its ring and frees it; the ring's current entry
   moves on to its next when it was the one removed. */
static void fliplist_unlink(fliplist_entry_t **ring, fliplist_entry_t *entry)
{
    if (entry->next == entry) {
        *ring = NULL;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (*ring == entry)
            *ring = entry->next;
    }
    if (fliplist_iterator == entry)
        fliplist_iterator = NULL;
    lib_free(entry->name);
    lib_free(entry);
}

static void fliplist_free_ring(fliplist_entry_t **ring)
{
    while (*ring != NULL)
        fliplist_unlink(ring, *ring);
}

void fliplist_clear(int unit)
{
    for (int u = FLIPLIST_FIRST_UNIT; u < FLIPLIST_FIRST_UNIT + FLIPLIST_UNITS; u++)
        if (unit == FLIPLIST_ALL_UNITS || unit == u)
            fliplist_free_ring(&fliplist_rings[u - FLIPLIST_FIRST_UNIT]);
}

void fliplist_log_contents(int unit)
{
    for (int u = FLIPLIST_FIRST_UNIT; u < FLIPLIST_FIRST_UNIT + FLIPLIST_UNITS; u++) {
        if (unit != FLIPLIST_ALL_UNITS && unit != u)
            continue;
        log_message(LOG_GENERAL, "Fliplist[%d] contains:", u);
        fliplist_entry_t *head = fliplist_head(u), *e = head;
        if (head == NULL) {
            log_message(LOG_GENERAL, "\tnothing");
            continue;
        }
        do {
            log_message(LOG_GENERAL, "\tUnit %d %s (n: %s, p:%s)", e->unit, e->name, e->next->name,
                        e->prev->name);
            e = e->next;
        } while (e != head);
    }
}

/* ------------------------------------------------------------------------
 * Commands
 * ------------------------------------------------------------------------ */

void fliplist_set_current(unsigned int unit, const char *filename)
{
    util_set_string(&fliplist_candidate_name, filename);
    fliplist_candidate_unit = (int)unit;
}

void fliplist_add_current(void)
{
    int unit = fliplist_candidate_unit;
    if (fliplist_candidate_name == NULL || fliplist_candidate_name[0] == '\0'
        || !fliplist_unit_valid(unit))
        return;
    fliplist_link(&fliplist_rings[unit - FLIPLIST_FIRST_UNIT], fliplist_candidate_name, unit);
    log_message(LOG_GENERAL, "Adding `%s' to fliplist[%d]", fliplist_candidate_name, unit);
    fliplist_log_contents(unit);
}

void fliplist_remove(int unit, const char *name)
{
    fliplist_entry_t *head = fliplist_head(unit);
    if (head == NULL)
        return;
    fliplist_entry_t **ring = &fliplist_rings[unit - FLIPLIST_FIRST_UNIT];

    if (name == NULL || strcmp(name, head->name) == 0) {
        /* The message names the entry, which goes with the unlink. */
        log_message(LOG_GENERAL, "Removing `%s' from fliplist[%d]", head->name, unit);
        fliplist_unlink(ring, head);
        fliplist_log_contents(unit);
        return;
    }
    for (fliplist_entry_t *e = head->next; e != head; e = e->next) {
        if (strcmp(name, e->name) == 0) {
            fliplist_unlink(ring, e);
            fliplist_log_contents(unit);
            return;
        }
    }
    log_message(LOG_GENERAL, "Cannot remove `%s'; not found in fliplist[%d]", name, unit);
}

void fliplist_attach_next(int unit, int forward)
{
    fliplist_entry_t *head = fliplist_head(unit);
    if (head == NULL)
        return;
    head = forward ? head->next : head->prev;
    fliplist_rings[unit - FLIPLIST_FIRST_UNIT] = head;
    attach_disk((unsigned int)head->unit, head->name);
}

/* ------------------------------------------------------------------------
 * Iteration and names
 * ------------------------------------------------------------------------ */

fliplist_entry_t *fliplist_iterate_first(int unit)
{
    fliplist_entry_t *head = fliplist_head(unit);
    fliplist_iterator = head != NULL ? head->next : NULL;
    return head;
}

fliplist_entry_t *fliplist_iterate_next(int unit)
{
    fliplist_entry_t *entry = fliplist_iterator;
    if (entry == NULL || entry == fliplist_head(unit)) {
        fliplist_iterator = NULL;
        return NULL;
    }
    fliplist_iterator = entry->next;
    return entry;
}

const char *fliplist_current_name(int unit)
{
    fliplist_entry_t *head = fliplist_head(unit);
    return head != NULL ? head->name : NULL;
}

const char *fliplist_next_name(int unit)
{
    fliplist_entry_t *head = fliplist_head(unit);
    return head != NULL ? head->next->name : NULL;
}

const char *fliplist_prev_name(int unit)
{
    fliplist_entry_t *head = fliplist_head(unit);
    return head != NULL ? head->prev->name : NULL;
}

const char *fliplist_entry_name(const fliplist_entry_t *entry)
{
    return entry->name;
}

int fliplist_entry_unit(const fliplist_entry_t *entry)
{
    return entry->unit;
}

/* ------------------------------------------------------------------------
 * The fliplist file
 * ------------------------------------------------------------------------ */

/* One line without its line end into `line`: 1, or 0 at the end of the
   file. Of a line longer than FLIPLIST_LINE_MAX only that many characters
   are kept and *too_long is set. */
static int fliplist_read_line(FILE *f, std::string &line, int *too_long)
{
    line.clear();
    *too_long = 0;
    int c = getc(f);
    if (c == EOF)
        return 0;
    for (; c != EOF && c != '\n'; c = getc(f)) {
        if (line.size() < FLIPLIST_LINE_MAX)
            line.push_back((char)c);
        else
            *too_long = 1;
    }
    return 1;
}

/* The unit of a "UNIT " line, or -1 for anything but a unit with a ring. */
static int fliplist_line_unit(const std::string &line)
{
    const char *end = NULL;
    long unit = 0;
    if (util_string_to_long(line.c_str() + 5, &end, 10, &unit) < 0 || *end != '\0'
        || !fliplist_unit_valid((int)unit))
        return -1;
    return (int)unit;
}

/* Reads the name lines after the header into `rings`: with
   FLIPLIST_ALL_UNITS to the units of the "UNIT" lines, else all to the
   unit. The unit of the last name read, or -1 for none. */
static int fliplist_read_names(FILE *f, const char *filename, int unit, fliplist_rings_t rings)
{
    int list_unit = unit; /* where names go; FLIPLIST_ALL_UNITS before a "UNIT" line */
    int skipping = 0;     /* after a "UNIT" line of a unit without a ring */
    int last_unit = -1;
    std::string line;
    int too_long;
    for (int number = 2; fliplist_read_line(f, line, &too_long); number++) {
        int unit_line = line.compare(0, 5, "UNIT ") == 0;
        size_t end = line.size();
        while (end > 0 && isspace((unsigned char)line[end - 1]))
            end--;
        line.resize(end);

        if (unit_line) {
            if (unit != FLIPLIST_ALL_UNITS)
                continue;
            int named = fliplist_line_unit(line);
            skipping = named < 0;
            if (skipping)
                log_message(LOG_GENERAL,
                            "Fliplist file %s line %d: `%s' names no unit from 8 to 11; the names "
                            "after it are skipped.",
                            filename, number, line.c_str());
            else
                list_unit = named;
            continue;
        }
        if (line.empty() || skipping)
            continue;
        if (too_long) {
            log_message(LOG_GENERAL,
                        "Fliplist file %s line %d: longer than %d characters; skipped.", filename,
                        number, FLIPLIST_LINE_MAX);
            continue;
        }
        if (list_unit == FLIPLIST_ALL_UNITS) {
            log_message(LOG_GENERAL, "Fliplist has inconsistent view for unit, assuming 8.\n");
            list_unit = FLIPLIST_FIRST_UNIT;
        }
        fliplist_link(&rings[list_unit - FLIPLIST_FIRST_UNIT], line.c_str(), list_unit);
        last_unit = list_unit;
    }
    return last_unit;
}

int fliplist_load_file(int unit, const char *filename, int attach)
{
    if (filename == NULL || filename[0] == '\0'
        || (unit != FLIPLIST_ALL_UNITS && !fliplist_unit_valid(unit)))
        return -1;
    FILE *f = textfile_open(filename, LOG_GENERAL);
    if (f == NULL)
        return -1;

    std::string header;
    int too_long;
    if (!fliplist_read_line(f, header, &too_long) || header.compare(0, strlen(FLIPLIST_HEADER),
                                                                    FLIPLIST_HEADER) != 0) {
        if (!ferror(f))
            log_message(LOG_GENERAL, "File %s is not a fliplist file", filename);
        fclose(f);
        return -1;
    }

    /* The names are read aside, so that a file that breaks off (a read
       error, or too large) leaves the rings as they were. */
    fliplist_rings_t loaded = {};
    int last_unit = fliplist_read_names(f, filename, unit, loaded);
    int failed = ferror(f);
    fclose(f);
    if (failed) {
        for (fliplist_entry_t *&ring : loaded)
            fliplist_free_ring(&ring);
        return -1;
    }

    for (int u = FLIPLIST_FIRST_UNIT; u < FLIPLIST_FIRST_UNIT + FLIPLIST_UNITS; u++) {
        if (unit != FLIPLIST_ALL_UNITS && unit != u)
            continue;
        fliplist_free_ring(&fliplist_rings[u - FLIPLIST_FIRST_UNIT]);
        fliplist_rings[u - FLIPLIST_FIRST_UNIT] = loaded[u - FLIPLIST_FIRST_UNIT];
    }
    if (last_unit >= 0)
        fliplist_candidate_unit = last_unit;
    fliplist_log_contents(unit);

    if (attach && last_unit >= 0)
        fliplist_attach_next(last_unit, 1);
    return 0;
}

int fliplist_save_file(int unit, const char *filename)
{
    if (filename == NULL || filename[0] == '\0'
        || (unit != FLIPLIST_ALL_UNITS && !fliplist_unit_valid(unit)))
        return -1;

    /* The file is made only once there is a ring to write. */
    safefile_t *sf = NULL;
    for (int u = FLIPLIST_FIRST_UNIT; u < FLIPLIST_FIRST_UNIT + FLIPLIST_UNITS; u++) {
        fliplist_entry_t *head = fliplist_head(u);
        if ((unit != FLIPLIST_ALL_UNITS && unit != u) || head == NULL)
            continue;
        if (sf == NULL) {
            sf = safefile_open(filename, 0);
            if (sf == NULL) {
                log_message(LOG_GENERAL, "Cannot write fliplist file `%s': %s.", filename,
                            strerror(errno));
                return -1;
            }
            fprintf(safefile_stream(sf), "%s\n\n", FLIPLIST_HEADER);
        }
        fprintf(safefile_stream(sf), "UNIT %d\n", u);
        fliplist_entry_t *e = head;
        do {
            /* A line break would make two names of one when read back. */
            if (strpbrk(e->name, "\r\n") != NULL)
                log_message(LOG_GENERAL, "Fliplist[%d]: `%s' holds a line break; not saved.", u,
                            e->name);
            else
                fprintf(safefile_stream(sf), "%s\n", e->name);
            e = e->next;
        } while (e != head);
    }
    if (sf == NULL)
        return 0;
    if (ferror(safefile_stream(sf))) {
        errno = EIO;
        safefile_abort(sf);
    } else if (safefile_commit(sf, NULL) == 0) {
        return 0;
    }
    log_message(LOG_GENERAL, "Cannot write fliplist file `%s': %s.", filename, strerror(errno));
    return -1;
}

/* ------------------------------------------------------------------------
 * Settings and options
 * ------------------------------------------------------------------------ */

/* A new name reads that file into every ring, attaching nothing. A file
   that is missing or refused leaves the rings and is no reason to refuse
   the name: the factory file need not exist. */
static int fliplist_set_file_name(const char *name, void *param)
{
    if (util_set_string(&fliplist_file_name, name) == 0)
        fliplist_load_file(FLIPLIST_ALL_UNITS, fliplist_file_name, 0);
    return 0;
}

static const cmdline_option_t fliplist_options[] = {
    {"-flipname", OPTION_SETS_RESOURCE, 1, NULL, NULL, "FliplistName", 0, "<name>",
     "Specify name of the flip list file image"},
    CMDLINE_LIST_END
};

int fliplist_resources_init(void)
{
    /* The factory file lies in the program's folder, known only now; the
       registry keeps the pointer, so the name lives until the end. */
    static char *factory_name = NULL;
    if (factory_name == NULL)
        factory_name = host_default_fliplist_name();
    const resource_t resources[] = {
        {"FliplistName", RESOURCE_STRING, factory_name, &fliplist_file_name,
         fliplist_set_file_name, NULL},
        RESOURCE_LIST_END
    };
    return resources_register(resources);
}

int fliplist_cmdline_options_init(void)
{
    return cmdline_register_options(fliplist_options);
}

/* ------------------------------------------------------------------------
 * Shutdown
 * ------------------------------------------------------------------------ */

void fliplist_shutdown(void)
{
    fliplist_clear(FLIPLIST_ALL_UNITS);
    lib_free(fliplist_candidate_name);
    fliplist_candidate_name = NULL;
    lib_free(fliplist_file_name);
    fliplist_file_name = NULL;
}
