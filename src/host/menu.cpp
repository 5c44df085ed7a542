/* menu.cpp - the one menu tree of the emulator, opened with Esc (or Alt
 * and a letter) over the stopped machine: the root and the general
 * settings menus (video, datasette, ROMs and ROM sets, speed and warp,
 * traps, the working directory, the keyboard LEDs and the status bar,
 * the configuration file, reset, quit, the monitor) and the information
 * texts with the licence. The machine's own items are added by
 * uic64.cpp; the media, device and sound menus hang here as the menus
 * named in menu.h.
 *
 * Every item's callback both acts and reports the value text the item
 * shows, so the tree always shows the live settings; ui_enter_menu
 * refreshes it before each opening. */
#include "host/menu.h"

#include "app/machine.h"
#include "app/main.h"
#include "drive/drivecpu.h"
#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/romset.h"
#include "framework/util.h"
#include "host/fsel.h"
#include "host/tui.h"
#include "host/tuiview.h"
#include "host/ui.h"
#include "host/video.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "storage/attach.h"
#include "storage/datasette.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

/* The licence's text, embedded by the build from COPYING. */
extern const unsigned char menu_copying[];
// menu_license_text copies exactly this many bytes, so the embedded text needs no terminating
// zero.
extern const size_t menu_copying_size;

/* ------------------------------------------------------------------------
 * State */

tui_menu_t *menu_main = nullptr;
// This pointer and the ones below are set while menu_build_main runs and cleared together right
// after the root is freed, so code that uses them has to fetch them again after a rebuild and not
// keep a copy.
tui_menu_t *menu_attach = nullptr;
tui_menu_t *menu_detach = nullptr;
tui_menu_t *menu_video_settings = nullptr;
// Stays null when menu_build_main is called with drive_settings 0, so test it before appending
// items.
tui_menu_t *menu_drive_settings = nullptr;
tui_menu_t *menu_audio_settings = nullptr;
// Stays null when menu_build_main is told there are no joystick ports.
tui_menu_t *menu_joystick_settings = nullptr;
tui_menu_t *menu_rom_settings = nullptr;
tui_menu_t *menu_other_settings = nullptr;
// This menu and the printer menu hang under Other Settings, not in the root, and are created by
// menu_build_other_settings.
tui_menu_t *menu_peripheral_settings = nullptr;
tui_menu_t *menu_printer_settings = nullptr;
tui_menu_t *menu_freeze = nullptr;
tui_menu_t *menu_reset = nullptr;

// It has to stay a plain string literal: the labels, help texts and About lines join it to their
// neighbours by compile-time concatenation, which a variable could not do.
#define MENU_PROGRAM "zemu"

/* ------------------------------------------------------------------------
 * Shared callbacks */

const char *menu_toggle_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // For toggle items param is the name of the setting itself. The items pass string literals,
    // which live as long as the program, so the pointer stays good however long the menu exists.
    return tui_menu_toggle_resource(activated, (const char *)param);
}

// Returns the chosen name, or null when nothing was chosen. The caller owns the string and
// releases it with lib_free, as menu_custom_romset_callback and menu_ask_file_name do.
char *menu_select_file(const char *title, const char *patterns)
{
    return fsel_select(title, nullptr, patterns, nullptr, 0, nullptr, 0, nullptr, nullptr);
}

// General form of a radio item: param points to a menu_radio_t that holds both the setting's name
// and the value this item stands for. The structure has to outlive the item, because it is read
// again at each call.
const char *menu_radio_callback(int activated, void *param, int *become_default, int *behaviour)
{
    const menu_radio_t *radio = (const menu_radio_t *)param;
    return tui_menu_radio_resource(activated, MENU_INT_PARAM(radio->value), become_default, radio->resource);
}

// Looks the setting's current value up in texts and returns the text of the first entry that
// matches. other_text comes back when the setting is not a registered integer, cannot be read, or
// holds a value that is not listed; with count 0 it is the only possible result.
const char *menu_value_text(const char *resource, const menu_value_text_t *texts, int count,
                            const char *other_text)
{
    int value = 0;
    // The type is tested before the read because the destination is an int; the short circuit
    // keeps a setting of another type from being read into it.
    if (resources_query_type(resource) != RESOURCE_INT || resources_get_value(resource, &value) < 0)
        return other_text;
    for (int i = 0; i < count; i++)
        if (texts[i].value == value)
            return texts[i].text;
    return other_text;
}

// Asks for a name until there is one. A typed name is returned at once; an empty one opens the
// file selector, whose choice goes back into the prompt to be edited or confirmed. Cancelling the
// prompt or the selector returns null. The result is a heap copy that the caller frees with
// lib_free.
char *menu_ask_file_name(const char *title, const char *selector_title, const char *patterns,
                         const char *preset)
{
    // One byte larger than the length of 512 given to the prompt, which leaves room for the
    // terminator.
    char name[513];
    // The preset goes through "%s", so percent signs in a path stay plain text, and a preset
    // longer than 512 characters is cut instead of overrunning the buffer.
    snprintf(name, sizeof name, "%s", preset != nullptr ? preset : "");
    for (;;) {
        if (tui_input_string(title, "Enter file name:", name, 512) < 0)
            return nullptr;
        // The test for an empty name comes after the spaces are removed, so that an entry of
        // blanks is not returned as a name.
        util_remove_spaces(name);
        if (name[0] != '\0')
            return lib_strdup(name);
        char *chosen = menu_select_file(selector_title, patterns);
        if (chosen == nullptr)
            return nullptr;
        // The selector's choice is not returned directly: it becomes the prompt's new text and the
        // loop asks again. It is copied before it is freed, since name is all that survives into
        // the next round.
        snprintf(name, sizeof name, "%s", chosen);
        lib_free(chosen);
    }
}

