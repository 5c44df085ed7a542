/* textscreen.cpp - the colour text screen: cells of character and
 * attribute pairs, the hardware cursor and two font slots (the default PC
 * font and one loaded user font). Everything lives in memory; with a
 * display, textscreen_present draws the cells into the window with the
 * current 8x16 font whenever text mode is shown and something changed.
 *
 * Callers: the text-mode toolkit (tui.cpp) and the host video's switch
 * between text and graphics; platform_poll presents the screen. All on the
 * emulation thread. */
#include "host/platform/textscreen.h"

#include "host/platform/platform.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

static BYTE ts_cells[TEXTSCREEN_COLS * TEXTSCREEN_MAX_ROWS * 2]; /* character, attribute */
static int ts_rows = 25;                                         /* 25 or 43 */
static int ts_cursor_x = 0, ts_cursor_y = 0;                     /* 0-based cell */
static int ts_cursor_shape = TEXTSCREEN_CURSOR_NORMAL;
static int ts_shown = 0;   /* text mode on the display */
static int ts_dirty = 1;   /* changed since the last drawing */
static int ts_font_slot = 0; /* 0 default, 1 user font */
static BYTE ts_default_font[TEXTSCREEN_FONT_SIZE];
static BYTE ts_user_font[TEXTSCREEN_FONT_SIZE];
static int ts_default_font_built = 0;
static BITMAP *ts_bitmap = nullptr; /* drawing buffer in the screen's depth */

/* The 16 colours of the PC's text attribute (the CGA/VGA default palette). */
static const int ts_rgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

/* ------------------------------------------------------------------------
 * Default font */

/* Line-drawing characters 179-218 of the PC character set: the weight of
   the stroke towards up, down, left and right (0 none, 1 single, 2 double). */
static const BYTE ts_box[40][4] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1},
    {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1},
    {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1}};

static void ts_set_pixel(BYTE *glyph, int x, int y)
{
    if (x >= 0 && x < 8 && y >= 0 && y < 16)
        glyph[y] |= (BYTE)(0x80 >> x);
}

/* Draws one line-drawing glyph: single strokes on column 3 / row 7,
   double strokes on columns 2 and 5 / rows 6 and 9. */
static void ts_draw_box(BYTE *glyph, const BYTE *w)
{
    for (int y = 0; y < 16; y++)
        glyph[y] = 0;
    auto vline = [&](int weight, int y0, int y1) {
        if (weight == 1)
            for (int y = y0; y <= y1; y++)
                ts_set_pixel(glyph, 3, y);
        else if (weight == 2)
            for (int y = y0; y <= y1; y++) {
                ts_set_pixel(glyph, 2, y);
                ts_set_pixel(glyph, 5, y);
            }
    };
    auto hline = [&](int weight, int x0, int x1) {
        if (weight == 1)
            for (int x = x0; x <= x1; x++)
                ts_set_pixel(glyph, x, 7);
        else if (weight == 2)
            for (int x = x0; x <= x1; x++) {
                ts_set_pixel(glyph, x, 6);
                ts_set_pixel(glyph, x, 9);
            }
    };
    vline(w[0], 0, w[2] == 2 || w[3] == 2 ? 9 : 7);
    vline(w[1], w[2] == 2 || w[3] == 2 ? 6 : 7, 15);
    hline(w[2], 0, w[0] == 2 || w[1] == 2 ? 5 : 3);
    hline(w[3], w[0] == 2 || w[1] == 2 ? 2 : 3, 7);
}

/* The default font: the display library's 8x8 shapes for the printable
   characters, each row drawn twice, and drawn line and block characters. */
