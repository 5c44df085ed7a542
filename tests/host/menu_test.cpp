/* menu_test.cpp - the Esc menu on the whole machine, started as the program
 * starts it without a display (headless text screen) with the free
 * replacement ROMs: golden dumps of the root and of every general submenu
 * at the factory settings, the keys that leave the root, the value texts
 * after changes made in the menu and outside it, and the actions (monitor,
 * resets, the configuration file, ROM files and sets, the working
 * directory, palettes, the licence viewer, quitting).
 *
 * Each test runs in a child process (gtest death-test fork): keys come
 * from a KeyScript, and the screen at every key read is compared there
 * (menu_fixture.h). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "framework/interrupt.h"
#include "framework/ioutil.h"
#include "framework/resources.h"
#include "host/host.h"
#include "host/kbdint.h"
#include "host/video.h"
#include "host/menu.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/ui.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/attach.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "storage/vdriveinternal.h"
#include "menu_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/keyscript.h"
#include "support/tempdir.h"
#include "video/canvas.h"
#include "video/vicii.h"
#include "video/viciitypes.h"
#include "video/palette.h"

namespace {

// Checks the Esc menu from inside child processes: a child starts the machine, feeds scripted keys
// to the menu, and then looks at the screens captured at the key reads and at the settings or
// machine state left behind. Screens are counted from zero, so screen 0 is what the menu showed
// before the script's first key, and screen n shows the effect of the first n keys. Some children
// call the menu straight after the start; those that need a running processor go through a poll or
// run_in_trap. A child normally ends through c64machine_exit, and the parent compares its exit
// status and the text it printed. Settings and static variables changed in one child never reach
// another, but inside a child later steps often build on earlier ones.
class MenuTest : public FreeRomsTest {};

/* ---- the root ---- */

/* Esc typed into the running machine after its reset: the root over the
   cleared screen, then Tab resumes the emulation. */
std::unique_ptr<KeyScript> root_script;

// Runs twice. The first call types Esc and returns 0 to be called again; by the second call the
// menu has been opened by the running machine and closed by Tab, so that call can only look back
// at what the script recorded. It does not return: each path ends the child.
int root_poll(void *data)
{
    // Counts the calls. A static is enough because the child process runs this poll for one test
    // only.
    static int step = 0;
    if (step++ == 0) {
        // The script has to exist before Esc is injected, since the menu will take its keys from
        // it. It holds Tab alone: Esc arrives as a scan code through the keyboard handler and is
        // not a scripted key.
        root_script.reset(new KeyScript({keys::tab}));
        keyboard_inject_key(0x01, 0, 1); /* Esc: the program's handler queues the menu */
        // The same scan code with a last argument of 0 is the release, so the key is not left held
        // down.
        keyboard_inject_key(0x01, 0, 0);
        // The menu cannot open inside this call, as the handler only queues it; the machine has to
        // run on first.
        return 0;
    }
    // Exactly one read and nothing left means Esc opened the menu and Tab alone closed it. Zero
    // reads would mean that the menu never opened, and then there would be no screen 0 to examine
    // below.
    if (root_script->reads() != 1 || root_script->left() != 0)
        c64machine_exit(false, "the menu read " + std::to_string(root_script->reads()) + " keys");
    // Resuming takes two things: the text screen is gone, and key events go to the emulation's own
    // handler again instead of the menu's.
    if (textscreen_is_shown() || keyboard_get_vector() != kbdint_handler)
        c64machine_exit(false, "the emulation did not resume");
    // Captured when the menu asked for its key, before Tab took effect, so it still shows the root
    // although the menu is closed by now.
    const ScreenShot &shot = root_script->screen(0);
    require(golden_compare("menu_root", shot));
    /* What the golden file holds, said in words. */
    const int x0 = 25, y0 = 1, x1 = 53, y1 = 23;
    // In the PC character set (code page 437) 201, 187, 200 and 188 are the double-line corners:
    // top left, top right, bottom left and bottom right.
    if (shot.ch(x0, y0) != 201 || shot.ch(x1, y0) != 187 || shot.ch(x0, y1) != 200 || shot.ch(x1, y1) != 188)
        c64machine_exit(false, "the root's frame is not at (25,1)-(53,23)");
    // Row 24 is left out because it holds the help line, which is compared separately below.
    for (int y = 1; y <= 23; y++)
        for (int x = 0; x < 80; x++) {
            bool window = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            // Beside the window the shadow covers columns 54 and 55 and starts one row below the
            // frame's top edge, at row 2. These cells are excluded because their attribute differs
            // from the background.
            bool shadow = (x >= x1 + 1 && x <= x1 + 2 && y > y0) || (y == y1 + 1 && x >= x0 + 2);
            // In a text-mode attribute the high digit is the background and the low digit the
            // foreground, so 0x17 is light grey on blue.
            if (!window && !shadow && shot.attr(x, y) != 0x17)
                c64machine_exit(false, "background attribute at " + std::to_string(x) + "," + std::to_string(y));
        }
    // Counts the hotkey letters of the items that are not selected: 0x74 is red on light grey. The
    // loops stay inside the frame.
    int red = 0;
    for (int y = y0 + 1; y < y1; y++)
        for (int x = x0 + 1; x < x1; x++)
            red += shot.attr(x, y) == 0x74;
    // The selected item is drawn on cyan, so its hotkey is 0x34 and is not in the count: 15 red
    // letters on grey plus the "A" at column 27, row 2 make 16 hotkeys.
    if (red != 15 || shot.attr(x0 + 2, y0 + 1) != 0x34 || shot.ch(x0 + 2, y0 + 1) != 'A')
        c64machine_exit(false, "hotkeys: " + std::to_string(red) + " in red on grey");
    // The help line belongs to the selected item, so this text also confirms that the root opens
    // on its first item.
    if (row(shot, 24) != "Insert virtual disks, tapes or cartridges in the emulated machine")
        c64machine_exit(false, "help line: " + row(shot, 24));
    // Reached only when every check above passed; the word given here is what the parent looks for
    // after "child ok:".
    c64machine_exit(true, "root");
}

