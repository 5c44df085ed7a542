/* Temporary stand-in until the drive snapshot module exists.
 *
 * drivesnapshot.cpp - snapshots carry no drive modules yet; reading finds
 * nothing to restore. */
#include "drive/drivesnapshot.h"

int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms)
{
    return 0;
}

int drive_snapshot_read_module(struct snapshot_s *s)
{
    return 0;
}
