/* rotation_test.cpp - the disk turning under a GCR drive's head: the zone
 * tables, a DOS's BVC loop taking every byte at its exact cycle whatever
 * the gaps between its looks, long gaps in read and write mode, sync marks
 * across byte boundaries, the wait after a disk change, a track without a
 * surface and the snapshot copies. */
#include <gtest/gtest.h>

#include <vector>

#include "drive/drivecpu.h"
#include "drive/gcr_fixture.h"

extern const unsigned char a65_drvbytes[];
extern const size_t a65_drvbytes_size;

namespace
{

/* ------------------------------------------------------------------------ */
/* Tables */

DWORD whole(DWORD entry)
{
    return ROTATION_WHOLE(entry);
}

DWORD fraction(DWORD entry)
{
    return ROTATION_FRACTION(entry);
}

TEST_F(GcrDrive, ZoneTablesHoldTheBitsOfEachSpanAtBothClockSpeeds)
{
    rotation_init(0, 0);
    const DWORD(*slow)[ROTATION_TABLE_SIZE] = rotation[0].tables;
    EXPECT_EQ(slow[0][0], 0u);
    EXPECT_EQ(whole(slow[0][4]), 1u);
    EXPECT_EQ(fraction(slow[0][4]), 0u);
    EXPECT_EQ(whole(slow[0][1]), 0u);
    EXPECT_EQ(fraction(slow[0][1]), 16384u);
    EXPECT_EQ(whole(slow[0][32]), 8u) << "32 cycles pass a byte in zone 0";
    EXPECT_EQ(whole(slow[3][4095]), 1259u);
    EXPECT_EQ(fraction(slow[3][4095]), (DWORD)((4095.0 * 307692.0 / 1000000.0 - 1259) * 65536));

    rotation_init(1, 0);
    const DWORD(*fast)[ROTATION_TABLE_SIZE] = rotation[0].tables;
    EXPECT_NE(fast, slow);
    for (unsigned int zone = 0; zone < ROTATION_ZONES; zone++)
        for (unsigned int n : {2u, 64u, 1000u, 4094u}) {
            double at1 = whole(slow[zone][n]) + fraction(slow[zone][n]) / 65536.0;
            double at2 = whole(fast[zone][n]) + fraction(fast[zone][n]) / 65536.0;
            EXPECT_NEAR(at2, at1 / 2, 0.005) << "zone " << zone << ", " << n << " cycles";
        }
    rotation_init(0, 0);
}

TEST_F(GcrDrive, ALookBeforeAWholeByteMovesNothingAndKeepsClockAndFraction)
{
    spin(GCR_FIXTURE_START);
    BYTE *row = track();
    for (unsigned int i = 0; i < drive->track_size; i++)
        row[i] = (BYTE)i;
    drive->head_byte = 0xEE;

    /* 21 cycles in zone 0: 5 whole bits and a quarter. */
    at(GCR_FIXTURE_START + 21);
    rotation_rotate_disk(drive);
    EXPECT_EQ(rotation[0].bits_in_byte, 5u);
    EXPECT_EQ(rotation[0].bits, 0u);
    EXPECT_EQ(rotation[0].fraction, 0u) << "the quarter bit is measured again next time";
    EXPECT_EQ(rotation[0].last_clock, (cycle_count_t)GCR_FIXTURE_START);
    EXPECT_EQ(drive->head_offset, 0u);
    EXPECT_EQ(drive->head_byte, 0xEE);
    EXPECT_EQ(drive->byte_ready_pending, 0);

    /* Ten looks later the same interval still gives the same bits. */
    for (int i = 0; i < 10; i++)
        rotation_rotate_disk(drive);
    EXPECT_EQ(rotation[0].fraction, 0u);
    at(GCR_FIXTURE_START + 33);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 1u);
    EXPECT_EQ(drive->head_byte, 1);
    EXPECT_EQ(rotation[0].bits, 0u);
    EXPECT_EQ(rotation[0].fraction, 16384u);
    EXPECT_EQ(rotation[0].last_clock, (cycle_count_t)GCR_FIXTURE_START + 33);
    EXPECT_EQ(drive->byte_ready_pending, 1);
}

/* ------------------------------------------------------------------------ */
/* A DOS's byte loop */

/* The clock of the k-th look of the wait loop entered at `entry` that
   first finds `bits` bits passed in zone 0 (a bit every 4 cycles from the
   start of the rotation at `start`). */
