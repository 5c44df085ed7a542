/* tui.h - the text-mode screen toolkit of the menus and dialogs: screen
 * set-up and geometry, the current attribute, strings and runs, framed
 * windows with a shadow, saved rectangles, the cleared background, the
 * cursor, the speaker, the key buffer, the two CBM character sets, and the
 * error and yes/no boxes. See tui.cpp. */
#ifndef ZEMU_HOST_TUI_H
#define ZEMU_HOST_TUI_H

#include "framework/types.h"

/* Attributes of the user interface. */
#define TUI_ATTR_HEADER 0x70     /* black on grey */
#define TUI_ATTR_BACKGROUND 0x17 /* white on blue */
#define TUI_ATTR_SHADOW 0x08     /* dark grey on black */

/* Colours. */
#define TUI_BLACK 0
#define TUI_BLUE 1
#define TUI_CYAN 3
#define TUI_RED 4
#define TUI_LIGHTGREY 7
#define TUI_YELLOW 14
#define TUI_WHITE 15

/* A saved rectangle: width x height character and attribute pairs. */
typedef struct tui_area_s {
    int width;   /* cells per row */
    int height;  /* rows */
    BYTE *cells; /* width * height * 2 bytes, row by row */
} tui_area_t;

/* ---- screen ---- */
void tui_init_screen(void);
int tui_rows(void);
int tui_cols(void);
void tui_set_attr(int foreground, int background, int blink);
int tui_get_attr(void);

/* ---- drawing ---- */
int tui_put_char(int x, int y, int character);
/* Formats printf-style; width 0 writes the text whole, else it is cut or
   padded with blanks to width cells. */
void tui_put_string(int x, int y, int width, const char *format, ...) __attribute__((format(printf, 4, 5)));
void tui_hline(int x, int y, int character, int count);
void tui_clear_screen(void);
void tui_window(int x, int y, int width, int height, int foreground, int background,
                const char *title, tui_area_t **area);
void tui_area_save(tui_area_t **area, int x, int y, int width, int height);
void tui_area_restore(const tui_area_t *area, int x, int y);
void tui_area_free(tui_area_t *area);

/* ---- cursor, speaker, keys ---- */
void tui_gotoxy(int x, int y);
void tui_cursor_off(void);
void tui_cursor_normal(void);
void tui_cursor_solid(void);
void tui_beep(void);
void tui_flush_keys(void);
/* Waits for the next BIOS key (character, or 0x100 plus the scancode). */
int tui_get_key(void);

/* ---- CBM character sets ---- */
int tui_prepare_cbm_charsets(void);
int tui_load_cbm_charset(int set);

/* ---- dialogs ---- */
/* Error box titled "Error!", yellow on red; waits for any key. */
void tui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Question box; waits for y, Y, n or N: 1 yes, 0 no. */
int tui_confirm(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
