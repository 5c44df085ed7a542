/* driveimage.h - disk images as the GCR drives see them: the models an
 * image suits, attaching it (its sectors converted into the raw disk, or a
 * G64's raw tracks loaded), detaching it, and the track sizes of the raw
 * disk. See driveimage.cpp. */
#ifndef ZEMU_DRIVE_DRIVEIMAGE_H
#define ZEMU_DRIVE_DRIVEIMAGE_H

#include "drive/drive.h"
#include "framework/log.h"

struct diskimage_s;

extern log_t drive_image_log; /* "DriveImage" */

void drive_image_init(void);
/* 0 when the image type suits the current model of drive `number`, else
   -1. */
int drive_image_check_type(int image_type, unsigned int number);
/* Attaches the image to unit 8 to 11 for GCR access; 0, or -1 when the
   unit or the image does not suit, when the image is one a controller
   serves (D81, D80, D82: only the disk change is noted) or when the raw
   disk cannot be made (the image then stays linked without one). */
int drive_image_attach(struct diskimage_s *image, unsigned int unit);
/* Writes the current track back and empties the raw disk; 0 or -1. */
int drive_image_detach(struct diskimage_s *image, unsigned int unit);
/* The 42 track sizes and zone rows of a 1541 disk. */
void drive_image_init_track_size(drive_t *drive);
/* Rebuilds the raw disk from the sectors of the attached image. */
void drive_image_read_d64_to_gcr(drive_t *drive);

#endif
