/* diskimagefs.cpp - image files of 256-byte blocks: opening (through the
 * decompression layer, so packed images open as well), recognising the
 * type, and reading and writing sectors in place.
 *
 * Types are told apart by size, except the two with a header: a G64
 * (diskimageg64.cpp) and a QDI, which is a 64-byte header ($43 $15 $41
 * $64, version 1.2, device 1, the number of tracks, 1) in front of D64
 * blocks. A D64 may carry one error byte per block behind the blocks: the
 * error a 1541 reported for that sector when the disk was copied, which a
 * sector read hands on as the DOS error. */
#include <cstring>

#include "framework/lib.h"
#include "framework/zfile.h"
#include "storage/diskimagefs.h"

/* ------------------------------------------------------------------------
 * Types
 * ------------------------------------------------------------------------ */

static const BYTE diskimage_qdi_magic[4] = {0x43, 0x15, 0x41, 0x64};

/* The types recognised by their exact size alone. A file is read to its
   end; more blocks than `limit` (the file grew while it was read) or fewer
   than `blocks` refuse it. */
typedef struct diskimage_sized_s {
    int type;
    int tracks;
    int blocks;
    int limit;
    const char *too_large; /* the message of too many blocks */
} diskimage_sized_t;

static const diskimage_sized_t diskimage_sized[] = {
    {DISKIMAGE_TYPE_D67, 35, 690, 690, "Disk image too large"},
    {DISKIMAGE_TYPE_D71, 70, 1366, 1372, "Disk image too large."},
    {DISKIMAGE_TYPE_D81, 80, 3200, 3213, "Disk image too large."},
    {DISKIMAGE_TYPE_D80, 77, 2083, 2089, "Disk image too large."},
    {DISKIMAGE_TYPE_D82, 154, 4166, 4172, "Disk image too large."},
};

/* The DOS error a sector read gives for each error byte of a D64 (0 for
   the values that mean no error or are no error code, and above 16). */
static const BYTE diskimage_error_byte_map[17] = {
    0, 0, 20, 21, 22, 23, 0, 25, 26, 27, 28, 29, 0, 0, 0, 74, 24,
};

static const char *diskimage_type_name(int type)
{
    switch (type) {
    case DISKIMAGE_TYPE_QDI:
        return "QDI";
    case DISKIMAGE_TYPE_G64:
        return "GCR";
    case DISKIMAGE_TYPE_D64:
        return "D64";
    case DISKIMAGE_TYPE_D71:
        return "D71";
    case DISKIMAGE_TYPE_D81:
        return "D81";
    case DISKIMAGE_TYPE_D67:
        return "D67";
    case DISKIMAGE_TYPE_D80:
        return "D80";
    case DISKIMAGE_TYPE_D82:
        return "D82";
    default:
        return "unknown";
    }
}

/* ------------------------------------------------------------------------
 * Probing
 * ------------------------------------------------------------------------ */

static long diskimage_file_size(FILE *fd)
{
    if (fseek(fd, 0, SEEK_END) != 0)
        return -1;
    return ftell(fd);
}

/* 1 when the file is a D64 of 35 to 42 tracks, with or without error
   bytes, and every byte of it could be read. */
static int diskimage_probe_d64(diskimage_t *image)
{
    FILE *fd = image->media->fd;
    long size = diskimage_file_size(fd);
    int tracks = 0, blocks = 0, with_errors = 0;
    for (int t = 35; t <= DISKIMAGE_MAX_TRACKS_1541; t++) {
        int b = DISKIMAGE_D64_BLOCKS + 17 * (t - 35);
        if (size == 256L * b || size == 257L * b) {
            tracks = t;
            blocks = b;
            with_errors = size == 257L * b;
            break;
        }
    }
    if (tracks == 0)
        return 0;

    BYTE block[256];
    rewind(fd);
    for (int i = 0; i < blocks; i++) {
        if (fread(block, 1, sizeof block, fd) != sizeof block) {
            log_error(diskimage_probe_log, "Cannot read D64 image.");
            return 0;
        }
    }
    if (with_errors) {
        image->error_info = (BYTE *)lib_calloc(1, DISKIMAGE_ERROR_INFO_BYTES);
        if (fseek(fd, 256L * blocks, SEEK_SET) != 0
            || fread(image->error_info, 1, (size_t)blocks, fd) != (size_t)blocks) {
            lib_free(image->error_info);
            image->error_info = NULL;
            return 0;
        }
    }
    image->type = DISKIMAGE_TYPE_D64;
    image->tracks = tracks;
    return 1;
}

