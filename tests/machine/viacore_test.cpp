/* Tests of the VIA 6522 core, driven directly with a test-owned clock,
 * alarm context and interrupt status: timer 1 one-shot and free-run with
 * PB7, timer 2, IFR/IER, the CA/CB edge and handshake logic, the shift
 * register, the read-modify-write replay, a clock rebase and snapshot round
 * trips. */

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "machine/chipline.h"
#include "machine/viacore.h"
#include "support/tempdir.h"

namespace {

struct PortStore {
    BYTE value, old;
    WORD reg;
    cycle_count_t clk;
};

class ViacoreTest : public ::testing::Test {
protected:
    cycle_count_t clk = 1000;
    int rmw = 0;
    DWORD opinfo = 0;
    alarm_context_t *actx = nullptr;
    interrupt_status_t *ist = nullptr;
    clkguard_t *guard = nullptr;
    via_context_t *via = nullptr;

    BYTE port_a_in = 0xFF;
    BYTE port_b_in = 0xFF;
    std::vector<PortStore> pra_stores, prb_stores;
    std::vector<BYTE> sr_stores;
    std::vector<std::pair<cycle_count_t, int>> int_changes; /* (clock, value) on change */
    int int_value = 0;
    int set_int_calls = 0;
    int restored_int = -1;
    std::vector<int> ca2, cb2; /* levels handed to set_ca2 / set_cb2 */

    static ViacoreTest *self(via_context_t *ctx) { return static_cast<ViacoreTest *>(ctx->owner); }

    static void h_undump(via_context_t *, BYTE) {}
    static void h_store_pra(via_context_t *ctx, BYTE b, BYTE old, WORD r)
    {
        self(ctx)->pra_stores.push_back({ b, old, r, *ctx->clk_ptr });
    }
    static void h_store_prb(via_context_t *ctx, BYTE b, BYTE old, WORD r)
    {
        self(ctx)->prb_stores.push_back({ b, old, r, *ctx->clk_ptr });
    }
    static BYTE h_store_pcr(via_context_t *, BYTE b, WORD) { return b; }
    static void h_store_acr(via_context_t *, BYTE) {}
    static void h_store_sr(via_context_t *ctx, BYTE b) { self(ctx)->sr_stores.push_back(b); }
    static void h_store_t2l(via_context_t *, BYTE) {}
    static BYTE h_read_pra(via_context_t *ctx, WORD) { return self(ctx)->port_a_in; }
    static BYTE h_read_prb(via_context_t *ctx) { return self(ctx)->port_b_in; }
    static void h_set_int(via_context_t *ctx, int source, int value)
    {
        ViacoreTest *t = self(ctx);
        t->set_int_calls++;
        if (value != t->int_value) {
            t->int_changes.push_back({ *ctx->clk_ptr, value });
            t->int_value = value;
        }
        interrupt_set_irq(t->ist, (unsigned)source, value, *ctx->clk_ptr);
    }
    static void h_restore_int(via_context_t *ctx, int source, int value)
    {
        self(ctx)->restored_int = value;
        self(ctx)->int_value = value ? CHIP_LINE_IRQ : 0;
        interrupt_restore_irq(self(ctx)->ist, (unsigned)source, value);
    }
    static void h_set_ca2(via_context_t *ctx, int level) { self(ctx)->ca2.push_back(level); }
    static void h_set_cb2(via_context_t *ctx, int level) { self(ctx)->cb2.push_back(level); }

