/* fdcrom_test.cpp - the disk controller with the synthetic DOS ROMs of the
 * 8050, 4040 and 2040 on the real drive: the machine started in a
 * death-test child with the ROM loaded from the build's folder on the
 * system-file path, the IEEE-488 cartridge in, a disk image of the model
 * on unit 8. The drive is reset and run on by single main cycles; the
 * drive clock, read through the drive's monitor interface, tells when the
 * DOS reached each stage it notes in RIOT RAM (dos1001.a65), and the
 * timer readings it noted say how long each wait took. The start-up
 * timeline of each family, the seek and read jobs on the image, and the
 * "FDC0" module inside a machine snapshot with its alarm due at the same
 * offset. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/fdc.h"
#include "drive/serialload_fixture.h"
#include "framework/alarm.h"
#include "machine/c64.h"
#include "monitor/mon.h"
#include "peripherals/cart.h"
#include "storage/attach.h"

namespace
{

/* What the DOS notes in RIOT RAM (dos1001.a65). */
#define DOS_STAGE 0x20
#define DOS_FIRST 0x21
#define DOS_TIMER_SECOND 0x22
#define DOS_TIMER_FINAL 0x23
#define DOS_FINAL 0x24
#define DOS_VALUES 0x25
#define DOS_SEEK 0x2A
#define DOS_TIMER_SEEK 0x2B
#define DOS_ID 0x2C
#define DOS_READ 0x2E

#define FIRST_STEP 26 /* 20 cycles after the reset left the clock at 6 */
#define DOS_SLACK 60  /* a wait loop, the notes the DOS makes, one instruction run over */

/* One model: its image (size, directory sector's offset, the disk ID's
   offset in it) and the handshake its DOS sees. */
struct RomCase {
    const char *name;
    int type;
    size_t image_size;
    size_t dir_offset;
    unsigned int id_offset;
    const char *image;
};

const RomCase cases[] = {
    /* D80: tracks 1-38 of 29 sectors before the header on track 39. */
    {"8050", DRIVE_TYPE_8050, 533248, 38 * 29 * 256, 0x18, "disk.d80"},
    {"8250", DRIVE_TYPE_8250, 533248, 38 * 29 * 256, 0x18, "disk.d80"},
    /* D64: track 18 at $16500. */
    {"4040", DRIVE_TYPE_4040, 174848, 0x16500, 0xA2, "disk.d64"},
    {"3040", DRIVE_TYPE_3040, 174848, 0x16500, 0xA2, "disk.d64"},
    {"2040", DRIVE_TYPE_2040, 174848, 0x16500, 0xA2, "disk.d64"},
};

/* The directory sector: its own bytes with the disk ID "ZX". */
bytes_t dir_sector(const RomCase &c)
{
    bytes_t b = noise(256, 77);
    b[c.id_offset] = 'Z';
    b[c.id_offset + 1] = 'X';
    return b;
}

std::string failure;
char text[160];

drive_context_t *drv;
mon_interface_t *mon;
cycle_count_t main_clk;

BYTE dos(unsigned int addr)
{
    return drv->cpu_data->ram[addr];
}

/* Runs the drive a main cycle at a time until the DOS has reached the
   stage; the drive clock then, as the monitor sees it. */
cycle_count_t until_stage(unsigned int stage)
{
    for (int i = 0; i < 200000; i++) {
        if (dos(DOS_STAGE) >= stage)
            return *mon->clk;
        drivecpu_execute(drv, ++main_clk);
    }
    snprintf(text, sizeof text, "stage %u never came (at %u)", stage, dos(DOS_STAGE));
    c64machine_exit(false, text);
}

void expect(bool ok, const char *what, cycle_count_t value)
{
    if (!ok && failure.empty()) {
        snprintf(text, sizeof text, "%s (%llu)", what, (unsigned long long)value);
        failure = text;
    }
}