[[noreturn]] void child_RootAfterAResetAndEscThenTabResumes(const std::string &roms)
{
    // The poll and the deadline have to be set up between the start and the run, because
    // c64machine_run does not come back.
    start(roms);
    // The first call comes after one emulated second and the next a tenth of a second later, so
    // Esc is typed at 1.0 s and the result checked at 1.1 s.
    c64machine_poll(PAL_SECOND, PAL_SECOND / 10, root_poll, nullptr);
    // Ends the child if the menu hangs the machine or the second poll never comes; otherwise the
    // test would wait for ever.
    c64machine_deadline(3 * PAL_SECOND, "menu");
    c64machine_run();
}

TEST_F(MenuTest, RootAfterAResetAndEscThenTabResumes)
{
    // EXPECT_EXIT runs the call in a forked process and matches what it wrote to stderr. Asking
    // for the word as well as for status 0 tells a finished check from some other exit with status
    // 0.
    EXPECT_EXIT(child_RootAfterAResetAndEscThenTabResumes(roms), ::testing::ExitedWithCode(0), "child ok: root");
}

/* Keys that leave the root, and Alt with a letter as the first key. */
[[noreturn]] void child_KeysThatLeaveTheRootAndAltFirstKeys(const std::string &roms)
{
    start(roms);
    // Each key gets a menu visit and a one-key script of its own. A key that did not close the
    // root would make the menu ask for a second key, which the script does not have, and the child
    // would fail.
    for (const ScriptKey &key : {keys::esc, keys::left, keys::tab}) {
        KeyScript script({key});
        run_menu(script);
    }
    {
        /* Alt+Z: no root item has Z; the root waits on its first item. */
        KeyScript script({keys::esc});
        // The first key is handled before any read, so screen 0 already shows what it did.
        // Equality with the golden root, attributes included, also shows that the three visits
        // above left the first item selected.
        run_menu(script, 'Z');
        require(golden_compare("menu_root", script.screen(0)));
    }
    {
        /* Alt+Q: the root and at once "Quit", left with Esc twice. */
        KeyScript script({keys::esc, keys::esc});
        // Screen 0 has the Quit submenu open, the first Esc goes back to the root (screen 1), and
        // the second Esc leaves it.
        run_menu(script, 'Q');
        if (script.screen(0).row(30, 11, 20) != " Not really!        " ||
            script.screen(0).row(30, 12, 20) != " Yes, exit emulator ")
            c64machine_exit(false, "Quit not open:\n" + screen_dump(script.screen(0)));
        // After a submenu is left, the root keeps its highlight on the item that opened it, here
        // at column 27, row 20.
        if (script.screen(1).row(27, 20, 4) != "Quit" || !highlighted(script.screen(1), "Quit"))
            c64machine_exit(false, "the root not under Quit:\n" + screen_dump(script.screen(1)));
    }
    c64machine_exit(true, "keys");
}

TEST_F(MenuTest, KeysThatLeaveTheRootAndAltFirstKeys)
{
    EXPECT_EXIT(child_KeysThatLeaveTheRootAndAltFirstKeys(roms), ::testing::ExitedWithCode(0), "child ok: keys");
}

/* ---- golden submenus at the factory settings ---- */

struct submenu_case_t {
    const char *golden; /* file name */
    char hotkey;        /* the root item */
    // Its length is also the index of the screen compared: with two keys that is screen 2, and
    // with an empty path screen 0, the submenu the root key opened.
    std::vector<ScriptKey> path; /* more keys to the screen compared */
    // A case needs its own list when Tab alone is not enough: the about box, for example, is
    // closed with a space before Tab leaves the menu.
    std::vector<ScriptKey> rest = {keys::tab}; /* the keys that leave it */
};

class MenuGoldenTest : public FreeRomsTestWithParam<submenu_case_t> {};

[[noreturn]] void child_golden(const std::string &roms, const submenu_case_t &c)
{
    start(roms);
    // Both parts go into one script because the menu has to be left before the recorded screens
    // can be compared. For menu_disk_type the keys are b, t and Tab, three reads, and screen 2 is
    // the one shown while Tab is awaited.
    KeyScript script(c.path + c.rest);
    // The hotkey is passed as the first key and is not part of the script, so it takes no screen
    // number.
    run_menu(script, c.hotkey);
    require(golden_compare(c.golden, script.screen((int)c.path.size())));
    c64machine_exit(true, c.golden);
}

TEST_P(MenuGoldenTest, FactorySettings)
{
    const submenu_case_t &c = GetParam();
    // Only the common "child ok" is matched, because the word after it is the case's own golden
    // name.
    EXPECT_EXIT(child_golden(roms, c), ::testing::ExitedWithCode(0), "child ok");
}

