/* iecbus.h - the serial IEC bus between the computer's CIA2 and the units
 * 4 to 11: the one bus record, the line rules every party's outputs go
 * through, the presence of hardware drives and bus-level devices, and the
 * computer-side port A handlers this selects. See iecbus.cpp. */
#ifndef ZEMU_DRIVE_IECBUS_H
#define ZEMU_DRIVE_IECBUS_H

#include "framework/types.h"

#define IECBUS_NUM 16 /* units 0-15 */

/* Every line byte holds 1 for a released line and 0 for a pulled one. */
typedef struct iecbus_s {
    BYTE drv_bus[IECBUS_NUM];  /* lines each unit drives: bit 7 DATA, bit 6 CLK */
    BYTE drv_data[IECBUS_NUM]; /* a hardware drive's port B output, inverted: bit 1 DATA OUT,
                                  bit 3 CLK OUT, bit 4 ATN acknowledge */
    BYTE drv_port;             /* lines as the devices read them: bit 0 DATA, 2 CLK, 7 ATN */
    BYTE cpu_bus;              /* the computer's outputs: bit 7 DATA, 6 CLK, 4 ATN */
    BYTE cpu_port;             /* lines as the computer reads them: cpu_bus AND units 4-11 */
    BYTE cpu_out_empty;        /* the last write handed to the bus while nobody is on it */
} iecbus_t;

extern iecbus_t iecbus;

/* Kinds of iecbus_status_set. */
#define IECBUS_STATUS_TRUEDRIVE 0      /* hardware-level drive emulation on */
#define IECBUS_STATUS_DRIVETYPE 1      /* the unit has a serial-bus drive type */
#define IECBUS_STATUS_IECDEVICE 2      /* the unit's bus-level IEC device is enabled */
#define IECBUS_STATUS_VIRTUALDEVICES 3 /* the virtual devices are on */

/* Who serves a unit. */
#define IECBUS_DEVICE_NONE 0      /* nobody, or the serial traps */
#define IECBUS_DEVICE_TRUEDRIVE 1 /* a hardware-level drive */
#define IECBUS_DEVICE_IECDEVICE 2 /* a bus-level IEC device */

/* ------------------------------------------------------------------------ */
/* Line rules */

/* The computer's outputs from the complemented CIA2 port A byte (0 =
   pulled): port bit 5 DATA OUT to bit 7, bit 4 CLK OUT to bit 6, bit 3 ATN
   OUT to bit 4. */
static inline BYTE iecbus_cpu_bus_of(BYTE value)
{
    return (BYTE)(((value << 2) & 0xC0) | ((value << 1) & 0x10));
}

/* A hardware drive's lines from d, its inverted port B output. CLK is
   pulled while CLK OUT is set. DATA is pulled while DATA OUT is set and by
   the ATN acknowledge gate: on the 1541 family (an XOR of ATN IN and ATNA)
   while the acknowledge equals the released level of ATN, on the 1581
   while ATN is pulled with the acknowledge set. */
static inline BYTE iecbus_drive_line_1541(BYTE d, BYTE cpu_bus)
{
    return (BYTE)(((d << 3) & 0x40) | ((d << 6) & (((BYTE)~d ^ cpu_bus) << 3) & 0x80));
}

static inline BYTE iecbus_drive_line_1581(BYTE d, BYTE cpu_bus)
{
    return (BYTE)(((d << 3) & 0x40) | ((d << 6) & ((d | cpu_bus) << 3) & 0x80));
}

/* The lines everybody reads: the computer sees its own outputs AND units
   4 to 11; the devices see DATA and CLK of the same AND and ATN of the
   computer alone. */
static inline void iecbus_update_ports(iecbus_t *bus)
{
    BYTE lines = bus->cpu_bus;
    for (unsigned int unit = 4; unit < 12; unit++)
        lines &= bus->drv_bus[unit];
    bus->cpu_port = lines;
    bus->drv_port = (BYTE)(((lines >> 7) & 0x01) | ((lines >> 4) & 0x04)
                           | ((bus->cpu_bus << 3) & 0x80));
}

/* A hardware drive's new port B output on its unit: the inverted copy, its
   lines in the model's form (1581 or the 1541 family), then everybody's
   view of the bus. */
static inline void iecbus_drive_output(iecbus_t *bus, unsigned int unit, BYTE byte, int is_1581)
{
    BYTE d = (BYTE)~byte;
    bus->drv_data[unit] = d;
    bus->drv_bus[unit] = is_1581 ? iecbus_drive_line_1581(d, bus->cpu_bus)
                                 : iecbus_drive_line_1541(d, bus->cpu_bus);
    iecbus_update_ports(bus);
}

/* ------------------------------------------------------------------------ */
/* The computer's port A handlers */

/* The handlers now selected: write gets the complemented CIA2 port A
   output and the main clock, read answers CLK on bit 6 and DATA on bit 7
   (1 = high), which CIA2 ORs into its input. */
extern void (*iecbus_cpu_write_handler)(BYTE data, cycle_count_t clk);
extern BYTE (*iecbus_cpu_read_handler)(cycle_count_t clk);
/* The machine's recomputation of the ports after a unit changed its line
   byte (see c64iecbus.cpp), or NULL. */
extern void (*iecbus_update_ports_hook)(void);

/* The pairs to choose from: nobody on the bus, unit 8 or unit 9 as the one
   hardware drive, and everybody else. */
void iecbus_cpu_write_empty(BYTE data, cycle_count_t clk);
BYTE iecbus_cpu_read_empty(cycle_count_t clk);
void iecbus_cpu_write_unit8(BYTE data, cycle_count_t clk);
BYTE iecbus_cpu_read_unit8(cycle_count_t clk);
void iecbus_cpu_write_unit9(BYTE data, cycle_count_t clk);
BYTE iecbus_cpu_read_unit9(cycle_count_t clk);
void iecbus_cpu_write_all(BYTE data, cycle_count_t clk);
BYTE iecbus_cpu_read_all(cycle_count_t clk);

/* ------------------------------------------------------------------------ */
/* Operations */

/* Releases every line. */
void iecbus_init(void);
/* One presence input (IECBUS_STATUS_*) of unit 0-15; reselects the
   handlers. */
void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int flag);
/* A bus-level device's line byte: 1 stored and propagated, 0 for a unit
   above 15 or, after storing, without the machine's hook. */
int iecbus_unit_write(unsigned int unit, BYTE data);
BYTE iecbus_drive_port(void);
/* Snapshot restore of the computer's side: its outputs and the ATN level,
   without running or telling anybody; the machine recomputes the ports
   once the drives are read. */
void iecbus_cpu_undump(BYTE data);

#endif
