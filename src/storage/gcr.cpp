/* gcr.cpp - the 1541's group-code recording. A 1541 writes each nibble as a
 * 5-bit code with no more than two zero bits in a row, so that the read
 * electronics never lose the clock and ten one bits in a row (a sync mark)
 * never occur inside data. A sector on the track is a sync, an 8-byte
 * header block (id $08, checksum, sector, track, the two ID bytes, $0F
 * $0F), a gap of $55, another sync and the 260-byte data block (id $07,
 * 256 bytes, XOR checksum, two zeros), then a tail gap.
 *
 * The disk-image layer builds and reads such tracks for G64 files, the
 * drive side converts sector images to raw disks and back. A track is a
 * ring of bytes: every scan that passes its end goes on at its start. The
 * rings are byte-aligned here; the drive's rotation keeps them that way. */
#include "storage/gcr.h"

#include <cstring>

#include "framework/lib.h"

/* ------------------------------------------------------------------------
 * Code tables
 * ------------------------------------------------------------------------ */

static constexpr BYTE gcr_code[16] = {
    0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
    0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15,
};

struct gcr_decode_table_s {
    BYTE nibble[32];
};

/* The inverse of gcr_code; the 16 values that are no code decode to 0. */
static constexpr gcr_decode_table_s gcr_make_decode_table(void)
{
    gcr_decode_table_s t = {};
    for (int n = 0; n < 16; n++)
        t.nibble[gcr_code[n]] = (BYTE)n;
    return t;
}

static constexpr gcr_decode_table_s gcr_decode = gcr_make_decode_table();

/* ------------------------------------------------------------------------
 * Nibble groups
 * ------------------------------------------------------------------------ */

void gcr_encode_4_to_5(const BYTE *source, BYTE *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++)
        bits = (bits << 10) | ((uint64_t)gcr_code[source[i] >> 4] << 5) | gcr_code[source[i] & 15];
    for (int i = 4; i >= 0; i--) {
        dest[i] = (BYTE)bits;
        bits >>= 8;
    }
}

void gcr_decode_5_to_4(const BYTE *source, BYTE *dest)
{
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++)
        bits = (bits << 8) | source[i];
    for (int i = 3; i >= 0; i--) {
        dest[i] = (BYTE)((gcr_decode.nibble[(bits >> 5) & 31] << 4) | gcr_decode.nibble[bits & 31]);
        bits >>= 10;
    }
}

/* ------------------------------------------------------------------------
 * Sector images
 * ------------------------------------------------------------------------ */

void gcr_encode_sector(const BYTE *block, BYTE *out, int track, int sector, BYTE id1, BYTE id2,
                       int error)
{
    /* A drive that formatted with another ID (error 29) wrote that ID and
       a checksum that agrees with it; only the ID comparison fails. */
    BYTE hid1 = error == 29 ? (BYTE)~id1 : id1;
    BYTE header[8];
    header[0] = error == 20 ? (BYTE)0xFF : (BYTE)GCR_BLOCK_ID_HEADER;
    header[1] = (BYTE)(track ^ sector ^ id2 ^ hid1);
    if (error == 27)
        header[1] = (BYTE)~header[1];
    header[2] = (BYTE)sector;
    header[3] = (BYTE)track;
    header[4] = id2;
    header[5] = hid1;
    header[6] = 0x0F;
    header[7] = 0x0F;

    BYTE *p = out;
    memset(p, 0xFF, 5); /* header sync */
    p += 5;
    gcr_encode_4_to_5(header, p);
    gcr_encode_4_to_5(header + 4, p + 5);
    p += 10;
    memset(p, 0x55, 9); /* header gap */
    p += 9;
    memset(p, 0xFF, 5); /* data sync */
    p += 5;
    for (int i = 0; i < GCR_BLOCK_BYTES; i += 4, p += 5)
        gcr_encode_4_to_5(block + i, p);
    memset(p, 0x55, 6); /* tail gap */
}

/* ------------------------------------------------------------------------
 * Searches on a track ring
 * ------------------------------------------------------------------------ */

