/* c64iecbus.h - the computer's side of the serial IEC bus: how the
 * computer's output lines and every unit's lines combine into the lines
 * each party reads. See c64iecbus.cpp. */
#ifndef ZEMU_C64IECBUS_H
#define ZEMU_C64IECBUS_H

#include "drive/iecbus.h"
#include "framework/types.h"

/* Sets the bus's port-update hook; no recomputation. */
void c64_iecbus_init(void);
iecbus_t *c64_iecbus_get(void);
/* value: the complemented CIA2 port A output; no recomputation. */
void c64_iecbus_cpu_write_conv(BYTE value);
void c64_iecbus_update_ports(void);
void c64_iecbus_refresh(void);
/* value: the drive's complemented VIA1 port B byte. */
void c64_iecbus_drive8_write(BYTE value);
void c64_iecbus_drive9_write(BYTE value);
/* The lines as the devices see them. */
BYTE c64_iecbus_drive8_read(void);
BYTE c64_iecbus_drive9_read(void);
/* A 1571 or 1581 (drive `number`) shifted a fast-serial byte out of its
   CIA, or switched the fast-serial direction; this machine has no such
   lines. */
void c64_iecbus_fast_serial_byte(BYTE byte, unsigned int number);
void c64_iecbus_fast_serial_direction(int direction, unsigned int number);
/* 3 (IEC and IEEE-488) with the IEEE-488 interface attached, else 1. */
int c64_available_busses(void);

#endif
