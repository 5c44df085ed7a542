/* menudevices.cpp - the device and sound menus of the Esc menu: the
 * hardware-level drives (true drive emulation, the models of drives 8 and
 * 9 with their idle method, parallel cable and 40-track policy), the
 * host-directory devices 8 to 11, the three printers, the joystick ports
 * with the two key sets, and the sound output. The SID's and the RAM
 * expansion unit's items come with the machine's part of the tree
 * (uic64.cpp). */
#include "host/menu.h"

#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "host/kbdint.h"
#include "host/tui.h"
#include "host/ui.h"
#include "peripherals/printer.h"
#include "storage/fsdevice.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Builds the menu in table order and binds one radio record to each labelled choice. The title may
// be null, as the 40-track submenu below shows. Clicks go to menu_radio_callback, which refreshes
// nothing else in the tree, so a setting that is also shown in another menu needs
// menu_radio_refresh_callback and its own loop, as the drive models and joystick ports have.
tui_menu_t *menu_build_radios(const char *title, const char *resource, const menu_choice_t *choices, int count,
                              menu_radio_t *radios)
{
    tui_menu_t *menu = tui_menu_new(title, 1);
    for (int i = 0; i < count; i++) {
        if (choices[i].label == nullptr) {
            tui_menu_append_separator(menu);
            continue;
        }
        // The record index is the table index, so a separator leaves its slot unused. The radios
        // array therefore needs room for count records, not just for the labelled choices.
        radios[i].resource = resource;
        radios[i].value = choices[i].value;
        tui_menu_append_item(menu, choices[i].label, choices[i].help, menu_radio_callback, &radios[i], 0,
                             TUI_MENU_CLOSE);
    }
    return menu;
}


/* ------------------------------------------------------------------------
 * Disk drives */

typedef struct menu_drive_model_s {
    // The value stored in the DriveNType setting; it is what the radios write and what the value
    // callback looks up, so it must be unique in the table.
    int type;
    const char *text;  /* the value text */
    const char *label; /* the radio's */
    // Null in the "None" row, which makes menu_append_drive choose the "Disable hardware-level
    // emulation" help instead of the "Emulate a ..." one.
    const char *model; /* in the help */
} menu_drive_model_t;

// One row feeds both sides of a model: label and type make the radio, while text is shown beside
// the submenu entry once the setting holds that type. Text and label are separate strings because
// the label carries the underscore mark and the text must not. The row order is the order in the
// menu.
static const menu_drive_model_t menu_drive_models[] = {
    {0, "None", "_None", nullptr},
    {1541, "1541, 5\"1/4 SS", "_1541, 5\"1/4 SS", "1541, 5\"1/4 SS"},
    {1542, "1541-II, 5\"1/4 SS", "1541-_II, 5\"1/4 SS", "1541-II, 5\"1/4 SS"},
    {1551, "1551, 5\"1/4 SS", "15_51, 5\"1/4 SS", "1551, 5\"1/4 SS"},
    {1571, "1571, 5\"1/4 DS", "15_71, 5\"1/4 DS", "1571, 5\"1/4 DS"},
    {1581, "1581, 3\"1/2 DS", "15_81, 3\"1/2 DS", "1581, 3\"1/2 DS"},
    {2031, "2031, 5\"1/4 SS, IEEE488", "_2031, 5\"1/4 SS IEEE488", "2031, 5\"1/4 SS, IEEE488"},
    {3040, "3040, 5\"1/4 SD, IEEE488", "_3040, 5\"1/4 SD IEEE488", "3040, 5\"1/4 SD, IEEE488"},
    {4040, "4040, 5\"1/4 SD, IEEE488", "_4040, 5\"1/4 SD IEEE488", "4040, 5\"1/4 SD, IEEE488"},
    {1001, "1001, 5\"1/4 DS, IEEE488", "1_001, 5\"1/4 DS IEEE488", "1001, 5\"1/4 DS, IEEE488"},
    {8050, "8050, 5\"1/4 SD, IEEE488", "8050, 5\"1/4 _SD IEEE488", "8050, 5\"1/4 SD, IEEE488"},
    /* The 8250's row; its label has always read "8520". */
    {8250, "8250, 5\"1/4 DD, IEEE488", "8520, 5\"1/4 _DD IEEE488", "8250, 5\"1/4 DD, IEEE488"},
};

// The number of rows, 12 at present. It sizes the radio array in menu_drive_t and bounds the loop
// that fills it, so a new row in the table needs no other change here.
#define MENU_DRIVE_MODELS MENU_COUNT(menu_drive_models)

// The menu order is 0, 2, 1, which differs from the numeric order in menu_idle_texts. That is
// harmless because the texts are searched by value and not by position, but both tables must cover
// the same values.
static const menu_choice_t menu_idle_choices[] = {
    {"_None", "Always run the drive CPU as on the real thing", 0},
    {"_Trap Idle", "Stop running the drive CPU when entering the idle DOS loop", 2},
    {"_Skip Cycles", "Skip drive CPU cycles when the IEC bus is not used for a while", 1},
};
static const menu_value_text_t menu_idle_texts[] = {{0, "None"}, {1, "Skip cycles"}, {2, "Trap idle"}};

// The values 0 to 2 must agree with menu_extend_texts, which names the current choice beside the
// submenu entry. A value added here without a text there would show as "Unknown".
static const menu_choice_t menu_extend_choices[] = {
    {"_Never extend", "Never create more than 35 tracks", 0},
    {"_Ask on extend", "Ask the user before creating extra tracks", 1},
    {"_Extend on access", "Automagically extend the disk image if extra (>35) tracks are accessed", 2},
};
static const menu_value_text_t menu_extend_texts[] = {
    {0, "Never extend"}, {1, "Ask on extend"}, {2, "Extend on access"}};

