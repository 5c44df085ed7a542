/* Temporary stand-in until the IEEE-488 bus module exists.
 *
 * ieee488.cpp - the bus lines only: open-collector handshake lines held as
 * driver sets and the data lines as the AND of the drivers' bytes. Used by
 * the IEEE-488 interface cartridge's TPI glue. */
#include "drive/ieee488.h"

ieee488_bus_t ieee488_bus = { 0, 0, 0, 0, 0, 0xFF };

/* Data bytes of the four drivers: virtual devices, computer, unit 8, units 9-11. */
static BYTE ieee488_driver_bus[4] = { 0xFF, 0xFF, 0xFF, 0xFF };

static void ieee488_update_bus(void)
{
    ieee488_bus.bus = (BYTE)(ieee488_driver_bus[0] & ieee488_driver_bus[1]
                             & ieee488_driver_bus[2] & ieee488_driver_bus[3]);
}

void ieee488_set_eoi(BYTE bits) { ieee488_bus.eoi |= bits; }
void ieee488_clr_eoi(BYTE mask) { ieee488_bus.eoi &= mask; }
void ieee488_set_ndac(BYTE bits) { ieee488_bus.ndac |= bits; }
void ieee488_clr_ndac(BYTE mask) { ieee488_bus.ndac &= mask; }
void ieee488_set_nrfd(BYTE bits) { ieee488_bus.nrfd |= bits; }
void ieee488_clr_nrfd(BYTE mask) { ieee488_bus.nrfd &= mask; }
void ieee488_set_dav(BYTE bits) { ieee488_bus.dav |= bits; }
void ieee488_clr_dav(BYTE mask) { ieee488_bus.dav &= mask; }

void ieee488_cpu_set_atn(int state)
{
    if (state)
        ieee488_bus.atn |= 2;
    else
        ieee488_bus.atn &= 0xFD;
}

void ieee488_set_atn_silent(BYTE bits) { ieee488_bus.atn |= bits; }
void ieee488_clr_atn_silent(BYTE mask) { ieee488_bus.atn &= mask; }

void ieee488_cpu_set_bus(BYTE byte)
{
    ieee488_driver_bus[1] = byte;
    ieee488_update_bus();
}

void ieee488_set_emulation(int flag) {}
void parallel_set_eof_callback(parallel_callback_func_t func) {}
void parallel_set_attention_callback(parallel_callback_func_t func) {}
