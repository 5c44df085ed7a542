/* printeruserport.cpp - printer 2 on the user port, the way a parallel
 * (Centronics-style) printer cable connects it: CIA2 port B carries the
 * data byte, port A bit 2 the strobe, and the printer answers each byte
 * with a BUSY pulse on CIA2's FLAG input, which a program waits for
 * before it sends the next byte.
 *
 * The printer is opened when it is enabled (PrinterUserport) and stays
 * open until it is disabled or the program ends; every completed strobe,
 * the line going back up after the computer pulled it low, prints the
 * latched byte with secondary address 4. A printer enabled by the
 * configuration file or the command line is opened at the end of the
 * printers' start-up, once its driver has its palette and state. */
#include "peripherals/printeruserport.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "peripherals/printer.h"

/* ------------------------------------------------------------------------
 * State */

#define PRINTER_USERPORT_SECONDARY 4

static int printer_userport_enabled = 0;    /* the setting; 1 while open once started */
static int printer_userport_started = 0;    /* 1 after the printers' start-up */
static BYTE printer_userport_data = 0xFF;   /* the latched port B byte */
static int printer_userport_strobe = 0;     /* the last strobe level: released */
static void (*printer_userport_set_busy)(int level) = nullptr;

/* ------------------------------------------------------------------------
 * CIA2's lines */

void printer_userport_write_data(BYTE byte)
{
    printer_userport_data = byte;
}

void printer_userport_write_strobe(int level)
{
    if (printer_userport_started && printer_userport_enabled && printer_userport_strobe
        && !level) {
        printer_driver_putc(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY, printer_userport_data);
        if (printer_userport_set_busy != nullptr) {
            printer_userport_set_busy(1);
            printer_userport_set_busy(0);
        }
    }
    printer_userport_strobe = level;
}

/* ------------------------------------------------------------------------
 * Settings and options */

/* A driver that cannot open leaves the printer disabled; the setting is
   still accepted. Before the start-up the wish is only kept. */
static int printer_userport_set_enabled(int value, void *param)
{
    if (!printer_userport_started) {
        printer_userport_enabled = value != 0;
        return 0;
    }
    if (value && !printer_userport_enabled) {
        if (printer_driver_open(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY) >= 0)
            printer_userport_enabled = 1;
    } else if (!value && printer_userport_enabled) {
        printer_driver_close(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY);
        printer_userport_enabled = 0;
    }
    return 0;
}

static const resource_t printer_userport_resources[] = {
    {"PrinterUserport", RESOURCE_INT, 0, &printer_userport_enabled, printer_userport_set_enabled,
     nullptr},
    RESOURCE_LIST_END};

static const cmdline_option_t printer_userport_options[] = {
    {"-pruser", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", 1, nullptr,
     "Enable the userport printer emulation"},
    {"+pruser", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "PrinterUserport", 0, nullptr,
     "Disable the userport printer emulation"},
    CMDLINE_LIST_END};

/* ------------------------------------------------------------------------
 * Registration, start-up and shutdown */

int printer_userport_resources_init(void)
{
    return resources_register(printer_userport_resources);
}

int printer_userport_cmdline_options_init(void)
{
    return cmdline_register_options(printer_userport_options);
}

void printer_userport_init(void (*set_busy)(int level))
{
    printer_userport_set_busy = set_busy;
}

void printer_userport_late_init(void)
{
    printer_userport_started = 1;
    if (printer_userport_enabled) {
        printer_userport_enabled = 0;
        printer_userport_set_enabled(1, nullptr);
    }
}

/* The program ends with the printer still switched on: closing it writes
   the page in progress. */
void printer_userport_shutdown(void)
{
    if (printer_userport_started && printer_userport_enabled)
        printer_driver_close(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY);
    printer_userport_started = 0;
}
