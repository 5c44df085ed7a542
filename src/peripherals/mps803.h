/* mps803.h - the printer driver "mps803": the Commodore MPS-803 dot-matrix
 * printer. See mps803.cpp. */
#ifndef ZEMU_PERIPHERALS_MPS803_H
#define ZEMU_PERIPHERALS_MPS803_H

#include "peripherals/printer.h"

#define MPS803_COLUMNS 480     /* dots per line */
#define MPS803_DOT_ROWS 7      /* dot rows of a printed line */
#define MPS803_PAGE_ROWS 594   /* dot rows per page */
#define MPS803_CHAR_BYTES 7    /* bytes (dot rows) per character */
#define MPS803_CHARSET_SIZE (2 * 256 * MPS803_CHAR_BYTES) /* the system file "mps803" */

/* Registers the driver's record; 0 or -1. */
int mps803_init_resources(void);
/* Opens the log "MPS-803", loads the character set "mps803" (blank when
   it cannot be loaded) and the palette "mps803.zpl". 0, or -1 when the
   palette file cannot be loaded. */
int mps803_init(void);
/* Frees the palette. */
void mps803_shutdown(void);

/* The two colours, "Black" (the dots) and "White"; NULL before the
   start-up. */
palette_t *mps803_palette(void);

int mps803_open(unsigned int prnr, unsigned int secondary);
void mps803_close(unsigned int prnr, unsigned int secondary);
int mps803_putc(unsigned int prnr, unsigned int secondary, BYTE b);
int mps803_getc(unsigned int prnr, unsigned int secondary, BYTE *b);
int mps803_flush(unsigned int prnr, unsigned int secondary);
int mps803_formfeed(unsigned int prnr);

#endif
