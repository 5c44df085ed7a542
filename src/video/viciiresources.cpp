/* viciiresources.cpp - the VIC-II's settings and options, the video
 * capabilities it declares, its two palette descriptions (old and new
 * luminances), and the set-up of its raster, canvas and geometry.
 *
 * Called by the machine's settings and options registration and by
 * vicii_init / vicii_change_timing. */
#include "video/vicii.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "host/video.h"
#include "video/canvas.h"
#include "video/videocolor.h"
#include "video/viciitypes.h"

/* ------------------------------------------------------------------------
 * Capabilities and palettes */

static canvas_caps_t vicii_caps = {
    0, 0, 0, 0,          /* double size not allowed */
    0, 0,                /* no double scan, no Scale2x */
    1, 1,                /* internal palette and PAL emulation allowed */
    "default",
    { 1, 1, 1 },         /* normal size, render mode 1 */
    { 2, 2, 2 },         /* double size, render mode 2 */
    0, { nullptr, nullptr, nullptr },
    nullptr, nullptr, nullptr, nullptr, { nullptr, nullptr, nullptr },
};

// The first figure has only five levels here: 0, 56, 128, 191 and 256. Red and Cyan share the
// second figure and differ in the sign of the third, which is 0 for black, white and the greys.
static const palette_desc_color_t vicii_colors_old[16] = {
    { 0.0f, -45.0f, 0, "Black" },
    { 256.0f, 157.5f, 0, "White" },
    { 56.0f, 112.5f, 1, "Red" },
    { 191.0f, 112.5f, -1, "Cyan" },
    { 128.0f, -135.0f, -1, "Purple" },
    { 128.0f, -135.0f, 1, "Green" },
    { 56.0f, 0.0f, 1, "Blue" },
    { 191.0f, 0.0f, -1, "Yellow" },
    { 128.0f, -45.0f, -1, "Orange" },
    { 56.0f, 157.5f, 1, "Brown" },
    { 128.0f, 112.5f, 1, "Light Red" },
    { 56.0f, 112.5f, 0, "Dark Grey" },
    { 128.0f, -135.0f, 0, "Medium Grey" },
    { 191.0f, -135.0f, 1, "Light Green" },
    { 128.0f, 0.0f, 1, "Light Blue" },
    { 191.0f, 0.0f, 0, "Light Grey" },
};

// Same as the old table except for the first figure, which now has nine levels. Red and Blue, both
// 56 before, become 74 and 56.
static const palette_desc_color_t vicii_colors_new[16] = {
    { 0.0f, -45.0f, 0, "Black" },
    { 256.0f, 157.5f, 0, "White" },
    { 74.0f, 112.5f, 1, "Red" },
    { 163.0f, 112.5f, -1, "Cyan" },
    { 92.0f, -135.0f, -1, "Purple" },
    { 128.0f, -135.0f, 1, "Green" },
    { 56.0f, 0.0f, 1, "Blue" },
    { 199.0f, 0.0f, -1, "Yellow" },
    { 92.0f, -45.0f, -1, "Orange" },
    { 56.0f, 157.5f, 1, "Brown" },
    { 128.0f, 112.5f, 1, "Light Red" },
    { 74.0f, 112.5f, 0, "Dark Grey" },
    { 117.0f, -135.0f, 0, "Medium Grey" },
    { 199.0f, -135.0f, 1, "Light Green" },
    { 117.0f, 0.0f, 1, "Light Blue" },
    { 163.0f, 0.0f, 0, "Light Grey" },
};

// The two descriptions differ only in their colour table, so switching between them changes
// nothing but the luminances.
static palette_desc_t vicii_palette_old = { 16, vicii_colors_old, 48.0f, -4.5f };
static palette_desc_t vicii_palette_new = { 16, vicii_colors_new, 48.0f, -4.5f };

int vicii_update_palette(struct canvas_s *canvas)
{
    // The description has to be chosen before the canvas palette is worked out from it. A negative
    // result means failure, and both callers in this file test for that.
    palette_set_desc(canvas, vicii.new_luminances ? &vicii_palette_new : &vicii_palette_old);
    return palette_update_canvas(canvas);
}

/* ------------------------------------------------------------------------
 * Settings */

static int vicii_set_check_ss_collisions(int value, void *param)
{
    // Nothing needs redrawing: vicii_read looks at the flag on each read of $D01E.
    vicii.sprite_sprite_collisions_enabled = value;
    return 0;
}

static int vicii_set_check_sb_collisions(int value, void *param)
{
    vicii.sprite_background_collisions_enabled = value;
    return 0;
}

static int vicii_set_new_luminances(int value, void *param)
{
    // Stored before the canvas test because the setting can arrive before there is a canvas;
    // vicii_init_raster then builds the palette from the stored value.
    vicii.new_luminances = value;
    if (vicii.raster.canvas == nullptr)
        return 0;
    return vicii_update_palette(vicii.raster.canvas) < 0 ? -1 : 0;
}

// The names tie this table to the option table below, which refers to settings by string. Rename
// one here and its options must follow.
static const resource_t vicii_resources[] = {
    { "VICIICheckSsColl", RESOURCE_INT, 1, &vicii.sprite_sprite_collisions_enabled,
      vicii_set_check_ss_collisions, nullptr },
    { "VICIICheckSbColl", RESOURCE_INT, 1, &vicii.sprite_background_collisions_enabled,
      vicii_set_check_sb_collisions, nullptr },
    { "VICIINewLuminances", RESOURCE_INT, 1, &vicii.new_luminances, vicii_set_new_luminances, nullptr },
    RESOURCE_LIST_END
};

