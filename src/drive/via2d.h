/* Temporary stand-in until the VIA2 module exists.
 *
 * via2d.h - VIA2, the disk mechanism's interface chip of the GCR drives,
 * as the machine's drive glue calls it for every drive context. No chip
 * exists yet: every entry does nothing. */
#ifndef ZEMU_DRIVE_VIA2D_H
#define ZEMU_DRIVE_VIA2D_H

#include "drive/drive.h"

struct snapshot_s;

void via2d_setup_context(drive_context_t *drv);
void via2d_init(drive_context_t *drv);
void via2d_reset(drive_context_t *drv);
void via2d_shutdown(drive_context_t *drv);
int via2d_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int via2d_snapshot_read(drive_context_t *drv, struct snapshot_s *s);

#endif