/* Cycles a timer reading stands for, counted down from $FF. */
cycle_count_t timer(unsigned int addr, unsigned int prescale)
{
    return (cycle_count_t)(255 - dos(addr)) * prescale;
}

/* A wait of the handshake noted with the 8-cycle timer: the DOS started
   it at most a few hundred cycles after one step, the answer came with
   the next step, 2,000 cycles on. */
bool timed_step(unsigned int addr)
{
    cycle_count_t t = timer(addr, 8);
    return t >= 1700 && t <= 2000 + DOS_SLACK;
}

/* The machine with the model on unit 8 and its image; the drive reset
   with the clock as the monitor reads it. */
void start(const RomCase &c, const TestTempDir &dir)
{
    cart_current_type = CARTRIDGE_IEEE488;
    c64machine_start_with(
        testdata_free_roms() + ";" + driveroms_dir(), {{"VirtualDevices", "0"}},
        {"-cartieee488", dir.file("ieee488.bin"), "-drive8type", std::to_string(c.type)});
    drv = drive_contexts[0];
    if (drv->drive->type != c.type || !drv->drive->enabled)
        c64machine_exit(false, "no hardware drive on unit 8");
    if (attach_disk(8, dir.file(c.image).c_str()) != 0)
        c64machine_exit(false, "attach");
    mon = drivecpu_monitor_interface_get(0);
    drivecpu_reset(drv);
    main_clk = drv->cpu->synced_main_clock;
}

[[noreturn]] void child_timeline(const RomCase &c, const TestTempDir &dir)
{
    start(c, dir);
    cycle_count_t first = 0, second = 0, final = 0;
    if (c.type != DRIVE_TYPE_2040) {
        first = until_stage(1);
        expect(first > FIRST_STEP && first <= FIRST_STEP + DOS_SLACK, "first answer at", first);
        second = until_stage(2);
        expect(second - first <= 2000 + DOS_SLACK, "second answer after", second - first);
        /* The DOS's clearing comes a little after a step, the answer
           with the next one. */
        expect(timed_step(DOS_TIMER_SECOND), "timed second", timer(DOS_TIMER_SECOND, 8));
        final = until_stage(3);
        expect(final - second <= 2000 + DOS_SLACK, "final answer after", final - second);
        expect(timed_step(DOS_TIMER_FINAL), "timed final", timer(DOS_TIMER_FINAL, 8));
    }
    cycle_count_t seek = until_stage(4);
    cycle_count_t read = until_stage(5);

    if (c.type == DRIVE_TYPE_8050 || c.type == DRIVE_TYPE_8250) {
        expect(dos(DOS_FIRST) == 0x02, "first answer", dos(DOS_FIRST));
        expect(dos(DOS_FINAL) == 0x03, "final answer", dos(DOS_FINAL));
        /* $10AC: one side or two. */
        BYTE sides = c.type == DRIVE_TYPE_8250 ? 2 : 1;
        const BYTE values[5] = {0x0E, 0x2D, sides, 0x01, 0x05};
        for (unsigned int i = 0; i < 5; i++)
            expect(dos(DOS_VALUES + i) == values[i], "values at $1001-$10EE", i);
    } else if (c.type == DRIVE_TYPE_4040 || c.type == DRIVE_TYPE_3040) {
        expect(dos(DOS_FIRST) == 0x3F, "first answer", dos(DOS_FIRST));
        expect(dos(DOS_FINAL) == 0x0F, "final answer", dos(DOS_FINAL));
    } else {
        expect(dos(DOS_FIRST) == 0 && dos(DOS_FINAL) == 0, "a handshake on a 2040", 0);
    }

    /* The first scan: 10,000 cycles after the final step, a 2040's one
       step after the reset's. */
    if (c.type == DRIVE_TYPE_2040) {
        expect(seek > FIRST_STEP + 2000 && seek <= FIRST_STEP + 2000 + DOS_SLACK, "first scan at",
               seek);
    } else {
        expect(seek > final + 10000 - DOS_SLACK && seek <= final + 10000 + DOS_SLACK,
               "first scan after the final answer", seek - final);
        cycle_count_t t = timer(DOS_TIMER_SEEK, 64);
        expect(t + 64 + DOS_SLACK >= 10000 && t <= 10000 + DOS_SLACK, "timed first scan", t);
    }
    expect(read - seek > 30000 - DOS_SLACK && read - seek <= 30000 + DOS_SLACK,
           "the next scan after", read - seek);
    expect(dos(DOS_SEEK) == FDC_OK && dos(DOS_READ) == FDC_OK, "job results",
           dos(DOS_SEEK) << 8 | dos(DOS_READ));
    expect(dos(DOS_ID) == 'Z' && dos(DOS_ID + 1) == 'X', "disk ID from the seek", 0);
    expect(bytes_t(drv->cpu_data->ram + FDC_RAM_BUFFERS,
                   drv->cpu_data->ram + FDC_RAM_BUFFERS + 256) == dir_sector(c),
           "the directory sector at $1100", 0);
    c64machine_exit(failure.empty(), failure.empty() ? "timeline" : failure);
}

