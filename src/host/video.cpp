/* video.cpp - host video modes and the host side of canvases.
 *
 * Gives a video chip's canvas its host side: picks the mode of the
 * "VGAMode" row and sets it through the platform layer's screen (a window
 * on X11, a frame store headless), keeps a back buffer at the mode's depth
 * into which the renderers write host pixels, copies changed areas to the
 * screen, loads the palette (at 8 bits into the hardware palette), keeps
 * the status bar's lines free, sets the border colour and switches to and
 * from text mode for the menus. Mode-X page flipping does not exist on this
 * host, so "TripleBuffering" always finds it unavailable. Called by the
 * canvas layer (video/canvas.cpp), the colour code and the video chip. */
#include "host/video.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/platform/canvas_screen.h"
#include "host/statusbar.h"
#include "host/ui.h"
#include "video/videocolor.h"

#include <cstdlib>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

const host_vga_mode_t host_vga_modes[HOST_VGA_MODE_COUNT + 1] = {
    {320, 200, 8, " 320x200  8Bit"},   {360, 240, 8, " 360x240  8Bit"},   {360, 270, 8, " 360x270  8Bit"},
    {376, 282, 8, " 376x282  8Bit"},   {400, 300, 8, " 400x300  8Bit"},   {640, 480, 8, " 640x480  8Bit"},
    {800, 600, 8, " 800x600  8Bit"},   {1024, 768, 8, "1024x768  8Bit"},  {320, 200, 16, " 320x200 16Bit"},
    {400, 300, 16, " 400x300 16Bit"},  {640, 480, 16, " 640x480 16Bit"},  {800, 600, 16, " 800x600 16Bit"},
    {1024, 768, 16, "1024x768 16Bit"}, {640, 480, 32, " 640x480 32Bit"},  {800, 600, 32, " 800x600 32Bit"},
    {1024, 768, 32, "1024x768 32Bit"}, {-1, -1, -1, nullptr},
};

static log_t video_log = LOG_INVALID;   /* the log "Video" */
static int vga_mode = 0;                /* "VGAMode" */
static int triple_buffering = 0;        /* "TripleBuffering" */
static canvas_t *video_canvases[2];     /* the canvas slots */
static canvas_t *video_current = nullptr; /* the canvas refreshed last */
static int video_in_graphics = 0;       /* a graphics mode is set */

/* The platform screen as the status bar's one target: page flipping, which
   would make the two pages its targets, never exists here. */
static statusbar_target_t video_screen_target = {8, canvas_screen_update};


/* ------------------------------------------------------------------------
 * Palette */

static void host_canvas_load_palette(canvas_t *canvas)
{
    palette_t *p = canvas->palette;
    if (p != nullptr) {
        for (unsigned int i = 0; i < p->num_entries && i < 256; i++) {
            const palette_entry_t *e = &p->entries[i];
            canvas->host.palette[i][0] = (BYTE)(e->red >> 2);
            canvas->host.palette[i][1] = (BYTE)(e->green >> 2);
            canvas->host.palette[i][2] = (BYTE)(e->blue >> 2);
            DWORD pixel = canvas->depth == 8 ? i : canvas_screen_color(canvas->depth, e->red, e->green, e->blue);
            render_set_physical_color(canvas->render_config, i, pixel, canvas->depth);
        }
    }
    if (canvas->depth > 8) {
        for (unsigned int i = 0; i < 256; i++)
            palette_set_raw_rgb(i, canvas_screen_color(canvas->depth, (BYTE)i, 0, 0),
                                canvas_screen_color(canvas->depth, 0, (BYTE)i, 0),
                                canvas_screen_color(canvas->depth, 0, 0, (BYTE)i));
        palette_update_tables();
    }
    /* The status bar's colours go after the machine's at 8 bits; at other
       depths the bar is converted through the hardware palette, whose
       slots the picture does not use, so they start at slot 0. */
    int machine_colors = p != nullptr ? (int)p->num_entries : 0;
    statusbar_set_colors(canvas->depth == 8 ? machine_colors : 0, canvas->host.palette);
    canvas_screen_set_palette(canvas->host.palette);
}

int host_canvas_set_palette(canvas_t *canvas, palette_t *palette)
{
    canvas->palette = palette;
    host_canvas_load_palette(canvas);
    return 0;
}

/* ------------------------------------------------------------------------
 * Modes */

void host_canvas_set_geometry(canvas_t *canvas)
{
    const host_vga_mode_t *m = &host_vga_modes[vga_mode];
    canvas->width = m->width;
    canvas->height = m->height;
    canvas->depth = m->bits;
    canvas->bytes_per_line = m->width * m->bits / 8;
    statusbar_set_auto_room(m->height > 200 ? STATUSBAR_HEIGHT : 0);
}

