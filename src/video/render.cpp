/* render.cpp - render configuration and dispatch.
 *
 * The host asks for an area of a canvas's frame buffer in host pixels
 * (canvas_render); render_main picks the renderer from the canvas's render
 * mode, its doubling and scan flags, the external-palette flag, the PAL
 * settings and the host depth. The colour table maps a frame-buffer colour
 * index to the host pixel value, stored replicated for the depth so that
 * the 8- and 16-bit writers could store two pixels at once. */
#include "video/render.h"

#include "video/renderers.h"
#include "video/videocolor.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

static render_slot_func_t *render_slot_crt = nullptr;   /* render modes 1 and 2 */
// Null until render_2x_init or render_register_2x runs; while it is null, render_main leaves the
// target untouched for this mode.
static render_slot_func_t *render_slot_2x = nullptr;    /* render mode 5 */
static render_slot_func_t *render_slot_other = nullptr; /* render mode 4 */

/* ------------------------------------------------------------------------
 * Configuration */

void render_config_clear(render_config_t *config)
{
    // Mode 0 matches none of the RENDER_MODE_* values, so render_main draws nothing with a cleared
    // configuration until a mode is set. The scale2x, double-size and palette fields keep their
    // values.
    config->rendermode = 0;
    config->doublescan = 0;
    memset(config->colortab, 0, sizeof config->colortab);
}

void render_set_physical_color(render_config_t *config, unsigned int index, DWORD color, int depth)
{
    // colortab has 256 entries; a larger index is dropped without a report.
    if (index > 255)
        return;
    // At 8 bits 0xAB is stored as 0xABAB, at 16 bits 0x1234 as 0x12341234. The mask comes before
    // the shift so that stray high bits can't be ORed into the copy. 24-bit values are only
    // masked, and values for 32 or other depths are stored as given.
    switch (depth) {
    case 8:
        color &= 0xff;
        color |= color << 8;
        break;
    case 16:
        color &= 0xffff;
        color |= color << 16;
        break;
    case 24:
        color &= 0xffffff;
        break;
    default:
        break;
    }
    config->colortab[index] = color;
}

// A later registration replaces the earlier one, and registering null turns render modes 1 and 2
// off.
void render_register_crt(render_slot_func_t *func)
{
    render_slot_crt = func;
}

void render_register_2x(render_slot_func_t *func)
{
    render_slot_2x = func;
}

void render_register_other(render_slot_func_t *func)
{
    render_slot_other = func;
}

void render_crt_init(void)
{
    render_register_crt(render_crt);
}

void render_2x_init(void)
{
    render_register_2x(render_2x);
}

/* ------------------------------------------------------------------------
 * Dispatch */

#define RENDER_PASS colortab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht

// RENDER_PASS expands to bare variable names, so a function using it must have parameters or
// locals with exactly these names, colortab included. A depth not listed leaves the target
// untouched.
static void render_plain_1x1(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height,
                             int xs, int ys, int xt, int yt, int pitchs, int pitcht, int depth)
{
    switch (depth) {
    case 8: render_08_1x1(RENDER_PASS); break;
    case 16: render_16_1x1(RENDER_PASS); break;
    case 24: render_24_1x1(RENDER_PASS); break;
    case 32: render_32_1x1(RENDER_PASS); break;
    default: break;
    }
}

static void render_double(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height, int xs,
                          int ys, int xt, int yt, int pitchs, int pitcht, int depth, int scale2x, int scan)
{
    // Scale2x works out both target lines of a source line from the neighbouring pixels, so it has
    // no blank line and scan is not used.
    if (scale2x) {
        switch (depth) {
        case 8: render_08_scale2x(RENDER_PASS); break;
        case 16: render_16_scale2x(RENDER_PASS); break;
        case 24: render_24_scale2x(RENDER_PASS); break;
        case 32: render_32_scale2x(RENDER_PASS); break;
        default: break;
        }
        return;
    }
    switch (depth) {
    case 8: render_08_2x2(RENDER_PASS, scan); break;
    case 16: render_16_2x2(RENDER_PASS, scan); break;
    case 24: render_24_2x2(RENDER_PASS, scan); break;
    case 32: render_32_2x2(RENDER_PASS, scan); break;
    default: break;
    }
}

