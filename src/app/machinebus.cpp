/* machinebus.cpp - the slot code of the serial bus: at start-up every one of
 * the 16 unit slots becomes an empty one that answers like an absent device,
 * and the device modules (virtual drive, host-directory drive, printers) put
 * themselves into a slot with their channel operations and take themselves
 * out again. The slot table itself is the serial layer's. */
#include "app/machinebus.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "machine/c64bus.h"

#define MACHINE_BUS_NOT_PRESENT 0x80 /* CBM status: device not present */

/* ------------------------------------------------------------------------ */
/* The empty slot's operations */

int machine_bus_default_status(void)
{
    return MACHINE_BUS_NOT_PRESENT;
}

static int machine_bus_default_read(void *context, BYTE *data, unsigned int channel)
{
    return machine_bus_default_status();
}

static int machine_bus_default_write(void *context, BYTE data, unsigned int channel)
{
    return machine_bus_default_status();
}

static int machine_bus_default_open(void *context, const BYTE *name, unsigned int length,
                                    unsigned int channel)
{
    return machine_bus_default_status();
}

static int machine_bus_default_close(void *context, unsigned int channel)
{
    return machine_bus_default_status();
}

/* Callers use a slot's operations without checking in_use, so an empty slot
   must never keep a departed device's functions. */
static void machine_bus_set_empty(serial_device_t *dev)
{
    dev->in_use = 0;
    dev->read_byte = machine_bus_default_read;
    dev->write_byte = machine_bus_default_write;
    dev->open_channel = machine_bus_default_open;
    dev->close_channel = machine_bus_default_close;
    dev->flush_channel = nullptr;
}

/* ------------------------------------------------------------------------ */
/* Attach and detach */

int machine_bus_attach_device(unsigned int unit, const char *name,
                              serial_read_byte_func_t read_byte,
                              serial_write_byte_func_t write_byte,
                              serial_open_channel_func_t open_channel,
                              serial_close_channel_func_t close_channel,
                              serial_flush_channel_func_t flush_channel)
{
    if (unit >= SERIAL_MAXDEVICES)
        return 1;

    serial_device_t *dev = serial_device_get(unit);
    if (dev->in_use)
        machine_bus_detach_device(unit);

    dev->read_byte = read_byte;
    dev->write_byte = write_byte;
    dev->open_channel = open_channel;
    dev->close_channel = close_channel;
    dev->flush_channel = flush_channel;
    dev->in_use = 1;
    lib_free(dev->name);
    dev->name = lib_strdup(name ? name : "");
    for (unsigned int i = 0; i < SERIAL_CHANNELS; i++) {
        dev->isopen[i] = 0;
        dev->nextok[i] = 0;
        dev->lastok[i] = 0; /* the IEEE-488 side's current byte */
    }
    return 0;
}

int machine_bus_detach_device(unsigned int unit)
{
    if (unit >= SERIAL_MAXDEVICES) {
        log_error(LOG_GENERAL, "Illegal device number %d.", (int)unit);
        return -1;
    }

    serial_device_t *dev = serial_device_get(unit);
    if (dev->in_use) {
        machine_bus_set_empty(dev);
        lib_free(dev->name);
        dev->name = nullptr;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init */

void machine_bus_slots_init(void)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++)
        machine_bus_set_empty(serial_device_get(unit));
    c64_bus_init();
}
