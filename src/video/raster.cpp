/* raster.cpp - the raster engine: builds one line of a video chip's frame
 * buffer per call from the chip's state and its mid-line change lists,
 * chooses between direct, cached (rastercache.cpp) and border-only
 * drawing, keeps the frame's dirty rectangle and hands it to the host
 * canvas at the end of each frame. Also the list of all rasters, which a
 * host video-mode change refreshes.
 *
 * Used by the VIC-II: its draw alarm calls raster_emulate_line once per
 * raster line; no allocation happens per line. */
#include "video/raster.h"

#include "app/main.h"
#include "framework/lib.h"
#include "host/video.h"
#include "video/canvas.h"
#include "video/gfxoutput.h"
#include "video/videocolor.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

typedef struct raster_list_s {
    // Borrowed: raster_shutdown frees the node here, never the raster itself.
    raster_t *raster;
    struct raster_list_s *next;
} raster_list_t;

// raster_realize appends to this list, raster_mode_change walks it and raster_shutdown unlinks
// from it.
static raster_list_t *raster_list; /* every realized raster, in realization order */

/* ------------------------------------------------------------------------
 * Small helpers */

const raster_line_geometry_t *raster_line_geometry(const raster_t *raster)
{
    // The pointer is to the live record, so its values change with the next raster_set_geometry.
    return &raster->geom;
}

BYTE *raster_frame_buffer(const raster_t *raster)
{
    return raster->frame_buffer;
}

void raster_update_area_add(raster_t *raster, int xs, int ys, int xe, int ye)
{
    raster_update_area_t *a = raster->update_area;
    if (a == nullptr)
        return;
    // Negative starts are cut before the casts to unsigned below, which would turn -1 into a huge
    // number. A box wholly to the left, such as -8..-1, becomes 0..-1 and is dropped by the test
    // after the cuts.
    if (xs < 0)
        xs = 0;
    if (ys < 0)
        ys = 0;
    if (xe < xs || ye < ys)
        return;
    // The first box after a refresh is taken as it stands. Merging it with the stale edges of the
    // last frame would make the area too large.
    if (a->is_null) {
        a->xs = (unsigned int)xs;
        a->ys = (unsigned int)ys;
        a->xe = (unsigned int)xe;
        a->ye = (unsigned int)ye;
        a->is_null = 0;
        return;
    }
    if ((unsigned int)xs < a->xs)
        a->xs = (unsigned int)xs;
    if ((unsigned int)ys < a->ys)
        a->ys = (unsigned int)ys;
    if ((unsigned int)xe > a->xe)
        a->xe = (unsigned int)xe;
    if ((unsigned int)ye > a->ye)
        a->ye = (unsigned int)ye;
}

static inline void raster_fill(raster_t *raster, int xs, int xe, int color)
{
    // Positions count from draw_buffer_ptr, so 0 is the first screen pixel and the extra left
    // border has negative positions. With extra borders of 8 and a screen width of 320, the
    // writable range is -8..327; clipping to it keeps a fill from running into the neighbouring
    // lines.
    int lo = -(int)raster->geom.extra_border_left;
    int hi = (int)(raster->geom.screen_width + raster->geom.extra_border_right) - 1;
    if (xs < lo)
        xs = lo;
    if (xe > hi)
        xe = hi;
    // Both ends are inclusive and an empty range draws nothing. Callers rely on this: a left
    // border fill with display_xstart 0 asks for 0..-1.
    if (xe >= xs)
        memset(raster->draw_buffer_ptr + xs, color, (size_t)(xe - xs + 1));
}

static void raster_list_apply(raster_changes_list_t *l)
{
    // Applies the entries in list order, so the last one wins when two set the same value; their
    // positions are ignored. Clearing the count keeps them from being applied again on the next
    // line.
    for (int i = 0; i < l->count; i++)
        raster_change_apply(&l->actions[i]);
    l->count = 0;
}

raster_cache_t *raster_current_cache_entry(raster_t *raster)
{
    // NULL means that the line has no cache record, and callers then draw without one.
    if (raster->cache == nullptr || raster->current_line >= raster->cache_lines)
        return nullptr;
    return &raster->cache[raster->current_line];
}

static inline raster_mode_def_t *raster_mode(raster_t *raster)
{
    // The idle state overrides current_mode. A number outside the table, including a negative one,
    // which the cast makes huge, falls back to the idle mode.
    unsigned int m = raster->draw_idle_state ? raster->modes->idle_mode : (unsigned int)raster->current_mode;
    if (m >= raster->modes->num_modes)
        m = raster->modes->idle_mode;
    return &raster->modes->modes[m];
}

static inline int raster_has_sprites(const raster_t *raster)
{
    return raster->sprite_status != nullptr && raster->sprite_status->draw_function != nullptr;
}

/* ------------------------------------------------------------------------
 * Modes */

