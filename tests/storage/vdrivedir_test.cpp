/* Tests of the virtual drive's directory: the "$" listing byte for byte,
 * name patterns and type filters, a full directory, a directory chain that
 * loops, and scratching when the directory cannot be written. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "storage/vdrivedir.h"
#include "storage/vdrive_fixture.h"
#include "support/logcapture.h"

namespace
{

/* The lines of a listing between header and "BLOCKS FREE.", each as its
   block count and 27 characters of text. */
std::vector<std::string> listing_lines(const bytes_t &list)
{
    std::vector<std::string> lines;
    for (size_t at = 32; at + 32 <= list.size() - 32; at += 32) {
        unsigned int blocks = list[at + 2] | (list[at + 3] << 8);
        lines.push_back(std::to_string(blocks) +
                        std::string((const char *)list.data() + at + 4, 27));
    }
    return lines;
}

/* The names the search finds for a pattern and type. */
std::vector<std::string> found_names(vdrive_t *v, const std::string &pattern, unsigned int type)
{
    std::vector<std::string> names;
    vdrive_dir_find_first_slot(v, (const BYTE *)pattern.data(), (int)pattern.size(), type);
    while (const BYTE *slot = vdrive_dir_find_next_slot(v)) {
        std::string name((const char *)slot + SLOT_NAME_OFFSET, 16);
        names.push_back(name.substr(0, name.find('\xA0')));
    }
    return names;
}

TEST(VdriveDirTest, ListingOfAnEmptyDiskByteForByte)
{
    DriveOnImage disk;
    bytes_t want = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    for (char c : std::string("TEST") + std::string(12, ' '))
        want.push_back((BYTE)c);
    for (BYTE c : {0x22, 0x20, 0x41, 0x42, 0x20, 0x32, 0x41, 0x00, 0x01, 0x01, 0x98, 0x02})
        want.push_back(c);
    for (char c : std::string("BLOCKS FREE.") + std::string(13, ' '))
        want.push_back((BYTE)c);
    for (BYTE c : {0x00, 0x00, 0x00})
        want.push_back(c);
    ASSERT_EQ(want.size(), 64u);
    int last = 0;
    ASSERT_EQ(disk->open(0, "$"), 0);
    EXPECT_EQ(disk->read_all(0, &last), want);
    EXPECT_EQ(last, 0x40);
    disk->close(0);
}

TEST(VdriveDirTest, ListingLinesShowBlocksNamesAndTypes)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.save("ONE", noise(254, 1)), 0);
    ASSERT_EQ(drive.save("TWO", noise(255, 2)), 0);
    ASSERT_EQ(drive.save("DATA,S,W", noise(254 * 12, 3), 2), 0);
    ASSERT_EQ(drive.save("A-LONGER-NAME-16", noise(254 * 150, 4)), 0);

    /* Odd entries made by hand: a locked USR file, a file never closed and
       a type without a name. */
    BYTE *b = disk.sector(18, 1);
    memcpy(b + 4 * 32, b + 0 * 32, 32);
    b[4 * 32 + 2] = 0xC3;
    b[4 * 32 + 5] = 'L';
    memcpy(b + 5 * 32, b + 0 * 32, 32);
    b[5 * 32 + 2] = 0x02;
    b[5 * 32 + 5] = 'O';
    memcpy(b + 6 * 32, b + 0 * 32, 32);
    b[6 * 32 + 2] = 0x87;
    b[6 * 32 + 5] = 'Q';
    disk.put_sector(18, 1, b);

    std::vector<std::string> want = {
        "1   \"ONE\"              PRG  ",
        "2   \"TWO\"              PRG  ",
        "12  \"DATA\"             SEQ   ",
        "150 \"A-LONGER-NAME-16\" PRG    ",
        "1   \"LNE\"              USR< ",
        "1   \"ONE\"             *PRG  ",
        "1   \"QNE\"              ???  ",
    };
    ASSERT_EQ(drive.open(0, "$"), 0);
    bytes_t list = drive.read_all(0);
    drive.close(0);
    EXPECT_EQ(listing_lines(list), want);
    unsigned int free_blocks = list[list.size() - 30] | (list[list.size() - 29] << 8);
    EXPECT_EQ(free_blocks, 664u - 1 - 2 - 12 - 150);

    /* A type option lists that type only; a pattern selects by name. */
    ASSERT_EQ(drive.open(0, "$:*,S"), 0);
    EXPECT_EQ(listing_lines(drive.read_all(0)), std::vector<std::string>{want[2]});
    drive.close(0);
    ASSERT_EQ(drive.open(0, "$0:T*"), 0);
    EXPECT_EQ(listing_lines(drive.read_all(0)), std::vector<std::string>{want[1]});
    drive.close(0);
}

TEST(VdriveDirTest, PatternsSelectAsTheDosDoes)
{
    DriveOnImage disk;
    for (const char *name : {"AB", "ABC", "ABCD", "AXC", "B"})
        ASSERT_EQ(disk->save(name, {1}), 0) << name;
    ASSERT_EQ(disk->save("ABS,S,W", {1}, 2), 0);

    vdrive_t *v = disk->get();
    EXPECT_EQ(found_names(v, "AB", 0), (std::vector<std::string>{"AB"}));
    EXPECT_EQ(found_names(v, "AB*", 0), (std::vector<std::string>{"AB", "ABC", "ABCD", "ABS"}));
    EXPECT_EQ(found_names(v, "A?C", 0), (std::vector<std::string>{"ABC", "AXC"}));
    EXPECT_EQ(found_names(v, "*", CBMDOS_FT_SEQ), (std::vector<std::string>{"ABS"}));
    EXPECT_EQ(found_names(v, "?", 0), (std::vector<std::string>{"B"}));
    EXPECT_EQ(found_names(v, "ABCDEFGHIJKLMNOPQ", 0), std::vector<std::string>{});
    /* Loading by pattern takes the first match. */
    EXPECT_EQ(disk->load("A?C*"), bytes_t{1});
}

