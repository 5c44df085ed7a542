/* fsel.cpp - the file selector and the image browser of the text-mode user
 * interface.
 *
 * The selector lists one directory in a window of 76 x 19 cells: four
 * columns of 17 entries, directories first, then files filtered by the
 * caller's wildcard patterns; it moves with the cursor keys, searches as
 * the user types, enters directories (which also changes the working
 * directory) and returns the chosen file's full path. Host directories are
 * read with opendir, readdir and stat, and their names kept as they are:
 * they are case-sensitive here. There are no drive letters on this host,
 * so Alt with a letter only beeps.
 *
 * The image browser shows a disk or tape image's directory, read by the
 * caller's contents reader, through one of two PETSCII display tables
 * (upper case and graphics, or lower and upper case) so that names show
 * the Commodore shapes of the menus' character set; Enter picks a program.
 *
 * Callers: the menu items that need a file name or a program on a medium.
 * Runs on the emulation thread while the machine stands still. */
#include "host/fsel.h"

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/util.h"
#include "host/tui.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <strings.h>

/* ------------------------------------------------------------------------
 * State */

#define FSEL_WIDTH 76     /* the selector's window */
#define FSEL_HEIGHT 19
#define FSEL_ROWS 17      /* entries per column */
#define FSEL_COLUMNS 4
#define FSEL_CELLS (FSEL_ROWS * FSEL_COLUMNS)
#define FSEL_CELL_WIDTH 18
#define FSEL_PATH_WIDTH 74 /* the directory text on the bottom edge */
#define FSEL_GROWTH 100    /* entries a full listing grows by */

#define FSEL_IMAGE_WIDTH 35 /* the image browser's window */
#define FSEL_IMAGE_HEIGHT 17
#define FSEL_IMAGE_LINE 31  /* columns of a listing line */
#define FSEL_IMAGE_TYPE_COLUMN 26

/* One run of the selector. */
typedef struct fsel_state_s {
    char *directory;     /* always ending in "/" */
    fsel_dir_t *listing;
    int current;         /* index of the highlighted entry */
    int first;           /* index shown in the first cell */
    char typed[FSEL_TYPEAHEAD_MAX + 1]; /* type-ahead buffer */
    int typed_len;
} fsel_state_t;

/* ------------------------------------------------------------------------
 * Directory listings */

static void fsel_dir_add(fsel_dir_t *dir, const char *name, int is_directory)
{
    if (dir->count == dir->capacity) {
        dir->capacity += FSEL_GROWTH;
        dir->entries = (fsel_entry_t *)lib_realloc(dir->entries, sizeof(fsel_entry_t) * (size_t)dir->capacity);
    }
    fsel_entry_t *e = &dir->entries[dir->count++];
    strncpy(e->name, name, sizeof e->name - 1);
    e->name[sizeof e->name - 1] = '\0';
    e->is_directory = is_directory;
}

/* How many of the ";"-separated patterns match name, without regard to
   case. */
static int fsel_pattern_matches(const char *patterns, const char *name)
{
    int matches = 0;
    char *copy = lib_strdup(patterns);
    char *save = nullptr;
    for (char *p = strtok_r(copy, ";", &save); p != nullptr; p = strtok_r(nullptr, ";", &save))
        if (fnmatch(p, name, FNM_CASEFOLD) == 0)
            matches++;
    lib_free(copy);
    return matches;
}

int fsel_compare(const void *a, const void *b)
{
    const fsel_entry_t *ea = (const fsel_entry_t *)a, *eb = (const fsel_entry_t *)b;
    if (ea->is_directory != eb->is_directory)
        return ea->is_directory ? -1 : 1;
    int order = strcasecmp(ea->name, eb->name);
    /* Names that differ only in case keep one order whatever readdir gave. */
    return order != 0 ? order : strcmp(ea->name, eb->name);
}