/* The integer setting's value, or 0 with *known cleared when it is not
   registered (a module of this build that is still missing). */
static int menu_get_int(const char *name, int *known)
{
    // Starts at 0 so that the result is defined even when the read is skipped.
    int value = 0;
    *known = resources_query_type(name) == RESOURCE_INT && resources_get_value(name, &value) == 0;
    // 0 is also a real value of some settings ("Auto" for RefreshRate, "None" for Speed), so
    // callers have to look at known before they interpret a 0.
    return *known ? value : 0;
}

/* ------------------------------------------------------------------------
 * Datassette control */

static const char *menu_datasette_control_callback(int activated, void *param, int *become_default,
                                                   int *behaviour)
{
    // The callback is also used just to report a value, so the tape key may be pressed only when
    // activated is set. The control code travels inside the pointer and comes back through
    // intptr_t.
    if (activated)
        datasette_control((int)(intptr_t)param);
    // Null means that the item has no value text to show.
    return nullptr;
}

// All items share one callback and differ only in the control code in param. The letters after the
// underscores (t, S, F, R, c, e, o) are all different; a new item needs a letter of its own.
static const tui_menu_entry_t menu_datasette_control_table[] = {
    {"S_top", "Press the STOP key of the datassette", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_STOP), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"_Start", "Press the START key of the datassette", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_START), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"_Forward", "Press the FORWARD key of the datassette", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_FORWARD), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"_Rewind", "Press the REWIND key of the datassette", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_REWIND), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"Re_cord", "Press the RECORD key of the datassette", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_RECORD), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"R_eset", "Rewind the tape and stop the datasette", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_RESET), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"Reset C_ounter", "Set the datasette counter to '000'", menu_datasette_control_callback,
     MENU_INT_PARAM(DATASETTE_CONTROL_RESET_COUNTER), 0, TUI_MENU_RESUME, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* ------------------------------------------------------------------------
 * Video settings */

MENU_DEFINE_RADIO(VGAMode)
MENU_DEFINE_RADIO(RefreshRate)

static const char *menu_vga_mode_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // Gives the submenu item its value text: the menu name of the mode now set. It only reports;
    // the mode is changed by the radio items inside the submenu.
    int known;
    int mode = menu_get_int("VGAMode", &known);
    // The setting is used as an index into host_vga_modes, so a value outside
    // 0..HOST_VGA_MODE_COUNT-1 has to be caught before the lookup.
    if (!known || mode < 0 || mode >= HOST_VGA_MODE_COUNT)
        return "Unknown";
    return host_vga_modes[mode].menu_name;
}

static const char *menu_refresh_rate_callback(int activated, void *param, int *become_default,
                                              int *behaviour)
{
    // Static because the text is returned to the menu code after this function has ended; the next
    // call overwrites it.
    static char text[16];
    int known;
    int rate = menu_get_int("RefreshRate", &known);
    if (!known)
        return "Unknown";
    // 0 is the value that the "_Automatic" item sets, so it must not reach the format below, where
    // it would read "1/0".
    if (rate == 0)
        return "Auto";
    snprintf(text, sizeof text, "1/%d", rate);
    return text;
}

// Builds one radio item per entry of host_vga_modes. The loop index is the mode number in the
// label and also the value stored in "VGAMode", so the table's order decides what a saved setting
// means.
static tui_menu_t *menu_build_vga_modes(void)
{
    tui_menu_t *menu = tui_menu_new("VGA Resolution", 1);
    for (int i = 0; i < HOST_VGA_MODE_COUNT; i++) {
        // Modes 0 to 9 get a padding space and an underscore before their digit, modes from 10 on
        // get neither: 3 becomes "Mode  _3: ..." and 12 becomes "Mode 12: ...". The space keeps
        // one-digit and two-digit numbers aligned.
        char *label = lib_sprintf_alloc("Mode %s%d: %s", i < 10 ? " _" : "", i, host_vga_modes[i].menu_name);
        char *help = lib_sprintf_alloc("Set VGA resolution to %s", host_vga_modes[i].menu_name);
        tui_menu_append_item(menu, label, help, menu_radio_VGAMode_callback, MENU_INT_PARAM(i), 0,
                             TUI_MENU_CLOSE);
        lib_free(label);
        lib_free(help);
    }
    return menu;
}

