/* iecchips_test.cpp - the serial-bus drives' chips and maps, by register
 * accesses at given clocks on their real maps: the 1541 VIA1 (device
 * number, the 1570/1571 control port with its side and clock switches,
 * port A without the cable, the "1541VIA1D%d" module under its three
 * names), the 1571 and 1581 CIAs, and the memory maps of the 1541, 1571
 * and 1581 with the 1541's RAM expansions, read through the drive's
 * monitor interface. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drive/driveimage.h"
#include "drive/iecdrive_fixture.h"
#include "drive/iecdrivemem.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "machine/ciacore.h"
#include "machine/viacore.h"
#include "monitor/mon.h"
#include "storage/diskimage_fixture.h"
#include "storage/gcr.h"
#include "support/tempdir.h"

extern const unsigned char a65_drvram8000[];
extern const size_t a65_drvram8000_size;

namespace
{

class IecChips : public IecDriveTest
{
};

/* ------------------------------------------------------------------------ */
/* 1541 VIA1 */

TEST_F(IecChips, Drive2DrivesUnit10AndReadsDeviceNumber2)
{
    drive_context_t *drv = drive(2, DRIVE_TYPE_1541);
    poke(drv, 0x1802, 0x1A);
    poke(drv, 0x1800, 0x0A); /* DATA OUT and CLK OUT */
    EXPECT_EQ(iecbus.drv_bus[10], 0x00);
    EXPECT_EQ(iecbus.drv_bus[8], 0xFF);
    EXPECT_EQ(iecbus.drv_bus[9], 0xFF);
    EXPECT_EQ(iecbus.cpu_port & 0xC0, 0x00);
    EXPECT_EQ((peek(drv, 0x1800) >> 5) & 3, 2);
    EXPECT_EQ((peek(drive(1, DRIVE_TYPE_1541), 0x1800) >> 5) & 3, 1);
}

TEST_F(IecChips, TheSamePortBValueTwiceLeavesTheBusAlone)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1541);
    poke(drv, 0x1802, 0x1A);
    poke(drv, 0x1800, 0x02);
    EXPECT_EQ(iecbus.drv_bus[8] & 0x80, 0);
    iecbus.drv_bus[8] = 0xC0; /* what a store would write again */
    poke(drv, 0x1800, 0x02);
    EXPECT_EQ(iecbus.drv_bus[8], 0xC0);
}

/* The 1570/1571 port A: side, clock and the sensors. */
TEST_F(IecChips, A1571SwitchesSideAndClockThroughPortA)
{
    DriveStartedGuard started;
    drive_context_t *drv = drive(0, DRIVE_TYPE_1571);
    drive_t *d = drv->drive;
    if (d->gcr == nullptr)
        d->gcr = gcr_create_image();
    drive_image_init_track_size(d);
    d->image = nullptr;
    d->track_size = 0;
    drive_set_half_track(36, d);

    poke(drv, 0x1803, 0x26); /* PA1, PA2 and PA5 outputs */
    poke(drv, 0x1801, 0x04);
    EXPECT_EQ(d->side, 1);
    EXPECT_EQ(d->half_track, 106);

    /* Reading the disk mechanism on side 1 with the motor on works and
       gives no byte. */
    d->spin_condition = 0x06;
    d->byte_ready_line = 0;
    d->byte_ready_pending = 0;
    for (int i = 0; i < 8; i++) {
        peek(drv, 0x1C00);
        peek(drv, 0x1C01);
        drivebus_run(drv, 100);
    }
    EXPECT_EQ(d->byte_ready_pending, 0);
    EXPECT_EQ(peek(drv, 0x1801) & 0x80, 0x80) << "no byte ready on PA7";
    d->spin_condition = 0;

    poke(drv, 0x1801, 0x00);
    EXPECT_EQ(d->side, 0);
    EXPECT_EQ(d->half_track, 36);

    /* PA5: 2 MHz, twice the drive cycles per main cycle. */
    drivebus_run(drv, 10);
    poke(drv, 0x1801, 0x20);
    EXPECT_EQ(d->cpu_speed, 2);
    EXPECT_EQ(drv->cpu_data->cycles_table[4096], (4096u * drive_sync_factor * 2) >> 16);
    cycle_count_t before = *drv->clock - drv->cpu->overshoot;
    DWORD fraction = drv->cpu->fraction;
    drivebus_run(drv, 1000);
    EXPECT_EQ(*drv->clock - drv->cpu->overshoot - before,
              (1000u * drive_sync_factor * 2 + fraction) >> 16);
    poke(drv, 0x1801, 0x00);
    EXPECT_EQ(d->cpu_speed, 1);

    /* PA0 the track-0 sensor, low on track 1. */
    poke(drv, 0x1803, 0x00);
    EXPECT_EQ(peek(drv, 0x1801) & 0x01, 0x01);
    drive_set_half_track(2, d);
    EXPECT_EQ(peek(drv, 0x1801) & 0x01, 0x00);
}