static int host_canvas_set_mode(canvas_t *canvas)
{
    int page_flipping = 0;
    statusbar_reset_targets();
    /* Mode-X with two pages does not exist on this host: triple buffering
       is always found unavailable and the linear mode is used. */
    if (canvas_screen_open(canvas->width, canvas->height, canvas->depth) < 0) {
        log_error(video_log, "Cannot enable %dx%d (%dBit) graphics.", canvas->width, canvas->height,
                  canvas->depth);
        return -1;
    }
    canvas->host.page_flipping = page_flipping;
    video_screen_target.depth = canvas->depth;
    statusbar_add_target(&video_screen_target);
    log_message(video_log, "Using mode %dx%d (%dBit) (%s)%s.", canvas->width, canvas->height, canvas->depth,
                "linear", page_flipping ? "; triple buffering possible" : "");
    video_in_graphics = 1;
    lib_free(canvas->host.back_buffer);
    canvas->host.back_buffer = (BYTE *)lib_calloc((size_t)canvas->bytes_per_line * canvas->height, 1);
    if (canvas->viewport->title)
        canvas_screen_set_title(canvas->viewport->title);
    statusbar_set_screen_width(canvas->width);
    canvas_screen_set_palette(canvas->host.palette);
    return 0;
}

canvas_t *host_canvas_create(canvas_t *canvas, unsigned int *width, unsigned int *height, int mapped)
{
    if (canvas->palette != nullptr && canvas->palette->num_entries > 256) {
        log_error(video_log, "Too many colors requested.");
        return nullptr;
    }
    canvas->host.pages[0] = canvas->host.pages[1] = nullptr;
    lib_free(canvas->host.back_buffer);
    canvas->host.back_buffer = nullptr;

    int failures = 0;
    for (;;) {
        host_canvas_set_geometry(canvas);
        *width = (unsigned int)canvas->width;
        *height = (unsigned int)canvas->height;
        failures += host_canvas_set_mode(canvas);
        if (failures >= 0)
            break;
        if (failures == -1) {
            log_error(video_log, "Falling back to default VGA mode.");
            resources_set_value("VGAMode", 0);
        } else {
            log_error(video_log, "Even default VGA mode doesn't work. Exiting...");
            exit(-1);
        }
    }
    host_canvas_set_palette(canvas, canvas->palette);
    canvas->host.current_page = 1;
    if (video_canvases[0] == nullptr)
        video_canvases[0] = canvas;
    else
        video_canvases[1] = canvas;
    return canvas;
}

int host_canvas_destroy(canvas_t *canvas)
{
    if (canvas == nullptr)
        return 0;
    lib_free(canvas->host.back_buffer);
    canvas->host.back_buffer = nullptr;
    for (int i = 0; i < 2; i++)
        if (video_canvases[i] == canvas)
            video_canvases[i] = nullptr;
    if (video_current == canvas)
        video_current = nullptr;
    canvas_free(canvas);
    return 0;
}

void host_canvas_init(canvas_t *canvas)
{
    canvas->host.spare = nullptr;
}

static void host_canvas_take_mode_size(canvas_t *canvas)
{
    host_canvas_set_geometry(canvas);
    canvas->draw_buffer->canvas_width =
        (unsigned int)canvas->width / (canvas->render_config->doublesizex ? 2 : 1);
    canvas->draw_buffer->canvas_height =
        (unsigned int)canvas->height / (canvas->render_config->doublesizey ? 2 : 1);
}

void host_canvas_resize_current(void)
{
    if (video_current == nullptr)
        return;
    host_canvas_take_mode_size(video_current);
    canvas_viewport_resize(video_current);
}

/* ------------------------------------------------------------------------
 * Refreshes */

