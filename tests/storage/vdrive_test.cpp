/* Tests of the virtual drive's unit record and channel operations: the
 * power-up message and the status rules, opens without an image, files
 * written as block chains and read back, "#" buffers, the read-ahead
 * answers, replacing with "@", attach and detach, and the slot on the bus. */
#include <gtest/gtest.h>

#include <string>

#include "app/machinebus.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdrive_fixture.h"
#include "support/logcapture.h"

namespace
{

const char *const kPowerUp = "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r";
const char *const kOk = "00, OK,00,00\r";

/* ------------------------------------------------------------------------
 * Status and channels without an image
 * ------------------------------------------------------------------------ */

TEST(VdriveTest, PowerUpMessageThenOk)
{
    TestDrive drive;
    EXPECT_EQ(drive.status(), kPowerUp);
    EXPECT_EQ(drive.status(), kOk);

    /* Setting the unit up again brings the message back over any unread
       status. */
    drive.command("B-A 0 99 0");
    vdrive_setup_unit(drive.get(), 9);
    EXPECT_EQ(drive->unit, 9u);
    EXPECT_EQ(drive.status(), kPowerUp);
}

TEST(VdriveTest, ErrorsKeepAnUnreadStatusButOpensShowTheirOwn)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();

    vdrive_setup_unit(drive.get(), 8);
    /* A read of a channel that is not open sets 61, which does not replace
       the unread 73. */
    BYTE b;
    EXPECT_EQ(vdrive_iec_read(drive.get(), &b, 3), 2);
    EXPECT_EQ(drive.status(), kPowerUp);

    /* An open clears the status first, so its own error shows. */
    vdrive_setup_unit(drive.get(), 8);
    EXPECT_EQ(drive.open(2, "MISSING"), 2);
    EXPECT_EQ(drive.status(), "62,FILE NOT FOUND,00,00\r");

    /* A failing command's text lands over the start of the unread message. */
    drive.command("B-A 0 99 0");
    drive.command("XY");
    EXPECT_EQ(drive.status(), "XY,ILLEGAL TRACK OR SECTOR,00,00\r");
    EXPECT_EQ(drive.status(), kOk);
}

TEST(VdriveTest, CommandChannelEdges)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();

    /* I with a carriage return runs as I: it closes the other channels. */
    ASSERT_EQ(drive.open(5, "#"), 0);
    drive.command("I\r");
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_EQ(drive->channels[5].mode, VDRIVE_MODE_FREE);

    /* 129 bytes are too long a command; 128 are not. */
    drive.command(std::string(129, 'I'));
    EXPECT_EQ(drive.status(), "32,SYNTAX ERROR,00,00\r");
    drive.command(std::string(128, 'I'));
    EXPECT_EQ(drive.status(), kOk);

    /* A command as the name of an OPEN of channel 15 runs at its flush. */
    ASSERT_EQ(drive.open(3, "#"), 0);
    EXPECT_EQ(drive.open(15, "I"), 0);
    EXPECT_EQ(drive->channels[3].mode, VDRIVE_MODE_FREE);

    /* Unknown commands and B without "-" are 31 and logged. */
    LogCapture log;
    drive.command("Q");
    EXPECT_EQ(drive.status(), "31,SYNTAX ERROR,00,00\r");
    drive.command("BA");
    EXPECT_EQ(drive.status(), "31,SYNTAX ERROR,00,00\r");
    EXPECT_NE(log.text().find("Wrong command `BA'."), std::string::npos) << log.text();

    /* Closing channel 15 closes every other channel and clears the status. */
    ASSERT_EQ(drive.open(4, "#"), 0);
    drive.command("Q");
    EXPECT_EQ(drive.close(15), 0);
    EXPECT_EQ(drive->channels[4].mode, VDRIVE_MODE_FREE);
    EXPECT_EQ(drive.status(), kOk);
}