static void ts_build_default_font(void)
{
    memset(ts_default_font, 0, sizeof ts_default_font);
    if (system_driver != nullptr && font != nullptr) {
        BITMAP *glyph = create_bitmap_ex(8, 8, 8);
        if (glyph != nullptr) {
            for (int c = 32; c < 127; c++) {
                clear_to_color(glyph, 0);
                char text[2] = {(char)c, 0};
                textout_ex(glyph, font, text, 0, 0, 1, 0);
                for (int y = 0; y < 8; y++) {
                    BYTE row = 0;
                    for (int x = 0; x < 8; x++)
                        if (getpixel(glyph, x, y))
                            row |= (BYTE)(0x80 >> x);
                    ts_default_font[c * 16 + 2 * y] = row;
                    ts_default_font[c * 16 + 2 * y + 1] = row;
                }
            }
            destroy_bitmap(glyph);
        }
    }
    for (int c = 179; c <= 218; c++)
        ts_draw_box(ts_default_font + c * 16, ts_box[c - 179]);
    for (int y = 0; y < 16; y++) {
        ts_default_font[176 * 16 + y] = (y & 1) ? 0x22 : 0x88;     /* light shade */
        ts_default_font[177 * 16 + y] = (y & 1) ? 0x55 : 0xAA;     /* medium shade */
        ts_default_font[178 * 16 + y] = (y & 1) ? 0xDD : 0x77;     /* dark shade */
        ts_default_font[219 * 16 + y] = 0xFF;                      /* full block */
        ts_default_font[220 * 16 + y] = y >= 8 ? 0xFF : 0x00;      /* lower half */
        ts_default_font[221 * 16 + y] = 0xF0;                      /* left half */
        ts_default_font[222 * 16 + y] = 0x0F;                      /* right half */
        ts_default_font[223 * 16 + y] = y < 8 ? 0xFF : 0x00;       /* upper half */
        ts_default_font[254 * 16 + y] = (y >= 4 && y < 12) ? 0x3C : 0x00; /* small square */
    }
    ts_default_font_built = 1;
}

/* ------------------------------------------------------------------------
 * Mode and cells */

void textscreen_set_mode(int rows)
{
    ts_rows = rows == 43 ? 43 : 25;
    for (int i = 0; i < TEXTSCREEN_COLS * TEXTSCREEN_MAX_ROWS; i++) {
        ts_cells[2 * i] = ' ';
        ts_cells[2 * i + 1] = 0x07;
    }
    ts_cursor_x = ts_cursor_y = 0;
    ts_cursor_shape = TEXTSCREEN_CURSOR_NORMAL;
    ts_font_slot = 0;
    ts_dirty = 1;
}

int textscreen_cols(void)
{
    return TEXTSCREEN_COLS;
}

int textscreen_rows(void)
{
    return ts_rows;
}

BYTE *textscreen_memory(void)
{
    return ts_cells;
}

void textscreen_touch(void)
{
    ts_dirty = 1;
}

static int ts_inside(int x, int y)
{
    return x >= 0 && x < TEXTSCREEN_COLS && y >= 0 && y < ts_rows;
}

void textscreen_put(int x, int y, BYTE character, BYTE attribute)
{
    if (!ts_inside(x, y))
        return;
    ts_cells[(x + y * TEXTSCREEN_COLS) * 2] = character;
    ts_cells[(x + y * TEXTSCREEN_COLS) * 2 + 1] = attribute;
    ts_dirty = 1;
}

BYTE textscreen_char_at(int x, int y)
{
    return ts_inside(x, y) ? ts_cells[(x + y * TEXTSCREEN_COLS) * 2] : 0;
}

BYTE textscreen_attr_at(int x, int y)
{
    return ts_inside(x, y) ? ts_cells[(x + y * TEXTSCREEN_COLS) * 2 + 1] : 0;
}

const char *textscreen_read_row(int x, int y, int count, char *buffer)
{
    int n = 0;
    for (int i = 0; i < count; i++) {
        BYTE c = textscreen_char_at(x + i, y);
        buffer[n++] = c != 0 ? (char)c : ' ';
    }
    buffer[n] = '\0';
    return buffer;
}

/* ------------------------------------------------------------------------
 * Cursor and fonts */

void textscreen_set_cursor(int x, int y)
{
    ts_cursor_x = x;
    ts_cursor_y = y;
    ts_dirty = 1;
}

void textscreen_get_cursor(int *x, int *y)
{
    *x = ts_cursor_x;
    *y = ts_cursor_y;
}

void textscreen_set_cursor_shape(int shape)
{
    ts_cursor_shape = shape;
    ts_dirty = 1;
}

