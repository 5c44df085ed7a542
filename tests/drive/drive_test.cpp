/* drive_test.cpp - the drive core and the base of the memory maps, as
 * tables: head positioning per model, the write-protect sensor around disk
 * changes, the per-frame user-interface reports, the model predicates, the
 * free pages and watch variants of a map, the idle patches and the I/O
 * register lists. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/drivemem.h"
#include "drive/driveresources.h"
#include "drive/driverom.h"
#include "drive/ieeedrive.h"
#include "framework/lib.h"
#include "monitor/mon.h"
#include "peripherals/cart.h"
#include "storage/gcr.h"
#include "support/drivebus.h"

namespace
{

/* Drive 8 with a raw disk of 1541 track sizes, the head placed as the
   start-up places it. */
class DriveCoreTest : public ::testing::Test
{
  protected:
    drive_context_t *drv = nullptr;
    drive_t *drive = nullptr;

    // The order matters: the raw disk has to exist before its rows get their 1541 sizes, and the
    // head is placed last so that it picks up the data and length of a finished row. Half track 36
    // is track 18, row 36 / 2 - 1 = 17. A drive that already has a raw disk keeps it, so rows may
    // still hold bytes written earlier.
    void SetUp() override
    {
        drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
        drive = drv->drive;
        if (drive->gcr == nullptr)
            drive->gcr = gcr_create_image();
        drive_image_init_track_size(drive);
        drive->track_size = 0;
        drive->image = nullptr;
        drive->track_dirty = 0;
        drive_set_half_track(36, drive);
    }
};

/* ------------------------------------------------------------------------ */
/* Head */

struct HeadCase {
    const char *name;
    int type;
    int from;  /* half track */
    int step;  /* from there; 0: only placed */
    int to;    /* expected half track */
};

class DriveHead : public DriveCoreTest, public ::testing::WithParamInterface<HeadCase>
{
};

// Places the head, optionally steps it, and compares the half track reached as well as the row the
// drive then points at. The two are checked apart because half_track may run past the raw disk
// while track_data may not: the 1001 case expects half track 200 to stay 200.
TEST_P(DriveHead, StepsAndClamps)
{
    const HeadCase &c = GetParam();
    // The model goes in before the head is placed, since the limits under test depend on it: 84
    // for the 1541, 140 for the 1571.
    drive->type = c.type;
    drive_set_half_track(c.from, drive);
    // A step of 0 leaves drive_move_head out altogether, so those rows test the limits of
    // drive_set_half_track alone, such as 100 placed on a 1541 ending at 84.
    if (c.step != 0)
        drive_move_head(c.step, drive);
    EXPECT_EQ(drive->half_track, c.to);
    // Rows count whole tracks from 0, so half tracks 70 and 72 give rows 34 and 35, the last of
    // one side and the first of the other on a 1571. The clamp on the next line mirrors what the
    // drive has to do: half track 510 would give row 254 and must end on the last row instead of
    // pointing behind the array.
    int row = c.to / 2 - 1;
    row = row < 0 ? 0 : row > GCR_NUM_TRACKS - 1 ? GCR_NUM_TRACKS - 1 : row;
    EXPECT_EQ(drive->track_data, drive->gcr->data[row]) << "the head stays inside the rows";
    EXPECT_EQ(drive->track_size, (unsigned int)drive->gcr->track_size[row]);
}

// The lambda turns the name field into the test's suffix. GoogleTest accepts letters, digits and
// underscores there and wants the names unique, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveHead,
    ::testing::Values(HeadCase{"C1571NeverStopsBetweenTheSidesUpward", DRIVE_TYPE_1571, 70, 1, 70},
                      HeadCase{"C1571NeverStopsBetweenTheSidesDownward", DRIVE_TYPE_1571, 72, -1, 72},
                      HeadCase{"C1571CrossesOnTwoSteps", DRIVE_TYPE_1571, 70, 2, 72},
                      HeadCase{"C1571StopsAt140", DRIVE_TYPE_1571, 140, 1, 140},
                      HeadCase{"C1541StopsAt84", DRIVE_TYPE_1541, 84, 1, 84},
                      HeadCase{"C1541PlacedBeyond84", DRIVE_TYPE_1541, 100, 0, 84},
                      HeadCase{"C1541StopsAt2", DRIVE_TYPE_1541, 2, -1, 2},
                      HeadCase{"C1001NotClampedUpward", DRIVE_TYPE_1001, 200, 0, 200},
                      HeadCase{"C1581SeekFarOut", DRIVE_TYPE_1581, 510, 0, 510}),
    [](const ::testing::TestParamInfo<HeadCase> &info) { return std::string(info.param.name); });

