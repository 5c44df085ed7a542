/* Tests of the TPI 6525 core (interrupt latches, mask, priority stack, the
 * CA/CB handshake outputs, plain port C, snapshot) and of the IEEE-488
 * interface cartridge's port glue on the bus lines. */

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drive/ieee488.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "machine/c64tpi.h"
#include "machine/chipline.h"
#include "machine/tpicore.h"
#include "support/tempdir.h"

namespace {

// Drives a TPI core directly through its register interface, with this fixture standing in for the
// machine around it. SetUp installs hooks that append what the core sends out to vectors and
// answer port reads with constants, then resets the core and empties the logs that reset filled. A
// test writes registers, moves the interrupt inputs with tpicore_set_int, and compares the logs or
// the raw register array with exact sequences. Since the logs keep growing, tests clear them just
// before the access under test.
class TpicoreTest : public ::testing::Test {
protected:
    // Stays at 1000 because no test advances it; a store logged at 999 therefore comes from the
    // core stepping the clock back itself.
    cycle_count_t clk = 1000;
    // Set to 1 by a test to mark the next store as a read-modify-write; the core sets it back to 0
    // once it has handled it.
    int rmw = 0;
    tpi_context_t *tpi = nullptr;
    std::vector<BYTE> pa_stores, pb_stores, pc_stores;
    std::vector<int> ca, cb;
    // Clock of each port A store, parallel to pa_stores, so both must be cleared together.
    std::vector<cycle_count_t> store_clks;
    std::vector<int> ints, restores; /* values handed to set_int / restore_int */

    // The hooks are plain function pointers and capture nothing, so those that record reach the
    // running fixture through the owner pointer set in SetUp.
    static TpicoreTest *self(tpi_context_t *ctx) { return static_cast<TpicoreTest *>(ctx->owner); }
    static void h_store_pa(tpi_context_t *ctx, BYTE b)
    {
        self(ctx)->pa_stores.push_back(b);
        // The clock has to be sampled inside the hook, because a replayed store sees an earlier
        // clock than the one in place after tpicore_store returns.
        self(ctx)->store_clks.push_back(*ctx->clk_ptr);
    }
    static void h_store_pb(tpi_context_t *ctx, BYTE b) { self(ctx)->pb_stores.push_back(b); }
    static void h_store_pc(tpi_context_t *ctx, BYTE b) { self(ctx)->pc_stores.push_back(b); }
    // The three read hooks return different constants, so a result shows which port was asked.
    static BYTE h_read_pa(tpi_context_t *) { return 0x11; }
    static BYTE h_read_pb(tpi_context_t *) { return 0x22; }
    static BYTE h_read_pc(tpi_context_t *) { return 0x33; }
    // Ignores the restored port byte; the snapshot test checks old_pa and old_pb instead.
    static void h_undump(tpi_context_t *, BYTE) {}
    // Any nonzero level is logged as 1, so the expected sequences can be written as plain 0s and
    // 1s.
    static void h_set_ca(tpi_context_t *ctx, int level) { self(ctx)->ca.push_back(level ? 1 : 0); }
    static void h_set_cb(tpi_context_t *ctx, int level) { self(ctx)->cb.push_back(level ? 1 : 0); }
    static void h_set_int(tpi_context_t *ctx, int source, int value)
    {
        self(ctx)->ints.push_back(value);
    }
    static void h_restore_int(tpi_context_t *ctx, int source, int value)
    {
        self(ctx)->restores.push_back(value);
    }

    void SetUp() override
    {
        tpi = static_cast<tpi_context_t *>(lib_calloc(1, sizeof(tpi_context_t)));
        tpicore_setup_context(tpi);
        tpi->name = lib_strdup("TPITEST");
        // The value the core hands to set_int while an interrupt is active; irq() is compared with
        // it.
        tpi->line_kind = CHIP_LINE_IRQ;
        tpi->clk_ptr = &clk;
        tpi->rmw_flag_ptr = &rmw;
        tpi->owner = this;
        tpi->store_pa = h_store_pa;
        tpi->store_pb = h_store_pb;
        tpi->store_pc = h_store_pc;
        tpi->read_pa = h_read_pa;
        tpi->read_pb = h_read_pb;
        tpi->read_pc = h_read_pc;
        tpi->undump_pa = h_undump;
        tpi->undump_pb = h_undump;
        tpi->undump_pc = h_undump;
        tpi->set_ca = h_set_ca;
        tpi->set_cb = h_set_cb;
        tpi->set_int = h_set_int;
        tpi->restore_int = h_restore_int;
        // Reset already calls the set_int, set_ca and set_cb hooks, so the owner and the hooks
        // must be in place before this point. The clears below drop those calls, and each test
        // starts with empty logs.
        tpicore_reset(tpi);
        ints.clear();
        restores.clear();
        ca.clear();
        cb.clear();
    }

