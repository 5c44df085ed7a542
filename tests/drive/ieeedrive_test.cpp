/* ieeedrive_test.cpp - the IEEE-488 drives without the machine: the
 * memory maps of the 2031 and the controller-based models, the 2031's
 * VIA1 and the RIOTs on the bus (register stores and reads through the
 * drive's map, ATN from the computer's side), the units' driver bits and
 * the device numbers of units 10 and 11. */
#include <gtest/gtest.h>

#include <initializer_list>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/ieee488.h"
#include "drive/ieeedrive.h"
#include "drive/riotd.h"
#include "drive/via1d2031.h"
#include "drive/module_fixture.h"
#include "framework/interrupt.h"
#include "machine/c64drive.h"
#include "machine/maincpu.h"
#include "machine/riotcore.h"
#include "machine/viacore.h"
#include "support/drivebus.h"

namespace
{

// The drive contexts and the bus record are globals that outlive a test, so SetUp and TearDown
// both put them back. In between, a test calls drive() for the units it needs and works on them
// through poke(), peek() and atn().
class IeeeDriveTest : public ::testing::Test
{
  protected:
    // Main clock as the tests count it: drive() hands it to the bus setup and atn() moves it on
    // before it changes the line.
    cycle_count_t clk = 1000;

    void SetUp() override
    {
        // The contexts are created once and reused by later tests, so a test can't count on fresh
        // chips; drive() resets the unit it sets up.
        if (drive_contexts[0] == nullptr)
            drive_setup_context();
        drivecpu_early_init_all();
        // Every unit starts switched off, so that just the ones a test passes to drive() take
        // part.
        for (auto *drv : drive_contexts)
            drv->drive->enabled = 0;
        bus_at_rest(0);
    }

    /* The drives left as the other tests expect them, and the bus idle:
       later machines in this program start on this record. */
    void TearDown() override
    {
        for (auto *drv : drive_contexts) {
            drv->drive->enabled = 0;
            drv->drive->type = DRIVE_TYPE_NONE;
            drv->drive->led = 0;
        }
        bus_at_rest(1);
    }

    /* No line pulled, every driver's byte $FF, the handshake machine
       waiting for ATN. */
    static void bus_at_rest(int emulation)
    {
        // The argument goes into the record's ninth field: 0 while a test runs, 1 once it is over.
        // The $FF is the combined data byte, the bus with no line pulled.
        ieee488_bus =
            ieee488_bus_t{0, 0, 0, 0, 0, 0xFF, 0, IEEE488_STATE_WAITATN, emulation, 0, 0};
        // The data lines are the AND of all drivers' bytes, so each driver has to give up its own.
        // A single byte left from an earlier test would hold bits low however the record was set.
        for (auto set : {ieee488_emu_set_bus, ieee488_cpu_set_bus, ieee488_drv0_set_bus,
                         ieee488_drv1_set_bus, ieee488_drv2_set_bus, ieee488_drv3_set_bus})
            set(0xFF);
    }

    /* Drive `number` as `type` on its model's map, enabled, idling in a
       JMP to itself at $0140 (RIOT RAM on the controller models), its chips
       reset, in step with the main clock. */
    drive_context_t *drive(unsigned int number, int type)
    {
        // The order counts: the unit is set up for its type, then gets the model's map, then its
        // chips are reset. The RAM and the PC are written last, so that the reset can't undo them.
        drive_context_t *drv = drivebus_setup(number, type, clk);
        drivemem_init(drv, type);
        ieeedrive_reset(drv);
        BYTE *ram = drv->cpu_data->ram;
        // 4C 40 01 is JMP $0140. On the controller models zero page and stack are the same memory,
        // so RAM byte $40 is also what the CPU fetches at $0140.
        ram[0x40] = 0x4C;
        ram[0x41] = 0x40;
        ram[0x42] = 0x01;
        drv->cpu->regs.pc = 0x0140;
        // The PC was written directly, without a jump executed by the CPU, so the bank base has to
        // be brought in line with it by hand.
        drivecpu_set_bank_base(drv);
        drv->drive->enabled = 1;
        return drv;
    }

    /* The computer's ATN, `after` main cycles on. */
    void atn(int state, cycle_count_t after = 10)
    {
        // The clock moves before the line does, so whatever times the edge by the main clock sees
        // it `after` cycles later. State 1 pulls ATN, 0 releases it.
        clk += after;
        maincpu_clk = clk;
        ieee488_cpu_set_atn(state);
    }

