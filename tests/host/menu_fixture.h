/* menu_fixture.h - the Esc menu's tests on the whole machine: the machine
 * started on the headless text screen with the free replacement ROMs, the
 * menu run with scripted keys, and what the screens read (golden dumps,
 * item values, highlighted items, texts shown).
 *
 * Golden files live in tests/host/golden; ZEMU_UPDATE_GOLDEN=1 rewrites
 * them from the screens seen (review the difference before committing). */
#ifndef ZEMU_TESTS_HOST_MENU_FIXTURE_H
#define ZEMU_TESTS_HOST_MENU_FIXTURE_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/interrupt.h"
#include "framework/resources.h"
#include "host/ui.h"
#include "support/c64machine.h"
#include "support/keyscript.h"
#include "support/tempdir.h"

inline const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

/* ---- golden screens ---- */

/* A screen as text: the characters of each row (printable ASCII as it is,
   every other code as '~'), then each row's characters and attributes in
   hexadecimal, so that the file reads as the screen and is exact. */
inline std::string screen_dump(const ScreenShot &shot)
{
    std::string out = "# characters\n";
    for (int y = 0; y < shot.rows; y++) {
        for (int x = 0; x < shot.cols; x++) {
            BYTE c = shot.ch(x, y);
            out.push_back(c >= 0x20 && c < 0x7F ? (char)c : '~');
        }
        out.push_back('\n');
    }
    static const char hex[] = "0123456789ABCDEF";
    out += "# character codes\n";
    for (int y = 0; y < shot.rows; y++) {
        for (int x = 0; x < shot.cols; x++) {
            out.push_back(hex[shot.ch(x, y) >> 4]);
            out.push_back(hex[shot.ch(x, y) & 15]);
        }
        out.push_back('\n');
    }
    out += "# attributes\n";
    for (int y = 0; y < shot.rows; y++) {
        for (int x = 0; x < shot.cols; x++) {
            out.push_back(hex[shot.attr(x, y) >> 4]);
            out.push_back(hex[shot.attr(x, y) & 15]);
        }
        out.push_back('\n');
    }
    return out;
}

inline std::string golden_path(const std::string &name)
{
    return std::string(ZEMU_SOURCE_DIR) + "/tests/host/golden/" + name + ".txt";
}

/* "" when the shot equals the golden file, else what differs. */
inline std::string golden_compare(const std::string &name, const ScreenShot &shot)
{
    std::string dump = screen_dump(shot);
    const char *update = getenv("ZEMU_UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        std::ofstream(golden_path(name), std::ios::binary) << dump;
        return "";
    }
    std::ifstream f(golden_path(name), std::ios::binary);
    std::stringstream expected;
    expected << f.rdbuf();
    if (expected.str() == dump)
        return "";
    return "screen differs from golden " + name + ":\n" + dump;
}

/* ---- the machine in the child ---- */

inline std::string system_path(const std::string &roms)
{
    return roms + ";" + ZEMU_BINARY_DIR + "/C64";
}

/* Starts the machine on the headless screen at the factory settings (the
   fixture's warp switched back off), in a folder of its own: the program's
   folder, where the configuration file and the log go. */
inline void start(const std::string &roms, const std::string &folder = "",
                  const std::vector<c64machine_setting_t> &settings = {})
{
    static TestTempDir dir;
    if (chdir(folder.empty() ? dir.path().c_str() : folder.c_str()) != 0)
        c64machine_exit(false, "chdir");
    c64machine_start_on_screen(system_path(roms), settings);
    resources_set_value("WarpMode", 0);
}

/* Fails the child with the reason when it is not empty. */
inline void require(const std::string &failure)
{
    if (!failure.empty())
        c64machine_exit(false, failure);
}

/* The menu entered as the keyboard trap enters it, keys from the script;
   fails the child when a key was left over or a read found none. */
inline void run_menu(KeyScript &script, int first_key = 0)
{
    ui_enter_menu(first_key);
    if (script.left() != 0)
        c64machine_exit(false, std::to_string(script.left()) + " keys left, screen:\n" +
                                   screen_dump(script.last_screen()));
}

inline std::string int_setting(const char *name)
{
    int value = 0;
    if (resources_get_value(name, &value) < 0)
        return "(none)";
    return std::to_string(value);
}

inline std::string string_setting(const char *name)
{
    const char *value = nullptr;
    if (resources_get_value(name, (void *)&value) < 0 || value == nullptr)
        return "(none)";
    return value;
}

/* Row y of a shot with trailing blanks removed. */
inline std::string row(const ScreenShot &shot, int y)
{
    std::string r = shot.row(0, y, shot.cols);
    return r.substr(0, r.find_last_not_of(' ') + 1);
}

/* The value text of the item labelled label: what follows the label up
   to the frame of its window, trimmed; "(no item ...)" when no row shows
   the label. */
inline std::string item_value(const ScreenShot &shot, const std::string &label)
{
    for (int y = 0; y < shot.rows; y++) {
        std::string r = shot.row(0, y, shot.cols);
        size_t at = r.find(" " + label);
        if (at == std::string::npos)
            continue;
        size_t from = at + 1 + label.size(), to = r.find((char)186, from);
        std::string v = r.substr(from, to == std::string::npos ? std::string::npos : to - from);
        size_t s = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
        return s == std::string::npos ? "" : v.substr(s, e - s + 1);
    }
    return "(no item " + label + ")";
}

/* Whether the item whose label begins with label is drawn highlighted
   (black on cyan). */
inline bool highlighted(const ScreenShot &shot, const std::string &label)
{
    for (int y = 0; y < shot.rows; y++) {
        std::string r = shot.row(0, y, shot.cols);
        size_t at = r.find(label);
        if (at != std::string::npos)
            return (shot.attr((int)at, y) & 0xF0) == 0x30;
    }
    return false;
}

inline void expect_equal(const std::string &what, const std::string &got, const std::string &want)
{
    if (got != want)
        c64machine_exit(false, what + ": got '" + got + "', want '" + want + "'");
}

/* Whether some row of the shot holds the text. */
inline bool shows(const ScreenShot &shot, const std::string &text)
{
    for (int y = 0; y < shot.rows; y++)
        if (shot.row(0, y, shot.cols).find(text) != std::string::npos)
            return true;
    return false;
}

inline void expect_shown(const std::string &what, const ScreenShot &shot, const std::string &text)
{
    if (!shows(shot, text))
        c64machine_exit(false, what + ": '" + text + "' not shown:\n" + screen_dump(shot));
}

/* Runs fn between two instructions once the machine has run for a second
   after its reset, then ends the child when fn returns. */
inline void (*trap_body)(void) = nullptr;

inline void menu_trap(WORD pc, void *data)
{
    trap_body();
}

inline int trap_poll(void *data)
{
    interrupt_maincpu_trigger_trap(menu_trap, nullptr);
    return 1;
}

[[noreturn]] inline void run_in_trap(const std::string &roms, void (*body)(void), const std::string &folder = "",
                                     const std::vector<c64machine_setting_t> &settings = {})
{
    start(roms, folder, settings);
    trap_body = body;
    c64machine_poll(PAL_SECOND, PAL_SECOND, trap_poll, nullptr);
    c64machine_deadline(4 * PAL_SECOND, "trap");
    c64machine_run();
}

#endif
