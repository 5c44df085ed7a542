/* drivewriteback_test.cpp - changed tracks written back into real image
 * files: a sector a drive wrote is what cbmconvert extracts from a
 * cc1541-made disk, a lost header is reported per sector, a 35-track D64
 * grows to 40 tracks by the extension policy (asking once), error bytes
 * and the tracks of 36- to 39-track images survive it, tracks 41 and 42
 * reach images that have them, and a track an image has no room for
 * stays dirty instead of landing elsewhere. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drive_fixture.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "support/drivebus.h"
#include "support/keyscript.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

// 683 blocks of 256 bytes on 35 tracks. The 40-track size adds 5 tracks of 17 blocks: 683 + 85 =
// 768, and 768 * 256 = 196608.
#define D64_35_BYTES 174848u
#define D64_40_BYTES 196608u

// Gives each test its own temporary directory and drive 0 set up as a 1541. The image fixture is
// built on that drive, so SetUp creates it after drivebus_setup, and TearDown drops it first.
// Tests that need another policy set extend_policy after the attach.
class DriveWriteback : public ::testing::Test
{
  protected:
    TestTempDir dir;
    drive_context_t *drv = nullptr;
    std::unique_ptr<DriveImageFixture> fx;

    void SetUp() override
    {
        diskimage_init();
        drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
        fx = std::make_unique<DriveImageFixture>(drv->drive, DRIVE_TYPE_1541);
    }
    void TearDown() override { fx.reset(); }

    drive_t *drive() { return drv->drive; }

    /* An empty D64 of `tracks` tracks; the tracks above 35 hold the
       pattern of block_pattern. */
    std::string d64(const std::string &name, int tracks, bool error_bytes = false)
    {
        // cc1541 makes 35 tracks; the rest is appended by hand, 17 blocks for each further track.
        // With tracks 37 that is 34 blocks, with 35 none. A count below 35 would make the block
        // count negative.
        std::string path = dir.file(name);
        EXPECT_EQ(run_tool({"cc1541", "-q", "-n", "DISK", path}), 0);
        bytes_t data = slurp(path);
        EXPECT_EQ(data.size(), D64_35_BYTES);
        bytes_t extra = block_pattern(17 * (tracks - 35), 9);
        data.insert(data.end(), extra.begin(), extra.end());
        if (error_bytes) {
            // Sized after the extra tracks are in, so that each block gets one error byte: 683 for
            // a plain 35-track image. The value 1 stands for a good sector, and index 3 is the
            // fourth block of the disk, since blocks are counted from track 1 sector 0.
            bytes_t errors(data.size() / 256, 1);
            errors[3] = 5; /* track 1 sector 3: a checksum error */
            data.insert(data.end(), errors.begin(), errors.end());
        }
        spit(path, data);
        return path;
    }

    // Both tools are required, so a test guarded by this is skipped when either one is absent,
    // even if it runs cc1541 alone.
    bool tools()
    {
        return have_tool("cc1541") && have_tool("cbmconvert");
    }
};

/* ------------------------------------------------------------------------ */
/* Sectors into the image */

TEST_F(DriveWriteback, AFilesFirstSectorWrittenByTheDriveIsWhatCbmconvertExtracts)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
    std::string local = dir.file("file.prg");
    bytes_t content = block_pattern(3, 4);
    spit(local, content);
    std::string path = dir.file("disk.d64");
    ASSERT_EQ(run_tool({"cc1541", "-q", "-n", "DISK", "-f", "FILE", "-w", local, path}), 0);

    fx->attach(path);
    bytes_t dirsec(256);
    ASSERT_EQ(diskimage_read_sector(drive()->image, dirsec.data(), 18, 1), 0);
    // The first directory entry starts at the top of the sector, where bytes 3 and 4 name the
    // track and sector of the file's first block. Taking them from the disk keeps the test
    // independent of where cc1541 places files.
    unsigned int track = dirsec[3], sector = dirsec[4];
    ASSERT_GE(track, 1u);

    /* The first sector keeps its link; its 254 data bytes change. */
    track_data_t sectors = drive_fixture_read_track(drive()->image, track, DISKIMAGE_TYPE_D64);
    // Bytes 0 and 1 are the link to the next block; changing them would cut the chain cbmconvert
    // follows. Byte 2 becomes 0xC3 ^ 2 = 0xC1, which is byte 0 of the extracted file, hence the i
    // + 2 in the comparison below.
    for (int i = 2; i < 256; i++)
        sectors[sector][i] = (BYTE)(0xC3 ^ i);
    fx->write_track(track, sectors);
    EXPECT_EQ(drive()->track_dirty, 0);
    // The tool opens the file by its path, so the image is released before it runs.
    fx->detach();

    std::map<std::string, bytes_t> files = cbmconvert_unpack(dir.path(), path);
    ASSERT_EQ(files.size(), 1u);
    const bytes_t &got = files.begin()->second;
    ASSERT_EQ(got.size(), content.size());
    for (int i = 0; i < 254; i++)
        EXPECT_EQ(got[i], (BYTE)(0xC3 ^ (i + 2))) << i;
    // From offset 254 on, the data comes from the file's later blocks, which must have kept their
    // old contents although the whole track was written if they share it.
    EXPECT_TRUE(std::equal(got.begin() + 254, got.end(), content.begin() + 254));
}

