/* statusbar.cpp - the status bar: a strip of 320 x 12 pixels over the top
 * of the emulated screen, centred, showing from left to right the measured
 * speed and frame rate with a warp mark, the datasette (motor, button,
 * counter) and the LEDs and head positions of drives 8 and 9.
 *
 * The widgets draw into a memory bitmap of 8 bits per pixel whenever their
 * values change (the graphics library's memory bitmaps and 8x8 font work
 * headless too, so both back ends draw the same pixels); the bitmap is then
 * copied to the targets the mode set gave, converted through the hardware
 * palette at depths above 8 bits. That is why the bar's colours live in
 * palette slots: after the machine's colours at 8 bits, from slot 0 above.
 * Whether the bar shows follows "ShowStatusbar": 0 never, 1 always, 2 when
 * the mode leaves 12 free lines at the top (modes taller than 200 lines);
 * the canvas keeps those lines free of the picture meanwhile.
 *
 * Callers: the user interface's start-up and exit, its status hooks and the
 * "ShowStatusbar" setter (ui.cpp, also reached by Alt+F5), the host video's
 * mode set and palette load (video.cpp), frame timing (the speed, once per
 * measured window). The widget calls come from the frame step: they
 * allocate nothing. */
#include "host/statusbar.h"

#include "host/platform/canvas_screen.h"
#include "host/ui.h"
#include "host/video.h"
#include "video/raster.h"

#include <allegro.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

/* ------------------------------------------------------------------------
 * State */

/* The colours, by use. */
enum {
    STATUSBAR_COLOR_SYMBOL = 0,    /* datasette control symbols */
    STATUSBAR_COLOR_TEXT = 1,      /* speed, frame rate, warp mark, track, tape counter */
    STATUSBAR_COLOR_MOTOR_OFF = 2, /* datasette motor box, motor off */
    STATUSBAR_COLOR_LED_OFF = 3,   /* drive LED off */
    STATUSBAR_COLOR_LABEL = 4,     /* unit number, tape label "T" */
    STATUSBAR_COLOR_MOTOR_ON = 5,  /* datasette motor box, motor running */
    STATUSBAR_COLOR_RED = 6,       /* LED on of drives with a red LED; record mark */
    STATUSBAR_COLOR_GREEN = 7,     /* LED on of drives with a green LED */
};

/* The widgets, each a sub-rectangle of the bar with its own origin. */
enum {
    STATUSBAR_WIDGET_SPEED,
    STATUSBAR_WIDGET_TAPE,
    STATUSBAR_WIDGET_DRIVE0,
    STATUSBAR_WIDGET_DRIVE1,
    STATUSBAR_WIDGET_COUNT
};

typedef struct statusbar_rect_s {
    int x, y, w, h; /* inside the bar */
} statusbar_rect_t;

static const statusbar_rect_t statusbar_widget_rects[STATUSBAR_WIDGET_COUNT] = {
    {2, 2, 96, 8},   /* speed */
    {112, 2, 54, 8}, /* tape */
    {180, 2, 60, 8}, /* drive 0 (unit 8) */
    {250, 2, 60, 8}, /* drive 1 (unit 9): 70 further */
};

typedef struct statusbar_color_s {
    BYTE red, green, blue; /* 6-bit VGA units */
    int pixel;             /* pixel value in the bar */
} statusbar_color_t;

typedef struct statusbar_state_s {
    BITMAP *bar;                             /* 320 x 12, 8 bits: the widgets draw here */
    BITMAP *blank;                           /* 320 x 12, 8 bits, all 0: hides the bar */
    BITMAP *widgets[STATUSBAR_WIDGET_COUNT]; /* sub-bitmaps of the bar */
    const statusbar_target_t *targets[STATUSBAR_MAX_TARGETS]; /* the bar is copied to these */
    int target_count;
    int screen_width; /* of the mode, for centring */
    int auto_room;    /* the mode leaves room for the bar */
    /* Until the first palette load the colours sit where they go after
       the 16 colours of the machine at 8 bits. */
    statusbar_color_t colors[STATUSBAR_COLOR_COUNT] = {
        {0, 0, 0, 16},    /* control symbols */
        {55, 55, 55, 17}, /* texts */
        {31, 31, 31, 18}, /* motor off */
        {15, 15, 15, 19}, /* LED off */
        {10, 10, 50, 20}, /* unit number, "T" */
        {63, 63, 0, 21},  /* motor on */
        {63, 0, 0, 22},   /* red LED on, record mark */
        {0, 63, 0, 23},   /* green LED on */
    };
    BYTE palette[256][3];    /* hardware palette as last placed, 6-bit */
    float speed, frame_rate; /* last measured, percent and frames per second */
    int warp;                /* warp mark wanted */
    int speed_shown;         /* the speed widget was drawn once */
} statusbar_state_t;

