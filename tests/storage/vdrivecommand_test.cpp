/* Tests of the virtual drive's command channel: the status table, block
 * commands and their parameters, U commands, memory read, scratch,
 * rename, copy and validate. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drive/drive.h"
#include "drive/driverom.h"
#include "drive/iecdrive.h"
#include "framework/sysfile.h"
#include "storage/cbmdos.h"
#include "storage/vdrive_fixture.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

// Drives the command channel of a virtual drive whose disk image is a scratch file, and judges
// each command by what it leaves behind: the status line, the BAM in memory, the sectors of the
// image or the log. The fixture DriveOnImage holds image and drive together, and most tests send a
// command, read the status and then look at the disk through a second route. Status reads matter
// for the order of steps, since a reply or error left on channel 15 would be what the next read
// returns. Block counts are worked out from an empty D64 with 664 free blocks and 254 data bytes
// in a block.
const char *const kOk = "00, OK,00,00\r";

// Copies the BAM out of the drive record, so a later comparison sees any byte that a command
// changed in between, not just a changed free count.
bytes_t bam_of(TestDrive &drive)
{
    return bytes_t(drive->bam, drive->bam + VDRIVE_BAM_SIZE);
}

TEST(VdriveCommandTest, StatusTexts)
{
    EXPECT_STREQ(cbmdos_error_text(0), " OK");
    EXPECT_STREQ(cbmdos_error_text(24), "READ ERROR");
    EXPECT_STREQ(cbmdos_error_text(39), "SYNTAX ERROR");
    EXPECT_STREQ(cbmdos_error_text(50), "RECORD NOT RESENT");
    EXPECT_STREQ(cbmdos_error_text(73), "VIRTUAL DRIVE EMULATION V2.2");
    EXPECT_STREQ(cbmdos_error_text(81), "PERMISSION DENIED");
    // 35 lies among the known numbers and 255 far above them; both must give the fallback text, so
    // a gap in the table is handled like a number past its end.
    EXPECT_STREQ(cbmdos_error_text(35), "UNKNOWN ERROR NUMBER");
    EXPECT_STREQ(cbmdos_error_text(255), "UNKNOWN ERROR NUMBER");

    /* Errors are logged; 0 and 73 are not. */
    TestDrive drive;
    // Takes the status the new drive starts with off the channel before the log is captured, so
    // what follows comes from the errors set here.
    drive.status();
    LogCapture log;
    vdrive_command_set_error(drive.get(), 67, 41, 7);
    EXPECT_EQ(drive.status(), "67,ILLEGAL SYSTEM T OR S,41,07\r");
    EXPECT_NE(log.text().find("VDriveCommand: ERR = 67, ILLEGAL SYSTEM T OR S, 41, 07"),
              std::string::npos) << log.text();
    vdrive_command_set_error(drive.get(), 73, 0, 0);
    EXPECT_EQ(log.text().find("ERR = 73"), std::string::npos);
}

TEST(VdriveCommandTest, BlockAllocateAndFree)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.save("ONE", {1}), 0);

    // The one-block file ONE sits on 17/0. Asking for a taken block answers 65 with the next free
    // one, here 17/1.
    drive.command("B-A 0 17 0");
    EXPECT_EQ(drive.status(), "65,NO BLOCK,17,01\r");
    // 18/0 is taken as well, but this time the answer carries 00,00 in place of a free block to
    // try.
    drive.command("B-A 0 18 0");
    EXPECT_EQ(drive.status(), "65,NO BLOCK,00,00\r");

    bytes_t bam = bam_of(drive);
    // Track 99 is far out, track 0 is below the first, 36 is one past the last, and track 1 ends
    // at sector 20, so 21 is one too many.
    const char *const outside[] = {"B-A 0 99 0", "B-A 0 0 0", "B-F 0 36 0", "B-A 0 1 21"};
    for (const char *c : outside) {
        drive.command(c);
        EXPECT_EQ(drive.status(), "66,ILLEGAL TRACK OR SECTOR,00,00\r") << c;
    }
    EXPECT_EQ(bam_of(drive), bam);

    drive.command("B-A: 0, 5, 3");
    EXPECT_EQ(drive.status(), kOk);
    // 664 less the block of ONE is 663, and 5/3 makes it 662.
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 662);
    drive.command("B-F 0 5 3");
    EXPECT_EQ(drive.status(), kOk);
    // Freeing a block that is already free still answers OK and must not count it twice: the total
    // stays at 663.
    drive.command("B-F 0 5 3");
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 663);

    /* A fifth item after four numbers, and a number that does not fit. */
    drive.command("B-A 0 5 3 0 1");
    EXPECT_EQ(drive.status(), "30,SYNTAX ERROR,00,00\r");
    // 99999999999 is beyond 32 bits (4294967295 at most), so it must be refused and not cut down
    // to some valid sector.
    drive.command("B-A 0 5 99999999999");
    EXPECT_EQ(drive.status(), "30,SYNTAX ERROR,00,00\r");
    // The allocation of 5/3 was undone above, so the copy taken before it still has to match after
    // both refused commands.
    EXPECT_EQ(bam_of(drive), bam);
    // An unknown letter after B- gives 31, unlike the 30 for bad numbers.
    drive.command("B-X 0 5 3");
    EXPECT_EQ(drive.status(), "31,SYNTAX ERROR,00,00\r");
}

