/* vdrivebam.cpp - the block availability map (BAM) of the virtual drive's
 * disk. The drive keeps up to five BAM blocks in memory, in this order:
 *
 *   1541, 2040  18/0
 *   1571        18/0, 53/0
 *   1581        40/0 (header), 40/1, 40/2
 *   8050        39/0 (header), 38/0, 38/3
 *   8250        39/0 (header), 38/0, 38/3, 38/6, 38/9
 *
 * Each track has an entry: a count of free blocks and a bitmap, one bit per
 * sector (sector s is bit s mod 8 of byte s / 8), a set bit meaning free.
 * Where the entries stand:
 *
 *   1541, 2040  tracks 1-35 at 4t of 18/0 (count and 3 bytes); 1541 tracks
 *               36-42 at $C0 + 4(t - 36)
 *   1571        tracks 36-70: the count at $DD + (t - 36) of 18/0, the
 *               bitmap at 3(t - 36) of 53/0
 *   1581        tracks 1-40 at 16 + 6(t - 1) of 40/1, 41-80 the same in
 *               40/2 (count and 5 bytes)
 *   8050, 8250  in the BAM block whose bytes 4 and 5 (first track, track
 *               limit) enclose t, at 6 + 5(t - first) (count and 4 bytes)
 *
 * The 8050 family's ranges come from the disk itself, so they are checked:
 * a track no block encloses, or whose entry would lie outside its block,
 * has no free block and is never written.
 *
 * Files are allocated near the directory track, the lowest free sector of
 * a track first, without interleave. */
#include "storage/vdrivebam.h"

#include <cstring>

#include "framework/log.h"
#include "storage/attach.h"

/* ------------------------------------------------------------------------
 * The formats' blocks and tracks
 * ------------------------------------------------------------------------ */

typedef struct vdrive_bam_block_s {
    BYTE track, sector;
} vdrive_bam_block_t;

/* The BAM blocks of a format in buffer order, and their count. */
static unsigned int vdrive_bam_blocks(vdrive_format_t format, const vdrive_bam_block_t **blocks)
{
    static const vdrive_bam_block_t b1541[] = {{18, 0}};
    static const vdrive_bam_block_t b1571[] = {{18, 0}, {53, 0}};
    static const vdrive_bam_block_t b1581[] = {{40, 0}, {40, 1}, {40, 2}};
    static const vdrive_bam_block_t b8050[] = {{39, 0}, {38, 0}, {38, 3}};
    static const vdrive_bam_block_t b8250[] = {{39, 0}, {38, 0}, {38, 3}, {38, 6}, {38, 9}};

    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_2040:
        *blocks = b1541;
        return 1;
    case VDRIVE_FORMAT_1571:
        *blocks = b1571;
        return 2;
    case VDRIVE_FORMAT_1581:
        *blocks = b1581;
        return 3;
    case VDRIVE_FORMAT_8050:
        *blocks = b8050;
        return 3;
    case VDRIVE_FORMAT_8250:
        *blocks = b8250;
        return 5;
    }
    *blocks = NULL;
    return 0;
}

unsigned int vdrive_bam_track_sectors(vdrive_format_t format, unsigned int track)
{
    if (track == 0)
        return 0;
    switch (format) {
    case VDRIVE_FORMAT_1541:
        return track <= 42 ? diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, track) : 0;
    case VDRIVE_FORMAT_2040:
        return track <= 35 ? diskimage_sectors_per_track(DISKIMAGE_TYPE_D67, track) : 0;
    case VDRIVE_FORMAT_1571:
        return track <= 70 ? diskimage_sectors_per_track(DISKIMAGE_TYPE_D71, track) : 0;
    case VDRIVE_FORMAT_1581:
        return track <= 80 ? 40 : 0;
    case VDRIVE_FORMAT_8050:
        return track <= 77 ? diskimage_sectors_per_track(DISKIMAGE_TYPE_D80, track) : 0;
    case VDRIVE_FORMAT_8250:
        if (track > 154)
            return 0;
        return diskimage_sectors_per_track(DISKIMAGE_TYPE_D82, track > 77 ? track - 77 : track);
    }
    return 0;
}

