/* Tests of G64 files: the layout of a new one, loading into a drive's raw
 * disk, single tracks read and written back (speed entries, appended
 * tracks, files with an odd number of entries, tracks beyond the file's
 * table), and sectors through the codec with and without a raw disk. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/gcr.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

// Builds G64 files byte by byte, or lets diskimage_create write them, then drives the disk-image
// calls on them and checks the return code, the log text and the bytes left on disk. disk_tracks
// and track_bytes supply known contents, build_g64 lays them out, and make puts the result in the
// temporary directory. Seeds link the two ends: a sector read back is compared with noise() called
// again with the seed that filled it. An image opened with gcr_ has its tracks loaded into that
// raw disk, one opened without it works from the file, and several tests use both to show which
// copy answered.
const int field = 7928;

/* One whole track of a G64 under construction. */
struct G64Track {
    // Written to the file as it stands, while bytes keeps its 7928 bytes, so a test can claim a
    // length that the data does not match.
    int length = 0;             /* 0: absent */
    bytes_t bytes;              /* 7928 bytes */
    DWORD speed = 0;            /* a zone 0-3; with zone_table filled in by the builder */
    std::vector<BYTE> zone_of;  /* per-byte zones: a zone table is written when not empty */
};

// Stores the value low byte first and overwrites in place, so the four bytes from at must already
// exist in d.
void put_dword(bytes_t &d, size_t at, DWORD v)
{
    d[at] = (BYTE)v;
    d[at + 1] = (BYTE)(v >> 8);
    d[at + 2] = (BYTE)(v >> 16);
    d[at + 3] = (BYTE)(v >> 24);
}

DWORD get_dword(const bytes_t &d, size_t at)
{
    // The top byte is widened to DWORD before the shift, because a byte of $80 or more shifted by
    // 24 as an int would run into the sign bit.
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | ((DWORD)d[at + 3] << 24);
}

/* The bytes of track `track`: $FF with every sector of the D64 map at
   360-byte steps, sector s holding noise(256, seed + s). */
bytes_t track_bytes(int track, unsigned int seed)
{
    // The $FF fill remains wherever no sector is placed, which is the tail after the last one.
    // With 21 sectors of 360 bytes the sectors end at 7560, inside the 7692 bytes used in zone 3.
    bytes_t t(field, 0xFF);
    int sectors = (int)diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, (unsigned int)track);
    for (int s = 0; s < sectors; s++) {
        bytes_t data = noise(256, seed + s);
        bytes_t block(GCR_BLOCK_BYTES, 0);
        block[0] = GCR_BLOCK_ID_DATA;
        for (int i = 0; i < 256; i++) {
            block[1 + i] = data[i];
            // Byte 257 gathers the XOR of the 256 data bytes as the block's checksum, and the
            // bytes after it stay 0.
            block[257] ^= data[i];
        }
        gcr_encode_sector(block.data(), t.data() + s * GCR_SECTOR_BYTES, track, s, 0x41, 0x42, 0);
    }
    return t;
}

unsigned int seed_of(int track)
{
    // Steps of 100 keep the seeds of different tracks apart, since sector numbers stay below 100:
    // track 18 sector 4 uses 1804 and track 19 starts at 1900.
    return (unsigned int)track * 100;
}

// Used track length by speed zone, with zone 0 the slowest and shortest. The lengths leave room
// for the sectors of their zone.
const int zone_length[4] = {6250, 6666, 7142, 7692};

/* Tracks 1 to `present` with the lengths and zones of a 1541 disk. */
std::vector<G64Track> disk_tracks(int present)
{
    // There are always 42 elements; those after present keep length 0, which build_g64 takes as
    // absent.
    std::vector<G64Track> tracks(42);
    for (int t = 1; t <= present; t++) {
        unsigned int zone = diskimage_speed_zone_1541((unsigned int)t - 1);
        tracks[t - 1].length = zone_length[zone];
        tracks[t - 1].bytes = track_bytes(t, seed_of(t));
        tracks[t - 1].speed = zone;
    }
    return tracks;
}

