/* viciisnapshot.cpp - the VIC-II snapshot module "VIC-II" (version 1.1;
 * 1.0 is read too): registers, counters, buffers, colour RAM, sprite DMA
 * state and the fetch alarm's position.
 *
 * Called by the machine snapshot. The reader reads the whole body first,
 * checks every offset, bank, counter and index, and only then changes the
 * chip; a bad module is refused with -1 and leaves the chip as it was. */
#include "video/vicii.h"

#include "framework/interrupt.h"
#include "framework/snapshot.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "video/viciitypes.h"

#include <cstring>

// The reader refuses a module whose major or minor number is above these. A field added to the end
// of the body therefore needs a higher minor and its own branch in vicii_snap_read_body, as the
// two phi2 fields have.
#define VICII_SNAP_MAJOR 1
#define VICII_SNAP_MINOR 1
static const char vicii_snap_module_name[] = "VIC-II";

/* The module body as stored. */
typedef struct vicii_snap_body_s {
    // The members follow the stored order, but the struct is no image of the module: the compiler
    // may pad it, and the sprite bytes are interleaved in the file. It is filled field by field
    // for that reason.
    BYTE allow_bad_lines, bad_line, blank;
    BYTE cbuf[40];
    BYTE color_ram[1024];
    BYTE idle_state, lp_triggered, lp_x, lp_y;
    BYTE vbuf[40];
    BYTE new_dma_msk;
    DWORD ram_base_phi1;
    BYTE raster_cycle;
    WORD raster_line;
    BYTE regs[64];
    BYTE sprite_background_latch;
    BYTE dma_msk;
    BYTE sprite_sprite_latch;
    WORD vbank_phi1;
    WORD mem_counter;
    BYTE mem_counter_inc;
    WORD memptr;
    BYTE irq_status;
    // Split by kind here, but stored per sprite: memptr, memptr_inc and exp_flop of sprite 0, then
    // the same three of sprite 1, and so on.
    BYTE sprite_memptr[8], sprite_memptr_inc[8], sprite_exp_flop[8];
    // Signed distance in cycles from the CPU clock to the fetch alarm, carried in an unsigned
    // field.
    DWORD fetch_offset;
    BYTE fetch_idx;
    // Stored from minor 1 on; for minor 0 the reader fills both phi2 fields from their phi1
    // counterparts.
    DWORD ram_base_phi2;
    WORD vbank_phi2;
} vicii_snap_body_t;

/* ------------------------------------------------------------------------
 * Writing */

int vicii_snapshot_write_module(struct snapshot_s *s)
{
    snapshot_module_t *m = snapshot_module_create(s, vicii_snap_module_name, VICII_SNAP_MAJOR, VICII_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    raster_t *r = &vicii.raster;
    raster_sprite_status_t *ss = r->sprite_status;
    BYTE color_ram[1024];
    // Registers and colour RAM go through local byte arrays, so the module gets exactly 64 and
    // 1024 bytes however the chip and memory code hold them.
    BYTE regs[64];
    mem_color_ram_copy_out(color_ram);
    for (int i = 0; i < 64; i++)
        regs[i] = (BYTE)vicii.regs[i];

    // The order of these calls is the file format and must match vicii_snap_read_body call for
    // call. The && chain stops at the first failed write, and ok then keeps the later groups from
    // being written.
    int ok = snapshot_module_write_byte(m, (BYTE)vicii.allow_bad_lines) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.bad_line) >= 0
             && snapshot_module_write_byte(m, (BYTE)r->blank) >= 0
             && snapshot_module_write_byte_array(m, vicii.cbuf, 40) >= 0
             && snapshot_module_write_byte_array(m, color_ram, 1024) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.idle_state) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.light_pen[0]) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.light_pen[1]) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.light_pen[2]) >= 0
             && snapshot_module_write_byte_array(m, vicii.vbuf, 40) >= 0
             && snapshot_module_write_byte(m, ss->new_dma_msk) >= 0
             && snapshot_module_write_dword(m, (DWORD)(vicii.ram_base_phi1 - c64_ram)) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii_raster_cycle(maincpu_clk)) >= 0
             && snapshot_module_write_word(m, (WORD)vicii_raster_line(maincpu_clk)) >= 0
             && snapshot_module_write_byte_array(m, regs, 64) >= 0
             && snapshot_module_write_byte(m, vicii.sprite_background_latch) >= 0
             && snapshot_module_write_byte(m, ss->dma_msk) >= 0
             && snapshot_module_write_byte(m, vicii.sprite_sprite_latch) >= 0
             && snapshot_module_write_word(m, (WORD)vicii.vbank_phi1) >= 0
             && snapshot_module_write_word(m, (WORD)vicii.mem_counter) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.mem_counter_inc) >= 0
             && snapshot_module_write_word(m, (WORD)vicii.memptr) >= 0
             && snapshot_module_write_byte(m, (BYTE)vicii.irq_status) >= 0;
    for (int n = 0; ok && n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &ss->sprites[n];
        ok = snapshot_module_write_byte(m, (BYTE)sp->memptr) >= 0
             && snapshot_module_write_byte(m, (BYTE)sp->memptr_inc) >= 0
             && snapshot_module_write_byte(m, (BYTE)sp->exp_flop) >= 0;
    }
    // Only the distance to the clock is stored, cut to 32 bits. A fetch clock 5 cycles behind
    // maincpu_clk is written as $FFFFFFFB, which the reader turns back into -5.
    ok = ok && snapshot_module_write_dword(m, (DWORD)(vicii.fetch_clk - maincpu_clk)) >= 0
         && snapshot_module_write_byte(m, (BYTE)vicii.fetch_idx) >= 0
         && snapshot_module_write_dword(m, (DWORD)(vicii.ram_base_phi2 - c64_ram)) >= 0
         && snapshot_module_write_word(m, (WORD)vicii.vbank_phi2) >= 0;

    if (!ok) {
        snapshot_module_close(m);
        return -1;
    }
    // The module is closed on both paths, and here a failed close also becomes the caller's
    // result.
    return snapshot_module_close(m);
}