    // Accesses go through the unit's memory map, just as those of its own program do, so they have
    // the chips' side effects: a store can move bus lines and a read can clear interrupt flags.
    static void poke(drive_context_t *drv, WORD addr, BYTE value) { drivecpu_store(drv, addr, value); }
    static BYTE peek(drive_context_t *drv, WORD addr) { return drivecpu_read(drv, addr); }
};

/* ------------------------------------------------------------------------ */
/* Maps */

TEST_F(IeeeDriveTest, ControllerModelsShowRiotRamRiotsAndTheSharedRam)
{
    for (int type : {DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_1001,
                     DRIVE_TYPE_8050, DRIVE_TYPE_8250}) {
        SCOPED_TRACE(type);
        drive_context_t *drv = drive(0, type);
        BYTE *ram = drv->cpu_data->ram;
        // Address bits 8, 10 and 11 make no difference here: $0005, $0105 and $0C05 are one RAM
        // byte.
        poke(drv, 0x0005, 0x5A);
        EXPECT_EQ(peek(drv, 0x0105), 0x5A) << "zero page and stack are one memory";
        EXPECT_EQ(peek(drv, 0x0C05), 0x5A);
        // Bit 7 of the address picks the chip, 0 for RIOT1 and 1 for RIOT2, and the low bits the
        // register. The mirrors read below are $0201 + $0400 and $0281 + $0C00.
        poke(drv, 0x0201, 0x12); /* RIOT1 DDRA */
        poke(drv, 0x0281, 0x34); /* RIOT2 DDRA */
        EXPECT_EQ(drv->riot1->regs[1], 0x12);
        EXPECT_EQ(drv->riot2->regs[1], 0x34);
        EXPECT_EQ(peek(drv, 0x0601), 0x12) << "RIOT1 again";
        EXPECT_EQ(peek(drv, 0x0E81), 0x34);
        // The flags are planted in the chips directly, and differ, so that reading register 5
        // shows which of the two answered.
        drv->riot1->irq_flags = RIOT_IRQ_TIMER;
        drv->riot2->irq_flags = 0;
        EXPECT_EQ(peek(drv, 0x0205), RIOT_IRQ_TIMER) << "register 5: RIOT1's flags";
        EXPECT_EQ(peek(drv, 0x0285), 0);

        // The shared RAM at $1000 repeats after 1K, so $1100 and $1500 meet in the same byte. In
        // the RAM array it follows the 256 bytes of RIOT RAM: $1100 is $0100 + $0100 = $0200.
        poke(drv, 0x1100, 0xA7);
        EXPECT_EQ(peek(drv, 0x1500), 0xA7) << "the data buffer of job slot 0";
        EXPECT_EQ(ram[0x0200], 0xA7);
        poke(drv, 0x1003, 0x80);
        EXPECT_EQ(ram[0x0103], 0x80) << "job slot 0";
        // Each 4K block from $1000 to $4000 shows 1K of its own: offset = $0100 + (block - 1) *
        // $0400 + (address & $03FF). For $2C10 that is $0100 + $0400 + $0010 = $0510. Block 5 has
        // a single page, $1100-$11FF in the array.
        for (auto [addr, offset] : {std::pair<WORD, unsigned>{0x1000, 0x0100}, {0x13FF, 0x04FF},
                                    {0x2000, 0x0500}, {0x2C10, 0x0510}, {0x3000, 0x0900},
                                    {0x4000, 0x0D00}, {0x43FF, 0x10FF}, {0x5000, 0x1100},
                                    {0x50FF, 0x11FF}}) {
            ram[offset] = (BYTE)(offset ^ 0x3C);
            EXPECT_EQ(peek(drv, addr), (BYTE)(offset ^ 0x3C)) << std::hex << addr;
        }
        // An address with nothing behind it reads as its own high byte; other map tests here use
        // this to tell a gap from memory.
        EXPECT_EQ(peek(drv, 0x5100), 0x51) << "nothing behind page $50";
        EXPECT_EQ(drv->cpu->stack, ram) << "the stack is the RIOT RAM";
    }
}

TEST_F(IeeeDriveTest, RomPagesByModel)
{
    // For each model, the lowest address at which its ROM appears; from there it reaches up to
    // $FFFF.
    struct {
        int type;
        WORD first;
    } rows[] = {{DRIVE_TYPE_2031, 0xC000}, {DRIVE_TYPE_2040, 0xE000}, {DRIVE_TYPE_3040, 0xD000},
                {DRIVE_TYPE_4040, 0xD000}, {DRIVE_TYPE_1001, 0xC000}, {DRIVE_TYPE_8050, 0xC000},
                {DRIVE_TYPE_8250, 0xC000}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.type);
        drive_context_t *drv = drive(0, row.type);
        // The multiplier is odd, so the 256 bytes within a page all differ and an access that is
        // off by a few bytes shows up.
        for (unsigned int i = 0; i < DRIVE_ROM_SIZE; i++)
            drv->drive->rom[i] = (BYTE)(i * 7 + 1);
        // The gap is checked where the page below still lies at $C000 or above: $D000 for the
        // 2040, $C000 for the 3040 and 4040. For the models starting at $C000 it would be $B000,
        // which is skipped.
        WORD below = (WORD)(row.first - 0x1000);
        if (below >= 0xC000) {
            EXPECT_EQ(peek(drv, below), below >> 8) << "no ROM below the model's";
        }
        // The ROM array covers the upper 32K, indexed by the address without its top bit: $C000 is
        // byte $4000, and $FFFC is byte $7FFC with the value $E5.
        EXPECT_EQ(peek(drv, row.first), (BYTE)((row.first & 0x7FFF) * 7 + 1));
        EXPECT_EQ(peek(drv, 0xFFFC), (BYTE)(0x7FFC * 7 + 1));
        // The pattern gives $01 at the first address of each model's ROM, so a store of 0 that got
        // through would be seen.
        poke(drv, row.first, 0);
        EXPECT_EQ(peek(drv, row.first), (BYTE)((row.first & 0x7FFF) * 7 + 1)) << "read only";
    }
}

