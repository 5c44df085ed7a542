/* Temporary stand-in until the host console module exists.
 *
 * console.cpp - every call does nothing and succeeds. */
#include "host/console.h"

int host_console_init(void)
{
    return 0;
}

void host_console_close_all(void) {}