// The golden name is the name of the file and, through the lambda at the end, of the test case
// too, so it has to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuGoldenTest,
    ::testing::Values(submenu_case_t{"menu_datasette_control", 'E', {}},
                      submenu_case_t{"menu_video", 'V', {}},
                      submenu_case_t{"menu_vga_resolution", 'V', {keys::ch('v')}},
                      submenu_case_t{"menu_refresh", 'V', {keys::ch('r')}},
                      submenu_case_t{"menu_color_set", 'V', {keys::ch('p')}},
                      submenu_case_t{"menu_datasette_settings", 'T', {}},
                      submenu_case_t{"menu_datasette_delay", 'T', {keys::ch('d')}},
                      submenu_case_t{"menu_datasette_zero", 'T', {keys::ch('z')}},
                      submenu_case_t{"menu_firmware", 'W', {}},
                      submenu_case_t{"menu_other", 'O', {}},
                      submenu_case_t{"menu_speed_limit", 'O', {keys::ch('s')}},
                      submenu_case_t{"menu_io_extensions", 'O', {keys::ch('i')}},
                      submenu_case_t{"menu_configuration", 'C', {}},
                      submenu_case_t{"menu_reset", 'R', {}},
                      submenu_case_t{"menu_quit", 'Q', {}},
                      submenu_case_t{"menu_info", 'I', {}},
                      submenu_case_t{"menu_about", 'I', {keys::ch('c')}, {keys::space, keys::tab}},
                      submenu_case_t{"menu_attach", 'A', {}},
                      submenu_case_t{"menu_blank_disk", 'A', {keys::ch('b')}},
                      submenu_case_t{"menu_disk_type", 'A', {keys::ch('b'), keys::ch('t')}},
                      submenu_case_t{"menu_fliplist", 'A', {keys::ch('f')}},
                      submenu_case_t{"menu_cartridge", 'A', {keys::ch('c')}},
                      submenu_case_t{"menu_detach", 'D', {}},
                      submenu_case_t{"menu_freeze", 'F', {}},
                      submenu_case_t{"menu_write_snapshot", 'F', {keys::ch('w')}},
                      submenu_case_t{"menu_drive_settings", 'K', {}},
                      submenu_case_t{"menu_drive8_model", 'K', {keys::ch('8')}},
                      submenu_case_t{"menu_sound", 'S', {}},
                      submenu_case_t{"menu_joystick", 'J', {}},
                      submenu_case_t{"menu_joystick_port2", 'J', {keys::ch('2')}},
                      submenu_case_t{"menu_keyset_a", 'J', {keys::ch('a')}},
                      submenu_case_t{"menu_peripheral", 'O', {keys::ch('p')}},
                      submenu_case_t{"menu_fsdevice8", 'O', {keys::ch('p'), keys::ch('8')}},
                      submenu_case_t{"menu_printers", 'O', {keys::ch('r')}},
                      submenu_case_t{"menu_printer4", 'O', {keys::ch('r'), keys::ch('4')}},
                      submenu_case_t{"menu_reu", 'O', {keys::ch('i'), keys::ch('r')}}),
    [](const ::testing::TestParamInfo<submenu_case_t> &info) { return std::string(info.param.golden); });

/* ---- values after changes ---- */

[[noreturn]] void child_CustomSpeedIsClampedAndEscChangesNothing(const std::string &roms)
{
    start(roms);
    // One value above the range, one below it and one inside: 5000 is cut to 1000, -5 is raised to
    // 0 and 42 is kept. The last one stays in force for the Esc check that follows.
    struct { const char *typed; const char *speed; } cases[] = {{"5000", "1000"}, {"-5", "0"}, {"42", "42"}};
    for (const auto &c : cases) {
        // "s" opens the speed submenu and "c" its entry for a custom value; the number and Enter
        // go to the input field, and Tab then leaves the menu.
        KeyScript script(keys::typed("sc") + keys::typed(c.typed) + keys::enter + keys::tab);
        run_menu(script, 'O');
        expect_equal(std::string("Speed after ") + c.typed, int_setting("Speed"), c.speed);
    }
    {
        // The 9 is typed into the field but not confirmed, so Esc has to drop it and keep the 42
        // set by the last case of the loop.
        KeyScript script(keys::typed("sc9") + keys::esc + keys::tab);
        run_menu(script, 'O');
        expect_equal("Speed after Esc", int_setting("Speed"), "42");
        // The last screen is the one at which Tab was awaited, after Esc had closed the field, so
        // the item is in view with its value text.
        expect_equal("value", item_value(script.last_screen(), "Speed Limit:"), "42%");
    }
    // Zero stands for no limit, and the item then shows a word instead of "0%".
    resources_set_value("Speed", 0);
    KeyScript script({keys::tab});
    run_menu(script, 'O');
    expect_equal("no limit", item_value(script.last_screen(), "Speed Limit:"), "None");
    c64machine_exit(true, "speed");
}

TEST_F(MenuTest, CustomSpeedIsClampedAndEscChangesNothing)
{
    EXPECT_EXIT(child_CustomSpeedIsClampedAndEscChangesNothing(roms), ::testing::ExitedWithCode(0), "child ok: speed");
}

/* Items that cycle a setting: the setting and the value text after each
   activation. */
