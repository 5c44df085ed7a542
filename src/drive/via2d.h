/* via2d.h - VIA2, the disk mechanism's interface chip of the 1541 family
 * and the 2031 at $1C00: its context for every drive, the machine's drive
 * glue entries, the memory-map operations and the snapshot module. See
 * via2d.cpp. */
#ifndef ZEMU_DRIVE_VIA2D_H
#define ZEMU_DRIVE_VIA2D_H

#include "drive/drive.h"
#include "framework/types.h"

struct snapshot_s;

/* Creates the drive's VIA2 context ("Drive%dVia2", module "VIA2D%d") and
   fills its hooks. */
void via2d_setup_context(drive_context_t *drv);
/* Starts the chip on the drive CPU's alarms, interrupt status and clock
   guard. */
void via2d_init(drive_context_t *drv);
void via2d_reset(drive_context_t *drv);
void via2d_shutdown(drive_context_t *drv);

/* Register access for the memory maps (register = address AND 15). */
void via2d_store(drive_context_t *drv, WORD addr, BYTE byte);
BYTE via2d_read(drive_context_t *drv, WORD addr);

/* The chip's module for the 1541, 1541-II, 1570, 1571, 1571CR and 2031;
   other models write and read nothing. 0 or -1. */
int via2d_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s);
int via2d_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s);

#endif
