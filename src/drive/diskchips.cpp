/* Temporary stand-in until the VIA2 and WD1770 modules exist.
 *
 * diskchips.cpp - no VIA2 and no WD1770 yet: their pages read their own
 * high byte and ignore stores, and the controller never has a disk. */
#include "drive/diskchips.h"

BYTE via2d_read(drive_context_t *drv, WORD addr)
{
    return (BYTE)(addr >> 8);
}

void via2d_store(drive_context_t *drv, WORD addr, BYTE value) {}

BYTE wd1770_read(drive_context_t *drv, WORD addr)
{
    return (BYTE)(addr >> 8);
}

void wd1770_store(drive_context_t *drv, WORD addr, BYTE value) {}
void wd1770_init(drive_context_t *drv) {}
void wd1770_reset(drive_context_t *drv) {}
void wd1770_set_side(drive_context_t *drv, int side) {}

int wd1770_disk_change(drive_context_t *drv)
{
    return 1;
}
