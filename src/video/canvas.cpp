/* canvas.cpp - the canvas of a video chip and its per-chip video settings.
 *
 * The canvas joins the chip's 8-bit frame buffer, the emulated screen's
 * geometry, the viewport (which part of the screen is visible and where it
 * lands in the host mode), the palette, the render configuration and the
 * host's own fields. The raster engine writes the frame buffer and reports
 * changed areas to the host (host_canvas_refresh), which calls back
 * canvas_render to convert them into host pixels. A chip gets the settings
 * and options its capabilities allow (canvas_resources_chip_init,
 * canvas_cmdline_options_chip_init). */
#include "video/canvas.h"

#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "host/video.h"
#include "video/videocolor.h"

#include <cstring>
#include <string>
#include <vector>

/* ------------------------------------------------------------------------
 * State */

struct canvas_resource_glue_s {
    // Pointing at the raster's pointer rather than at the canvas lets a setter find whichever
    // canvas the raster holds at that moment, including none.
    canvas_t **canvas;          /* the raster's canvas pointer */
    // Held by reference and read on later setting changes, so the capabilities must outlive this
    // record.
    canvas_caps_t *caps;        /* the chip's capabilities */
    int double_scan;            /* "DoubleScan" */
    int double_size;            /* "DoubleSize" */
    int scale2x;                /* "Scale2x" */
    int fullscreen;             /* "Fullscreen" */
    // Owned here, replaced by the device setter and freed in canvas_resources_chip_shutdown.
    char *fullscreen_device;    /* "FullscreenDevice" */
    int fullscreen_double_size; /* "FullscreenDoubleSize" */
    int fullscreen_double_scan; /* "FullscreenDoubleScan" */
    int fullscreen_mode[CANVAS_FULLSCREEN_DEVICES_MAX]; /* device + "FullscreenMode" */
    int external_palette;       /* "ExternalPalette" */
    // Owned here, but the render configuration keeps the same pointer without a copy, so it has to
    // be assigned again whenever this string is replaced.
    char *palette_file;         /* "PaletteFile" */
};

/* Spare bytes around the guard and spare lines of a frame buffer. */
#define CANVAS_GUARD_EXTRA 16

/* ------------------------------------------------------------------------
 * Records */

canvas_t *canvas_new(void)
{
    // All records start zeroed. A null allocation makes the first canvas_draw_buffer_free
    // harmless, and initialized at 0 keeps the setters from refreshing or resizing too early.
    canvas_t *c = (canvas_t *)lib_calloc(1, sizeof(canvas_t));
    c->render_config = (render_config_t *)lib_calloc(1, sizeof(render_config_t));
    c->draw_buffer = (canvas_draw_buffer_t *)lib_calloc(1, sizeof(canvas_draw_buffer_t));
    c->viewport = (canvas_viewport_t *)lib_calloc(1, sizeof(canvas_viewport_t));
    c->geometry = (canvas_geometry_t *)lib_calloc(1, sizeof(canvas_geometry_t));
    // Called last, so the host layer receives a canvas whose four sub-records already exist.
    host_canvas_init(c);
    return c;
}

// Releases the parts before the canvas that points to them. The chip's settings record is not
// freed here: canvas_resources_chip_shutdown does that and reads the canvas, so it has to run
// first.
void canvas_free(canvas_t *canvas)
{
    if (canvas == nullptr)
        return;
    lib_free(canvas->render_config);
    // Must precede freeing draw_buffer, because the pointer to the pixel memory is stored in that
    // record. The title and the viewport below follow the same order.
    canvas_draw_buffer_free(canvas);
    lib_free(canvas->draw_buffer);
    canvas_viewport_title_free(canvas->viewport);
    lib_free(canvas->viewport);
    lib_free(canvas->geometry);
    lib_free(canvas);
}

void canvas_mark_created(canvas_t *canvas)
{
    canvas->created = 1;
}