/* The settings of drives 8 and 9, with their radios. */
typedef struct menu_drive_s {
    // Sized for the longest name written by menu_append_drive: with unit 8,
    // "Drive8ExtendImagePolicy" takes 23 characters and the final zero. The items and radios point
    // at these buffers, so the names have to stay in place as long as the tree does.
    char type[16], idle[24], cable[24], extend[32]; /* the settings' names */
    menu_radio_t model_radios[MENU_DRIVE_MODELS];
    menu_radio_t idle_radios[MENU_COUNT(menu_idle_choices)];
    menu_radio_t extend_radios[MENU_COUNT(menu_extend_choices)];
} menu_drive_t;

// Static because the menu items hold pointers into these records after the build functions have
// returned. Index 0 is drive 8 and index 1 is drive 9. Building the tree again writes the same
// records, so only one tree can use them at a time.
static menu_drive_t menu_drives[2];

// Supplies the text beside "Drive #8 model:". It searches the table for the stored type, so 1542
// gives "1541-II, 5"1/4 SS", and a type without a row gives "(Unknown)".
static const char *menu_drive_model_value_callback(int activated, void *param, int *become_default,
                                                   int *behaviour)
{
    const menu_drive_t *drive = (const menu_drive_t *)param;
    int value = 0;
    // The type is checked first because resources_get_value writes through an untyped pointer: a
    // string setting would store a pointer where only an int has room. An unregistered setting or
    // a failed read ends here too.
    if (resources_query_type(drive->type) != RESOURCE_INT || resources_get_value(drive->type, &value) < 0)
        return "(Unknown)";
    for (const menu_drive_model_t &model : menu_drive_models)
        if (model.type == value)
            return model.text;
    return "(Unknown)";
}

// The param is the whole drive record, not the setting's name, because the submenu entry is
// appended with the record. The cast must match what menu_append_drive passes.
static const char *menu_drive_idle_value_callback(int activated, void *param, int *become_default,
                                                  int *behaviour)
{
    return menu_value_text(((const menu_drive_t *)param)->idle, menu_idle_texts, MENU_COUNT(menu_idle_texts),
                           "(Unknown)");
}

static const char *menu_drive_extend_value_callback(int activated, void *param, int *become_default,
                                                    int *behaviour)
{
    return menu_value_text(((const menu_drive_t *)param)->extend, menu_extend_texts, MENU_COUNT(menu_extend_texts),
                           "Unknown");
}

/* A radio whose choice shows elsewhere too: a drive model (the drive core
   may change it for a missing bus, and drive 9 for a dual drive on 8) or a
   joystick port's device. The whole tree is shown again. */
static const char *menu_radio_refresh_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // The setting has to change before the refresh, since the refresh asks the value callbacks for
    // their texts again. In the other order the menus would go on showing the old value. Without
    // an activation this is a plain radio query, and it must not refresh, because redrawing
    // queries the items itself.
    const char *result = menu_radio_callback(activated, param, become_default, behaviour);
    if (activated)
        ui_refresh_menu_values();
    return result;
}

// Appends the four entries of one drive: model, idle method, parallel cable and 40-track policy.
// The unit number appears both in the visible texts and in the setting names, so unit 8 gives
// "Drive #_8 model:" and "Drive8Type". The drive record must be static or otherwise outlive the
// menu.
static void menu_append_drive(tui_menu_t *menu, int unit, menu_drive_t *drive)
{
    // The names come first because the radios and the cable toggle below take pointers to these
    // buffers instead of formatting a name of their own.
    snprintf(drive->type, sizeof drive->type, "Drive%dType", unit);
    snprintf(drive->idle, sizeof drive->idle, "Drive%dIdleMethod", unit);
    snprintf(drive->cable, sizeof drive->cable, "Drive%dParallelCable", unit);
    snprintf(drive->extend, sizeof drive->extend, "Drive%dExtendImagePolicy", unit);

    // The formatted titles, labels and helps are temporary: each is freed once the menu call that
    // takes it has returned. This code therefore relies on the menu functions not holding on to
    // the caller's pointer.
    char *title = lib_sprintf_alloc("Drive %d model", unit);
    tui_menu_t *models = tui_menu_new(title, 1);
    lib_free(title);
    for (int i = 0; i < MENU_DRIVE_MODELS; i++) {
        const menu_drive_model_t &model = menu_drive_models[i];
        char *help = model.model == nullptr
                         ? lib_sprintf_alloc("Disable hardware-level emulation of drive #%d", unit)
                         : lib_sprintf_alloc("Emulate a %s drive as unit #%d", model.model, unit);
        // Stores the address of drive->type, not a copy of the name, so all model radios of this
        // drive share one buffer in the static record.
        drive->model_radios[i] = {drive->type, model.type};
        tui_menu_append_item(models, model.label, help, menu_radio_refresh_callback, &drive->model_radios[i], 0,
                             TUI_MENU_CLOSE);
        lib_free(help);
    }
    char *label = lib_sprintf_alloc("Drive #_%d model:", unit);
    char *help = lib_sprintf_alloc("Specify model for drive #%d", unit);
    tui_menu_append_submenu(menu, label, help, models, menu_drive_model_value_callback, drive, 26);
    lib_free(label);
    lib_free(help);

    title = lib_sprintf_alloc("Drive %d idle method", unit);
    tui_menu_t *idle = menu_build_radios(title, drive->idle, menu_idle_choices, MENU_COUNT(menu_idle_choices),
                                         drive->idle_radios);
    lib_free(title);
    label = lib_sprintf_alloc("Drive #%d idle method:", unit);
    help = lib_sprintf_alloc("Specify idle method for drive #%d", unit);
    tui_menu_append_submenu(menu, label, help, idle, menu_drive_idle_value_callback, drive, 12);
    lib_free(label);
    lib_free(help);

    label = lib_sprintf_alloc("Drive #%d Parallel Cable:", unit);
    help = lib_sprintf_alloc("Enable a SpeedDOS-compatible parallel cable for drive #%d", unit);
    // The param is the name buffer itself, since menu_toggle_callback expects a setting name as a
    // string. The submenu entries around it pass the whole drive record instead.
    tui_menu_append_item(menu, label, help, menu_toggle_callback, drive->cable, 3, TUI_MENU_STAY);
    lib_free(label);
    lib_free(help);

    tui_menu_t *extend = menu_build_radios(nullptr, drive->extend, menu_extend_choices,
                                           MENU_COUNT(menu_extend_choices), drive->extend_radios);
    label = lib_sprintf_alloc("Drive #%d 40-Track Image Support:", unit);
    help = lib_sprintf_alloc("Settings for dealing with 40-track disk images in drive #%d", unit);
    tui_menu_append_submenu(menu, label, help, extend, menu_drive_extend_value_callback, drive, 16);
    lib_free(label);
    lib_free(help);
}

