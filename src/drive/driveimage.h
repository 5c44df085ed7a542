/* Temporary stand-in until the drive-side disk image module exists.
 *
 * driveimage.h - disk images as the hardware-level drives see them: the
 * log, attaching an image for GCR access and the track sizes of a 1541
 * disk. Nothing converts an image into a raw disk yet. */
#ifndef ZEMU_DRIVE_DRIVEIMAGE_H
#define ZEMU_DRIVE_DRIVEIMAGE_H

#include "drive/drive.h"
#include "framework/log.h"

struct diskimage_s;

extern log_t drive_image_log; /* "DriveImage" */

void drive_image_init(void);
/* 0 or -1; the image is not converted yet: 0 without a change. */
int drive_image_attach(struct diskimage_s *image, unsigned int unit);
int drive_image_detach(struct diskimage_s *image, unsigned int unit);
/* The 42 track sizes and zone rows of a 1541 disk. */
void drive_image_init_track_size(drive_t *drive);

#endif