// Hands out the canvas's own records, not copies, so writes through them take effect directly and
// the pointers end with the canvas. Either argument may be null when the caller does not want that
// record.
void canvas_viewport_get(canvas_t *canvas, canvas_viewport_t **viewport, canvas_geometry_t **geometry)
{
    if (viewport)
        *viewport = canvas->viewport;
    if (geometry)
        *geometry = canvas->geometry;
}

// The viewport stores its own duplicate, so the caller keeps ownership of the string it passes. A
// null title leaves the viewport without one.
void canvas_viewport_title_set(canvas_t *canvas, const char *title)
{
    canvas_viewport_title_free(canvas->viewport);
    canvas->viewport->title = title ? lib_strdup(title) : nullptr;
}

void canvas_viewport_title_free(canvas_viewport_t *viewport)
{
    if (viewport == nullptr)
        return;
    lib_free(viewport->title);
    // Clearing the pointer lets the function run again on the same viewport, as happens when a
    // title is set or the canvas is freed after an earlier release.
    viewport->title = nullptr;
}

// Only the frame buffer's own size is set here; canvas_width and canvas_height, which describe the
// visible window, keep their values.
void canvas_draw_buffer_alloc(canvas_t *canvas, unsigned int width, unsigned int height)
{
    canvas_draw_buffer_free(canvas);
    canvas_draw_buffer_t *db = canvas->draw_buffer;
    size_t guard = (size_t)width + CANVAS_GUARD_EXTRA;
    db->allocation = (BYTE *)lib_calloc((size_t)width * height + 2 * guard, 1);
    db->buffer = db->allocation + guard;
    db->width = width;
    db->pitch = width;
    db->height = height;
}

// Works from allocation because buffer points past the guard and is not an address the allocator
// returned. When allocation is null nothing is touched, so a buffer pointer set by other means
// stays as it is.
void canvas_draw_buffer_free(canvas_t *canvas)
{
    canvas_draw_buffer_t *db = canvas->draw_buffer;
    if (db == nullptr || db->allocation == nullptr)
        return;
    lib_free(db->allocation);
    db->allocation = nullptr;
    db->buffer = nullptr;
}

/* ------------------------------------------------------------------------
 * Rendering and refreshes */

void canvas_render(canvas_t *canvas, BYTE *trg, int width, int height, int xs, int ys, int xt, int yt,
                   int pitcht, int deptht)
{
    render_config_t *rc = canvas->render_config;
    if (canvas->draw_buffer->buffer == nullptr)
        return;
    // On a doubled axis the source position arrives in doubled pixels and is halved to a
    // frame-buffer position: xs 64 becomes column 32. The size and the target position are passed
    // on unchanged. An odd position rounds down.
    if (rc->doublesizex)
        xs /= 2;
    if (rc->doublesizey)
        ys /= 2;
    render_main(rc, canvas->draw_buffer->buffer, trg, width, height, xs, ys, xt, yt,
                (int)canvas->draw_buffer->width, pitcht, deptht);
}

// Sends the whole visible part of the screen to the host, using the viewport that
// canvas_viewport_resize last computed. Nothing is sent in console or zsid mode.
void canvas_refresh_all(canvas_t *canvas)
{
    if (console_mode || zsid_mode)
        return;
    canvas_viewport_t *vp = canvas->viewport;
    canvas_geometry_t *g = canvas->geometry;
    canvas_draw_buffer_t *db = canvas->draw_buffer;
    // The comparison comes before the subtraction because the values are unsigned: a viewport
    // starting beyond the screen would otherwise wrap to a huge size instead of giving 0. With a
    // 384-pixel screen and first_x 32, 352 columns remain, and a 320-pixel canvas then cuts that
    // to 320.
    unsigned int w = g->screen_width > vp->first_x ? g->screen_width - vp->first_x : 0;
    unsigned int h = g->screen_height > vp->first_line ? g->screen_height - vp->first_line : 0;
    if (w > db->canvas_width)
        w = db->canvas_width;
    if (h > db->canvas_height)
        h = db->canvas_height;
    // Source columns are counted from the start of a frame-buffer line, which begins with the
    // off-screen left border, so that border is added to first_x. Lines have no such offset.
    host_canvas_refresh(canvas, vp->first_x + g->extra_border_left, vp->first_line, vp->x_offset, vp->y_offset,
                        w, h);
}

