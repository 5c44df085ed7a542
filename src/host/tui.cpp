/* tui.cpp - the text-mode screen toolkit: everything the menus and dialogs
 * draw goes as character and attribute pairs straight into the platform's
 * text screen, in the current attribute. Also the two CBM character sets
 * (the Commodore shapes, 8x16, at the codes the menus use), the error,
 * message, yes/no and text-input boxes, the one-line editor and the text
 * block.
 *
 * Callers: the user-interface hooks (ui.cpp), the menu engine (tuimenu.cpp),
 * the file selector (fsel.cpp) and the text viewer (tuiview.cpp). Runs on
 * the emulation thread while the machine stands still. */
#include "host/tui.h"

#include "app/main.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "machine/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

#define TUI_HEADER_TEXT "ZEMU " MAIN_VERSION " - the C64 emulator" /* the header line */

static int tui_screen_ready = 0; /* tui_init_screen has run */
static int tui_attr = 0x07;      /* fg | bg << 4 | 0x80 blink */
static int tui_charsets_ready = 0;
static BYTE tui_charset[2][TEXTSCREEN_FONT_SIZE]; /* sets 1 and 2 */
static unsigned int tui_beeps = 0; /* tui_beep calls */

/* ------------------------------------------------------------------------
 * Screen */

void tui_init_screen(void)
{
    textscreen_set_mode(25);
    tui_screen_ready = 1;
}

int tui_rows(void)
{
    if (!tui_screen_ready)
        tui_init_screen();
    return textscreen_rows();
}

int tui_cols(void)
{
    if (!tui_screen_ready)
        tui_init_screen();
    return textscreen_cols();
}

void tui_set_attr(int foreground, int background, int blink)
{
    tui_attr = (foreground & 0x0F) | (background & 0x0F) << 4 | (blink ? 0x80 : 0);
}

int tui_get_attr(void)
{
    return tui_attr;
}

/* ------------------------------------------------------------------------
 * Drawing */

int tui_put_char(int x, int y, int character)
{
    textscreen_put(x, y, (BYTE)character, (BYTE)tui_attr);
    return character;
}

/* Writes text cut or padded to width cells (0: whole). */
static void tui_put_text(int x, int y, int width, const char *text)
{
    int len = (int)strlen(text);
    int n = width > 0 && len > width ? width : len;
    for (int i = 0; i < n; i++)
        tui_put_char(x + i, y, (BYTE)text[i]);
    for (int i = n; i < width; i++)
        tui_put_char(x + i, y, ' ');
}

void tui_put_string(int x, int y, int width, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    tui_put_text(x, y, width, text);
    lib_free(text);
}

void tui_hline(int x, int y, int character, int count)
{
    for (int i = 0; i < count; i++)
        tui_put_char(x + i, y, character);
}

void tui_clear_screen(void)
{
    int cols = tui_cols(), rows = tui_rows();
    tui_cursor_off();
    int saved = tui_attr;
    tui_attr = TUI_ATTR_HEADER;
    tui_put_text(0, 0, cols, " " TUI_HEADER_TEXT);
    tui_attr = TUI_ATTR_BACKGROUND;
    for (int y = 1; y <= rows - 2; y++)
        tui_hline(0, y, ' ', cols);
    tui_attr = saved;
}

void tui_window(int x, int y, int width, int height, int foreground, int background, const char *title,
                tui_area_t **area)
{
    if (area != nullptr)
        tui_area_save(area, x, y, width + 2, height + 1);
    BYTE *mem = textscreen_memory();
    int cols = tui_cols(), rows = tui_rows();
    for (int i = 0; i < height; i++)
        for (int j = 0; j < width; j++) {
            int sx = x + 2 + j, sy = y + 1 + i;
            if (sx >= 0 && sx < cols && sy >= 0 && sy < rows)
                mem[(sx + sy * cols) * 2 + 1] = TUI_ATTR_SHADOW;
        }
    textscreen_touch();
    tui_set_attr(foreground, background, 0);
    tui_put_char(x, y, 201);
    tui_hline(x + 1, y, 205, width - 2);
    tui_put_char(x + width - 1, y, 187);
    tui_put_char(x, y + height - 1, 200);
    tui_hline(x + 1, y + height - 1, 205, width - 2);
    tui_put_char(x + width - 1, y + height - 1, 188);
    for (int i = y + 1; i <= y + height - 2; i++) {
        tui_put_char(x, i, 186);
        tui_hline(x + 1, i, ' ', width - 2);
        tui_put_char(x + width - 1, i, 186);
    }
    if (title != nullptr && *title != '\0') {
        int len = (int)strlen(title);
        tui_put_string(x + (width - len - 4) / 2, y, 0, " %s ", title);
    }
}