void raster_modes_set(raster_modes_t *modes, unsigned int num_mode, raster_fill_cache_func_t fill_cache,
                      raster_draw_cached_func_t draw_line_cached, raster_draw_line_func_t draw_line,
                      raster_draw_range_func_t draw_background, raster_draw_range_func_t draw_foreground)
{
    // An unknown mode number is ignored without a message, unlike in raster_modes_set_idle_mode,
    // which returns -1.
    if (num_mode >= modes->num_modes)
        return;
    raster_mode_def_t *m = &modes->modes[num_mode];
    m->fill_cache = fill_cache;
    m->draw_line_cached = draw_line_cached;
    m->draw_line = draw_line;
    m->draw_background = draw_background;
    m->draw_foreground = draw_foreground;
}

int raster_modes_set_idle_mode(raster_modes_t *modes, unsigned int num_mode)
{
    // raster_mode uses idle_mode as its fallback without a further check, so a number outside the
    // table must not be stored.
    if (num_mode >= modes->num_modes)
        return -1;
    modes->idle_mode = num_mode;
    return 0;
}

/* ------------------------------------------------------------------------
 * Line building */

/* Line with mid-line changes: background, foreground, sprites and border
   passes, each drawing the segments between the entries with the state in
   force before each entry. */
static void raster_draw_line_with_changes(raster_t *raster)
{
    // The entries of each list are expected in rising order of position. An entry at or before the
    // current position is applied without drawing a segment first.
    raster_changes_t *ch = raster->changes;
    const raster_line_geometry_t *g = &raster->geom;
    int sw = (int)g->screen_width;
    int xs, i;

    // The background pass leaves the mode at its end-of-line value. The starting values are kept
    // so that the foreground pass can begin again from the left with the same state.
    int start_idle = raster->draw_idle_state;
    int start_mode = raster->current_mode;

    /* 1. Background, in pixels. */
    xs = 0;
    // With a width of 320 and entries at 40 and 100, this draws 0..39, 40..99 and, after the loop,
    // 100..319. raster_mode is looked up again for each segment, because an entry may have
    // switched the mode.
    for (i = 0; i < ch->background.count; i++) {
        raster_change_t *c = &ch->background.actions[i];
        if (xs < c->where) {
            // An entry beyond the right edge must not stretch the segment: with the width 320 and
            // an entry at 400, drawing stops at 319.
            int xe = c->where - 1 < sw - 1 ? c->where - 1 : sw - 1;
            if (xe >= xs)
                raster_mode(raster)->draw_background((unsigned int)xs, (unsigned int)xe);
            // The position moves on even past the screen width, which makes the test after the
            // loop skip the last segment once the line is complete.
            xs = c->where;
        }
        raster_change_apply(c);
    }
    if (xs <= sw - 1)
        raster_mode(raster)->draw_background((unsigned int)xs, (unsigned int)(sw - 1));

    /* 2. The foreground pass replays the same mode changes. */
    raster->draw_idle_state = start_idle;
    raster->current_mode = start_mode;

    /* 3. Foreground, in text columns. */
    int tw = (int)g->text_width;
    xs = 0;
    for (i = 0; i < ch->foreground.count; i++) {
        raster_change_t *c = &ch->foreground.actions[i];
        if (xs < c->where) {
            int xe = c->where - 1 < tw - 1 ? c->where - 1 : tw - 1;
            if (xe >= xs)
                raster_mode(raster)->draw_foreground((unsigned int)xs, (unsigned int)xe);
            xs = c->where;
        }
        // Cleared before each entry, so a shift set by one entry lasts only up to the next one.
        raster->xsmooth_shift_left = 0;
        raster_change_apply(c);
    }
    if (xs <= tw - 1)
        raster_mode(raster)->draw_foreground((unsigned int)xs, (unsigned int)(tw - 1));
    // The shift must not leak into the next line.
    raster->xsmooth_shift_left = 0;

    /* 4. Sprites, in pixels from the extra left border on. */
    raster_sprite_draw_partial_func_t partial =
        raster->sprite_status != nullptr ? raster->sprite_status->draw_partial_function : nullptr;
    // The sprite pass covers the extra borders too, the same range that raster_fill allows. It
    // comes after the graphics and before the border, so closed borders hide the sprites beneath
    // them.
    int send = sw + (int)g->extra_border_right - 1;
    xs = -(int)g->extra_border_left;
    for (i = 0; i < ch->sprites.count; i++) {
        raster_change_t *c = &ch->sprites.actions[i];
        // Without a partial draw function nothing is drawn, but the entries must still be applied
        // to keep the state right.
        if (xs < c->where) {
            if (partial != nullptr)
                partial(raster->draw_buffer_ptr, raster->gfx_msk, xs, c->where - 1);
            xs = c->where;
        }
        raster_change_apply(c);
    }
    if (xs <= send && partial != nullptr)
        partial(raster->draw_buffer_ptr, raster->gfx_msk, xs, send);

    /* 5. Border. */
    raster_changes_list_t *b = &ch->border;
    // Last pixel of the left border. With display_xstart 32 and a colour entry at 10, pixels 0..9
    // get the old border colour and 10..31 the new one.
    int left_end = raster->display_xstart - 1;
    i = 0;
    if (!raster->open_left_border) {
        xs = 0;
        while (i < b->count && b->actions[i].where <= left_end) {
            if (xs < b->actions[i].where) {
                raster_fill(raster, xs, b->actions[i].where - 1, raster->border_color);
                xs = b->actions[i].where;
            }
            raster_change_apply(&b->actions[i++]);
        }
        if (xs <= left_end)
            raster_fill(raster, xs, left_end, raster->border_color);
    } else {
        // An open left border shows no border colour, yet these entries decide the colour with
        // which the right border starts.
        while (i < b->count && b->actions[i].where <= left_end)
            raster_change_apply(&b->actions[i++]);
    }
    if (!raster->open_right_border) {
        // Entries inside the display window change nothing visible in the border pass. One exactly
        // at display_xstop is applied here as well, so the right border starts with the new value.
        while (i < b->count && b->actions[i].where <= raster->display_xstop)
            raster_change_apply(&b->actions[i++]);
        xs = raster->display_xstop;
        for (; i < b->count; i++) {
            if (xs < b->actions[i].where) {
                raster_fill(raster, xs, b->actions[i].where - 1, raster->border_color);
                xs = b->actions[i].where;
            }
            raster_change_apply(&b->actions[i]);
        }
        if (xs <= sw - 1)
            raster_fill(raster, xs, sw - 1, raster->border_color);
    } else {
        // Nothing is left to draw, but the next line must start with the state that these entries
        // set.
        for (; i < b->count; i++)
            raster_change_apply(&b->actions[i]);
    }

    /* 6. */
    ch->background.count = 0;
    // The passes above apply the entries one by one without emptying the lists, so the counts are
    // cleared here. Left standing, the entries would be applied again on the next line with
    // changes.
    ch->foreground.count = 0;
    ch->sprites.count = 0;
    ch->border.count = 0;
    ch->have_changes = 0;
    raster_cache_t *entry = raster_current_cache_entry(raster);
    // The cache record does not describe a line drawn in segments. Marking it dirty stops a later
    // frame from taking the line for unchanged.
    if (entry != nullptr)
        entry->is_dirty = 1;
    raster_update_area_add(raster, 0, (int)raster->current_line, sw - 1, (int)raster->current_line);
}

