/* Temporary stand-in until the host joystick module exists.
 *
 * joystick.cpp - every call does nothing and succeeds. */
#include "host/joystick.h"

int host_joystick_resources_init(void)
{
    return 0;
}

int host_joystick_cmdline_options_init(void)
{
    return 0;
}

void host_joystick_close(void) {}