static statusbar_state_t sb;

/* The top lines of a target at its depth, the bar placed in them: what the
   targets are updated from. Sized at the mode set. */
static std::vector<BYTE> statusbar_strip;

/* ------------------------------------------------------------------------
 * Copying to the targets */

/* The bar's pixel value at a target's depth, through the hardware palette. */
static DWORD statusbar_convert(int depth, BYTE value)
{
    const BYTE *p = sb.palette[value];
    return canvas_screen_color(depth, canvas_screen_vga_to_8bit(p[0]),
                               canvas_screen_vga_to_8bit(p[1]), canvas_screen_vga_to_8bit(p[2]));
}

/* The strip's line pitch for a target; 0 when the strip cannot hold it
   (no mode set yet). */
static size_t statusbar_strip_pitch(const statusbar_target_t *target)
{
    size_t pitch = (size_t)sb.screen_width * (size_t)((target->depth + 7) / 8);
    return pitch * STATUSBAR_HEIGHT <= statusbar_strip.size() ? pitch : 0;
}

/* Copies a bitmap of the bar's size to every target, centred at the top
   and clipped to the screen. */
static void statusbar_copy(BITMAP *source)
{
    int x = (sb.screen_width - STATUSBAR_WIDTH) / 2, sx = 0, w = STATUSBAR_WIDTH;
    if (x < 0) {
        sx = -x;
        w += x;
        x = 0;
    }
    if (w > sb.screen_width - x)
        w = sb.screen_width - x;
    if (w <= 0)
        return;
    for (int t = 0; t < sb.target_count; t++) {
        const statusbar_target_t *target = sb.targets[t];
        size_t pitch = statusbar_strip_pitch(target);
        if (pitch == 0)
            continue;
        int bpp = (target->depth + 7) / 8;
        for (int row = 0; row < STATUSBAR_HEIGHT; row++) {
            const BYTE *src = source->line[row] + sx;
            BYTE *dst = statusbar_strip.data() + (size_t)row * pitch + (size_t)x * bpp;
            if (bpp == 1) {
                memcpy(dst, src, (size_t)w);
                continue;
            }
            for (int col = 0; col < w; col++, dst += bpp) {
                DWORD v = statusbar_convert(target->depth, src[col]);
                for (int b = 0; b < bpp; b++)
                    dst[b] = (BYTE)(v >> (8 * b));
            }
        }
        target->update(statusbar_strip.data(), (int)pitch, x, 0, w, STATUSBAR_HEIGHT);
    }
}

/* ------------------------------------------------------------------------
 * Showing and hiding */

int statusbar_is_shown(void)
{
    if (ui_status.show_statusbar == 2)
        return sb.auto_room;
    return ui_status.show_statusbar != 0;
}

void statusbar_blit(void)
{
    if (host_video_in_graphics() && statusbar_is_shown() && sb.bar != nullptr)
        statusbar_copy(sb.bar);
}

void statusbar_hide(void)
{
    if (!host_video_in_graphics())
        return;
    if (sb.blank != nullptr)
        statusbar_copy(sb.blank);
    /* The picture under the bar comes back with the next frame. */
    raster_mode_change();
}

void statusbar_erase(void)
{
    if (!host_video_in_graphics())
        return;
    for (int t = 0; t < sb.target_count; t++) {
        size_t pitch = statusbar_strip_pitch(sb.targets[t]);
        if (pitch == 0)
            continue;
        memset(statusbar_strip.data(), 0, pitch * STATUSBAR_HEIGHT);
        sb.targets[t]->update(statusbar_strip.data(), (int)pitch, 0, 0, sb.screen_width,
                              STATUSBAR_HEIGHT);
    }
}

/* ------------------------------------------------------------------------
 * The mode set */

void statusbar_reset_targets(void)
{
    sb.target_count = 0;
}

void statusbar_add_target(const statusbar_target_t *target)
{
    if (target != nullptr && sb.target_count < STATUSBAR_MAX_TARGETS)
        sb.targets[sb.target_count++] = target;
}

void statusbar_set_screen_width(int width)
{
    sb.screen_width = width > 0 ? width : 0;
    /* Room for the top lines at the deepest pixel format. */
    size_t size = (size_t)sb.screen_width * 4 * STATUSBAR_HEIGHT;
    if (statusbar_strip.size() < size)
        statusbar_strip.resize(size);
}

void statusbar_set_auto_room(int free_lines)
{
    sb.auto_room = free_lines >= STATUSBAR_HEIGHT;
}

/* ------------------------------------------------------------------------
 * Widgets */

