/* ieeedrivemem.h - the memory maps of the IEEE-488 drives; the family's
 * entry point ieeedrive_mem_init (ieeedrive.h) builds one. See
 * ieeedrivemem.cpp. */
#ifndef ZEMU_DRIVE_IEEEDRIVEMEM_H
#define ZEMU_DRIVE_IEEEDRIVEMEM_H

#include "drive/drive.h"
#include "framework/types.h"

/* Page functions: drive RAM at address AND $FF and AND $07FF, the two
   RIOTs (RIOT2 where address bit 7 is set) and the RAM shared with the
   disk controller. */
BYTE ieeedrive_zero_read(drive_context_t *drv, WORD addr);
void ieeedrive_zero_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE ieeedrive_ram_read(drive_context_t *drv, WORD addr);
void ieeedrive_ram_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE ieeedrive_riot_read(drive_context_t *drv, WORD addr);
void ieeedrive_riot_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE ieeedrive_shared_read(drive_context_t *drv, WORD addr);
void ieeedrive_shared_store(drive_context_t *drv, WORD addr, BYTE value);

#endif
