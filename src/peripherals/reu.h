/* Temporary stand-in until the RAM expansion unit module exists.
 *
 * reu.h - the RAM expansion unit's entries the machine calls. */
#ifndef ZEMU_PERIPHERALS_REU_H
#define ZEMU_PERIPHERALS_REU_H

#include "framework/types.h"

struct snapshot_s;

/* 1 while the RAM expansion unit is on. */
extern int reu_enabled_flag;

int reu_resources_init(void);
int reu_cmdline_options_init(void);
void reu_resources_shutdown(void);
void reu_init(void);
void reu_reset(void);
void reu_shutdown(void);

/* What the memory map calls: the 16 registers in the I/O-2 window, the
   CPU's write to $FF00 (argument -1) and the snapshot module "REU1764". */
BYTE reu_register_read(WORD reg);
void reu_register_store(WORD reg, BYTE value);
void reu_transfer_request(int arg);
int reu_snapshot_write(struct snapshot_s *s);
int reu_snapshot_read(struct snapshot_s *s);

#endif