    // The context allocated in SetUp is handed over to the core here; the fixture frees nothing of
    // it separately.
    void TearDown() override { tpicore_shutdown(tpi); }

    void st(int reg, BYTE v) { tpicore_store(tpi, (WORD)reg, v); }
    // A read has side effects: AIR acknowledges an interrupt, port A can move CA, and the value is
    // kept for a later read-modify-write. Tests that only want to look use tpi->regs or
    // tpicore_peek.
    BYTE rd(int reg) { return tpicore_read(tpi, (WORD)reg); }
    // The most recent level of the interrupt output. An empty log means no call since SetUp, which
    // left the output at 0.
    int irq() const { return ints.empty() ? 0 : ints.back(); }
};

TEST_F(TpicoreTest, MaskedInputLatchesAndAirReadsOnce)
{
    st(TPI_CREG, 0x01);
    // With CREG bit 0 set, DDRC is the interrupt mask instead of a direction register, and a 1
    // lets that input through.
    st(TPI_DDRC, TPI_I3);
    // A value of 1 asserts the input, which pulls the line low.
    tpicore_set_int(tpi, 3, 1);
    EXPECT_EQ(irq(), CHIP_LINE_IRQ);
    // Bit 3 is the latch, bit 5 shows the active interrupt, and bits 6 and 7 are set here too.
    // After the AIR read only those top two remain, giving 0xC0.
    EXPECT_EQ(rd(TPI_PC), 0xE8);
    EXPECT_EQ(rd(TPI_AIR), 0x08);
    EXPECT_EQ(irq(), 0);
    EXPECT_EQ(rd(TPI_AIR), 0x00);
    EXPECT_EQ(rd(TPI_PC), 0xC0);
}

TEST_F(TpicoreTest, PriorityModeStacksLowerInterrupts)
{
    // Bit 1 adds priority to interrupt mode: a higher input may displace the active one, which
    // then waits in irq_stack.
    st(TPI_CREG, 0x03);
    st(TPI_DDRC, 0x1F);
    tpicore_set_int(tpi, 1, 1);
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I1);
    tpicore_set_int(tpi, 4, 1);
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I4);
    // Reading AIR returns I4 and drops the interrupt output, but I1 stays on the stack until AIR
    // is written.
    EXPECT_EQ(rd(TPI_AIR), TPI_I4);
    EXPECT_EQ(tpi->regs[TPI_AIR], 0);
    EXPECT_EQ(tpi->irq_stack, TPI_I1);
    EXPECT_EQ(irq(), 0);
    // The value written does not matter here; the write ends the I4 service and brings I1 back,
    // raising the output again.
    st(TPI_AIR, 0);
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I1);
    EXPECT_EQ(irq(), CHIP_LINE_IRQ);
    /* a lower interrupt does not displace a higher latched one */
    tpicore_set_int(tpi, 0, 1);
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I1);
}

TEST_F(TpicoreTest, WithoutPriorityTheRestOfTheStackFollows)
{
    st(TPI_CREG, 0x01);
    st(TPI_DDRC, 0x1F);
    tpicore_set_int(tpi, 1, 1);
    tpicore_set_int(tpi, 2, 1);
    // I2 arrived while I1 was active and, without priority, did not displace it. Acknowledging I1
    // makes I2 active at once, with no AIR write needed in between.
    EXPECT_EQ(rd(TPI_AIR), TPI_I1);
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I2);
    EXPECT_EQ(irq(), CHIP_LINE_IRQ);
    EXPECT_EQ(rd(TPI_AIR), TPI_I2);
    EXPECT_EQ(irq(), 0);
}

