/* cartar.h - the Action Replay and the Atomic Power: 32 KB of ROM in four
 * banks, 8 KB of RAM, a control register in I/O-1 and a window onto the
 * last page of the selected bank in I/O-2. See cartar.cpp. Their ROML
 * reads and writes are the memory glue's default (cart.cpp). */
#ifndef ZEMU_PERIPHERALS_CARTAR_H
#define ZEMU_PERIPHERALS_CARTAR_H

#include "framework/types.h"

/* ------------------------------------------------------------------------ */
/* Action Replay */

/* The control register, written anywhere in $DE00-$DEFF: the mode byte of
   cart_config_change; bit 2 switches the register and the window off
   until the next reset or freeze. */
void cart_ar_io1_store(WORD addr, BYTE value);
/* $DF00-$DFFF: bytes $1F00-$1FFF of the RAM or of the selected ROM bank. */
BYTE cart_ar_io2_read(WORD addr);
void cart_ar_io2_store(WORD addr, BYTE value);
void cart_ar_freeze(void);
void cart_ar_config_init(void);
void cart_ar_reset(void);
/* 32 KB of image into ROML banks 0-3 and the same into ROMH banks 0-3. */
void cart_ar_config_setup(const BYTE *buffer);

/* ------------------------------------------------------------------------ */
/* Atomic Power */

/* The control register; the value $22 means ultimax with the RAM at
   $A000 (and at ROMH) instead of the Action Replay's "off with RAM". */
void cart_ap_io1_store(WORD addr, BYTE value);
BYTE cart_ap_io2_read(WORD addr);
void cart_ap_io2_store(WORD addr, BYTE value);
BYTE cart_ap_romh_read(WORD addr);
/* Ultimax $A000-$BFFF: the RAM after $22, else $55. */
BYTE cart_ap_ultimax_a000_read(WORD addr);
void cart_ap_ultimax_a000_store(WORD addr, BYTE value);
void cart_ap_freeze(void);
void cart_ap_config_init(void);
void cart_ap_config_setup(const BYTE *buffer);

#endif
