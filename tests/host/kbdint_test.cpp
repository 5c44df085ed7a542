/* kbdint_test.cpp - the keyboard path of the interactive program, driven by
 * injected PC scancodes: the keyboard handler's key numbers reaching the
 * emulated key matrix, RESTORE reaching the NMI line, every hot key queueing
 * its command and the frame step running it, the BIOS keyboard services,
 * the key capture, key names, and the keyboard joysticks. */
#include "host_fixture.h"

#include "framework/interrupt.h"
#include "host/joystick.h"
#include "host/kbdint.h"
#include "host/platform/keyboard.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "support/logcapture.h"

#include <string>
#include <vector>

namespace {

// Drives the keyboard path byte by byte: each test injects set 1 scancodes and then looks at what
// came out at the far end. A plain key goes through the handler into the live matrix or, when a
// joystick device claims it, into a port value. A hot key only adds an entry to a queue, and
// nothing happens until kbdint_flush_commands runs the queue, so tests check the queue first and
// the effect after the flush. Uninstalling the handler sends the same bytes to the BIOS services
// instead. Tests map the keys they need before pressing them.
class KbdintTest : public host_test::HostTest {};

/* Make codes of set 1. */
const BYTE SC_ESC = 0x01, SC_1 = 0x02, SC_Q = 0x10, SC_W = 0x11, SC_ENTER = 0x1C, SC_LCTRL = 0x1D,
           SC_A = 0x1E, SC_F = 0x21, SC_LSHIFT = 0x2A, SC_COMMA = 0x33, SC_LALT = 0x38, SC_SPACE = 0x39,
           SC_F1 = 0x3B, SC_F4 = 0x3E, SC_F5 = 0x3F, SC_F6 = 0x40, SC_F7 = 0x41, SC_F8 = 0x42,
           SC_SCROLL = 0x46, SC_KP8 = 0x48, SC_KP5 = 0x4C, SC_F12 = 0x58;
// These repeat codes of the keypad: 0x48 is both Up and keypad 8. Only the 0xE0 prefix, passed as
// true to press and release, tells them apart.
const BYTE SC_UP = 0x48, SC_DOWN = 0x50, SC_PGUP = 0x49; /* after 0xE0 */

// Reads the live matrix, which changes at once with the key, not the latched copy that follows
// later. The column is a bit number, so column 2 is tested with 0x04.
bool matrix_has(int row, int column)
{
    return (kbd_live.rows[row] & (1 << column)) != 0;
}

/* ---- keys to the matrix ---- */

TEST_F(KbdintTest, LettersReachTheMatrixAndAreReleased)
{
    // For keys without a prefix the key number equals the make code: 30 is 0x1E, the code injected
    // for A.
    ASSERT_EQ(kbd_keymap_set_entry(30, 1, 2, KBD_SHIFT_ALLOW), 0); /* A */
    press(SC_A);
    EXPECT_TRUE(matrix_has(1, 2));
    EXPECT_EQ(kbd_latched.rows[1], 0) << "the latch follows after its delay";
    // Lets the machine run past the latch delay. The latched row then holds 1 << 2 = 0x04 for
    // column 2.
    run_until(maincpu_clk + 100);
    EXPECT_EQ(kbd_latched.rows[1], 0x04);
    release(SC_A);
    EXPECT_FALSE(matrix_has(1, 2));
}

// Shift is an ordinary matrix key and a host modifier at once, so its press must set position (1,
// 7) as well as the modifier bit, and its release must clear both.
TEST_F(KbdintTest, ShiftedKeysHoldTheShiftPosition)
{
    kbd_keymap.lshift_row = 1;
    kbd_keymap.lshift_column = 7;
    ASSERT_EQ(kbd_keymap_set_entry(42, 1, 7, KBD_SHIFT_LEFT), 0);  /* left Shift */
    ASSERT_EQ(kbd_keymap_set_entry(2, 7, 0, KBD_SHIFT_ALLOW), 0);  /* 1 */
    press(SC_LSHIFT);
    press(SC_1);
    EXPECT_TRUE(matrix_has(1, 7));
    EXPECT_TRUE(matrix_has(7, 0));
    EXPECT_EQ(kbdint_modifiers(), KBDINT_MOD_LSHIFT);
    release(SC_1);
    release(SC_LSHIFT);
    EXPECT_EQ(kbd_live.rows[1], 0);
    EXPECT_EQ(kbd_live.rows[7], 0);
    EXPECT_EQ(kbdint_modifiers(), 0);
}

// Both cursor keys share matrix position (0, 7). Up differs only by its KBD_SHIFT_LEFT flag, which
// also holds the left Shift position named in kbd_keymap, here (1, 7).
TEST_F(KbdintTest, CursorKeysComeWithTheirPrefix)
{
    ASSERT_EQ(kbd_keymap_set_entry(90, 0, 7, KBD_SHIFT_LEFT), 0);  /* Up: shift + crsr down */
    ASSERT_EQ(kbd_keymap_set_entry(95, 0, 7, KBD_SHIFT_ALLOW), 0); /* Down */
    kbd_keymap.lshift_row = 1;
    kbd_keymap.lshift_column = 7;
    press(SC_KP8); /* without 0xE0 this is keypad 8, code 72: not mapped */
    EXPECT_EQ(kbd_live.rows[0], 0);
    release(SC_KP8);
    press(SC_UP, true);
    EXPECT_TRUE(matrix_has(0, 7));
    EXPECT_TRUE(matrix_has(1, 7));
    release(SC_UP, true);
    EXPECT_EQ(kbd_live.rows[0], 0);
    // Pressed after Up has been released, so a Shift position left behind by Up would show here as
    // well.
    press(SC_DOWN, true);
    EXPECT_TRUE(matrix_has(0, 7));
    EXPECT_FALSE(matrix_has(1, 7));
    release(SC_DOWN, true);
    EXPECT_EQ(kbd_live.rows[0], 0);
}

// RESTORE is not a matrix position: the key number in restore_key raises the NMI line. The count
// is compared with its value before the press, and the release must take back exactly the one
// request that the press added.
TEST_F(KbdintTest, RestoreKeyDrivesTheNmi)
{
    kbd_keymap.restore_key[0] = 91; /* PgUp */
    int before = maincpu_int_status->nnmi;
    press(SC_PGUP, true);
    EXPECT_EQ(maincpu_int_status->nnmi, before + 1);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_NMI);
    release(SC_PGUP, true);
    EXPECT_EQ(maincpu_int_status->nnmi, before);
}

