/* cartgeneric.h - the plain ROM cartridges that need at most one small
 * register: generic 8 KB, 16 KB and ultimax, the Epyx FastLoad, Super
 * Games and Zaxxon. See cartgeneric.cpp. */
#ifndef ZEMU_PERIPHERALS_CARTGENERIC_H
#define ZEMU_PERIPHERALS_CARTGENERIC_H

#include "framework/types.h"

/* Copy the banks of a loaded image (work-buffer layout) and apply the
   start configuration. 8 KB: ROML bank 0; 16 KB and ultimax: ROML bank 0
   and ROMH bank 0 from the next 8 KB. */
void cart_generic_config_setup_8k(const BYTE *buffer);
void cart_generic_config_setup_16k(const BYTE *buffer);
void cart_generic_config_setup_ultimax(const BYTE *buffer);
/* Bank copies of the larger ROMs. Shared: `count` 8 KB banks of image
   into ROML banks 0.. and the same into ROMH banks 0.. (ROMH shows the
   selected ROM bank in ultimax mode). Split: `count` 16 KB banks, the
   first half of image bank n into ROML bank n, the second into ROMH
   bank n. */
void cart_generic_copy_shared_banks(const BYTE *buffer, int count);
void cart_generic_copy_split_banks(const BYTE *buffer, int count);
/* The start configurations at reset: 8 KB, 16 KB and ultimax mode. */
void cart_generic_config_init_8k(void);
void cart_generic_config_init_16k(void);
void cart_generic_config_init_ultimax(void);

/* Epyx FastLoad: $DF18 switches the ROM on, $DF38 off; every $DF00-$DFFF
   read shows the last page of ROML bank 0. */
BYTE cart_epyx_io2_read(WORD addr);

/* Super Games: four 16 KB banks, ROML bank n and ROMH bank n. */
void cart_sg_config_setup(const BYTE *buffer);
/* Bits 0-1 the bank, bit 2 8 KB mode, $0C the cartridge off. */
void cart_sg_io2_store(WORD addr, BYTE value);

/* Zaxxon: 4 or 8 KB of ROML and two ROMH banks; a read of $8000-$8FFF
   selects ROMH bank 0, $9000-$9FFF bank 1. */
void cart_zaxxon_config_setup(const BYTE *buffer);
BYTE cart_zaxxon_roml_read(WORD addr);

#endif
