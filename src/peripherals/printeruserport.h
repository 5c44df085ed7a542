/* printeruserport.h - printer 2 on the user port. See printeruserport.cpp. */
#ifndef ZEMU_PERIPHERALS_PRINTERUSERPORT_H
#define ZEMU_PERIPHERALS_PRINTERUSERPORT_H

#include "framework/types.h"

/* Registers "PrinterUserport" and its options; 0 or -1. */
int printer_userport_resources_init(void);
int printer_userport_cmdline_options_init(void);
/* Keeps the BUSY callback; the machine gives one that pulses CIA2's FLAG
   input when called with 1. */
void printer_userport_init(void (*set_busy)(int level));
/* At the end of the printers' start-up: opens the printer when the
   settings enabled it before the drivers existed. */
void printer_userport_late_init(void);
/* Closes the printer when it is open. */
void printer_userport_shutdown(void);

/* CIA2's side: the port B output byte, after every port B access and at
   CIA2 reset ($FF); and the strobe, non-zero while port A bit 2 is 0. */
void printer_userport_write_data(BYTE byte);
void printer_userport_write_strobe(int level);

#endif