/* A G64 file of `entries` half-track entries holding the whole tracks. */
bytes_t build_g64(int entries, const std::vector<G64Track> &tracks)
{
    // The signature and a zero byte are followed by the entry count in one byte and the field
    // size, low byte first: 7928 is $1EF8, stored as F8 1E.
    bytes_t d = {'G', 'C', 'R', '-', '1', '5', '4', '1', 0, (BYTE)entries, field & 255, field >> 8};
    // Zeroes both tables, four bytes per entry in each, so half-tracks and absent tracks have
    // offset 0 without further work. With 84 entries the speed table starts at 348 and the first
    // record at 684.
    d.resize(12 + 8 * (size_t)entries, 0);
    // Whole track k owns entry 2 * k, hence the steps of 8 bytes; tracks that do not fit in the
    // table are dropped.
    for (size_t k = 0; k < tracks.size() && 2 * k < (size_t)entries; k++) {
        const G64Track &t = tracks[k];
        if (t.length == 0)
            continue;
        // The offset must be taken before the record is appended, while the size of d is still the
        // record's start.
        put_dword(d, 12 + 8 * k, (DWORD)d.size());
        d.push_back((BYTE)t.length);
        d.push_back((BYTE)(t.length >> 8));
        d.insert(d.end(), t.bytes.begin(), t.bytes.end());
        put_dword(d, 12 + 4 * (size_t)entries + 8 * k, t.speed);
    }
    // Zone tables go after all the track records, so this needs a second pass. It replaces the
    // speed entry just written with the table's file offset.
    for (size_t k = 0; k < tracks.size() && 2 * k < (size_t)entries; k++) {
        const G64Track &t = tracks[k];
        if (t.length == 0 || t.zone_of.empty())
            continue;
        put_dword(d, 12 + 4 * (size_t)entries + 8 * k, (DWORD)d.size());
        // Four zones share a byte, the first in the top two bits, and a last partial byte is
        // filled with zone 0. Zones 0, 1, 2, 0 give $18.
        for (int i = 0; i < (t.length + 3) / 4; i++) {
            BYTE b = 0;
            for (int j = 0; j < 4; j++)
                b |= (BYTE)((4 * i + j < t.length ? t.zone_of[4 * i + j] : 0) << (6 - 2 * j));
            d.push_back(b);
        }
    }
    return d;
}

/* Number of bytes in which two files differ outside [from, to). */
int differ_outside(const bytes_t &a, const bytes_t &b, size_t from, size_t to)
{
    // A size change gives -1, so a test expecting 0 or 1 also proves that the file neither grew
    // nor shrank.
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i] && (i < from || i >= to);
    return n;
}

class G64Test : public ::testing::Test {
  protected:
    void SetUp() override
    {
        diskimage_init();
        gcr_ = gcr_create_image();
    }
    // Runs after the test body's locals are gone, so an image that was given gcr_ is destroyed
    // before the raw disk.
    void TearDown() override { gcr_destroy_image(gcr_); }

    std::string make(const std::string &name, const bytes_t &content)
    {
        // A second call with the same name replaces the earlier file.
        std::string path = dir_.file(name);
        spit(path, content);
        return path;
    }

    TestTempDir dir_;
    gcr_t *gcr_ = nullptr;
};

TEST_F(G64Test, NewImageLayoutAndSectors)
{
    std::string path = dir_.file("new.g64");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_G64), 0);
    bytes_t d = slurp(path);
    // 12 header bytes, two tables of 84 * 4 and 42 records of 2 + 7928 bytes: 684 + 333060.
    ASSERT_EQ(d.size(), 333744u);
    // $54 is 84 entries. The offsets follow: $02AC is 684 for track 1, 0 for the half-track, and
    // $21A6 is 8614, one record of 7930 bytes later, for track 2.
    bytes_t start = {0x47, 0x43, 0x52, 0x2D, 0x31, 0x35, 0x34, 0x31, 0x00, 0x54, 0xF8, 0x1E,
                     0xAC, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA6, 0x21, 0x00, 0x00};
    EXPECT_EQ(bytes_t(d.begin(), d.begin() + 24), start);
    EXPECT_EQ(get_dword(d, 348), 3u);
    EXPECT_EQ(get_dword(d, 348 + 8 * 17), 2u); /* track 18 */
    EXPECT_EQ(get_dword(d, 348 + 8 * 41), 0u); /* track 42 */
    EXPECT_EQ(get_dword(d, 348 + 4), 0u);      /* a half-track */
    // Track 18's record starts at 684 + 17 * 7930 = 135494, and its length word $1BE6 is 7142, the
    // zone 2 length.
    EXPECT_EQ(d[135494], 0xE6);
    EXPECT_EQ(d[135495], 0x1B);

    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->type, DISKIMAGE_TYPE_G64);
    EXPECT_EQ(image->tracks, 42);
    for (unsigned int t = 1; t <= 42; t++) {
        for (unsigned int s = 0; s < diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, t); s++) {
            BYTE buf[256];
            // A filler other than 0 shows that the zeros compared below came from the read.
            memset(buf, 0xEE, sizeof buf);
            ASSERT_EQ(diskimage_read_sector(image.get(), buf, t, s), 0) << t << "/" << s;
            ASSERT_EQ(bytes_t(buf, buf + 256), bytes_t(256, 0)) << t << "/" << s;
        }
    }
    BYTE buf[256];
    // Track 1 holds sectors 0 to 20, so 21 is the first one missing.
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 1, 21), -1);
}

