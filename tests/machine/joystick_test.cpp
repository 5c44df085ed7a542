/* Tests of the joystick ports: the latch delay, opposite directions, the
 * keymap joystick sets and playback. */
#include "input_fixture.h"

namespace {

using input_test::InputTest;

// Drives two joystick ports through direct bit changes, numbered keys and playback, and compares
// the live value with the latched one. A change reaches the live value at once and the latched
// copy 100 cycles later, so the tests step the clock with run_until from 1000 to the cycle before
// a latch and then onto it. The fixture gives set 1 the keys 70 to 79 and leaves set 2 without
// keys.
class JoystickTest : public InputTest {
  protected:
    /* Keypad-like set 1: 0 fire ... 9 up-right on key numbers 70..79. */
    void SetUp() override
    {
        InputTest::SetUp();
        int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS];
        for (int d = 0; d < JOYSTICK_NUM_DIRECTIONS; d++) {
            keys[0][d] = 70 + d;
            // -1 means no key, so set 2 takes nothing until a test gives it one.
            keys[1][d] = -1;
        }
        joystick_keymap_set_keys(keys);
    }
};

TEST_F(JoystickTest, ValuesLatchAfterTheDelay)
{
    joystick_set_bits(2, JOYSTICK_FIRE);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_FIRE);
    run_until(1099);
    EXPECT_EQ(joystick_latched_value(2), 0);
    run_until(1100);
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_FIRE);
    joystick_mask_bits(2, (BYTE)~JOYSTICK_FIRE);
    run_until(1199);
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_FIRE);
    run_until(1200);
    EXPECT_EQ(joystick_latched_value(2), 0);
}

TEST_F(JoystickTest, TwoChangesWithinTheDelayAppearTogether)
{
    joystick_set_value(1, JOYSTICK_UP);
    run_until(1060);
    joystick_set_bits(2, JOYSTICK_LEFT);
    // The change at 1060 moves the pending latch from 1100 to 1160, so port 1 still reads 0 here
    // although its own 100 cycles are over.
    run_until(1159);
    EXPECT_EQ(joystick_latched_value(1), 0);
    run_until(1160);
    EXPECT_EQ(joystick_latched_value(1), JOYSTICK_UP);
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_LEFT);
}

TEST_F(JoystickTest, SettingADirectionClearsItsOpposite)
{
    joystick_set_bits(1, JOYSTICK_RIGHT | JOYSTICK_FIRE);
    joystick_set_bits(1, JOYSTICK_LEFT);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_LEFT | JOYSTICK_FIRE);
    // Opposite bits in one call cancel each other: neither up nor down is set, and the earlier
    // left and fire stay.
    joystick_set_bits(1, JOYSTICK_UP | JOYSTICK_DOWN);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_LEFT | JOYSTICK_FIRE);
}

TEST_F(JoystickTest, DiagonalReleaseKeepsAHeldStraightDirection)
{
    EXPECT_EQ(joystick_keymap_key_down(78, 1), 1); /* up */
    EXPECT_EQ(joystick_keymap_key_down(77, 1), 1); /* up-left */
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_UP | JOYSTICK_LEFT);
    // Key 77 gave up and left, but 78 still holds up, so only left goes.
    EXPECT_EQ(joystick_keymap_key_up(77, 1), 1);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_UP);
    EXPECT_EQ(joystick_keymap_key_up(78, 1), 1);
    EXPECT_EQ(joystick_get_value(1), 0);
}

TEST_F(JoystickTest, CentreClearsThePortAndForgetsHeldKeys)
{
    joystick_keymap_key_down(70, 1); /* fire */
    joystick_keymap_key_down(76, 1); /* right */
    joystick_keymap_key_down(75, 1); /* centre */
    EXPECT_EQ(joystick_get_value(1), 0);
    joystick_keymap_key_down(79, 1); /* up-right */
    // Key 76 was never released, yet centre dropped it from the held keys, so nothing keeps right
    // alive.
    joystick_keymap_key_up(79, 1);   /* right is no longer held: both go */
    EXPECT_EQ(joystick_get_value(1), 0);
    joystick_keymap_key_up(75, 1);
    EXPECT_EQ(joystick_get_value(1), 0);
}

/* joystick_init runs the host joystick start-up, which assigns keymap set 1
   to port 1 and set 2 to port 2. */
TEST_F(JoystickTest, StartUpAssignsSet1ToPort1AndSet2ToPort2)
{
    EXPECT_EQ(joystick_port_map[0], 1);
    EXPECT_EQ(joystick_port_map[1], 2);
    int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS];
    // Reads the whole table first, because setting it replaces both sets and set 1 must keep its
    // keys.
    joystick_keymap_get_keys(keys);
    keys[1][8] = 60; /* set 2: up */
    joystick_keymap_set_keys(keys);
    kbd_key_down(78); /* set 1 up */
    kbd_key_down(60); /* set 2 up */
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_UP);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_UP);
    kbd_key_up(78);
    EXPECT_EQ(joystick_get_value(1), 0);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_UP);
}

TEST_F(JoystickTest, SetsTakeNoKeysWithoutAPortAssignment)
{
    joystick_port_map[0] = joystick_port_map[1] = 0;
    // 0 tells the caller that no set took the key.
    EXPECT_EQ(joystick_keymap_key_down(78, 1), 0);
    /* The key goes on to the keymap table instead. */
    kbd_keymap_set_entry(78, 2, 2, 8);
    kbd_key_down(78);
    // Column 2 is bit 2, 1 << 2 = 0x04.
    EXPECT_EQ(kbd_live.rows[2], 0x04);
    EXPECT_EQ(joystick_get_value(1), 0);
    /* With the assignment the set takes it before the table. */
    joystick_port_map[0] = 1;
    joystick_port_map[1] = 2;
    kbd_key_down(72);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_DOWN);
}

TEST_F(JoystickTest, ClearPortLatchesAtOnceAndPlaybackSetsBothCopies)
{
    joystick_set_bits(1, JOYSTICK_FIRE);
    joystick_set_bits(2, JOYSTICK_UP);
    joystick_clear_port(1);
    EXPECT_EQ(joystick_latched_value(1), 0);
    // The clock has not moved: clearing port 1 also latches the change still pending on port 2.
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_UP);
    // Indexed by port number, so element 1 is port 1 and element 2 is port 2.
    BYTE data[3] = {0, JOYSTICK_DOWN, JOYSTICK_RIGHT | JOYSTICK_FIRE};
    joystick_event_playback(0, data);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_DOWN);
    // Playback replaces the value, so the earlier up is gone from port 2.
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_RIGHT | JOYSTICK_FIRE);
}

} // namespace
