/* printerserial.cpp - printers 0 and 1 as the serial-bus devices 4 and 5.
 *
 * While its setting (Printer4, Printer5) is 1 a printer occupies its unit
 * in the serial bus's table with five channel operations, through which
 * every path to the bus (the Kernal's serial traps, the bus-level devices)
 * reaches it. The driver is opened by an OPEN from the bus, or by the
 * first data byte without one (PRINT# to a device nobody opened), and
 * closed by CLOSE. A printer sends nothing back: a read answers "device
 * not present". The messages carry the unit number and go to the log
 * "Serial Interface". */
#include "peripherals/printerserial.h"

#include <cstdint>

#include "app/machinebus.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "peripherals/printer.h"

/* ------------------------------------------------------------------------
 * State */

#define PRINTER_SERIAL_NUM 2          /* printers 0 and 1 */
#define PRINTER_SERIAL_FIRST_UNIT 4   /* printer 0's unit */
#define PRINTER_SERIAL_NOT_PRESENT 0x80 /* CBM status: device not present */

static int printer_serial_enabled[PRINTER_SERIAL_NUM]; /* the settings Printer4, Printer5 */
static int printer_serial_isopen[PRINTER_SERIAL_NUM];  /* 1 while the driver is open */
static log_t printer_serial_log = LOG_INVALID;

static int printer_serial_unit(unsigned int prnr)
{
    return (int)(prnr + PRINTER_SERIAL_FIRST_UNIT);
}

/* ------------------------------------------------------------------------
 * Channel operations */

static int printer_serial_open_printer(unsigned int prnr, unsigned int secondary)
{
    if (printer_serial_isopen[prnr]) {
        log_error(printer_serial_log, "Open printer #%i while still open - ignoring.",
                  printer_serial_unit(prnr));
        return 0;
    }
    if (printer_driver_open(prnr, secondary) < 0) {
        log_error(printer_serial_log, "Couldn't open device #%i.", printer_serial_unit(prnr));
        return -1;
    }
    printer_serial_isopen[prnr] = 1;
    return 0;
}

/* A byte without an OPEN opens the printer first; while the driver cannot
   open, every byte tries again. */
static int printer_serial_write_printer(unsigned int prnr, BYTE data, unsigned int secondary)
{
    if (!printer_serial_isopen[prnr]) {
        log_message(printer_serial_log, "Auto-opening printer #%i.", printer_serial_unit(prnr));
        if (printer_serial_open_printer(prnr, secondary) < 0)
            return -1;
    }
    return printer_driver_putc(prnr, secondary, data);
}

static int printer_serial_close_printer(unsigned int prnr, unsigned int secondary)
{
    if (printer_serial_isopen[prnr]) {
        printer_driver_close(prnr, secondary);
        printer_serial_isopen[prnr] = 0;
    } else {
        log_error(printer_serial_log, "Close printer #%i while being closed - ignoring.",
                  printer_serial_unit(prnr));
    }
    return 0;
}

static void printer_serial_flush_printer(unsigned int prnr, unsigned int secondary)
{
    if (printer_serial_isopen[prnr])
        printer_driver_flush(prnr, secondary);
    else
        log_error(printer_serial_log, "Flush printer #%i while being closed - ignoring.",
                  printer_serial_unit(prnr));
}

/* The name of an OPEN means nothing to a printer. */
int printer_serial_open4(void *context, const BYTE *name, unsigned int length,
                         unsigned int secondary)
{
    return printer_serial_open_printer(PRINTER_DEVICE_4, secondary);
}

int printer_serial_read4(void *context, BYTE *data, unsigned int secondary)
{
    return PRINTER_SERIAL_NOT_PRESENT;
}

int printer_serial_write4(void *context, BYTE data, unsigned int secondary)
{
    return printer_serial_write_printer(PRINTER_DEVICE_4, data, secondary);
}

int printer_serial_close4(void *context, unsigned int secondary)
{
    return printer_serial_close_printer(PRINTER_DEVICE_4, secondary);
}

void printer_serial_flush4(void *context, unsigned int secondary)
{
    printer_serial_flush_printer(PRINTER_DEVICE_4, secondary);
}

int printer_serial_open5(void *context, const BYTE *name, unsigned int length,
                         unsigned int secondary)
{
    return printer_serial_open_printer(PRINTER_DEVICE_5, secondary);
}

int printer_serial_read5(void *context, BYTE *data, unsigned int secondary)
{
    return PRINTER_SERIAL_NOT_PRESENT;
}

int printer_serial_write5(void *context, BYTE data, unsigned int secondary)
{
    return printer_serial_write_printer(PRINTER_DEVICE_5, data, secondary);
}

int printer_serial_close5(void *context, unsigned int secondary)
{
    return printer_serial_close_printer(PRINTER_DEVICE_5, secondary);
}