TEST(VdriveDirTest, TheDirectoryGrowsToEighteenBlocksAndNoFurther)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    for (int i = 0; i < 144; i++) {
        char name[8];
        snprintf(name, sizeof name, "F%03d", i);
        ASSERT_EQ(drive.save(name, {(BYTE)i}), 0) << name;
    }
    EXPECT_EQ(drive.status(), "00, OK,00,00\r");
    /* 18/1 to 18/18, linked in order. */
    for (unsigned int s = 1; s <= 18; s++) {
        BYTE *b = disk.sector(18, s);
        EXPECT_EQ(b[0], s < 18 ? 18 : 0) << s;
        EXPECT_EQ(b[1], s < 18 ? s + 1 : 0xFF) << s;
    }
    int blocks = vdrive_bam_blocks_free(drive.get());
    EXPECT_EQ(blocks, 664 - 144);

    /* The 145th: the data goes in, the close finds no entry. */
    EXPECT_EQ(drive.save("F144", noise(600, 5)), 2);
    EXPECT_EQ(drive.status(), "72,DISK FULL,00,00\r");
    /* Its blocks went back to the BAM, as V confirms. */
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), blocks);
    drive.command("V");
    EXPECT_EQ(drive.status(), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), blocks);
    EXPECT_EQ(drive.load("F143"), bytes_t{143});
}

TEST(VdriveDirTest, ALoopingDirectoryChainEndsEveryWalk)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(drive.save("FILE" + std::to_string(i), {(BYTE)i}), 0);
    /* 18/1 -> 18/2 -> back to 18/1. */
    BYTE *b = disk.sector(18, 2);
    b[0] = 18;
    b[1] = 1;
    disk.put_sector(18, 2, b);
    disk.reattach();

    EXPECT_EQ(drive.load("FILE9"), bytes_t{9});
    EXPECT_EQ(drive.load("NONE*"), bytes_t{});
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
    ASSERT_EQ(drive.open(0, "$"), 0);
    EXPECT_EQ(listing_lines(drive.read_all(0)).size(), 10u);
    drive.close(0);

    /* Fill the free entries; the next save must not extend the damaged
       chain. */
    for (int i = 10; i < 16; i++)
        ASSERT_EQ(drive.save("FILE" + std::to_string(i), {(BYTE)i}), 0);
    EXPECT_EQ(drive.save("MORE", {1}), 2);
    EXPECT_EQ(drive.status(), "72,DISK FULL,00,00\r");

    drive.command("R:RENAMED=NOTHERE");
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
    drive.command("R:RENAMED=FILE3");
    EXPECT_EQ(drive.status(), "00, OK,00,00\r");
    drive.command("S:FILE1*");
    EXPECT_EQ(drive.status(), "07,FILES SCRATCHED,01,00\r");
    /* V finds 18/1 twice in the header chain and leaves the BAM. */
    bytes_t bam(drive->bam, drive->bam + VDRIVE_BAM_SIZE);
    drive.command("V");
    EXPECT_EQ(drive.status(), "65,NO BLOCK,18,01\r");
    EXPECT_EQ(bytes_t(drive->bam, drive->bam + VDRIVE_BAM_SIZE), bam);
    drive.command("S:*");
    EXPECT_EQ(drive.status(), "09,FILES SCRATCHED,01,00\r");
}

TEST(VdriveDirTest, ScratchStopsAtTheFirstDirectoryWriteThatFails)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(drive.save("F" + std::to_string(i), noise(300, i)), 0);
    drive.command("S:F4");
    EXPECT_EQ(drive.status(), "01,FILES SCRATCHED,01,00\r");

    /* The stream goes read-only under the drive: every write fails. */
    ASSERT_NE(freopen(disk.path().c_str(), "rb", disk.image()->media->fd), nullptr);
    int blocks = vdrive_bam_blocks_free(drive.get());
    drive.command("S:*");
    EXPECT_EQ(drive.status(), "25,WRITE ERROR,00,00\r");
    /* Nothing changed: the BAM still holds every file. */
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), blocks);
    disk.reattach();
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(drive.load("F" + std::to_string(i)), noise(300, i)) << i;

    drive.command("S:*");
    EXPECT_EQ(drive.status(), "04,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 664);
    drive.command("S:*");
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
    drive.command("S*");
    EXPECT_EQ(drive.status(), "34,SYNTAX ERROR,00,00\r");
}

TEST(VdriveDirTest, NoA0Pads)
{
    BYTE text[] = {'A', 0xA0, 'B', 0xA0, 0xA0};
    vdrive_dir_no_a0_pads(text, 4);
    EXPECT_EQ(bytes_t(text, text + 5), (bytes_t{'A', ' ', 'B', ' ', 0xA0}));
}

} // namespace
