/* fdc_test.cpp - the disk controller of the 2040 to 8250 on images made by
 * the image layer, driven as a DOS drives it: jobs and headers written
 * into the drive's shared RAM, the controller's alarm run on the drive's
 * alarm context at given drive clocks. The start-up handshake of each
 * family with its timeline, the disk-change flags of the scans, every job
 * with its result, formatting by model against a ROM image of the test's,
 * attach and detach by model and unit (a 1001 on unit 10 too), the
 * re-attach at a reset, the "FDC0" module and the clock rebase; and the
 * handshake, a seek and a read job of the build's synthetic DOS ROMs of
 * the 8050 and the 4040 on the drive's CPU, the controller's alarm
 * running inside the CPU's loop. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/fdc.h"
#include "drive/module_fixture.h"
#include "framework/alarm.h"
#include "framework/snapshot.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/vdrive.h"
#include "support/drivebus.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

/* ------------------------------------------------------------------------ */
/* Helpers */

#define RESET_CLOCK 6  /* the drive clock a reset leaves */
#define FIRST_STEP 26  /* 20 cycles later */
const BYTE DISK_ID[2] = {'Z', 'X'};

/* The header sector and the offset of the disk ID in it, by image type. */
void id_place(int type, unsigned int *track, unsigned int *offset)
{
    if (type == DISKIMAGE_TYPE_D80 || type == DISKIMAGE_TYPE_D82) {
        *track = 39;
        *offset = 0x18;
    } else {
        *track = 18;
        *offset = 0xA2;
    }
}

/* Sector contents a test can recognise. */
bytes_t sector_bytes(unsigned int track, unsigned int sector)
{
    bytes_t b(256);
    for (unsigned int i = 0; i < 256; i++)
        b[i] = (BYTE)(track * 7 + sector * 13 + i);
    return b;
}

class Fdc : public ::testing::Test
{
  protected:
    TestTempDir dir;
    drive_context_t *drv = nullptr;
    std::unique_ptr<TestImage> images[DRIVE_NUM];

    void SetUp() override
    {
        diskimage_init();
        for (unsigned int n = DRIVE_NUM; n-- > 0;)
            setup_drive(n, DRIVE_TYPE_NONE);
        drv = drive_contexts[0];
    }

    void TearDown() override
    {
        for (unsigned int n = 0; n < DRIVE_NUM; n++)
            detach(n + 8);
        /* Emptied, but with its alarm and its views of the drive, which
           a later machine in this program does not set up again. */
        for (unsigned int n = 0; n < DRIVE_NUM; n++) {
            fdc_t fresh{};
            fresh.alarm = fdc[n].alarm;
            fresh.ram = fdc[n].ram;
            fresh.rom = fdc[n].rom;
            alarm_unset(fresh.alarm);
            fdc[n] = fresh;
        }
    }

    /* Drive n on the flat test map, its controller started and empty. */
    void setup_drive(unsigned int n, int type)
    {
        drive_context_t *d = drivebus_setup(n, type, 0);
        memset(d->cpu_data->ram, 0, DRIVECPU_RAM_SIZE);
        memset(d->drive->rom, 0, DRIVE_ROM_SIZE);
        fdc_init(d);
        alarm_unset(fdc[n].alarm);
        fdc[n].state = FDC_STATE_OFF;
        fdc[n].type = DRIVE_TYPE_NONE;
        fdc[n].image = fdc[n].user_image = nullptr;
        fdc[n].change_count = 0;
    }

    BYTE *ram(unsigned int n = 0) { return drive_contexts[n]->cpu_data->ram; }
    BYTE *rom(unsigned int n = 0) { return drive_contexts[n]->drive->rom; }

    /* A new image of the type: its header sector holds DISK_ID, every
       other sector of tracks 1-35 (1-77 of a D80 or D82) its own
       bytes. */
    std::string make_image(const std::string &name, int type)
    {
        std::string path = dir.file(name);
        EXPECT_EQ(diskimage_create(path.c_str(), type), 0);
        TestImage image(path);
        EXPECT_EQ(image.open(), 0);
        unsigned int id_track, id_offset;
        id_place(type, &id_track, &id_offset);
        unsigned int tracks = type == DISKIMAGE_TYPE_D80 || type == DISKIMAGE_TYPE_D82 ? 77 : 35;
        for (unsigned int t = 1; t <= tracks; t++) {
            for (unsigned int s = 0; s < diskimage_sectors_per_track(type, t); s++) {
                bytes_t b = sector_bytes(t, s);
                if (t == id_track && s == 0) {
                    b[id_offset] = DISK_ID[0];
                    b[id_offset + 1] = DISK_ID[1];
                }
                EXPECT_EQ(diskimage_write_sector(image.get(), b.data(), t, s), 0);
            }
        }
        return path;
    }

    /* Opens the image for the unit as the attach layer does: the unit's
       virtual drive reads its BAM (the disk ID), the controller takes it. */
    int attach(unsigned int unit, const std::string &path, int read_only = 0)
    {
        detach(unit);
        std::unique_ptr<TestImage> &image = images[unit - 8];
        image = std::make_unique<TestImage>(path, read_only);
        EXPECT_EQ(image->open(), 0) << path;
        EXPECT_EQ(vdrive_attach_image(image->get(), unit, attach_get_vdrive(unit)), 0);
        return fdc_attach_image(image->get(), unit);
    }

    void detach(unsigned int unit)
    {
        std::unique_ptr<TestImage> &image = images[unit - 8];
        if (image == nullptr)
            return;
        fdc_detach_image(image->get(), unit);
        vdrive_detach_image(image->get(), unit, attach_get_vdrive(unit));
        image.reset();
    }

    /* The controller of drive n reset as model `type` at the reset's
       clock. */
    void reset(int type, unsigned int n = 0)
    {
        drive_contexts[n]->drive->type = type;
        *drive_contexts[n]->clock = RESET_CLOCK;
        fdc_reset(n, type);
    }

    /* Runs drive n's alarms due up to the drive clock `clk`. */
    void run_to(cycle_count_t clk, unsigned int n = 0)
    {
        drive_context_t *d = drive_contexts[n];
        alarm_context_t *alarms = d->cpu->alarms;
        while (alarm_context_next_pending_clk(alarms) <= clk) {
            *d->clock = alarm_context_next_pending_clk(alarms);
            alarm_context_dispatch(alarms, *d->clock);
        }
        *d->clock = clk;
    }

