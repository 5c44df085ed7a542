/* c64iecbus.cpp - the computer's side of the serial IEC bus. All lines are
 * open-collector: a line is high only while nobody pulls it. The computer
 * alone drives ATN; every unit 4-11 may pull CLK and DATA. A drive's DATA
 * is also pulled by its ATN acknowledge logic while its acknowledge bit
 * (VIA1 PB4) equals the computer's ATN output. Called by the drives' chip
 * code and CIA2's port A handlers (through the bus module). */
#include "machine/c64iecbus.h"

#include "peripherals/cart.h"

/* ------------------------------------------------------------------------ */
/* Recomputation */

/* Lines as the computer sees them (bit 7 DATA, 6 CLK), then as the devices
   see them (bit 0 DATA, 2 CLK, 7 ATN). */
static void c64_iecbus_recompute(void)
{
    BYTE lines = iecbus.cpu_bus;

    for (unsigned int unit = 4; unit < 12; unit++)
        lines &= iecbus.drv_bus[unit];
    iecbus.cpu_port = lines;
    iecbus.drv_port = (BYTE)(((lines >> 7) & 0x01) | ((lines >> 4) & 0x04)
                             | ((iecbus.cpu_bus << 3) & 0x80));
}

void c64_iecbus_update_ports(void)
{
    c64_iecbus_recompute();
}

void c64_iecbus_refresh(void)
{
    c64_iecbus_recompute();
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
    iecbus.cpu_bus = (BYTE)(((value << 2) & 0x80) | ((value << 2) & 0x40) | ((value << 1) & 0x10));
}

/* ------------------------------------------------------------------------ */
/* Drive side */

/* CLK from port bit 3; DATA released only when the drive does not pull it
   (bit 1) and its ATN acknowledge (bit 4, inverted) differs from the
   computer's ATN output. */
static BYTE c64_iecbus_drive_line(BYTE value)
{
    int clk = (value >> 3) & 1;
    int data = ((value >> 1) & 1) & ((((~value) >> 4) & 1) ^ ((iecbus.cpu_bus >> 4) & 1));

    return (BYTE)((clk << 6) | (data << 7));
}

void c64_iecbus_drive8_write(BYTE value)
{
    iecbus.drv_data[8] = value;
    iecbus.drv_bus[8] = c64_iecbus_drive_line(value);
    c64_iecbus_recompute();
}

/* Units 9, 10 and 11 share one line byte and one port byte in this
   fallback; their chip code normally writes its own unit's bytes through
   c64_iecbus_get. */
void c64_iecbus_drive9_write(BYTE value)
{
    iecbus.drv_data[9] = value;
    iecbus.drv_bus[9] = c64_iecbus_drive_line(value);
    c64_iecbus_recompute();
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
void c64_iecbus_fast_serial_byte(BYTE byte) {}
void c64_iecbus_fast_serial_direction(int direction) {}

int c64_available_busses(void)
{
    return cart_current_type == CARTRIDGE_IEEE488 ? 3 : 1;
}
