/* uic64.cpp - the machine's own part of the menu tree: the general menus
 * of menu.cpp, then the VIC-II's items (external palette and the palette
 * choice, video cache, PAL emulation and mode, the collision registers,
 * the video standard), the ROM loaders of the computer and the drives, and
 * the I/O extensions at $DFxx. Built once by the machine's start-up outside
 * console and SID-player mode; the menu trap then runs its root. */
#include "host/ui.h"

#include "framework/lib.h"
#include "framework/resources.h"
#include "host/menu.h"
#include "host/tui.h"
#include "machine/c64.h"

#include <cstdint>
#include <cstring>

/* ------------------------------------------------------------------------
 * Palettes */

typedef struct uic64_palette_s {
    const char *file_name; /* "VICIIPaletteFile" */
    const char *shown;     /* the value text */
    const char *label;
    const char *help;
} uic64_palette_t;

// A row's index is the param of its menu item, so the row order is the menu order. Each row ties
// the string stored in the setting to the text shown for it, which lets the lookup work in both
// directions.
static const uic64_palette_t uic64_palettes[] = {
    {"default", "Default", "_Default", "Default ZEMU C64 palette"},
    {"c64s", "C64S", "C64_S", "The C64S palette"},
    {"ccs64", "CCS64", "_CCS64", "The CCS64 palette"},
    {"frodo", "Frodo", "_Frodo", "The Frodo palette"},
    {"godot", "GoDot", "_GoDot", "Palette as suggested by the authors of the GoDot C64 graphics package"},
    {"pc64", "PC64", "_PC64", "The PC64 palette"},
};

// Computed from the table, so a new palette row gets its menu item without any other change.
#define UIC64_PALETTE_COUNT ((int)(sizeof uic64_palettes / sizeof uic64_palettes[0]))

/* The palette file becomes "VICIIPaletteFile"; a file the video chip
   refuses keeps the one in use. */
static void uic64_set_palette(const char *file_name)
{
    // A negative result means the setting refused the name. The error box is then the only
    // reaction, and control still goes on to the refresh.
    if (resources_set_value("VICIIPaletteFile", file_name) < 0)
        tui_error("Invalid palette file");
    // The chosen name is shown in the parent menu's "Color Palette:" line, not in the item just
    // activated, so the whole tree's value texts are recomputed here. Without this that line could
    // keep the previous palette's name.
    ui_refresh_menu_values();
}

// Gives the text beside "Color Palette:" by searching the table for the setting's current string.
// It ignores activated, since the choice is made inside the submenu. The comparison is exact:
// "ccs64" gives "CCS64", while a path picked through the file dialog matches no row and gives
// "Custom".
static const char *uic64_palette_value_callback(int activated, void *param, int *become_default,
                                                int *behaviour)
{
    // Stays null if the read fails. The null test below also covers a setting that has no string
    // yet, which strcmp could not take.
    const char *file = nullptr;
    if (resources_get_value("VICIIPaletteFile", (void *)&file) < 0 || file == nullptr)
        return "Custom";
    for (const uic64_palette_t &p : uic64_palettes)
        if (strcmp(p.file_name, file) == 0)
            return p.shown;
    return "Custom";
}

// Shared by the items of the built-in palettes. param is not an address but the row index packed
// into a pointer by MENU_INT_PARAM, so item 2 selects "ccs64". The menu also calls this without
// activation to get a value text, and then nothing may be changed.
static const char *uic64_palette_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated)
        uic64_set_palette(uic64_palettes[(intptr_t)param].file_name);
    return nullptr;
}

static const char *uic64_custom_palette_callback(int activated, void *param, int *become_default,
                                                 int *behaviour)
{
    if (activated) {
        // A null name means no file was chosen, and the palette stays as it is. Otherwise the
        // string belongs to this callback, which frees it once the setting has been given it.
        char *name = menu_select_file("Load custom palette", "*.zpl");
        if (name != nullptr) {
            uic64_set_palette(name);
            lib_free(name);
        }
    }
    return nullptr;
}

static tui_menu_t *uic64_build_palettes(void)
{
    tui_menu_t *menu = tui_menu_new("Color Set", 1);
    // The loop index goes into the item itself, so nothing has to stay allocated for the param.
    for (int i = 0; i < UIC64_PALETTE_COUNT; i++)
        tui_menu_append_item(menu, uic64_palettes[i].label, uic64_palettes[i].help, uic64_palette_callback,
                             MENU_INT_PARAM(i), 0, TUI_MENU_RESUME);
    tui_menu_append_item(menu, "C_ustom", "Load a custom palette", uic64_custom_palette_callback, nullptr, 0,
                         TUI_MENU_RESUME);
    return menu;
}

