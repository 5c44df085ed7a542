/* wd1770_test.cpp - the WD1770 of a 1581 on cc1541-made D81 images, its
 * registers written and read at given drive clocks: the busy bit and the
 * spin-up, the head's steps and the type I status, sector reads (single,
 * multiple, side 1), a sector write that cbmconvert then finds in the
 * file, write track, read address, force interrupt, the disk change line,
 * the index pulse per frame, the rebase of its clocks, and commands whose
 * image access fails: record not found, or write protect for a read-only
 * image. */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/wd1770.h"
#include "framework/clkguard.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "support/drivebus.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

/* ------------------------------------------------------------------------ */
/* Helpers */

#define WD_START 10000 /* the drive clock each test starts at */

// The tests work on the global wd1770[0], so what one test leaves there would reach the next.
// SetUp brings it to a known state and TearDown takes the image away from it.
class Wd1770 : public ::testing::Test
{
  protected:
    TestTempDir dir;
    drive_context_t *drv = nullptr;
    wd1770_t *w = nullptr;
    std::unique_ptr<TestImage> image;
    bytes_t content; /* the file on the disk */

    void SetUp() override
    {
        diskimage_init();
        drv = drivebus_setup(0, DRIVE_TYPE_1581, 0);
        static bool started = false;
        if (!started) {
            wd1770_init(drv);
            started = true;
        }
        w = &wd1770[0];
        // The reset leaves image, side and attach clock alone, so they have to be cleared by hand.
        w->image = nullptr;
        w->side = 0;
        w->attach_clock = 0;
        wd1770_reset(drv);
        at(WD_START);
    }
    void TearDown() override
    {
        // The controller keeps a pointer to the image, so the detach must come before the image
        // object is destroyed. Tests that detach the image themselves leave nothing to do here.
        if (w->image != nullptr)
            wd1770_detach_image(w->image, 8);
        image.reset();
    }

    bool tools() const { return have_tool("cc1541"); }

    /* A D81 by cc1541 holding the three-block file "FILE" (from track 1
       sector 0 on). */
    std::string d81(const std::string &name)
    {
        std::string path = dir.file(name);
        // 600 bytes still take three blocks of 254 data bytes: 254 + 254 + 92. content stays
        // behind as the expected file for the comparison after a write.
        content = block_pattern(3, 5);
        content.resize(600);
        std::string prg = dir.file("file.prg");
        spit(prg, content);
        EXPECT_EQ(run_tool({"cc1541", "-q", "-n", "DISK", "-f", "FILE", "-w", prg, path}), 0);
        return path;
    }

    /* Opens the image and hands it to the controller of unit 8. */
    void attach(const std::string &path, int read_only = 0)
    {
        image = std::make_unique<TestImage>(path, read_only);
        ASSERT_EQ(image->open(), 0) << path;
        ASSERT_EQ(wd1770_attach_image(image->get(), 8), 0);
    }

    void at(cycle_count_t clock) { *drv->clock = clock; }
    // Command and status share one register address: a write there is a command, a read gives the
    // status.
    void command(BYTE byte) { wd1770_store(drv, WD1770_STATUS, byte); }
    void set(int reg, BYTE byte) { wd1770_store(drv, (WORD)reg, byte); }
    // Reading the status also changes state: it ends the busy time and completes the spin-up once
    // the drive clock is far enough.
    BYTE status() { return wd1770_read(drv, WD1770_STATUS); }

    /* The data register read `count` times. */
    bytes_t take(size_t count)
    {
        bytes_t b;
        for (size_t i = 0; i < count; i++)
            b.push_back(wd1770_read(drv, WD1770_DATA));
        return b;
    }

    /* Image sectors in a row, as the image layer gives them. */
    bytes_t sectors(unsigned int track, unsigned int first, unsigned int count)
    {
        // Image sectors have 256 bytes, physical ones 512. Physical sector s is image sector (s -
        // 1) * 2 and the one after it, plus 20 on side 1; sector 9 of side 0 is thus 16 and 17.
        bytes_t b;
        for (unsigned int s = first; s < first + count; s++) {
            BYTE buf[256];
            EXPECT_EQ(diskimage_read_sector(image->get(), buf, track, s), 0) << track << "/" << s;
            b.insert(b.end(), buf, buf + 256);
        }
        return b;
    }
};

