/* outputtext.h - the printer output "text": bytes to host files. See
 * outputtext.cpp. */
#ifndef ZEMU_PERIPHERALS_OUTPUTTEXT_H
#define ZEMU_PERIPHERALS_OUTPUTTEXT_H

#include "peripherals/printer.h"

/* Number of text devices (settings PrinterTextDevice1 to 3). */
#define OUTPUT_TEXT_DEVICES 3

/* Registers the record and the text-device settings; 0 or -1. */
int output_text_init_resources(void);
int output_text_init_cmdline_options(void);
/* Frees the device names. */
void output_text_resources_shutdown(void);

int output_text_open(unsigned int prnr, output_params_t *params);
void output_text_close(unsigned int prnr);
int output_text_putc(unsigned int prnr, BYTE b);
int output_text_getc(unsigned int prnr, BYTE *b);
int output_text_flush(unsigned int prnr);

/* The file name of the printer's text device; NULL when its device number
   names no device. */
const char *output_text_device_name(unsigned int prnr);

#endif
