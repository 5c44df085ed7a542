/* Temporary stand-in until the IEEE-488 bus module exists.
 *
 * ieee488.h - the IEEE-488 bus lines as the computer's interface cartridge
 * drives and reads them. Each handshake line is the set of drivers pulling
 * it (bit 1 virtual devices, 2 the computer's interface, 4 unit 8's drive,
 * 8 the drives of units 9-11); a line is low while any bit is set. The data
 * lines are the AND of one byte per driver. No handshake handlers, no
 * virtual devices and no drives exist yet. */
#ifndef ZEMU_DRIVE_IEEE488_H
#define ZEMU_DRIVE_IEEE488_H

#include "framework/types.h"

typedef struct ieee488_bus_s {
    BYTE eoi;   /* drivers pulling EOI */
    BYTE ndac;  /* drivers pulling NDAC */
    BYTE nrfd;  /* drivers pulling NRFD */
    BYTE dav;   /* drivers pulling DAV */
    BYTE atn;   /* drivers pulling ATN */
    BYTE bus;   /* data lines: AND of the drivers' bytes */
} ieee488_bus_t;

extern ieee488_bus_t ieee488_bus;

/* Pull a line for the drivers in `bits`, or keep only the drivers in `mask`. */
void ieee488_set_eoi(BYTE bits);
void ieee488_clr_eoi(BYTE mask);
void ieee488_set_ndac(BYTE bits);
void ieee488_clr_ndac(BYTE mask);
void ieee488_set_nrfd(BYTE bits);
void ieee488_clr_nrfd(BYTE mask);
void ieee488_set_dav(BYTE bits);
void ieee488_clr_dav(BYTE mask);

/* The computer's ATN output: non-zero pulls (driver 2), 0 releases. */
void ieee488_cpu_set_atn(int state);
/* ATN only, for snapshot restore. */
void ieee488_set_atn_silent(BYTE bits);
void ieee488_clr_atn_silent(BYTE mask);

/* The computer interface's data byte. */
void ieee488_cpu_set_bus(BYTE byte);

/* The IEEE-488 virtual devices follow "VirtualDevices"; none exist yet. */
void ieee488_set_emulation(int flag);
/* The bus's end-of-file and attention callbacks; nothing calls them yet. */
typedef void (*parallel_callback_func_t)(void);
void parallel_set_eof_callback(parallel_callback_func_t func);
void parallel_set_attention_callback(parallel_callback_func_t func);

#endif