// Offers the fixed rates 1/1 to 1/10 and, below a separator, the automatic choice. The stored
// value is the divisor, with 0 standing for automatic, which is how menu_refresh_rate_callback
// reads it back.
static tui_menu_t *menu_build_refresh_rates(void)
{
    tui_menu_t *menu = tui_menu_new("Refresh", 1);
    for (int i = 1; i <= 10; i++) {
        // For 10 the underscore stands before the 0, because the digit 1 already belongs to
        // "1/_1". The fixed text is duplicated so that both branches give a heap string and the
        // lib_free below fits either.
        char *label = i < 10 ? lib_sprintf_alloc("1/_%d", i) : lib_strdup("1/1_0");
        // The rate appears twice in the second format, so i is passed twice: 3 gives "Set refresh
        // rate to 1/3 (update once every 3 frames)".
        char *help = i == 1 ? lib_sprintf_alloc("Set refresh rate to 1/%d (update every frame)", i)
                            : lib_sprintf_alloc("Set refresh rate to 1/%d (update once every %d frames)", i, i);
        tui_menu_append_item(menu, label, help, menu_radio_RefreshRate_callback, MENU_INT_PARAM(i), 0,
                             TUI_MENU_CLOSE);
        lib_free(label);
        lib_free(help);
    }
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "_Automatic", "Let the emulator select an appropriate refresh rate automagically",
                         menu_radio_RefreshRate_callback, MENU_INT_PARAM(0), 0, TUI_MENU_CLOSE);
    return menu;
}

// Only fills menu_video_settings; menu_build_main hangs the finished menu in the root afterwards,
// so this has to run before that append reads the pointer.
static void menu_build_video_settings(void)
{
    menu_video_settings = tui_menu_new("Video Settings", 1);
    tui_menu_append_submenu(menu_video_settings, "_VGA Resolution:", "Choose screen resolution for video emulation",
                            menu_build_vga_modes(), menu_vga_mode_callback, nullptr, 15);
    tui_menu_append_submenu(menu_video_settings, "_Refresh Rate:", "Choose frequency of screen refresh",
                            menu_build_refresh_rates(), menu_refresh_rate_callback, nullptr, 4);
    // The setting's name is passed as param with its const cast away to fit the type;
    // menu_toggle_callback casts it back and does not write to it.
    tui_menu_append_item(menu_video_settings, "_Triple Buffering:",
                         "Enable triple buffering for smoother animations (when available)", menu_toggle_callback,
                         (void *)"TripleBuffering", 3, TUI_MENU_STAY);
}

/* ------------------------------------------------------------------------
 * Datasette settings */

MENU_DEFINE_RADIO(DatasetteSpeedTuning)
MENU_DEFINE_RADIO(DatasetteZeroGapDelay)

const char *menu_int_value(const char *name, const char *format)
{
    // One buffer serves all callers, so the returned text holds only until the next call,
    // whichever setting that call is for.
    static char text[32];
    int known;
    // The format has to contain exactly one conversion for an int, because the value is the only
    // argument passed to it. A result longer than 31 characters is cut.
    int value = menu_get_int(name, &known);
    if (!known)
        return "Unknown";
    snprintf(text, sizeof text, format, value);
    return text;
}

static const char *menu_speed_tuning_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_int_value("DatasetteSpeedTuning", "%d");
}

static const char *menu_zero_gap_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // The width of 8 right-aligns the cycle count: 20000 is shown with three spaces before it.
    return menu_int_value("DatasetteZeroGapDelay", "%8d");
}

// Adds the datasette items to a menu that the caller has already created and hung in the root. The
// two submenus hold radio items only; their current values are shown by the two callbacks above.
static void menu_build_datasette_settings(tui_menu_t *menu)
{
    // The loop below runs to a literal 7, so a value added or removed here needs the same change
    // there.
    static const int zero_gaps[] = {1000, 2000, 5000, 10000, 20000, 50000, 100000};
    tui_menu_append_item(menu, "_Reset Datasette with CPU:", "Reset the datasette when main CPU resets",
                         menu_toggle_callback, (void *)"DatasetteResetWithCPU", 3, TUI_MENU_STAY);

    tui_menu_t *tuning = tui_menu_new("Delay each trigger:", 1);
    for (int i = 0; i <= 7; i++) {
        // Only 1 is written without the plural: 0 gives "_0 cycles" and 1 gives "_1 cycle". The
        // number is the shortcut and the stored value at once.
        char *label = lib_sprintf_alloc("_%d cycle%s", i, i == 1 ? "" : "s");
        tui_menu_append_item(tuning, label, nullptr, menu_radio_DatasetteSpeedTuning_callback, MENU_INT_PARAM(i),
                             0, TUI_MENU_CLOSE);
        lib_free(label);
    }
    tui_menu_append_submenu(menu, "Cycles _delay each trigger:", "Finetuning for the speed of datasette", tuning,
                            menu_speed_tuning_callback, nullptr, 2);

    tui_menu_t *zero = tui_menu_new("A zero in tap is...", 1);
    for (int i = 0; i < 7; i++) {
        // The shortcut is the position in the list, not the value. Index 2 gives "_3:   5000
        // cycles"; the width of 6 fits the largest entry, 100000, and keeps the column straight.
        char *label = lib_sprintf_alloc("_%d: %6d cycles", i + 1, zero_gaps[i]);
        // The item carries the cycle count itself, not its index, so the order of zero_gaps can
        // change without altering what a stored setting means.
        tui_menu_append_item(zero, label, nullptr, menu_radio_DatasetteZeroGapDelay_callback,
                             MENU_INT_PARAM(zero_gaps[i]), 0, TUI_MENU_CLOSE);
        lib_free(label);
    }
    tui_menu_append_submenu(menu, "A _zero in the tap is:", "How many cyles delay are represented by a zero in the tap?",
                            zero, menu_zero_gap_callback, nullptr, 8);
}

/* ------------------------------------------------------------------------
 * Firmware ROM settings */