static int diskimage_probe_sized(diskimage_t *image, const diskimage_sized_t *kind)
{
    FILE *fd = image->media->fd;
    if (diskimage_file_size(fd) != 256L * kind->blocks)
        return 0;

    BYTE block[256];
    int count = 0;
    rewind(fd);
    while (fread(block, 1, sizeof block, fd) == sizeof block) {
        if (++count > kind->limit) {
            log_error(diskimage_probe_log, "%s", kind->too_large);
            return 0;
        }
    }
    if (count < kind->blocks) {
        log_error(diskimage_probe_log, "Cannot read block %d.", count);
        return 0;
    }
    if (count != kind->blocks)
        return 0;
    image->type = kind->type;
    image->tracks = kind->tracks;
    return 1;
}

static int diskimage_probe_qdi(diskimage_t *image)
{
    FILE *fd = image->media->fd;
    BYTE header[DISKIMAGE_QDI_HEADER_BYTES];
    rewind(fd);
    if (fread(header, 1, sizeof header, fd) != sizeof header)
        return 0;
    if (memcmp(header, diskimage_qdi_magic, sizeof diskimage_qdi_magic) != 0
        || header[7] > DISKIMAGE_MAX_TRACKS_1541)
        return 0;
    image->type = DISKIMAGE_TYPE_QDI;
    image->tracks = header[7];
    return 1;
}

/* Recognises the open file; 0, or -1 when it is of no known type. */
static int diskimage_probe(diskimage_t *image)
{
    int found = diskimage_probe_d64(image);
    for (size_t i = 0; !found && i < sizeof diskimage_sized / sizeof diskimage_sized[0]; i++)
        found = diskimage_probe_sized(image, &diskimage_sized[i]);
    if (!found)
        found = diskimage_g64_probe(image);
    if (!found)
        found = diskimage_probe_qdi(image);
    if (!found)
        return -1;

    log_message(diskimage_probe_log, "%s disk image recognised: %s, %d tracks%s",
                diskimage_type_name(image->type), image->media->name, image->tracks,
                image->read_only ? " (read only)." : ".");
    return 0;
}

/* ------------------------------------------------------------------------
 * Opening and closing
 * ------------------------------------------------------------------------ */

int diskimage_fsimage_open(diskimage_t *image)
{
    fsimage_t *fs = image->media;

    if (image->read_only) {
        fs->fd = zfile_fopen(fs->name, "rb");
    } else {
        fs->fd = zfile_fopen(fs->name, "r+b");
        if (fs->fd == NULL) {
            fs->fd = zfile_fopen(fs->name, "rb");
            image->read_only = 1;
        }
    }

    lib_free(image->error_info);
    image->error_info = NULL;
    if (fs->fd == NULL) {
        log_error(diskimage_fs_log, "Cannot open file `%s'.", fs->name);
        return -1;
    }

    if (diskimage_probe(image) < 0) {
        zfile_fclose(fs->fd);
        fs->fd = NULL;
        lib_free(image->error_info);
        image->error_info = NULL;
        log_message(diskimage_fs_log, "Unknown disk image `%s'.", fs->name);
        return -1;
    }
    return 0;
}