/* A line that is all border. */
static void raster_draw_blank_line(raster_t *raster)
{
    raster_changes_t *ch = raster->changes;
    int sw = (int)raster->geom.screen_width;
    int line = (int)raster->current_line;
    raster_cache_t *entry = raster_current_cache_entry(raster);
    int done = 0;

    // Background, foreground and sprite changes cannot be seen under the border, so they are only
    // applied. If the list of border changes is empty, the line goes through the plain path below.
    if (ch->have_changes) {
        raster_list_apply(&ch->background);
        raster_list_apply(&ch->foreground);
        raster_list_apply(&ch->sprites);
        if (ch->border.count > 0) {
            int xs = 0;
            for (int i = 0; i < ch->border.count; i++) {
                raster_change_t *c = &ch->border.actions[i];
                if (xs < c->where) {
                    raster_fill(raster, xs, c->where - 1, raster->border_color);
                    xs = c->where;
                }
                raster_change_apply(c);
            }
            // Paints the rest of the line in the last colour. raster_fill drops the call when the
            // last entry lies beyond the screen width.
            raster_fill(raster, xs, sw - 1, raster->border_color);
            if (entry != nullptr) {
                entry->border_color = 255; /* redrawn next time */
                entry->blank = 1;
            }
            ch->border.count = 0;
            raster_update_area_add(raster, 0, line, sw - 1, line);
            done = 1;
        }
        ch->have_changes = 0;
    }

    if (!done) {
        // The line is skipped only if the frame buffer already holds it as a blank line in the
        // same border colour. A forced repaint or a dirty record makes it draw again.
        if (entry != nullptr && !raster->dont_cache && !entry->is_dirty && entry->blank
            && entry->border_color == raster->border_color) {
            /* unchanged */
        } else {
            if (entry != nullptr) {
                entry->border_color = raster->border_color;
                entry->blank = 1;
                entry->is_dirty = 0;
            }
            raster_fill(raster, 0, sw - 1, raster->border_color);
            raster_update_area_add(raster, 0, line, sw - 1, line);
        }
    }

    // The sprites are hidden by the border but must still run for their collisions. They draw into
    // a scratch line with an empty graphics mask, so the frame buffer stays untouched. The offset
    // leaves room for positions in the extra left border.
    if (raster_has_sprites(raster))
        raster->sprite_status->draw_function(raster->fake_draw_buffer_line + raster->geom.extra_border_left,
                                             raster->zero_gfx_msk);
}

