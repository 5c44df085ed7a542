/* Temporary stand-in until the autostart module exists.
 *
 * autostart.cpp - every call does nothing; nothing is recognised (-1); a
 * reset counts as asked for by autostart only when a test says so. */
#include "storage/autostart.h"

static int autostart_reset_by_autostart = 0;

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int runmode)
{
    return -1;
}

void autostart_reset(void)
{
    autostart_reset_by_autostart = 0;
}

int autostart_reset_requested(void)
{
    return autostart_reset_by_autostart;
}

void autostart_set_reset_requested(int requested)
{
    autostart_reset_by_autostart = requested;
}

void autostart_shutdown(void) {}
