/* Tests of the disk-image layer on files of sectors: recognising every
 * type with its log line and refusing what is none, block numbers and the
 * sector maps, D64 error bytes, sector writes that stay on the image's own
 * tracks, read-only and packed files, and new empty images. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/cbmimage.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

/* A QDI file: its header (`tracks` in byte 7) and D64 blocks. */
bytes_t qdi_file(int tracks, int blocks)
{
    // Nine bytes are set and the rest of the 64-byte header is zero, so block n starts at 64 + 256
    // * n.
    bytes_t d = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, (BYTE)tracks, 1};
    d.resize(64, 0);
    bytes_t b = block_pattern(blocks);
    d.insert(d.end(), b.begin(), b.end());
    return d;
}

// Builds a G64 header with empty tables: enough for the probe to judge the version, the half-track
// count and the track field, which is stored low byte first (7928 = 0x1EF8 gives F8 1E). The size
// is fixed at 12 + 8 * 84 = 684 bytes whatever `half_tracks` says, so a wrong count is refused for
// its value and not for a short file.
bytes_t g64_header(int version, int half_tracks, int field)
{
    bytes_t d = {'G', 'C', 'R', '-', '1', '5', '4', '1', (BYTE)version, (BYTE)half_tracks,
                 (BYTE)field, (BYTE)(field >> 8)};
    d.resize(12 + 8 * 84, 0);
    return d;
}

// The accepted sector files are told apart by length: 683 blocks make 35 tracks, and tracks past
// 35 add 17 blocks apiece, so 768 is 40 tracks and 802 is 42. 175531 is 683 * 256 plus one error
// byte per block. 174849 is one byte over a plain D64 and is refused. The G64 rows spoil one
// header value at a time, so the expected line shows which check refused the file.
TEST(DiskimageTest, ProbeRecognisesEveryTypeAndRefusesTheRest)
{
    TestTempDir dir;
    struct {
        const char *file;
        bytes_t content;
        int type; /* -1: refused */
        int tracks;
        const char *line; /* %s is the file's path */
    } cases[] = {
        {"a.d64", block_pattern(683), DISKIMAGE_TYPE_D64, 35, "D64 disk image recognised: %s, 35 tracks."},
        {"e.d64", bytes_t(175531, 0), DISKIMAGE_TYPE_D64, 35, "D64 disk image recognised: %s, 35 tracks."},
        {"b.d64", block_pattern(768), DISKIMAGE_TYPE_D64, 40, "D64 disk image recognised: %s, 40 tracks."},
        {"c.d64", block_pattern(802), DISKIMAGE_TYPE_D64, 42, "D64 disk image recognised: %s, 42 tracks."},
        {"a.d67", block_pattern(690), DISKIMAGE_TYPE_D67, 35, "D67 disk image recognised: %s, 35 tracks."},
        {"a.d71", block_pattern(1366), DISKIMAGE_TYPE_D71, 70, "D71 disk image recognised: %s, 70 tracks."},
        {"a.d81", block_pattern(3200), DISKIMAGE_TYPE_D81, 80, "D81 disk image recognised: %s, 80 tracks."},
        {"a.d80", block_pattern(2083), DISKIMAGE_TYPE_D80, 77, "D80 disk image recognised: %s, 77 tracks."},
        {"a.d82", block_pattern(4166), DISKIMAGE_TYPE_D82, 154, "D82 disk image recognised: %s, 154 tracks."},
        {"a.qdi", qdi_file(35, 683), DISKIMAGE_TYPE_QDI, 35, "QDI disk image recognised: %s, 35 tracks."},
        {"odd.d64", bytes_t(174849, 0), -1, 0, "Unknown disk image `%s'."},
        {"b.qdi", qdi_file(43, 683), -1, 0, "Unknown disk image `%s'."},
        {"v.g64", g64_header(1, 84, 7928), -1, 0, "Import GCR: Unknown GCR image version 1."},
        {"n.g64", g64_header(0, 69, 7928), -1, 0, "Import GCR: Invalid number of tracks (69)."},
        {"f.g64", g64_header(0, 70, 7692), -1, 0, "Import GCR: Invalid track field number 7692."},
        {"short", bytes_t(10, 0), -1, 0, "Cannot read image header."},
    };
    for (auto &c : cases) {
        std::string path = dir.file(c.file);
        spit(path, c.content);
        char line[512];
        // Lines without a %s simply ignore the extra path argument.
        snprintf(line, sizeof line, c.line, path.c_str());

        // The capture has to exist before open() runs, as the recognition or refusal line is
        // logged there.
        LogCapture log;
        TestImage image(path);
        if (c.type < 0) {
            EXPECT_EQ(image.open(), -1) << c.file;
            // A refused image must not keep a handle; the destructor of TestImage also relies on
            // this to decide whether there is something to close.
            EXPECT_EQ(diskimage_get_fd(image.get()), nullptr) << c.file;
        } else {
            ASSERT_EQ(image.open(), 0) << c.file;
            EXPECT_EQ(image->type, c.type) << c.file;
            EXPECT_EQ(image->tracks, c.tracks) << c.file;
            EXPECT_EQ(image->read_only, 0) << c.file;
        }
        EXPECT_NE(log.text().find(line), std::string::npos) << c.file << "\n" << log.text();
    }

    // A missing file fails with a message of its own, different from that of a file with unknown
    // content.
    LogCapture log;
    TestImage missing(dir.file("none.d64"));
    EXPECT_EQ(missing.open(), -1);
    EXPECT_NE(log.text().find("Cannot open file `" + dir.file("none.d64") + "'."), std::string::npos);
}

