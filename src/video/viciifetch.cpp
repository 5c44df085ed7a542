/* viciifetch.cpp - the VIC-II time base: the fetch alarm (bad-line matrix
 * fetches, sprite DMA checks, sprite pointer and data fetches, and the CPU
 * cycles they steal), the end-of-line draw alarm (line building, row and
 * video counters, idle state), the catch-up before CPU accesses, the RAM
 * store hooks of the video bank and the bad-line re-check of $D011 writes.
 *
 * Budget per line: the matrix fetch event at cycle 11 of lines 48-247
 * (only when a bad line is possible or sprites are in use), the sprite
 * check at sprite_fetch_cycle and one event per group of sprite fetches;
 * the draw alarm at cycle 0 of every line. A frame without sprites costs one
 * fetch event per DMA line. */
#include "video/vicii.h"

#include "app/machine.h"
#include "framework/interrupt.h"
#include "host/vsync.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "video/viciitypes.h"

/* ------------------------------------------------------------------------
 * State */

vicii_sprite_fetch_t vicii_sprite_fetch_tab[256][4];

/* The CPU write cycles of the instruction that ran while a fetch fell due:
   those cycles cannot be stolen. */
typedef struct vicii_write_window_s {
    int valid;
    cycle_count_t lo, hi;
} vicii_write_window_t;

/* ------------------------------------------------------------------------
 * Tables */

/* Sprites with DMA form groups: a sprite joins the current group when its
   number is at most two above the group's last sprite. Each group costs two
   cycles per sprite plus three of BA lead. */
void vicii_fetch_tables_init(void)
{
    for (int msk = 0; msk < 256; msk++) {
        int g = 0;
        int first = -1, last = -1;
        for (int i = 0; i < 4; i++)
            vicii_sprite_fetch_tab[msk][i] = { -1, 0, 0, 0 };
        for (int n = 0; n < 8; n++) {
            if (!(msk & (1 << n)))
                continue;
            if (first >= 0 && n - last <= 2) {
                last = n;
                continue;
            }
            if (first >= 0) {
                vicii_sprite_fetch_tab[msk][g++] = { 2 * first, 2 * (last - first + 1) + 3, first, last };
            }
            first = last = n;
        }
        if (first >= 0)
            vicii_sprite_fetch_tab[msk][g++] = { 2 * first, 2 * (last - first + 1) + 3, first, last };
    }
}

/* ------------------------------------------------------------------------
 * Matrix fetch */

void vicii_fetch_matrix(int column, int count, int num_ff)
{
    BYTE *color_ram = vicii_color_ram();
    int i = 0;

    if (column < 0 || count <= 0 || column + count > VICII_SCREEN_TEXTCOLS)
        return;

    if (num_ff > 0) {
        /* The CPU still owns the bus: the matrix reads $FF and the colour
           bus carries the opcode byte's low nybble. */
        BYTE c = vicii.ram_base_phi2[maincpu_pc & 0xFFFF] & 0x0F;
        int n = num_ff < count ? num_ff : count;
        for (; i < n; i++) {
            vicii.vbuf[column + i] = 0xFF;
            vicii.cbuf[column + i] = c;
        }
        if (count <= num_ff)
            vicii.last_read_phi1 = 0xFF;
    }
    if (i < count) {
        for (; i < count; i++) {
            int offs = (column + i + vicii.mem_counter) & 0x3FF;
            vicii.vbuf[column + i] = vicii.screen_base[offs];
            vicii.cbuf[column + i] = color_ram[offs] & 0x0F;
        }
        vicii.last_read_phi1 = vicii.vbuf[VICII_SCREEN_TEXTCOLS - 1];
    }

    if (column + count >= VICII_SCREEN_TEXTCOLS
        && (vicii.get_background_from_vbuf == 2 || vicii.get_background_from_vbuf == 4)) {
        int color = vicii.get_background_from_vbuf == 2 ? (vicii.last_read_phi1 & 0x0F)
                                                         : vicii.regs[0x21 + (vicii.last_read_phi1 >> 6)];
        raster_changes_add_int(&vicii.raster.changes->next_line, 0, &vicii.raster.xsmooth_color, color);
    }
}

/* ------------------------------------------------------------------------
 * Fetch alarm */

static void vicii_window_from_opcode(vicii_write_window_t *w, cycle_count_t offset)
{
    w->valid = 0;
    w->lo = w->hi = 0;
    if (offset == 0)
        return;
    BYTE op = maincpu_last_opcode();
    cycle_count_t clk = maincpu_clk;
    if (op == 0x00) {
        w->lo = clk - 5;
        w->hi = clk - 3;
        w->valid = 1;
    } else if (op == 0x20) {
        w->lo = clk - 3;
        w->hi = clk - 2;
        w->valid = 1;
    } else {
        int n = maincpu_opcode_write_cycles[op];
        if (n > 0) {
            w->lo = clk - (cycle_count_t)n;
            w->hi = clk - 1;
            w->valid = 1;
        }
    }
}