TEST_F(DriveWriteback, ASectorWithoutHeaderIsReportedAndTheOthersAreWritten)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    fx->attach(d64("d.d64", 35));
    track_data_t sectors = drive_fixture_sectors(21, 0x40);
    // Encoded straight into the GCR buffer instead of through write_track, because the damage has
    // to be done between the encoding and the write-back.
    drive_fixture_encode_track(drive(), 1, sectors);
    /* The sync and header of sector 0 become gap bytes. */
    memset(drive()->gcr->data[0], 0x55, 15);
    // Half-track 2 is track 1. No drive write has happened, so the dirty flag is set by hand;
    // stepping the head away then triggers the write-back, which is why the log capture starts
    // before the step.
    drive_set_half_track(2, drive());
    drive()->track_dirty = 1;
    LogCapture log;
    drive_move_head(1, drive());
    EXPECT_NE(log.text().find("Drive 8: Error - Could not find header of T:1 S:0.\n"),
              std::string::npos)
        << log.text();
    track_data_t now = drive_fixture_read_track(drive()->image, 1, DISKIMAGE_TYPE_D64);
    // Sector 0 must not hold the new data: with its header gone there is nothing to tell the
    // write-back where those bytes belong.
    EXPECT_NE(now[0], sectors[0]);
    for (unsigned int s = 1; s < 21; s++)
        EXPECT_EQ(now[s], sectors[s]) << s;
}

/* ------------------------------------------------------------------------ */
/* The 40-track extension */

TEST_F(DriveWriteback, PolicyNeverKeepsTheSizeAndTheTrackDirty)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("d.d64", 35);
    fx->attach(path);
    // No policy is set in this test, so it relies on the one in force after an attach. Track 36 is
    // the first one a 35-track image lacks.
    fx->write_track(36, drive_fixture_sectors(17, 0x60));
    EXPECT_EQ(drive()->track_dirty, 1);
    fx->detach();
    EXPECT_EQ(slurp(path).size(), D64_35_BYTES);
}

TEST_F(DriveWriteback, PolicyAskAsksOnceAndGrowsTheImageOnYes)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("d.d64", 35);
    fx->attach(path);
    drive()->extend_policy = DRIVE_EXTEND_ASK;
    {
        // This script lives in its own block so that it is gone before the one answering yes is
        // set up. Its read count shows whether a question was asked: it stays at 1 through the
        // second write.
        KeyScript no({keys::ch('n')});
        fx->write_track(36, drive_fixture_sectors(17, 0x60));
        EXPECT_EQ(no.reads(), 1);
        EXPECT_NE(no.screen(0).row(0, 12, 80).find("Extend disk image in drive 8 to 40 tracks?"),
                  std::string::npos);
        EXPECT_EQ(drive()->track_dirty, 1);
        /* Silent until the next attach. */
        fx->write_track(36, drive_fixture_sectors(17, 0x60));
        EXPECT_EQ(no.reads(), 1);
    }
    fx->detach();
    EXPECT_EQ(slurp(path).size(), D64_35_BYTES);

    // A new attach is what allows the question again after the refusal. The policy is set once
    // more for it.
    fx->attach(path);
    drive()->extend_policy = DRIVE_EXTEND_ASK;
    KeyScript yes({keys::ch('y')});
    track_data_t written = drive_fixture_sectors(17, 0x60);
    fx->write_track(36, written);
    EXPECT_EQ(yes.reads(), 1);
    EXPECT_EQ(drive()->track_dirty, 0);
    EXPECT_EQ(drive()->image->tracks, 40);
    EXPECT_EQ(drive_fixture_read_track(drive()->image, 36, DISKIMAGE_TYPE_D64), written);
    fx->detach();
    EXPECT_EQ(slurp(path).size(), D64_40_BYTES);
}

