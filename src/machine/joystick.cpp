/* joystick.cpp - the two joystick ports of the machine and the two keymap
 * joystick sets. Every input source (host joysticks, keyboard joysticks,
 * the 1351 mouse buttons, keymap sets) changes a live byte per port; the
 * alarm "Joystick" copies the live bytes into the latched bytes after a
 * random delay, CIA1 reads only the latched bytes, and every latch is
 * recorded as an input event. All of it runs on the emulation thread. */
#include "machine/joystick.h"

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/event.h"
#include "host/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

joystick_values_t joystick_values;
int joystick_port_map[2];

static alarm_t *joystick_alarm; /* "Joystick": the latch */

/* Keymap sets: key number per direction (-1 none) and whether it is held. */
static int joystick_keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
};
static int joystick_held[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS];

/* Port bits of each direction, laid out like a numeric keypad. */
static const BYTE joystick_direction_bits[JOYSTICK_NUM_DIRECTIONS] = {
    0x10, /* 0 fire */
    0x06, /* 1 down-left */
    0x02, /* 2 down */
    0x0A, /* 3 down-right */
    0x04, /* 4 left */
    0x00, /* 5 centre */
    0x08, /* 6 right */
    0x05, /* 7 up-left */
    0x01, /* 8 up */
    0x09, /* 9 up-right */
};

/* ------------------------------------------------------------------------
 * Port values */

static int joystick_port_valid(int port)
{
    return port == 1 || port == 2;
}

/* Up swaps with down, left with right; fire has no opposite. */
static BYTE joystick_opposite(BYTE bits)
{
    return (BYTE)(((bits & 0x01) << 1) | ((bits & 0x02) >> 1) | ((bits & 0x04) << 1)
                  | ((bits & 0x08) >> 1));
}

/* One alarm for both ports: a later change moves the latch time. */
static void joystick_arm_latch(void)
{
    if (joystick_alarm == nullptr)
        return;
    alarm_set(joystick_alarm, maincpu_clk + kbd_input_latch_delay());
}

static void joystick_live_set_bits(int port, BYTE bits)
{
    BYTE live = joystick_values.live[port];
    joystick_values.live[port] = (BYTE)((live | bits) & ~joystick_opposite(bits & 0x0F));
    joystick_arm_latch();
}

void joystick_set_value(int port, BYTE value)
{
    if (event_playback_active() || !joystick_port_valid(port))
        return;
    joystick_values.live[port] = value;
    joystick_arm_latch();
}

void joystick_set_bits(int port, BYTE bits)
{
    if (event_playback_active() || !joystick_port_valid(port))
        return;
    joystick_live_set_bits(port, bits);
}

void joystick_mask_bits(int port, BYTE mask)
{
    if (event_playback_active() || !joystick_port_valid(port))
        return;
    joystick_values.live[port] &= mask;
    joystick_arm_latch();
}

void joystick_clear_port(int port)
{
    if (!joystick_port_valid(port))
        return;
    joystick_values.live[port] = 0;
    memcpy(joystick_values.latched, joystick_values.live, sizeof joystick_values.latched);
}

void joystick_clear_all(void)
{
    memset(&joystick_values, 0, sizeof joystick_values);
}

BYTE joystick_get_value(int port)
{
    return (port >= 0 && port <= 2) ? joystick_values.live[port] : 0;
}

/* ------------------------------------------------------------------------
 * Keymap joystick sets */

/* The port a set drives, or 0 when it drives none. */
static int joystick_set_port(int set)
{
    if (joystick_port_map[0] == set)
        return 1;
    if (joystick_port_map[1] == set)
        return 2;
    return 0;
}

/* The first direction of the set bound to keysym, or -1. */
static int joystick_set_direction(int set, int keysym)
{
    for (int d = 0; d < JOYSTICK_NUM_DIRECTIONS; d++)
        if (joystick_keys[set - 1][d] == keysym)
            return d;
    return -1;
}

int joystick_keymap_key_down(int keysym, int set)
{
    if (set < 1 || set > JOYSTICK_NUM_SETS)
        return 0;
    int port = joystick_set_port(set);
    if (port == 0)
        return 0;
    int d = joystick_set_direction(set, keysym);
    if (d < 0)
        return 0;
    BYTE bits = joystick_direction_bits[d];
    if (bits != 0) {
        if (!event_playback_active())
            joystick_live_set_bits(port, bits);
        joystick_held[set - 1][d] = 1;
    } else {
        /* Centre lets go of everything the set holds. */
        if (!event_playback_active()) {
            joystick_values.live[port] = 0;
            joystick_arm_latch();
        }
        memset(joystick_held[set - 1], 0, sizeof joystick_held[set - 1]);
    }
    return 1;
}

int joystick_keymap_key_up(int keysym, int set)
{
    if (set < 1 || set > JOYSTICK_NUM_SETS)
        return 0;
    int port = joystick_set_port(set);
    if (port == 0)
        return 0;
    int d = joystick_set_direction(set, keysym);
    if (d < 0)
        return 0;
    const int *held = joystick_held[set - 1];
    BYTE bits;
    /* A diagonal keeps each straight direction whose own key is held. */
    switch (d) {
    case 1: bits = (BYTE)((held[2] ? 0 : 0x02) | (held[4] ? 0 : 0x04)); break;
    case 3: bits = (BYTE)((held[2] ? 0 : 0x02) | (held[6] ? 0 : 0x08)); break;
    case 7: bits = (BYTE)((held[4] ? 0 : 0x04) | (held[8] ? 0 : 0x01)); break;
    case 9: bits = (BYTE)((held[8] ? 0 : 0x01) | (held[6] ? 0 : 0x08)); break;
    default: bits = joystick_direction_bits[d]; break;
    }
    if (!event_playback_active()) {
        joystick_values.live[port] &= (BYTE)~bits;
        joystick_arm_latch();
    }
    joystick_held[set - 1][d] = 0;
    return 1;
}

void joystick_keymap_clear(void)
{
    memset(joystick_held, 0, sizeof joystick_held);
}

void joystick_keymap_get_keys(int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS])
{
    memcpy(keys, joystick_keys, sizeof joystick_keys);
}

void joystick_keymap_set_keys(const int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS])
{
    memcpy(joystick_keys, keys, sizeof joystick_keys);
}

/* ------------------------------------------------------------------------
 * Latch alarm and events */

void joystick_latch_alarm(cycle_count_t offset, void *data)
{
    alarm_unset(joystick_alarm);
    memcpy(joystick_values.latched, joystick_values.live, sizeof joystick_values.latched);
    event_record(EVENT_JOYSTICK, joystick_values.latched, sizeof joystick_values.latched);
}

void joystick_event_playback(cycle_count_t offset, void *data)
{
    memcpy(joystick_values.live, data, sizeof joystick_values.live);
    memcpy(joystick_values.latched, data, sizeof joystick_values.latched);
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

int joystick_init(void)
{
    if (joystick_alarm == nullptr && maincpu_alarm_context != nullptr)
        joystick_alarm = alarm_new(maincpu_alarm_context, "Joystick", joystick_latch_alarm, nullptr);
    /* Besides the PC joysticks it assigns keymap set 1 to port 1 and set 2
       to port 2 (once); it runs only from here, outside SID-player mode. */
    return host_joystick_init();
}

void joystick_shutdown(void)
{
    if (joystick_alarm != nullptr) {
        alarm_destroy(joystick_alarm);
        joystick_alarm = nullptr;
    }
    joystick_clear_all();
    joystick_keymap_clear();
    memset(joystick_keys, 0xFF, sizeof joystick_keys);
}