/* ------------------------------------------------------------------------
 * Reading */

static int vicii_snap_read_body(snapshot_module_t *m, vicii_snap_body_t *b, int minor)
{
    // Only the body is filled here, never the chip, so a module that ends early can be dropped
    // without undoing anything.
    int ok = snapshot_module_read_byte(m, &b->allow_bad_lines) >= 0
             && snapshot_module_read_byte(m, &b->bad_line) >= 0 && snapshot_module_read_byte(m, &b->blank) >= 0
             && snapshot_module_read_byte_array(m, b->cbuf, 40) >= 0
             && snapshot_module_read_byte_array(m, b->color_ram, 1024) >= 0
             && snapshot_module_read_byte(m, &b->idle_state) >= 0
             && snapshot_module_read_byte(m, &b->lp_triggered) >= 0
             && snapshot_module_read_byte(m, &b->lp_x) >= 0 && snapshot_module_read_byte(m, &b->lp_y) >= 0
             && snapshot_module_read_byte_array(m, b->vbuf, 40) >= 0
             && snapshot_module_read_byte(m, &b->new_dma_msk) >= 0
             && snapshot_module_read_dword(m, &b->ram_base_phi1) >= 0
             && snapshot_module_read_byte(m, &b->raster_cycle) >= 0
             && snapshot_module_read_word(m, &b->raster_line) >= 0
             && snapshot_module_read_byte_array(m, b->regs, 64) >= 0
             && snapshot_module_read_byte(m, &b->sprite_background_latch) >= 0
             && snapshot_module_read_byte(m, &b->dma_msk) >= 0
             && snapshot_module_read_byte(m, &b->sprite_sprite_latch) >= 0
             && snapshot_module_read_word(m, &b->vbank_phi1) >= 0
             && snapshot_module_read_word(m, &b->mem_counter) >= 0
             && snapshot_module_read_byte(m, &b->mem_counter_inc) >= 0
             && snapshot_module_read_word(m, &b->memptr) >= 0
             && snapshot_module_read_byte(m, &b->irq_status) >= 0;
    for (int n = 0; ok && n < VICII_NUM_SPRITES; n++) {
        ok = snapshot_module_read_byte(m, &b->sprite_memptr[n]) >= 0
             && snapshot_module_read_byte(m, &b->sprite_memptr_inc[n]) >= 0
             && snapshot_module_read_byte(m, &b->sprite_exp_flop[n]) >= 0;
    }
    ok = ok && snapshot_module_read_dword(m, &b->fetch_offset) >= 0 && snapshot_module_read_byte(m, &b->fetch_idx) >= 0;
    // The else branch also runs after a failed read; it then only completes a body that the caller
    // throws away.
    if (ok && minor >= 1) {
        ok = snapshot_module_read_dword(m, &b->ram_base_phi2) >= 0
             && snapshot_module_read_word(m, &b->vbank_phi2) >= 0;
    } else {
        b->ram_base_phi2 = b->ram_base_phi1;
        b->vbank_phi2 = b->vbank_phi1;
    }
    return ok ? 0 : -1;
}