// The true drive emulation switch is one setting for both drives, so it stands above them; the
// entries after each separator belong to a single drive.
static void menu_build_drive_settings(tui_menu_t *menu)
{
    tui_menu_append_item(menu, "True Drive _Emulation:", "Enable hardware-level floppy drive emulation",
                         menu_toggle_callback, (void *)"DriveTrueEmulation", 3, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    menu_append_drive(menu, 8, &menu_drives[0]);
    tui_menu_append_separator(menu);
    menu_append_drive(menu, 9, &menu_drives[1]);
}

/* ------------------------------------------------------------------------
 * Host directories */

typedef struct menu_fsdevice_s {
    unsigned int unit;
    // The longest names appear with two-digit units: "FSDevice10Dir" needs 14 bytes with the final
    // zero and "FSDevice10HideCBMFiles" needs 23. The toggles point at these buffers for as long
    // as the menu exists.
    char dir[16], allow[24], convert[32], save[32], hide[32]; /* the settings' names */
} menu_fsdevice_t;

// One record per host-directory device, index 0 to 3 for units 8 to 11. They are static because
// the items keep pointers to them after the build.
static menu_fsdevice_t menu_fsdevices[4];

// Serves both as value text and as action. A plain query returns the current directory string; an
// activation first lets the user edit it and then returns the string the setting holds afterwards.
// The returned pointer belongs to the setting and must not be freed; it is null when the setting
// cannot be read.
static const char *menu_fsdevice_dir_callback(int activated, void *param, int *become_default, int *behaviour)
{
    const menu_fsdevice_t *device = (const menu_fsdevice_t *)param;
    const char *dir = nullptr;
    if (resources_get_value(device->dir, (void *)&dir) < 0)
        dir = nullptr;
    if (activated) {
        int length = dir != nullptr ? (int)strlen(dir) : 0;
        // Leaves room to lengthen a path but never goes below 255 characters: a path of 100
        // characters gives 255, one of 200 gives 400. As the limit is at least the current length,
        // the preset below is not cut off; the extra byte allocated is for the final zero.
        int max_length = length * 2 > 255 ? length * 2 : 255;
        char *path = (char *)lib_malloc((size_t)max_length + 1);
        snprintf(path, (size_t)max_length + 1, "%s", dir != nullptr ? dir : "");
        // Only a result of 0 changes the directory. On any other result the edited copy is dropped
        // and the setting keeps its value. The editing works on the copy, so the setting's own
        // string is not touched while the user types.
        if (tui_input_string("Insert path", "Path:", path, max_length) == 0) {
            util_remove_spaces(path);
            fsdevice_set_directory(path, device->unit);
        }
        lib_free(path);
        // The pointer read before the edit may refer to a string that setting the directory has
        // replaced, so it is fetched again before it is returned for display.
        if (resources_get_value(device->dir, (void *)&dir) < 0)
            dir = nullptr;
    }
    return dir;
}

// Builds one submenu for each of units 8 to 11: the directory entry, a separator and four toggles.
// As with the drives, the setting names are written into the static record first and the items
// then refer to them.
static void menu_build_peripheral_settings(tui_menu_t *menu)
{
    for (unsigned int i = 0; i < 4; i++) {
        menu_fsdevice_t *device = &menu_fsdevices[i];
        int unit = (int)i + 8;
        device->unit = (unsigned int)unit;
        snprintf(device->dir, sizeof device->dir, "FSDevice%dDir", unit);
        snprintf(device->allow, sizeof device->allow, "FileSystemDevice%d", unit);
        snprintf(device->convert, sizeof device->convert, "FSDevice%dConvertP00", unit);
        snprintf(device->save, sizeof device->save, "FSDevice%dSaveP00", unit);
        snprintf(device->hide, sizeof device->hide, "FSDevice%dHideCBMFiles", unit);

        char *title = lib_sprintf_alloc("Drive %d directory access", unit);
        tui_menu_t *sub = tui_menu_new(title, 1);
        lib_free(title);
        char *help = lib_sprintf_alloc("Specify access directory for device%d", unit);
        tui_menu_append_item(sub, "_Directory:", help, menu_fsdevice_dir_callback, device, 40, TUI_MENU_STAY);
        lib_free(help);
        tui_menu_append_separator(sub);
        // The table lives on the stack and is gone after each round, but its resource pointers
        // lead into the static device record, so the toggles stay valid. Each help_format must
        // hold exactly one %d for the unit.
        struct {
            const char *label, *help_format, *resource;
        } toggles[] = {
            {"_Allow access:", "Allow device%d to access the MS-DOS file system", device->allow},
            {"_Convert P00 names:", "Handle P00 names on device %d", device->convert},
            {"_Save P00 files:", "Create P00 files on device %d", device->save},
            {"_Hide non-P00 files: ", "Display only P00 files on device %d", device->hide},
        };
        for (const auto &t : toggles) {
            help = lib_sprintf_alloc(t.help_format, unit);
            tui_menu_append_item(sub, t.label, help, menu_toggle_callback, (void *)t.resource, 3, TUI_MENU_STAY);
            lib_free(help);
        }

        // Puts the underscore before the last digit: unit 8 gives "Drive _8..." and unit 10 gives
        // "Drive 1_0...". The marked characters of the four entries are then 8, 9, 0 and 1, all
        // different; marking the first digit would give units 10 and 11 the same one.
        char *label = lib_sprintf_alloc("Drive %s%d...", unit < 10 ? "_" : "1_", unit % 10);
        help = lib_sprintf_alloc("Settings for drive #%d", unit);
        tui_menu_append_submenu(menu, label, help, sub, nullptr, nullptr, 0);
        lib_free(label);
        lib_free(help);
    }
}

/* ------------------------------------------------------------------------
 * Printers */

typedef struct menu_printer_s {
    const char *title;       /* of its submenu */
    // Also decides the shape of the submenu: null selects the single userport toggle, anything
    // else the device submenu and the IEC toggle. The printer's digit is taken from index 7 of
    // this string, so a name must keep the form "Printer4".
    const char *device;      /* "Printer4", or NULL for the userport one */
    const char *iec;         /* "IECDevice4" */
    const char *driver;      /* "...Driver" */
    const char *text_device; /* "...TextDevice" */
    unsigned int formfeed;   /* the printer_formfeed number */
    // One slot for each choice in the tables of menu_build_printer: two devices and three text
    // outputs. These sizes are written out by hand, so a longer table there needs a larger array
    // here. The userport printer leaves device_radios unused.
    menu_radio_t device_radios[2];
    menu_radio_t text_radios[3];
} menu_printer_t;

// Not const, because the builders fill the radio arrays inside the records. The order must match
// the labels in menu_build_printer_settings, which pairs the two tables by index. The form feed
// numbers do not follow that order: the userport printer is 2, printer 4 is 0 and printer 5 is 1.
static menu_printer_t menu_printers[] = {
    {"Userport printer settings", nullptr, nullptr, "PrinterUserportDriver", "PrinterUserportTextDevice", 2, {}, {}},
    {"Printer #4 settings", "Printer4", "IECDevice4", "Printer4Driver", "Printer4TextDevice", 0, {}, {}},
    {"Printer #5 settings", "Printer5", "IECDevice5", "Printer5Driver", "Printer5TextDevice", 1, {}, {}},
};

/* The driver radios: param is the driver's name; the setting is named in
   the menu item of the printer the radio belongs to, kept here per radio. */
typedef struct menu_driver_radio_s {
    // The setting to write, such as "Printer4Driver". It is kept beside the driver's name because
    // the callback receives one param and needs both strings.
    const char *resource;
    const char *driver;
} menu_driver_radio_t;

// One row per printer and one column per driver. The 3 must agree with the drivers table and the
// loop in menu_build_printer, so adding a driver means changing all three places.
static menu_driver_radio_t menu_driver_radios[MENU_COUNT(menu_printers)][3];

// The string counterpart of menu_radio_callback, needed because the driver settings hold names and
// not numbers. The param is a menu_driver_radio_t record. It returns null because the radio has no
// value text of its own.
static const char *menu_driver_radio_callback(int activated, void *param, int *become_default, int *behaviour)
{
    const menu_driver_radio_t *radio = (const menu_driver_radio_t *)param;
    const char *current = nullptr;
    if (activated) {
        // The setting is written before the refresh, so that the driver's name beside "Printer
        // _driver:" is read back with the new value. When the item is only queried, the other
        // branch marks it if the stored name equals this driver's name exactly, upper and lower
        // case included.
        resources_set_value(radio->resource, radio->driver);
        *become_default = 1;
        ui_refresh_menu_values();
    } else if (resources_get_value(radio->resource, (void *)&current) == 0 && current != nullptr &&
               strcmp(current, radio->driver) == 0) {
        *become_default = 1;
    }
    return nullptr;
}

// Shows a string setting as it is stored, for the printer drivers and the text output files. The
// param is the setting's name. The result points at the setting's own string, so the caller must
// not free it or rely on it after the setting changes.
static const char *menu_string_value_callback(int activated, void *param, int *become_default, int *behaviour)
{
    const char *value = nullptr;
    if (resources_get_value((const char *)param, (void *)&value) < 0)
        return nullptr;
    return value;
}

// The setting counts the text outputs from 0 while the menu counts from 1, so a stored 0 is shown
// as "1" and a stored 2 as "3". The text is in a static buffer that the next call overwrites,
// whichever printer that call is for.
static const char *menu_text_device_value_callback(int activated, void *param, int *become_default,
                                                   int *behaviour)
{
    static char text[16];
    int value = 0;
    if (resources_get_value((const char *)param, &value) < 0)
        return nullptr;
    snprintf(text, sizeof text, "%d", value + 1);
    return text;
}

// The values must agree with the devices table in menu_build_printer, whose radios write them.
static const menu_value_text_t menu_printer_device_texts[] = {{0, "None"}, {1, "File system access"}};

static const char *menu_printer_device_value_callback(int activated, void *param, int *become_default,
                                                      int *behaviour)
{
    return menu_value_text((const char *)param, menu_printer_device_texts, MENU_COUNT(menu_printer_device_texts),
                           "Unknown");
}

// The param is not a pointer to anything: it carries the printer number itself, packed by
// MENU_INT_PARAM, and must be cast back and never dereferenced. A query does nothing, so drawing
// the menu sends no form feed.
static const char *menu_formfeed_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated)
        printer_formfeed((unsigned int)(intptr_t)param);
    return nullptr;
}