TEST_F(IeeeDriveTest, The2031HasItsRamInEvery8KBlockAndTheViasOnce)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_2031);
    // The first and a late byte of the 2K are written at the bottom of the map and must then show
    // up at the same places in each higher block.
    poke(drv, 0x0005, 0x77);
    poke(drv, 0x07FF, 0x66);
    for (WORD base : {0x2000, 0x4000, 0x6000}) {
        EXPECT_EQ(peek(drv, (WORD)(base + 0x0005)), 0x77) << std::hex << base;
        EXPECT_EQ(peek(drv, (WORD)(base + 0x07FF)), 0x66);
    }
    // $3805 is $1805 one block up. It reads as its high byte, so the VIAs, unlike the RAM, don't
    // repeat there.
    EXPECT_EQ(peek(drv, 0x3805), 0x38) << "no VIA mirror";
    EXPECT_EQ(peek(drv, 0x0805), 0x08);
    poke(drv, 0x1803, 0xFF); /* VIA1 DDRA */
    poke(drv, 0x1C03, 0x0F); /* VIA2 DDRA */
    EXPECT_EQ(drv->via1_2031->regs[VIA_DDRA], 0xFF);
    EXPECT_EQ(drv->via2->regs[VIA_DDRA], 0x0F);
    // Here the stack has a page of its own, while on the controller models it starts at the first
    // RAM byte.
    EXPECT_EQ(drv->cpu->stack, drv->cpu_data->ram + 0x100);
}

TEST_F(IeeeDriveTest, CodeRunsFromTheRiotRamOfAnSo50)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_8050);
    /* $0144: LDA #$42  STA $80  JMP $0148 */
    const BYTE code[] = {0xA9, 0x42, 0x85, 0x80, 0x4C, 0x48, 0x01};
    // The code starts at $0144, just behind the three bytes of the idle jump, and ends in a jump
    // to itself at $0148. That keeps the PC fixed however long the run goes on after the store.
    for (size_t i = 0; i < sizeof code; i++)
        poke(drv, (WORD)(0x0144 + i), code[i]);
    drv->cpu->regs.pc = 0x0144;
    drivebus_run(drv, 100);
    EXPECT_EQ(drv->cpu_data->ram[0x80], 0x42);
    EXPECT_EQ(drv->cpu->regs.pc, 0x0148);
}

/* ------------------------------------------------------------------------ */
/* The 2031's VIA1 */

class Via1d2031Test : public IeeeDriveTest
{
  protected:
    drive_context_t *drv = nullptr;

    void SetUp() override
    {
        // The base SetUp must come first: it creates the contexts that drive() looks up and clears
        // the bus before the drive joins it.
        IeeeDriveTest::SetUp();
        drv = drive(0, DRIVE_TYPE_2031);
    }