TEST(VdriveCommandTest, BlockReadAndWriteRoundTrips)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.open(2, "#"), 0);

    // The same round trip in each spelling: short form, U1 and U2, UA and UB, and the long words,
    // with spaces, commas, a colon or a # before the channel. 35/16 is the last sector of the
    // disk.
    struct {
        const char *write, *read;
        unsigned int track, sector;
    } cases[] = {
        {"B-W 2 0 1 0", "B-R 2 0 1 0", 1, 0},
        {"U2 2 0 2 5", "U1 2 0 2 5", 2, 5},
        {"UB:2,0,3,7", "UA:2,0,3,7", 3, 7},
        {"BLOCK-WRITE:2 0 35 16", "BLOCK-READ:#2,0,35,16", 35, 16},
    };
    unsigned int seed = 20;
    for (auto &c : cases) {
        bytes_t data = noise(256, seed++);
        // The pointer goes back to 0 first, so the 256 bytes written next fill the buffer from its
        // start.
        drive.command("B-P 2 0");
        ASSERT_EQ(drive.write(2, data), 0);
        drive.command(c.write);
        EXPECT_EQ(drive.status(), kOk) << c.write;
        EXPECT_EQ(bytes_t(disk.sector(c.track, c.sector), disk.sector(c.track, c.sector) + 256),
                  data)
            << c.write;
        // Other noise replaces the buffer before the read, otherwise the old contents would pass
        // the check even if nothing came from the disk.
        drive.command("B-P 2 0");
        ASSERT_EQ(drive.write(2, noise(256, 99)), 0);
        drive.command(c.read);
        EXPECT_EQ(drive.status(), kOk) << c.read;
        // Both B-R and U1 hand back the full 256 bytes, the first byte included; it is not taken
        // as a length.
        EXPECT_EQ(drive.read_all(2), data) << c.read;
    }

    /* Errors: a block outside the disk, a channel that is no "#" buffer,
       a channel that does not exist. */
    drive.command("B-R 2 0 36 0");
    EXPECT_EQ(drive.status(), "66,ILLEGAL TRACK OR SECTOR,00,00\r");
    // The same bad block gives 74 when writing and 66 when reading.
    drive.command("B-W 2 0 36 0");
    EXPECT_EQ(drive.status(), "74,DRIVE NOT READY,00,00\r");
    drive.command("B-R 3 0 1 0");
    EXPECT_EQ(drive.status(), "70,NO CHANNEL,00,00\r");
    drive.command("B-R 16 0 1 0");
    EXPECT_EQ(drive.status(), "70,NO CHANNEL,00,00\r");
    drive.command("B-P 4 0");
    EXPECT_EQ(drive.status(), "70,NO CHANNEL,00,00\r");

    /* Bad parameters of B-R and B-W are logged and answer 0; a number
       that does not fit answers 30 and reads nothing. */
    bytes_t block(disk.sector(1, 0), disk.sector(1, 0) + 256);
    LogCapture log;
    drive.command("B-R");
    EXPECT_EQ(drive.status(), kOk);
    drive.command("B-W 2 0 1 0 7");
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_NE(log.text().find("B-R/W invalid parameter C:0 D:0 T:0 S:0."), std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("B-R/W invalid parameter C:2 D:0 T:1 S:0."), std::string::npos);
    drive.command("B-P 2 0");
    // New noise in the buffer makes a wrongly executed write visible in the sector.
    drive.write(2, noise(256, 98));
    // 4294967296 is 2 to the power of 32. Cut to 32 bits it would be 0 and the command would
    // overwrite 1/0.
    drive.command("B-W 2 0 1 4294967296");
    EXPECT_EQ(drive.status(), "30,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(bytes_t(disk.sector(1, 0), disk.sector(1, 0) + 256), block);
}

