/* diskimage.cpp - the disk-image layer: what the virtual drive, the
 * listings, the attach layer and the hardware-level drives call to open an
 * image, read and write its sectors and raw tracks and make new images.
 * Every operation goes to the back end of the image's media kind; files
 * are the only kind (diskimagefs.cpp, diskimageg64.cpp,
 * diskimagecreate.cpp). Also the sector maps and speed zones of the
 * Commodore disk formats:
 *
 *   1541 (D64, QDI): 21 sectors on tracks 1-17, 19 on 18-24, 18 on 25-30,
 *                    17 on 31-42 (35 tracks formatted, 40 or 42 on
 *                    extended disks)
 *   2040 (D67):      21, 20 on 18-24, 18, 17 on 31-35 (DOS 1)
 *   1571 (D71):      the 1541 map for each side, tracks 36-70 the back
 *   8050 (D80):      29 sectors on 1-39, 27 on 40-53, 25 on 54-64, 23 on 65-77
 *   8250 (D82):      the 8050 map for each side, tracks 78-154 the back
 *   1581 (D81):      40 sectors on each of 80 tracks */
#include "storage/diskimage.h"

#include "framework/lib.h"
#include "storage/diskimagefs.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

log_t diskimage_log = LOG_INVALID;
log_t diskimage_create_log = LOG_INVALID;
log_t diskimage_fs_log = LOG_INVALID;
log_t diskimage_gcr_log = LOG_INVALID;
log_t diskimage_probe_log = LOG_INVALID;

static int diskimage_logs_open; /* the logs are opened once for the process */

/* Zone boundaries of a map: tracks up to last[i] have sectors[i] sectors. */
typedef struct diskimage_map_s {
    unsigned int last[4];
    unsigned int sectors[4];
} diskimage_map_t;

static const diskimage_map_t diskimage_map_1541 = {{17, 24, 30, 42}, {21, 19, 18, 17}};
static const diskimage_map_t diskimage_map_2040 = {{17, 24, 30, 35}, {21, 20, 18, 17}};
static const diskimage_map_t diskimage_map_8050 = {{39, 53, 64, 77}, {29, 27, 25, 23}};

/* ------------------------------------------------------------------------
 * Sector maps and speed zones
 * ------------------------------------------------------------------------ */

static unsigned int diskimage_map_sectors(const diskimage_map_t *map, unsigned int track)
{
    for (int i = 0; i < 4; i++)
        if (track <= map->last[i])
            return map->sectors[i];
    return 0;
}

/* The map of a type and the last track it covers; NULL for a type without
   one. The second sides of D71 and D82 are folded by the caller. */
static const diskimage_map_t *diskimage_map_of(int type, unsigned int *max_track)
{
    switch (type) {
    case DISKIMAGE_TYPE_QDI:
    case DISKIMAGE_TYPE_D64:
        *max_track = DISKIMAGE_MAX_TRACKS_1541;
        return &diskimage_map_1541;
    case DISKIMAGE_TYPE_D71:
        *max_track = DISKIMAGE_MAX_TRACKS_1571;
        return &diskimage_map_1541;
    case DISKIMAGE_TYPE_D67:
        *max_track = 35;
        return &diskimage_map_2040;
    case DISKIMAGE_TYPE_D80:
    case DISKIMAGE_TYPE_D82:
        *max_track = 77;
        return &diskimage_map_8050;
    default:
        return NULL;
    }
}

unsigned int diskimage_sectors_per_track(int type, unsigned int track)
{
    unsigned int max_track;
    const diskimage_map_t *map = diskimage_map_of(type, &max_track);
    if (map == NULL) {
        log_message(diskimage_log, "Unknown disk type %i.  Cannot calculate sectors per track",
                    type);
        return 0;
    }
    if (track > max_track) {
        log_message(diskimage_log, "Track %u exceeds sector map.", track);
        return 0;
    }
    if (track == 0)
        return 0;
    if (type == DISKIMAGE_TYPE_D71 && track > 35)
        track -= 35;
    return diskimage_map_sectors(map, track);
}

int diskimage_fsimage_block_number(int type, unsigned int track, unsigned int sector)
{
    if (track == 0)
        return -1;

    unsigned int base = 0; /* blocks of the first side */
    unsigned int max_track;
    switch (type) {
    case DISKIMAGE_TYPE_D81:
        if (track > 80 || sector >= 40)
            return -1;
        return (int)((track - 1) * 40 + sector);
    case DISKIMAGE_TYPE_D71:
        if (track > DISKIMAGE_MAX_TRACKS_1571)
            return -1;
        if (track > 35) {
            track -= 35;
            base = DISKIMAGE_D64_BLOCKS;
        }
        break;
    case DISKIMAGE_TYPE_D82:
        if (track > 154)
            return -1;
        if (track > 77) {
            track -= 77;
            base = 2083;
        }
        break;
    default:
        break;
    }

    const diskimage_map_t *map = diskimage_map_of(type, &max_track);
    if (map == NULL || track > max_track)
        return -1;
    unsigned int sectors = diskimage_map_sectors(map, track);
    if (sector >= sectors)
        return -1;
    unsigned int block = base + sector;
    for (unsigned int t = 1; t < track; t++)
        block += diskimage_map_sectors(map, t);
    return (int)block;
}

