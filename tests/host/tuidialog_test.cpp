/* tuidialog_test.cpp - the message box, the text-input box, the one-line
 * editor, the text block and the text viewer, driven by scripted keys and
 * checked in the text screen's cells as they stood at each key. */
#include "tui_fixture.h"

#include <gtest/gtest-spi.h>

#include "framework/textfile.h"
#include "host/tuiview.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

#include <cstring>
#include <string>

namespace {

using tui_test::TuiScreenTest;
// Apart from the text block case, each case installs a KeyScript, calls code that waits for keys,
// and then reads script.screen(i), the screen as it stood when key i was read. The shots are
// needed because a window has put back what it covered by the time its function returns.
// script.reads() pins how many keys were taken. The fixture clears an 80 x 25 screen first, so the
// columns and rows in the checks are absolute.
class TuiDialogTest : public TuiScreenTest {};

/* ---- the key script ---- */

TEST_F(TuiDialogTest, AScriptUsedUpFailsTheTestAndAnswersEsc)
{
    /* The question ignores Esc: without the hook's removal it would wait
       for ever. */
    static int answer;
    // The start value -1 shows that the 0 checked below was really stored by tui_confirm. The
    // variable is static because the block given to EXPECT_NONFATAL_FAILURE cannot refer to
    // automatic locals.
    answer = -1;
    // The macro passes only if the block reports exactly one non-fatal failure holding this text,
    // so the script's complaint is absorbed here. Up does not answer the question; the next read
    // finds the script empty.
    EXPECT_NONFATAL_FAILURE(
        {
            KeyScript script({keys::up});
            answer = tui_confirm("%s", "Really?");
        },
        "a key was read after all 1 keys of the script");
    EXPECT_EQ(answer, 0);
    static int key;
    // With no keys at all, the very first read is already one too many, and it still has to return
    // a key instead of blocking.
    EXPECT_NONFATAL_FAILURE(
        {
            KeyScript script({});
            key = tui_get_key();
        },
        "after all 0 keys");
    EXPECT_EQ(key, TUI_KEY_ESC);
}

TEST_F(TuiDialogTest, AScriptKeySurvivesTheFlushAtTheStartOfADialog)
{
    // The keys must reach the keyboard only when a read asks for them. Keys queued in advance
    // would be dropped by the flush, and the reads below would miss them.
    KeyScript script({keys::ch('a'), keys::ch('B')});
    tui_flush_keys();
    EXPECT_EQ(tui_get_key(), 'a');
    tui_flush_keys();
    EXPECT_EQ(tui_get_key(), 'B');
    // Two reads and nothing left: the two flushes took no key from the script.
    EXPECT_EQ(script.left(), 0);
    EXPECT_EQ(script.reads(), 2);
}

/* ---- message box ---- */

TEST_F(TuiDialogTest, MessageBoxFrameTextAndShadowThenTheScreenComesBack)
{
    // Taken before the box opens, for the cell by cell comparison at the end.
    const std::vector<BYTE> before = cells();
    KeyScript script({keys::ch('x')});
    tui_message("Invalid disk image.");
    ASSERT_EQ(script.reads(), 1) << "the box waits for one key";
    // The 19 characters and 6 columns of frame and margin make a window 25 wide: (80 - 25) / 2
    // gives column 27, and the right edge is 27 + 24 = 51. Its 5 rows start at (25 - 5) / 2 = 10.
    const ScreenShot &shot = script.screen(0);

    /* Frame (27,10)-(51,14), white on grey, no title. */
    EXPECT_EQ(shot.ch(27, 10), 201);
    EXPECT_EQ(shot.ch(51, 10), 187);
    EXPECT_EQ(shot.ch(27, 14), 200);
    EXPECT_EQ(shot.ch(51, 14), 188);
    for (int x = 28; x <= 50; x++) {
        EXPECT_EQ(shot.ch(x, 10), 205) << "top edge at " << x << ": no title";
        EXPECT_EQ(shot.ch(x, 14), 205) << "bottom edge at " << x;
    }
    for (int y = 11; y <= 13; y++) {
        EXPECT_EQ(shot.ch(27, y), 186);
        EXPECT_EQ(shot.ch(51, y), 186);
        // The high digit of an attribute is the background and the low digit the foreground, so
        // frame (0x7F) and text (0x70) differ only in the foreground.
        EXPECT_EQ(shot.attr(27, y), 0x7F);
    }
    EXPECT_EQ(shot.attr(27, 10), 0x7F);
    EXPECT_EQ(shot.attr(51, 14), 0x7F);
    // The text begins three columns right of the frame's corner and two rows below it: 27 + 3 = 30
    // and 10 + 2 = 12. It ends at column 48.
    EXPECT_EQ(shot.row(30, 12, 19), "Invalid disk image.");
    for (int x = 30; x < 49; x++)
        EXPECT_EQ(shot.attr(x, 12), 0x70) << "text at " << x;

    /* The shadow: two columns right, one row below, offset by two. */
    for (int y = 11; y <= 14; y++) {
        // Columns 52 and 53 lie just outside the right edge at 51. Column 54 must keep the
        // background's 0x17, which limits the shadow to two columns.
        EXPECT_EQ(shot.attr(52, y), 0x08);
        EXPECT_EQ(shot.attr(53, y), 0x08);
        EXPECT_EQ(shot.attr(54, y), 0x17);
    }
    // The lower shadow runs from 27 + 2 = 29 to 51 + 2 = 53, so column 28 is still background.
    for (int x = 29; x <= 53; x++)
        EXPECT_EQ(shot.attr(x, 15), 0x08) << "below, column " << x;
    EXPECT_EQ(shot.attr(28, 15), 0x17);
    EXPECT_EQ(shot.attr(52, 10), 0x17) << "no shadow beside the top row";

    // tui_message has returned, so this reads the live screen, not a shot. Attributes are compared
    // as well, and a leftover shadow would fail.
    EXPECT_TRUE(cells() == before) << "every cell as it was before the box";
}

TEST_F(TuiDialogTest, MessageTextIsCutToColumnsLessTenAndTakenAsAnArgument)
{
    // Five characters more than the 80 - 10 = 70 that fit.
    const std::string long_text(75, 'M');
    {
        KeyScript script({keys::enter});
        tui_message("%s", long_text.c_str());
        const ScreenShot &shot = script.screen(0);
        const int x = (80 - 70 - 6) / 2; /* 2 */
        EXPECT_EQ(shot.ch(x, 10), 201);
        // The last column of a window 76 wide at column 2 is 2 + 76 - 1 = 77.
        EXPECT_EQ(shot.ch(x + 75, 10), 187) << "window width 70 + 6";
        // Reads one column more than the text may fill, so a 71st M would show up in place of the
        // blank.
        EXPECT_EQ(shot.row(x + 3, 12, 71), std::string(70, 'M') + " ");
    }
    KeyScript script({keys::esc});
    // The name contains printf conversions of its own. They must appear as they are, which shows
    // that the finished message is not used as a format again.
    tui_message("Cannot open %s.", "50%d%s.d64");
    EXPECT_NE(script.screen(0).row(0, 12, 80).find("Cannot open 50%d%s.d64."), std::string::npos);
}

/* ---- text input ---- */

TEST_F(TuiDialogTest, InputStringWindowAndBothWaysOut)
{
    char buffer[21] = "abc";
    KeyScript script(keys::typed("de") + keys::esc);
    // The buffer is edited in place and -1 is the only sign of Esc, so a caller that wants the old
    // text back must keep a copy.
    EXPECT_EQ(tui_input_string("Directory", "New directory:", buffer, 20), -1);
    EXPECT_STREQ(buffer, "deabc") << "Esc leaves the edited text; the cursor starts at position 0";
    ASSERT_EQ(script.reads(), 3);

    /* Field 21 wide, window 25 x 4 at (27, 10). */
    const ScreenShot &shot = script.screen(0);
    // A maximum of 20 gives a field of 21, room for the cursor behind a full text. With 4 columns
    // of frame and margin the window is 25 wide and runs from 27 to 51.
    EXPECT_EQ(shot.ch(27, 10), 201);
    EXPECT_EQ(shot.ch(51, 13), 188);
    EXPECT_EQ(shot.attr(27, 10), 0x7F);
    // The title has 9 characters and a blank on each side. The offset is (25 - 9 - 4) / 2 = 6, so
    // it starts at column 33.
    EXPECT_EQ(shot.row(27 + (25 - 9 - 4) / 2, 10, 11), " Directory ");
    EXPECT_EQ(shot.row(29, 11, 21), "New directory:       ");
    EXPECT_EQ(shot.attr(29, 11), 0x70);
    EXPECT_EQ(shot.row(29, 12, 21), "abc                  ");
    EXPECT_EQ(shot.attr(29, 12), 0x30);
    EXPECT_EQ(shot.attr(49, 12), 0x30) << "the whole field in black on cyan";
    EXPECT_EQ(shot.cursor_shape, TEXTSCREEN_CURSOR_SOLID);
    EXPECT_EQ(textscreen_cursor_shape(), TEXTSCREEN_CURSOR_OFF) << "off again after the editor";
    EXPECT_EQ(textscreen_char_at(27, 10), ' ') << "the screen under the window comes back";

    // The buffer still holds "deabc" and a new call starts at position 0, so End is needed to put
    // the slash behind the text.
    KeyScript ok({keys::end, keys::ch('/'), keys::enter});
    EXPECT_EQ(tui_input_string("Title", "Prompt", buffer, 20), 0);
    EXPECT_STREQ(buffer, "deabc/");
}

TEST_F(TuiDialogTest, InputFieldIsAtMostColumnsLessTwelve)
{
    char buffer[201] = "";
    KeyScript script({keys::esc});
    // A maximum of 200 would ask for a field of 201 columns; it is limited to 80 - 12 = 68. The
    // window is then 68 + 4 = 72 wide and starts at (80 - 72) / 2 = 4.
    tui_input_string("T", "P", buffer, 200);
    const ScreenShot &shot = script.screen(0);
    /* n = 68: window 72 wide at column 4. */
    EXPECT_EQ(shot.ch(4, 10), 201);
    EXPECT_EQ(shot.ch(75, 10), 187);
    // The field starts at column 4 + 2 = 6, so its last column is 73. Column 74 is the blank and
    // 75 the frame.
    EXPECT_EQ(shot.attr(6 + 67, 12), 0x30);
    EXPECT_EQ(shot.attr(6 + 68, 12), 0x7F) << "the field ends before the frame's blank";
}

/* ---- line editor ---- */

TEST_F(TuiDialogTest, EditLineKeepsTheCursorAtPositionLessOffset)
{
    /* After each key: where the cursor is and what the 10-column field at
       column 5 shows. */
    struct Step {
        ScriptKey key;
        // An absolute screen column: 5 + position - offset.
        int cursor_x;
        const char *field;
    };
    // Entry i describes screen(i + 1), the shot taken when the following key is read. After End
    // the position is 16 and the offset 7: the cursor stands at 5 + 16 - 7 = 14, and the field
    // shows characters 7 to 15 and a blank.
    const std::vector<Step> steps = {
        {keys::right, 6, "0123456789"},
        {keys::right, 7, "0123456789"},
        {keys::end, 14, "789abcdef "},       /* position 16, offset 16 - 10 + 1 */
        {keys::left, 13, "789abcdef "},
        {keys::home, 5, "0123456789"},
        {keys::left, 5, "0123456789"},       /* not below 0 */
    };
    std::vector<ScriptKey> script_keys;
    for (const Step &s : steps)
        script_keys.push_back(s.key);
    /* Right past the field's edge: the offset follows. */
    script_keys = script_keys + keys::repeat(keys::right, 10) + keys::backspace + keys::del + keys::end +
                  keys::backspace + keys::left + keys::left + keys::left + keys::del + keys::ch('X') + keys::enter;

    char buffer[31] = "0123456789abcdef";
    KeyScript script(script_keys);
    EXPECT_EQ(tui_edit_line(5, 3, buffer, 30, 10, TUI_BLACK, TUI_CYAN), 0);
    // Stops the test on a wrong count, before shots are asked for that were never taken.
    ASSERT_EQ(script.reads(), (int)script_keys.size());

    EXPECT_EQ(script.screen(0).cursor_x, 5);
    EXPECT_EQ(script.screen(0).cursor_y, 3);
    EXPECT_EQ(script.screen(0).row(5, 3, 10), "0123456789");
    EXPECT_EQ(script.screen(0).attr(5, 3), 0x30);
    for (size_t i = 0; i < steps.size(); i++) {
        const ScreenShot &shot = script.screen((int)i + 1);
        EXPECT_EQ(shot.cursor_x, steps[i].cursor_x) << "after " << steps[i].key.name << " (step " << i << ")";
        EXPECT_EQ(shot.row(5, 3, 10), steps[i].field) << "after " << steps[i].key.name << " (step " << i << ")";
    }
    // Shot steps.size() follows the last key of the table, so screen(n) is the one after the first
    // of the ten Rights and screen(n + 9) the one after the tenth.
    int n = (int)steps.size() + 1;
    /* Ten times Right from 0: position 10 reaches offset + width, offset 1. */
    EXPECT_EQ(script.screen(n + 9).cursor_x, 14);
    // Position 10 with offset 1 shows characters 1 to 10, and the cursor is at 5 + 10 - 1 = 14.
    EXPECT_EQ(script.screen(n + 9).row(5, 3, 10), "123456789a");
    n += 10;
    /* Backspace at 10 removes '9': position 9, the offset stays 1. */
    EXPECT_EQ(script.screen(n).cursor_x, 13);
    EXPECT_EQ(script.screen(n).row(5, 3, 10), "12345678ab");
    /* Del at 9 removes 'a'. */
    EXPECT_EQ(script.screen(n + 1).cursor_x, 13);
    EXPECT_EQ(script.screen(n + 1).row(5, 3, 10), "12345678bc");
    /* End: "012345678bcdef" has 14 characters: offset 5. */
    EXPECT_EQ(script.screen(n + 2).cursor_x, 14);
    // The offset is 14 - 10 + 1 = 5, which leaves one blank column for the cursor behind the 'f'.
    EXPECT_EQ(script.screen(n + 2).row(5, 3, 10), "5678bcdef ");
    /* Backspace at the end. */
    EXPECT_EQ(script.screen(n + 3).cursor_x, 13);
    EXPECT_EQ(script.screen(n + 3).row(5, 3, 10), "5678bcde  ");
    /* Three times Left, then Del removes 'c', X goes in at position 10. */
    EXPECT_EQ(script.screen(n + 6).cursor_x, 10);
    // The position went from 13 to 10, where the 'c' stood; the cursor was at 5 + 10 - 5 = 10.
    EXPECT_EQ(script.screen(n + 7).row(5, 3, 10), "5678bde   ");
    // X moves the position to 11, so the cursor is at 5 + 11 - 5 = 11. This shot is taken as Enter
    // is read.
    EXPECT_EQ(script.screen(n + 8).cursor_x, 11);
    EXPECT_STREQ(buffer, "012345678bXde");
    EXPECT_EQ(textscreen_cursor_shape(), TEXTSCREEN_CURSOR_OFF);
}

TEST_F(TuiDialogTest, EditLineTakesNoKeyPastTheMaximumButScrollsBelowIt)
{
    {
        char buffer[11] = "abcdefghij";
        // Tries a character at the end and another at the start: a full text refuses insertion at
        // both places.
        KeyScript script({keys::end, keys::ch('z'), keys::home, keys::ch('y'), keys::esc});
        EXPECT_EQ(tui_edit_line(0, 5, buffer, 10, 10, TUI_BLACK, TUI_CYAN), -1);
        EXPECT_STREQ(buffer, "abcdefghij") << "the text already has its maximum length";
        // Screen 1 follows End and screen 2 the refused 'z'; neither text nor cursor may move.
        EXPECT_EQ(script.screen(2).row(0, 5, 10), script.screen(1).row(0, 5, 10));
        EXPECT_EQ(script.screen(2).cursor_x, script.screen(1).cursor_x);
    }
    char buffer[21] = "abcdefghij";
    KeyScript script({keys::end, keys::ch('z'), keys::enter});
    EXPECT_EQ(tui_edit_line(0, 5, buffer, 20, 10, TUI_BLACK, TUI_CYAN), 0);
    EXPECT_STREQ(buffer, "abcdefghijz");
    EXPECT_EQ(script.screen(1).row(0, 5, 10), "bcdefghij ");
    // The position rises from 10 to 11 and the offset from 1 to 2, so the cursor stays in the
    // field's last column, 11 - 2 = 9.
    EXPECT_EQ(script.screen(2).row(0, 5, 10), "cdefghijz ") << "the field scrolls with the cursor";
    EXPECT_EQ(script.screen(2).cursor_x, 9);
}

/* ---- text block ---- */

TEST_F(TuiDialogTest, TextBlockCarriesLongLinesAndSkipsOnlyTheLineFeedARowEndedAt)
{
    // The text block takes no colours as arguments; it is drawn in the attribute set here, seen as
    // 0x70 below.
    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    // Marks columns 0 to 19 of the block's first row. The block covers 2 to 11, so the marks on
    // both sides must survive.
    tui_put_string(0, 2, 20, "%s", "####################");
    tui_text_block(2, 2, 10, 7, "abcdefghijklm\nxy\n0123456789\nEND");
    const char *rows[] = {
        "abcdefghij", /* full: the line goes on below */
        "klm       ", /* ended at the line feed, which is passed over */
        "xy        ",
        "0123456789", /* full just before a line feed, which is not passed over */
        "          ", /* so it ends this row */
        "END       ",
        "          ", /* past the text: blanks */
    };
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(row_text(2, 2 + i, 10), rows[i]) << "row " << i;
        // Column 11 is the block's last, so this also proves that the blanks behind a short row
        // are painted.
        EXPECT_EQ(textscreen_attr_at(11, 2 + i), 0x70);
    }
    EXPECT_EQ(row_text(0, 2, 2), "##") << "left of the block untouched";
    EXPECT_EQ(row_text(12, 2, 2), "##") << "right of the block untouched";
}

