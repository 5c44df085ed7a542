/* via1d1541.h - the first VIA ($1800) of the 1541, 1541-II, 1570, 1571
 * and 1571CR: the serial bus on port B, the parallel cable or the
 * 1570/1571 control bits on port A. See via1d1541.cpp. */
#ifndef ZEMU_DRIVE_VIA1D1541_H
#define ZEMU_DRIVE_VIA1D1541_H

#include "drive/drive.h"
#include "framework/types.h"

/* Creates the drive's context "1541Drive%dVia1" (drv->via1_1541) with its
   snapshot module "1541VIA1D%d", also read under the older names
   "VIA1D%d" and "VIA1D1541". The family resets, snapshots and frees it
   through the VIA core. */
void via1d1541_setup_context(drive_context_t *drv);
/* Starts the core on the drive CPU's alarms, interrupt status and clock
   guard. */
void via1d1541_init(drive_context_t *drv);

/* Page functions of the drive's map (register = address AND 15). */
void via1d1541_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE via1d1541_read(drive_context_t *drv, WORD addr);

/* A 1571's head side 0 or 1: side 1 is half tracks 71 to 140 of the raw
   disk. */
void drive1571_set_side(int side, drive_t *drive);

#endif