// Recomputes which part of the screen is shown and where it lands, from the canvas size and the
// geometry, then redraws. Each axis is either centred in a larger canvas or cropped to a smaller
// one. Call it after either of those inputs changes; before initialization it does nothing.
void canvas_viewport_resize(canvas_t *canvas)
{
    if (!canvas->initialized)
        return;
    canvas_viewport_t *vp = canvas->viewport;
    canvas_geometry_t *g = canvas->geometry;
    unsigned int W = canvas->draw_buffer->canvas_width;
    unsigned int H = canvas->draw_buffer->canvas_height;

    // The screen fits, so it is shown from column 0 and the surplus is split on both sides: a
    // 400-pixel canvas and a 384-pixel screen give x_offset 8.
    if (W >= g->screen_width) {
        vp->x_offset = (W - g->screen_width) / 2;
        vp->first_x = 0;
    } else {
        vp->x_offset = 0;
        // A moving graphics area offers no fixed anchor, so the crop is taken evenly from both
        // borders: (384 - 320) / 2 = 32 columns are dropped on the left.
        if (g->gfx_area_moves) {
            vp->first_x = (g->screen_width - W) / 2;
        } else {
            // With a fixed graphics window the crop is anchored to it, and spare width shows equal
            // borders. For gfx_x 32, gfx_width 320 and a 352-pixel canvas, first_x is 32 - 16 =
            // 16. A canvas no wider than the window starts exactly at its left edge.
            vp->first_x = g->gfx_x;
            if (W > g->gfx_width)
                vp->first_x -= (W - g->gfx_width) / 2;
        }
    }

    if (H >= g->screen_height) {
        vp->y_offset = (H - g->screen_height) / 2;
        vp->first_line = 0;
        // last_line is inclusive, here and below, hence the subtraction of one.
        vp->last_line = g->screen_height - 1;
    } else {
        vp->y_offset = 0;
        if (g->gfx_area_moves) {
            vp->first_line = (g->screen_height - H) / 2;
        } else {
            vp->first_line = g->gfx_y;
            if (H > g->gfx_height) {
                if (H - g->gfx_height <= g->gfx_y)
                    vp->first_line = g->gfx_y - (H - g->gfx_height) / 2;
                else
                    vp->first_line = 0;
            }
        }
        vp->last_line = vp->first_line + H - 1;
    }

    if (!console_mode && !zsid_mode)
        host_canvas_set_geometry(canvas);

    if ((vp->first_line < g->first_displayed_line && vp->last_line < g->last_displayed_line) ||
        (vp->first_line > g->first_displayed_line && vp->last_line > g->last_displayed_line)) {
        vp->first_line = g->first_displayed_line;
        vp->last_line = g->first_displayed_line + H - 1;
    }

    canvas_refresh_all(canvas);
}

/* ------------------------------------------------------------------------
 * Per-chip settings */

static canvas_t *canvas_of(canvas_resource_glue_t *glue)
{
    // Looked up afresh on each call; callers must expect null, which means the raster has no
    // canvas at present.
    return glue->canvas ? *glue->canvas : nullptr;
}

