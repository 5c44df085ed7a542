/* menumedia.cpp - the media menus of the Esc menu: attaching disk images
 * (with the image browser, whose chosen program autostarts), tapes and
 * cartridges, autostarting what is attached, creating blank disk images,
 * the fliplist of drive 8, detaching, the cartridge's freeze button, and
 * writing and loading snapshots.
 *
 * A file is attached only when its name differs from the attached one.
 * Names are compared exactly: on this host two names that differ only in
 * case are two files. An existing file is replaced by a new disk image or
 * snapshot only after the user said yes. */
#include "host/menu.h"

#include "framework/lib.h"
#include "framework/util.h"
#include "host/fsel.h"
#include "host/tui.h"
#include "host/ui.h"
#include "machine/c64.h"
#include "machine/kbd.h"
#include "peripherals/cart.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/fliplist.h"
#include "storage/imagecontents.h"
#include "storage/tape.h"
#include "storage/vdriveinternal.h"

#include <cstdint>
#include <cstring>

#define MENU_NONE_TEXT "(none)"
#define MENU_REPLACE_QUESTION "The specified file already exists.  Replace?  (Y/N)"

/* ------------------------------------------------------------------------
 * Helpers */

/* Whether the chosen file is another one than the attached (NULL: none). */
static int menu_media_differs(const char *attached, const char *chosen)
{
    // The null test has to come first, because strcmp needs two strings. With nothing attached,
    // whatever was chosen counts as different. The chosen name itself must not be null, so the
    // callers test the selector's result before they ask here.
    return attached == nullptr || strcmp(attached, chosen) != 0;
}

/* The name with "." and extension appended unless its file part (after the
   last "/" or "\") already has an extension; a new string. */
static char *menu_media_with_extension(const char *name, const char *extension)
{
    const char *file = name;
    // Finds the start of the file part, so that a dot in a directory name is not taken for an
    // extension. For "disks.old/game" the pointer ends at "game", which has no dot, and with "d64"
    // the result is "disks.old/game.d64".
    for (const char *p = name; *p != '\0'; p++)
        if (*p == '/' || *p == '\\')
            file = p + 1;
    // One dot anywhere in the file part is enough to keep the name as it is: "game.", ".game" and
    // "game.v2" all come back unchanged. Both returns hand out a newly allocated string, so the
    // caller can free the name it passed in and owns the result.
    if (strchr(file, '.') != nullptr)
        return lib_strdup(name);
    return lib_sprintf_alloc("%s.%s", name, extension);
}

/* Whether the file may be written: it does not exist, or the user agreed
   to replace it. */
static int menu_media_may_write(const char *name)
{
    // The question is asked only when the file exists; for a new name the first half is already
    // true and no dialog appears.
    return !util_file_exists(name) || tui_confirm(MENU_REPLACE_QUESTION);
}

/* The file selector in the directory of the attached file (NULL: the
   working directory) with its name preselected. */
static char *menu_media_select(const char *title, const char *attached, const char *patterns, int preview_kind,
                               int unit, char **program_name, int *program_index)
{
    // Both parts belong to this function and are freed only after the selector, which reads them,
    // has returned. The path goes to the caller, who frees it; null means that nothing was chosen.
    char *directory = nullptr, *name = nullptr;
    util_split_path(attached, &directory, &name);
    char *path = fsel_select(title, directory, patterns, name, preview_kind,
                             preview_kind != 0 ? imagecontents_read : nullptr, unit, program_name, program_index);
    lib_free(directory);
    lib_free(name);
    return path;
}

static const char *menu_media_name(const char *name)
{
    return name != nullptr ? name : MENU_NONE_TEXT;
}

/* ------------------------------------------------------------------------
 * Disks */

#define MENU_DISK_PATTERNS                                                                         \
    "*.d64;*.d71;*.d81;*.g64;*.g41;*.qdi;*.d80;*.d82;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.qdz;*.zip;*.gz;*.lzh"

