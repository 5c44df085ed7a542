/* monlabel.cpp - labels, command recording and playback.
 *
 * Each memory space keeps its labels as records of {address, name} linked
 * into two structures at once: a name list, newest first, and 256 buckets
 * by address modulo 255 (bucket 255 stays empty), each newest first. A
 * name may stand for several addresses (a lookup by name finds the newest)
 * and an address may carry several names (a listing shows the newest).
 * Since every record sits in both structures, removing one unlinks it from
 * both before its name is freed.
 *
 * A label file is a command file of "al" lines and is loaded by playing
 * it back; a recording writes every line the monitor runs into a file,
 * unbuffered, so that it is complete even if the program ends without
 * "stop". */
#include "monitor/montypes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/safefile.h"
#include "framework/sysfile.h"
#include "framework/textfile.h"

/* ------------------------------------------------------------------------ */
/* State */

typedef struct mon_label_s {
    WORD addr;                   /* the address in its space */
    char *name;                  /* with its leading "."; compared with case */
    struct mon_label_s *next;    /* the name list */
    struct mon_label_s *next_at; /* the address's bucket */
} mon_label_t;

#define MON_LABEL_BUCKETS 256

typedef struct mon_label_table_s {
    mon_label_t *names;                       /* newest first */
    mon_label_t *buckets[MON_LABEL_BUCKETS]; /* by address % 255, newest first */
} mon_label_table_t;

static mon_label_table_t mon_label_tables[MON_NUM_SPACES]; /* spaces 1-5 */

#define MON_LABEL_PC ".PC" /* always the PC of the space's CPU */

static inline unsigned int mon_label_bucket(WORD addr)
{
    return addr % 255u;
}

/* The table of a space (0: the default space), or NULL for none. */
static mon_label_table_t *mon_label_table(mon_memspace_t *space)
{
    if (*space == MON_SPACE_DEFAULT)
        *space = mon_state.default_memspace;
    if (*space < MON_SPACE_COMPUTER || *space > MON_SPACE_DISK11)
        return nullptr;
    return &mon_label_tables[*space];
}

/* ------------------------------------------------------------------------ */
/* Lookups */

const char *mon_label_by_address(mon_memspace_t space, WORD addr)
{
    const mon_label_table_t *table = mon_label_table(&space);
    if (table == nullptr)
        return nullptr;
    const mon_label_t *l = table->buckets[mon_label_bucket(addr)];
    for (; l != nullptr; l = l->next_at)
        if (l->addr == addr)
            return l->name;
    return nullptr;
}

int mon_label_by_name(mon_memspace_t space, const char *name)
{
    const mon_label_table_t *table = mon_label_table(&space);
    if (table == nullptr)
        return -1;
    if (strcmp(name, MON_LABEL_PC) == 0)
        return (int)(mon_reg_get(space, MON_REG_PC) & 0xFFFFu);
    for (const mon_label_t *l = table->names; l != nullptr; l = l->next)
        if (strcmp(l->name, name) == 0)
            return l->addr;
    return -1;
}

/* ------------------------------------------------------------------------ */
/* Adding, removing, showing */

void mon_label_add(mon_addr_t addr, const char *name)
{
    if (strcmp(name, MON_LABEL_PC) == 0) {
        mon_print("Error: .PC is a reserved label.\n");
        return;
    }
    mon_memspace_t space = mon_addr_space(addr);
    mon_label_table_t *table = mon_label_table(&space);
    if (table == nullptr)
        return;
    WORD location = mon_addr_location(addr);

    int old = mon_label_by_name(space, name);
    if (mon_label_by_address(space, location) != nullptr && old != location)
        mon_print("Warning: label(s) for address $%04x already exist.\n", location);
    if (old >= 0 && old != location)
        mon_print("Changing address of label %s from $%04x to $%04x\n", name, (unsigned int)old,
                  location);

    /* An older pair of the name stays: it stands again once this one is
       deleted. */
    mon_label_t *label = (mon_label_t *)lib_malloc(sizeof(mon_label_t));
    label->addr = location;
    label->name = lib_strdup(name);
    label->next = table->names;
    table->names = label;
    mon_label_t **bucket = &table->buckets[mon_label_bucket(location)];
    label->next_at = *bucket;
    *bucket = label;
}

void mon_label_remove(mon_memspace_t space, const char *name)
{
    mon_label_table_t *table = mon_label_table(&space);
    mon_label_t **link = table != nullptr ? &table->names : nullptr;
    while (link != nullptr && *link != nullptr && strcmp((*link)->name, name) != 0)
        link = &(*link)->next;
    if (link == nullptr || *link == nullptr) {
        mon_print("Symbol %s not found.\n", name);
        return;
    }

    /* The newest pair of the name leaves both structures. */
    mon_label_t *label = *link;
    *link = label->next;
    link = &table->buckets[mon_label_bucket(label->addr)];
    while (*link != label)
        link = &(*link)->next_at;
    *link = label->next_at;
    lib_free(label->name);
    lib_free(label);
}

