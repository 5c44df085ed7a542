/* viciimem.cpp - the VIC-II register file ($D000-$D03F, mirrored through
 * $D3FF): what each store does and where on the picture it takes effect,
 * the two control registers, the video mode, and what reads and
 * side-effect-free reads return.
 *
 * Called by the I/O dispatch of the memory map and by the monitor. A store
 * that changes the picture in the middle of a line is queued in the
 * raster's change lists at the beam position instead of redrawing. */
#include "video/vicii.h"

#include "machine/maincpu.h"
#include "video/viciitypes.h"

/* ------------------------------------------------------------------------
 * Placing changes at the beam position */

void vicii_change_int_at_pixel(raster_changes_list_t *l, int p, int *target, int value)
{
    raster_t *r = &vicii.raster;
    // At zero or less the beam has not reached the picture, so the value can hold for the whole
    // line. A change inside the line waits in the list for its pixel, and one past the right edge
    // becomes the start value of the next line.
    if (p <= 0) {
        *target = value;
    } else if (p < (int)r->geom.screen_width) {
        raster_changes_add_int(l, p, target, value);
        // Entries for the current line raise this flag; a value handed to the next line leaves it
        // alone.
        r->changes->have_changes = 1;
    } else {
        raster_changes_add_int(&r->changes->next_line, 0, target, value);
    }
}

void vicii_change_int_at_column(int k, int *target, int value)
{
    raster_t *r = &vicii.raster;
    // The same three cases, counted in text columns. Callers get k by subtracting a fixed number
    // of cycles, so with an offset of 16 a write at cycle 16 gives column 0 and acts at once,
    // while cycle 30 gives column 14 and is queued.
    if (k <= 0) {
        *target = value;
    } else if (k < VICII_SCREEN_TEXTCOLS) {
        raster_changes_add_int(&r->changes->foreground, k, target, value);
        r->changes->have_changes = 1;
    } else {
        raster_changes_add_int(&r->changes->next_line, 0, target, value);
    }
}

void vicii_change_ptr_at_column(int k, BYTE **target, BYTE *value)
{
    raster_t *r = &vicii.raster;
    // The pointer itself is switched at column k; columns to the left keep using the old one.
    if (k <= 0) {
        *target = value;
    } else if (k < VICII_SCREEN_TEXTCOLS) {
        raster_changes_add_ptr(&r->changes->foreground, k, target, value);
        r->changes->have_changes = 1;
    } else {
        raster_changes_add_ptr(&r->changes->next_line, 0, target, value);
    }
}

void vicii_change_int_at_sprite_pixel(int p, int *target, int value)
{
    raster_t *r = &vicii.raster;
    // Sprites reach into the extra borders, so the immediate case ends VICII_EXTRA_LEFT_BORDER
    // pixels left of zero and the queued range runs on through extra_border_right.
    if (p < -VICII_EXTRA_LEFT_BORDER) {
        *target = value;
    } else if (p < (int)(r->geom.screen_width + r->geom.extra_border_right)) {
        raster_changes_add_int(&r->changes->sprites, p, target, value);
        r->changes->have_changes = 1;
    } else {
        raster_changes_add_int(&r->changes->next_line, 0, target, value);
    }
}

/* ------------------------------------------------------------------------
 * Video mode */

