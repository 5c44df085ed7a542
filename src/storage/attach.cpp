/* Temporary stand-in until the attach module exists.
 *
 * attach.cpp - every call does nothing; attaching fails (-1) while no images exist. */
#include "storage/attach.h"

int attach_resources_init(void)
{
    return 0;
}

int attach_cmdline_options_init(void)
{
    return 0;
}

int attach_disk(unsigned int unit, const char *filename)
{
    return -1;
}

void attach_detach_all(void) {}

void attach_shutdown(void) {}