void printer_serial_flush5(void *context, unsigned int secondary)
{
    printer_serial_flush_printer(PRINTER_DEVICE_5, secondary);
}

int printer_serial_close(unsigned int unit)
{
    if (unit < PRINTER_SERIAL_FIRST_UNIT || unit >= PRINTER_SERIAL_FIRST_UNIT + PRINTER_SERIAL_NUM)
        return -1;
    return printer_serial_close_printer(unit - PRINTER_SERIAL_FIRST_UNIT, PRINTER_SECONDARY_NONE);
}

/* ------------------------------------------------------------------------
 * Attach and detach */

int printer_serial_attach(unsigned int prnr)
{
    if (prnr >= PRINTER_SERIAL_NUM)
        return -1;
    printer_serial_isopen[prnr] = 0;
    int failed;
    if (prnr == PRINTER_DEVICE_4)
        failed = machine_bus_attach_device(4, "Printer #4 device", printer_serial_read4,
                                           printer_serial_write4, printer_serial_open4,
                                           printer_serial_close4, printer_serial_flush4);
    else
        failed = machine_bus_attach_device(5, "Printer #5 device", printer_serial_read5,
                                           printer_serial_write5, printer_serial_open5,
                                           printer_serial_close5, printer_serial_flush5);
    if (failed) {
        log_error(printer_serial_log, "Cannot attach serial printer #%i.", printer_serial_unit(prnr));
        return -1;
    }
    return 0;
}

/* Flushes and closes the printer when it is open. */
static void printer_serial_finish(unsigned int prnr)
{
    if (!printer_serial_isopen[prnr])
        return;
    printer_driver_flush(prnr, PRINTER_SECONDARY_NONE);
    if (printer_serial_isopen[prnr]) {
        printer_driver_close(prnr, PRINTER_SECONDARY_NONE);
        printer_serial_isopen[prnr] = 0;
    }
}

int printer_serial_detach(unsigned int prnr)
{
    if (prnr >= PRINTER_SERIAL_NUM)
        return -1;
    printer_serial_finish(prnr);
    return machine_bus_detach_device((unsigned int)printer_serial_unit(prnr));
}

/* ------------------------------------------------------------------------
 * Settings and options */

/* The setter of Printer4 and Printer5: 1 puts the printer on the bus, any
   other value takes it off; 2 and above are refused. */
static int printer_serial_set_enabled(int value, void *param)
{
    unsigned int prnr = (unsigned int)(uintptr_t)param;
    if (value > 1)
        return -1;
    if (printer_serial_enabled[prnr] == 1 && value != 1 && printer_serial_detach(prnr) < 0)
        return -1;
    if (value == 1 && printer_serial_enabled[prnr] != 1 && printer_serial_attach(prnr) < 0)
        return -1;
    printer_serial_enabled[prnr] = value;
    return 0;
}

static const resource_t printer_serial_resources[] = {
    {"Printer4", RESOURCE_INT, 0, &printer_serial_enabled[PRINTER_DEVICE_4],
     printer_serial_set_enabled, (void *)(uintptr_t)PRINTER_DEVICE_4},
    {"Printer5", RESOURCE_INT, 0, &printer_serial_enabled[PRINTER_DEVICE_5],
     printer_serial_set_enabled, (void *)(uintptr_t)PRINTER_DEVICE_5},
    RESOURCE_LIST_END};

/* Both options have always been described with the text of device #4. */
static const cmdline_option_t printer_serial_options[] = {
    {"-device4", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer4", 0, "<type>",
     "Set device type for device #4 (0: NONE, 1: FS, 2: REAL)"},
    {"-device5", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer5", 0, "<type>",
     "Set device type for device #4 (0: NONE, 1: FS, 2: REAL)"},
    CMDLINE_LIST_END};

/* ------------------------------------------------------------------------
 * Registration, start-up and shutdown */

int printer_serial_resources_init(void)
{
    return resources_register(printer_serial_resources);
}

int printer_serial_cmdline_options_init(void)
{
    return cmdline_register_options(printer_serial_options);
}

void printer_serial_init(void)
{
    printer_serial_log = log_open("Serial Interface");
}

int printer_serial_late_init(void)
{
    for (unsigned int prnr = 0; prnr < PRINTER_SERIAL_NUM; prnr++)
        if (printer_serial_enabled[prnr] == 1 && printer_serial_attach(prnr) < 0)
            return -1;
    return 0;
}

void printer_serial_shutdown(void)
{
    for (unsigned int prnr = 0; prnr < PRINTER_SERIAL_NUM; prnr++) {
        printer_serial_finish(prnr);
        machine_bus_detach_device((unsigned int)printer_serial_unit(prnr));
    }
}
