/* vicii.cpp - the VIC-II record, its timing per video standard, the memory
 * pointers of both bus phases (character ROM window, cartridge ultimax
 * ROMH), the first-phase bus byte and the chip's life cycle.
 *
 * Called by the machine glue (init, reset, power-up, shutdown, timing), the
 * memory map (video bank, character ROM window, open-bus reads) and the
 * cartridges (pointer recomputation). */
#include "video/vicii.h"

#include "app/machine.h"
#include "framework/clkguard.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cart.h"
#include "video/viciitypes.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

vicii_t vicii;

/* Last applied drawing pointers and banks, to find what a pointer update
   changes. */
static BYTE *vicii_old_screen_ptr;
static BYTE *vicii_old_bitmap_low_ptr;
static BYTE *vicii_old_bitmap_high_ptr;
static BYTE *vicii_old_chargen_ptr;
static int vicii_old_vbank_p1 = -1;
// No bank base is negative, so the first pointer update counts as a change of the second-phase
// bank.
static int vicii_old_vbank_p2 = -1;

/* ------------------------------------------------------------------------
 * Neighbours: cartridge view, character ROM, colour RAM */

/* The cartridge's view of the chip's fetches: in ultimax mode chip
   addresses $3000-$3FFF of the bank read bytes $1000-$1FFF of the current
   ROMH bank. */
int vicii_cart_ultimax_phi1(void)
{
    return cart_config.ultimax_phi1 != 0;
}

BYTE *vicii_cart_romh_bank(void)
{
    // The AND wraps the bank number into the ROMH array; it equals a modulo only while
    // CART_ROMH_BANKS is a power of two.
    unsigned int bank = (unsigned int)cart_config.romh_bank & (CART_ROMH_BANKS - 1);
    return cart_romh_data + (size_t)bank * CART_BANK_SIZE;
}

BYTE *vicii_chargen_rom(void)
{
    // A character ROM installed by the memory map wins; without one the built-in image is used.
    return mem_chargen_rom_ptr != nullptr ? mem_chargen_rom_ptr : c64_chargen_rom;
}

BYTE *vicii_color_ram(void)
{
    return mem_color_ram_vicii != nullptr ? mem_color_ram_vicii : c64_color_ram;
}

/* ------------------------------------------------------------------------
 * Timing */

/* Values per video standard ("MachineVideoStandard": -1 PAL, -2 NTSC,
   -3 old NTSC; anything else counts as PAL). */
void vicii_timing_init(void)
{
    int standard = -1;
    // A setting that cannot be read falls back to PAL, like an unknown value.
    if (resources_get_value("MachineVideoStandard", &standard) < 0)
        standard = -1;

    switch (standard) {
    case -2: /* NTSC: 263 lines of 65 cycles */
        vicii.screen_height = 263;
        vicii.first_displayed_line = 32;
        vicii.last_displayed_line = 258;
        vicii.cycles_per_line = 65;
        vicii.draw_cycle = 65;
        vicii.sprite_fetch_cycle = 55;
        // The sprite X range is eight pixels per cycle: 65 * 8 = 520 here, 64 * 8 = 512 and 63 * 8
        // = 504 below. It has to change together with cycles_per_line.
        vicii.sprite_wrap_x = 520;
        break;
    case -3: /* old NTSC: 262 lines of 64 cycles */
        vicii.screen_height = 262;
        vicii.first_displayed_line = 32;
        vicii.last_displayed_line = 258;
        vicii.cycles_per_line = 64;
        vicii.draw_cycle = 64;
        vicii.sprite_fetch_cycle = 54;
        vicii.sprite_wrap_x = 512;
        break;
    default: /* PAL: 312 lines of 63 cycles */
        vicii.screen_height = 312;
        vicii.first_displayed_line = 16;
        vicii.last_displayed_line = 287;
        vicii.cycles_per_line = 63;
        vicii.draw_cycle = 63;
        vicii.sprite_fetch_cycle = 54;
        vicii.sprite_wrap_x = 504;
        break;
    }
    // The 25-row window is 251 - 51 = 200 lines (25 * 8); the 24-row one is 247 - 55 = 192 lines,
    // four fewer at each edge.
    vicii.row_25_start_line = 51;
    vicii.row_25_stop_line = 251;
    vicii.row_24_start_line = 55;
    vicii.row_24_stop_line = 247;
    vicii.screen_borderwidth = 32;
    vicii.first_dma_line = 48;
    vicii.last_dma_line = 247;
    vicii.sprite_y_offset = 0;

    vicii_sprites_set_line_length();
}