TEST_F(G64Test, LoadsTracksIntoTheRawDisk)
{
    std::vector<G64Track> tracks = disk_tracks(35);
    std::string path = make("70.g64", build_g64(70, tracks));
    // Marks the whole raw disk, so that rows the load leaves alone can be told from rows it fills.
    memset(gcr_, 0x11, sizeof *gcr_);

    LogCapture log;
    TestImage image(path, 0, gcr_);
    ASSERT_EQ(image.open(), 0);
    EXPECT_NE(log.text().find("GCR disk image recognised: " + path + ", 35 tracks."),
              std::string::npos) << log.text();
    EXPECT_EQ(image->tracks, 35);
    for (int i = 0; i < 35; i++) {
        ASSERT_EQ(gcr_->track_size[i], tracks[i].length) << i;
        ASSERT_EQ(memcmp(gcr_->data[i], tracks[i].bytes.data(), tracks[i].length), 0) << i;
        ASSERT_EQ(bytes_t(gcr_->speed_zone[i], gcr_->speed_zone[i] + field),
                  bytes_t(field, (BYTE)tracks[i].speed)) << i;
    }
    // Tracks 36 to 42 have no entry in a file of 70, yet their rows are filled as empty tracks and
    // do not keep the $11 marker.
    for (int i = 35; i < 42; i++) {
        EXPECT_EQ(gcr_->track_size[i], 6250) << i;
        EXPECT_EQ(bytes_t(gcr_->data[i], gcr_->data[i] + field), bytes_t(field, 0xFF)) << i;
    }
    EXPECT_EQ(gcr_->data[42][0], 0x11); /* rows the format never fills */

    /* Sectors come from the raw disk while one holds the image. */
    BYTE buf[256];
    ASSERT_EQ(diskimage_read_sector(image.get(), buf, 18, 4), 0);
    EXPECT_EQ(bytes_t(buf, buf + 256), noise(256, seed_of(18) + 4));
    // Sector 1 occupies bytes 360 to 719 of the row. It is still intact in the file, so the
    // failing read proves that the raw disk is the source.
    memset(gcr_->data[17] + 360, 0x55, 360); /* sector 1 wiped in the raw disk only */
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 18, 1), -1);
    EXPECT_NE(log.text().find("Cannot find track: 18 sector: 1 within GCR image."), std::string::npos);
}

TEST_F(G64Test, TrackLengthsOutsideTheFormatRefuseTheImage)
{
    // The two accepted limits and the values just outside them. One bad track is enough to make
    // the whole open fail.
    for (int length : {4999, 5000, 7928, 7929}) {
        std::vector<G64Track> tracks = disk_tracks(35);
        tracks[9].length = length;
        std::string path = make("len.g64", build_g64(84, tracks));

        LogCapture log;
        TestImage image(path, 0, gcr_);
        bool good = length >= 5000 && length <= 7928;
        EXPECT_EQ(image.open(), good ? 0 : -1) << length;
        if (good) {
            EXPECT_EQ(gcr_->track_size[9], length);
        } else {
            EXPECT_NE(log.text().find("Filesystem Image GCR: Error - Track field length "
                                      + std::to_string(length) + " is not supported."),
                      std::string::npos) << log.text();
        }
    }
}