void tui_area_save(tui_area_t **area, int x, int y, int width, int height)
{
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    tui_area_t *a = *area;
    if (a == nullptr) {
        a = (tui_area_t *)lib_calloc(1, sizeof *a);
        *area = a;
    }
    a->cells = (BYTE *)lib_realloc(a->cells, (size_t)width * (size_t)height * 2 + 1);
    a->width = width;
    a->height = height;
    for (int i = 0; i < height; i++)
        for (int j = 0; j < width; j++) {
            a->cells[(i * width + j) * 2] = textscreen_char_at(x + j, y + i);
            a->cells[(i * width + j) * 2 + 1] = textscreen_attr_at(x + j, y + i);
        }
}

void tui_area_restore(const tui_area_t *area, int x, int y)
{
    if (area == nullptr)
        return;
    for (int i = 0; i < area->height; i++)
        for (int j = 0; j < area->width; j++)
            textscreen_put(x + j, y + i, area->cells[(i * area->width + j) * 2],
                           area->cells[(i * area->width + j) * 2 + 1]);
}

void tui_area_free(tui_area_t *area)
{
    if (area == nullptr)
        return;
    lib_free(area->cells);
    lib_free(area);
}

/* ------------------------------------------------------------------------
 * Cursor, speaker, keys */

void tui_gotoxy(int x, int y)
{
    textscreen_set_cursor(x, y);
}

void tui_cursor_off(void)
{
    textscreen_set_cursor_shape(TEXTSCREEN_CURSOR_OFF);
}

void tui_cursor_normal(void)
{
    textscreen_set_cursor_shape(TEXTSCREEN_CURSOR_NORMAL);
}

void tui_cursor_solid(void)
{
    textscreen_set_cursor_shape(TEXTSCREEN_CURSOR_SOLID);
}

void tui_beep(void)
{
    /* The PC speaker's click: this host has no speaker to drive, so the
       call is only counted. */
    tui_beeps++;
}

unsigned int tui_beep_count(void)
{
    return tui_beeps;
}

void tui_flush_keys(void)
{
    keyboard_bios_flush();
}

int tui_get_key(void)
{
    return keyboard_bios_read_key();
}

/* ------------------------------------------------------------------------
 * CBM character sets */

/* Screen codes (in the machine's character ROM, first half: upper case and
   graphics; second half: lower and upper case) for the codes of the text
   screen; -1 keeps the default PC glyph. */
static int tui_cbm_source(int code)
{
    if (code >= 0x20 && code <= 0x3F)
        return code;                 /* punctuation and digits */
    if (code == 0x40)
        return 0x00;                 /* @ */
    if (code >= 0x41 && code <= 0x5A)
        return 0x800 / 8 + code;     /* upper case of the second half */
    switch (code) {
    case 0x5B: return 0x1B;          /* [ */
    case 0x5C: return 0x4D;          /* \ : the falling diagonal */
    case 0x5D: return 0x1D;          /* ] */
    case 0x5E: return 0x1E;          /* ^ : the up arrow */
    case 0x5F: return 0x64;          /* _ : the low line */
    default: break;
    }
    if (code >= 0x61 && code <= 0x7A)
        return 0x800 / 8 + (code - 0x60); /* lower case of the second half */
    /* The frame characters of the windows take the Commodore lines. */
    switch (code) {
    case 179: case 186: return 0x5D; /* vertical */
    case 196: case 205: return 0x40; /* horizontal */
    case 201: case 218: return 0x70; /* top left */
    case 187: case 191: return 0x6E; /* top right */
    case 200: case 192: return 0x6D; /* bottom left */
    case 188: case 217: return 0x7D; /* bottom right */
    default: break;
    }
    /* The Commodore graphics where the file selector's PETSCII tables put
       them: codes 0x80-0x9F and 0xE0-0xF7 hold screen codes 0x40-0x77,
       0xA0-0xA7 the last eight (0x78-0x7F), 0xA9 the pound sign, and
       0xAA-0xAC and 0xFB the four shapes of the lower-case set that differ
       from the upper-case one. 177, the PC's shaded block of the viewer's
       scroll bar, takes the checkerboard. */
    switch (code) {
    case 177: return 0x66;
    case 0xA9: return 0x1C;
    case 0xAA: return 0x800 / 8 + 0x5E;
    case 0xAB: return 0x800 / 8 + 0x5F;
    case 0xAC: return 0x800 / 8 + 0x69;
    case 0xFB: return 0x800 / 8 + 0x7A;
    default: break;
    }
    if (code >= 0xA0 && code <= 0xA7)
        return code - 0xA0 + 0x78;
    if (code >= 0xE0 && code <= 0xF7)
        return code - 0xE0 + 0x60;
    if (code >= 0x80 && code < 0xC0)
        return code - 0x80 + 0x40;   /* 0x80-0x9F and the rest: the 64 graphic characters */
    if (code >= 0xC0)
        return code;                 /* the same, reversed */
    return -1;
}

