/* outputtext.cpp - the printer output "text": every byte the driver
 * produces goes unchanged to a host file.
 *
 * There are three text devices, each a file name (PrinterTextDevice1 to 3;
 * the factory names "LPT1:" and "LPT2:" are ordinary file names here) and
 * at most one open stream. Each printer names the device it uses
 * (Printer4TextDevice, Printer5TextDevice, PrinterUserportTextDevice);
 * printers on the same device share its stream, and closing one printer
 * closes it for all of them. The file is opened with plain stdio calls and
 * written in place as the printer prints: no shell, no spooler, no
 * temporary file. */
#include "peripherals/outputtext.h"

#include <cstdint>
#include <cstdio>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"

/* ------------------------------------------------------------------------
 * State */

/* A printer's device number may be set to one past the last device; the
   output then cannot open. */
#define OUTPUT_TEXT_DEVICE_MAX OUTPUT_TEXT_DEVICES

static char *output_text_device_names[OUTPUT_TEXT_DEVICES]; /* file names */
static FILE *output_text_fd[OUTPUT_TEXT_DEVICES];           /* open streams */
static int output_text_printer_device[PRINTER_NUM];         /* each printer's device */

/* The stream of the printer's device, or NULL. */
static FILE *output_text_file(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM)
        return nullptr;
    int d = output_text_printer_device[prnr];
    return d >= 0 && d < OUTPUT_TEXT_DEVICES ? output_text_fd[d] : nullptr;
}

/* ------------------------------------------------------------------------
 * Operations */

int output_text_open(unsigned int prnr, output_params_t *params)
{
    if (prnr >= PRINTER_NUM)
        return -1;
    int d = output_text_printer_device[prnr];
    if (d < 0 || d >= OUTPUT_TEXT_DEVICES || util_string_empty(output_text_device_names[d]))
        return -1;
    if (output_text_fd[d] != nullptr)
        return 0;
    output_text_fd[d] = fopen(output_text_device_names[d], "wb");
    return output_text_fd[d] != nullptr ? 0 : -1;
}

void output_text_close(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM)
        return;
    int d = output_text_printer_device[prnr];
    if (d < 0 || d >= OUTPUT_TEXT_DEVICES || output_text_fd[d] == nullptr)
        return;
    fclose(output_text_fd[d]);
    output_text_fd[d] = nullptr;
}

int output_text_putc(unsigned int prnr, BYTE b)
{
    FILE *f = output_text_file(prnr);
    if (f == nullptr)
        return -1;
    return fputc(b, f) == EOF ? -1 : 0;
}

int output_text_getc(unsigned int prnr, BYTE *b)
{
    FILE *f = output_text_file(prnr);
    if (f == nullptr)
        return -1;
    int c = fgetc(f);
    if (c == EOF)
        return -1;
    *b = (BYTE)c;
    return 0;
}

int output_text_flush(unsigned int prnr)
{
    FILE *f = output_text_file(prnr);
    if (f == nullptr)
        return -1;
    return fflush(f) == 0 ? 0 : -1;
}

const char *output_text_device_name(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM)
        return nullptr;
    int d = output_text_printer_device[prnr];
    return d >= 0 && d < OUTPUT_TEXT_DEVICES ? output_text_device_names[d] : nullptr;
}

static const output_device_t output_text_device = {
    "text",            /* name */
    output_text_open,  /* open: creates or truncates the device's file, or shares it */
    output_text_close, /* close: closes the device's file for every printer on it */
    output_text_putc,  /* putc: one byte to the file */
    output_text_getc,  /* getc: one byte from the file */
    output_text_flush, /* flush: the stream's buffer to the file */
};

/* ------------------------------------------------------------------------
 * Settings and options */

static int output_text_set_device_name(const char *name, void *param)
{
    util_set_string(&output_text_device_names[(uintptr_t)param], name);
    return 0;
}

/* The value indexes the device table: only 0 to the one past the last. */
static int output_text_set_printer_device(int value, void *param)
{
    if (value < 0 || value > OUTPUT_TEXT_DEVICE_MAX)
        return -1;
    output_text_printer_device[(uintptr_t)param] = value;
    return 0;
}

static const resource_t output_text_resources[] = {
    {"PrinterTextDevice1", RESOURCE_STRING, "zemuprnt.out", &output_text_device_names[0],
     output_text_set_device_name, (void *)0},
    {"PrinterTextDevice2", RESOURCE_STRING, "LPT1:", &output_text_device_names[1],
     output_text_set_device_name, (void *)1},
    {"PrinterTextDevice3", RESOURCE_STRING, "LPT2:", &output_text_device_names[2],
     output_text_set_device_name, (void *)2},
    {"Printer4TextDevice", RESOURCE_INT, 0, &output_text_printer_device[PRINTER_DEVICE_4],
     output_text_set_printer_device, (void *)(uintptr_t)PRINTER_DEVICE_4},
    {"Printer5TextDevice", RESOURCE_INT, 0, &output_text_printer_device[PRINTER_DEVICE_5],
     output_text_set_printer_device, (void *)(uintptr_t)PRINTER_DEVICE_5},
    {"PrinterUserportTextDevice", RESOURCE_INT, 0, &output_text_printer_device[PRINTER_USERPORT],
     output_text_set_printer_device, (void *)(uintptr_t)PRINTER_USERPORT},
    RESOURCE_LIST_END};

static const cmdline_option_t output_text_options[] = {
    {"-prtxtdev1", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice1", 0, "<name>",
     "Specify name of printer text device or dump file"},
    {"-prtxtdev2", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice2", 0, "<name>",
     "Specify name of printer text device or dump file"},
    {"-prtxtdev3", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice3", 0, "<name>",
     "Specify name of printer text device or dump file"},
    {"-pr4txtdev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer4TextDevice", 0, "<0-2>",
     "Specify printer text output device for IEC printer #4"},
    {"-pr5txtdev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer5TextDevice", 0, "<0-2>",
     "Specify printer text output device for IEC printer #5"},
    {"-prusertxtdev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PrinterUserportTextDevice", 0,
     "<0-2>", "Specify printer text output device for userport printer"},
    CMDLINE_LIST_END};

/* ------------------------------------------------------------------------
 * Registration */

int output_text_init_resources(void)
{
    output_device_register(&output_text_device);
    return resources_register(output_text_resources);
}

int output_text_init_cmdline_options(void)
{
    return cmdline_register_options(output_text_options);
}

void output_text_resources_shutdown(void)
{
    for (unsigned int d = 0; d < OUTPUT_TEXT_DEVICES; d++) {
        lib_free(output_text_device_names[d]);
        output_text_device_names[d] = nullptr;
    }
}