/* Open-border and fine-scroll gap fills of direct and cached drawing. */
static void raster_fill_gaps(raster_t *raster)
{
    const raster_line_geometry_t *g = &raster->geom;
    int gx = (int)g->gfx_x;
    // Colour of the areas beside the graphics that an open border lays bare.
    int color = raster->draw_idle_state ? raster->idle_background_color : raster->xsmooth_color;

    // Fine scrolling moves the graphics right and leaves a gap: with gfx_x 32 and xsmooth 3,
    // pixels 32..34 are filled here.
    if (raster->xsmooth > 0)
        raster_fill(raster, gx, gx + raster->xsmooth - 1, raster->xsmooth_color);
    // This range runs over the gap filled above, so in the idle state an open left border paints
    // the gap in the idle colour.
    if (raster->open_left_border)
        raster_fill(raster, 0, gx + raster->xsmooth - 1, color);
    // The graphics end xsmooth pixels later than their resting place: with gfx_x 32, gfx_width 320
    // and xsmooth 3, the fill starts at 355.
    if (raster->open_right_border)
        raster_fill(raster, gx + (int)g->gfx_width + raster->xsmooth, (int)g->screen_width - 1, color);
}

static void raster_fill_borders(raster_t *raster)
{
    // display_xstart is the first pixel inside the window and display_xstop the first one after
    // it. With 32, 352 and a screen width of 384, the borders are 0..31 and 352..383. They
    // overwrite what is there, so this has to run after the graphics and sprites.
    if (!raster->open_left_border)
        raster_fill(raster, 0, raster->display_xstart - 1, raster->border_color);
    if (!raster->open_right_border)
        raster_fill(raster, raster->display_xstop, (int)raster->geom.screen_width - 1, raster->border_color);
}

static void raster_draw_line_direct(raster_t *raster)
{
    const raster_line_geometry_t *g = &raster->geom;
    int line = (int)raster->current_line;

    // Each step paints over the one before: gaps, graphics, sprites, borders. Changing the order
    // would let sprites show on a closed border or the gap colour cover the graphics.
    raster_fill_gaps(raster);
    raster_mode(raster)->draw_line();
    if (raster_has_sprites(raster))
        raster->sprite_status->draw_function(raster->draw_buffer_ptr, raster->gfx_msk);
    raster_fill_borders(raster);

    // The line has been drawn in full by now. The record serves only to decide how much of it the
    // host has to refresh.
    raster_cache_t *e = raster_current_cache_entry(raster);
    int whole = 1;
    if (e != nullptr) {
        // Sprites can show outside the graphics area, so a line with sprite DMA is refreshed over
        // its whole width.
        int dma = raster->sprite_status != nullptr && raster->sprite_status->dma_msk != 0;
        // If one of these differs from the last drawing, pixels outside the graphics area may have
        // changed too. The new values are then stored for the comparison in the next frame.
        if (raster->dont_cache || dma || e->is_dirty || e->blank || e->border_color != raster->border_color
            || e->open_left_border != raster->open_left_border || e->open_right_border != raster->open_right_border
            || e->idle_background_color != (BYTE)raster->idle_background_color
            || e->xsmooth_color != (BYTE)raster->xsmooth_color) {
            e->border_color = raster->border_color;
            e->open_left_border = raster->open_left_border;
            e->open_right_border = raster->open_right_border;
            e->idle_background_color = (BYTE)raster->idle_background_color;
            e->xsmooth_color = (BYTE)raster->xsmooth_color;
            e->is_dirty = 0;
            e->blank = 0;
        } else {
            // Borders and gap colours are as before, so only the graphics area is reported.
            whole = 0;
        }
    }
    if (whole)
        raster_update_area_add(raster, 0, line, (int)g->screen_width - 1, line);
    else
        raster_update_area_add(raster, (int)g->gfx_x, line, (int)(g->gfx_x + g->gfx_width) - 1, line);
}

/* End of frame: the dirty rectangle to the host. Signed arithmetic, so an
   area starting at x = 0 with PAL emulation is still refreshed. */
static void raster_canvas_update_all(raster_t *raster)
{
    canvas_t *canvas = raster->canvas;
    raster_update_area_t *a = raster->update_area;

    // Returning here leaves the dirty rectangle as it is. What a skipped frame changed is
    // therefore still in it when the next frame is shown.
    if (console_mode || zsid_mode || raster->skip_frame || canvas == nullptr || raster->viewport == nullptr
        || !raster->viewport->update_canvas)
        return;

    // After a forced repaint the rectangle is not relied on and the whole canvas is refreshed.
    if (raster->dont_cache) {
        canvas_refresh_all(canvas);
        return;
    }
    if (a->is_null)
        return;

    int xs = (int)a->xs, ys = (int)a->ys;
    int w = (int)a->xe - xs + 1;
    int h = (int)a->ye - ys + 1;
    // Widens the area by 4 pixels on each side and one line at the bottom. Columns 100..107 give w
    // = 16 and xs = 96 instead of 8 and 100; xs may become negative here.
    if (palette_pal_emulation_enabled()) {
        w = (int)a->xe - xs + 9;
        xs -= 4;
        h = (int)a->ye - ys + 2;
    }
    // xs and ys are the place in the source, xi and yi the place in the window. From here on both
    // pairs must move together.
    int xi = xs - (int)raster->viewport->first_x;
    int yi = ys - (int)raster->viewport->first_line;
    // Cuts off what lies left of the viewport: xs = 96, w = 16 and first_x = 100 give xi = -4,
    // hence xs = 100, w = 12 and xi = 0.
    if (xi < 0) {
        xs -= xi;
        w += xi;
        xi = 0;
    }
    if (yi < 0) {
        ys -= yi;
        h += yi;
        yi = 0;
    }
    // Turns the screen column into a column of the frame buffer, whose lines begin with the extra
    // left border. It has to follow the computation of xi, which is based on screen columns.
    xs += (int)raster->geom.extra_border_left;
    xi += (int)raster->viewport->x_offset;
    yi += (int)raster->viewport->y_offset;
    int W = (int)canvas->draw_buffer->canvas_width;
    int H = (int)canvas->draw_buffer->canvas_height;
    if (yi <= H && xi <= W && w > 0 && h > 0) {
        // Limits the size to the room left in the canvas: at xi = 300 in a canvas 320 wide, at
        // most 20 columns are passed on.
        int ww = w < W - xi ? w : W - xi;
        int hh = h < H - yi ? h : H - yi;
        if (ww > 0 && hh > 0)
            host_canvas_refresh(canvas, (unsigned int)xs, (unsigned int)ys, (unsigned int)xi, (unsigned int)yi,
                                (unsigned int)ww, (unsigned int)hh);
    }
    // The next frame starts with an empty area, even if clipping left nothing to show.
    a->is_null = 1;
}