unsigned int diskimage_speed_zone_1541(unsigned int track)
{
    if (track >= DISKIMAGE_MAX_TRACKS_1541)
        return 0;
    return track < 17 ? 3 : track < 24 ? 2 : track < 30 ? 1 : 0;
}

unsigned int diskimage_speed_zone_1571(unsigned int track)
{
    if (track >= DISKIMAGE_MAX_TRACKS_1571)
        return 0;
    return diskimage_speed_zone_1541(track % 35);
}

/* ------------------------------------------------------------------------
 * Media records and names
 * ------------------------------------------------------------------------ */

/* 1 for a file image; otherwise logs the refusal. */
static int diskimage_is_file(const diskimage_t *image)
{
    if (image->device == DISKIMAGE_DEVICE_FS)
        return 1;
    log_error(diskimage_log, "Unknow image device %i.", image->device);
    return 0;
}

void diskimage_media_create(diskimage_t *image)
{
    if (diskimage_is_file(image))
        image->media = (fsimage_t *)lib_calloc(1, sizeof(fsimage_t));
}

void diskimage_media_destroy(diskimage_t *image)
{
    if (!diskimage_is_file(image) || image->media == NULL)
        return;
    lib_free(image->media->name);
    lib_free(image->media);
    image->media = NULL;
}

void diskimage_set_name(diskimage_t *image, char *name)
{
    if (!diskimage_is_file(image))
        return;
    lib_free(image->media->name);
    image->media->name = name;
}

const char *diskimage_get_name(const diskimage_t *image)
{
    if (!diskimage_is_file(image))
        return NULL;
    return image->media->name;
}

FILE *diskimage_get_fd(const diskimage_t *image)
{
    if (!diskimage_is_file(image))
        return NULL;
    return image->media->fd;
}

/* ------------------------------------------------------------------------
 * Opening, sectors and tracks
 * ------------------------------------------------------------------------ */

int diskimage_open(diskimage_t *image)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_fsimage_open(image);
}

int diskimage_close(diskimage_t *image)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_fsimage_close(image);
}

int diskimage_read_sector(const diskimage_t *image, BYTE *buf, unsigned int track,
                          unsigned int sector)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_fsimage_read_sector(image, buf, track, sector);
}

int diskimage_write_sector(diskimage_t *image, const BYTE *buf, unsigned int track,
                           unsigned int sector)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_fsimage_write_sector(image, buf, track, sector);
}

int diskimage_check_sector(const diskimage_t *image, unsigned int track, unsigned int sector)
{
    if (image->device != DISKIMAGE_DEVICE_FS)
        return 0;
    return diskimage_fsimage_check_sector(image, track, sector);
}

int diskimage_read_gcr_image(diskimage_t *image)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_g64_read_image(image);
}

int diskimage_read_gcr_track(const diskimage_t *image, unsigned int track, BYTE *buffer,
                             int *length)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_g64_read_track(image, track, buffer, length);
}

int diskimage_write_gcr_track(diskimage_t *image, unsigned int track, int length,
                              const BYTE *zones, BYTE *buffer)
{
    if (!diskimage_is_file(image))
        return -1;
    return diskimage_g64_write_track(image, track, length, zones, buffer);
}

int diskimage_create(const char *name, int type)
{
    return diskimage_fsimage_create(name, type);
}

/* ------------------------------------------------------------------------
 * Attach and detach lines
 * ------------------------------------------------------------------------ */

static void diskimage_unit_log(const diskimage_t *image, log_t log, unsigned int unit,
                               const char *type, const char *what)
{
    if (diskimage_is_file(image))
        log_message(log, "Unit %u: %s disk image %s: %s.", unit, type, what, image->media->name);
}

void diskimage_attach_log(const diskimage_t *image, log_t log, unsigned int unit, const char *type)
{
    diskimage_unit_log(image, log, unit, type, "attached");
}

void diskimage_detach_log(const diskimage_t *image, log_t log, unsigned int unit, const char *type)
{
    diskimage_unit_log(image, log, unit, type, "detached");
}

/* ------------------------------------------------------------------------
 * Init and shutdown
 * ------------------------------------------------------------------------ */

void diskimage_init(void)
{
    if (diskimage_logs_open)
        return;
    diskimage_log = log_open("Disk Access");
    diskimage_create_log = log_open("Disk Create");
    diskimage_fs_log = log_open("Filesystem Image");
    diskimage_gcr_log = log_open("Filesystem Image GCR");
    diskimage_probe_log = log_open("Filesystem Image Probe");
    diskimage_logs_open = 1;
}

int diskimage_resources_init(void)
{
    return 0;
}

int diskimage_cmdline_options_init(void)
{
    return 0;
}

void diskimage_shutdown(void) {}