TEST_F(IecChips, A1541WithoutTheCableReadsItsOwnPortA)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1541);
    EXPECT_EQ(peek(drv, 0x1801), 0xFF);
    EXPECT_EQ(peek(drv, 0x180F), 0xFF);
    poke(drv, 0x1803, 0xF0);
    poke(drv, 0x1801, 0x12);
    EXPECT_EQ(peek(drv, 0x1801), 0x1F);
}

/* Register 15 reaches the cable without a handshake, register 1 with one
   only under the pulse output. */
TEST_F(IecChips, OnlyRegister1UnderThePulseOutputHandshakes)
{
    static std::vector<int> handshakes;
    handshakes.clear();
    drive_context_t *drv = drive(0, DRIVE_TYPE_1541);
    drv->drive->parallel_cable = 1;
    void (*saved)(BYTE, int) = drv->func->cable_write;
    drv->func->cable_write = [](BYTE data, int handshake) { handshakes.push_back(handshake); };
    poke(drv, 0x180C, 0x0A); /* CA2 pulse output */
    poke(drv, 0x1803, 0xFF);
    poke(drv, 0x1801, 0x55);
    poke(drv, 0x180F, 0x56);
    poke(drv, 0x180C, 0x0C); /* CA2 low output */
    poke(drv, 0x1801, 0x57);
    drv->func->cable_write = saved;
    EXPECT_EQ(handshakes, (std::vector<int>{0, 1, 0, 0}));
}

/* ------------------------------------------------------------------------ */
/* The VIA1 module */

class IecChipsSnapshot : public IecChips
{
  protected:
    TestTempDir dir;

    std::string write_module(drive_context_t *drv, const char *as)
    {
        via_context_t *via = drv->via1_1541;
        char *own = via->module_name;
        via->module_name = lib_strdup(as);
        std::string name = dir.file("via.zsf");
        snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(viacore_snapshot_write_module(via, s), 0);
        EXPECT_EQ(snapshot_close(s), 0);
        lib_free(via->module_name);
        via->module_name = own;
        return name;
    }

    int read_module(drive_context_t *drv, const std::string &name)
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(name.c_str(), &major, &minor, "C64");
        EXPECT_NE(s, nullptr);
        int rc = iecdrive_snapshot_read(drv, s);
        snapshot_close(s);
        return rc;
    }
};