    void SetUp() override
    {
        clk = 1000;
        rmw = 0;
        pra_stores.clear();
        prb_stores.clear();
        sr_stores.clear();
        int_changes.clear();
        int_value = 0;
        set_int_calls = 0;
        restored_int = -1;
        actx = alarm_context_new("ViaTest");
        ist = interrupt_status_new(&clk);
        interrupt_status_init(ist, &opinfo);
        guard = clkguard_new(&clk, 0xFFF00000);

        via = static_cast<via_context_t *>(lib_calloc(1, sizeof(via_context_t)));
        viacore_setup_context(via);
        via->name = lib_strdup("TestVia");
        via->module_name = lib_strdup("TESTVIA");
        via->line_kind = CHIP_LINE_IRQ;
        via->clk_ptr = &clk;
        via->rmw_flag_ptr = &rmw;
        via->owner = this;
        via->undump_pra = h_undump;
        via->undump_prb = h_undump;
        via->undump_pcr = h_undump;
        via->undump_acr = h_undump;
        via->store_pra = h_store_pra;
        via->store_prb = h_store_prb;
        via->store_pcr = h_store_pcr;
        via->store_acr = h_store_acr;
        via->store_sr = h_store_sr;
        via->store_t2l = h_store_t2l;
        via->read_pra = h_read_pra;
        via->read_prb = h_read_prb;
        via->set_int = h_set_int;
        via->restore_int = h_restore_int;
        via->set_ca2 = h_set_ca2;
        via->set_cb2 = h_set_cb2;
        viacore_init(via, actx, ist, guard);
        viacore_reset(via);
        ca2.clear();
        cb2.clear();
    }

    void TearDown() override
    {
        viacore_shutdown(via);
        clkguard_destroy(guard);
        interrupt_status_destroy(ist);
        alarm_context_destroy(actx);
    }

    /* The CPU loop: advance one cycle at a time, running due alarms. */
    void run_to(cycle_count_t target)
    {
        while (clk < target) {
            clk++;
            while (clk >= alarm_context_next_pending_clk(actx))
                alarm_context_dispatch(actx, clk);
        }
    }

    /* A CPU store whose store clock is s (the CPU clock is s + 1). */
    void store_at(cycle_count_t s, int reg, BYTE value)
    {
        run_to(s + 1);
        viacore_store(via, (WORD)reg, value);
    }

    unsigned t1_at(cycle_count_t c)
    {
        run_to(c);
        return viacore_peek(via, VIA_T1CL) | (viacore_peek(via, VIA_T1CH) << 8);
    }

    unsigned t2_at(cycle_count_t c)
    {
        run_to(c);
        return viacore_peek(via, VIA_T2CL) | (viacore_peek(via, VIA_T2CH) << 8);
    }

    int pb7_at(cycle_count_t c)
    {
        run_to(c);
        return (viacore_peek(via, VIA_PRB) >> 7) & 1;
    }

    std::vector<cycle_count_t> assert_clocks() const
    {
        std::vector<cycle_count_t> v;
        for (auto &p : int_changes)
            if (p.second)
                v.push_back(p.first);
        return v;
    }

    /* Starts timer 1 with `latch` by a T1 high store at store clock s. */
    void start_t1(cycle_count_t s, unsigned latch)
    {
        store_at(s - 1, VIA_T1CL, (BYTE)(latch & 0xFF));
        store_at(s, VIA_T1CH, (BYTE)(latch >> 8));
    }

    /* A directory of its own: ctest runs tests in parallel processes. */
    TestTempDir tmp;
    std::string snap_path(const char *tag)
    {
        return tmp.file(std::string("viacore_") + tag + ".zsf");
    }

    void write_snapshot(const std::string &path)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(viacore_snapshot_write_module(via, s), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    int read_snapshot(const std::string &path)
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr)
            return -2;
        int r = viacore_snapshot_read_module(via, s);
        snapshot_close(s);
        return r;
    }
};

/* ---- timer 1 ---- */

TEST_F(ViacoreTest, Timer1CountsLatchDownThroughFFFFAndReloads)
{
    const cycle_count_t S = 2000;
    start_t1(S, 10);

    struct { cycle_count_t at; unsigned value; } rows[] = {
        { S + 1, 10 }, { S + 2, 9 }, { S + 11, 0 }, { S + 12, 0xFFFF },
        { S + 13, 10 }, { S + 23, 0 }, { S + 24, 0xFFFF }, { S + 25, 10 },
    };
    for (auto &r : rows)
        EXPECT_EQ(t1_at(r.at), r.value) << "at S+" << (r.at - S);
}

