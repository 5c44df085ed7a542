/* Temporary stand-in until the joystick module exists.
 *
 * joystick.h - what start-up and shutdown call of the joystick ports. */
#ifndef ZEMU_MACHINE_JOYSTICK_H
#define ZEMU_MACHINE_JOYSTICK_H

int joystick_init(void);

#endif
