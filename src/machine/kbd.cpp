/* Temporary stand-in until the keyboard module exists.
 *
 * kbd.cpp - every call does nothing and succeeds. */
#include "machine/kbd.h"

int kbd_init(void)
{
    return 0;
}

void kbd_shutdown(void) {}
