/* Tests of the disk-image layer against images written by Debian's cc1541
 * and cbmconvert: D64, D71 and D81 files with files on them read sector by
 * sector as the file's bytes, and the G64 cc1541 writes beside a D64
 * decodes through the codec into the D64's sectors. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/charset.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

class PeerImageTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        diskimage_init();
        /* Program files of 1 to 90 blocks, so that the images hold data
           on many tracks, both sides of a D71 among them. */
        const size_t sizes[] = {3000, 600, 23000};
        for (int i = 0; i < 3; i++) {
            std::string name = dir_.file("file" + std::to_string(i) + ".prg");
            spit(name, noise(sizes[i], 17 + i));
            files_.push_back(name);
        }
    }

    /* Every sector of every track of the open image equals the file's
       256 bytes at the block's offset. */
    void expect_sectors_match(diskimage_t *image, const bytes_t &file)
    {
        int compared = 0;
        for (unsigned int t = 1; t <= (unsigned int)image->tracks; t++) {
            unsigned int sectors = image->type == DISKIMAGE_TYPE_D81
                                       ? 40
                                       : diskimage_sectors_per_track(image->type, t);
            for (unsigned int s = 0; s < sectors; s++) {
                int block = diskimage_check_sector(image, t, s);
                ASSERT_GE(block, 0) << t << "/" << s;
                ASSERT_LE((size_t)(block + 1) * 256, file.size());
                BYTE buf[256];
                ASSERT_EQ(diskimage_read_sector(image, buf, t, s), 0) << t << "/" << s;
                ASSERT_EQ(memcmp(buf, file.data() + 256 * block, 256), 0) << t << "/" << s;
                compared++;
            }
        }
        EXPECT_EQ((size_t)compared * 256, file.size());
    }

    TestTempDir dir_;
    std::vector<std::string> files_;
};

TEST_F(PeerImageTest, Cc1541ImagesReadAsTheirFiles)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    struct {
        const char *file;
        int type;
        int tracks;
    } cases[] = {
        {"peer.d64", DISKIMAGE_TYPE_D64, 35},
        {"peer.d71", DISKIMAGE_TYPE_D71, 70},
        {"peer.d81", DISKIMAGE_TYPE_D81, 80},
    };
    for (auto &c : cases) {
        std::string path = dir_.file(c.file);
        ASSERT_EQ(run_tool({"cc1541", "-q", "-n", "PEER", "-w", files_[0], "-w", files_[1], "-w",
                            files_[2], path}),
                  0) << c.file;
        TestImage image(path);
        ASSERT_EQ(image.open(), 0) << c.file;
        EXPECT_EQ(image->type, c.type) << c.file;
        EXPECT_EQ(image->tracks, c.tracks) << c.file;
        expect_sectors_match(image.get(), slurp(path));

        /* The disk name stands in the header block where the DOS looks
           for it, in PETSCII. */
        BYTE buf[256];
        unsigned int dir_track = c.type == DISKIMAGE_TYPE_D81 ? 40 : 18;
        ASSERT_EQ(diskimage_read_sector(image.get(), buf, dir_track, 0), 0);
        unsigned int name_at = c.type == DISKIMAGE_TYPE_D81 ? 4 : 0x90;
        char name[] = "PEER";
        charset_convert_string(name, CHARSET_ASCII_TO_PETSCII);
        EXPECT_EQ(std::string((char *)buf + name_at, 4), name) << c.file;
    }
}

TEST_F(PeerImageTest, CbmconvertD64ReadsAsItsFile)
{
    if (!have_tool("cbmconvert"))
        GTEST_SKIP() << "cbmconvert is not installed";
    std::string path = dir_.file("conv.d64");
    ASSERT_EQ(run_tool({"cbmconvert", "-n", "-D4", path, files_[0], files_[1], files_[2]}), 0);
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->type, DISKIMAGE_TYPE_D64);
    EXPECT_EQ(image->tracks, 35);
    expect_sectors_match(image.get(), slurp(path));
}

TEST_F(PeerImageTest, Cc1541G64DecodesIntoTheD64Sectors)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    std::string d64 = dir_.file("peer.d64");
    std::string g64 = dir_.file("peer.g64");
    ASSERT_EQ(run_tool({"cc1541", "-q", "-n", "PEER", "-w", files_[0], "-w", files_[2], "-g", g64,
                        d64}),
              0);

    /* cc1541 gives its longest track as the field size; only 7928 is
       taken. */
    {
        LogCapture log;
        TestImage refused(g64);
        EXPECT_EQ(refused.open(), -1);
        EXPECT_NE(log.text().find("Import GCR: Invalid track field number 7692."),
                  std::string::npos) << log.text();
    }
    bytes_t g = slurp(g64);
    ASSERT_GT(g.size(), 12u);
    g[10] = 7928 & 255;
    g[11] = 7928 >> 8;
    spit(g64, g);

    TestImage sectors(d64);
    ASSERT_EQ(sectors.open(), 0);
    TestImage image(g64);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image->type, DISKIMAGE_TYPE_G64);
    EXPECT_EQ(image->tracks, 35);
    for (unsigned int t = 1; t <= 35; t++) {
        for (unsigned int s = 0; s < diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, t); s++) {
            BYTE want[256], buf[256];
            ASSERT_EQ(diskimage_read_sector(sectors.get(), want, t, s), 0);
            ASSERT_EQ(diskimage_read_sector(image.get(), buf, t, s), 0) << t << "/" << s;
            ASSERT_EQ(memcmp(buf, want, 256), 0) << t << "/" << s;
        }
    }
}

} // namespace
