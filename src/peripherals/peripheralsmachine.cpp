/* Temporary stand-in until the printer modules exist.
 *
 * peripheralsmachine.cpp - no printer exists yet: every entry does nothing
 * and every registration succeeds. */
#include "peripherals/peripheralsmachine.h"

int printer_resources_init(void)
{
    return 0;
}

int printer_cmdline_options_init(void)
{
    return 0;
}

void printer_resources_shutdown(void) {}
void printer_init(void) {}
void printer_reset(void) {}
void printer_userport_write_data(BYTE byte) {}
void printer_userport_write_strobe(int value) {}
