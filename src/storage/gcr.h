/* gcr.h - the 1541 group-code recording: nibble codes, sector images and
 * sector search on a circular track, and the raw disk of a drive. See
 * gcr.cpp. */
#ifndef ZEMU_STORAGE_GCR_H
#define ZEMU_STORAGE_GCR_H

#include "framework/types.h"

#define GCR_NUM_TRACKS 70         /* rows of a raw disk: 35 tracks per side of a 1571 */
#define GCR_MAX_TRACK_BYTES 7928  /* bytes of a row; only track_size of them are on the disk */
#define GCR_SECTOR_BYTES 360      /* one sector's syncs, header, gaps and data block */
#define GCR_BLOCK_BYTES 260       /* a data block: id, 256 bytes, checksum, two zeros */
#define GCR_BLOCK_ID_HEADER 0x08
#define GCR_BLOCK_ID_DATA 0x07

/* The raw disk a hardware-level drive rotates under its head. One block:
   the drive keeps a pointer into a row while a disk is attached, so rows
   are contiguous and never move. Row i is track i+1; the second side of a
   1571 follows the first 35 tracks. */
typedef struct gcr_s {
    BYTE data[GCR_NUM_TRACKS][GCR_MAX_TRACK_BYTES];       /* the GCR bytes of each track */
    BYTE speed_zone[GCR_NUM_TRACKS][GCR_MAX_TRACK_BYTES]; /* speed zone 0-3 of each byte */
    int track_size[GCR_NUM_TRACKS];                       /* used length of each row in bytes */
} gcr_t;

/* Eight nibbles, high nibble first, as eight 5-bit codes packed most
   significant bit first; the decoder turns the 16 non-codes into 0. */
void gcr_encode_4_to_5(const BYTE *source, BYTE *dest);
void gcr_decode_5_to_4(const BYTE *source, BYTE *dest);

/* Writes the 360-byte image of a sector at `out`. `block` is the 260-byte
   data block (id, data, checksum, 0, 0) prepared by the caller. `error`
   damages the header as a drive would see it: 20 a wrong block id, 27 an
   inverted checksum, 29 an inverted first ID byte (the checksum computed
   with it); any other value writes a sound header. */
void gcr_encode_sector(const BYTE *block, BYTE *out, int track, int sector, BYTE id1, BYTE id2,
                       int error);

/* Searches on the ring of the first `length` bytes of `data`. Positions are
   byte offsets into `data`; -1 means not found. */

/* The position just behind the header of track/sector. */
int gcr_find_sector_header(int track, int sector, const BYTE *data, int length);

/* The first data byte behind the sync that follows `position` (the sync
   must begin within 500 bytes). */
int gcr_find_sector_data(int position, const BYTE *data, int length);

/* Decodes the 325 GCR bytes from `position` into a 260-byte block. */
void gcr_decode_sector_data(BYTE *out, int position, const BYTE *data, int length);

/* The 256 bytes of track/sector; 0, or -1 when the sector is not found or
   its data block id is not 0x07. The checksum is not compared. */
int gcr_read_sector(const BYTE *data, int length, BYTE *out, int track, int sector);

/* Replaces the data block of track/sector by the 256 bytes; syncs, header
   and gaps stay. 0, or -1 when the sector or its data sync is not found. */
int gcr_write_sector(BYTE *data, int length, const BYTE *in, int track, int sector);

/* A new zeroed raw disk; gcr_destroy_image frees it (NULL is allowed). */
gcr_t *gcr_create_image(void);
void gcr_destroy_image(gcr_t *gcr);

#endif