TEST_F(DriveWriteback, PolicyOnAccessGrowsTheImageWithEmptyTracksBesideTheWrittenOne)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("d.d64", 35);
    bytes_t before = slurp(path);
    fx->attach(path);
    drive()->extend_policy = DRIVE_EXTEND_ACCESS;
    track_data_t written = drive_fixture_sectors(17, 0x60);
    // Track 37 rather than 36, so that the growth has to fill a gap before the written track as
    // well as the tracks behind it.
    fx->write_track(37, written);
    fx->detach();

    bytes_t after = slurp(path);
    ASSERT_EQ(after.size(), D64_40_BYTES);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // Opened afresh from the file, so the checks see what reached the disk and not the state of
    // the attached image.
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->tracks, 40);
    EXPECT_EQ(drive_fixture_read_track(image.get(), 37, DISKIMAGE_TYPE_D64), written);
    for (unsigned int t : {36u, 38u, 39u, 40u})
        EXPECT_EQ(drive_fixture_read_track(image.get(), t, DISKIMAGE_TYPE_D64),
                  track_data_t(17, bytes_t(256, 0)))
            << "track " << t;
}

TEST_F(DriveWriteback, ErrorBytesMoveBehindTheNewBlocks)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("d.d64", 35, true);
    // 683 blocks and 683 error bytes: 174848 + 683. After the growth it is 768 of each, 196608 +
    // 768 = 197376.
    ASSERT_EQ(slurp(path).size(), 175531u);
    fx->attach(path);
    drive()->extend_policy = DRIVE_EXTEND_ACCESS;
    track_data_t written = drive_fixture_sectors(17, 0x70);
    fx->write_track(36, written);
    fx->detach();

    ASSERT_EQ(slurp(path).size(), 197376u);
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->tracks, 40);
    BYTE buf[256];
    // Error byte 5 is reported as DOS error 23. Finding it still at track 1 sector 3 shows that
    // the old bytes moved as a unit; left in place, they would now be read as data of track 36.
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 1, 3), 23);
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 1, 2), 0);
    // The last block of the grown image, number 768, so its error byte is the last in the file and
    // must read as good.
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 40, 16), 0);
    EXPECT_EQ(drive_fixture_read_track(image.get(), 36, DISKIMAGE_TYPE_D64), written);
}

TEST_F(DriveWriteback, AnImageOf37TracksKeepsItsTracksWhenItGrows)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("d.d64", 37);
    bytes_t before = slurp(path);
    fx->attach(path);
    drive()->extend_policy = DRIVE_EXTEND_ACCESS;
    fx->write_track(38, drive_fixture_sectors(17, 0x70));
    fx->detach();
    bytes_t after = slurp(path);
    ASSERT_EQ(after.size(), D64_40_BYTES);
    // The old image is 174848 + 34 * 256 = 183552 bytes long. Comparing all of it catches an
    // extension that starts clearing at track 36 instead of at the old end.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()))
        << "tracks 36 and 37 changed";
}

/* ------------------------------------------------------------------------ */
/* Tracks the image has or has not */

struct TrackCase {
    // Becomes part of the test's name, so it may hold no spaces or punctuation.
    const char *name;
    int tracks;        /* of the D64 */
    unsigned int track; /* written */
    bool written;
};

class DriveWritebackTrack : public DriveWriteback, public ::testing::WithParamInterface<TrackCase>
{
};

TEST_P(DriveWritebackTrack, ReachesTheImageOnlyWhenItHasTheTrack)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    const TrackCase &c = GetParam();
    std::string path = d64("d.d64", c.tracks);
    bytes_t before = slurp(path);
    fx->attach(path);
    // With extension allowed, a refusal comes from the track lying beyond 40, not from the policy.
    drive()->extend_policy = DRIVE_EXTEND_ACCESS;
    track_data_t written = drive_fixture_sectors(17, 0x80);
    LogCapture log;
    fx->write_track(c.track, written);
    EXPECT_EQ(drive()->track_dirty, c.written ? 0 : 1);
    if (c.written) {
        EXPECT_EQ(drive_fixture_read_track(drive()->image, c.track, DISKIMAGE_TYPE_D64), written);
    } else {
        EXPECT_NE(log.text().find("Drive 8: Warning - Track " + std::to_string(c.track)
                                  + " not written back"),
                  std::string::npos)
            << log.text();
    }
    fx->detach();
    // A refused track must leave the file identical, so the 35-track image must not have grown to
    // 40 on the way. For a written track the contents differ, and the size alone shows that
    // nothing was appended.
    if (!c.written)
        EXPECT_EQ(slurp(path), before);
    else
        EXPECT_EQ(slurp(path).size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveWritebackTrack,
    ::testing::Values(TrackCase{"Track41Of42", 42, 41, true}, TrackCase{"Track42Of42", 42, 42, true},
                      TrackCase{"Track41Of41", 41, 41, true},
                      TrackCase{"Track41BeyondA40TrackImage", 40, 41, false},
                      TrackCase{"Track42BeyondA35TrackImage", 35, 42, false}),
    [](const ::testing::TestParamInfo<TrackCase> &info) { return std::string(info.param.name); });