cycle_count_t first_look(cycle_count_t entry, cycle_count_t start, cycle_count_t bits)
{
    cycle_count_t ready = start + 4 * bits;
    if (entry >= ready)
        return entry;
    return entry + 3 * ((ready - entry + 2) / 3);
}

TEST_F(GcrDrive, ABvcLoopSeesEachByteAtItsFirstLookAfter32CyclesPerByte)
{
    /* Byte ready after every byte: a track without syncs. */
    spin(GCR_FIXTURE_START);
    memset(track(), 0x55, drive->track_size);
    drivebus_poke(0x0400, a65_drvbytes, a65_drvbytes_size);
    drivebus_log_pages(drv, 0x60, 0x60);
    drv->cpu->regs.pc = 0x0400;
    at(0);
    rotation_reset(drive); /* the rotation counts from the loop's first look */

    drivebus_run(drv, 3600);
    ASSERT_GE(drivebus_log_count, 100u);

    /* A store is logged at the clock the STA ends, 8 cycles after the look
       (BVC 2, CLV 2, STA 4); the four loops then run their NOPs and the
       JMP to the next look. */
    const cycle_count_t gap[4] = {3, 7, 13, 19};
    cycle_count_t entry = 0;
    for (unsigned int n = 1; n <= drivebus_log_count; n++) {
        cycle_count_t look = first_look(entry, 0, 8 * n);
        ASSERT_EQ(drivebus_log[n - 1].clk, look + 8) << "byte " << n;
        entry = drivebus_log[n - 1].clk + gap[(n - 1) % 4];
    }
}

/* ------------------------------------------------------------------------ */
/* Long gaps */

TEST_F(GcrDrive, AReadGapOf1000BytesLandsOnThe1000thByte)
{
    spin(GCR_FIXTURE_START);
    BYTE *row = track();
    for (unsigned int i = 0; i < drive->track_size; i++)
        row[i] = (BYTE)(i * 7 + i / 256);
    at(GCR_FIXTURE_START + 32 * 1000);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 1000u);
    EXPECT_EQ(drive->head_byte, row[1000]);
    EXPECT_EQ(drive->track_dirty, 0);

    /* Round the track and on: the ring wraps. */
    at(now() + 32 * drive->track_size + 32 * 5);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 1005u);
}

TEST_F(GcrDrive, InWriteModeEveryBytePassedGetsTheWriteValue)
{
    spin(GCR_FIXTURE_START);
    BYTE *row = track();
    memset(row, 0x33, GCR_MAX_TRACK_BYTES);
    drive->head_offset = 100;
    drive->write_value = 0x5A;

    /* CB2 a manual low output: the byte under the head is finished in
       read mode, the ones behind it are written. */
    store(GCR_FIXTURE_START + 8, VIA_PCR, 0xCE);
    EXPECT_EQ(drive->read_mode, 0);
    at(GCR_FIXTURE_START + 32);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 101u);
    drive->write_value = 0xA5;
    at(GCR_FIXTURE_START + 32 + 32 * 50);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 151u);
    EXPECT_EQ(drive->track_dirty, 1);
    for (unsigned int i = 0; i < GCR_MAX_TRACK_BYTES; i++)
        ASSERT_EQ(row[i], i >= 101 && i < 151 ? 0xA5 : 0x33) << i;
    EXPECT_EQ(rotation_sync_found(drive), 0x80) << "no sync is seen while writing";

    /* More than a revolution writes the whole track, and only it. */
    at(now() + 32 * (drive->track_size + 10));
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 161u);
    for (unsigned int i = 0; i < GCR_MAX_TRACK_BYTES; i++)
        ASSERT_EQ(row[i], i < drive->track_size ? 0xA5 : 0x33) << i;
}

/* ------------------------------------------------------------------------ */
/* Sync marks */

struct SyncCase {
    const char *name;
    BYTE prev, cur, next; /* around the head */
    DWORD bits;           /* bits of `next` passed */
    BYTE answer;          /* rotation_sync_found */
};

class RotationSync : public GcrDrive, public ::testing::WithParamInterface<SyncCase>
{
};