// Serves both to show and to act. Without activated it only returns the name for the menu line.
// With it, the browser opens and has three outcomes: a program was picked and is autostarted,
// another image was picked and is attached to the unit, or the choice was cancelled or names the
// attached image and nothing changes.
static const char *menu_attach_disk_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // The unit number, 8 to 11, travels in the pointer-sized param. Going through intptr_t gives
    // an integer as wide as the pointer before it is narrowed to int size.
    unsigned int unit = (unsigned int)(intptr_t)param;
    if (activated) {
        const char *attached = attach_get_disk_name(unit);
        char *program = nullptr;
        int index = 0;
        char *path = menu_media_select("Attach a disk image", attached, MENU_DISK_PATTERNS, IMAGECONTENTS_DISK,
                                       (int)unit, &program, &index);
        // Tested before the names are compared, so picking a program inside the image that is
        // already attached still starts it. Only a choice without a program gets to the comparison
        // below.
        if (path != nullptr && program != nullptr) {
            // The program is identified by its index in the image and no name is given; the tape
            // callback does the reverse. Only success changes the behaviour to resume. After an
            // error the line keeps the TUI_MENU_STAY it was appended with, so the user can choose
            // again.
            if (autostart_disk(path, nullptr, (unsigned int)index, 0) < 0)
                tui_error("Cannot autostart disk image.");
            else
                *behaviour = TUI_MENU_RESUME;
        } else if (path != nullptr && menu_media_differs(attached, path)) {
            if (attach_disk(unit, path) < 0)
                tui_error("Invalid disk image.");
        }
        lib_free(program);
        lib_free(path);
        ui_refresh_menu_values();
    }
    // Asks for the name again instead of reusing the pointer fetched before the selector, because
    // attaching or autostarting may have changed what is in the drive.
    return menu_media_name(attach_get_disk_name(unit));
}

static const char *menu_detach_disk_callback(int activated, void *param, int *become_default, int *behaviour)
{
    unsigned int unit = (unsigned int)(intptr_t)param;
    if (activated) {
        // No test for an attached image comes first. The name returned below is read after this
        // call, so the line shows the new state.
        attach_detach_disk((int)unit);
        ui_refresh_menu_values();
    }
    return menu_media_name(attach_get_disk_name(unit));
}

static const char *menu_autostart_callback(int activated, void *param, int *become_default, int *behaviour)
{
    int unit = (int)(intptr_t)param;
    // The menu passes 8 for the disk drive or 1 for the tape. The left half keeps a mere redraw of
    // the menu from starting anything. Resuming is part of the item itself, so the behaviour is
    // not touched here.
    if (activated && autostart_device(unit) < 0)
        tui_error("Cannot autostart device #%d", unit);
    return nullptr;
}

/* ------------------------------------------------------------------------
 * Blank disks */

typedef struct menu_disk_type_s {
    // Without the dot, which menu_media_with_extension inserts.
    const char *extension;
    // The text on the parent menu's type line, given out by menu_disk_type_value_callback.
    const char *shown;
    unsigned int code; /* the image type to create */
    // The character after the underscore differs in each row (6, 7, 0, 8, 2, G, Q); a new row
    // needs one that is still free.
    const char *label;
    const char *help;
} menu_disk_type_t;

// The position in this table is the value kept in menu_disk_type and passed as param by the type
// items. Row 0 is therefore the type selected at start, and moving rows changes which one that is.
static const menu_disk_type_t menu_disk_types[] = {
    {"d64", "D64", 1541, "D_64", "Create D64 disk image"},
    {"d71", "D71", 1571, "D_71", "Create D71 disk image"},
    {"d80", "D80", 8050, "D8_0", "Create D80 disk image"},
    {"d81", "D81", 1581, "D_81", "Create D81 disk image"},
    {"d82", "D82", 8250, "D8_2", "Create D82 disk image"},
    {"g64", "G64", 100, "_G64", "Create GCR disk image"},
    {"qdi", "QDI", 0, "_QDI", "Create QDI disk image"},
};

// Derived from the table, so a new row gets its menu item without further changes. The cast to int
// lets the signed loop counter be compared with it.
#define MENU_DISK_TYPE_COUNT ((int)(sizeof menu_disk_types / sizeof menu_disk_types[0]))