// Tracks differ in length, so the offset is scaled with them when the head moves. Half track 2 is
// track 1 with 7692 bytes and half track 62 is track 31 with 6250; an offset of 3846 is half way
// round, and 3846 * 6250 / 7692 = 3125 is half way round again.
TEST_F(DriveCoreTest, TheHeadKeepsItsPlaceInProportion)
{
    drive_set_half_track(2, drive);
    ASSERT_EQ(drive->track_size, 7692u);
    drive->head_offset = 3846;
    drive_set_half_track(62, drive);
    EXPECT_EQ(drive->track_size, 6250u);
    EXPECT_EQ(drive->head_offset, 3125u);
}

TEST_F(DriveCoreTest, ASteppingHeadWritesTheTrackBackFirst)
{
    /* Without an image nothing is written and the flag stays. */
    drive->track_dirty = 1;
    // SetUp has cleared the image link, so this step takes the path without an image. The flag is
    // cleared by hand afterwards so that the drive is not left marked as changed.
    drive_move_head(2, drive);
    EXPECT_EQ(drive->track_dirty, 1);
    drive->track_dirty = 0;
}

/* ------------------------------------------------------------------------ */
/* Write protection around a disk change */

TEST_F(DriveCoreTest, TheSensorFollowsDetachReattachAndAttach)
{
    // A loaded, writable disk is the starting point, so a 0 from the sensor can come only from the
    // disk change and not from read_only. The value 0x10 is the sensor's bit set, meaning not
    // covered.
    drive->gcr_loaded = 1;
    drive->read_only = 0;
    *drive->clock = 1000000;
    // A detach covers the sensor for 600000 drive cycles: from 1000000 the answer is 0 up to
    // 1599999, and at 1600000 the bit is back. That query also zeroes detach_time, so the old
    // detach plays no part in the attach timings below.
    drive->detach_time = 1000000;
    struct {
        cycle_count_t at;
        BYTE sense;
    } seen[] = {{1000000, 0}, {1599999, 0}};
    for (auto &s : seen) {
        *drive->clock = s.at;
        EXPECT_EQ(drive_write_protect_sense(drive), s.sense) << s.at;
    }
    *drive->clock = 1600000;
    EXPECT_EQ(drive_write_protect_sense(drive), 0x10) << "the detach has expired";
    EXPECT_EQ(drive->detach_time, 0u);

    const cycle_count_t r = 3000000;
    // Both times are set to the same clock, as for a disk put in straight after another was taken
    // out. The table holds the last cycle before and the first cycle after each edge: open up to
    // +1199999, covered from +1200000 to +1799999, open again from +1800000.
    drive->attach_time = drive->reattach_time = r;
    struct {
        cycle_count_t after;
        BYTE sense;
    } change[] = {{0, 0x10}, {1199999, 0x10}, {1200000, 0}, {1799999, 0}, {1800000, 0x10}};
    for (auto &c : change) {
        *drive->clock = r + c.after;
        EXPECT_EQ(drive_write_protect_sense(drive), c.sense) << "+" << c.after;
    }
    // The last table row left the clock at the end of the change, so timing no longer decides the
    // answer and read_only shows by itself.
    drive->read_only = 1;
    EXPECT_EQ(drive_write_protect_sense(drive), 0) << "a read-only image is protected";
    // With read_only still 1, the answer returns to 0x10: an empty drive has nothing covering the
    // sensor, and the missing disk outranks the flag.
    drive->gcr_loaded = 0;
    EXPECT_EQ(drive_write_protect_sense(drive), 0x10) << "no disk";
}

/* ------------------------------------------------------------------------ */
/* User interface */

struct UiReport {
    char what; /* 'L' LED, 'T' track, 'E' enabled mask */
    int number;
    int value;
    int base;
};

// The hooks are plain functions without a data argument, so they share this vector. It keeps the
// order of the calls, which the tests rely on.
std::vector<UiReport> ui_reports;

void record_led(int number, int on)
{
    ui_reports.push_back({'L', number, on, 0});
}

// The parameters arrive as number, base, half track, while the record stores the base last. The
// conversion to int lets the tests compare with a whole number such as 36.
void record_track(int number, int base, double half_track)
{
    ui_reports.push_back({'T', number, (int)half_track, base});
}

