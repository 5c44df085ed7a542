/* vicii_fixture.h - the VIC-II on the real memory map with a bare CPU: the
 * chip is created once per test program, and every test starts from a
 * reset chip at clock 6 (the clock after a machine reset), RAM cleared,
 * PAL timing, the CPU's I flag set. Helpers step the clock (running due
 * alarms), run 6502 code and read frame-buffer pixels. */
#ifndef ZEMU_TESTS_VICII_FIXTURE_H
#define ZEMU_TESTS_VICII_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/machine.h"
#include "app/main.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/cpubus.h"
#include "video/raster.h"
#include "video/vicii.h"
#include "video/viciitypes.h"

class ViciiFixture : public ::testing::Test {
  public:
    static constexpr int CPL = 63;          /* PAL cycles per line */
    static constexpr int LINES = 312;       /* PAL lines per frame */
    static constexpr cycle_count_t FRAME = CPL * LINES;

    int saved_console_mode = 0;

    void SetUp() override
    {
        saved_console_mode = console_mode;
        console_mode = 1; /* no host canvas */
        cpubus_flat_setup();
        static bool ready = false;
        if (!ready) {
            vicii_change_timing(nullptr);
            ASSERT_NE(vicii_init(0), nullptr);
            ready = true;
        }
        memset(c64_color_ram, 0, sizeof c64_color_ram);
        memset(c64_chargen_rom, 0, sizeof c64_chargen_rom);
        mem_tables.vbank = 0;
        mem_build_tables();
        reset_chip();
    }

    void TearDown() override
    {
        console_mode = saved_console_mode;
    }

    /* The chip as after a machine reset and power-up, at clock 6. */
    void reset_chip()
    {
        maincpu_clk = 6;
        maincpu_rmw_flag = 0;
        maincpu_last_opcode_info = 0;
        interrupt_status_reset(maincpu_int_status);
        maincpu_regs = mos6510_regs_t{};
        maincpu_regs.p = MOS6510_FLAG_I;
        maincpu_regs.sp = 0xFF;

        /* The factory values of "VICIICheckSsColl" and "VICIICheckSbColl". */
        vicii.sprite_sprite_collisions_enabled = 1;
        vicii.sprite_background_collisions_enabled = 1;
        vicii.allow_bad_lines = 0;
        vicii.idle_state = 1; /* as at the end of every frame */
        vicii.bad_line = 0;
        vicii.memptr = vicii.mem_counter = 0;
        vicii.mem_counter_inc = 0;
        vicii.idle_data_location = 0;
        vicii.idle_data = 0;
        vicii.force_display_state = 0;
        vicii.memory_fetch_done = 0;
        vicii.ycounter_reset_done = 0;
        vicii.sprite_sprite_latch = vicii.sprite_background_latch = 0;
        vicii.irq_status = 0;
        vicii.num_idle_3fff = vicii.num_idle_3fff_old = 0;
        vicii.vbuf_offset = 0;
        raster_sprite_status_reset(vicii.raster.sprite_status);
        vicii_reset();
        for (int i = 0; i < 64; i++)
            vicii_store((WORD)(0xD000 + i), 0);
        vicii.irq_status = 0;
        vicii.raster.blank = 1;
        vicii.raster.draw_idle_state = 1;
        vicii.display_mode = -1;
        vicii_update_video_mode(0);
        raster_force_repaint(&vicii.raster);
    }

    static cycle_count_t at(int line, int cycle, int frame = 0)
    {
        return (cycle_count_t)frame * FRAME + (cycle_count_t)line * CPL + (cycle_count_t)cycle;
    }

    /* Moves the clock to `clk` one cycle at a time, running every alarm
       when it falls due (as the CPU loop does between instructions). */
    static void step_to(cycle_count_t clk)
    {
        while (maincpu_clk < clk) {
            maincpu_clk++;
            while (maincpu_clk >= alarm_context_next_pending_clk(maincpu_alarm_context))
                alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
    }

    static void poke(WORD addr, const std::vector<BYTE> &bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            c64_ram[(WORD)(addr + i)] = bytes[i];
    }

    /* Runs from pc until the CPU reaches stop_pc (or the budget is spent). */
    static int run_until(WORD pc, WORD stop_pc, cycle_count_t budget = 100000)
    {
        maincpu_bare_config_t cfg = {budget, stop_pc, nullptr};
        return maincpu_run_bare(pc, &cfg);
    }

    static void run_cycles(WORD pc, cycle_count_t cycles)
    {
        maincpu_bare_config_t cfg = {cycles, -1, nullptr};
        maincpu_run_bare(pc, &cfg);
    }

    /* Colour index of raster pixel x (0 = first shown border pixel) of a line. */
    static BYTE pixel(int line, int x)
    {
        const raster_line_geometry_t *g = raster_line_geometry(&vicii.raster);
        return raster_frame_buffer(&vicii.raster)[(size_t)line * g->line_length + g->extra_border_left + x];
    }
};

#endif
