/* Tests of REL files on the virtual drive: files built block by block in
 * the image (data blocks, side sectors, directory entry), positioned with
 * P and read record by record. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/vdrive_fixture.h"
#include "support/logcapture.h"

namespace
{

const char *const kOk = "00, OK,00,00\r";

class VdriveRelTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        /* RELF: record length 100, data blocks 17/0 and 17/1, side sector
           17/2. RELG: record length 50, one data block 16/0, side sector
           16/1. */
        block0_ = noise(254, 1);
        block1_ = noise(254, 2);
        other_ = noise(254, 3);
        put_data(17, 0, 17, 1, block0_);
        put_data(17, 1, 0, 0xFF, block1_);
        put_side(17, 2, 0, 0xFF, 0, 100, {{17, 0}, {17, 1}});
        put_data(16, 0, 0, 0xFF, other_);
        put_side(16, 1, 0, 0xFF, 0, 50, {{16, 0}});
        BYTE *dir = disk_.sector(18, 1);
        put_entry(dir, 0, "RELF", 17, 0, 17, 2, 100, 3);
        put_entry(dir, 1, "RELG", 16, 0, 16, 1, 50, 2);
        disk_.put_sector(18, 1, dir);
        /* V takes the blocks into the BAM. */
        disk_->command("V");
        EXPECT_EQ(disk_->status(), kOk);
        EXPECT_EQ(vdrive_bam_blocks_free(disk_->get()), 664 - 5);
    }

    void put_data(unsigned int t, unsigned int s, BYTE nt, BYTE ns, const bytes_t &data)
    {
        BYTE b[256];
        b[0] = nt;
        b[1] = ns;
        memcpy(b + 2, data.data(), 254);
        disk_.put_sector(t, s, b);
    }
    void put_side(unsigned int t, unsigned int s, BYTE nt, BYTE ns, BYTE number, BYTE length,
                  std::vector<std::pair<BYTE, BYTE>> blocks)
    {
        BYTE b[256] = {};
        b[0] = nt;
        b[1] = ns;
        b[2] = number;
        b[3] = length;
        b[4] = (BYTE)t;
        b[5] = (BYTE)s;
        for (size_t i = 0; i < blocks.size(); i++) {
            b[16 + 2 * i] = blocks[i].first;
            b[17 + 2 * i] = blocks[i].second;
        }
        disk_.put_sector(t, s, b);
    }
    static void put_entry(BYTE *dir, int slot, const char *name, BYTE t, BYTE s, BYTE st, BYTE ss,
                          BYTE length, BYTE blocks)
    {
        BYTE *e = dir + 32 * slot;
        e[2] = 0x84;
        e[3] = t;
        e[4] = s;
        memset(e + 5, 0xA0, 16);
        memcpy(e + 5, name, strlen(name));
        e[21] = st;
        e[22] = ss;
        e[23] = length;
        e[30] = blocks;
    }

    /* Opens a REL file with the L option on a channel. */
    int open_rel(unsigned int channel, const std::string &name, BYTE length)
    {
        bytes_t n = pet(name + ",L,");
        n.push_back(length);
        return disk_->open(channel, n);
    }
    /* P with the channel byte as BASIC sends it (96 + channel). */
    void position(unsigned int channel, unsigned int record, BYTE pos)
    {
        disk_->command(bytes_t{'P', (BYTE)(96 + channel), (BYTE)(record & 0xFF),
                               (BYTE)(record >> 8), pos});
    }
    bytes_t slice(const bytes_t &a, size_t from, size_t n)
    {
        return bytes_t(a.begin() + (long)from, a.begin() + (long)(from + n));
    }

    DriveOnImage disk_;
    bytes_t block0_, block1_, other_;
};

TEST_F(VdriveRelTest, RecordsSpanTwoBlocks)
{
    LogCapture log;
    ASSERT_EQ(open_rel(2, "RELF", 100), 0);
    EXPECT_NE(log.text().find("VDrive REL open with record length 100."), std::string::npos);
    EXPECT_NE(log.text().find("VDriveREL: Open existing REL file."), std::string::npos);

    /* Record 3: bytes 200-253 of the first block and 46 of the second. */
    bytes_t want = slice(block0_, 200, 54);
    bytes_t tail = slice(block1_, 0, 46);
    want.insert(want.end(), tail.begin(), tail.end());
    position(2, 3, 1);
    EXPECT_EQ(disk_->status(), kOk);
    int last = 0;
    EXPECT_EQ(disk_->read_all(2, &last), want);
    EXPECT_EQ(last, 0x40);

    /* Positions 0 and 1 both start at the record's first byte; 51 starts
       half-way; 101 lies past it. */
    position(2, 3, 0);
    EXPECT_EQ(disk_->read_all(2), want);
    position(2, 3, 51);
    EXPECT_EQ(disk_->read_all(2), slice(want, 50, 50));
    position(2, 3, 101);
    EXPECT_EQ(disk_->status(), kOk);
    EXPECT_EQ(disk_->read_all(2), bytes_t{});

    /* Record 5 lies in the second block; record 0 is record 1. */
    position(2, 5, 1);
    EXPECT_EQ(disk_->read_all(2), slice(block1_, 146, 100));
    position(2, 0, 1);
    EXPECT_EQ(disk_->read_all(2), slice(block0_, 0, 100));
}