void record_enabled(int mask, const int *colours)
{
    ui_reports.push_back({'E', mask, colours[0], 0});
}

// Swaps the drive's interface callbacks for the recorders and disables all drives, so that reports
// come from the drives a test enables itself. The old callbacks are copied before the swap and put
// back in TearDown; otherwise later tests would keep adding to ui_reports.
class DriveUi : public DriveCoreTest
{
  protected:
    drive_ui_t saved;

    void SetUp() override
    {
        DriveCoreTest::SetUp();
        saved = drive_ui;
        drive_ui = {record_enabled, record_led, record_track};
        ui_reports.clear();
        for (drive_context_t *d : drive_contexts)
            d->drive->enabled = 0;
    }
    void TearDown() override
    {
        drive_ui = saved;
        for (drive_context_t *d : drive_contexts)
            d->drive->enabled = 0;
    }
};

// Setting the shown values to -1 makes them differ from any real state, which forces an LED and a
// track report. The LED is lit but reported as 0 under the skip-cycles method. After the change of
// method the LED counts as 1, the head has not moved, and so one report is left.
TEST_F(DriveUi, SkipCyclesShowsTheLedOff)
{
    drive->enabled = 1;
    drive->shown_led = drive->shown_half_track = -1;
    drive->led = 1;
    drive->idle_method = DRIVE_IDLE_SKIP_CYCLES;
    drive_update_ui_status();
    ASSERT_EQ(ui_reports.size(), 2u);
    EXPECT_EQ(ui_reports[0].what, 'L');
    EXPECT_EQ(ui_reports[0].value, 0);
    EXPECT_EQ(ui_reports[1].what, 'T');
    EXPECT_EQ(ui_reports[1].value, 36);
    EXPECT_EQ(ui_reports[1].base, 8);

    ui_reports.clear();
    drive->idle_method = DRIVE_IDLE_NO_IDLE;
    drive_update_ui_status();
    ASSERT_EQ(ui_reports.size(), 1u) << "only what changed";
    EXPECT_EQ(ui_reports[0].value, 1);
}

// A dual drive occupies two contexts: unit 8 carries the type, and the context of unit 9 becomes
// its second mechanism, with type none and enabled 0. Both must still report a track, numbered 0
// and 1, and with base 0 where a single drive 8 reports base 8.
TEST_F(DriveUi, An8050OnUnit8ReportsItsSecondMechanismAsDrive1WithBase0)
{
    int saved_cart = cart_current_type;
    int saved_true = drive_true_emulation;
    cart_current_type = CARTRIDGE_IEEE488;
    drive_true_emulation = 1;
    ASSERT_EQ(drive_set_drive8_type(DRIVE_TYPE_8050), 0);
    EXPECT_EQ(drive->type, DRIVE_TYPE_8050);
    EXPECT_EQ(drive_contexts[1]->drive->type, DRIVE_TYPE_NONE);
    EXPECT_EQ(drive_contexts[1]->drive->enabled, 0);
    EXPECT_EQ(drive_num_leds(0), 2);
    EXPECT_EQ(drive_num_leds(1), 2);

    // Drops whatever the change of type reported, so that the vector holds the answers to the one
    // update that follows.
    ui_reports.clear();
    drive->shown_led = drive->shown_half_track = -1;
    drive_contexts[1]->drive->shown_led = drive_contexts[1]->drive->shown_half_track = -1;
    drive_update_ui_status();
    std::vector<int> tracks;
    for (const UiReport &r : ui_reports)
        if (r.what == 'T') {
            tracks.push_back(r.number);
            EXPECT_EQ(r.base, 0) << "drive " << r.number;
        }
    EXPECT_EQ(tracks, (std::vector<int>{0, 1}));

    // The drive is taken away while the cartridge and true emulation are still switched on, and
    // the saved globals return after it.
    ASSERT_EQ(drive_set_drive8_type(DRIVE_TYPE_NONE), 0);
    cart_current_type = saved_cart;
    drive_true_emulation = saved_true;
}

/* ------------------------------------------------------------------------ */
/* Models */

