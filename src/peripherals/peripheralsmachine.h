/* Temporary stand-in until the printer modules exist.
 *
 * peripheralsmachine.h - the entries of the printer interfaces that the
 * machine calls. */
#ifndef ZEMU_PERIPHERALS_PERIPHERALSMACHINE_H
#define ZEMU_PERIPHERALS_PERIPHERALSMACHINE_H

#include "framework/types.h"

int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);
/* User-port printer: data byte latched from CIA2 port B; strobe from
   PA2. */
void printer_userport_write_data(BYTE byte);
void printer_userport_write_strobe(int value);

#endif