int tui_prepare_cbm_charsets(void)
{
    if (tui_charsets_ready)
        return 0;
    const BYTE *rom = c64_chargen_rom;
    int rom_empty = 1;
    for (int i = 0; i < C64_CHARGEN_ROM_SIZE && rom_empty; i++)
        rom_empty = rom[i] == 0;
    const BYTE *pc = textscreen_font(0);
    for (int code = 0; code < 256; code++) {
        int src = rom_empty ? -1 : tui_cbm_source(code);
        for (int row = 0; row < 16; row++) {
            BYTE bits = src < 0 ? pc[code * 16 + row] : rom[src * 8 + row / 2];
            /* Set 1 doubles each row of the 8x8 shape; set 2 is the 16-line
               form, here the same rows. */
            tui_charset[0][code * 16 + row] = bits;
            tui_charset[1][code * 16 + row] = bits;
        }
    }
    tui_charsets_ready = 1;
    log_message(LOG_GENERAL, "Prepared custom CBM character sets.");
    return 0;
}

int tui_load_cbm_charset(int set)
{
    if (set == 0) {
        log_message(LOG_GENERAL, "Default charset not available.");
        return -1;
    }
    if (set != 1 && set != 2) {
        log_message(LOG_GENERAL, "Unknown character set %d.", set);
        return -1;
    }
    if (tui_prepare_cbm_charsets() < 0)
        return -1;
    textscreen_load_user_font(tui_charset[set - 1]);
    return 0;
}

/* ------------------------------------------------------------------------
 * Dialogs */

/* Draws a centred box holding text (already formatted; shown unchanged),
   in the window colours and with the text colours given. Returns the saved
   screen under it (window and shadow). */
static tui_area_t *tui_box(const char *text, const char *title, int frame_fg, int frame_bg, int text_fg,
                           int text_bg)
{
    int cols = tui_cols(), rows = tui_rows();
    char *shown = lib_strdup(text);
    int len = (int)strlen(shown);
    if (len > cols - 10) {
        len = cols - 10;
        shown[len] = '\0';
    }
    int width = len + 6, height = 5;
    int x = (cols - len - 6) / 2, y = (rows - 5) / 2;
    tui_area_t *area = nullptr;
    tui_window(x, y, width, height, frame_fg, frame_bg, title, &area);
    tui_set_attr(text_fg, text_bg, 0);
    tui_put_text(x + 3, y + 2, 0, shown);
    lib_free(shown);
    return area;
}

static void tui_box_close(tui_area_t *area, const char *text)
{
    int cols = tui_cols(), rows = tui_rows();
    int len = (int)strlen(text);
    if (len > cols - 10)
        len = cols - 10;
    tui_area_restore(area, (cols - len - 6) / 2, (rows - 5) / 2);
    tui_area_free(area);
}

/* A box over the screen that any key closes. */
static void tui_box_any_key(const char *text, const char *title, int frame_fg, int frame_bg, int text_fg,
                            int text_bg)
{
    tui_area_t *area = tui_box(text, title, frame_fg, frame_bg, text_fg, text_bg);
    tui_get_key();
    tui_box_close(area, text);
}

void tui_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    tui_box_any_key(text, "Error!", TUI_YELLOW, TUI_RED, TUI_YELLOW, TUI_RED);
    lib_free(text);
}