fsel_dir_t *fsel_read_dir_lfn(const char *directory, const char *patterns)
{
    const char *path = directory != nullptr && *directory != '\0' ? directory : ".";
    ioutil_dir_t *d = ioutil_opendir(path);
    if (d == nullptr)
        return nullptr;
    int have_patterns = patterns != nullptr && *patterns != '\0';
    size_t path_len = strlen(path);
    const char *separator = path[path_len - 1] == '/' ? "" : "/";
    fsel_dir_t *dir = (fsel_dir_t *)lib_calloc(1, sizeof *dir);
    const char *name;
    /* readdir's order is arbitrary: only "." itself is left out. */
    while ((name = ioutil_readdir(d)) != nullptr) {
        if (strcmp(name, ".") == 0 || strlen(name) >= sizeof dir->entries->name)
            continue;
        char *full = util_concat(path, separator, name, nullptr);
        size_t len;
        unsigned int is_directory;
        int status = ioutil_stat(full, &len, &is_directory);
        lib_free(full);
        if (status < 0)
            continue;
        if (is_directory || !have_patterns) {
            fsel_dir_add(dir, name, is_directory ? 1 : 0);
        } else {
            for (int n = fsel_pattern_matches(patterns, name); n > 0; n--)
                fsel_dir_add(dir, name, 0);
        }
    }
    ioutil_closedir(d);
    if (dir->count > 1)
        qsort(dir->entries, (size_t)dir->count, sizeof(fsel_entry_t), fsel_compare);
    return dir;
}

void fsel_dir_free(fsel_dir_t *dir)
{
    if (dir == nullptr)
        return;
    lib_free(dir->entries);
    lib_free(dir);
}

/* ------------------------------------------------------------------------
 * Selector: drawing */

/* The window's top left corner. */
static int fsel_x(void)
{
    return (tui_cols() - FSEL_WIDTH) / 2;
}

static int fsel_y(void)
{
    return (tui_rows() - FSEL_HEIGHT) / 2;
}

/* The text of a cell: " name " or " name/ " in 18 columns; a name too long
   for 16 keeps its first 14 characters and "..", a directory its first 13,
   ".." and "/". */
static void fsel_cell_text(const fsel_entry_t *e, char *out, size_t size)
{
    int len = (int)strlen(e->name);
    if (e->is_directory) {
        if (len + 1 > FSEL_CELL_WIDTH - 2)
            snprintf(out, size, " %.13s../ ", e->name);
        else
            snprintf(out, size, " %.15s/ ", e->name);
    } else {
        if (len > FSEL_CELL_WIDTH - 2)
            snprintf(out, size, " %.14s.. ", e->name);
        else
            snprintf(out, size, " %.16s ", e->name);
    }
}

static void fsel_draw_cells(const fsel_state_t *s)
{
    int x = fsel_x(), y = fsel_y();
    for (int k = 0; k < FSEL_CELLS; k++) {
        int index = s->first + k;
        int cx = x + 2 + FSEL_CELL_WIDTH * (k / FSEL_ROWS), cy = y + 1 + k % FSEL_ROWS;
        tui_set_attr(TUI_BLACK, index == s->current ? TUI_CYAN : TUI_LIGHTGREY, 0);
        char text[FSEL_CELL_WIDTH + 8];
        text[0] = '\0';
        if (index < s->listing->count)
            fsel_cell_text(&s->listing->entries[index], text, sizeof text);
        tui_put_string(cx, cy, FSEL_CELL_WIDTH, "%s", text);
    }
}

/* The help line on the bottom screen row, black on grey. */
static void fsel_draw_help(const char *help)
{
    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    tui_put_string(0, tui_rows() - 1, tui_cols(), "%s", help);
}

/* The window with the directory on its bottom edge, the cells and the
   help line. A directory too long for the edge shows its end, the first
   two characters shown as ".". */
static void fsel_draw(const fsel_state_t *s, const char *title, int have_reader)
{
    int x = fsel_x(), y = fsel_y();
    tui_window(x, y, FSEL_WIDTH, FSEL_HEIGHT, TUI_WHITE, TUI_LIGHTGREY, title, nullptr);
    int len = (int)strlen(s->directory);
    if (len <= FSEL_PATH_WIDTH)
        tui_put_string(x + 1, y + FSEL_HEIGHT - 1, 0, "%s", s->directory);
    else
        tui_put_string(x + 1, y + FSEL_HEIGHT - 1, 0, "..%s", s->directory + len - FSEL_PATH_WIDTH + 2);
    fsel_draw_cells(s);
    char help[128];
    snprintf(help, sizeof help, "%c%c%c%c: Move  <Enter>: Select  %s<Alt>-<letter>: Change drive", 0x18,
             0x19, 0x1B, 0x1A, have_reader ? "<Space>: Preview  " : "");
    fsel_draw_help(help);
}

/* ------------------------------------------------------------------------
 * Selector: moving and searching */

/* Scrolls the least that shows the current entry. */
static void fsel_show_current(fsel_state_t *s)
{
    if (s->current < s->first)
        s->first = s->current;
    else if (s->current >= s->first + FSEL_CELLS)
        s->first = s->current - FSEL_CELLS + 1;
}