// Chooses the normal or doubled size set and turns it into render settings. A repeated call with
// the same value still checks the limits against the current canvas size, but does not resize the
// viewport. With no canvas it succeeds and changes nothing.
int canvas_set_double_size(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    canvas_t *canvas = canvas_of(glue);
    if (canvas == nullptr)
        return 0;
    render_config_t *rc = canvas->render_config;
    canvas_caps_t *caps = glue->caps;
    const canvas_size_set_t *set = value ? &caps->double_size : &caps->normal_size;
    unsigned int cw = canvas->draw_buffer->canvas_width, ch = canvas->draw_buffer->canvas_height;
    int old = glue->double_size;

    rc->rendermode = set->rendermode;
    // An axis is doubled only if the set asks for it and the canvas is within the limit, where 0
    // means unlimited. With a limit of 400, a 320-pixel canvas is doubled and a 640-pixel one is
    // not. The axes are decided separately.
    rc->doublesizex = set->sizex > 1 && (caps->double_size_max_width == 0 || cw <= caps->double_size_max_width);
    rc->doublesizey =
        set->sizey > 1 && (caps->double_size_max_height == 0 || ch <= caps->double_size_max_height);
    // The 2x mode is kept only with a doubled x axis. If the width limit refused that, the mode
    // falls back to one matching what is left: height doubled alone, or no doubling.
    if (rc->rendermode == RENDER_MODE_2X && !rc->doublesizex)
        rc->rendermode = rc->doublesizey ? RENDER_MODE_OTHER : RENDER_MODE_PLAIN;
    glue->double_size = value;
    // The old value was saved before the assignment above so that only a real change leads to a
    // resize, and only on an initialized canvas whose updates are switched on.
    if (old != value && canvas->initialized && canvas->viewport->update_canvas)
        canvas_viewport_resize(canvas);
    return 0;
}

static int canvas_set_double_scan(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    canvas_t *canvas = canvas_of(glue);
    // Stored before the canvas check, so the setting is remembered even while no canvas exists.
    // The Scale2x setter works the same way.
    glue->double_scan = value;
    if (canvas == nullptr)
        return 0;
    canvas->render_config->doublescan = value;
    if (canvas->initialized)
        canvas_refresh_all(canvas);
    return 0;
}

static int canvas_set_scale2x(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    canvas_t *canvas = canvas_of(glue);
    glue->scale2x = value;
    if (canvas == nullptr)
        return 0;
    canvas->render_config->scale2x = value;
    if (canvas->initialized)
        canvas_refresh_all(canvas);
    return 0;
}

// The value is recorded in every case, but the host's hook runs only for an initialized canvas.
// The hook's result becomes the setter's result, and the recorded value is not rolled back if it
// reports failure.
static int canvas_set_fullscreen(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    canvas_t *canvas = canvas_of(glue);
    glue->fullscreen = value;
    if (canvas && canvas->initialized && glue->caps->fullscreen_enable)
        return glue->caps->fullscreen_enable(canvas, value);
    return 0;
}

static int canvas_set_fullscreen_double_size(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    glue->fullscreen_double_size = value;
    // Unlike the fullscreen switch, this hook runs without checking the canvas, so it must cope
    // with a null one. The same holds for the double scan, device and mode hooks.
    if (glue->caps->fullscreen_double_size)
        return glue->caps->fullscreen_double_size(canvas_of(glue), value);
    return 0;
}

static int canvas_set_fullscreen_double_scan(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    glue->fullscreen_double_scan = value;
    if (glue->caps->fullscreen_double_scan)
        return glue->caps->fullscreen_double_scan(canvas_of(glue), value);
    return 0;
}

static int canvas_set_fullscreen_device(const char *value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    // A negative result ends the call as a success before the host's hook is told anything.
    if (util_set_string(&glue->fullscreen_device, value) < 0)
        return 0;
    if (glue->caps->fullscreen_device)
        return glue->caps->fullscreen_device(canvas_of(glue), value);
    return 0;
}

/* One fullscreen mode setter per device slot. */
template <int N> static int canvas_set_fullscreen_mode(int value, void *param)
{
    // A setter receives only the value and the shared settings record, so the slot number has to
    // be built into the function itself through N.
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    glue->fullscreen_mode[N] = value;
    if (glue->caps->fullscreen_mode[N])
        return glue->caps->fullscreen_mode[N](canvas_of(glue), value);
    return 0;
}

// Indexed by device slot, so it needs one instance for each slot; raising
// CANVAS_FULLSCREEN_DEVICES_MAX without adding entries would leave null setters at the end.
static resource_set_int_func_t *const canvas_fullscreen_mode_setters[CANVAS_FULLSCREEN_DEVICES_MAX] = {
    canvas_set_fullscreen_mode<0>, canvas_set_fullscreen_mode<1>, canvas_set_fullscreen_mode<2>};

