/* Temporary stand-in until the bus-level IEC device module exists.
 *
 * iecdevice.cpp - no device answers on the bus lines yet: there are no
 * settings, and start-up, reset and the timing change nothing. */
#include "storage/iecdevice.h"

int iecdevice_resources_init(void)
{
    return 0;
}

int iecdevice_cmdline_options_init(void)
{
    return 0;
}

void iecdevice_init(void) {}
void iecdevice_reset(void) {}
void iecdevice_set_cycles_per_second(int cycles_per_second) {}
void iecdevice_run(cycle_count_t clk) {}