struct cycle_case_t {
    const char *name;
    // root_key opens the submenu as the first key; item_key is typed once for each step.
    char root_key, item_key;
    // item_value returns everything after this text, so a label cut short would leave part of
    // itself in the value.
    const char *label;   /* the item's label up to its value */
    const char *setting; /* an integer setting */
    int start;
    // One pair for each activation, in order. The list must not be empty, because the last pair is
    // read without a check.
    std::vector<std::pair<std::string, std::string>> steps; /* setting, value text */
};

class MenuCycleTest : public FreeRomsTestWithParam<cycle_case_t> {};

[[noreturn]] void child_cycle(const std::string &roms, const cycle_case_t &c)
{
    start(roms);
    // Set before the menu opens, so that the cycle begins at a known value whatever the factory
    // setting is.
    resources_set_value(c.setting, c.start);
    std::vector<ScriptKey> script_keys;
    // The same hotkey can be repeated because activating such an item changes its value and leaves
    // the submenu open.
    for (size_t i = 0; i < c.steps.size(); i++)
        script_keys.push_back(keys::ch(c.item_key));
    script_keys.push_back(keys::tab);
    KeyScript script(script_keys);
    run_menu(script, c.root_key);
    // Three steps and Tab make four reads: screen 0 still has the starting value and is not
    // compared, screens 1 to 3 follow the activations.
    for (size_t i = 0; i < c.steps.size(); i++) {
        /* The screen at the read after activation i. */
        const ScreenShot &shot = script.screen((int)i + 1);
        expect_equal(std::string(c.label) + " shown after step " + std::to_string(i + 1),
                     item_value(shot, c.label), c.steps[i].second);
    }
    // Settings are read only after the menu has closed, so just the last one can be compared here;
    // the steps before it are seen through their value texts.
    expect_equal(c.setting, int_setting(c.setting), c.steps.back().first);
    c64machine_exit(true, c.name);
}

TEST_P(MenuCycleTest, EachActivationGoesToTheNextValue)
{
    const cycle_case_t &c = GetParam();
    EXPECT_EXIT(child_cycle(roms, c), ::testing::ExitedWithCode(0), "child ok");
}

// Each list goes once round and ends at its starting value, for example 0, 1, 2, 0 for the status
// bar, so the step from the last value back to the first is covered too.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuCycleTest,
    ::testing::Values(
        cycle_case_t{"Statusbar", 'O', 'b', "Show Statusbar:", "ShowStatusbar", 0,
                     {{"1", "On"}, {"2", "Auto"}, {"0", "Off"}}},
        cycle_case_t{"VideoStandard", 'V', 'i', "Video Standard:", "MachineVideoStandard", -1,
                     {{"-2", "NTSC-M"}, {"-3", "old NTSC-M"}, {"-1", "PAL-G"}}},
        cycle_case_t{"PalMode", 'V', 'm', "PAL Mode:", "PALMode", 0,
                     {{"1", "Y/C cable (sharp)"}, {"2", "Composite (blurry)"}, {"0", "Fast PAL"}}},
        cycle_case_t{"CyclonSampling", 'S', 'a', "Cyclon sampling method:", "SidCyclonSampling", 0,
                     {{"1", "interpolate"}, {"2", "resample"}, {"0", "fast"}}}),
    [](const ::testing::TestParamInfo<cycle_case_t> &info) { return std::string(info.param.name); });

[[noreturn]] void child_RadioItemsSetTheirSettingAndBecomeTheDefault(const std::string &roms)
{
    start(roms);
    {
        /* VGA mode 3, then the submenu opens on it. */
        KeyScript script(keys::typed("v3v") + keys::tab);
        // "v" opens the resolutions, "3" chooses one and returns, and the second "v" opens them
        // again. Screen 2 is therefore the video menu with the new value, and screen 3 the
        // reopened list.
        run_menu(script, 'V');
        expect_equal("VGAMode", int_setting("VGAMode"), "3");
        expect_equal("value", item_value(script.screen(2), "VGA Resolution:"), "376x282  8Bit");
        // Both items are looked at, so that the highlight is known to have moved and not merely to
        // be on mode 3 as well.
        if (!highlighted(script.screen(3), "Mode  3:") || highlighted(script.screen(3), "Mode  0:"))
            c64machine_exit(false, "mode 3 is not the default:\n" + screen_dump(script.screen(3)));
    }
    // Two choices in one visit: screen 2 comes after "r4" and screen 4 after "r4ra".
    KeyScript script(keys::typed("r4") + keys::typed("ra") + keys::tab);
    run_menu(script, 'V');
    expect_equal("1/4", item_value(script.screen(2), "Refresh Rate:"), "1/4");
    // The menu is closed by now, so this is the second choice, with 0 for automatic. That 1/4 was
    // chosen before it shows only in the value text on screen 2.
    expect_equal("RefreshRate", int_setting("RefreshRate"), "0");
    expect_equal("Auto", item_value(script.screen(4), "Refresh Rate:"), "Auto");
    c64machine_exit(true, "radio");
}

TEST_F(MenuTest, RadioItemsSetTheirSettingAndBecomeTheDefault)
{
    EXPECT_EXIT(child_RadioItemsSetTheirSettingAndBecomeTheDefault(roms), ::testing::ExitedWithCode(0), "child ok: radio");
}

