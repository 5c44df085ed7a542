/* drivesnapshot.h - the drives' part of a machine snapshot: the virtual
 * drives' modules, the "DRIVE" module with the mechanism of units 8 and 9,
 * each enabled unit's CPU and chips, and optionally its disk (raw GCR or
 * the sectors of a controller's image) and its ROM. See drivesnapshot.cpp. */
#ifndef ZEMU_DRIVE_DRIVESNAPSHOT_H
#define ZEMU_DRIVE_DRIVESNAPSHOT_H

struct snapshot_s;

#define DRIVE_SNAP_MAJOR 1
#define DRIVE_SNAP_MINOR 0
#define DRIVE_SNAP_RECORD_SIZE 46 /* one unit's record in "DRIVE" */

/* 0, or -1 at the first module that fails. */
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
/* 0, or -1 for a module that is missing where needed, cut short or holds a
   value no drive can have (nothing of that module is taken). */
int drive_snapshot_read_module(struct snapshot_s *s);

/* The modules of drive 0 or 1 (units 8 and 9); 0 or -1. A missing module
   is no error for the readers. */
int drive_snapshot_write_image_module(struct snapshot_s *s, unsigned int number);
int drive_snapshot_read_image_module(struct snapshot_s *s, unsigned int number);
int drive_snapshot_write_gcrimage_module(struct snapshot_s *s, unsigned int number);
int drive_snapshot_read_gcrimage_module(struct snapshot_s *s, unsigned int number);
int drive_snapshot_write_rom_module(struct snapshot_s *s, unsigned int number);
int drive_snapshot_read_rom_module(struct snapshot_s *s, unsigned int number);

/* The video standard a "DRIVE" module carries: 0 and the value, -1 when
   the snapshot has no such module or it is cut short. */
int drive_snapshot_video_standard(struct snapshot_s *s, int *standard);

#endif
