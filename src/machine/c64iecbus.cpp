/* c64iecbus.cpp - the computer's side of the serial IEC bus. All lines are
 * open-collector: a line is high only while nobody pulls it. The computer
 * alone drives ATN; every unit 4-11 may pull CLK and DATA. A drive's DATA
 * is also pulled by its ATN acknowledge logic while its acknowledge bit
 * (VIA1 PB4) equals the computer's ATN output. The line rules are the
 * bus's own (drive/iecbus.h); this is the port-update hook the bus runs,
 * the drives' fallback bus operations and the machine's fast-serial
 * stubs. */
#include "machine/c64iecbus.h"

#include "peripherals/cart.h"

/* ------------------------------------------------------------------------ */
/* Recomputation */

void c64_iecbus_update_ports(void)
{
    iecbus_update_ports(&iecbus);
}

void c64_iecbus_refresh(void)
{
    iecbus_update_ports(&iecbus);
}

/* ------------------------------------------------------------------------ */
/* Computer side */

void c64_iecbus_init(void)
{
    iecbus_update_ports_hook = c64_iecbus_update_ports;
}

iecbus_t *c64_iecbus_get(void)
{
    return &iecbus;
}

/* Port bit 5 (DATA out) to bus bit 7, bit 4 (CLK) to 6, bit 3 (ATN) to 4. */
void c64_iecbus_cpu_write_conv(BYTE value)
{
    iecbus.cpu_bus = iecbus_cpu_bus_of(value);
}

/* ------------------------------------------------------------------------ */
/* Drive side */

void c64_iecbus_drive8_write(BYTE value)
{
    iecbus.drv_data[8] = value;
    iecbus.drv_bus[8] = iecbus_drive_line_1541(value, iecbus.cpu_bus);
    iecbus_update_ports(&iecbus);
}

/* Units 9, 10 and 11 share one line byte and one port byte in this
   fallback; their chip code normally writes its own unit's bytes through
   c64_iecbus_get. */
void c64_iecbus_drive9_write(BYTE value)
{
    iecbus.drv_data[9] = value;
    iecbus.drv_bus[9] = iecbus_drive_line_1541(value, iecbus.cpu_bus);
    iecbus_update_ports(&iecbus);
}

BYTE c64_iecbus_drive8_read(void)
{
    return iecbus.drv_port;
}

BYTE c64_iecbus_drive9_read(void)
{
    return iecbus.drv_port;
}

/* This machine has no fast serial lines. */
void c64_iecbus_fast_serial_byte(BYTE byte, unsigned int number) {}
void c64_iecbus_fast_serial_direction(int direction, unsigned int number) {}

int c64_available_busses(void)
{
    return cart_current_type == CARTRIDGE_IEEE488 ? 3 : 1;
}