    /* Port B outputs: PB0-PB4 and PB6 (PB7 and PB5 in). */
    void portb(BYTE value)
    {
        // $5F is 0101 1111. With PB4 low the drive listens, and PB1 and PB2 low pull NRFD and
        // NDAC; with PB4 high it talks, and PB3 and PB6 low pull EOI and DAV. PB0 acknowledges
        // ATN.
        poke(drv, 0x1802, 0x5F);
        poke(drv, 0x1800, value);
    }
};

TEST_F(Via1d2031Test, AfterResetTheDriveTalksAndDrivesItsPortA)
{
    // After reset port B counts as all ones, PB4 included, so the drive is a talker and its port A
    // reaches the bus without any store to port B.
    EXPECT_EQ(drv->via1_2031->old_pb, 0xFF);
    poke(drv, 0x1803, 0xFF);
    poke(drv, 0x1801, 0x5A);
    EXPECT_EQ(ieee488_bus.bus, 0x5A);
    EXPECT_EQ(ieee488_bus.nrfd | ieee488_bus.ndac | ieee488_bus.dav | ieee488_bus.eoi, 0);

    /* Listening, the data lines are released and port A reads the bus. */
    portb(0x06);
    EXPECT_EQ(ieee488_bus.bus, 0xFF);
    // With port A turned to input, the byte read is the computer's, as the drive's own driver has
    // let go of the lines.
    poke(drv, 0x1803, 0x00);
    ieee488_cpu_set_bus(0x3C);
    EXPECT_EQ(peek(drv, 0x1801), 0x3C);

    /* Talking: EOI and DAV from PB3 and PB6. */
    portb(0x5E & ~0x08);
    EXPECT_EQ(ieee488_bus.eoi, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(ieee488_bus.dav, 0);
    portb(0x5E & ~0x40);
    EXPECT_EQ(ieee488_bus.eoi, 0);
    EXPECT_EQ(ieee488_bus.dav, IEEE488_DRIVER_DRV0);
    viacore_reset(drv->via1_2031);
    EXPECT_EQ(ieee488_bus.dav, 0) << "reset releases everything";
}

TEST_F(Via1d2031Test, AtnIsHeldOffUntilTheDosAcknowledges)
{
    // While the drive listens, ATN is compared with PB0. If they differ, NRFD and NDAC are both
    // pulled whatever PB1 and PB2 say; if they agree, those two bits decide. The steps below go
    // through both kinds of mismatch.
    portb(0x06); /* listening, ready, PB0 = 0 */
    EXPECT_EQ(ieee488_bus.nrfd, 0);
    atn(1);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(ieee488_bus.ndac, IEEE488_DRIVER_DRV0);
    portb(0x07); /* acknowledged */
    EXPECT_EQ(ieee488_bus.nrfd, 0);
    EXPECT_EQ(ieee488_bus.ndac, 0);
    portb(0x01); /* acknowledged, but not ready: the listener's own lines */
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(ieee488_bus.ndac, IEEE488_DRIVER_DRV0);
    portb(0x07);
    // The release of ATN needs its own answer: PB0 is still 1 from the last acknowledge, so it
    // differs again until the store of $06.
    atn(0);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0) << "still acknowledging";
    EXPECT_EQ(ieee488_bus.ndac, IEEE488_DRIVER_DRV0);
    portb(0x06);
    EXPECT_EQ(ieee488_bus.nrfd, 0);
    EXPECT_EQ(ieee488_bus.ndac, 0);
}

TEST_F(Via1d2031Test, AtnEdgesReachCa1AndPb7)
{
    // PB7 reads 1 while ATN is pulled, so to the VIA the computer's pull is the rising edge and
    // its release the falling one.
    poke(drv, 0x180C, 0x01); /* CA1 on a rising edge */
    EXPECT_EQ(peek(drv, 0x1800) & 0x80, 0) << "ATN released";
    atn(1);
    EXPECT_EQ(peek(drv, 0x180D) & VIA_IM_CA1, VIA_IM_CA1);
    EXPECT_EQ(peek(drv, 0x1800) & 0x80, 0x80);
    // Reading port A acknowledges CA1. Without it the flag from the first edge would still be set
    // and the check after the release would mean nothing.
    peek(drv, 0x1801); /* clears CA1 */
    atn(0);
    EXPECT_EQ(peek(drv, 0x180D) & VIA_IM_CA1, 0) << "the falling edge is not the active one";

    /* Another model's VIA1 ignores ATN. */
    drive_context_t *other = drive(1, DRIVE_TYPE_8050);
    // The chip is written directly rather than through the map, which on this model has no VIA1.
    viacore_store(other->via1_2031, VIA_PCR, 0x01);
    // The line is compared with its earlier value, not with 0, because the 2031 from SetUp shares
    // the bus and may be pulling it.
    BYTE nrfd = ieee488_bus.nrfd;
    via1d2031_signal_atn(other->via1_2031, 1);
    EXPECT_EQ(other->via1_2031->ifr & VIA_IM_CA1, 0);
    EXPECT_EQ(ieee488_bus.nrfd, nrfd);
}

