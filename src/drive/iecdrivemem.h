/* iecdrivemem.h - the memory maps of the serial-bus drives; the family's
 * entry point iecdrive_mem_init (iecdrive.h) builds one. See
 * iecdrivemem.cpp. */
#ifndef ZEMU_DRIVE_IECDRIVEMEM_H
#define ZEMU_DRIVE_IECDRIVEMEM_H

#include "drive/drive.h"
#include "framework/types.h"

/* Page functions: drive RAM at address AND $FF, AND $07FF and AND $1FFF,
   and the RAM expansions (the one of the address's 8 KB block). */
BYTE iecdrive_zero_read(drive_context_t *drv, WORD addr);
void iecdrive_zero_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE iecdrive_ram_read(drive_context_t *drv, WORD addr);
void iecdrive_ram_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE iecdrive_ram8k_read(drive_context_t *drv, WORD addr);
void iecdrive_ram8k_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE iecdrive_ramexp_read(drive_context_t *drv, WORD addr);
void iecdrive_ramexp_store(drive_context_t *drv, WORD addr, BYTE value);

/* Gives back the drive's RAM expansions. */
void iecdrive_mem_shutdown(drive_context_t *drv);

#endif