// Alt turns presses into hot keys but must not swallow releases. A went down before Alt, so its
// release still has to clear (1, 2), or the emulated key would stay down.
TEST_F(KbdintTest, ReleaseWithAltHeldStillReleasesTheKey)
{
    ASSERT_EQ(kbd_keymap_set_entry(30, 1, 2, KBD_SHIFT_ALLOW), 0);
    press(SC_A);
    press(SC_LALT);
    release(SC_A);
    EXPECT_FALSE(matrix_has(1, 2)) << "no key may stay down after a hot key";
    press(SC_A); /* with Alt held a press is a hot key, not a key */
    EXPECT_FALSE(matrix_has(1, 2));
    ASSERT_EQ(kbdint_queue_count(), 1);
    EXPECT_EQ(kbdint_queue_entry(0).command, KBDCMD_MENU);
    EXPECT_EQ(kbdint_queue_entry(0).value, 'A');
}

// Pause sends press and release together as one six-byte sequence beginning with 0xE1. The
// position is still set after the whole sequence, because the second half does not release it.
TEST_F(KbdintTest, PausePressesCode101AndNeverReleasesIt)
{
    ASSERT_EQ(kbd_keymap_set_entry(101, 6, 6, KBD_SHIFT_ALLOW), 0);
    const BYTE pause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    keyboard_inject(pause, 6);
    EXPECT_TRUE(matrix_has(6, 6));
    EXPECT_EQ(kbdint_modifiers(), 0) << "the Ctrl bytes inside the sequence are skipped";
}

/* ---- hot keys ---- */

struct HotKeyCase {
    const char *what;
    // A first byte of 0xE1 stands for the whole Pause sequence, not for a single make code.
    std::vector<std::pair<BYTE, bool>> keys; /* make codes (extended flag), pressed in order */
    int command;                             /* -1: nothing queued */
    // The capital letter or digit pressed with Alt for a menu command, and 0 for the other
    // commands.
    int value;
};

