/* printerascii.cpp - the printer driver "ascii": every byte from the
 * computer goes to the output unchanged, and a line feed follows each
 * carriage return, so the "text" output gives a plain text file.
 *
 * Pages are 480 dots by 594 rows, the MPS-803's, and the output gets the
 * MPS-803's two colours, so that the "graphics" output draws what it is
 * handed (a '*' as a dot) instead of failing for want of a palette. */
#include "peripherals/printerascii.h"

#include "framework/log.h"
#include "peripherals/mps803.h"

#define PRINTER_ASCII_COLUMNS 480
#define PRINTER_ASCII_ROWS 594

static log_t printer_ascii_log = LOG_INVALID;

/* ------------------------------------------------------------------------
 * Operations */

int printer_ascii_open(unsigned int prnr, unsigned int secondary)
{
    output_params_t params = {PRINTER_ASCII_COLUMNS, PRINTER_ASCII_ROWS, mps803_palette()};
    return output_device_open(prnr, &params);
}

void printer_ascii_close(unsigned int prnr, unsigned int secondary)
{
    output_device_close(prnr);
}

int printer_ascii_putc(unsigned int prnr, unsigned int secondary, BYTE b)
{
    if (output_device_putc(prnr, b) < 0)
        return -1;
    if (b == '\r')
        return output_device_putc(prnr, '\n');
    return 0;
}

int printer_ascii_getc(unsigned int prnr, unsigned int secondary, BYTE *b)
{
    return output_device_getc(prnr, b);
}

int printer_ascii_flush(unsigned int prnr, unsigned int secondary)
{
    return output_device_flush(prnr);
}

int printer_ascii_formfeed(unsigned int prnr)
{
    return 0;
}

static const printer_driver_t printer_ascii_driver = {
    "ascii",                /* name */
    printer_ascii_open,     /* open: the output, 480 x 594 */
    printer_ascii_close,    /* close: the output */
    printer_ascii_putc,     /* putc: the byte, and a line feed after CR */
    printer_ascii_getc,     /* getc: the output's */
    printer_ascii_flush,    /* flush: the output's */
    printer_ascii_formfeed, /* formfeed: nothing to do */
};

/* ------------------------------------------------------------------------
 * Registration and start-up */

int printer_ascii_init_resources(void)
{
    return printer_driver_register(&printer_ascii_driver);
}

void printer_ascii_init(void)
{
    printer_ascii_log = log_open("Drv-Ascii");
}