TEST_F(IecChipsSnapshot, TheModuleBringsBackTheRegistersAndTheBusUnderEachName)
{
    for (const char *as : {"1541VIA1D0", "VIA1D0", "VIA1D1541"}) {
        SetUp();
        drive_context_t *drv = drive(0, DRIVE_TYPE_1541);
        via_context_t *via = drv->via1_1541;
        EXPECT_STREQ(via->module_name, "1541VIA1D0");
        const BYTE regs[][2] = {{0x2, 0x1A}, {0x0, 0x0A}, {0x3, 0xF0}, {0x1, 0x5A},
                                {0x6, 0x34}, {0x7, 0x12}, {0xB, 0x40}, {0xC, 0x01},
                                {0xE, 0x82}, {0xA, 0x77}};
        for (const auto &r : regs)
            poke(drv, (WORD)(0x1800 + r[0]), r[1]);
        BYTE bus = iecbus.drv_bus[8], data = iecbus.drv_data[8];
        std::string name = write_module(drv, as);

        viacore_reset(via);
        iecdrive_port_default(drv);
        ASSERT_EQ(read_module(drv, name), 0) << as;
        EXPECT_EQ(via->regs[VIA_DDRB], 0x1A) << as;
        EXPECT_EQ(via->regs[VIA_PRB], 0x0A) << as;
        EXPECT_EQ(via->regs[VIA_DDRA], 0xF0) << as;
        EXPECT_EQ(via->regs[VIA_PRA], 0x5A) << as;
        EXPECT_EQ(via->t1_latch, 0x1234) << as;
        EXPECT_EQ(via->regs[VIA_ACR], 0x40) << as;
        EXPECT_EQ(via->regs[VIA_PCR], 0x01) << as;
        EXPECT_EQ(via->ier, 0x02) << as;
        EXPECT_EQ(via->regs[VIA_SR], 0x77) << as;
        EXPECT_EQ(iecbus.drv_bus[8], bus) << as;
        EXPECT_EQ(iecbus.drv_data[8], data) << as;
        EXPECT_EQ(iecbus.cpu_port & 0xC0, 0x00) << as << ": the restored lines count";
    }
}

/* ------------------------------------------------------------------------ */
/* 1571 and 1581 CIAs */

TEST_F(IecChips, The1571CiaReadsItsOutputsWithInputsHigh)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1571);
    EXPECT_STREQ(drv->cia_1571->name, "CIA1571D0");
    EXPECT_EQ(drv->cia_1571->tod_period, 100000);
    poke(drv, 0x4002, 0x0F);
    poke(drv, 0x4000, 0x05);
    poke(drv, 0x4003, 0xF0);
    poke(drv, 0x4001, 0x30);
    EXPECT_EQ(peek(drv, 0x4000), 0xF5);
    EXPECT_EQ(peek(drv, 0x4001), 0x3F);
}

TEST_F(IecChips, A1581OnUnit9)
{
    drive_context_t *drv = drive(1, DRIVE_TYPE_1581);
    drive_t *d = drv->drive;
    cia_context_t *cia = drv->cia_1581;
    EXPECT_STREQ(cia->name, "CIA1581D1");
    EXPECT_EQ(d->led, 1) << "the reset turns the LED on";

    BYTE pa = peek(drv, 0x4000);
    EXPECT_EQ((pa >> 3) & 3, 1) << "device number";
    EXPECT_EQ(pa & 0x80, 0) << "no D81: the disk has changed";

    poke(drv, 0x4003, 0x1A);
    poke(drv, 0x4001, 0x0A);
    EXPECT_EQ(iecbus.drv_bus[9], 0x00);
    EXPECT_EQ(iecbus.drv_bus[8], 0xFF);

    EXPECT_EQ(peek(drv, 0x4001) & 0x40, 0x40) << "writable";
    d->read_only = 1;
    EXPECT_EQ(peek(drv, 0x4001) & 0x40, 0x00) << "write protected";

    poke(drv, 0x4002, 0x41); /* side and LED outputs */
    poke(drv, 0x4000, 0x40);
    EXPECT_EQ(d->led, 1);
    poke(drv, 0x4000, 0x41); /* side 1, LED unchanged */
    EXPECT_EQ(d->led, 1);
    poke(drv, 0x4000, 0x01);
    EXPECT_EQ(d->led, 0);
    ciacore_reset(cia);
    EXPECT_EQ(d->led, 1);
}