// Null until the user has entered a name, and menu_create_disk_callback refuses to work until
// then. Otherwise an allocated string owned by this variable.
static char *menu_disk_image_name = nullptr;
// May still be null when a disk is created: a missing format name, unlike a missing image name,
// does not stop the creation.
static char *menu_disk_format_name = nullptr;
// An index into menu_disk_types, not an image type code. It is set only from the params 0 to
// MENU_DISK_TYPE_COUNT - 1, which is why it is used as a subscript without a range check.
static int menu_disk_type = 0;

static const char *menu_disk_type_callback(int activated, void *param, int *become_default, int *behaviour)
{
    int type = (int)(intptr_t)param;
    if (activated) {
        // Once this is stored, later queries mark the matching item as the default. After D81 was
        // picked the value is 3, and of the seven items only the one with param 3 takes the branch
        // below.
        menu_disk_type = type;
        *become_default = 1;
        // The parent menu shows the chosen type as well, so its line has to be fetched again.
        ui_refresh_menu_values();
    } else if (type == menu_disk_type) {
        *become_default = 1;
    }
    return nullptr;
}

static const char *menu_disk_type_value_callback(int activated, void *param, int *become_default,
                                                 int *behaviour)
{
    return menu_disk_types[menu_disk_type].shown;
}

static const char *menu_disk_name_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char *name = menu_ask_file_name("Create disk image", "Create disk image", "*.d64", menu_disk_image_name);
        if (name != nullptr) {
            // The old name was handed to the dialog as its suggestion, so it can be freed only
            // now. A cancelled dialog returns null and leaves the old name in place.
            lib_free(menu_disk_image_name);
            // The extension is that of the type selected at this moment: with D71 selected, "work"
            // becomes "work.d71", while "work.img" stays as typed.
            menu_disk_image_name = menu_media_with_extension(name, menu_disk_types[menu_disk_type].extension);
            lib_free(name);
        }
    }
    return menu_disk_image_name;
}

static const char *menu_format_name_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        // One byte larger than the 19 passed as the limit. It starts empty, so an earlier format
        // name is not offered for editing, and it is copied to menu_disk_format_name only when the
        // input returns 0.
        char text[20] = "";
        if (tui_input_string("Format disk image", "Name and ID:", text, 19) == 0)
            util_set_string(&menu_disk_format_name, text);
    }
    return menu_disk_format_name;
}

/* param: 0 only creates, else the unit the new image is attached to. */
static const char *menu_create_disk_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (!activated)
        return nullptr;
    unsigned int unit = (unsigned int)(intptr_t)param;
    // Has to precede the question about replacing, which needs a real name to look for.
    if (menu_disk_image_name == nullptr) {
        tui_error("Specify a disk image name.");
        return nullptr;
    }
    if (!menu_media_may_write(menu_disk_image_name))
        return nullptr;
    // Each step depends on the one before. Attaching is tried only after the image was created,
    // and is skipped for unit 0; the menu values are refreshed only when nothing failed. With
    // param 9 the image is created, then attached to drive 9.
    if (vdrive_internal_create_format_image(menu_disk_image_name, menu_disk_format_name,
                                            menu_disk_types[menu_disk_type].code) < 0)
        tui_error("Could not create disk image!");
    else if (unit != 0 && attach_disk(unit, menu_disk_image_name) < 0)
        tui_error("Could not attach disk image!");
    else
        ui_refresh_menu_values();
    return nullptr;
}