/* ------------------------------------------------------------------------
 * Video chip */

static const char *uic64_pal_mode_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // Each activation moves one step on: 0 to 1, 1 to 2, 2 back to 0. A stored value outside 0..2
    // also goes to 0, so one activation brings it back into the known range.
    int mode = 0;
    if (resources_get_value("PALMode", &mode) < 0)
        return "unknown";
    if (activated) {
        resources_set_value("PALMode", mode >= 0 && mode < 2 ? mode + 1 : 0);
        // Read back instead of assuming the new value was accepted: the text returned below then
        // names the mode in force even if the setting refused the change.
        resources_get_value("PALMode", &mode);
    }
    switch (mode) {
    case 0: return "Fast PAL";
    case 1: return "Y/C cable (sharp)";
    case 2: return "Composite (blurry)";
    default: return "unknown";
    }
}

// Cycles PAL, NTSC, old NTSC and back to PAL. Any other stored value shows as "(Custom)" and goes
// to PAL on the next activation.
static const char *uic64_video_standard_callback(int activated, void *param, int *become_default,
                                                 int *behaviour)
{
    int standard = 0;
    if (resources_get_value("MachineVideoStandard", &standard) < 0)
        return "(Custom)";
    if (activated) {
        int next = standard == MACHINE_SYNC_PAL    ? MACHINE_SYNC_NTSC
                   : standard == MACHINE_SYNC_NTSC ? MACHINE_SYNC_NTSCOLD
                                                   : MACHINE_SYNC_PAL;
        resources_set_value("MachineVideoStandard", next);
        // As with the PAL mode, the standard is fetched again so that the text follows the setting
        // and not the request.
        resources_get_value("MachineVideoStandard", &standard);
    }
    switch (standard) {
    case MACHINE_SYNC_PAL: return "PAL-G";
    case MACHINE_SYNC_NTSC: return "NTSC-M";
    case MACHINE_SYNC_NTSCOLD: return "old NTSC-M";
    default: return "(Custom)";
    }
}

// Appends to a menu that already exists, so the calls here fix the order of the items on screen.
// The on/off items share menu_toggle_callback and differ only in param, which is the name of the
// setting to toggle. The cast is there because param is a plain void pointer.
static void uic64_add_video_items(tui_menu_t *menu)
{
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "Use external Palette", "Use the palette file below", menu_toggle_callback,
                         (void *)"VICIIExternalPalette", 3, TUI_MENU_RESUME);
    // The submenu is built while the arguments are evaluated, so it is complete before it is
    // attached. The value callback belongs to this line in the parent menu, not to the palette
    // items.
    tui_menu_append_submenu(menu, "Color _Palette:", "Choose color palette", uic64_build_palettes(),
                            uic64_palette_value_callback, nullptr, 10);
    tui_menu_append_item(menu, "Video _Cache:", "Enable screen cache (disabled when using triple buffering)",
                         menu_toggle_callback, (void *)"VICIIVideoCache", 3, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_PAL Emulation:", "Enable PAL emulation", menu_toggle_callback,
                         (void *)"PALEmulation", 3, TUI_MENU_RESUME);
    tui_menu_append_item(menu, "PAL _Mode:", "Change PAL Mode", uic64_pal_mode_callback, nullptr, 20,
                         TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "Sprite-_Background Collisions:", "Emulate sprite-background collision register",
                         menu_toggle_callback, (void *)"VICIICheckSbColl", 3, TUI_MENU_STAY);
    tui_menu_append_item(menu, "Sprite-_Sprite Collisions:", "Emulate sprite-sprite collision register",
                         menu_toggle_callback, (void *)"VICIICheckSsColl", 3, TUI_MENU_STAY);
    tui_menu_append_item(menu, "V_ideo Standard:", "Select machine clock ratio", uic64_video_standard_callback,
                         nullptr, 11, TUI_MENU_STAY);
}

/* ------------------------------------------------------------------------
 * ROM loaders */

typedef struct uic64_rom_s {
    const char *label;
    const char *help;
    const char *resource; /* the ROM file's setting */
} uic64_rom_t;

/* The ROM loaders: a file the setting refuses (wrong size, not found)
   leaves the ROM in place and is reported. */