TEST_F(TpicoreTest, PortCWriteClearsLatchedBits)
{
    st(TPI_CREG, 0x01);
    tpicore_set_int(tpi, 1, 1);
    tpicore_set_int(tpi, 2, 1);
    tpicore_set_int(tpi, 3, 1);
    // The mask is still 0 from reset, yet all three inputs latch: the mask decides what becomes
    // active, not what is remembered.
    EXPECT_EQ(tpi->regs[TPI_PC], 0x0E);
    // Zeros clear latches and ones keep them: 0x0E & 0xFB = 0x0A, so only I2 goes.
    st(TPI_PC, 0xFB);
    EXPECT_EQ(tpi->regs[TPI_PC], 0x0A);
    /* masked off: nothing became active */
    EXPECT_EQ(tpi->regs[TPI_AIR], 0);
    /* a mask write lets latched interrupts through, highest first */
    st(TPI_DDRC, 0x0A);
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I3);
    EXPECT_EQ(irq(), CHIP_LINE_IRQ);
}

TEST_F(TpicoreTest, InputEdgesPerCreg)
{
    struct Row { BYTE creg; int line; std::vector<int> levels; BYTE latch; } rows[] = {
        /* I0-I2 latch on the falling edge only */
        { 0x01, 0, { 1 }, TPI_I0 },
        { 0x01, 2, { 1, 0 }, TPI_I2 },
        /* I3/I4: CREG bits 2/3 select the edge */
        { 0x01, 3, { 1 }, TPI_I3 },
        { 0x05, 3, { 1 }, 0 },
        { 0x05, 3, { 1, 0 }, TPI_I3 },
        { 0x01, 4, { 1 }, TPI_I4 },
        { 0x09, 4, { 1 }, 0 },
        { 0x09, 4, { 1, 0 }, TPI_I4 },
        /* no edge: asserting an input already low */
        { 0x01, 1, { 1, 1 }, TPI_I1 },
        /* no such line */
        { 0x01, 5, { 1 }, 0 },
    };
    for (auto &r : rows) {
        // Releases all lines as well as clearing the latches; otherwise a line left low by one row
        // would give no falling edge in the next.
        tpicore_reset(tpi);
        st(TPI_CREG, r.creg);
        for (int lv : r.levels)
            tpicore_set_int(tpi, r.line, lv);
        EXPECT_EQ(tpi->regs[TPI_PC] & 0x1F, r.latch) << "CREG " << (int)r.creg << " line " << r.line;
    }
    /* a second falling edge needs the line released first */
    tpicore_reset(tpi);
    st(TPI_CREG, 0x01);
    tpicore_set_int(tpi, 0, 1);
    st(TPI_PC, 0);
    tpicore_set_int(tpi, 0, 1);
    EXPECT_EQ(tpi->regs[TPI_PC], 0);
    tpicore_set_int(tpi, 0, 0);
    tpicore_set_int(tpi, 0, 1);
    EXPECT_EQ(tpi->regs[TPI_PC], TPI_I0);
    /* restore_line sets the remembered level without latching */
    tpicore_restore_line(tpi, 1, 0);
    // restore_line takes the pin level, so 0 means low, the opposite sense to tpicore_set_int. The
    // line already counts as low, and this call finds no edge.
    tpicore_set_int(tpi, 1, 1);
    EXPECT_EQ(tpi->regs[TPI_PC], TPI_I0);
}

TEST_F(TpicoreTest, CbHandshakeAndPulse)
{
    st(TPI_CREG, 0x01); /* CB handshake */
    // CREG writes can move CB themselves, so the log is emptied before the port store under test.
    cb.clear();
    st(TPI_PB, 0x55);
    EXPECT_EQ(cb, (std::vector<int>{ 0 }));
    // I4 is the acknowledge input for port B: its active edge, falling while CREG bit 3 is 0,
    // raises CB again.
    tpicore_set_int(tpi, 4, 1);
    EXPECT_EQ(cb, (std::vector<int>{ 0, 1 }));

    st(TPI_CREG, 0x41); /* CB pulse */
    cb.clear();
    st(TPI_PB, 0x66);
    EXPECT_EQ(cb, (std::vector<int>{ 0, 1 }));

    st(TPI_CREG, 0x81); /* manual low */
    EXPECT_EQ(cb.back(), 0);
    cb.clear();
    st(TPI_PB, 0x77);
    // In manual mode CB follows CREG alone, so a port B store must not reach the hook.
    EXPECT_TRUE(cb.empty());
    st(TPI_CREG, 0xC1); /* manual high */
    EXPECT_EQ(cb.back(), 1);
}

