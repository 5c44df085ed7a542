/* iecdevice.h - units that answer on the emulated serial IEC lines without
 * a drive CPU: the CBM serial protocol run directly on the bus, every byte
 * passed to the serial bus's channel layer. See iecdevice.cpp. */
#ifndef ZEMU_STORAGE_IECDEVICE_H
#define ZEMU_STORAGE_IECDEVICE_H

#include "framework/types.h"

#define IECDEVICE_NUM 16 /* units 0-15; only 4, 5 and 8-11 can be enabled */

/* Bit n set while unit n's device is enabled; read by iecdevice_run. */
extern WORD iecdevice_enabled_units;

/* "IECDevice4", "IECDevice5", "IECDevice8" ... "IECDevice11" and their
   options, registered by the serial bus's own registration. */
int iecdevice_resources_init(void);
int iecdevice_cmdline_options_init(void);

/* Start-up: the clock-guard callback, every device disabled with its lines
   released, then the devices whose setting is 1 enabled. */
void iecdevice_init(void);
/* Machine reset: enabled devices release their lines and forget any
   transfer under way. */
void iecdevice_reset(void);
/* The machine's clock rate, for the protocol's delays. */
void iecdevice_set_cycles_per_second(int cycles_per_second);

/* Only after iecdevice_init (before, they do nothing): 0, or -1 for a unit
   above 15. */
int iecdevice_enable(unsigned int unit);
int iecdevice_disable(unsigned int unit);
/* The setter of the units' settings: -1 for units other than 4, 5 and 8
   to 11; otherwise the device is switched and reported to the bus; 0. */
int iecdevice_set_enabled(int value, unsigned int unit);

/* The part of iecdevice_run behind its test. */
void iecdevice_run_enabled(cycle_count_t clk);

/* Steps every enabled device up to the main clock `clk`; the IEC bus calls
   it before the computer reads or writes the lines. Costs one test when
   no device is enabled. */
static inline void iecdevice_run(cycle_count_t clk)
{
    if (iecdevice_enabled_units != 0)
        iecdevice_run_enabled(clk);
}

#endif