static int vicii_window_overlap(const vicii_write_window_t *w, cycle_count_t fetch_clk)
{
    if (!w->valid)
        return 0;
    if (w->lo <= fetch_clk && fetch_clk <= w->hi)
        return (int)(w->hi - fetch_clk + 1);
    return 0;
}

/* After the last sprite group (or none): the next check or matrix fetch. */
static void vicii_next_after_sprites(int line, cycle_count_t line_start)
{
    if (line < vicii.first_dma_line - 1 || line > vicii.last_dma_line + 1) {
        vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
        vicii.fetch_clk = line_start + (cycle_count_t)vicii.cycles_per_line + (cycle_count_t)vicii.sprite_fetch_cycle;
    } else {
        vicii.fetch_idx = VICII_FETCH_MATRIX;
        vicii.fetch_clk = line_start + (cycle_count_t)vicii.cycles_per_line + 11;
    }
}

/* Returns 1 when the handler is done (alarm set). */
static int vicii_fetch_matrix_event(cycle_count_t offset, int e, vicii_write_window_t *w)
{
    cycle_count_t line_start = vicii_line_start(vicii.fetch_clk);
    int line = vicii_raster_line(vicii.fetch_clk);
    int fetched = 0;

    if (vicii.memory_fetch_done == 0) {
        vicii.memory_fetch_done = 1;
        vicii.mem_counter = vicii.memptr;
        if ((line & 7) == vicii.raster.ysmooth && vicii.allow_bad_lines && line >= vicii.first_dma_line
            && line <= vicii.last_dma_line) {
            vicii_fetch_matrix(0, VICII_SCREEN_TEXTCOLS, 0);
            vicii.raster.draw_idle_state = 0;
            vicii.raster.ycounter = 0;
            vicii.idle_state = 0;
            vicii.idle_data_location = 0;
            vicii.ycounter_reset_done = 1;
            vicii.memory_fetch_done = 2;
            /* 40 matrix accesses plus three cycles of BA lead. */
            dma_steal_maincpu_cycles(vicii.fetch_clk, 43 - e, 0);
            vicii.bad_line = 1;
            fetched = 1;
        }
    }

    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    if (vicii.regs[0x15] == 0 && ss->dma_msk == 0 && ss->new_dma_msk == 0) {
        /* No sprites: straight to the next line that can be a bad line. */
        cycle_count_t cpl = (cycle_count_t)vicii.cycles_per_line;
        if (line < vicii.first_dma_line)
            vicii.fetch_clk += (cycle_count_t)(vicii.first_dma_line - line) * cpl;
        else if (line >= vicii.last_dma_line)
            vicii.fetch_clk += (cycle_count_t)(vicii.screen_height - line + vicii.first_dma_line) * cpl;
        else
            vicii.fetch_clk += cpl;
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
        return 1;
    }

    vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
    vicii.fetch_clk = line_start + (cycle_count_t)vicii.sprite_fetch_cycle;
    if (vicii.fetch_clk <= maincpu_clk && offset != 0) {
        if (fetched && e == 0 && w->valid) {
            w->lo += 43;
            w->hi += 43;
        }
        return 0;
    }
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    return 1;
}

static int vicii_check_sprite_dma_event(cycle_count_t offset)
{
    cycle_count_t line_start = vicii_line_start(vicii.fetch_clk);
    int line = vicii_raster_line(vicii.fetch_clk);
    raster_sprite_status_t *ss = vicii.raster.sprite_status;

    vicii_sprites_check_dma(line);

    vicii.sprite_fetch_clk = line_start + (cycle_count_t)vicii.sprite_fetch_cycle;
    vicii.sprite_fetch_msk = ss->new_dma_msk;

    if (vicii_sprite_fetch_tab[vicii.sprite_fetch_msk][0].first < 0) {
        vicii_next_after_sprites(line, line_start);
    } else {
        vicii.fetch_idx = VICII_FETCH_SPRITE;
        vicii.sprite_fetch_idx = 0;
        vicii.fetch_clk = vicii.sprite_fetch_clk + (cycle_count_t)vicii_sprite_fetch_tab[vicii.sprite_fetch_msk][0].first;
    }

    /* A CPU write in the cycle of this check reaches RAM before the
       sprite data fetch when it came before it. */
    if (vicii.store_clk_valid) {
        if ((int64_t)offset + (int64_t)vicii.store_clk - 3 < (int64_t)vicii.fetch_clk)
            vicii.ram_base_phi2[vicii.store_addr] = vicii.store_value;
        vicii.store_clk_valid = 0;
    }

    /* This line's $3FFF writes become the previous line's. */
    vicii_idle_3fff_t *t = vicii.idle_3fff_old;
    vicii.idle_3fff_old = vicii.idle_3fff;
    vicii.num_idle_3fff_old = vicii.num_idle_3fff;
    vicii.idle_3fff = t;
    vicii.num_idle_3fff = 0;

    if (vicii.fetch_clk <= maincpu_clk && offset != 0)
        return 0;
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    return 1;
}