/* A measured or reported value as a whole number the widgets can print:
   truncated, NaN as 0 and wild values kept to six digits, so that the
   conversion is always defined. */
static int statusbar_whole(double value)
{
    if (!(value == value))
        return 0;
    if (value > 999999.0)
        return 999999;
    if (value < -999999.0)
        return -999999;
    return (int)value;
}

static int statusbar_rounded(double value)
{
    return statusbar_whole(std::floor(value + 0.5));
}

static int statusbar_pixel(int color)
{
    return sb.colors[color].pixel;
}

/* Text in the library's 8x8 font, drawn opaque on pixel value 0. */
static void statusbar_text(BITMAP *widget, int x, int color, const char *text)
{
    textout_ex(widget, font, text, x, 0, statusbar_pixel(color), 0);
}

/* Every widget is cleared before it is drawn: a longer text drawn before
   (a speed of five digits in warp) must not leave pixels beside a shorter
   one. */
static void statusbar_clear_widget(BITMAP *widget)
{
    rectfill(widget, 0, 0, widget->w - 1, widget->h - 1, 0);
}

/* The speed widget: speed, frame rate, warp mark. */
static void statusbar_draw_speed_widget(void)
{
    BITMAP *w = sb.widgets[STATUSBAR_WIDGET_SPEED];
    char text[24];
    statusbar_clear_widget(w);
    snprintf(text, sizeof text, "%4d%%", statusbar_rounded(sb.speed));
    statusbar_text(w, 0, STATUSBAR_COLOR_TEXT, text);
    snprintf(text, sizeof text, "%2dfps", statusbar_rounded(sb.frame_rate));
    statusbar_text(w, 44, STATUSBAR_COLOR_TEXT, text);
    statusbar_text(w, 88, STATUSBAR_COLOR_TEXT, sb.warp ? "W " : "  ");
}

/* An arrow head of the wind symbols: from column x_open on rows 1 and 5
   to its tip at column x_tip on row 3. */
static void statusbar_arrow_head(BITMAP *widget, int x_open, int x_tip, int color)
{
    line(widget, x_open, 1, x_tip, 3, color);
    line(widget, x_tip, 3, x_open, 5, color);
}

/* The tape widget: "T", the motor box with the control symbol in it, the
   record mark and the counter. */
static void statusbar_draw_tape_widget(void)
{
    BITMAP *w = sb.widgets[STATUSBAR_WIDGET_TAPE];
    statusbar_clear_widget(w);
    if (!ui_status.tape_present)
        return;
    statusbar_text(w, 0, STATUSBAR_COLOR_LABEL, "T");
    rectfill(w, 10, 0, 17, 6,
             statusbar_pixel(ui_status.tape_motor ? STATUSBAR_COLOR_MOTOR_ON
                                                  : STATUSBAR_COLOR_MOTOR_OFF));
    int symbol = statusbar_pixel(STATUSBAR_COLOR_SYMBOL);
    switch (ui_status.tape_control) {
    case 0: rectfill(w, 12, 2, 15, 4, symbol); break; /* stop: a square */
    case 1: /* play */
    case 4: /* record: play and the record mark */
        triangle(w, 12, 1, 12, 5, 14, 3, symbol);
        line(w, 12, 1, 12, 5, symbol);
        break;
    case 2: /* forward: two arrow heads to the right */
        statusbar_arrow_head(w, 11, 13, symbol);
        statusbar_arrow_head(w, 14, 16, symbol);
        break;
    case 3: /* rewind: two arrow heads to the left */
        statusbar_arrow_head(w, 13, 11, symbol);
        statusbar_arrow_head(w, 16, 14, symbol);
        break;
    default: break; /* any other state: no symbol */
    }
    rectfill(w, 20, 2, 22, 4,
             ui_status.tape_control == 4 ? statusbar_pixel(STATUSBAR_COLOR_RED) : symbol);
    char text[24];
    snprintf(text, sizeof text, "%03d", ui_status.tape_counter);
    statusbar_text(w, 26, STATUSBAR_COLOR_TEXT, text);
}

/* A drive widget: the unit, the track with one decimal and the LED. The
   drive core reports half-tracks; the widget shows the track, so half-track
   37 reads "18.5". */