TEST_F(Via1d2031Test, WhileCa2IsLowTheSwitchesGiveTheDeviceNumber)
{
    struct {
        unsigned int number;
        BYTE bits;
    } rows[] = {{0, 0x00}, {1, 0x01}, {2, 0x02}, {3, 0x03}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.number);
        drive_context_t *d = drive(row.number, DRIVE_TYPE_2031);
        // PB0 and PB1 are outputs at 1 throughout, so a plain read gives 3. For number 2 the three
        // reads give 3, 2 and 3: the switches replace the output bits just as long as CA2 is low.
        poke(d, 0x1802, 0x5F);
        poke(d, 0x1800, 0x07);
        EXPECT_EQ(peek(d, 0x1800) & 0x03, 0x03) << "CA2 high: the outputs";
        // $0C in the PCR holds CA2 low and $0E holds it high, both by hand and without a
        // handshake.
        poke(d, 0x180C, 0x0C); /* CA2 low */
        EXPECT_EQ(peek(d, 0x1800) & 0x03, row.bits);
        poke(d, 0x180C, 0x0E);
        EXPECT_EQ(peek(d, 0x1800) & 0x03, 0x03);
    }
}

/* ------------------------------------------------------------------------ */
/* RIOT1 and RIOT2 */

class RiotdTest : public IeeeDriveTest
{
  protected:
    drive_context_t *drv = nullptr;

    void SetUp() override
    {
        IeeeDriveTest::SetUp();
        drv = drive(0, DRIVE_TYPE_8050);
        // $38 makes bits 3-5 outputs. Bits 0-2 stay inputs for the device number, and bits 6 and 7
        // for reading NDAC and NRFD.
        poke(drv, 0x0283, 0x38); /* RIOT2 port B: the LEDs out */
    }
};

TEST_F(RiotdTest, Riot1DrivesTheDataLinesOnlyWithoutAtn)
{
    // RIOT1 sends on port B and receives on port A, so unlike the 2031 it needs no change of
    // direction between the two.
    poke(drv, 0x0203, 0xFF);
    poke(drv, 0x0202, 0x21);
    EXPECT_EQ(ieee488_bus.bus, 0x21);
    atn(1);
    EXPECT_EQ(ieee488_bus.bus, 0xFF) << "ATN cuts the drivers off";
    // Two stores under ATN: both stay off the lines, and the release must bring out the second,
    // not the $21 from before.
    poke(drv, 0x0202, 0x43);
    poke(drv, 0x0202, 0x65);
    EXPECT_EQ(ieee488_bus.bus, 0xFF);
    atn(0);
    EXPECT_EQ(ieee488_bus.bus, 0x65) << "the last value at once";
    // The drive still puts out $65, so port A reads $65 & $0F = $05, the AND of both drivers.
    ieee488_cpu_set_bus(0x0F);
    poke(drv, 0x0201, 0x00);
    EXPECT_EQ(peek(drv, 0x0200), 0x05) << "port A reads the lines";
}

