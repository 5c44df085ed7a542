/* kbdint.h - the program's keyboard interrupt handler: PC scancodes to key
 * numbers, the emulated keyboard and the keyboard joysticks, and the
 * hot-key command queue that the frame step empties. See kbdint.cpp. */
#ifndef ZEMU_HOST_KBDINT_H
#define ZEMU_HOST_KBDINT_H

#include "framework/types.h"

/* Hot-key commands. */
typedef enum kbdint_command_kind_e : int {
    KBDCMD_MENU = 0,              /* value: first key of the menu, 0 none */
    KBDCMD_SOFT_RESET = 1,
    KBDCMD_HARD_RESET = 2,
    KBDCMD_RESTORE_PRESS = 3,
    KBDCMD_RESTORE_RELEASE = 4,
    KBDCMD_TOGGLE_WARP = 5,
    KBDCMD_FREEZE = 6,
    KBDCMD_FLIP_NEXT = 7,
    KBDCMD_FLIP_PREVIOUS = 8,
    KBDCMD_FLIP_ADD = 9,
    KBDCMD_FLIP_REMOVE = 10,
    KBDCMD_TOGGLE_STATUSBAR = 11,
    KBDCMD_TAPE_PLAY = 12,
    KBDCMD_TAPE_STOP = 13,
    KBDCMD_TAPE_FORWARD = 14,
    KBDCMD_TAPE_REWIND = 15,
    KBDCMD_TAPE_RECORD = 16
} kbdint_command_kind_t;

/* One queued hot-key command. */
typedef struct kbdint_command_s {
    int command; /* a kbdint_command_kind_t */
    int value;   /* its argument */
} kbdint_command_t;

#define KBDINT_QUEUE_SIZE 256 /* commands kept per frame; more are dropped */

/* Key numbers of the keys the handler itself looks at. */
#define KBDINT_KEY_ESC 1
#define KBDINT_KEY_LCTRL 29
#define KBDINT_KEY_LSHIFT 42
#define KBDINT_KEY_RSHIFT 54
#define KBDINT_KEY_LALT 56
#define KBDINT_KEY_F1 59
#define KBDINT_KEY_F5 63
#define KBDINT_KEY_SCROLL_LOCK 70
#define KBDINT_KEY_F12 88
#define KBDINT_KEY_RCTRL 100
#define KBDINT_KEY_PAUSE 101

/* Modifier bits of the handler's own record. */
#define KBDINT_MOD_LCTRL 0x01
#define KBDINT_MOD_RCTRL 0x02
#define KBDINT_MOD_LSHIFT 0x04
#define KBDINT_MOD_RSHIFT 0x08
#define KBDINT_MOD_LALT 0x10
#define KBDINT_MOD_ALT104 0x20

/* ------------------------------------------------------------------------ */
/* Installation */
/* Called by the emulated keyboard's initialisation: kbdint_install. 0. */
int kbdint_init(void);
/* Keeps the BIOS handler, registers the restore at exit (once), empties
   the queue, installs the handler, clears the key matrix and modifiers. */
void kbdint_install(void);
/* The program's handler again after text mode; clears the key matrix and
   the modifiers. */
void kbdint_reinstall(void);
/* The kept BIOS handler back (text mode). */
void kbdint_uninstall(void);
/* Exit handler: the same as kbdint_uninstall. */
void kbdint_restore_at_exit(void);

/* The handler itself: one scancode byte as port 0x60 gave it. */
void kbdint_handler(BYTE scancode);

/* ------------------------------------------------------------------------ */
/* Command queue */
/* Once per frame: runs the queued commands in order (also those queued
   while it runs), then empties the queue. */
void kbdint_flush_commands(void);
/* Number of commands queued now, and one of them (tests, status). */
int kbdint_queue_count(void);
kbdint_command_t kbdint_queue_entry(int index);
/* The CPU trap of KBDCMD_MENU: ui_enter_menu(value). */
void kbdint_menu_trap(WORD address, void *value);
/* The modifier byte (KBDINT_MOD_*). */
BYTE kbdint_modifiers(void);

/* ------------------------------------------------------------------------ */
/* Key names */
/* Key names in keymap files are decimal key numbers: the number, or -1
   when the text is not a decimal number. */
int kbdint_keyname_to_keynum(const char *name);
/* The decimal text of a key number, in one static buffer of 20 bytes that
   the next call overwrites. */
const char *kbdint_keynum_to_keyname(int keynum);
/* The key's name for the key-set dialog ("Left Ctrl", "Up", ...); codes
   without a name give their number, in one static buffer that the next
   call overwrites. */
const char *kbdint_scancode_name(int code);

/* ------------------------------------------------------------------------ */
/* Capture */
/* Waits for one key and returns its code when it is released (Pause at
   once when pressed); 0 when the capture handler cannot be installed. */
int kbdint_capture_key(void);

#endif
