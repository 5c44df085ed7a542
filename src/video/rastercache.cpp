/* rastercache.cpp - the raster engine's line cache and sprite cache: one
 * entry per raster line records what the line was drawn from, so that an
 * unchanged line is skipped and a changed one reports only its changed
 * span to the end-of-frame refresh; plus the per-chip "...VideoCache"
 * setting and its options.
 *
 * Used by raster.cpp (cached drawing) and by the chip's start-up
 * (resources and options). */
#include "video/raster.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "video/canvas.h"

#include <cstring>
#include <string>

/* ------------------------------------------------------------------------
 * Entries */

void raster_cache_entry_init(raster_cache_t *entry, raster_sprite_status_t *status)
{
    // Zeroing also clears the mask pointer, so call this only on an entry that owns no mask, or
    // after raster_cache_entry_free; otherwise the old mask leaks.
    memset(entry, 0, sizeof(*entry));
    // Without sprite status the mask stays NULL, and the sprite drawing code then uses the
    // raster's own gfx_msk.
    if (status != nullptr) {
        for (int i = 0; i < RASTER_CACHE_MAX_SPRITES; i++) {
            if (status->cache_slot_init != nullptr)
                status->cache_slot_init(&entry->sprite_slots[i]);
        }
        entry->gfx_msk = (BYTE *)lib_calloc(256, 1);
    }
    entry->is_dirty = 1;
}

// The mask is the only memory an entry owns; the entry itself belongs to the caller. Clearing the
// pointer keeps later drawing from using the freed block.
void raster_cache_entry_free(raster_cache_t *entry, raster_sprite_status_t *status)
{
    lib_free(entry->gfx_msk);
    entry->gfx_msk = nullptr;
}

void raster_enable_cache(raster_t *raster, int enable)
{
    // The repaint is requested even when the flag keeps its value, because the stored entries and
    // the frame buffer may not agree after a switch.
    raster->cache_enabled = enable;
    raster_force_repaint(raster);
}

/* ------------------------------------------------------------------------
 * Line-level check */

static inline void raster_cache_fill(raster_t *raster, int xs, int xe, int color)
{
    // Both ends are inclusive and are clipped to the line. The width is cast to int so that
    // negative positions compare as negative.
    int hi = (int)raster->geom.screen_width - 1;
    if (xs < 0)
        xs = 0;
    if (xe > hi)
        xe = hi;
    // The test must come before the size_t cast. With a 384-pixel line and xs = 400, xe is clipped
    // to 383 and the length would be -16, which turns into a huge size.
    if (xe >= xs)
        memset(raster->draw_buffer_ptr + xs, color, (size_t)(xe - xs + 1));
}

static inline raster_mode_def_t *raster_cache_mode(raster_t *raster)
{
    // The unsigned cast turns a negative mode into a large number, so one comparison catches both
    // bad directions and falls back to the idle mode. The idle mode itself is not checked and must
    // be a valid index.
    unsigned int m = raster->draw_idle_state ? raster->modes->idle_mode : (unsigned int)raster->current_mode;
    if (m >= raster->modes->num_modes)
        m = raster->modes->idle_mode;
    return &raster->modes->modes[m];
}

static void raster_cache_fill_gap_and_borders(raster_t *raster, int borders)
{
    // Horizontal scrolling leaves xsmooth pixels uncovered at the left of the graphics: with gfx_x
    // 32 and xsmooth 3, pixels 32 to 34 are filled.
    int gx = (int)raster->geom.gfx_x;
    if (raster->xsmooth > 0)
        raster_cache_fill(raster, gx, gx + raster->xsmooth - 1, raster->xsmooth_color);
    if (borders) {
        // display_xstart is the first pixel inside the window and display_xstop the first one of
        // the right border. With 32, 352 and a 384-pixel line, the fills cover 0 to 31 and 352 to
        // 383.
        raster_cache_fill(raster, 0, raster->display_xstart - 1, raster->border_color);
        raster_cache_fill(raster, raster->display_xstop, (int)raster->geom.screen_width - 1, raster->border_color);
    }
}