TEST_F(RiotdTest, Riot2HandshakeLinesAndAtnAcknowledge)
{
    // PA0-PA4 are outputs. PA1 works the opposite way to the others: 0 frees NDAC, while 0 on PA2
    // pulls NRFD and 0 on PA3 and PA4 pulls EOI and DAV.
    poke(drv, 0x0281, 0x1F);
    poke(drv, 0x0280, 0x00);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(ieee488_bus.ndac, 0);
    EXPECT_EQ(ieee488_bus.eoi, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(ieee488_bus.dav, IEEE488_DRIVER_DRV0);
    poke(drv, 0x0280, 0x1C); /* ready, EOI and DAV released */
    EXPECT_EQ(ieee488_bus.nrfd | ieee488_bus.ndac | ieee488_bus.eoi | ieee488_bus.dav, 0);

    atn(1);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(ieee488_bus.ndac, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(peek(drv, 0x0280) & 0x80, 0x80) << "PA7 reads ATN";
    // Under ATN the acknowledge is PA0 = 1; until then the gate pulls NRFD and NDAC although PA1
    // and PA2 leave both free.
    poke(drv, 0x0280, 0x1D); /* PA0 = 1, PA2 = 1, PA1 = 0 */
    EXPECT_EQ(ieee488_bus.nrfd | ieee488_bus.ndac, 0);
    atn(0);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0) << "PA0 no longer matches";
    EXPECT_EQ(peek(drv, 0x0280) & 0x80, 0);

    /* The talker's lines as port A and port B read them. */
    ieee488_set_dav(IEEE488_DRIVER_CPU);
    ieee488_set_eoi(IEEE488_DRIVER_CPU);
    EXPECT_EQ(peek(drv, 0x0280) & 0x60, 0);
    ieee488_clr_dav(IEEE488_RELEASE_CPU);
    ieee488_clr_eoi(IEEE488_RELEASE_CPU);
    EXPECT_EQ(peek(drv, 0x0280) & 0x60, 0x60);
    // Once ATN is released, a PA0 still at 1 holds NRFD alone, whereas an unanswered ATN pulled
    // both lines.
    EXPECT_EQ(peek(drv, 0x0282) & 0xC0, 0x40) << "NRFD pulled, NDAC free";
}

TEST_F(RiotdTest, TheSameAtnStateTwiceIsOneEdge)
{
    // On the RIOT the address selects the edge and the data byte is ignored: bit 0 of $0285 asks
    // for the rising edge, and bit 1, clear here, leaves the interrupt off. The flag is set
    // regardless.
    poke(drv, 0x0285, 0); /* PA7 on a rising edge, its interrupt off */
    riot2d_set_atn(drv->riot2, 1);
    EXPECT_EQ(drv->riot2->irq_flags & RIOT_IRQ_PA7, RIOT_IRQ_PA7);
    peek(drv, 0x0285); /* clears the flag */
    riot2d_set_atn(drv->riot2, 1);
    EXPECT_EQ(drv->riot2->irq_flags & RIOT_IRQ_PA7, 0);
    // The release is not the selected edge and sets nothing, but it has to happen before the next
    // pull counts as new.
    riot2d_set_atn(drv->riot2, 0);
    riot2d_set_atn(drv->riot2, 1);
    EXPECT_EQ(drv->riot2->irq_flags & RIOT_IRQ_PA7, RIOT_IRQ_PA7);

    /* The interrupt reaches the drive CPU. */
    poke(drv, 0x0287, 0); /* rising edge, interrupt on */
    EXPECT_NE(interrupt_check_pending_interrupt(drv->cpu->interrupt_status) & INTFLAG_IRQ, 0u);
}

TEST_F(RiotdTest, LedsOfADualDriveAndTheDeviceNumbers)
{
    riotcore_reset(drv->riot2);
    EXPECT_EQ(drv->drive->led, 3) << "after reset";
    // $28 sets bits 3 and 5, which gives 2 for the first mechanism and 3 for the second; $10 below
    // sets bit 4 alone and gives 1 and 0. One port serves both mechanisms, so the store also
    // changes the LEDs of context 1.
    poke(drv, 0x0282, 0x28);
    EXPECT_EQ(drv->drive->led, 2);
    EXPECT_EQ(drive_contexts[1]->drive->led, 3) << "the second mechanism";
    poke(drv, 0x0282, 0x10);
    EXPECT_EQ(drv->drive->led, 1);
    EXPECT_EQ(drive_contexts[1]->drive->led, 0);

    for (unsigned int n = 0; n < DRIVE_NUM; n++) {
        drive_context_t *d = drive(n, DRIVE_TYPE_1001);
        // Unit n reads back n itself, 0 for unit 8 up to 3 for unit 11, on three input bits of
        // RIOT2's port B.
        EXPECT_EQ(peek(d, 0x0282) & 0x07, n) << "drive " << n;
    }
}

/* ------------------------------------------------------------------------ */
/* Driver bits */

TEST_F(IeeeDriveTest, EveryUnitPullsWithItsOwnBit)
{
    // Two kinds of controller share the bus: the first unit pulls NRFD through RIOT2, the others
    // through VIA1. Each record field collects the drivers' bits by OR.
    drive_context_t *d8 = drive(0, DRIVE_TYPE_1001);
    drive_context_t *d9 = drive(1, DRIVE_TYPE_2031);
    drive_context_t *d10 = drive(2, DRIVE_TYPE_2031);
    poke(d8, 0x0281, 0x1F);
    poke(d8, 0x0280, 0x18); /* NRFD pulled */
    for (drive_context_t *d : {d9, d10}) {
        poke(d, 0x1802, 0x5F);
        poke(d, 0x1800, 0x04); /* listening, NRFD pulled */
    }
    EXPECT_EQ(ieee488_bus.nrfd,
              IEEE488_DRIVER_DRV0 | IEEE488_DRIVER_DRV1 | IEEE488_DRIVER_DRV2);
    // PB0 stays 0 and ATN is released, so no gate interferes and PB1 alone decides whether this
    // unit pulls NRFD.
    poke(d9, 0x1800, 0x06);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV0 | IEEE488_DRIVER_DRV2)
        << "unit 9 releases only its own";
    poke(d8, 0x0280, 0x1C);
    EXPECT_EQ(ieee488_bus.nrfd, IEEE488_DRIVER_DRV2);

    /* Data bytes of their own, the lines the AND of all. */
    drive_context_t *d11 = drive(3, DRIVE_TYPE_2031);
    // $16 has PB4 set, so units 10 and 11 both talk. $F0 & $3F gives $30 on the lines; when unit
    // 10 goes back to listening its share becomes $FF and $3F is left.
    poke(d10, 0x1800, 0x16);
    poke(d11, 0x1802, 0x5F);
    poke(d11, 0x1800, 0x16);
    poke(d10, 0x1803, 0xFF);
    poke(d11, 0x1803, 0xFF);
    poke(d10, 0x1801, 0xF0);
    poke(d11, 0x1801, 0x3F);
    EXPECT_EQ(ieee488_bus.bus, 0x30);
    poke(d10, 0x1800, 0x06);
    EXPECT_EQ(ieee488_bus.bus, 0x3F);

    /* Unit 10 with CA2 low answers as 10. */
    poke(d10, 0x180C, 0x0C);
    EXPECT_EQ(peek(d10, 0x1800) & 0x03, 0x02);
}