TEST_F(ViacoreTest, Timer1FreeRunFlagsEveryPeriodOneShotOnce)
{
    const cycle_count_t S = 2000;
    struct { BYTE acr; std::vector<cycle_count_t> flags; } modes[] = {
        { 0x00, { S + 12 } },
        { 0x40, { S + 12, S + 24, S + 36, S + 48 } },
    };
    for (auto &m : modes) {
        TearDown();
        SetUp();
        store_at(1500, VIA_IER, 0x80 | VIA_IM_T1);
        store_at(1501, VIA_ACR, m.acr);
        start_t1(S, 10);
        std::vector<cycle_count_t> flags;
        for (cycle_count_t c = S + 1; c <= S + 50; c++) {
            run_to(c);
            if (via->ifr & VIA_IM_T1) {
                flags.push_back(c);
                EXPECT_EQ(ist->global_pending_int & INTFLAG_IRQ, INTFLAG_IRQ);
                /* reading T1 low acknowledges */
                viacore_read(via, VIA_T1CL);
                EXPECT_EQ(via->ifr & VIA_IM_T1, 0);
                EXPECT_EQ(int_value, 0);
            }
        }
        EXPECT_EQ(flags, m.flags) << "ACR " << (int)m.acr;
        /* the counter keeps running in one-shot mode too */
        EXPECT_EQ(t1_at(S + 61), 10u);
    }
}

TEST_F(ViacoreTest, ReadingT1HighDoesNotAcknowledge)
{
    store_at(1500, VIA_IER, 0x80 | VIA_IM_T1);
    start_t1(2000, 3);
    run_to(2010);
    ASSERT_TRUE(via->ifr & VIA_IM_T1);
    viacore_read(via, VIA_T1CH);
    EXPECT_TRUE(via->ifr & VIA_IM_T1);
    EXPECT_NE(int_value, 0);
    viacore_read(via, VIA_T1CL);
    EXPECT_FALSE(via->ifr & VIA_IM_T1);
    EXPECT_EQ(int_value, 0);
    EXPECT_EQ(ist->global_pending_int & INTFLAG_IRQ, 0u);
}

/* PB7 reads 0 after the T1 high store and 1 from the zero on; one-shot
   keeps it 1, free-run toggles it at every zero. A sparse reader sees the
   same level as one that looks every cycle. */
TEST_F(ViacoreTest, Pb7FollowsTimer1)
{
    const cycle_count_t S = 3000;
    struct { BYTE acr; int expect[4]; } modes[] = {
        /* levels on [S+1,S+11], [S+12,S+23], [S+24,S+35], [S+36,S+47] */
        { 0x80, { 0, 1, 1, 1 } },
        { 0xC0, { 0, 1, 0, 1 } },
    };
    for (auto &m : modes) {
        for (int sparse = 0; sparse < 2; sparse++) {
            TearDown();
            SetUp();
            store_at(2000, VIA_ACR, m.acr);
            start_t1(S, 10);
            for (int seg = 0; seg < 4; seg++) {
                cycle_count_t from = seg == 0 ? S + 1 : S + 12 * seg;
                cycle_count_t to = S + 12 * seg + 11;
                if (sparse) {
                    cycle_count_t mid = (from + to) / 2;
                    EXPECT_EQ(pb7_at(mid), m.expect[seg])
                        << "ACR " << (int)m.acr << " sparse at S+" << (mid - S);
                } else {
                    for (cycle_count_t c = from; c <= to; c++)
                        EXPECT_EQ(pb7_at(c), m.expect[seg])
                            << "ACR " << (int)m.acr << " at S+" << (c - S);
                }
            }
        }
    }
}

TEST_F(ViacoreTest, Pb7NotMixedInWithoutAcrBit7)
{
    store_at(2000, VIA_DDRB, 0x0F);
    store_at(2001, VIA_PRB, 0x05);
    port_b_in = 0xA0;
    run_to(2010);
    EXPECT_EQ(viacore_read(via, VIA_PRB), 0xA5);
    EXPECT_EQ(via->input_latch_b, 0xA0);
}

/* ---- timer 2 ---- */