static void statusbar_draw_drive_widget(int drive)
{
    BITMAP *w = sb.widgets[STATUSBAR_WIDGET_DRIVE0 + drive];
    statusbar_clear_widget(w);
    if (!(ui_status.drive_mask & (1 << drive)))
        return;
    char text[24];
    snprintf(text, sizeof text, "%d", drive + 8);
    statusbar_text(w, 2, STATUSBAR_COLOR_LABEL, text);
    double track = ui_status.drive_track[drive] / 2.0;
    snprintf(text, sizeof text, "%2d", statusbar_whole(track));
    statusbar_text(w, 14, STATUSBAR_COLOR_TEXT, text);
    statusbar_text(w, 30, STATUSBAR_COLOR_TEXT, ".");
    snprintf(text, sizeof text, "%01d", statusbar_whole(track * 10.0) % 10);
    statusbar_text(w, 36, STATUSBAR_COLOR_TEXT, text);
    int led = STATUSBAR_COLOR_LED_OFF;
    if (ui_status.drive_led[drive])
        led = ui_status.drive_led_color[drive] ? STATUSBAR_COLOR_GREEN : STATUSBAR_COLOR_RED;
    rectfill(w, 48, 2, 55, 4, statusbar_pixel(led));
}

void statusbar_show_speed(float speed, float frame_rate, int warp)
{
    sb.speed = speed;
    sb.frame_rate = frame_rate;
    sb.warp = warp;
    if (sb.bar == nullptr)
        return;
    sb.speed_shown = 1;
    statusbar_draw_speed_widget();
    statusbar_blit();
}

void statusbar_draw_tape(void)
{
    if (sb.bar == nullptr)
        return;
    statusbar_draw_tape_widget();
    statusbar_blit();
}

void statusbar_draw_drive(int drive)
{
    if (sb.bar == nullptr || drive < 0 || drive > 1)
        return;
    statusbar_draw_drive_widget(drive);
    statusbar_blit();
}

/* Every widget again, from the last values: after the colours moved to
   other pixel values. */
static void statusbar_redraw(void)
{
    if (sb.bar == nullptr)
        return;
    if (sb.speed_shown)
        statusbar_draw_speed_widget();
    statusbar_draw_tape_widget();
    statusbar_draw_drive_widget(0);
    statusbar_draw_drive_widget(1);
    statusbar_blit();
}

/* ------------------------------------------------------------------------
 * Colours */

void statusbar_set_colors(int first_slot, BYTE palette[256][4])
{
    int moved = 0;
    int slot = first_slot;
    for (int k = 0; k < STATUSBAR_COLOR_COUNT; k++) {
        statusbar_color_t *c = &sb.colors[k];
        int pixel;
        if (slot >= 0 && slot <= 255) {
            palette[slot][0] = c->red;
            palette[slot][1] = c->green;
            palette[slot][2] = c->blue;
            pixel = slot++;
        } else {
            /* No slot left (only at 8 bits, after 249 machine colours or
               more): the nearest colour of the palette, as the library
               finds it. */
            PALETTE pal;
            for (int i = 0; i < 256; i++) {
                pal[i].r = palette[i][0];
                pal[i].g = palette[i][1];
                pal[i].b = palette[i][2];
                pal[i].filler = 0;
            }
            pixel = bestfit_color(pal, c->red, c->green, c->blue);
        }
        moved |= pixel != c->pixel;
        c->pixel = pixel;
    }
    for (int i = 0; i < 256; i++)
        memcpy(sb.palette[i], palette[i], 3);
    if (moved)
        statusbar_redraw();
}

int statusbar_color(int n)
{
    return n >= 0 && n < STATUSBAR_COLOR_COUNT ? sb.colors[n].pixel : 0;
}

/* ------------------------------------------------------------------------
 * Create and destroy */

void statusbar_destroy(void)
{
    for (BITMAP *&w : sb.widgets) {
        if (w != nullptr)
            destroy_bitmap(w);
        w = nullptr;
    }
    if (sb.bar != nullptr)
        destroy_bitmap(sb.bar);
    if (sb.blank != nullptr)
        destroy_bitmap(sb.blank);
    sb.bar = sb.blank = nullptr;
    sb.speed_shown = 0;
}

int statusbar_create(void)
{
    if (sb.bar != nullptr)
        return 0;
    /* Bitmaps need the library (headless: its null system driver). */
    if (system_driver == nullptr)
        return -1;
    sb.bar = create_bitmap_ex(8, STATUSBAR_WIDTH, STATUSBAR_HEIGHT);
    sb.blank = create_bitmap_ex(8, STATUSBAR_WIDTH, STATUSBAR_HEIGHT);
    int ok = sb.bar != nullptr && sb.blank != nullptr;
    for (int i = 0; ok && i < STATUSBAR_WIDGET_COUNT; i++) {
        const statusbar_rect_t *r = &statusbar_widget_rects[i];
        sb.widgets[i] = create_sub_bitmap(sb.bar, r->x, r->y, r->w, r->h);
        ok = sb.widgets[i] != nullptr;
    }
    if (!ok) {
        statusbar_destroy();
        return -1;
    }
    clear_to_color(sb.bar, 0);
    clear_to_color(sb.blank, 0);
    return 0;
}
