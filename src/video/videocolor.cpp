/* videocolor.cpp - colours of the video output.
 *
 * A video chip describes its colours as points of a video signal: a
 * luminance and a chroma angle per colour, plus a common saturation and
 * phase. This module turns that description into the RGB palette of the
 * chip's canvas with the user's colour settings (saturation, contrast,
 * brightness, gamma), or loads an external palette file instead, and
 * computes the tables the PAL-emulation renderers mix neighbouring pixels
 * with. The colour settings are global and act on one current canvas, set
 * by the chip. */
#include "video/videocolor.h"

#include "app/main.h"
#include "framework/resources.h"
#include "host/video.h"
#include "video/canvas.h"

#include <cmath>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

static int color_saturation = 1000;     /* "ColorSaturation" 0..2000 */
static int color_contrast = 1000;       /* "ColorContrast" 0..2000 */
static int color_brightness = 1000;     /* "ColorBrightness" 0..2000 */
// Becomes the exponent after division by 1000, so the default 880 gives 0.88, which lifts the
// midtones; 1000 leaves values unbent.
static int color_gamma = 880;           /* "ColorGamma" 0..2000 */
static int pal_emulation = 0;           /* "PALEmulation" */
int palette_pal_scanline_shade = 667;   /* "PALScanLineShade" 0..1000 */
static int pal_blur = 500;              /* "PALBlur" 0..1000 */
int palette_pal_mode = 1;               /* "PALMode" */

// Stays null until palette_set_current_canvas runs; until then the setting handlers only store
// their value, because palette_update_canvas returns 0 for a null canvas.
static canvas_t *palette_current_canvas = nullptr; /* recomputed by the settings */

int palette_pal_ycentre[PALETTE_PAL_COLORS];
int palette_pal_yside[PALETTE_PAL_COLORS];
int palette_pal_ut[PALETTE_PAL_COLORS];
int palette_pal_vt[PALETTE_PAL_COLORS];

DWORD palette_gamma_red[768], palette_gamma_green[768], palette_gamma_blue[768];
DWORD palette_gamma_red_shade[768], palette_gamma_green_shade[768], palette_gamma_blue_shade[768];

/* Host pixel values of pure red, green and blue at each intensity. */
static DWORD raw_red[256], raw_green[256], raw_blue[256];

/* Description colours and their tables: at most this many. */
#define PALETTE_DESC_MAX 128

/* ------------------------------------------------------------------------
 * Colour computation */

typedef struct color_factors_s {
    float sat, contrast, gamma, bright;
} color_factors_t;

static color_factors_t color_factors(void)
{
    color_factors_t f;
    f.sat = (float)color_saturation / 1000.0f;
    f.contrast = (float)color_contrast / 1000.0f;
    f.gamma = (float)color_gamma / 1000.0f;
    // Brightness is an offset on the 0..255 component scale, not a factor: 1000 adds nothing, 0
    // subtracts 128 and 2000 adds 128.
    f.bright = (float)(color_brightness - 1000) * 0.128f;
    return f;
}

/* One component after brightness, contrast and gamma, before truncation. */
static float color_gamma_value(float c, float bright, float contrast, float gamma)
{
    float x = (c + bright) * contrast;
    // Zero and negative input stops here, since pow of a negative base with a fractional exponent
    // is not a number. The negated test catches a NaN as well.
    if (!(x > 0.0f))
        return 0.0f;
    // The first factor scales the curve so that 255 maps to 255 whatever the gamma. With gamma
    // 0.88, an input of 64 gives about 75.5.
    float out = (float)(pow(255.0, 1.0 - (double)gamma) * pow((double)x, (double)gamma));
    return out < 0.0f ? 0.0f : out;
}

static BYTE color_component(float c, float bright, float contrast, float gamma)
{
    float out = color_gamma_value(c, bright, contrast, gamma);
    // Clamped before the cast, because converting an out-of-range float to an integer type is
    // undefined. The lower end is already held at 0 by color_gamma_value.
    if (out > 255.0f)
        return 255;
    return (BYTE)(int)out;
}

/* U and V of a described colour, before the user's saturation. */
static void color_desc_uv(const palette_desc_t *desc, const palette_desc_color_t *c, float *u, float *v)
{
    float a = (desc->phase + c->angle) * 0.017453292519943295f;
    *u = cosf(a) * desc->saturation / 0.493111f;
    *v = sinf(a) * desc->saturation / 0.877283f;
    // Direction 0 marks a grey: with U and V at zero, red, green and blue all equal the luminance.
    if (c->direction == 0) {
        *u = 0.0f;
        *v = 0.0f;
    } else if (c->direction < 0) {
        *u = -*u;
        *v = -*v;
    }
}

// U and V arrive already divided by their signal weights in color_desc_uv, so they are plain blue
// and red differences that add straight onto the luminance. Green is what remains once both are
// weighted out. Saturation scales the chroma only; brightness, contrast and gamma then act on each
// component separately.
void palette_compute_rgb(float y, float u, float v, float sat, float bright, float contrast, float gamma,
                         palette_entry_t *entry)
{
    u *= sat;
    v *= sat;
    float r = y + v;
    float g = y - 0.19519264f * u - 0.50954658f * v;
    float b = y + u;
    entry->red = color_component(r, bright, contrast, gamma);
    entry->green = color_component(g, bright, contrast, gamma);
    entry->blue = color_component(b, bright, contrast, gamma);
    entry->dither = 0;
    entry->name = nullptr;
}