// Stores the new name, then tries it by updating the canvas palette. If that fails, the old name
// is put back and -1 returned. Without a canvas the name is accepted untested.
static int canvas_set_palette_file(const char *value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    canvas_t *canvas = canvas_of(glue);
    // A copy is needed because the stored string is about to be replaced, and the old name must
    // survive for a rollback. It is freed on both outcomes.
    char *old = glue->palette_file ? lib_strdup(glue->palette_file) : nullptr;
    util_set_string(&glue->palette_file, value);
    int result = 0;
    if (canvas != nullptr) {
        canvas->render_config->palette_file = glue->palette_file;
        if (palette_update_canvas(canvas) < 0) {
            /* Refused: the setting keeps its old value. */
            util_set_string(&glue->palette_file, old);
            // Storing the old name again may yield a different pointer, so the render
            // configuration is pointed at it anew.
            canvas->render_config->palette_file = glue->palette_file;
            result = -1;
        }
    }
    lib_free(old);
    return result;
}

// Follows the same try-and-restore scheme as the palette file, but the old value is a plain number
// and needs no copy.
static int canvas_set_external_palette(int value, void *param)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)param;
    canvas_t *canvas = canvas_of(glue);
    int old = glue->external_palette;
    glue->external_palette = value;
    if (canvas == nullptr)
        return 0;
    canvas->render_config->external_palette = value;
    if (palette_update_canvas(canvas) < 0) {
        /* Refused: the setting keeps its old value. */
        glue->external_palette = old;
        canvas->render_config->external_palette = old;
        return -1;
    }
    return 0;
}

/* Registers one row under chip name + suffix. */
static int canvas_register_int(const char *chip, const char *suffix, int factory, int *value,
                               resource_set_int_func_t *setter, canvas_resource_glue_t *glue)
{
    // The name and the table live only for this call, whereas value and glue stay in use by the
    // setting afterwards. Chip name "VICII" with suffix "DoubleSize" gives "VICIIDoubleSize".
    std::string name = std::string(chip) + suffix;
    resource_t table[2] = {{name.c_str(), RESOURCE_INT, factory, value, setter, glue}, RESOURCE_LIST_END};
    return resources_register(table);
}

static int canvas_register_string(const char *chip, const char *suffix, const char *factory, char **value,
                                  resource_set_string_func_t *setter, canvas_resource_glue_t *glue)
{
    std::string name = std::string(chip) + suffix;
    resource_t table[2] = {{name.c_str(), RESOURCE_STRING, factory, value, setter, glue}, RESOURCE_LIST_END};
    return resources_register(table);
}