[[noreturn]] void child_SettingChangedOutsideTheMenuShowsAtTheNextOpening(const std::string &roms)
{
    start(roms);
    {
        KeyScript script({keys::tab});
        run_menu(script, 'O');
        // Opens the menu once before the change, so that the later check is about a menu that has
        // already shown the old value.
        expect_equal("factory", item_value(script.screen(0), "Use Keyboard LEDs:"), "On");
    }
    resources_set_value("UseLeds", 0);
    resources_set_value("Speed", 50);
    // Done while no menu is open; both new values then have to be on screen 0, before any key is
    // read.
    ui_refresh_menu_values();
    KeyScript script({keys::tab});
    run_menu(script, 'O');
    expect_equal("changed", item_value(script.screen(0), "Use Keyboard LEDs:"), "Off");
    expect_equal("speed", item_value(script.screen(0), "Speed Limit:"), "50%");
    c64machine_exit(true, "outside");
}

TEST_F(MenuTest, SettingChangedOutsideTheMenuShowsAtTheNextOpening)
{
    EXPECT_EXIT(child_SettingChangedOutsideTheMenuShowsAtTheNextOpening(roms), ::testing::ExitedWithCode(0), "child ok: outside");
}

/* ---- actions ---- */

[[noreturn]] void child_config(const std::string &roms)
{
    start(roms);
    // 77 differs from the factory speed of 100, so the three steps below can be told apart: it is
    // written to the file, replaced by 100, and comes back on loading.
    resources_set_value("Speed", 77);
    {
        // "w" writes the file and puts up a message, which is screen 1; the space closes the
        // message and Tab leaves the menu.
        KeyScript script({keys::ch('w'), keys::space, keys::tab});
        run_menu(script, 'C');
        expect_shown("write", script.screen(1), "Settings saved successfully.");
    }
    // The relative name works because the start made the child's own folder the current directory.
    std::ifstream f("zemurc");
    std::stringstream text;
    text << f.rdbuf();
    if (text.str().find("Speed=77") == std::string::npos)
        c64machine_exit(false, "zemurc:\n" + text.str());
    {
        KeyScript script({keys::ch('f'), keys::space, keys::tab});
        run_menu(script, 'C');
        expect_shown("defaults", script.screen(1), "Default settings restored.");
        expect_equal("Speed after the defaults", int_setting("Speed"), "100");
    }
    {
        // After the message is closed, "o" brings up the other settings within the same visit, so
        // screen 3 shows the loaded speed before the menu has been left.
        KeyScript script({keys::ch('l'), keys::space, keys::ch('o'), keys::tab});
        run_menu(script, 'C');
        expect_shown("load", script.screen(1), "Settings loaded successfully.");
        expect_equal("Speed after loading", int_setting("Speed"), "77");
        expect_equal("value after loading", item_value(script.screen(3), "Speed Limit:"), "77%");
    }
    c64machine_exit(true, "config");
}

TEST_F(MenuTest, ConfigurationCommands)
{
    EXPECT_EXIT(child_config(roms), ::testing::ExitedWithCode(0), "child ok: config");
}

/* The ROM loaders and ROM sets go through the file selector, which lists
   the working directory: the files are made there. */
[[noreturn]] void child_roms(const std::string &roms)
{
    start(roms);
    // Kept to show that a refused file leaves the ROM in memory as it was.
    BYTE before = c64_kernal_rom[0];
    {
        // One byte less than the 8192 bytes of a Kernal, the nearest length that has to be
        // refused. Its filler byte 0x5A would show up at the start of the ROM if it were copied.
        std::ofstream("short.rom", std::ios::binary) << std::string(8191, '\x5a');
        /* Load new Kernal ROM..., then short.rom typed ahead in the selector. */
        KeyScript script(keys::ch('k') + keys::typed("short") + keys::enter + keys::space + keys::tab);
        run_menu(script, 'W');
        // One key for the item, five letters and Enter make seven, so screen 7 is the message that
        // the space then closes.
        const ScreenShot &shot = script.screen(7);
        expect_shown("short file", shot, "Could not load ROM file '");
        expect_shown("short file", shot, "short.rom'");
        if (c64_kernal_rom[0] != before)
            c64machine_exit(false, "the short file changed the Kernal");
    }
    {
        // With "tail" the file has 8196 bytes: a file that is too long is accepted, unlike a short
        // one. No message appears, so the script has no space after Enter.
        std::ofstream("long.rom", std::ios::binary) << std::string(8192, '\x42') << "tail";
        KeyScript script(keys::ch('k') + keys::typed("long") + keys::enter + keys::tab);
        run_menu(script, 'W');
        if (c64_kernal_rom[0] != 0x42 || string_setting("KernalName").find("long.rom") == std::string::npos)
            c64machine_exit(false, "the long file did not load: " + string_setting("KernalName"));
    }
    {
        /* A drive ROM shorter than its 16 KB is refused; a whole one loads. */
        KeyScript script(keys::ch('4') + keys::typed("long") + keys::enter + keys::space + keys::tab);
        // Uses long.rom from the block above: enough for a Kernal, but its 8196 bytes are fewer
        // than the 16384 needed here. One item key, four letters and Enter make six, hence screen
        // 6.
        run_menu(script, 'W');
        expect_shown("drive ROM", script.screen(6), "Could not load ROM file '");
        std::ofstream("d1541.rom", std::ios::binary) << std::string(16384, '\x55');
        KeyScript whole(keys::ch('4') + keys::typed("d1541") + keys::enter + keys::tab);
        run_menu(whole, 'W');
        if (string_setting("DosName1541").find("d1541.rom") == std::string::npos)
            c64machine_exit(false, "the 1541 ROM did not load: " + string_setting("DosName1541"));
    }
    {
        /* The IEEE-488 family's rows: a 16 KB 2031 and 1001 ROM each. */
        const struct {
            int hotkey;
            const char *file;
            const char *setting;
        } ieee[] = {{'2', "d2031", "DosName2031"}, {'1', "d1001", "DosName1001"}};
        for (const auto &rom : ieee) {
            std::ofstream(std::string(rom.file) + ".rom", std::ios::binary) << std::string(16384, '\x33');
            KeyScript script(keys::ch(rom.hotkey) + keys::typed(rom.file) + keys::enter + keys::tab);
            run_menu(script, 'W');
            // Only the end of the name is looked for, because the setting may hold the folder as
            // well.
            if (string_setting(rom.setting).find(std::string(rom.file) + ".rom") == std::string::npos)
                c64machine_exit(false, std::string(rom.setting) + " did not load: " + string_setting(rom.setting));
        }
    }
    {
        KeyScript script({keys::ch('d'), keys::space, keys::tab});
        run_menu(script, 'W');
        // None of the files made above is called default.zrs, so the request ends in a message at
        // screen 1 instead of loading a set.
        expect_shown("default set", script.screen(1), "Could not load ROM set 'default.zrs'");
    }
    c64machine_exit(true, "roms");
}

