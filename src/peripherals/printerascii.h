/* printerascii.h - the printer driver "ascii": the computer's bytes as
 * they come. See printerascii.cpp. */
#ifndef ZEMU_PERIPHERALS_PRINTERASCII_H
#define ZEMU_PERIPHERALS_PRINTERASCII_H

#include "peripherals/printer.h"

/* Registers the driver's record; 0 or -1. */
int printer_ascii_init_resources(void);
/* Opens the log "Drv-Ascii". */
void printer_ascii_init(void);

int printer_ascii_open(unsigned int prnr, unsigned int secondary);
void printer_ascii_close(unsigned int prnr, unsigned int secondary);
int printer_ascii_putc(unsigned int prnr, unsigned int secondary, BYTE b);
int printer_ascii_getc(unsigned int prnr, unsigned int secondary, BYTE *b);
int printer_ascii_flush(unsigned int prnr, unsigned int secondary);
int printer_ascii_formfeed(unsigned int prnr);

#endif
