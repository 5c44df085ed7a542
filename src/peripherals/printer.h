/* Temporary stand-in until the printer module exists.
 *
 * printer.h - what start-up and shutdown call of the printers. */
#ifndef ZEMU_PERIPHERALS_PRINTER_H
#define ZEMU_PERIPHERALS_PRINTER_H

void printer_shutdown(void);

#endif
