/* printer.cpp - the printer framework: the registries of printer drivers
 * and output devices, each printer's selected driver and output, the
 * dispatch of every operation to them with the printer number first, and
 * the module's start-up, reset and shutdown.
 *
 * The registries hold copies of the registered records, in registration
 * order: outputs "graphics", "text"; drivers "ascii", "mps803", "nl10".
 * The settings PrinterNDriver and PrinterNOutput pick a record by its
 * exact name; the printer then keeps a copy of it, so a selection never
 * points into a registry that is freed before the last printer closes. */
#include "peripherals/printer.h"

#include <cstdint>
#include <cstring>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "machine/c64userport.h"
#include "peripherals/mps803.h"
#include "peripherals/nl10.h"
#include "peripherals/outputgraphics.h"
#include "peripherals/outputtext.h"
#include "peripherals/printerascii.h"
#include "peripherals/printeruserport.h"

/* ------------------------------------------------------------------------
 * State */

typedef struct printer_driver_node_s {
    printer_driver_t driver;            /* own copy of the registered record */
    struct printer_driver_node_s *next;
} printer_driver_node_t;

typedef struct output_device_node_s {
    output_device_t device;             /* own copy of the registered record */
    struct output_device_node_s *next;
} output_device_node_t;

static printer_driver_node_t *printer_driver_list = nullptr;
static output_device_node_t *output_device_list = nullptr;

/* Each printer's selection; a record without a name is an empty slot. */
static printer_driver_t printer_driver_active[PRINTER_NUM];
static output_device_t output_device_active[PRINTER_NUM];

/* The six selection settings' values (own copies). */
static char *printer_driver_names[PRINTER_NUM];
static char *output_device_names[PRINTER_NUM];

static log_t printer_driver_log = LOG_INVALID;

/* ------------------------------------------------------------------------
 * Registries */

int printer_driver_register(const printer_driver_t *driver)
{
    printer_driver_node_t *node = (printer_driver_node_t *)lib_calloc(1, sizeof *node);
    node->driver = *driver;
    printer_driver_node_t **tail = &printer_driver_list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 0;
}

int output_device_register(const output_device_t *device)
{
    output_device_node_t *node = (output_device_node_t *)lib_calloc(1, sizeof *node);
    node->device = *device;
    output_device_node_t **tail = &output_device_list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 0;
}

static void printer_driver_list_free(void)
{
    while (printer_driver_list != nullptr) {
        printer_driver_node_t *next = printer_driver_list->next;
        lib_free(printer_driver_list);
        printer_driver_list = next;
    }
}

static void output_device_list_free(void)
{
    while (output_device_list != nullptr) {
        output_device_node_t *next = output_device_list->next;
        lib_free(output_device_list);
        output_device_list = next;
    }
}

/* ------------------------------------------------------------------------
 * Selection */

int printer_driver_select(const char *name, unsigned int prnr)
{
    if (name == nullptr || prnr >= PRINTER_NUM)
        return -1;
    for (printer_driver_node_t *n = printer_driver_list; n != nullptr; n = n->next) {
        if (strcmp(n->driver.name, name) == 0) {
            util_set_string(&printer_driver_names[prnr], name);
            printer_driver_active[prnr] = n->driver;
            return 0;
        }
    }
    return -1;
}

int output_device_select(const char *name, unsigned int prnr)
{
    if (name == nullptr || prnr >= PRINTER_NUM)
        return -1;
    for (output_device_node_t *n = output_device_list; n != nullptr; n = n->next) {
        if (strcmp(n->device.name, name) == 0) {
            util_set_string(&output_device_names[prnr], name);
            output_device_active[prnr] = n->device;
            return 0;
        }
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * Dispatch */

/* The printer's selected driver, or NULL while it has none. */
static const printer_driver_t *printer_driver_of(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM || printer_driver_active[prnr].name == nullptr)
        return nullptr;
    return &printer_driver_active[prnr];
}

static const output_device_t *output_device_of(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM || output_device_active[prnr].name == nullptr)
        return nullptr;
    return &output_device_active[prnr];
}

int printer_driver_open(unsigned int prnr, unsigned int secondary)
{
    const printer_driver_t *d = printer_driver_of(prnr);
    return d != nullptr ? d->open(prnr, secondary) : -1;
}

void printer_driver_close(unsigned int prnr, unsigned int secondary)
{
    const printer_driver_t *d = printer_driver_of(prnr);
    if (d != nullptr)
        d->close(prnr, secondary);
}

int printer_driver_putc(unsigned int prnr, unsigned int secondary, BYTE b)
{
    const printer_driver_t *d = printer_driver_of(prnr);
    return d != nullptr ? d->putc(prnr, secondary, b) : -1;
}

int printer_driver_getc(unsigned int prnr, unsigned int secondary, BYTE *b)
{
    const printer_driver_t *d = printer_driver_of(prnr);
    return d != nullptr ? d->getc(prnr, secondary, b) : -1;
}

int printer_driver_flush(unsigned int prnr, unsigned int secondary)
{
    const printer_driver_t *d = printer_driver_of(prnr);
    return d != nullptr ? d->flush(prnr, secondary) : -1;
}

int printer_driver_formfeed(unsigned int prnr)
{
    const printer_driver_t *d = printer_driver_of(prnr);
    return d != nullptr ? d->formfeed(prnr) : -1;
}

int output_device_open(unsigned int prnr, output_params_t *params)
{
    const output_device_t *o = output_device_of(prnr);
    return o != nullptr ? o->open(prnr, params) : -1;
}

void output_device_close(unsigned int prnr)
{
    const output_device_t *o = output_device_of(prnr);
    if (o != nullptr)
        o->close(prnr);
}