// Tracks count from 1 and sectors from 0. A block number is the sum of the sectors on the tracks
// before, plus the sector: D64 18/0 is 17 * 21 = 357, D80 40/0 is 39 * 29 = 1131, D67 18/19 is 357
// + 19 = 376. On two-sided types the second side follows the first, so D71 36/0 is 683 and D82
// 78/0 is 2083. The -1 rows step just past a track's last sector or past either end of the tracks.
TEST(DiskimageTest, BlockNumbersFollowEachTypesMap)
{
    TestTempDir dir;
    struct {
        const char *file;
        int blocks;
        unsigned int track, sector;
        int block; /* -1: outside the image */
    } cases[] = {
        {"a.d64", 683, 1, 0, 0},      {"a.d64", 683, 18, 0, 357},  {"a.d64", 683, 35, 16, 682},
        {"a.d64", 683, 1, 21, -1},    {"a.d64", 683, 0, 0, -1},    {"a.d64", 683, 36, 0, -1},
        {"b.d64", 768, 40, 16, 767},  {"b.d64", 768, 41, 0, -1},   {"a.d71", 1366, 36, 0, 683},
        {"a.d71", 1366, 70, 16, 1365}, {"a.d71", 1366, 71, 0, -1}, {"a.d82", 4166, 78, 0, 2083},
        {"a.d82", 4166, 154, 22, 4165}, {"a.d80", 2083, 40, 0, 1131}, {"a.d80", 2083, 77, 23, -1},
        {"a.d81", 3200, 80, 39, 3199}, {"a.d81", 3200, 1, 40, -1},  {"a.d67", 690, 18, 19, 376},
        {"a.d67", 690, 18, 20, -1},
    };
    for (auto &c : cases) {
        std::string path = dir.file(c.file);
        bytes_t content = block_pattern(c.blocks);
        // File names repeat among the cases; the file is written anew, and the image of the
        // previous round is already closed by its destructor.
        spit(path, content);
        TestImage image(path);
        ASSERT_EQ(image.open(), 0) << c.file;
        EXPECT_EQ(diskimage_check_sector(image.get(), c.track, c.sector), c.block)
            << c.file << " " << c.track << "/" << c.sector;

        BYTE buf[256];
        int rc = diskimage_read_sector(image.get(), buf, c.track, c.sector);
        // An address outside the image gives 66 on reading, while the check above reports it as
        // -1.
        if (c.block < 0) {
            EXPECT_EQ(rc, 66) << c.file << " " << c.track << "/" << c.sector;
        } else {
            EXPECT_EQ(rc, 0);
            // Neighbouring blocks of the pattern differ in every byte, so a read that is one block
            // off cannot pass.
            EXPECT_EQ(memcmp(buf, content.data() + 256 * c.block, 256), 0)
                << c.file << " " << c.track << "/" << c.sector;
        }
    }

    /* A QDI's blocks start behind its header. */
    spit(dir.file("a.qdi"), qdi_file(35, 683));
    TestImage qdi(dir.file("a.qdi"));
    ASSERT_EQ(qdi.open(), 0);
    BYTE buf[256];
    // 18/0 is block 357, here at file offset 64 + 357 * 256 = 91456.
    ASSERT_EQ(diskimage_read_sector(qdi.get(), buf, 18, 0), 0);
    EXPECT_EQ(memcmp(buf, block_pattern(683).data() + 256 * 357, 256), 0);
}