/* ---- text viewer ---- */

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        char line[16];
        // Two digits keep the lines equally long up to a count of 100, and the number tells which
        // line is at the top.
        snprintf(line, sizeof line, "line %02d\n", i);
        text += line;
    }
    return text;
}

TEST_F(TuiDialogTest, ViewerScrollBarAndItsKeys)
{
    const std::vector<BYTE> before = cells();
    const std::string text = numbered_lines(40);
    // Seven keys that scroll, then Enter to close. Right and Left scroll one line like Down and
    // Up.
    KeyScript script({keys::pgdn, keys::down, keys::up, keys::right, keys::left, keys::pgup, keys::up, keys::enter});
    tui_view_text(40, 10, "Info", text.c_str());
    ASSERT_EQ(script.reads(), 8);

    /* Window 40 x 10 at (20, 7); text from (22, 8) in 36 columns and 8 rows. */
    const ScreenShot &shot = script.screen(0);
    EXPECT_EQ(shot.ch(20, 7), 201);
    EXPECT_EQ(shot.attr(20, 7), 0x7F);
    EXPECT_NE(shot.row(20, 7, 40).find(" Info "), std::string::npos);
    // The scroll bar replaces the right frame edge, column 20 + 40 - 1 = 59, along the 8 text
    // rows.
    EXPECT_EQ(shot.ch(59, 8), 30) << "scroll bar: up arrow";
    for (int y = 9; y <= 14; y++)
        EXPECT_EQ(shot.ch(59, y), 177) << "scroll bar at row " << y;
    EXPECT_EQ(shot.ch(59, 15), 31) << "scroll bar: down arrow";
    EXPECT_EQ(shot.ch(59, 16), 188);
    EXPECT_EQ(shot.row(22, 8, 36), "line 00" + std::string(29, ' '));
    EXPECT_EQ(shot.row(22, 15, 7), "line 07");
    EXPECT_EQ(shot.attr(22, 8), 0x70);
    EXPECT_EQ(shot.ch(21, 8), ' ');

    /* The first line shown after each key. */
    const char *tops[] = {"line 07", "line 08", "line 07", "line 08", "line 07", "line 00", "line 00"};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(script.screen(i + 1).row(22, 8, 7), tops[i]) << "after key " << i;
    EXPECT_TRUE(cells() == before) << "Enter closed it and the screen came back";

    KeyScript esc({keys::esc});
    tui_view_text(40, 10, nullptr, "short");
    EXPECT_EQ(esc.reads(), 1) << "Esc closes it too";
}