/* ------------------------------------------------------------------------
 * Memory pointers */

/* Recomputes the matrix, character and bitmap pointers from $D018 and the
   banks; changes reach the drawing at column cycle - 15. */
void vicii_update_memory_ptrs(int cycle)
{
    if (vicii.ram_base_phi1 == nullptr || vicii.ram_base_phi2 == nullptr || vicii.raster.changes == nullptr)
        return;
    BYTE *chargen_rom = vicii_chargen_rom();

    /* 1. Video matrix (second phase). */
    unsigned int s = ((((unsigned int)vicii.regs[0x18] & 0xF0) << 6) + (unsigned int)vicii.vbank_phi2)
                         & vicii.vaddr_mask_phi2;
    // Bits 7-4 of $D018 pick the matrix in 1 KB steps: $14 gives $10 << 6 = $0400 in bank 0. The
    // mask can drop address bits and the offset then forces some on.
    s = (s | vicii.vaddr_offset_phi2) & 0xFFFF;
    if ((s & vicii.vaddr_chargen_mask_phi2) == vicii.vaddr_chargen_value_phi2)
        vicii.screen_base = chargen_rom + (s & 0x800);
    else
        vicii.screen_base = vicii.ram_base_phi2 + s;

    /* 2. Character generator and bitmap (first phase). */
    unsigned int d = ((((unsigned int)vicii.regs[0x18] & 0x0E) << 10) + (unsigned int)vicii.vbank_phi1)
                         & vicii.vaddr_mask_phi1;
    // Bits 3-1 of $D018 pick the character set in 2 KB steps: $14 gives $04 << 10 = $1000 in bank
    // 0.
    d = (d | vicii.vaddr_offset_phi1) & 0xFFFF;
    BYTE *char_base = vicii.ram_base_phi1 + d;
    // A bitmap starts on an 8 KB boundary, so only bit 3 of $D018 counts: $18 gives $2000 in bank
    // 0. It is kept as two 4 KB halves because ROM can replace the upper half alone.
    BYTE *bitmap_low_base = vicii.ram_base_phi1 + (d & 0xE000);
    BYTE *bitmap_high_base = bitmap_low_base + 0x1000;
    // Chip address of the upper bitmap half, for the window tests below: $1000 can fall into the
    // character ROM window, $3000 into ROMH.
    unsigned int h = (d & 0xE000) | 0x1000;

    /* 3. ROMH in ultimax mode, else the character ROM window. */
    BYTE *romh = vicii_cart_romh_bank();
    if (vicii_cart_ultimax_phi1() && romh != nullptr) {
        // Example: d = $3800 lies in the top 4 KB of the bank and reads from romh + $1800.
        if ((d & 0x3FFF) > 0x2FFF)
            char_base = romh + 0x1000 + (d & 0xFFF);
        if ((h & 0x3FFF) >= 0x3000)
            bitmap_high_base = romh + 0x1000;
    } else {
        // Bit 11 selects the 2 KB half of the character ROM: with the window at $1000, d = $1800
        // reads from offset $800.
        if ((d & vicii.vaddr_chargen_mask_phi1) == vicii.vaddr_chargen_value_phi1)
            char_base = chargen_rom + (d & 0x800);
        if ((h & vicii.vaddr_chargen_mask_phi1) == vicii.vaddr_chargen_value_phi1)
            bitmap_high_base = chargen_rom;
    }

    /* 4. The idle byte follows a change of the second-phase bank. */
    if (vicii.idle_data_location != 0 && vicii.vbank_phi2 != vicii_old_vbank_p2) {
        // Location 2 stands for $39FF, any other nonzero value for $3FFF. Both are relative to the
        // new bank, so the byte has to be read again even though no RAM was written.
        int addr = vicii.vbank_phi2 + (vicii.idle_data_location == 2 ? 0x39FF : 0x3FFF);
        vicii_change_int_at_column(cycle - 15, &vicii.idle_data, vicii.ram_base_phi2[addr]);
    }

    raster_sprite_status_t *sprites = vicii.raster.sprite_status;
    // The eight sprite pointers are the last bytes of the 1 KB matrix, so they move with it.
    BYTE *pointer_base = vicii.screen_base + 0x3F8;

    /* 5. Before the graphics of the line started everything applies now. */
    if (cycle <= 15 && maincpu_clk < vicii.draw_clk) {
        // No column of the new line has used the old pointers yet. The draw_clk test matters as
        // well: once that clock is reached, a finished line still waits to be drawn, and direct
        // assignment would give it the new pointers.
        vicii.screen_ptr = vicii.screen_base;
        if (sprites != nullptr)
            sprites->pointer_base = pointer_base;
        vicii.bitmap_low_ptr = bitmap_low_base;
        vicii.bitmap_high_ptr = bitmap_high_base;
        vicii.chargen_ptr = char_base;
    } else {
        // Cycle 15 fetches column 0, so a change at cycle 20 takes effect from column 5.
        int k = cycle - 15;
        // The comparison uses the last requested pointer, not the live one, because an earlier
        // change may still be queued and not yet visible in vicii.screen_ptr.
        if (vicii_old_screen_ptr != vicii.screen_base) {
            vicii_change_ptr_at_column(k, &vicii.screen_ptr, vicii.screen_base);
            if (sprites != nullptr)
                vicii_change_ptr_at_column(k, &sprites->pointer_base, pointer_base);
        }
        if (vicii_old_bitmap_low_ptr != bitmap_low_base)
            vicii_change_ptr_at_column(k, &vicii.bitmap_low_ptr, bitmap_low_base);
        if (vicii_old_bitmap_high_ptr != bitmap_high_base)
            vicii_change_ptr_at_column(k, &vicii.bitmap_high_ptr, bitmap_high_base);
        if (vicii_old_chargen_ptr != char_base)
            vicii_change_ptr_at_column(k, &vicii.chargen_ptr, char_base);
    }

    // Remembered on both paths, so the next update compares against the newest request even if it
    // has not reached the drawing yet.
    vicii_old_screen_ptr = vicii.screen_base;
    vicii_old_bitmap_low_ptr = bitmap_low_base;
    vicii_old_bitmap_high_ptr = bitmap_high_base;
    vicii_old_chargen_ptr = char_base;
    vicii_old_vbank_p1 = vicii.vbank_phi1;
    vicii_old_vbank_p2 = vicii.vbank_phi2;
}

