/* ui_test.cpp - the user-interface hooks over the running machine: the
 * error box and the yes/no question drawn into the text screen's cells
 * while the keyboard belongs to the BIOS, waiting for an injected key and
 * giving the keyboard back to the program afterwards; the menu frame and
 * its title; the keyboard LEDs. Also the text-mode toolkit's drawing. */
#include "host_fixture.h"

#include "host/platform/textscreen.h"
#include "host/tui.h"
#include "support/keyscript.h"

#include <string>
#include <vector>

namespace {

// Adds nothing to HostTest: its tests start without the toolkit's screen, and one that needs it
// calls tui_init_screen itself. TuiTest has that call in its set-up.
class UiTest : public host_test::HostTest {};
class TuiTest : public host_test::HostTest {
  protected:
    void SetUp() override
    {
        // The base set-up runs first because the toolkit's screen is opened on the machine that it
        // prepares.
        HostTest::SetUp();
        tui_init_screen();
    }
};

// The result is a std::string of its own, so it outlives the local buffer. A count must fit in 256
// bytes; the longest read here is 20 cells.
std::string row_text(int x, int y, int count)
{
    char buffer[256];
    return textscreen_read_row(x, y, count, buffer);
}

/* ---- error box ---- */

TEST_F(UiTest, ErrorReportDrawsTheBoxWaitsForAKeyThenTheMachineGoesOn)
{
    // Key 30 (0x1E) goes to row 1, column 2. Without this entry the later check that rows[1] stays
    // 0 would prove nothing about the closing key.
    ASSERT_EQ(kbd_keymap_set_entry(30, 1, 2, KBD_SHIFT_ALLOW), 0); /* A */
    KeyScript script({keys::ch('a')}); /* the key that closes the box */
    // The file name itself holds a %d, so a second formatting pass over the finished text would
    // change it.
    ui_report_error("Cannot open %s.", "disk%d.d64");

    ASSERT_EQ(script.reads(), 1) << "the box waited for one key";
    const ScreenShot &shot = script.screen(0);
    EXPECT_EQ(shot.vector, keyboard_bios_handler) << "the BIOS has the keyboard while the box is up";
    const std::string text = "Cannot open disk%d.d64.";
    // The text has 23 characters, so w = 29, x = 51 / 2 = 25 and y = 10. The box covers columns 25
    // to 53 and rows 10 to 14, with the text on row 12.
    const int len = (int)text.size(), w = len + 6, x = (80 - len - 6) / 2, y = (25 - 5) / 2;
    EXPECT_EQ(shot.ch(x, y), 201);
    EXPECT_EQ(shot.ch(x + w - 1, y), 187);
    EXPECT_EQ(shot.ch(x, y + 4), 200);
    EXPECT_EQ(shot.ch(x, y + 1), 186);
    // The title is centred inside the frame: 6 letters plus 4 for corners and blanks leave 19 of
    // 29 columns, half of that is 9, so it starts at column 34.
    EXPECT_EQ(shot.row(0, y, 80).find(" Error! "), (size_t)(x + (w - 6 - 4) / 2));
    EXPECT_EQ(shot.row(x + 3, y + 2, len), text) << "the text is shown unchanged";
    EXPECT_EQ(shot.row(0, 0, 80).rfind(" ZEMU", 0), 0u) << "the cleared screen's header";

    /* The box is gone, the program has the keyboard back and the key that
       closed the box did not reach the emulated keyboard. */
    EXPECT_EQ(keyboard_get_vector(), kbdint_handler);
    EXPECT_FALSE(textscreen_is_shown());
    EXPECT_EQ(kbd_live.rows[1], 0);
    // The same key as in the keymap entry above; column 2 of row 1 gives 1 << 2 = 0x04.
    keyboard_inject_key(0x1E, 0, 1);
    EXPECT_EQ(kbd_live.rows[1], 0x04) << "keys reach the machine again";
}

TEST_F(UiTest, ErrorBoxColoursAndShadow)
{
    kbdint_uninstall(); /* the BIOS reads the keys, as inside a dialog */
    tui_init_screen();
    // Fills the screen with a known attribute, 0x17, which the checks for unshadowed and restored
    // cells rely on.
    tui_clear_screen();
    KeyScript script({keys::space});
    tui_error("%s", "12345");
    ASSERT_EQ(script.reads(), 1);
    const ScreenShot &shot = script.screen(0);
    // Five characters give w = 11 and x = 69 / 2 = 34. The box ends at column 44 and row 14, so
    // the shadow lies in column 45 and row 15.
    const int w = 11, x = (80 - 5 - 6) / 2, y = 10;
    EXPECT_EQ(shot.attr(x, y), 0x4E) << "yellow on red";
    EXPECT_EQ(shot.attr(x + 3, y + 2), 0x4E);
    EXPECT_EQ(shot.attr(x + w, y + 1), 0x08) << "shadow right of the window";
    EXPECT_EQ(shot.attr(x + 2, y + 5), 0x08) << "shadow below the window";
    EXPECT_EQ(shot.attr(x + 1, y + 5), 0x17) << "the shadow starts two columns in";
    // Reads the live screen after tui_error has returned, while the shot holds the screen as it
    // was when the key was read.
    EXPECT_EQ(textscreen_attr_at(x, y), 0x17) << "the screen under the box is restored";
    EXPECT_EQ(textscreen_attr_at(x + w, y + 1), 0x17);
}

TEST_F(UiTest, PercentInTheTextStaysUnchanged)
{
    KeyScript script({keys::enter});
    // The text is passed as an argument; used as a format it would make %d and %n take arguments
    // that do not exist.
    ui_report_error("%s", "100% sure %d %n");
    ASSERT_EQ(script.reads(), 1);
    EXPECT_NE(script.screen(0).row(0, 12, 80).find("100% sure %d %n"), std::string::npos);
}

TEST_F(UiTest, ConfirmTakesOnlyYOrN)
{
    {
        /* Up, Enter and Esc are ignored; y answers. */
        KeyScript script({keys::up, keys::enter, keys::esc, keys::ch('y')});
        EXPECT_EQ(ui_ask_extend_image(), 1);
        // Each ignored key still costs one read, so three refusals and the answer make four.
        ASSERT_EQ(script.reads(), 4);
        EXPECT_NE(script.screen(0).row(0, 12, 80).find("Extend disk image in drive 8 to 40 tracks?  (Y/N)"),
                  std::string::npos);
        EXPECT_EQ(keyboard_get_vector(), kbdint_handler);
    }
    KeyScript script({keys::ch('N')}); /* Shift+N */
    EXPECT_EQ(ui_ask_extend_image(), 0);
    EXPECT_EQ(script.reads(), 1);
}

/* ---- menu frame ---- */

TEST_F(UiTest, MenuTrapShowsTheTitleAndGivesTheKeyboardBack)
{
    KeyScript script({}); /* the runner below reads no key */
    press(0x01); /* Esc */
    release(0x01);
    kbdint_flush_commands();
    // The Esc key only leaves a trap pending; the menu runs when interrupt_do_trap is called
    // below.
    ASSERT_EQ(maincpu_int_status->trap_func, kbdint_menu_trap);
    // The runner is a lambda without captures, so its findings leave it through static variables.
    // The string is cleared first because statics survive a repeated run.
    static std::string title_row;
    static int font_slot = -1;
    title_row.clear();
    ui_set_menu_runner([](int first_key) {
        char buffer[81];
        title_row = textscreen_read_row(0, 0, 80, buffer);
        font_slot = textscreen_current_font();
        EXPECT_EQ(keyboard_get_vector(), keyboard_bios_handler);
    });
    interrupt_do_trap(maincpu_int_status, 0xE5CD);
    // Takes the runner out again so that no later test calls this lambda.
    ui_set_menu_runner(nullptr);
    ASSERT_EQ(title_row.size(), 80u);
    const std::string title = "C64 emulator";
    EXPECT_EQ(title_row.substr(80 - title.size()), title) << "right-aligned, no speed after a reset";
    EXPECT_EQ(font_slot, 1) << "the CBM character set is loaded";
    EXPECT_EQ(keyboard_get_vector(), kbdint_handler);
    EXPECT_FALSE(textscreen_is_shown());
}

/* ---- LEDs ---- */

TEST_F(UiTest, CapsLockShowsEitherDriveLed)
{
    ui_show_drive_led(0, 1);
    ui_show_drive_led(1, 0);
    EXPECT_EQ(ui_status.led_byte & UI_LED_CAPS, UI_LED_CAPS) << "drive 8 still lit";
    ui_show_drive_led(1, 1);
    ui_show_drive_led(0, 0);
    EXPECT_EQ(ui_status.led_byte & UI_LED_CAPS, UI_LED_CAPS) << "drive 9 still lit";
    ui_show_drive_led(1, 0);
    EXPECT_EQ(ui_status.led_byte & UI_LED_CAPS, 0);
    // Index 0 is drive 8, so index 2 is drive 10. The whole byte is compared, which also rules out
    // any other LED bit.
    ui_show_drive_led(2, 1);
    EXPECT_EQ(ui_status.led_byte, 0) << "drives 10 and 11 have no LED";
}

TEST_F(UiTest, WarpAndDriveLedReachTheKeyboardUnlessUseLedsIsOff)
{
    ui_leds_set_warp(1);
    ui_show_drive_led(0, 1);
    // Warp contributes 0x01 and the drive LED 0x04; with warp off again only 0x04 remains.
    EXPECT_EQ(ui_status.led_byte, 0x05);
    ui_leds_update();
    EXPECT_EQ(keyboard_leds(), 0x05);
    // Counting writes catches a repeated write of the same value, which the LED state alone would
    // not show.
    unsigned int writes = keyboard_led_writes();
    ui_leds_update();
    EXPECT_EQ(keyboard_led_writes(), writes) << "no change, no write";
    ui_leds_set_warp(0);
    ui_leds_update();
    EXPECT_EQ(keyboard_leds(), 0x04);

    ASSERT_EQ(resources_set_value("UseLeds", 0), 0);
    // The count is taken afresh because turning warp off has caused a write since the last one.
    writes = keyboard_led_writes();
    ui_leds_set_warp(1);
    ui_leds_update();
    EXPECT_EQ(keyboard_led_writes(), writes);
    EXPECT_EQ(ui_status.led_byte_sent, 0x05) << "the byte sent still follows";
}

/* ---- toolkit ---- */

TEST_F(TuiTest, PutStringCutsOrPads)
{
    tui_set_attr(TUI_WHITE, TUI_BLUE, 0);
    // Width 0 writes the string at its full length. The next call's width of 5 cuts to ABCDE, and
    // the remaining x cells show that nothing past the field is touched.
    tui_put_string(0, 3, 0, "%s", "xxxxxxxxxxxx");
    tui_put_string(0, 3, 5, "%s", "ABCDEFG");
    EXPECT_EQ(row_text(0, 3, 12), "ABCDExxxxxxx");
    tui_put_string(0, 4, 10, "%d-%s", 12, "ABCD");
    EXPECT_EQ(row_text(0, 4, 11), "12-ABCD    ");
    // Column 9 is the last padding cell, so padding takes the current colours too: background 1 in
    // the high four bits, foreground 15 in the low four.
    EXPECT_EQ(textscreen_attr_at(9, 4), 0x1F);
}

TEST_F(TuiTest, WindowFrameShadowAndTitle)
{
    tui_clear_screen();
    tui_area_t *area = nullptr;
    // The window covers columns 10 to 21 and rows 5 and 6, which puts its shadow in column 22 and
    // row 7. The cells it hides are kept in area.
    tui_window(10, 5, 12, 2, TUI_WHITE, TUI_LIGHTGREY, "", &area);
    EXPECT_EQ(textscreen_char_at(10, 5), 201);
    EXPECT_EQ(textscreen_char_at(11, 5), 205) << "no title drawn";
    EXPECT_EQ(textscreen_char_at(10, 6), 200) << "height 2: only the two edges";
    EXPECT_EQ(textscreen_char_at(21, 6), 188);
    EXPECT_EQ(textscreen_attr_at(10, 5), 0x7F);
    EXPECT_EQ(textscreen_attr_at(22, 6), 0x08);
    EXPECT_EQ(textscreen_attr_at(12, 7), 0x08);
    tui_area_restore(area, 10, 5);
    EXPECT_EQ(textscreen_char_at(10, 5), ' ');
    // Restoring must bring back the shadow's cells as well as those under the frame.
    EXPECT_EQ(textscreen_attr_at(22, 6), 0x17);

    tui_window(0, 8, 20, 5, TUI_WHITE, TUI_LIGHTGREY, "Ab", &area);
    // The two letters and the same allowance of 4 leave 14 of 20 columns, so the title with its
    // blanks starts at column 7.
    EXPECT_EQ(row_text(0, 8, 20).substr((20 - 2 - 4) / 2, 4), " Ab ");
    EXPECT_EQ(textscreen_char_at(0, 9), 186);
    EXPECT_EQ(textscreen_char_at(19, 9), 186);
    tui_area_free(area);
}

TEST_F(TuiTest, ClearScreenKeepsTheHelpLine)
{
    tui_set_attr(TUI_BLACK, TUI_CYAN, 0);
    // Row 24 is written before the clear, which must reach row 23 and stop there.
    tui_put_string(0, 24, 0, "%s", "help");
    tui_clear_screen();
    EXPECT_EQ(textscreen_attr_at(79, 0), TUI_ATTR_HEADER);
    EXPECT_EQ(textscreen_attr_at(0, 1), TUI_ATTR_BACKGROUND);
    EXPECT_EQ(textscreen_attr_at(79, 23), TUI_ATTR_BACKGROUND);
    EXPECT_EQ(row_text(0, 24, 4), "help");
    EXPECT_EQ(textscreen_cursor_shape(), TEXTSCREEN_CURSOR_OFF);
}

TEST_F(TuiTest, CharacterSetNumbersAreChecked)
{
    EXPECT_EQ(textscreen_current_font(), 0);
    // 0 and 3 are refused, and a refusal must leave the loaded font alone.
    EXPECT_EQ(tui_load_cbm_charset(0), -1);
    EXPECT_EQ(tui_load_cbm_charset(3), -1);
    EXPECT_EQ(textscreen_current_font(), 0) << "the current font stays";
    EXPECT_EQ(tui_load_cbm_charset(2), 0);
    // The font slot is not the character set's number: set 2 is shown from slot 1.
    EXPECT_EQ(textscreen_current_font(), 1);
}

} // namespace