/* ------------------------------------------------------------------------ */
/* Timing */

TEST_F(Wd1770, BusyFor100CyclesAfterACommand)
{
    command(0x00); /* restore */
    // Cycle 99 is the last one of the busy time. The status read that finds it over also sets
    // busy_clock to 0.
    at(WD_START + 99);
    EXPECT_EQ(status() & WD1770_ST_BUSY, WD1770_ST_BUSY);
    at(WD_START + 100);
    EXPECT_EQ(status() & WD1770_ST_BUSY, 0);
    EXPECT_EQ(w->busy_clock, 0u);
}

TEST_F(Wd1770, SpinUpIsDoneAtTheFirstReadMoreThan50CyclesAfterMotorOn)
{
    command(0x08); /* restore, motor on */
    at(WD_START + 30);
    // Had this command begun the spin-up anew, just 21 cycles would have passed at WD_START + 51
    // and the bit would still be clear.
    command(0x08); /* on again: no new spin-up */
    at(WD_START + 50);
    EXPECT_EQ(status() & (WD1770_ST_SPIN_UP | WD1770_ST_MOTOR), WD1770_ST_MOTOR);
    at(WD_START + 51);
    EXPECT_EQ(status() & WD1770_ST_SPIN_UP, WD1770_ST_SPIN_UP);
    command(0x00); /* motor off */
    EXPECT_EQ(status() & (WD1770_ST_SPIN_UP | WD1770_ST_MOTOR), 0);
}

/* ------------------------------------------------------------------------ */
/* Type I */

TEST_F(Wd1770, StepsStopAtTrack79AndTrack0AndTheHeadShowsOnTheHalfTracks)
{
    EXPECT_EQ(w->head_track, 20);
    set(WD1770_DATA, 78);
    command(0x18); /* seek */
    EXPECT_EQ(w->head_track, 78);
    EXPECT_EQ(w->track, 78);
    // Two steps from 78: the first reaches 79, the second stays there. The drive's half track is
    // (track + 1) * 2, so 79 shows as 160 and 0 as 2.
    command(0x58); /* step in, update */
    command(0x58);
    EXPECT_EQ(w->head_track, 79);
    EXPECT_EQ(w->track, 79);
    EXPECT_EQ(drv->drive->half_track, 160);
    command(0x48); /* step in, no update */
    EXPECT_EQ(w->head_track, 79);

    command(0x08); /* restore */
    EXPECT_EQ(w->head_track, 0);
    EXPECT_EQ(w->track, 0);
    EXPECT_EQ(drv->drive->half_track, 2);
    command(0x78); /* step out, update */
    EXPECT_EQ(w->head_track, 0);
    // The bit is clear with the head on track 0 and set once it has left it, as the end of this
    // test shows.
    EXPECT_EQ(status() & WD1770_ST_TRACK, 0);

    command(0x48); /* step in without update */
    EXPECT_EQ(w->head_track, 1);
    EXPECT_EQ(w->track, 0);
    command(0x38); /* step, update: the register follows the head */
    EXPECT_EQ(w->track, 1);
    EXPECT_EQ(status() & WD1770_ST_TRACK, WD1770_ST_TRACK);
}

TEST_F(Wd1770, TypeOneStatusShowsWriteProtectOfTheImage)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    attach(d81("ro.d81"), 1);
    command(0x08);
    EXPECT_EQ(status() & WD1770_ST_PROTECTED, WD1770_ST_PROTECTED);
    EXPECT_EQ(w->type, 1);
}

/* ------------------------------------------------------------------------ */
/* Reading */

TEST_F(Wd1770, AMultipleReadFromSector9Gives1024BytesAndFromSector11None)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    // The head still stands on track 20 from the reset: a sector read goes by the track register,
    // where 39 means image track 40. Sectors 9 and 10 are image sectors 16 to 19, and 10 is the
    // last of a side, so the transfer ends after 1024 bytes.
    attach(d81("multi.d81"));
    set(WD1770_TRACK, 39);
    set(WD1770_SECTOR, 9);
    command(0x98); /* read sector, multiple, motor */
    EXPECT_EQ(status() & 3, 3) << "busy with a byte to take";
    EXPECT_EQ(take(1024), sectors(40, 16, 4));
    // The clock has not moved since the command, so the 100 busy cycles are not over although the
    // last byte is taken.
    EXPECT_EQ(status() & 3, 1) << "busy only";
    BYTE last = w->data;
    EXPECT_EQ(take(1), bytes_t{last}) << "the data register once the transfer is over";
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, 0);

    set(WD1770_SECTOR, 11);
    set(WD1770_DATA, 0x42);
    command(0x98);
    // count is one less than the number of bytes still to come, so -1 means that no transfer is
    // open. The reads then return the $42 left in the data register.
    EXPECT_EQ(w->count, -1);
    EXPECT_EQ(take(2), (bytes_t{0x42, 0x42}));
}

