/* keymap.cpp - keymap files (".zkm") for the keyboard: reading (a file is
 * a patch to the current keymap and may include others), writing the
 * current keymap back with its documentation header, and the three
 * settings that choose the symbolic or the positional keymap file.
 *
 * A file is always read into a copy of the keymap; the copy replaces the
 * working keymap (table, shift positions, special keys and the keymap
 * joystick sets) only when the read succeeds, so a failed switch leaves
 * the keyboard exactly as it was. Called by the settings, kbd_init and
 * the user interface. */
#include "machine/kbd.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/textfile.h"
#include "framework/util.h"
#include "host/host.h"
#include "host/kbdint.h"
#include "machine/joystick.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

/* ------------------------------------------------------------------------
 * State */

#define KEYMAP_NUM_FILES 2        /* symbolic and positional */
#define KEYMAP_MAX_INCLUDE_DEPTH 16 /* "!INCLUDE" nesting below the first file */
#define KEYMAP_LINE_MAX 998       /* characters read per line */

static int keymap_index;                          /* "KeymapIndex" */
static char *keymap_file[KEYMAP_NUM_FILES];       /* "KeymapSymFile", "KeymapPosFile" */

/* ------------------------------------------------------------------------
 * Keymap records */

static kbd_keymap_entry_t *keymap_new_table(int capacity)
{
    kbd_keymap_entry_t *t =
        (kbd_keymap_entry_t *)lib_calloc((size_t)capacity + 1, sizeof(kbd_keymap_entry_t));
    return t;
}

void kbd_keymap_free(kbd_keymap_t *map)
{
    lib_free(map->table);
    map->table = nullptr;
    map->count = 0;
    map->capacity = 0;
}

/* A working copy of the current keymap; with fresh_table the copy starts
   with a new empty table, otherwise with a copy of the current one. */
static void keymap_copy_current(kbd_keymap_t *copy, int fresh_table)
{
    *copy = kbd_keymap;
    joystick_keymap_get_keys(copy->joy_keys);
    if (fresh_table || kbd_keymap.table == nullptr) {
        copy->capacity = KBD_KEYMAP_FIRST_CAPACITY;
        copy->count = 0;
        copy->table = keymap_new_table(copy->capacity);
    } else {
        copy->table = keymap_new_table(kbd_keymap.capacity);
        memcpy(copy->table, kbd_keymap.table,
               ((size_t)kbd_keymap.count + 1) * sizeof(kbd_keymap_entry_t));
    }
}

/* The copy becomes the working keymap. */
static void keymap_commit(kbd_keymap_t *copy)
{
    kbd_keymap_free(&kbd_keymap);
    kbd_keymap = *copy;
    joystick_keymap_set_keys(copy->joy_keys);
}

static int keymap_position_valid(int row, int column)
{
    return row >= 0 && row < KBD_ROWS && column >= 0 && column < KBD_COLUMNS;
}

/* Appends one entry, growing the table by half when it is full. */
static void keymap_append(kbd_keymap_t *map, int keysym, int row, int column, int shift)
{
    if (map->table == nullptr) {
        map->capacity = KBD_KEYMAP_FIRST_CAPACITY;
        map->count = 0;
        map->table = keymap_new_table(map->capacity);
    }
    if (map->count >= map->capacity) {
        int grown = map->capacity + map->capacity / 2;
        if (grown <= map->capacity)
            grown = map->capacity + 1;
        map->table = (kbd_keymap_entry_t *)lib_realloc(map->table,
                                                       ((size_t)grown + 1) * sizeof(kbd_keymap_entry_t));
        map->capacity = grown;
    }
    map->table[map->count++] = kbd_keymap_entry_t{keysym, row, column, shift};
    map->table[map->count] = kbd_keymap_entry_t{0, 0, 0, 0};
}

static int keymap_set_entry(kbd_keymap_t *map, int keysym, int row, int column, int shift)
{
    if (keysym == 0 || !keymap_position_valid(row, column))
        return -1;
    for (int i = 0; map->table != nullptr && i < map->count; i++) {
        kbd_keymap_entry_t *e = &map->table[i];
        if (e->keysym == keysym) {
            e->row = row;
            e->column = column;
            e->shift = shift;
            return 0;
        }
    }
    keymap_append(map, keysym, row, column, shift);
    return 0;
}

int kbd_keymap_set_entry(int keysym, int row, int column, int shift)
{
    return keymap_set_entry(&kbd_keymap, keysym, row, column, shift);
}

