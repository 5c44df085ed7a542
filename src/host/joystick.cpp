/* joystick.cpp - the PC side of the two joystick ports: the numeric keypad
 * with right Ctrl as fire, key sets A and B of nine keys each (fed key by
 * key from the keyboard handler), and up to two PC joysticks read through
 * the display library once per frame. Settings "JoyDevice1"/"JoyDevice2"
 * choose the device of each port, "KeySet1*"/"KeySet2*" the keys.
 *
 * Callers: the keyboard handler (host_joystick_handle_key), frame timing
 * (host_joystick_update), the emulated joysticks' start-up
 * (host_joystick_init), start-up (settings and options). */
#include "host/joystick.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "host/host.h"
#include "host/platform/platform.h"
#include "machine/joystick.h"

#include <allegro.h>

#include <cstdint>

/* ------------------------------------------------------------------------
 * State */

static int joy_device[2];                 /* "JoyDevice1", "JoyDevice2" */
static host_keyset_t joy_keyset[2];       /* key sets A and B */
static int joy_pc_count = 0;              /* PC joysticks found: 0, 1 or 2 */
static int joy_pc_initialised = 0;        /* host_joystick_init has run */

/* Port bits of a key set's keys, in key order. */
static const BYTE joy_keyset_bits[HOST_KEYSET_NUM_KEYS] = {0x05, 0x01, 0x09, 0x08, 0x0A,
                                                           0x02, 0x06, 0x04, 0x10};

static const char *const joy_direction_names[HOST_KEYSET_NUM_KEYS] = {
    "NorthWest", "North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West", "Fire"};

/* ------------------------------------------------------------------------
 * Keyboard joysticks */

/* Port bits of a key of the numeric keypad joystick. */
static BYTE joy_numpad_bits(int code)
{
    switch (code) {
    case 71: return 0x05; /* 7 */
    case 72: return 0x01; /* 8 */
    case 73: return 0x09; /* 9 */
    case 75: return 0x04; /* 4 */
    case 76: return 0x02; /* 5 */
    case 77: return 0x08; /* 6 */
    case 79: return 0x06; /* 1 */
    case 80: return 0x02; /* 2 */
    case 81: return 0x0A; /* 3 */
    case 82: return 0x10; /* 0 */
    case 100: return 0x10; /* right Ctrl */
    default: return 0;
    }
}

/* Sets (press) or masks out (release) bits on every port using device. */
static void joy_apply(int device, BYTE bits, int pressed)
{
    for (int port = 1; port <= 2; port++) {
        if (joy_device[port - 1] != device)
            continue;
        if (pressed)
            joystick_set_bits(port, bits);
        else
            joystick_mask_bits(port, (BYTE)~bits);
    }
}

static int joy_device_used(int device)
{
    return joy_device[0] == device || joy_device[1] == device;
}

int host_joystick_handle_key(int code, int pressed)
{
    int taken = 0;
    if (joy_device_used(HOST_JOYDEV_NUMPAD)) {
        BYTE bits = joy_numpad_bits(code);
        joy_apply(HOST_JOYDEV_NUMPAD, bits, pressed);
        taken |= bits;
    }
    for (int set = 0; set < 2; set++) {
        int device = HOST_JOYDEV_KEYSET_A + set;
        if (!joy_device_used(device))
            continue;
        /* Code 0 is "no key": the keys without a code (right Alt, ...) must
           not match the unassigned directions of a set. */
        if (code == 0)
            continue;
        for (int i = 0; i < HOST_KEYSET_NUM_KEYS; i++) {
            if (joy_keyset[set].key[i] == code) {
                joy_apply(device, joy_keyset_bits[i], pressed);
                taken |= 1;
                break;
            }
        }
    }
    return taken;
}

const char *host_joystick_direction_name(int index)
{
    if (index < 0 || index >= HOST_KEYSET_NUM_KEYS)
        return "";
    return joy_direction_names[index];
}

/* ------------------------------------------------------------------------
 * PC joysticks */

/* The port bits of PC joystick n as the library last polled it. */
static BYTE joy_pc_value(int n)
{
    if (n >= num_joysticks || joy[n].num_sticks < 1 || joy[n].stick[0].num_axis < 2)
        return 0;
    const JOYSTICK_STICK_INFO *stick = &joy[n].stick[0];
    BYTE value = 0;
    if (stick->axis[1].d1)
        value |= 0x01;
    if (stick->axis[1].d2)
        value |= 0x02;
    if (stick->axis[0].d1)
        value |= 0x04;
    if (stick->axis[0].d2)
        value |= 0x08;
    if ((joy[n].num_buttons > 0 && joy[n].button[0].b) || (joy[n].num_buttons > 1 && joy[n].button[1].b))
        value |= 0x10;
    return value;
}