TEST_P(RotationSync, TenOneBitsInARowAreASync)
{
    const SyncCase &c = GetParam();
    BYTE *row = track();
    drive->head_offset = 200;
    row[199] = c.prev;
    row[200] = c.cur;
    row[201] = c.next;
    rotation[0].bits_in_byte = c.bits;
    EXPECT_EQ(rotation_sync_found(drive), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationSync,
    ::testing::Values(SyncCase{"FiveAndFiveAcrossTheBoundary", 0x1F, 0xF8, 0x00, 0, 0x00},
                      SyncCase{"FourAndFiveAreNot", 0x0F, 0xF8, 0x00, 0, 0x80},
                      SyncCase{"FiveAndFourAreNot", 0x1F, 0xF0, 0x00, 0, 0x80},
                      SyncCase{"TailOfTheHeadsByteAndTheNextsPassedBits", 0x00, 0x3F, 0xF0, 4,
                               0x00},
                      SyncCase{"OnlyTheNextsBitsThatPassedCount", 0x00, 0x3F, 0xF0, 3, 0x80},
                      SyncCase{"AFullByteCarriesTheRunBeforeIt", 0x03, 0xFF, 0x00, 0, 0x00},
                      SyncCase{"AFullByteAloneIsNot", 0x00, 0xFF, 0x80, 1, 0x80}),
    [](const ::testing::TestParamInfo<SyncCase> &info) { return std::string(info.param.name); });

TEST_F(GcrDrive, SyncsWrapAroundTheEndOfTheTrack)
{
    BYTE *row = track();
    unsigned int last = drive->track_size - 1;
    row[last] = 0x1F;
    row[0] = 0xF8;
    drive->head_offset = 0;
    EXPECT_EQ(rotation_sync_found(drive), 0x00);
    row[0] = 0x00;
    row[last] = 0x07;
    drive->head_offset = last;
    row[last - 1] = 0x00;
    row[0] = 0xFF;
    rotation[0].bits_in_byte = 7;
    EXPECT_EQ(rotation_sync_found(drive), 0x00) << "3 + 7 of the first byte";
}

TEST_F(GcrDrive, NoByteReadyInsideASyncMark)
{
    spin(GCR_FIXTURE_START);
    BYTE *row = track();
    memset(row, 0x55, GCR_MAX_TRACK_BYTES);
    memset(row + 10, 0xFF, 5);
    at(GCR_FIXTURE_START + 32 * 12); /* the third sync byte */
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 12u);
    EXPECT_EQ(drive->byte_ready_pending, 0);
    at(GCR_FIXTURE_START + 32 * 15); /* the first byte behind it */
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->byte_ready_pending, 1);
    EXPECT_EQ(drive->byte_ready_line, 1);
}

/* ------------------------------------------------------------------------ */
/* Disk change */

TEST_F(GcrDrive, ForAWhileAfterAnAttachPortAReadsZeroAndThereIsNoSync)
{
    spin(GCR_FIXTURE_START);
    memset(track(), 0xFF, GCR_MAX_TRACK_BYTES); /* all sync */
    drive->attach_time = 5000;
    drive->head_byte = 0x77;

    for (cycle_count_t after : {0u, 100000u, 1799999u}) {
        EXPECT_EQ(read(5000 + after, VIA_PRA), 0x00) << after;
        EXPECT_EQ(read(5000 + after, VIA_PRB) & 0x80, 0x80) << after;
    }
    /* The read that finds the wait over only ends it: no rotation, the
       byte as it stood. */
    drive->head_byte = 0x77;
    EXPECT_EQ(read(5000 + 1800000, VIA_PRA), 0x77);
    EXPECT_EQ(drive->attach_time, 0u);
    EXPECT_EQ(read(5000 + 1800000, VIA_PRB) & 0x80, 0x00) << "the sync is seen";
    drive->head_byte = 0;
    memset(track(), 0x55, GCR_MAX_TRACK_BYTES);
    EXPECT_EQ(read(5000 + 1800100, VIA_PRA), 0x55);
}

TEST_F(GcrDrive, AfterAReattachTheByteReadsZeroFor1200000Cycles)
{
    spin(GCR_FIXTURE_START);
    memset(track(), 0x55, GCR_MAX_TRACK_BYTES);
    drive->reattach_time = 5000;
    EXPECT_EQ(read(5000 + 1199999, VIA_PRA), 0x00);
    EXPECT_EQ(read(5000 + 1200000, VIA_PRA), 0x00);
    EXPECT_EQ(drive->reattach_time, 0u);
    EXPECT_EQ(read(5000 + 1200040, VIA_PRA), 0x55);
}

/* ------------------------------------------------------------------------ */
/* No surface */