// Returns 1 after redrawing the whole line and setting the span. On 0, for a matching or absent
// entry, xs and xe are left untouched, so the caller must not read them.
int raster_cache_update_line(raster_t *raster, int *xs, int *xe)
{
    raster_cache_t *e = raster_current_cache_entry(raster);
    if (e == nullptr)
        return 0;
    int mode = raster->draw_idle_state ? (int)raster->modes->idle_mode : raster->current_mode;
    int n = (int)raster->current_line - (int)raster->geom.gfx_y - raster->ysmooth - 1;

    // The two colours are stored as bytes, so the raster's ints are narrowed before comparing;
    // otherwise a value above 255 would never match. An entry last drawn blank or with an open
    // side border is redrawn every time.
    if (!e->is_dirty && !raster->dont_cache && e->n == n && e->xsmooth == raster->xsmooth
        && e->current_mode == mode && e->ycounter == raster->ycounter && e->border_color == raster->border_color
        && e->display_xstart == raster->display_xstart && e->display_xstop == raster->display_xstop
        && e->xsmooth_color == (BYTE)raster->xsmooth_color
        && e->idle_background_color == (BYTE)raster->idle_background_color && !e->blank && !e->open_left_border
        && !e->open_right_border)
        return 0;

    // The mode is stored as computed above, without the range fallback of raster_cache_mode, so
    // that the next comparison sees the same kind of value.
    e->n = n;
    e->xsmooth = raster->xsmooth;
    e->current_mode = mode;
    e->ycounter = raster->ycounter;
    e->border_color = raster->border_color;
    e->display_xstart = raster->display_xstart;
    e->display_xstop = raster->display_xstop;
    e->xsmooth_color = (BYTE)raster->xsmooth_color;
    e->idle_background_color = (BYTE)raster->idle_background_color;
    e->blank = 0;
    e->open_left_border = raster->open_left_border;
    e->open_right_border = raster->open_right_border;

    raster_cache_fill_gap_and_borders(raster, 0);
    int sxs, sxe;
    // Brings the sprite slots up to date before drawing. The span it returns is dropped because
    // the full line is reported below.
    if (raster->sprite_status != nullptr && raster->cache_fill_sprites != nullptr)
        raster->cache_fill_sprites(raster, e, &sxs, &sxe);
    // Columns are inclusive: a text width of 40 gives 0 to 39. The final argument 1 asks
    // fill_cache for a full refresh whatever the entry holds.
    unsigned int cxs = 0, cxe = raster->geom.text_width - 1;
    raster_mode_def_t *m = raster_cache_mode(raster);
    m->fill_cache(e, &cxs, &cxe, 1);
    m->draw_line_cached(e, cxs, cxe);
    if (raster->sprite_status != nullptr && raster->cache_draw_sprites != nullptr)
        raster->cache_draw_sprites(raster, e);
    // Borders come last so that they cover sprite pixels reaching outside the display window.
    raster_cache_fill_gap_and_borders(raster, 1);

    *xs = 0;
    *xe = (int)raster->geom.screen_width - 1;
    return 1;
}

/* ------------------------------------------------------------------------
 * Sprite cache */

static void raster_sprite_cache_slot_init(raster_sprite_cache_t *slot)
{
    // A zeroed slot is not visible, so the first sprite fetched for the line counts as changed
    // even if its other values are all zero.
    memset(slot, 0, sizeof(*slot));
}

/* Compares the sprites of the line with the entry's slots and takes the new
   state; returns whether any sprite changed and the span it touched. */