// Builds one printer's submenu. All three share the driver, text output and form feed entries;
// only the first part depends on whether the record names a device. The driver_radios argument
// must point at three records that live as long as the menu.
static tui_menu_t *menu_build_printer(menu_printer_t *printer, menu_driver_radio_t *driver_radios)
{
    tui_menu_t *menu = tui_menu_new(printer->title, 1);
    if (printer->device == nullptr) {
        tui_menu_append_item(menu, "_Userport printer:", "Enable userport printer emulation", menu_toggle_callback,
                             (void *)"PrinterUserport", 3, TUI_MENU_STAY);
    } else {
        static const menu_choice_t devices[] = {{"_None", nullptr, 0}, {"_File system access", nullptr, 1}};
        // Index 7 is the character after the seven letters of "Printer", so "Printer4" gives '4'
        // and the title "Printer #4 device". It is printed as a character, hence %c.
        char *title = lib_sprintf_alloc("Printer #%c device", printer->device[7]);
        tui_menu_t *sub = menu_build_radios(title, printer->device, devices, 2, printer->device_radios);
        lib_free(title);
        tui_menu_append_submenu(menu, "_Printer device:", "Select the printer device", sub,
                                menu_printer_device_value_callback, (void *)printer->device, 19);
        char *help = lib_sprintf_alloc("Enable IEC device emulation for printer #%c", printer->device[7]);
        tui_menu_append_item(menu, "_IEC device:", help, menu_toggle_callback, (void *)printer->iec, 3,
                             TUI_MENU_STAY);
        lib_free(help);
    }

    static const char *const drivers[][2] = {{"_ASCII", "ascii"}, {"_MPS803", "mps803"}, {"_NL10", "nl10"}};
    // Both branches allocate, so the one lib_free below is right for either title. A plain literal
    // in the first branch would be passed to lib_free as well.
    char *title = printer->device == nullptr ? lib_strdup("Userport printer driver")
                                             : lib_sprintf_alloc("Printer #%c driver", printer->device[7]);
    tui_menu_t *sub = tui_menu_new(title, 1);
    lib_free(title);
    for (int i = 0; i < 3; i++) {
        // Pairs this printer's setting with one driver name, for example "Printer4Driver" with
        // "ascii". Both pointers lead to string literals, so the record stays valid after the
        // function returns.
        driver_radios[i] = {printer->driver, drivers[i][1]};
        tui_menu_append_item(sub, drivers[i][0], nullptr, menu_driver_radio_callback, &driver_radios[i], 0,
                             TUI_MENU_CLOSE);
    }
    tui_menu_append_submenu(menu, "Printer _driver:", "Select the printer driver", sub, menu_string_value_callback,
                            (void *)printer->driver, 7);

    static const menu_choice_t text_devices[] = {{"_1", nullptr, 0}, {"_2", nullptr, 1}, {"_3", nullptr, 2}};
    sub = menu_build_radios("Text output file/device", printer->text_device, text_devices, 3, printer->text_radios);
    tui_menu_append_submenu(menu, "_Text output file/device:", "Select the number of the text output file/device",
                            sub, menu_text_device_value_callback, (void *)printer->text_device, 2);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "Send _form feed", "Send a form feed to the printer", menu_formfeed_callback,
                         MENU_INT_PARAM(printer->formfeed), 0, TUI_MENU_CLOSE);
    return menu;
}