void tui_message(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    tui_box_any_key(text, nullptr, TUI_WHITE, TUI_LIGHTGREY, TUI_BLACK, TUI_LIGHTGREY);
    lib_free(text);
}

int tui_confirm(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    tui_area_t *area = tui_box(text, nullptr, TUI_WHITE, TUI_LIGHTGREY, TUI_BLACK, TUI_LIGHTGREY);
    int answer = -1;
    while (answer < 0) {
        int key = tui_get_key();
        if (key == 'y' || key == 'Y')
            answer = 1;
        else if (key == 'n' || key == 'N')
            answer = 0;
        else if (!keyboard_input_possible())
            answer = 0; /* nobody can answer: no */
    }
    tui_box_close(area, text);
    lib_free(text);
    return answer;
}

int tui_input_string(const char *title, const char *prompt, char *buffer, int max_length)
{
    int cols = tui_cols(), rows = tui_rows();
    if (max_length < 0)
        max_length = 0;
    int n = max_length + 1; /* the field, with room for the cursor past the end */
    if (n > cols - 12)
        n = cols - 12;
    int x = (cols - n - 4) / 2, y = (rows - 4) / 2;
    tui_area_t *area = nullptr;
    tui_window(x, y, n + 4, 4, TUI_WHITE, TUI_LIGHTGREY, title, &area);
    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    tui_put_text(x + 2, y + 1, n, prompt != nullptr ? prompt : "");
    int result = tui_edit_line(x + 2, y + 2, buffer, max_length, n, TUI_BLACK, TUI_CYAN);
    tui_area_restore(area, x, y);
    tui_area_free(area);
    return result;
}

/* ------------------------------------------------------------------------
 * Line editor and text block */

/* The characters a field takes: those of the BIOS read below 256 that are
   not control codes. */
static int tui_is_printable(int key)
{
    return key >= 0x20 && key < 0x100 && key != 0x7F;
}

int tui_edit_line(int x, int y, char *buffer, int max_length, int field_width, int foreground,
                  int background)
{
    if (field_width < 1)
        field_width = 1;
    int len = (int)strlen(buffer);
    int pos = 0, offset = 0; /* cursor in the text; first text character shown */
    tui_cursor_solid();
    for (;;) {
        tui_set_attr(foreground, background, 0);
        tui_put_text(x, y, field_width, buffer + offset);
        tui_gotoxy(x + pos - offset, y);
        int key = tui_get_key();
        switch (key) {
        case TUI_KEY_ENTER:
            tui_cursor_off();
            return 0;
        case TUI_KEY_ESC:
            tui_cursor_off();
            return -1;
        case TUI_KEY_BACKSPACE:
            if (pos > 0) {
                memmove(buffer + pos - 1, buffer + pos, (size_t)(len - pos + 1));
                pos--;
                len--;
            }
            break;
        case TUI_KEY_DEL:
            if (pos < len) {
                memmove(buffer + pos, buffer + pos + 1, (size_t)(len - pos));
                len--;
            }
            break;
        case TUI_KEY_LEFT:
            if (pos > 0)
                pos--;
            break;
        case TUI_KEY_RIGHT:
            if (pos < len)
                pos++;
            break;
        case TUI_KEY_HOME:
            pos = offset = 0;
            break;
        case TUI_KEY_END:
            pos = len;
            offset = len - field_width + 1 > 0 ? len - field_width + 1 : 0;
            break;
        default:
            if (tui_is_printable(key) && len < max_length) {
                memmove(buffer + pos + 1, buffer + pos, (size_t)(len - pos + 1));
                buffer[pos++] = (char)key;
                len++;
            }
            break;
        }
        /* The field follows the cursor: down to it, or up until it is the
           last visible column. */
        if (pos < offset)
            offset = pos;
        if (pos >= offset + field_width)
            offset = pos - field_width + 1;
    }
}

void tui_text_block(int x, int y, int width, int height, const char *text)
{
    const char *p = text != nullptr ? text : "";
    for (int row = 0; row < height; row++) {
        int n = 0;
        while (n < width && p[n] != '\0' && p[n] != '\n')
            n++;
        for (int i = 0; i < width; i++)
            tui_put_char(x + i, y + row, i < n ? (BYTE)p[i] : ' ');
        p += n;
        if (*p == '\n' && n < width)
            p++;
    }
}