TEST(VdriveCommandTest, UserCommandsBySecondCharacter)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    struct {
        const char *command;
        const char *status;
        bool closes;
    } cases[] = {
        {"U0", kOk, false},
        {"UI+", kOk, false},
        {"U9-", kOk, false},
        {"UI", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r", true},
        {"UJ", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r", true},
        {"U:", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r", true},
        {"UX", "74,DRIVE NOT READY,00,00\r", false},
        {"U", "74,DRIVE NOT READY,00,00\r", false},
    };
    for (auto &c : cases) {
        // Channel 6 is opened anew for each command, as a reset in the round before may have freed
        // it.
        ASSERT_EQ(drive.open(6, "#"), 0) << c.command;
        drive.command(c.command);
        EXPECT_EQ(drive.status(), c.status) << c.command;
        EXPECT_EQ(drive->channels[6].mode == VDRIVE_MODE_FREE, c.closes) << c.command;
        drive.close(6);
    }
}

TEST(VdriveCommandTest, MemoryReadGivesTheDriveRomOrZeros)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();

    /* A 32 KB 1541 ROM, $C0 + (offset AND $3F) at each offset, loaded into
       the serial-bus family's store as drive start-up would. */
    TestTempDir roms;
    std::string rom(0x8000, '\0');
    for (size_t i = 0; i < rom.size(); i++)
        rom[i] = (char)(0xC0 + (i & 0x3F));
    roms.write("dos1541", rom);
    ASSERT_EQ(sysfile_set_path(roms.path().c_str(), nullptr), 0);
    // Loading is switched on just around this call. The check further down runs after the path has
    // changed, so it shows that the ROM stays in the store.
    driverom_load_enabled = 1;
    iecdrive_rom_load();
    driverom_load_enabled = 0;
    sysfile_set_path("", nullptr);
    ASSERT_EQ(iecdrive_rom_check_loaded(DRIVE_TYPE_1541), 0);

    /* Five bytes of command: four bytes of reply, read from the 1541's
       ROM. */
    drive.command(bytes_t{'M', '-', 'R', 0x01, 0xC0});
    EXPECT_EQ(drive.read_all(15), (bytes_t{0xC1, 0xC2, 0xC3, 0xC4}));
    EXPECT_EQ(drive.status(), kOk);
    drive.command(bytes_t{'M', '-', 'R', 0x00, 0x10});
    EXPECT_EQ(drive.read_all(15), (bytes_t{0, 0, 0, 0}));
    /* The bytes around $8000. */
    drive.command(bytes_t{'M', '-', 'R', 0xFE, 0x7F, 1, 2});
    EXPECT_EQ(drive.read_all(15), (bytes_t{0, 0, 0xC0, 0xC1, 0xC2, 0xC3}));

    /* A missing address byte counts as 0, not as what the buffer still
       holds from the command before (its $C0 stays there while the reply
       is unread). */
    drive.command(bytes_t{'M', '-', 'R', 0x00, 0xC0});
    drive.command(bytes_t{'M', '-', 'R', 0x00});
    EXPECT_EQ(drive->mem_length, 3u);
    EXPECT_EQ(bytes_t(drive->mem_buf, drive->mem_buf + 3), (bytes_t{0, 0, 0}));
    // Clears the unread reply, so the next status belongs to M-W.
    drive.status();
    drive.command("M-W");
    EXPECT_EQ(drive.status(), "30,SYNTAX ERROR,00,00\r");

    /* The host-directory drive's entry: counts outside 1 to 128 are 128. */
    EXPECT_EQ(vdrive_command_memory_read(drive.get(), 0xC000, 0), 4);
    EXPECT_EQ(drive->mem_length, 127u);
    EXPECT_EQ(vdrive_command_memory_read(drive.get(), 0xC000, 3), 4);
    EXPECT_EQ(drive->mem_length, 2u);
}

TEST(VdriveCommandTest, ScratchCountsTheFiles)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(drive.save("F" + std::to_string(i), noise(700, i)), 0);
    LogCapture log;
    drive.command("S:*");
    // The number of files stands in the first field, so five files give 05.
    EXPECT_EQ(drive.status(), "05,FILES SCRATCHED,01,00\r");
    EXPECT_NE(log.text().find("remove name= '*' len=1 (2) type= 2."), std::string::npos)
        << log.text();
    // 700 bytes take three blocks, so 15 come back and the disk is empty again.
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 664);
    drive.command("S0:NOTHING");
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
}

