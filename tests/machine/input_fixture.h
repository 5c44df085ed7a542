/* input_fixture.h - a rig for the keyboard, joystick, mouse and keyboard
 * buffer tests: flat RAM, the main CPU's alarm context and interrupt
 * status, the input settings with their factory values, and a pinned
 * input latch delay. */
#ifndef ZEMU_TESTS_INPUT_FIXTURE_H
#define ZEMU_TESTS_INPUT_FIXTURE_H

#include <gtest/gtest.h>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/event.h"
#include "framework/resources.h"
#include "machine/c1351.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "support/cpubus.h"

namespace input_test {

/* The pinned latch delay handed out by the generator stand-in. */
inline int pinned_random_value = 100;
inline int pinned_random(void)
{
    return pinned_random_value;
}

class InputTest : public ::testing::Test {
  protected:
    /* Each test runs on an alarm context of its own, so nothing another
       test left pending (a machine's chips, an earlier latch) is seen or
       dispatched here; the program's context comes back afterwards. */
    alarm_context_t *saved_alarm_context = nullptr;
    int saved_port_map[2] = {0, 0}; /* the assignment after start-up, put back */

    void SetUp() override
    {
        /* Alarms and state an earlier test left go with their context. */
        kbd_shutdown();
        joystick_shutdown();
        saved_alarm_context = maincpu_alarm_context;
        maincpu_alarm_context = alarm_context_new("MainCPU");
        cpubus_flat_setup();
        maincpu_clk = 1000;
        pinned_random_value = 100;
        kbd_set_random_source(pinned_random);
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(kbd_resources_init(), 0);
        ASSERT_EQ(c1351_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        kbd_init();
        joystick_init();
        saved_port_map[0] = joystick_port_map[0];
        saved_port_map[1] = joystick_port_map[1];
    }

    void TearDown() override
    {
        kbd_shutdown();
        joystick_shutdown();
        kbd_resources_shutdown();
        resources_shutdown();
        kbd_set_random_source(nullptr);
        alarm_context_destroy(maincpu_alarm_context);
        maincpu_alarm_context = saved_alarm_context;
        joystick_port_map[0] = saved_port_map[0];
        joystick_port_map[1] = saved_port_map[1];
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

} // namespace input_test

#endif