int vdrive_bam_valid_block(const vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    return track >= 1 && track <= vdrive->num_tracks
           && sector < vdrive_bam_track_sectors(vdrive->format, track);
}

/* The entry of a track: its free count and its bitmap, both inside the BAM
   buffer. 0, or -1 when the track has none. */
static int vdrive_bam_entry(vdrive_format_t format, BYTE *bam, unsigned int track, BYTE **count,
                            BYTE **bitmap)
{
    if (vdrive_bam_track_sectors(format, track) == 0)
        return -1;

    switch (format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_2040:
        *count = track <= 35 ? bam + 4 * track : bam + 0xC0 + 4 * (track - 36);
        *bitmap = *count + 1;
        return 0;
    case VDRIVE_FORMAT_1571:
        if (track <= 35) {
            *count = bam + 4 * track;
            *bitmap = *count + 1;
        } else {
            *count = bam + 0xDD + (track - 36);
            *bitmap = bam + 256 + 3 * (track - 36);
        }
        return 0;
    case VDRIVE_FORMAT_1581:
        *count = bam + (track <= 40 ? 256 + 16 + 6 * (track - 1) : 512 + 16 + 6 * (track - 41));
        *bitmap = *count + 1;
        return 0;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250: {
        unsigned int last_block = format == VDRIVE_FORMAT_8050 ? 2 : 4;
        for (unsigned int b = 1; b <= last_block; b++) {
            BYTE *block = bam + 256 * b;
            unsigned int first = block[4], limit = block[5];
            if (track < first || track >= limit)
                continue;
            unsigned int offset = 6 + 5 * (track - first);
            if (offset + 5 > 256)
                return -1;
            *count = block + offset;
            *bitmap = *count + 1;
            return 0;
        }
        return -1;
    }
    }
    return -1;
}

static int vdrive_bam_entry_const(vdrive_format_t format, const BYTE *bam, unsigned int track,
                                  const BYTE **count, const BYTE **bitmap)
{
    BYTE *c, *m;
    if (vdrive_bam_entry(format, (BYTE *)bam, track, &c, &m) < 0)
        return -1;
    *count = c;
    *bitmap = m;
    return 0;
}

/* 1 when the block is marked free; 0 when used or not in the map. */
static int vdrive_bam_is_free(vdrive_format_t format, const BYTE *bam, unsigned int track,
                              unsigned int sector)
{
    const BYTE *count, *bitmap;
    if (sector >= vdrive_bam_track_sectors(format, track)
        || vdrive_bam_entry_const(format, bam, track, &count, &bitmap) < 0)
        return 0;
    return (bitmap[sector >> 3] >> (sector & 7)) & 1;
}

/* ------------------------------------------------------------------------
 * Allocating and freeing
 * ------------------------------------------------------------------------ */

int vdrive_bam_allocate_sector(vdrive_format_t format, BYTE *bam, unsigned int track,
                               unsigned int sector)
{
    BYTE *count, *bitmap;
    if (!vdrive_bam_is_free(format, bam, track, sector))
        return 0;
    vdrive_bam_entry(format, bam, track, &count, &bitmap);
    bitmap[sector >> 3] &= (BYTE)~(1 << (sector & 7));
    (*count)--;
    return 1;
}

int vdrive_bam_free_sector(vdrive_format_t format, BYTE *bam, unsigned int track,
                           unsigned int sector)
{
    BYTE *count, *bitmap;
    if (sector >= vdrive_bam_track_sectors(format, track)
        || vdrive_bam_entry(format, bam, track, &count, &bitmap) < 0
        || vdrive_bam_is_free(format, bam, track, sector))
        return 0;
    bitmap[sector >> 3] |= (BYTE)(1 << (sector & 7));
    (*count)++;
    return 1;
}

