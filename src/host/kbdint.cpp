/* kbdint.cpp - the program's keyboard interrupt handler. While the
 * emulation runs it is the interrupt-9 handler of the platform keyboard:
 * it turns scancode bytes into key numbers 0-127, keeps its own record of
 * Ctrl, Shift and Alt, passes keys to the keyboard joysticks and the
 * emulated keyboard, and turns hot keys into commands in a queue of 256
 * that the frame step runs (kbdint_flush_commands). Around text-mode
 * screens the BIOS handler is put back (kbdint_uninstall/_reinstall).
 *
 * Callers: the emulated keyboard's start-up (kbdint_init), the host video's
 * text-mode switch, frame timing (the flush), the keymap files (key names),
 * the key-set dialog (capture, names). The handlers run on the emulation
 * thread when the platform drains the scancode ring. */
#include "host/kbdint.h"

#include "app/machine.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/joystick.h"
#include "host/platform/keyboard.h"
#include "host/statusbar.h"
#include "host/ui.h"
#include "host/vsync.h"
#include "machine/c64.h"
#include "machine/kbd.h"
#include "storage/datasette.h"
#include "storage/fliplist.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/* ------------------------------------------------------------------------
 * State */

static kbdint_command_t kbdint_queue[KBDINT_QUEUE_SIZE];
static int kbdint_queue_len = 0;    /* commands queued */
static int kbdint_prefix = 0;       /* 0xE0 bytes since the last key code */
static int kbdint_skip = 0;         /* bytes of the Pause sequence still to skip */
static BYTE kbdint_mod = 0;         /* KBDINT_MOD_* */
static keyboard_int9_func_t kbdint_bios_vector = nullptr; /* kept at install */
static int kbdint_exit_registered = 0;

/* Capture handler state. */
static int kbdint_capture_prefix = 0, kbdint_capture_skip = 0;
static int kbdint_capture_pressed = 0; /* first code pressed, 0 none */
static int kbdint_capture_done = 0;    /* captured code */
static int kbdint_capture_captured = 0; /* a code was captured (it may be 0) */

/* Codes after one 0xE0 byte; every other code translates to 0. */
static int kbdint_extended_code(int code)
{
    switch (code) {
    case 0x1C: return 99;  /* keypad Enter */
    case 0x1D: return 100; /* right Ctrl */
    case 0x35: return 103; /* keypad / */
    case 0x47: return 89;  /* Home */
    case 0x48: return 90;  /* Up */
    case 0x49: return 91;  /* PgUp */
    case 0x4B: return 92;  /* Left */
    case 0x4D: return 93;  /* Right */
    case 0x4F: return 94;  /* End */
    case 0x50: return 95;  /* Down */
    case 0x51: return 96;  /* PgDown */
    case 0x52: return 97;  /* Ins */
    case 0x53: return 98;  /* Del */
    case 0x5B: return 106; /* left Windows key */
    case 0x5C: return 107; /* right Windows key */
    default: return 0;
    }
}

/* The character a key code gives with Alt, 0 for none. */
static char kbdint_alt_char(int code)
{
    static const char row_digits[] = "1234567890-=";    /* codes 2-13 */
    static const char row_q[] = "QWERTYUIOP[]";         /* codes 16-27 */
    static const char row_a[] = "ASDFGHJKL;'`";         /* codes 30-41 */
    static const char row_z[] = "\\ZXCVBNM,./";         /* codes 43-53 */
    if (code >= 2 && code <= 13)
        return row_digits[code - 2];
    if (code >= 16 && code <= 27)
        return row_q[code - 16];
    if (code >= 30 && code <= 41)
        return row_a[code - 30];
    if (code >= 43 && code <= 53)
        return row_z[code - 43];
    switch (code) {
    case 28:
    case 99: return '\n';
    case 55: return '*';
    case 57: return ' ';
    case 74: return '-';
    case 78: return '+';
    default: return 0;
    }
}

