/* cartfinal.h - three cartridges switched by touching I/O: the KCS Power
 * Cartridge, the Final Cartridge I and the Final Cartridge III. See
 * cartfinal.cpp. Their ROML and ROMH are the memory glue's default. */
#ifndef ZEMU_PERIPHERALS_CARTFINAL_H
#define ZEMU_PERIPHERALS_CARTFINAL_H

#include "framework/types.h"

/* ------------------------------------------------------------------------ */
/* KCS Power Cartridge */

BYTE cart_kcs_io1_read(WORD addr);
void cart_kcs_io1_store(WORD addr, BYTE value);
BYTE cart_kcs_io2_read(WORD addr);
void cart_kcs_io2_store(WORD addr, BYTE value);
/* 8 KB of image into ROML bank 0, the next 8 KB into ROMH bank 0. */
void cart_kcs_config_setup(const BYTE *buffer);

/* ------------------------------------------------------------------------ */
/* Final Cartridge I */

BYTE cart_fc1_io1_read(WORD addr);
void cart_fc1_io1_store(WORD addr, BYTE value);
BYTE cart_fc1_io2_read(WORD addr);
void cart_fc1_io2_store(WORD addr, BYTE value);
void cart_fc1_config_setup(const BYTE *buffer);

/* ------------------------------------------------------------------------ */
/* Final Cartridge III */

BYTE cart_fc3_io1_read(WORD addr);
BYTE cart_fc3_io2_read(WORD addr);
/* Only $DFFF, the control register, takes a write. */
void cart_fc3_io2_store(WORD addr, BYTE value);
/* Four 16 KB banks of image: ROML and ROMH bank n. */
void cart_fc3_config_setup(const BYTE *buffer);

/* ------------------------------------------------------------------------ */
/* All three */

/* Ultimax mode, bank 0. */
void cart_final_freeze(void);

#endif