TEST(VdriveTest, WithoutAnImageOpensAnswerNotReady)
{
    TestDrive drive;
    LogCapture log;
    EXPECT_EQ(drive.open(2, "FILE"), 2);
    EXPECT_EQ(drive.open(0, "$"), 2);
    /* The 73 was not read yet, so it stays. */
    EXPECT_EQ(drive.status(), kPowerUp);
    EXPECT_EQ(drive.open(2, "FILE"), 2);
    EXPECT_EQ(drive.status(), "74,DRIVE NOT READY,18,00\r");
    EXPECT_NE(log.text().find("VDriveIEC: Drive not ready."), std::string::npos) << log.text();

    /* An open without a name answers 0x80; "#" needs no disk. */
    EXPECT_EQ(vdrive_iec_open(drive.get(), nullptr, 0, 2), 0x80);
    EXPECT_EQ(drive.open(2, "#"), 0);
    EXPECT_EQ(drive.write(2, {1, 2, 3}), 0);

    /* The commands that touch the disk answer 74 and leave it alone. */
    const char *const disk_commands[] = {"B-R 2 0 18 0", "B-W 2 0 18 0", "U1 2 0 18 0",
                                         "U2 2 0 18 0",  "C:A=B",        "N:X,YY",
                                         "R:A=B",        "S:*",          "V"};
    for (const char *c : disk_commands) {
        drive.command(c);
        EXPECT_EQ(drive.status(), "74,DRIVE NOT READY,00,00\r") << c;
    }
}

/* ------------------------------------------------------------------------
 * Files as block chains
 * ------------------------------------------------------------------------ */

TEST(VdriveTest, FilesTakeTheirBlocksInOrderWithoutInterleave)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();

    bytes_t one = noise(254, 1), two = noise(255, 2);
    ASSERT_EQ(drive.save("ONE", one), 0);
    ASSERT_EQ(drive.save("TWO", two), 0);
    EXPECT_EQ(drive.status(), kOk);

    /* 254 bytes fill one block exactly. */
    BYTE *b = disk.sector(17, 0);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(bytes_t(b + 2, b + 256), one);
    /* 255 bytes: a full block linked to a second holding one byte. */
    b = disk.sector(17, 1);
    EXPECT_EQ(b[0], 17);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(bytes_t(b + 2, b + 256), bytes_t(two.begin(), two.begin() + 254));
    b = disk.sector(17, 2);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], two[254]);

    /* The entries: closed PRG files, first block and block count. */
    b = disk.sector(18, 1);
    EXPECT_EQ(b[2], 0x82);
    EXPECT_EQ(b[3], 17);
    EXPECT_EQ(b[4], 0);
    EXPECT_EQ(std::string((char *)b + 5, 16), "ONE" + std::string(13, '\xA0'));
    EXPECT_EQ(b[30], 1);
    EXPECT_EQ(b[32 + 2], 0x82);
    EXPECT_EQ(b[32 + 4], 1);
    EXPECT_EQ(b[32 + 30], 2);
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 664 - 3);

    disk.reattach();
    EXPECT_EQ(drive.load("ONE"), one);
    EXPECT_EQ(drive.load("TWO"), two);
}

TEST(VdriveTest, AFileRunsOnToTheNextTrackDownward)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    /* 21 blocks fill track 17; the 22nd is 16/0. */
    bytes_t data = noise(254 * 23, 3);
    ASSERT_EQ(drive.save("LONG", data), 0);
    BYTE *b = disk.sector(17, 20);
    EXPECT_EQ(b[0], 16);
    EXPECT_EQ(b[1], 0);
    b = disk.sector(16, 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(drive.load("LONG"), data);
}