TEST(DriveModels, PredicatesByType)
{
    // Each row gives the expected answers in the column order of the struct. The numbers are
    // compared for equality, so a predicate has to answer exactly 0 or 1, not just something
    // nonzero. A new model needs a row here.
    struct {
        int type;
        int old, dual, gcr, is1541, iec, ieee;
    } rows[] = {
        {DRIVE_TYPE_1541, 0, 0, 1, 1, 1, 0},   {DRIVE_TYPE_1541II, 0, 0, 1, 1, 1, 0},
        {DRIVE_TYPE_1551, 0, 0, 1, 0, 0, 0},   {DRIVE_TYPE_1570, 0, 0, 1, 0, 1, 0},
        {DRIVE_TYPE_1571, 0, 0, 1, 0, 1, 0},   {DRIVE_TYPE_1571CR, 0, 0, 1, 0, 1, 0},
        {DRIVE_TYPE_1581, 0, 0, 0, 0, 1, 0},   {DRIVE_TYPE_2031, 0, 0, 1, 0, 0, 1},
        {DRIVE_TYPE_2040, 1, 1, 0, 0, 0, 1},   {DRIVE_TYPE_3040, 1, 1, 0, 0, 0, 1},
        {DRIVE_TYPE_4040, 1, 1, 0, 0, 0, 1},   {DRIVE_TYPE_1001, 1, 0, 0, 0, 0, 1},
        {DRIVE_TYPE_8050, 1, 1, 0, 0, 0, 1},   {DRIVE_TYPE_8250, 1, 1, 0, 0, 0, 1},
    };
    for (auto &r : rows) {
        EXPECT_EQ(drive_check_old(r.type), r.old) << r.type;
        EXPECT_EQ(drive_check_dual(r.type), r.dual) << r.type;
        EXPECT_EQ(drive_check_gcr(r.type), r.gcr) << r.type;
        EXPECT_EQ(drive_check_1541(r.type), r.is1541) << r.type;
        EXPECT_EQ(drive_check_bus(r.type, 0, DRIVE_BUS_IEC), r.iec) << r.type;
        EXPECT_EQ(drive_check_bus(r.type, 0, DRIVE_BUS_IEEE488), r.ieee) << r.type;
        // The TCBM bus has no column because it belongs to one model, the 1551, whose iec and ieee
        // columns are both 0.
        EXPECT_EQ(drive_check_bus(r.type, 0, DRIVE_BUS_TCBM), r.type == DRIVE_TYPE_1551) << r.type;
        EXPECT_TRUE(drive_check_known(r.type));
    }
    // Type none is accepted on an empty bus mask, whereas a number that is no model is refused
    // even when the mask offers all three buses.
    EXPECT_TRUE(drive_check_bus(DRIVE_TYPE_NONE, 0, 0));
    EXPECT_FALSE(drive_check_bus(1234, 0, DRIVE_BUS_IEC | DRIVE_BUS_IEEE488 | DRIVE_BUS_TCBM));
    EXPECT_FALSE(drive_check_known(1234));
}

/* ------------------------------------------------------------------------ */
/* Memory-map base */

/* The 1551 is a model no family maps on this machine. */
TEST(DriveMemory, AMapWithoutFamilyPagesReadsEachPagesHighByte)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1551, 0);
    drivemem_init(drv, DRIVE_TYPE_1551);
    // The step of 0x0111 changes both bytes of the address, so a map that answered with the low
    // byte would be noticed. It lands on 0x0FFF and then 0x1110, thus one page in sixteen, here
    // 0x10, is passed over.
    for (unsigned int addr = 0; addr < 0x10000; addr += 0x0111)
        EXPECT_EQ(drivecpu_read(drv, (WORD)addr), (BYTE)(addr >> 8)) << addr;
    // A store to a free page must leave no trace: the read gives the high byte 0x30 again, not the
    // 0x12 just stored.
    drivecpu_store(drv, 0x3000, 0x12);
    EXPECT_EQ(drivecpu_read(drv, 0x3000), 0x30);
    EXPECT_EQ(drv->drive->rom_start, 0xC000);
    // Entry 256 is one past the last page and repeats page 0, so an address that ran on to 0x10000
    // still finds a handler.
    EXPECT_EQ(drv->cpu_data->read_table[256], drv->cpu_data->read_table[0]);
    EXPECT_EQ(drv->cpu->fetch_limit, -1) << "free pages are never fetched directly";
}

