/* joystick.h - the two joystick ports and the keymap joystick sets.
 * See joystick.cpp. */
#ifndef ZEMU_MACHINE_JOYSTICK_H
#define ZEMU_MACHINE_JOYSTICK_H

#include "framework/types.h"

/* Bits of a port byte; 1 = active (the CIA line is pulled low). */
#define JOYSTICK_UP 0x01
#define JOYSTICK_DOWN 0x02
#define JOYSTICK_LEFT 0x04
#define JOYSTICK_RIGHT 0x08
#define JOYSTICK_FIRE 0x10

#define JOYSTICK_NUM_SETS 2        /* keymap joystick sets 1 and 2 */
#define JOYSTICK_NUM_DIRECTIONS 10 /* keypad layout: 0 fire, 1-9 directions */

/* Port values, indexed by port number 1 and 2 (index 0 is latched and
   recorded too, but nothing writes it). */
typedef struct joystick_values_s {
    BYTE latched[3]; /* what CIA1 reads */
    BYTE live[3];    /* what the input sources have set */
} joystick_values_t;

extern joystick_values_t joystick_values;

/* The keymap set driving port 1 ([0]) and port 2 ([1]); 0 = none. */
extern int joystick_port_map[2];

/* The latched byte CIA1 reads: port 1 on its port B, port 2 on port A. */
static inline BYTE joystick_latched_value(int port)
{
    return (port >= 0 && port <= 2) ? joystick_values.latched[port] : 0;
}

int joystick_init(void);

/* Host input; nothing happens during event playback. Ports other than 1
   and 2 are ignored. */
void joystick_set_value(int port, BYTE value);
void joystick_set_bits(int port, BYTE bits);
void joystick_mask_bits(int port, BYTE mask);
void joystick_clear_port(int port);
void joystick_clear_all(void);
BYTE joystick_get_value(int port);

/* Keymap joystick sets (set 1 or 2). 1 when the set took the key. */
int joystick_keymap_key_down(int keysym, int set);
int joystick_keymap_key_up(int keysym, int set);
void joystick_keymap_clear(void);
/* The key numbers of both sets (-1 = none), as the keymap files set them. */
void joystick_keymap_get_keys(int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS]);
void joystick_keymap_set_keys(const int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS]);

void joystick_latch_alarm(cycle_count_t offset, void *data);
/* Event of type EVENT_JOYSTICK: 3 bytes, the new live and latched values. */
void joystick_event_playback(cycle_count_t offset, void *data);

/* Test support: releases the alarm and returns the module to its start
   state (all bytes 0, no keys); the port map is the host's. */
void joystick_shutdown(void);

#endif
