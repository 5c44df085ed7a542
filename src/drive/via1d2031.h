/* via1d2031.h - the first VIA ($1800) of the 2031: the IEEE-488 port.
 * See via1d2031.cpp. */
#ifndef ZEMU_DRIVE_VIA1D2031_H
#define ZEMU_DRIVE_VIA1D2031_H

#include "drive/drive.h"
#include "framework/types.h"

struct via_context_s;

/* Creates the drive's context "2031Drive%dVia1" (drv->via1_2031) with its
   snapshot module "2031VIA1D%d", also read under the older name
   "VIA1D%d". The family resets, snapshots and frees it through the VIA
   core. */
void via1d2031_setup_context(drive_context_t *drv);
/* Starts the core on the drive CPU's alarms, interrupt status and clock
   guard. */
void via1d2031_init(drive_context_t *drv);

/* Page functions of the drive's map (register = address AND 15). */
void via1d2031_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE via1d2031_read(drive_context_t *drv, WORD addr);

/* An ATN change of the bus (1 pulled); a drive of another type ignores it. */
void via1d2031_signal_atn(struct via_context_s *ctx, int state);

#endif
