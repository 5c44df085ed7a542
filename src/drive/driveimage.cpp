/* driveimage.cpp - disk images on the GCR drives. A drive reads the raw
 * track under its head (rotation.cpp), not sectors: attaching an image to
 * a unit whose drive is a GCR model builds that raw disk in the unit's
 * gcr_t, from the image's sectors (QDI, D64, D67, D71) or from a G64's
 * raw tracks, and remembers the image for the write-back of changed
 * tracks (drive.cpp). Detaching writes the current track back and empties
 * the raw disk. D81, D80 and D82 images suit their models but are read by
 * those models' controllers; here only the disk change is noted for them.
 *
 * Every row of the raw disk holds 7,928 bytes, of which the first
 * track_size are on the disk: as many as pass the head in one revolution
 * at the track's speed zone. The attach layer calls in for every disk
 * attach (storage/attach.cpp), the drive core when a unit's drive is
 * switched on. */
#include "drive/driveimage.h"

#include <cstring>

#include "storage/diskimage.h"
#include "storage/gcr.h"

log_t drive_image_log = LOG_INVALID;

/* Bytes of a track by speed zone 0-3: five revolutions per second. */
static const int drive_image_zone_bytes[4] = {6250, 6666, 7142, 7692};

#define DRIVE_IMAGE_TRACKS_1541 42 /* tracks of the 1541 zone map */
#define DRIVE_IMAGE_TRACKS_1571 70 /* both sides of a 1571 disk */

void drive_image_init(void)
{
    if (drive_image_log == LOG_INVALID)
        drive_image_log = log_open("DriveImage");
}

/* ------------------------------------------------------------------------ */
/* Models and images */

static int drive_image_suits(int image_type, int drive_type)
{
    switch (image_type) {
    case DISKIMAGE_TYPE_QDI:
    case DISKIMAGE_TYPE_G64:
    case DISKIMAGE_TYPE_D64:
    case DISKIMAGE_TYPE_D67:
        /* The GCR models and the DOS 1 drives. */
        return drive_check_gcr(drive_type) || drive_type == DRIVE_TYPE_2040
               || drive_type == DRIVE_TYPE_3040 || drive_type == DRIVE_TYPE_4040;
    case DISKIMAGE_TYPE_D71:
        return drive_type == DRIVE_TYPE_1571 || drive_type == DRIVE_TYPE_1571CR;
    case DISKIMAGE_TYPE_D81:
        return drive_type == DRIVE_TYPE_1581;
    case DISKIMAGE_TYPE_D80:
    case DISKIMAGE_TYPE_D82:
        return drive_type == DRIVE_TYPE_1001 || drive_type == DRIVE_TYPE_8050
               || drive_type == DRIVE_TYPE_8250;
    default:
        return 0;
    }
}

int drive_image_check_type(int image_type, unsigned int number)
{
    if (number >= DRIVE_NUM || drive_contexts[number] == nullptr)
        return -1;
    return drive_image_suits(image_type, drive_contexts[number]->drive->type) ? 0 : -1;
}

/* The name of an image a GCR drive reads itself, for the log; NULL for
   the images of the controllers. */
static const char *drive_image_type_name(int image_type)
{
    switch (image_type) {
    case DISKIMAGE_TYPE_QDI:
        return "QDI";
    case DISKIMAGE_TYPE_G64:
        return "G64";
    case DISKIMAGE_TYPE_D64:
        return "D64";
    case DISKIMAGE_TYPE_D71:
        return "D71";
    case DISKIMAGE_TYPE_D67:
        return "D67";
    default:
        return nullptr;
    }
}

/* The drive of a unit 8 to 11, or NULL. */
static drive_t *drive_image_unit_drive(unsigned int unit)
{
    if (unit < 8 || unit >= 8 + DRIVE_NUM || drive_contexts[unit - 8] == nullptr)
        return nullptr;
    return drive_contexts[unit - 8]->drive;
}

/* ------------------------------------------------------------------------ */
/* Track sizes */

/* Sizes and zone rows of tracks 1 to `tracks` from a zone map. */
static void drive_image_set_track_sizes(gcr_t *gcr, unsigned int tracks,
                                        unsigned int (*zone_of)(unsigned int))
{
    for (unsigned int t = 0; t < tracks; t++) {
        unsigned int zone = zone_of(t) & 3;
        gcr->track_size[t] = drive_image_zone_bytes[zone];
        memset(gcr->speed_zone[t], (int)zone, sizeof gcr->speed_zone[t]);
    }
}

void drive_image_init_track_size(drive_t *drive)
{
    if (drive->gcr != nullptr)
        drive_image_set_track_sizes(drive->gcr, DRIVE_IMAGE_TRACKS_1541, diskimage_speed_zone_1541);
}

/* ------------------------------------------------------------------------ */
/* Sectors into the raw disk */

/* The models that take a one-sided image with the 1541's zones, and those
   whose disk has the 1571's two sides (the 2031 gets both, the second
   last). */
static int drive_image_1541_sized(int type)
{
    return drive_check_1541(type) || type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1570
           || type == DRIVE_TYPE_2031;
}

static int drive_image_1571_sized(int type)
{
    return type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR || type == DRIVE_TYPE_2031;
}

/* One sector as the drive would have written it, at `out`: its data
   block (id 7, the bytes, their XOR, two zeros), damaged by the image's
   error code for it: 22 a wrong block id, 23 an inverted checksum; the
   codec damages the header for 20, 27 and 29. */