int vicii_resources_init(void)
{
    vicii.chip_caps = &vicii_caps;
    // The host gets the capabilities before the raster registers its settings from the same
    // structure.
    host_video_chip_config_init(&vicii_caps);
    if (raster_resources_chip_init("VICII", &vicii.raster, &vicii_caps) < 0)
        return -1;
    return resources_register(vicii_resources);
}

// A minus form stores 1 and a plus form stores 0, so neither takes an argument. The last four take
// a value and set Color settings that are not in the table above.
static const cmdline_option_t vicii_cmdline_options[] = {
    { "-VICIIchecksb", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VICIICheckSbColl", 1, nullptr,
      "Enable sprite-background collision registers" },
    { "+VICIIchecksb", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VICIICheckSbColl", 0, nullptr,
      "Disable sprite-background collision registers" },
    { "-VICIIcheckss", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VICIICheckSsColl", 1, nullptr,
      "Enable sprite-sprite collision registers" },
    { "+VICIIcheckss", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VICIICheckSsColl", 0, nullptr,
      "Disable sprite-sprite collision registers" },
    { "-newluminance", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VICIINewLuminances", 1, nullptr,
      "Use new luminances" },
    { "+newluminance", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VICIINewLuminances", 0, nullptr,
      "Use old luminances" },
    { "-saturation", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "ColorSaturation", nullptr, "<0-2000>",
      "Set saturation of internal calculated palette [1000]" },
    { "-contrast", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "ColorContrast", nullptr, "<0-2000>",
      "Set contrast of internal calculated palette [1000]" },
    { "-brightness", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "ColorBrightness", nullptr, "<0-2000>",
      "Set brightness of internal calculated palette [1000]" },
    { "-gamma", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "ColorGamma", nullptr, "<0-2000>",
      "Set gamma of internal calculated palette [880]" },
    CMDLINE_LIST_END
};

int vicii_cmdline_options_init(void)
{
    // The raster's own options for this chip go in first; if that fails, none of the options above
    // are registered.
    if (raster_cmdline_options_chip_init("VICII", &vicii_caps) < 0)
        return -1;
    return cmdline_register_options(vicii_cmdline_options);
}

/* ------------------------------------------------------------------------
 * Raster, canvas and geometry */

void vicii_set_geometry(void)
{
    unsigned int width = (unsigned int)(2 * vicii.screen_borderwidth + 320);
    unsigned int height = (unsigned int)(vicii.last_displayed_line - vicii.first_displayed_line + 1);
    canvas_t *c = vicii.raster.canvas;
    // An existing canvas keeps its size when the geometry is set again. Without a canvas, or with
    // a dimension still at 0, the full picture size is used.
    unsigned int cw = c != nullptr ? c->draw_buffer->canvas_width : width;
    unsigned int ch = c != nullptr ? c->draw_buffer->canvas_height : height;
    if (cw == 0)
        cw = width;
    if (ch == 0)
        ch = height;

    // The last argument is what remains of sprite_wrap_x after the left extra border and the
    // picture, so the three add up to one full sprite wrap. It is cast to unsigned, so
    // sprite_wrap_x must not be smaller than the other two together. The timing fields must be set
    // before this call.
    raster_set_geometry(&vicii.raster, cw, ch, width, (unsigned int)vicii.screen_height, 320, 200, 40, 25,
                        (unsigned int)vicii.screen_borderwidth, (unsigned int)vicii.row_25_start_line, 0,
                        (unsigned int)vicii.first_displayed_line, (unsigned int)vicii.last_displayed_line,
                        VICII_EXTRA_LEFT_BORDER,
                        (unsigned int)(vicii.sprite_wrap_x - (int)width - VICII_EXTRA_LEFT_BORDER));
    // A canvas that has not been created yet has no host window to resize.
    if (c != nullptr && c->created)
        host_canvas_resize_current();
}

int vicii_init_raster(void)
{
    raster_t *r = &vicii.raster;

    // Canvas and sprite status are made only if absent, so a repeated call keeps the existing
    // ones.
    if (r->canvas == nullptr)
        r->canvas = canvas_new();
    palette_set_current_canvas(r->canvas);
    if (r->sprite_status == nullptr)
        raster_sprite_status_new(r, VICII_NUM_SPRITES);
    raster_sprite_cache_init(r);
    if (raster_init(r, VICII_NUM_MODES) < 0)
        return -1;
    // Needs the mode table in r->modes, so it has to follow raster_init.
    raster_modes_set_idle_mode(r->modes, VICII_IDLE_MODE);
    resources_reapply("VICIIVideoCache");

    // Geometry and palette are both set before raster_realize. A palette failure is logged and
    // ends the set-up.
    vicii_set_geometry();
    if (vicii_update_palette(r->canvas) < 0) {
        log_error(vicii.log, "Cannot load palette.");
        return -1;
    }
    raster_set_title(r, "ZEMU: C64 emulator");
    if (raster_realize(r) < 0)
        return -1;

    // Start with the 25-row, 40-column window: 251 - 51 = 200 lines and 352 - 32 = 320 pixels.
    // Later stores to $D011 and $D016 move these edges.
    r->display_ystart = 51;
    r->display_ystop = 251;
    r->display_xstart = 32;
    r->display_xstop = 352;
    return 0;
}

void vicii_frame_border_to_host(void)
{
    canvas_t *c = vicii.raster.canvas;
    if (c == nullptr || !c->created || vicii.raster.viewport == nullptr)
        return;
    // A canvas of at most 320 by 200 has no room for the border around the graphics, so the host
    // is given its colour instead. Nothing is sent while canvas updates are switched off.
    if (c->draw_buffer->canvas_width <= 320 && c->draw_buffer->canvas_height <= 200
        && vicii.raster.viewport->update_canvas)
        host_canvas_set_border_color(c, (BYTE)vicii.raster.border_color);
}