static int vicii_fetch_sprite_event(cycle_count_t offset, int e, vicii_write_window_t *w)
{
    const vicii_sprite_fetch_t *sf = &vicii_sprite_fetch_tab[vicii.sprite_fetch_msk][vicii.sprite_fetch_idx];
    int line = vicii_raster_line(vicii.sprite_fetch_clk);
    cycle_count_t line_start = vicii_line_start(vicii.sprite_fetch_clk);

    for (int n = sf->first_sprite; n <= sf->last_sprite; n++) {
        if (vicii.sprite_fetch_msk & (1 << n))
            vicii_sprites_fetch(n);
    }

    dma_steal_maincpu_cycles(vicii.fetch_clk, sf->num - e, (cycle_count_t)e);
    if (e == 0 && w->valid) {
        w->lo += (cycle_count_t)sf->num;
        w->hi += (cycle_count_t)sf->num;
    }

    vicii.sprite_fetch_idx++;
    if (vicii.sprite_fetch_idx < 4 && vicii_sprite_fetch_tab[vicii.sprite_fetch_msk][vicii.sprite_fetch_idx].first >= 0) {
        vicii.fetch_clk = vicii.sprite_fetch_clk
                          + (cycle_count_t)vicii_sprite_fetch_tab[vicii.sprite_fetch_msk][vicii.sprite_fetch_idx].first;
    } else {
        vicii_next_after_sprites(line, line_start);
    }

    if (maincpu_clk >= vicii.draw_clk)
        vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);

    if (vicii.fetch_clk <= maincpu_clk && offset != 0) {
        if (vicii.raster_irq_clk != VICII_CLK_NONE && maincpu_clk >= vicii.raster_irq_clk)
            vicii_raster_irq_alarm_handler(maincpu_clk - vicii.raster_irq_clk, nullptr);
        return 0;
    }
    alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    return 1;
}

void vicii_fetch_alarm_handler(cycle_count_t offset, void *data)
{
    vicii_write_window_t w;
    vicii_window_from_opcode(&w, offset);

    for (;;) {
        int e = vicii_window_overlap(&w, vicii.fetch_clk);
        int done;
        switch (vicii.fetch_idx) {
        case VICII_FETCH_MATRIX:
            done = vicii_fetch_matrix_event(offset, e, &w);
            break;
        case VICII_CHECK_SPRITE_DMA:
            done = vicii_check_sprite_dma_event(offset);
            break;
        default:
            done = vicii_fetch_sprite_event(offset, e, &w);
            break;
        }
        if (done)
            return;
    }
}

/* ------------------------------------------------------------------------
 * Draw alarm: end of a raster line */

