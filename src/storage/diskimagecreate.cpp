/* diskimagecreate.cpp - new empty image files of every type: blocks of
 * zeros (behind a header for a QDI), or for a G64 all 42 tracks of a 1541
 * disk with every sector in place (IDs $A0 $A0, 256 zero bytes), as a
 * drive would see a disk of unformatted-looking but readable sectors.
 * Formatting is the virtual drive's business. The file is written whole
 * through the safe-write helper, so a failure leaves no part of it. */
#include <cstring>

#include "framework/safefile.h"
#include "storage/diskimagefs.h"

static const BYTE diskimage_qdi_header[DISKIMAGE_QDI_HEADER_BYTES] = {
    0x43, 0x15, 0x41, 0x64, /* magic */
    1, 2,                   /* version 1.2 */
    1,                      /* device type */
    35,                     /* tracks */
    1,
};

/* Used length of a new G64 track: one turn at the bit rate of its zone. */
static const int diskimage_zone_track_bytes[4] = {6250, 6666, 7142, 7692};

#define G64_NEW_ENTRIES G64_MAX_HALF_TRACKS
#define G64_NEW_FIRST_TRACK (G64_HEADER_BYTES + 8 * G64_NEW_ENTRIES) /* 684 */
#define G64_RECORD_BYTES (2 + G64_TRACK_FIELD)

static void diskimage_put_dword(BYTE *p, DWORD value)
{
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
    p[2] = (BYTE)(value >> 16);
    p[3] = (BYTE)(value >> 24);
}

/* ------------------------------------------------------------------------
 * Writers
 * ------------------------------------------------------------------------ */

static int diskimage_create_blocks(FILE *f, const char *name, int type, long size)
{
    if (type == DISKIMAGE_TYPE_QDI
        && fwrite(diskimage_qdi_header, 1, sizeof diskimage_qdi_header, f)
               != sizeof diskimage_qdi_header)
        log_error(diskimage_create_log, "Cannot write QDI header to disk image `%s'.", name);

    static const BYTE zero[256] = {0};
    for (long i = 0; i < size / 256; i++) {
        if (fwrite(zero, 1, sizeof zero, f) != sizeof zero) {
            log_error(diskimage_create_log, "Cannot seek to end of disk image `%s'.", name);
            return -1;
        }
    }
    return 0;
}

static int diskimage_create_g64(FILE *f)
{
    BYTE header[G64_HEADER_BYTES] = {'G', 'C', 'R', '-', '1', '5', '4', '1', 0, G64_NEW_ENTRIES,
                                     G64_TRACK_FIELD & 0xFF, G64_TRACK_FIELD >> 8};
    if (fwrite(header, 1, sizeof header, f) != sizeof header) {
        log_error(diskimage_create_log, "Cannot write GCR header.");
        return -1;
    }

    BYTE offsets[4 * G64_NEW_ENTRIES] = {0};
    BYTE speeds[4 * G64_NEW_ENTRIES] = {0};
    for (int i = 0; i < G64_MAX_TRACKS; i++) {
        diskimage_put_dword(offsets + 8 * i, G64_NEW_FIRST_TRACK + (DWORD)G64_RECORD_BYTES * i);
        diskimage_put_dword(speeds + 8 * i, diskimage_speed_zone_1541(i));
    }
    if (fwrite(offsets, 1, sizeof offsets, f) != sizeof offsets) {
        log_error(diskimage_create_log, "Cannot write track header.");
        return -1;
    }
    if (fwrite(speeds, 1, sizeof speeds, f) != sizeof speeds) {
        log_error(diskimage_create_log, "Cannot write speed header.");
        return -1;
    }

    BYTE block[GCR_BLOCK_BYTES] = {0}; /* 256 zero bytes: checksum 0 */
    block[0] = GCR_BLOCK_ID_DATA;
    BYTE record[G64_RECORD_BYTES];
    for (int i = 0; i < G64_MAX_TRACKS; i++) {
        unsigned int track = (unsigned int)i + 1;
        int length = diskimage_zone_track_bytes[diskimage_speed_zone_1541(i)];
        record[0] = (BYTE)length;
        record[1] = (BYTE)(length >> 8);
        memset(record + 2, 0xFF, G64_TRACK_FIELD);
        unsigned int sectors = diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, track);
        for (unsigned int s = 0; s < sectors; s++)
            gcr_encode_sector(block, record + 2 + s * GCR_SECTOR_BYTES, (int)track, (int)s, 0xA0,
                              0xA0, 0);
        if (fwrite(record, 1, sizeof record, f) != sizeof record) {
            log_error(diskimage_create_log, "Cannot write track data.");
            return -1;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Creation
 * ------------------------------------------------------------------------ */

int diskimage_fsimage_create(const char *name, int type)
{
    long size = 0;
    switch (type) {
    case DISKIMAGE_TYPE_QDI:
    case DISKIMAGE_TYPE_D64:
        size = 256L * DISKIMAGE_D64_BLOCKS;
        break;
    case DISKIMAGE_TYPE_D67:
        size = 176640;
        break;
    case DISKIMAGE_TYPE_D71:
        size = 349696;
        break;
    case DISKIMAGE_TYPE_D81:
        size = 819200;
        break;
    case DISKIMAGE_TYPE_D80:
        size = 533248;
        break;
    case DISKIMAGE_TYPE_D82:
        size = 1066496;
        break;
    case DISKIMAGE_TYPE_G64:
        break;
    default:
        log_error(diskimage_create_log, "Wrong image type.  Cannot create disk image.");
        return -1;
    }

    /* Creating replaces a file of that name, but only once the new one is
       complete. */
    safefile_t *sf = safefile_open(name, 0);
    if (sf == NULL) {
        log_error(diskimage_create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    FILE *f = safefile_stream(sf);
    int rc = type == DISKIMAGE_TYPE_G64 ? diskimage_create_g64(f)
                                        : diskimage_create_blocks(f, name, type, size);
    if (rc < 0) {
        safefile_abort(sf);
        return -1;
    }
    if (safefile_commit(sf, NULL) < 0) {
        log_error(diskimage_create_log, "Cannot create disk image `%s'.", name);
        return -1;
    }
    return 0;
}