TEST(VdriveTest, ReadsEndWithTheLastByteAndEmptyBlocksGiveNothing)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.save("ONE", {0x42}), 0);

    /* A last block whose second byte is 1 delivers nothing of it. */
    ASSERT_EQ(drive.save("EMPTY", {}), 0);
    EXPECT_EQ(drive.load("EMPTY"), bytes_t{});

    ASSERT_EQ(drive.open(2, "ONE"), 0);
    BYTE b = 0;
    EXPECT_EQ(vdrive_iec_read(drive.get(), &b, 2), 0);
    EXPECT_EQ(b, 0x42);
    EXPECT_EQ(vdrive_iec_read(drive.get(), &b, 2), 0x40);
    EXPECT_EQ(b, 0xC7);
    /* A file open for reading is not written. */
    EXPECT_EQ(vdrive_iec_write(drive.get(), 1, 2), 2);
    EXPECT_EQ(drive.close(2), 0);

    /* "*" loads the first file that is no DEL file. */
    EXPECT_EQ(drive.load("*"), bytes_t{0x42});

    /* The last sector read is kept for the hardware-level drive. */
    unsigned int track, sector;
    BYTE *last;
    vdrive_get_last_read(&track, &sector, &last);
    EXPECT_EQ(track, 17u);
    EXPECT_EQ(sector, 0u);
    EXPECT_EQ(last[2], 0x42);
}

TEST(VdriveTest, ExistingFilesAreReplacedOnlyWithTheAtSign)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.save("FILE,S,W", noise(600, 4), 2), 0);

    EXPECT_EQ(drive.open(2, "FILE,S,W"), 2);
    EXPECT_EQ(drive.status(), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(drive->channels[2].mode, VDRIVE_MODE_FREE);

    bytes_t fresh = noise(100, 5);
    ASSERT_EQ(drive.save("@0:FILE,S,W", fresh, 2), 0);
    EXPECT_EQ(drive.status(), kOk);
    EXPECT_EQ(drive.load("FILE"), fresh);
    /* The old file's three blocks are free again: one block is in use. */
    EXPECT_EQ(vdrive_bam_blocks_free(drive.get()), 663);
    bytes_t list = drive.load("$");
    EXPECT_EQ(list.size(), 96u);
    EXPECT_EQ(std::string((char *)list.data() + 32 + 4, 27),
              "   \"FILE\"             SEQ  ");
}

TEST(VdriveTest, DirectBuffersAndWrongChannelUse)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();

    ASSERT_EQ(drive.open(3, "#"), 0);
    bytes_t block = noise(256, 6);
    EXPECT_EQ(drive.write(3, block), 0);
    EXPECT_EQ(vdrive_iec_write(drive.get(), 0, 3), 2); /* a 257th byte */
    drive.command("B-P 3 0");
    EXPECT_EQ(drive.read_all(3), block);

    /* A second open of an open channel: 70. */
    EXPECT_EQ(drive.open(3, "#"), 2);
    EXPECT_EQ(drive.status(), "70,NO CHANNEL,00,00\r");
    /* Writing to a listing: 60; to a closed channel: 61. */
    ASSERT_EQ(drive.open(0, "$"), 0);
    EXPECT_EQ(vdrive_iec_write(drive.get(), 0, 0), 2);
    EXPECT_EQ(drive.status(), "60,WRITE FILE OPEN,00,00\r");
    EXPECT_EQ(vdrive_iec_write(drive.get(), 0, 7), 2);
    EXPECT_EQ(drive.status(), "61,FILE NOT OPEN,00,00\r");

    /* Closing a channel that is not open is logged and answers 0. */
    LogCapture log;
    EXPECT_EQ(drive.close(9), 0);
    EXPECT_NE(log.text().find("Fatal: unknown floppy-close-mode: 0."), std::string::npos);

    /* Secondary addresses above 15 do not exist. */
    BYTE b;
    EXPECT_EQ(vdrive_iec_read(drive.get(), &b, 16), 2);
    EXPECT_EQ(vdrive_iec_write(drive.get(), 0, 16), 2);
    EXPECT_EQ(drive.open(16, "#"), 2);
    EXPECT_EQ(drive.close(16), 2);
}