static BYTE kbdint_modifier_bit(int code)
{
    switch (code) {
    case KBDINT_KEY_LCTRL: return KBDINT_MOD_LCTRL;
    case KBDINT_KEY_RCTRL: return KBDINT_MOD_RCTRL;
    case KBDINT_KEY_LSHIFT: return KBDINT_MOD_LSHIFT;
    case KBDINT_KEY_RSHIFT: return KBDINT_MOD_RSHIFT;
    case KBDINT_KEY_LALT: return KBDINT_MOD_LALT;
    case 104: return KBDINT_MOD_ALT104;
    default: return 0;
    }
}

/* ------------------------------------------------------------------------
 * Queue */

static void kbdint_queue_command(int command, int value)
{
    if (kbdint_queue_len >= KBDINT_QUEUE_SIZE)
        return; /* full: dropped */
    kbdint_queue[kbdint_queue_len].command = command;
    kbdint_queue[kbdint_queue_len].value = value;
    kbdint_queue_len++;
}

int kbdint_queue_count(void)
{
    return kbdint_queue_len;
}

kbdint_command_t kbdint_queue_entry(int index)
{
    if (index < 0 || index >= kbdint_queue_len)
        return kbdint_command_t{-1, 0};
    return kbdint_queue[index];
}

BYTE kbdint_modifiers(void)
{
    return kbdint_mod;
}

/* ------------------------------------------------------------------------
 * The handler */

static void kbdint_press(int code)
{
    kbdint_mod |= kbdint_modifier_bit(code);
    if (code == KBDINT_KEY_ESC) {
        kbdint_queue_command(KBDCMD_MENU, 0);
        return;
    }
    if (code == KBDINT_KEY_SCROLL_LOCK) {
        kbdint_queue_command(KBDCMD_TOGGLE_WARP, 0);
        return;
    }
    if ((kbdint_mod & (KBDINT_MOD_LCTRL | KBDINT_MOD_LALT)) == (KBDINT_MOD_LCTRL | KBDINT_MOD_LALT)) {
        switch (code) {
        case 62: kbdint_queue_command(KBDCMD_TAPE_RECORD, 0); break;  /* F4 */
        case 63: kbdint_queue_command(KBDCMD_TAPE_PLAY, 0); break;    /* F5 */
        case 64: kbdint_queue_command(KBDCMD_TAPE_REWIND, 0); break;  /* F6 */
        case 65: kbdint_queue_command(KBDCMD_TAPE_FORWARD, 0); break; /* F7 */
        case 66: kbdint_queue_command(KBDCMD_TAPE_STOP, 0); break;    /* F8 */
        case KBDINT_KEY_F12: kbdint_queue_command(KBDCMD_HARD_RESET, 0); break;
        default: break;
        }
        return;
    }
    if (kbdint_mod & (KBDINT_MOD_LALT | KBDINT_MOD_ALT104)) {
        if (code >= KBDINT_KEY_F1 && code <= KBDINT_KEY_F5) {
            kbdint_queue_command(KBDCMD_FLIP_NEXT + (code - KBDINT_KEY_F1), 0);
        } else if (code == KBDINT_KEY_F12) {
            kbdint_queue_command(KBDCMD_SOFT_RESET, 0);
        } else if (code == KBDINT_KEY_PAUSE) {
            kbdint_queue_command(KBDCMD_FREEZE, 0);
        } else {
            char c = kbdint_alt_char(code);
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                kbdint_queue_command(KBDCMD_MENU, c);
        }
        return;
    }
    if (!host_joystick_handle_key(code, 1))
        kbd_key_down(code);
}

static void kbdint_release(int code)
{
    kbdint_mod &= (BYTE)~kbdint_modifier_bit(code);
    /* Releases always reach the keyboard joysticks and the emulated matrix,
       Alt or not: a key released while Alt is held must not stay down in
       the emulated machine. */
    if (!host_joystick_handle_key(code, 0))
        kbd_key_up(code);
}

void kbdint_handler(BYTE scancode)
{
    if (kbdint_skip > 0) {
        kbdint_skip--;
        return;
    }
    if (scancode == 0xE0) {
        kbdint_prefix++;
        return;
    }
    if (scancode == 0xE1) {
        /* Pause: five more bytes follow; it gives a press and no release. */
        kbdint_skip = 5;
        kbdint_press(KBDINT_KEY_PAUSE);
        kbdint_prefix = 0;
        return;
    }
    int code = scancode & 0x7F;
    if (kbdint_prefix == 1)
        code = kbdint_extended_code(code);
    if (scancode & 0x80)
        kbdint_release(code);
    else
        kbdint_press(code);
    kbdint_prefix = 0;
}