TEST_F(G64Test, SectorWriteWithoutRawDiskPatchesTheFile)
{
    std::string path = dir_.file("new.g64");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_G64), 0);
    bytes_t before = slurp(path);

    bytes_t fresh = noise(256, 77);
    {
        // The image lives in its own scope, so it is destroyed before the file is read for the
        // comparison.
        TestImage image(path);
        ASSERT_EQ(image.open(), 0);
        ASSERT_EQ(diskimage_write_sector(image.get(), fresh.data(), 1, 3), 0);
    }
    bytes_t after = slurp(path);
    /* Only track 1's record changed (684 to 684 + 7930); its speed entry
       is still 3. */
    EXPECT_EQ(differ_outside(before, after, 684, 684 + 7930), 0);
    EXPECT_EQ(get_dword(after, 348), 3u);

    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    BYTE buf[256];
    // A sector write goes through the whole track, so the neighbours are read too, to show that
    // sector 3 was replaced without damaging them.
    for (unsigned int s = 0; s < 21; s++) {
        ASSERT_EQ(diskimage_read_sector(image.get(), buf, 1, s), 0);
        EXPECT_EQ(bytes_t(buf, buf + 256), s == 3 ? fresh : bytes_t(256, 0)) << s;
    }

    LogCapture log;
    // The valid tracks are 1 to 42, so 0 and 43 lie just outside. Sector 21 on track 1 passes the
    // track check and fails when the sector is looked for.
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 0, 0), -1);
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 43, 0), -1);
    EXPECT_EQ(diskimage_write_sector(image.get(), buf, 0, 0), -1);
    EXPECT_EQ(diskimage_write_sector(image.get(), buf, 1, 21), -1);
    std::string text = log.text();
    EXPECT_NE(text.find("Track 0 out of bounds.  Cannot read GCR track."), std::string::npos) << text;
    EXPECT_NE(text.find("Track 43 out of bounds.  Cannot read GCR track."), std::string::npos);
    EXPECT_NE(text.find("Track 0 out of bounds.  Cannot write GCR sector"), std::string::npos);
    EXPECT_NE(text.find("Could not find track 1 sector 21 in disk image"), std::string::npos);
}

TEST_F(G64Test, SectorWriteWithRawDiskChangesBoth)
{
    std::string path = dir_.file("new.g64");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_G64), 0);
    bytes_t fresh = noise(256, 78);
    {
        TestImage image(path, 0, gcr_);
        ASSERT_EQ(image.open(), 0);
        ASSERT_EQ(diskimage_write_sector(image.get(), fresh.data(), 18, 2), 0);
        BYTE buf[256];
        // Decodes straight from the raw disk's row, without the image layer, to show that the
        // memory copy changed.
        ASSERT_EQ(gcr_read_sector(gcr_->data[17], gcr_->track_size[17], buf, 18, 2), 0);
        EXPECT_EQ(bytes_t(buf, buf + 256), fresh);
    }
    EXPECT_EQ(get_dword(slurp(path), 348 + 8 * 17), 2u);
    // Opened without a raw disk this time, so the sector has to come from the file.
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    BYTE buf[256];
    ASSERT_EQ(diskimage_read_sector(image.get(), buf, 18, 2), 0);
    EXPECT_EQ(bytes_t(buf, buf + 256), fresh);
}