TEST_F(MenuTest, RomFilesAndRomSets)
{
    EXPECT_EXIT(child_roms(roms), ::testing::ExitedWithCode(0), "child ok: roms");
}

[[noreturn]] void child_chdir(const std::string &roms)
{
    start(roms);
    // The returned string belongs to the caller. This one is needed until the last comparison and
    // is kept until the child exits.
    char *before = ioutil_current_dir();
    {
        KeyScript script(keys::ch('c') + keys::typed("no-such-dir") + keys::enter + keys::space + keys::tab);
        run_menu(script, 'O');
        // One item key, eleven letters of the name and Enter make 13 keys, so the message is on
        // screen 13.
        expect_shown("missing", script.screen(13), "Invalid directory.");
        char *now = ioutil_current_dir();
        expect_equal("directory after a refusal", now, before);
        free(now);
    }
    if (ioutil_mkdir("sub", 0755) < 0)
        c64machine_exit(false, "mkdir");
    // The blanks around the name have to be dropped: "  sub " enters the folder "sub". Success
    // shows no message, so Tab follows Enter directly.
    KeyScript script(keys::ch('c') + keys::typed("  sub ") + keys::enter + keys::tab);
    run_menu(script, 'O');
    char *now = ioutil_current_dir();
    expect_equal("directory", now, std::string(before) + "/sub");
    c64machine_exit(true, "chdir");
}

TEST_F(MenuTest, WorkingDirectory)
{
    EXPECT_EXIT(child_chdir(roms), ::testing::ExitedWithCode(0), "child ok: chdir");
}

/* The licence viewer scrolls to the end of COPYING. */
[[noreturn]] void child_license(const std::string &roms)
{
    start(roms);
    std::vector<ScriptKey> k = {keys::ch('l')};
    // Fifty pages down; if the end is reached sooner, the remaining presses must leave the last
    // page in view.
    for (int i = 0; i < 50; i++)
        k.push_back(keys::pgdn);
    k.push_back(keys::esc);
    k.push_back(keys::ch('n'));
    k.push_back(keys::esc);
    k.push_back(keys::tab);
    KeyScript script(k);
    run_menu(script, 'I');
    expect_shown("licence start", script.screen(1), "GNU GENERAL PUBLIC LICENSE");
    // "l" and the 50 page keys make 51 keys, so this is the screen on which Esc is awaited.
    expect_shown("licence end", script.screen(51), "<https://www.gnu.org/licenses/why-not-lgpl.html>.");
    // Esc closes the first text and "n" opens the next, which makes 53 keys so far.
    expect_shown("no warranty", script.screen(53), "15. Disclaimer of Warranty.");
    c64machine_exit(true, "license");
}

TEST_F(MenuTest, LicenceViewerScrollsToTheEnd)
{
    EXPECT_EXIT(child_license(roms), ::testing::ExitedWithCode(0), "child ok: license");
}

/* ---- palettes ---- */

/* The canvas's colours as "RRGGBB" texts. */
std::string canvas_colours(void)
{
    std::string out;
    // Looked up at each call, so the result is the palette in use at that moment, even after the
    // canvas has been given another one.
    const palette_t *p = vicii.raster.canvas->palette;
    // Six hexadecimal digits, a blank and the closing zero fill the eight bytes exactly; red 255,
    // green 0 and blue 128 give "FF0080 ".
    char buffer[8];
    for (unsigned int i = 0; i < p->num_entries; i++) {
        snprintf(buffer, sizeof buffer, "%02X%02X%02X ", p->entries[i].red, p->entries[i].green, p->entries[i].blue);
        out += buffer;
    }
    return out;
}