void vicii_update_video_mode(int cycle)
{
    // Bits 6 and 5 of $D011 become bits 2 and 1 of the mode, and bit 4 of $D016 becomes bit 0.
    // With $D011 = $3B and $D016 = $18 this is ($20 | $10) >> 4 = 3. The mode comes from the
    // register array, so callers must store the new value first.
    int mode = ((vicii.regs[0x11] & 0x60) | (vicii.regs[0x16] & 0x10)) >> 4;
    if (mode == vicii.display_mode)
        return;

    raster_t *r = &vicii.raster;
    raster_changes_list_t *bg = &r->changes->background;
    // Cycle to pixel at eight pixels a cycle: cycle 13 is pixel 0 and cycle 17 is pixel 32, the
    // left edge of the 40-column window.
    int p = cycle * 8 - 104;

    switch (mode) {
    case 4: /* ECM text */
        vicii_change_int_at_pixel(bg, p, &r->idle_background_color, vicii.regs[0x21]);
        // The top two bits of the last matrix byte pick one of $D021-$D024: $80 >> 6 = 2 selects
        // $D023.
        vicii_change_int_at_pixel(bg, p, &r->xsmooth_color, vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)]);
        // Remembered for later stores: 4 and 2 tell the $D016 code how to take the gap colour from
        // the matrix byte, 0 that it does not come from there.
        vicii.get_background_from_vbuf = 4;
        // While this flag is set, a store to $D021 leaves the idle and gap colours alone.
        vicii.force_black_overscan_background_color = 0;
        break;
    case 5: case 6: case 7: /* invalid modes draw black */
        vicii_change_int_at_pixel(bg, p, &r->idle_background_color, 0);
        vicii_change_int_at_pixel(bg, p, &r->xsmooth_color, 0);
        vicii.get_background_from_vbuf = 0;
        vicii.force_black_overscan_background_color = 1;
        break;
    case 2: /* hires bitmap: the gap shows the last matrix byte's low nybble */
        vicii_change_int_at_pixel(bg, p, &r->idle_background_color, 0);
        vicii_change_int_at_pixel(bg, p, &r->xsmooth_color, vicii.last_read_phi1 & 0x0F);
        vicii.get_background_from_vbuf = 2;
        vicii.force_black_overscan_background_color = 1;
        break;
    default: /* 0, 1, 3 */
        vicii_change_int_at_pixel(bg, p, &r->idle_background_color, vicii.regs[0x21]);
        vicii_change_int_at_pixel(bg, p, &r->xsmooth_color, vicii.regs[0x21]);
        vicii.get_background_from_vbuf = 0;
        vicii.force_black_overscan_background_color = 0;
        break;
    }

    // The mode goes into two lists, by pixel for the background and by column for the foreground,
    // because the two layers switch at different positions.
    vicii_change_int_at_pixel(bg, p, &r->current_mode, mode);
    int k = cycle - 15;
    // A change of the multicolour bit lands one column earlier than other mode changes. At cycle
    // 30, mode 0 to 2 switches at column 15, but 0 to 1 at column 14. A negative display_mode
    // means there is no old mode to compare with.
    if (vicii.display_mode >= 0 && ((mode ^ vicii.display_mode) & 1) && cycle != 0)
        k = cycle - 16;
    vicii_change_int_at_column(k, &r->current_mode, mode);

    if (vicii.idle_data_location != 0) {
        // With bit 6 of $D011 set, the idle byte comes from $39FF of the bank instead of $3FFF.
        // The byte is read now and its value queued, so a later write to that address does not
        // alter this entry.
        int addr = vicii.vbank_phi2 + ((vicii.regs[0x11] & 0x40) ? 0x39FF : 0x3FFF);
        vicii_change_int_at_column(k, &vicii.idle_data, vicii.ram_base_phi2[addr]);
    }
    // Must come last: the column choice above compares against the old mode.
    vicii.display_mode = mode;
}

/* ------------------------------------------------------------------------
 * Control registers */