// The rows sit at or beside the tracks where the sector count changes, because a map shifted by
// one track shows only there. Track 0 has no sectors and gives 0.
TEST(DiskimageTest, SectorMapsAndSpeedZones)
{
    // No TestImage is made in this test, so the call its constructor would make is made here.
    diskimage_init();
    struct {
        int type;
        unsigned int track, sectors;
    } cases[] = {
        {DISKIMAGE_TYPE_D64, 17, 21}, {DISKIMAGE_TYPE_D64, 18, 19}, {DISKIMAGE_TYPE_D64, 25, 18},
        {DISKIMAGE_TYPE_D64, 31, 17}, {DISKIMAGE_TYPE_D64, 42, 17}, {DISKIMAGE_TYPE_QDI, 24, 19},
        {DISKIMAGE_TYPE_D71, 36, 21}, {DISKIMAGE_TYPE_D71, 53, 19}, {DISKIMAGE_TYPE_D71, 70, 17},
        {DISKIMAGE_TYPE_D67, 18, 20}, {DISKIMAGE_TYPE_D67, 35, 17}, {DISKIMAGE_TYPE_D80, 39, 29},
        {DISKIMAGE_TYPE_D80, 40, 27}, {DISKIMAGE_TYPE_D80, 64, 25}, {DISKIMAGE_TYPE_D82, 77, 23},
        {DISKIMAGE_TYPE_D64, 0, 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(diskimage_sectors_per_track(c.type, c.track), c.sectors) << c.type << "/" << c.track;

    // A track beyond the map gives 0 and a log line. The D64 map ends at 42. The D82 map ends at
    // 77, one side, though the image has 154 tracks, so this function does not serve the second
    // side. D81 has no map here and counts as an unknown type.
    LogCapture log;
    EXPECT_EQ(diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, 43), 0u);
    EXPECT_EQ(diskimage_sectors_per_track(DISKIMAGE_TYPE_D82, 78), 0u);
    EXPECT_EQ(diskimage_sectors_per_track(DISKIMAGE_TYPE_D81, 1), 0u);
    std::string text = log.text();
    EXPECT_NE(text.find("Disk Access: Track 43 exceeds sector map."), std::string::npos) << text;
    EXPECT_NE(text.find("Disk Access: Track 78 exceeds sector map."), std::string::npos) << text;
    EXPECT_NE(text.find("Disk Access: Unknown disk type 1581.  Cannot calculate sectors per track"),
              std::string::npos) << text;

    unsigned int zones[42];
    // The zone functions count tracks from 0, unlike the sector maps: index 16 is track 17, the
    // last of zone 3, and index 17 is track 18, the first of zone 2.
    for (unsigned int t = 0; t < 42; t++)
        zones[t] = diskimage_speed_zone_1541(t);
    EXPECT_EQ(zones[0], 3u);
    EXPECT_EQ(zones[16], 3u);
    EXPECT_EQ(zones[17], 2u);
    EXPECT_EQ(zones[23], 2u);
    EXPECT_EQ(zones[24], 1u);
    EXPECT_EQ(zones[29], 1u);
    EXPECT_EQ(zones[30], 0u);
    EXPECT_EQ(zones[41], 0u);
    // The second side of a 1571 disk repeats the zones of the first, so index 35 is in zone 3
    // again like index 0.
    for (unsigned int t = 0; t < 70; t++)
        EXPECT_EQ(diskimage_speed_zone_1571(t), zones[t % 35]) << t;
}

// Track 1 has 21 sectors, so its sectors 0 to 20 are blocks 0 to 20 and sector s carries error
// byte s. One track thus covers the whole translation table.
TEST(DiskimageTest, ErrorBytesGiveTheDosErrorWithTheData)
{
    TestTempDir dir;
    /* Block b carries the error byte b (0 to 20), then 0. */
    bytes_t content = block_pattern(683);
    for (int b = 0; b < 683; b++)
        content.push_back(b <= 20 ? (BYTE)b : 0);
    std::string path = dir.file("err.d64");
    spit(path, content);

    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    ASSERT_NE(image->error_info, nullptr);
    // Indexed by error byte: 2 gives 20, 5 gives 23, 15 gives 74 and 16 gives 24. Bytes 0 and 1
    // mean no error, and the values without a translation also read as 0.
    const int expect[21] = {0, 0, 20, 21, 22, 23, 0, 25, 26, 27, 28, 29, 0, 0, 0, 74, 24, 0, 0, 0, 0};
    for (unsigned int s = 0; s <= 20; s++) {
        BYTE buf[256];
        // The filler keeps data left from the previous sector from passing for a fresh read: even
        // with an error code the block's bytes must be delivered.
        memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(diskimage_read_sector(image.get(), buf, 1, s), expect[s]) << s;
        EXPECT_EQ(memcmp(buf, content.data() + 256 * s, 256), 0) << s;
    }

    /* A write neither reads nor changes the error bytes. */
    bytes_t fresh = noise(256, 4);
    // Sector 5 carries error byte 5. The write succeeds all the same, and the next read returns
    // the new data together with the old code 23.
    ASSERT_EQ(diskimage_write_sector(image.get(), fresh.data(), 1, 5), 0);
    BYTE buf[256];
    EXPECT_EQ(diskimage_read_sector(image.get(), buf, 1, 5), 23);
    EXPECT_EQ(bytes_t(buf, buf + 256), fresh);
    // Closed before the file is read back, so the comparison sees what the layer finally leaves on
    // disk. The destructor then finds no handle and does not close again.
    image.close();
    bytes_t after = slurp(path);
    // Only block 5 may differ; comparing the whole file also covers the 683 error bytes at its
    // end.
    memcpy(content.data() + 5 * 256, fresh.data(), 256);
    EXPECT_EQ(after, content);
}

// Track 36 is within the D64 sector map, which reaches 42, but not within this 35-track image. Its
// sector 0 would be block 683 at offset 174848, exactly where the error bytes begin: without a
// check against the image's own tracks a read would return them as data and a write would
// overwrite them.
TEST(DiskimageTest, SectorsBeyondTheImagesTracksAreRefused)
{
    TestTempDir dir;
    bytes_t content = block_pattern(683);
    content.resize(175531, 3); /* error bytes: 3 (21, no sync) everywhere */
    std::string path = dir.file("err.d64");
    spit(path, content);

    {
        LogCapture log;
        TestImage image(path);
        ASSERT_EQ(image.open(), 0);
        BYTE buf[256] = {0};
        // The result is 66 for the address, not the 21 that the error bytes would give.
        EXPECT_EQ(diskimage_read_sector(image.get(), buf, 36, 0), 66);
        EXPECT_EQ(diskimage_write_sector(image.get(), buf, 36, 0), -1);
        EXPECT_EQ(diskimage_write_sector(image.get(), buf, 0, 0), -1);
        EXPECT_EQ(diskimage_check_sector(image.get(), 36, 0), -1);
        std::string text = log.text();
        // The two messages differ only in their colons, so neither search can be satisfied by the
        // other's line.
        EXPECT_NE(text.find("Filesystem Image: Error - Track 36, Sector 0 out of bounds."),
                  std::string::npos) << text;
        EXPECT_NE(text.find("Filesystem Image: Error - Track: 36, Sector: 0 out of bounds."),
                  std::string::npos) << text;
    }
    // The image was closed at the end of the block above, so a stray write would show here.
    EXPECT_EQ(slurp(path), content);
}

// The offsets are worked out by hand, independently of the layer. D64 18/1 is block 357 + 1 = 358,
// and the QDI adds its 64-byte header. D71 53/2 is 683 for the first side, 357 for the 17 tracks
// before it on the second, plus 2. D81 has 40 sectors on every track, so 40/3 is 39 * 40 + 3 =
// 1563.
TEST(DiskimageTest, WritesLandAtTheBlockAndReadOnlyImagesRefuseThem)
{
    TestTempDir dir;
    struct {
        const char *file;
        bytes_t content;
        unsigned int track, sector;
        size_t offset;
    } cases[] = {
        {"a.d64", block_pattern(683), 18, 1, 358 * 256},
        {"a.qdi", qdi_file(35, 683), 18, 1, 64 + 358 * 256},
        {"a.d71", block_pattern(1366), 53, 2, (683 + 357 + 2) * 256},
        {"a.d81", block_pattern(3200), 40, 3, (39 * 40 + 3) * 256},
    };
    for (auto &c : cases) {
        std::string path = dir.file(c.file);
        spit(path, c.content);
        bytes_t fresh = noise(256, 11);
        {
            // The inner scope closes the image before the file is compared.
            TestImage image(path);
            ASSERT_EQ(image.open(), 0);
            ASSERT_EQ(diskimage_write_sector(image.get(), fresh.data(), c.track, c.sector), 0);
        }
        // The whole file is compared, so a write that also touched a byte elsewhere fails too.
        bytes_t expect = c.content;
        memcpy(expect.data() + c.offset, fresh.data(), 256);
        EXPECT_EQ(slurp(path), expect) << c.file;

        LogCapture log;
        TestImage ro(path, 1);
        ASSERT_EQ(ro.open(), 0);
        EXPECT_NE(log.text().find(" tracks (read only)."), std::string::npos) << log.text();
        // The data offered differs from what the first write left in that block, so a write that
        // slipped through would change the file.
        EXPECT_EQ(diskimage_write_sector(ro.get(), c.content.data(), c.track, c.sector), -1);
        EXPECT_NE(log.text().find("Attempt to write to read-only disk image."), std::string::npos);
        ro.close();
        EXPECT_EQ(slurp(path), expect) << c.file;
    }
}

TEST(DiskimageTest, FileTheProcessCannotWriteOpensReadOnly)
{
    TestTempDir dir;
    // The child may run under another user id and needs to search the directory to reach the
    // image.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = dir.file("locked.d64");
    spit(path, block_pattern(683));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    /* Root writes any file: the check runs in a child that has given up
       its privileges. */
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Without root nothing needs dropping, as mode 0444 already denies writing to the
        // owner.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        // The child reports by exit code, one per step, because a failed expectation would be
        // recorded only in its own copy of the test state. _exit also skips destructors, so the
        // child's copy of `dir` cleans up nothing that the parent still uses.
        LogCapture log;
        TestImage image(path);
        if (image.open() != 0)
            _exit(11);
        // The constructor asked for a writable image; open() itself must have set the flag.
        if (image->read_only != 1)
            _exit(12);
        std::string line = "D64 disk image recognised: " + path + ", 35 tracks (read only).";
        if (log.text().find(line) == std::string::npos)
            _exit(13);
        BYTE buf[256] = {0};
        if (diskimage_write_sector(image.get(), buf, 1, 0) != -1)
            _exit(14);
        if (diskimage_read_sector(image.get(), buf, 1, 1) != 0
            || memcmp(buf, block_pattern(683).data() + 256, 256) != 0)
            _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so that case is ruled out before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DiskimageTest, GzippedImageOpensAsItsType)
{
    if (!have_tool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    TestTempDir dir;
    bytes_t content = block_pattern(683, 9);
    spit(dir.file("game.d64"), content);
    std::string packed = dir.file("game.d64.gz");
    // There is no shell to redirect the output: run_tool sends it to the packed file, and -c makes
    // gzip write to its standard output.
    ASSERT_EQ(run_tool({"gzip", "-c", dir.file("game.d64")}, packed.c_str()), 0);

    LogCapture log;
    TestImage image(packed);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->type, DISKIMAGE_TYPE_D64);
    EXPECT_EQ(image->tracks, 35);
    // The log names the packed file that was asked for, not an unpacked copy.
    EXPECT_NE(log.text().find("D64 disk image recognised: " + packed + ", 35 tracks."),
              std::string::npos) << log.text();
    BYTE buf[256];
    // 35/16 is block 682, the last one, so the data must have been unpacked to its end.
    ASSERT_EQ(diskimage_read_sector(image.get(), buf, 35, 16), 0);
    EXPECT_EQ(memcmp(buf, content.data() + 682 * 256, 256), 0);
}

// Follows one image from before opening to after closing, then tries a record whose device is not
// a file. The failure codes differ by state: without an open file a read gives 74 and a write -1,
// while on another device both give -1.
TEST(DiskimageTest, CloseNamesAndOtherMediaKinds)
{
    TestTempDir dir;
    std::string path = dir.file("a.d64");
    spit(path, block_pattern(683));
    TestImage image(path);
    EXPECT_STREQ(diskimage_get_name(image.get()), path.c_str());
    ASSERT_EQ(image.open(), 0);
    EXPECT_NE(diskimage_get_fd(image.get()), nullptr);

    {
        LogCapture log;
        // Unit and type label are printed as the caller passes them; the second call says G64
        // although the image is a D64.
        diskimage_attach_log(image.get(), LOG_GENERAL, 8, "D64");
        diskimage_detach_log(image.get(), LOG_GENERAL, 9, "G64");
        std::string text = log.text();
        EXPECT_NE(text.find("Unit 8: D64 disk image attached: " + path + "."), std::string::npos);
        EXPECT_NE(text.find("Unit 9: G64 disk image detached: " + path + "."), std::string::npos);
    }

    EXPECT_EQ(image.close(), 0);
    EXPECT_EQ(diskimage_get_fd(image.get()), nullptr);
    {
        LogCapture log;
        BYTE buf[256];
        // A second close is an error with a log line, which is why the destructor of TestImage
        // looks at the handle first.
        EXPECT_EQ(image.close(), -1);
        EXPECT_EQ(diskimage_read_sector(image.get(), buf, 1, 0), 74);
        EXPECT_EQ(diskimage_write_sector(image.get(), buf, 1, 0), -1);
        std::string text = log.text();
        EXPECT_NE(text.find("Cannot close file `" + path + "'."), std::string::npos);
        EXPECT_NE(text.find("Attempt to read without disk image."), std::string::npos);
        EXPECT_NE(text.find("Attempt to write without disk image."), std::string::npos);
    }

    /* Only files are a media kind. */
    LogCapture log;
    // Filled in by hand, since TestImage always sets the file device. No media record is created
    // for device 1, so there is nothing to destroy afterwards.
    diskimage_t other = {};
    other.device = 1;
    BYTE buf[256];
    EXPECT_EQ(diskimage_open(&other), -1);
    EXPECT_EQ(diskimage_read_sector(&other, buf, 1, 0), -1);
    EXPECT_EQ(diskimage_write_sector(&other, buf, 1, 0), -1);
    // Unlike reading and writing, the check gives 0 here and not -1.
    EXPECT_EQ(diskimage_check_sector(&other, 1, 0), 0);
    EXPECT_EQ(diskimage_get_name(&other), nullptr);
    diskimage_media_create(&other);
    EXPECT_EQ(other.media, nullptr);
    EXPECT_NE(log.text().find("Disk Access: Error - Unknow image device 1."), std::string::npos);
}

// The sizes are the block counts times 256: 690 for D67, 1366 for D71, 3200 for D81, 2083 for D80
// and 4166 for D82. As the probe goes by size, reopening a new file also proves that its length
// names the right type.
TEST(DiskimageTest, NewImagesHaveTheirSizeAndOpenAsTheirType)
{
    TestTempDir dir;
    struct {
        const char *file;
        int type;
        size_t size;
        int tracks;
    } cases[] = {
        {"n.d64", DISKIMAGE_TYPE_D64, 174848, 35}, {"n.d67", DISKIMAGE_TYPE_D67, 176640, 35},
        {"n.d71", DISKIMAGE_TYPE_D71, 349696, 70}, {"n.d81", DISKIMAGE_TYPE_D81, 819200, 80},
        {"n.d80", DISKIMAGE_TYPE_D80, 533248, 77}, {"n.d82", DISKIMAGE_TYPE_D82, 1066496, 154},
        {"n.qdi", DISKIMAGE_TYPE_QDI, 64 + 174848, 35},
    };
    // Creation runs before the first TestImage exists, so its constructor has not made this call
    // yet.
    diskimage_init();
    for (auto &c : cases) {
        std::string path = dir.file(c.file);
        ASSERT_EQ(diskimage_create(path.c_str(), c.type), 0) << c.file;
        bytes_t data = slurp(path);
        // Must stop the test on failure: the iterator arithmetic below needs at least `body`
        // bytes.
        ASSERT_EQ(data.size(), c.size) << c.file;
        size_t body = 0;
        if (c.type == DISKIMAGE_TYPE_QDI) {
            bytes_t header = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1};
            header.resize(64, 0);
            EXPECT_EQ(bytes_t(data.begin(), data.begin() + 64), header);
            body = 64;
        }
        // Everything behind the header is zero: a new image has no directory or other disk
        // structure.
        EXPECT_EQ(bytes_t(data.begin() + body, data.end()), bytes_t(c.size - body, 0)) << c.file;

        TestImage image(path);
        ASSERT_EQ(image.open(), 0) << c.file;
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->tracks, c.tracks);
    }
    EXPECT_EQ(cbmimage_create(dir.file("c.d64").c_str(), DISKIMAGE_TYPE_D64), 0);
    EXPECT_EQ(slurp(dir.file("c.d64")).size(), 174848u);
}

