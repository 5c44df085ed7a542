/* iecbus_test.cpp - the serial IEC bus between the computer's port A
 * handlers and drives on their real maps: the line rules of the 1541
 * family and the 1581 in every combination, the empty bus, the choice of
 * the handler pair from the presence inputs, which drives each pair runs,
 * the ATN edges and the acknowledge gate, bus-level device bytes and the
 * snapshot restore of the computer's side. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/iecdrive_fixture.h"
#include "machine/ciacore.h"
#include "machine/viacore.h"

namespace
{

class IecBus : public IecDriveTest
{
};

/* ------------------------------------------------------------------------ */
/* Line rules */

/* The drive's port B bits: 1 DATA OUT, 3 CLK OUT, 4 ATN acknowledge. */
BYTE drive_port(bool data, bool clk, bool ack)
{
    return (BYTE)((data ? 0x02 : 0) | (clk ? 0x08 : 0) | (ack ? 0x10 : 0));
}

struct Form {
    const char *name;
    int type;
    WORD port;  /* the drive's serial-bus port register */
    WORD ddr;
    /* DATA pulled by the acknowledge gate */
    bool (*gate)(bool ack, bool atn_pulled);
};

const Form forms[] = {
    /* an XOR of ATN IN and ATNA: pulled while ATNA equals ATN's released level */
    {"C1541", DRIVE_TYPE_1541, 0x1800, 0x1802,
     [](bool ack, bool atn) { return ack == !atn; }},
    /* pulled while ATN is pulled with ATNA set */
    {"C1581", DRIVE_TYPE_1581, 0x4001, 0x4003, [](bool ack, bool atn) { return ack && atn; }},
};

class IecBusLineRules : public IecBus, public ::testing::WithParamInterface<Form>
{
};

/* Every combination of the drive's three outputs and the computer's ATN,
   with the drive writing before and after the computer: the lines the
   computer and the drive read. */