TEST_F(G64Test, WriteBackSetsTheSpeedEntryOrWritesNothing)
{
    std::string path = dir_.file("new.g64");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_G64), 0);
    bytes_t original = slurp(path);
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);

    bytes_t bytes = track_bytes(1, 5);
    bytes_t zones(field, 2);
    zones[7692] = 1; /* beyond the used length: not on the disk */
    ASSERT_EQ(diskimage_write_gcr_track(image.get(), 1, 7692, zones.data(), bytes.data()), 0);
    // The image is still open here, so the written track must already be visible to another reader
    // of the file.
    bytes_t after = slurp(path);
    EXPECT_EQ(get_dword(after, 348), 2u);
    // The data starts at 686, after the two length bytes at 684. The rest of the field, 7928 -
    // 7692 = 236 bytes, is written as zeros.
    EXPECT_EQ(bytes_t(after.begin() + 686, after.begin() + 686 + 7692),
              bytes_t(bytes.begin(), bytes.begin() + 7692));
    EXPECT_EQ(bytes_t(after.begin() + 686 + 7692, after.begin() + 686 + 7928), bytes_t(236, 0));
    EXPECT_EQ(differ_outside(original, after, 684, 684 + 7930), 1); /* the speed entry's low byte */

    /* Mixed zones within the used length: refused before anything is
       written. */
    zones[100] = 1;
    // Contents from another seed, so that even a partial write by the refused calls would show in
    // the file.
    bytes_t other = track_bytes(1, 6);
    LogCapture log;
    EXPECT_EQ(diskimage_write_gcr_track(image.get(), 1, 7692, zones.data(), other.data()), -1);
    EXPECT_NE(log.text().find("Saving different speed zones is not supported yet."), std::string::npos);
    EXPECT_EQ(slurp(path), after);

    /* A track with a per-byte zone table cannot take a single zone. */
    bytes_t patched = after;
    // A speed entry above 3 is the file offset of a zone table instead of a zone, so this alone
    // turns track 1 into a track with per-byte zones.
    put_dword(patched, 348, 333000);
    image.close();
    spit(path, patched);
    ASSERT_EQ(image.open(), 0);
    // The zones are uniform again, so the refusal comes from the table in the file and not from
    // mixed zones as before.
    zones.assign(field, 3);
    EXPECT_EQ(diskimage_write_gcr_track(image.get(), 1, 7692, zones.data(), other.data()), -1);
    EXPECT_NE(log.text().find("Adding new speed zones is not supported yet."), std::string::npos);
    EXPECT_EQ(slurp(path), patched);

    /* Lengths the reader would refuse are never written. */
    EXPECT_EQ(diskimage_write_gcr_track(image.get(), 2, 4999, nullptr, other.data()), -1);
    EXPECT_EQ(diskimage_write_gcr_track(image.get(), 2, 7929, nullptr, other.data()), -1);
    EXPECT_EQ(slurp(path), patched);

    TestImage ro(path, 1);
    ASSERT_EQ(ro.open(), 0);
    EXPECT_EQ(diskimage_write_gcr_track(ro.get(), 2, 7142, nullptr, other.data()), -1);
    EXPECT_NE(log.text().find("Attempt to write to read-only disk image."), std::string::npos);
}

TEST_F(G64Test, AppendedTrackIsFoundAgain)
{
    std::vector<G64Track> tracks = disk_tracks(35);
    tracks[4].length = 0; /* track 5 absent */
    std::string path = make("gap.g64", build_g64(84, tracks));
    bytes_t before = slurp(path);

    bytes_t bytes = track_bytes(5, seed_of(5));
    bytes_t zones(field, 3);
    {
        TestImage image(path);
        ASSERT_EQ(image.open(), 0);
        BYTE row[field];
        int length = 0;
        // An absent track reads successfully as 6250 bytes of $FF, although track 5 lies in zone
        // 3, whose usual length is 7692.
        ASSERT_EQ(diskimage_read_gcr_track(image.get(), 5, row, &length), 0);
        EXPECT_EQ(length, 6250);
        EXPECT_EQ(bytes_t(row, row + field), bytes_t(field, 0xFF));
        bytes_t copy = bytes;
        ASSERT_EQ(diskimage_write_gcr_track(image.get(), 5, 7692, zones.data(), copy.data()), 0);
    }
    bytes_t after = slurp(path);
    // The new record goes at the old end of the file, and the offset entry, until now 0, points
    // there. The tables keep their size, so no other record moves.
    ASSERT_EQ(after.size(), before.size() + 7930);
    EXPECT_EQ(get_dword(after, 12 + 8 * 4), (DWORD)before.size());
    EXPECT_EQ(get_dword(after, 12 + 4 * 84 + 8 * 4), 3u);

    TestImage image(path, 0, gcr_);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(gcr_->track_size[4], 7692);
    EXPECT_EQ(memcmp(gcr_->data[4], bytes.data(), 7692), 0);
    BYTE buf[256];
    // Sector 20 is the last on the track, at bytes 7200 to 7559, so finding it shows that the full
    // length was stored.
    ASSERT_EQ(diskimage_read_sector(image.get(), buf, 5, 20), 0);
    EXPECT_EQ(bytes_t(buf, buf + 256), noise(256, seed_of(5) + 20));
}