    cycle_count_t due(unsigned int n = 0) { return alarm_clk(fdc[n].alarm); }

    /* The start-up of the model as its DOS answers it, up to the running
       controller; the drive clock is that of the first scan then due. */
    void boot(int type, unsigned int n = 0)
    {
        reset(type, n);
        run_to(FIRST_STEP, n);
        if (type == DRIVE_TYPE_2040)
            return;
        if (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) {
            ram(n)[FDC_RAM_JOBS] = 0xD0;
            ram(n)[FDC_RAM_HANDSHAKE] = 0;
            run_to(due(n), n);
        } else {
            ram(n)[FDC_RAM_HANDSHAKE] = 0;
            run_to(due(n), n);
            ram(n)[FDC_RAM_HANDSHAKE] = 0;
        }
        run_to(due(n), n);
        ASSERT_EQ(fdc[n].state, FDC_STATE_RUN);
    }

    /* Posts a job in slot `slot` of drive n with its header. */
    void post(BYTE code, unsigned int track, unsigned int sector, const BYTE *id = DISK_ID,
              unsigned int slot = 0, unsigned int n = 0)
    {
        BYTE *header = ram(n) + FDC_RAM_HEADERS + 8 * slot;
        header[0] = id[0];
        header[1] = id[1];
        header[2] = (BYTE)track;
        header[3] = (BYTE)sector;
        ram(n)[FDC_RAM_JOBS + slot] = code;
    }

    /* Runs up to the next scan of drive n. */
    void scan(unsigned int n = 0) { run_to(due(n), n); }

    /* A job in slot 0 done by the next scan: its result. */
    int job(BYTE code, unsigned int track, unsigned int sector, const BYTE *id = DISK_ID,
            unsigned int n = 0)
    {
        post(code, track, sector, id, 0, n);
        scan(n);
        return ram(n)[FDC_RAM_JOBS];
    }

    BYTE *buffer(unsigned int slot, unsigned int n = 0)
    {
        return ram(n) + FDC_RAM_BUFFERS + 256 * slot;
    }

    bytes_t image_sector(unsigned int unit, unsigned int track, unsigned int sector)
    {
        bytes_t b(256);
        EXPECT_EQ(diskimage_read_sector(images[unit - 8]->get(), b.data(), track, sector), 0);
        return b;
    }
};

/* ------------------------------------------------------------------------ */
/* Start-up */

TEST_F(Fdc, StartUpOf8050AnswersEachStepAfterTheDosClearedIt)
{
    reset(DRIVE_TYPE_8050);
    run_to(FIRST_STEP - 1);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x00);
    run_to(FIRST_STEP);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x02);
    EXPECT_EQ(drv->drive->half_track, 76);

    /* Until the DOS clears it, each step leaves it. */
    run_to(FIRST_STEP + 4000);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x02);
    ram()[FDC_RAM_HANDSHAKE] = 0;
    run_to(FIRST_STEP + 5999);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x00);
    run_to(FIRST_STEP + 6000);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x01);

    ram()[FDC_RAM_HANDSHAKE] = 0;
    run_to(FIRST_STEP + 8000);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x03);
    EXPECT_EQ(ram()[0x0101], 0x0E);
    EXPECT_EQ(ram()[0x0102], 0x2D);
    EXPECT_EQ(ram()[FDC_RAM_SIDES], 0x01);
    EXPECT_EQ(ram()[0x01EA], 0x01);
    EXPECT_EQ(ram()[0x01EE], 0x05);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RUN);

    /* The first scan 10,000 cycles later. */
    post(0xF0, 1, 0);
    ram()[FDC_RAM_SCAN_DONE] = 0x55;
    run_to(FIRST_STEP + 17999);
    EXPECT_EQ(ram()[FDC_RAM_JOBS], 0xF0);
    run_to(FIRST_STEP + 18000);
    EXPECT_EQ(ram()[FDC_RAM_JOBS], FDC_NO_DISK);
    EXPECT_EQ(ram()[FDC_RAM_SCAN_DONE], 0x00);
    EXPECT_EQ(due(), (cycle_count_t)FIRST_STEP + 48000);
}

TEST_F(Fdc, DoubleSidedModelsTellTheDosSo)
{
    for (int type : {DRIVE_TYPE_1001, DRIVE_TYPE_8250}) {
        memset(ram(), 0, 0x200);
        boot(type);
        EXPECT_EQ(ram()[FDC_RAM_SIDES], 0x02) << type;
    }
}

TEST_F(Fdc, A2040RunsItsFirstScanWithoutAHandshake)
{
    reset(DRIVE_TYPE_2040);
    run_to(FIRST_STEP);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x3F);
    EXPECT_EQ(drv->drive->half_track, 36);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RUN);
    post(0xF0, 1, 0);
    run_to(FIRST_STEP + 2000);
    EXPECT_EQ(ram()[FDC_RAM_JOBS], FDC_NO_DISK);
}

TEST_F(Fdc, A4040AnswersClearsTheExecuteJobAndEndsWith0F)
{
    reset(DRIVE_TYPE_4040);
    run_to(FIRST_STEP);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x3F);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RESET2);

    ram()[FDC_RAM_JOBS] = 0xD0;
    run_to(FIRST_STEP + 2000);
    EXPECT_EQ(ram()[FDC_RAM_JOBS], 0x00);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RESET3);
    /* $3F is still there: the controller waits for the DOS. */
    run_to(FIRST_STEP + 4000);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RESET3);
    ram()[FDC_RAM_HANDSHAKE] = 0;
    run_to(FIRST_STEP + 6000);
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x0F);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RUN);
    EXPECT_EQ(due(), (cycle_count_t)FIRST_STEP + 16000);
}

TEST_F(Fdc, AModelWithoutControllerStopsIt)
{
    boot(DRIVE_TYPE_8050);
    reset(DRIVE_TYPE_1541);
    EXPECT_EQ(fdc[0].state, FDC_STATE_OFF);
    EXPECT_EQ(fdc[0].type, DRIVE_TYPE_NONE);
    EXPECT_FALSE(alarm_is_pending(fdc[0].alarm));
}