static void fsel_home(fsel_state_t *s)
{
    s->current = s->first = 0;
}

/* The first entry whose name begins with the type-ahead buffer, without
   regard to case; -1 for none. */
static int fsel_find_typed(const fsel_state_t *s)
{
    for (int i = 0; i < s->listing->count; i++)
        if (strncasecmp(s->listing->entries[i].name, s->typed, (size_t)s->typed_len) == 0)
            return i;
    return -1;
}

/* A typed character: kept when some name begins with the buffer, which
   then becomes current; otherwise a beep. */
static void fsel_type(fsel_state_t *s, int c)
{
    if (s->typed_len >= FSEL_TYPEAHEAD_MAX) {
        tui_beep();
        return;
    }
    s->typed[s->typed_len++] = (char)c;
    s->typed[s->typed_len] = '\0';
    int found = fsel_find_typed(s);
    if (found < 0) {
        s->typed[--s->typed_len] = '\0';
        tui_beep();
        return;
    }
    s->current = found;
    fsel_show_current(s);
}

static void fsel_backspace(fsel_state_t *s)
{
    if (s->typed_len < 2) {
        s->typed_len = 0;
        s->typed[0] = '\0';
        fsel_home(s);
        return;
    }
    s->typed[--s->typed_len] = '\0';
    int found = fsel_find_typed(s);
    if (found >= 0) {
        s->current = found;
        fsel_show_current(s);
    }
}

/* Lists directory (ending in "/") and, when that works and the working
   directory can follow, makes it the current one; 0, or -1 with nothing
   changed. */
static int fsel_enter_directory(fsel_state_t *s, char *directory, const char *patterns)
{
    fsel_dir_t *listing = fsel_read_dir_lfn(directory, patterns);
    if (listing == nullptr || ioutil_chdir(directory) < 0) {
        fsel_dir_free(listing);
        lib_free(directory);
        return -1;
    }
    fsel_dir_free(s->listing);
    s->listing = listing;
    lib_free(s->directory);
    s->directory = directory;
    fsel_home(s);
    return 0;
}

/* The parent of a directory ending in "/": the text up to and including
   its second-last "/"; a root is its own parent. */
static char *fsel_parent(const char *directory)
{
    char *parent = lib_strdup(directory);
    int len = (int)strlen(parent);
    int i = len - 2;
    while (i >= 0 && parent[i] != '/')
        i--;
    if (i >= 0)
        parent[i + 1] = '\0';
    return parent;
}

/* The start directory as an absolute path ending in "/": the given one
   (taken from the working directory when relative), or the working
   directory. NULL when the working directory cannot be read. */
static char *fsel_start_directory(const char *start)
{
    char *directory;
    if (start != nullptr && start[0] == '/') {
        directory = lib_strdup(start);
    } else {
        char *cwd = ioutil_current_dir();
        if (cwd == nullptr)
            return nullptr;
        if (start != nullptr && *start != '\0')
            directory = util_concat(cwd, strcmp(cwd, "/") == 0 ? "" : "/", start, nullptr);
        else
            directory = lib_strdup(cwd);
        lib_free(cwd);
    }
    size_t len = strlen(directory);
    if (len == 0 || directory[len - 1] != '/') {
        char *with_slash = util_concat(directory, "/", nullptr);
        lib_free(directory);
        directory = with_slash;
    }
    return directory;
}

/* Alt with a letter: 0x100 plus the letter key's scancode. */
static int fsel_is_alt_letter(int key)
{
    return (key >= 0x110 && key <= 0x119) || (key >= 0x11E && key <= 0x126) || (key >= 0x12C && key <= 0x132);
}

/* ------------------------------------------------------------------------
 * Selector */

