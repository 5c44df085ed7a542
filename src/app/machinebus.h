/* machinebus.h - fills and empties the 16 serial-bus unit slots.
 * See machinebus.cpp. */
#ifndef ZEMU_MACHINEBUS_H
#define ZEMU_MACHINEBUS_H

#include "storage/serial.h"

/* Resets every slot to an empty one answering 0x80, then the machine's
   part of the bus set-up. */
void machine_bus_slots_init(void);

/* Puts a device into the slot of unit 0 to 15, replacing one that is there,
   with all channels closed. flush may be NULL. 0, or 1 for a unit above 15
   (nothing changes). */
int machine_bus_attach_device(unsigned int unit, const char *name,
                              serial_read_byte_func_t read_byte,
                              serial_write_byte_func_t write_byte,
                              serial_open_channel_func_t open_channel,
                              serial_close_channel_func_t close_channel,
                              serial_flush_channel_func_t flush_channel);

/* Empties the slot: it answers 0x80 again. 0, or -1 for a unit above 15. */
int machine_bus_detach_device(unsigned int unit);

/* The status of an empty slot: 0x80, device not present. */
int machine_bus_default_status(void);

#endif