/* ------------------------------------------------------------------------ */
/* Jobs */

TEST_F(Fdc, JobsOnAD80)
{
    boot(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(8, make_image("jobs.d80", DISKIMAGE_TYPE_D80)), 0);
    const BYTE wrong_id[2] = {'Z', 'Y'};

    /* Read. */
    EXPECT_EQ(job(0x80, 12, 5), FDC_OK);
    EXPECT_EQ(bytes_t(buffer(0), buffer(0) + 256), sector_bytes(12, 5));
    EXPECT_EQ(drv->drive->half_track, 24);
    EXPECT_EQ(fdc[0].last_track, 12u);
    EXPECT_EQ(fdc[0].last_sector, 5u);
    EXPECT_EQ(job(0x80, 39, 3, wrong_id), FDC_ID_MISMATCH);
    EXPECT_EQ(drv->drive->half_track, 78);

    /* Write, then the image layer finds the buffer on the disk. */
    bytes_t data = noise(256, 3);
    memcpy(buffer(0), data.data(), 256);
    EXPECT_EQ(job(0x90, 20, 7), FDC_OK);
    EXPECT_EQ(image_sector(8, 20, 7), data);
    EXPECT_EQ(job(0x90, 20, 8, wrong_id), FDC_ID_MISMATCH);
    EXPECT_EQ(image_sector(8, 20, 8), sector_bytes(20, 8));

    /* Verify. */
    EXPECT_EQ(job(0xA0, 20, 7), FDC_OK);
    buffer(0)[100] ^= 1;
    EXPECT_EQ(job(0xA0, 20, 7), FDC_VERIFY_FAILED);
    EXPECT_EQ(job(0xA0, 20, 7, wrong_id), FDC_ID_MISMATCH);

    /* Seek: the disk's ID and sector 1 into the header. */
    EXPECT_EQ(job(0xB0, 30, 9, wrong_id), FDC_OK);
    const BYTE *header = ram() + FDC_RAM_HEADERS;
    EXPECT_EQ(header[0], DISK_ID[0]);
    EXPECT_EQ(header[1], DISK_ID[1]);
    EXPECT_EQ(header[2], 30);
    EXPECT_EQ(header[3], 1);

    /* The ID check, bump, other code, unknown commands. */
    EXPECT_EQ(job(0xF0, 1, 0), FDC_OK);
    EXPECT_EQ(job(0xF0, 1, 0, wrong_id), FDC_ID_MISMATCH);
    EXPECT_EQ(job(0xC0, 30, 0), FDC_OK);
    EXPECT_EQ(drv->drive->half_track, 2);
    EXPECT_EQ(ram()[FDC_RAM_HEADERS + 2], 30);
    EXPECT_EQ(job(0xD0, 1, 0), FDC_DRIVE_ERROR);
    EXPECT_EQ(job(0x82, 1, 0), 0);
}

TEST_F(Fdc, AReadOnlyImageRefusesWrites)
{
    boot(DRIVE_TYPE_8050);
    std::string path = make_image("ro.d80", DISKIMAGE_TYPE_D80);
    bytes_t before = slurp(path);
    ASSERT_EQ(attach(8, path, 1), 0);
    EXPECT_EQ(job(0x90, 5, 0), FDC_WRITE_PROTECT);
    EXPECT_EQ(job(0x80, 5, 0), FDC_OK);
    detach(8);
    EXPECT_EQ(slurp(path), before);
}

/* A track and sector the guest puts in the header reach the image only
   through the image layer, which refuses what lies outside it. */
TEST_F(Fdc, SectorsOutsideTheImageFailWithTheirMessage)
{
    boot(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(8, make_image("bounds.d80", DISKIMAGE_TYPE_D80)), 0);
    LogCapture log;
    EXPECT_EQ(job(0x80, 255, 99), FDC_DRIVE_ERROR);
    EXPECT_EQ(drv->drive->half_track, 510);
    EXPECT_EQ(job(0x90, 1, 29), FDC_DRIVE_ERROR);
    EXPECT_EQ(job(0xA0, 0, 0), FDC_DRIVE_ERROR);
    std::string text = log.text();
    EXPECT_NE(text.find("\nCannot read T:255 S:99 from disk image.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCould not update T:1 S:29 on disk image.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCannot read T:0 S:0 from disk image.\n"), std::string::npos) << text;
}

TEST_F(Fdc, EverySlotIsScannedFromTheLast)
{
    boot(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(8, make_image("slots.d80", DISKIMAGE_TYPE_D80)), 0);
    for (unsigned int slot = 0; slot < FDC_SLOTS; slot++)
        post(0x80, 1 + slot, slot, DISK_ID, slot);
    ram()[FDC_RAM_JOBS + 3] = 0x10; /* not pending */
    scan();
    for (unsigned int slot = 0; slot < FDC_SLOTS; slot++) {
        if (slot == 3) {
            EXPECT_EQ(ram()[FDC_RAM_JOBS + slot], 0x10);
            continue;
        }
        EXPECT_EQ(ram()[FDC_RAM_JOBS + slot], FDC_OK) << slot;
        EXPECT_EQ(bytes_t(buffer(slot), buffer(slot) + 256), sector_bytes(1 + slot, slot)) << slot;
    }
    /* Slot 0 came last. */
    EXPECT_EQ(drv->drive->half_track, 2);
}

TEST_F(Fdc, NoDiskOrNoMechanismGives3)
{
    boot(DRIVE_TYPE_8050);
    for (BYTE code : {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xE0, 0xF0})
        EXPECT_EQ(job(code, 1, 0), FDC_NO_DISK) << (int)code;
    ASSERT_EQ(attach(8, make_image("m0.d80", DISKIMAGE_TYPE_D80)), 0);
    drv->drive->half_track = 50;
    EXPECT_EQ(job(0x81, 1, 0), FDC_NO_DISK);
    EXPECT_EQ(drv->drive->half_track, 50);

    /* A 1001 has no second mechanism, whatever unit 9 holds. */
    boot(DRIVE_TYPE_1001);
    EXPECT_EQ(job(0x80, 1, 0), FDC_OK);
    EXPECT_EQ(job(0x81, 1, 0), FDC_NO_DISK);
}