static void vicii_store_d011(BYTE value, int cycle, int line)
{
    raster_t *r = &vicii.raster;

    // The new value is passed in because regs[0x11] still holds the old one. Its bit 7 becomes bit
    // 8 of the compare line: $9B with a low byte of $2C gives line $12C, or 300.
    vicii_irq_check_state(value, 1);

    // Saved before the next step can raise the flag, so the bad-line check knows the state from
    // before this write.
    int old_allow = vicii.allow_bad_lines;
    if (line == vicii.first_dma_line && (value & 0x10))
        vicii.allow_bad_lines = 1;

    // Runs while r->ysmooth and regs[0x11] still hold the old values, and only for a changed
    // scroll within the DMA lines.
    if ((value & 7) != r->ysmooth && line >= vicii.first_dma_line && line <= vicii.last_dma_line)
        vicii_check_bad_line_on_d011(value, cycle, line, old_allow);
    r->ysmooth = value & 7;

    // Changing the height in the middle of a border line must not undo what the old height did
    // there. After cycle 0 the old setting's edge has already been met, so its stop line still
    // closes the border and its start line still opens it. The start case also needs the display
    // to be on, and blank_enabled is the state from before this write.
    if ((value ^ vicii.regs[0x11]) & 0x08) {
        if (value & 0x08) { /* 25 rows */
            r->display_ystart = vicii.row_25_start_line;
            r->display_ystop = vicii.row_25_stop_line;
            if (line == vicii.row_24_stop_line && cycle > 0)
                r->blank = 1;
            else if (!r->blank_enabled && line == vicii.row_24_start_line && cycle > 0)
                r->blank = 0;
        } else { /* 24 rows */
            r->display_ystart = vicii.row_24_start_line;
            r->display_ystop = vicii.row_24_stop_line;
            if (!r->blank_enabled && line == vicii.row_25_start_line && cycle > 0)
                r->blank = 0;
            else if (line == vicii.row_25_stop_line && cycle > 0)
                r->blank = 1;
        }
    }

    r->blank_enabled = (value & 0x10) ? 0 : 1;
    // Stored only now, since the height test above needs the old value and the mode update below
    // needs the new one.
    vicii.regs[0x11] = value;
    vicii_update_video_mode(cycle);
}

/* The XSCROLL gap colour a mode takes from the last matrix byte. */
static int vicii_gap_color_from_vbuf(void)
{
    // Call this only while get_background_from_vbuf is 2 or 4. For a matrix byte of $5E, 2 gives
    // colour $0E, and 4 gives the colour in $D022, as $5E >> 6 = 1.
    if (vicii.get_background_from_vbuf == 2)
        return vicii.last_read_phi1 & 0x0F;
    return vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)];
}

static void vicii_store_d016(BYTE value, int cycle)
{
    raster_t *r = &vicii.raster;
    int old = vicii.regs[0x16];
    int xs_old = old & 7, xs_new = value & 7;

    if (xs_new != xs_old) {
        // A smaller scroll pulls the graphics left and a larger one pushes them right, so each
        // direction has its own shift. Going from 5 to 2 at cycle 30 queues a left shift of 3 at
        // column 13, and the new scroll follows at column 14. After cycle 55 no left shift is
        // recorded.
        if (xs_new < xs_old) {
            if (cycle <= 55)
                vicii_change_int_at_column(cycle - 17, &r->xsmooth_shift_left, xs_old - xs_new);
        } else {
            vicii_change_int_at_pixel(&r->changes->background, cycle * 8 - 104, &r->xsmooth_shift_right,
                                      xs_new - xs_old);
        }
        vicii_change_int_at_column(cycle - 16, &r->xsmooth, xs_new);
    }

    // The 40-column window spans pixels 32 to 352, the 38-column one 39 to 343. Each edge changes
    // on this line only if the beam has not passed it, otherwise from the next line; that is why
    // start and stop have separate cycle limits.
    if ((value ^ old) & 0x08) {
        raster_changes_list_t *next = &r->changes->next_line;
        if (value & 0x08) { /* 40 columns */
            if (cycle <= 17)
                r->display_xstart = 32;
            else
                raster_changes_add_int(next, 0, &r->display_xstart, 32);
            if (cycle <= 56)
                r->display_xstop = 352;
            else
                raster_changes_add_int(next, 0, &r->display_xstop, 352);
            // At cycle 17 the beam is at pixel 32. The edge at 39 is withdrawn before it is
            // reached and the one at 32 comes too late, so the border does not open on this line.
            if (cycle == 17)
                r->blank_this_line = 1;
        } else { /* 38 columns */
            if (cycle <= 17)
                r->display_xstart = 39;
            else
                raster_changes_add_int(next, 0, &r->display_xstart, 39);
            if (cycle <= 56)
                r->display_xstop = 343;
            else
                raster_changes_add_int(next, 0, &r->display_xstop, 343);
            // Cycle 56 is pixel 344, past the 38-column stop at 343 but short of the 40-column
            // stop at 352. Neither stop is met, so the right border stays open, provided the
            // display was open to begin with.
            if (cycle == 56 && (!r->blank || r->open_left_border)) {
                r->open_right_border = 1;
                if (vicii.get_background_from_vbuf == 2 || vicii.get_background_from_vbuf == 4) {
                    if (344 < (int)r->geom.screen_width) {
                        // The opened border shows the gap colour from pixel 344 on, which in these
                        // modes depends on the last matrix byte and not on $D021 alone.
                        raster_changes_add_int(&r->changes->background, 344, &r->xsmooth_color,
                                               vicii_gap_color_from_vbuf());
                        r->changes->have_changes = 1;
                    } else {
                        raster_changes_add_int(next, 0, &r->xsmooth_color, vicii_gap_color_from_vbuf());
                    }
                }
            }
        }
    }

    vicii.regs[0x16] = value;
    vicii_update_video_mode(cycle);
}

