/* joystick.h - the PC side of the joystick ports: the numeric keypad with
 * right Ctrl, two key sets of nine keys, and up to two PC joysticks read
 * through the display library once per frame. See joystick.cpp. */
#ifndef ZEMU_HOST_JOYSTICK_H
#define ZEMU_HOST_JOYSTICK_H

/* Device numbers of "JoyDevice1" and "JoyDevice2". */
#define HOST_JOYDEV_NONE 0
#define HOST_JOYDEV_NUMPAD 1 /* numeric keypad, right Ctrl fire */
#define HOST_JOYDEV_KEYSET_A 2
#define HOST_JOYDEV_KEYSET_B 3
#define HOST_JOYDEV_PC1 4
#define HOST_JOYDEV_PC2 5

/* Directions of a key set, in the order of its keys. */
#define HOST_KEYSET_NUM_KEYS 9 /* NorthWest ... West, Fire */

/* Nine key codes (the keyboard handler's codes; 0 = none). */
typedef struct host_keyset_s {
    int key[HOST_KEYSET_NUM_KEYS]; /* NorthWest, North, NorthEast, East,
                                      SouthEast, South, SouthWest, West, Fire */
} host_keyset_t;

int host_joystick_resources_init(void);
int host_joystick_cmdline_options_init(void);
/* Detects the PC joysticks (first call only) and sets the keymap
   joysticks' port assignment to set 1 for port 1 and set 2 for port 2. */
int host_joystick_init(void);
void host_joystick_close(void);

/* A key press or release from the keyboard handler; non-zero when a
   keyboard joystick took it (it then does not reach the keyboard). */
int host_joystick_handle_key(int code, int pressed);
/* Once per frame: the PC joysticks onto their ports. */
void host_joystick_update(void);
/* "NorthWest" ... "Fire" for 0..8; "" otherwise. */
const char *host_joystick_direction_name(int index);

#endif