// Adds the three printer submenus and then the three text output files, which are separate
// settings shared by the printers: each printer's submenu picks one of them by number.
static void menu_build_printer_settings(tui_menu_t *menu)
{
    static const char *const labels[][2] = {{"_Userport printer...", "Settings for userport printer"},
                                            {"Printer #_4...", "Settings for printer #4"},
                                            {"Printer #_5...", "Settings for printer #5"}};
    // The index ties together labels, menu_printers and the driver radios. A new printer needs a
    // row in labels at the same position; menu_driver_radios grows by itself.
    for (int i = 0; i < MENU_COUNT(menu_printers); i++)
        tui_menu_append_submenu(menu, labels[i][0], labels[i][1],
                                menu_build_printer(&menu_printers[i], menu_driver_radios[i]), nullptr, nullptr, 0);
    tui_menu_append_separator(menu);
    static const char *const text_devices[][2] = {{"Text output file/device _1:", "PrinterTextDevice1"},
                                                  {"Text output file/device _2:", "PrinterTextDevice2"},
                                                  {"Text output file/device _3:", "PrinterTextDevice3"}};
    for (const auto &t : text_devices)
        tui_menu_append_item(menu, t[0], "Select the text output file or device", menu_string_value_callback,
                             (void *)t[1], 20, TUI_MENU_STAY);
}