/* Removes entry i, keeping the order of the others. */
static void keymap_erase(kbd_keymap_t *map, int i)
{
    memmove(&map->table[i], &map->table[i + 1], (size_t)(map->count - i) * sizeof(kbd_keymap_entry_t));
    map->count--;
}

/* A key with several entries: an entry with KBD_SHIFT_COMBINE hands the
   key, while a shift is held, to the next entry of the same key number.
   Within one file the lines of a key after a combining line fill its
   second, third ... entry (replaced, or appended after the others); a
   line without the flag ends the chain, and stale later entries of the
   key are dropped. Any other line replaces the key's first entry. */
static void keymap_set_chain_entry(kbd_keymap_t *map, int keysym, int link, int row, int column,
                                   int shift)
{
    if (link == 0) {
        keymap_set_entry(map, keysym, row, column, shift);
    } else {
        int seen = 0, i;
        for (i = 0; i < map->count; i++)
            if (map->table[i].keysym == keysym && seen++ == link)
                break;
        if (i < map->count) {
            map->table[i].row = row;
            map->table[i].column = column;
            map->table[i].shift = shift;
        } else {
            keymap_append(map, keysym, row, column, shift);
        }
    }
    if (shift & KBD_SHIFT_COMBINE)
        return;
    int seen = 0;
    for (int i = 0; i < map->count;) {
        if (map->table[i].keysym == keysym && seen++ > link)
            keymap_erase(map, i);
        else
            i++;
    }
}

/* ------------------------------------------------------------------------
 * Reading */

/* The files being read, innermost first. A file that includes one of them
   again would be read without end (and twice already doubles the work at
   every level), so such an "!INCLUDE" is refused. */
typedef struct keymap_include_s {
    const char *path;                     /* canonical path of the file */
    int depth;                            /* includes above it: 0 for the first file */
    const struct keymap_include_s *outer; /* the file that included it, or NULL */
} keymap_include_t;

static int keymap_load_into(kbd_keymap_t *map, const char *name, const keymap_include_t *outer);

static void keymap_bad_position(int row, int column, const char *name)
{
    log_error(kbd_log, "Bad row/column value (%d/%d) for keysym `%s'.", row, column, name);
}

/* The key number of a key name, or -1 with the error logged. Key number 0
   ends the table, so it names no key either. */
static int keymap_keysym(const char *name)
{
    int keysym = kbdint_keyname_to_keynum(name);
    if (keysym <= 0) {
        log_error(kbd_log, "Could not find key `%s'!", name);
        return -1;
    }
    return keysym;
}

/* Per file: the chain link the next line of each key number fills (a key
   missing here: 0, its first entry). */
typedef std::map<int, int> keymap_chain_t;

static void keymap_key_line(kbd_keymap_t *map, char *line, keymap_chain_t *chain)
{
    char *save = nullptr;
    char *key = strtok_r(line, " \t:", &save);
    if (key == nullptr)
        return;
    char *rowp = strtok_r(nullptr, " \t,", &save);
    char *colp = strtok_r(nullptr, " \t,", &save);
    char *flagp = strtok_r(nullptr, " \t", &save);

    int keysym = keymap_keysym(key);
    if (keysym < 0 || rowp == nullptr || colp == nullptr)
        return;
    int row = (int)strtol(rowp, nullptr, 10);
    int column = atoi(colp);

    if (row >= 0) {
        if (flagp == nullptr)
            return;
        if (!keymap_position_valid(row, column)) {
            keymap_bad_position(row, column, key);
            return;
        }
        int shift = atoi(flagp);
        int &link = (*chain)[keysym];
        keymap_set_chain_entry(map, keysym, link, row, column, shift);
        link = (shift & KBD_SHIFT_COMBINE) ? link + 1 : 0;
    } else if ((row == -1 || row == -2) && column >= 0 && column < JOYSTICK_NUM_DIRECTIONS) {
        map->joy_keys[-row - 1][column] = keysym;
    } else if (row == -3 && (column == 0 || column == 1)) {
        map->restore_key[column] = keysym;
    } else if (row == -4 && column == 0) {
        map->column4080_key = keysym;
    } else if (row == -4 && column == 1) {
        map->caps_key = keysym;
    } else {
        keymap_bad_position(row, column, key);
    }
}

/* "!LSHIFT row column" / "!RSHIFT row column": the row is taken even when
   the column is missing; a position outside the matrix is refused. */