TEST_F(TpicoreTest, CaHandshakeAndPulseOnPortARead)
{
    st(TPI_CREG, 0x01); /* CA handshake */
    ca.clear();
    EXPECT_EQ(rd(TPI_PA), 0x11);
    EXPECT_EQ(ca, (std::vector<int>{ 0 }));
    // I3 plays the same part for port A as I4 does for port B, ending the handshake that the read
    // began.
    tpicore_set_int(tpi, 3, 1);
    EXPECT_EQ(ca, (std::vector<int>{ 0, 1 }));

    st(TPI_CREG, 0x11); /* CA pulse */
    ca.clear();
    rd(TPI_PA);
    EXPECT_EQ(ca, (std::vector<int>{ 0, 1 }));

    st(TPI_CREG, 0x21); /* manual low: a read leaves it */
    ca.clear();
    rd(TPI_PA);
    EXPECT_TRUE(ca.empty());
}

TEST_F(TpicoreTest, PlainPortsAndReadModifyWrite)
{
    st(TPI_DDRC, 0xF0);
    st(TPI_PC, 0xA5);
    // Pins set as inputs are sent out as 1: 0x00 | 0x0F = 0x0F after the DDRC write, then 0xA5 |
    // 0x0F = 0xAF. This needs CREG bit 0 clear, as reset leaves it.
    EXPECT_EQ(pc_stores, (std::vector<BYTE>{ 0x0F, 0xAF }));
    EXPECT_EQ(rd(TPI_PC), 0x33);
    EXPECT_EQ(rd(TPI_PB), 0x22);
    EXPECT_EQ(rd(TPI_DDRC), 0xF0);
    st(TPI_DDRA, 0xFF);
    // This must stay the last read before the read-modify-write below, since its value is what
    // gets replayed; the DDRC read before it would give 0xF0.
    EXPECT_EQ(rd(TPI_DDRA), 0xFF); /* last_read */
    pa_stores.clear();
    store_clks.clear();
    rmw = 1;
    st(TPI_PA, 0x42);
    EXPECT_EQ(rmw, 0);
    // The old value goes out one cycle early, then the new one at the current clock. DDRA is 0xFF,
    // so both bytes appear unchanged.
    EXPECT_EQ(pa_stores, (std::vector<BYTE>{ 0xFF, 0x42 }));
    EXPECT_EQ(store_clks, (std::vector<cycle_count_t>{ 999, 1000 }));
    /* the address repeats every 8 bytes */
    EXPECT_EQ(tpicore_peek(tpi, 0xDF0B), 0xFF);
}

TEST_F(TpicoreTest, ResetValues)
{
    // Both CA and CB are set to manual high and an interrupt is made active, so that reset has
    // something to undo on every output.
    st(TPI_CREG, 0xF3);
    st(TPI_DDRC, 0x1F);
    tpicore_set_int(tpi, 2, 1);
    ca.clear();
    cb.clear();
    ints.clear();
    tpicore_reset(tpi);
    for (int r = 0; r < 7; r++)
        EXPECT_EQ(tpi->regs[r], 0) << r;
    EXPECT_EQ(tpi->regs[TPI_AIR], 0);
    EXPECT_EQ(tpi->line_levels, 0xFF);
    // Comparing whole vectors also proves that reset calls each hook exactly once.
    EXPECT_EQ(ints, std::vector<int>{ 0 });
    EXPECT_EQ(ca, std::vector<int>{ 0 });
    EXPECT_EQ(cb, std::vector<int>{ 0 });
}