TEST_F(ViacoreTest, Timer2OneShot)
{
    const cycle_count_t S = 2000;
    store_at(1500, VIA_IER, 0x80 | VIA_IM_T2);
    store_at(S - 1, VIA_T2CL, 5);
    store_at(S, VIA_T2CH, 0);

    EXPECT_EQ(t2_at(S + 1), 5u);
    EXPECT_EQ(t2_at(S + 6), 0u);
    EXPECT_FALSE(via->ifr & VIA_IM_T2);
    EXPECT_EQ(t2_at(S + 7), 0xFFFFu);
    EXPECT_TRUE(via->ifr & VIA_IM_T2);
    EXPECT_EQ(assert_clocks(), std::vector<cycle_count_t>{ S + 7 });
    EXPECT_EQ(t2_at(S + 8), 0xFFFEu);

    /* acknowledged by a T2 low read; no reload, no second flag */
    viacore_read(via, VIA_T2CL);
    EXPECT_FALSE(via->ifr & VIA_IM_T2);
    EXPECT_EQ(t2_at(S + 7 + 65536 + 10), (0xFFFFu - 65546u) & 0xFFFF);
    EXPECT_FALSE(via->ifr & VIA_IM_T2);
}

/* A flag due inside the current instruction is visible to a register read
   even before the CPU loop has dispatched its alarm. */
TEST_F(ViacoreTest, ReadRunsDueAlarmFirst)
{
    store_at(1999, VIA_T2CL, 2);
    store_at(2000, VIA_T2CH, 0);
    run_to(2003);
    clk = 2004; /* the alarm at 2004 has not been dispatched */
    EXPECT_EQ(viacore_read(via, VIA_IFR) & VIA_IM_T2, VIA_IM_T2);
}

/* ---- IFR / IER ---- */

TEST_F(ViacoreTest, IfrAndIerSemantics)
{
    EXPECT_EQ(viacore_read(via, VIA_IER), 0x80);
    store_at(2000, VIA_IER, 0x80 | 0x42);
    EXPECT_EQ(viacore_read(via, VIA_IER), 0xC2);
    store_at(2001, VIA_IER, 0x02); /* bit 7 clear: clear bits */
    EXPECT_EQ(viacore_read(via, VIA_IER), 0xC0);

    /* a flag without its enable bit: no bit 7, no interrupt */
    viacore_signal(via, VIA_SIG_CB1, VIA_SIG_FALL);
    EXPECT_EQ(viacore_read(via, VIA_IFR), VIA_IM_CB1);
    EXPECT_EQ(int_value, 0);

    store_at(2002, VIA_IER, 0x80 | VIA_IM_CB1);
    EXPECT_EQ(viacore_read(via, VIA_IFR), 0x80 | VIA_IM_CB1);
    EXPECT_EQ(int_value, CHIP_LINE_IRQ);

    /* writing 1s to the IFR clears those flags */
    store_at(2003, VIA_IFR, VIA_IM_CB1);
    EXPECT_EQ(viacore_read(via, VIA_IFR), 0);
    EXPECT_EQ(int_value, 0);
}

/* ---- CA1 / CA2 / CB1 / CB2 edges ---- */