char *fsel_select(const char *title, const char *start_directory, const char *patterns,
                  const char *default_name, int preview_kind, fsel_contents_reader_t reader, int unit,
                  char **program_name, int *program_index)
{
    if (program_name != nullptr)
        *program_name = nullptr;
    if (program_index != nullptr)
        *program_index = 0;

    fsel_state_t s;
    memset(&s, 0, sizeof s);
    s.directory = fsel_start_directory(start_directory);
    if (s.directory == nullptr)
        return nullptr;
    s.listing = fsel_read_dir_lfn(s.directory, patterns);
    if (s.listing == nullptr) {
        lib_free(s.directory);
        return nullptr;
    }

    if (default_name != nullptr) {
        for (int i = 0; i < s.listing->count; i++) {
            if (strcasecmp(s.listing->entries[i].name, default_name) == 0) {
                s.current = i;
                while (s.current >= s.first + FSEL_CELLS)
                    s.first += FSEL_ROWS;
                break;
            }
        }
    }

    int x = fsel_x(), y = fsel_y();
    tui_area_t *area = nullptr;
    tui_area_save(&area, x, y, FSEL_WIDTH + 2, FSEL_HEIGHT + 1);
    tui_cursor_off();

    char *result = nullptr;
    int done = 0, redraw = 1;
    while (!done) {
        if (redraw) {
            fsel_draw(&s, title, reader != nullptr);
            redraw = 0;
        } else {
            fsel_draw_cells(&s);
        }
        int count = s.listing->count;
        const fsel_entry_t *entry = s.current < count ? &s.listing->entries[s.current] : nullptr;
        int key = tui_get_key();
        switch (key) {
        case TUI_KEY_UP:
        case TUI_KEY_DOWN:
        case TUI_KEY_LEFT:
        case TUI_KEY_RIGHT:
        case TUI_KEY_PGUP:
        case TUI_KEY_PGDN:
        case TUI_KEY_HOME:
        case TUI_KEY_END:
        case TUI_KEY_ENTER:
            s.typed_len = 0;
            s.typed[0] = '\0';
            break;
        default:
            break;
        }
        switch (key) {
        case TUI_KEY_UP:
            if (s.current > 0) {
                s.current--;
                fsel_show_current(&s);
            }
            break;
        case TUI_KEY_DOWN:
            if (s.current < count - 1) {
                s.current++;
                fsel_show_current(&s);
            }
            break;
        case TUI_KEY_LEFT:
            if (s.current >= FSEL_ROWS) {
                if (s.current - FSEL_ROWS < s.first) {
                    if (s.first < FSEL_ROWS)
                        break; /* the view cannot go back a whole column */
                    s.first -= FSEL_ROWS;
                }
                s.current -= FSEL_ROWS;
            }
            break;
        case TUI_KEY_RIGHT:
            if (s.current + FSEL_ROWS < count) {
                s.current += FSEL_ROWS;
                if (s.current >= s.first + FSEL_CELLS)
                    s.first += FSEL_ROWS;
            }
            break;
        case TUI_KEY_PGUP:
            if (s.current >= FSEL_CELLS) {
                s.current -= FSEL_CELLS;
                s.first = s.first >= FSEL_CELLS ? s.first - FSEL_CELLS : 0;
            }
            break;
        case TUI_KEY_PGDN:
            if (s.current + FSEL_CELLS < count) {
                s.current += FSEL_CELLS;
                s.first += FSEL_CELLS;
            }
            break;
        case TUI_KEY_HOME:
            fsel_home(&s);
            break;
        case TUI_KEY_END:
            if (count > 0) {
                s.current = count - 1;
                s.first = count > FSEL_CELLS ? count - FSEL_CELLS : 0;
            }
            break;
        case TUI_KEY_ENTER:
            if (entry == nullptr)
                break;
            if (entry->is_directory) {
                char *next = strcmp(entry->name, "..") == 0 ? fsel_parent(s.directory)
                                                            : util_concat(s.directory, entry->name, "/", nullptr);
                if (fsel_enter_directory(&s, next, patterns) == 0)
                    redraw = 1;
            } else {
                result = util_concat(s.directory, entry->name, nullptr);
                done = 1;
            }
            break;
        case TUI_KEY_ESC:
            done = 1;
            break;
        case TUI_KEY_BACKSPACE:
            fsel_backspace(&s);
            break;
        default:
            if (key == ' ' && reader != nullptr && entry != nullptr && !entry->is_directory) {
                char *file = util_concat(s.directory, entry->name, nullptr);
                int index = 0;
                char *name = fsel_preview_image(preview_kind, file, reader, unit, &index);
                if (name != nullptr) {
                    result = file;
                    done = 1;
                    if (program_name != nullptr)
                        *program_name = name;
                    else
                        lib_free(name);
                    if (program_index != nullptr)
                        *program_index = index;
                } else {
                    lib_free(file);
                    redraw = 1;
                }
            } else if (fsel_is_alt_letter(key)) {
                tui_beep(); /* no drive letters on this host */
            } else if (key >= 0x20 && key < 0x100 && key != 0x7F) {
                if (key == ' ')
                    tui_beep(); /* no preview here */
                fsel_type(&s, key);
            }
            break;
        }
    }

    tui_area_restore(area, x, y);
    tui_area_free(area);
    lib_free(s.directory);
    fsel_dir_free(s.listing);
    return result;
}