/* ------------------------------------------------------------------------
 * Joysticks */

static const menu_value_text_t menu_joystick_texts[] = {
    {0, "None"}, {1, "Numpad + Right Ctrl"}, {2, "Keyset A"}, {3, "Keyset B"}, {4, "Joystick #1"}, {5, "Joystick #2"}};

// The param is the name of the port's setting, so one callback serves both ports. The texts cover
// the values 0 to 5 that menu_build_joystick_port offers.
static const char *menu_joystick_value_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_value_text((const char *)param, menu_joystick_texts, MENU_COUNT(menu_joystick_texts), "Unknown");
}

// Exchanges the devices of the two ports. It returns null because the entry has no value to show.
static const char *menu_joystick_swap_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        int one = 0, two = 0;
        // Both values are read before either is written, or the second read could return the value
        // just stored. With port 1 on 4 and port 2 on 2, the result is 2 and 4. If either read
        // fails, nothing is written, so a device is never copied to just one side.
        if (resources_get_value("JoyDevice1", &one) == 0 && resources_get_value("JoyDevice2", &two) == 0) {
            resources_set_value("JoyDevice1", two);
            resources_set_value("JoyDevice2", one);
        }
        ui_refresh_menu_values();
    }
    return nullptr;
}

// One row per port and one slot per row of the choices table, its two separators included. Slots 1
// and 5 stay unused because they line up with the separators.
static menu_radio_t menu_joystick_radios[2][8];

static tui_menu_t *menu_build_joystick_port(int port)
{
    const char *resource = port == 1 ? "JoyDevice1" : "JoyDevice2";
    // Built on the stack because some texts depend on the port. That is enough: the radios take a
    // copy of the value and point to the setting's literal name, and nothing keeps a pointer to
    // the table itself.
    const menu_choice_t choices[] = {
        {"N_one", "No joystick device attached", 0},
        MENU_CHOICE_SEPARATOR,
        {"_Numpad + Right Ctrl", "Use numeric keypad for movement and right Ctrl for fire", 1},
        {"Keyset _A", "Use keyset A", 2},
        {"Keyset _B", "Use keyset B", 3},
        MENU_CHOICE_SEPARATOR,
        {port == 1 ? "PC Joystick #_1" : "Joystick #_1", port == 1 ? "Use real PC joystick #1" : "Use real joystick #1",
         4},
        {port == 1 ? "PC Joystick #_2" : "Joystick #_2", port == 1 ? "Use real PC joystick #2" : "Use real joystick #2",
         5},
    };
    menu_radio_t *radios = menu_joystick_radios[port - 1];
    tui_menu_t *menu = tui_menu_new(port == 1 ? "Joystick #1" : "Joystick #2", 1);
    // Does the same work as menu_build_radios but attaches menu_radio_refresh_callback, so that
    // the device shown beside the port entry in the parent menu follows the choice.
    for (int i = 0; i < MENU_COUNT(choices); i++) {
        if (choices[i].label == nullptr) {
            tui_menu_append_separator(menu);
            continue;
        }
        radios[i] = {resource, choices[i].value};
        tui_menu_append_item(menu, choices[i].label, choices[i].help, menu_radio_refresh_callback, &radios[i], 0,
                             TUI_MENU_CLOSE);
    }
    return menu;
}

/* The keys of a set, in the menu's order: label, direction name of the
   setting, the name said in the capture box ("" for fire). */
static const char *const menu_keyset_keys[][4] = {
    {"_1: South West:", "SouthWest", "South West", "Specify key for the down-left direction"},
    {"_2: South:", "South", "South", "Specify key for the down direction"},
    {"_3: South East:", "SouthEast", "South East", "Specify key for the down-right direction"},
    {"_4: West:", "West", "West", "Specify key for the left direction"},
    {"_6: East:", "East", "East", "Specify key for the right direction"},
    {"_7: North West:", "NorthWest", "North West", "Specify key for the up-left direction"},
    {"_8: North:", "North", "North", "Specify key for the up direction"},
    {"_9: North East:", "NorthEast", "North East", "Specify key for the up-right direction"},
    {"_0: Fire", "Fire", nullptr, "Specify key for the fire button"},
};

// The number of keys in a set, nine at present: eight directions and fire. It sizes
// menu_keyset_items and bounds the loop in menu_build_keyset.
#define MENU_KEYSET_KEYS MENU_COUNT(menu_keyset_keys)

/* The Alt keys open the menus; they are never a key of a set. */
#define MENU_SCANCODE_ESC 1
#define MENU_SCANCODE_LEFT_ALT 56
#define MENU_SCANCODE_RIGHT_ALT 104

typedef struct menu_keyset_key_s {
    // The complete setting name, such as "KeySet1SouthWest", written by menu_build_keyset. The
    // callback reads and writes the setting through this buffer.
    char resource[32]; /* "KeySet%d%s" */
    int key;           /* index in menu_keyset_keys */
} menu_keyset_key_t;

// The first index is the set number minus 1, so keyset A is row 0 and keyset B is row 1. Static
// because each menu item keeps a pointer to its record.
static menu_keyset_key_t menu_keyset_items[2][MENU_KEYSET_KEYS];

