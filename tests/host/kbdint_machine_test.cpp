/* kbdint_machine_test.cpp - the keyboard path on the whole machine, started
 * as the program starts it with the free replacement ROMs: scancodes typed
 * into the booted machine reach BASIC (PRINT "HI" shows HI in the factory
 * positional keymap; in the symbolic keymap PC Shift+= and keypad + both
 * type '+'), an error box over the running machine waits for an injected
 * key and the machine then goes on, and Alt+F12 resets it at the frame
 * step. Each test runs in a child process (gtest death-test fork). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "app/main.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "host/joystick.h"
#include "host/kbdint.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/ui.h"
#include "host/vsync.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/attach.h"
#include "storage/fliplist.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/keyscript.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

const cycle_count_t PAL_SECOND = 985248;
const cycle_count_t KEY_HOLD = 40000; /* two frames down, two up */

/* The frame step's host chores, as frame timing runs them. */
int no_sound_flush(int speed)
{
    return 0;
}
void no_sound_speed(int speed) {}
void no_sound_warp(int warp) {}
void no_statusbar(float speed, float fps, int warp) {}
void frame_chores(int warp)
{
    kbdint_flush_commands();
    host_joystick_update();
    ui_leds_set_warp(warp);
    ui_leds_update();
}
const vsync_chores_t chores = {no_sound_flush, no_sound_speed, no_sound_warp, no_statusbar, frame_chores};

int keymap_index = 1; /* the factory value: the positional keymap */
std::vector<std::string> start_args; /* the command line */

void start_machine(const std::string &roms)
{
    /* The keymaps come from the build's system-file folder. */
    std::string dirs = roms + ";" + ZEMU_BINARY_DIR + "/C64";
    c64machine_start_with(dirs, {{"KeymapIndex", std::to_string(keymap_index)}}, start_args);
    vsync_set_chores(&chores);
}

/* One step of a scripted session: at its clock (from the start of the
   previous step) inject bytes, or run a check. */
struct step_t {
    cycle_count_t delay;          /* cycles after the previous step */
    std::vector<BYTE> bytes;      /* scancode bytes to inject */
    void (*check)(void);          /* or a check, run in a CPU trap */
};

std::vector<step_t> script;
size_t script_pos = 0;
alarm_t *script_alarm = nullptr;

void script_trap(WORD pc, void *data)
{
    script[script_pos - 1].check();
}

void script_step(cycle_count_t offset, void *data)
{
    alarm_unset(script_alarm);
    const step_t &s = script[script_pos++];
    if (s.check != nullptr)
        interrupt_maincpu_trigger_trap(script_trap, nullptr);
    else
        keyboard_inject(s.bytes.data(), (int)s.bytes.size());
    if (script_pos < script.size())
        alarm_set(script_alarm, maincpu_clk + script[script_pos].delay);
}

/* Adds a key press and its release. */
void add_key(BYTE make, bool extended = false)
{
    std::vector<BYTE> down, up;
    if (extended) {
        down.push_back(0xE0);
        up.push_back(0xE0);
    }
    down.push_back(make);
    up.push_back((BYTE)(make | 0x80));
    script.push_back({KEY_HOLD, down, nullptr});
    script.push_back({KEY_HOLD, up, nullptr});
}

/* Shift+2 is the C64's double quote in the symbolic keymap. */
void add_quote(void)
{
    script.push_back({KEY_HOLD, {0x2A}, nullptr});
    add_key(0x03);
    script.push_back({KEY_HOLD, {0xAA}, nullptr});
}

/* P R I N T space " H I " Return */
void add_print_hi(void)
{
    for (BYTE b : {0x19, 0x13, 0x17, 0x31, 0x14, 0x39})
        add_key(b);
    add_quote();
    add_key(0x23);
    add_key(0x17);
    add_quote();
    add_key(0x1C);
}

[[noreturn]] void run_script(const std::string &roms, cycle_count_t first)
{
    start_machine(roms);
    script_alarm = alarm_new(maincpu_alarm_context, "Script", script_step, nullptr);
    script[0].delay = first;
    /* The CPU loop resets first, which restarts the clock at 6. */
    alarm_set(script_alarm, first);
    maincpu_run();
}

void check_result(void)
{
    std::string text = c64machine_screen_text();
    bool ok = text.find("PRINT \"HI\"") != std::string::npos && text.find("\nHI  ") != std::string::npos;
    c64machine_exit(ok, ok ? "typed" : "screen:\n" + text);
}

/* ---- error box over the running machine ---- */

void check_error_box(void)
{
    KeyScript script({keys::space}); /* Space closes the box */
    cycle_count_t clk = maincpu_clk;
    ui_report_error("%s", "Drive 8: 50% of the disk unreadable");
    if (script.reads() != 1)
        c64machine_exit(false, "the box did not wait for one key");
    std::string error_row = script.screen(0).row(0, 12, 80);
    if (error_row.find("Drive 8: 50% of the disk unreadable") == std::string::npos)
        c64machine_exit(false, "box text row: " + error_row);
    if (maincpu_clk != clk)
        c64machine_exit(false, "the machine ran during the box");
    if (keyboard_get_vector() != kbdint_handler)
        c64machine_exit(false, "the keyboard is not given back");
}

/* ---- reset ---- */

void check_reset(void)
{
    std::string text = c64machine_screen_text();
    bool ok = text.find("PRINT") == std::string::npos && text.find("READY.") != std::string::npos;
    c64machine_exit(ok, ok ? "reset" : "screen after Alt+F12:\n" + text);
}

using KbdintMachine = FreeRomsTest;

} // namespace