int output_device_putc(unsigned int prnr, BYTE b)
{
    const output_device_t *o = output_device_of(prnr);
    return o != nullptr ? o->putc(prnr, b) : -1;
}

int output_device_getc(unsigned int prnr, BYTE *b)
{
    const output_device_t *o = output_device_of(prnr);
    return o != nullptr ? o->getc(prnr, b) : -1;
}

int output_device_flush(unsigned int prnr)
{
    const output_device_t *o = output_device_of(prnr);
    return o != nullptr ? o->flush(prnr) : -1;
}

/* ------------------------------------------------------------------------
 * Settings and options */

static int printer_set_driver(const char *name, void *param)
{
    return printer_driver_select(name, (unsigned int)(uintptr_t)param);
}

static int printer_set_output(const char *name, void *param)
{
    return output_device_select(name, (unsigned int)(uintptr_t)param);
}

static const resource_t printer_output_resources[] = {
    {"Printer4Output", RESOURCE_STRING, "text", &output_device_names[PRINTER_DEVICE_4],
     printer_set_output, (void *)(uintptr_t)PRINTER_DEVICE_4},
    {"Printer5Output", RESOURCE_STRING, "text", &output_device_names[PRINTER_DEVICE_5],
     printer_set_output, (void *)(uintptr_t)PRINTER_DEVICE_5},
    {"PrinterUserportOutput", RESOURCE_STRING, "text", &output_device_names[PRINTER_USERPORT],
     printer_set_output, (void *)(uintptr_t)PRINTER_USERPORT},
    RESOURCE_LIST_END};

static const resource_t printer_driver_resources[] = {
    {"Printer4Driver", RESOURCE_STRING, "ascii", &printer_driver_names[PRINTER_DEVICE_4],
     printer_set_driver, (void *)(uintptr_t)PRINTER_DEVICE_4},
    {"Printer5Driver", RESOURCE_STRING, "ascii", &printer_driver_names[PRINTER_DEVICE_5],
     printer_set_driver, (void *)(uintptr_t)PRINTER_DEVICE_5},
    {"PrinterUserportDriver", RESOURCE_STRING, "ascii", &printer_driver_names[PRINTER_USERPORT],
     printer_set_driver, (void *)(uintptr_t)PRINTER_USERPORT},
    RESOURCE_LIST_END};

static const cmdline_option_t printer_output_options[] = {
    {"-pr4output", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer4Output", 0, "<name>",
     "Specify name of output device for device #4"},
    {"-pr5output", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer5Output", 0, "<name>",
     "Specify name of output device for device #5"},
    {"-pruseroutput", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PrinterUserportOutput", 0,
     "<name>", "Specify name of output device for the userport printer"},
    CMDLINE_LIST_END};

static const cmdline_option_t printer_driver_options[] = {
    {"-pr4drv", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer4Driver", 0, "<name>",
     "Specify name of printer driver for device #4"},
    {"-pr5drv", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Printer5Driver", 0, "<name>",
     "Specify name of printer driver for device #5"},
    {"-pruserdrv", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PrinterUserportDriver", 0,
     "<name>", "Specify name of printer driver for the userport printer"},
    CMDLINE_LIST_END};

/* ------------------------------------------------------------------------
 * Module entries */

/* The records are registered before the settings that select them, so the
   factory values find "ascii" and "text". */
int printer_resources_init(void)
{
    if (output_graphics_init_resources() < 0 || output_text_init_resources() < 0
        || resources_register(printer_output_resources) < 0)
        return -1;
    if (printer_ascii_init_resources() < 0 || mps803_init_resources() < 0
        || nl10_init_resources() < 0)
        return -1;
    if (resources_register(printer_driver_resources) < 0)
        return -1;
    return c64_printer_resources_init();
}

/* The interfaces' options come first: an option is shortened to any prefix
   and matched in registration order, so "-pruser" must be registered
   before "-prusertxtdev", "-pruseroutput" and "-pruserdrv", which begin
   with it, or it could never be given. */
int printer_cmdline_options_init(void)
{
    if (c64_printer_cmdline_options_init() < 0)
        return -1;
    if (output_graphics_init_cmdline_options() < 0 || output_text_init_cmdline_options() < 0
        || cmdline_register_options(printer_output_options) < 0
        || cmdline_register_options(printer_driver_options) < 0)
        return -1;
    return 0;
}

void printer_init(void)
{
    output_graphics_init();
    printer_ascii_init();
    mps803_init();
    nl10_init();
    printer_driver_log = log_open("Driver Select");
    c64_printer_init();
    /* Only now do the drivers have their palettes and state, so a
       user-port printer that the settings enabled opens here. */
    printer_userport_late_init();
}

/* The MPS-803 keeps its state over a reset, as the real printer does; the
   NL-10's interface resets the printer's settings. */
void printer_reset(void)
{
    nl10_reset();
}

int printer_formfeed(unsigned int prnr)
{
    return printer_driver_formfeed(prnr);
}

/* The open printers are closed first, while their drivers' palettes and
   state still exist, so the last page of each is written whole. */
void printer_shutdown(void)
{
    c64_printer_shutdown();
    output_device_list_free();
    mps803_shutdown();
    nl10_shutdown();
    printer_driver_list_free();
}

void printer_resources_shutdown(void)
{
    output_text_resources_shutdown();
    for (unsigned int prnr = 0; prnr < PRINTER_NUM; prnr++) {
        lib_free(printer_driver_names[prnr]);
        printer_driver_names[prnr] = nullptr;
        lib_free(output_device_names[prnr]);
        output_device_names[prnr] = nullptr;
        memset(&printer_driver_active[prnr], 0, sizeof printer_driver_active[prnr]);
        memset(&output_device_active[prnr], 0, sizeof output_device_active[prnr]);
    }
}
