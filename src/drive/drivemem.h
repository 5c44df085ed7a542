/* drivemem.h - the base of every drive memory map: free pages, the ROM page
 * function, the monitor's watch variants, the direct-fetch pages, the ROM
 * start and the I/O register list. See drivemem.cpp. */
#ifndef ZEMU_DRIVE_DRIVEMEM_H
#define ZEMU_DRIVE_DRIVEMEM_H

#include "drive/drive.h"
#include "framework/types.h"

struct mon_ioreg_s;

/* Builds the drive's map for the type: free pages, the families' pages,
   then drivemem_finish. The monitor's watchpoints are off afterwards. */
void drivemem_init(drive_context_t *drv, int type);

/* Completes a map whose plain tables are filled: page 256 repeats page 0,
   the plain tables become the live ones, the direct-fetch limits follow
   from the fetch pages and the CPU's window is derived again. */
void drivemem_finish(drive_context_t *drv);

/* Marks pages first..last as fetchable straight from host memory, page
   first at `host` and the others behind it (RAM the map reads as plain
   memory). Pages of drivemem_read_rom are fetchable without this. */
void drivemem_set_fetch_pages(drive_context_t *drv, unsigned int first, unsigned int last,
                              BYTE *host);

/* Page functions the families' maps share. */
BYTE drivemem_read_rom(drive_context_t *drv, WORD addr);  /* ROM byte at addr AND $7FFF */
BYTE drivemem_read_free(drive_context_t *drv, WORD addr); /* the address's high byte */
void drivemem_store_free(drive_context_t *drv, WORD addr, BYTE value);
BYTE drivemem_read_watch(drive_context_t *drv, WORD addr);
void drivemem_store_watch(drive_context_t *drv, WORD addr, BYTE value);

/* The drive's I/O register ranges for the monitor, or NULL. */
struct mon_ioreg_s *drivemem_ioreg_list_get(void *context);

#endif