/* ------------------------------------------------------------------------
 * Register stores */

static void vicii_store_sprite_x(int n, int cycle)
{
    // The ninth bit comes from $D010: a low byte of $20 with the sprite's bit set gives $120, or
    // 288. Both registers must be stored before the call.
    int x = vicii.regs[n * 2] | ((vicii.regs[0x10] >> n) & 1) << 8;
    vicii_sprites_set_x_position(n, x, cycle * 8 - 104);
}

void vicii_store(WORD addr, BYTE value)
{
    // Until the chip is initialized only the register array is written; no position is worked out
    // and no change is queued.
    if (!vicii.initialized) {
        vicii.regs[addr & 0x3F] = value;
        return;
    }
    // Work due before this write has to run with the old register values, so it is caught up
    // before anything is stored.
    if (maincpu_rmw_flag < 0)
        vicii_catch_up(0);
    else
        vicii_catch_up(maincpu_rmw_flag + 1);
    // If the current line's draw is already due, draw it now. Otherwise the changes queued below
    // would land in the lists of a line that is already over.
    if (maincpu_clk >= vicii.draw_clk)
        vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);

    int reg = addr & 0x3F;
    int cycle = vicii_raster_cycle(maincpu_clk);
    int line = vicii_raster_line(maincpu_clk);
    raster_t *r = &vicii.raster;
    raster_sprite_status_t *ss = r->sprite_status;

    switch (reg) {
    case 0x00: case 0x02: case 0x04: case 0x06: /* sprite X */
    case 0x08: case 0x0A: case 0x0C: case 0x0E:
        if (vicii.regs[reg] == value)
            break;
        vicii.regs[reg] = value;
        vicii_store_sprite_x(reg >> 1, cycle);
        break;

    case 0x01: case 0x03: case 0x05: case 0x07: /* sprite Y */
    case 0x09: case 0x0B: case 0x0D: case 0x0F: {
        // Sprite Y is kept with the offset added, here and in the sprite status; vicii_read takes
        // it off again.
        int v = value + vicii.sprite_y_offset;
        if (vicii.regs[reg] == v)
            break;
        /* A Y match written right after the check still turns DMA on. */
        if (cycle == vicii.sprite_fetch_cycle + 1 && v == (int)(r->current_line & 0xFF)) {
            // The time set here is the current cycle, so the check that just ran is repeated at
            // once with the new Y.
            vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
            vicii.fetch_clk = vicii_line_start(maincpu_clk) + (cycle_count_t)(vicii.sprite_fetch_cycle + 1);
            alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
        }
        if (ss != nullptr)
            ss->sprites[reg >> 1].y = v;
        vicii.regs[reg] = v;
        break;
    }

    case 0x10: /* sprite X bit 8 */
        if (vicii.regs[0x10] == value)
            break;
        vicii.regs[0x10] = value;
        // The register holds a bit for each sprite, so every position is worked out again.
        for (int n = 0; n < VICII_NUM_SPRITES; n++)
            vicii_store_sprite_x(n, cycle);
        break;

    case 0x11: /* control 1 */
        // No shortcut for an unchanged value: on the first DMA line, writing bit 4 again can still
        // allow bad lines.
        vicii_store_d011(value, cycle, line);
        break;

    case 0x12: /* raster compare */
        if (vicii.regs[0x12] == value)
            break;
        vicii.regs[0x12] = value;
        vicii_irq_check_state(value, 0);
        break;

    case 0x13: case 0x14: /* light pen (read only) */
    case 0x1E: case 0x1F: /* collisions (read only) */
        break;

    case 0x15: /* sprite enable */
        vicii_sprites_store_enable(value, cycle);
        break;

    case 0x16: /* control 2 */
        vicii_store_d016(value, cycle);
        break;

    case 0x17: /* sprite Y expansion */
        vicii_sprites_store_y_expand(value, cycle);
        break;

    case 0x18: /* memory pointers */
        if (vicii.regs[0x18] == value)
            break;
        vicii.regs[0x18] = value;
        vicii_update_memory_ptrs(cycle);
        break;

    case 0x19: /* interrupt latch: acknowledge */
        vicii_irq_store_ack(value);
        break;

    case 0x1A: /* interrupt mask */
        vicii_irq_store_mask(value);
        break;

    case 0x1B: /* sprite priority */
        vicii_sprites_store_priority(value, cycle);
        break;

    case 0x1C: /* sprite multicolour */
        vicii_sprites_store_multicolor(value, cycle);
        break;

    case 0x1D: /* sprite X expansion */
        vicii_sprites_store_x_expand(value, cycle);
        break;

    case 0x20: { /* border colour */
        // Masking before the comparison makes $F6 count as unchanged when 6 is stored.
        int v = value & 0x0F;
        if (vicii.regs[0x20] == v)
            break;
        vicii.regs[0x20] = v;
        vicii_change_int_at_pixel(&r->changes->border, cycle * 8 - 104, &r->border_color, v);
        break;
    }

    case 0x21: { /* background colour 0 */
        int v = value & 0x0F;
        if (vicii.regs[0x21] == v)
            break;
        int p = cycle * 8 - 104;
        // In modes 2 and 5 to 7 the idle and gap colours do not come from $D021, so only
        // background_color follows the write.
        if (!vicii.force_black_overscan_background_color) {
            vicii_change_int_at_pixel(&r->changes->background, p, &r->idle_background_color, v);
            vicii_change_int_at_pixel(&r->changes->background, p, &r->xsmooth_color, v);
        }
        vicii_change_int_at_pixel(&r->changes->background, p, &r->background_color, v);
        vicii.regs[0x21] = v;
        break;
    }

    case 0x22: case 0x23: case 0x24: { /* background colours 1-3 */
        int v = value & 0x0F;
        if (vicii.regs[reg] == v)
            break;
        // Stored first because the gap colour below is read back from the register array.
        vicii.regs[reg] = v;
        if (vicii.display_mode == 4)
            vicii_change_int_at_pixel(&r->changes->background, cycle * 8 - 104, &r->xsmooth_color,
                                      vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)]);
        int *target = &vicii.ext_background_color[reg - 0x22];
        if (cycle < 17)
            *target = v;
        else
            vicii_change_int_at_column(cycle - 16, target, v);
        break;
    }

    case 0x25: case 0x26: { /* sprite multicolours */
        int v = value & 0x0F;
        if (vicii.regs[reg] == v)
            break;
        // Sprite colours change one pixel further right than the other colours: cycle 20 gives 57
        // instead of 56.
        if (ss != nullptr)
            vicii_change_int_at_sprite_pixel(cycle * 8 - 103,
                                             reg == 0x25 ? &ss->mc_sprite_color_1 : &ss->mc_sprite_color_2, v);
        vicii.regs[reg] = v;
        break;
    }

    case 0x27: case 0x28: case 0x29: case 0x2A: /* sprite colours */
    case 0x2B: case 0x2C: case 0x2D: case 0x2E: {
        int v = value & 0x0F;
        if (vicii.regs[reg] == v)
            break;
        if (ss != nullptr)
            vicii_change_int_at_sprite_pixel(cycle * 8 - 103, &ss->sprites[reg - 0x27].color, v);
        vicii.regs[reg] = v;
        break;
    }

    default: /* $D02F-$D03F: nothing */
        break;
    }
}