TEST_F(TpicoreTest, SnapshotRoundTrip)
{
    st(TPI_DDRA, 0xF0);
    st(TPI_PA, 0x12);
    st(TPI_DDRB, 0x0F);
    st(TPI_PB, 0x34);
    st(TPI_CREG, 0xE3); /* interrupt mode, priority, CB manual high, CA manual low */
    st(TPI_DDRC, 0x1F);
    tpicore_set_int(tpi, 1, 1);
    tpicore_set_int(tpi, 4, 1);
    // Leaves AIR empty with I1 still stacked, so that the re-asserted I4 gives a state where both
    // AIR and irq_stack are nonzero.
    rd(TPI_AIR); /* I4 acknowledged, I1 stacked */
    tpicore_set_int(tpi, 4, 0);
    tpicore_set_int(tpi, 4, 1); /* I4 active again */
    BYTE before[8];
    for (int r = 0; r < 8; r++)
        before[r] = tpi->regs[r];
    BYTE stack = tpi->irq_stack;

    TestTempDir tmp; /* ctest runs tests in parallel processes */
    std::string path = tmp.file("tpicore_rt.zsf");
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(tpicore_snapshot_write_module(tpi, s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    // Wipes the registers and the stack, so a match after loading cannot come from values left in
    // the context.
    tpicore_reset(tpi);
    restores.clear();
    ca.clear();
    cb.clear();
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(tpicore_snapshot_read_module(tpi, s), 0);
    snapshot_close(s);
    for (int r = 0; r < 8; r++)
        EXPECT_EQ(tpi->regs[r], before[r]) << r;
    EXPECT_EQ(tpi->irq_stack, stack);
    // Loading first restores the output as 0 and then as active, through restore_int and not
    // set_int.
    EXPECT_EQ(restores, (std::vector<int>{ 0, CHIP_LINE_IRQ }));
    EXPECT_EQ(ca, std::vector<int>{ 0 });
    EXPECT_EQ(cb, std::vector<int>{ 1 });
    // The output bytes are rebuilt from data and direction: 0x12 | 0x0F = 0x1F for port A and 0x34
    // | 0xF0 = 0xF4 for port B.
    EXPECT_EQ(tpi->old_pa, 0x1F);
    EXPECT_EQ(tpi->old_pb, 0xF4);
    /* the restored chip behaves the same */
    EXPECT_EQ(rd(TPI_AIR), TPI_I4);
    st(TPI_AIR, 0);
    // The AIR write pops I1, which shows that the restored stack works and was not merely copied
    // back.
    EXPECT_EQ(tpi->regs[TPI_AIR], TPI_I1);
    std::remove(path.c_str());

    /* a missing module fails */
    s = snapshot_create(path.c_str(), 1, 0, "C64");
    // This snapshot is closed without any module written to it, so it opens normally and only the
    // module read fails.
    ASSERT_NE(s, nullptr);
    snapshot_close(s);
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tpicore_snapshot_read_module(tpi, s), -1);
    snapshot_close(s);
    std::remove(path.c_str());
}

/* ---- the IEEE-488 interface's glue ---- */

class C64tpiTest : public ::testing::Test {
protected:
    /* The interface's own driver only: the virtual devices stay off the bus. */
    void SetUp() override
    {
        ieee488_set_emulation(0);
        c64tpi_setup_context(nullptr);
        c64tpi_init(c64tpi_context);
        ieee488_set_dav(4); /* another driver's pulls survive the interface's releases */
        ieee488_clr_dav(0xFB);
        tpicore_reset(c64tpi_context);
    }
    void TearDown() override
    {
        tpicore_shutdown(c64tpi_context);
        c64tpi_context = nullptr;
        ieee488_set_emulation(1);
    }
};

TEST_F(C64tpiTest, ResetReleasesTheBus)
{
    EXPECT_EQ(ieee488_bus.atn & 2, 0);
    EXPECT_EQ(ieee488_bus.nrfd & 2, 0);
    EXPECT_EQ(ieee488_bus.ndac & 2, 0);
    EXPECT_EQ(ieee488_bus.dav & 2, 0);
    EXPECT_EQ(ieee488_bus.eoi & 2, 0);
    EXPECT_EQ(ieee488_bus.bus, 0xFF);
}

TEST_F(C64tpiTest, PortADrivesAtnAndHandshake)
{
    c64tpi_store(0xDF03, 0xFF); /* DDRA */
    c64tpi_store(0xDF00, 0xF4); /* listening, ATN pulled */
    EXPECT_EQ(ieee488_bus.atn, 2);
    EXPECT_EQ(ieee488_bus.nrfd, 0);
    EXPECT_EQ(ieee488_bus.ndac, 0);
    c64tpi_store(0xDF00, 0xFC);
    EXPECT_EQ(ieee488_bus.atn, 0);
    c64tpi_store(0xDF00, 0x34); /* NRFD and NDAC pulled as well */
    EXPECT_EQ(ieee488_bus.atn, 2);
    EXPECT_EQ(ieee488_bus.nrfd, 2);
    EXPECT_EQ(ieee488_bus.ndac, 2);
    EXPECT_EQ(ieee488_bus.dav, 0);
    EXPECT_EQ(ieee488_bus.eoi, 0);

    /* talking: DAV from bit 4, EOI from bit 5, NRFD/NDAC released */
    c64tpi_store(0xDF01, 0x5A); /* PB, while listening: bus stays idle */
    c64tpi_store(0xDF04, 0xFF); /* DDRB */
    EXPECT_EQ(ieee488_bus.bus, 0xFF);
    c64tpi_store(0xDF00, 0xCB); /* talk, device, bit 4 and 5 clear */
    EXPECT_EQ(ieee488_bus.nrfd, 0);
    EXPECT_EQ(ieee488_bus.ndac, 0);
    EXPECT_EQ(ieee488_bus.dav, 2);
    EXPECT_EQ(ieee488_bus.eoi, 2);
    EXPECT_EQ(ieee488_bus.atn, 0);
    EXPECT_EQ(ieee488_bus.bus, 0x5A);
    c64tpi_store(0xDF01, 0xA5);
    EXPECT_EQ(ieee488_bus.bus, 0xA5);
}

TEST_F(C64tpiTest, UnchangedPortADrivesNothing)
{
    c64tpi_store(0xDF03, 0xFF);
    c64tpi_store(0xDF00, 0x34);
    ASSERT_EQ(ieee488_bus.ndac, 2);
    ieee488_clr_ndac(0xFD); /* changed behind the interface's back */
    ieee488_clr_atn_silent(0xFD);
    c64tpi_store(0xDF00, 0x34);
    EXPECT_EQ(ieee488_bus.ndac, 0);
    EXPECT_EQ(ieee488_bus.atn, 0);
}

TEST_F(C64tpiTest, PortInputsReadTheBus)
{
    c64tpi_store(0xDF03, 0x0F); /* DDRA: bits 0-3 out */
    c64tpi_store(0xDF00, 0x00); /* listening, device mode off, ATN pulled */
    ieee488_set_dav(4);
    EXPECT_EQ(c64tpi_read(0xDF00), 0xE0); /* DAV low in bit 4, outputs 0 */
    ieee488_clr_dav(0xFB);
    ieee488_set_eoi(4);
    EXPECT_EQ(c64tpi_read(0xDF00), 0xD0);
    ieee488_clr_eoi(0xFB);

    /* device mode: ATN shows in bit 3 (an input here) */
    c64tpi_store(0xDF03, 0x07);
    c64tpi_store(0xDF00, 0x01);
    ieee488_set_atn_silent(4);
    EXPECT_EQ(c64tpi_read(0xDF00) & 0x08, 0);
    ieee488_clr_atn_silent(0xFB);
    EXPECT_EQ(c64tpi_read(0xDF00) & 0x08, 0x08);

    /* port B while listening: the data lines */
    c64tpi_store(0xDF04, 0x00);
    EXPECT_EQ(c64tpi_read(0xDF01), 0xFF);
    c64tpi_store(0xDF00, 0x03); /* talk: reads 0xFF */
    c64tpi_store(0xDF01, 0x3C);
    c64tpi_store(0xDF04, 0xFF);
    EXPECT_EQ(ieee488_bus.bus, 0x3C);
    EXPECT_EQ(c64tpi_read(0xDF01), 0x3C);
    /* talking: NRFD in bit 7 */
    c64tpi_store(0xDF03, 0x00);
    ieee488_set_nrfd(4);
    EXPECT_EQ(c64tpi_read(0xDF00) & 0xC0, 0x40);
    ieee488_clr_nrfd(0xFB);
}

} // namespace