/* ------------------------------------------------------------------------
 * Image browser: PETSCII display tables */

/* A PETSCII code's character in the menus' CBM set: table 0 (upper case
   and graphics) or table 1 (lower and upper case). */
static constexpr BYTE fsel_petscii_code(int table, int c)
{
    if (table == 1) {
        if ((c >= 0x01 && c <= 0x1A) || (c >= 0x41 && c <= 0x5A))
            return (BYTE)(0x60 | (c & 0x1F));
        if ((c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0x9A) || (c >= 0xC1 && c <= 0xDA))
            return (BYTE)(0x40 | (c & 0x1F));
        if (c == 0x7E || c == 0x9E || c == 0xDE || c == 0xFF)
            return 0xAA;
        if (c == 0x7F || c == 0x9F || c == 0xDF)
            return 0xAB;
        if (c == 0xA9 || c == 0xE9)
            return 0xAC;
        if (c == 0xBA || c == 0xFA)
            return 0xFB;
    }
    if (c < 0x20 || (c >= 0x40 && c < 0x60)) {
        switch (c & 0x1F) {
        case 0x1C: return 0xA9; /* pound */
        case 0x1E: return 0x18; /* up arrow */
        case 0x1F: return 0x1B; /* left arrow */
        default: return (BYTE)(0x40 | (c & 0x1F));
        }
    }
    if (c < 0x40)
        return (BYTE)c;
    if (c < 0xA0 || (c >= 0xC0 && c < 0xE0))
        return (BYTE)(0x80 | (c & 0x1F));
    if (c == 0xFF)
        return 0x9E; /* pi */
    if ((c & 0x1F) < 0x18)
        return (BYTE)(0xE0 | (c & 0x1F));
    return (BYTE)(0xA0 | (c & 0x07));
}

static constexpr std::array<BYTE, 256> fsel_petscii_table(int table)
{
    std::array<BYTE, 256> t{};
    for (int c = 0; c < 256; c++)
        t[(size_t)c] = fsel_petscii_code(table, c);
    return t;
}

static constexpr std::array<BYTE, 256> fsel_petscii_tables[2] = {fsel_petscii_table(0), fsel_petscii_table(1)};

/* ------------------------------------------------------------------------
 * Image browser */

/* Puts count display codes from (x, y) in the current attribute. */
static void fsel_put_codes(int x, int y, const BYTE *codes, int count)
{
    for (int i = 0; i < count; i++)
        tui_put_char(x + i, y, codes[i]);
}

/* Appends up to max PETSCII bytes of text (0-terminated) through table to
   line at *pos, within the line's FSEL_IMAGE_LINE columns. */
static void fsel_line_petscii(BYTE *line, int *pos, const BYTE *text, int max, int table)
{
    for (int i = 0; i < max && text[i] != 0 && *pos < FSEL_IMAGE_LINE; i++)
        line[(*pos)++] = fsel_petscii_tables[table][text[i]];
}

static void fsel_line_ascii(BYTE *line, int *pos, const char *text)
{
    for (int i = 0; text[i] != '\0' && *pos < FSEL_IMAGE_LINE; i++)
        line[(*pos)++] = (BYTE)text[i];
}

