/* nl10.h - the printer driver "nl10": a nine-pin dot-matrix printer with
 * its Commodore interface. See nl10.cpp. */
#ifndef ZEMU_PERIPHERALS_NL10_H
#define ZEMU_PERIPHERALS_NL10_H

#include "peripherals/printer.h"

#define NL10_COLUMNS 2432        /* dots per row of the output */
#define NL10_PAGE_ROWS 3172      /* rows per page */
#define NL10_ROM_SIZE 0x8000     /* the system file "nl10-cbm" */

/* Registers the driver's record; 0 or -1. */
int nl10_init_resources(void);
/* Opens the log "NL10", sets every printer to its power-on state, loads
   the ROM "nl10-cbm" (without it characters print as paper) and the
   palette "mps803.zpl". 0, or -1 when the ROM or the palette file cannot
   be loaded; the driver works in either case. */
int nl10_init(void);
/* The machine's reset: the printers' settings and page contents return to
   their power-on values; the paper stays where it is. */
void nl10_reset(void);
/* Closes the printers' outputs (which writes the last pages) and frees the
   palette. */
void nl10_shutdown(void);

/* The two colours, "Black" (the dots) and "White"; NULL before the
   start-up. */
palette_t *nl10_palette(void);

int nl10_open(unsigned int prnr, unsigned int secondary);
void nl10_close(unsigned int prnr, unsigned int secondary);
int nl10_putc(unsigned int prnr, unsigned int secondary, BYTE b);
int nl10_getc(unsigned int prnr, unsigned int secondary, BYTE *b);
int nl10_flush(unsigned int prnr, unsigned int secondary);
int nl10_formfeed(unsigned int prnr);

#endif