// Returns a newly created palette that the caller must free or hand to canvas_palette_set, or null
// for an unusable description. The entry count depends on PAL emulation, so a change of that
// setting needs a new palette.
palette_t *palette_from_desc(const palette_desc_t *desc)
{
    // The upper limit protects the fixed-size us and vs arrays below.
    if (desc == nullptr || desc->entries == nullptr || desc->count == 0 || desc->count > PALETTE_DESC_MAX)
        return nullptr;
    color_factors_t f = color_factors();
    unsigned int n = desc->count;
    float us[PALETTE_DESC_MAX], vs[PALETTE_DESC_MAX];
    for (unsigned int i = 0; i < n; i++)
        color_desc_uv(desc, &desc->entries[i], &us[i], &vs[i]);

    palette_t *p;
    // At most 16 colours, so n * n stays within 256 entries and a pair index fits a byte.
    if (pal_emulation && n <= 16) {
        /* Entry i * n + j: colour j with its chroma mixed with colour i's,
           its neighbour one line up and one pixel left. */
        p = palette_create(n * n, nullptr);
        // With n = 16, entry 37 is i = 2, j = 5: the luminance of colour 5 with the average chroma
        // of colours 2 and 5. Where i equals j the average is the colour's own chroma, so the
        // diagonal holds the unmixed colours.
        for (unsigned int i = 0; i < n; i++)
            for (unsigned int j = 0; j < n; j++)
                palette_compute_rgb(desc->entries[j].luminance, (us[i] + us[j]) * 0.5f, (vs[i] + vs[j]) * 0.5f,
                                    f.sat, f.bright, f.contrast, f.gamma, &p->entries[i * n + j]);
    } else {
        p = palette_create(n, nullptr);
        for (unsigned int i = 0; i < n; i++)
            palette_compute_rgb(desc->entries[i].luminance, us[i], vs[i], f.sat, f.bright, f.contrast, f.gamma,
                                &p->entries[i]);
    }
    return p;
}

/* ------------------------------------------------------------------------
 * Renderer tables */

void palette_set_raw_rgb(unsigned int i, DWORD red, DWORD green, DWORD blue)
{
    if (i > 255)
        return;
    raw_red[i] = red;
    raw_green[i] = green;
    raw_blue[i] = blue;
}

// Bakes the raw host values into the tables, so it must run again after palette_set_raw_rgb or a
// change of brightness, contrast, gamma or shade. Saturation plays no part here.
void palette_update_gamma_tables(void)
{
    color_factors_t f = color_factors();
    float shade = (float)palette_pal_scanline_shade / 1000.0f;
    // The range goes beyond 0..255 on both sides so that sums of luminance and chroma can index
    // the tables without being clamped first.
    for (int v = -256; v < 512; v++) {
        float gf = color_gamma_value((float)v, f.bright, f.contrast, f.gamma);
        int g = gf > 255.0f ? 255 : (int)gf;
        // The shade is applied to the unclamped value, so an overbright 300 at shade 0.667 gives
        // 200, not the 170 that 255 would give.
        float gsf = gf * shade;
        int gs = gsf > 255.0f ? 255 : (int)gsf;
        palette_gamma_red[v + 256] = raw_red[g];
        palette_gamma_green[v + 256] = raw_green[g];
        palette_gamma_blue[v + 256] = raw_blue[g];
        palette_gamma_red_shade[v + 256] = raw_red[gs];
        palette_gamma_green_shade[v + 256] = raw_green[gs];
        palette_gamma_blue_shade[v + 256] = raw_blue[gs];
    }
}

void palette_update_tables(void)
{
    palette_update_gamma_tables();
}

void palette_update_pal_tables(const palette_desc_t *desc)
{
    // Clearing all 256 slots first leaves bytes beyond the described colours with zero luminance
    // and chroma.
    memset(palette_pal_ycentre, 0, sizeof palette_pal_ycentre);
    memset(palette_pal_yside, 0, sizeof palette_pal_yside);
    memset(palette_pal_ut, 0, sizeof palette_pal_ut);
    memset(palette_pal_vt, 0, sizeof palette_pal_vt);
    if (desc == nullptr || desc->entries == nullptr)
        return;
    // Maps 0..1000 to a side weight of 0..64 in 256ths; the default 500 gives 32.
    int blur = (pal_blur * 64) / 1000;
    unsigned int n = desc->count > PALETTE_DESC_MAX ? PALETTE_DESC_MAX : desc->count;
    for (unsigned int c = 0; c < n; c++) {
        float u, v;
        color_desc_uv(desc, &desc->entries[c], &u, &v);
        int yc = (int)(desc->entries[c].luminance * 256.0f);
        // Centre plus two sides always weighs 256, so blur does not change the brightness of flat
        // areas: at blur 32 that is 192 + 32 + 32.
        palette_pal_ycentre[c] = yc * (256 - 2 * blur);
        palette_pal_yside[c] = yc * blur;
        // Fixed point with 256 as one: saturation 1000 multiplies by 256. Brightness, contrast and
        // gamma are left to the gamma tables.
        palette_pal_ut[c] = (int)(u * (float)color_saturation * 0.256f);
        palette_pal_vt[c] = (int)(v * (float)color_saturation * 0.256f);
    }
}