static const char *menu_default_romset_callback(int activated, void *param, int *become_default,
                                                int *behaviour)
{
    if (activated) {
        // The name is fixed and has no directory part; where it is looked up is left to
        // romset_load. Both outcomes are reported, since nothing else on the menu shows that a set
        // was loaded.
        const char *name = "default.zrs";
        if (romset_load(name) < 0)
            tui_error("Could not load ROM set '%s'", name);
        else
            tui_message("ROM set loaded successfully.");
    }
    return nullptr;
}

static const char *menu_custom_romset_callback(int activated, void *param, int *become_default,
                                               int *behaviour)
{
    // Nothing happens when the selector is left without a choice.
    if (activated) {
        char *name = menu_select_file("Load custom ROM set definition", "*.zrs");
        if (name != nullptr) {
            if (romset_load(name) < 0)
                tui_error("Could not load ROM set file '%s'", name);
            // Freed only after the error message, which still prints the name; this point is
            // reached on success and on failure.
            lib_free(name);
        }
    }
    return nullptr;
}

static const char *menu_save_romset_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char name[513] = "";
        // Only a result of 0 counts as an accepted entry. An accepted but empty name writes
        // nothing and shows no error.
        if (tui_input_string("Dump ROM set definition", "Enter file name:", name, 512) == 0) {
            util_remove_spaces(name);
            /* A refused file is said, not passed over in silence. */
            if (name[0] != '\0' && romset_dump(name, (const char **)machine_romset_resource_list) < 0)
                tui_error("Could not save ROM set file '%s'", name);
        }
    }
    return nullptr;
}

// Each item has a callback of its own, so none needs a param.
static const tui_menu_entry_t menu_rom_settings_table[] = {
    {"_Default ROM set", "Load default ROM set file", menu_default_romset_callback, nullptr, 0, TUI_MENU_STAY,
     nullptr, nullptr},
    {"C_ustom ROM set", "Load custom ROM set from a *.zrs file", menu_custom_romset_callback, nullptr, 0,
     TUI_MENU_STAY, nullptr, nullptr},
    {"_Save ROM set", "Save ROM set definition to a *.zrs file", menu_save_romset_callback, nullptr, 0,
     TUI_MENU_STAY, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* ------------------------------------------------------------------------
 * Other settings */

MENU_DEFINE_RADIO(Speed)

static const char *menu_speed_callback(int activated, void *param, int *become_default, int *behaviour)
{
    static char text[16];
    int known;
    int speed = menu_get_int("Speed", &known);
    if (!known)
        return "Unknown";
    // 0 stands for no limit, as set by the "_No Limit" item, so it is named instead of being shown
    // as "0%".
    if (speed == 0)
        return "None";
    snprintf(text, sizeof text, "%d%%", speed);
    return text;
}

/* Asks for a relative speed; the decimal value, limited to 0..1000,
   becomes "Speed". Esc changes nothing. */
static const char *menu_custom_speed_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char text[26] = "";
        /* The prompt shows one percent sign. */
        if (tui_input_string("Maximum Speed", "Enter maximum speed (%):", text, 25) == 0) {
            // strtol takes the leading number and ignores what follows: "150abc" gives 150. Text
            // without a leading number gives 0, which is the value for no limit.
            long value = strtol(text, nullptr, 10);
            // The limits are applied while the value is still a long, before the cast to int, so a
            // very large entry cannot wrap: 5000 and an entry beyond the range of long both end as
            // 1000, and -5 ends as 0.
            if (value < 0)
                value = 0;
            if (value > 1000)
                value = 1000;
            resources_set_value("Speed", (int)value);
        }
    }
    return nullptr;
}

// Four preset percentages, no limit, and a free entry. The presets and "_No Limit" are radio items
// on "Speed"; "_Custom..." is a plain item whose callback asks for the number.
static tui_menu_t *menu_build_speed_limits(void)
{
    static const int speeds[] = {100, 50, 20, 10};
    tui_menu_t *menu = tui_menu_new("Speed Limit", 1);
    for (int speed : speeds) {
        // The doubled percent sign prints one, so 50 becomes "_50%".
        char *label = lib_sprintf_alloc("_%d%%", speed);
        // Both branches allocate the help text, so it can be freed after the append whichever one
        // was taken.
        char *help = speed == 100 ? lib_sprintf_alloc("Limit speed to the one of the real %s", MACHINE_NAME)
                                  : lib_sprintf_alloc("Limit speed to %d%% of the real %s", speed, MACHINE_NAME);
        tui_menu_append_item(menu, label, help, menu_radio_Speed_callback, MENU_INT_PARAM(speed), 5,
                             TUI_MENU_CLOSE);
        lib_free(label);
        lib_free(help);
    }
    tui_menu_append_item(menu, "_No Limit", "Run the emulator as fast as possible", menu_radio_Speed_callback,
                         MENU_INT_PARAM(0), 5, TUI_MENU_CLOSE);
    tui_menu_append_separator(menu);
    // A custom value need not match any preset; the parent item still shows it, because
    // menu_speed_callback prints the number from the setting and not the text of an item.
    tui_menu_append_item(menu, "_Custom...", "Specify a custom relative speed value", menu_custom_speed_callback,
                         nullptr, 5, TUI_MENU_CLOSE);
    return menu;
}