/* A restored 1581 drives the lines it drove when it was saved. */
TEST_F(IecChipsSnapshot, A1581CiaModuleBringsBackTheBus)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1581);
    poke(drv, 0x4003, 0x1A);
    poke(drv, 0x4001, 0x08); /* CLK OUT */
    BYTE bus = iecbus.drv_bus[8];
    std::string name = dir.file("cia.zsf");
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(iecdrive_snapshot_write(drv, s), 0);
    EXPECT_EQ(snapshot_close(s), 0);
    iecdrive_port_default(drv);
    ASSERT_EQ(read_module(drv, name), 0);
    EXPECT_EQ(iecbus.drv_bus[8], bus);
    EXPECT_EQ(bus & 0x40, 0);
}

/* ------------------------------------------------------------------------ */
/* Memory maps */

class IecMaps : public IecDriveTest
{
  protected:
    mon_interface_t *mi = nullptr;

    drive_context_t *mapped(unsigned int number, int type)
    {
        drive_context_t *drv = drive(number, type);
        mi = drivecpu_monitor_interface_get(number);
        return drv;
    }
    BYTE read(WORD addr) { return mi->mem_bank_read(0, addr, mi->context); }
    void write(WORD addr, BYTE value) { mi->mem_bank_write(0, addr, value, mi->context); }
};

TEST_F(IecMaps, The1541MirrorsRamAndChipsInEach8KBlock)
{
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1541);
    drv->drive->rom[0x0000] = 0x80;
    drv->drive->rom[0x4000] = 0xC0;
    write(0x0005, 0x5A);
    write(0x0105, 0xA5);
    for (WORD base : {0x2000, 0x4000, 0x6000}) {
        EXPECT_EQ(read((WORD)(base + 0x0005)), 0x5A) << base;
        EXPECT_EQ(read((WORD)(base + 0x0105)), 0xA5) << base;
    }
    EXPECT_EQ(read(0x0805), 0x08) << "the RAM is 2 KB";
    write(0x1805, 0x12);
    EXPECT_EQ(drv->via1_1541->regs[VIA_T1LH], 0x12);
    write(0x7803, 0x34);
    EXPECT_EQ(drv->via1_1541->regs[VIA_DDRA], 0x34);
    EXPECT_EQ(read(0x3000), 0x30);
    write(0x3000, 0x99);
    EXPECT_EQ(read(0x3000), 0x30);
    EXPECT_EQ(read(0x8000), 0x80);
    EXPECT_EQ(read(0xC000), 0xC0);
    write(0xC000, 0x00);
    EXPECT_EQ(read(0xC000), 0xC0) << "ROM ignores stores";
    EXPECT_EQ(drv->cpu->stack, drv->cpu_data->ram + 0x100);
    EXPECT_EQ(drv->cpu_data->fetch_table[0x20], drv->cpu_data->ram) << "code runs from the mirrors";
}

TEST_F(IecMaps, The1571HasOneMirrorAndItsCiaAt4000)
{
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1571);
    write(0x0005, 0x5A);
    EXPECT_EQ(read(0x0805), 0x5A);
    write(0x4012, 0xFF); /* register 2, DDRA */
    write(0x4010, 0x3C); /* register 0, PRA */
    EXPECT_EQ(drv->cia_1571->regs[CIA_DDRA], 0xFF);
    EXPECT_EQ(read(0x4010), 0x3C);
    EXPECT_EQ(read(0x7FF0), 0x3C) << "the CIA fills $4000-$7FFF";
    EXPECT_EQ(read(0x3000), 0x30);
    EXPECT_EQ(drv->cpu->stack, drv->cpu_data->ram + 0x100);
}

TEST_F(IecMaps, The1581Has8KRamAndNothingAt2000)
{
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1581);
    write(0x1FFF, 0x77);
    EXPECT_EQ(drv->cpu_data->ram[0x1FFF], 0x77);
    EXPECT_EQ(read(0x1FFF), 0x77);
    EXPECT_EQ(read(0x2000), 0x20);
    write(0x4002, 0xFF);
    EXPECT_EQ(drv->cia_1581->regs[CIA_DDRA], 0xFF);
    EXPECT_EQ(read(0x5F02), 0xFF) << "the CIA fills $4000-$5FFF";
    EXPECT_EQ(drv->cpu->stack, drv->cpu_data->ram + 0x100);
}