/* The cartridge's blank ROM and the model's image in the folder. */
void make_files(const RomCase &c, const TestTempDir &dir)
{
    spit(dir.file("ieee488.bin"), bytes_t(0x1000, 0x00));
    bytes_t image(c.image_size, 0);
    bytes_t sector = dir_sector(c);
    std::copy(sector.begin(), sector.end(), image.begin() + (long)c.dir_offset);
    spit(dir.file(c.image), image);
}

class FdcRom : public FreeRomsTest, public ::testing::WithParamInterface<RomCase>
{
  protected:
    TestTempDir dir;

    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.ok());
        make_files(GetParam(), dir);
    }
};

TEST_P(FdcRom, TheDosMeetsTheControllerOnItsTimelineAndReadsTheDirectory)
{
    EXPECT_EXIT(child_timeline(GetParam(), dir), ::testing::ExitedWithCode(0),
                "child ok: timeline");
}

INSTANTIATE_TEST_SUITE_P(Models, FdcRom, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<RomCase> &info) {
                             return std::string("Model") + info.param.name;
                         });

/* ------------------------------------------------------------------------ */
/* Snapshot */

[[noreturn]] void child_snapshot(const RomCase &c, const TestTempDir &dir)
{
    start(c, dir);
    until_stage(4);
    for (int i = 0; i < 1234; i++)
        drivecpu_execute(drv, ++main_clk);
    int state = fdc[0].state;
    cycle_count_t offset = alarm_clk(fdc[0].alarm) - *drv->clock;
    std::string name = dir.file("snap.zsn");
    if (c64_write_snapshot(name.c_str(), 0, 0, 0) < 0)
        c64machine_exit(false, "the snapshot was not written");
    std::string file = TestTempDir::read(name);
    if (file.find("FDC0") == std::string::npos)
        c64machine_exit(false, "no FDC0 in the snapshot");

    /* On past the next scan, then back. */
    for (int i = 0; i < 40000; i++)
        drivecpu_execute(drv, ++main_clk);
    if (c64_read_snapshot(name.c_str(), 0) < 0)
        c64machine_exit(false, "the snapshot was not read");
    cycle_count_t now = alarm_clk(fdc[0].alarm) - *drv->clock;
    if (fdc[0].state != state || now != offset) {
        snprintf(text, sizeof text, "state %d, due in %llu for %d, %llu", fdc[0].state,
                 (unsigned long long)now, state, (unsigned long long)offset);
        c64machine_exit(false, text);
    }
    c64machine_exit(true, "round trip");
}

class FdcRomSnapshot : public FreeRomsTest
{
};

TEST_F(FdcRomSnapshot, TheModuleRoundTripsInAMachineSnapshot)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    make_files(cases[0], dir);
    EXPECT_EXIT(child_snapshot(cases[0], dir), ::testing::ExitedWithCode(0),
                "child ok: round trip");
}

} // namespace