TEST_F(KbdintTest, EachHotKeyQueuesItsCommand)
{
    // Left Ctrl together with left Alt selects a set of its own: hard reset on F12 and the tape
    // keys on F4 to F8. Right Ctrl does not count for this, so with left Alt and F12 it gives the
    // soft reset, as Alt+F12 alone does.
    const std::vector<HotKeyCase> cases = {
        {"Esc", {{SC_ESC, false}}, KBDCMD_MENU, 0},
        {"Alt+Esc", {{SC_LALT, false}, {SC_ESC, false}}, KBDCMD_MENU, 0},
        {"Ctrl+Esc", {{SC_LCTRL, false}, {SC_ESC, false}}, KBDCMD_MENU, 0},
        {"Alt+F", {{SC_LALT, false}, {SC_F, false}}, KBDCMD_MENU, 'F'},
        {"Alt+Q", {{SC_LALT, false}, {SC_Q, false}}, KBDCMD_MENU, 'Q'},
        {"Alt+1", {{SC_LALT, false}, {SC_1, false}}, KBDCMD_MENU, '1'},
        {"Alt+comma", {{SC_LALT, false}, {SC_COMMA, false}}, -1, 0},
        {"Alt+Enter", {{SC_LALT, false}, {SC_ENTER, false}}, -1, 0},
        {"Scroll Lock", {{SC_SCROLL, false}}, KBDCMD_TOGGLE_WARP, 0},
        {"Ctrl+Scroll Lock", {{SC_LCTRL, false}, {SC_SCROLL, false}}, KBDCMD_TOGGLE_WARP, 0},
        {"Alt+F1", {{SC_LALT, false}, {SC_F1, false}}, KBDCMD_FLIP_NEXT, 0},
        {"Alt+F2", {{SC_LALT, false}, {SC_F1 + 1, false}}, KBDCMD_FLIP_PREVIOUS, 0},
        {"Alt+F3", {{SC_LALT, false}, {SC_F1 + 2, false}}, KBDCMD_FLIP_ADD, 0},
        {"Alt+F4", {{SC_LALT, false}, {SC_F4, false}}, KBDCMD_FLIP_REMOVE, 0},
        {"Alt+F5", {{SC_LALT, false}, {SC_F5, false}}, KBDCMD_TOGGLE_STATUSBAR, 0},
        {"Alt+F12", {{SC_LALT, false}, {SC_F12, false}}, KBDCMD_SOFT_RESET, 0},
        {"Alt+Pause", {{SC_LALT, false}, {0xE1, false}}, KBDCMD_FREEZE, 0},
        {"LCtrl+LAlt+F12", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F12, false}}, KBDCMD_HARD_RESET, 0},
        {"RCtrl+LAlt+F12", {{SC_LCTRL, true}, {SC_LALT, false}, {SC_F12, false}}, KBDCMD_SOFT_RESET, 0},
        {"LCtrl+LAlt+F1", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F1, false}}, -1, 0},
        {"LCtrl+LAlt+F5", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F5, false}}, KBDCMD_TAPE_PLAY, 0},
        {"LCtrl+LAlt+F8", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F8, false}}, KBDCMD_TAPE_STOP, 0},
        {"LCtrl+LAlt+F7", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F7, false}}, KBDCMD_TAPE_FORWARD, 0},
        {"LCtrl+LAlt+F6", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F6, false}}, KBDCMD_TAPE_REWIND, 0},
        {"LCtrl+LAlt+F4", {{SC_LCTRL, false}, {SC_LALT, false}, {SC_F4, false}}, KBDCMD_TAPE_RECORD, 0},
        {"right Alt+F12 (right Alt has no code)", {{SC_LALT, true}, {SC_F12, false}}, -1, 0},
    };
    for (const HotKeyCase &c : cases) {
        // The loop releases no key, so without a new install the Alt of one case would still be
        // held in the next and turn its keys into other commands.
        kbdint_install(); /* empty queue, no modifiers */
        for (const auto &k : c.keys) {
            if (k.first == 0xE1) {
                const BYTE pause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
                keyboard_inject(pause, 6);
            } else {
                press(k.first, k.second);
            }
        }
        if (c.command < 0) {
            EXPECT_EQ(kbdint_queue_count(), 0) << c.what;
            continue;
        }
        // An assertion, because entry 0 can only be compared if it was queued. A failure here ends
        // the test, and the cases after it do not run.
        ASSERT_EQ(kbdint_queue_count(), 1) << c.what;
        EXPECT_EQ(kbdint_queue_entry(0).command, c.command) << c.what;
        EXPECT_EQ(kbdint_queue_entry(0).value, c.value) << c.what;
    }
}

