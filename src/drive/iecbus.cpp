/* Temporary stand-in until the IEC bus module exists.
 *
 * iecbus.cpp - the bus without devices: the computer's port A output is
 * remembered and read back as its own CLK and DATA lines. */
#include "drive/iecbus.h"

#include <cstring>

iecbus_t iecbus;

static BYTE iecbus_cpu_out = 0xFF; /* last complemented port A output */

static void iecbus_cpu_write_empty(BYTE data, cycle_count_t clk)
{
    iecbus_cpu_out = data;
}

/* Out bit 4 (CLK) lands on in bit 6, out bit 5 (DATA) on in bit 7. */
static BYTE iecbus_cpu_read_empty(cycle_count_t clk)
{
    return (BYTE)((iecbus_cpu_out & 0x30) << 2);
}

void (*iecbus_cpu_write_handler)(BYTE data, cycle_count_t clk) = iecbus_cpu_write_empty;
BYTE (*iecbus_cpu_read_handler)(cycle_count_t clk) = iecbus_cpu_read_empty;
void (*iecbus_update_ports_hook)(void) = nullptr;

void iecbus_init(void)
{
    std::memset(iecbus.drv_bus, 0xFF, sizeof iecbus.drv_bus);
    std::memset(iecbus.drv_data, 0xFF, sizeof iecbus.drv_data);
    iecbus.cpu_bus = 0xFF;
    iecbus.cpu_port = 0xFF;
    iecbus.drv_port = 0x85;
    iecbus_cpu_out = 0xFF;
}

void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int value) {}

void iecbus_cpu_undump(BYTE data)
{
    iecbus_cpu_out = data;
}
