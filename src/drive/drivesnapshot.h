/* Temporary stand-in until the drive snapshot module exists.
 *
 * drivesnapshot.h - the "DRIVE" part of a machine snapshot. Nothing is
 * written or read yet. */
#ifndef ZEMU_DRIVE_DRIVESNAPSHOT_H
#define ZEMU_DRIVE_DRIVESNAPSHOT_H

struct snapshot_s;

int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
int drive_snapshot_read_module(struct snapshot_s *s);

#endif
