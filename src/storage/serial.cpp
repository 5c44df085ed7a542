/* Temporary stand-in until the serial module exists.
 *
 * serial.cpp - holds the table of the 16 serial-bus unit slots; the slot
 * code in app/machinebus.cpp fills it. */
#include "storage/serial.h"

static serial_device_t serial_devices[SERIAL_MAXDEVICES];

serial_device_t *serial_device_get(unsigned int unit)
{
    return &serial_devices[unit & 0x0F];
}