TEST_F(Wd1770, Track0Sector1OnSide1IsImageTrack1Sectors20And21)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    attach(d81("side.d81"));
    wd1770_set_side(drv, 1);
    EXPECT_EQ(w->side, 1);
    set(WD1770_TRACK, 0);
    set(WD1770_SECTOR, 1);
    // Side 1 adds 20 to the image sector: (1 - 1) * 2 + 20 is 20. Track and sector registers keep
    // their values, so the same command on side 0 reads sectors 0 and 1.
    command(0x88);
    EXPECT_EQ(take(512), sectors(1, 20, 2));
    wd1770_set_side(drv, 0);
    command(0x88);
    EXPECT_EQ(take(512), sectors(1, 0, 2));
}

TEST_F(Wd1770, ReadAddressOfA1581AndOfA1571)
{
    set(WD1770_DATA, 33);
    command(0x18); /* seek 33 */
    // No disk is attached, yet a 1581 answers. The first four bytes are track, side, sector and
    // size code, where 2 stands for 512 bytes; the last two are taken but not compared.
    command(0xC8);
    EXPECT_EQ(status() & 3, 3);
    bytes_t id = take(6);
    EXPECT_EQ(bytes_t(id.begin(), id.begin() + 4), (bytes_t{33, 0, 1, 2}));
    EXPECT_EQ(w->count, -1) << "six bytes offered";
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, 0);

    drv->drive->type = DRIVE_TYPE_1571;
    command(0xC0);
    EXPECT_EQ(status() & (WD1770_ST_NOT_FOUND | 3), WD1770_ST_NOT_FOUND | WD1770_ST_BUSY);
    EXPECT_EQ(w->motor, 1) << "no motor rule: bit 3 clear leaves it on";
    drv->drive->type = DRIVE_TYPE_1581;
}

/* ------------------------------------------------------------------------ */
/* Writing */

TEST_F(Wd1770, AWrittenSectorIsWhatCbmconvertExtractsFromTheFile)
{
    if (!tools() || !have_tool("cbmconvert"))
        GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
    std::string path = d81("write.d81");
    attach(path);
    // Track 40 sector 3 is the first directory sector of a D81; bytes 3 and 4 of its first entry
    // name the block where the file starts.
    bytes_t dirsec = sectors(40, 3, 1);
    ASSERT_EQ(dirsec[3], 1) << "the file starts on track 1";
    ASSERT_EQ(dirsec[4], 0) << "sector 0: the first half of physical sector 1";

    set(WD1770_TRACK, 0);
    set(WD1770_SECTOR, 1);
    command(0x88);
    bytes_t physical = take(512);
    // Bytes 0 and 1 link to the file's next block and must stay, or the extraction could not
    // follow the chain. The other 254 are the data of the first block; the second half goes back
    // as it was read.
    for (int i = 2; i < 256; i++)
        physical[i] = (BYTE)(0x3C ^ i);
    command(0xA8); /* write sector */
    EXPECT_EQ(status() & 3, 3);
    // The last of the 512 bytes completes the sector, which closes the transfer and clears
    // pending_write.
    for (BYTE b : physical)
        set(WD1770_DATA, b);
    EXPECT_EQ(w->count, -1);
    EXPECT_EQ(w->pending_write, 0);
    EXPECT_EQ(status() & (WD1770_ST_NOT_FOUND | WD1770_ST_PROTECTED), 0);
    wd1770_detach_image(image->get(), 8);
    image.reset();

    std::map<std::string, bytes_t> files = cbmconvert_unpack(dir.path(), path);
    ASSERT_EQ(files.size(), 1u);
    const bytes_t &got = files.begin()->second;
    ASSERT_EQ(got.size(), content.size());
    for (int i = 0; i < 254; i++)
        ASSERT_EQ(got[i], (BYTE)(0x3C ^ (i + 2))) << i;
    EXPECT_TRUE(std::equal(got.begin() + 254, got.end(), content.begin() + 254));
}