TEST_F(DriveWriteback, AD67IsWrittenWithThe2040Map)
{
    std::string path = dir.file("d.d67");
    // The image layer makes the D67 itself, so this test needs no outside tool and no skip.
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_D67), 0);
    fx->attach(path);
    /* Track 18 has 20 sectors on a 2040 disk, 19 on a 1541 one. */
    track_data_t written = drive_fixture_sectors(20, 0x90);
    fx->write_track(18, written, 7692);
    EXPECT_EQ(drive()->track_dirty, 0);
    // Read back with the D67 map so that the twentieth sector is compared too.
    EXPECT_EQ(drive_fixture_read_track(drive()->image, 18, DISKIMAGE_TYPE_D67), written);
}

/* A G64 of 35 tracks (70 half-track entries), each track the empty
   sectors of a new disk. */
std::string g64_35(const std::string &path)
{
    const unsigned int entries = 70, field = 7928;
    // The 12-byte header: signature, version 0, number of entries, then the record size with its
    // low byte first, 7928 as F8 1E.
    bytes_t f = {'G', 'C', 'R', '-', '1', '5', '4', '1', 0, (BYTE)entries, (BYTE)field,
                 (BYTE)(field >> 8)};
    bytes_t offsets(4 * entries), speeds(4 * entries);
    // The records follow the header and two tables of 280 bytes, at 572. Each takes 2 + 7928
    // bytes, so track 2 starts at 8502.
    size_t first = 12 + 8 * entries;
    for (unsigned int t = 0; t < 35; t++) {
        size_t at = first + t * (2 + field);
        // Two 4-byte entries per track, the second for the half-track above it. Those stay 0,
        // which marks them as absent. Offsets are stored low byte first: 8502 is 36 21 00 00.
        for (int i = 0; i < 4; i++)
            offsets[8 * t + i] = (BYTE)(at >> (8 * i));
        speeds[8 * t] = (BYTE)diskimage_speed_zone_1541(t);
    }
    f.insert(f.end(), offsets.begin(), offsets.end());
    f.insert(f.end(), speeds.begin(), speeds.end());
    for (unsigned int t = 0; t < 35; t++) {
        // A record is a 2-byte length and a field of fixed size; what the sectors do not fill
        // stays 0xFF.
        bytes_t record(2 + field, 0xFF);
        unsigned int length = 7692 - 0;
        record[0] = (BYTE)length;
        record[1] = (BYTE)(length >> 8);
        BYTE block[GCR_BLOCK_BYTES] = {GCR_BLOCK_ID_DATA};
        for (unsigned int s = 0; s < diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, t + 1); s++)
            gcr_encode_sector(block, record.data() + 2 + s * GCR_SECTOR_BYTES, (int)t + 1, (int)s,
                              'b', 'a', 0);
        f.insert(f.end(), record.begin(), record.end());
    }
    spit(path, f);
    return path;
}

TEST_F(DriveWriteback, AG64TrackBeyondTheImageStaysDirty)
{
    std::string path = g64_35(dir.file("d.g64"));
    bytes_t before = slurp(path);
    fx->attach(path);
    ASSERT_EQ(drive()->image->tracks, 35);
    LogCapture log;
    fx->write_track(36, drive_fixture_sectors(17, 0xA0));
    EXPECT_EQ(drive()->track_dirty, 1);
    EXPECT_NE(log.text().find("Drive 8: Warning - Track 36 not written back"), std::string::npos)
        << log.text();
    fx->detach();
    EXPECT_EQ(slurp(path), before);
}

TEST_F(DriveWriteback, A1571SideOneTrackGoesIntoNoD64OrG64)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    drive()->type = DRIVE_TYPE_1571;
    // The D64 has a track 36 of its own and extension is allowed, so size cannot be the reason for
    // the refusal. On a 1571, track 36 is the first of the second side, and writing it here would
    // overwrite an unrelated track of a one-sided image.
    for (std::string path : {d64("d.d64", 40), g64_35(dir.file("d.g64"))}) {
        bytes_t before = slurp(path);
        fx->attach(path);
        drive()->extend_policy = DRIVE_EXTEND_ACCESS;
        fx->write_track(36, drive_fixture_sectors(17, 0xB0));
        EXPECT_EQ(drive()->track_dirty, 1) << path;
        fx->detach();
        EXPECT_EQ(slurp(path), before) << path;
    }
}

} // namespace
