/* outputgraphics.h - the printer output "graphics": rows of dots drawn into
 * page pictures. See outputgraphics.cpp. */
#ifndef ZEMU_PERIPHERALS_OUTPUTGRAPHICS_H
#define ZEMU_PERIPHERALS_OUTPUTGRAPHICS_H

#include "peripherals/printer.h"
#include "video/gfxoutput.h"

/* Registers the record and PixelsPerBit; 0 or -1. */
int output_graphics_init_resources(void);
int output_graphics_init_cmdline_options(void);
/* Start-up: no printer has a page open. */
void output_graphics_init(void);

int output_graphics_open(unsigned int prnr, output_params_t *params);
void output_graphics_close(unsigned int prnr);
int output_graphics_putc(unsigned int prnr, BYTE b);
int output_graphics_getc(unsigned int prnr, BYTE *b);
int output_graphics_flush(unsigned int prnr);

/* The picture driver's convert-line function: one row of the current
   printer's line buffer, '*' as palette entry 0 (the dot), anything else
   as entry 1. */
screenshot_convert_line_func_t output_graphics_convert_line;

#endif
