/* Temporary stand-in until the joystick module exists.
 *
 * joystick.cpp - every call does nothing and succeeds. */
#include "machine/joystick.h"

int joystick_init(void)
{
    return 0;
}