// An odd count tells the true table position from one derived from whole tracks: 12 + 8 * 35 = 292
// is four bytes short, and reading from there would return the zero entries of the half-tracks.
TEST_F(G64Test, OddEntryCountKeepsTheSpeedTableAfterTheOffsets)
{
    /* 71 entries: the speed table is at 12 + 4 * 71 = 296. */
    std::vector<G64Track> tracks = disk_tracks(35);
    // Zones that change from track to track and ignore the track lengths, so a zone taken from a
    // wrong entry or guessed from the track number is noticed.
    for (int i = 0; i < 35; i++)
        tracks[i].speed = (DWORD)(i % 4);
    tracks[2].zone_of.resize(field);
    for (int j = 0; j < field; j++)
        tracks[2].zone_of[j] = (BYTE)(j % 3);
    std::string path = make("71.g64", build_g64(71, tracks));
    bytes_t before = slurp(path);

    TestImage image(path, 0, gcr_);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->tracks, 35);
    for (int i = 0; i < 35; i++) {
        if (i == 2)
            continue;
        ASSERT_EQ(gcr_->speed_zone[i][0], i % 4) << i;
        ASSERT_EQ(gcr_->speed_zone[i][field - 1], i % 4) << i;
    }
    int spread = 0;
    // Stops at the used length because the zone table in the file covers no more than that.
    for (int j = 0; j < tracks[2].length; j++)
        spread += gcr_->speed_zone[2][j] != j % 3;
    EXPECT_EQ(spread, 0);

    /* Writing back track 2 with zone 3 changes its record and its own
       speed entry (entry 2 at 296 + 8) and nothing else. */
    bytes_t fresh = track_bytes(2, 9);
    bytes_t zones(field, 3);
    ASSERT_EQ(diskimage_write_gcr_track(image.get(), 2, 7692, zones.data(), fresh.data()), 0);
    bytes_t after = slurp(path);
    // Track 2's record starts at 580 + 7930 = 8510, right after track 1's. Its speed entry goes
    // from 1 to 3, which is the single byte that differs outside the record.
    DWORD record = get_dword(before, 12 + 8);
    EXPECT_EQ(get_dword(after, 296 + 8), 3u);
    EXPECT_EQ(differ_outside(before, after, record, record + 7930), 1); /* the entry's low byte */
    EXPECT_EQ(get_dword(after, 12 + 8), record);
}

TEST_F(G64Test, TracksBeyondTheFilesTableReadAsAbsent)
{
    std::string path = make("70.g64", build_g64(70, disk_tracks(35)));
    bytes_t before = slurp(path);
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);

    BYTE row[field];
    int length = 0;
    // Cleared first, so the $FF bytes must come from the call, including those past the reported
    // length of 6250.
    memset(row, 0, sizeof row);
    ASSERT_EQ(diskimage_read_gcr_track(image.get(), 36, row, &length), 0);
    EXPECT_EQ(length, 6250);
    EXPECT_EQ(bytes_t(row, row + field), bytes_t(field, 0xFF));
    // Track 35 is the last with an entry. Its length equals that of an absent track, so only the
    // contents show that the real one was read.
    ASSERT_EQ(diskimage_read_gcr_track(image.get(), 35, row, &length), 0);
    EXPECT_EQ(length, 6250); /* track 35 is zone 0 */
    EXPECT_EQ(memcmp(row, track_bytes(35, seed_of(35)).data(), 6250), 0);

    LogCapture log;
    bytes_t zones(field, 0);
    // Length and zones are acceptable here; the write fails because the table has no entry to hold
    // the new track's offset.
    EXPECT_EQ(diskimage_write_gcr_track(image.get(), 36, 6250, zones.data(), row), -1);
    EXPECT_NE(log.text().find("Could not extend GCR disk image."), std::string::npos);
    EXPECT_EQ(diskimage_read_gcr_track(image.get(), 0, row, &length), -1);
    EXPECT_EQ(diskimage_write_gcr_track(image.get(), 0, 6250, zones.data(), row), -1);
    // Neither refused write may leave a trace, such as a record appended without an entry pointing
    // to it.
    EXPECT_EQ(slurp(path), before);
}

} // namespace