TEST_F(KbdintTest, FlushRunsTheResetAndTheWarpToggle)
{
    press(SC_LALT);
    press(SC_F12);
    release(SC_F12);
    release(SC_LALT);
    EXPECT_FALSE(maincpu_int_status->global_pending_int & INTFLAG_RESET) << "nothing before the frame step";
    kbdint_flush_commands();
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_RESET);
    EXPECT_EQ(kbdint_queue_count(), 0);

    // Starts at a value that the resource does not take, so a read that stored nothing would be
    // noticed.
    int warp = -1;
    press(SC_SCROLL);
    release(SC_SCROLL);
    kbdint_flush_commands();
    ASSERT_EQ(resources_get_value("WarpMode", &warp), 0);
    EXPECT_EQ(warp, 1);
    // Both toggles wait in the queue and run in the same flush: warp goes from 1 to 0 and back to
    // 1.
    press(SC_SCROLL);
    release(SC_SCROLL);
    press(SC_SCROLL);
    release(SC_SCROLL);
    kbdint_flush_commands();
    ASSERT_EQ(resources_get_value("WarpMode", &warp), 0);
    EXPECT_EQ(warp, 1) << "twice within one frame is no change";
}

// Queues two commands under one held Alt and runs them in a single flush. The menu is not opened
// by the flush itself: it only requests a CPU trap, whereas the status bar resource changes
// directly.
TEST_F(KbdintTest, FlushAsksTheCpuForTheMenuTrapAndShowsTheStatusBar)
{
    press(SC_LALT);
    press(SC_Q);
    release(SC_Q);
    press(SC_F5);
    release(SC_F5);
    release(SC_LALT);
    kbdint_flush_commands();
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_TRAP);
    EXPECT_EQ(maincpu_int_status->trap_func, kbdint_menu_trap);
    // The menu letter travels in the trap's data pointer as a plain number, hence the cast back to
    // an integer.
    EXPECT_EQ((intptr_t)maincpu_int_status->trap_data, 'Q');
    int shown = -1;
    ASSERT_EQ(resources_get_value("ShowStatusbar", &shown), 0);
    EXPECT_EQ(shown, 1) << "the bar is not shown, so Alt+F5 switches it on";
}

// One press more than the queue can hold. An even number of toggles, 256, brings warp back to 0,
// while a 257th would leave it at 1, so the final value shows how many really ran.
TEST_F(KbdintTest, QueueHoldsAtMost256Commands)
{
    for (int i = 0; i < 257; i++) {
        press(SC_SCROLL);
        release(SC_SCROLL);
    }
    EXPECT_EQ(kbdint_queue_count(), KBDINT_QUEUE_SIZE);
    kbdint_flush_commands();
    int warp = -1;
    ASSERT_EQ(resources_get_value("WarpMode", &warp), 0);
    EXPECT_EQ(warp, 0) << "the 257th toggle was dropped: 256 toggles";
}

// The two handlers exclude each other: a key reaches either the BIOS buffer or the matrix. The
// keymap entry is set before the uninstall and still works after the reinstall.
TEST_F(KbdintTest, TextModeGivesTheKeysToTheBios)
{
    ASSERT_EQ(kbd_keymap_set_entry(30, 1, 2, KBD_SHIFT_ALLOW), 0);
    kbdint_uninstall();
    EXPECT_EQ(keyboard_get_vector(), keyboard_bios_handler);
    press(SC_A);
    release(SC_A);
    EXPECT_FALSE(matrix_has(1, 2));
    EXPECT_EQ(keyboard_bios_poll_key(), 'a');
    kbdint_reinstall();
    EXPECT_EQ(keyboard_get_vector(), kbdint_handler);
    press(SC_A);
    EXPECT_TRUE(matrix_has(1, 2));
    EXPECT_EQ(keyboard_bios_poll_key(), -1);
}

/* ---- BIOS services ---- */