static const char *menu_change_dir_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char dir[256] = "";
        // Cancelling or entering an empty name leaves the working directory as it is; only a
        // directory that ioutil_chdir refuses brings up the error box.
        if (tui_input_string("Change working directory", "New directory:", dir, 255) == 0) {
            util_remove_spaces(dir);
            if (dir[0] != '\0' && ioutil_chdir(dir) < 0)
                tui_error("Invalid directory.");
        }
    }
    return nullptr;
}

// Unlike the on/off items this one steps through three states, so it has its own callback instead
// of menu_toggle_callback.
static const char *menu_statusbar_callback(int activated, void *param, int *become_default, int *behaviour)
{
    int known;
    int value = menu_get_int("ShowStatusbar", &known);
    // A setting that is not registered is left alone; the item then just shows "Unknown".
    if (activated && known) {
        // The cycle is 0, 1, 2 and back to 0 (Off, On, Auto). Any other stored value, shown as
        // "(Custom)", also goes to 0, so one activation brings it back into the cycle.
        value = value == 0 ? 1 : value == 1 ? 2 : 0;
        resources_set_value("ShowStatusbar", value);
        // Read back instead of assumed, so that the text shows what the setting holds now even if
        // the new value was not accepted.
        value = menu_get_int("ShowStatusbar", &known);
    }
    if (!known)
        return "Unknown";
    switch (value) {
    case 0: return "Off";
    case 1: return "On";
    case 2: return "Auto";
    default: return "(Custom)";
    }
}

// Creates the Other Settings menu together with its two nested menus. Like the video menu it is
// hung in the root by menu_build_main after this function has returned.
static void menu_build_other_settings(int traps)
{
    menu_other_settings = tui_menu_new("Other Settings", 1);
    tui_menu_append_submenu(menu_other_settings, "_Speed Limit:", "Specify a custom speed limit",
                            menu_build_speed_limits(), menu_speed_callback, nullptr, 5);
    tui_menu_append_item(menu_other_settings, "Enable _Warp Mode:",
                         "Make the emulator run as fast as possible skipping lots of frames", menu_toggle_callback,
                         (void *)"WarpMode", 3, TUI_MENU_STAY);
    tui_menu_append_separator(menu_other_settings);
    // Created empty here and kept in a global, as is the printer menu below, so that items can be
    // appended after the tree around it is built.
    menu_peripheral_settings = tui_menu_new("Peripherial settings", 1);
    tui_menu_append_submenu(menu_other_settings, "_Peripherial settings...",
                            "Options to access MS-DOS directories from within the emulator",
                            menu_peripheral_settings, nullptr, nullptr, 0);
    menu_printer_settings = tui_menu_new("Printer settings", 1);
    tui_menu_append_submenu(menu_other_settings, "P_rinter settings...", "Various printer settings",
                            menu_printer_settings, nullptr, nullptr, 0);
    // With traps 0 only this one item is left out; the rest of the menu is the same.
    if (traps)
        tui_menu_append_item(menu_other_settings, "Enable virtual device _traps:",
                             "Enable virtual device traps for fast tape and drive emulation", menu_toggle_callback,
                             (void *)"VirtualDevices", 4, TUI_MENU_STAY);
    tui_menu_append_item(menu_other_settings, "_Change Working Directory...", "Change the current working directory",
                         menu_change_dir_callback, nullptr, 0, TUI_MENU_STAY);
    tui_menu_append_separator(menu_other_settings);
    tui_menu_append_item(menu_other_settings, "Use _Keyboard LEDs:",
                         "Use PC keyboard LEDs for the disk drive and Warp Mode", menu_toggle_callback,
                         (void *)"UseLeds", 4, TUI_MENU_STAY);
    tui_menu_append_item(menu_other_settings, "Show Status_bar:",
                         "Statusbar to display Speed, Tape and Drive properties; toggle with ALT-F5",
                         menu_statusbar_callback, nullptr, 10, TUI_MENU_STAY);
}

/* ------------------------------------------------------------------------
 * Configuration commands */

static const char *menu_save_config_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        if (resources_save(nullptr) < 0)
            tui_error("Cannot save settings.");
        else
            tui_message("Settings saved successfully.");
    }
    return nullptr;
}

static const char *menu_load_config_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        if (resources_load(nullptr) < 0)
            tui_error("Cannot load settings.");
        else
            tui_message("Settings loaded successfully.");
        // Runs after a failed load as well as a successful one, so the open menus show whatever
        // the settings hold now. The values shown were fetched earlier and do not follow the
        // settings by themselves.
        ui_refresh_menu_values();
    }
    return nullptr;
}

static const char *menu_restore_config_callback(int activated, void *param, int *become_default,
                                                int *behaviour)
{
    if (activated) {
        resources_set_defaults();
        tui_message("Default settings restored.");
        // Has to come after the defaults are set, since the refresh reads the settings again for
        // the value texts.
        ui_refresh_menu_values();
    }
    return nullptr;
}