/* ------------------------------------------------------------------------
 * Installation */

static void kbdint_clear_state(void)
{
    kbd_clear_matrix();
    kbdint_mod = 0;
    kbdint_prefix = 0;
    kbdint_skip = 0;
}

void kbdint_install(void)
{
    if (keyboard_get_vector() != kbdint_handler)
        kbdint_bios_vector = keyboard_get_vector();
    if (!kbdint_exit_registered) {
        /* Registered after the main exit handler, so it runs before it. */
        atexit(kbdint_restore_at_exit);
        kbdint_exit_registered = 1;
    }
    kbdint_queue_len = 0;
    if (keyboard_set_vector(kbdint_handler) < 0) {
        log_error(LOG_GENERAL, "Cannot install the keyboard interrupt handler.");
        exit(-1);
    }
    kbdint_clear_state();
}

void kbdint_reinstall(void)
{
    if (keyboard_get_vector() != kbdint_handler)
        kbdint_bios_vector = keyboard_get_vector();
    if (keyboard_set_vector(kbdint_handler) < 0) {
        log_error(LOG_GENERAL, "Cannot install the keyboard interrupt handler.");
        exit(-1);
    }
    kbdint_clear_state();
}

void kbdint_uninstall(void)
{
    keyboard_int9_func_t bios = kbdint_bios_vector != nullptr ? kbdint_bios_vector : keyboard_bios_handler;
    if (keyboard_set_vector(bios) < 0)
        log_error(LOG_GENERAL, "Couldn't restore the standard kbd interrupt vector!");
}

void kbdint_restore_at_exit(void)
{
    kbdint_uninstall();
}

int kbdint_init(void)
{
    kbdint_install();
    return 0;
}

/* ------------------------------------------------------------------------
 * Flush */

void kbdint_menu_trap(WORD address, void *value)
{
    ui_enter_menu((int)(intptr_t)value);
}

static void kbdint_run_command(const kbdint_command_t *cmd)
{
    switch (cmd->command) {
    case KBDCMD_MENU: interrupt_maincpu_trigger_trap(kbdint_menu_trap, (void *)(intptr_t)cmd->value); break;
    case KBDCMD_SOFT_RESET:
        vsync_suspend_speed_eval();
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        break;
    case KBDCMD_HARD_RESET:
        vsync_suspend_speed_eval();
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
        break;
    case KBDCMD_RESTORE_PRESS: c64_set_restore_key(1); break;
    case KBDCMD_RESTORE_RELEASE: c64_set_restore_key(0); break;
    case KBDCMD_TOGGLE_WARP: resources_toggle("WarpMode", nullptr); break;
    case KBDCMD_FREEZE: break; /* no freeze button in this machine */
    case KBDCMD_FLIP_NEXT: fliplist_attach_next(8, 1); break;
    case KBDCMD_FLIP_PREVIOUS: fliplist_attach_next(8, 0); break;
    case KBDCMD_FLIP_ADD: fliplist_add_current(); break;
    case KBDCMD_FLIP_REMOVE: fliplist_remove(8, nullptr); break;
    case KBDCMD_TOGGLE_STATUSBAR: resources_set_value("ShowStatusbar", statusbar_is_shown() ? 0 : 1); break;
    case KBDCMD_TAPE_PLAY: datasette_control(DATASETTE_CONTROL_START); break;
    case KBDCMD_TAPE_STOP: datasette_control(DATASETTE_CONTROL_STOP); break;
    case KBDCMD_TAPE_FORWARD: datasette_control(DATASETTE_CONTROL_FORWARD); break;
    case KBDCMD_TAPE_REWIND: datasette_control(DATASETTE_CONTROL_REWIND); break;
    case KBDCMD_TAPE_RECORD: datasette_control(DATASETTE_CONTROL_RECORD); break;
    default: log_message(LOG_GENERAL, "Unknown keyboard command %d.", cmd->command); break;
    }
}