static tui_menu_t *menu_build_blank_disk(void)
{
    // Built first, because the parent menu takes the finished submenu as an argument. Each item
    // carries its table index as param.
    tui_menu_t *types = tui_menu_new("Disk image type", 1);
    for (int i = 0; i < MENU_DISK_TYPE_COUNT; i++)
        tui_menu_append_item(types, menu_disk_types[i].label, menu_disk_types[i].help, menu_disk_type_callback,
                             MENU_INT_PARAM(i), 0, TUI_MENU_CLOSE);

    tui_menu_t *menu = tui_menu_new(nullptr, 1);
    tui_menu_append_submenu(menu, "Disk Image _Type", "Specify the type of the disk image", types,
                            menu_disk_type_value_callback, nullptr, 26);
    tui_menu_append_item(menu, "Disk Image _Name:", "Specify the name of the disk image", menu_disk_name_callback,
                         nullptr, 30, TUI_MENU_STAY);
    tui_menu_append_item(menu, "_Format name", "Specify name and ID used to format the disk",
                         menu_format_name_callback, nullptr, 30, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "_Create disk!", "Create a blank disk and format it with the specified parameters",
                         menu_create_disk_callback, MENU_INT_PARAM(0), 0, TUI_MENU_CLOSE);
    tui_menu_append_separator(menu);
    for (int unit = 8; unit < 12; unit++) {
        // Puts the underscore before the last digit of the unit: 8 gives "#_8" and 11 gives
        // "#1_1". The marked digits 8, 9, 0 and 1 are thus all different.
        char *label = lib_sprintf_alloc("Create disk and attach to drive #%s%d", unit < 10 ? "_" : "1_", unit % 10);
        char *help = lib_sprintf_alloc("Create a blank disk, format and attach it to drive #%d", unit);
        tui_menu_append_item(menu, label, help, menu_create_disk_callback, MENU_INT_PARAM(unit), 0,
                             TUI_MENU_CLOSE);
        lib_free(label);
        lib_free(help);
    }
    return menu;
}

/* ------------------------------------------------------------------------
 * Fliplist */

static const char *menu_fliplist_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (!activated)
        return nullptr;
    // The numbers are the params of menu_fliplist_table and must be changed together with it. The
    // last argument of fliplist_attach_next gives the direction, 1 for the next image and 0 for
    // the previous one; param 3 arrives at the default case.
    switch ((int)(intptr_t)param) {
    case 0: fliplist_add_current(); break;
    case 1: fliplist_remove(8, nullptr); break;
    case 2: fliplist_attach_next(8, 1); break;
    default: fliplist_attach_next(8, 0); break;
    }
    return nullptr;
}

// The two entries that attach an image go back to the emulation, while those that edit the list
// only close the menu. The end entry is needed because tui_menu_append_table is given no count.
static const tui_menu_entry_t menu_fliplist_table[] = {
    {"_Add current image", "Add current disk image to flip list (ALT-F3)", menu_fliplist_callback,
     MENU_INT_PARAM(0), 0, TUI_MENU_CLOSE, nullptr, nullptr},
    {"_Remove current image", "Remove current disk image from flip list (ALT-F4)", menu_fliplist_callback,
     MENU_INT_PARAM(1), 0, TUI_MENU_CLOSE, nullptr, nullptr},
    {"Attach _next image", "Attach next disk image from flip list (ALT-F1)", menu_fliplist_callback,
     MENU_INT_PARAM(2), 0, TUI_MENU_RESUME, nullptr, nullptr},
    {"Attach _previous image", "Attach previous disk image from flip list (ALT-F2)", menu_fliplist_callback,
     MENU_INT_PARAM(3), 0, TUI_MENU_RESUME, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* ------------------------------------------------------------------------
 * Tape */

static const char *menu_attach_tape_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        const char *attached = tape_get_file_name();
        char *program = nullptr;
        // Passes no place for an index, since a tape program is started by its name. The 1 is the
        // device number of the tape.
        char *path = menu_media_select("Attach a tape image", attached, "*.t64;*.tap;*.t6z;*.taz;*.zip;*.gz;*.lzh",
                                       IMAGECONTENTS_TAPE, 1, &program, nullptr);
        // As with disks, a picked program takes precedence over the name comparison, so a program
        // on the tape already attached can be started too.
        if (path != nullptr && program != nullptr) {
            if (autostart_tape(path, program, 0, 0) < 0)
                tui_error("Cannot autostart tape image.");
            else
                *behaviour = TUI_MENU_RESUME;
        } else if (path != nullptr && menu_media_differs(attached, path)) {
            if (tape_image_attach(1, path) < 0)
                tui_error("Invalid tape image.");
        }
        lib_free(program);
        lib_free(path);
        ui_refresh_menu_values();
    }
    return menu_media_name(tape_get_file_name());
}

