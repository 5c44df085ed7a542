/* statusbar.h - the status bar over the top of the emulated screen: speed,
 * frame rate and warp, the datasette and drives 8 and 9, drawn into a
 * bitmap of 320 x 12 and copied to the screen. See statusbar.cpp. */
#ifndef ZEMU_HOST_STATUSBAR_H
#define ZEMU_HOST_STATUSBAR_H

#include "framework/types.h"

/* Size of the bar; the canvas keeps this many lines at the top free of the
   picture while the bar is shown. */
#define STATUSBAR_WIDTH 320
#define STATUSBAR_HEIGHT 12
/* Colours of the bar (statusbar_color). */
#define STATUSBAR_COLOR_COUNT 8
/* Surfaces the bar can be copied to at once (two pages at most). */
#define STATUSBAR_MAX_TARGETS 2

/* A surface the bar is copied to: on this host the platform screen. */
typedef struct statusbar_target_s {
    int depth; /* bits per pixel, in the platform screen's formats: 8 (palette indexes), 16, 24, 32
                */
    /* Copies the area (x, y, w, h) of a buffer to the same place of the
       surface. The buffer is at the surface's depth, pitch bytes a line,
       and its row r, column c is the surface's (it holds only the bar's
       top rows). */
    void (*update)(const BYTE *buffer, int pitch, int x, int y, int w, int h);
} statusbar_target_t;

/* ------------------------------------------------------------------------ */
/* Life cycle */
/* Creates the bar and the blank bitmap, both cleared to pixel value 0.
   0, or -1 when they cannot be made (the bar is then never drawn). */
int statusbar_create(void);
void statusbar_destroy(void);

/* ------------------------------------------------------------------------ */
/* Showing */
/* "ShowStatusbar", with 2 (automatic) replaced by whether the mode leaves
   room for the bar: 1 while the bar is on the screen, else 0. */
int statusbar_is_shown(void);
/* In graphics mode, with the bar shown: copies it to every target,
   centred, at the top. */
void statusbar_blit(void);
/* In graphics mode: copies the blank bitmap over the bar and has the video
   chip redraw the whole screen, so that the picture comes back. */
void statusbar_hide(void);
/* In graphics mode: clears the top lines of every target over the whole
   screen width. */
void statusbar_erase(void);

/* ------------------------------------------------------------------------ */
/* The mode set */
void statusbar_reset_targets(void);
/* The target must stay valid until the next statusbar_reset_targets. */
void statusbar_add_target(const statusbar_target_t *target);
void statusbar_set_screen_width(int width);
/* Lines the mode leaves free at the top for the bar in automatic mode. */
void statusbar_set_auto_room(int free_lines);
/* Places the colours from palette slot first_slot on into the host palette
   (256 entries of 6-bit red, green, blue, filler), which the caller then
   loads into the hardware palette. A colour past slot 255 takes the
   nearest entry of the palette. The bar is redrawn when its pixel values
   moved. */
void statusbar_set_colors(int first_slot, BYTE palette[256][4]);
/* The pixel value of colour n (0 to 7). */
int statusbar_color(int n);

/* ------------------------------------------------------------------------ */
/* Widgets (each draws, then copies the bar; nothing without a bar) */
/* Speed in percent and frames per second, as measured; warp mark. Called
   by frame timing once per measured window. */
void statusbar_show_speed(float speed, float frame_rate, int warp);
/* The datasette from ui_status: cleared while no tape is present. */
void statusbar_draw_tape(void);
/* Drive 0 or 1 (unit 8 or 9) from ui_status: cleared while its bit of the
   drive mask is clear. */
void statusbar_draw_drive(int drive);

#endif