TEST_F(KbdintTest, BiosReturnsExtendedCodes)
{
    // Hands the keyboard to the BIOS handler; with the program's own handler in place the bytes
    // would not reach the buffer polled below.
    kbdint_uninstall();
    struct BiosCase {
        const char *what;
        std::vector<BYTE> bytes;
        // A character key gives its character code. A key without one gives 0x100 plus its make
        // code: Home is 0x100 + 0x47 = 327 and Del is 0x100 + 0x53 = 339.
        int key;
    };
    const std::vector<BiosCase> cases = {
        {"Up", {0xE0, 0x48, 0xE0, 0xC8}, 0x148},
        {"Alt+Q", {0x38, 0x10, 0x90, 0xB8}, 0x110},
        {"F12", {0x58, 0xD8}, 0x158},
        {"a", {0x1E, 0x9E}, 'a'},
        {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, 'A'},
        {"Enter", {0x1C, 0x9C}, 13},
        {"Esc", {0x01, 0x81}, 27},
        {"Home", {0xE0, 0x47, 0xE0, 0xC7}, 327},
        {"Del", {0xE0, 0x53, 0xE0, 0xD3}, 339},
        {"keypad 8 without Num Lock", {0x48, 0xC8}, 0x148},
    };
    for (const BiosCase &c : cases) {
        keyboard_bios_flush();
        keyboard_inject(c.bytes.data(), (int)c.bytes.size());
        EXPECT_EQ(keyboard_bios_poll_key(), c.key) << c.what;
        // A second poll must find the buffer empty, so neither the prefix nor the release bytes
        // may produce a key of their own.
        EXPECT_EQ(keyboard_bios_poll_key(), -1) << c.what;
    }
    const BYTE alt_down[] = {0x38};
    keyboard_inject(alt_down, 1);
    EXPECT_EQ(keyboard_bios_flags() & 0x08, 0x08) << "Alt in the flag byte";
    // Releases Alt, then presses and releases Scroll Lock. The lock bit stays set after the
    // release because it records a toggle, and the exact comparison also shows that the Alt bit is
    // gone.
    const BYTE scroll[] = {0xB8, 0x46, 0xC6};
    keyboard_inject(scroll, 3);
    EXPECT_EQ(keyboard_bios_flags(), 0x10) << "Scroll Lock toggled, Alt released";
}

/* ---- capture and names ---- */

TEST_F(KbdintTest, CaptureReturnsTheFirstKeyOnItsRelease)
{
    // Static, so that the lambda below can use it without a capture.
    static std::vector<BYTE> pending;
    // A is pressed and released while PgUp is still down. The result must be PgUp all the same:
    // the first key pressed counts, not the first one released.
    pending = {0xE0, SC_PGUP, 0x1E, 0x9E, 0xE0, (BYTE)(SC_PGUP | 0x80)};
    // Feeds the waiting capture one byte per call and nothing once the list is empty, so the list
    // must contain the release that ends the capture.
    keyboard_set_wait_hook([] {
        if (!pending.empty()) {
            keyboard_push_scancode(pending.front());
            pending.erase(pending.begin());
        }
    });
    keyboard_int9_func_t before = keyboard_get_vector();
    EXPECT_EQ(kbdint_capture_key(), 91) << "PgUp, taken when it is released";
    // Capture must leave the keyboard vector as it found it, or later keys would go to the wrong
    // handler.
    EXPECT_EQ(keyboard_get_vector(), before);
    pending = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
    EXPECT_EQ(kbdint_capture_key(), KBDINT_KEY_PAUSE);
    // The hook stays set until it is replaced, so it is removed before another test waits for a
    // key.
    keyboard_set_wait_hook(nullptr);
}

// Names end at 107. Numbers beyond that, and negative ones, come back as decimal text instead of
// being looked up. In the other direction the whole string must be a number: "5x" gives -1, not 5.
TEST_F(KbdintTest, KeyNamesAreBoundsChecked)
{
    EXPECT_STREQ(kbdint_scancode_name(0), "None");
    EXPECT_STREQ(kbdint_scancode_name(29), "Left Ctrl");
    EXPECT_STREQ(kbdint_scancode_name(72), "Numpad ");
    EXPECT_STREQ(kbdint_scancode_name(90), "Up");
    EXPECT_STREQ(kbdint_scancode_name(107), "Right Win95");
    EXPECT_STREQ(kbdint_scancode_name(108), "108");
    EXPECT_STREQ(kbdint_scancode_name(127), "127");
    EXPECT_STREQ(kbdint_scancode_name(-3), "-3");
    EXPECT_EQ(kbdint_keyname_to_keynum("56"), 56);
    EXPECT_EQ(kbdint_keyname_to_keynum("5x"), -1);
    EXPECT_STREQ(kbdint_keynum_to_keyname(104), "104");
}