/* ------------------------------------------------------------------------
 * Register reads */

/* The line a read reports: at cycle 0 of line 0 still the last line of the
   previous frame. */
static int vicii_read_line(void)
{
    int line = vicii_raster_line(maincpu_clk);
    if (line == 0 && vicii_raster_cycle(maincpu_clk) == 0)
        line = vicii.screen_height - 1;
    return line;
}

/* Collision register read: the interrupt bit is cleared, then the latch is
   returned and cleared (0 while the check is off). */
static BYTE vicii_read_collisions(BYTE *latch, int enabled, int sprite_sprite)
{
    if (sprite_sprite)
        vicii_irq_sscoll_clear();
    else
        vicii_irq_sbcoll_clear();
    BYTE v = 0;
    // With the check off the read gives 0 and the register copy keeps its old value, but the latch
    // is emptied all the same, so old hits do not show up when the check is turned on.
    if (enabled) {
        v = *latch;
        vicii.regs[sprite_sprite ? 0x1E : 0x1F] = v;
    }
    *latch = 0;
    return v;
}

/* The registers whose read has no side effect: the stored value with the
   bits that have no function set. */
static BYTE vicii_plain_register(int reg)
{
    // Bits without a function read as 1: $08 in $D016 reads as $C8, $14 in $D018 as $15, and
    // colour 6 as $F6.
    switch (reg) {
    case 0x13:
        return (BYTE)vicii.light_pen[1];
    case 0x14:
        return (BYTE)vicii.light_pen[2];
    case 0x16:
        return (BYTE)(vicii.regs[0x16] | 0xC0);
    case 0x18:
        return (BYTE)(vicii.regs[0x18] | 0x01);
    default:
        if (reg == 0x1A || (reg >= 0x20 && reg <= 0x2E))
            return (BYTE)(vicii.regs[reg] | 0xF0);
        if (reg >= 0x2F)
            return 0xFF;
        return (BYTE)vicii.regs[reg];
    }
}

