/* Tests of the key matrix: key events through the keymap, shift handling,
 * the latch alarm with its pinned delay, and matrix playback. */
#include "input_fixture.h"

#include <cstring>

namespace {

using input_test::InputTest;
using input_test::pinned_random_value;

// Feeds key events and direct matrix changes into the live matrix and checks when they show up in
// the latched one. A live change sets an alarm 100 cycles ahead, and a further change before it
// fires moves it on. Immediate changes, playback and clearing skip that wait. The fixture places
// left shift at row 1, column 7 and right shift at row 6, column 4, where the shift tests look for
// them.
class KbdTest : public InputTest {
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        kbd_keymap.lshift_row = 1;
        kbd_keymap.lshift_column = 7;
        kbd_keymap.rshift_row = 6;
        kbd_keymap.rshift_column = 4;
    }
    static bool live(int row, int column)
    {
        // Each row word has one bit per column; row 1, column 7 is bit 0x80 of rows[1].
        return (kbd_live.rows[row] >> column) & 1;
    }
    static bool latched(int row, int column)
    {
        // The latched matrix is kept twice, by row and by column, and each read through this
        // helper also checks that the two agree.
        bool r = (kbd_latched.rows[row] >> column) & 1;
        bool c = (kbd_latched.columns[column] >> row) & 1;
        EXPECT_EQ(r, c) << "row and column views differ at " << row << "/" << column;
        return r;
    }
};

TEST_F(KbdTest, DelayIsTheLow14BitsOfTheGenerator)
{
    // 0x12345 & 0x3FFF = 0x2345: bit 16 is dropped. The longest delay is therefore 0x3FFF, 16383
    // cycles.
    pinned_random_value = 0x12345;
    EXPECT_EQ(kbd_input_latch_delay(), 0x2345u);
    pinned_random_value = 0x3FFF;
    EXPECT_EQ(kbd_input_latch_delay(), 0x3FFFu);
}

TEST_F(KbdTest, KeyAtRow0Column1IsLatchedAfterThePinnedDelay)
{
    ASSERT_EQ(kbd_keymap_set_entry(28, 0, 1, 8), 0);
    kbd_key_down(28);
    EXPECT_TRUE(live(0, 1));
    run_until(1099);
    EXPECT_FALSE(latched(0, 1));
    run_until(1100);
    EXPECT_TRUE(latched(0, 1));
    EXPECT_EQ(kbd_latched.rows[0], 0x02);
    // The same key seen by column: row 0 is bit 0 of columns[1].
    EXPECT_EQ(kbd_latched.columns[1], 0x01);

    kbd_key_up(28);
    run_until(1199);
    EXPECT_TRUE(latched(0, 1));
    run_until(1200);
    EXPECT_FALSE(latched(0, 1));
}

TEST_F(KbdTest, ChangesWithinTheDelayBecomeVisibleTogetherAtTheLaterTime)
{
    kbd_keymap_set_entry(30, 1, 2, 8);
    kbd_keymap_set_entry(31, 1, 5, 8);
    kbd_key_down(30);      /* latch due at 1100 */
    run_until(1050);
    kbd_key_down(31);      /* moves the latch to 1150 */
    run_until(1149);
    EXPECT_FALSE(latched(1, 2));
    EXPECT_FALSE(latched(1, 5));
    run_until(1150);
    EXPECT_TRUE(latched(1, 2));
    EXPECT_TRUE(latched(1, 5));
}

TEST_F(KbdTest, UnshiftedKeyReleasesAHeldLeftShiftWhileItIsDown)
{
    kbd_keymap_set_entry(42, 1, 7, KBD_SHIFT_LEFT); /* left shift */
    kbd_keymap_set_entry(2, 7, 0, KBD_SHIFT_NONE);  /* typed unshifted */
    kbd_key_down(42);
    EXPECT_TRUE(live(1, 7));
    kbd_key_down(2);
    // The host shift is still held; only its matrix position is opened, so that key 2 reads as
    // unshifted.
    EXPECT_FALSE(live(1, 7));
    EXPECT_TRUE(live(7, 0));
    kbd_key_up(2);
    EXPECT_TRUE(live(1, 7)) << "the left state is still held";
    EXPECT_FALSE(live(7, 0));
    kbd_key_up(42);
    EXPECT_FALSE(live(1, 7));
}