void render_main(const render_config_t *config, const BYTE *src, BYTE *trg, int width, int height, int xs,
                 int ys, int xt, int yt, int pitchs, int pitcht, int depth)
{
    if (width <= 0 || height <= 0)
        return;
    // The slots are tested before the call, so a mode whose renderer was not registered draws
    // nothing instead of calling through null.
    switch (config->rendermode) {
    case RENDER_MODE_NORMAL:
    case RENDER_MODE_DOUBLE:
        if (render_slot_crt)
            render_slot_crt(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
        break;
    // Plain mode bypasses the slots and therefore works before any renderer is registered.
    case RENDER_MODE_PLAIN:
        render_plain_1x1(config->colortab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
        break;
    case RENDER_MODE_OTHER:
        if (render_slot_other)
            render_slot_other(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
        break;
    case RENDER_MODE_2X:
        if (render_slot_2x)
            render_slot_2x(config, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht, depth);
        break;
    default:
        break;
    }
}

void render_crt(const render_config_t *config, const BYTE *src, BYTE *trg, int width, int height, int xs,
                int ys, int xt, int yt, int pitchs, int pitcht, int depth)
{
    const DWORD *colortab = config->colortab;
    // The PAL renderers need the internally built colours, so an external palette selects the
    // plain ones even when emulation is enabled.
    int pal = palette_pal_emulation_enabled() && !config->external_palette;
    // The full filter exists only for 16 and 32 bits; 8 and 24 bits use the PAL mix even when
    // palette_pal_mode is 1.
    int filter = palette_pal_mode == 1 && (depth == 16 || depth == 32);
    // A shade of zero or less overrides doublescan: with shade 0 and doublescan 1, scan is 0 and
    // the 2x2 renderers blank every second line.
    int scan = palette_pal_scanline_shade <= 0 ? 0 : config->doublescan;

    if (config->rendermode == RENDER_MODE_NORMAL) {
        if (!pal) {
            render_plain_1x1(RENDER_PASS, depth);
            return;
        }
        switch (depth) {
        case 8: render_08_1x1_palmix(RENDER_PASS); break;
        case 16: filter ? render_16_1x1_palfilter(RENDER_PASS) : render_16_1x1_palmix(RENDER_PASS); break;
        case 24: render_24_1x1_palmix(RENDER_PASS); break;
        case 32: filter ? render_32_1x1_palfilter(RENDER_PASS) : render_32_1x1_palmix(RENDER_PASS); break;
        default: break;
        }
        return;
    }
    if (config->rendermode != RENDER_MODE_DOUBLE)
        return;
    // scale2x counts only here; with PAL emulation active the doubled picture goes to the filter
    // or the mix instead.
    if (!pal) {
        render_double(RENDER_PASS, depth, config->scale2x, scan);
        return;
    }
    switch (depth) {
    case 8: render_08_2x2_palmix(RENDER_PASS, scan); break;
    case 16:
        filter ? render_16_2x2_palfilter(RENDER_PASS, scan) : render_16_2x2_palmix(RENDER_PASS, scan);
        break;
    case 24: render_24_2x2_palmix(RENDER_PASS, scan); break;
    case 32:
        filter ? render_32_2x2_palfilter(RENDER_PASS, scan) : render_32_2x2_palmix(RENDER_PASS, scan);
        break;
    default: break;
    }
}

void render_2x(const render_config_t *config, const BYTE *src, BYTE *trg, int width, int height, int xs,
               int ys, int xt, int yt, int pitchs, int pitcht, int depth)
{
    const DWORD *colortab = config->colortab;
    // Unlike render_crt, this takes doublescan as configured, whatever the scanline shade, and has
    // no PAL branch.
    render_double(RENDER_PASS, depth, config->scale2x, config->doublescan);
}
