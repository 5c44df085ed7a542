/* tuimenu_test.cpp - the menu engine: menus built from tables and calls,
 * hotkeys, value texts, the window's geometry and colours, every key of the
 * menu loop through nested submenus, become-default, refresh, and the
 * toggle and radio bodies on real settings. */
#include "tui_fixture.h"

#include "framework/resources.h"
#include "framework/util.h"
#include "host/tuimenu.h"
#include "support/logcapture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

/* ---- callbacks ---- */

std::vector<std::string> activations; /* "param" of each activation, in order */
std::string shown_value;              /* what value_callback reports */

// Called in two ways: activated is non-zero when the user chose the item, and 0 when the menu only
// wants the text to show. Only the first is recorded. It leaves *become_default and *behaviour as
// the menu set them, so the item's own settings apply.
const char *value_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated)
        activations.push_back((const char *)param);
    return shown_value.empty() ? nullptr : shown_value.c_str();
}

/* Activations do not make the item the default. */
const char *no_default_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        activations.push_back((const char *)param);
        *become_default = 0;
    }
    return nullptr;
}

/* Closes the menu on activation although the item says stay. */
const char *closing_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        activations.push_back((const char *)param);
        *behaviour = TUI_MENU_CLOSE;
    }
    return nullptr;
}

// Longer than the value columns of the item that uses it, to make the menu shorten it.
const char *long_value_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return "abcdefghijklmnopqrstuvwxyz0123"; /* 30 characters */
}

// The setting's name comes in param, so one callback serves a flag, an unknown name and a text
// setting.
const char *flag_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return tui_menu_toggle_resource(activated, (const char *)param);
}

// Here param is the value the item stands for, an integer cast to a pointer, and the setting is
// fixed. become_default is passed on so that the item holding the current value can claim the
// default.
const char *choice_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return tui_menu_radio_resource(activated, param, become_default, "TestChoice");
}

// Storage behind the settings in test_resources. They are global because the table needs their
// addresses, and the tests read them to see what a menu really set.
int test_flag, test_choice;
char *test_name;

int set_test_flag(int value, void *param)
{
    test_flag = value;
    return 0;
}

int set_test_choice(int value, void *param)
{
    test_choice = value;
    return 0;
}

int set_test_name(const char *value, void *param)
{
    util_set_string(&test_name, value);
    return 0;
}

// A flag that starts at 0, a choice that starts at 2, which is the second radio item, and a text
// setting that an on/off item cannot show.
const resource_t test_resources[] = {
    {"TestFlag", RESOURCE_INT, 0, &test_flag, set_test_flag, nullptr},
    {"TestChoice", RESOURCE_INT, 2, &test_choice, set_test_choice, nullptr},
    {"TestName", RESOURCE_STRING, "x", &test_name, set_test_name, nullptr},
    RESOURCE_LIST_END,
};

// Drops the const so that a string literal can be passed as param. The callbacks cast it back to
// const char * and do not write through it.
void *tag(const char *name)
{
    return (void *)name;
}

// Owns the menu under test and works out from its width and count where the window must be, so
// that tests can name rows by item index. Cases run tui_menu_run on scripted keys and then compare
// the recorded activations, the shots taken at each read and the menu's default_item. The geometry
// helpers assume an 80 x 25 screen and spacing 1.
class TuiMenuTest : public tui_test::TuiScreenTest {
  protected:
    void SetUp() override
    {
        TuiScreenTest::SetUp();
        // These are globals and outlive the fixture object, so a case would otherwise see what the
        // one before it recorded.
        activations.clear();
        shown_value.clear();
    }
    void TearDown() override
    {
        // Cases that keep their menu elsewhere free it themselves, but none frees a submenu
        // attached to this one. A case that builds no menu passes a null pointer here.
        tui_menu_free(menu);
        TuiScreenTest::TearDown();
    }