TEST_F(ViacoreTest, InputEdgesFollowPcr)
{
    struct Row { BYTE pcr; int line; int edge; int flag; } rows[] = {
        { 0x00, VIA_SIG_CA1, VIA_SIG_FALL, VIA_IM_CA1 },
        { 0x00, VIA_SIG_CA1, VIA_SIG_RISE, 0 },
        { 0x01, VIA_SIG_CA1, VIA_SIG_RISE, VIA_IM_CA1 },
        { 0x01, VIA_SIG_CA1, VIA_SIG_FALL, 0 },
        { 0x00, VIA_SIG_CA2, VIA_SIG_FALL, VIA_IM_CA2 },
        { 0x00, VIA_SIG_CA2, VIA_SIG_RISE, 0 },
        { 0x04, VIA_SIG_CA2, VIA_SIG_RISE, VIA_IM_CA2 },
        { 0x04, VIA_SIG_CA2, VIA_SIG_FALL, 0 },
        { 0x0C, VIA_SIG_CA2, VIA_SIG_FALL, 0 }, /* output: ignored */
        { 0x00, VIA_SIG_CB1, VIA_SIG_FALL, VIA_IM_CB1 },
        { 0x10, VIA_SIG_CB1, VIA_SIG_RISE, VIA_IM_CB1 },
        { 0x10, VIA_SIG_CB1, VIA_SIG_FALL, 0 },
        { 0x00, VIA_SIG_CB2, VIA_SIG_FALL, VIA_IM_CB2 },
        { 0x40, VIA_SIG_CB2, VIA_SIG_RISE, VIA_IM_CB2 },
        { 0x40, VIA_SIG_CB2, VIA_SIG_FALL, 0 },
        { 0x80, VIA_SIG_CB2, VIA_SIG_FALL, 0 }, /* output: ignored */
        { 0x00, 7, VIA_SIG_FALL, 0 },           /* no such line */
    };
    for (auto &r : rows) {
        store_at(clk, VIA_PCR, r.pcr);
        store_at(clk, VIA_IFR, 0x7F);
        viacore_signal(via, r.line, r.edge);
        EXPECT_EQ(via->ifr, r.flag) << "PCR " << (int)r.pcr << " line " << r.line
                                    << " edge " << r.edge;
    }
}

TEST_F(ViacoreTest, Cb2EdgeWhileOutputCallsNoHook)
{
    store_at(2000, VIA_PCR, 0xE0); /* CB2 manual high */
    store_at(2001, VIA_IER, 0xFF);
    int calls = set_int_calls;
    cb2.clear();
    viacore_signal(via, VIA_SIG_CB2, VIA_SIG_FALL);
    viacore_signal(via, VIA_SIG_CB2, VIA_SIG_RISE);
    EXPECT_EQ(set_int_calls, calls);
    EXPECT_TRUE(cb2.empty());
    EXPECT_EQ(via->ifr, 0);
}

TEST_F(ViacoreTest, PortAccessClearsFlagsExceptIndependentInputs)
{
    struct Row { BYTE pcr; int reg; bool store; int left; } rows[] = {
        /* CA2 negative-edge input: ORA access clears CA1 and CA2 */
        { 0x00, VIA_PRA, true, 0 },
        { 0x00, VIA_PRA, false, 0 },
        /* CA2 independent input: CA2 stays */
        { 0x02, VIA_PRA, true, VIA_IM_CA2 },
        { 0x02, VIA_PRA, false, VIA_IM_CA2 },
        /* port A without handshake clears nothing */
        { 0x00, VIA_PRA_NHS, false, VIA_IM_CA1 | VIA_IM_CA2 },
        /* the same for port B and CB1/CB2 */
        { 0x00, VIA_PRB, true, 0 },
        { 0x20, VIA_PRB, false, VIA_IM_CB2 },
    };
    for (auto &r : rows) {
        store_at(clk, VIA_PCR, r.pcr);
        store_at(clk, VIA_IFR, 0x7F);
        bool a = r.reg != VIA_PRB;
        viacore_signal(via, a ? VIA_SIG_CA1 : VIA_SIG_CB1, VIA_SIG_FALL);
        viacore_signal(via, a ? VIA_SIG_CA2 : VIA_SIG_CB2, VIA_SIG_FALL);
        if (r.store)
            store_at(clk, r.reg, 0);
        else {
            run_to(clk + 1);
            viacore_read(via, (WORD)r.reg);
        }
        EXPECT_EQ(via->ifr, r.left) << "PCR " << (int)r.pcr << " reg " << r.reg;
    }
}

