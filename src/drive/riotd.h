/* riotd.h - RIOT1 and RIOT2, the IEEE-488 port of the 2040, 3040, 4040,
 * 1001, 8050 and 8250. See riotd.cpp. */
#ifndef ZEMU_DRIVE_RIOTD_H
#define ZEMU_DRIVE_RIOTD_H

#include "drive/drive.h"
#include "framework/types.h"

struct riot_context_s;

/* Create the drive's contexts "RIOT1D%d" (drv->riot1) and "RIOT2D%d"
   (drv->riot2), their names also their snapshot modules. The family
   resets, snapshots and frees them through the RIOT core. */
void riot1d_setup_context(drive_context_t *drv);
void riot2d_setup_context(drive_context_t *drv);
/* Start the cores on the drive CPU's alarms and clock guard. */
void riot1d_init(drive_context_t *drv);
void riot2d_init(drive_context_t *drv);

/* Page functions of the drive's map. */
void riot1d_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE riot1d_read(drive_context_t *drv, WORD addr);
void riot2d_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE riot2d_read(drive_context_t *drv, WORD addr);

/* An ATN change of the bus (1 pulled); only the controller-based models
   act on it. */
void riot2d_set_atn(struct riot_context_s *ctx, int state);
/* RIOT1's port B output onto the data lines, $FF while ATN is pulled. */
void riot1d_update_bus(struct riot_context_s *ctx);

#endif
