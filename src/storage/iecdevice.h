/* Temporary stand-in until the bus-level IEC device module exists.
 *
 * iecdevice.h - what the serial layer and the machine call of the devices
 * that answer on the emulated bus lines: their settings and options,
 * start-up, reset, the machine timing and their catch-up with the clock. */
#ifndef ZEMU_STORAGE_IECDEVICE_H
#define ZEMU_STORAGE_IECDEVICE_H

#include "framework/types.h"

int iecdevice_resources_init(void);
int iecdevice_cmdline_options_init(void);
void iecdevice_init(void);
void iecdevice_reset(void);
void iecdevice_set_cycles_per_second(int cycles_per_second);
/* Steps every enabled device up to the main clock; the serial bus calls it
   before it reads or writes the lines. */
void iecdevice_run(cycle_count_t clk);

#endif