int gcr_find_sector_header(int track, int sector, const BYTE *data, int length)
{
    if (length <= 0)
        return -1;

    int pos = 0;
    int syncs = 0;   /* sync bytes skipped in the whole search */
    int wrapped = 0; /* the scan has passed the end of the ring */
    for (;;) {
        while (data[pos] != 0xFF)
            if (++pos >= length)
                return -1;
        /* One count for every sync of the search: a track that is nothing
           but sync ends the search after one turn. */
        while (data[pos] == 0xFF) {
            if (++pos == length) {
                pos = 0;
                wrapped = 1;
            }
            if (++syncs >= length)
                return -1;
        }

        BYTE gcr[5], header[4];
        for (int i = 0; i < 5; i++) {
            gcr[i] = data[pos];
            if (++pos == length) {
                pos = 0;
                wrapped = 1;
            }
        }
        gcr_decode_5_to_4(gcr, header);
        if (header[0] == GCR_BLOCK_ID_HEADER && header[2] == sector && header[3] == track)
            return pos;
        if (wrapped)
            return -1;
    }
}

int gcr_find_sector_data(int position, const BYTE *data, int length)
{
    if (length <= 0 || position < 0 || position >= length)
        return -1;

    /* A 1541 gives up on the data block after about 500 bytes without a
       sync behind the header. */
    int pos = position;
    int count = 0;
    while (data[pos] != 0xFF) {
        if (++pos == length)
            pos = 0;
        if (++count >= 500)
            return -1;
    }
    count = 0;
    while (data[pos] == 0xFF) {
        if (++pos == length)
            pos = 0;
        if (++count >= length)
            return -1; /* nothing but sync from here on */
    }
    return pos;
}

void gcr_decode_sector_data(BYTE *out, int position, const BYTE *data, int length)
{
    if (length <= 0 || position < 0 || position >= length) {
        memset(out, 0, GCR_BLOCK_BYTES);
        return;
    }
    int pos = position;
    for (int i = 0; i < GCR_BLOCK_BYTES; i += 4) {
        BYTE gcr[5];
        for (int j = 0; j < 5; j++) {
            gcr[j] = data[pos];
            if (++pos >= length)
                pos = 0;
        }
        gcr_decode_5_to_4(gcr, out + i);
    }
}

/* The position of the first GCR byte of the data block of track/sector. */
static int gcr_find_sector(const BYTE *data, int length, int track, int sector)
{
    int pos = gcr_find_sector_header(track, sector, data, length);
    if (pos < 0)
        return -1;
    return gcr_find_sector_data(pos, data, length);
}

int gcr_read_sector(const BYTE *data, int length, BYTE *out, int track, int sector)
{
    int pos = gcr_find_sector(data, length, track, sector);
    if (pos < 0)
        return -1;

    BYTE block[GCR_BLOCK_BYTES];
    gcr_decode_sector_data(block, pos, data, length);
    if (block[0] != GCR_BLOCK_ID_DATA)
        return -1;
    memcpy(out, block + 1, 256);
    return 0;
}

int gcr_write_sector(BYTE *data, int length, const BYTE *in, int track, int sector)
{
    int pos = gcr_find_sector(data, length, track, sector);
    if (pos < 0)
        return -1;

    BYTE block[GCR_BLOCK_BYTES];
    BYTE checksum = 0;
    block[0] = GCR_BLOCK_ID_DATA;
    for (int i = 0; i < 256; i++) {
        block[i + 1] = in[i];
        checksum ^= in[i];
    }
    block[257] = checksum;
    block[258] = 0;
    block[259] = 0;

    BYTE gcr[GCR_BLOCK_BYTES / 4 * 5];
    for (int i = 0; i < GCR_BLOCK_BYTES / 4; i++)
        gcr_encode_4_to_5(block + i * 4, gcr + i * 5);
    for (size_t i = 0; i < sizeof gcr; i++) {
        data[pos] = gcr[i];
        if (++pos >= length)
            pos = 0;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Raw disks
 * ------------------------------------------------------------------------ */

gcr_t *gcr_create_image(void)
{
    return (gcr_t *)lib_calloc(1, sizeof(gcr_t));
}

void gcr_destroy_image(gcr_t *gcr)
{
    lib_free(gcr);
}