static void keymap_shift_position(char **save, const char *keyword, int *row, int *column)
{
    char *rowp = strtok_r(nullptr, " \t,", save);
    if (rowp == nullptr)
        return;
    char *colp = strtok_r(nullptr, " \t,", save);
    int r = atoi(rowp);
    int c = colp != nullptr ? atoi(colp) : *column;
    if (!keymap_position_valid(r, c)) {
        std::string name = std::string("!") + keyword;
        keymap_bad_position(r, c, name.c_str());
        return;
    }
    *row = r;
    *column = c;
}

static void keymap_clear(kbd_keymap_t *map)
{
    map->count = 0;
    map->table[0] = kbd_keymap_entry_t{0, 0, 0, 0};
    map->restore_key[0] = map->restore_key[1] = -1;
    map->column4080_key = -1;
    map->caps_key = -1;
    map->vshift = KBD_VSHIFT_NONE;
    for (auto &set : map->joy_keys)
        for (int &key : set)
            key = -1;
}

static void keymap_undef(kbd_keymap_t *map, const char *name)
{
    int keysym = kbdint_keyname_to_keynum(name);
    if (keysym < 0) {
        log_error(kbd_log, "Could not find key `%s'!", name);
        return;
    }
    for (int i = 0; i < map->count; i++) {
        if (map->table[i].keysym == keysym) {
            /* The last entry takes the freed place, unless it belongs to a
               key with several entries: their order is their meaning, so
               then the others close up instead. */
            int last = map->table[map->count - 1].keysym, entries = 0;
            for (int j = 0; j < map->count; j++)
                entries += map->table[j].keysym == last;
            if (entries > 1) {
                keymap_erase(map, i);
            } else {
                map->table[i] = map->table[map->count - 1];
                map->count--;
            }
            map->table[map->count] = kbd_keymap_entry_t{0, 0, 0, 0};
            return;
        }
    }
}

/* One "!" line of the file `reading`. 0, or -2 when an included file could
   not be read to its end. */
static int keymap_keyword_line(kbd_keymap_t *map, char *line, const keymap_include_t *reading)
{
    int result = 0;
    char *save = nullptr;
    char *keyword = strtok_r(line + 1, " \t:", &save);
    if (keyword != nullptr) {
        if (strcmp(keyword, "CLEAR") == 0) {
            keymap_clear(map);
        } else if (strcmp(keyword, "INCLUDE") == 0) {
            char *name = strtok_r(nullptr, " \t", &save);
            if (name != nullptr) {
                if (reading->depth >= KEYMAP_MAX_INCLUDE_DEPTH)
                    log_error(kbd_log, "Keymap `%s' not included: more than %d nested includes.",
                              name, KEYMAP_MAX_INCLUDE_DEPTH);
                else if (keymap_load_into(map, name, reading) == -2)
                    result = -2;
            }
        } else if (strcmp(keyword, "LSHIFT") == 0) {
            keymap_shift_position(&save, keyword, &map->lshift_row, &map->lshift_column);
        } else if (strcmp(keyword, "RSHIFT") == 0) {
            keymap_shift_position(&save, keyword, &map->rshift_row, &map->rshift_column);
        } else if (strcmp(keyword, "VSHIFT") == 0) {
            char *name = strtok_r(nullptr, " \t,\r", &save);
            if (name != nullptr && strcmp(name, "RSHIFT") == 0)
                map->vshift = KBD_VSHIFT_RIGHT;
            else if (name != nullptr && strcmp(name, "LSHIFT") == 0)
                map->vshift = KBD_VSHIFT_LEFT;
            else
                map->vshift = KBD_VSHIFT_NONE;
        } else if (strcmp(keyword, "UNDEF") == 0) {
            char *name = strtok_r(nullptr, " \t", &save);
            if (name != nullptr)
                keymap_undef(map, name);
        }
    }
    joystick_keymap_clear();
    return result;
}

/* Reads one file into map; `outer` is the file whose "!INCLUDE" names it
   (NULL for the first). 0 (also when the include is refused), -1 when the
   file cannot be opened, -2 when it (or a file it includes) cannot be read
   to its end: too large or a read error, reported with the file's name. */