    /* The row an item of a spacing-1 menu is drawn on, and its line. */
    int item_row(int index) const
    {
        // The first item is on the row below the frame's top edge.
        return frame_y() + 1 + index;
    }
    int frame_width() const
    {
        // The menu's width counts label and value columns. A blank and a frame column on each side
        // make 4 more, up to 78: a width of 18 gives 22, a width of 90 is held at 78.
        int w = menu->width + 4;
        return w > 78 ? 78 : w;
    }
    int frame_x() const
    {
        return (80 - frame_width()) / 2;
    }
    int frame_y() const
    {
        // One row for each item and two for the frame: 2 items make 4 rows, starting at (25 - 4) /
        // 2 = 10.
        return (25 - (menu->count + 2)) / 2;
    }
    /* The index of the highlighted item in a shot (black on cyan), or -1. */
    int highlighted(const ScreenShot &shot) const
    {
        // Tests the blank between the frame and the label, because the hotkey's red would give a
        // different attribute. A cursor on a separator shows no highlight, so it also yields -1.
        for (int i = 0; i < menu->count; i++)
            if (shot.attr(frame_x() + 1, item_row(i)) == 0x30)
                return i;
        return -1;
    }

    /* The cells of every row but the last, the help line. */
    static std::vector<BYTE> above_help_line(std::vector<BYTE> screen)
    {
        // The vector is passed by value, so only the copy is shortened, to 24 rows of 80 character
        // and attribute pairs.
        screen.resize(80 * 24 * 2);
        return screen;
    }

    // Null until a case builds a menu, so that TearDown can run for every case.
    tui_menu_t *menu = nullptr;
};

/* ---- building ---- */