static int raster_sprite_cache_compare(raster_t *raster, raster_cache_t *e, int *xs, int *xe)
{
    raster_sprite_status_t *ss = raster->sprite_status;
    int sw = (int)raster->geom.screen_width;
    // Starts as an empty span, left end at the line width and right end at 0, so the first changed
    // sprite sets both through the minimum and maximum below. With no change the caller gets this
    // inverted span back.
    int sxs = sw, sxe = 0;
    int changed_any = 0;

    e->num_sprites = (int)ss->num_sprites;
    e->sprites_visible = 0;
    for (unsigned int i = 0; i < ss->num_sprites && i < RASTER_CACHE_MAX_SPRITES; i++) {
        raster_sprite_t *s = &ss->sprites[i];
        raster_sprite_cache_t *slot = &e->sprite_slots[i];
        int b = 1 << i;
        int changed = 0;
        int start = 0, end = 0;

        // Sprites count by their fetch bit for this line, not by the enable register.
        if (ss->dma_msk & b) {
            e->sprites_visible |= b;
            int width = s->x_expanded ? 48 : 24;
            start = s->x;
            end = s->x + width;
            // A moved sprite must be erased at its old place too, so the span joins both: an
            // unexpanded sprite going from 100 to 110 gives 100 to 134. The old width is read
            // here, before the slot's expansion flag is overwritten below.
            if (s->x != slot->x) {
                if (slot->visible) {
                    int ow = slot->x_expanded ? 48 : 24;
                    if (slot->x < start)
                        start = slot->x;
                    if (slot->x + ow > end)
                        end = slot->x + ow;
                }
                slot->x = s->x;
                changed = 1;
            }
            if (!slot->visible) {
                slot->visible = 1;
                changed = 1;
            }
            if (slot->x_expanded != s->x_expanded) {
                slot->x_expanded = s->x_expanded;
                changed = 1;
            }
            if (slot->color != s->color) {
                slot->color = s->color;
                changed = 1;
            }
            if (slot->in_background != s->in_background) {
                slot->in_background = s->in_background;
                changed = 1;
            }
            if (slot->multicolor != s->multicolor) {
                slot->multicolor = s->multicolor;
                changed = 1;
            }
            if (slot->mc_sprite_color_1 != ss->mc_sprite_color_1) {
                slot->mc_sprite_color_1 = ss->mc_sprite_color_1;
                changed = 1;
            }
            if (slot->mc_sprite_color_2 != ss->mc_sprite_color_2) {
                slot->mc_sprite_color_2 = ss->mc_sprite_color_2;
                changed = 1;
            }
            // Catches a new sprite shape or another row of it when position and colours stay the
            // same.
            if (slot->data != ss->sprite_data[i]) {
                slot->data = ss->sprite_data[i];
                changed = 1;
            }
        } else if (slot->visible) {
            // The sprite has gone from this line; its old area is reported so that the background
            // gets repainted. The other slot values stay, and a later return is caught by the
            // visible flag.
            slot->visible = 0;
            start = slot->x;
            end = slot->x + (slot->x_expanded ? 48 : 24);
            changed = 1;
        }

        if (changed) {
            // Clips sprites hanging off the left edge: x = -10 with width 24 gives 0 to 14.
            if (start < 0)
                start = 0;
            if (end < 0)
                end = 0;
            if (start < sxs)
                sxs = start;
            if (end > sxe)
                sxe = end;
            changed_any = 1;
        }
    }
    if (sxe > sw - 1)
        sxe = sw - 1;
    *xs = sxs;
    *xe = sxe;
    return changed_any;
}

static int raster_sprite_cache_store(raster_t *raster, raster_cache_t *e, int *xs, int *xe)
{
    return raster_sprite_cache_compare(raster, e, xs, xe);
}

static void raster_sprite_cache_draw_line(raster_t *raster, raster_cache_t *e)
{
    raster_sprite_status_t *ss = raster->sprite_status;
    if (ss == nullptr || ss->draw_function == nullptr)
        return;
    // The entry's own mask is preferred because it stays with the line between frames, while the
    // raster's mask is shared by all lines.
    ss->draw_function(raster->draw_buffer_ptr, e->gfx_msk != nullptr ? e->gfx_msk : raster->gfx_msk);
    // Kept in the entry so that raster_sprite_cache_update can report the same collisions in later
    // frames without drawing the sprites again.
    e->sprite_sprite_collisions = ss->sprite_sprite_collisions;
    e->sprite_background_collisions = ss->sprite_background_collisions;
}

// Updates a line by comparing the sprites first, then letting the mode compare its graphics, and
// redrawing if fill_cache reports work. xs and xe are set only when it returns 1.
static int raster_sprite_cache_update(raster_t *raster, int *xs, int *xe)
{
    raster_cache_t *e = raster_current_cache_entry(raster);
    raster_sprite_status_t *ss = raster->sprite_status;
    if (e == nullptr)
        return 0;

    int sxs = 0, sxe = 0;
    int sprites_changed = 0;
    if (ss != nullptr)
        sprites_changed = raster_sprite_cache_compare(raster, e, &sxs, &sxe);

    // An inverted range, such as 40 to 0, stands for no changed columns; fill_cache receives it by
    // pointer and supplies the range to draw.
    unsigned int cxs = raster->geom.text_width, cxe = 0;
    raster_mode_def_t *m = raster_cache_mode(raster);
    int result = 0;

    // A sprite change is passed as the refresh request, since graphics under an old or new sprite
    // position must be redrawn even if their data is the same.
    if (m->fill_cache(e, &cxs, &cxe, sprites_changed)) {
        m->draw_line_cached(e, cxs, cxe);
        raster_cache_fill_gap_and_borders(raster, 0);
        if (ss != nullptr && ss->draw_function != nullptr)
            raster_sprite_cache_draw_line(raster, e);
        raster_cache_fill_gap_and_borders(raster, 1);
        // Converts columns of 8 pixels to an inclusive pixel span: with gfx_x 32, xsmooth 3 and
        // columns 2 to 4, it runs from 51 to 74.
        int gx = (int)raster->geom.gfx_x + raster->xsmooth;
        int rxs = gx + 8 * (int)cxs;
        int rxe = gx + 8 * ((int)cxe + 1) - 1;
        // Sprites can reach beyond the changed columns, so the span is widened to include them,
        // then limited to the display window because the borders were painted over the rest.
        if (sprites_changed) {
            if (sxs < rxs)
                rxs = sxs;
            if (sxe > rxe)
                rxe = sxe;
            if (rxs < raster->display_xstart)
                rxs = raster->display_xstart;
            if (rxe > raster->display_xstop)
                rxe = raster->display_xstop;
        }
        *xs = rxs;
        *xe = rxe;
        result = 1;
    } else if (ss != nullptr && ss->cache_function != nullptr) {
        ss->cache_function(e);
    }

    // Collisions must be reported in every frame, even when no sprite was drawn, so the stored
    // results are copied back to the status. After a redraw these are the values just saved.
    if (!sprites_changed && ss != nullptr) {
        ss->sprite_sprite_collisions = e->sprite_sprite_collisions;
        ss->sprite_background_collisions = e->sprite_background_collisions;
    }
    return result;
}

