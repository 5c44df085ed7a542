/* menu.h - the one menu tree of the emulator (the Esc menu): the root and
 * the general settings menus, the menus the machine's own items and the
 * media, device and sound items hang in, and the ready-made callbacks the
 * items share. See menu.cpp. */
#ifndef ZEMU_HOST_MENU_H
#define ZEMU_HOST_MENU_H

#include "host/tuimenu.h"

#include <cstdint>

/* The root and the menus other modules add items to; NULL until
   menu_build_main ran. */
extern tui_menu_t *menu_main;
extern tui_menu_t *menu_attach;           /* "Attach Images" */
extern tui_menu_t *menu_detach;           /* "Detach Images" */
extern tui_menu_t *menu_video_settings;   /* "Video Settings" */
extern tui_menu_t *menu_drive_settings;   /* "Disk Drive Settings" */
extern tui_menu_t *menu_audio_settings;   /* "Audio Settings" */
extern tui_menu_t *menu_joystick_settings; /* "Joystick Settings" */
extern tui_menu_t *menu_rom_settings;     /* "Firmware ROM Settings" */
extern tui_menu_t *menu_other_settings;   /* "Other Settings" */
extern tui_menu_t *menu_peripheral_settings; /* "Peripherial settings" */
extern tui_menu_t *menu_printer_settings; /* "Printer settings" */
extern tui_menu_t *menu_freeze;           /* "Freeze Commands" */
extern tui_menu_t *menu_reset;            /* "Reset?" */

/* Builds the root and the general menus (a tree built before is freed
   first). tape_items: the tape entries of attach and detach; drive_settings:
   "Dis_k Drive Settings..."; traps: "Enable virtual device _traps:";
   joystick_ports: the joystick menu's port count (0 none); datasette_items:
   the datasette control and settings menus. */
void menu_build_main(int tape_items, int drive_settings, int traps, int joystick_ports,
                     int datasette_items);

/* Fill the media menus (attach, detach, freeze, the cartridge's freeze
   button in "Reset?"; menumedia.cpp) and the device and sound menus
   (drives, host directories, printers, joysticks, sound; menudevices.cpp).
   Called by menu_build_main once the menus exist. */
void menu_build_media(int tape_items);
void menu_build_devices(int drive_settings, int joystick_ports);

/* Frees the tree (nothing when none was built). */
void menu_free_main(void);

/* The runner ui_enter_menu calls: the root with the first key. */
void menu_run_main(int first_key);

/* The file selector on the working directory: the chosen path (the
   caller frees it), or NULL after Esc. */
char *menu_select_file(const char *title, const char *patterns);

/* ------------------------------------------------------------------------ */
/* Shared callbacks */
/* On/off item of the integer setting named by param (a const char *). */
const char *menu_toggle_callback(int activated, void *param, int *become_default, int *behaviour);

/* A radio item of an integer setting named in its param: a
   const menu_radio_t *. */
typedef struct menu_radio_s {
    const char *resource;
    int value;
} menu_radio_t;
const char *menu_radio_callback(int activated, void *param, int *become_default, int *behaviour);

/* A submenu of radios on one integer setting: one item per choice (b 1),
   a choice without a label making a separator; radios (count records)
   name the setting and must live as long as the tree. */
typedef struct menu_choice_s {
    const char *label;
    const char *help;
    int value;
} menu_choice_t;
#define MENU_CHOICE_SEPARATOR {nullptr, nullptr, 0}
tui_menu_t *menu_build_radios(const char *title, const char *resource, const menu_choice_t *choices, int count,
                              menu_radio_t *radios);

/* The rows of a static table. */
#define MENU_COUNT(table) ((int)(sizeof table / sizeof table[0]))

/* An integer setting's value in a printf format with one "%d" (a static
   buffer the next call overwrites); "Unknown" when the setting is not
   registered. */
const char *menu_int_value(const char *name, const char *format);

/* One value text of an integer setting. */
typedef struct menu_value_text_s {
    int value;
    const char *text;
} menu_value_text_t;
/* The text of the setting's value in texts (count rows); other_text when
   no row holds it or the setting cannot be read. */
const char *menu_value_text(const char *resource, const menu_value_text_t *texts, int count,
                            const char *other_text);

/* Asks for a file name with the input box (title, "Enter file name:", 512
   characters) preset with *name; an empty answer opens the file selector
   titled selector_title on patterns and asks again with the chosen path.
   The blank-trimmed answer, or NULL after Esc (new string). */
char *menu_ask_file_name(const char *title, const char *selector_title, const char *patterns,
                         const char *preset);

/* A radio item of one integer setting: the callback named
   menu_radio_<resource>_callback, whose param is the value (an int). */
#define MENU_DEFINE_RADIO(resource)                                                                \
    static const char *menu_radio_##resource##_callback(int activated, void *param,                \
                                                        int *become_default, int *behaviour)       \
    {                                                                                              \
        return tui_menu_radio_resource(activated, param, become_default, #resource);               \
    }

/* An int param of a menu row. */
#define MENU_INT_PARAM(value) ((void *)(intptr_t)(value))

#endif
