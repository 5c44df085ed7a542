/* Temporary stand-in until the disk rotation module exists.
 *
 * rotation.h - the disk turning under a GCR drive's head, as the drive
 * core and the drive CPU call it. No disk turns yet: every entry does
 * nothing. */
#ifndef ZEMU_DRIVE_ROTATION_H
#define ZEMU_DRIVE_ROTATION_H

#include "drive/drive.h"

/* The bit-rate tables of drive `number` for 1 MHz (fast 0) or 2 MHz. */
void rotation_init(int fast, unsigned int number);
/* Read mode, zone 0, from the drive's current clock. */
void rotation_reset(drive_t *drive);
/* Brings the disk up to the drive clock. */
void rotation_rotate_disk(drive_t *drive);
/* The drive clock was moved back by amount. */
void rotation_rebase_clock(cycle_count_t amount, unsigned int number);

#endif