/* The lowest free sector of a track: 0 with *sector set, or -1. */
static int vdrive_bam_free_on_track(const vdrive_t *vdrive, const BYTE *bam, unsigned int track,
                                    unsigned int *sector)
{
    if (track < 1 || track > vdrive->num_tracks)
        return -1;
    unsigned int sectors = vdrive_bam_track_sectors(vdrive->format, track);
    for (unsigned int s = 0; s < sectors; s++) {
        if (vdrive_bam_is_free(vdrive->format, bam, track, s)) {
            *sector = s;
            return 0;
        }
    }
    return -1;
}

/* How far from the directory track a new file may start. The 8250's
   second side lies up to 115 tracks above it. */
static unsigned int vdrive_bam_first_distance(vdrive_format_t format)
{
    switch (format) {
    case VDRIVE_FORMAT_1571:
        return 52;
    case VDRIVE_FORMAT_1581:
        return 40;
    case VDRIVE_FORMAT_8050:
        return 39;
    case VDRIVE_FORMAT_8250:
        return 115;
    default:
        return 22;
    }
}

int vdrive_bam_alloc_first_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track,
                                       unsigned int *sector)
{
    unsigned int dir = vdrive->dir_track;
    unsigned int limit = vdrive_bam_first_distance(vdrive->format);
    for (unsigned int i = 1; i <= limit; i++) {
        unsigned int candidates[2] = {dir > i ? dir - i : 0, dir + i};
        for (unsigned int t : candidates) {
            unsigned int s;
            if (t != 0 && vdrive_bam_free_on_track(vdrive, bam, t, &s) == 0) {
                vdrive_bam_allocate_sector(vdrive->format, bam, t, s);
                *track = t;
                *sector = s;
                return 0;
            }
        }
    }
    return -1;
}

int vdrive_bam_find_next_free_sector(vdrive_t *vdrive, const BYTE *bam, unsigned int *track,
                                     unsigned int *sector)
{
    unsigned int dir = vdrive->dir_track;
    unsigned int last = vdrive->num_tracks;
    unsigned int start = *track;
    if (start == dir)
        return -1;

    /* Below the directory: down from the current track, then the whole
       lower half, then the upper half; above it the mirror image. */
    struct {
        unsigned int from, to;
    } runs[3];
    if (start < dir) {
        runs[0] = {start, 1};
        runs[1] = {dir - 1, 1};
        runs[2] = {dir + 1, last};
    } else {
        runs[0] = {start, last};
        runs[1] = {dir + 1, last};
        runs[2] = {dir - 1, 1};
    }
    for (auto &run : runs) {
        if (run.from == 0 || run.from > last || run.to == 0 || run.to > last)
            continue;
        int step = run.from <= run.to ? 1 : -1;
        for (unsigned int t = run.from;; t += step) {
            unsigned int s;
            if (vdrive_bam_free_on_track(vdrive, bam, t, &s) == 0) {
                *track = t;
                *sector = s;
                return 0;
            }
            if (t == run.to)
                break;
        }
    }
    return -1;
}

int vdrive_bam_alloc_next_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track,
                                      unsigned int *sector)
{
    if (vdrive_bam_find_next_free_sector(vdrive, bam, track, sector) < 0)
        return -1;
    vdrive_bam_allocate_sector(vdrive->format, bam, *track, *sector);
    return 0;
}

/* ------------------------------------------------------------------------
 * Empty BAMs
 * ------------------------------------------------------------------------ */

void vdrive_bam_clear_all(vdrive_format_t format, BYTE *bam)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
        memset(bam + 0x04, 0, 0x90 - 0x04);
        memset(bam + 0xC0, 0, 0xD4 - 0xC0);
        break;
    case VDRIVE_FORMAT_2040:
        memset(bam + 0x04, 0, 0x90 - 0x04);
        break;
    case VDRIVE_FORMAT_1571:
        memset(bam + 0x04, 0, 0x90 - 0x04);
        memset(bam + 0xDD, 0, 0x100 - 0xDD);
        memset(bam + 256, 0, 105);
        break;
    case VDRIVE_FORMAT_1581:
        memset(bam + 256 + 16, 0, 256 - 16);
        memset(bam + 512 + 16, 0, 256 - 16);
        break;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250: {
        unsigned int last_block = format == VDRIVE_FORMAT_8050 ? 2 : 4;
        for (unsigned int b = 1; b <= last_block; b++)
            memset(bam + 256 * b + 6, 0, 256 - 6);
        break;
    }
    }
}