TEST_F(VdriveRelTest, RecordsPastTheFileAreRefused)
{
    ASSERT_EQ(open_rel(2, "RELF", 100), 0);
    for (unsigned int record : {7u, 1000u}) {
        LogCapture log;
        position(2, record, 1);
        EXPECT_NE(log.text().find("VDriveREL: Error - Enlarging REL files is not supported."),
                  std::string::npos) << record;
        EXPECT_EQ(disk_->status(), kOk) << record;
        EXPECT_EQ(disk_->read_all(2), bytes_t{}) << record;
    }
    /* A record running past the last block reads as zeros there. */
    ASSERT_EQ(open_rel(3, "RELG", 50), 0);
    position(3, 6, 1);
    bytes_t want = slice(other_, 250, 4);
    want.resize(50, 0);
    EXPECT_EQ(disk_->read_all(3), want);

    /* P on a channel that is no REL channel, and too short a P. */
    disk_->command(bytes_t{'P', 96 + 5, 1, 0, 1});
    EXPECT_EQ(disk_->status(), "70,NO CHANNEL,00,00\r");
    disk_->command(bytes_t{'P', 96 + 2, 1, 0});
    EXPECT_EQ(disk_->status(), "50,RECORD NOT RESENT,00,00\r");
    /* REL files are not written. */
    EXPECT_EQ(vdrive_iec_write(disk_->get(), 1, 2), 2);
    EXPECT_EQ(disk_->status(), "64,FILE TYPE MISMATCH,00,00\r");
}

TEST_F(VdriveRelTest, TwoRelFilesPositionIndependently)
{
    ASSERT_EQ(open_rel(2, "RELF", 100), 0);
    ASSERT_EQ(open_rel(3, "RELG", 50), 0);
    position(3, 2, 1);
    position(2, 2, 1);
    EXPECT_EQ(disk_->read_all(3), slice(other_, 50, 50));
    EXPECT_EQ(disk_->read_all(2), slice(block0_, 100, 100));
    position(2, 3, 1);
    position(3, 3, 1);
    EXPECT_EQ(disk_->read_all(3), slice(other_, 100, 50));
    EXPECT_EQ(disk_->read_all(2).size(), 100u);
    EXPECT_EQ(disk_->close(2), 0);
    EXPECT_EQ(disk_->close(3), 0);
}

TEST_F(VdriveRelTest, SideSectorNumbersFromTheDiskSelectNothing)
{
    /* RELF's side sector links to a second one whose number says 200. */
    put_side(17, 2, 17, 3, 0, 100, {{17, 0}, {17, 1}});
    put_side(17, 3, 0, 0xFF, 200, 100, {{17, 0}});
    LogCapture log;
    ASSERT_EQ(open_rel(2, "RELF", 100), 0);
    EXPECT_NE(log.text().find("Side sector number do not match."), std::string::npos);
    position(2, 3, 1);
    EXPECT_EQ(disk_->read_all(2).size(), 100u);
    /* Record 2000 would be block 787, beyond six side sectors. */
    position(2, 2000, 1);
    EXPECT_NE(log.text().find("Enlarging REL files is not supported."), std::string::npos);
    EXPECT_EQ(disk_->read_all(2), bytes_t{});
}

TEST_F(VdriveRelTest, OpensOfOtherKinds)
{
    /* A REL file opened without the L option answers 2. */
    EXPECT_EQ(disk_->open(2, "RELF"), 2);
    /* A new REL file is not made; its records cannot be positioned. */
    LogCapture log;
    ASSERT_EQ(open_rel(4, "NEWREL", 20), 0);
    EXPECT_NE(log.text().find("Open new REL file."), std::string::npos);
    position(4, 1, 1);
    EXPECT_NE(log.text().find("Position larger than record!?"), std::string::npos);
    EXPECT_EQ(disk_->read_all(4), bytes_t{});
    /* An unreadable data block: 66 inside, 0 on the channel. */
    BYTE *b = disk_.sector(17, 2);
    b[16] = 99;
    disk_.put_sector(17, 2, b);
    ASSERT_EQ(open_rel(5, "RELF", 100), 0);
    position(5, 1, 1);
    EXPECT_NE(log.text().find("Cannot read track 99 sector 0."), std::string::npos);
    EXPECT_EQ(disk_->status(), kOk);
    EXPECT_EQ(disk_->read_all(5), bytes_t{});
}

} // namespace