static int vicii_snap_valid_bank(WORD bank)
{
    // A bank starts on a 16K boundary, so the low 14 bits must be clear: $0000, $4000, $8000 and
    // $C000 pass, while $4100 leaves $0100 and fails.
    return (bank & 0x3FFF) == 0;
}

/* Index of the sprite group whose fetch is pending at fetch_clk, or -1. */
static int vicii_snap_sprite_group(int msk, int offset)
{
    // A row has up to four groups and ends early at a negative first. The search takes the first
    // group that starts at or after offset, so it relies on ascending starts. In a row with starts
    // 3 and 9, offset 5 gives group 1 and offset 10 gives -1.
    for (int i = 0; i < 4 && vicii_sprite_fetch_tab[msk][i].first >= 0; i++) {
        if (vicii_sprite_fetch_tab[msk][i].first >= offset)
            return i;
    }
    return -1;
}

int vicii_snapshot_read_module(struct snapshot_s *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, vicii_snap_module_name, &major, &minor);
    if (m == nullptr)
        return -1;

    if (major > VICII_SNAP_MAJOR || minor > VICII_SNAP_MINOR) {
        log_error(vicii.log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, VICII_SNAP_MAJOR,
                  VICII_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    vicii_snap_body_t b;
    memset(&b, 0, sizeof(b));
    if (vicii_snap_read_body(m, &b, minor) < 0) {
        snapshot_module_close(m);
        return -1;
    }

    // Both values come from the current maincpu_clk, so the CPU clock must be restored before this
    // module is read. A difference means that the stored fetch distance and line state belong to
    // another raster position, and the module is refused.
    int cycle = vicii_raster_cycle(maincpu_clk);
    int line = vicii_raster_line(maincpu_clk);
    if (b.raster_cycle != cycle) {
        log_error(vicii.log, "Not matching raster cycle (%d) in snapshot; should be %d.", b.raster_cycle, cycle);
        snapshot_module_close(m);
        return -1;
    }
    if (b.raster_line != line) {
        log_error(vicii.log, "VIC-II: Not matching raster line (%d) in snapshot; should be %d.", b.raster_line, line);
        snapshot_module_close(m);
        return -1;
    }

    /* Everything the restore uses as an offset, bank, counter or index. */
    int32_t fetch_offset = (int32_t)b.fetch_offset;
    // One frame in cycles, for example 312 lines of 63 cycles = 19656. The fetch alarm may lie at
    // most that far from the clock in either direction.
    int32_t frame = vicii.screen_height * vicii.cycles_per_line;
    // RAM bases are accepted only at offset 0, the start of c64_ram. The two 10-bit counters must
    // stay within 0 to $3FF, and the fetch index may not exceed VICII_FETCH_SPRITE.
    int bad = b.ram_base_phi1 != 0 || b.ram_base_phi2 != 0 || !vicii_snap_valid_bank(b.vbank_phi1)
              || !vicii_snap_valid_bank(b.vbank_phi2) || b.mem_counter > 0x3FF || b.memptr > 0x3FF
              || b.mem_counter_inc > VICII_SCREEN_TEXTCOLS || b.fetch_idx > VICII_FETCH_SPRITE
              || fetch_offset < -frame || fetch_offset > frame;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        // memptr indexes the 64-entry crunch table, and exp_flop is toggled with ^= 1, so it has
        // to be 0 or 1. memptr_inc needs no check, as vicii_sprites_check_dma masks the sum with
        // $3F.
        if (b.sprite_memptr[n] > 63 || b.sprite_exp_flop[n] > 1)
            bad = 1;
    }
    cycle_count_t line_start = vicii_line_start(maincpu_clk);
    cycle_count_t new_fetch_clk = maincpu_clk + (cycle_count_t)fetch_offset;
    int group = 0;
    // The pending sprite group is not stored, so it is found again from the fetch clock. Taking
    // sprite_fetch_cycle off before rounding down to a line start keeps fetches past the line end
    // with the line they began in. With 63-cycle lines, a line start at 630 and fetch cycle 54,
    // clock 695 gives sfc 684 and offset 11.
    if (!bad && b.fetch_idx == VICII_FETCH_SPRITE) {
        cycle_count_t sfc = vicii_line_start(new_fetch_clk - (cycle_count_t)vicii.sprite_fetch_cycle)
                            + (cycle_count_t)vicii.sprite_fetch_cycle;
        group = vicii_snap_sprite_group(b.new_dma_msk, (int)(new_fetch_clk - sfc));
        // No group of this DMA mask starts that late, so mask and fetch clock contradict each
        // other.
        if (group < 0)
            bad = 1;
    }
    if (bad) {
        log_error(vicii.log, "Invalid snapshot module %s.", vicii_snap_module_name);
        snapshot_module_close(m);
        return -1;
    }

    /* Apply. Changes queued for the line before the snapshot was read
       belong to the old state and are dropped. */
    raster_t *r = &vicii.raster;
    raster_sprite_status_t *ss = r->sprite_status;
    raster_changes_t *ch = r->changes;
    // The queues must be emptied before the sprites are restored, because
    // vicii_sprites_set_x_position adds an entry to next_line that has to survive.
    ch->background.count = ch->foreground.count = ch->border.count = 0;
    ch->sprites.count = ch->next_line.count = 0;
    ch->have_changes = 0;

    vicii.allow_bad_lines = b.allow_bad_lines;
    vicii.bad_line = b.bad_line;
    r->blank = b.blank;
    memcpy(vicii.cbuf, b.cbuf, 40);
    mem_color_ram_copy_in(b.color_ram);
    vicii.idle_state = b.idle_state;
    vicii.light_pen[0] = b.lp_triggered;
    vicii.light_pen[1] = b.lp_x;
    vicii.light_pen[2] = b.lp_y;
    memcpy(vicii.vbuf, b.vbuf, 40);
    ss->new_dma_msk = b.new_dma_msk;
    vicii.ram_base_phi1 = c64_ram + b.ram_base_phi1;
    for (int i = 0; i < 64; i++)
        vicii.regs[i] = b.regs[i];
    // Cut to four bits before anything is derived from the registers, so the border, background
    // and sprite colours copied below stay within 0 to 15; a stored $F6 becomes 6.
    vicii.regs[0x1A] &= 0x0F;
    for (int i = 0x20; i <= 0x2E; i++)
        vicii.regs[i] &= 0x0F;
    vicii.sprite_background_latch = b.sprite_background_latch;
    ss->dma_msk = b.dma_msk;
    vicii.sprite_sprite_latch = b.sprite_sprite_latch;
    vicii.vbank_phi1 = b.vbank_phi1;
    vicii.mem_counter = b.mem_counter;
    vicii.mem_counter_inc = b.mem_counter_inc;
    vicii.memptr = b.memptr;
    vicii.irq_status = b.irq_status;

    /* The compare line from $D011 bit 7 and $D012. */
    vicii.raster_irq_clk = VICII_CLK_NONE;
    vicii.raster_irq_line = -1;
    // Bit 7 of $D011 moves up to bit 8 of the line: $D011 = $9B and $D012 = $37 give $100 | $37 =
    // 311.
    vicii_irq_set_raster_line(((vicii.regs[0x11] & 0x80) << 1) | vicii.regs[0x12]);

    vicii.ram_base_phi2 = vicii.ram_base_phi1;
    vicii.vbank_phi2 = vicii.vbank_phi1;
    vicii_update_memory_ptrs(cycle);

    // Set directly, because vicii_sprites_store_enable could move the fetch alarm, whose position
    // comes from the module.
    ss->enabled = (BYTE)vicii.regs[0x15];
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *sp = &ss->sprites[n];
        sp->memptr = b.sprite_memptr[n];
        // The increment can be negative after a crunch. It was stored as a byte, so -8 arrives as
        // 248 and the signed cast makes it -8 again.
        sp->memptr_inc = (SIGNED_CHAR)b.sprite_memptr_inc[n];
        sp->exp_flop = b.sprite_exp_flop[n];
        // Bit n of $D010 is bit 8 of X: sprite 3 with $D006 = $20 and that bit set lies at $120 =
        // 288. The raster position -1000 is left of every sprite, so the new X takes effect at
        // once instead of waiting for the next line.
        vicii_sprites_set_x_position(n, vicii.regs[n * 2] | (((vicii.regs[0x10] >> n) & 1) << 8), -1000);
        sp->y = vicii.regs[n * 2 + 1];
        sp->x_expanded = (vicii.regs[0x1D] >> n) & 1;
        sp->y_expanded = (vicii.regs[0x17] >> n) & 1;
        sp->multicolor = (vicii.regs[0x1C] >> n) & 1;
        sp->in_background = (vicii.regs[0x1B] >> n) & 1;
        sp->color = vicii.regs[0x27 + n] & 0x0F;
        // The flag mirrors the sprite's bit in new_dma_msk; the DMA check sets and clears the two
        // together, so both are restored from one value.
        sp->dma_flag = (b.new_dma_msk >> n) & 1;
    }
    // This must be the mask that was used to find group, since group is an index into that mask's
    // row of the fetch table.
    vicii.sprite_fetch_msk = b.new_dma_msk;
    vicii.sprite_fetch_clk = line_start + (cycle_count_t)vicii.sprite_fetch_cycle;
    vicii.sprite_fetch_idx = group;

    r->xsmooth = vicii.regs[0x16] & 7;
    r->ysmooth = vicii.regs[0x11] & 7;
    r->current_line = (unsigned int)line;
    r->border_color = vicii.regs[0x20];
    r->background_color = vicii.regs[0x21];
    for (int i = 0; i < 3; i++)
        vicii.ext_background_color[i] = vicii.regs[0x22 + i];
    ss->mc_sprite_color_1 = vicii.regs[0x25];
    ss->mc_sprite_color_2 = vicii.regs[0x26];
    // Inverse of $D011 bit 4: the screen is blanked while the bit is clear.
    r->blank_enabled = (vicii.regs[0x11] & 0x10) ? 0 : 1;
    if (r->current_mode < 5 || r->current_mode == 8) {
        r->idle_background_color = r->background_color;
        vicii.force_black_overscan_background_color = 0;
    } else {
        r->idle_background_color = 0;
        vicii.force_black_overscan_background_color = 1;
    }
    if (vicii.regs[0x11] & 0x08) {
        r->display_ystart = vicii.row_25_start_line;
        r->display_ystop = vicii.row_25_stop_line;
    } else {
        r->display_ystart = vicii.row_24_start_line;
        r->display_ystop = vicii.row_24_stop_line;
    }
    // Bit 3 of $D016 selects 40 columns, 352 - 32 = 320 pixels, or 38 columns, 343 - 39 = 304
    // pixels, with 7 pixels less on the left and 9 less on the right.
    if (vicii.regs[0x16] & 0x08) {
        r->display_xstart = 32;
        r->display_xstop = 352;
    } else {
        r->display_xstart = 39;
        r->display_xstop = 343;
    }
    vicii.memory_fetch_done = 0;
    vicii.display_mode = -1;
    vicii_update_video_mode(cycle);

    vicii.last_emulate_line_clk = line_start;
    // The draw alarm is not in the module; its clock follows from the start of the current line.
    vicii.draw_clk = line_start + (cycle_count_t)vicii.draw_cycle;
    alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);

    // Clock and index belong together: the index tells the alarm which kind of fetch is due at
    // that clock.
    vicii.fetch_clk = new_fetch_clk;
    vicii.fetch_idx = b.fetch_idx;
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    // Bit 7 of the status means that the chip is asserting its interrupt, so the CPU's side has to
    // be told as well.
    if (vicii.irq_status & 0x80)
        interrupt_restore_irq(maincpu_int_status, vicii.int_num, 1);

    // The first pointer update ran with phi2 equal to phi1, which is already the final state for
    // minor 0. Otherwise the stored phi2 values replace them and the pointers are worked out
    // again.
    if (minor >= 1) {
        vicii.ram_base_phi2 = c64_ram + b.ram_base_phi2;
        vicii.vbank_phi2 = b.vbank_phi2;
        vicii_update_memory_ptrs(cycle);
    }

    // Lines drawn earlier show the old state, so none of them may be kept as unchanged.
    raster_force_repaint(r);
    return snapshot_module_close(m);
}

// Alarm times are absolute clock values and lose their meaning when the CPU clock is replaced, so
// this belongs before that change. vicii_snapshot_read_module later sets the fetch and draw alarms
// against the new clock.
void vicii_snapshot_prepare(void)
{
    alarm_unset(vicii.raster_fetch_alarm);
    alarm_unset(vicii.raster_draw_alarm);
    alarm_unset(vicii.raster_irq_alarm);
    vicii.fetch_clk = VICII_CLK_NONE;
    vicii.draw_clk = VICII_CLK_NONE;
    vicii.raster_irq_clk = VICII_CLK_NONE;
}