// Call once per raster line, after raster_init. It draws current_line with the state and changes
// gathered so far, advances the line count, shows the frame when the count wraps, and only then
// applies the changes meant for the next line.
void raster_emulate_line(raster_t *raster)
{
    raster_changes_t *ch = raster->changes;
    const raster_line_geometry_t *g = &raster->geom;

    // Without a buffer the chip's state still has to move on as if the line had been drawn,
    // including sprite DMA and the border flags.
    if (raster->frame_buffer == nullptr || g->screen_height == 0) {
        /* Nothing to draw into: keep the line count and the changes. */
        raster_list_apply(&ch->background);
        raster_list_apply(&ch->foreground);
        raster_list_apply(&ch->border);
        raster_list_apply(&ch->sprites);
        ch->have_changes = 0;
        // A height of 0 counts as 1, so the line number stays 0.
        if (++raster->current_line >= (g->screen_height ? g->screen_height : 1))
            raster->current_line = 0;
        raster_list_apply(&ch->next_line);
        raster->open_left_border = raster->open_right_border;
        raster->open_right_border = 0;
        if (raster->sprite_status != nullptr)
            raster->sprite_status->dma_msk = raster->sprite_status->new_dma_msk;
        raster->blank_this_line = 0;
        return;
    }

    /* 1. */
    raster->draw_buffer_ptr = raster->frame_buffer + g->line_length * raster->current_line + g->extra_border_left;

    /* 2. The vertical border. */
    if ((int)raster->current_line == raster->display_ystart && (!raster->blank_enabled || raster->blank_off))
        raster->blank = 0;
    // Tested after the start line, so the border stays closed if both are the same line. The flag
    // then holds across the end of the frame until the start line opens it.
    if ((int)raster->current_line == raster->display_ystop)
        raster->blank = 1;

    // These lines lie outside the displayed range, which is inclusive at both ends, and never
    // reach the frame buffer.
    if (raster->current_line < g->first_displayed_line || raster->current_line > g->last_displayed_line) {
        /* 3. Hidden lines: sprites still collide; changes still apply. */
        if (raster_has_sprites(raster))
            raster->sprite_status->draw_function(raster->fake_draw_buffer_line + g->extra_border_left,
                                                 raster->zero_gfx_msk);
        if (ch->have_changes) {
            raster_list_apply(&ch->background);
            raster_list_apply(&ch->foreground);
            raster_list_apply(&ch->border);
            raster_list_apply(&ch->sprites);
            ch->have_changes = 0;
        }
    } else {
        /* 4. */
        if ((raster->blank_this_line || raster->blank) && !raster->open_left_border) {
            // Reached only with a closed left border; a blanked line whose left border is open is
            // drawn by the paths below.
            raster_draw_blank_line(raster);
        } else {
            // Lines with mid-line changes must be drawn in segments. The cache is used only when
            // both side borders are closed; the remaining lines are drawn directly.
            if (ch->have_changes) {
                raster_draw_line_with_changes(raster);
            } else if (raster->cache_enabled && !raster->open_left_border && !raster->open_right_border
                       && raster->cache != nullptr) {
                int xs = 0, xe = 0;
                int changed = raster_cache_update_line(raster, &xs, &xe);
                // The sprites are asked only if the graphics did not change. Either call reports
                // the changed columns in xs and xe.
                if (!changed && raster->cache_update_sprites != nullptr)
                    changed = raster->cache_update_sprites(raster, &xs, &xe);
                if (changed)
                    raster_update_area_add(raster, xs, (int)raster->current_line, xe, (int)raster->current_line);
                raster_cache_t *e = raster_current_cache_entry(raster);
                if (e != nullptr)
                    e->is_dirty = 0;
            } else {
                raster_draw_line_direct(raster);
            }
            // After an idle line, the fine-scroll gap of the following lines takes over the idle
            // background colour.
            if (raster->draw_idle_state)
                raster->xsmooth_color = raster->idle_background_color;
        }
        if (++raster->num_cached_lines >= g->last_displayed_line - g->first_displayed_line + 1) {
            raster->dont_cache = 0;
            raster->num_cached_lines = 0;
        }
    }

    /* 5. */
    if (++raster->current_line >= g->screen_height) {
        // The frame is complete once the line number wraps, and it is shown before the next-line
        // changes are applied.
        raster->current_line = 0;
        raster_canvas_update_all(raster);
    }

    /* 6, 7. */
    raster_list_apply(&ch->next_line);
    // A right border opened on this line carries on as the left border of the next. The right one
    // closes again, so it has to be opened anew on each line.
    raster->open_left_border = raster->open_right_border;
    raster->open_right_border = 0;
    // The sprite DMA computed during this line takes effect from the next line on.
    if (raster->sprite_status != nullptr)
        raster->sprite_status->dma_msk = raster->sprite_status->new_dma_msk;
    // Holds for a single line and must be set again for the next one.
    raster->blank_this_line = 0;
}