/* The pointers recomputed at the current cycle (nothing before init). */
static void vicii_update_memory_ptrs_now(void)
{
    // Setters may run before vicii_init; their values are stored, but no raster exists to receive
    // a change.
    if (vicii.initialized)
        vicii_update_memory_ptrs(vicii_raster_cycle(maincpu_clk));
}

void vicii_update_memory_ptrs_external(void)
{
    vicii_update_memory_ptrs_now();
}

/* Catch-up common to the bank and RAM-base setters. */
static void vicii_set_memory_prepare(void)
{
    if (!vicii.initialized)
        return;
    // A negative flag means no write cycles to allow for; otherwise flag 0 counts as one write
    // cycle and flag 1 as two.
    if (maincpu_rmw_flag < 0) {
        vicii_catch_up(0);
    } else {
        vicii_catch_up(maincpu_rmw_flag + 1);
    }
    // A line whose end has been reached is drawn now, while the old bank is still set. The handler
    // receives the delay: clock 130 with draw_clk 126 passes 4.
    if (maincpu_clk >= vicii.draw_clk)
        vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
}

void vicii_set_vbank(int bank)
{
    // The order is fixed: fetches and drawing that are due finish with the old bank, then the
    // bases change, then the pointers are recomputed. The other bank and RAM-base setters follow
    // the same order.
    vicii_set_memory_prepare();
    // Only the low two bits count, so bank 2 gives base $8000 and bank 5 acts as bank 1.
    vicii.vbank_phi1 = (bank & 3) * 0x4000;
    vicii.vbank_phi2 = (bank & 3) * 0x4000;
    vicii_update_memory_ptrs_now();
}