TEST_P(IecBusLineRules, EveryCombinationGivesTheGatesLevels)
{
    const Form &f = GetParam();
    drive_context_t *drv = drive(0, f.type);
    report({8});
    poke(drv, f.ddr, 0x1A);

    for (int order = 0; order < 2; order++) {
        for (int bits = 0; bits < 16; bits++) {
            bool data = bits & 1, clk_out = bits & 2, ack = bits & 4, atn = bits & 8;
            if (order == 0) {
                poke(drv, f.port, drive_port(data, clk_out, ack));
                cpu_write(iec_cpu_out(atn, false, false), 10);
            } else {
                cpu_write(iec_cpu_out(atn, false, false), 10);
                poke(drv, f.port, drive_port(data, clk_out, ack));
            }
            bool data_low = data || f.gate(ack, atn);
            std::string what = std::string(order ? "drive last" : "computer last") + " DATA OUT "
                               + std::to_string(data) + " CLK OUT " + std::to_string(clk_out)
                               + " ATNA " + std::to_string(ack) + " ATN " + std::to_string(atn);
            BYTE in = cpu_read();
            EXPECT_EQ(in & 0x80, data_low ? 0 : 0x80) << what;
            EXPECT_EQ(in & 0x40, clk_out ? 0 : 0x40) << what;
            /* The drive reads 1 on a pulled line. */
            BYTE port = peek(drv, f.port);
            EXPECT_EQ(port & 0x01, data_low ? 1 : 0) << what;
            EXPECT_EQ(port & 0x04, clk_out ? 4 : 0) << what;
            EXPECT_EQ(port & 0x80, atn ? 0x80 : 0) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, IecBusLineRules, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<Form> &info) {
                             return std::string(info.param.name);
                         });

/* ------------------------------------------------------------------------ */
/* Nobody on the bus */

TEST_F(IecBus, WithNobodyTheComputerHearsItsOwnClkAndData)
{
    EXPECT_EQ(iecbus_cpu_write_handler, iecbus_cpu_write_empty);
    EXPECT_EQ(iecbus_cpu_read_handler, iecbus_cpu_read_empty);
    cpu_write(iec_cpu_out(true, true, true));
    EXPECT_EQ(cpu_read() & 0xC0, 0);
    cpu_write(iec_cpu_out(false, true, false));
    EXPECT_EQ(cpu_read() & 0xC0, 0x80);
    cpu_write(iec_cpu_out(true, false, false));
    EXPECT_EQ(cpu_read() & 0xC0, 0xC0);
}

TEST_F(IecBus, ADevicesByteReachesEverybodyUpToUnit15)
{
    EXPECT_EQ(iecbus_unit_write(16, 0x00), 0);
    EXPECT_EQ(iecbus.cpu_port, 0xFF) << "unit 16 stored nothing";
    EXPECT_EQ(iecbus_unit_write(9, 0x40), 1); /* DATA pulled */
    EXPECT_EQ(iecbus.cpu_port & 0xC0, 0x40);
    EXPECT_EQ(iecbus_drive_port(), 0x84);
    EXPECT_EQ(iecbus_unit_write(12, 0x00), 1); /* units 12-15 are not on the lines */
    EXPECT_EQ(iecbus.cpu_port & 0xC0, 0x40);
    EXPECT_EQ(iecbus_unit_write(9, 0xC0), 1);
    EXPECT_EQ(iecbus_drive_port(), 0x85);

    iecbus_update_ports_hook = nullptr;
    EXPECT_EQ(iecbus_unit_write(4, 0x00), 0) << "stored, but nobody recomputes";
    EXPECT_EQ(iecbus.drv_bus[4], 0x00);
}

/* ------------------------------------------------------------------------ */
/* Choosing the handlers */

struct Presence {
    const char *name;
    std::vector<unsigned int> drives;  /* units with a drive type */
    std::vector<unsigned int> devices; /* units with a bus-level device */
    bool truedrive, virtual_devices;
    void (*write)(BYTE, cycle_count_t);
    BYTE (*read)(cycle_count_t);
};

class IecBusSelection : public IecBus, public ::testing::WithParamInterface<Presence>
{
};

TEST_P(IecBusSelection, PicksThePair)
{
    const Presence &p = GetParam();
    iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, p.truedrive);
    iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, p.virtual_devices);
    for (unsigned int unit : p.drives)
        iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, 1);
    for (unsigned int unit : p.devices)
        iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, 1);
    iecbus_status_set(7, 8, 1); /* no such input: nothing changes */
    EXPECT_EQ(iecbus_cpu_write_handler, p.write);
    EXPECT_EQ(iecbus_cpu_read_handler, p.read);
}

#define EMPTY iecbus_cpu_write_empty, iecbus_cpu_read_empty
#define UNIT8 iecbus_cpu_write_unit8, iecbus_cpu_read_unit8
#define UNIT9 iecbus_cpu_write_unit9, iecbus_cpu_read_unit9
#define ALL iecbus_cpu_write_all, iecbus_cpu_read_all

INSTANTIATE_TEST_SUITE_P(
    Cases, IecBusSelection,
    ::testing::Values(Presence{"Nobody", {}, {}, false, false, EMPTY},
                      Presence{"VirtualDevicesAlone", {}, {}, false, true, EMPTY},
                      Presence{"ADriveTypeWithoutEmulation", {8}, {}, false, true, EMPTY},
                      Presence{"EmulationWithoutADrive", {}, {}, true, true, EMPTY},
                      Presence{"Unit8", {8}, {}, true, false, UNIT8},
                      Presence{"Unit8WithVirtualDevices", {8}, {}, true, true, UNIT8},
                      Presence{"Unit9", {9}, {}, true, true, UNIT9},
                      Presence{"Units8And9", {8, 9}, {}, true, false, ALL},
                      Presence{"Unit10", {10}, {}, true, false, ALL},
                      Presence{"Unit11", {11}, {}, true, false, ALL},
                      Presence{"ADeviceOnTheDrivesUnit", {8}, {8}, true, false, ALL},
                      Presence{"ADeviceWithoutEmulation", {}, {8}, false, false, ALL},
                      Presence{"ThePrintersUnit4", {8}, {4}, true, false, ALL},
                      Presence{"Unit7", {}, {7}, false, false, ALL},
                      Presence{"UnitsBelow4DoNotCount", {8}, {3}, true, false, UNIT8},
                      Presence{"UnitsAbove11DoNotCount", {12}, {15}, true, false, EMPTY}),
    [](const ::testing::TestParamInfo<Presence> &info) { return std::string(info.param.name); });