TEST_F(Wd1770, WriteTrackWritesASectorBehindEachOfItsDataMarks)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    attach(d81("format.d81"));
    bytes_t before = sectors(10, 0, 20);

    /* Seven marks with their sectors, gap bytes between them. */
    bytes_t stream(WD1770_BUFFER_SIZE, 0x4E);
    // The marks lie at 40, 740 and so on up to 4240, and a sector fills 512 of the 700 bytes from
    // one to the next. The data contains $FB as well, for k = 0 at i = 251, so the search for the
    // next mark has to go on behind the sector, not inside it.
    for (int k = 0; k < 7; k++) {
        size_t mark = 40 + (size_t)k * 700;
        stream[mark] = 0xFB;
        for (size_t i = 0; i < 512; i++)
            stream[mark + 1 + i] = (BYTE)(k * 31 + i);
    }
    set(WD1770_TRACK, 9);
    command(0xF8);
    for (BYTE b : stream)
        set(WD1770_DATA, b);
    EXPECT_EQ(w->pending_write, 0);

    bytes_t after = sectors(10, 0, 20);
    for (int k = 0; k < 7; k++)
        for (size_t i = 0; i < 512; i++)
            ASSERT_EQ(after[(size_t)k * 512 + i], (BYTE)(k * 31 + i)) << "sector " << k + 1;
    EXPECT_TRUE(std::equal(after.begin() + 7 * 512, after.end(), before.begin() + 7 * 512))
        << "sectors 8 to 10 stay";
}

TEST_F(Wd1770, AMarkTooLateForAWholeSectorEndsWriteTrack)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    attach(d81("late.d81"));
    bytes_t before = sectors(10, 0, 2);
    bytes_t stream(WD1770_BUFFER_SIZE, 0x4E);
    // A sector behind this mark would need bytes 6289 to 6800 of the stream. They do not fit, so
    // the first physical sector must keep its old contents.
    stream[6288] = 0xFB;
    set(WD1770_TRACK, 9);
    command(0xF8);
    for (BYTE b : stream)
        set(WD1770_DATA, b);
    EXPECT_EQ(sectors(10, 0, 2), before);
}

TEST_F(Wd1770, AMultipleWriteFromSector11EndsAtItsFirstByteAndWritesNothing)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d81("none.d81");
    bytes_t file = slurp(path);
    attach(path);
    set(WD1770_TRACK, 0);
    set(WD1770_SECTOR, 11);
    command(0xB8);
    // pending_write holds the command byte while the transfer is open. A side ends with sector 10,
    // so the first data byte finds no sector to fill and closes the transfer without an error.
    EXPECT_EQ(w->pending_write, 0xB8);
    set(WD1770_DATA, 0x99);
    EXPECT_EQ(w->pending_write, 0);
    EXPECT_EQ(w->count, -1);
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, 0);
    wd1770_detach_image(image->get(), 8);
    image.reset();
    EXPECT_EQ(slurp(path), file);
}

/* ------------------------------------------------------------------------ */
/* Failures */

TEST_F(Wd1770, AReadOrWriteBeyondTheImageIsRecordNotFound)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d81("far.d81");
    bytes_t file = slurp(path);
    attach(path);
    LogCapture log;
    set(WD1770_TRACK, 80);
    set(WD1770_SECTOR, 1);
    // Register 80 is image track 81, one past the last track of the disk. The read fails at the
    // command itself; the write below is judged after its 512 bytes.
    command(0x88);
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, WD1770_ST_NOT_FOUND);
    EXPECT_EQ(w->count, -1) << "nothing was read";
    EXPECT_NE(log.text().find("WD1770: Error - Cannot read T:81 S:0 from disk image.\n"),
              std::string::npos)
        << log.text();

    command(0xA8);
    for (int i = 0; i < 512; i++)
        set(WD1770_DATA, 0xEE);
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, WD1770_ST_NOT_FOUND);
    EXPECT_NE(log.text().find("WD1770: Error - Cannot write T:81 S:0 to disk image.\n"),
              std::string::npos)
        << log.text();

    command(0xD0); /* force interrupt */
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, 0);
    EXPECT_EQ(w->type, 1);
    wd1770_detach_image(image->get(), 8);
    image.reset();
    EXPECT_EQ(slurp(path), file);
}