void vicii_set_phi1_vbank(int bank)
{
    vicii_set_memory_prepare();
    // Moves characters and bitmaps only; the matrix, the sprite pointers used for drawing and the
    // idle byte stay with the second phase.
    vicii.vbank_phi1 = (bank & 3) * 0x4000;
    vicii_update_memory_ptrs_now();
}

void vicii_set_phi2_vbank(int bank)
{
    vicii_set_memory_prepare();
    vicii.vbank_phi2 = (bank & 3) * 0x4000;
    vicii_update_memory_ptrs_now();
}

void vicii_set_ram_base(BYTE *ram)
{
    vicii_set_memory_prepare();
    // The pointer is kept, not the contents, so the array must outlive its use here and cover the
    // full 64 KB that the 16-bit chip addresses can reach.
    vicii.ram_base_phi1 = ram;
    vicii.ram_base_phi2 = ram;
    vicii_update_memory_ptrs_now();
}

void vicii_set_phi1_ram_base(BYTE *ram)
{
    vicii_set_memory_prepare();
    vicii.ram_base_phi1 = ram;
    vicii_update_memory_ptrs_now();
}

void vicii_set_phi2_ram_base(BYTE *ram)
{
    vicii_set_memory_prepare();
    vicii.ram_base_phi2 = ram;
    vicii_update_memory_ptrs_now();
}