// These items act on the settings as a whole, so their callbacks take no param and return no value
// text.
static const tui_menu_entry_t menu_config_table[] = {
    {"_Write Configuration", "Save current settings as default for next session", menu_save_config_callback,
     nullptr, 0, TUI_MENU_CLOSE, nullptr, nullptr},
    {"_Load Configuration", "Load saved settings from previous session", menu_load_config_callback, nullptr, 0,
     TUI_MENU_CLOSE, nullptr, nullptr},
    {"Restore _Factory Defaults", "Set default settings", menu_restore_config_callback, nullptr, 0,
     TUI_MENU_CLOSE, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* ------------------------------------------------------------------------
 * Reset, quit, monitor */

static const char *menu_reset_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // The reset mode comes from the item's param, so the soft and the hard reset share this
    // callback.
    if (activated)
        machine_trigger_reset((int)(intptr_t)param);
    return nullptr;
}

/* A drive's own reset: never the menu's default, so that the cursor
   stays on the machine's resets. */
static const char *menu_reset_drive_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        // param is a drive index, not a unit number: 0 to 3 stand for drives 8 to 11.
        drivecpu_trigger_reset((unsigned int)(intptr_t)param);
        *become_default = 0;
    }
    return nullptr;
}

// The first entry has no callback, so choosing it only closes the menu. The drive entries pass the
// unit number minus 8, for example 2 for drive 10, whose shortcut is 0 because "#_11" uses the 1.
static const tui_menu_entry_t menu_reset_table[] = {
    {"_Not Really!", "Go back to the menu", nullptr, nullptr, 0, TUI_MENU_CLOSE, nullptr, nullptr},
    {"Do a _Soft Reset", "Do a soft reset without resetting the memory", menu_reset_callback,
     MENU_INT_PARAM(MACHINE_RESET_MODE_SOFT), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"Do a _Hard Reset", "Clear memory and reset as after a power-up", menu_reset_callback,
     MENU_INT_PARAM(MACHINE_RESET_MODE_HARD), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"Reset drive #_8", "Reset drive #8 separately", menu_reset_drive_callback, MENU_INT_PARAM(0), 0,
     TUI_MENU_RESUME, nullptr, nullptr},
    {"Reset drive #_9", "Reset drive #9 separately", menu_reset_drive_callback, MENU_INT_PARAM(1), 0,
     TUI_MENU_RESUME, nullptr, nullptr},
    {"Reset drive #1_0", "Reset drive #10 separately", menu_reset_drive_callback, MENU_INT_PARAM(2), 0,
     TUI_MENU_RESUME, nullptr, nullptr},
    {"Reset drive #_11", "Reset drive #11 separately", menu_reset_drive_callback, MENU_INT_PARAM(3), 0,
     TUI_MENU_RESUME, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* Leaves the program: the screen as the console had it, every disk image
   detached (changed tracks written back), then the exit handlers. */
static const char *menu_quit_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        // The screen is put in order first, while the program still controls it; nothing after the
        // exit call below would get the chance.
        tui_cursor_normal();
        tui_set_attr(TUI_LIGHTGREY, TUI_BLACK, 0);
        tui_clear_screen();
        // Covers units 8, 9, 10 and 11; the upper bound is not included.
        for (int unit = 8; unit < 12; unit++)
            attach_detach_disk(unit);
        // Does not return. It runs the functions registered with atexit, among them
        // kbdint_restore_at_exit, which puts the kept keyboard handler back.
        exit(0);
    }
    return nullptr;
}

// As in the reset menu, the harmless answer stands first and has no callback, so leaving the
// program takes a deliberate second choice.
static const tui_menu_entry_t menu_quit_table[] = {
    {"_Not really!", "Go back to the menu", nullptr, nullptr, 0, TUI_MENU_CLOSE, nullptr, nullptr},
    {"_Yes, exit emulator", "Leave the emulator completely", menu_quit_callback, nullptr, 0, TUI_MENU_RESUME,
     nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

static const char *menu_monitor_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        // Set before entering, because the variable is global and would otherwise keep the value
        // of an earlier use.
        mon_caller_space = MON_SPACE_COMPUTER;
        mon_enter();
    }
    return nullptr;
}

/* ------------------------------------------------------------------------
 * Information texts */

/* The About box's lines, each centred on the screen. */
static const char *const menu_about_lines[] = {
    "",
    MENU_PROGRAM " version " MAIN_VERSION,
    "An emulator of the Commodore 64 and its peripherals",
    "",
    "Copyright (C) the " MENU_PROGRAM " developers",
    "",
    MENU_PROGRAM " is free software: you can redistribute it and/or modify",
    "it under the terms of the GNU General Public License as published",
    "by the Free Software Foundation, either version 3 of the License,",
    "or (at your option) any later version.",
    "",
    MENU_PROGRAM " is distributed in the hope that it will be useful, but",
    "WITHOUT ANY WARRANTY; without even the implied warranty of",
    "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the",
    "GNU General Public License (Info, License) for more details.",
    "",
    "",
    "Press any key to close this window.",
};

// The cast to int lets the count be compared with the signed loop index in menu_show_about.
#define MENU_ABOUT_LINES ((int)(sizeof menu_about_lines / sizeof menu_about_lines[0]))
// The window height in menu_show_about is a fixed 20: these 18 lines and one row above and below.
// A change in the number of lines has to change that height too, and this check stops the build as
// a reminder.
static_assert(MENU_ABOUT_LINES == 18, "the About box holds 18 lines");