/* ------------------------------------------------------------------------
 * Settings of a raster */

void raster_force_repaint(raster_t *raster)
{
    raster->dont_cache = 1;
    // The counter runs on without a repaint too. If it stood at 200 of 272 lines and were not
    // reset, the repaint would end after 72 lines.
    raster->num_cached_lines = 0;
}

void raster_skip_frame(raster_t *raster, int skip)
{
    // Lines are still drawn and sprites still collide in a skipped frame; only the refresh of the
    // host canvas is left out.
    raster->skip_frame = skip;
}

void raster_set_title(raster_t *raster, const char *title)
{
    if (raster->canvas != nullptr)
        canvas_viewport_title_set(raster->canvas, title);
}

void raster_set_canvas_refresh(raster_t *raster, int enable)
{
    // While this is off, lines are still drawn and the dirty rectangle keeps growing, so the next
    // refresh after it is turned on covers them.
    if (raster->viewport != nullptr)
        raster->viewport->update_canvas = enable;
}

void raster_mode_change(void)
{
    for (raster_list_t *n = raster_list; n != nullptr; n = n->next) {
        raster_t *r = n->raster;
        canvas_t *c = r->canvas;
        if (c == nullptr)
            continue;
        // If the host refuses the palette, this raster is left as it is and the loop goes on with
        // the next one. Canvases without a host window skip both host calls but are still
        // repainted and resized.
        if (c->created && host_canvas_set_palette(c, c->palette) < 0)
            continue;
        raster_force_repaint(r);
        if (c->created)
            host_canvas_set_geometry(c);
        canvas_viewport_resize(c);
    }
}

void raster_get_screenshot_info(raster_t *raster, struct screenshot_s *screenshot)
{
    canvas_t *c = raster->canvas;
    // The palette and buffer pointers are borrowed, not copied, so the picture has to be taken
    // before the raster is changed or shut down.
    screenshot->palette = c != nullptr ? c->palette : nullptr;
    screenshot->draw_buffer = raster->frame_buffer;
    screenshot->draw_buffer_line_size = raster->geom.line_length;
    screenshot->max_width = raster->geom.screen_width;
    screenshot->max_height = raster->geom.screen_height;
    screenshot->first_displayed_line = raster->geom.first_displayed_line;
    screenshot->last_displayed_line = raster->geom.last_displayed_line;
    // Lets the reader step over the extra left border, which comes first in each line of the
    // buffer.
    screenshot->x_offset = raster->geom.extra_border_left;
    screenshot->size_width = 1;
    screenshot->size_height = 1;
}

void raster_get_screen_info(raster_t *raster, raster_screen_info_t *info)
{
    canvas_t *c = raster->canvas;
    info->buffer = raster->frame_buffer;
    info->pitch = raster->geom.line_length;
    // Counted in frame buffer columns, hence with the extra left border added: a viewport starting
    // at 20 behind a border of 8 gives 28.
    info->first_x = (raster->viewport != nullptr ? raster->viewport->first_x : 0) + raster->geom.extra_border_left;
    info->first_line = raster->geom.first_displayed_line;
    if (c != nullptr && c->render_config != nullptr) {
        // The start position follows the doubled output size, 28 becoming 56, while buffer and
        // pitch still describe the undoubled frame buffer.
        if (c->render_config->doublesizex)
            info->first_x *= 2;
        if (c->render_config->doublesizey)
            info->first_line *= 2;
    }
}

/* ------------------------------------------------------------------------
 * Geometry and frame buffer */

static void raster_realloc_frame_buffer(raster_t *raster)
{
    const raster_line_geometry_t *g = &raster->geom;
    canvas_t *c = raster->canvas;
    // Without a canvas or a geometry there is nothing to size the buffer by. frame_buffer then
    // keeps its value, which raster_realize checks for NULL.
    if (c == nullptr || g->line_length == 0 || g->screen_height == 0)
        return;
    canvas_draw_buffer_alloc(c, g->line_length, g->screen_height);
    // Allocation may give a new address, so the raster's own copy of the pointer has to be
    // renewed.
    raster->frame_buffer = c->draw_buffer->buffer;
    lib_free(raster->fake_draw_buffer_line);
    // The scratch line is as long as a real one, so sprite code can draw into it at the same
    // offsets.
    raster->fake_draw_buffer_line = (BYTE *)lib_calloc(g->line_length, 1);
}

