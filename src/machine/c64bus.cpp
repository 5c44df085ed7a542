/* c64bus.cpp - thin fan-out from the generic serial-bus and drive code to
 * this machine's buses: the serial IEC bus and, through the interface
 * cartridge, the IEEE-488 bus. Called by the slot set-up, the drive and
 * virtual-device setters, autostart and the image-contents listings; the
 * bus library reads a unit's files and blocks over the bus. */
#include "machine/c64bus.h"

#include "drive/iecbus.h"
#include "drive/ieee488.h"
#include "drive/parallel.h"
#include "storage/imagecontents.h"
#include "storage/serial.h"
#include "storage/seriallib.h"

void c64_bus_init(void)
{
    iecbus_init();
}

size_t c64_bus_lib_directory(unsigned int unit, const char *name, BYTE **buffer)
{
    return serial_read_file(unit, name, buffer);
}

int c64_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector,
                            BYTE *buffer)
{
    return serial_read_block(unit, track, sector, buffer);
}

int c64_bus_lib_write_sector(unsigned int unit, unsigned int track, unsigned int sector,
                             const BYTE *buffer)
{
    return serial_write_block(unit, track, sector, buffer);
}

int c64_bus_device_not_real(unsigned int unit)
{
    return serial_device_is_emulated(unit);
}

int c64_bus_device_is_real(unsigned int unit)
{
    return serial_device_is_real(unit);
}

void c64_bus_set_true_drive(int flag)
{
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, (unsigned int)flag);
    serial_set_truedrive(flag);
}

void c64_bus_set_drive_type(unsigned int unit, unsigned int type)
{
    iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, type);
}

void c64_bus_set_virtual_devices(int flag)
{
    iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, (unsigned int)flag);
    ieee488_set_emulation(flag);
}

void c64_bus_set_eof_callback(c64_bus_callback_t func)
{
    serial_set_eof_callback(func);
    parallel_set_eof_callback(func);
}

void c64_bus_set_attention_callback(c64_bus_callback_t func)
{
    serial_set_attention_callback(func);
    parallel_set_attention_callback(func);
}

struct imagecontents_s *c64_bus_read_contents(unsigned int unit)
{
    return imagecontents_disk_read_from_bus((int)unit);
}
