/* Temporary stand-in until the drive-side disk image module exists.
 *
 * driveimage.cpp - the "DriveImage" log and the 1541 track sizes: each of
 * the 42 tracks as long as its speed zone holds bytes (zone 3, tracks 1-17,
 * 7,692 bytes down to zone 0 from track 31 on, 6,250), its zone row filled
 * with the zone. Attaching and detaching change nothing yet. */
#include "drive/driveimage.h"

#include <cstring>

#include "storage/diskimage.h"
#include "storage/gcr.h"

log_t drive_image_log = LOG_INVALID;

/* Bytes of a track by speed zone 0-3. */
static const int drive_image_zone_bytes[4] = {6250, 6666, 7142, 7692};

void drive_image_init(void)
{
    if (drive_image_log == LOG_INVALID)
        drive_image_log = log_open("DriveImage");
}

int drive_image_attach(struct diskimage_s *image, unsigned int unit)
{
    return unit >= 8 && unit < 8 + DRIVE_NUM ? 0 : -1;
}

int drive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    return unit >= 8 && unit < 8 + DRIVE_NUM ? 0 : -1;
}

void drive_image_init_track_size(drive_t *drive)
{
    gcr_t *gcr = drive->gcr;
    if (gcr == nullptr)
        return;
    for (unsigned int t = 0; t < 42; t++) {
        unsigned int zone = diskimage_speed_zone_1541(t);
        gcr->track_size[t] = drive_image_zone_bytes[zone];
        memset(gcr->speed_zone[t], (int)zone, sizeof gcr->speed_zone[t]);
    }
}