[[noreturn]] void child_palette(const std::string &roms)
{
    start(roms);
    // Taken before any change, as the reference for both blocks below.
    const std::string computed = canvas_colours();
    {
        /* "Use external Palette": a plain switch, no box, and the emulation
           resumes. */
        KeyScript script(keys::repeat(keys::down, 3) + keys::enter);
        run_menu(script, 'V');
        // Three steps down and Enter are four keys. A fifth read would mean that a message or the
        // menu itself was still waiting.
        if (script.reads() != 4)
            c64machine_exit(false, "the toggle waited for a key");
        expect_equal("VICIIExternalPalette", int_setting("VICIIExternalPalette"), "1");
        expect_equal("VICIIPaletteFile", string_setting("VICIIPaletteFile"), "default");
        /* The installed file holds the computed palette. */
        expect_equal("colours of default.zpl", canvas_colours(), computed);
    }
    {
        /* C64_S: no c64s.zpl on the path. */
        KeyScript script({keys::ch('p'), keys::ch('s'), keys::space});
        // The space closes the message and also ends the visit, so the script needs no Tab.
        run_menu(script, 'V');
        expect_shown("c64s", script.screen(2), "Invalid palette file");
        // The refused choice must change neither the name nor the colours; both still come from
        // the block above.
        expect_equal("VICIIPaletteFile after the refusal", string_setting("VICIIPaletteFile"), "default");
        expect_equal("colours after the refusal", canvas_colours(), computed);
    }
    {
        KeyScript script({keys::tab});
        run_menu(script, 'V');
        // A new visit shows what the settings are after the refusal: the default palette, with the
        // external one still switched on.
        expect_equal("value", item_value(script.screen(0), "Color Palette:"), "Default");
        expect_equal("toggle", item_value(script.screen(0), "Use external Palette"), "On");
    }
    c64machine_exit(true, "palette");
}

TEST_F(MenuTest, ExternalPaletteAndARefusedPaletteFile)
{
    EXPECT_EXIT(child_palette(roms), ::testing::ExitedWithCode(0), "child ok: palette");
}

/* ---- the running machine: monitor, resets, quit ---- */

void monitor_body(void)
{
    // These keys are read by the monitor, not by the menu: "r" with Return prints the registers,
    // "x" with Return resumes the emulation.
    KeyScript script(keys::typed("r\rx\r"));
    run_menu(script, 'M');
    // Screen 2 comes after "r" and Return, so the register lines are on it and "x" has not been
    // typed yet.
    const ScreenShot &shot = script.screen(2);
    if (shot.rows != 43)
        c64machine_exit(false, "the monitor's screen has " + std::to_string(shot.rows) + " rows");
    expect_shown("registers", shot, "  ADDR AC XR YR SP 00 01 NV-BDIZC");
    // The monitor changes the text mode, so the return to graphics is checked here besides the
    // text screen and the keyboard handler.
    if (textscreen_is_shown() || !host_video_in_graphics() || keyboard_get_vector() != kbdint_handler)
        c64machine_exit(false, "the emulation did not resume after the monitor");
    c64machine_exit(true, "monitor");
}

TEST_F(MenuTest, MonitorEntersAndXResumes)
{
    EXPECT_EXIT(run_in_trap(roms, monitor_body), ::testing::ExitedWithCode(0), "child ok: monitor");
}

// Returns 0 to be called again while BASIC has not printed its prompt. If it never does, the
// deadline set by run_in_trap ends the child.
int after_reset_poll(void *data)
{
    if (c64machine_screen_text().find("READY.") == std::string::npos)
        return 0;
    c64machine_exit(true, "reset");
}

// Unlike the other bodies this one returns when its checks pass, because the machine has to go on
// running to show that it boots after the reset; the poll set at the end then finishes the child.
// The hard reset has to come before the drive reset, as the last visit checks which of the two the
// menu remembers.
void reset_body(void)
{
    // A mark in RAM that the hard reset has to wipe out.
    c64_ram[0xC000] = 0x5A;
    {
        // One key is enough: choosing the reset also closes the menu.
        KeyScript script({keys::ch('h')});
        run_menu(script, 'R');
        if (c64_ram[0xC000] == 0x5A)
            c64machine_exit(false, "the hard reset kept the memory");
    }
    {
        /* A drive's reset resumes but does not become the default. */
        KeyScript script({keys::ch('8')});
        run_menu(script, 'R');
    }
    // Tab changes nothing; this visit is only for seeing which item is highlighted on opening.
    KeyScript script({keys::tab});
    run_menu(script, 'R');
    if (!highlighted(script.screen(0), "Do a Hard Reset") || highlighted(script.screen(0), "Reset drive #8"))
        c64machine_exit(false, "default:\n" + screen_dump(script.screen(0)));
    /* The machine boots again. */
    c64machine_poll(maincpu_clk + PAL_SECOND / 10, PAL_SECOND / 10, after_reset_poll, nullptr);
}

TEST_F(MenuTest, HardResetResumesAndDriveResetIsNoDefault)
{
    EXPECT_EXIT(run_in_trap(roms, reset_body), ::testing::ExitedWithCode(0), "child ok: reset");
}

void quit_body(void)
{
    /* The exit handler the program's start-up registers. */
    atexit(host_exit_handler);
    /* Quit detaches every disk: drive 8's image is logged as detached. */
    if (vdrive_internal_create_format_image("quit.d64", "QUIT,01", 1541) < 0 || attach_disk(8, "quit.d64") < 0)
        c64machine_exit(false, "quit.d64");
    // "y" confirms, and the process is expected to end inside run_menu.
    KeyScript script({keys::ch('y')});
    run_menu(script, 'Q');
    // Reached only if Quit came back, which is a failure.
    c64machine_exit(false, "still running after Quit");
}