TEST(VdriveTest, DirectoryReadsAsAFileOnOtherChannels)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.save("A", {1}), 0);
    ASSERT_EQ(drive.open(2, "$"), 0);
    bytes_t bytes = drive.read_all(2);
    /* The header block's 254 data bytes, then the directory block's. */
    ASSERT_EQ(bytes.size(), 2u * 254);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[254 + 0], 0x82);
    EXPECT_EQ(bytes[254 + 3], 'A');
    drive.close(2);
}

/* ------------------------------------------------------------------------
 * Read-only images, attach and detach
 * ------------------------------------------------------------------------ */

TEST(VdriveTest, ReadOnlyImagesRefuseEveryWrite)
{
    DriveOnImage disk;
    TestDrive &drive = disk.drive();
    ASSERT_EQ(drive.save("KEEP", noise(300, 7)), 0);
    bytes_t before = slurp(disk.path());
    disk.reattach(1);

    EXPECT_EQ(drive.open(1, "NEW"), 2);
    EXPECT_EQ(drive.status(), "26,WRITE PROTECT ON,00,00\r");
    ASSERT_EQ(drive.open(4, "#"), 0);
    EXPECT_EQ(vdrive_iec_write(drive.get(), 0, 4), 2);
    EXPECT_EQ(drive.status(), "26,WRITE PROTECT ON,00,00\r");
    const char *const commands[] = {"N:X,YY", "S:KEEP", "R:NEW=KEEP", "B-W 4 0 1 0",
                                    "U2 4 0 1 0", "V"};
    for (const char *c : commands) {
        drive.command(c);
        EXPECT_EQ(drive.status(), "26,WRITE PROTECT ON,00,00\r") << c;
    }
    /* Reading still works. */
    EXPECT_EQ(drive.load("KEEP"), noise(300, 7));
    disk.detach();
    EXPECT_EQ(slurp(disk.path()), before);
}

TEST(VdriveTest, AttachLogsTheTypeAndDetachFinishesOpenFiles)
{
    TestTempDir dir;
    std::string path = dir.file("x.d64");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_D64), 0);
    TestDrive drive;
    drive.status();
    {
        LogCapture log;
        TestImage image(path);
        ASSERT_EQ(image.open(), 0);
        ASSERT_EQ(vdrive_attach_image(image.get(), 8, drive.get()), 0);
        EXPECT_NE(log.text().find("VDrive: Unit 8: D64 disk image attached: " + path + "."),
                  std::string::npos) << log.text();
        EXPECT_EQ(drive->format, VDRIVE_FORMAT_1541);
        EXPECT_EQ(drive->num_tracks, 35u);
        drive.command("N:DISK,01");

        /* A file being written at detach is finished on the image. */
        ASSERT_EQ(drive.open(1, "LATE"), 0);
        ASSERT_EQ(drive.write(1, {9, 8, 7}), 0);
        vdrive_detach_image(image.get(), 8, drive.get());
        EXPECT_NE(log.text().find("VDrive: Unit 8: D64 disk image detached: " + path + "."),
                  std::string::npos);
        EXPECT_EQ(drive->image, nullptr);
        EXPECT_EQ(drive->channels[1].mode, VDRIVE_MODE_FREE);
    }
    TestImage again(path);
    ASSERT_EQ(again.open(), 0);
    ASSERT_EQ(vdrive_attach_image(again.get(), 8, drive.get()), 0);
    EXPECT_EQ(drive.load("LATE"), (bytes_t{9, 8, 7}));
    vdrive_detach_image(again.get(), 8, drive.get());

    /* An image whose BAM cannot be read is refused with a log line. */
    std::string bad = dir.file("bad.d64");
    bytes_t with_errors(174848 + 683, 0);
    with_errors[174848 + 357] = 2; /* 18/0 is block 357: a read error */
    spit(bad, with_errors);
    LogCapture log;
    TestImage broken(bad);
    ASSERT_EQ(broken.open(), 0);
    EXPECT_EQ(vdrive_attach_image(broken.get(), 8, drive.get()), -1);
    EXPECT_NE(log.text().find("VDrive: Error - Cannot access BAM."), std::string::npos);
    vdrive_detach_image(broken.get(), 8, drive.get());
}

