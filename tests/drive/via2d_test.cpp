/* via2d_test.cpp - VIA2 of the GCR drives, its registers written and read
 * at given drive clocks: the stepper phases and the motor, the LED, the
 * speed zone, byte-ready enable and read/write from PCR, byte ready
 * dropped by port accesses only, the ports' inputs, the interrupt line,
 * and the "VIA2D%d" module through the undump hooks. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/gcr_fixture.h"
#include "drive/module_fixture.h"
#include "framework/interrupt.h"
#include "framework/snapshot.h"

namespace
{

/* ------------------------------------------------------------------------ */
/* Port B: the mechanism */

struct StepCase {
    const char *name;
    BYTE motor;                /* 0x04 on, 0 off */
    std::vector<BYTE> phases;  /* written in turn, from phase 0 */
    int half_track;            /* where the head ends, from 36 */
};

class Via2Step : public GcrDrive, public ::testing::WithParamInterface<StepCase>
{
};

// The phase is PRB bits 0 and 1. A write moves the head one half track when the new phase is next
// to the old one modulo 4: 0 to 1 goes up, 0 to 3 goes down. A difference of 2 has no direction,
// so the head stays.
TEST_P(Via2Step, TheHeadFollowsOnePhaseStepsWithTheMotorOn)
{
    const StepCase &c = GetParam();
    // $6F makes bits 0 to 3, 5 and 6 outputs; bits 4 and 7 stay inputs, for write protect and
    // sync.
    store(2000, VIA_DDRB, 0x6F);
    store(2000, VIA_PRB, c.motor);
    ASSERT_EQ(drive->half_track, 36);
    cycle_count_t t = 2000;
    // A write replaces the whole port, so the motor bit goes along with each phase. For 1, 0, 1, 2
    // the head passes 37, 36, 37 and ends on 38.
    for (BYTE phase : c.phases)
        store(t += 100, VIA_PRB, (BYTE)(c.motor | phase));
    EXPECT_EQ(drive->half_track, c.half_track);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Via2Step,
    ::testing::Values(StepCase{"InwardsRoundThePhases", 0x04, {1, 2, 3, 0}, 40},
                      StepCase{"OutwardsRoundThePhases", 0x04, {3, 2, 1, 0}, 32},
                      StepCase{"NothingWithTheMotorOff", 0x00, {1, 2, 3, 0}, 36},
                      StepCase{"NothingOnAJumpByTwoPhases", 0x04, {2}, 36},
                      StepCase{"BackAndForth", 0x04, {1, 0, 1, 2}, 38}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

TEST_F(GcrDrive, PortBSetsMotorZoneAndLed)
{
    store(2000, VIA_DDRB, 0x6F);
    store(2000, VIA_PRB, 0x00);
    EXPECT_EQ(drive->spin_condition & 0x04, 0);
    EXPECT_EQ(drive->led, 0);
    EXPECT_EQ(rotation[0].speed_table, rotation[0].tables[0]);

    // The zone is in bits 5 and 6: $60 >> 5 is 3, so table 3 must be in use, and the later $20
    // gives zone 1. Bit 3 is the LED, bit 2 the motor.
    store(2010, VIA_PRB, 0x04 | 0x08 | 0x60);
    EXPECT_EQ(drive->spin_condition & 0x04, 0x04);
    EXPECT_EQ(drive->led, 1);
    EXPECT_EQ(rotation[0].speed_table, rotation[0].tables[3]);
    store(2020, VIA_PRB, 0x04 | 0x20);
    EXPECT_EQ(drive->led, 0);
    EXPECT_EQ(rotation[0].zone, 1u);
    EXPECT_EQ(rotation[0].speed_table, rotation[0].tables[1]);
}

struct UiLed {
    int number, on;
};
// Global because the user interface hooks are plain functions without a context argument; a test
// has to clear it before use.
std::vector<UiLed> shown_leds;

void record_led(int number, int on)
{
    shown_leds.push_back({number, on});
}
void ignore_track(int number, int base, double half_track) {}
void ignore_enabled(int mask, const int *colours) {}

TEST_F(GcrDrive, TheLedReachesTheUserInterfaceAndAResetLightsIt)
{
    // drive_ui is global, so the saved hooks must go back. That happens before the ASSERT below,
    // which leaves the function at once when it fails.
    drive_ui_t saved = drive_ui;
    drive_ui = {ignore_enabled, record_led, ignore_track};
    drive->enabled = 1;
    drive->idle_method = DRIVE_IDLE_NO_IDLE;
    // -1 is neither on nor off, so the first update counts as a change and is reported although
    // the LED is off.
    drive->shown_led = -1;
    shown_leds.clear();

    store(2000, VIA_DDRB, 0x6F);
    store(2000, VIA_PRB, 0x00);
    drive_update_ui_status();
    store(2100, VIA_PRB, 0x08);
    drive_update_ui_status();
    store(2200, VIA_PRB, 0x00);
    drive_update_ui_status();
    via2d_reset(drv); /* tells the user interface itself */

    drive->enabled = 0;
    drive_ui = saved;
    ASSERT_EQ(shown_leds.size(), 4u);
    for (size_t i = 0; i < shown_leds.size(); i++) {
        EXPECT_EQ(shown_leds[i].number, 0);
        EXPECT_EQ(shown_leds[i].on, (int)(i & 1)) << i;
    }
    EXPECT_EQ(drive->led, 1);
}

TEST_F(GcrDrive, PortBReadsSyncAndWriteProtect)
{
    // $55 alternates its bits and holds no run of ones that could be a sync, while $FF is nothing
    // but ones. Both inputs are active low: bit 7 is 0 on a sync, bit 4 on a protected disk.
    spin(2000);
    memset(track(), 0x55, GCR_MAX_TRACK_BYTES);
    drive->gcr_loaded = 1;
    EXPECT_EQ(read(2100, VIA_PRB) & 0x90, 0x90) << "no sync, writable";
    drive->read_only = 1;
    EXPECT_EQ(read(2200, VIA_PRB) & 0x90, 0x80) << "protected";
    memset(track(), 0xFF, GCR_MAX_TRACK_BYTES);
    EXPECT_EQ(read(2300, VIA_PRB) & 0x90, 0x00) << "sync";
    EXPECT_EQ(read(2300, VIA_PRB) & 0x6F, 0x04) << "the outputs read back";
}

/* ------------------------------------------------------------------------ */
/* Port A: the GCR byte */

TEST_F(GcrDrive, PortAReadsTheHeadsByteAndWritesTheWriteValue)
{
    spin(2000);
    BYTE *row = track();
    for (unsigned int i = 0; i < drive->track_size; i++)
        row[i] = (BYTE)(i + 0x40);
    // At 32 cycles a byte from 2000 on, clock 2096 is at index 3, which holds $43. Neighbouring
    // bytes differ, so a wrong position shows as a wrong value.
    EXPECT_EQ(read(2000 + 32 * 3, VIA_PRA), 0x43);
    store(2100, VIA_DDRA, 0xFF);
    store(2100, VIA_PRA, 0x9C);
    EXPECT_EQ(drive->write_value, 0x9C);
    // The high nibble now comes from the output register, still $9C, and the low one from the
    // head: $45 at index 5 gives $95, $46 at index 6 gives $96.
    store(2100, VIA_DDRA, 0xF0);
    EXPECT_EQ(read(2000 + 32 * 5, VIA_PRA), (0x45 & 0x0F) | 0x90) << "outputs where DDRA is 1";
    EXPECT_EQ(read(2000 + 32 * 6, VIA_PRA_NHS), (0x46 & 0x0F) | 0x90);
}

struct AccessCase {
    const char *name;
    char kind; /* 'R' read, 'W' write */
    int reg;
    int clears; /* the access drops the byte-ready level */
};

class Via2ByteReady : public GcrDrive, public ::testing::WithParamInterface<AccessCase>
{
};

// The level is raised by hand first, so a 0 afterwards is the work of the one access under test.
TEST_P(Via2ByteReady, OnlyPortAccessesDropTheLevel)
{
    const AccessCase &c = GetParam();
    drive->byte_ready_line = 1;
    if (c.kind == 'R')
        read(2000, c.reg);
    else
        store(2000, c.reg, c.reg == VIA_PCR ? 0xEE : 0x00);
    EXPECT_EQ(drive->byte_ready_line, c.clears ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Via2ByteReady,
    ::testing::Values(AccessCase{"ReadPortA", 'R', VIA_PRA, 1},
                      AccessCase{"ReadPortAWithoutHandshake", 'R', VIA_PRA_NHS, 1},
                      AccessCase{"ReadPortB", 'R', VIA_PRB, 1},
                      AccessCase{"WritePortA", 'W', VIA_PRA, 1},
                      AccessCase{"WritePortB", 'W', VIA_PRB, 1},
                      AccessCase{"ReadTimer1", 'R', VIA_T1CL, 0},
                      AccessCase{"ReadIfr", 'R', VIA_IFR, 0},
                      AccessCase{"ReadPcr", 'R', VIA_PCR, 0},
                      AccessCase{"WriteAcr", 'W', VIA_ACR, 0},
                      AccessCase{"WritePcr", 'W', VIA_PCR, 0},
                      AccessCase{"WriteTimer2", 'W', VIA_T2CH, 0}),
    [](const ::testing::TestParamInfo<AccessCase> &info) { return std::string(info.param.name); });

/* ------------------------------------------------------------------------ */
/* PCR */

struct PcrCase {
    const char *name;
    BYTE pcr;
    int read_mode;          /* 0x20 read, 0 write */
    int byte_ready_enabled; /* spin_condition bit 1 */
};

class Via2Pcr : public GcrDrive, public ::testing::WithParamInterface<PcrCase>
{
};

// Bits 5 to 7 control CB2 and bits 1 to 3 CA2; in both, 110 is a manual output held low. $CE has
// 110 for CB2, so the drive writes, and 111 for CA2, so byte ready stays on. $0E and $01 make CB2
// no manual output, which counts as high: reading.
TEST_P(Via2Pcr, CA2AndCB2AreOnlyLowAsManualOutputs)
{
    const PcrCase &c = GetParam();
    store(2000, VIA_PCR, c.pcr);
    EXPECT_EQ(drive->read_mode, c.read_mode);
    EXPECT_EQ(drive->spin_condition & 0x02, c.byte_ready_enabled ? 0x02 : 0);
    EXPECT_EQ(read(2001, VIA_PCR), c.pcr) << "the register keeps the value written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Via2Pcr,
    ::testing::Values(PcrCase{"EEReadsWithByteReady", 0xEE, 0x20, 1},
                      PcrCase{"CEWrites", 0xCE, 0x00, 1},
                      PcrCase{"0EReadsWithByteReady", 0x0E, 0x20, 1},
                      PcrCase{"ECHasNoByteReady", 0xEC, 0x20, 0},
                      PcrCase{"CCWritesWithoutByteReady", 0xCC, 0x00, 0},
                      PcrCase{"NoManualOutputsRead", 0x01, 0x20, 1}),
    [](const ::testing::TestParamInfo<PcrCase> &info) { return std::string(info.param.name); });

/* Mode changes are told to the rotation, which finishes the byte in
   progress at its next step; each is seen as its pending finish. */
TEST_F(GcrDrive, OnlyAChangeOfPcrBit5IsAModeChange)
{
    spin(2000); /* PCR $EE */
    // $EE to $CE clears bit 5. finish_byte stays set until the rotation next runs, and last_mode
    // then holds the mode it has taken over: 0 for writing, 1 for reading.
    store(2010, VIA_PCR, 0xCE);
    EXPECT_EQ(rotation[0].finish_byte, 1);
    at(2100);
    rotation_rotate_disk(drive);
    EXPECT_EQ(rotation[0].finish_byte, 0);
    EXPECT_EQ(rotation[0].last_mode, 0);
    store(2110, VIA_PCR, 0xEE);
    EXPECT_EQ(rotation[0].finish_byte, 1) << "the second change";
    at(2200);
    rotation_rotate_disk(drive);
    EXPECT_EQ(rotation[0].last_mode, 1);

    via2d_reset(drv); /* PCR 0 */
    // Bit 5 goes from 0 to 1 here, so this is a change for the rotation although PCR 0, without
    // manual outputs, already means reading.
    store(3000, VIA_PCR, 0xEE);
    EXPECT_EQ(rotation[0].finish_byte, 1);
    at(3100);
    // Uses up the pending finish; without this step the two checks below could not tell a new
    // change from the old one.
    rotation_rotate_disk(drive);
    store(3110, VIA_PCR, 0xEE);
    EXPECT_EQ(rotation[0].finish_byte, 0) << "the same value again changes nothing";
    store(3120, VIA_PCR, 0xEC);
    EXPECT_EQ(rotation[0].finish_byte, 0) << "byte ready off is not a mode change";
}

/* ------------------------------------------------------------------------ */
/* Interrupt */

TEST_F(GcrDrive, ATimerInterruptReachesTheDriveCpu)
{
    interrupt_status_t *cs = drv->cpu->interrupt_status;
    // Bit 7 of IER means that the given bits are set, not cleared. T1CL goes first, because the
    // write to T1CH loads the counter and starts it.
    store(2000, VIA_IER, 0x80 | VIA_IM_T1);
    store(2000, VIA_T1CL, 10);
    store(2000, VIA_T1CH, 0);
    EXPECT_FALSE(cs->global_pending_int & INTFLAG_IRQ);
    EXPECT_NE(read(2020, VIA_IFR) & 0x80, 0);
    EXPECT_TRUE(cs->global_pending_int & INTFLAG_IRQ);
    // Reading the low counter byte clears the timer 1 flag, and with it the interrupt line falls.
    read(2021, VIA_T1CL);
    EXPECT_FALSE(cs->global_pending_int & INTFLAG_IRQ);
    EXPECT_EQ(std::string(cs->int_name[drv->via2->int_source]), "Drive0Via2");
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

class Via2Snapshot : public GcrDrive
{
  protected:
    DriveModuleFile module;

    bytes_t write_module() { return module.write(drv, via2d_snapshot_write_module); }
    int read_module(const bytes_t &file) { return module.read(drv, via2d_snapshot_read_module, file); }
};

TEST_F(Via2Snapshot, TheModuleBringsBackTheMechanismWithoutStepping)
{
    store(2000, VIA_DDRB, 0x6F);
    store(2000, VIA_PRB, 0x04 | 0x08 | 0x40 | 0x01); /* motor, LED, zone 2, phase 1 */
    store(2000, VIA_PCR, 0xCE);
    store(2000, VIA_DDRA, 0xFF);
    store(2000, VIA_PRA, 0x5A);
    bytes_t file = write_module();
    ASSERT_GT(file.size(), (size_t)SNAPSHOT_HEADER_LEN + 16);
    EXPECT_EQ(std::string((const char *)&file[SNAPSHOT_HEADER_LEN]), "VIA2D0");

    // The mechanism gets values that differ from the saved ones, so a value the module fails to
    // restore is noticed. Head position and byte-ready level are the reverse case: reading the
    // module must leave them as set here.
    via2d_reset(drv);
    drive->led = 0;
    drive->spin_condition = 0;
    drive->read_mode = 0x20;
    rotation_speed_zone_set(0, 0);
    drive_set_half_track(50, drive);
    drive->byte_ready_line = 1;

    ASSERT_EQ(read_module(file), 0);
    EXPECT_EQ(drive->led, 1);
    EXPECT_EQ(rotation[0].zone, 2u);
    EXPECT_EQ(drive->spin_condition, 0x06) << "motor from PRB, byte ready from PCR bit 1";
    EXPECT_EQ(drive->read_mode, 0) << "PCR $CE: writing";
    EXPECT_EQ(drive->half_track, 50) << "no step from the restored phase";
    EXPECT_EQ(drive->byte_ready_line, 1) << "the level is not touched";
    // $04 + $08 + $40 + $01 is $4D; the mask leaves out the two input bits.
    EXPECT_EQ(read(2001, VIA_PRB) & 0x6F, 0x4D);
    EXPECT_EQ(read(2001, VIA_PCR), 0xCE);
}

TEST_F(Via2Snapshot, ModelsWithoutTheChipWriteAndReadNothing)
{
    drive->type = DRIVE_TYPE_1581;
    // For a 1581 the file ends with its header. The same file is then read twice: as a 1581 that
    // is in order, as a 1541 the absent module is an error.
    bytes_t file = write_module();
    EXPECT_EQ(file.size(), (size_t)SNAPSHOT_HEADER_LEN);
    EXPECT_EQ(read_module(file), 0);
    drive->type = DRIVE_TYPE_1541;
    EXPECT_EQ(read_module(file), -1) << "a 1541's snapshot must hold the module";
}

} // namespace