TEST_F(ViacoreTest, Ca2AndCb2HandshakeAndPulse)
{
    /* pulse mode: low then high on the same ORA store */
    store_at(2000, VIA_PCR, 0x0A);
    ca2.clear();
    store_at(2001, VIA_PRA, 0x12);
    EXPECT_EQ(ca2, (std::vector<int>{ 0, 1 }));

    /* handshake mode: low until the next active CA1 edge */
    store_at(2002, VIA_PCR, 0x08);
    ca2.clear();
    store_at(2003, VIA_PRA, 0x34);
    EXPECT_EQ(ca2, (std::vector<int>{ 0 }));
    EXPECT_EQ(via->ca2_state, 0);
    viacore_signal(via, VIA_SIG_CA1, VIA_SIG_RISE); /* not the active edge */
    EXPECT_EQ(via->ca2_state, 0);
    viacore_signal(via, VIA_SIG_CA1, VIA_SIG_FALL);
    EXPECT_EQ(ca2, (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(via->ca2_state, 1);
    /* a read of ORA pulls it low as well */
    ca2.clear();
    run_to(clk + 1);
    viacore_read(via, VIA_PRA);
    EXPECT_EQ(ca2, (std::vector<int>{ 0 }));

    /* CB2: a store to ORB, not a read, runs the handshake */
    store_at(clk, VIA_PCR, 0xA0);
    cb2.clear();
    store_at(clk, VIA_PRB, 0x00);
    EXPECT_EQ(cb2, (std::vector<int>{ 0, 1 }));
    store_at(clk, VIA_PCR, 0x80);
    cb2.clear();
    run_to(clk + 1);
    viacore_read(via, VIA_PRB);
    EXPECT_TRUE(cb2.empty());
    store_at(clk, VIA_PRB, 0x00);
    EXPECT_EQ(cb2, (std::vector<int>{ 0 }));
    viacore_signal(via, VIA_SIG_CB1, VIA_SIG_FALL);
    EXPECT_EQ(cb2, (std::vector<int>{ 0, 1 }));

    /* manual outputs follow the PCR at once */
    ca2.clear();
    cb2.clear();
    store_at(clk, VIA_PCR, 0xCC);
    EXPECT_EQ(ca2, (std::vector<int>{ 0 }));
    EXPECT_EQ(cb2, (std::vector<int>{ 0 }));
    store_at(clk, VIA_PCR, 0xEE);
    EXPECT_EQ(ca2, (std::vector<int>{ 0, 1 }));
    EXPECT_EQ(cb2, (std::vector<int>{ 0, 1 }));
}

/* ---- ports, shift register, read-modify-write ---- */

TEST_F(ViacoreTest, PortStoresCombineOutputAndDirection)
{
    store_at(2000, VIA_DDRA, 0xF0);
    store_at(2001, VIA_PRA_NHS, 0x5A);
    ASSERT_EQ(pra_stores.size(), 2u);
    EXPECT_EQ(pra_stores[0].value, 0x0F);
    EXPECT_EQ(pra_stores[0].old, 0xFF);
    EXPECT_EQ(pra_stores[0].reg, VIA_DDRA);
    EXPECT_EQ(pra_stores[1].value, 0x5F);
    EXPECT_EQ(pra_stores[1].old, 0x0F);
    EXPECT_EQ(pra_stores[1].reg, VIA_PRA_NHS); /* no handshake: the owner can tell */
    store_at(2002, VIA_PRA, 0x5A);
    ASSERT_EQ(pra_stores.size(), 3u);
    EXPECT_EQ(pra_stores[2].reg, VIA_PRA);
    EXPECT_EQ(viacore_read(via, VIA_PRA), 0xFF); /* the owner's whole byte */
    EXPECT_EQ(via->regs[VIA_PRA], 0x5A);
}

TEST_F(ViacoreTest, ShiftRegisterOnlyStores)
{
    store_at(2000, VIA_ACR, 0x1C); /* a shift mode */
    store_at(2001, VIA_IER, 0xFF);
    store_at(2002, VIA_SR, 0x5A);
    EXPECT_EQ(sr_stores, std::vector<BYTE>{ 0x5A });
    run_to(5000);
    EXPECT_EQ(viacore_read(via, VIA_SR), 0x5A);
    EXPECT_EQ(via->ifr & VIA_IM_SR, 0);
}

TEST_F(ViacoreTest, ReadModifyWriteStoresOldValueOneCycleEarlier)
{
    store_at(2000, VIA_DDRB, 0xFF);
    store_at(2001, VIA_PRB, 0x81);
    run_to(2005);
    EXPECT_EQ(viacore_read(via, VIA_PRB), 0x81); /* last_read */
    prb_stores.clear();
    run_to(2008);
    rmw = 1;
    viacore_store(via, VIA_PRB, 0x7E);
    EXPECT_EQ(rmw, 0);
    ASSERT_EQ(prb_stores.size(), 2u);
    EXPECT_EQ(prb_stores[0].value, 0x81);
    EXPECT_EQ(prb_stores[0].clk, 2007u);
    EXPECT_EQ(prb_stores[1].value, 0x7E);
    EXPECT_EQ(prb_stores[1].clk, 2008u);
    /* -1 (after a snapshot) is no read-modify-write */
    prb_stores.clear();
    rmw = -1;
    viacore_store(via, VIA_PRB, 0x11);
    EXPECT_EQ(prb_stores.size(), 1u);
}

/* ---- clock rebase ---- */

/* A free-running timer 1 keeps its phase across a clock rebase even when
   its zero clock lies many periods back. */
TEST_F(ViacoreTest, ClockRebaseKeepsTimer1Phase)
{
    const cycle_count_t S = 5000000;
    const unsigned latch = 100; /* period 102 */
    clk = S - 10;
    viacore_reset(via);
    store_at(S - 5, VIA_IER, 0x80 | VIA_IM_T1);
    store_at(S - 4, VIA_ACR, 0x40);
    store_at(S - 3, VIA_T2CL, 0x34);
    store_at(S - 2, VIA_T2CH, 0x12);
    start_t1(S, latch);
    run_to(S + 30000);

    auto expect_t1 = [&](cycle_count_t c) { /* first zero at S + 102 */
        cycle_count_t z = S + latch + 2;
        if (c <= z)
            return (z - c - 1) & 0xFFFF;
        return (latch - ((c - z - 1) % (latch + 2))) & 0xFFFF;
    };
    unsigned t2_before = t2_at(S + 30000);

    const cycle_count_t amount = 4000000;
    clk -= amount;
    alarm_context_shift_clocks(actx, amount, -1);
    viacore_clk_overflow_callback(amount, via);

    EXPECT_EQ(t2_at(clk), t2_before);
    int_changes.clear();
    for (cycle_count_t c = clk; c < S + 30300 - amount; c += 7) {
        EXPECT_EQ(t1_at(c), expect_t1(c + amount)) << "at " << c;
        viacore_read(via, VIA_T1CL); /* acknowledge */
    }
    /* the interrupts keep coming at the old phase */
    ASSERT_FALSE(assert_clocks().empty());
    EXPECT_EQ((assert_clocks()[0] + amount - (S + latch + 2)) % (latch + 2), 0u);
}

/* ---- snapshot ---- */

/* Peeks every register on every cycle of a window and notes the clocks of
   interrupt assertions. PB7 is not part of the state that must survive. */
struct Trace {
    std::vector<BYTE> regs;
    std::vector<cycle_count_t> irqs;
    bool operator==(const Trace &o) const { return regs == o.regs && irqs == o.irqs; }
};

class ViacoreSnapshotTest : public ViacoreTest {
protected:
    Trace trace(cycle_count_t from, cycle_count_t to)
    {
        Trace t;
        int_changes.clear();
        for (cycle_count_t c = from; c <= to; c++) {
            run_to(c);
            for (int r = 0; r < 16; r++) {
                BYTE v = viacore_peek(via, (WORD)r);
                t.regs.push_back(r == VIA_PRB ? (v & 0x7F) : v);
            }
            /* acknowledge timer 1 now and then, so that flags come back */
            if ((c % 50) == 0) {
                viacore_read(via, VIA_T1CL);
                viacore_read(via, VIA_T2CL);
            }
        }
        t.irqs = assert_clocks();
        return t;
    }

    /* The state: timer 1 free-running with latch 37, timer 2 counting,
       both interrupts enabled, ports, PCR, SR. */
    void build_state()
    {
        store_at(2000, VIA_DDRA, 0x0F);
        store_at(2001, VIA_PRA, 0xA5);
        store_at(2002, VIA_DDRB, 0xF0);
        store_at(2003, VIA_PRB, 0x3C);
        store_at(2004, VIA_PCR, 0xEE);
        store_at(2005, VIA_SR, 0x99);
        store_at(2006, VIA_ACR, 0x40);
        store_at(2007, VIA_IER, 0x80 | VIA_IM_T1 | VIA_IM_T2 | VIA_IM_CA2);
        store_at(2008, VIA_T2CL, 200);
        store_at(2009, VIA_T2CH, 0);
        start_t1(2011, 37);
        viacore_signal(via, VIA_SIG_CA1, VIA_SIG_FALL);
    }

    /* Writes at clock x, traces x..x+window, rewinds, restores at x and
       traces again. */
    void round_trip(cycle_count_t x, const char *tag)
    {
        run_to(x);
        std::string path = snap_path(tag);
        write_snapshot(path);
        Trace a = trace(x, x + 400);

        /* scramble, rewind, restore */
        viacore_reset(via);
        clk = x;
        int_value = 0;
        ASSERT_EQ(read_snapshot(path), 0);
        EXPECT_EQ(restored_int, via->ifr & via->ier & 0x7F);
        Trace b = trace(x, x + 400);
        EXPECT_TRUE(a == b) << "restored at " << x;
        EXPECT_FALSE(a.irqs.empty());
        EXPECT_EQ(a.irqs, b.irqs);
        std::remove(path.c_str());
    }
};

TEST_F(ViacoreSnapshotTest, RoundTripKeepsRegistersAndInterruptClocks)
{
    build_state();
    round_trip(2100, "mid");
}

/* Written in the very cycle timer 1 passes zero: the next free-running
   interrupt comes one period later, not 65,536 cycles late. */
TEST_F(ViacoreSnapshotTest, RoundTripInTimer1ZeroCycle)
{
    build_state();
    /* T1 high stored at 2011 with latch 37: zeros at 2050, 2089, 2128, ... */
    ASSERT_EQ(t1_at(2089), 0xFFFFu);
    round_trip(2128, "zero");
}

/* After a reset the latch registers read $FF and timer 1 counts down from
   $FFFF by that latch; a snapshot of the reset chip gives the same. */
TEST_F(ViacoreSnapshotTest, AResetTimerAgreesWithItsLatchesAndSurvivesASnapshot)
{
    run_to(1500);
    viacore_reset(via);
    EXPECT_EQ(viacore_peek(via, VIA_T1LL), 0xFF);
    EXPECT_EQ(viacore_peek(via, VIA_T1LH), 0xFF);
    EXPECT_EQ(t1_at(1501), 0xFFFFu);
    EXPECT_EQ(t1_at(1502), 0xFFFEu);
    EXPECT_EQ(t1_at(1600), 0xFFFFu - 99);

    const cycle_count_t x = 1700;
    run_to(x);
    std::string path = snap_path("reset");
    write_snapshot(path);
    Trace a = trace(x, x + 400);
    viacore_reset(via);
    clk = x;
    ASSERT_EQ(read_snapshot(path), 0);
    Trace b = trace(x, x + 400);
    EXPECT_TRUE(a.regs == b.regs) << "the restored latches or counter differ";
    std::remove(path.c_str());
}

TEST_F(ViacoreSnapshotTest, ReadRefusesMissingModuleAndNewerMajor)
{
    std::string path = snap_path("ver");
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "TESTVIA", 2, 0);
    ASSERT_NE(m, nullptr);
    snapshot_module_close(m);
    snapshot_close(s);
    EXPECT_EQ(read_snapshot(path), -1);

    /* an older name is accepted */
    s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    lib_free(via->module_name);
    via->module_name = lib_strdup("OLDVIA");
    ASSERT_EQ(viacore_snapshot_write_module(via, s), 0);
    snapshot_close(s);
    lib_free(via->module_name);
    via->module_name = lib_strdup("TESTVIA");
    EXPECT_EQ(read_snapshot(path), -1);
    via->module_name_alt2 = lib_strdup("OLDVIA");
    EXPECT_EQ(read_snapshot(path), 0);
    std::remove(path.c_str());
}

} // namespace