/* ---- keyboard joysticks ---- */

TEST_F(KbdintTest, KeySetMovesPort2AndPressesFire)
{
    // W needs a matrix position here, otherwise the later check that it stays out of the matrix
    // would pass for an unmapped key too.
    ASSERT_EQ(kbd_keymap_set_entry(17, 1, 1, KBD_SHIFT_ALLOW), 0); /* W on the keyboard too */
    ASSERT_EQ(resources_set_value("JoyDevice2", HOST_JOYDEV_KEYSET_A), 0);
    ASSERT_EQ(resources_set_value("KeySet1North", 17), 0);   /* W */
    ASSERT_EQ(resources_set_value("KeySet1East", 32), 0);    /* D */
    ASSERT_EQ(resources_set_value("KeySet1Fire", 57), 0);    /* Space */
    press(SC_W);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_UP);
    EXPECT_FALSE(matrix_has(1, 1)) << "a key the joystick takes does not reach the keyboard";
    press(SC_SPACE);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_UP | JOYSTICK_FIRE);
    EXPECT_EQ(joystick_get_value(1), 0);
    // The port value is latched after a delay, like the key matrix, so the machine has to run
    // before the latched value is read.
    run_until(maincpu_clk + 100);
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_UP | JOYSTICK_FIRE);
    release(SC_W);
    release(SC_SPACE);
    EXPECT_EQ(joystick_get_value(2), 0);
}

// Unassigned directions hold 0, and a key without a code also arrives as 0. If the two were
// compared as ordinary numbers, right Alt would push every unassigned direction at once.
TEST_F(KbdintTest, KeysWithoutCodeNeverMoveAJoystick)
{
    ASSERT_EQ(resources_set_value("JoyDevice1", HOST_JOYDEV_KEYSET_A), 0);
    ASSERT_EQ(resources_set_value("KeySet1Fire", 57), 0); /* the rest unassigned (0) */
    press(SC_LALT, true); /* right Alt: code 0 */
    EXPECT_EQ(joystick_get_value(1), 0);
    release(SC_LALT, true);
    EXPECT_EQ(host_joystick_handle_key(0, 1), 0);
}

// Both ports may use the same device, and then each key press changes both. The fire key needs the
// 0xE0 prefix, since 0x1D without it is left Ctrl.
TEST_F(KbdintTest, KeypadJoystickDrivesBothPorts)
{
    ASSERT_EQ(resources_set_value("JoyDevice1", HOST_JOYDEV_NUMPAD), 0);
    ASSERT_EQ(resources_set_value("JoyDevice2", HOST_JOYDEV_NUMPAD), 0);
    press(SC_KP5);
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_DOWN) << "keypad 5 is down, as keypad 2";
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_DOWN);
    press(SC_LCTRL, true); /* right Ctrl is fire */
    EXPECT_EQ(joystick_get_value(1), JOYSTICK_DOWN | JOYSTICK_FIRE);
    release(SC_KP5);
    release(SC_LCTRL, true);
    EXPECT_EQ(joystick_get_value(1), 0);
    EXPECT_EQ(joystick_get_value(2), 0);
}

// West is assigned first and North second, yet North wins, so the choice depends on the fixed
// order of the directions and not on the order of assignment. The two bits are not combined
// either.
TEST_F(KbdintTest, KeyInTwoDirectionsTakesTheEarlierOne)
{
    ASSERT_EQ(resources_set_value("JoyDevice2", HOST_JOYDEV_KEYSET_B), 0);
    ASSERT_EQ(resources_set_value("KeySet2West", 30), 0);
    ASSERT_EQ(resources_set_value("KeySet2North", 30), 0);
    press(SC_A);
    EXPECT_EQ(joystick_get_value(2), JOYSTICK_UP);
    EXPECT_STREQ(host_joystick_direction_name(0), "NorthWest");
    EXPECT_STREQ(host_joystick_direction_name(8), "Fire");
    // Index 8 is the last one with a name; the one after it gives an empty string, not a null
    // pointer.
    EXPECT_STREQ(host_joystick_direction_name(9), "");
}

} // namespace