// Prepares the render configuration from the capabilities, then registers only the settings they
// allow. The canvas argument must not be null, though the pointer it refers to may be. The host
// has to fill in its fullscreen devices beforehand, since they are read here. A failure returns -1
// and leaves earlier registrations in place.
int canvas_resources_chip_init(const char *chipname, canvas_t **canvas, canvas_caps_t *caps)
{
    canvas_resource_glue_t *glue = (canvas_resource_glue_t *)lib_calloc(1, sizeof(canvas_resource_glue_t));
    glue->canvas = canvas;
    glue->caps = caps;
    canvas_t *c = *canvas;
    if (c != nullptr) {
        render_config_t *rc = c->render_config;
        c->resource_glue = glue;
        // Clearing comes first because the assignments that follow would be lost otherwise.
        render_config_clear(rc);
        rc->caps = caps;
        rc->rendermode = caps->normal_size.rendermode;
        rc->doublesizex = caps->normal_size.sizex > 1;
        rc->doublesizey = caps->normal_size.sizey > 1;
        if (!caps->internal_palette_allowed)
            rc->external_palette = 1;
    }
    // A chip without an internal palette is fixed to the external one. "ExternalPalette" is then
    // not registered below, so no setting can switch it back.
    if (!caps->internal_palette_allowed)
        glue->external_palette = 1;

    if (caps->double_size_allowed &&
        canvas_register_int(chipname, "DoubleSize", caps->double_size_default, &glue->double_size,
                            canvas_set_double_size, glue) < 0)
        return -1;
    if (caps->double_scan_allowed &&
        canvas_register_int(chipname, "DoubleScan", 1, &glue->double_scan, canvas_set_double_scan, glue) < 0)
        return -1;
    if (caps->scale2x_allowed &&
        canvas_register_int(chipname, "Scale2x", 0, &glue->scale2x, canvas_set_scale2x, glue) < 0)
        return -1;
    if (caps->fullscreen_device_count > 0) {
        if (canvas_register_int(chipname, "Fullscreen", 0, &glue->fullscreen, canvas_set_fullscreen, glue) < 0 ||
            canvas_register_int(chipname, "FullscreenDoubleSize", 0, &glue->fullscreen_double_size,
                                canvas_set_fullscreen_double_size, glue) < 0 ||
            canvas_register_int(chipname, "FullscreenDoubleScan", 0, &glue->fullscreen_double_scan,
                                canvas_set_fullscreen_double_scan, glue) < 0 ||
            canvas_register_string(chipname, "FullscreenDevice", caps->fullscreen_device_names[0],
                                   &glue->fullscreen_device, canvas_set_fullscreen_device, glue) < 0)
            return -1;
        // The count comes from the host, while the value array and the setter table have a fixed
        // number of slots, so it is capped before it is used as an index.
        int n = caps->fullscreen_device_count;
        if (n > CANVAS_FULLSCREEN_DEVICES_MAX)
            n = CANVAS_FULLSCREEN_DEVICES_MAX;
        for (int i = 0; i < n; i++) {
            // The device name goes between the chip name and the suffix, giving each device its
            // own mode setting: "VICII" and a device "X" make "VICIIXFullscreenMode".
            std::string suffix = std::string(caps->fullscreen_device_names[i]) + "FullscreenMode";
            if (canvas_register_int(chipname, suffix.c_str(), 0, &glue->fullscreen_mode[i],
                                    canvas_fullscreen_mode_setters[i], glue) < 0)
                return -1;
        }
    }
    const char *def = caps->default_palette_name ? caps->default_palette_name : "";
    if (canvas_register_string(chipname, "PaletteFile", def, &glue->palette_file, canvas_set_palette_file,
                               glue) < 0)
        return -1;
    if (caps->internal_palette_allowed &&
        canvas_register_int(chipname, "ExternalPalette", 0, &glue->external_palette, canvas_set_external_palette,
                            glue) < 0)
        return -1;
    return 0;
}

// Frees the strings before the record that holds them. The registered settings refer to fields of
// this record, so none may be read or set afterwards. A second call finds a null pointer and
// returns.
void canvas_resources_chip_shutdown(canvas_t *canvas)
{
    if (canvas == nullptr || canvas->resource_glue == nullptr)
        return;
    lib_free(canvas->resource_glue->palette_file);
    lib_free(canvas->resource_glue->fullscreen_device);
    lib_free(canvas->resource_glue);
    canvas->resource_glue = nullptr;
}

// Covers only the host's settings; those of a chip are registered separately through
// canvas_resources_chip_init.
int canvas_resources_init(void)
{
    return host_video_resources_init();
}

void canvas_resources_shutdown(void)
{
    host_video_resources_shutdown();
}

/* ------------------------------------------------------------------------
 * Per-chip options */

/* One option row: "-" or "+", the chip name and a suffix. */
static int canvas_register_option(const char *sign, const char *chip, const char *suffix, const char *resource,
                                  int need_arg, int value, const char *param_name, const char *description)
{
    // For chip "VICII" and suffix "dsize" this makes "-VICIIdsize" or "+VICIIdsize". The resource
    // name is built the same way and must match the one registered by canvas_resources_chip_init.
    std::string name = std::string(sign) + chip + suffix;
    std::string res = std::string(chip) + resource;
    cmdline_option_t table[2] = {{name.c_str(), OPTION_SETS_RESOURCE, need_arg, nullptr, nullptr, res.c_str(),
                                  need_arg ? resource_value_t() : resource_value_t(value), param_name,
                                  description},
                                 CMDLINE_LIST_END};
    return cmdline_register_options(table);
}