TEST_F(TuiDialogTest, ViewerStopsAtTheLastLine)
{
    // Three lines fit in the 8 rows, yet the view scrolls until the last line is at the top. The
    // first PgDn would move 7 lines and is held at index 2; the other keys leave it there.
    KeyScript script(keys::repeat(keys::pgdn, 3) + keys::down + keys::esc);
    tui_view_text(40, 10, nullptr, "one\ntwo\nthree");
    EXPECT_EQ(script.screen(1).row(22, 8, 5), "three");
    EXPECT_EQ(script.screen(4).row(22, 8, 5), "three");
}

TEST_F(TuiDialogTest, ViewerReadsTextFilesThroughTheBoundedReader)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    {
        // The 0 byte is added as a character because a string literal would be cut at it when
        // converted to std::string.
        const std::string content = std::string("first\r\nsec") + '\0' + "nd\r\nthird\n";
        const std::string name = dir.write("notes.txt", content);
        KeyScript script({keys::esc});
        EXPECT_EQ(tui_view_file(40, 10, "Notes", name.c_str()), 0);
        const ScreenShot &shot = script.screen(0);
        EXPECT_EQ(shot.row(22, 8, 6), "first ") << "no carriage return shown";
        // The 0 byte takes one column, shown as a blank.
        EXPECT_EQ(shot.row(22, 9, 7), "sec nd ") << "a 0 byte does not end the text";
        EXPECT_EQ(shot.row(22, 10, 5), "third");
    }
    {
        // One byte over the limit, the smallest size that is refused.
        const std::string name = dir.write("huge.txt", std::string(TEXTFILE_MAX_SIZE + 1, 'x'));
        LogCapture log;
        KeyScript script({keys::esc});
        EXPECT_EQ(tui_view_file(40, 10, "Huge", name.c_str()), -1);
        ASSERT_EQ(script.reads(), 1) << "one key closes the error box; no viewer follows";
        const std::string row = script.screen(0).row(0, 12, 80);
        EXPECT_NE(row.find("larger than 1 MiB."), std::string::npos) << row;
        // The box is centred, so the middle column lies inside it whatever the length of the
        // message.
        EXPECT_EQ(script.screen(0).attr(script.screen(0).cols / 2, 12), 0x4E) << "the error box";
        EXPECT_NE(log.text().find("huge.txt': larger than 1 MiB."), std::string::npos) << log.text();
    }
    KeyScript script({keys::esc});
    // A failed read ends like a file too large: -1, after an error box that one key closes.
    EXPECT_EQ(tui_view_file(40, 10, "Missing", dir.file("missing.txt").c_str()), -1);
    const std::string row = script.screen(0).row(0, 12, 80);
    EXPECT_NE(row.find("Cannot read `"), std::string::npos) << row;
    EXPECT_NE(row.find("missing.txt': No such"), std::string::npos) << row;
}

} // namespace