// When activated, it opens a box, waits for a key and stores its scancode; in both cases it
// returns the name of the key now stored. The box takes back its screen area before the setting is
// written.
static const char *menu_keyset_callback(int activated, void *param, int *become_default, int *behaviour)
{
    const menu_keyset_key_t *item = (const menu_keyset_key_t *)param;
    int code = 0;
    if (activated) {
        // Null for fire, which drops the word "direction" from the message: "Press key for Fire
        // (Esc for none)..." as against "Press key for direction South West (Esc for none)...".
        const char *direction = menu_keyset_keys[item->key][2];
        int width = 60, height = 5;
        // Centres the box: on a screen of 80 by 25 characters it starts at column 10 and row 10.
        // The message is limited to width - 6, or 54 characters, which leaves three columns free
        // on each side.
        int x = (tui_cols() - width) / 2, y = (tui_rows() - height) / 2;
        tui_area_t *area = nullptr;
        tui_window(x, y, width, height, TUI_WHITE, TUI_LIGHTGREY, nullptr, &area);
        tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
        tui_put_string(x + 3, y + 2, width - 6, "Press key for %s%s (Esc for none)...",
                       direction != nullptr ? "direction " : "", direction != nullptr ? direction : "Fire");
        // A captured Alt key, 56 or 104, is ignored and the box keeps waiting. Esc ends the loop
        // with code 1, which is stored as 0 for no key. Another code, for example 30, is stored
        // unchanged.
        do
            code = kbdint_capture_key();
        while (code == MENU_SCANCODE_LEFT_ALT || code == MENU_SCANCODE_RIGHT_ALT);
        tui_area_restore(area, x, y);
        tui_area_free(area);
        /* 0: no key could be captured at all; the old key stays. */
        if (code != 0)
            resources_set_value(item->resource, code == MENU_SCANCODE_ESC ? 0 : code);
    }
    // Reads the setting again even after a capture, so that the name shown is that of the stored
    // key. After Esc the captured code is 1 but the setting is meant to hold 0, and without this
    // read the entry would show the Esc key.
    if (resources_get_value(item->resource, &code) < 0)
        return "Unknown";
    return kbdint_scancode_name(code);
}

static tui_menu_t *menu_build_keyset(int set)
{
    tui_menu_t *menu = tui_menu_new(set == 1 ? "Keyset A" : "Keyset B", 1);
    for (int i = 0; i < MENU_KEYSET_KEYS; i++) {
        menu_keyset_key_t *item = &menu_keyset_items[set - 1][i];
        // Combines the set number with the direction column: set 2 and "North" give
        // "KeySet2North". The set is 1 or 2, while the row in menu_keyset_items is one less.
        snprintf(item->resource, sizeof item->resource, "KeySet%d%s", set, menu_keyset_keys[i][1]);
        item->key = i;
        tui_menu_append_item(menu, menu_keyset_keys[i][0], menu_keyset_keys[i][3], menu_keyset_callback, item, 12,
                             TUI_MENU_STAY);
    }
    return menu;
}

// With two or more ports it adds the swap entry and one submenu per port, and a count above 2
// still gives two ports. Otherwise a single entry works on JoyDevice1. The caller has already
// ruled out a count of 0. The two keysets follow in both cases, as a single port can use either.
static void menu_build_joystick_settings(tui_menu_t *menu, int ports)
{
    if (ports >= 2) {
        tui_menu_append_item(menu, "_Swap", "Swap joystick ports", menu_joystick_swap_callback, nullptr, 0,
                             TUI_MENU_STAY);
        tui_menu_append_separator(menu);
        tui_menu_append_submenu(menu, "Port #_1:", "Specify device for emulation of joystick in port #1",
                                menu_build_joystick_port(1), menu_joystick_value_callback, (void *)"JoyDevice1", 19);
        tui_menu_append_submenu(menu, "Port #_2:", "Specify device for emulation of joystick in port #2",
                                menu_build_joystick_port(2), menu_joystick_value_callback, (void *)"JoyDevice2", 19);
    } else {
        tui_menu_append_submenu(menu, "Joystick _Device:", "Specify device for joystick emulation",
                                menu_build_joystick_port(1), menu_joystick_value_callback, (void *)"JoyDevice1", 19);
    }
    tui_menu_append_separator(menu);
    tui_menu_append_submenu(menu, "Configure Keyset _A...", "Configure keyboard set A for joystick emulation",
                            menu_build_keyset(1), nullptr, nullptr, 0);
    tui_menu_append_submenu(menu, "Configure Keyset _B...", "Configure keyboard set B for joystick emulation",
                            menu_build_keyset(2), nullptr, nullptr, 0);
}

/* ------------------------------------------------------------------------
 * Sound */

static const char *menu_sample_rate_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_int_value("SoundSampleRate", "%d Hz");
}

static const char *menu_buffer_size_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_int_value("SoundBufferSize", "%d msec");
}

// The setting holds a power of two, not the factor: 1 is shown as "2x", 2 as "4x" and 3 as "8x".
// The text is in a static buffer that the next call overwrites.
static const char *menu_oversample_callback(int activated, void *param, int *become_default, int *behaviour)
{
    static char text[16];
    int value = 0;
    if (resources_get_value("SoundOversample", &value) < 0)
        return "Unknown";
    // Keeps the shift below in range: a negative count is undefined and 1 << 31 does not fit a
    // signed int. The value 0 is a valid setting and reads "None"; other values outside 1 to 30
    // read "Unknown".
    if (value <= 0 || value > 30)
        return value == 0 ? "None" : "Unknown";
    snprintf(text, sizeof text, "%dx", 1 << value);
    return text;
}