void raster_set_geometry(raster_t *raster, unsigned int canvas_width, unsigned int canvas_height,
                         unsigned int screen_width, unsigned int screen_height, unsigned int gfx_width,
                         unsigned int gfx_height, unsigned int text_width, unsigned int text_height,
                         unsigned int gfx_position_x, unsigned int gfx_position_y, int gfx_area_moves,
                         unsigned int first_displayed_line, unsigned int last_displayed_line,
                         unsigned int extra_offscreen_border_left, unsigned int extra_offscreen_border_right)
{
    raster_line_geometry_t *g = &raster->geom;

    // The cache has one record per raster line, so it is rebuilt only when the height changes or
    // when there is none yet.
    if (screen_height != g->screen_height || raster->cache == nullptr) {
        if (raster->cache != nullptr) {
            // cache_lines still holds the old count here; it may change only after the old records
            // are freed.
            for (unsigned int i = 0; i < raster->cache_lines; i++)
                raster_cache_entry_free(&raster->cache[i], raster->sprite_status);
            lib_free(raster->cache);
        }
        raster->cache = (raster_cache_t *)lib_calloc(screen_height ? screen_height : 1, sizeof(raster_cache_t));
        raster->cache_lines = screen_height;
        for (unsigned int i = 0; i < screen_height; i++)
            raster_cache_entry_init(&raster->cache[i], raster->sprite_status);
    }

    // Has to be worked out before the fields below are overwritten, since it compares the old
    // geometry with the new. A change of the graphics area alone keeps the buffer.
    int realloc = screen_width != g->screen_width || screen_height != g->screen_height
                  || extra_offscreen_border_left != g->extra_border_left
                  || extra_offscreen_border_right != g->extra_border_right || raster->frame_buffer == nullptr;
    g->screen_width = screen_width;
    g->screen_height = screen_height;
    g->extra_border_left = extra_offscreen_border_left;
    g->extra_border_right = extra_offscreen_border_right;
    g->line_length = extra_offscreen_border_left + screen_width + extra_offscreen_border_right;
    g->gfx_width = gfx_width;
    g->gfx_height = gfx_height;
    g->text_width = text_width;
    g->text_height = text_height;
    g->gfx_x = gfx_position_x;
    g->gfx_y = gfx_position_y;
    g->first_displayed_line = first_displayed_line;
    g->last_displayed_line = last_displayed_line;
    // A smaller height could leave the current line outside the new buffer and cache.
    if (raster->current_line >= screen_height)
        raster->current_line = 0;

    canvas_t *c = raster->canvas;
    // The canvas keeps its own copy of the geometry, which must stay equal to the raster's.
    if (c != nullptr) {
        canvas_geometry_t *cg = c->geometry;
        cg->screen_width = screen_width;
        cg->screen_height = screen_height;
        cg->gfx_width = gfx_width;
        cg->gfx_height = gfx_height;
        cg->text_width = text_width;
        cg->text_height = text_height;
        cg->gfx_x = gfx_position_x;
        cg->gfx_y = gfx_position_y;
        cg->gfx_area_moves = (DWORD)gfx_area_moves;
        cg->first_displayed_line = first_displayed_line;
        cg->last_displayed_line = last_displayed_line;
        cg->extra_border_left = extra_offscreen_border_left;
        cg->extra_border_right = extra_offscreen_border_right;
        // Comes after the raster's fields are set, because the allocation takes its size from
        // them.
        if (realloc)
            raster_realloc_frame_buffer(raster);
        c->draw_buffer->canvas_width = canvas_width;
        c->draw_buffer->canvas_height = canvas_height;
    }
}

/* ------------------------------------------------------------------------
 * Init, realize, reset, shutdown */

void raster_reset(raster_t *raster)
{
    raster_changes_t *ch = raster->changes;
    // Pending changes are dropped, not applied. Geometry, colours, cache and frame buffer survive
    // a reset.
    if (ch != nullptr) {
        ch->background.count = 0;
        ch->foreground.count = 0;
        ch->border.count = 0;
        ch->sprites.count = 0;
        ch->next_line.count = 0;
        ch->have_changes = 0;
    }
    raster->current_line = 0;
    raster->xsmooth = 0;
    raster->ysmooth = 0;
    raster->xsmooth_shift_left = 0;
    raster->xsmooth_shift_right = 0;
    raster->skip_frame = 0;
    raster->blank_off = 0;
    raster->blank = 0;
    raster->blank_this_line = 0;
    raster->open_right_border = 0;
    raster->open_left_border = 0;
    raster->blank_enabled = 0;
    raster->draw_idle_state = 0;
    raster->ycounter = 0;
    raster->current_mode = 0;
}