void vicii_set_phi1_addr_options(WORD mask, WORD offset)
{
    // Example: mask $3FFF with offset $4000 turns address $D000 into $5000. These values shape the
    // drawing pointers; the idle, sprite pointer and refresh reads of vicii_phi1_bus_byte use the
    // plain bank.
    vicii.vaddr_mask_phi1 = mask;
    vicii.vaddr_offset_phi1 = offset;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi2_addr_options(WORD mask, WORD offset)
{
    vicii.vaddr_mask_phi2 = mask;
    vicii.vaddr_offset_phi2 = offset;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi1_chargen_addr_options(WORD mask, WORD value)
{
    vicii.vaddr_chargen_mask_phi1 = mask;
    vicii.vaddr_chargen_value_phi1 = value;
    vicii_update_memory_ptrs_external();
}

void vicii_set_phi2_chargen_addr_options(WORD mask, WORD value)
{
    vicii.vaddr_chargen_mask_phi2 = mask;
    vicii.vaddr_chargen_value_phi2 = value;
    vicii_update_memory_ptrs_external();
}

void vicii_set_chargen_addr_options(WORD mask, WORD value)
{
    // All four values are stored before the single recomputation, so no pointer is derived from a
    // half-changed window. With $7000/$1000, address $9000 of bank 2 matches while $5000 of bank 1
    // does not.
    vicii.vaddr_chargen_mask_phi1 = mask;
    vicii.vaddr_chargen_value_phi1 = value;
    vicii.vaddr_chargen_mask_phi2 = mask;
    vicii.vaddr_chargen_value_phi2 = value;
    vicii_update_memory_ptrs_external();
}

/* ------------------------------------------------------------------------
 * First-phase bus byte */

/* The graphics byte the chip fetches for column n in the current state. */
BYTE vicii_phi1_fetch_byte(int n)
{
    int mode = vicii.raster.current_mode;
    int rc = vicii.raster.ycounter & 7;

    if (vicii.idle_state) {
        // In the extended-colour modes 4-7 the chip holds address bits 9 and 10 low, which turns
        // $3FFF into $39FF.
        int addr = vicii.vbank_phi1 + ((mode >= 4 && mode <= 7) ? 0x39FF : 0x3FFF);
        return vicii.ram_base_phi1[addr];
    }
    switch (mode) {
    case 0:
    case 1:
        // Each character takes eight bytes, one per row: code 2 at row 3 reads offset 19.
        return vicii.chargen_ptr[vicii.vbuf[n] * 8 + rc];
    case 4:
    case 5:
        // The top two bits of the code select the background colour in this mode, leaving 64
        // characters: $41 shows the pattern of character 1.
        return vicii.chargen_ptr[(vicii.vbuf[n] & 0x3F) * 8 + rc];
    case 2:
    case 3:
    case 6:
    case 7: {
        // Example: memptr 40, column 2, row 3 gives 42 * 8 + 3 = 339. The AND wraps the address
        // within the 8 KB bitmap.
        int a = ((vicii.memptr + n) * 8 + rc) & 0x1FFF;
        if (mode >= 6)
            a &= 0x9FF;
        // Bit 12 chooses the half, matching the two pointers set by vicii_update_memory_ptrs.
        if (a & 0x1000)
            return vicii.bitmap_high_ptr[a & 0xFFF];
        return vicii.bitmap_low_ptr[a];
    }
    default: /* idle mode drawn in display state: the idle byte */
        return vicii.ram_base_phi1[vicii.vbank_phi1 + 0x3FFF];
    }
}

BYTE vicii_phi1_bus_byte(void)
{
    if (!vicii.initialized)
        return 0xFF;
    int c = vicii_raster_cycle(maincpu_clk);
    BYTE *bank = vicii.ram_base_phi1 + vicii.vbank_phi1;

    switch (c) {
    case 0: case 2: case 4: case 6: case 8: /* sprite pointers 3-7 */
        // Example: cycle 4 is sprite 5; with $D018 = $14 the offset is 1024 + 1016 + 5 = $07FD.
        return bank[(vicii.regs[0x18] >> 4) * 1024 + 1016 + 3 + c / 2];
    case 57: case 59: case 61: /* sprite pointers 0-2 */
        return bank[(vicii.regs[0x18] >> 4) * 1024 + 1016 + (c - 57) / 2];
    case 1: case 3: case 5: case 7: case 9:
    case 55: case 56: case 58: case 60: case 62:
        return bank[0x3FFF];
    case 10: case 11: case 12: case 13: case 14: { /* refresh */
        int l = vicii_raster_line(maincpu_clk);
        return bank[0x3F00 + (((l * 5 + (c - 10)) & 0xFF) ^ 0xFF)];
    }
    default:
        if (c >= 15 && c <= 54)
            return vicii_phi1_fetch_byte(c - 15);
        // Cycles 0-62 are all handled above, so this is reached only on the longer NTSC lines, at
        // cycles 63 and 64.
        return 0x40;
    }
}

BYTE vicii_open_bus_read(void)
{
    // Fetches that are due must run first, since the byte depends on the matrix buffer and the
    // idle state they leave behind. A read has no write cycles to allow for, hence 0.
    vicii_catch_up(0);
    return vicii_phi1_bus_byte();
}

/* ------------------------------------------------------------------------
 * Catch-up for other modules */

void vicii_handle_pending_alarms(int write_cycles)
{
    if (!vicii.initialized)
        return;
    vicii_catch_up(write_cycles);
}

/* ------------------------------------------------------------------------
 * Init, reset, shutdown */

static void vicii_clock_overflow(cycle_count_t sub, void *data)
{
    // When the CPU clock is moved back by sub, each stored clock has to move by the same amount to
    // keep its distance. VICII_CLK_NONE is a marker rather than a time, so subtracting from it
    // would turn it into a bogus clock.
    if (vicii.raster_irq_clk != VICII_CLK_NONE)
        vicii.raster_irq_clk -= sub;
    vicii.last_emulate_line_clk -= sub;
    vicii.fetch_clk -= sub;
    vicii.draw_clk -= sub;
    if (vicii.sprite_fetch_clk != VICII_CLK_NONE)
        vicii.sprite_fetch_clk -= sub;
}

void vicii_reset(void)
{
    raster_reset(&vicii.raster);

    vicii.last_emulate_line_clk = 0;
    // The first line is drawn once all its cycles have passed, at clock 63 on PAL.
    vicii.draw_clk = (cycle_count_t)vicii.draw_cycle;
    alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);

    vicii.fetch_clk = 11;
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    vicii.fetch_idx = VICII_FETCH_MATRIX;
    vicii.sprite_fetch_idx = 0;
    vicii.sprite_fetch_msk = 0;
    vicii.sprite_fetch_clk = VICII_CLK_NONE;

    /* The compare of line 0 happens at cycle 1, in the first frame too. */
    vicii.raster_irq_line = 0;
    vicii.raster_irq_clk = 1;
    alarm_set(vicii.raster_irq_alarm, 1);

    // Written directly instead of through vicii_store, so none of the register side effects run
    // during a reset.
    vicii.regs[0x11] = 0;
    vicii.regs[0x12] = 0;
    vicii.force_display_state = 0;
    vicii.light_pen[0] = vicii.light_pen[1] = vicii.light_pen[2] = 0;
    vicii.regs[0x1A] = 0;

    vicii.raster.display_ystart = vicii.row_25_start_line;
    vicii.raster.display_ystop = vicii.row_25_stop_line;
    vicii.store_clk_valid = 0;
}

static void vicii_powerup_defaults(void)
{
    for (int i = 0; i < 64; i++)
        vicii.regs[i] = 0;
    vicii.irq_status = 0;
    vicii.raster_irq_line = 0;
    vicii.raster_irq_clk = 1;
    vicii.ram_base_phi1 = c64_ram;
    vicii.ram_base_phi2 = c64_ram;
    // Full mask and zero offset leave chip addresses unchanged. The character ROM window is not
    // touched here and keeps what its setters stored.
    vicii.vaddr_mask_phi1 = vicii.vaddr_mask_phi2 = 0xFFFF;
    vicii.vaddr_offset_phi1 = vicii.vaddr_offset_phi2 = 0;
    vicii.sprite_sprite_latch = 0;
    vicii.sprite_background_latch = 0;
    vicii.allow_bad_lines = 0;
    vicii.fetch_idx = VICII_FETCH_MATRIX;
    vicii.idle_state = 0;
    vicii.force_display_state = 0;
    vicii.memory_fetch_done = 0;
    vicii.memptr = 0;
    vicii.mem_counter = 0;
    vicii.mem_counter_inc = 0;
    vicii.bad_line = 0;
    vicii.ycounter_reset_done = 0;
    vicii.force_black_overscan_background_color = 0;
    vicii.light_pen[0] = vicii.light_pen[1] = vicii.light_pen[2] = 0;
    vicii.vbank_phi1 = vicii.vbank_phi2 = 0;
    vicii.idle_data = 0;
    vicii.idle_data_location = 0;
    vicii.last_emulate_line_clk = 0;

    vicii_reset();

    // These lines must follow vicii_reset, which selects the 25-row window; $D011 is 0 at
    // power-up, and its clear bit 3 means 24 rows.
    vicii.raster.blank_enabled = 1;
    vicii.raster.display_ystart = vicii.row_24_start_line;
    vicii.raster.display_ystop = vicii.row_24_stop_line;
    vicii.raster.ysmooth = 0;
}

// The alarms are created before vicii_powerup_defaults, whose reset arms them, and the raster
// before anything is written to its modes. On failure initialized stays 0, so the setters and
// catch-up remain inactive.
raster_t *vicii_init(unsigned int variant)
{
    vicii.chip_variant = variant;
    vicii.log = log_open("VIC-II");

    vicii_irq_init();
    vicii_fetch_init();
    vicii.raster_draw_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterDraw",
                                        vicii_raster_draw_alarm_handler, nullptr);

    if (vicii_init_raster() < 0)
        return nullptr;

    vicii_powerup_defaults();
    // -1 is none of the modes 0-8, so no mode counts as already selected.
    vicii.display_mode = -1;
    vicii_update_video_mode(0);
    // Called directly, because the wrapper ignores requests until initialized is set.
    vicii_update_memory_ptrs(0);
    vicii_draw_setup();
    vicii_sprites_init();

    // An existing table is reused, so a second init without a shutdown does not leak it.
    if (vicii.idle_3fff == nullptr)
        vicii.idle_3fff = (vicii_idle_3fff_t *)lib_calloc(VICII_IDLE_3FFF_MAX, sizeof(vicii_idle_3fff_t));
    if (vicii.idle_3fff_old == nullptr)
        vicii.idle_3fff_old = (vicii_idle_3fff_t *)lib_calloc(VICII_IDLE_3FFF_MAX, sizeof(vicii_idle_3fff_t));
    vicii.num_idle_3fff = 0;
    vicii.num_idle_3fff_old = 0;
    vicii.vbuf_offset = 0;

    vicii.initialized = 1;
    if (maincpu_clk_guard != nullptr)
        clkguard_add_callback(maincpu_clk_guard, vicii_clock_overflow, nullptr);

    // The raster is part of the static chip record; the caller must not free it.
    return &vicii.raster;
}