TEST_F(TuiMenuTest, TableRowsBecomeItemsSeparatorsAndSubmenus)
{
    static const tui_menu_entry_t inner[] = {
        {"_Inner", "Inner help", value_callback, tag("inner"), 0, TUI_MENU_CLOSE, nullptr, nullptr},
        TUI_MENU_ENTRY_LIST_END,
    };
    // The columns are label with "_" before the hotkey, help text, callback, its param, value
    // width, behaviour, and for a submenu its table and title. A label of "--" makes a separator.
    static const tui_menu_entry_t table[] = {
        {"_Quit", "Leave", value_callback, tag("quit"), 0, TUI_MENU_RESUME, nullptr, nullptr},
        {"--", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
        {"C64_S", nullptr, nullptr, nullptr, 5, TUI_MENU_STAY, nullptr, nullptr},
        {"Plain", nullptr, nullptr, nullptr, 0, TUI_MENU_STAY, nullptr, nullptr},
        {"_Settings...", "More", nullptr, nullptr, 0, 0, inner, "Inner menu"},
        TUI_MENU_ENTRY_LIST_END,
    };
    menu = tui_menu_new("Main", 1);
    EXPECT_EQ(menu->width, 8) << "title + 4";
    tui_menu_append_table(menu, table);
    ASSERT_EQ(menu->count, 5);

    const tui_menu_item_t *quit = menu->first_item;
    EXPECT_EQ(quit->kind, TUI_MENU_COMMAND);
    EXPECT_STREQ(quit->label, "Quit");
    EXPECT_EQ(quit->hotkey, 'Q');
    // The position counts in the label without its "_": 0 for Quit, and 3 for the S of C64S below.
    EXPECT_EQ(quit->hotkey_pos, 0);
    EXPECT_STREQ(quit->help, "Leave");
    EXPECT_EQ(quit->behaviour, TUI_MENU_RESUME);
    EXPECT_EQ(quit->param, tag("quit"));
    // value_callback records only calls with activated set, so the calls made while appending
    // leave no trace.
    EXPECT_TRUE(activations.empty()) << "appending only asks for the value";

    EXPECT_EQ(quit->next->kind, TUI_MENU_SEPARATOR);
    const tui_menu_item_t *c64s = quit->next->next;
    EXPECT_STREQ(c64s->label, "C64S");
    EXPECT_EQ(c64s->hotkey, 'S');
    EXPECT_EQ(c64s->hotkey_pos, 3);
    EXPECT_EQ(c64s->value_width, 5);
    EXPECT_EQ(c64s->next->hotkey, 0) << "no \"_\", no hotkey";
    EXPECT_EQ(c64s->next->hotkey_pos, -1);
    // The width is the largest need so far: 8 from the title, 4 + 1 + 5 = 10 for C64S and 11 for
    // Settings... An item's width is not rounded to an even number.
    EXPECT_EQ(menu->width, 11) << "Settings...: wider than C64S, a blank and 5 value columns";

    const tui_menu_item_t *settings = menu->last_item;
    EXPECT_EQ(settings->kind, TUI_MENU_SUBMENU);
    EXPECT_STREQ(settings->label, "Settings...");
    // The nested table has been turned into a menu of its own, titled from the row's last column.
    ASSERT_NE(settings->submenu, nullptr);
    EXPECT_STREQ(settings->submenu->title, "Inner menu");
    EXPECT_EQ(settings->submenu->spacing, 1);
    ASSERT_EQ(settings->submenu->count, 1);
    EXPECT_STREQ(settings->submenu->first_item->label, "Inner");
    // Checks the list backwards as well: the item before the last is Plain.
    EXPECT_EQ(settings->prev, c64s->next);

    tui_menu_t *odd = tui_menu_new("Abc", 1);
    // 3 + 4 = 7 becomes 8.
    EXPECT_EQ(odd->width, 8) << "title + 4 rounded up to an even number";
    tui_menu_append_item(odd, "Long label", nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
    EXPECT_EQ(odd->width, 10) << "raised by a wider item";
    // odd and untitled are not held by the fixture, so they are freed here.
    tui_menu_free(odd);
    tui_menu_t *untitled = tui_menu_new(nullptr, 1);
    EXPECT_EQ(untitled->width, 0);
    tui_menu_free(untitled);
}

TEST_F(TuiMenuTest, NullMenuIsRefusedWithALogLine)
{
    // Must exist before the call, or the log line would not be caught.
    LogCapture log;
    tui_menu_append_item(nullptr, "_Quit", nullptr, value_callback, tag("x"), 0, 0);
    EXPECT_NE(log.text().find("Invalid menu!"), std::string::npos);
    EXPECT_TRUE(activations.empty());
}

/* ---- drawing ---- */

TEST_F(TuiMenuTest, WindowGeometryColoursAndTheHotkeyInRed)
{
    static const tui_menu_entry_t table[] = {
        {"_Load", "Load something", value_callback, tag("load"), 0, TUI_MENU_STAY, nullptr, nullptr},
        {"_Quit", "Quit the program", value_callback, tag("quit"), 0, TUI_MENU_STAY, nullptr, nullptr},
        TUI_MENU_ENTRY_LIST_END,
    };
    menu = tui_menu_new("Menu", 1);
    tui_menu_append_table(menu, table);
    // Screen 0 shows Load highlighted, screen 1 shows Quit after Down. Esc then ends the menu with
    // 0.
    KeyScript script({keys::down, keys::esc});
    EXPECT_EQ(tui_menu_run(menu, 0), 0);
    ASSERT_EQ(script.reads(), 2);

    /* Width 8 + 4, height 2 + 2, centred: (34, 10)-(45, 13). */
    const ScreenShot &first = script.screen(0);
    EXPECT_EQ(first.ch(34, 10), 201);
    EXPECT_EQ(first.ch(45, 13), 188);
    EXPECT_EQ(first.attr(34, 10), 0x7F) << "white on grey";
    // C9, CD and BB are 201, 205 and 187 in hexadecimal. The title follows one edge character
    // after the corner and is not centred.
    EXPECT_EQ(first.row(34, 10, 12), std::string("\xC9\xCD Menu \xCD\xCD\xCD\xBB"));
    EXPECT_EQ(first.row(35, 11, 10), " Load     ");
    EXPECT_EQ(first.row(35, 12, 10), " Quit     ");
    EXPECT_EQ(first.row(0, 24, 15), "Load something ") << "the help line";
    EXPECT_EQ(first.attr(0, 24), 0x70);
    EXPECT_EQ(first.attr(79, 24), 0x70) << "over the whole bottom line";

    /* Quit unhighlighted: Q red on grey, the rest black on grey. */
    EXPECT_EQ(first.attr(36, 12), 0x74);
    // Samples the blank before the label, the letters after the Q and the last column inside the
    // frame. Column 36 is left out because it is red.
    for (int x : {35, 37, 38, 39, 44})
        EXPECT_EQ(first.attr(x, 12), 0x70) << "column " << x;
    /* Highlighted: on cyan. */
    const ScreenShot &second = script.screen(1);
    // Highlighting changes the background digit from 7 to 3; the hotkey keeps its red foreground.
    EXPECT_EQ(second.attr(36, 12), 0x34);
    for (int x : {35, 37, 38, 39, 44})
        EXPECT_EQ(second.attr(x, 12), 0x30) << "column " << x;
    EXPECT_EQ(second.attr(36, 11), 0x74) << "Load drawn plain again";
    EXPECT_EQ(second.row(0, 24, 17), "Quit the program ");

    EXPECT_EQ(textscreen_char_at(34, 10), ' ') << "the screen under the menu comes back";
    // Column 46 is the first one right of the frame, where the shadow was.
    EXPECT_EQ(textscreen_attr_at(46, 11), 0x17) << "the shadow too";
}

TEST_F(TuiMenuTest, ValueTextsEndBeforeTheLastColumnOrShowTheirEnd)
{
    menu = tui_menu_new(nullptr, 1);
    // Set before the items are appended, because appending already asks the callback for its text.
    shown_value = "On";
    tui_menu_append_item(menu, "_Warp", nullptr, value_callback, tag("warp"), 3, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Palette", nullptr, long_value_callback, nullptr, 10, TUI_MENU_STAY);
    // 7 + 1 + 10 = 18 is more than the 4 + 1 + 3 = 8 that Warp needs.
    ASSERT_EQ(menu->width, 18) << "Palette, a blank, 10 value columns";
    KeyScript script({keys::esc});
    tui_menu_run(menu, 0);

    /* Window 22 wide at column 29; the lines run from 30 over 20 columns. */
    const ScreenShot &shot = script.screen(0);
    // The value is set against the right, with one blank left before the frame.
    EXPECT_EQ(shot.row(30, item_row(0), 20), " Warp            On ");
    // The value has 10 columns for 30 characters: two dots and the last 8 characters, so the end
    // of a long text stays readable.
    EXPECT_EQ(shot.row(30, item_row(1), 20), " Palette ..wxyz0123 ");
    // Column 29 + 21 = 50 is the right frame edge, which a long value must not overwrite.
    EXPECT_EQ(shot.ch(50, item_row(1)), 186);
}

TEST_F(TuiMenuTest, SpacingTwoLeavesARowBetweenItems)
{
    menu = tui_menu_new(nullptr, 2);
    for (const char *label : {"_One", "_Two", "T_hree"})
        tui_menu_append_item(menu, label, nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
    KeyScript script({keys::esc});
    tui_menu_run(menu, 0);
    /* Height 2 * 3 - 2 + 3 = 7, width 5 + 4: (35, 9)-(43, 15). */
    const ScreenShot &shot = script.screen(0);
    // item_row() holds only for spacing 1, so the rows are written out: item i is on row 9 + 1 + 2
    // * i, which gives 10, 12 and 14.
    EXPECT_EQ(shot.ch(35, 9), 201);
    EXPECT_EQ(shot.ch(43, 15), 188);
    EXPECT_EQ(shot.row(36, 10, 7), " One   ");
    EXPECT_EQ(shot.row(36, 11, 7), "       ");
    EXPECT_EQ(shot.row(36, 12, 7), " Two   ");
    EXPECT_EQ(shot.row(36, 14, 7), " Three ");
    // The frame is at 35, the blank at 36 and the T at 37, so the hotkey at position 1 is at 38.
    EXPECT_EQ(shot.attr(38, 14), 0x74) << "the h of Three";
}

TEST_F(TuiMenuTest, WideMenusStopTwoColumnsShortOfTheScreen)
{
    menu = tui_menu_new(nullptr, 1);
    const std::string label(90, 'w');
    tui_menu_append_item(menu, label.c_str(), nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
    KeyScript script({keys::esc});
    tui_menu_run(menu, 0);
    const ScreenShot &shot = script.screen(0);
    // The label asks for 90 + 4 = 94 columns and gets 78, from column 1 to 78. The row above the
    // first item is the frame's top edge.
    EXPECT_EQ(shot.ch(1, item_row(0) - 1), 201);
    EXPECT_EQ(shot.ch(78, item_row(0) - 1), 187);
    // Of the 76 columns inside the frame, a blank on each side leaves 74 for the label.
    EXPECT_EQ(shot.row(2, item_row(0), 76), " " + std::string(74, 'w') + " ") << "the label is cut";
}

/* ---- keys ---- */

TEST_F(TuiMenuTest, UpAndDownSkipSeparatorsAndWrap)
{
    menu = tui_menu_new(nullptr, 1);
    tui_menu_append_item(menu, "_A", nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "_B", nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "_C", nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
    KeyScript script({keys::down, keys::down, keys::down, keys::up, keys::up, keys::end, keys::home, keys::esc});
    tui_menu_run(menu, 0);
    // Entry i is the cursor before key i takes effect. The third Down wraps from C to A and the
    // first Up wraps back to C; End and Home go to the outer items. The separators at 1 and 3
    // never appear.
    const int expected[] = {0, 2, 4, 0, 4, 2, 4, 0};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(highlighted(script.screen(i)), expected[i]) << "at read " << i;
}

TEST_F(TuiMenuTest, SeparatorsAtTheEndsAreLandedOnAndDoNothing)
{
    menu = tui_menu_new(nullptr, 1);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "_A", nullptr, value_callback, tag("a"), 0, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    // Starts the cursor on A, since item 0 is a separator.
    menu->default_item = 1;
    /* Up from A finds nothing above: the last item, a separator. Down from
       the last item: the first, a separator. Enter there does nothing. */
    KeyScript script({keys::up, keys::enter, keys::down, keys::enter, keys::down, keys::enter, keys::esc});
    tui_menu_run(menu, 0);
    // The cursor goes from 1 to 2, from there to 0 and back to 1. On 0 and 2 nothing is
    // highlighted, which is why those entries are -1.
    const int expected[] = {1, -1, -1, -1, -1, 1, 1};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(highlighted(script.screen(i)), expected[i]) << "at read " << i;
    EXPECT_EQ(activations, std::vector<std::string>({"a"})) << "only the Enter on A";
    EXPECT_EQ(menu->default_item, 1);

    // A menu with nothing to choose: the loop must still take keys and end on Esc instead of
    // searching for an item for ever.
    tui_menu_t *only = tui_menu_new("Seps", 1);
    for (int i = 0; i < 3; i++)
        tui_menu_append_separator(only);
    const std::vector<BYTE> before = cells();
    KeyScript seps({keys::down, keys::enter, keys::up, keys::enter, keys::esc});
    EXPECT_EQ(tui_menu_run(only, 0), 0);
    EXPECT_EQ(seps.reads(), 5);
    EXPECT_EQ(only->default_item, 0);
    for (int i = 1; i < 5; i++)
        EXPECT_TRUE(seps.screen(i).cells == seps.screen(0).cells) << "nothing visible changes, read " << i;
    // The bottom line is left out because the menu does not put back what its help line covered.
    EXPECT_TRUE(above_help_line(cells()) == above_help_line(before));
    tui_menu_free(only);
}

TEST_F(TuiMenuTest, HotkeysActivateAtOnce)
{
    menu = tui_menu_new(nullptr, 1);
    tui_menu_append_item(menu, "_Alpha", nullptr, value_callback, tag("alpha"), 0, TUI_MENU_STAY);
    tui_menu_append_item(menu, "Drive _8", nullptr, value_callback, tag("drive8"), 0, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Beta", nullptr, value_callback, tag("beta"), 0, TUI_MENU_CLOSE);
    /* A digit and a letter in either case; a letter without an item is
       ignored; Beta closes the menu. */
    KeyScript script({keys::ch('8'), keys::ch('A'), keys::ch('z'), keys::ch('b')});
    EXPECT_EQ(tui_menu_run(menu, 0), 0);
    EXPECT_EQ(script.reads(), 4);
    EXPECT_EQ(activations, std::vector<std::string>({"drive8", "alpha", "beta"}));
    // Screen 1 is taken at the second read, after '8' has run Drive 8, the item at index 1.
    EXPECT_EQ(highlighted(script.screen(1)), 1) << "the activated item becomes current";
    EXPECT_EQ(highlighted(script.screen(2)), 0);
    // An item that closes the menu becomes the default as well.
    EXPECT_EQ(menu->default_item, 2);

    /* The first key is handled before any read. */
    activations.clear();
    // The Esc should not be needed. It is there so that the loop would end if it did read a key,
    // and the count of reads would then fail.
    KeyScript first({keys::esc});
    EXPECT_EQ(tui_menu_run(menu, 'b'), 0);
    EXPECT_EQ(first.reads(), 0);
    EXPECT_EQ(activations, std::vector<std::string>({"beta"}));
}

/* A root with a submenu item, whose submenu has one too. */
class TuiMenuTreeTest : public TuiMenuTest {
  protected:
    void SetUp() override
    {
        TuiMenuTest::SetUp();
        // The tables are written innermost first because each one points to the next. Read from
        // the root: Settings opens level 1, and Next level opens level 2. The tag of a submenu
        // item names the menu it opens, which makes the recorded activations readable.
        static const tui_menu_entry_t level2[] = {
            {"_Deep", nullptr, value_callback, tag("deep"), 0, TUI_MENU_STAY, nullptr, nullptr},
            {"_Resume", nullptr, value_callback, tag("resume"), 0, TUI_MENU_RESUME, nullptr, nullptr},
            TUI_MENU_ENTRY_LIST_END,
        };
        static const tui_menu_entry_t level1[] = {
            {"_Next level", nullptr, value_callback, tag("level2"), 0, 0, level2, "Level 2"},
            {"_Close", nullptr, value_callback, tag("close"), 0, TUI_MENU_CLOSE, nullptr, nullptr},
            TUI_MENU_ENTRY_LIST_END,
        };
        static const tui_menu_entry_t root[] = {
            {"_Settings", nullptr, value_callback, tag("level1"), 0, 0, level1, "Level 1"},
            {"_Other", nullptr, value_callback, tag("other"), 0, TUI_MENU_STAY, nullptr, nullptr},
            TUI_MENU_ENTRY_LIST_END,
        };
        menu = tui_menu_new(nullptr, 1);
        tui_menu_append_table(menu, root);
    }
};

TEST_F(TuiMenuTreeTest, TabTwoLevelsDownReturnsOneThroughEveryLevel)
{
    // Enter and Right each open a submenu, so the Tab is read in level 2 and its result of 1 has
    // to pass through both menus above.
    KeyScript script({keys::enter, keys::right, keys::tab});
    EXPECT_EQ(tui_menu_run(menu, 0), 1);
    EXPECT_EQ(script.reads(), 3);
    EXPECT_EQ(activations, std::vector<std::string>({"level2", "level1"}))
        << "each submenu item's callback runs after its submenu";
    bool level2_shown = false;
    // Looks for the title in every row, so the check does not depend on where the window is
    // placed.
    for (int y = 0; y < 25; y++)
        level2_shown = level2_shown || script.screen(2).row(0, y, 80).find(" Level 2 ") != std::string::npos;
    EXPECT_TRUE(level2_shown) << "the Tab was read two levels down";
}

TEST_F(TuiMenuTreeTest, ResumeTwoLevelsDownClosesEveryMenu)
{
    KeyScript script({keys::enter, keys::enter, keys::ch('r')});
    // The result is 1, as with Tab, although here it comes from the behaviour of an item. The
    // item's own callback is recorded before those of the two menus around it.
    EXPECT_EQ(tui_menu_run(menu, 0), 1);
    EXPECT_EQ(activations, std::vector<std::string>({"resume", "level2", "level1"}));
}

TEST_F(TuiMenuTreeTest, EscAndLeftCloseOnlyTheirOwnMenu)
{
    const std::vector<BYTE> before = cells();
    // The reads take place in the root, level 1, level 2, level 1, the root and the root again.
    // The last Left closes the root itself, which returns 0.
    KeyScript script({keys::enter, keys::enter, keys::esc, keys::left, keys::down, keys::left});
    EXPECT_EQ(tui_menu_run(menu, 0), 0);
    EXPECT_EQ(script.reads(), 6);
    /* After Esc, level 1 shows as it did before level 2 opened; after Left,
       the root as before level 1. */
    EXPECT_TRUE(script.screen(3).cells == script.screen(1).cells);
    EXPECT_TRUE(script.screen(4).cells == script.screen(0).cells);
    // The root still took Down after its submenu had closed, so the cursor is on Other.
    EXPECT_EQ(highlighted(script.screen(5)), 1);
    EXPECT_TRUE(above_help_line(cells()) == above_help_line(before)) << "the help line is left to the next menu";
    EXPECT_EQ(activations, std::vector<std::string>({"level2", "level1"}));
}

TEST_F(TuiMenuTreeTest, CloseEndsOnlyItsMenuWithZero)
{
    // The 'c' runs Close in level 1. Its 0 ends that menu alone, so a third key is needed to leave
    // the root.
    KeyScript script({keys::enter, keys::ch('c'), keys::esc});
    EXPECT_EQ(tui_menu_run(menu, 0), 0);
    EXPECT_EQ(script.reads(), 3) << "the root goes on after the submenu closed";
    EXPECT_EQ(activations, std::vector<std::string>({"close", "level1"}));
}

/* ---- defaults and values ---- */

TEST_F(TuiMenuTest, BecomeDefaultAndACallbacksOwnBehaviour)
{
    menu = tui_menu_new(nullptr, 1);
    tui_menu_append_item(menu, "_Plain", nullptr, value_callback, tag("plain"), 0, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Keep", nullptr, no_default_callback, tag("keep"), 0, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Shut", nullptr, closing_callback, tag("shut"), 0, TUI_MENU_STAY);
    // Keep runs first and must leave the default alone. Shut then ends the menu through
    // *behaviour, so no Esc is needed.
    KeyScript script({keys::ch('k'), keys::ch('s')});
    EXPECT_EQ(tui_menu_run(menu, 0), 0);
    EXPECT_EQ(script.reads(), 2) << "the callback's close ended the menu";
    EXPECT_EQ(menu->default_item, 2) << "Shut became the default; Keep did not";

    // Up goes from Shut to Keep, which is activated once more. Home then moves to Plain, and
    // leaving with Esc from there does not make Plain the default.
    KeyScript again({keys::up, keys::enter, keys::home, keys::esc});
    tui_menu_run(menu, 0);
    EXPECT_EQ(highlighted(again.screen(0)), 2) << "the cursor starts on the default";
    EXPECT_EQ(menu->default_item, 2) << "Keep's activation leaves the default";
    // The list was not cleared between the two runs, so it holds the activations of both.
    EXPECT_EQ(activations, std::vector<std::string>({"keep", "shut", "keep"}));
}

TEST_F(TuiMenuTest, RefreshReplacesEveryValueTextSubmenusToo)
{
    menu = tui_menu_new(nullptr, 1);
    tui_menu_t *sub = tui_menu_new("Sub", 1);
    // The two plain items pick up this text as they are appended; the submenu item stays without
    // one until the refresh.
    shown_value = "old";
    tui_menu_append_item(sub, "_Inner", nullptr, value_callback, tag("inner"), 5, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Outer", nullptr, value_callback, tag("outer"), 5, TUI_MENU_STAY);
    tui_menu_append_submenu(menu, "_Sub", nullptr, sub, value_callback, tag("sub"), 5);
    EXPECT_STREQ(menu->first_item->value, "old");
    EXPECT_EQ(menu->last_item->value, nullptr) << "a submenu's callback is not asked when appended";

    shown_value = "new";
    // Run on the outer menu alone, it must also reach the item inside the submenu.
    tui_menu_refresh(menu);
    EXPECT_STREQ(menu->first_item->value, "new");
    EXPECT_STREQ(menu->last_item->value, "new");
    EXPECT_STREQ(sub->first_item->value, "new");
    shown_value.clear();
    tui_menu_refresh(menu);
    EXPECT_EQ(menu->first_item->value, nullptr) << "NULL clears the value";
    EXPECT_EQ(sub->first_item->value, nullptr);
    // A refresh asks for texts with activated at 0, so it never counts as choosing an item.
    EXPECT_TRUE(activations.empty());
}

class TuiMenuResourceTest : public TuiMenuTest {
  protected:
    void SetUp() override
    {
        TuiMenuTest::SetUp();
        // The settings must be set up in this order: the list, then the entries, then their
        // defaults. Setting the defaults also undoes what an earlier case left in test_flag and
        // test_choice. A failed ASSERT here keeps the test body from running.
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(resources_register(test_resources), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
    void TearDown() override
    {
        // The reverse of the set-up: the menu goes first, while the settings its callbacks use
        // still exist.
        TuiMenuTest::TearDown();
        resources_shutdown();
    }
};

TEST_F(TuiMenuResourceTest, ToggleShowsOnOffOrUnknown)
{
    menu = tui_menu_new(nullptr, 1);
    tui_menu_append_item(menu, "_Flag", nullptr, flag_callback, tag("TestFlag"), 7, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Gone", nullptr, flag_callback, tag("NoSuchSetting"), 7, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Name", nullptr, flag_callback, tag("TestName"), 7, TUI_MENU_STAY);
    EXPECT_STREQ(menu->first_item->value, "Off");
    // No setting has this name. The item must still show a text instead of failing.
    EXPECT_STREQ(menu->first_item->next->value, "Unknown");
    EXPECT_STREQ(menu->last_item->value, "Unknown") << "a text setting is no on/off value";

    KeyScript script({keys::enter, keys::enter, keys::esc});
    tui_menu_run(menu, 0);
    EXPECT_EQ(test_flag, 0) << "toggled twice";
    // Flag, a blank and 7 value columns: "On" is set against the right, so 1 + 5 = 6 blanks stand
    // before it. "Off" is one longer and leaves 5.
    EXPECT_NE(script.screen(1).row(0, item_row(0), 80).find("Flag      On "), std::string::npos)
        << script.screen(1).row(0, item_row(0), 80);
    EXPECT_NE(script.screen(2).row(0, item_row(0), 80).find("Flag     Off "), std::string::npos);
}

TEST_F(TuiMenuResourceTest, RadioItemsMarkTheCurrentChoice)
{
    menu = tui_menu_new("Choice", 1);
    // An intptr_t can be cast to a pointer and back without loss. Value v ends up at index v - 1.
    for (intptr_t value = 1; value <= 3; value++) {
        char label[8];
        // The digit is also the hotkey. The buffer lasts for one pass only; the item keeps a label
        // of its own, without the "_".
        snprintf(label, sizeof label, "_%d", (int)value);
        tui_menu_append_item(menu, label, nullptr, choice_callback, (void *)value, 0, TUI_MENU_STAY);
    }
    EXPECT_EQ(menu->default_item, 0) << "appending ignores become-default";
    tui_menu_refresh(menu);
    EXPECT_EQ(menu->default_item, 1) << "TestChoice is 2";

    // The cursor starts on index 1, the current value 2. Down and Enter choose index 2, which sets
    // the value 3.
    KeyScript script({keys::down, keys::enter, keys::esc});
    tui_menu_run(menu, 0);
    EXPECT_EQ(highlighted(script.screen(0)), 1);
    EXPECT_EQ(test_choice, 3);
    EXPECT_EQ(menu->default_item, 2);

    // The setting is changed without the menu. The default follows once the refresh asks each item
    // whether it holds the current value.
    ASSERT_EQ(resources_set_value("TestChoice", 1), 0);
    tui_menu_refresh(menu);
    EXPECT_EQ(menu->default_item, 0);
}

} // namespace