/* Fills [from, to) with $A0, then puts the name and the ID in. */
static void vdrive_bam_header_names(BYTE *block, unsigned int from, unsigned int to,
                                    unsigned int name_at, const BYTE *name,
                                    unsigned int name_length, unsigned int id_at, const BYTE *id)
{
    memset(block + from, 0xA0, to - from);
    memcpy(block + name_at, name, name_length > 16 ? 16 : name_length);
    block[id_at] = id[0];
    block[id_at + 1] = id[1];
}

void vdrive_bam_create_empty(vdrive_t *vdrive, const BYTE *name, unsigned int name_length,
                             const BYTE *id)
{
    BYTE *bam = vdrive->bam;
    memset(bam, 0, VDRIVE_BAM_SIZE);

    switch (vdrive->format) {
    case VDRIVE_FORMAT_1541:
    case VDRIVE_FORMAT_1571:
    case VDRIVE_FORMAT_2040:
        bam[0] = (BYTE)vdrive->dir_track;
        bam[1] = (BYTE)vdrive->dir_sector;
        bam[2] = 0x41; /* "A": the DOS format */
        if (vdrive->format == VDRIVE_FORMAT_1571)
            bam[3] = 0x80; /* double-sided */
        vdrive_bam_header_names(bam, 0x90, 0xAB, 0x90, name, name_length, 0xA2, id);
        if (vdrive->format == VDRIVE_FORMAT_2040) {
            bam[2] = 0x01; /* DOS 1 */
            bam[0xA4] = 0x20;
            bam[0xA5] = 0x20;
        } else {
            bam[0xA5] = 0x32; /* "2A": DOS version and format */
            bam[0xA6] = 0x41;
        }
        break;
    case VDRIVE_FORMAT_1581: {
        bam[0] = 40;
        bam[1] = 3;
        bam[2] = 0x44; /* "D" */
        vdrive_bam_header_names(bam, 4, 29, 4, name, name_length, 22, id);
        bam[25] = 0x33; /* "3D" */
        bam[26] = 0x44;
        /* The two BAM blocks: link, version, its complement, ID, I/O byte. */
        static const BYTE links[2][2] = {{40, 2}, {0, 0xFF}};
        for (int b = 1; b <= 2; b++) {
            BYTE *block = bam + 256 * b;
            block[0] = links[b - 1][0];
            block[1] = links[b - 1][1];
            block[2] = 0x44;
            block[3] = 0xBB;
            block[4] = id[0];
            block[5] = id[1];
            block[6] = 0xC0;
        }
        break;
    }
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250: {
        bam[0] = 38;
        bam[1] = 0;
        bam[2] = 0x43; /* "C" */
        vdrive_bam_header_names(bam, 6, 33, 6, name, name_length, 24, id);
        bam[27] = 0x32; /* "2C" */
        bam[28] = 0x43;
        /* BAM blocks: link, version, first track, track limit. */
        static const BYTE b8050[2][4] = {{38, 3, 1, 51}, {39, 1, 51, 78}};
        static const BYTE b8250[4][4] = {
            {38, 3, 1, 51}, {38, 6, 51, 101}, {38, 9, 101, 151}, {39, 1, 151, 155}};
        const BYTE(*rows)[4] = vdrive->format == VDRIVE_FORMAT_8050 ? b8050 : b8250;
        unsigned int n = vdrive->format == VDRIVE_FORMAT_8050 ? 2 : 4;
        for (unsigned int b = 1; b <= n; b++) {
            BYTE *block = bam + 256 * b;
            block[0] = rows[b - 1][0];
            block[1] = rows[b - 1][1];
            block[2] = 0x43;
            block[4] = rows[b - 1][2];
            block[5] = rows[b - 1][3];
        }
        break;
    }
    }
}

