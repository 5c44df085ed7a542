/* Tests of the GCR codec: nibble groups, sector images with their header
 * damages, and the sector searches on track rings (wrap at the end, the
 * data-sync window, tracks without sync or of nothing but sync). */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "storage/gcr.h"
#include "storage/diskimage_fixture.h"

namespace
{

/* The 260-byte data block of 256 bytes, as a drive writes it. */
bytes_t data_block(const bytes_t &data)
{
    bytes_t block(GCR_BLOCK_BYTES, 0);
    block[0] = GCR_BLOCK_ID_DATA;
    BYTE sum = 0;
    for (int i = 0; i < 256; i++) {
        block[1 + i] = data[i];
        sum ^= data[i];
    }
    block[257] = sum;
    return block;
}

/* The decoded 8-byte header of a sector image. */
bytes_t header_of(const BYTE *image)
{
    bytes_t h(8);
    gcr_decode_5_to_4(image + 5, h.data());
    gcr_decode_5_to_4(image + 10, h.data() + 4);
    return h;
}

/* A track ring with the sectors' images at 360-byte steps, $55 between
   them; `rotate` moves everything that many bytes to the left around the
   ring. */
bytes_t make_track(int track, int sectors, int length, int rotate, unsigned int seed = 1)
{
    bytes_t ring(length, 0x55);
    for (int s = 0; s < sectors; s++) {
        bytes_t block = data_block(noise(256, seed + s));
        gcr_encode_sector(block.data(), ring.data() + s * GCR_SECTOR_BYTES, track, s, 0x41, 0x42, 0);
    }
    bytes_t out(length);
    for (int i = 0; i < length; i++)
        out[i] = ring[(i + rotate) % length];
    return out;
}

TEST(GcrTest, NibbleGroupsEncodeAndDecode)
{
    struct {
        BYTE in[4];
        BYTE out[5];
    } cases[] = {
        {{0x08, 0x00, 0x01, 0x02}, {0x52, 0x54, 0xA5, 0x2D, 0x52}},
        {{0x00, 0x00, 0x00, 0x00}, {0x52, 0x94, 0xA5, 0x29, 0x4A}},
        {{0xFF, 0xFF, 0xFF, 0xFF}, {0xAD, 0x6B, 0x5A, 0xD6, 0xB5}},
    };
    for (auto &c : cases) {
        BYTE gcr[5], back[4];
        gcr_encode_4_to_5(c.in, gcr);
        EXPECT_EQ(bytes_t(gcr, gcr + 5), bytes_t(c.out, c.out + 5));
        gcr_decode_5_to_4(gcr, back);
        EXPECT_EQ(bytes_t(back, back + 4), bytes_t(c.in, c.in + 4));
    }

    /* Every byte value survives the round trip in every position. */
    for (int v = 0; v < 256; v++) {
        BYTE in[4] = {(BYTE)v, (BYTE)(255 - v), (BYTE)(v * 7), (BYTE)(v ^ 0x5A)};
        BYTE gcr[5], back[4];
        gcr_encode_4_to_5(in, gcr);
        gcr_decode_5_to_4(gcr, back);
        ASSERT_EQ(memcmp(in, back, 4), 0) << v;
    }

    /* Five bytes of $FF are eight codes $1F, which are no codes: nibble 0. */
    BYTE sync[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, nib[4];
    gcr_decode_5_to_4(sync, nib);
    EXPECT_EQ(bytes_t(nib, nib + 4), bytes_t(4, 0));
}

TEST(GcrTest, SectorImageLayoutAndHeaderDamage)
{
    bytes_t block = data_block(noise(256, 7));
    BYTE image[GCR_SECTOR_BYTES];
    gcr_encode_sector(block.data(), image, 18, 3, 0x41, 0x42, 0);

    EXPECT_EQ(bytes_t(image, image + 5), bytes_t(5, 0xFF));
    EXPECT_EQ(header_of(image), (bytes_t{0x08, 18 ^ 3 ^ 0x41 ^ 0x42, 3, 18, 0x42, 0x41, 0x0F, 0x0F}));
    EXPECT_EQ(bytes_t(image + 15, image + 24), bytes_t(9, 0x55));
    EXPECT_EQ(bytes_t(image + 24, image + 29), bytes_t(5, 0xFF));
    bytes_t decoded(GCR_BLOCK_BYTES);
    gcr_decode_sector_data(decoded.data(), 29, image, GCR_SECTOR_BYTES);
    EXPECT_EQ(decoded, block);
    EXPECT_EQ(bytes_t(image + 354, image + 360), bytes_t(6, 0x55));

    gcr_encode_sector(block.data(), image, 18, 3, 0x41, 0x42, 20);
    EXPECT_EQ(header_of(image)[0], 0xFF);
    gcr_encode_sector(block.data(), image, 18, 3, 0x41, 0x42, 27);
    EXPECT_EQ(header_of(image)[1], (BYTE) ~(18 ^ 3 ^ 0x41 ^ 0x42));
    gcr_encode_sector(block.data(), image, 18, 3, 0x41, 0x42, 29);
    bytes_t h = header_of(image);
    EXPECT_EQ(h[5], (BYTE) ~0x41);
    EXPECT_EQ(h[1], (BYTE)(h[2] ^ h[3] ^ h[4] ^ h[5])); /* consistent with the inverted ID */
}

TEST(GcrTest, SectorsRoundTripAndRewrite)
{
    bytes_t track = make_track(1, 21, 7692, 0);
    for (int s = 0; s < 21; s++) {
        BYTE out[256];
        ASSERT_EQ(gcr_read_sector(track.data(), 7692, out, 1, s), 0) << s;
        EXPECT_EQ(bytes_t(out, out + 256), noise(256, 1 + s)) << s;
    }
    BYTE out[256];
    EXPECT_EQ(gcr_read_sector(track.data(), 7692, out, 1, 21), -1);
    EXPECT_EQ(gcr_read_sector(track.data(), 7692, out, 2, 0), -1);

    /* Rewriting replaces the 325 data-block bytes only. */
    bytes_t before = track;
    bytes_t fresh = noise(256, 99);
    ASSERT_EQ(gcr_write_sector(track.data(), 7692, fresh.data(), 1, 5), 0);
    ASSERT_EQ(gcr_read_sector(track.data(), 7692, out, 1, 5), 0);
    EXPECT_EQ(bytes_t(out, out + 256), fresh);
    int changed = 0;
    for (int i = 0; i < 7692; i++)
        changed += track[i] != before[i] && (i < 5 * 360 + 29 || i >= 5 * 360 + 29 + 325);
    EXPECT_EQ(changed, 0);

    /* A data block with another id is no sector. */
    bytes_t block = data_block(fresh);
    block[0] = 0xFF;
    gcr_encode_sector(block.data(), track.data(), 1, 0, 0x41, 0x42, 0);
    EXPECT_EQ(gcr_read_sector(track.data(), 7692, out, 1, 0), -1);
    EXPECT_EQ(gcr_find_sector_header(1, 0, track.data(), 7692), 10);
}

TEST(GcrTest, SearchesWrapAroundTheRing)
{
    /* Sector 0's header straddles the end: its sync starts 8 bytes before
       the end, so three header bytes are at the end and seven at the
       start (the search stands behind the first five, at 2), and its data
       block lies at the start of the ring. */
    const int length = 6250;
    bytes_t track = make_track(20, 17, length, 8);
    BYTE out[256];
    EXPECT_EQ(gcr_find_sector_header(20, 0, track.data(), length), 2);
    ASSERT_EQ(gcr_read_sector(track.data(), length, out, 20, 0), 0);
    EXPECT_EQ(bytes_t(out, out + 256), noise(256, 1));
    ASSERT_EQ(gcr_read_sector(track.data(), length, out, 20, 16), 0);

    /* A sector that is not there: the scan passes the end inside sector
       0's header and stops. */
    EXPECT_EQ(gcr_find_sector_header(20, 17, track.data(), length), -1);

    /* The data block wraps as well: written and read back across the end. */
    bytes_t wrapped = make_track(20, 1, 400, 100);
    bytes_t fresh = noise(256, 5);
    ASSERT_EQ(gcr_write_sector(wrapped.data(), 400, fresh.data(), 20, 0), 0);
    ASSERT_EQ(gcr_read_sector(wrapped.data(), 400, out, 20, 0), 0);
    EXPECT_EQ(bytes_t(out, out + 256), fresh);
}

TEST(GcrTest, TracksWithoutSyncOrOfOnlySync)
{
    bytes_t none(7000, 0x55);
    bytes_t all(7000, 0xFF);
    for (int s = 0; s < 21; s++) {
        EXPECT_EQ(gcr_find_sector_header(1, s, none.data(), 7000), -1);
        EXPECT_EQ(gcr_find_sector_header(1, s, all.data(), 7000), -1);
    }
    EXPECT_EQ(gcr_find_sector_data(0, all.data(), 7000), -1);
    EXPECT_EQ(gcr_find_sector_header(1, 0, none.data(), 0), -1);
}

TEST(GcrTest, DataSyncMustBeginWithin500Bytes)
{
    bytes_t fresh = noise(256, 3);
    bytes_t block = data_block(fresh);
    for (int gap : {499, 500}) {
        /* Header sync and header, then $55 up to `gap` bytes behind the
           header's first group (where the search stands), data sync,
           block. */
        BYTE image[GCR_SECTOR_BYTES];
        gcr_encode_sector(block.data(), image, 1, 0, 0x41, 0x42, 0);
        bytes_t ring(image, image + 15);
        ring.insert(ring.end(), gap - 5, 0x55);
        ring.insert(ring.end(), image + 24, image + GCR_SECTOR_BYTES);
        ring.insert(ring.end(), 200, 0x55);
        int length = (int)ring.size();

        int pos = gcr_find_sector_header(1, 0, ring.data(), length);
        ASSERT_EQ(pos, 10);
        BYTE out[256];
        if (gap == 499) {
            EXPECT_EQ(gcr_find_sector_data(pos, ring.data(), length), 10 + 499 + 5);
            ASSERT_EQ(gcr_read_sector(ring.data(), length, out, 1, 0), 0);
            EXPECT_EQ(bytes_t(out, out + 256), fresh);
        } else {
            EXPECT_EQ(gcr_find_sector_data(pos, ring.data(), length), -1);
            EXPECT_EQ(gcr_read_sector(ring.data(), length, out, 1, 0), -1);
            EXPECT_EQ(gcr_write_sector(ring.data(), length, fresh.data(), 1, 0), -1);
        }
    }
}

TEST(GcrTest, RawDiskIsOneZeroedBlock)
{
    gcr_t *gcr = gcr_create_image();
    ASSERT_NE(gcr, nullptr);
    EXPECT_EQ(sizeof gcr->data, (size_t)70 * 7928);
    EXPECT_EQ(sizeof gcr->speed_zone, (size_t)70 * 7928);
    EXPECT_EQ(gcr->data[1] - gcr->data[0], 7928);
    for (int t = 0; t < GCR_NUM_TRACKS; t++)
        EXPECT_EQ(gcr->track_size[t], 0);
    EXPECT_EQ(gcr->data[69][7927], 0);
    gcr_destroy_image(gcr);
}

} // namespace