static const uic64_rom_t uic64_roms[] = {
    {"Load new _Kernal ROM...", "Load new Kernal ROM", "KernalName"},
    {"Load new _BASIC ROM...", "Load new BASIC ROM", "BasicName"},
    {"Load new _Character ROM...", "Load new Character ROM", "ChargenName"},
    {"Load new 15_41 ROM...", "Load new 1541 ROM", "DosName1541"},
    {"Load new 1541-_II ROM...", "Load new 1541-II ROM", "DosName1541ii"},
    {"Load new 15_71 ROM...", "Load new 1571 ROM", "DosName1571"},
    {"Load new 15_81 ROM...", "Load new 1581 ROM", "DosName1581"},
    {"Load new _2031 ROM...", "Load new 2031 ROM", "DosName2031"},
    {"Load new _1001 ROM...", "Load new 1001 ROM", "DosName1001"},
};

// One callback serves all the ROM items: param points to the item's row in uic64_roms, and the row
// names the setting that receives the file.
static const char *uic64_load_rom_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        const uic64_rom_t *rom = (const uic64_rom_t *)param;
        char *name = menu_select_file("Load ROM file", "*");
        if (name != nullptr) {
            if (resources_set_value(rom->resource, name) < 0)
                tui_error("Could not load ROM file '%s'", name);
            // Freed only after the error box, whose text still uses the name.
            lib_free(name);
        }
    }
    return nullptr;
}

static void uic64_add_rom_items(tui_menu_t *menu)
{
    tui_menu_append_separator(menu);
    // The loop variable must be a reference. Its address becomes the item's param and is used long
    // after this function returns, so it has to point into the static table and not at a copy on
    // the stack.
    for (const uic64_rom_t &rom : uic64_roms)
        tui_menu_append_item(menu, rom.label, rom.help, uic64_load_rom_callback, (void *)&rom, 0, TUI_MENU_STAY);
}

/* ------------------------------------------------------------------------
 * SID */

static const menu_value_text_t uic64_sid_model_texts[] = {{0, "6581"}, {1, "8580"}, {2, "8580 + digi boost"}};
// The numbers here and in the model table above must agree with those in the choice lists of
// uic64_add_sid_items; otherwise the submenu's line would name a different choice from the one the
// radio item sets.
static const menu_value_text_t uic64_sid_engine_texts[] = {{0, "Velox"}, {1, "Cyclon"}};

// Static storage for the radio items, one element per choice. The sizes must keep up with the
// counts passed to menu_build_radios.
static menu_radio_t uic64_sid_model_radios[3];
static menu_radio_t uic64_sid_engine_radios[2];

// Only reports the setting: activated is ignored because the radio items in the submenu make the
// change.
static const char *uic64_sid_model_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_value_text("SidModel", uic64_sid_model_texts, MENU_COUNT(uic64_sid_model_texts), "Unknown");
}

static const char *uic64_sid_engine_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_value_text("SidEngine", uic64_sid_engine_texts, MENU_COUNT(uic64_sid_engine_texts), "Unknown");
}

static const char *uic64_cyclon_sampling_callback(int activated, void *param, int *become_default,
                                                  int *behaviour)
{
    int method = 0;
    if (resources_get_value("SidCyclonSampling", &method) < 0)
        return "Unknown";
    if (activated) {
        // Steps through 0, 1 and 2 and wraps to 0, so "resample" is followed by "fast".
        // Out-of-range values restart at 0 too.
        resources_set_value("SidCyclonSampling", method >= 0 && method < 2 ? method + 1 : 0);
        resources_get_value("SidCyclonSampling", &method);
    }
    switch (method) {
    case 0: return "fast";
    case 1: return "interpolate";
    default: return "resample";
    }
}

static void uic64_add_sid_items(tui_menu_t *menu)
{
    static const menu_choice_t models[] = {{"_6581", "SID 6581 emulation", 0},
                                           {"_8580", "SID 8580 emulation", 1},
                                           {"8580 + _digi boost", "SID 8580 + digi boost emulation", 2}};
    // The counts 3 and 2 are written out in the calls below. A new choice therefore needs its row
    // here, its count, a larger radio array and a value text, all changed together.
    static const menu_choice_t engines[] = {{"_Velox", "Fast SID emulation", 0},
                                            {"_Cyclon", "Cycle accurate SID emulation", 1}};
    tui_menu_append_separator(menu);
    tui_menu_append_submenu(menu, "SID _Model:", "Select the SID model to emulate",
                            menu_build_radios("SID model", "SidModel", models, 3, uic64_sid_model_radios),
                            uic64_sid_model_callback, nullptr, 16);
    tui_menu_append_item(menu, "SID _Filters:", "Enable/disable emulation of the SID built-in programmable filters",
                         menu_toggle_callback, (void *)"SidFilters", 4, TUI_MENU_STAY);
    tui_menu_append_submenu(menu, "SID _Engine:", "Select the SID engine",
                            menu_build_radios("SID engine", "SidEngine", engines, 2, uic64_sid_engine_radios),
                            uic64_sid_engine_callback, nullptr, 10);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "Cyclon s_ampling method:", "How the Cyclon engine generates the samples",
                         uic64_cyclon_sampling_callback, nullptr, 12, TUI_MENU_STAY);
}

