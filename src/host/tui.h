/* tui.h - the text-mode screen toolkit of the menus and dialogs: screen
 * set-up and geometry, the current attribute, strings and runs, framed
 * windows with a shadow, saved rectangles, the cleared background, the
 * cursor, the speaker, the key buffer, the two CBM character sets, the
 * small dialogs (error, message, yes/no, text input), the one-line editor
 * and the text block. See tui.cpp. */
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

/* Keys as the BIOS read service gives them: the character code, or 0x100
   plus the scancode for a key without one. */
#define TUI_KEY_BACKSPACE 8
#define TUI_KEY_TAB 9
#define TUI_KEY_ENTER 13
#define TUI_KEY_ESC 27
#define TUI_KEY_HOME 327
#define TUI_KEY_UP 328
#define TUI_KEY_PGUP 329
#define TUI_KEY_LEFT 331
#define TUI_KEY_RIGHT 333
#define TUI_KEY_END 335
#define TUI_KEY_DOWN 336
#define TUI_KEY_PGDN 337
#define TUI_KEY_DEL 339

/* A saved rectangle: width x height character and attribute pairs. */
typedef struct tui_area_s {
    int width;   /* cells per row */
    int height;  /* rows */
    BYTE *cells; /* width * height * 2 bytes, row by row */
} tui_area_t;

/* ------------------------------------------------------------------------ */
/* Screen */
void tui_init_screen(void);
int tui_rows(void);
int tui_cols(void);
void tui_set_attr(int foreground, int background, int blink);
int tui_get_attr(void);

/* ------------------------------------------------------------------------ */
/* Drawing */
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

/* ------------------------------------------------------------------------ */
/* Cursor, speaker, keys */
void tui_gotoxy(int x, int y);
void tui_cursor_off(void);
void tui_cursor_normal(void);
void tui_cursor_solid(void);
void tui_beep(void);
/* Tests: how many times tui_beep was called (this host has no speaker). */
unsigned int tui_beep_count(void);
void tui_flush_keys(void);
/* Waits for the next BIOS key (character, or 0x100 plus the scancode). */
int tui_get_key(void);

/* ------------------------------------------------------------------------ */
/* CBM character sets */
int tui_prepare_cbm_charsets(void);
int tui_load_cbm_charset(int set);

/* ---- dialogs ----
   Each is centred and restores the screen under its window when it closes.
   Texts from outside (file names, disk names, host error texts) go in as
   arguments of "%s", never as the format. */
/* Error box titled "Error!", yellow on red; waits for any key. */
void tui_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The same box without a title, black on grey; waits for any key. */
void tui_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Question box; waits for y, Y, n or N: 1 yes, 0 no. */
int tui_confirm(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Edits buffer (room for max_length characters and the 0) in a window
   with the title and the prompt: 0 after Enter, -1 after Esc; the buffer
   holds the edited text either way. */
int tui_input_string(const char *title, const char *prompt, char *buffer, int max_length);
/* One-line editor of field_width columns at (x, y) in the colours given:
   0 after Enter, -1 after Esc; the buffer holds the edited text. */
int tui_edit_line(int x, int y, char *buffer, int max_length, int field_width, int foreground,
                  int background);
/* Fills width x height cells from (x, y) with text in the current
   attribute: each row takes characters up to a line feed, the end of the
   text or the row's end, and is padded with blanks; a line feed is passed
   over only where the row ended at it, so a long line goes on in the next
   row. */
void tui_text_block(int x, int y, int width, int height, const char *text);

#endif