TEST(DriveMemory, WatchVariantsAreLiveOnlyWhileSwitchedOn)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
    drivecpu_data_t *data = drv->cpu_data;
    drivebus_ram[0x1234] = 0x77;
    mon_interface_t *mi = drivecpu_monitor_interface_get(0);
    ASSERT_NE(mi, nullptr);

    // Switching on replaces the whole live table, while read_table_plain keeps the real handlers.
    // The monitor's own reads and writes go through the plain ones, and switching off copies them
    // back.
    mi->toggle_watchpoints_func(1, mi->context);
    for (unsigned int p = 0; p < DRIVECPU_PAGES; p++) {
        EXPECT_EQ(data->read_table[p], drivemem_read_watch) << p;
        EXPECT_EQ(data->store_table[p], drivemem_store_watch) << p;
    }
    EXPECT_EQ(mi->mem_bank_read(0, 0x1234, mi->context), 0x77) << "through the plain map";
    mi->mem_bank_write(0, 0x1234, 0x78, mi->context);
    EXPECT_EQ(drivebus_ram[0x1234], 0x78);

    mi->toggle_watchpoints_func(0, mi->context);
    EXPECT_EQ(data->read_table[0x12], data->read_table_plain[0x12]);

    /* A rebuilt map starts without them. */
    mi->toggle_watchpoints_func(1, mi->context);
    // The rebuild happens with watching still on and replaces the flat test map by the 1541's own,
    // in which page $12 is free. Finding the free handler there shows that the watch variant is
    // gone.
    drivemem_init(drv, DRIVE_TYPE_1541);
    EXPECT_EQ(data->read_table[0x12], drivemem_read_free);
}

TEST(DriveMemory, RomStartByModel)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
    struct {
        int type;
        WORD start;
    } rows[] = {{DRIVE_TYPE_1541, 0x8000},   {DRIVE_TYPE_1541II, 0xC000}, {DRIVE_TYPE_1551, 0xC000},
                {DRIVE_TYPE_1570, 0x8000},   {DRIVE_TYPE_1571, 0x8000},   {DRIVE_TYPE_1571CR, 0x8000},
                {DRIVE_TYPE_1581, 0x8000},   {DRIVE_TYPE_2031, 0xC000},   {DRIVE_TYPE_2040, 0xE000},
                {DRIVE_TYPE_3040, 0xD000},   {DRIVE_TYPE_4040, 0xD000},   {DRIVE_TYPE_1001, 0xC000},
                {DRIVE_TYPE_8050, 0xC000},   {DRIVE_TYPE_8250, 0xC000}};
    // One context is rebuilt for row after row, so each drivemem_init must overwrite the start
    // left by the row before, as from $8000 for the 1541 to $C000 for the 1541-II.
    for (auto &r : rows) {
        drive_set_clock_frequency(r.type, drv->drive);
        drivemem_init(drv, r.type);
        EXPECT_EQ(drv->drive->rom_start, r.start) << r.type;
    }
}

TEST(DriveMemory, RomPagesAreFetchedFromTheRomImage)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1551, 0);
    drivecpu_data_t *data = drv->cpu_data;
    drivemem_init(drv, DRIVE_TYPE_1551);
    for (unsigned int p = 0xC0; p < 0x100; p++)
        data->read_table_plain[p] = drivemem_read_rom;
    // The fetch tables are derived from the plain read table, so drivemem_finish has to run after
    // the pages are changed. The ROM image begins at $8000, hence page $C0 lies at 0xC000 - 0x8000
    // = 0x4000 in it. The limit $FFFD is the last address from which three bytes can be read, and
    // it holds for the whole run of ROM pages; page $BF is outside and has -1.
    drivemem_finish(drv);
    EXPECT_EQ(data->fetch_table[0xC0], drv->drive->rom + 0x4000);
    EXPECT_EQ(data->fetch_limit_table[0xC0], 0xFFFD);
    EXPECT_EQ(data->fetch_limit_table[0xFF], 0xFFFD);
    EXPECT_EQ(data->fetch_limit_table[0xBF], -1);
    EXPECT_EQ(drivecpu_read(drv, 0xC123), drv->drive->rom[0x4123]);
}