static const char *menu_detach_tape_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        tape_image_detach(1);
        ui_refresh_menu_values();
    }
    return menu_media_name(tape_get_file_name());
}

/* ------------------------------------------------------------------------
 * Cartridges */

static const char *menu_cart_value_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // Ignores activated: this belongs to the line that opens the cartridge submenu, and only shows
    // the attached file's name there.
    return menu_media_name(cart_get_file_name());
}

static const char *menu_attach_cart_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        int type = (int)(intptr_t)param;
        const char *attached = cart_get_file_name();
        // Only CRT files are filtered by extension; for the other types every file is listed. The
        // preview kind 0 means that no contents reader is passed and no program can be picked.
        char *path = menu_media_select("Attach cartridge image", attached, type == CARTRIDGE_CRT ? "*.crt" : "*", 0,
                                       0, nullptr, nullptr);
        // The order of the tests matters: a cancelled selector never gets to the comparison, and
        // the image is attached only when both tests hold. The error therefore appears only for an
        // attach that was really tried.
        if (path != nullptr && menu_media_differs(attached, path) && cart_attach_image(type, path) < 0)
            tui_error("Invalid cartridge image.");
        lib_free(path);
        ui_refresh_menu_values();
    }
    return nullptr;
}

static const char *menu_default_cart_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated)
        cart_set_default();
    return nullptr;
}

static const char *menu_detach_cart_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        cart_detach_image();
        ui_refresh_menu_values();
    }
    return menu_media_name(cart_get_file_name());
}

// One row for each cartridge type. All share one callback and differ in the type packed into
// param, so supporting another type in the menu takes only another row.
#define MENU_CART(label, help, type)                                                               \
    {label, help, menu_attach_cart_callback, MENU_INT_PARAM(type), 0, TUI_MENU_CLOSE, nullptr, nullptr}

// The row starting with "-" has no callback and divides the attach entries from the settings
// entry.
static const tui_menu_entry_t menu_cart_table[] = {
    MENU_CART("Attach _CRT Image...", "Attach a CRT image, autodetecting its type", CARTRIDGE_CRT),
    MENU_CART("Attach Generic _8KB Image...", "Attach a generic 8KB cartridge dump", CARTRIDGE_GENERIC_8KB),
    MENU_CART("Attach Generic _16KB Image...", "Attach a generic 16KB cartridge dump", CARTRIDGE_GENERIC_16KB),
    MENU_CART("Attach _Action Replay Image...", "Attach an Action Replay cartridge image", CARTRIDGE_ACTION_REPLAY),
    MENU_CART("Attach Atomic _Power Image...", "Attach an Atomic Power cartridge image", CARTRIDGE_ATOMIC_POWER),
    MENU_CART("Attach _Epyx fastload Image...", "Attach an Epyx fastload cartridge image", CARTRIDGE_EPYX_FASTLOAD),
    MENU_CART("Attach _IEEE488 Interface Image...", "Attach an IEEE488 interface cartridge image", CARTRIDGE_IEEE488),
    MENU_CART("Attach _Retro Replay Image...", "Attach a Retro Replay cartridge image", CARTRIDGE_RETRO_REPLAY),
    MENU_CART("Attach IDE_64 Interface Image...", "Attach an IDE64 interface cartridge image", CARTRIDGE_IDE64),
    MENU_CART("Attach Super Snapshot _4 Image...", "Attach an Super Snapshot 4 cartridge image",
              CARTRIDGE_SUPER_SNAPSHOT),
    MENU_CART("Attach Super Snapshot _5 Image...", "Attach an Super Snapshot 5 cartridge image",
              CARTRIDGE_SUPER_SNAPSHOT_V5),
    {"-", nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
    {"Set cartridge as _default", "Save the current cartridge to the settings", menu_default_cart_callback, nullptr,
     0, TUI_MENU_CLOSE, nullptr, nullptr},
    TUI_MENU_ENTRY_LIST_END,
};

/* The freeze button: keys held in the emulated matrix would stay held
   while the freezer's own menu runs. Never the menu's default, so that the
   cursor stays on the machine's resets. */
static const char *menu_freeze_cart_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        kbd_clear_matrix();
        cart_trigger_freeze();
        *become_default = 0;
    }
    return nullptr;
}