void vicii_raster_draw_alarm_handler(cycle_count_t offset, void *data)
{
    raster_t *r = &vicii.raster;
    BYTE prev_ss = vicii.sprite_sprite_latch;
    BYTE prev_sb = vicii.sprite_background_latch;
    int in_visible_area = (int)r->current_line >= vicii.first_displayed_line
                          && (int)r->current_line <= vicii.last_displayed_line;

    r->xsmooth_shift_left = 0;
    vicii_sprites_reset_line();
    raster_emulate_line(r);

    if (r->current_line == 0) {
        raster_skip_frame(r, vsync_end_of_frame(r->canvas, r->skip_frame));
        vicii.memptr = 0;
        vicii.mem_counter = 0;
        vicii.light_pen[0] = 0;
        r->blank_off = 0;
        vicii_frame_border_to_host();
    }

    if (in_visible_area) {
        if (!vicii.idle_state)
            vicii.mem_counter = (vicii.mem_counter + vicii.mem_counter_inc) & 0x3FF;
        vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
        if (r->ycounter == 7) {
            vicii.idle_state = 1;
            vicii.memptr = vicii.mem_counter;
        }
        if (!vicii.idle_state || vicii.bad_line) {
            r->ycounter = (r->ycounter + 1) & 7;
            vicii.idle_state = 0;
        }
        if (vicii.force_display_state) {
            vicii.idle_state = 0;
            vicii.force_display_state = 0;
        }
        r->draw_idle_state = vicii.idle_state;
        vicii.bad_line = 0;
    }

    vicii.ycounter_reset_done = 0;
    vicii.memory_fetch_done = 0;
    vicii.vbuf_offset = 0;

    if ((int)r->current_line == vicii.first_dma_line)
        vicii.allow_bad_lines = !r->blank_enabled;

    raster_sprite_status_t *ss = r->sprite_status;
    if (vicii.sprite_sprite_collisions_enabled && ss->sprite_sprite_collisions != 0 && prev_ss == 0)
        vicii_irq_sscoll_set();
    if (vicii.sprite_background_collisions_enabled && ss->sprite_background_collisions != 0 && prev_sb == 0)
        vicii_irq_sbcoll_set();

    if (vicii.idle_state) {
        if (vicii.regs[0x11] & 0x40) {
            vicii.idle_data_location = 2;
            vicii.idle_data = vicii.ram_base_phi2[vicii.vbank_phi2 + 0x39FF];
        } else {
            vicii.idle_data_location = 1;
            vicii.idle_data = vicii.ram_base_phi2[vicii.vbank_phi2 + 0x3FFF];
        }
    } else {
        vicii.idle_data_location = 0;
    }

    vicii.last_emulate_line_clk += (cycle_count_t)vicii.cycles_per_line;
    vicii.draw_clk = vicii.last_emulate_line_clk + (cycle_count_t)vicii.draw_cycle;
    alarm_set(vicii.raster_draw_alarm, vicii.draw_clk);
}

/* ------------------------------------------------------------------------
 * Catch-up */

void vicii_catch_up(int write_cycles)
{
    if (!vicii.initialized)
        return;
    if (write_cycles <= 0) {
        int ran;
        do {
            ran = 0;
            while (maincpu_clk >= vicii.fetch_clk) {
                vicii_fetch_alarm_handler(0, nullptr);
                ran = 1;
            }
            while (maincpu_clk >= vicii.draw_clk) {
                vicii_raster_draw_alarm_handler(0, nullptr);
                ran = 1;
            }
        } while (ran);
        return;
    }

    /* Look at the clock of the write cycle for the duration. */
    maincpu_clk -= (cycle_count_t)write_cycles;
    while (maincpu_clk > vicii.fetch_clk)
        vicii_fetch_alarm_handler(0, nullptr);
    while (maincpu_clk >= vicii.draw_clk)
        vicii_raster_draw_alarm_handler(0, nullptr);
    maincpu_clk += (cycle_count_t)write_cycles;
}

/* ------------------------------------------------------------------------
 * RAM store hooks */

static void vicii_ram_store_common(WORD addr, BYTE value)
{
    if (!vicii.initialized) {
        c64_ram[addr] = value;
        return;
    }
    for (;;) {
        cycle_count_t w = maincpu_clk - (cycle_count_t)(maincpu_rmw_flag + 1);
        int ran = 0;
        if (w >= vicii.fetch_clk) {
            /* A fetch in the very cycle of the write sees the new byte. */
            if (w == vicii.fetch_clk)
                vicii.ram_base_phi2[addr] = value;
            if (vicii.fetch_idx == VICII_CHECK_SPRITE_DMA) {
                vicii.store_clk_valid = 1;
                vicii.store_clk = w;
                vicii.store_addr = addr;
                vicii.store_value = value;
            }
            vicii_fetch_alarm_handler(maincpu_clk - vicii.fetch_clk, nullptr);
            vicii.store_clk_valid = 0;
            ran = 1;
            w = maincpu_clk - (cycle_count_t)(maincpu_rmw_flag + 1);
        }
        if (w >= vicii.draw_clk) {
            vicii_raster_draw_alarm_handler(maincpu_clk - vicii.draw_clk, nullptr);
            ran = 1;
        }
        if (!ran)
            break;
    }
    vicii.ram_base_phi2[addr] = value;
}

void vicii_ram_store(WORD addr, BYTE value)
{
    vicii_ram_store_common(addr, value);
}

/* The idle byte shown from column c - 15 of this line. */
static void vicii_idle_byte_written(BYTE value)
{
    int c = vicii_raster_cycle(maincpu_clk);
    if (c < 16)
        vicii.idle_data = value;
    else
        vicii_change_int_at_column(c - 15, &vicii.idle_data, value);
}