TEST_F(Fdc, TheSecondMechanismWorksOnUnit9sImage)
{
    boot(DRIVE_TYPE_8250);
    std::string p8 = make_image("u8.d80", DISKIMAGE_TYPE_D80);
    std::string p9 = make_image("u9.d82", DISKIMAGE_TYPE_D82);
    ASSERT_EQ(attach(8, p8), 0);
    ASSERT_EQ(attach(9, p9), 0);
    const BYTE id9[2] = {'N', 'I'};
    ASSERT_EQ(attach_set_disk_id(9, id9), 0);

    bytes_t data = noise(256, 9);
    memcpy(buffer(2), data.data(), 256);
    post(0x91, 70, 4, id9, 2);
    scan();
    EXPECT_EQ(ram()[FDC_RAM_JOBS + 2], FDC_OK);
    EXPECT_EQ(image_sector(9, 70, 4), data);
    EXPECT_EQ(image_sector(8, 70, 4), sector_bytes(70, 4));
    EXPECT_EQ(fdc[1].last_track, 70u);
    /* Unit 8's ID does not open unit 9's disk. */
    EXPECT_EQ(job(0x81, 70, 4), FDC_ID_MISMATCH);
}

TEST_F(Fdc, ExecuteRestartsTheControllerOnItsOwnCode)
{
    /* A 3040 whose DOS hands over the ROM's code from $D2F8. */
    bytes_t code = noise(256, 4);
    memcpy(rom() + 0x52F8, code.data(), 256);
    boot(DRIVE_TYPE_3040);
    memcpy(buffer(0), code.data(), 256);
    drv->drive->half_track = 40;
    EXPECT_EQ(job(0xD0, 17, 0), 0);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RESET3);
    EXPECT_EQ(drv->drive->half_track, 40);
    buffer(0)[255] ^= 1;
    boot(DRIVE_TYPE_3040);
    EXPECT_EQ(job(0xD0, 17, 0), FDC_DRIVE_ERROR);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RUN);

    /* An 8050 whose DOS restarts the controller through its reset vector. */
    boot(DRIVE_TYPE_8050);
    const BYTE restart[4] = {0x78, 0x6C, 0xFC, 0xFF};
    memcpy(buffer(0), restart, 4);
    EXPECT_EQ(job(0xD0, 1, 0), 0);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RESET1);
    run_to(due());
    EXPECT_EQ(ram()[FDC_RAM_HANDSHAKE], 0x02);

    /* A 2040 runs no code. */
    boot(DRIVE_TYPE_2040);
    EXPECT_EQ(job(0xD0, 1, 0), FDC_DRIVE_ERROR);
}

TEST_F(Fdc, BumpOnA2040PutsTheHeaderOnTrack18)
{
    boot(DRIVE_TYPE_2040);
    ASSERT_EQ(attach(8, make_image("bump.d67", DISKIMAGE_TYPE_D67)), 0);
    EXPECT_EQ(job(0xC0, 30, 0), FDC_OK);
    EXPECT_EQ(ram()[FDC_RAM_HEADERS + 2], 18);
    EXPECT_EQ(drv->drive->half_track, 2);
    EXPECT_EQ(job(0x80, 18, 19), FDC_OK);
    EXPECT_EQ(bytes_t(buffer(0), buffer(0) + 256), sector_bytes(18, 19));
}

/* ------------------------------------------------------------------------ */
/* Format */

class FdcFormat : public Fdc
{
  protected:
    /* The model's DOS ROM of the test's, its formatting code copied into
       the buffers as the DOS does; the 8050 family's zone tables. */
    void prepare(int type)
    {
        bytes_t code = noise(0x4000, 11);
        memcpy(rom() + 0x4000, code.data(), code.size());
        unsigned int from = type == DRIVE_TYPE_2040 ? 0xE040 : type == DRIVE_TYPE_3040
                                                                        || type == DRIVE_TYPE_4040
                                                                    ? 0xD000
                                                                    : 0xC000;
        memcpy(buffer(0), rom() + (from - 0x8000), 768);
        const BYTE counts[4] = {23, 25, 27, 29};
        const BYTE limits[8] = {78, 65, 54, 40, 155, 142, 131, 117};
        memcpy(ram() + FDC_RAM_ZONE_SECTORS, counts, 4);
        memcpy(ram() + FDC_RAM_ZONE_TRACKS, limits, 8);
    }

    /* Every sector of tracks 1 to `tracks` of the unit's image is zero. */
    void expect_zeros(unsigned int tracks, int map)
    {
        for (unsigned int t = 1; t <= tracks; t++)
            for (unsigned int s = 0; s < diskimage_sectors_per_track(map, t); s++)
                ASSERT_EQ(image_sector(8, t, s), bytes_t(256, 0)) << t << "/" << s;
    }

    void expect_disk_id(const BYTE *id)
    {
        BYTE now[2];
        ASSERT_EQ(attach_get_disk_id(8, now), 0);
        EXPECT_EQ(now[0], id[0]);
        EXPECT_EQ(now[1], id[1]);
    }
};

const BYTE NEW_ID[2] = {'N', 'W'};

TEST_F(FdcFormat, An8050WritesEverySectorOfItsTracksWithZeros)
{
    boot(DRIVE_TYPE_8050);
    prepare(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(8, make_image("f.d80", DISKIMAGE_TYPE_D80)), 0);
    EXPECT_EQ(job(0xE0, 39, 0, NEW_ID), FDC_OK);
    expect_zeros(77, DISKIMAGE_TYPE_D80);
    expect_disk_id(NEW_ID);
}

