/* Temporary stand-in until the IEC bus module exists.
 *
 * iecbus.h - the serial IEC bus record shared by the computer's CIA2 and the
 * drives, and the computer-side port A handlers. Only the empty bus is
 * built: the computer hears its own CLK and DATA outputs. */
#ifndef ZEMU_DRIVE_IECBUS_H
#define ZEMU_DRIVE_IECBUS_H

#include "framework/types.h"

#define IECBUS_NUM 16 /* units 0-15 */

typedef struct iecbus_s {
    BYTE drv_bus[IECBUS_NUM];  /* line byte per unit: bit 7 DATA, bit 6 CLK, 1 = released */
    BYTE drv_data[IECBUS_NUM]; /* last value each unit handed to its write operation */
    BYTE drv_port;             /* lines as the devices see them: bit 0 DATA, 2 CLK, 7 ATN */
    BYTE cpu_bus;              /* the computer's output: bit 7 DATA, 6 CLK, 4 ATN, 1 = released */
    BYTE cpu_port;             /* lines as the computer sees them (cpu_bus AND units 4-11) */
} iecbus_t;

extern iecbus_t iecbus;

/* Kinds of iecbus_status_set. */
#define IECBUS_STATUS_TRUEDRIVE 0
#define IECBUS_STATUS_DRIVETYPE 1
#define IECBUS_STATUS_IECDEVICE 2
#define IECBUS_STATUS_VIRTUALDEVICES 3

/* The computer's port A handlers currently selected: write gets the
   complemented port A output (bit 3 ATN, 4 CLK, 5 DATA out, 0 = pulled),
   read answers CLK in on bit 6 and DATA in on bit 7 (1 = high). */
extern void (*iecbus_cpu_write_handler)(BYTE data, cycle_count_t clk);
extern BYTE (*iecbus_cpu_read_handler)(cycle_count_t clk);
/* Called by the drive side after it changed line bytes. */
extern void (*iecbus_update_ports_hook)(void);

/* Releases every line. */
void iecbus_init(void);
void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int value);
/* Snapshot restore of the computer's side, without running any device. */
void iecbus_cpu_undump(BYTE data);

#endif