static int keymap_load_into(kbd_keymap_t *map, const char *name, const keymap_include_t *outer)
{
    char *path = nullptr;
    FILE *f = sysfile_open(name, &path, "r");
    if (f == nullptr)
        return -1;

    /* The same file may be named in other ways (a relative name, another
       entry of the search path, a link), so the canonical paths count. */
    char *canonical = nullptr;
    host_expand_path(&canonical, path);
    for (const keymap_include_t *o = outer; o != nullptr; o = o->outer) {
        if (strcmp(o->path, canonical) == 0) {
            log_error(kbd_log, "Keymap `%s' not included: it includes itself.", name);
            fclose(f);
            lib_free(canonical);
            lib_free(path);
            return 0;
        }
    }

    log_message(kbd_log, "Loading keymap `%s'.", path);
    f = textfile_wrap(f, path, kbd_log);
    lib_free(path);
    if (f == nullptr) {
        lib_free(canonical);
        return -2;
    }

    keymap_include_t reading = {canonical, outer != nullptr ? outer->depth + 1 : 0, outer};
    int result = 0;
    char line[KEYMAP_LINE_MAX + 2];
    keymap_chain_t chain;
    while (result == 0 && fgets(line, KEYMAP_LINE_MAX + 1, f) != nullptr && line[0] != '\0') {
        size_t len = strlen(line);
        if (len > 0 && line[len - 1] == '\n')
            line[--len] = '\0';
        if (len > 0 && line[len - 1] == '\r')
            line[--len] = '\0';
        if (line[0] == '\0' || line[0] == '#')
            continue;
        if (line[0] == '!')
            result = keymap_keyword_line(map, line, &reading);
        else
            keymap_key_line(map, line, &chain);
    }
    if (ferror(f))
        result = -2;
    fclose(f);
    lib_free(canonical);
    return result;
}

int kbd_keymap_load(const char *name)
{
    kbd_keymap_t copy;
    keymap_copy_current(&copy, 0);
    if (keymap_load_into(&copy, name, nullptr) < 0) {
        kbd_keymap_free(&copy);
        return -1;
    }
    keymap_commit(&copy);
    return 0;
}

/* ------------------------------------------------------------------------
 * Writing */

static const char *const keymap_header[] = {
    "# ZEMU keyboard mapping file",
    "#",
    "# A Keyboard map is read in as patch to the current map.",
    "#",
    "# File format:",
    "# - comment lines start with '#'",
    "# - keyword lines start with '!keyword'",
    "# - normal line has 'keysym/scancode row column shiftflag'",
    "#",
    "# Keywords and their lines are:",
    "# '!CLEAR'               clear whole table",
    "# '!INCLUDE filename'    read file as mapping file",
    "# '!LSHIFT row col'      left shift keyboard row/column",
    "# '!RSHIFT row col'      right shift keyboard row/column",
    "# '!VSHIFT shiftkey'     virtual shift key (RSHIFT or LSHIFT)",
    "# '!UNDEF keysym'        remove keysym from table",
    "#",
    "# Shiftflag can have the values:",
    "# 0      key is not shifted for this keysym",
    "# 1      key is shifted for this keysym",
    "# 2      left shift",
    "# 4      right shift",
    "# 8      key can be shifted or not with this keysym",
    "#",
    "# Negative row values:",
    "# 'keysym -1 n' joystick #1, direction n",
    "# 'keysym -2 n' joystick #2, direction n",
    "# 'keysym -3 0' first RESTORE key",
    "# 'keysym -3 1' second RESTORE key",
    "# 'keysym -4 0' 40/80 column key",
    "# 'keysym -4 1' CAPS (ASCII/DIN) key",
    "#",
};

