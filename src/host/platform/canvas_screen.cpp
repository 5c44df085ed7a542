/* canvas_screen.cpp - the graphics screen of the platform layer, used by
 * the host video modes (host/video.cpp).
 *
 * Both back ends keep the screen's contents in a frame store in memory, in
 * the mode's own depth and pixel format. Headless (console mode, no
 * display, tests) that store is the screen. With a display the graphics
 * library opens a window of the mode's size plus a margin in the border
 * colour, at the desktop's depth: each update converts the changed area
 * from the store into a 32-bit bitmap, row by row through tables of the
 * window's pixel values built when the mode or the palette is set, and
 * blits it (the library converts to the desktop's depth if it differs). */
#include "host/platform/canvas_screen.h"

#include "host/platform/platform.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/* ------------------------------------------------------------------------
 * State */

static int screen_open = 0;              /* a mode is set */
static int screen_width = 0;             /* mode size */
static int screen_height = 0;
static int screen_depth = 0;             /* 8, 16, 24 or 32 */
static int screen_pitch = 0;             /* bytes per line of the store */
static std::vector<BYTE> screen_store;   /* the picture in the mode's format */
static BYTE screen_palette[256][4];      /* hardware palette, 6-bit */
static BYTE screen_border[3];            /* border colour, 8-bit */
static std::string screen_title;         /* window title */

static int window_open = 0;              /* the library's window exists */
static BITMAP *window_bitmap = nullptr;  /* 32-bit conversion bitmap */

/* The window's 32-bit pixel values: of each palette index (8-bit modes),
   of each value of a colour component at the 8-bit scale (24 and 32 bits;
   the fields are disjoint, so a pixel is the OR of its three), and of the
   low and the high byte of a 5:6:5 pixel (each holds whole bits of the
   expanded components, green split between the two). */
static uint32_t window_palette[256];
static uint32_t window_red[256], window_green[256], window_blue[256];
static uint32_t window_rgb16_low[256], window_rgb16_high[256];
static int window_plain32 = 0;           /* the window's format is 0x00RRGGBB */
static int window_stale = 0;             /* the window does not show the store yet */

/* ------------------------------------------------------------------------
 * Pixel formats */

BYTE canvas_screen_vga_to_8bit(BYTE value)
{
    value &= 0x3f;
    return (BYTE)((value << 2) | (value >> 4));
}

DWORD canvas_screen_color(int depth, BYTE red, BYTE green, BYTE blue)
{
    switch (depth) {
    case 16:
        return ((DWORD)(red >> 3) << 11) | ((DWORD)(green >> 2) << 5) | (DWORD)(blue >> 3);
    case 24:
    case 32:
        return ((DWORD)red << 16) | ((DWORD)green << 8) | (DWORD)blue;
    default:
        return 0;
    }
}

/* The colour of a stored pixel. */
static void screen_decode(const BYTE *p, BYTE *red, BYTE *green, BYTE *blue)
{
    DWORD v;
    switch (screen_depth) {
    case 8:
        *red = canvas_screen_vga_to_8bit(screen_palette[*p][0]);
        *green = canvas_screen_vga_to_8bit(screen_palette[*p][1]);
        *blue = canvas_screen_vga_to_8bit(screen_palette[*p][2]);
        return;
    case 16:
        v = (DWORD)p[0] | ((DWORD)p[1] << 8);
        *red = (BYTE)(((v >> 11) & 0x1f) << 3 | ((v >> 13) & 7));
        *green = (BYTE)(((v >> 5) & 0x3f) << 2 | ((v >> 9) & 3));
        *blue = (BYTE)((v & 0x1f) << 3 | ((v >> 2) & 7));
        return;
    default: /* 24 and 32: blue, green, red in the low three bytes */
        *blue = p[0];
        *green = p[1];
        *red = p[2];
        return;
    }
}

/* ------------------------------------------------------------------------
 * The window */