TEST_F(IecMaps, A1541ExpansionIsFreshRamWithEveryMap)
{
    DriveStartedGuard started;
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1541);
    write(0x0005, 0x5A);
    drv->drive->ram_switches[0] = 1;
    drivemem_init(drv, DRIVE_TYPE_1541);
    for (WORD addr = 0x2000; addr < 0x4000; addr += 0x0111)
        EXPECT_EQ(read(addr), 0x00) << addr;
    write(0x2005, 0x77);
    write(0x3FFF, 0x78);
    EXPECT_EQ(read(0x2005), 0x77);
    EXPECT_EQ(read(0x3FFF), 0x78);
    EXPECT_EQ(read(0x0005), 0x5A) << "the drive's own RAM stays";
    EXPECT_EQ(read(0x4005), 0x5A) << "the next block's mirror stays";

    drv->drive->ram_switches[0] = 0;
    drivemem_init(drv, DRIVE_TYPE_1541);
    EXPECT_EQ(read(0x2005), 0x5A) << "switched off: the mirror again";
    EXPECT_EQ(drv->drive->ram_blocks[0], nullptr);
    drv->drive->ram_switches[0] = 1;
    drivemem_init(drv, DRIVE_TYPE_1541);
    EXPECT_EQ(read(0x2005), 0x00) << "switched on again: zeros";
    write(0x2005, 0x77);
    drivemem_init(drv, DRIVE_TYPE_1541);
    EXPECT_EQ(read(0x2005), 0x00) << "a rebuilt map starts from zeros";
    drv->drive->ram_switches[0] = 0;
    drivemem_init(drv, DRIVE_TYPE_1541);
}

TEST_F(IecMaps, A1571GetsNoExpansion)
{
    DriveStartedGuard started;
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1571);
    drv->drive->ram_switches[0] = 1;
    drivemem_init(drv, DRIVE_TYPE_1571);
    EXPECT_NE(drv->cpu_data->read_table_plain[0x20], iecdrive_ramexp_read);
    EXPECT_EQ(drv->drive->ram_blocks[0], nullptr);
    drv->drive->ram_switches[0] = 0;
}

TEST_F(IecMaps, NoExpansionBeforeTheDrivesStart)
{
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1541);
    write(0x0005, 0x5A);
    drv->drive->ram_switches[0] = 1;
    drivemem_init(drv, DRIVE_TYPE_1541);
    EXPECT_EQ(read(0x2005), 0x5A);
    drv->drive->ram_switches[0] = 0;
}

/* Code in the $8000 expansion runs the RAM's bytes, not the ROM's under
   them. */
TEST_F(IecMaps, CodeRunsFromTheExpansionAt8000)
{
    DriveStartedGuard started;
    drive_context_t *drv = mapped(0, DRIVE_TYPE_1541);
    /* The ROM under it would store $13. */
    const BYTE rom_code[] = {0xA9, 0x13, 0x8D, 0x00, 0x03, 0x4C, 0x05, 0x80};
    memcpy(drv->drive->rom, rom_code, sizeof rom_code);
    drv->drive->ram_switches[3] = 1;
    drivemem_init(drv, DRIVE_TYPE_1541);
    for (size_t i = 0; i < a65_drvram8000_size; i++)
        write((WORD)(0x8000 + i), a65_drvram8000[i]);
    drv->cpu->regs.pc = 0x8000;
    drivecpu_set_bank_base(drv);
    drivebus_run(drv, 20);
    EXPECT_EQ(drv->cpu_data->ram[0x0300], 0x42);
    EXPECT_EQ(drv->cpu_data->fetch_table[0x80], drv->drive->ram_blocks[3]);
    drv->drive->ram_switches[3] = 0;
    drivemem_init(drv, DRIVE_TYPE_1541);
}

} /* namespace */
