/* Temporary stand-in until the autostart module exists.
 *
 * autostart.cpp - every call does nothing; nothing is recognised (-1). */
#include "storage/autostart.h"

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int runmode)
{
    return -1;
}

void autostart_reset(void) {}

void autostart_shutdown(void) {}