// Draws the About box over the current screen, waits for one key and puts the covered part back.
static void menu_show_about(void)
{
    // The width follows the longest line plus 4 columns, so an edited text needs no change here as
    // long as it fits on the screen.
    int longest = 0;
    for (const char *line : menu_about_lines)
        if ((int)strlen(line) > longest)
            longest = (int)strlen(line);
    int width = longest + 4, height = 20;
    // Centres the window. With 25 rows y is (25 - 20) / 2 = 2: the window covers rows 2 to 21 and
    // the text rows 3 to 20.
    int x = (tui_cols() - width) / 2, y = (tui_rows() - height) / 2;
    tui_area_t *area = nullptr;
    tui_window(x, y, width, height, TUI_WHITE, TUI_LIGHTGREY, "About " MENU_PROGRAM, &area);
    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    for (int i = 0; i < MENU_ABOUT_LINES; i++) {
        const char *line = menu_about_lines[i];
        // Each line is centred on the screen by its own length, which also centres it in the
        // window. It is passed as an argument to "%s", so a percent sign in the text would be
        // printed as it is.
        tui_put_string((tui_cols() - (int)strlen(line)) / 2, y + 1 + i, 0, "%s", line);
    }
    // Keys already waiting are thrown away first; otherwise one of them would close the box before
    // it could be read.
    tui_flush_keys();
    tui_get_key();
    // The saved screen part has to be put back before it is freed, and at the same x and y at
    // which the window was opened.
    tui_area_restore(area, x, y);
    tui_area_free(area);
}

static const char menu_contributors_text[] =
    MENU_PROGRAM " is written by the " MENU_PROGRAM " developers.\n"
    "\n"
    "Everything in it was written for it: the emulation of the 6510 CPU,\n"
    "the two CIAs, the VIC-II and the SID, of the disk drives with their\n"
    "own processors, the datasette, the cartridges, the RAM expansion unit\n"
    "and the printers; the machine-language monitor; the host layer with\n"
    "its keyboard, joysticks, mouse, video modes and these menus; and the\n"
    "computed VIC-II colour palette.\n"
    "\n"
    "The Commodore 64's own ROMs are not part of " MENU_PROGRAM ". Free\n"
    "replacement ROMs work as well as the originals.\n"
    "\n"
    "Thanks go to everybody who documented the hardware of the Commodore 64\n"
    "and its peripherals and shared what they found.\n";

/* COPYING's text as a C string, made once. It ends at its last line, so
   that the viewer scrolled to the end still shows that line. */
static const char *menu_license_text(void)
{
    static std::string text;
    // An empty string marks that the text has not been made yet, so the copying and trimming are
    // done on the first call and later calls go straight to the return.
    if (text.empty()) {
        text.assign((const char *)menu_copying, menu_copying_size);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
    }
    // The pointer stays valid until the program ends, because the static string is not changed
    // once it has been filled.
    return text.c_str();
}

/* The no-warranty sections (15 to 17) of the licence: from the heading of
   section 15 up to the end of the terms. */
static std::string menu_warranty_text(void)
{
    std::string license = menu_license_text();
    // The two leading spaces are part of the heading as it stands in the text; the search is
    // exact, so they and the wording have to match.
    size_t start = license.find("  15. Disclaimer of Warranty.");
    size_t end = license.find("END OF TERMS AND CONDITIONS");
    // If the heading is not found the whole licence is shown, so the item never opens an empty
    // window for that reason.
    if (start == std::string::npos)
        return license;
    // Without an end mark behind the heading the excerpt runs to the end of the text. The check
    // also keeps end - start from wrapping, as both are unsigned.
    if (end == std::string::npos || end < start)
        end = license.size();
    return license.substr(start, end - start);
}

static const char *menu_info_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // Without this return a call that only asks for the value text would open a window.
    if (!activated)
        return nullptr;
    switch ((int)(intptr_t)param) {
    case 0: menu_show_about(); break;
    case 1: tui_view_text(70, 20, nullptr, menu_contributors_text); break;
    case 2: tui_view_text(70, 20, nullptr, menu_license_text()); break;
    // Takes 3 and any other number. The temporary string lives until the end of the full
    // statement, so its c_str() stays valid while the viewer is open.
    default: tui_view_text(70, 20, nullptr, menu_warranty_text().c_str()); break;
    }
    return nullptr;
}