void host_joystick_update(void)
{
    if (joy_pc_count == 0)
        return;
    poll_joystick();
    for (int pc = 0; pc < joy_pc_count; pc++) {
        int device = HOST_JOYDEV_PC1 + pc;
        if (!joy_device_used(device))
            continue;
        BYTE value = joy_pc_value(pc);
        for (int port = 1; port <= 2; port++)
            if (joy_device[port - 1] == device)
                joystick_set_value(port, value);
    }
}

int host_joystick_init(void)
{
    if (joy_pc_initialised)
        return 0;
    joy_pc_initialised = 1;
    joystick_port_map[0] = 1;
    joystick_port_map[1] = 2;
    host_printf("Checking for joysticks...");
    joy_pc_count = 0;
    /* Without a display the library runs without a system driver and has
       no joystick driver either. */
    if (!platform_is_headless() && install_joystick(JOY_TYPE_AUTODETECT) == 0)
        joy_pc_count = num_joysticks >= 2 ? 2 : num_joysticks;
    if (joy_pc_count == 2)
        host_printf(" Two joysticks found.");
    else if (joy_pc_count == 1)
        host_printf(" One joystick found.\r\n");
    else
        host_printf(" No joysticks found.\r\n");
    return 0;
}

void host_joystick_close(void) {}

/* ------------------------------------------------------------------------
 * Settings and options */

static int joy_set_device(int value, void *param)
{
    joy_device[(intptr_t)param] = value;
    return 0;
}

/* param: set * 9 + key index. */
static int joy_set_keyset_value(int value, void *param)
{
    intptr_t i = (intptr_t)param;
    joy_keyset[i / HOST_KEYSET_NUM_KEYS].key[i % HOST_KEYSET_NUM_KEYS] = value;
    return 0;
}

#define JOY_KEY(set, index, name)                                                                 \
    {name, RESOURCE_INT, 0, &joy_keyset[set].key[index], joy_set_keyset_value,                    \
     (void *)(intptr_t)((set) * HOST_KEYSET_NUM_KEYS + (index))}

static const resource_t joy_resources[] = {
    {"JoyDevice1", RESOURCE_INT, 0, &joy_device[0], joy_set_device, (void *)0},
    {"JoyDevice2", RESOURCE_INT, 0, &joy_device[1], joy_set_device, (void *)1},
    JOY_KEY(0, 0, "KeySet1NorthWest"),
    JOY_KEY(0, 1, "KeySet1North"),
    JOY_KEY(0, 2, "KeySet1NorthEast"),
    JOY_KEY(0, 3, "KeySet1East"),
    JOY_KEY(0, 4, "KeySet1SouthEast"),
    JOY_KEY(0, 5, "KeySet1South"),
    JOY_KEY(0, 6, "KeySet1SouthWest"),
    JOY_KEY(0, 7, "KeySet1West"),
    JOY_KEY(0, 8, "KeySet1Fire"),
    JOY_KEY(1, 0, "KeySet2NorthWest"),
    JOY_KEY(1, 1, "KeySet2North"),
    JOY_KEY(1, 2, "KeySet2NorthEast"),
    JOY_KEY(1, 3, "KeySet2East"),
    JOY_KEY(1, 4, "KeySet2SouthEast"),
    JOY_KEY(1, 5, "KeySet2South"),
    JOY_KEY(1, 6, "KeySet2SouthWest"),
    JOY_KEY(1, 7, "KeySet2West"),
    JOY_KEY(1, 8, "KeySet2Fire"),
    RESOURCE_LIST_END,
};

int host_joystick_resources_init(void)
{
    return resources_register(joy_resources);
}

static const cmdline_option_t joy_options[] = {
    {"-joydev1", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "JoyDevice1", 0, "<number>",
     "Set input device for joystick #1"},
    {"-joydev2", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "JoyDevice2", 0, "<number>",
     "Set input device for joystick #2"},
    CMDLINE_LIST_END,
};

int host_joystick_cmdline_options_init(void)
{
    return cmdline_register_options(joy_options);
}