int textscreen_cursor_shape(void)
{
    return ts_cursor_shape;
}

void textscreen_load_user_font(const BYTE *bitmap)
{
    memcpy(ts_user_font, bitmap, TEXTSCREEN_FONT_SIZE);
    ts_font_slot = 1;
    ts_dirty = 1;
}

int textscreen_current_font(void)
{
    return ts_font_slot;
}

const BYTE *textscreen_font(int slot)
{
    if (slot == 1)
        return ts_user_font;
    if (!ts_default_font_built)
        ts_build_default_font();
    return ts_default_font;
}

void textscreen_show(int shown)
{
    ts_shown = shown != 0;
    ts_dirty = 1;
    if (!ts_shown && ts_bitmap != nullptr) {
        destroy_bitmap(ts_bitmap);
        ts_bitmap = nullptr;
    }
}

int textscreen_is_shown(void)
{
    return ts_shown;
}

/* ------------------------------------------------------------------------
 * Drawing into the window */

int textscreen_render(DWORD *pixels)
{
    int cell_h = ts_rows == 43 ? 8 : 16; /* 43 lines take every other font row */
    int width = TEXTSCREEN_COLS * 8;
    DWORD colour[16];
    for (int i = 0; i < 16; i++)
        colour[i] = (DWORD)ts_rgb[i][0] << 16 | (DWORD)ts_rgb[i][1] << 8 | (DWORD)ts_rgb[i][2];
    const BYTE *f = textscreen_font(ts_font_slot);
    for (int cy = 0; cy < ts_rows; cy++) {
        for (int cx = 0; cx < TEXTSCREEN_COLS; cx++) {
            BYTE ch = ts_cells[(cx + cy * TEXTSCREEN_COLS) * 2];
            BYTE attr = ts_cells[(cx + cy * TEXTSCREEN_COLS) * 2 + 1];
            DWORD fg = colour[attr & 0x0F], bg = colour[(attr >> 4) & 0x07];
            for (int row = 0; row < cell_h; row++) {
                BYTE bits = f[ch * 16 + (cell_h == 8 ? row * 2 : row)];
                int cursor_row = cx == ts_cursor_x && cy == ts_cursor_y &&
                                 (ts_cursor_shape == TEXTSCREEN_CURSOR_SOLID ||
                                  (ts_cursor_shape == TEXTSCREEN_CURSOR_NORMAL && row >= cell_h - 2));
                if (cursor_row)
                    bits = 0xFF;
                DWORD *line = pixels + (size_t)(cy * cell_h + row) * width + cx * 8;
                for (int px = 0; px < 8; px++)
                    line[px] = (bits & (0x80 >> px)) ? fg : bg;
            }
        }
    }
    return ts_rows * cell_h;
}

void textscreen_present(void)
{
    if (!ts_shown || !ts_dirty || platform_is_headless() || system_driver == nullptr)
        return;
    int cell_h = ts_rows == 43 ? 8 : 16; /* 43 lines take every other font row */
    int width = TEXTSCREEN_COLS * 8, height = ts_rows * cell_h;
    if (screen == nullptr || SCREEN_W < width || SCREEN_H < height) {
        int depth = desktop_color_depth();
        set_color_depth(depth > 8 ? depth : 32);
        if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 400, 0, 0) != 0)
            return;
    }
    if (ts_bitmap == nullptr || ts_bitmap->w != width || ts_bitmap->h != height ||
        bitmap_color_depth(ts_bitmap) != bitmap_color_depth(screen)) {
        if (ts_bitmap != nullptr)
            destroy_bitmap(ts_bitmap);
        ts_bitmap = create_bitmap(width, height);
        if (ts_bitmap == nullptr)
            return;
    }
    static DWORD pixels[TEXTSCREEN_COLS * 8 * TEXTSCREEN_MAX_ROWS * 16];
    textscreen_render(pixels);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            DWORD p = pixels[y * width + x];
            putpixel(ts_bitmap, x, y, makecol((int)(p >> 16), (int)(p >> 8) & 0xFF, (int)p & 0xFF));
        }
    blit(ts_bitmap, screen, 0, 0, 0, 0, width, height);
    ts_dirty = 0;
}