// The numbers in param are the case labels in menu_info_callback; keep the two in step.
static const tui_menu_entry_t menu_info_table[] = {
    {"_Copyright", "Copyright information about " MENU_PROGRAM, menu_info_callback, MENU_INT_PARAM(0), 0,
     TUI_MENU_STAY, nullptr, nullptr},
    {"_Who made what?", "The people who made " MENU_PROGRAM, menu_info_callback, MENU_INT_PARAM(1), 0,
     TUI_MENU_STAY, nullptr, nullptr},
    {"_License", "The license " MENU_PROGRAM " is distributed under: the GNU General Public License",
     menu_info_callback, MENU_INT_PARAM(2), 0, TUI_MENU_STAY, nullptr, nullptr},
    {"_No warranty!", MENU_PROGRAM " comes with NO WARRANTY: the sections of the license that say so",
     menu_info_callback, MENU_INT_PARAM(3), 0, TUI_MENU_STAY, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* ------------------------------------------------------------------------
 * The root */

/* An empty menu with its title, filled from its table when one is given,
   hung in the root as a submenu item. */
static tui_menu_t *menu_append_root_submenu(const char *label, const char *help, const char *title,
                                            const tui_menu_entry_t *table)
{
    // menu_main has to exist already, as the new menu is hung in it at once, at the current end of
    // the root. The returned pointer lets the caller fill the menu later; a null table leaves it
    // empty until then.
    tui_menu_t *menu = tui_menu_new(title, 1);
    if (table != nullptr)
        tui_menu_append_table(menu, table);
    tui_menu_append_submenu(menu_main, label, help, menu, nullptr, nullptr, 0);
    return menu;
}

// Resets all the menu pointers defined at the top. A new one has to be added here too, or it would
// keep its old address after the tree is freed.
static void menu_clear_pointers(void)
{
    menu_main = menu_attach = menu_detach = menu_video_settings = menu_drive_settings = nullptr;
    menu_audio_settings = menu_joystick_settings = menu_rom_settings = menu_other_settings = nullptr;
    menu_peripheral_settings = menu_printer_settings = menu_freeze = menu_reset = nullptr;
}

// Only the root is passed on to be freed; the other pointers are simply cleared. menu_build_main
// calls this first, so on the first build the root passed is still null.
void menu_free_main(void)
{
    tui_menu_free(menu_main);
    menu_clear_pointers();
}

// Builds the whole tree anew and drops any earlier one. The order of the calls is the order of the
// items in the root. The arguments leave out what the machine does not have, and the pointers of
// menus left out stay null. The media and device items are added last, into the menus made here.
void menu_build_main(int tape_items, int drive_settings, int traps, int joystick_ports, int datasette_items)
{
    menu_free_main();
    // The root is the one menu created without a title. It has to be assigned before the calls
    // below, which append to menu_main.
    menu_main = tui_menu_new(nullptr, 1);

    menu_attach = menu_append_root_submenu("_Attach Image...",
                                           "Insert virtual disks, tapes or cartridges in the emulated machine",
                                           "Attach Images", nullptr);
    menu_detach = menu_append_root_submenu("_Detach Image...",
                                           "Remove virtual disks, tapes or cartridges from the emulated machine",
                                           "Detach Images", nullptr);
    if (datasette_items)
        menu_append_root_submenu("Datassett_e Control...", "Press some buttons on the emulated datassette",
                                 "Datassette control", menu_datasette_control_table);
    tui_menu_append_separator(menu_main);

    // The append that follows reads menu_video_settings as an argument, so the menu has to be
    // built by then.
    menu_build_video_settings();
    tui_menu_append_submenu(menu_main, "_Video Settings...", "Screen parameters", menu_video_settings, nullptr,
                            nullptr, 0);
    if (drive_settings)
        menu_drive_settings = menu_append_root_submenu("Dis_k Drive Settings...", "Drive emulation settings",
                                                       "Disk Drive Settings", nullptr);
    // The settings menu needs no global pointer: it is filled on the spot, and nothing is added to
    // it later.
    if (datasette_items)
        menu_build_datasette_settings(menu_append_root_submenu("Da_tasette Settings...", "Datasette settings",
                                                               "Datasette Settings", nullptr));
    menu_audio_settings = menu_append_root_submenu("_Sound Settings...",
                                                   "Sampling rate, sound output, soundcard settings",
                                                   "Audio Settings", nullptr);
    if (joystick_ports > 0)
        menu_joystick_settings = menu_append_root_submenu("_Joystick Settings...", "Joystick settings",
                                                          "Joystick Settings", nullptr);
    menu_rom_settings = menu_append_root_submenu("Firm_ware ROM Settings...", "Firmware ROMs the emulator is using",
                                                 "Firmware ROM Settings", menu_rom_settings_table);
    // Creates menu_other_settings and, inside it, the peripheral and printer menus; like the video
    // menu it has to be ready before the append below.
    menu_build_other_settings(traps);
    tui_menu_append_submenu(menu_main, "_Other Settings...", "Extra emulation features", menu_other_settings,
                            nullptr, nullptr, 0);
    tui_menu_append_separator(menu_main);

    menu_freeze = menu_append_root_submenu("_Freeze Commands...", "Commands for loading/saving the machine state",
                                           "Freeze Commands", nullptr);
    tui_menu_append_separator(menu_main);

    menu_append_root_submenu("_Configuration Commands...", "Commands to save, retrieve and restore settings",
                             "Configuration Commands", menu_config_table);
    tui_menu_append_separator(menu_main);

    tui_menu_append_item(menu_main, "_Monitor", "Enter the built-in machine language monitor",
                         menu_monitor_callback, nullptr, 0, TUI_MENU_RESUME);
    // Kept in a global, unlike the quit menu next to it, so that it can still be reached once the
    // tree stands.
    menu_reset = menu_append_root_submenu("_Reset ", "Reset the machine", "Reset?", menu_reset_table);
    menu_append_root_submenu("_Quit", "Quit emulator", "Quit", menu_quit_table);
    tui_menu_append_separator(menu_main);

    menu_append_root_submenu(MENU_PROGRAM " _Info...",
                             MENU_PROGRAM " is free software, distributed under the GNU General Public License",
                             "Info", menu_info_table);

    // These two calls come last because the menus they add to must exist by then. They get the
    // same flags as this function, since some of the pointers are null when a flag is 0.
    menu_build_media(tape_items);
    menu_build_devices(drive_settings, joystick_ports);
}

void menu_run_main(int first_key)
{
    // Does nothing until the tree has been built. first_key is the key the menu starts with, or 0
    // for none: the keyboard handler queues 0 for Esc and the character itself for Alt with a
    // letter or digit.
    if (menu_main != nullptr)
        tui_menu_run(menu_main, first_key);
}