static const menu_value_text_t menu_sync_texts[] = {{0, "Flexible"}, {1, "Adjusting"}, {2, "Exact"}};

// Ignores the param and names the setting directly, like the other value callbacks of the sound
// menu, which is why their entries are appended with a null param.
static const char *menu_sync_callback(int activated, void *param, int *become_default, int *behaviour)
{
    return menu_value_text("SoundSpeedAdjustment", menu_sync_texts, MENU_COUNT(menu_sync_texts), "Unknown");
}

// The sizes of these four arrays must be at least the counts passed in menu_build_audio_settings:
// 4 rates, 7 buffer sizes, 4 oversampling factors and 3 synchronization methods. They are not
// derived from the tables, so a longer table needs a larger array here.
static menu_radio_t menu_sample_rate_radios[4];
static menu_radio_t menu_buffer_radios[7];
static menu_radio_t menu_oversample_radios[4];
static menu_radio_t menu_sync_radios[3];

/* Radios labelled "_<n>: <value>..." with n counted from first. */
static tui_menu_t *menu_build_sound_radios(const char *title, const char *resource, const char *label_format,
                                           const char *help_format, const int *values, int count, int first,
                                           menu_radio_t *radios)
{
    tui_menu_t *menu = tui_menu_new(title, 1);
    for (int i = 0; i < count; i++) {
        // The label format takes two ints, the running number and then the value, while the help
        // format takes the value only. With first 0 and the value 8000 the label is "_0: 8000 Hz";
        // with first 1 and the value 50 it is "_1: 50 msec".
        char *label = lib_sprintf_alloc(label_format, first + i, values[i]);
        char *help = lib_sprintf_alloc(help_format, values[i]);
        // The value is copied into the record, so the radio no longer depends on the values array
        // after the build. The setting name is kept as a pointer and must stay valid; the callers
        // pass literals.
        radios[i] = {resource, values[i]};
        tui_menu_append_item(menu, label, help, menu_radio_callback, &radios[i], 0, TUI_MENU_CLOSE);
        lib_free(label);
        lib_free(help);
    }
    return menu;
}

// Each submenu entry pairs radios that write a setting with a callback that reads the same setting
// back for display. The setting name appears in both places and has to be changed in both.
static void menu_build_audio_settings(tui_menu_t *menu)
{
    tui_menu_append_item(menu, "Sound _Playback:", "Enable sound output", menu_toggle_callback, (void *)"Sound", 3,
                         TUI_MENU_STAY);

    static const int rates[] = {8000, 11025, 22050, 44100};
    tui_menu_append_submenu(menu, "_Sample Frequency:", "Choose sound output sampling rate",
                            menu_build_sound_radios("Sample rate", "SoundSampleRate", "_%d: %d Hz",
                                                    "Set sampling rate to %d Hz", rates, 4, 0,
                                                    menu_sample_rate_radios),
                            menu_sample_rate_callback, nullptr, 10);

    static const int buffers[] = {50, 100, 150, 200, 250, 300, 350};
    tui_menu_append_submenu(menu, "Sound _Buffer Size:", "Specify playback latency",
                            menu_build_sound_radios("Latency", "SoundBufferSize", "_%d: %d msec",
                                                    "Set sound buffer size to %d msec", buffers, 7, 1,
                                                    menu_buffer_radios),
                            menu_buffer_size_callback, nullptr, 10);

    // The values are exponents, so "_8x" stores 3. They must fit the shift in
    // menu_oversample_callback, which turns them back into factors.
    static const menu_choice_t oversample[] = {{"_None", "Disable oversampling", 0},
                                               {"_2x", "Enable 2x oversampling", 1},
                                               {"_4x", "Enable 4x oversampling", 2},
                                               {"_8x", "Enable 8x oversampling", 3}};
    tui_menu_append_submenu(menu, "_Oversampling Factor:", "Specify amount of oversampling on sound output",
                            menu_build_radios("Oversample", "SoundOversample", oversample, 4, menu_oversample_radios),
                            menu_oversample_callback, nullptr, 4);

    // The values 0 to 2 must agree with menu_sync_texts, which supplies the shorter names shown
    // beside the entry.
    static const menu_choice_t sync[] = {
        {"_Flexible", "Slightly adapt sound playback speed to the speed of the emulator", 0},
        {"_Adjusting", "Fully adapt the playback speed to the emulator, avoiding clicks when it's slower", 1},
        {"_Exact", "Don't adapt sound playback: make the emulator finetune its speed to the playback", 2}};
    tui_menu_append_submenu(menu, "S_ynchronization Method:",
                            "Specify method used to synchronize the sound playback with the emulator",
                            menu_build_radios("Synchronization", "SoundSpeedAdjustment", sync, 3, menu_sync_radios),
                            menu_sync_callback, nullptr, 9);
}

/* ------------------------------------------------------------------------
 * The menus */

void menu_build_devices(int drive_settings, int joystick_ports)
{
    if (drive_settings && menu_drive_settings != nullptr)
        menu_build_drive_settings(menu_drive_settings);
    menu_build_peripheral_settings(menu_peripheral_settings);
    menu_build_printer_settings(menu_printer_settings);
    if (joystick_ports > 0 && menu_joystick_settings != nullptr)
        menu_build_joystick_settings(menu_joystick_settings, joystick_ports);
    menu_build_audio_settings(menu_audio_settings);
}