TEST_F(FdcFormat, An8250DoesBothSides)
{
    boot(DRIVE_TYPE_8250);
    prepare(DRIVE_TYPE_8250);
    ASSERT_EQ(ram()[FDC_RAM_SIDES], 2);
    std::string path = make_image("f.d82", DISKIMAGE_TYPE_D82);
    {
        TestImage image(path);
        ASSERT_EQ(image.open(), 0);
        bytes_t mark(256, 0xEE);
        ASSERT_EQ(diskimage_write_sector(image.get(), mark.data(), 154, 22), 0);
    }
    ASSERT_EQ(attach(8, path), 0);
    EXPECT_EQ(job(0xE0, 39, 0, NEW_ID), FDC_OK);
    expect_zeros(154, DISKIMAGE_TYPE_D82);

    /* The same on a one-sided image ends at track 78. */
    boot(DRIVE_TYPE_8250);
    prepare(DRIVE_TYPE_8250);
    ASSERT_EQ(attach(8, make_image("short.d80", DISKIMAGE_TYPE_D80)), 0);
    LogCapture log;
    EXPECT_EQ(job(0xE0, 39, 0, NEW_ID), FDC_FORMAT_FAILED);
    EXPECT_NE(log.text().find("Could not update T:78 S:0 on disk image.\n"), std::string::npos)
        << log.text();
    expect_zeros(77, DISKIMAGE_TYPE_D80);
    expect_disk_id(NEW_ID);
}

TEST_F(FdcFormat, The4040TakesItsCountsFromTheDos)
{
    boot(DRIVE_TYPE_4040);
    prepare(DRIVE_TYPE_4040);
    const BYTE counts[4] = {17, 18, 19, 21}; /* zones 31-35, 25-30, 18-24, 1-17 */
    memcpy(ram() + FDC_RAM_ZONE_SECTORS, counts, 4);
    ASSERT_EQ(attach(8, make_image("f.d64", DISKIMAGE_TYPE_D64)), 0);
    EXPECT_EQ(job(0xE0, 18, 0, NEW_ID), FDC_OK);
    expect_zeros(35, DISKIMAGE_TYPE_D64);
    expect_disk_id(NEW_ID);

    /* A 2040 has its own: 20 sectors on track 18, one more than a D64's. */
    boot(DRIVE_TYPE_2040);
    prepare(DRIVE_TYPE_2040);
    ASSERT_EQ(attach(8, make_image("f.d67", DISKIMAGE_TYPE_D67)), 0);
    EXPECT_EQ(job(0xE0, 18, 0, NEW_ID), FDC_OK);
    expect_zeros(35, DISKIMAGE_TYPE_D67);
    ASSERT_EQ(attach(8, make_image("f2.d64", DISKIMAGE_TYPE_D64)), 0);
    EXPECT_EQ(job(0xE0, 18, 0, NEW_ID), FDC_FORMAT_FAILED);
}

TEST_F(FdcFormat, CodeThatIsNotTheRomsWritesNothing)
{
    for (int type : {DRIVE_TYPE_8050, DRIVE_TYPE_4040, DRIVE_TYPE_2040}) {
        boot(type);
        prepare(type);
        buffer(1)[0xFF] ^= 0x80; /* inside every model's comparison */
        int image_type = type == DRIVE_TYPE_8050 ? DISKIMAGE_TYPE_D80 : DISKIMAGE_TYPE_D64;
        std::string path = make_image("keep" + std::to_string(type), image_type);
        bytes_t before = slurp(path);
        ASSERT_EQ(attach(8, path), 0);
        EXPECT_EQ(job(0xE0, 18, 0, NEW_ID), FDC_OK) << type;
        detach(8);
        EXPECT_EQ(slurp(path), before) << type;
    }
}

TEST_F(FdcFormat, AReadOnlyImageIsNotFormatted)
{
    boot(DRIVE_TYPE_8050);
    prepare(DRIVE_TYPE_8050);
    std::string path = make_image("ro.d80", DISKIMAGE_TYPE_D80);
    bytes_t before = slurp(path);
    ASSERT_EQ(attach(8, path, 1), 0);
    EXPECT_EQ(job(0xE0, 39, 0, NEW_ID), FDC_WRITE_PROTECT);
    detach(8);
    EXPECT_EQ(slurp(path), before);
}

/* No zone ends above track 1: the format ends there, failed. */
TEST_F(FdcFormat, AZoneTableWithoutTrack1Fails)
{
    boot(DRIVE_TYPE_8050);
    prepare(DRIVE_TYPE_8050);
    memset(ram() + FDC_RAM_ZONE_TRACKS, 1, 4);
    std::string path = make_image("nozone.d80", DISKIMAGE_TYPE_D80);
    bytes_t before = slurp(path);
    ASSERT_EQ(attach(8, path), 0);
    EXPECT_EQ(job(0xE0, 39, 0, NEW_ID), FDC_FORMAT_FAILED);
    expect_disk_id(NEW_ID);
    detach(8);
    EXPECT_EQ(slurp(path), before);
}

/* A track no zone fits keeps the previous track's count: here tracks 40
   to 77, with 29 sectors, beyond the disk's 27 on track 40. */
TEST_F(FdcFormat, ALaterTrackWithoutZoneKeepsTheCountBefore)
{
    boot(DRIVE_TYPE_8050);
    prepare(DRIVE_TYPE_8050);
    const BYTE limits[4] = {0, 0, 0, 40};
    memcpy(ram() + FDC_RAM_ZONE_TRACKS, limits, 4);
    ASSERT_EQ(attach(8, make_image("keep.d80", DISKIMAGE_TYPE_D80)), 0);
    LogCapture log;
    EXPECT_EQ(job(0xE0, 39, 0, NEW_ID), FDC_FORMAT_FAILED);
    EXPECT_NE(log.text().find("Could not update T:40 S:27 on disk image.\n"), std::string::npos)
        << log.text();
}

/* ------------------------------------------------------------------------ */
/* Attach and detach */

