/* keyboard.h - the PC keyboard of the platform layer: scancode delivery,
 * the interrupt-9 routing, the BIOS keyboard services with the flag byte
 * at 0x417, and the keyboard controller's LED command. See keyboard.cpp. */
#ifndef ZEMU_PLATFORM_KEYBOARD_H
#define ZEMU_PLATFORM_KEYBOARD_H

#include "framework/types.h"

/* ---- interrupt 9 ----
   One handler receives every scancode byte (PC set 1, with its 0xE0/0xE1
   prefix bytes as separate calls), on the emulation thread. The BIOS
   handler is installed at start and whenever the program puts it back. */
typedef void (*keyboard_int9_func_t)(BYTE scancode);

/* The handler now installed (never NULL). */
keyboard_int9_func_t keyboard_get_vector(void);
/* Installs a handler; 0, or -1 (nothing changed) for NULL. */
int keyboard_set_vector(keyboard_int9_func_t handler);
/* The BIOS's own handler: keeps the flag byte and the key buffer. */
void keyboard_bios_handler(BYTE scancode);

/* ---- delivery ----
   Host key events become scancode bytes in a lock-free ring with one
   producer (the display library's input thread, or a test) and one
   consumer (the emulation thread, which drains it in platform_poll, at the
   frame step and in every key wait). */

/* Producer side: queues one byte; 0, or -1 when the ring is full (the byte
   is lost, as a real keyboard controller loses bytes nobody reads). */
int keyboard_push_scancode(BYTE scancode);
/* Producer side: a host key (the display library's key number) pressed or
   released, queued as its set-1 bytes. Keys without a PC scancode are
   dropped. */
void keyboard_push_host_key(int host_key, int pressed);
/* Consumer side: hands every queued byte to the installed handler. */
void keyboard_drain(void);
/* Tests: queues the bytes and drains them at once. */
void keyboard_inject(const BYTE *bytes, int count);
/* Tests: presses and releases one key given as (make code, extended flag). */
void keyboard_inject_key(BYTE make_code, int extended, int pressed);

/* ---- BIOS keyboard services ----
   Keys are read as the BIOS service with extended keys gives them: the
   character code, or 0x100 plus the scancode for a key without one, for an
   0xE0-prefixed key and for Alt with a key (Up 0x148, Alt+Q 0x110,
   F12 0x158). */

/* 1 when a key waits in the BIOS buffer (drains the ring first). */
int keyboard_bios_key_ready(void);
/* 1 when a key can arrive: a display runs, or a test's wait hook is set. */
int keyboard_input_possible(void);
/* The next key, waiting for one (the wait polls the platform); Esc (27)
   at once when no key can arrive. */
int keyboard_bios_read_key(void);
/* The next key, or -1 at once when none waits. */
int keyboard_bios_poll_key(void);
/* The next key without taking it from the buffer, or -1 when none waits. */
int keyboard_bios_peek_key(void);
/* Discards every key in the BIOS buffer. */
void keyboard_bios_flush(void);
/* The flag byte at 0x417: 0x01 right Shift, 0x02 left Shift, 0x04 Ctrl,
   0x08 Alt, 0x10 Scroll Lock, 0x20 Num Lock, 0x40 Caps Lock, 0x80 Insert. */
BYTE keyboard_bios_flags(void);

/* One round of a key wait: polls the platform (which drains the ring),
   then sleeps a few milliseconds, or calls the wait hook instead. */
void keyboard_wait_round(void);

/* Tests: a function the key wait calls on each round instead of sleeping
   (it may inject keys); NULL restores the sleep. */
void keyboard_set_wait_hook(void (*hook)(void));

/* ---- keyboard controller ----
   Bytes written to port 0x60: 0xED announces an LED byte, which follows
   (bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock). */
void keyboard_controller_write(BYTE value);
/* The LED byte last set, and how many LED bytes were written. */
BYTE keyboard_leds(void);
unsigned int keyboard_led_writes(void);

/* Start state: BIOS handler, empty ring and buffer, flags 0, LEDs 0. */
void keyboard_reset(void);

#endif