/* ------------------------------------------------------------------------ */
/* Which drives run */

/* A lone 1541 on unit 8: its writes run drive 8 alone, reads every enabled
   drive, here also drive 9, enabled but not reported to the bus. */
TEST_F(IecBus, TheUnit8PairWritesToDrive8AloneAndReadsFromAll)
{
    drive_context_t *d8 = drive(0, DRIVE_TYPE_1541);
    drive_context_t *d9 = drive(1, DRIVE_TYPE_1541);
    report({8});
    ASSERT_EQ(iecbus_cpu_write_handler, iecbus_cpu_write_unit8);

    cpu_write(iec_cpu_out(false, true, false), 1000);
    EXPECT_GE(*d8->clock, 1014u);
    EXPECT_EQ(d8->cpu->synced_main_clock, clk);
    EXPECT_EQ(*d9->clock, 0u) << "drive 9 ran on a write to unit 8";

    cpu_read(1000);
    EXPECT_EQ(d8->cpu->synced_main_clock, clk);
    EXPECT_EQ(d9->cpu->synced_main_clock, clk);
    EXPECT_GE(*d9->clock, 2029u);
}

TEST_F(IecBus, TheUnit9PairWritesToDrive9Alone)
{
    drive_context_t *d8 = drive(0, DRIVE_TYPE_1541);
    drive_context_t *d9 = drive(1, DRIVE_TYPE_1581);
    report({9});
    ASSERT_EQ(iecbus_cpu_write_handler, iecbus_cpu_write_unit9);
    cpu_write(iec_cpu_out(true, false, false), 500);
    EXPECT_EQ(d9->cpu->synced_main_clock, clk);
    EXPECT_EQ(*d8->clock, 0u);
    EXPECT_NE(iecbus.drv_bus[9] & 0x80, 0) << "acknowledge 0: the 1581 leaves DATA alone";
}

TEST_F(IecBus, TheGeneralPairRunsEveryDriveAndGivesEachItsEdgeAndLines)
{
    drive_context_t *d8 = drive(0, DRIVE_TYPE_1541);
    drive_context_t *d9 = drive(1, DRIVE_TYPE_1541);
    report({8, 9});
    ASSERT_EQ(iecbus_cpu_write_handler, iecbus_cpu_write_all);
    poke(d8, 0x180C, 0x01); /* CA1 on the rising edge */
    poke(d9, 0x180C, 0x01);
    poke(d9, 0x1802, 0x1A); /* unit 9's acknowledge 0 */
    cpu_write(iec_cpu_out(true, false, false), 100);
    EXPECT_EQ(d8->cpu->synced_main_clock, clk);
    EXPECT_EQ(d9->cpu->synced_main_clock, clk);
    EXPECT_TRUE(d8->via1_1541->ifr & VIA_IM_CA1);
    EXPECT_TRUE(d9->via1_1541->ifr & VIA_IM_CA1);
    EXPECT_EQ(iecbus.drv_bus[9] & 0x80, 0) << "unit 9's gate answered the new ATN";
    EXPECT_EQ(cpu_read(10) & 0x80, 0);
}

/* ------------------------------------------------------------------------ */
/* ATN edges and the acknowledge gate */

