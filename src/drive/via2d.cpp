/* Temporary stand-in until the VIA2 module exists.
 *
 * via2d.cpp - no VIA2 yet; the snapshot entries write and read nothing. */
#include "drive/via2d.h"

void via2d_setup_context(drive_context_t *drv) {}
void via2d_init(drive_context_t *drv) {}
void via2d_reset(drive_context_t *drv) {}
void via2d_shutdown(drive_context_t *drv) {}

int via2d_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    return 0;
}

int via2d_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    return 0;
}
