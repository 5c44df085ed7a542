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