/* ------------------------------------------------------------------------
 * RAM expansion unit */

static menu_radio_t uic64_reu_size_radios[8];

// Formats the number in the setting, which is in kilobytes: 512 is shown as "512KB".
static const char *uic64_reu_size_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_int_value("REUsize", "%dKB");
}

static const char *uic64_reu_file_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char name[256] = "";
        // The length limit is one less than the buffer. A non-zero result or an empty name leaves
        // the setting alone, so confirming an empty field does not clear the file name.
        if (tui_input_string("Change REU image name", "New image name:", name, 255) == 0 && name[0] != '\0')
            resources_set_value("REUfilename", name);
    }
    // This is a different variable from the input buffer, which ended with its block. The text
    // returned is the setting's own string, so it remains valid after the return and shows the
    // name now in effect.
    const char *name = nullptr;
    if (resources_get_value("REUfilename", (void *)&name) < 0)
        return nullptr;
    return name;
}

/* The size radios keep 7 columns for a value, as the size item does. */
static tui_menu_t *uic64_build_reu_sizes(void)
{
    static const char *const labels[] = {"_128KB",  "_256KB",  "_512KB",  "102_4KB",
                                         "2_048KB", "40_96KB", "_8192KB", "1_6384KB"};
    tui_menu_t *menu = tui_menu_new("REU size", 1);
    for (int i = 0; i < MENU_COUNT(labels); i++) {
        // The sizes double from 128: index 3 gives 1024 and index 7 gives 16384, matching the
        // labels in order. The label list and the radio array must both keep the same eight
        // entries.
        uic64_reu_size_radios[i] = {"REUsize", 128 << i};
        tui_menu_append_item(menu, labels[i], nullptr, menu_radio_callback, &uic64_reu_size_radios[i], 7,
                             TUI_MENU_CLOSE);
    }
    return menu;
}

static tui_menu_t *uic64_build_reu_settings(void)
{
    tui_menu_t *menu = tui_menu_new("REU settings", 1);
    tui_menu_append_item(menu, "_Enable REU:", "Emulate RAM Expansion Unit", menu_toggle_callback, (void *)"REU", 3,
                         TUI_MENU_STAY);
    // Seven columns are just enough for the longest value, "16384KB".
    tui_menu_append_submenu(menu, "REU _size:", "Select the size of the REU", uic64_build_reu_sizes(),
                            uic64_reu_size_callback, nullptr, 7);
    tui_menu_append_item(menu, "REU _image file:", "Select the REU image file", uic64_reu_file_callback, nullptr,
                         20, TUI_MENU_STAY);
    return menu;
}

/* ------------------------------------------------------------------------
 * I/O extensions */

static void uic64_add_io_extensions(tui_menu_t *menu)
{
    // Built from the inside out: the REU sizes go into the REU settings, those into this menu, and
    // this menu is attached to its parent last. The two submenu lines pass no value callback and a
    // width of 0, as they have no single value to show.
    tui_menu_t *io = tui_menu_new("I/O extensions at $DFxx", 1);
    tui_menu_append_item(io, "1351 _Mouse Emulation:", "Emulate a C1351 proportional mouse connected to joystick port #1",
                         menu_toggle_callback, (void *)"Mouse", 3, TUI_MENU_STAY);
    tui_menu_append_item(io, "_Emulator Identification:", "Allow programs to identify the emulator they are running on",
                         menu_toggle_callback, (void *)"EmuID", 3, TUI_MENU_STAY);
    tui_menu_append_submenu(io, "_REU settings...", "RAM Expansion Unit settings", uic64_build_reu_settings(),
                            nullptr, nullptr, 0);
    tui_menu_append_separator(menu);
    tui_menu_append_submenu(menu, "_I/O extensions at $DFxx...", "Configure I/O extensions at $DFxx", io, nullptr,
                            nullptr, 0);
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

int ui_c64_init(void)
{
    // Has to run first, because the four calls after it append to the general menus.
    menu_build_main(1, 1, 1, 2, 1);
    uic64_add_video_items(menu_video_settings);
    uic64_add_rom_items(menu_rom_settings);
    uic64_add_io_extensions(menu_other_settings);
    uic64_add_sid_items(menu_audio_settings);
    // Set last, when the tree is complete. Until then ui_enter_menu finds no runner and returns
    // without showing a menu.
    ui_set_menu_runner(menu_run_main);
    return 0;
}

void ui_c64_shutdown(void) {}