TEST_F(MenuTest, QuitEndsWithStatusZeroAfterTheExitHandlers)
{
    // Made in the parent, so that the folder and the log in it are still there after the child has
    // ended.
    TestTempDir folder;
    // The child ends within the menu's Quit and never reports success itself, so the exit status
    // and the log lines below are the evidence.
    EXPECT_EXIT(run_in_trap(roms, quit_body, folder.path()), ::testing::ExitedWithCode(0), "");
    std::string log = TestTempDir::read(folder.file("zemu.log"));
    EXPECT_NE(log.find("\nExiting..."), std::string::npos) << log;
    size_t detached = log.find("disk image detached: quit.d64.");
    // find gives npos, the largest size_t, for a missing line, so presence is checked on its own
    // before the order.
    EXPECT_NE(detached, std::string::npos) << log;
    EXPECT_LT(detached, log.find("\nExiting...")) << log;
}

/* ---- the datasette's buttons ---- */

[[noreturn]] void child_DatasetteButtonsResume(const std::string &roms)
{
    start(roms);
    // A tape is attached first so that the buttons have one to act on.
    if (tap_create("deck.tap") < 0 || tape_image_attach(1, "deck.tap") < 0)
        c64machine_exit(false, "deck.tap");
    // The key and the control value expected after it. The two keys that lead to 0 each follow one
    // with a value other than 0 (2 before "t", 4 before "e"), so that their effect can be seen.
    struct { char key; int control; } buttons[] = {{'s', 1}, {'f', 2}, {'t', 0}, {'r', 3}, {'c', 4}, {'e', 0}};
    for (const auto &b : buttons) {
        // No Tab follows: a button closes the menu by itself, and a further read would fail the
        // child.
        KeyScript script({keys::ch(b.key)});
        run_menu(script, 'E');
        if (textscreen_is_shown() || keyboard_get_vector() != kbdint_handler)
            c64machine_exit(false, std::string("button ") + b.key + " did not resume");
        expect_equal(std::string("control after ") + b.key, std::to_string(ui_status.tape_control),
                     std::to_string(b.control));
    }
    // Any value other than 0 would do; it makes the return to zero visible.
    ui_status.tape_counter = 123;
    KeyScript script({keys::ch('o')});
    run_menu(script, 'E');
    expect_equal("counter", std::to_string(ui_status.tape_counter), "0");
    c64machine_exit(true, "datasette");
}

TEST_F(MenuTest, DatasetteButtonsResume)
{
    EXPECT_EXIT(child_DatasetteButtonsResume(roms), ::testing::ExitedWithCode(0), "child ok: datasette");
}

/* ---- the file selector's routes ---- */

[[noreturn]] void child_FileSelectorRoutes(const std::string &roms)
{
    start(roms);
    // Copies the path into a string and frees the buffer that ioutil_current_dir allocated.
    const std::string dir = [] {
        char *d = ioutil_current_dir();
        std::string out = d;
        free(d);
        return out;
    }();
    {
        /* "_Save ROM set" writes the set, "C_ustom ROM set" loads it. */
        KeyScript script(keys::ch('s') + keys::typed(" mine.zrs ") + keys::enter + keys::tab);
        run_menu(script, 'W');
        std::ifstream f("mine.zrs");
        std::stringstream text;
        text << f.rdbuf();
        // Looks for one setting name only, enough to show that the set was written under the
        // trimmed name "mine.zrs".
        if (text.str().find("KernalName") == std::string::npos)
            c64machine_exit(false, "mine.zrs:\n" + text.str());
    }
    // The name that was in force when the set was written, and so the one that loading has to
    // bring back.
    const std::string kernal = string_setting("KernalName");
    {
        std::ofstream("kernal.rom", std::ios::binary) << std::string(8192, '\x42');
        // Moves the setting away from the saved name; without this the load below could do nothing
        // and still pass.
        resources_set_value("KernalName", (dir + "/kernal.rom").c_str());
        KeyScript script(keys::ch('u') + keys::typed("mine") + keys::enter + keys::tab);
        run_menu(script, 'W');
        expect_equal("KernalName after the custom set", string_setting("KernalName"), kernal);
    }
    {
        /* "C_ustom" palette: the chosen file becomes "VICIIPaletteFile". */
        std::ifstream in(std::string(ZEMU_BINARY_DIR) + "/C64/default.zpl", std::ios::binary);
        std::ofstream("mine.zpl", std::ios::binary) << in.rdbuf();
        // "p" and "u" lead to the selector, and the letters of "mine" and Enter go to it. As with
        // the palette switch, the emulation resumes at once and no Tab is needed.
        KeyScript script(keys::typed("pu") + keys::typed("mine") + keys::enter);
        run_menu(script, 'V');
        // mine.zrs begins with the typed letters too, so this also shows that the palette file was
        // the one picked, stored with its full path.
        expect_equal("VICIIPaletteFile", string_setting("VICIIPaletteFile"), dir + "/mine.zpl");
    }
    c64machine_exit(true, "routes");
}

TEST_F(MenuTest, FileSelectorRoutes)
{
    EXPECT_EXIT(child_FileSelectorRoutes(roms), ::testing::ExitedWithCode(0), "child ok: routes");
}

} // namespace