/* ------------------------------------------------------------------------ */
/* Snapshots */

struct BusLines {
    // The parts of the bus record that a drive's own outputs decide. ATN and the handshake state
    // are left out, so comparing two of these tells whether a restored drive pulls what it pulled
    // before.
    BYTE eoi, ndac, nrfd, dav, bus;
    bool operator==(const BusLines &) const = default;
};

BusLines bus_lines(void)
{
    return {ieee488_bus.eoi, ieee488_bus.ndac, ieee488_bus.nrfd, ieee488_bus.dav,
            ieee488_bus.bus};
}

TEST_F(IeeeDriveTest, A2031SnapshotBringsBackBothViasAndItsLines)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_2031);
    // Pairs of register and value, with each data direction register before its port. $12 on port
    // B means talking with EOI and DAV pulled, so port A's $A5 is on the bus. The last pair sets
    // the CA1 interrupt enable.
    const BYTE via1[][2] = {{0x3, 0xFF}, {0x1, 0xA5}, {0x2, 0x5F}, {0x0, 0x12},
                            {0x6, 0x34}, {0x7, 0x12}, {0xC, 0x01}, {0xE, 0x82}};
    for (const auto &r : via1)
        poke(drv, (WORD)(0x1800 + r[0]), r[1]);
    poke(drv, 0x1C03, 0x0F);
    poke(drv, 0x1C01, 0x06);
    BusLines lines = bus_lines();
    EXPECT_EQ(lines.eoi, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(lines.bus, 0xA5);
    DriveModuleFile file;
    bytes_t bytes = file.write(drv, c64_drive_snapshot_write);

    // Both chips are reset and the bus is checked to be idle first, so what is found after the
    // read can only come from the snapshot.
    viacore_reset(drv->via1_2031);
    viacore_reset(drv->via2);
    EXPECT_EQ(bus_lines(), (BusLines{0, 0, 0, 0, 0xFF}));
    ASSERT_EQ(file.read(drv, c64_drive_snapshot_read, bytes), 0);
    for (const auto &r : via1)
        if (r[0] <= 3 || r[0] == 0xC) {
            EXPECT_EQ(drv->via1_2031->regs[r[0]], r[1]) << (int)r[0];
        }
    // The store of $82 means "set bit 1", so the enable register holds $02 and can't be compared
    // with the stored byte like the others.
    EXPECT_EQ(drv->via1_2031->ier, 0x02);
    EXPECT_EQ(drv->via2->regs[VIA_DDRA], 0x0F);
    EXPECT_EQ(drv->via2->regs[VIA_PRA], 0x06);
    // No port is written after the read, so restoring the module must itself put the outputs back
    // on the bus.
    EXPECT_EQ(bus_lines(), lines);
}