TEST_F(Wd1770, ASecondHalfThatCannotBeReadIsLeftOut)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    attach(d81("half.d81"));
    w->side = 1;
    set(WD1770_TRACK, 79);
    set(WD1770_SECTOR, 10); /* image sectors 38 and 39 of track 80 */
    command(0x88);
    EXPECT_EQ(w->count, 511);
    set(WD1770_SECTOR, 0); /* no such sector: image sectors 18 and 19 of side 1 below 0 */
    // Sector 0 gives (0 - 1) * 2 = -2. Side 1 would add 20 and turn it into 18, which exists, so
    // the side has to be 0 before the command.
    w->side = 0;
    command(0x88);
    EXPECT_EQ(w->count, -1);
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, WD1770_ST_NOT_FOUND);
}

TEST_F(Wd1770, AWriteToAReadOnlyImageShowsWriteProtectOnly)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d81("locked.d81");
    bytes_t file = slurp(path);
    attach(path, 1);
    LogCapture log;
    set(WD1770_TRACK, 0);
    set(WD1770_SECTOR, 1);
    command(0xA8);
    for (int i = 0; i < 512; i++)
        set(WD1770_DATA, 0x11);
    // The log has the same message as for a write beyond the image; the status tells the two
    // apart, with write protect here and record not found there.
    EXPECT_EQ(status() & (WD1770_ST_NOT_FOUND | WD1770_ST_PROTECTED), WD1770_ST_PROTECTED);
    EXPECT_NE(log.text().find("WD1770: Error - Cannot write T:1 S:0 to disk image.\n"),
              std::string::npos)
        << log.text();
    wd1770_detach_image(image->get(), 8);
    image.reset();
    EXPECT_EQ(slurp(path), file);
}

TEST_F(Wd1770, WithoutADiskEveryReadIsRecordNotFound)
{
    set(WD1770_SECTOR, 1);
    command(0x88);
    EXPECT_EQ(status() & WD1770_ST_NOT_FOUND, WD1770_ST_NOT_FOUND);
    EXPECT_EQ(w->count, -1);
}

/* ------------------------------------------------------------------------ */
/* Disks and frames */

TEST_F(Wd1770, TheDiskChangeLineFollowsTheAttach)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    EXPECT_EQ(wd1770_disk_change(drv), 1) << "no disk";
    std::string path = d81("change.d81");
    LogCapture log;
    attach(path);
    EXPECT_NE(log.text().find("WD1770: Unit 8: D81 disk image attached: " + path + ".\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(w->attach_clock, (cycle_count_t)WD_START);
    // The line stays 1 until 1,800,000 cycles have passed since the attach. The first call from
    // then on returns 0 and clears attach_clock, and the line stays 0 until the disk is detached.
    at(WD_START + 1799999);
    EXPECT_EQ(wd1770_disk_change(drv), 1);
    at(WD_START + 1800000);
    EXPECT_EQ(wd1770_disk_change(drv), 0);
    EXPECT_EQ(w->attach_clock, 0u);
    EXPECT_EQ(wd1770_disk_change(drv), 0);

    EXPECT_EQ(wd1770_detach_image(image->get(), 8), 0);
    EXPECT_NE(log.text().find("WD1770: Unit 8: D81 disk image detached: " + path + ".\n"),
              std::string::npos);
    EXPECT_EQ(wd1770_disk_change(drv), 1);
}

TEST_F(Wd1770, OnlyD81ImagesOfUnits8To11AreTaken)
{
    std::string path = dir.file("disk.d71");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_D71), 0);
    TestImage d71(path);
    ASSERT_EQ(d71.open(), 0);
    EXPECT_EQ(wd1770_attach_image(d71.get(), 8), -1);
    EXPECT_EQ(w->image, nullptr);

    std::string p81 = dir.file("disk.d81");
    ASSERT_EQ(diskimage_create(p81.c_str(), DISKIMAGE_TYPE_D81), 0);
    TestImage d81(p81);
    ASSERT_EQ(d81.open(), 0);
    EXPECT_EQ(wd1770_attach_image(d81.get(), 7), -1);
    EXPECT_EQ(wd1770_attach_image(d81.get(), 12), -1);
    // For a unit in range whose drive is no 1581 the call reports success but leaves the
    // controller without an image.
    drv->drive->type = DRIVE_TYPE_1541;
    EXPECT_EQ(wd1770_attach_image(d81.get(), 8), 0);
    EXPECT_EQ(w->image, nullptr) << "only a 1581 takes it";
    drv->drive->type = DRIVE_TYPE_1581;
}

