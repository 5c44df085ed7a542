/* cartrr.h - the Retro Replay: 64 KB of ROM in eight banks, 32 KB of RAM,
 * a control register at $DE00, an extended register at $DE01 written once
 * per start, RAM windows in I/O and the REU's registers in I/O-2. See
 * cartrr.cpp. */
#ifndef ZEMU_PERIPHERALS_CARTRR_H
#define ZEMU_PERIPHERALS_CARTRR_H

#include "framework/types.h"

BYTE cart_rr_io1_read(WORD addr);
void cart_rr_io1_store(WORD addr, BYTE value);
BYTE cart_rr_io2_read(WORD addr);
void cart_rr_io2_store(WORD addr, BYTE value);
BYTE cart_rr_roml_read(WORD addr);
void cart_rr_roml_store(WORD addr, BYTE value);
/* 1 unless bit 2 of $DE01 refuses the freeze button. */
int cart_rr_freeze_allowed(void);
void cart_rr_freeze(void);
void cart_rr_config_init(void);
void cart_rr_reset(void);
/* 64 KB of image into ROML banks 0-7 and the same into ROMH banks 0-7. */
void cart_rr_config_setup(const BYTE *buffer);

#endif
