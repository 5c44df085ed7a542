/* ciad.h - the drives' CIAs: the 1570/1571/1571CR's fast-serial CIA and the
 * 1581's CIA, both at $4000. See ciad.cpp. */
#ifndef ZEMU_DRIVE_CIAD_H
#define ZEMU_DRIVE_CIAD_H

#include "drive/drive.h"
#include "framework/types.h"

/* Create drv->cia_1571 ("CIA1571D%d") and drv->cia_1581 ("CIA1581D%d");
   the chip name is also the snapshot module's. The family resets,
   snapshots and frees them through the CIA core. */
void cia1571_setup_context(drive_context_t *drv);
void cia1581_setup_context(drive_context_t *drv);
/* Start the core on the drive CPU's alarms, interrupt status and clock
   guard. */
void cia1571_init(drive_context_t *drv);
void cia1581_init(drive_context_t *drv);

/* Page functions of the drive's map (register = address AND 15). */
void cia1571_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE cia1571_read(drive_context_t *drv, WORD addr);
void cia1581_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE cia1581_read(drive_context_t *drv, WORD addr);

#endif
