/* Temporary stand-in until the VIA2 and WD1770 modules exist.
 *
 * diskchips.h - what the serial-bus family's chips and memory maps need of
 * VIA2 ($1C00) and the WD1770 floppy controller ($2000 on the 1570/1571,
 * $6000 on the 1581): their register pages, the controller's start-up,
 * reset, head side and disk-change line. Neither chip exists yet: the
 * pages answer as unmapped ones do, and the controller reports no disk. */
#ifndef ZEMU_DRIVE_DISKCHIPS_H
#define ZEMU_DRIVE_DISKCHIPS_H

#include "drive/drive.h"
#include "framework/types.h"

/* Page functions (VIA2 register = address AND 15, WD1770 = AND 3). */
BYTE via2d_read(drive_context_t *drv, WORD addr);
void via2d_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE wd1770_read(drive_context_t *drv, WORD addr);
void wd1770_store(drive_context_t *drv, WORD addr, BYTE value);

void wd1770_init(drive_context_t *drv);
void wd1770_reset(drive_context_t *drv);
/* The 1581's CIA selects the side of the next sector commands. */
void wd1770_set_side(drive_context_t *drv, int side);
/* 1 while no disk is in or the last one went in less than 1,800,000 drive
   cycles ago, else 0. */
int wd1770_disk_change(drive_context_t *drv);

#endif