void vicii_powerup(void)
{
    if (!vicii.initialized)
        return;
    // Goes through vicii_store, unlike vicii_powerup_defaults, so the effects of each register
    // write take place too.
    for (int i = 0; i < 64; i++)
        vicii_store((WORD)i, 0);
    if (vicii.raster.sprite_status != nullptr)
        raster_sprite_status_reset(vicii.raster.sprite_status);
}

void vicii_shutdown(void)
{
    lib_free(vicii.idle_3fff);
    lib_free(vicii.idle_3fff_old);
    // Cleared pointers make a second shutdown harmless for these tables and let the next
    // vicii_init allocate them again.
    vicii.idle_3fff = nullptr;
    vicii.idle_3fff_old = nullptr;
    vicii_sprites_shutdown();
    raster_sprite_status_destroy(&vicii.raster);
    raster_shutdown(&vicii.raster);
    vicii.initialized = 0;
}

void vicii_change_timing(struct c64_timing_s *timing)
{
    vicii_timing_init();
    // Before init the new values just wait for vicii_init; afterwards the geometry has to be
    // rebuilt from them, so they are set first.
    if (vicii.initialized) {
        vicii_set_geometry();
        raster_mode_change();
    }
}

struct canvas_s *vicii_get_canvas(void)
{
    return vicii.raster.canvas;
}

void vicii_set_canvas_refresh(int enable)
{
    raster_set_canvas_refresh(&vicii.raster, enable);
}

int vicii_get_screenshot_info(struct screenshot_s *screenshot)
{
    raster_get_screenshot_info(&vicii.raster, screenshot);
    return 0;
}

void vicii_get_screen_info(struct raster_screen_info_s *info)
{
    raster_get_screen_info(&vicii.raster, info);
}
