/* cartss.h - the Super Snapshot 4 (raw 32 KB) and 5 (raw 64 KB or CRT)
 * freezer cartridges. See cartss.cpp. */
#ifndef ZEMU_PERIPHERALS_CARTSS_H
#define ZEMU_PERIPHERALS_CARTSS_H

#include "framework/types.h"

/* ------------------------------------------------------------------------ */
/* Super Snapshot 4 */

/* $DE00-$DEFF: bytes $1E00-$1EFF of its RAM. */
BYTE cart_ss4_io1_read(WORD addr);
void cart_ss4_io1_store(WORD addr, BYTE value);
/* $DF01 the step register, the others the ROM's bytes $1F00-$1FFF. */
BYTE cart_ss4_io2_read(WORD addr);
/* $DF00 the control register, $DF01 the step register. */
void cart_ss4_io2_store(WORD addr, BYTE value);
/* 16 KB mode, bank 1. */
void cart_ss4_config_init(void);
/* Two 16 KB banks of image: ROML and ROMH bank n. */
void cart_ss4_config_setup(const BYTE *buffer);

/* ------------------------------------------------------------------------ */
/* Super Snapshot 5 */

/* $DE00-$DEFF: the ROM's bytes $1E00-$1EFF. */
BYTE cart_ss5_io1_read(WORD addr);
/* $DE00 and $DE01: the control register. */
void cart_ss5_io1_store(WORD addr, BYTE value);
BYTE cart_ss5_roml_read(WORD addr);
void cart_ss5_roml_store(WORD addr, BYTE value);
/* 16 KB mode, bank 0 (the RAM bank stays). */
void cart_ss5_config_init(void);
/* Four 16 KB banks of image. */
void cart_ss5_config_setup(const BYTE *buffer);

/* ------------------------------------------------------------------------ */
/* Both */

/* Ultimax mode with the RAM on. */
void cart_ss_freeze(void);

#endif