void mon_label_show(mon_memspace_t space)
{
    const mon_label_table_t *table = mon_label_table(&space);
    if (table == nullptr)
        return;
    for (const mon_label_t *l = table->names; l != nullptr && !mon_stop_output_flag; l = l->next)
        mon_print("$%04x %s\n", l->addr, l->name);
}

void mon_label_clear_all(void)
{
    for (mon_label_table_t &table : mon_label_tables) {
        /* Every record is on the name list once. */
        while (table.names != nullptr) {
            mon_label_t *next = table.names->next;
            lib_free(table.names->name);
            lib_free(table.names);
            table.names = next;
        }
        memset(table.buckets, 0, sizeof table.buckets);
    }
}

/* ------------------------------------------------------------------------ */
/* Label files */

void mon_label_save(mon_memspace_t space, const char *name)
{
    const mon_label_table_t *table = mon_label_table(&space);
    safefile_t *sf = table != nullptr ? safefile_open(name, 0) : nullptr;
    if (sf == nullptr) {
        mon_print("Saving for `%s' failed.\n", name);
        return;
    }
    mon_print("Saving symbol table to `%s'...\n", name);

    /* Oldest first: played back, the lines rebuild the same tables, so a
       name that stood for several addresses stands for its newest one
       again. */
    std::vector<const mon_label_t *> labels;
    for (const mon_label_t *l = table->names; l != nullptr; l = l->next)
        labels.push_back(l);
    FILE *f = safefile_stream(sf);
    const char *prefix = mon_memspace_prefix(space);
    for (auto l = labels.rbegin(); l != labels.rend(); ++l)
        fprintf(f, "al %s:%04x %s\n", prefix, (*l)->addr, (*l)->name);

    if (safefile_commit(sf, nullptr) < 0)
        mon_print("Saving for `%s' failed.\n", name);
}

/* Front ends load a label file as the command does: by playing it back.
   The lines' own prefixes place the labels. */
void mon_label_load(mon_memspace_t space, const char *name)
{
    mon_playback(name);
}

/* ------------------------------------------------------------------------ */
/* Recording */

void mon_record_start(const char *name)
{
    if (mon_state.recording_fp != nullptr) {
        mon_print("Recording already in progress. Use 'stop' to end recording.\n");
        return;
    }
    FILE *f = fopen(name, "wb");
    if (f == nullptr) {
        mon_print("Cannot create `%s'.\n", name);
        return;
    }
    setvbuf(f, nullptr, _IONBF, 0);
    mon_state.recording_fp = f;
    mon_state.recording_name = lib_strdup(name);
}

void mon_record_stop(void)
{
    if (mon_state.recording_fp == nullptr) {
        mon_print("No file is currently being recorded.\n");
        return;
    }
    fclose(mon_state.recording_fp);
    mon_print("Closed file %s.\n", mon_state.recording_name);
    mon_state.recording_fp = nullptr;
    lib_free(mon_state.recording_name);
    mon_state.recording_name = nullptr;
}

/* ------------------------------------------------------------------------ */
/* Playback */

/* The lines of a command file up to its "stop" line, without their line
   ends (LF, or CR LF). 0, or -1 when the file could not be read whole (too
   large, a read error): then nothing of it may run. */
static int mon_playback_read(FILE *f, std::vector<std::string> *lines)
{
    char *buf = nullptr;
    size_t cap = 0;
    ssize_t len;
    while ((len = getline(&buf, &cap, f)) >= 0) {
        if (len > 0 && buf[len - 1] == '\n')
            buf[--len] = '\0';
        if (len > 0 && buf[len - 1] == '\r')
            buf[--len] = '\0';
        if (strcmp(buf, "stop") == 0)
            break;
        lines->emplace_back(buf); /* a NUL byte ends the line's text */
    }
    free(buf); /* getline's own allocation */
    return ferror(f) ? -1 : 0;
}

void mon_playback(const char *name)
{
    FILE *f = textfile_open(name, LOG_GENERAL);
    if (f == nullptr) {
        f = sysfile_open(name, nullptr, "r");
        if (f != nullptr)
            f = textfile_wrap(f, name, LOG_GENERAL);
    }

    std::vector<std::string> lines;
    int result = f != nullptr ? mon_playback_read(f, &lines) : -1;
    if (f != nullptr)
        fclose(f);
    if (result < 0) {
        mon_print("Playback for `%s' failed.\n", name);
    } else {
        /* As typed, but neither recorded nor repeated when empty. */
        for (const std::string &line : lines)
            mon_parse_line(line.c_str());
    }

    /* A playback or load_labels inside the file is dropped: no nesting. */
    lib_free(mon_state.playback_name);
    mon_state.playback_name = nullptr;
}