TEST(DiskimageTest, FailedCreationLeavesNothingAndKeepsAnOldFile)
{
    TestTempDir dir;
    diskimage_init();
    // The directory `missing` is never made, so the file cannot be created there.
    std::string path = dir.file("missing/new.d64");
    {
        LogCapture log;
        EXPECT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_D64), -1);
        EXPECT_NE(log.text().find("Disk Create: Error - Cannot create disk image `" + path + "'."),
                  std::string::npos) << log.text();
    }
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);

    /* An unknown type leaves an existing file as it was; a good creation
       replaces it whole. */
    std::string old = dir.file("old.d64");
    // 100 bytes of 0x42 resemble no image, so any change to the file shows.
    spit(old, bytes_t(100, 0x42));
    {
        LogCapture log;
        EXPECT_EQ(diskimage_create(old.c_str(), 1234), -1);
        EXPECT_NE(log.text().find("Wrong image type.  Cannot create disk image."), std::string::npos);
    }
    EXPECT_EQ(slurp(old), bytes_t(100, 0x42));
    ASSERT_EQ(diskimage_create(old.c_str(), DISKIMAGE_TYPE_D64), 0);
    // The exact length and the zeros show that nothing of the old content survives.
    EXPECT_EQ(slurp(old), bytes_t(174848, 0));

    /* No temporary file is left beside it. */
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"old.d64"});
}

} // namespace