TEST(VdriveTest, EveryImageTypeGetsItsDos)
{
    struct {
        int type;
        vdrive_format_t format;
        unsigned int tracks, dir_track, dir_sector, bam_name, bam_id;
    } cases[] = {
        {DISKIMAGE_TYPE_D64, VDRIVE_FORMAT_1541, 35, 18, 1, 0x90, 0xA2},
        {DISKIMAGE_TYPE_QDI, VDRIVE_FORMAT_1541, 35, 18, 1, 0x90, 0xA2},
        {DISKIMAGE_TYPE_G64, VDRIVE_FORMAT_1541, 35, 18, 1, 0x90, 0xA2},
        {DISKIMAGE_TYPE_D67, VDRIVE_FORMAT_2040, 35, 18, 1, 0x90, 0xA2},
        {DISKIMAGE_TYPE_D71, VDRIVE_FORMAT_1571, 70, 18, 1, 0x90, 0xA2},
        {DISKIMAGE_TYPE_D81, VDRIVE_FORMAT_1581, 80, 40, 3, 0x04, 0x16},
        {DISKIMAGE_TYPE_D80, VDRIVE_FORMAT_8050, 77, 39, 1, 0x06, 0x18},
        {DISKIMAGE_TYPE_D82, VDRIVE_FORMAT_8250, 154, 39, 1, 0x06, 0x18},
    };
    for (auto &c : cases) {
        DriveOnImage disk(c.type, "TYPES,ID");
        vdrive_t *v = disk->get();
        EXPECT_EQ(v->format, c.format) << c.type;
        EXPECT_EQ(v->num_tracks, c.tracks) << c.type;
        EXPECT_EQ(v->dir_track, c.dir_track) << c.type;
        EXPECT_EQ(v->dir_sector, c.dir_sector) << c.type;
        EXPECT_EQ(v->bam_name, c.bam_name) << c.type;
        EXPECT_EQ(v->bam_id, c.bam_id) << c.type;
        /* A file on every format, read back after a new attach. */
        bytes_t data = noise(3000, (unsigned int)c.type);
        ASSERT_EQ(disk->save("DATA", data), 0) << c.type;
        disk.reattach();
        EXPECT_EQ(disk->load("DATA"), data) << c.type;
        EXPECT_EQ(disk->status(), kOk) << c.type;
    }

    /* An image of a type no DOS reads is refused. */
    TestDrive drive;
    diskimage_t odd = {};
    odd.type = 4040;
    EXPECT_EQ(vdrive_attach_image(&odd, 8, drive.get()), -1);
}

TEST(VdriveTest, UnitGoesOnTheBusAsCbmDiskDrive)
{
    machine_bus_slots_init();
    ASSERT_EQ(vdrive_iec_attach(10, "CBM Disk Drive"), 0);
    serial_device_t *dev = serial_device_get(10);
    EXPECT_EQ(dev->in_use, 1);
    EXPECT_STREQ(dev->name, "CBM Disk Drive");

    /* The slot's operations reach the record passed as their context. */
    TestDrive drive;
    BYTE b;
    ASSERT_NE(dev->read_byte, nullptr);
    EXPECT_EQ(dev->read_byte(drive.get(), &b, 15), 0);
    EXPECT_EQ(b, '7');
    const BYTE name[] = {'I'};
    EXPECT_EQ(dev->open_channel(drive.get(), name, 1, 15), 0);
    ASSERT_NE(dev->flush_channel, nullptr);
    dev->flush_channel(drive.get(), 15);
    EXPECT_EQ(dev->write_byte(drive.get(), 'I', 15), 0);
    EXPECT_EQ(dev->close_channel(drive.get(), 15), 0);
    EXPECT_EQ(drive.status(), kOk);
    /* No record: the unit answers like an absent one. */
    EXPECT_EQ(dev->read_byte(nullptr, &b, 15), 0x80);
    machine_bus_detach_device(10);
}

} // namespace
