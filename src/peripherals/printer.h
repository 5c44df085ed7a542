/* printer.h - the three printers: the records of printer drivers and
 * output devices, their registries, each printer's selection of one of
 * each, the dispatch to the selected records and the module's entries.
 * See printer.cpp.
 *
 * A printer is a chain of three layers: an interface that receives the
 * computer's bytes (printerserial.h for devices 4 and 5, printeruserport.h
 * for the user port), a driver that interprets them as a real printer
 * would (printerascii.h, mps803.h, nl10.h) and an output device that
 * takes the driver's product (outputtext.h, outputgraphics.h). */
#ifndef ZEMU_PERIPHERALS_PRINTER_H
#define ZEMU_PERIPHERALS_PRINTER_H

#include "framework/types.h"
#include "video/palette.h"

/* Printer numbers: serial-bus devices 4 and 5, the user-port printer. */
#define PRINTER_DEVICE_4 0
#define PRINTER_DEVICE_5 1
#define PRINTER_USERPORT 2
#define PRINTER_NUM 3

/* The secondary address of calls that do not come from a channel (the
   interfaces' shutdown and detach). */
#define PRINTER_SECONDARY_NONE ((unsigned int)-1)

/* What a driver tells its output when it opens it. */
typedef struct output_params_s {
    int maxcol;         /* dots (or characters) per line */
    int maxrow;         /* lines per page */
    palette_t *palette; /* the page's colours; entry 0 is the dot colour */
} output_params_t;

/* A printer driver. Every operation gets the printer number first, so one
   driver serves several printers with state of each. */
typedef struct printer_driver_s {
    const char *name; /* the name the PrinterNDriver settings use */
    /* Starts a print job on the printer: opens the output. 0 or -1. */
    int (*open)(unsigned int prnr, unsigned int secondary);
    /* Ends the job: closes the output. */
    void (*close)(unsigned int prnr, unsigned int secondary);
    /* Interprets one byte from the computer. 0 or -1. */
    int (*putc)(unsigned int prnr, unsigned int secondary, BYTE b);
    /* A byte for the computer. 0 or -1. */
    int (*getc)(unsigned int prnr, unsigned int secondary, BYTE *b);
    /* Completes pending output. 0 or -1. */
    int (*flush)(unsigned int prnr, unsigned int secondary);
    /* Advances the paper to the next page (the menus ask for it). 0 or -1. */
    int (*formfeed)(unsigned int prnr);
} printer_driver_t;

/* An output device. */
typedef struct output_device_s {
    const char *name; /* the name the PrinterNOutput settings use */
    /* Opens the output for the printer. 0 or -1. */
    int (*open)(unsigned int prnr, output_params_t *params);
    void (*close)(unsigned int prnr);
    /* Takes one byte of the driver's product. 0 or -1. */
    int (*putc)(unsigned int prnr, BYTE b);
    int (*getc)(unsigned int prnr, BYTE *b);
    int (*flush)(unsigned int prnr);
} output_device_t;

/* ------------------------------------------------------------------------ */
/* Registries and selection */

/* Append a copy of the record to its registry. 0. */
int printer_driver_register(const printer_driver_t *driver);
int output_device_register(const output_device_t *device);

/* The setters of PrinterNDriver and PrinterNOutput: the record of that
   exact (case-sensitive) name becomes the printer's. 0, or -1 when none
   has the name (nothing changes). */
int printer_driver_select(const char *name, unsigned int prnr);
int output_device_select(const char *name, unsigned int prnr);

/* ------------------------------------------------------------------------ */
/* Dispatch to the printer's selected records */

/* Results are the record's; -1 (and nothing done) while the printer has
   none selected. */
int printer_driver_open(unsigned int prnr, unsigned int secondary);
void printer_driver_close(unsigned int prnr, unsigned int secondary);
int printer_driver_putc(unsigned int prnr, unsigned int secondary, BYTE b);
int printer_driver_getc(unsigned int prnr, unsigned int secondary, BYTE *b);
int printer_driver_flush(unsigned int prnr, unsigned int secondary);
int printer_driver_formfeed(unsigned int prnr);

int output_device_open(unsigned int prnr, output_params_t *params);
void output_device_close(unsigned int prnr);
int output_device_putc(unsigned int prnr, BYTE b);
int output_device_getc(unsigned int prnr, BYTE *b);
int output_device_flush(unsigned int prnr);

/* ------------------------------------------------------------------------ */
/* Module entries */

int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);
void printer_shutdown(void);
/* The menus' form feed for a printer. 0 or -1. */
int printer_formfeed(unsigned int prnr);

#endif