// raster->canvas is read before it is set, so the caller must have it either NULL or pointing to a
// canvas. The order is raster_init, raster_set_geometry, raster_realize; raster_shutdown undoes
// them.
int raster_init(raster_t *raster, unsigned int num_modes)
{
    raster->initialized = 0;
    raster->modes = (raster_modes_t *)lib_calloc(1, sizeof(raster_modes_t));
    raster->modes->num_modes = num_modes;
    raster->modes->modes = (raster_mode_def_t *)lib_calloc(num_modes ? num_modes : 1, sizeof(raster_mode_def_t));
    raster->modes->idle_mode = 0;
    raster->update_area = (raster_update_area_t *)lib_calloc(1, sizeof(raster_update_area_t));
    raster->update_area->is_null = 1;
    raster->changes = (raster_changes_t *)lib_calloc(1, sizeof(raster_changes_t));
    // Needs the change lists allocated just above in order to empty them.
    raster_reset(raster);

    raster->display_ystart = raster->display_ystop = 0;
    raster->display_xstart = raster->display_xstop = 0;
    raster->cache_enabled = 0;
    raster->num_cached_lines = 0;
    // The first frame has no earlier picture to compare with, so it is drawn and shown in full.
    raster->dont_cache = 1;
    // NULL makes the first raster_set_geometry build the cache whatever the height.
    raster->cache = nullptr;
    raster->cache_lines = 0;
    raster->fake_draw_buffer_line = nullptr;
    raster->frame_buffer = nullptr;
    memset(&raster->geom, 0, sizeof(raster->geom));
    raster->border_color = raster->background_color = 0;
    raster->idle_background_color = raster->xsmooth_color = 0;
    memset(raster->gfx_msk, 0, sizeof(raster->gfx_msk));
    memset(raster->zero_gfx_msk, 0, sizeof(raster->zero_gfx_msk));

    if (raster->canvas == nullptr)
        raster->canvas = canvas_new();
    // Both pointers are obtained from the canvas and are cleared when raster_shutdown gives it up.
    canvas_viewport_get(raster->canvas, &raster->viewport, &raster->geometry);
    raster->canvas->initialized = 1;
    raster_set_canvas_refresh(raster, 1);
    return 0;
}

int raster_realize(raster_t *raster)
{
    canvas_t *c = raster->canvas;
    raster->initialized = 1;

    // Console and ZSID modes open no window, but the frame buffer is still set up below.
    if (!console_mode && !zsid_mode) {
        if (host_canvas_create(c, &c->draw_buffer->canvas_width, &c->draw_buffer->canvas_height, 1) == nullptr)
            return -1;
        // raster_shutdown uses this mark to choose between destroying the host window and merely
        // freeing the canvas.
        canvas_mark_created(c);
    }
    raster_realloc_frame_buffer(raster);
    // Also reached when no geometry has been set, as no buffer is allocated then.
    if (raster->frame_buffer == nullptr)
        return -1;
    canvas_viewport_resize(c);

    // The raster joins the list only after the steps that can fail, so raster_mode_change never
    // meets one that was not realized.
    raster_list_t *node = (raster_list_t *)lib_calloc(1, sizeof(raster_list_t));
    node->raster = raster;
    // p points at the link to be filled, so an empty list needs no special case.
    raster_list_t **p = &raster_list;
    while (*p != nullptr)
        p = &(*p)->next;
    *p = node;
    return 0;
}

void raster_shutdown(raster_t *raster)
{
    canvas_t *c = raster->canvas;

    // The records must go before the array that holds them.
    if (raster->cache != nullptr) {
        for (unsigned int i = 0; i < raster->cache_lines; i++)
            raster_cache_entry_free(&raster->cache[i], raster->sprite_status);
        lib_free(raster->cache);
        raster->cache = nullptr;
        raster->cache_lines = 0;
    }
    if (raster->modes != nullptr) {
        lib_free(raster->modes->modes);
        lib_free(raster->modes);
        raster->modes = nullptr;
    }
    lib_free(raster->changes);
    raster->changes = nullptr;
    lib_free(raster->fake_draw_buffer_line);
    raster->fake_draw_buffer_line = nullptr;
    lib_free(raster->update_area);
    raster->update_area = nullptr;
    raster_resources_chip_shutdown(raster);

    // A raster that was never realized is not in the list, and the loop then ends without a
    // change.
    for (raster_list_t **p = &raster_list; *p != nullptr; p = &(*p)->next) {
        if ((*p)->raster == raster) {
            raster_list_t *n = *p;
            *p = n->next;
            lib_free(n);
            // The loop must stop here: *p already names the following node or NULL, and the step
            // to the next link would read through it.
            break;
        }
    }

    if (c != nullptr) {
        // The draw buffer and the palette are reached through the canvas, so they are released
        // before it.
        canvas_draw_buffer_free(c);
        palette_release(c->palette);
        c->palette = nullptr;
        if (c->created)
            host_canvas_destroy(c);
        else
            canvas_free(c);
    }
    // The canvas is gone, and with it what these pointers led to; a later raster_init makes a new
    // canvas because this one is NULL.
    raster->canvas = nullptr;
    raster->viewport = nullptr;
    raster->geometry = nullptr;
    raster->frame_buffer = nullptr;
}
