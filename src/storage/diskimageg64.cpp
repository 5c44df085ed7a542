/* diskimageg64.cpp - G64 files: a 1541 disk as the raw GCR bytes of each
 * track, for the hardware-level drives (the whole disk into their raw disk,
 * changed tracks written back) and, through the GCR codec, as 256-byte
 * sectors for the virtual drive.
 *
 * File layout, all numbers little-endian:
 *   0        "GCR-1541", version 0, N half-track entries (70-84), the
 *            track field size 7928 (2 bytes)
 *   12       N track offsets (4 bytes each; 0 = no track there)
 *   12 + 4N  N speed entries: zone 0-3 for the whole track, or the offset
 *            of a table with the zone of every byte, four to a byte, the
 *            first byte's zone in the top bits
 *   a track  its used length L (2 bytes, 5000-7928), then 7928 bytes of
 *            which the first L are on the disk
 * Entry 2k is track k+1; odd entries are half-tracks, which this layer
 * neither reads nor writes. */
#include <cstring>

#include "framework/lib.h"
#include "storage/diskimagefs.h"

static const BYTE diskimage_g64_signature[8] = {'G', 'C', 'R', '-', '1', '5', '4', '1'};

/* The entry tables of an open G64. */
typedef struct g64_tables_s {
    int entries;                          /* N, half-track entries of the file */
    DWORD offset[G64_MAX_HALF_TRACKS];    /* file offset of each track record, 0 = absent */
    DWORD speed[G64_MAX_HALF_TRACKS];     /* speed zone 0-3, or offset of a zone table */
} g64_tables_t;

/* ------------------------------------------------------------------------
 * File access helpers
 * ------------------------------------------------------------------------ */

