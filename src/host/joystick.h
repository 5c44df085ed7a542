/* Temporary stand-in until the host joystick module exists.
 *
 * joystick.h - what start-up and shutdown call of PC joysticks and keyboard joysticks. */
#ifndef ZEMU_HOST_JOYSTICK_H
#define ZEMU_HOST_JOYSTICK_H

int host_joystick_resources_init(void);
int host_joystick_cmdline_options_init(void);
void host_joystick_close(void);

#endif
