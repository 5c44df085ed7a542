/* textscreen.h - the colour text screen of the platform layer: 80 columns
 * by 25 or 43 lines of character and attribute pairs (what the PC's text
 * memory at 0xB8000 held), a hardware cursor and two font slots. The
 * headless back end keeps it in memory only; with a display it is drawn
 * into the window with an 8x16 font whenever text mode is shown.
 * See textscreen.cpp. */
#ifndef ZEMU_PLATFORM_TEXTSCREEN_H
#define ZEMU_PLATFORM_TEXTSCREEN_H

#include "framework/types.h"

#define TEXTSCREEN_COLS 80     /* columns of every text mode */
#define TEXTSCREEN_MAX_ROWS 43 /* the taller of the two text modes */
#define TEXTSCREEN_FONT_SIZE 4096 /* 256 characters x 16 rows, bit 7 leftmost */

/* Cursor shapes. */
#define TEXTSCREEN_CURSOR_OFF 0
#define TEXTSCREEN_CURSOR_NORMAL 1 /* underline */
#define TEXTSCREEN_CURSOR_SOLID 2  /* full block */

/* Sets a text mode of 25 or 43 lines (other counts give 25): every cell
   blank in attribute 0x07, cursor at (0, 0) and normal, the default font
   back in use, as a BIOS mode set does. textscreen_show puts it on the
   display. */
void textscreen_set_mode(int rows);
int textscreen_cols(void);
int textscreen_rows(void);

/* Text memory: cell (x, y) is the pair at (x + y * cols) * 2, character
   then attribute. Writers mark the screen changed (textscreen_touch). */
BYTE *textscreen_memory(void);
void textscreen_touch(void);
/* One cell; positions outside the screen are ignored (put) or read 0. */
void textscreen_put(int x, int y, BYTE character, BYTE attribute);
BYTE textscreen_char_at(int x, int y);
BYTE textscreen_attr_at(int x, int y);
/* Tests: the characters of row y from column x, count cells, as a C string
   in buffer (size count + 1). */
const char *textscreen_read_row(int x, int y, int count, char *buffer);

/* Hardware cursor. */
void textscreen_set_cursor(int x, int y);
void textscreen_get_cursor(int *x, int *y);
void textscreen_set_cursor_shape(int shape);
int textscreen_cursor_shape(void);

/* Font slots: slot 0 the default PC font, slot 1 a loaded user font (the
   video BIOS's load-font service). Loading makes slot 1 current. */
void textscreen_load_user_font(const BYTE *font);
int textscreen_current_font(void);
const BYTE *textscreen_font(int slot);

/* Whether text mode is on the display now; graphics mode hides it. */
void textscreen_show(int shown);
int textscreen_is_shown(void);

/* Renders the screen as the window shows it into pixels (0xRRGGBB, rows
   of TEXTSCREEN_COLS * 8; room for 16 pixel rows a line): 8 x 16 pixels a
   cell (8 x 8 in the 43-line mode, every other font row), the cursor
   included. Returns the pixel rows drawn. Works headless too. */
int textscreen_render(DWORD *pixels);

/* Draws the screen into the window when it is shown and changed since the
   last drawing (no-op headless). Called by platform_poll. */
void textscreen_present(void);

#endif