static void drive_image_encode_sector(drive_t *drive, BYTE *block, BYTE *out, unsigned int track,
                                      unsigned int sector, int error)
{
    BYTE sum = 0;
    for (unsigned int i = 1; i <= 256; i++)
        sum ^= block[i];
    block[0] = error == 22 ? 0xFF : GCR_BLOCK_ID_DATA;
    block[257] = error == 23 ? (BYTE)~sum : sum;
    block[258] = 0;
    block[259] = 0;
    gcr_encode_sector(block, out, (int)track, (int)sector, drive->id_bytes[0], drive->id_bytes[1],
                      error);
}

void drive_image_read_d64_to_gcr(drive_t *drive)
{
    diskimage_t *image = drive->image;
    gcr_t *gcr = drive->gcr;
    if (image == nullptr || gcr == nullptr)
        return;

    int type = image->type;
    if ((type == DISKIMAGE_TYPE_QDI || type == DISKIMAGE_TYPE_D64 || type == DISKIMAGE_TYPE_D67)
        && drive_image_1541_sized(drive->type))
        drive_image_set_track_sizes(gcr, DRIVE_IMAGE_TRACKS_1541, diskimage_speed_zone_1541);
    if (type == DISKIMAGE_TYPE_D71 || drive_image_1571_sized(drive->type))
        drive_image_set_track_sizes(gcr, DRIVE_IMAGE_TRACKS_1571, diskimage_speed_zone_1571);
    /* The current track takes its new size. */
    drive_set_half_track(drive->half_track, drive);

    unsigned int tracks = image->tracks > 0 ? (unsigned int)image->tracks : 0;
    if (tracks > GCR_NUM_TRACKS)
        tracks = GCR_NUM_TRACKS;
    for (unsigned int t = 1; t <= tracks; t++) {
        BYTE *row = gcr->data[t - 1];
        memset(row, 0xFF, GCR_MAX_TRACK_BYTES);
        unsigned int sectors = diskimage_sectors_per_track(type, t);
        unsigned int size = (unsigned int)gcr->track_size[t - 1];

        for (unsigned int s = 0; s < sectors; s++) {
            /* The sectors spread evenly over the track; what is left
               between them is gap. */
            unsigned int place = s * size / sectors;
            BYTE block[GCR_BLOCK_BYTES];
            int rc = diskimage_read_sector(image, block + 1, t, s);
            if (rc < 0) {
                log_error(drive->log, "Cannot read T:%d S:%d from disk image.", (int)t, (int)s);
                continue;
            }
            if (rc == 21) {
                /* No sync mark anywhere on the track. */
                memset(row, 0, GCR_MAX_TRACK_BYTES);
                break;
            }
            if (place + GCR_SECTOR_BYTES <= GCR_MAX_TRACK_BYTES)
                drive_image_encode_sector(drive, block, row + place, t, s, rc);
        }
    }
}

/* ------------------------------------------------------------------------ */
/* Attach and detach */

int drive_image_attach(struct diskimage_s *image, unsigned int unit)
{
    drive_t *drive = drive_image_unit_drive(unit);
    if (drive == nullptr || image == nullptr || drive_image_check_type(image->type, unit - 8) < 0)
        return -1;

    /* The disk change as the drive's sensor and read amplifier see it. */
    drive->read_only = image->read_only;
    drive->attach_time = *drive->clock;
    if (drive->detach_time != 0)
        drive->reattach_time = *drive->clock;
    drive->may_ask_extend = 1;

    const char *name = drive_image_type_name(image->type);
    if (name == nullptr)
        return -1; /* the model's controller serves it */
    diskimage_attach_log(image, drive_image_log, unit, name);

    drive->image = image;
    image->gcr = drive->gcr;
    drive->gcr_loaded = 0;
    /* Before the drives start there is no raw disk yet: switching the
       drive on converts the image. */
    if (drive->gcr == nullptr)
        return -1;

    if (image->type == DISKIMAGE_TYPE_G64) {
        if (diskimage_read_gcr_image(image) < 0)
            return -1;
        drive->gcr_loaded = 1;
        /* The tracks took the G64's lengths, the current one too. */
        drive_set_half_track(drive->half_track, drive);
        return 0;
    }

    /* The disk ID for every header comes from the BAM. */
    BYTE bam[256];
    if (diskimage_read_sector(image, bam, 18, 0) < 0)
        return -1;
    drive->id_bytes[0] = bam[0xA2];
    drive->id_bytes[1] = bam[0xA3];
    drive_image_read_d64_to_gcr(drive);
    drive->gcr_loaded = 1;
    return 0;
}

int drive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    drive_t *drive = drive_image_unit_drive(unit);
    if (drive == nullptr)
        return -1;
    if (drive->image == nullptr)
        return 0;
    const char *name = drive_image_type_name(image != nullptr ? image->type : drive->image->type);
    if (name == nullptr)
        return -1;
    diskimage_detach_log(image != nullptr ? image : drive->image, drive_image_log, unit, name);

    /* What a refused write-back kept dirty leaves with the disk. */
    drive_gcr_data_writeback(drive);
    drive->track_dirty = 0;
    if (drive->gcr != nullptr)
        memset(drive->gcr->data, 0, sizeof drive->gcr->data);
    /* The image no longer has a raw disk behind it: its own sector
       accesses (a G64's) go to the file again. */
    drive->image->gcr = nullptr;
    drive->detach_time = *drive->clock;
    drive->gcr_loaded = 0;
    drive->read_only = 0;
    drive->image = nullptr;
    return 0;
}