static void fsel_draw_image(const imagecontents_t *contents, int table, int current, int first, int visible)
{
    int x = (tui_cols() - FSEL_IMAGE_WIDTH) / 2 + 2, y = (tui_rows() - FSEL_IMAGE_HEIGHT) / 2;
    BYTE line[FSEL_IMAGE_LINE];
    int pos = 0;

    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    memset(line, ' ', sizeof line);
    fsel_line_ascii(line, &pos, "\"");
    fsel_line_petscii(line, &pos, contents->name, (int)sizeof contents->name - 1, table);
    fsel_line_ascii(line, &pos, "\"");
    if (contents->id[0] != 0) {
        fsel_line_ascii(line, &pos, " ");
        fsel_line_petscii(line, &pos, contents->id, (int)sizeof contents->id - 1, table);
    }
    fsel_put_codes(x, y + 1, line, FSEL_IMAGE_LINE);
    tui_hline(x, y + 2, 196, FSEL_IMAGE_LINE);

    if (contents->files == nullptr) {
        tui_put_string(x, y + 3, FSEL_IMAGE_LINE, "%s", "(Empty image)");
    } else {
        const imagecontents_file_t *file = contents->files;
        for (int i = 0; i < first && file != nullptr; i++)
            file = file->next;
        for (int row = 0; row < visible; row++) {
            int index = first + row;
            memset(line, ' ', sizeof line);
            pos = 0;
            int highlighted = file != nullptr && index == current;
            if (file != nullptr) {
                char size[16];
                snprintf(size, sizeof size, "%-6d", file->blocks);
                fsel_line_ascii(line, &pos, size);
                fsel_line_ascii(line, &pos, "\"");
                fsel_line_petscii(line, &pos, file->name, (int)sizeof file->name - 1, table);
                fsel_line_ascii(line, &pos, "\"");
                if (pos < FSEL_IMAGE_TYPE_COLUMN)
                    pos = FSEL_IMAGE_TYPE_COLUMN;
                fsel_line_petscii(line, &pos, file->type, (int)sizeof file->type - 1, table);
                file = file->next;
            }
            tui_set_attr(TUI_BLACK, highlighted ? TUI_CYAN : TUI_LIGHTGREY, 0);
            fsel_put_codes(x, y + 3 + row, line, FSEL_IMAGE_LINE);
        }
    }
    if (contents->blocks_free >= 0) {
        tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
        tui_hline(x, y + 14, 196, FSEL_IMAGE_LINE);
        tui_put_string(x, y + 15, FSEL_IMAGE_LINE, "%d blocks free.", contents->blocks_free);
    }
}

char *fsel_preview_image(int preview_kind, const char *file, fsel_contents_reader_t reader, int unit,
                         int *program_index)
{
    imagecontents_t *contents = reader != nullptr ? reader(preview_kind, file, unit) : nullptr;
    if (contents == nullptr) {
        tui_error("Invalid image");
        return nullptr;
    }
    int count = 0;
    for (const imagecontents_file_t *f = contents->files; f != nullptr; f = f->next)
        count++;
    int visible = contents->blocks_free >= 0 ? 11 : 13;

    int x = (tui_cols() - FSEL_IMAGE_WIDTH) / 2, y = (tui_rows() - FSEL_IMAGE_HEIGHT) / 2;
    tui_area_t *area = nullptr;
    tui_window(x, y, FSEL_IMAGE_WIDTH, FSEL_IMAGE_HEIGHT, TUI_WHITE, TUI_LIGHTGREY, nullptr, &area);
    char help[80];
    snprintf(help, sizeof help, "%c%c: Move  <Enter>: Autostart  <Backspace>: Switch charset", 0x18, 0x19);
    fsel_draw_help(help);

    int table = 0, current = 0, first = 0;
    char *result = nullptr;
    for (int done = 0; !done;) {
        fsel_draw_image(contents, table, current, first, visible);
        int key = tui_get_key();
        if (count == 0) {
            done = key == TUI_KEY_ESC || key == TUI_KEY_LEFT;
            continue;
        }
        switch (key) {
        case TUI_KEY_UP:
            current--;
            break;
        case TUI_KEY_DOWN:
            current++;
            break;
        case TUI_KEY_PGUP:
            current -= visible;
            first -= visible;
            break;
        case TUI_KEY_PGDN:
            current += visible;
            first += visible;
            break;
        case TUI_KEY_HOME:
            current = first = 0;
            break;
        case TUI_KEY_END:
            current = count - 1;
            break;
        case TUI_KEY_BACKSPACE:
            table ^= 1;
            break;
        case TUI_KEY_ENTER:
        case TUI_KEY_RIGHT: {
            const imagecontents_file_t *f = contents->files;
            for (int i = 0; i < current; i++)
                f = f->next;
            size_t len = strnlen((const char *)f->name, sizeof f->name - 1);
            result = (char *)lib_malloc(len + 1);
            memcpy(result, f->name, len);
            result[len] = '\0';
            if (program_index != nullptr)
                *program_index = current + 1;
            done = 1;
            break;
        }
        case TUI_KEY_ESC:
        case TUI_KEY_LEFT:
            done = 1;
            break;
        default:
            break;
        }
        /* Keep the cursor on an entry and the view on the cursor, scrolling
           by as little as that needs. */
        if (current < 0)
            current = 0;
        if (current > count - 1)
            current = count - 1;
        if (first > count - visible)
            first = count - visible;
        if (first < 0)
            first = 0;
        if (current < first)
            first = current;
        if (current >= first + visible)
            first = current - visible + 1;
    }
    tui_area_restore(area, x, y);
    tui_area_free(area);
    imagecontents_destroy(contents);
    return result;
}