void host_canvas_refresh(canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi, unsigned int yi,
                         unsigned int w, unsigned int h)
{
    if (!canvas_screen_is_open() || canvas == nullptr || canvas->host.back_buffer == nullptr)
        return;
    if (canvas->render_config->doublesizex) {
        xs *= 2;
        xi /= 2;
        w *= 2;
    }
    if (canvas->render_config->doublesizey) {
        ys *= 2;
        yi /= 2;
        h *= 2;
    }
    if (canvas != video_current) {
        video_current = canvas;
        canvas_screen_set_palette(canvas->host.palette);
        canvas_screen_clear();
    }

    /* An area wholly outside the mode, or wholly under the status bar,
       draws nothing. */
    unsigned int mw = (unsigned int)canvas->width, mh = (unsigned int)canvas->height;
    if (xi >= mw || yi >= mh)
        return;
    if (w > mw - xi)
        w = mw - xi;
    if (h > mh - yi)
        h = mh - yi;
    if (statusbar_is_shown() && yi < STATUSBAR_HEIGHT) {
        unsigned int d = STATUSBAR_HEIGHT - yi;
        if (h <= d)
            return;
        ys += d;
        yi = STATUSBAR_HEIGHT;
        h -= d;
    }
    if (w == 0 || h == 0)
        return;

    canvas_render(canvas, canvas->host.back_buffer, (int)w, (int)h, (int)xs, (int)ys, (int)xi, (int)yi,
                  canvas->bytes_per_line, canvas->depth);
    canvas_screen_update(canvas->host.back_buffer, canvas->bytes_per_line, (int)xi, (int)yi, (int)w, (int)h);
}

void host_canvas_set_border_color(canvas_t *canvas, BYTE color)
{
    /* The overscan colour is a machine colour of the canvas shown, at the
       hardware palette's 6-bit precision. It is taken from the machine's
       palette, not the hardware slot: above 8 bits the status bar's colours
       occupy the first slots. */
    canvas_t *c = video_current ? video_current : canvas;
    if (c == nullptr || c->palette == nullptr || color >= c->palette->num_entries)
        return;
    const palette_entry_t *e = &c->palette->entries[color];
    canvas_screen_set_border(canvas_screen_vga_to_8bit((BYTE)(e->red >> 2)),
                             canvas_screen_vga_to_8bit((BYTE)(e->green >> 2)),
                             canvas_screen_vga_to_8bit((BYTE)(e->blue >> 2)));
}

void host_video_chip_config_init(canvas_caps_t *caps)
{
    caps->fullscreen_device_count = 0;
}

/* ------------------------------------------------------------------------
 * Text mode and back */

void host_video_to_text_mode(void)
{
    video_in_graphics = 0;
}

void host_video_to_graphics(void)
{
    /* Each canvas takes the mode's geometry only together with a back
       buffer of the mode's size: a redraw of the new geometry into the
       old buffer would run past its end (a mode changed in the menu). */
    for (int i = 0; i < 2; i++) {
        canvas_t *c = video_canvases[i];
        if (c == nullptr)
            continue;
        host_canvas_set_geometry(c);
        if (host_canvas_set_mode(c) < 0) {
            resources_set_value("VGAMode", 0);
            host_canvas_set_geometry(c);
            host_canvas_set_mode(c);
            ui_report_error("Cannot enable the selected VGA mode, falling back to default.");
        }
        host_canvas_load_palette(c);
        host_canvas_take_mode_size(c);
        canvas_viewport_resize(c);
    }
    if (video_current)
        canvas_screen_set_palette(video_current->host.palette);
    video_in_graphics = 1;
    statusbar_blit();
}

int host_video_in_graphics(void)
{
    return video_in_graphics;
}

/* ------------------------------------------------------------------------
 * Settings, options, init */

static int set_vga_mode(int val, void *param)
{
    /* The table has 16 rows: anything else is refused. */
    if (val < 0 || val >= HOST_VGA_MODE_COUNT)
        return -1;
    vga_mode = val;
    return 0;
}

static int set_triple_buffering(int val, void *param)
{
    triple_buffering = val;
    return 0;
}

static const resource_t host_video_resources[] = {
    {"VGAMode", RESOURCE_INT, 0, &vga_mode, set_vga_mode, nullptr},
    {"TripleBuffering", RESOURCE_INT, 0, &triple_buffering, set_triple_buffering, nullptr},
    RESOURCE_LIST_END};

static const cmdline_option_t host_video_options[] = {
    {"-vgamode", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "VGAMode", 0, "<mode>", "Set VGA mode to <mode>"},
    {"-triplebuf", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "TripleBuffering", 1, nullptr,
     "Try to use triple buffering when possible"},
    {"+triplebuf", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "TripleBuffering", 0, nullptr,
     "Disable usage of triple buffering"},
    CMDLINE_LIST_END};

int host_video_resources_init(void)
{
    return resources_register(host_video_resources);
}

void host_video_resources_shutdown(void) {}

int host_video_cmdline_options_init(void)
{
    return cmdline_register_options(host_video_options);
}

int host_video_init(void)
{
    video_log = log_open("Video");
    video_in_graphics = 0;
    video_current = nullptr;
    video_canvases[0] = video_canvases[1] = nullptr;
    return 0;
}

void host_video_shutdown(void) {}