void vicii_ram_store_3fff(WORD addr, BYTE value)
{
    vicii_ram_store_common(addr, value);
    if (!vicii.initialized || (addr & 0x3FFF) != 0x3FFF)
        return;
    if (vicii.idle_data_location == 1)
        vicii_idle_byte_written(value);
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    if ((ss->enabled || ss->dma_msk) && vicii.idle_3fff != nullptr) {
        /* Beyond 64 writes in one line (sprites on without a pending check)
           the oldest entries make room: the drawing only looks at the
           latest ones. */
        if (vicii.num_idle_3fff >= VICII_IDLE_3FFF_MAX) {
            for (int i = 1; i < VICII_IDLE_3FFF_MAX; i++)
                vicii.idle_3fff[i - 1] = vicii.idle_3fff[i];
            vicii.num_idle_3fff = VICII_IDLE_3FFF_MAX - 1;
        }
        /* The clock of the write cycle (the last write of the instruction). */
        vicii.idle_3fff[vicii.num_idle_3fff].clk = maincpu_rmw_flag < 0 ? maincpu_clk : maincpu_clk - 1;
        vicii.idle_3fff[vicii.num_idle_3fff].value = value;
        vicii.num_idle_3fff++;
    }
}

void vicii_ram_store_39ff(WORD addr, BYTE value)
{
    vicii_ram_store_common(addr, value);
    if (vicii.initialized && vicii.idle_data_location == 2 && (addr & 0x3FFF) == 0x39FF)
        vicii_idle_byte_written(value);
}

/* ------------------------------------------------------------------------
 * Bad-line re-check on $D011 writes */

/* Display state from cycle c on: graphics at column c - 15, background at
   pixel c * 8 - 104. */
static void vicii_display_from_cycle(int c)
{
    raster_t *r = &vicii.raster;
    vicii_change_int_at_column(c - 15, &r->draw_idle_state, 0);
    vicii_change_int_at_pixel(&r->changes->background, c * 8 - 104, &r->draw_idle_state, 0);
}

void vicii_check_bad_line_on_d011(BYTE value, int c, int l, int old_allow)
{
    raster_t *r = &vicii.raster;
    int was_bad = old_allow && (l & 7) == r->ysmooth;
    int now_bad = vicii.allow_bad_lines && (value & 7) == (l & 7);

    if (was_bad == now_bad)
        return;

    if (was_bad) {
        if (c <= 10)
            vicii.bad_line = 0;
        if (c <= 0)
            return;
        vicii_display_from_cycle(c);
        vicii.idle_state = 0;
        vicii.idle_data_location = 0;
        if (c > 13 && !vicii.ycounter_reset_done) {
            r->ycounter = 0;
            vicii.ycounter_reset_done = 1;
        }
        return;
    }

    /* The line becomes a bad line. */
    if (c >= 11 && c <= 53) {
        vicii.bad_line = 1;
        if (c <= 13)
            r->ycounter = 0;
        vicii.ycounter_reset_done = 1;
        vicii.mem_counter = vicii.memptr;
        if (c <= 13) {
            vicii_fetch_matrix(0, VICII_SCREEN_TEXTCOLS, c - 11);
            vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
        } else if (vicii.idle_state) {
            /* The late fetch fills vbuf from its start; the drawing shifts
               the columns by vbuf_offset. */
            vicii_fetch_matrix(0, 54 - c, 3);
            vicii.vbuf_offset = c - 14;
            vicii.mem_counter_inc = 54 - c;
        } else {
            int column = c - 14 < 39 ? c - 14 : 39;
            int count = 54 - c;
            if (column + count > VICII_SCREEN_TEXTCOLS)
                count = VICII_SCREEN_TEXTCOLS - column;
            vicii_fetch_matrix(column, count, 3);
            vicii.mem_counter_inc = VICII_SCREEN_TEXTCOLS;
        }
        dma_steal_maincpu_cycles(maincpu_clk, 54 - c, 0);
        vicii_display_from_cycle(c);
        vicii.idle_state = 0;
        vicii.idle_data_location = 0;
        vicii.memory_fetch_done = 2;
        r->blank_off = 1;
    } else if (c <= 10 || (c >= 54 && c <= 57)) {
        vicii.bad_line = 1;
        if (vicii.idle_state)
            vicii.mem_counter_inc = 0;
        vicii_display_from_cycle(c);
        vicii.idle_state = 0;
        vicii.idle_data_location = 0;
    } else {
        vicii.force_display_state = 1;
    }
}

/* ------------------------------------------------------------------------
 * Init */

void vicii_fetch_init(void)
{
    vicii_fetch_tables_init();
    vicii.raster_fetch_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterFetch",
                                         vicii_fetch_alarm_handler, nullptr);
}
