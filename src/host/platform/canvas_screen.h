/* canvas_screen.h - the platform layer's graphics screen under the host
 * video modes: a window through the graphics library on X11, or, headless,
 * a frame store in memory that tests read back. See canvas_screen.cpp.
 *
 * Pixels handed in are in this layer's fixed formats: 8 bits an index into
 * the hardware palette (256 entries of 6-bit red, green, blue as on the
 * VGA), 16 bits RGB 5:6:5, 24 bits three bytes blue, green, red, 32 bits
 * 0x00RRGGBB. */
#ifndef ZEMU_CANVAS_SCREEN_H
#define ZEMU_CANVAS_SCREEN_H

#include "framework/types.h"

/* Margin around the picture in the window, drawn in the border colour. */
#define CANVAS_SCREEN_MARGIN 8

/* Sets a graphics mode of width x height at depth bits (8, 16, 24, 32);
   the screen starts black. 0, or -1 when the mode cannot be set. */
int canvas_screen_open(int width, int height, int depth);
void canvas_screen_close(void);
/* 1 while a mode is set. */
int canvas_screen_is_open(void);

void canvas_screen_set_title(const char *title);
const char *canvas_screen_title(void);

/* The pixel value of a colour at a depth above 8 bits. */
DWORD canvas_screen_color(int depth, BYTE red, BYTE green, BYTE blue);

/* Loads 256 hardware palette entries {red, green, blue, filler}, 6-bit. */
void canvas_screen_set_palette(const BYTE palette[256][4]);
/* A 6-bit palette value on the 8-bit scale. */
BYTE canvas_screen_vga_to_8bit(BYTE value);

/* The border colour of the window margin, 8-bit components. */
void canvas_screen_set_border(BYTE red, BYTE green, BYTE blue);

/* Copies the area (x, y, w, h) of a buffer of the mode's size and depth
   (pitch bytes per line) to the same place of the screen; clipped to it. */
void canvas_screen_update(const BYTE *buffer, int pitch, int x, int y, int w, int h);

/* Clears the screen to black. */
void canvas_screen_clear(void);

/* The colour shown at (x, y) of the picture: 0, or -1 outside the mode or
   without one. Reads the frame store (headless) or the window's memory. */
int canvas_screen_read_rgb(int x, int y, BYTE *red, BYTE *green, BYTE *blue);

/* The headless frame store: mode size, depth, pitch; NULL when none. */
const BYTE *canvas_screen_frame(int *width, int *height, int *depth, int *pitch);

#endif
