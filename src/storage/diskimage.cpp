/* Temporary stand-in until the disk image module exists.
 *
 * diskimage.cpp - every call does nothing and succeeds. */
#include "storage/diskimage.h"

int diskimage_resources_init(void)
{
    return 0;
}

int diskimage_cmdline_options_init(void)
{
    return 0;
}

void diskimage_init(void) {}

void diskimage_shutdown(void) {}
