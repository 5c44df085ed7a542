/* monconsole_test.cpp - the monitor's console outside console mode, on the
 * whole machine without a display: the 43-line text screen, typed keys
 * echoed and edited, Ctrl+C stopping a listing, and what leaving gives
 * back (graphics mode, the program's keyboard handler, keys reaching the
 * C64's key matrix). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kbdint.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/video.h"
#include "machine/kbd.h"
#include "monitor/mon.h"
#include "monsession.h"
#include "support/c64machine.h"
#include "support/tempdir.h"

namespace {

/* Set-1 make codes of the keys the test types. */
BYTE make_code(char c)
{
    switch (c) {
    case 'p': return 0x19;
    case 'r': return 0x13;
    case 'i': return 0x17;
    case 'n': return 0x31;
    case 't': return 0x14;
    case ' ': return 0x39;
    case '1': return 0x02;
    case '2': return 0x03;
    case '3': return 0x04;
    case 'h': return 0x23;
    case 'e': return 0x12;
    case 'l': return 0x26;
    case 'x': return 0x2D;
    case '\b': return 0x0E;
    case '\r': return 0x1C;
    default: return 0;
    }
}

void type(const char *text)
{
    for (const char *p = text; *p; p++) {
        keyboard_inject_key(make_code(*p), 0, 1);
        keyboard_inject_key(make_code(*p), 0, 0);
    }
}

void ctrl_c(void)
{
    keyboard_inject_key(0x1D, 0, 1);
    keyboard_inject_key(0x2E, 0, 1);
    keyboard_inject_key(0x2E, 0, 0);
    keyboard_inject_key(0x1D, 0, 0);
}

int stage = 0;
std::vector<std::string> screen; /* rows 0-11 before "x" */
int screen_rows = 0;

/* The console's key wait: types the next line. */
void wait_hook(void)
{
    switch (stage++) {
    case 0: type("print 12\b3\r"); break;
    case 1:
        type("help\r");
        ctrl_c(); /* waits in the buffer while help lists */
        break;
    case 2:
        screen_rows = textscreen_rows();
        for (int y = 0; y < 12; y++) {
            char buf[TEXTSCREEN_COLS + 1];
            std::string row = textscreen_read_row(0, y, TEXTSCREEN_COLS, buf);
            row.erase(row.find_last_not_of(' ') + 1);
            screen.push_back(row);
        }
        type("x\r");
        break;
    default: type("x\r"); break;
    }
}

int after_leaving(void *data)
{
    static int step = 0;
    if (step++ == 0) {
        /* Keys typed only for the monitor's console: a box the start-up
           shows (no sound device here) must not take them. */
        keyboard_set_wait_hook(wait_hook);
        mon_enter_via_trap();
        return 0;
    }
    keyboard_set_wait_hook(nullptr);
    const std::vector<std::string> expected = {
        "", "** Monitor 100 006", "(C:$e005) print 13", "        19", "(C:$e005) help", "^C", "",
        "Available commands are:", "", "", "", "(C:$e005)"};
    if (screen != expected) {
        std::string got;
        for (const std::string &r : screen)
            got += "[" + r + "]\n";
        c64machine_exit(false, "screen:\n" + got);
    }
    if (screen_rows != 43)
        c64machine_exit(false, "rows " + std::to_string(screen_rows));
    if (!host_video_in_graphics())
        c64machine_exit(false, "graphics mode not back");
    if (keyboard_get_vector() != kbdint_handler)
        c64machine_exit(false, "keyboard handler not back");
    keyboard_inject_key(0x1E, 0, 1); /* A */
    bool down = false;
    for (int r = 0; r < KBD_ROWS; r++)
        down = down || kbd_live.rows[r] != 0;
    keyboard_inject_key(0x1E, 0, 0);
    c64machine_exit(down, down ? "console" : "the key did not reach the key matrix");
}

TEST(MonitorConsole, TextScreenKeysAndWhatLeavingGivesBack)
{
    TestTempDir tmp;
    monsession_write_roms(tmp.path());
    std::string dirs = tmp.path() + ";" + ZEMU_BINARY_DIR + "/C64";
    EXPECT_EXIT(
        {
            c64machine_start_on_screen(dirs, {});
            c64machine_poll(MONSESSION_ENTER_CLK, 30000, after_leaving, nullptr);
            c64machine_run();
        },
        ::testing::ExitedWithCode(0), "child ok: console");
}

} // namespace