int diskimage_fsimage_close(diskimage_t *image)
{
    fsimage_t *fs = image->media;
    if (fs->fd == NULL) {
        log_error(diskimage_fs_log, "Cannot close file `%s'.", fs->name);
        return -1;
    }

    /* A packed image is packed back here: a failure means the changes
       did not reach the file, which the caller must hear. */
    int rc = zfile_fclose(fs->fd);
    fs->fd = NULL;
    lib_free(image->error_info);
    image->error_info = NULL;
    if (rc != 0) {
        log_error(diskimage_fs_log, "Cannot close file `%s'.", fs->name);
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Sectors
 * ------------------------------------------------------------------------ */

int diskimage_fsimage_check_sector(const diskimage_t *image, unsigned int track,
                                   unsigned int sector)
{
    /* A block exists only on the image's own tracks: a 35-track D64 has
       no track 36 even though the 1541 map has one. */
    if (image->tracks <= 0 || track > (unsigned int)image->tracks)
        return -1;
    return diskimage_fsimage_block_number(image->type, track, sector);
}

static int diskimage_is_block_type(int type)
{
    switch (type) {
    case DISKIMAGE_TYPE_QDI:
    case DISKIMAGE_TYPE_D64:
    case DISKIMAGE_TYPE_D67:
    case DISKIMAGE_TYPE_D71:
    case DISKIMAGE_TYPE_D81:
    case DISKIMAGE_TYPE_D80:
    case DISKIMAGE_TYPE_D82:
        return 1;
    default:
        return 0;
    }
}

static long diskimage_block_offset(const diskimage_t *image, int block)
{
    long offset = 256L * block;
    if (image->type == DISKIMAGE_TYPE_QDI)
        offset += DISKIMAGE_QDI_HEADER_BYTES;
    return offset;
}

int diskimage_fsimage_read_sector(const diskimage_t *image, BYTE *buf, unsigned int track,
                                  unsigned int sector)
{
    FILE *fd = image->media->fd;
    if (fd == NULL) {
        log_error(diskimage_fs_log, "Attempt to read without disk image.");
        return 74;
    }
    if (image->type == DISKIMAGE_TYPE_G64)
        return diskimage_g64_read_sector(image, buf, track, sector);
    if (!diskimage_is_block_type(image->type)) {
        log_error(diskimage_fs_log, "Unknown disk image type %i.  Cannot read sector.",
                  image->type);
        return -1;
    }

    int block = diskimage_fsimage_check_sector(image, track, sector);
    if (block < 0) {
        log_error(diskimage_fs_log, "Track %u, Sector %u out of bounds.", track, sector);
        return 66;
    }
    if (fseek(fd, diskimage_block_offset(image, block), SEEK_SET) != 0
        || fread(buf, 1, 256, fd) != 256) {
        log_error(diskimage_fs_log, "Error reading T:%u S:%u from disk image.", track, sector);
        return -1;
    }
    if (image->error_info == NULL)
        return 0;
    BYTE code = image->error_info[block];
    return code < sizeof diskimage_error_byte_map ? diskimage_error_byte_map[code] : 0;
}

int diskimage_fsimage_write_sector(diskimage_t *image, const BYTE *buf, unsigned int track,
                                   unsigned int sector)
{
    FILE *fd = image->media->fd;
    if (fd == NULL) {
        log_error(diskimage_fs_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(diskimage_fs_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (image->type == DISKIMAGE_TYPE_G64)
        return diskimage_g64_write_sector(image, buf, track, sector);
    if (!diskimage_is_block_type(image->type)) {
        log_error(diskimage_fs_log, "Unknown disk image.  Cannot write sector.");
        return -1;
    }

    int block = diskimage_fsimage_check_sector(image, track, sector);
    if (block < 0) {
        log_error(diskimage_fs_log, "Track: %u, Sector: %u out of bounds.", track, sector);
        return -1;
    }
    /* Flushed at once: a full disk shows here, not at some later close. */
    if (fseek(fd, diskimage_block_offset(image, block), SEEK_SET) != 0
        || fwrite(buf, 1, 256, fd) != 256 || fflush(fd) != 0) {
        log_error(diskimage_fs_log, "Error writing T:%u S:%u to disk image.", track, sector);
        return -1;
    }
    return 0;
}