TEST(DriveRom, IdlePatchesByModelAndMethod)
{
    drive_t drive = {};
    const WORD at[5] = {0xEC9B, 0xEAE4, 0xEAE5, 0xEAE8, 0xEAE9};
    // The pattern makes patches visible. At $EC9B the byte is 0x9B * 3 + 1 = 0x1D2, cut to 0xD2,
    // and the other four addresses hold 0xAD, 0xB0, 0xB9 and 0xBC, none of them equal to the 0x00
    // or 0xEA that a patch writes. It is filled in again before each new case.
    auto fill = [&drive]() {
        for (unsigned int i = 0; i < DRIVE_ROM_SIZE; i++)
            drive.rom[i] = (BYTE)(i * 3 + 1);
    };
    auto rom = [&drive](WORD addr) { return drive.rom[addr & 0x7FFF]; };

    // Neither method changes a 1541's ROM, yet the five original bytes are saved in
    // idle_patch_saved all the same.
    for (int method : {DRIVE_IDLE_NO_IDLE, DRIVE_IDLE_SKIP_CYCLES}) {
        fill();
        drive.type = DRIVE_TYPE_1541;
        drive.idle_method = method;
        driverom_set_idle_traps(&drive);
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(rom(at[i]), (BYTE)((at[i] & 0x7FFF) * 3 + 1)) << method;
            EXPECT_EQ(drive.idle_patch_saved[i], rom(at[i]));
        }
    }

    fill();
    drive.idle_method = DRIVE_IDLE_TRAP_IDLE;
    driverom_set_idle_traps(&drive);
    // 0x00 is BRK, the opcode the drive CPU takes as the idle trap, and 0xEA is NOP. The byte
    // saved for $EC9B must be the original, not the patch.
    EXPECT_EQ(rom(0xEC9B), 0x00);
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(rom(at[i]), 0xEA);
    EXPECT_EQ(drive.idle_patch_saved[0], (BYTE)((0xEC9B & 0x7FFF) * 3 + 1));

    fill();
    drive.type = DRIVE_TYPE_1541II;
    driverom_set_idle_traps(&drive);
    EXPECT_EQ(rom(0xEC9B), (BYTE)((0xEC9B & 0x7FFF) * 3 + 1)) << "a 1541-II is never patched";

    fill();
    drive.type = DRIVE_TYPE_1581;
    // The 1581 is patched even under the method that leaves a 1541 alone: 4C CA AF is JMP $AFCA,
    // low byte first, and $DAEE gets the BRK of its idle trap.
    drive.idle_method = DRIVE_IDLE_NO_IDLE;
    driverom_set_idle_traps(&drive);
    EXPECT_EQ(rom(0xAF6F), 0x4C);
    EXPECT_EQ(rom(0xAF70), 0xCA);
    EXPECT_EQ(rom(0xAF71), 0xAF);
    EXPECT_EQ(rom(0xDAEE), 0x00);
}

TEST(DriveMemory, IoRegisterListsPerModelGroup)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
    struct {
        int type;
        std::string list;
    } rows[] = {
        {DRIVE_TYPE_1541, "VIA1 1800-180f VIA2 1c00-1c0f"},
        {DRIVE_TYPE_1541II, "VIA1 1800-180f VIA2 1c00-1c0f"},
        {DRIVE_TYPE_2031, "VIA1 1800-180f VIA2 1c00-1c0f"},
        {DRIVE_TYPE_1551, "TPI 4000-4007"},
        {DRIVE_TYPE_1570, "VIA1 1800-180f VIA2 1c00-1c0f WD1770 2000-2003 CIA 4000-400f"},
        {DRIVE_TYPE_1571CR, "VIA1 1800-180f VIA2 1c00-1c0f WD1770 2000-2003 CIA 4000-400f"},
        {DRIVE_TYPE_1581, "CIA 4000-400f WD1770 6000-6003"},
        {DRIVE_TYPE_1001, "RIOT1 0200-021f RIOT2 0280-029f"},
        {DRIVE_TYPE_8250, "RIOT1 0200-021f RIOT2 0280-029f"},
    };
    for (auto &r : rows) {
        // The list follows from the type alone; the map is not rebuilt between the rows.
        drv->drive->type = r.type;
        mon_ioreg_t *list = drivemem_ioreg_list_get(drv);
        ASSERT_NE(list, nullptr) << r.type;
        std::string text;
        // The list is one array, and `next` is a flag saying that another entry follows, not a
        // link. The loop therefore steps with e++ and stops after the entry whose flag is 0, and a
        // single lib_free releases everything.
        for (mon_ioreg_t *e = list;; e++) {
            char buf[40];
            snprintf(buf, sizeof buf, "%s%s %04x-%04x", text.empty() ? "" : " ", e->name, e->start,
                     e->end);
            text += buf;
            if (!e->next)
                break;
        }
        EXPECT_EQ(text, r.list) << r.type;
        lib_free(list);
    }
    // Without a model there is no list, so null is the expected answer and nothing has to be
    // freed. The type is then set back to 1541 for later users of the context.
    drv->drive->type = DRIVE_TYPE_NONE;
    EXPECT_EQ(drivemem_ioreg_list_get(drv), nullptr);
    drv->drive->type = DRIVE_TYPE_1541;
}

} // namespace