TEST_F(Fdc, EachModelTakesItsOwnImages)
{
    struct {
        int drive;
        int image;
        int taken;
    } cases[] = {
        {DRIVE_TYPE_8050, DISKIMAGE_TYPE_D64, -1}, {DRIVE_TYPE_8050, DISKIMAGE_TYPE_D80, 0},
        {DRIVE_TYPE_8250, DISKIMAGE_TYPE_D80, 0},  {DRIVE_TYPE_8250, DISKIMAGE_TYPE_D82, 0},
        {DRIVE_TYPE_1001, DISKIMAGE_TYPE_D82, 0},  {DRIVE_TYPE_4040, DISKIMAGE_TYPE_D64, 0},
        {DRIVE_TYPE_3040, DISKIMAGE_TYPE_D67, 0},  {DRIVE_TYPE_2040, DISKIMAGE_TYPE_G64, 0},
        {DRIVE_TYPE_4040, DISKIMAGE_TYPE_D80, -1}, {DRIVE_TYPE_2040, DISKIMAGE_TYPE_D81, -1},
        {DRIVE_TYPE_1541, DISKIMAGE_TYPE_D64, -1},
    };
    for (const auto &c : cases) {
        reset(c.drive);
        std::string path = dir.file("img" + std::to_string(c.image));
        ASSERT_EQ(diskimage_create(path.c_str(), c.image), 0);
        detach(8);
        images[0] = std::make_unique<TestImage>(path);
        ASSERT_EQ(images[0]->open(), 0);
        EXPECT_EQ(fdc_attach_image(images[0]->get(), 8), c.taken) << c.drive << " " << c.image;
        EXPECT_EQ(fdc[0].image, c.taken == 0 ? images[0]->get() : nullptr);
        EXPECT_EQ(fdc[0].user_image, images[0]->get());
        EXPECT_EQ(fdc_detach_image(images[0]->get(), 8), c.taken);
        EXPECT_EQ(fdc[0].image, nullptr);
        EXPECT_EQ(fdc[0].user_image, nullptr);
        images[0].reset();
    }
}