static DWORD diskimage_g64_dword(const BYTE *p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

static void diskimage_g64_put_dword(BYTE *p, DWORD value)
{
    p[0] = (BYTE)value;
    p[1] = (BYTE)(value >> 8);
    p[2] = (BYTE)(value >> 16);
    p[3] = (BYTE)(value >> 24);
}

static int diskimage_g64_read_at(FILE *fd, long offset, void *buf, size_t size)
{
    if (fseek(fd, offset, SEEK_SET) != 0 || fread(buf, 1, size, fd) != size)
        return -1;
    return 0;
}

static int diskimage_g64_write_at(FILE *fd, long offset, const void *buf, size_t size)
{
    if (fseek(fd, offset, SEEK_SET) != 0 || fwrite(buf, 1, size, fd) != size)
        return -1;
    return 0;
}

/* Reads the number of entries and both tables. The speed table follows the
   N offsets, so it is at 12 + 4N for any N, odd ones too. 0 or -1. */
static int diskimage_g64_read_tables(FILE *fd, g64_tables_t *tables)
{
    BYTE header[G64_HEADER_BYTES];
    BYTE raw[8 * G64_MAX_HALF_TRACKS];
    if (diskimage_g64_read_at(fd, 0, header, sizeof header) < 0)
        return -1;
    int n = header[9];
    if (n < G64_MIN_HALF_TRACKS || n > G64_MAX_HALF_TRACKS)
        return -1; /* the file changed since it was recognised */
    if (diskimage_g64_read_at(fd, G64_HEADER_BYTES, raw, 8 * (size_t)n) < 0)
        return -1;
    tables->entries = n;
    for (int i = 0; i < n; i++) {
        tables->offset[i] = diskimage_g64_dword(raw + 4 * i);
        tables->speed[i] = diskimage_g64_dword(raw + 4 * (n + i));
    }
    return 0;
}

/* The entry of a track (1-based), or -1 when the file's tables have none
   for it. */
static int diskimage_g64_entry(const g64_tables_t *tables, unsigned int track)
{
    if (track == 0 || track > G64_MAX_HALF_TRACKS)
        return -1;
    int entry = 2 * (int)(track - 1);
    return entry < tables->entries ? entry : -1;
}

static long diskimage_g64_speed_offset(const g64_tables_t *tables, int entry)
{
    return G64_HEADER_BYTES + 4L * tables->entries + 4L * entry;
}

/* Reads the track record at `offset`: its length into *length and the
   bytes into buffer. 0 or -1 (logged). */
static int diskimage_g64_read_record(FILE *fd, DWORD offset, BYTE *buffer, int *length)
{
    BYTE len[2];
    if (diskimage_g64_read_at(fd, (long)offset, len, sizeof len) < 0) {
        log_error(diskimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    int l = len[0] | (len[1] << 8);
    if (l < G64_MIN_TRACK_LENGTH || l > G64_TRACK_FIELD) {
        log_error(diskimage_gcr_log, "Track field length %i is not supported.", l);
        return -1;
    }
    if (fread(buffer, 1, (size_t)l, fd) != (size_t)l) {
        log_error(diskimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    *length = l;
    return 0;
}

/* ------------------------------------------------------------------------
 * Probe and whole images
 * ------------------------------------------------------------------------ */

int diskimage_g64_probe(diskimage_t *image)
{
    FILE *fd = image->media->fd;
    BYTE header[32];
    if (diskimage_g64_read_at(fd, 0, header, sizeof header) < 0) {
        log_error(diskimage_probe_log, "Cannot read image header.");
        return 0;
    }
    if (memcmp(header, diskimage_g64_signature, sizeof diskimage_g64_signature) != 0)
        return 0;
    if (header[8] != 0) {
        log_error(diskimage_probe_log, "Import GCR: Unknown GCR image version %i.", header[8]);
        return 0;
    }
    if (header[9] < G64_MIN_HALF_TRACKS || header[9] > G64_MAX_HALF_TRACKS) {
        log_error(diskimage_probe_log, "Import GCR: Invalid number of tracks (%i).", header[9]);
        return 0;
    }
    int field = header[10] | (header[11] << 8);
    if (field != G64_TRACK_FIELD) {
        log_error(diskimage_probe_log, "Import GCR: Invalid track field number %i.", field);
        return 0;
    }

    image->type = DISKIMAGE_TYPE_G64;
    image->tracks = header[9] / 2;
    if (image->gcr != NULL && diskimage_g64_read_image(image) < 0)
        return 0;
    return 1;
}

int diskimage_g64_read_image(diskimage_t *image)
{
    FILE *fd = image->media->fd;
    gcr_t *gcr = image->gcr;
    if (fd == NULL || gcr == NULL)
        return -1;

    g64_tables_t tables;
    if (diskimage_g64_read_tables(fd, &tables) < 0) {
        log_error(diskimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }

    for (int i = 0; i < G64_MAX_TRACKS; i++) {
        BYTE *row = gcr->data[i];
        BYTE *zones = gcr->speed_zone[i];
        memset(row, 0xFF, GCR_MAX_TRACK_BYTES);
        gcr->track_size[i] = G64_EMPTY_TRACK_LENGTH;

        int entry = 2 * i;
        if (i >= image->tracks || entry >= tables.entries || tables.offset[entry] == 0)
            continue;
        int length;
        if (diskimage_g64_read_record(fd, tables.offset[entry], row, &length) < 0)
            return -1;
        gcr->track_size[i] = length;

        DWORD speed = tables.speed[entry];
        if (speed <= 3) {
            memset(zones, (int)speed, GCR_MAX_TRACK_BYTES);
            continue;
        }
        BYTE packed[(GCR_MAX_TRACK_BYTES + 3) / 4];
        size_t packed_len = ((size_t)length + 3) / 4;
        if (diskimage_g64_read_at(fd, (long)speed, packed, packed_len) < 0) {
            log_error(diskimage_gcr_log, "Could not read GCR disk image.");
            return -1;
        }
        for (int j = 0; j < length; j++)
            zones[j] = (BYTE)((packed[j / 4] >> (6 - 2 * (j % 4))) & 3);
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Single tracks
 * ------------------------------------------------------------------------ */

int diskimage_g64_read_track(const diskimage_t *image, unsigned int track, BYTE *buffer,
                             int *length)
{
    FILE *fd = image->media->fd;
    if (fd == NULL) {
        log_error(diskimage_gcr_log, "Attempt to read without disk image.");
        return -1;
    }
    if (track == 0) {
        log_error(diskimage_gcr_log, "Track %u out of bounds.  Cannot read GCR track.", track);
        return -1;
    }

    g64_tables_t tables;
    if (diskimage_g64_read_tables(fd, &tables) < 0) {
        log_error(diskimage_gcr_log, "Could not read GCR disk image.");
        return -1;
    }
    memset(buffer, 0xFF, GCR_MAX_TRACK_BYTES);
    *length = G64_EMPTY_TRACK_LENGTH;

    /* A track beyond the file's table is as absent as one with offset 0. */
    int entry = diskimage_g64_entry(&tables, track);
    if (entry < 0 || tables.offset[entry] == 0)
        return 0;
    return diskimage_g64_read_record(fd, tables.offset[entry], buffer, length);
}

int diskimage_g64_write_track(diskimage_t *image, unsigned int track, int length,
                              const BYTE *zones, BYTE *buffer)
{
    FILE *fd = image->media->fd;
    if (fd == NULL) {
        log_error(diskimage_gcr_log, "Attempt to write without disk image.");
        return -1;
    }
    if (image->read_only) {
        log_error(diskimage_gcr_log, "Attempt to write to read-only disk image.");
        return -1;
    }
    if (track == 0) {
        log_error(diskimage_gcr_log, "Track %u out of bounds.  Cannot write GCR track.", track);
        return -1;
    }
    /* A length the reader refuses would make the whole image unreadable. */
    if (length < G64_MIN_TRACK_LENGTH || length > G64_TRACK_FIELD) {
        log_error(diskimage_gcr_log, "Track field length %i is not supported.", length);
        return -1;
    }

    g64_tables_t tables;
    if (diskimage_g64_read_tables(fd, &tables) < 0) {
        log_error(diskimage_gcr_log, "Could not read GCR disk image header.");
        return -1;
    }
    int entry = diskimage_g64_entry(&tables, track);
    if (entry < 0) {
        log_error(diskimage_gcr_log, "Could not extend GCR disk image.");
        return -1;
    }

    /* Every refusal comes before the first byte is written, so the track's
       bytes and its speed entry never disagree. */
    int zone = -1; /* the speed entry to write; -1 keeps it */
    if (zones != NULL) {
        for (int i = 1; i < length; i++) {
            if (zones[i] != zones[0]) {
                log_error(diskimage_gcr_log, "Saving different speed zones is not supported yet.");
                return -1;
            }
        }
        if (tables.speed[entry] > 3) {
            log_error(diskimage_gcr_log, "Adding new speed zones is not supported yet.");
            return -1;
        }
        zone = zones[0];
    }

    DWORD offset = tables.offset[entry];
    int appended = offset == 0;
    if (appended) {
        long end;
        if (fseek(fd, 0, SEEK_END) != 0 || (end = ftell(fd)) < 0
            || end > (long)0xFFFFFFFFUL - (2 + G64_TRACK_FIELD)) {
            log_error(diskimage_gcr_log, "Could not extend GCR disk image.");
            return -1;
        }
        offset = (DWORD)end;
        if (zone < 0)
            zone = (int)diskimage_speed_zone_1541(track - 1);
    }

    BYTE len[2] = {(BYTE)length, (BYTE)(length >> 8)};
    memset(buffer + length, 0, (size_t)(G64_TRACK_FIELD - length));
    int failed = diskimage_g64_write_at(fd, (long)offset, len, sizeof len) < 0
                 || fwrite(buffer, 1, G64_TRACK_FIELD, fd) != G64_TRACK_FIELD;

    /* An appended track is entered after its record is complete, so a
       failure never leaves an entry pointing at a partial record. */
    BYTE entry_bytes[4];
    if (!failed && appended) {
        diskimage_g64_put_dword(entry_bytes, offset);
        failed = diskimage_g64_write_at(fd, G64_HEADER_BYTES + 4L * entry, entry_bytes, 4) < 0;
    }
    if (!failed && zone >= 0) {
        diskimage_g64_put_dword(entry_bytes, (DWORD)zone);
        failed = diskimage_g64_write_at(fd, diskimage_g64_speed_offset(&tables, entry),
                                        entry_bytes, 4) < 0;
    }
    if (failed || fflush(fd) != 0) {
        log_error(diskimage_gcr_log, "Could not write GCR disk image.");
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Sectors through the codec
 * ------------------------------------------------------------------------ */

/* A track ring for sector access. */
typedef struct g64_ring_s {
    BYTE row[GCR_MAX_TRACK_BYTES]; /* the track as read from the file */
    BYTE *data;                    /* the ring: row, or a row of the raw disk */
    int length;                    /* its used length */
    const BYTE *zones;             /* the raw disk's zones of the track, or NULL */
} g64_ring_t;

/* The ring of a track of the image: the drive's raw disk when one holds
   the image (its zones too), else the track read from the file. 0 or -1
   (logged). */
static int diskimage_g64_track_ring(const diskimage_t *image, unsigned int track, int writing,
                                    g64_ring_t *ring)
{
    if (track == 0 || track > (unsigned int)image->tracks) {
        if (writing)
            log_error(diskimage_gcr_log, "Track %u out of bounds.  Cannot write GCR sector", track);
        else
            log_error(diskimage_gcr_log, "Track %u out of bounds.  Cannot read GCR track.", track);
        return -1;
    }
    if (image->gcr != NULL) {
        ring->data = image->gcr->data[track - 1];
        ring->length = image->gcr->track_size[track - 1];
        if (ring->length > GCR_MAX_TRACK_BYTES)
            ring->length = GCR_MAX_TRACK_BYTES;
        ring->zones = image->gcr->speed_zone[track - 1];
        return 0;
    }
    ring->data = ring->row;
    ring->zones = NULL;
    if (diskimage_g64_read_track(image, track, ring->row, &ring->length) < 0) {
        log_error(diskimage_gcr_log, "Cannot read track %u from GCR image.", track);
        return -1;
    }
    return 0;
}

int diskimage_g64_read_sector(const diskimage_t *image, BYTE *buf, unsigned int track,
                              unsigned int sector)
{
    g64_ring_t ring;
    if (diskimage_g64_track_ring(image, track, 0, &ring) < 0)
        return -1;
    if (gcr_read_sector(ring.data, ring.length, buf, (int)track, (int)sector) < 0) {
        log_error(diskimage_gcr_log, "Cannot find track: %u sector: %u within GCR image.", track,
                  sector);
        return -1;
    }
    return 0;
}

int diskimage_g64_write_sector(diskimage_t *image, const BYTE *buf, unsigned int track,
                               unsigned int sector)
{
    g64_ring_t ring;
    if (diskimage_g64_track_ring(image, track, 1, &ring) < 0)
        return -1;
    if (gcr_write_sector(ring.data, ring.length, buf, (int)track, (int)sector) < 0) {
        log_error(diskimage_gcr_log, "Could not find track %u sector %u in disk image", track,
                  sector);
        return -1;
    }
    if (diskimage_g64_write_track(image, track, ring.length, ring.zones, ring.data) < 0) {
        log_error(diskimage_gcr_log, "Failed writing track %u to disk image.", track);
        return -1;
    }
    return 0;
}