static void keymap_line(std::string &out, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

static void keymap_line(std::string &out, const char *format, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    out += buf;
    out += '\n';
}

int kbd_keymap_dump(const char *name)
{
    if (name == nullptr || *name == '\0')
        return -1;
    const kbd_keymap_t *m = &kbd_keymap;
    std::string out;
    for (const char *line : keymap_header)
        keymap_line(out, "%s", line);
    out += '\n';
    keymap_line(out, "!CLEAR");
    keymap_line(out, "!LSHIFT %d %d", m->lshift_row, m->lshift_column);
    keymap_line(out, "!RSHIFT %d %d", m->rshift_row, m->rshift_column);
    if (m->vshift != KBD_VSHIFT_NONE)
        keymap_line(out, "!VSHIFT %s", m->vshift == KBD_VSHIFT_RIGHT ? "RSHIFT" : "LSHIFT");
    out += '\n';
    for (int i = 0; m->table != nullptr && i < m->count; i++) {
        const kbd_keymap_entry_t *e = &m->table[i];
        keymap_line(out, "%s %d %d %d", kbdint_keynum_to_keyname(e->keysym), e->row, e->column,
                    e->shift);
    }
    out += '\n';

    int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS];
    joystick_keymap_get_keys(keys);
    for (int set = 0; set < JOYSTICK_NUM_SETS; set++) {
        int any = 0;
        for (int key : keys[set])
            any |= key >= 0;
        if (!any)
            continue;
        keymap_line(out, "#");
        keymap_line(out, "# Joystick %d", set + 1);
        keymap_line(out, "#");
        for (int d = 0; d < JOYSTICK_NUM_DIRECTIONS; d++)
            if (keys[set][d] >= 0)
                keymap_line(out, "%s -%d %d", kbdint_keynum_to_keyname(keys[set][d]), set + 1, d);
        out += '\n';
    }
    if (m->restore_key[0] >= 0 || m->restore_key[1] >= 0) {
        keymap_line(out, "#");
        keymap_line(out, "# Restore key mappings");
        keymap_line(out, "#");
        for (int i = 0; i < 2; i++)
            if (m->restore_key[i] >= 0)
                keymap_line(out, "%s -3 %d", kbdint_keynum_to_keyname(m->restore_key[i]), i);
        out += '\n';
    }
    if (m->column4080_key >= 0) {
        keymap_line(out, "#");
        keymap_line(out, "# 40/80 column key mapping");
        keymap_line(out, "#");
        keymap_line(out, "%s -4 0", kbdint_keynum_to_keyname(m->column4080_key));
        out += '\n';
    }
    if (m->caps_key >= 0) {
        keymap_line(out, "#");
        keymap_line(out, "# CAPS (ASCII/DIN) key mapping");
        keymap_line(out, "#");
        keymap_line(out, "%s -4 1", kbdint_keynum_to_keyname(m->caps_key));
        out += '\n';
    }
    /* Written whole through a temporary file, so a failure keeps an older
       file of the name intact. */
    return save_file(name, out.data(), out.size());
}

/* ------------------------------------------------------------------------
 * Settings */

static const char *const keymap_file_resource[KEYMAP_NUM_FILES] = {"KeymapSymFile",
                                                                   "KeymapPosFile"};

int kbd_set_keymap_index(int index, void *param)
{
    /* Only the symbolic (0) and the positional (1) keymap exist. */
    if (index < 0 || index >= KEYMAP_NUM_FILES)
        return -1;
    const char *name = nullptr;
    if (resources_get_value(keymap_file_resource[index], (void *)&name) < 0)
        return -1;
    if (!kbd_initialised()) {
        keymap_index = index;
        return 0;
    }
    if (name != nullptr) {
        kbd_keymap_t copy;
        keymap_copy_current(&copy, 1);
        if (keymap_load_into(&copy, name, nullptr) == 0) {
            keymap_commit(&copy);
            keymap_index = index;
            return 0;
        }
        kbd_keymap_free(&copy);
    }
    log_error(kbd_log, "Cannot load keymap `%s'.", name != nullptr ? name : "(null)");
    return -1;
}

int kbd_set_keymap_file(const char *name, void *param)
{
    int which = (int)(intptr_t)param;
    if (which < 0 || which >= KEYMAP_NUM_FILES)
        return -1;
    int index;
    if (resources_get_value("KeymapIndex", &index) < 0)
        return -1;
    if (util_set_string(&keymap_file[which], name) == 0 && which == index)
        resources_set_value("KeymapIndex", index);
    return 0;
}

static const resource_t kbd_resources[] = {
    {"KeymapIndex", RESOURCE_INT, 1, &keymap_index, kbd_set_keymap_index, nullptr},
    {"KeymapSymFile", RESOURCE_STRING, "dos_sym.zkm", &keymap_file[0], kbd_set_keymap_file,
     (void *)(intptr_t)0},
    {"KeymapPosFile", RESOURCE_STRING, "dos_pos.zkm", &keymap_file[1], kbd_set_keymap_file,
     (void *)(intptr_t)1},
    RESOURCE_LIST_END,
};

static const cmdline_option_t kbd_options[] = {
    {"-keymap", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "KeymapIndex", 0, "<number>",
     "Specify index of keymap file (0=symbol, 1=positional)"},
    {"-symkeymap", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "KeymapSymFile", 0, "<name>",
     "Specify name of symbolic keymap file"},
    {"-poskeymap", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "KeymapPosFile", 0, "<name>",
     "Specify name of positional keymap file"},
    CMDLINE_LIST_END,
};

int kbd_resources_init(void)
{
    return resources_register(kbd_resources);
}

int kbd_cmdline_options_init(void)
{
    return cmdline_register_options(kbd_options);
}

void kbd_resources_shutdown(void)
{
    for (char *&name : keymap_file) {
        lib_free(name);
        name = nullptr;
    }
}