void kbdint_flush_commands(void)
{
    if (kbdint_queue_len == 0)
        return;
    /* The count is read afresh after each command: what a command queues
       (a dialog's keys) runs in the same flush. Handlers run only on this
       thread, so nothing is lost between the last read and the clear. */
    for (int i = 0; i < kbdint_queue_len; i++) {
        kbdint_command_t cmd = kbdint_queue[i];
        kbdint_run_command(&cmd);
    }
    kbdint_queue_len = 0;
}

/* ------------------------------------------------------------------------
 * Key names */

int kbdint_keyname_to_keynum(const char *name)
{
    if (name == nullptr || *name == '\0')
        return -1;
    char *end = nullptr;
    errno = 0;
    long value = strtol(name, &end, 10);
    if (end == name || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX)
        return -1;
    return (int)value;
}

const char *kbdint_keynum_to_keyname(int keynum)
{
    static char name[20];
    snprintf(name, sizeof name, "%li", (long)keynum);
    return name;
}

static const char *const kbdint_key_names[108] = {
    "None", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "Enter", "Left Ctrl", "A", "S",
    "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Left Shift", "\\", "Z", "X", "C", "V",
    "B", "N", "M", ",", ".", "/", "Right Shift", "Numpad *", "Left Alt", "Space", "Caps Lock",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Num Lock", "Scroll Lock",
    "Numpad 7", "Numpad ", "Numpad 9", "Numpad -", "Numpad 4", "Numpad 5", "Numpad 6", "Numpad +",
    "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 0", "Numpad .", "SysReq", "85", "86", "F11", "F12",
    "Home", "Up", "PgUp", "Left", "Right", "End", "Down", "PgDown", "Ins", "Del", "Numpad Enter",
    "Right Ctrl", "Pause", "PrtScr", "Numpad /", "Right Alt", "Break", "Left Win95", "Right Win95"};

const char *kbdint_scancode_name(int code)
{
    /* A stored key-set code may be any number (the capture returns codes up
       to 127, a configuration file anything): codes without a name show
       their number. */
    if (code >= 0 && code < (int)(sizeof kbdint_key_names / sizeof kbdint_key_names[0]))
        return kbdint_key_names[code];
    static char number[20];
    snprintf(number, sizeof number, "%d", code);
    return number;
}

/* ------------------------------------------------------------------------
 * Capture */

static void kbdint_capture_handler(BYTE scancode)
{
    if (kbdint_capture_skip > 0) {
        kbdint_capture_skip--;
        return;
    }
    if (scancode == 0xE0) {
        kbdint_capture_prefix++;
        return;
    }
    if (scancode == 0xE1) {
        kbdint_capture_skip = 5;
        kbdint_capture_prefix = 0;
        if (!kbdint_capture_captured) {
            kbdint_capture_done = KBDINT_KEY_PAUSE;
            kbdint_capture_captured = 1;
        }
        return;
    }
    int code = scancode & 0x7F;
    if (kbdint_capture_prefix == 1)
        code = kbdint_extended_code(code);
    kbdint_capture_prefix = 0;
    if (!(scancode & 0x80)) {
        if (kbdint_capture_pressed == 0)
            kbdint_capture_pressed = code;
    } else if (code == kbdint_capture_pressed && !kbdint_capture_captured) {
        kbdint_capture_done = code;
        kbdint_capture_captured = 1;
    }
}

/* Waits until the capture handler has a code; the key wait drains the
   ring (and lets a test inject keys). */
int kbdint_capture_key(void)
{
    kbdint_capture_pressed = kbdint_capture_done = 0;
    kbdint_capture_captured = 0;
    kbdint_capture_prefix = kbdint_capture_skip = 0;
    keyboard_int9_func_t kept = keyboard_get_vector();
    if (keyboard_set_vector(kbdint_capture_handler) < 0)
        return 0;
    while (!kbdint_capture_captured && keyboard_input_possible())
        keyboard_wait_round();
    keyboard_set_vector(kept);
    return kbdint_capture_done;
}