static void window_draw_border(void)
{
    if (!window_open)
        return;
    int c = makecol(screen_border[0], screen_border[1], screen_border[2]);
    int w = screen_width + 2 * CANVAS_SCREEN_MARGIN, h = screen_height + 2 * CANVAS_SCREEN_MARGIN;
    rectfill(screen, 0, 0, w - 1, CANVAS_SCREEN_MARGIN - 1, c);
    rectfill(screen, 0, h - CANVAS_SCREEN_MARGIN, w - 1, h - 1, c);
    rectfill(screen, 0, 0, CANVAS_SCREEN_MARGIN - 1, h - 1, c);
    rectfill(screen, w - CANVAS_SCREEN_MARGIN, 0, w - 1, h - 1, c);
}

/* The 8-bit scale of a 5-bit component. */
static uint32_t window_expand5(unsigned int v)
{
    return (v << 3) | (v >> 2);
}

/* The component tables; after each mode set (the library fixes its pixel
   format with the mode). */
static void window_build_tables(void)
{
    for (unsigned int i = 0; i < 256; i++) {
        window_red[i] = (uint32_t)makecol32((int)i, 0, 0);
        window_green[i] = (uint32_t)makecol32(0, (int)i, 0);
        window_blue[i] = (uint32_t)makecol32(0, 0, (int)i);
    }
    for (unsigned int i = 0; i < 256; i++) {
        /* Low byte: green bits 2-0 of six, blue; high byte: red, green
           bits 5-3 (their expansion's low bits come from these too). */
        unsigned int g_low = (i >> 5) << 2, g_high = ((i & 7) << 5) | ((i & 7) >> 1);
        window_rgb16_low[i] = window_green[g_low] | window_blue[window_expand5(i & 0x1f)];
        window_rgb16_high[i] = window_red[window_expand5(i >> 3)] | window_green[g_high];
    }
    window_plain32 = window_red[0x12] == 0x120000 && window_green[0x34] == 0x3400 && window_blue[0x56] == 0x56;
}

static void window_build_palette(void)
{
    for (int i = 0; i < 256; i++)
        window_palette[i] = window_red[canvas_screen_vga_to_8bit(screen_palette[i][0])] |
                            window_green[canvas_screen_vga_to_8bit(screen_palette[i][1])] |
                            window_blue[canvas_screen_vga_to_8bit(screen_palette[i][2])];
}

/* Converts the area from the store and shows it: one loop per depth over
   whole rows, a table look-up per pixel. */
static void window_show(int x, int y, int w, int h)
{
    if (!window_open || w <= 0 || h <= 0)
        return;
    size_t bpp = (size_t)(screen_depth + 7) / 8;
    const BYTE *src = screen_store.data() + (size_t)y * screen_pitch + (size_t)x * bpp;
    for (int row = y; row < y + h; row++, src += screen_pitch) {
        uint32_t *dst = (uint32_t *)window_bitmap->line[row] + x;
        const BYTE *p = src;
        switch (screen_depth) {
        case 8:
            for (int i = 0; i < w; i++)
                dst[i] = window_palette[p[i]];
            break;
        case 16:
            for (int i = 0; i < w; i++, p += 2)
                dst[i] = window_rgb16_low[p[0]] | window_rgb16_high[p[1]];
            break;
        case 24:
            for (int i = 0; i < w; i++, p += 3)
                dst[i] = window_red[p[2]] | window_green[p[1]] | window_blue[p[0]];
            break;
        default: /* 32: 0x00RRGGBB, little-endian */
            if (window_plain32) {
                memcpy(dst, p, (size_t)w * 4);
                break;
            }
            for (int i = 0; i < w; i++, p += 4)
                dst[i] = window_red[p[2]] | window_green[p[1]] | window_blue[p[0]];
            break;
        }
    }
    blit(window_bitmap, screen, x, y, x + CANVAS_SCREEN_MARGIN, y + CANVAS_SCREEN_MARGIN, w, h);
}

static void window_close(void)
{
    if (window_bitmap != nullptr)
        destroy_bitmap(window_bitmap);
    window_bitmap = nullptr;
    if (window_open)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    window_open = 0;
}

