/* host_fixture.h - a rig for the keyboard, user-interface and text-screen
 * tests: flat RAM, the main CPU's alarm context and interrupt status, the
 * emulated keyboard and joysticks with a pinned latch delay, the host
 * keyboard and joystick settings, the user-interface settings and a
 * "WarpMode" setting, the platform keyboard at its start state with the
 * program's keyboard handler installed. Keys are injected as scancodes. */
#ifndef ZEMU_TESTS_HOST_FIXTURE_H
#define ZEMU_TESTS_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "host/joystick.h"
#include "host/kbdint.h"
#include "host/platform/keyboard.h"
#include "host/ui.h"
#include "host/vsync.h"
#include "machine/c1351.h"
#include "machine/c64keyboard.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "support/cpubus.h"

namespace host_test {

inline int pinned_random(void)
{
    return 100;
}

inline int warp_mode = 0;
inline int set_warp_mode(int value, void *param)
{
    warp_mode = value;
    return 0;
}

inline const resource_t warp_resources[] = {
    {"WarpMode", RESOURCE_INT, 0, &warp_mode, set_warp_mode, nullptr},
    RESOURCE_LIST_END,
};

class HostTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cpubus_flat_setup();
        maincpu_clk = 1000;
        kbd_set_random_source(pinned_random);
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(kbd_resources_init(), 0);
        ASSERT_EQ(c1351_resources_init(), 0);
        ASSERT_EQ(host_joystick_resources_init(), 0);
        ASSERT_EQ(ui_resources_init(), 0);
        if (resources_query_type("WarpMode") < 0) {
            ASSERT_EQ(resources_register(warp_resources), 0);
        }
        ASSERT_EQ(resources_set_defaults(), 0);
        keyboard_reset();
        keyboard_set_wait_hook(nullptr);
        static interrupt_status_t *restore_status = nullptr;
        if (restore_status != maincpu_int_status) {
            /* The RESTORE key's NMI source, once per interrupt status. */
            c64_restore_key_init();
            restore_status = maincpu_int_status;
        }
        kbd_init(); /* installs the program's keyboard handler */
        joystick_init();
        ui_status.led_byte = ui_status.led_byte_sent = 0;
        ui_status.drive_led[0] = ui_status.drive_led[1] = 0;
        /* No speed measured yet, as after a reset. */
        vsync_suspend_speed_eval();
    }

    void TearDown() override
    {
        keyboard_set_wait_hook(nullptr);
        kbd_shutdown();
        joystick_shutdown();
        kbd_resources_shutdown();
        resources_shutdown();
        kbd_set_random_source(nullptr);
        keyboard_reset();
    }

    /* One key as its make or break code, with 0xE0 first when extended. */
    static void press(BYTE make, bool extended = false)
    {
        keyboard_inject_key(make, extended ? 1 : 0, 1);
    }
    static void release(BYTE make, bool extended = false)
    {
        keyboard_inject_key(make, extended ? 1 : 0, 0);
    }

    /* Runs every due alarm up to clk, each at its own clock. */
    static void run_until(cycle_count_t clk)
    {
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= clk) {
            maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
        }
        maincpu_clk = clk;
    }
};

} // namespace host_test

#endif