TEST_F(IecBus, EachRealAtnChangeIsOneEdgeOnCa1)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1541);
    report({8});
    via_context_t *via = drv->via1_1541;
    struct Step {
        BYTE pcr;  /* CA1's active edge: 1 rising, 0 falling */
        bool atn;  /* pulled */
        bool edge; /* CA1 flag afterwards */
    };
    const Step steps[] = {{0x01, true, true},   {0x01, true, false}, {0x01, false, false},
                          {0x00, false, false}, {0x00, true, false}, {0x00, false, true},
                          {0x00, false, false}};
    for (const Step &s : steps) {
        poke(drv, 0x180C, s.pcr);
        poke(drv, 0x180D, 0x7F);
        cpu_write(iec_cpu_out(s.atn, false, false), 20);
        EXPECT_EQ((via->ifr & VIA_IM_CA1) != 0, s.edge) << "PCR " << (int)s.pcr << " ATN " << s.atn;
    }
}

TEST_F(IecBus, The1581GetsFlagOnAPullOnly)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1581);
    report({8});
    cia_context_t *cia = drv->cia_1581;
    cpu_write(iec_cpu_out(true, false, false), 20);
    EXPECT_TRUE(cia->icr_flags & CIA_IM_FLAG);
    peek(drv, 0x400D);
    cpu_write(iec_cpu_out(true, true, false), 20);
    EXPECT_FALSE(cia->icr_flags & CIA_IM_FLAG) << "no change of ATN";
    cpu_write(iec_cpu_out(false, false, false), 20);
    EXPECT_FALSE(cia->icr_flags & CIA_IM_FLAG) << "a release";
}

/* The write itself works the drive's gate out again: DATA is low for the
   computer and the drive before the drive runs another instruction. */
TEST_F(IecBus, TheGateAnswersAtnBeforeTheDriveRunsAgain)
{
    for (const Form &f : forms) {
        SetUp();
        drive_context_t *drv = drive(0, f.type);
        report({8});
        bool ack = f.type == DRIVE_TYPE_1581;
        poke(drv, f.ddr, 0x1A);
        poke(drv, f.port, drive_port(false, false, ack));
        cpu_write(iec_cpu_out(false, false, false), 100);
        EXPECT_EQ(cpu_read() & 0x80, 0x80) << f.name;
        cycle_count_t before = *drv->clock;
        cpu_write(iec_cpu_out(true, false, false));
        EXPECT_EQ(*drv->clock, before) << f.name << ": the drive ran";
        EXPECT_EQ(iecbus.cpu_port & 0x80, 0) << f.name;
        EXPECT_EQ(peek(drv, f.port) & 0x01, 1) << f.name << ": DATA IN";
    }
}

/* ------------------------------------------------------------------------ */
/* Snapshot restore of the computer's side */

TEST_F(IecBus, AnUndumpSetsTheOutputsAndAtnWithoutTellingAnybody)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_1541);
    report({8});
    poke(drv, 0x180C, 0x01);
    BYTE before_port = iecbus.cpu_port;
    iecbus_cpu_undump(iec_cpu_out(true, true, false));
    EXPECT_EQ(iecbus.cpu_bus, 0x80);
    EXPECT_EQ(iecbus.cpu_port, before_port) << "the machine recomputes the ports itself";
    EXPECT_EQ(*drv->clock, 0u);
    EXPECT_FALSE(drv->via1_1541->ifr & VIA_IM_CA1);
    cpu_write(iec_cpu_out(true, false, false), 10);
    EXPECT_FALSE(drv->via1_1541->ifr & VIA_IM_CA1) << "ATN was already pulled";

    /* With nobody on the bus the read-back follows the restored outputs. */
    SetUp();
    iecbus_cpu_undump(iec_cpu_out(false, true, true));
    EXPECT_EQ(cpu_read() & 0xC0, 0);
}

} /* namespace */