static int window_open_mode(void)
{
    window_close();
    int desktop = desktop_color_depth();
    set_color_depth(desktop > 0 ? desktop : 32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, screen_width + 2 * CANVAS_SCREEN_MARGIN,
                     screen_height + 2 * CANVAS_SCREEN_MARGIN, 0, 0) != 0)
        return -1;
    window_bitmap = create_bitmap_ex(32, screen_width, screen_height);
    if (window_bitmap == nullptr) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        return -1;
    }
    window_build_tables();
    window_build_palette();
    window_open = 1;
    window_stale = 1;
    if (!screen_title.empty())
        set_window_title(screen_title.c_str());
    clear_to_color(screen, makecol(0, 0, 0));
    return 0;
}

/* ------------------------------------------------------------------------
 * Interface */

int canvas_screen_open(int width, int height, int depth)
{
    if (width <= 0 || height <= 0 || (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return -1;
    screen_width = width;
    screen_height = height;
    screen_depth = depth;
    screen_pitch = width * ((depth + 7) / 8);
    screen_store.assign((size_t)screen_pitch * height, 0);
    if (!platform_is_headless() && window_open_mode() < 0) {
        screen_open = 0;
        return -1;
    }
    screen_open = 1;
    return 0;
}

void canvas_screen_close(void)
{
    window_close();
    screen_open = 0;
    screen_store.clear();
}

int canvas_screen_is_open(void)
{
    return screen_open;
}

void canvas_screen_set_title(const char *title)
{
    screen_title = title ? title : "";
    if (window_open)
        set_window_title(screen_title.c_str());
}

const char *canvas_screen_title(void)
{
    return screen_title.c_str();
}

void canvas_screen_set_palette(const BYTE palette[256][4])
{
    memcpy(screen_palette, palette, sizeof screen_palette);
    if (window_open)
        window_build_palette();
    if (screen_open && screen_depth == 8)
        window_show(0, 0, screen_width, screen_height);
}

void canvas_screen_set_border(BYTE red, BYTE green, BYTE blue)
{
    if (screen_border[0] == red && screen_border[1] == green && screen_border[2] == blue)
        return;
    screen_border[0] = red;
    screen_border[1] = green;
    screen_border[2] = blue;
    window_draw_border();
}

void canvas_screen_update(const BYTE *buffer, int pitch, int x, int y, int w, int h)
{
    if (!screen_open || buffer == nullptr)
        return;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x >= screen_width || y >= screen_height || w <= 0 || h <= 0)
        return;
    if (w > screen_width - x)
        w = screen_width - x;
    if (h > screen_height - y)
        h = screen_height - y;
    /* Only the rows that differ from the store are taken and shown: without
       the line cache the renderers hand over the whole picture every frame,
       most of it unchanged. */
    size_t bpp = (size_t)(screen_depth + 7) / 8, len = (size_t)w * bpp;
    int first = -1, last = -1;
    for (int row = y; row < y + h; row++) {
        BYTE *to = screen_store.data() + (size_t)row * screen_pitch + (size_t)x * bpp;
        const BYTE *from = buffer + (size_t)row * pitch + (size_t)x * bpp;
        if (memcmp(to, from, len) == 0)
            continue;
        memcpy(to, from, len);
        if (first < 0)
            first = row;
        last = row;
    }
    if (window_stale) {
        window_stale = 0;
        window_show(0, 0, screen_width, screen_height);
    } else if (first >= 0) {
        window_show(x, first, w, last - first + 1);
    }
}

void canvas_screen_clear(void)
{
    if (!screen_open)
        return;
    std::fill(screen_store.begin(), screen_store.end(), 0);
    window_show(0, 0, screen_width, screen_height);
    window_draw_border();
}

int canvas_screen_read_rgb(int x, int y, BYTE *red, BYTE *green, BYTE *blue)
{
    if (!screen_open || x < 0 || y < 0 || x >= screen_width || y >= screen_height)
        return -1;
    int bpp = (screen_depth + 7) / 8;
    screen_decode(screen_store.data() + (size_t)y * screen_pitch + (size_t)x * bpp, red, green, blue);
    return 0;
}

const BYTE *canvas_screen_frame(int *width, int *height, int *depth, int *pitch)
{
    if (!screen_open)
        return nullptr;
    if (width)
        *width = screen_width;
    if (height)
        *height = screen_height;
    if (depth)
        *depth = screen_depth;
    if (pitch)
        *pitch = screen_pitch;
    return screen_store.data();
}