/* ------------------------------------------------------------------------
 * Counting
 * ------------------------------------------------------------------------ */

int vdrive_bam_blocks_free(const vdrive_t *vdrive)
{
    int blocks = 0;
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++) {
        if (t == vdrive->dir_track || (vdrive->format == VDRIVE_FORMAT_1571 && t == 53))
            continue;
        const BYTE *count, *bitmap;
        if (vdrive_bam_entry_const(vdrive->format, vdrive->bam, t, &count, &bitmap) == 0)
            blocks += *count;
    }
    return blocks;
}

int vdrive_calc_num_blocks(vdrive_format_t format, unsigned int tracks)
{
    switch (format) {
    case VDRIVE_FORMAT_1541:
        if (tracks > 42)
            tracks = 42;
        return 17 * (int)tracks + 88;
    case VDRIVE_FORMAT_1571:
        if (tracks > 70)
            tracks = 70;
        return 17 * (int)tracks + 176;
    case VDRIVE_FORMAT_1581:
        return 3200;
    case VDRIVE_FORMAT_8050:
        return 2083;
    case VDRIVE_FORMAT_8250:
        return 4166;
    default:
        break;
    }
    log_error(vdrive_log, "Unknown disk type %i.  Cannot calculate number of blocks.",
              (int)format);
    return -1;
}

/* ------------------------------------------------------------------------
 * Reading and writing the BAM
 * ------------------------------------------------------------------------ */

int vdrive_bam_read(vdrive_t *vdrive)
{
    if (vdrive->image == NULL)
        return 74;
    const vdrive_bam_block_t *blocks;
    unsigned int n = vdrive_bam_blocks(vdrive->format, &blocks);
    for (unsigned int i = 0; i < n; i++) {
        int rc = diskimage_read_sector(vdrive->image, vdrive->bam + 256 * i, blocks[i].track,
                                       blocks[i].sector);
        if (rc != 0)
            return rc < 0 ? 74 : rc;
    }
    return 0;
}

int vdrive_bam_write(vdrive_t *vdrive)
{
    if (vdrive->image == NULL)
        return -1;
    const vdrive_bam_block_t *blocks;
    unsigned int n = vdrive_bam_blocks(vdrive->format, &blocks);
    int rc = 0;
    for (unsigned int i = 0; i < n; i++)
        if (diskimage_write_sector(vdrive->image, vdrive->bam + 256 * i, blocks[i].track,
                                   blocks[i].sector) != 0)
            rc = -1;
    return rc;
}

/* ------------------------------------------------------------------------
 * Units
 * ------------------------------------------------------------------------ */

static vdrive_t *vdrive_bam_unit(unsigned int unit)
{
    if (unit < 8 || unit > 11)
        return NULL;
    return attach_get_vdrive(unit);
}

int vdrive_get_disk_id(unsigned int unit, BYTE *id)
{
    vdrive_t *vdrive = vdrive_bam_unit(unit);
    if (vdrive == NULL)
        return -1;
    id[0] = vdrive->bam[vdrive->bam_id];
    id[1] = vdrive->bam[vdrive->bam_id + 1];
    return 0;
}

int vdrive_set_disk_id(unsigned int unit, const BYTE *id)
{
    vdrive_t *vdrive = vdrive_bam_unit(unit);
    if (vdrive == NULL)
        return -1;
    vdrive->bam[vdrive->bam_id] = id[0];
    vdrive->bam[vdrive->bam_id + 1] = id[1];
    return 0;
}

void vdrive_bam_reread(unsigned int unit)
{
    vdrive_t *vdrive = vdrive_bam_unit(unit);
    if (vdrive != NULL && vdrive->image != NULL)
        vdrive_bam_read(vdrive);
}