TEST_F(Wd1770, TheIndexBitOfEach1581PulsesOnceIn11Frames)
{
    drive_context_t *second = drivebus_setup(1, DRIVE_TYPE_1581, 0);
    drive_context_t *third = drivebus_setup(2, DRIVE_TYPE_1571, 0);
    drv = drivebus_setup(0, DRIVE_TYPE_1581, 0);
    wd1770_reset(drv);
    wd1770_reset(second);
    wd1770_reset(third);
    // Set after the resets, so that this counter runs 4 ahead of the first drive's. The pulse
    // comes with the 11th count: in frame 10 from 0, in frame 6 from 4, and then 11 frames later
    // again.
    wd1770[1].index_counter = 4;

    std::vector<int> pulses[3];
    for (int frame = 0; frame < 33; frame++) {
        wd1770_vsync_hook();
        drive_context_t *drives[3] = {drv, second, third};
        for (int d = 0; d < 3; d++)
            if (wd1770_read(drives[d], WD1770_STATUS) & WD1770_ST_INDEX)
                pulses[d].push_back(frame);
    }
    EXPECT_EQ(pulses[0], (std::vector<int>{10, 21, 32}));
    EXPECT_EQ(pulses[1], (std::vector<int>{6, 17, 28}));
    EXPECT_EQ(pulses[2].size(), 33u) << "a 1571's counter stands";
    drivebus_setup(1, DRIVE_TYPE_NONE, 0);
    drivebus_setup(2, DRIVE_TYPE_NONE, 0);
}

TEST_F(Wd1770, TheResetLeavesSideAndImage)
{
    w->side = 1;
    w->attach_clock = 555;
    set(WD1770_TRACK, 7);
    command(0x88);
    wd1770_reset(drv);
    EXPECT_EQ(w->side, 1);
    EXPECT_EQ(w->attach_clock, 555u);
    EXPECT_EQ(w->track, 0);
    EXPECT_EQ(w->type, 1);
    EXPECT_EQ(w->head_track, 20);
    EXPECT_EQ(w->count, -1);
    EXPECT_EQ(w->record_not_found, 0);
}

TEST_F(Wd1770, ARebaseKeepsEveryDistance)
{
    command(0x08); /* busy and spin-up from WD_START */
    w->attach_clock = 5; /* longer ago than the rebase moves */
    const cycle_count_t amount = 1000000;
    at(WD_START + 40 + 1500000 - amount);
    wd1770_clk_overflow_callback(amount, (void *)0);
    // WD_START is smaller than amount, so the moved clocks wrap below 0. Differences wrap back
    // again: the drive clock is 510040 here, and 510040 - (5 - 1000000) is 1510035, the same
    // distance as before.
    EXPECT_EQ(w->busy_clock, (cycle_count_t)(WD_START - amount));
    EXPECT_EQ(w->spin_up_clock, (cycle_count_t)(WD_START - amount));
    EXPECT_EQ(*drv->clock - w->attach_clock, (cycle_count_t)(WD_START + 40 + 1500000 - 5));

    /* The distances the status and the disk change line see. */
    std::string path = dir.file("disk.d81");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_D81), 0);
    TestImage disk(path);
    ASSERT_EQ(disk.open(), 0);
    // Set directly, because wd1770_attach_image would store a new attach_clock. 1,510,035 is below
    // 1,800,000, so the line must still be 1.
    w->image = disk.get();
    EXPECT_EQ(wd1770_disk_change(drv), 1) << "1,510,035 cycles after the attach";
    // The image object is gone when the test body ends, before TearDown runs, which would detach
    // it through the old pointer if it were still set.
    w->image = nullptr;
    at(WD_START + 99 - amount);
    EXPECT_EQ(status() & WD1770_ST_BUSY, WD1770_ST_BUSY);
    at(WD_START + 100 - amount);
    EXPECT_EQ(status() & WD1770_ST_BUSY, 0);
}

} // namespace