void raster_sprite_cache_init(raster_t *raster)
{
    raster->cache_update_sprites = raster_sprite_cache_update;
    raster->cache_draw_sprites = raster_sprite_cache_draw_line;
    raster->cache_fill_sprites = raster_sprite_cache_store;
    // The slot hook is set only if the sprite status is already attached, and
    // raster_cache_entry_init uses it only for entries initialised afterwards.
    if (raster->sprite_status != nullptr)
        raster->sprite_status->cache_slot_init = raster_sprite_cache_slot_init;
}

/* ------------------------------------------------------------------------
 * The chip's video-cache setting and options */

static int raster_set_video_cache(int value, void *param)
{
    raster_resource_chip_t *glue = (raster_resource_chip_t *)param;
    // A negative value keeps the current setting but still applies it to the raster, which also
    // forces a repaint.
    if (value >= 0)
        glue->video_cache_enabled = value;
    if (glue->raster != nullptr)
        raster_enable_cache(glue->raster, glue->video_cache_enabled);
    return 0;
}

int raster_resources_chip_init(const char *chipname, raster_t *raster, struct canvas_caps_s *caps)
{
    // The registered setting points into this block, so it must live as long as the setting can be
    // changed. It is attached to the raster before registration, so raster_resources_chip_shutdown
    // can free it after a failure too.
    raster_resource_chip_t *glue = (raster_resource_chip_t *)lib_calloc(1, sizeof(raster_resource_chip_t));
    glue->raster = raster;
    raster->resource_glue = glue;

    std::string name = std::string(chipname) + "VideoCache";
    resource_t table[2] = {};
    table[0].name = name.c_str();
    table[0].type = RESOURCE_INT;
    table[0].factory_value = 0;
    table[0].value_ptr = &glue->video_cache_enabled;
    table[0].set_func = raster_set_video_cache;
    table[0].param = glue;
    if (resources_register(table) < 0)
        return -1;

    // A canvas already attached by the chip is kept; one is created only when there is none.
    if (raster->canvas == nullptr)
        raster->canvas = canvas_new();
    return canvas_resources_chip_init(chipname, &raster->canvas, caps);
}

void raster_resources_chip_shutdown(raster_t *raster)
{
    // The canvas is shut down only while it still has its glue, and clearing that pointer makes a
    // repeated call skip this step.
    if (raster->canvas != nullptr && raster->canvas->resource_glue != nullptr) {
        canvas_resources_chip_shutdown(raster->canvas);
        raster->canvas->resource_glue = nullptr;
    }
    lib_free(raster->resource_glue);
    raster->resource_glue = nullptr;
}

int raster_cmdline_options_chip_init(const char *chipname, struct canvas_caps_s *caps)
{
    std::string on = std::string("-") + chipname + "vcache";
    std::string off = std::string("+") + chipname + "vcache";
    // Must be built exactly like the name in raster_resources_chip_init, since both options reach
    // the setting by this string.
    std::string res = std::string(chipname) + "VideoCache";
    cmdline_option_t table[3] = {};
    table[0].name = on.c_str();
    table[0].type = OPTION_SETS_RESOURCE;
    table[0].resource_name = res.c_str();
    table[0].resource_value = 1;
    table[0].description = "Enable the video cache";
    table[1].name = off.c_str();
    table[1].type = OPTION_SETS_RESOURCE;
    table[1].resource_name = res.c_str();
    table[1].resource_value = 0;
    table[1].description = "Disable the video cache";
    if (cmdline_register_options(table) < 0)
        return -1;
    return canvas_cmdline_options_chip_init(chipname, caps);
}