TEST(VdriveCommandTest, RenameAndCopy)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    bytes_t a = noise(1000, 1), b = noise(300, 2);
    ASSERT_EQ(drive.save("A", a), 0);
    ASSERT_EQ(drive.save("B", b), 0);

    drive.command("R:NEW=A");
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_EQ(drive.load("NEW"), a);
    EXPECT_EQ(drive.load("A"), bytes_t{});
    // This status comes from the failed load of the old name, not from the rename.
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
    drive.command("R0:B=NEW");
    EXPECT_EQ(drive.status(), "63,FILE EXISTS,00,00\r");
    drive.command("R:X=GONE");
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
    drive.command("R:NEW");
    EXPECT_EQ(drive.status(), "30,SYNTAX ERROR,00,00\r");

    /* One file, then two joined. */
    drive.command("C0:COPY=0:NEW");
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_EQ(drive.load("COPY"), a);
    // The sources are joined in the order given, and each may carry its own drive number.
    drive.command("C:BOTH=NEW,0:B");
    EXPECT_EQ(drive.status(), kOk);
    bytes_t both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(drive.load("BOTH"), both);
    drive.command("C:COPY=B");
    EXPECT_EQ(drive.status(), "63,FILE EXISTS,00,00\r");
    drive.command("C:MORE=NONE");
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");
    drive.command("C:MORE");
    EXPECT_EQ(drive.status(), "30,SYNTAX ERROR,00,00\r");
}

TEST(VdriveCommandTest, ValidateRebuildsTheBam)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(drive.save("F" + std::to_string(i), noise(2000, i)), 0);
    // 2000 bytes need eight blocks, as seven hold 1778. Scratching F1 leaves F0, F2 and F3, with
    // F3 still in the fourth entry.
    drive.command("S:F1");
    drive.status();

    /* A BAM on the disk that lost its allocations, and an entry never
       closed. */
    BYTE *b = disk.sector(18, 1);
    // Bit 7 of the type byte marks a closed file. Without it V must drop the entry, which the type
    // of 0 below confirms.
    b[3 * 32 + 2] &= 0x7F; /* F3 */
    disk.put_sector(18, 1, b);
    b = disk.sector(18, 0);
    // The BAM holds four bytes for each track from offset 4 on, so this marks tracks 1 to 17 as
    // free, the files' blocks among them.
    memset(b + 4, 0xFF, 4 * 17);
    disk.put_sector(18, 0, b);

    drive.command("V");
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_EQ(disk.sector(18, 1)[3 * 32 + 2], 0);
    EXPECT_EQ(drive.load("F3"), bytes_t{});
    EXPECT_EQ(drive.load("F2"), noise(2000, 2));
    /* F3's nine blocks are free again as well. */
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 664 - 2 * 8);
    // Attaching again repeats the count from the image, so the rebuilt BAM must have reached the
    // disk.
    disk.reattach();
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 664 - 2 * 8);

    /* Two files sharing a block: 65 with the block, the BAM unchanged. */
    b = disk.sector(18, 1);
    // Copies F0's entry over the fourth one but skips the first two bytes, which in the first
    // entry hold the link to the next directory block. Both entries now start at 17/0, the block
    // that the 65 names.
    memcpy(b + 3 * 32 + 2, b + 0 * 32 + 2, 30);
    b[3 * 32 + 5] = 'X';
    disk.put_sector(18, 1, b);
    bytes_t before = bam_of(drive);
    drive.command("V");
    EXPECT_EQ(drive.status(), "65,NO BLOCK,17,00\r");
    EXPECT_EQ(bam_of(drive), before);
}

} // namespace