TEST_F(Fdc, AttachAndDetachAreLoggedAndRaiseTheDiskChange)
{
    boot(DRIVE_TYPE_8050);
    std::string path = make_image("change.d80", DISKIMAGE_TYPE_D80);
    LogCapture log;
    ASSERT_EQ(attach(8, path), 0);
    EXPECT_NE(log.text().find("fdc: Unit 8: D80 disk image attached: " + path + ".\n"),
              std::string::npos)
        << log.text();
    for (int i = 0; i < 3; i++) {
        ram()[FDC_RAM_CHANGE] = 0;
        scan();
        EXPECT_EQ(ram()[FDC_RAM_CHANGE], i < 2 ? 1 : 0) << i;
    }
    detach(8);
    EXPECT_NE(log.text().find("fdc: Unit 8: D80 disk image detached: " + path + ".\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(fdc[0].change_count, 2);
}

TEST_F(Fdc, Unit9sImageRaisesTheSecondFlagOfADualDrive)
{
    boot(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(9, make_image("nine.d80", DISKIMAGE_TYPE_D80)), 0);
    for (int i = 0; i < 3; i++) {
        ram()[FDC_RAM_CHANGE] = ram()[FDC_RAM_CHANGE + 1] = 0;
        scan();
        EXPECT_EQ(ram()[FDC_RAM_CHANGE], 0) << i;
        EXPECT_EQ(ram()[FDC_RAM_CHANGE + 1], i < 2 ? 1 : 0) << i;
    }
}

/* A 1001 on unit 10 works on its own record and its own image. */
TEST_F(Fdc, A1001OnUnit10ReadsItsOwnD82)
{
    setup_drive(2, DRIVE_TYPE_1001);
    boot(DRIVE_TYPE_1001);
    boot(DRIVE_TYPE_1001, 2);
    ASSERT_EQ(attach(10, make_image("ten.d82", DISKIMAGE_TYPE_D82)), 0);
    EXPECT_EQ(fdc[2].image, images[2]->get());
    EXPECT_EQ(fdc[0].image, nullptr);
    EXPECT_EQ(job(0x80, 77, 22, DISK_ID, 2), FDC_OK);
    EXPECT_EQ(bytes_t(buffer(0, 2), buffer(0, 2) + 256), sector_bytes(77, 22));
    EXPECT_EQ(drive_contexts[2]->drive->half_track, 154);
    EXPECT_EQ(ram(2)[FDC_RAM_CHANGE], 1);
    EXPECT_EQ(ram()[FDC_RAM_CHANGE], 0);
    /* A D64 stays refused there. */
    EXPECT_EQ(attach(11, make_image("eleven.d64", DISKIMAGE_TYPE_D64)), -1);
}

TEST_F(Fdc, AResetAttachesTheUsersImagesAgain)
{
    boot(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(8, make_image("r8.d80", DISKIMAGE_TYPE_D80)), 0);
    ASSERT_EQ(attach(9, make_image("r9.d80", DISKIMAGE_TYPE_D80)), 0);
    LogCapture log;
    boot(DRIVE_TYPE_8050);
    std::string text = log.text();
    EXPECT_NE(text.find("Unit 8: D80 disk image detached"), std::string::npos) << text;
    EXPECT_NE(text.find("Unit 9: D80 disk image attached"), std::string::npos) << text;
    EXPECT_EQ(fdc[0].image, images[0]->get());
    EXPECT_EQ(fdc[1].image, images[1]->get());
    EXPECT_EQ(fdc[0].change_count, 4);
    EXPECT_EQ(job(0x80, 3, 3), FDC_OK);
    EXPECT_EQ(job(0x81, 4, 4), FDC_OK);
    EXPECT_EQ(bytes_t(buffer(0), buffer(0) + 256), sector_bytes(4, 4));

    /* A model that refuses the image leaves it remembered: the next reset
       as an 8050 takes it again. */
    reset(DRIVE_TYPE_4040);
    EXPECT_EQ(fdc[0].image, nullptr);
    EXPECT_EQ(fdc[1].image, nullptr);
    EXPECT_EQ(fdc[0].user_image, images[0]->get());
    boot(DRIVE_TYPE_8050);
    EXPECT_EQ(fdc[0].image, images[0]->get());
    EXPECT_EQ(job(0x80, 3, 3), FDC_OK);

    /* A reset of drive 1 leaves unit 9's disk in the second mechanism. */
    fdc_reset(1, DRIVE_TYPE_NONE);
    EXPECT_EQ(fdc[1].image, images[1]->get());
    EXPECT_EQ(job(0x81, 4, 4), FDC_OK);
}

/* ------------------------------------------------------------------------ */
/* A DOS on the drive's CPU */

/* One access of the DOS to the shared RAM. */
struct shared_access_t {
    char kind; /* 'R' or 'W' */
    WORD addr;
    BYTE value;
    cycle_count_t clk;
};

std::vector<shared_access_t> shared_log;

/* What the synthetic DOS notes in RIOT RAM (dos1001.a65). */
#define DOS_STAGE 0x20
#define DOS_VALUES 0x25 /* $1001, $1002, $10AC, $10EA, $10EE */
#define DOS_SEEK 0x2A
#define DOS_READ 0x2E

/* $1000-$13FF on the flat test map: the shared RAM from drive RAM $0100,
   as the controller-based drives map it, each access noted. */
BYTE shared_read(drive_context_t *drv, WORD addr)
{
    BYTE value = drv->cpu_data->ram[0x0100 + (addr & 0x03FF)];
    shared_log.push_back({'R', addr, value, *drv->clock});
    return value;
}

void shared_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[0x0100 + (addr & 0x03FF)] = value;
    shared_log.push_back({'W', addr, value, *drv->clock});
}

/* The first access of a kind to an address with a value after `from`. */
const shared_access_t *first_access(char kind, WORD addr, BYTE value, size_t *from)
{
    for (size_t i = *from; i < shared_log.size(); i++) {
        const shared_access_t &a = shared_log[i];
        if (a.kind == kind && a.addr == addr && a.value == value) {
            *from = i;
            return &a;
        }
    }
    ADD_FAILURE() << kind << " $" << std::hex << addr << " = $" << (int)value << " never seen";
    static const shared_access_t none = {'-', 0, 0, 0};
    return &none;
}

class FdcDos : public Fdc
{
  protected:
    /* The synthetic DOS ROM `file` of the build at the top of drive 0's
       flat map, the model's, which holds the image on unit 8 and maps the
       shared RAM at $1000-$13FF; the drive started at its reset vector
       and run until the DOS has noted its read's result (stage 5 at
       $20). */
    void run(const char *file, int type, const std::string &image)
    {
        std::string rom = TestTempDir::read(std::string(ZEMU_BINARY_DIR) + "/driveroms/" + file);
        ASSERT_GE(rom.size(), 0x2000u) << file;
        drv = drivebus_setup(0, type, 0);
        for (unsigned int page = 0x10; page <= 0x13; page++)
            drivebus_map_page(drv, page, shared_read, shared_store);
        drivebus_poke((WORD)(0x10000 - rom.size()), (const BYTE *)rom.data(), rom.size());
        drv->cpu->regs.pc = (WORD)(drivebus_ram[0xFFFC] | drivebus_ram[0xFFFD] << 8);
        shared_log.clear();
        reset(type);
        ASSERT_EQ(attach(8, image), 0);
        drivebus_run(drv, 60000);
        ASSERT_EQ(drivebus_ram[DOS_STAGE], 5) << "the DOS's stage";
    }

    void expect_jobs(size_t *at, cycle_count_t answer, unsigned int dir_track);
};

/* The clock of each access by the DOS tells when the controller
   answered: within the 8 cycles of a wait loop after the alarm. */
#define DOS_LOOP 8

/* After the last answer: the seek at the first scan, 10,000 cycles
   later, the read at the next, 30,000 on; both answered 1, the disk ID
   in slot 0's header, the directory sector in its buffer and the head on
   its track. */
void FdcDos::expect_jobs(size_t *at, cycle_count_t answer, unsigned int dir_track)
{
    first_access('W', 0x1003, 0xB0, at);
    const shared_access_t *seek = first_access('R', 0x1003, FDC_OK, at);
    EXPECT_GE(seek->clk, answer + 10000 - DOS_LOOP);
    EXPECT_LE(seek->clk, answer + 10000 + DOS_LOOP);
    first_access('W', 0x1003, 0x80, at);
    const shared_access_t *read = first_access('R', 0x1003, FDC_OK, at);
    EXPECT_GE(read->clk, seek->clk + 30000 - DOS_LOOP);
    EXPECT_LE(read->clk, seek->clk + 30000 + DOS_LOOP);

    EXPECT_EQ(drivebus_ram[DOS_SEEK], FDC_OK);
    EXPECT_EQ(drivebus_ram[DOS_READ], FDC_OK);
    EXPECT_EQ(bytes_t(ram() + FDC_RAM_HEADERS, ram() + FDC_RAM_HEADERS + 2),
              bytes_t(DISK_ID, DISK_ID + 2));
    EXPECT_EQ(bytes_t(ram() + FDC_RAM_BUFFERS, ram() + FDC_RAM_BUFFERS + 256),
              image_sector(8, dir_track, 0));
    EXPECT_EQ(drv->drive->half_track, (int)dir_track * 2);
}

TEST_F(FdcDos, An8050AnswersTheHandshakeSeeksAndReadsTheDirectory)
{
    run("dos1001", DRIVE_TYPE_8050, make_image("dos.d80", DISKIMAGE_TYPE_D80));

    /* $02 from clock 26 on; each answer within a step of the DOS's
       clearing. */
    size_t at = 0;
    const shared_access_t *two = first_access('R', 0x1000, 0x02, &at);
    EXPECT_GE(two->clk, (cycle_count_t)FIRST_STEP);
    EXPECT_LE(two->clk, (cycle_count_t)FIRST_STEP + DOS_LOOP);
    const shared_access_t *clear1 = first_access('W', 0x1000, 0x00, &at);
    const shared_access_t *one = first_access('R', 0x1000, 0x01, &at);
    EXPECT_GT(one->clk, clear1->clk);
    EXPECT_LE(one->clk, clear1->clk + 2000 + DOS_LOOP);
    const shared_access_t *clear2 = first_access('W', 0x1000, 0x00, &at);
    const shared_access_t *three = first_access('R', 0x1000, 0x03, &at);
    EXPECT_LE(three->clk, clear2->clk + 2000 + DOS_LOOP);
    expect_jobs(&at, three->clk, 39);

    EXPECT_EQ(bytes_t(drivebus_ram + DOS_VALUES, drivebus_ram + DOS_VALUES + 5),
              (bytes_t{0x0E, 0x2D, 0x01, 0x01, 0x05}));
}

TEST_F(FdcDos, A4040ClearsTheExecuteJobEndsWith0FSeeksAndReadsTheDirectory)
{
    run("dos4040", DRIVE_TYPE_4040, make_image("dos.d64", DISKIMAGE_TYPE_D64));

    size_t at = 0;
    const shared_access_t *answer = first_access('R', 0x1000, 0x3F, &at);
    EXPECT_GE(answer->clk, (cycle_count_t)FIRST_STEP);
    EXPECT_LE(answer->clk, (cycle_count_t)FIRST_STEP + DOS_LOOP);
    const shared_access_t *execute = first_access('W', 0x1003, 0xD0, &at);
    const shared_access_t *cleared = first_access('R', 0x1003, 0x00, &at);
    EXPECT_LE(cleared->clk, execute->clk + 2000 + DOS_LOOP);
    const shared_access_t *clear = first_access('W', 0x1000, 0x00, &at);
    const shared_access_t *end = first_access('R', 0x1000, 0x0F, &at);
    EXPECT_LE(end->clk, clear->clk + 2000 + DOS_LOOP);
    expect_jobs(&at, end->clk, 18);
}

/* ------------------------------------------------------------------------ */
/* Snapshot and clocks */

int write_fdc0(drive_context_t *drv, snapshot_t *s)
{
    return fdc_snapshot_write_module(s, (int)drv->number);
}

int read_fdc0(drive_context_t *drv, snapshot_t *s)
{
    return fdc_snapshot_read_module(s, (int)drv->number);
}

/* The module's data behind its 22-byte header, in the file after the
   snapshot's own header. */
const size_t MODULE_DATA = SNAPSHOT_HEADER_LEN + SNAPSHOT_MODULE_HEADER_LEN;

TEST_F(Fdc, TheModuleKeepsStateAlarmAndPosition)
{
    boot(DRIVE_TYPE_8050);
    ASSERT_EQ(attach(8, make_image("snap.d80", DISKIMAGE_TYPE_D80)), 0);
    EXPECT_EQ(job(0x80, 33, 7), FDC_OK);
    run_to(*drv->clock + 1234);
    cycle_count_t offset = due() - *drv->clock;

    DriveModuleFile file;
    bytes_t bytes = file.write(drv, write_fdc0);
    ASSERT_EQ(bytes.size(), MODULE_DATA + 8);
    EXPECT_EQ(std::string((const char *)&bytes[SNAPSHOT_HEADER_LEN], 4), "FDC0");
    const BYTE expected[8] = {FDC_STATE_RUN, (BYTE)offset, (BYTE)(offset >> 8),
                              (BYTE)(offset >> 16), (BYTE)(offset >> 24), 1, 33, 7};
    EXPECT_EQ(bytes_t(bytes.begin() + MODULE_DATA, bytes.end()), bytes_t(expected, expected + 8));

    /* Read at another clock, into a controller that was elsewhere. */
    reset(DRIVE_TYPE_8050);
    *drv->clock = 500000;
    ASSERT_EQ(file.read(drv, read_fdc0, bytes), 0);
    EXPECT_EQ(fdc[0].state, FDC_STATE_RUN);
    EXPECT_EQ(due(), 500000 + offset);
    EXPECT_EQ(fdc[0].last_track, 33u);
    EXPECT_EQ(fdc[0].last_sector, 7u);

    /* A second mechanism's two bytes are passed over. */
    bytes_t two = bytes;
    two[MODULE_DATA + 5] = 2;
    two.push_back(0x44);
    two.push_back(0x55);
    two[SNAPSHOT_HEADER_LEN + 18] += 2; /* the module's size */
    EXPECT_EQ(file.read(drv, read_fdc0, two), 0);
    EXPECT_EQ(fdc[0].last_track, 33u);
}

TEST_F(Fdc, AStoppedControllerWritesNoModule)
{
    reset(DRIVE_TYPE_1541);
    DriveModuleFile file;
    bytes_t bytes = file.write(drv, write_fdc0);
    EXPECT_EQ(bytes.size(), (size_t)SNAPSHOT_HEADER_LEN);
}

TEST_F(Fdc, BadModulesAreRefused)
{
    boot(DRIVE_TYPE_8050);
    DriveModuleFile file;
    bytes_t good = file.write(drv, write_fdc0);
    ASSERT_EQ(good.size(), MODULE_DATA + 8);
    cycle_count_t was = due();

    {
        LogCapture log;
        bytes_t none(good.begin(), good.begin() + SNAPSHOT_HEADER_LEN);
        EXPECT_EQ(file.read(drv, read_fdc0, none), -1);
        EXPECT_NE(log.text().find("fdc: Could not find snapshot module FDC0\n"), std::string::npos)
            << log.text();
    }
    {
        LogCapture log;
        bytes_t newer = good;
        newer[SNAPSHOT_HEADER_LEN + 16] = 1;
        EXPECT_EQ(file.read(drv, read_fdc0, newer), -1);
        EXPECT_NE(log.text().find("Snapshot module version (1.0) newer than 0.0.\n"),
                  std::string::npos)
            << log.text();
    }
    {
        LogCapture log;
        bytes_t state5 = good;
        state5[MODULE_DATA] = 5;
        EXPECT_EQ(file.read(drv, read_fdc0, state5), -1);
        EXPECT_EQ(log.text(), "");
    }
    bytes_t cut(good.begin(), good.end() - 1);
    cut[SNAPSHOT_HEADER_LEN + 18] -= 1;
    EXPECT_EQ(file.read(drv, read_fdc0, cut), -1);
    EXPECT_EQ(due(), was);
}

TEST_F(Fdc, TheRebaseMovesTheDueClock)
{
    boot(DRIVE_TYPE_8050);
    cycle_count_t was = due();
    fdc_clk_overflow_callback(1000, (void *)(uintptr_t)0);
    EXPECT_EQ(fdc[0].alarm_clk, was - 1000);
    fdc_clk_overflow_callback(was, (void *)(uintptr_t)0);
    EXPECT_EQ(fdc[0].alarm_clk, 0u);

    /* A stopped controller keeps it. */
    reset(DRIVE_TYPE_NONE);
    fdc[0].alarm_clk = 5000;
    fdc_clk_overflow_callback(1000, (void *)(uintptr_t)0);
    EXPECT_EQ(fdc[0].alarm_clk, 5000u);
}

} // namespace
