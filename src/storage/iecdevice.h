/* Temporary stand-in until the bus-level IEC device module exists.
 *
 * iecdevice.h - what the serial layer and the machine call of the devices
 * that answer on the emulated bus lines: their settings and options,
 * start-up, reset and the machine timing. */
#ifndef ZEMU_STORAGE_IECDEVICE_H
#define ZEMU_STORAGE_IECDEVICE_H

int iecdevice_resources_init(void);
int iecdevice_cmdline_options_init(void);
void iecdevice_init(void);
void iecdevice_reset(void);
void iecdevice_set_cycles_per_second(int cycles_per_second);

#endif