BYTE vicii_read(WORD addr)
{
    if (!vicii.initialized)
        return 0xFF;
    // Brings the chip up to the current clock first, so that collisions and interrupts due by now
    // are seen by this read.
    vicii_catch_up(0);
    int reg = addr & 0x3F;

    switch (reg) {
    case 0x01: case 0x03: case 0x05: case 0x07:
    case 0x09: case 0x0B: case 0x0D: case 0x0F:
        return (BYTE)(vicii.regs[reg] - vicii.sprite_y_offset);
    case 0x11: {
        int line = vicii_read_line();
        vicii.last_read = (BYTE)((vicii.regs[0x11] & 0x7F) | ((line & 0x100) >> 1));
        return vicii.last_read;
    }
    case 0x12:
        vicii.last_read = (BYTE)(vicii_read_line() & 0xFF);
        return vicii.last_read;
    case 0x19:
        vicii.last_read = (BYTE)vicii_irq_read_status();
        return vicii.last_read;
    case 0x1E:
        return vicii_read_collisions(&vicii.sprite_sprite_latch, vicii.sprite_sprite_collisions_enabled, 1);
    case 0x1F:
        return vicii_read_collisions(&vicii.sprite_background_latch,
                                     vicii.sprite_background_collisions_enabled, 0);
    default:
        return vicii_plain_register(reg);
    }
}

BYTE vicii_peek(WORD addr)
{
    if (!vicii.initialized)
        return 0xFF;
    // Unlike vicii_read this neither catches up, nor sets last_read, nor clears a collision latch,
    // so looking at a register does not disturb the running program.
    int reg = addr & 0x3F;

    switch (reg) {
    case 0x11:
        return (BYTE)((vicii.regs[0x11] & 0x7F) | ((vicii_read_line() & 0x100) >> 1));
    case 0x12:
        return (BYTE)(vicii_read_line() & 0xFF);
    case 0x19:
        return (BYTE)vicii_irq_read_status();
    case 0x1E:
        return vicii.sprite_sprite_latch;
    case 0x1F:
        return vicii.sprite_background_latch;
    default:
        return vicii_plain_register(reg);
    }
}