// Mirrors the capability checks of canvas_resources_chip_init, so options are offered just for
// settings that exist. A change to the conditions or names there has to be repeated here.
int canvas_cmdline_options_chip_init(const char *chipname, canvas_caps_t *caps)
{
    // Results are combined with OR so that every option is still tried after a failure. A negative
    // result sets the sign bit, which later ones cannot clear, and the final test detects it.
    int r = 0;
    if (caps->double_size_allowed) {
        r |= canvas_register_option("-", chipname, "dsize", "DoubleSize", 0, 1, nullptr, "Enable double size");
        r |= canvas_register_option("+", chipname, "dsize", "DoubleSize", 0, 0, nullptr, "Disable double size");
    }
    if (caps->double_scan_allowed) {
        r |= canvas_register_option("-", chipname, "dscan", "DoubleScan", 0, 1, nullptr, "Enable double scan");
        r |= canvas_register_option("+", chipname, "dscan", "DoubleScan", 0, 0, nullptr, "Disable double scan");
    }
    if (caps->scale2x_allowed) {
        r |= canvas_register_option("-", chipname, "scale2x", "Scale2x", 0, 1, nullptr, "Enable Scale2x");
        r |= canvas_register_option("+", chipname, "scale2x", "Scale2x", 0, 0, nullptr, "Disable Scale2x");
    }
    if (caps->internal_palette_allowed) {
        // Both palette options use "-" and differ in the value they set, 0 or 1; there is no "+"
        // form.
        r |= canvas_register_option("-", chipname, "intpal", "ExternalPalette", 0, 0, nullptr,
                                    "Use an internal calculated palette");
        r |= canvas_register_option("-", chipname, "extpal", "ExternalPalette", 0, 1, nullptr,
                                    "Use an external palette (file)");
    }
    // Registered unconditionally, because the "PaletteFile" setting also exists for every chip.
    r |= canvas_register_option("-", chipname, "palette", "PaletteFile", 1, 0, "<name>",
                                "Specify name of file of external palette");
    if (caps->fullscreen_device_count > 0) {
        r |= canvas_register_option("-", chipname, "full", "Fullscreen", 0, 1, nullptr, "Enable fullscreen mode");
        r |= canvas_register_option("+", chipname, "full", "Fullscreen", 0, 0, nullptr, "Disable fullscreen mode");
        r |= canvas_register_option("-", chipname, "fulldevice", "FullscreenDevice", 1, 0, "<device>",
                                    "Select fullscreen device");
        r |= canvas_register_option("-", chipname, "fulldsize", "FullscreenDoubleSize", 0, 1, nullptr,
                                    "Enable double size in fullscreen mode");
        r |= canvas_register_option("+", chipname, "fulldsize", "FullscreenDoubleSize", 0, 0, nullptr,
                                    "Disable double size in fullscreen mode");
        r |= canvas_register_option("-", chipname, "fulldscan", "FullscreenDoubleScan", 0, 1, nullptr,
                                    "Enable double scan in fullscreen mode");
        r |= canvas_register_option("+", chipname, "fulldscan", "FullscreenDoubleScan", 0, 0, nullptr,
                                    "Disable double scan in fullscreen mode");
        int n = caps->fullscreen_device_count;
        // Same cap as at registration, so no option names a mode setting that was never created.
        if (n > CANVAS_FULLSCREEN_DEVICES_MAX)
            n = CANVAS_FULLSCREEN_DEVICES_MAX;
        for (int i = 0; i < n; i++) {
            std::string suffix = std::string(caps->fullscreen_device_names[i]) + "fullmode";
            std::string res = std::string(caps->fullscreen_device_names[i]) + "FullscreenMode";
            r |= canvas_register_option("-", chipname, suffix.c_str(), res.c_str(), 1, 0, "<mode>",
                                        "Select fullscreen mode");
        }
    }
    return r < 0 ? -1 : 0;
}
