/* printerserial.h - printers 0 and 1 as serial-bus devices 4 and 5. See
 * printerserial.cpp. */
#ifndef ZEMU_PERIPHERALS_PRINTERSERIAL_H
#define ZEMU_PERIPHERALS_PRINTERSERIAL_H

#include "framework/types.h"

/* Registers "Printer4" and "Printer5" and their options; 0 or -1. */
int printer_serial_resources_init(void);
int printer_serial_cmdline_options_init(void);
/* Opens the log "Serial Interface". */
void printer_serial_init(void);
/* After the serial layer has started: attaches the printers whose setting
   is 1. 0, or -1 when an attach fails. */
int printer_serial_late_init(void);
/* Flushes and closes the open printers and empties units 4 and 5. */
void printer_serial_shutdown(void);

/* Puts printer prnr (0 or 1) on the bus as unit prnr + 4, closed; takes it
   off again (flushing and closing it when open). 0 or -1. */
int printer_serial_attach(unsigned int prnr);
int printer_serial_detach(unsigned int prnr);
/* Closes the printer of unit 4 or 5. 0. */
int printer_serial_close(unsigned int unit);

/* The channel operations of units 4 and 5. */
int printer_serial_open4(void *context, const BYTE *name, unsigned int length,
                         unsigned int secondary);
int printer_serial_read4(void *context, BYTE *data, unsigned int secondary);
int printer_serial_write4(void *context, BYTE data, unsigned int secondary);
int printer_serial_close4(void *context, unsigned int secondary);
void printer_serial_flush4(void *context, unsigned int secondary);
int printer_serial_open5(void *context, const BYTE *name, unsigned int length,
                         unsigned int secondary);
int printer_serial_read5(void *context, BYTE *data, unsigned int secondary);
int printer_serial_write5(void *context, BYTE data, unsigned int secondary);
int printer_serial_close5(void *context, unsigned int secondary);
void printer_serial_flush5(void *context, unsigned int secondary);

#endif
