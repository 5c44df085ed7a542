/* Temporary stand-in until the machine glue module exists.
 *
 * c64.cpp - no chips: until the video chip ends frames, an alarm on the
 * main CPU ends one every PAL frame (19,656 cycles) through the frame
 * timing, whose hook keeps the main clock from overflowing. Of the
 * machine's options only the SID player's are registered. */
#include "machine/c64.h"

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/machine.h"
#include "framework/main.h"
#include "host/vsync.h"
#include "machine/maincpu.h"
#include "machine/psid.h"

static alarm_t *c64_frame_alarm = nullptr; /* ends a frame */

static void c64_vsync_hook(void)
{
    clkguard_prevent_overflow(maincpu_clk_guard);
}

static void c64_frame_alarm_handler(cycle_count_t offset, void *data)
{
    alarm_set(c64_frame_alarm, maincpu_clk - offset + C64_PAL_CYCLES_PER_FRAME);
    vsync_end_of_frame(nullptr, 0);
}

void c64_setup_context(void) {}

int c64_resources_init(void)
{
    return 0;
}

int c64_cmdline_options_init(void)
{
    return zsid_mode ? psid_cmdline_options_init() : 0;
}

void c64_video_init(void) {}

int c64_init(void)
{
    vsync_init(c64_vsync_hook);
    c64_frame_alarm = alarm_new(maincpu_alarm_context, "Frame", c64_frame_alarm_handler, nullptr);
    alarm_set(c64_frame_alarm, maincpu_clk + C64_PAL_CYCLES_PER_FRAME);
    return 0;
}

void c64_reset(void)
{
    /* The reset restarts the clock: the frame starts again. */
    if (c64_frame_alarm)
        alarm_set(c64_frame_alarm, maincpu_clk + C64_PAL_CYCLES_PER_FRAME);
}

void c64_power_up(void) {}

void c64_shutdown(void)
{
    if (c64_frame_alarm)
        alarm_destroy(c64_frame_alarm);
    c64_frame_alarm = nullptr;
}

void c64_resources_shutdown(void) {}