/* ------------------------------------------------------------------------
 * Snapshots */

static char *menu_snapshot_name = nullptr;
// The address of this flag and the next is the param of a menu item, so both must outlive the
// function that builds the menu. Both start as "Off".
static int menu_snapshot_save_disks = 0;
static int menu_snapshot_save_roms = 0;

static const char *menu_snapshot_name_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char *name = menu_ask_file_name("Save snapshot", "Save snapshot file", "*.zsf", menu_snapshot_name);
        if (name != nullptr) {
            lib_free(menu_snapshot_name);
            // The name rule is the same as for disk images: "level" becomes "level.zsf", and a
            // name that already has an extension is kept.
            menu_snapshot_name = menu_media_with_extension(name, "zsf");
            lib_free(name);
        }
    }
    return menu_snapshot_name;
}

static const char *menu_snapshot_flag_callback(int activated, void *param, int *become_default, int *behaviour)
{
    // Here param is a real pointer to the flag, not a number packed into one, so a single callback
    // serves both switches.
    int *flag = (int *)param;
    if (activated)
        *flag = !*flag;
    // Read after the toggle, so the line shows the new setting at once. Both texts fit the 3 given
    // for these items in menu_build_write_snapshot.
    return *flag ? "On" : "Off";
}

static const char *menu_write_snapshot_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (!activated)
        return nullptr;
    if (menu_snapshot_name == nullptr) {
        tui_error("Specify a file name first.");
        return nullptr;
    }
    if (!menu_media_may_write(menu_snapshot_name))
        return nullptr;
    // The ROM flag comes before the disk flag, the reverse of their order in the menu. Both are
    // ints, so the compiler would not notice if they were swapped.
    if (c64_write_snapshot(menu_snapshot_name, menu_snapshot_save_roms, menu_snapshot_save_disks, 0) < 0)
        tui_error("Cannot save snapshot.");
    else
        tui_message("Snapshot saved successfully.");
    return nullptr;
}

static const char *menu_load_snapshot_callback(int activated, void *param, int *become_default, int *behaviour)
{
    if (activated) {
        char *name = menu_select_file("Load snapshot file", "*.zsf");
        if (name != nullptr) {
            // The item is appended with TUI_MENU_STAY, and only a successful load overrides that
            // to go on with the loaded machine. After a failure the menu stays open.
            if (c64_read_snapshot(name, 0) < 0)
                tui_error("Cannot load snapshot.");
            else
                *behaviour = TUI_MENU_RESUME;
            lib_free(name);
            // Runs after a failed load as well. A snapshot can contain disk images, so the names
            // shown in the menus may no longer match.
            ui_refresh_menu_values();
        }
    }
    return nullptr;
}

static tui_menu_t *menu_build_write_snapshot(void)
{
    tui_menu_t *menu = tui_menu_new(nullptr, 1);
    tui_menu_append_item(menu, "_File name:", "Specify snapshot file name", menu_snapshot_name_callback, nullptr,
                         30, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "Save _Disks:", "Save current disk images in the snapshot file",
                         menu_snapshot_flag_callback, &menu_snapshot_save_disks, 3, TUI_MENU_STAY);
    tui_menu_append_item(menu, "Save _ROMs:", "Save current ROMs in the snapshot file", menu_snapshot_flag_callback,
                         &menu_snapshot_save_roms, 3, TUI_MENU_STAY);
    tui_menu_append_separator(menu);
    tui_menu_append_item(menu, "_Do it!", "Save snapshot with the specified parameters",
                         menu_write_snapshot_callback, nullptr, 0, TUI_MENU_STAY);
    return menu;
}

/* ------------------------------------------------------------------------
 * The menus */

