/* Temporary stand-in until the host-directory drive module exists.
 *
 * fsdevice.cpp - every call does nothing and succeeds. */
#include "storage/fsdevice.h"

int fsdevice_resources_init(void)
{
    return 0;
}

int fsdevice_cmdline_options_init(void)
{
    return 0;
}

void fsdevice_shutdown(void) {}
