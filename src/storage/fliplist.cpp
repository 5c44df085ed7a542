/* Temporary stand-in until the fliplist module exists.
 *
 * fliplist.cpp - every call does nothing and succeeds. */
#include "storage/fliplist.h"

int fliplist_resources_init(void)
{
    return 0;
}

int fliplist_cmdline_options_init(void)
{
    return 0;
}

void fliplist_shutdown(void) {}
void fliplist_set_current(unsigned int unit, const char *filename) {}