TEST_F(KbdTest, VirtualShiftPressesTheChosenShiftKey)
{
    kbd_keymap.vshift = KBD_VSHIFT_RIGHT;
    kbd_keymap_set_entry(90, 0, 7, KBD_SHIFT_VIRTUAL); /* cursor up = shifted down */
    kbd_key_down(90);
    EXPECT_TRUE(live(6, 4));
    // Only the shift named by vshift is pressed; the left one stays up.
    EXPECT_FALSE(live(1, 7));
    EXPECT_TRUE(live(0, 7));
    kbd_key_up(90);
    EXPECT_FALSE(live(6, 4));
    EXPECT_FALSE(live(0, 7));
}

TEST_F(KbdTest, MachineCallbackSeesEveryLatchedMatrix)
{
    // Static, so that the lambda can reach them without a capture; they are reset below because
    // they keep their values if the test runs again.
    static int calls;
    static int32_t row0;
    calls = 0;
    kbd_register_machine([](const int32_t *rows) {
        calls++;
        row0 = rows[0];
    });
    kbd_set_key(0, 4, 1);
    // The callback follows the latch, not the live change made just before.
    EXPECT_EQ(calls, 0);
    run_until(1100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(row0, 0x10);
    kbd_set_key_immediate(0, 4, 0);
    // The immediate change latches within the call, without the clock moving.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(row0, 0);
    EXPECT_FALSE(latched(0, 4));
}

TEST_F(KbdTest, PositionsOutsideTheMatrixNeverReachIt)
{
    // The matrix has rows 0 to 15 and columns 0 to 7; the calls below go just past each limit, or
    // far past it.
    kbd_matrix_t before = kbd_live;
    kbd_set_key(16, 0, 1);
    kbd_set_key(0, 8, 1);
    kbd_set_key(-1, 0, 1);
    kbd_set_key_immediate(0, 99, 1);
    EXPECT_EQ(memcmp(&before, &kbd_live, sizeof before), 0);
    // A refused position must not set the latch alarm either.
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), ALARM_NONE_PENDING);
    EXPECT_EQ(kbd_keymap_set_entry(5, 16, 0, 8), -1);
    EXPECT_EQ(kbd_keymap_set_entry(5, 0, 8, 8), -1);
    // Key number 0 is refused because a 0 marks the end of the table.
    EXPECT_EQ(kbd_keymap_set_entry(0, 0, 0, 8), -1);
    // Row 15, column 7 is the last valid position.
    EXPECT_EQ(kbd_keymap_set_entry(5, 15, 7, 8), 0);
}

TEST_F(KbdTest, MatrixPlaybackRebuildsColumnsAndLatchesAtOnce)
{
    // Four bytes for each of the 16 rows; the first of the four holds the row's low eight bits.
    BYTE data[64] = {};
    data[0 * 4] = 0x02;  /* row 0: column 1 */
    data[7 * 4] = 0x81;  /* row 7: columns 0 and 7 */
    data[15 * 4] = 0x01; /* row 15: column 0 */
    kbd_event_playback(0, data);
    EXPECT_EQ(kbd_latched.rows[7], 0x81);
    // Rows 7 and 15 both close column 0, so the column word needs more than eight bits: 0x8080.
    EXPECT_EQ(kbd_latched.columns[0], (1 << 7) | (1 << 15));
    EXPECT_EQ(kbd_latched.columns[1], 0x01);
    EXPECT_EQ(kbd_latched.columns[7], 1 << 7);
    EXPECT_EQ(alarm_context_next_pending_clk(maincpu_alarm_context), ALARM_NONE_PENDING);
}

TEST_F(KbdTest, ClearAllReleasesMatrixJoysticksAndShiftState)
{
    kbd_keymap_set_entry(42, 1, 7, KBD_SHIFT_LEFT);
    kbd_key_down(42);
    joystick_set_bits(1, JOYSTICK_FIRE);
    run_until(1100);
    kbd_clear_all();
    EXPECT_EQ(kbd_latched.rows[1], 0);
    EXPECT_EQ(kbd_live.rows[1], 0);
    EXPECT_EQ(joystick_values.latched[1], 0);
    /* The shift state went too: an unshifted key leaves no shift behind. */
    kbd_keymap_set_entry(2, 7, 0, KBD_SHIFT_NONE);
    kbd_key_down(2);
    // Had the left state survived, releasing this key would press row 1, column 7 again.
    kbd_key_up(2);
    EXPECT_FALSE(live(1, 7));
}

} // namespace