TEST_F(GcrDrive, A1571WithoutADiskOnItsSecondSideReadsItsPortsAndNeverHasAByte)
{
    start(DRIVE_TYPE_1571);
    drive_set_half_track(106, drive);
    ASSERT_EQ(drive->track_size, 0u) << "no size for side 1 without a two-sided disk";
    spin(GCR_FIXTURE_START);
    for (cycle_count_t c = GCR_FIXTURE_START; c < GCR_FIXTURE_START + 100000; c += 997) {
        read(c, VIA_PRA);
        EXPECT_EQ(read(c + 3, VIA_PRB) & 0x80, 0x80) << "no sync";
        at(c + 500);
        rotation_rotate_disk(drive);
        ASSERT_EQ(drive->byte_ready_pending, 0) << c;
    }
    /* Write mode there writes nothing. */
    store(now(), VIA_PCR, 0xCE);
    at(now() + 10000);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->track_dirty, 0);

    /* Back on side 0 the disk turns again from where it is now. */
    store(now(), VIA_PCR, 0xEE);
    drive_set_half_track(36, drive);
    at(now() + 40);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, 1u);
    EXPECT_EQ(drive->byte_ready_pending, 1);
}

/* ------------------------------------------------------------------------ */
/* Snapshot copies and rebasing */

TEST_F(GcrDrive, TheStateGoesToTheSnapshotCopiesAndBack)
{
    spin(GCR_FIXTURE_START, 2);
    at(GCR_FIXTURE_START + 101);
    rotation_rotate_disk(drive);
    rotation_mode_changed(0);
    const rotation_t kept = rotation[0];
    ASSERT_NE(kept.fraction, 0u);

    DWORD positions[DRIVE_NUM];
    rotation_table_get(positions);
    EXPECT_EQ(positions[0], 2u * 4096);
    EXPECT_EQ(drive->saved_bits, kept.bits);
    EXPECT_EQ(drive->saved_fraction, kept.fraction);
    EXPECT_EQ(drive->saved_finish_byte, 1u);
    EXPECT_EQ(drive->saved_mode, 1u);
    EXPECT_EQ(drive->saved_rotation_clock, kept.last_clock);

    rotation_reset(drive);
    ASSERT_EQ(rotation_table_set(positions), 0);
    EXPECT_EQ(rotation[0].speed_table, rotation[0].tables[2]);
    EXPECT_EQ(rotation[0].bits, kept.bits);
    EXPECT_EQ(rotation[0].bits_in_byte, kept.bits);
    EXPECT_EQ(rotation[0].fraction, kept.fraction);
    EXPECT_EQ(rotation[0].finish_byte, 1);
    EXPECT_EQ(rotation[0].last_clock, kept.last_clock);

    /* A state no rotation can be in is refused whole. */
    DWORD bad[DRIVE_NUM] = {positions[0], positions[1], 4 * 4096, positions[3]};
    EXPECT_EQ(rotation_table_set(bad), -1);
    bad[2] = 100;
    EXPECT_EQ(rotation_table_set(bad), -1);
    drive->saved_fraction = 0x10000;
    EXPECT_EQ(rotation_table_set(positions), -1);
    drive->saved_fraction = 0;
    drive->saved_bits = 8;
    EXPECT_EQ(rotation_table_set(positions), -1);
    EXPECT_EQ(rotation[0].fraction, kept.fraction);
}

TEST_F(GcrDrive, ARebaseKeepsTheDistanceToTheLastStep)
{
    spin(GCR_FIXTURE_START);
    at(GCR_FIXTURE_START + 500000);
    rotation_rotate_disk(drive);
    cycle_count_t offset = drive->head_offset;
    rotation_rebase_clock(400000, 0);
    at(now() - 400000 + 64);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->head_offset, offset + 2);
}

TEST_F(GcrDrive, ADriveClockThatWentBackBeforeTheResetMovesNothing)
{
    spin(GCR_FIXTURE_START);
    store(GCR_FIXTURE_START, VIA_PCR, 0xCE);
    at(GCR_FIXTURE_START + 320);
    rotation_rotate_disk(drive); /* writing */
    drive->track_dirty = 0;
    BYTE before = track()[0];
    /* A drive reset restarts the clock; the rotation's own reset comes at
       the CPU's first step. */
    at(6);
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->track_dirty, 0);
    EXPECT_EQ(track()[0], before);
}

} // namespace
