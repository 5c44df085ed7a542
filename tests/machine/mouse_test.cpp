/* Tests of the 1351 mouse: buttons on its joystick port, the port setting,
 * POT X/Y, and host input reaching the machine through the rings. */
#include "input_fixture.h"

#include "host/mouse.h"
#include "host/platform/keyboard.h"
#include "machine/hostinput.h"

#include <thread>

namespace {

using input_test::InputTest;

class MouseTest : public InputTest {
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        c1351_init();
        host_mouse_set_available(1); /* no driver in tests */
    }
};

TEST_F(MouseTest, LeftButtonIsFireOnTheMousePortAfterTheLatchDelay)
{
    ASSERT_EQ(resources_set_value("Mouseport", 2), 0);
    c1351_button_left(1);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_FIRE);
    EXPECT_EQ(joystick_get_value(1), 0);
    run_until(1099);
    EXPECT_EQ(joystick_latched_value(2), 0);
    run_until(1100);
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_FIRE);
    c1351_button_left(0);
    EXPECT_EQ(joystick_get_value(2), 0);
}

TEST_F(MouseTest, RightButtonIsUpAndClearsDown)
{
    joystick_set_bits(1, JOYSTICK_DOWN | JOYSTICK_FIRE);
    c1351_button_right(1);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_UP | JOYSTICK_FIRE);
    c1351_button_right(0);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_FIRE);
}

TEST_F(MouseTest, BadPortIsRefusedAndTheOldPortStays)
{
    ASSERT_EQ(resources_set_value("Mouseport", 2), 0);
    EXPECT_EQ(resources_set_value("Mouseport", 3), -1);
    EXPECT_EQ(c1351_port, 2);
    c1351_button_left(1);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_FIRE);
}

TEST_F(MouseTest, PotValuesFollowTheMovementWhileTheMouseIsOn)
{
    EXPECT_EQ(c1351_get_x(), 255);
    EXPECT_EQ(c1351_get_y(), 255);
    ASSERT_EQ(resources_set_value("Mouse", 1), 0);
    BYTE x = c1351_get_x(), y = c1351_get_y();
    EXPECT_EQ(x & 0x81, 0);
    /* A third of the movement counts: 4 counts move a POT value by 2. */
    ASSERT_EQ(hostinput_mouse_move(12, -12), 0);
    EXPECT_EQ(c1351_get_x(), x) << "nothing moves before the drain";
    hostinput_drain();
    EXPECT_EQ(c1351_get_x(), (x + 2) & 0x7E);
    EXPECT_EQ(c1351_get_y(), (y + 2) & 0x7E) << "moving up raises Y";
    ASSERT_EQ(resources_set_value("Mouse", 0), 0);
    EXPECT_EQ(c1351_get_x(), 255);
}

/* Keys come through the platform keyboard's scancode ring to the keyboard
   handler, mouse buttons through the mouse ring; each reaches the machine
   only when its ring is drained on the emulation thread. */
TEST_F(MouseTest, HostThreadsQueueAndTheEmulationThreadApplies)
{
    kbd_keymap_set_entry(28, 0, 1, 8);
    ASSERT_EQ(keyboard_push_scancode(0x1C), 0); /* Enter down */
    ASSERT_EQ(hostinput_mouse_button(0, 1), 0);
    EXPECT_EQ(kbd_live.rows[0], 0);
    EXPECT_EQ(joystick_get_value(1), 0);
    keyboard_drain();
    EXPECT_EQ(kbd_live.rows[0], 0x02);
    EXPECT_EQ(hostinput_drain(), 1);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_FIRE);
    keyboard_push_scancode(0x9C);
    hostinput_mouse_button(0, 0);
    keyboard_drain();
    hostinput_drain();
    EXPECT_EQ(kbd_live.rows[0], 0);
    EXPECT_EQ(joystick_get_value(1), 0);

    /* One producer thread against the draining emulation thread: every
       event arrives once, in order (the sum of the moves is exact). */
    ASSERT_EQ(resources_set_value("Mouse", 1), 0);
    const int moves = 20000;
    BYTE x = c1351_get_x();
    std::thread producer([] {
        for (int i = 0; i < moves; i++)
            while (hostinput_mouse_move(12, 0) < 0)
                std::this_thread::yield();
    });
    int applied = 0;
    while (applied < moves)
        applied += hostinput_drain();
    producer.join();
    EXPECT_EQ(applied, moves);
    /* 4 counts per move: 80000 counts, 128 modulo 256, POT X + 64. */
    EXPECT_EQ(c1351_get_x(), (x + 64) & 0x7E);
}

TEST_F(MouseTest, AFullRingDropsAndCounts)
{
    unsigned int dropped = hostinput_dropped();
    for (int i = 0; i < HOSTINPUT_RING_SIZE; i++)
        ASSERT_EQ(hostinput_mouse_move(0, 0), 0);
    EXPECT_EQ(hostinput_mouse_move(0, 0), -1);
    EXPECT_EQ(hostinput_dropped(), dropped + 1);
    EXPECT_EQ(hostinput_drain(), HOSTINPUT_RING_SIZE);
}

} // namespace