/* ------------------------------------------------------------------------
 * Canvas palettes */

void palette_release(palette_t *palette)
{
    palette_free(palette);
}

// On success the canvas owns the palette and the previous one is freed. On -1 the canvas keeps its
// old palette and the caller still owns the new one.
int canvas_palette_set(canvas_t *canvas, palette_t *palette)
{
    if (palette == nullptr || canvas == nullptr)
        return 0;
    palette_t *old = canvas->palette;
    if (canvas->created) {
        if (host_canvas_set_palette(canvas, palette) < 0) {
            canvas->palette = old;
            return -1;
        }
    }
    canvas->palette = palette;
    // Setting the palette that is already installed must not free it.
    if (old != nullptr && old != palette)
        palette_free(old);
    if (canvas->created)
        canvas_refresh_all(canvas);
    return 0;
}

void palette_set_current_canvas(canvas_t *canvas)
{
    palette_current_canvas = canvas;
}

// Stores the pointer without copying, so the description must outlive its use by the canvas.
// Nothing is recomputed until palette_update_canvas runs.
void palette_set_desc(canvas_t *canvas, palette_desc_t *desc)
{
    if (canvas != nullptr && canvas->render_config != nullptr)
        canvas->render_config->palette_desc = desc;
}

int palette_update_canvas(canvas_t *canvas)
{
    // A canvas without a configuration or description counts as nothing to do, not as an error.
    if (canvas == nullptr || canvas->render_config == nullptr || canvas->render_config->palette_desc == nullptr)
        return 0;
    render_config_t *rc = canvas->render_config;
    const palette_desc_t *desc = rc->palette_desc;
    palette_t *p;

    if (rc->external_palette) {
        p = palette_create(desc->count, nullptr);
        // In console or zsid mode the file is not read, and the palette goes on as palette_create
        // made it.
        if (!console_mode && !zsid_mode && palette_load(rc->palette_file, p) < 0) {
            palette_free(p);
            return -1;
        }
    } else {
        palette_update_gamma_tables();
        palette_update_pal_tables(desc);
        p = palette_from_desc(desc);
        if (p == nullptr)
            return -1;
    }
    // Ownership did not pass on failure, so the new palette is freed here.
    if (canvas_palette_set(canvas, p) < 0) {
        palette_free(p);
        return -1;
    }
    return 0;
}

// Reports the setting, not the palette layout: a description of more than 16 colours gets one
// entry per colour even when this is on.
int palette_pal_emulation_enabled(void)
{
    return pal_emulation;
}

/* ------------------------------------------------------------------------
 * Settings */

static int color_set_clamped(int val, void *param)
{
    // The parameter is the address of the setting's own variable, which lets one handler serve six
    // settings and also selects the upper limit.
    int *target = (int *)param;
    int max = (target == &palette_pal_scanline_shade || target == &pal_blur) ? 1000 : 2000;
    if (val < 0)
        val = 0;
    if (val > max)
        val = max;
    *target = val;
    return palette_update_canvas(palette_current_canvas);
}

static int color_set_pal_emulation(int val, void *param)
{
    // Kept so that a failed rebuild puts the flag back in step with the palette still installed.
    int old = pal_emulation;
    pal_emulation = val;
    if (palette_update_canvas(palette_current_canvas) < 0) {
        pal_emulation = old;
        return -1;
    }
    return 0;
}

// No rebuild is needed, since no palette or table computed here depends on the mode.
static int color_set_pal_mode(int val, void *param)
{
    palette_pal_mode = val;
    return 0;
}

static const resource_t color_resources[] = {
    {"ColorSaturation", RESOURCE_INT, 1000, &color_saturation, color_set_clamped, &color_saturation},
    {"ColorContrast", RESOURCE_INT, 1000, &color_contrast, color_set_clamped, &color_contrast},
    {"ColorBrightness", RESOURCE_INT, 1000, &color_brightness, color_set_clamped, &color_brightness},
    {"ColorGamma", RESOURCE_INT, 880, &color_gamma, color_set_clamped, &color_gamma},
    {"PALEmulation", RESOURCE_INT, 0, &pal_emulation, color_set_pal_emulation, nullptr},
    {"PALScanLineShade", RESOURCE_INT, 667, &palette_pal_scanline_shade, color_set_clamped,
     &palette_pal_scanline_shade},
    {"PALBlur", RESOURCE_INT, 500, &pal_blur, color_set_clamped, &pal_blur},
    {"PALMode", RESOURCE_INT, 1, &palette_pal_mode, color_set_pal_mode, nullptr},
    RESOURCE_LIST_END};

int palette_color_resources_init(void)
{
    return resources_register(color_resources);
}