TEST_F(IeeeDriveTest, An8050SnapshotBringsBackBothRiotsAndItsLines)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_8050);
    const WORD regs[][2] = {{0x203, 0xFF}, {0x202, 0x5A}, {0x201, 0x0F}, {0x200, 0x03},
                            {0x281, 0x1F}, {0x280, 0x0A}, {0x283, 0x38}, {0x282, 0x28}};
    for (const auto &r : regs)
        poke(drv, r[0], (BYTE)r[1]);
    BusLines lines = bus_lines();
    EXPECT_EQ(lines.ndac, IEEE488_DRIVER_DRV0);
    EXPECT_EQ(lines.bus, 0x5A);
    DriveModuleFile file;
    bytes_t bytes = file.write(drv, c64_drive_snapshot_write);

    riotcore_reset(drv->riot1);
    riotcore_reset(drv->riot2);
    // The register bytes are cleared by hand on top of the reset, so that a value left in the chip
    // can't pass for a restored one.
    for (riot_context_t *riot : {drv->riot1, drv->riot2})
        for (BYTE &r : riot->regs)
            r = 0;
    drv->drive->led = 0;
    ASSERT_EQ(file.read(drv, c64_drive_snapshot_read, bytes), 0);
    for (const auto &r : regs) {
        // The addresses serve for the direct look as well: $0282 has bit 7 set, so it means RIOT2,
        // and its low two bits give register 2.
        riot_context_t *riot = (r[0] & 0x80) ? drv->riot2 : drv->riot1;
        EXPECT_EQ(riot->regs[r[0] & 3], r[1]) << std::hex << r[0];
    }
    EXPECT_EQ(bus_lines(), lines);
    EXPECT_EQ(drv->drive->led, 2);
}

/* The RIOT2 module holds no ATN state: a controller drive restored while
   the computer holds ATN takes it from the bus, so its acknowledged gate
   stays open and the release is one falling PA7 edge. */
TEST_F(IeeeDriveTest, ARestoredRiot2TakesAtnFromTheBus)
{
    drive_context_t *drv = drive(0, DRIVE_TYPE_8050);
    poke(drv, 0x281, 0x07); /* PA0-2 out: acknowledge, NDAC, NRFD */
    // PA2 = 1 and PA1 = 0 leave NRFD and NDAC free, so what the lines show from here on is the
    // work of the ATN gate.
    poke(drv, 0x280, 0x04);
    atn(1);
    EXPECT_NE(ieee488_bus.nrfd & IEEE488_DRIVER_DRV0, 0) << "the gate holds NRFD under ATN";
    poke(drv, 0x280, 0x05); /* the DOS acknowledges */
    BusLines lines = bus_lines();
    EXPECT_EQ(lines.nrfd, 0);
    EXPECT_EQ(lines.ndac, 0);
    // Pulling ATN is a rising edge on PA7 and the chip is set to the falling one, so the flag is
    // clear when the snapshot is taken.
    EXPECT_EQ(drv->riot2->irq_flags & RIOT_IRQ_PA7, 0);
    DriveModuleFile file;
    bytes_t bytes = file.write(drv, c64_drive_snapshot_write);

    /* As a freshly started program has it: the chip's ATN state 0. */
    riotcore_reset(drv->riot2);
    ASSERT_EQ(file.read(drv, c64_drive_snapshot_read, bytes), 0);
    EXPECT_EQ(bus_lines(), lines) << "the acknowledged gate is open again";
    EXPECT_EQ(peek(drv, 0x280) & 0x80, 0x80) << "PA7 reads ATN pulled";

    atn(0);
    // If the restored chip believed ATN was already released, this call would be no change to it
    // and the flag would stay clear.
    EXPECT_NE(drv->riot2->irq_flags & RIOT_IRQ_PA7, 0) << "the release is a falling edge";
    EXPECT_NE(ieee488_bus.nrfd & IEEE488_DRIVER_DRV0, 0) << "the gate waits for PA0 0";
}

} // namespace