/* "Drive #_8:" ... "Drive #1_1:" with their helps. */
static void menu_append_disk_units(tui_menu_t *menu, const char *help_format, tui_menu_callback_t callback)
{
    for (int unit = 8; unit < 12; unit++) {
        char *label = lib_sprintf_alloc("Drive #%s%d:", unit < 10 ? "_" : "1_", unit % 10);
        // The caller's format must contain exactly one %d, which receives the unit number.
        char *help = lib_sprintf_alloc(help_format, unit);
        tui_menu_append_item(menu, label, help, callback, MENU_INT_PARAM(unit), 30, TUI_MENU_STAY);
        lib_free(label);
        lib_free(help);
    }
}

// Fills the menus menu_attach, menu_detach, menu_reset and menu_freeze, which must have been
// created before. Items appear in the order of these calls, and a second call would append them
// all again. When tape_items is 0, the tape lines and the separators before them are left out of
// both the attach and the detach menu.
void menu_build_media(int tape_items)
{
    tui_menu_t *attach = menu_attach;
    menu_append_disk_units(attach, "Attach disk image for disk drive #%d", menu_attach_disk_callback);
    tui_menu_append_item(attach, "Autostart _Drive #8",
                         "Reset the emulator and run the first program in the disk in drive 8",
                         menu_autostart_callback, MENU_INT_PARAM(8), 0, TUI_MENU_RESUME);
    tui_menu_append_submenu(attach, "Create _blank disk & attach",
                            "Create a blank disk image and attach it to drive #8", menu_build_blank_disk(),
                            nullptr, nullptr, 0);
    tui_menu_t *fliplist = tui_menu_new(nullptr, 1);
    tui_menu_append_table(fliplist, menu_fliplist_table);
    tui_menu_append_submenu(attach, "_Fliplist for Drive #8...",
                            "Select, add or remove disk images from the flip list", fliplist, nullptr, nullptr, 0);
    if (tape_items) {
        tui_menu_append_separator(attach);
        tui_menu_append_item(attach, "_Tape:", "Attach tape image for cassette player (device #1)",
                             menu_attach_tape_callback, nullptr, 30, TUI_MENU_STAY);
        tui_menu_append_item(attach, "Autostart Ta_pe",
                             "Reset the emulator and run the first program on the tape image",
                             menu_autostart_callback, MENU_INT_PARAM(1), 0, TUI_MENU_RESUME);
    }
    tui_menu_append_separator(attach);
    // The submenu's own entries return no text; the name of the attached cartridge appears on the
    // parent line through menu_cart_value_callback.
    tui_menu_t *carts = tui_menu_new("Attach cartridge", 1);
    tui_menu_append_table(carts, menu_cart_table);
    tui_menu_append_submenu(attach, "_Cartridge:", "Attach a cartridge image", carts, menu_cart_value_callback,
                            nullptr, 30);

    tui_menu_t *detach = menu_detach;
    menu_append_disk_units(detach, "Remove disk from disk drive #%d", menu_detach_disk_callback);
    if (tape_items) {
        tui_menu_append_separator(detach);
        tui_menu_append_item(detach, "_Tape:", "Remove tape from cassette player (device #1)",
                             menu_detach_tape_callback, nullptr, 30, TUI_MENU_STAY);
    }
    tui_menu_append_separator(detach);
    tui_menu_append_item(detach, "_Cartridge:", "Detach attached cartridge image", menu_detach_cart_callback, nullptr,
                         30, TUI_MENU_STAY);

    tui_menu_append_item(menu_reset, "Cartridge _Freeze", "Activates the cartridge's freeze button",
                         menu_freeze_cart_callback, nullptr, 0, TUI_MENU_RESUME);

    tui_menu_append_submenu(menu_freeze, "_Write Snapshot", "Write a snapshot file", menu_build_write_snapshot(),
                            nullptr, nullptr, 0);
    tui_menu_append_item(menu_freeze, "_Load Snapshot", "Load a snapshot file", menu_load_snapshot_callback, nullptr,
                         0, TUI_MENU_STAY);
}
