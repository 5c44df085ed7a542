/* c64userport.h - the user port: the parallel cable from CIA2 port B to
 * the hardware-level drives, the user-port printer's BUSY line, the
 * machine's part of the printer module and the user-port RS232 start-up.
 * See c64userport.cpp. */
#ifndef ZEMU_C64USERPORT_H
#define ZEMU_C64USERPORT_H

#include "framework/types.h"

/* The cable's three sides; every reader sees the AND of the three. */
typedef struct parallel_cable_s {
    BYTE cpu;   /* CIA2 port B output */
    BYTE drv8;  /* unit 8 */
    BYTE drv9;  /* units 9-11, shared */
} parallel_cable_t;

extern parallel_cable_t parallel_cable;

/* ------------------------------------------------------------------------ */
/* Computer side (CIA2 hooks) */
void c64_parallel_cable_cpu_write(BYTE byte);
BYTE c64_parallel_cable_cpu_read(void);
void c64_parallel_cable_cpu_pulse(void);
void c64_parallel_cable_cpu_execute(void);
void c64_parallel_cable_cpu_undump(BYTE byte);

/* ------------------------------------------------------------------------ */
/* Drive side */
void c64_parallel_cable_drive8_write(BYTE byte, int handshake);
void c64_parallel_cable_drive9_write(BYTE byte, int handshake);
BYTE c64_parallel_cable_drive_read(int handshake);

/* ------------------------------------------------------------------------ */
/* User-port RS232 and printer */
void c64_rsuser_init(void);
/* BUSY from the user-port printer: non-zero gives a FLAG edge on CIA2. */
void c64_printer_userport_busy(int flag);
/* The printer interfaces of this machine (serial bus and user port):
   settings, options (0 or -1), start-up and shutdown. */
int c64_printer_resources_init(void);
int c64_printer_cmdline_options_init(void);
void c64_printer_init(void);
void c64_printer_shutdown(void);

#endif