TEST_F(KbdintMachine, TypedScancodesReachBasic)
{
    auto child = [&] {
        script.clear();
        add_print_hi();
        script.push_back({PAL_SECOND / 2, {}, check_result});
        run_script(roms, 3 * PAL_SECOND);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "child ok: typed");
}

TEST_F(KbdintMachine, ErrorBoxWaitsForAKeyAndTheMachineGoesOn)
{
    auto child = [&] {
        script.clear();
        script.push_back({0, {}, check_error_box});
        add_print_hi();
        script.push_back({PAL_SECOND / 2, {}, check_result});
        run_script(roms, 3 * PAL_SECOND);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "child ok: typed");
}

TEST_F(KbdintMachine, AltF12ResetsAtTheFrameStep)
{
    auto child = [&] {
        script.clear();
        add_print_hi();
        script.push_back({KEY_HOLD, {0x38}, nullptr});
        script.push_back({KEY_HOLD, {0x58}, nullptr});
        script.push_back({KEY_HOLD, {0xD8, 0xB8}, nullptr});
        script.push_back({3 * PAL_SECOND, {}, check_reset});
        run_script(roms, 3 * PAL_SECOND);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "child ok: reset");
}

namespace {

void check_plus(void)
{
    std::string text = c64machine_screen_text();
    bool ok = text.find("PRINT \"1+1+1\"") != std::string::npos && text.find("\n1+1+1  ") != std::string::npos;
    c64machine_exit(ok, ok ? "plus" : "screen:\n" + text);
}

/* A key typed with the left Shift held. */
void add_shifted(BYTE make)
{
    script.push_back({KEY_HOLD, {0x2A}, nullptr});
    add_key(make);
    script.push_back({KEY_HOLD, {0xAA}, nullptr});
}

} // namespace

/* The symbolic keymap: PRINT "1+1+1" with the quotes from Shift+', the
   first plus from Shift+= and the second from the keypad; BASIC echoes
   1+1+1, so both pluses reached it as '+'. */
TEST_F(KbdintMachine, SymbolicKeymapTypesPlusIntoBasic)
{
    auto child = [&] {
        script.clear();
        keymap_index = 0;
        for (BYTE b : {0x19, 0x13, 0x17, 0x31, 0x14, 0x39})
            add_key(b);
        add_shifted(0x28); /* " */
        add_key(0x02);
        add_shifted(0x0D); /* Shift+= */
        add_key(0x02);
        add_key(0x4E);     /* keypad + */
        add_key(0x02);
        add_shifted(0x28);
        add_key(0x1C);
        script.push_back({PAL_SECOND / 2, {}, check_plus});
        run_script(roms, 3 * PAL_SECOND);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "child ok: plus");
}

namespace {

/* ---- fliplist hot keys ---- */

std::string flip_a, flip_b; /* the list's two images */
LogCapture *flip_log = nullptr;

/* The list was read during option parsing: unit 8's ring holds its names,
   the last one current, and nothing is attached. From here on the log is
   collected. */
void check_read(void)
{
    bool ok = fliplist_current_name(8) != nullptr && fliplist_current_name(8) == flip_b
              && fliplist_next_name(8) == flip_a && fliplist_prev_name(8) == flip_a
              && attach_get_disk_name(8) == nullptr;
    if (!ok)
        c64machine_exit(false, "the list was not read at start-up");
    flip_log = new LogCapture;
}

/* Alt+F1 made the entry after the current one (the file's first name)
   current and attached it. */
void check_flipped(void)
{
    std::string log = flip_log->text();
    const char *name = attach_get_disk_name(8);
    if (name == nullptr || name != flip_a)
        c64machine_exit(false, "unit 8 holds " + std::string(name != nullptr ? name : "nothing"));
    if (log.find("VDrive: Unit 8: D64 disk image attached: " + flip_a + ".\n") == std::string::npos)
        c64machine_exit(false, "no attach line in the log:\n" + log);
}

/* Alt+F3 put the attached image in front of the current entry. */
void check_added(void)
{
    std::string log = flip_log->text();
    bool ok = fliplist_current_name(8) != nullptr && fliplist_current_name(8) == flip_a
              && fliplist_next_name(8) == flip_a && fliplist_prev_name(8) == flip_b
              && log.find("Adding `" + flip_a + "' to fliplist[8]\n") != std::string::npos;
    c64machine_exit(ok, ok ? "flipped and added" : "log:\n" + log);
}

/* Alt held over a function key. */
void add_alt_key(BYTE make)
{
    script.push_back({KEY_HOLD, {0x38}, nullptr});
    add_key(make);
    script.push_back({KEY_HOLD, {0xB8}, nullptr});
}

} // namespace

TEST_F(KbdintMachine, AltF1AndAltF3FlipAndAddTheImagesOfTheFliplistFile)
{
    TestTempDir dir;
    /* 683 blocks of zeros: the image layer knows a D64 by its size. */
    flip_a = dir.write("a.d64", std::string(174848, '\0'));
    flip_b = dir.write("b.d64", std::string(174848, '\0'));
    std::string list =
        dir.write("list.zfl", "# ZEMU fliplist file\n\nUNIT 8\n" + flip_a + "\n" + flip_b + "\n");
    auto child = [&] {
        script.clear();
        start_args = {"-flipname", list};
        script.push_back({0, {}, check_read});
        add_alt_key(0x3B); /* F1 */
        script.push_back({PAL_SECOND / 4, {}, check_flipped});
        add_alt_key(0x3D); /* F3 */
        script.push_back({PAL_SECOND / 4, {}, check_added});
        run_script(roms, PAL_SECOND);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "child ok: flipped and added");
}
