/* Tests of the CIA 6526 core driven directly: a test-owned CPU clock,
 * read-modify-write flag, alarm context, interrupt status and clock guard,
 * and hooks that record what the chip does to its owner. */

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "machine/ciacore.h"

#include "ciacore_fixture.h"

namespace {

using zemu_test::CiaRig;

/* Loads a stopped timer A (B with `b`) with a value: latch and counter. */
static void load_timer(CiaRig &r, cycle_count_t s, WORD value, bool b = false)
{
    r.store(s, b ? CIA_TBL : CIA_TAL, (BYTE)(value & 0xFF));
    r.store(s + 1, b ? CIA_TBH : CIA_TAH, (BYTE)(value >> 8));
}

/* ------------------------------------------------------------------------
 * Timer timing through the register interface
 * ------------------------------------------------------------------------ */

/* A start/stop/force-load sequence and the counter read at given clocks. */
struct TimerStep {
    cycle_count_t at; /* store clock (relative to the base) */
    int reg;          /* register stored */
    BYTE value;
};
struct TimerProbe {
    cycle_count_t at; /* read clock (relative) */
    int reg;          /* register read */
    BYTE expect;
};
struct TimerCase {
    const char *name;
    std::vector<TimerStep> steps;
    std::vector<TimerProbe> probes;
};

class CiacoreTimerSequence : public ::testing::TestWithParam<TimerCase> {};

TEST_P(CiacoreTimerSequence, CounterReadsAtEachClock)
{
    const TimerCase &tc = GetParam();
    const cycle_count_t base = 1000;
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(base - 20);
    load_timer(r, base - 10, 5);

    size_t si = 0;
    for (const TimerProbe &p : tc.probes) {
        while (si < tc.steps.size() && tc.steps[si].at < p.at) {
            r.store(base + tc.steps[si].at, tc.steps[si].reg, tc.steps[si].value);
            si++;
        }
        EXPECT_EQ(r.read(base + p.at, p.reg), p.expect) << tc.name << " read at S+" << p.at;
    }
}

static std::vector<TimerProbe> counter_reads(cycle_count_t from, std::vector<int> values)
{
    std::vector<TimerProbe> v;
    for (size_t i = 0; i < values.size(); i++)
        v.push_back({from + (cycle_count_t)i, CIA_TAL, (BYTE)values[i]});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Ciacore, CiacoreTimerSequence,
    ::testing::Values(
        /* Latch 5 started at S reads 5,5,5,4,3,2,1 at S..S+6, underflows at
           S+7 and reads 5,5,4 at S+7..S+9 (S itself is before the store's
           CPU clock, so reads start at S+1). */
        TimerCase{"start", {{0, CIA_CRA, 0x01}}, counter_reads(1, {5, 5, 4, 3, 2, 1, 5, 5, 4, 3, 2, 1, 5})},
        /* Stopping at S+4 (counter 3 there): the pipeline still counts two
           cycles, then the counter holds. */
        TimerCase{"stop", {{0, CIA_CRA, 0x01}, {4, CIA_CRA, 0x00}},
                  counter_reads(1, {5, 5, 4, 3, 2, 1, 1, 1, 1})},
        /* Restarting after a stop: holds two cycles again. */
        TimerCase{"stop-start", {{0, CIA_CRA, 0x01}, {4, CIA_CRA, 0x00}, {8, CIA_CRA, 0x01}},
                  counter_reads(1, {5, 5, 4, 3, 2, 1, 1, 1, 1, 1, 5, 5, 4})},
        /* Force load while running: the latch reaches the counter two
           cycles after the store. */
        TimerCase{"force-load", {{0, CIA_CRA, 0x01}, {3, CIA_TAL, 9}, {4, CIA_CRA, 0x11}},
                  counter_reads(1, {5, 5, 4, 3, 2, 9, 9, 8, 7})},
        /* Start and force load in one write: counts from the latch. */
        TimerCase{"start-load", {{0, CIA_TAL, 3}, {1, CIA_CRA, 0x11}},
                  counter_reads(2, {5, 3, 3, 2, 1, 3, 3, 2})},
        /* One-shot: stops in the underflow cycle with the counter reloaded,
           and CRA reads as stopped from then on. */
        TimerCase{"one-shot",
                  {{0, CIA_CRA, 0x09}},
                  {{5, CIA_CRA, 0x09}, {6, CIA_TAL, 1}, {7, CIA_CRA, 0x08}, {8, CIA_TAL, 5},
                   {50, CIA_TAL, 5}, {51, CIA_CRA, 0x08}}},
        /* The timer high byte: a stopped timer loads at once, a running
           one only changes the latch (seen at the next underflow). */
        TimerCase{"high-byte",
                  {{0, CIA_TAL, 2}, {1, CIA_TAH, 0}, {3, CIA_CRA, 0x01}, {5, CIA_TAL, 7}, {6, CIA_TAH, 0}},
                  counter_reads(2, {2, 2, 2, 2, 1, 7, 7, 6, 5})}),
    [](const ::testing::TestParamInfo<TimerCase> &info) {
        std::string n = info.param.name;
        for (char &c : n)
            if (c == '-') c = '_';
        return n;
    });

TEST(CiacoreTimer, EnabledInterruptIsAssertedOneCycleAfterTheUnderflow)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 5);
    r.store(120, CIA_ICR, 0x81);
    r.store(130, CIA_CRA, 0x01); /* S = 130: underflows at 137, 143, ... */
    r.run_to(200);
    ASSERT_EQ(r.line_changes.size(), 1u);
    EXPECT_EQ(r.line_changes[0].value, CHIP_LINE_IRQ);
    EXPECT_EQ(r.line_changes[0].clock, 138u);
    EXPECT_EQ(r.ctx->int_output, 1);
    /* Once signalled, the alarm stops after one more underflow: the later
       ones are only counted. */
    EXPECT_LE(r.ints.size(), 2u);
    /* The read returns the flags once and releases one cycle later. */
    EXPECT_EQ(r.read(200, CIA_ICR), 0x81);
    ASSERT_EQ(r.line_changes.size(), 2u);
    EXPECT_EQ(r.line_changes[1].value, 0);
    EXPECT_EQ(r.line_changes[1].clock, 201u);
    EXPECT_EQ(r.read(201, CIA_ICR), 0x00);
    EXPECT_EQ(r.ctx->int_output, 0);
    /* After the read the alarm is back: the next underflow after 200 is 203. */
    r.run_to(210);
    ASSERT_EQ(r.line_changes.size(), 3u);
    EXPECT_EQ(r.line_changes[2].value, CHIP_LINE_IRQ);
    EXPECT_EQ(r.line_changes[2].clock, 204u);
}

TEST(CiacoreTimer, InterruptReachesTheInterruptStatus)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 5);
    r.store(120, CIA_ICR, 0x81);
    r.store(130, CIA_CRA, 0x01);
    r.run_to(136);
    EXPECT_FALSE(r.int_status->global_pending_int & INTFLAG_IRQ);
    r.run_to(150);
    EXPECT_TRUE(r.int_status->global_pending_int & INTFLAG_IRQ);
    EXPECT_EQ(r.int_status->irq_clk, 138u);
    r.read(150, CIA_ICR);
    EXPECT_FALSE(r.int_status->global_pending_int & INTFLAG_IRQ);
}

/* The ICR read quirks around an underflow at U = 137. */
struct IcrQuirk {
    const char *name;
    int line_kind;
    bool timer_b;
    cycle_count_t read_at; /* clock of the first ICR read */
    BYTE first;            /* what it returns */
    BYTE second;           /* what a read at 150 returns */
    bool asserted;         /* an assertion after the first read */
};

class CiacoreIcrQuirk : public ::testing::TestWithParam<IcrQuirk> {};

TEST_P(CiacoreIcrQuirk, ReadNearTheUnderflow)
{
    const IcrQuirk &q = GetParam();
    CiaRig r(q.line_kind);
    r.reset_at(100);
    load_timer(r, 110, 5, q.timer_b);
    BYTE bit = q.timer_b ? CIA_IM_TB : CIA_IM_TA;
    r.store(120, CIA_ICR, (BYTE)(0x80 | bit));
    /* One-shot, so that only this underflow happens. */
    r.store(130, q.timer_b ? CIA_CRB : CIA_CRA, 0x09); /* underflow at 137 */
    size_t before = r.ints.size();
    EXPECT_EQ(r.read(q.read_at, CIA_ICR), q.first);
    r.run_to(150);
    bool asserted = false;
    for (size_t i = before; i < r.ints.size(); i++)
        if (r.ints[i].value != 0 && r.ints[i].clock == 138) asserted = true;
    EXPECT_EQ(asserted, q.asserted);
    EXPECT_EQ(r.read(150, CIA_ICR), q.second);
}

INSTANTIATE_TEST_SUITE_P(
    Ciacore, CiacoreIcrQuirk,
    ::testing::Values(
        /* One cycle before a timer A underflow: the IRQ-kind chip (CIA1)
           sets the flag but asserts nothing, the NMI-kind chip (CIA2)
           asserts. */
        IcrQuirk{"ta_before_irq", CHIP_LINE_IRQ, false, 136, 0x00, 0x01, false},
        IcrQuirk{"ta_before_nmi", CHIP_LINE_NMI, false, 136, 0x00, 0x81, true},
        /* For timer B the flag itself is lost, on both kinds. */
        IcrQuirk{"tb_before_irq", CHIP_LINE_IRQ, true, 136, 0x00, 0x00, false},
        IcrQuirk{"tb_before_nmi", CHIP_LINE_NMI, true, 136, 0x00, 0x00, false},
        /* In the underflow's own cycle: the flag without bit 7, and the
           read clears it before the output goes active, on both kinds. */
        IcrQuirk{"ta_same_cycle_irq", CHIP_LINE_IRQ, false, 137, 0x01, 0x00, false},
        IcrQuirk{"ta_same_cycle_nmi", CHIP_LINE_NMI, false, 137, 0x01, 0x00, false},
        IcrQuirk{"tb_same_cycle_irq", CHIP_LINE_IRQ, true, 137, 0x02, 0x00, false},
        IcrQuirk{"tb_same_cycle_nmi", CHIP_LINE_NMI, true, 137, 0x02, 0x00, false},
        /* One cycle after: the whole interrupt. */
        IcrQuirk{"ta_after_irq", CHIP_LINE_IRQ, false, 138, 0x81, 0x00, true},
        IcrQuirk{"ta_after_nmi", CHIP_LINE_NMI, false, 138, 0x81, 0x00, true}),
    [](const ::testing::TestParamInfo<IcrQuirk> &info) { return std::string(info.param.name); });

TEST(CiacoreIcr, EnablingAMaskBitWithItsFlagSetAssertsTwoCyclesLater)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 5);
    r.store(130, CIA_CRA, 0x09); /* one-shot, underflow at 137, masked */
    r.run_to(160);
    EXPECT_TRUE(r.ints.empty());
    EXPECT_EQ(r.peek(160, CIA_ICR), 0x01);
    r.store(170, CIA_ICR, 0x81);
    ASSERT_EQ(r.ints.size(), 1u);
    EXPECT_EQ(r.ints[0].clock, 172u);
    EXPECT_EQ(r.peek(171, CIA_ICR), 0x81);
    /* A mask write never releases the output. */
    r.store(180, CIA_ICR, 0x01);
    EXPECT_EQ(r.ctx->int_output, 1);
    EXPECT_EQ(r.ints.size(), 1u);
}

TEST(CiacoreIcr, PeekLeavesTheFlags)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 5);
    r.store(130, CIA_CRA, 0x09);
    r.run_to(140);
    EXPECT_EQ(r.peek(140, CIA_ICR), 0x01);
    EXPECT_EQ(r.peek(141, CIA_ICR), 0x01);
    EXPECT_EQ(r.read(142, CIA_ICR), 0x01);
    EXPECT_EQ(r.peek(143, CIA_ICR), 0x00);
}

TEST(CiacoreIcr, FlagInputAndSerialInput)
{
    CiaRig r(CHIP_LINE_NMI);
    r.reset_at(100);
    r.set_clk(110);
    ciacore_set_flag(r.ctx);
    EXPECT_TRUE(r.ints.empty());
    EXPECT_EQ(r.peek(111, CIA_ICR), CIA_IM_FLAG);
    r.store(120, CIA_ICR, 0x90); /* flag already set: asserts at S + 2 */
    ASSERT_EQ(r.ints.size(), 1u);
    EXPECT_EQ(r.ints[0].clock, 122u);
    EXPECT_EQ(r.read(130, CIA_ICR), 0x90);

    /* Serial input while CRA bit 6 is clear; with the mask at once, at the
       CPU clock. */
    r.store(140, CIA_ICR, 0x88);
    r.set_clk(150);
    ciacore_set_sdr(r.ctx, 0x5A);
    ASSERT_EQ(r.ints.size(), 3u);
    EXPECT_EQ(r.ints[2].value, CHIP_LINE_NMI);
    EXPECT_EQ(r.ints[2].clock, 150u);
    EXPECT_EQ(r.read(151, CIA_SDR), 0x5A);
    EXPECT_EQ(r.read(152, CIA_ICR), 0x88);

    /* In output mode the input is ignored. */
    r.store(160, CIA_CRA, 0x40);
    r.set_clk(170);
    ciacore_set_sdr(r.ctx, 0x33);
    EXPECT_EQ(r.read(171, CIA_SDR), 0x5A);
    EXPECT_EQ(r.peek(172, CIA_ICR), 0x00);
}

TEST(CiacoreIcr, ChipWithoutLineKindNeverDrivesItsOutput)
{
    CiaRig r(CHIP_LINE_NONE);
    r.reset_at(100);
    r.store(110, CIA_ICR, 0x90);
    r.set_clk(120);
    ciacore_set_flag(r.ctx);
    ASSERT_FALSE(r.ints.empty());
    EXPECT_EQ(r.ints.back().value, 0);
    EXPECT_EQ(r.ctx->int_output, 0);
    EXPECT_EQ(r.read(130, CIA_ICR), 0x90);
}

/* Laziness is exact: a chip whose flags are looked at in every cycle
   (which keeps its timers caught up and its alarms armed) and one left
   alone see the same interrupts, flags and counters, for random sequences
   of timer, mask, control and serial writes and ICR reads. */
TEST(CiacoreTimer, LazyChipMatchesAChipWatchedEveryCycle)
{
    static const BYTE cra_values[] = {0x00, 0x01, 0x09, 0x11, 0x19, 0x03, 0x07, 0x41, 0x49, 0x10};
    static const BYTE crb_values[] = {0x00, 0x01, 0x09, 0x11, 0x41, 0x49, 0x51, 0x03, 0x47};
    static const BYTE icr_values[] = {0x81, 0x82, 0x83, 0x88, 0x01, 0x02, 0x7F, 0x8B};
    unsigned seed = 4711;
    size_t total_changes = 0, total_bytes = 0;
    auto rnd = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };

    for (int run = 0; run < 200; run++) {
        int kind = run % 2 ? CHIP_LINE_NMI : CHIP_LINE_IRQ;
        CiaRig lazy(kind), watched(kind);
        lazy.reset_at(100);
        watched.reset_at(100);
        cycle_count_t t = 200;
        std::vector<unsigned> seen_lazy, seen_watched;

        for (int op = 0; op < 80; op++) {
            cycle_count_t next = t + 1 + rnd(rnd(4) == 0 ? 60 : 8);
            for (cycle_count_t c = t + 1; c < next; c++)
                watched.peek(c, CIA_ICR);
            t = next;
            int reg = -1;
            BYTE value = 0;
            switch (rnd(9)) {
            case 0: reg = CIA_TAL; value = (BYTE)rnd(7); break;
            case 1: reg = CIA_TBL; value = (BYTE)rnd(7); break;
            case 2: reg = rnd(2) ? CIA_TAH : CIA_TBH; value = (BYTE)(rnd(4) == 0); break;
            case 3: reg = CIA_CRA; value = cra_values[rnd(sizeof(cra_values))]; break;
            case 4: reg = CIA_CRB; value = crb_values[rnd(sizeof(crb_values))]; break;
            case 5: reg = CIA_ICR; value = icr_values[rnd(sizeof(icr_values))]; break;
            case 6: reg = CIA_SDR; value = (BYTE)rnd(256); break;
            default: break;
            }
            if (reg >= 0) {
                lazy.store(t, reg, value);
                watched.store(t, reg, value);
            } else {
                int r = rnd(3) ? CIA_ICR : (rnd(2) ? CIA_TAL : CIA_TBL);
                seen_lazy.push_back(lazy.read(t + 1, r));
                seen_watched.push_back(watched.read(t + 1, r));
                t++;
            }
        }
        for (int reg : {CIA_TAL, CIA_TAH, CIA_TBL, CIA_TBH, CIA_CRA, CIA_CRB, CIA_ICR}) {
            t++;
            seen_lazy.push_back(lazy.read(t, reg));
            seen_watched.push_back(watched.read(t, reg));
        }
        ASSERT_EQ(seen_lazy, seen_watched) << "run " << run;
        ASSERT_EQ(lazy.line_changes, watched.line_changes) << "run " << run;
        ASSERT_EQ(lazy.sdr_out.size(), watched.sdr_out.size()) << "run " << run;
        for (size_t i = 0; i < lazy.sdr_out.size(); i++) {
            ASSERT_EQ(lazy.sdr_out[i].byte, watched.sdr_out[i].byte) << "run " << run;
            ASSERT_EQ(lazy.sdr_out[i].clock, watched.sdr_out[i].clock) << "run " << run;
        }
        total_changes += lazy.line_changes.size();
        total_bytes += lazy.sdr_out.size();
    }
    /* The sequences do reach interrupts and serial output. */
    EXPECT_GT(total_changes, 300u);
    EXPECT_GT(total_bytes, 20u);
}

/* ------------------------------------------------------------------------
 * Timer B counting timer A
 * ------------------------------------------------------------------------ */

TEST(CiacoreCascade, TimerBCountsTimerAUnderflows)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 2);        /* A: latch 2, period 3 */
    load_timer(r, 115, 1, true);  /* B: latch 1 */
    r.store(120, CIA_ICR, 0x82);
    r.store(125, CIA_CRB, 0x41);  /* B counts A underflows */
    r.store(130, CIA_CRA, 0x01);  /* A underflows at 134, 137, 140, 143, ... */
    /* B: pulse at 134 -> decrements 135..136 (0 at 136); pulse at 137 with
       counter 0 -> underflows at 138 and reloads 1; pulse 140 -> 0 at 142;
       pulse 143 -> underflow at 144. */
    EXPECT_EQ(r.read(135, CIA_TBL), 1);
    EXPECT_EQ(r.read(136, CIA_TBL), 0);
    EXPECT_EQ(r.read(137, CIA_TBL), 0);
    r.run_to(160);
    std::vector<cycle_count_t> asserts;
    for (const auto &e : r.ints)
        if (e.value) asserts.push_back(e.clock);
    ASSERT_FALSE(asserts.empty());
    EXPECT_EQ(asserts[0], 139u); /* underflow at 138, asserted one later */
    /* Timer A's own underflows are flagged as well. */
    EXPECT_EQ(r.read(160, CIA_ICR), 0x83);

    /* Over a long stretch: B underflows at 138 + 6k; A underflows at 4997
       (B underflows at 4998, reloading 1) and again at 5000, whose pulse
       counts only from 5001. */
    r.store(170, CIA_ICR, 0x02); /* mask off */
    r.read(171, CIA_ICR);        /* and the flags cleared */
    r.run_to(4990);
    EXPECT_EQ(r.read(5000, CIA_TBL), 1);
    EXPECT_EQ(r.read(5001, CIA_TBL), 1);
    EXPECT_EQ(r.read(5002, CIA_TBL), 0);
    EXPECT_EQ(r.read(5003, CIA_ICR), 0x03);
}

/* ------------------------------------------------------------------------
 * PB6/PB7 timer outputs
 * ------------------------------------------------------------------------ */

TEST(CiacorePb, ToggleAndPulseOutputs)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.pb_input = 0x3F;
    r.reset_at(100);
    load_timer(r, 110, 3); /* period 4; started at 130: underflows 135, 139, 143 */
    r.store(130, CIA_CRA, 0x07); /* start, PB6 on, toggle */
    /* Toggle: high from the start, flips at every underflow. */
    EXPECT_EQ(r.read(134, CIA_PRB) & 0x40, 0x40);
    EXPECT_EQ(r.read(135, CIA_PRB) & 0x40, 0x00);
    EXPECT_EQ(r.read(138, CIA_PRB) & 0x40, 0x00);
    EXPECT_EQ(r.read(139, CIA_PRB) & 0x40, 0x40);

    /* Pulse: high only in the underflow cycle (143). */
    r.store(140, CIA_CRA, 0x03);
    EXPECT_EQ(r.read(142, CIA_PRB) & 0x40, 0x00);
    EXPECT_EQ(r.read(143, CIA_PRB) & 0x40, 0x40);
    EXPECT_EQ(r.read(144, CIA_PRB) & 0x40, 0x00);

    /* The port value handed to store_pb carries PB7 from timer B. */
    load_timer(r, 150, 100, true);
    r.store(160, CIA_CRB, 0x07);
    r.stores_pb.clear();
    r.store(170, CIA_DDRB, 0xFF);
    r.store(171, CIA_PRB, 0x00);
    ASSERT_FALSE(r.stores_pb.empty());
    EXPECT_EQ(r.stores_pb.back().byte & 0x80, 0x80);
    /* Every PRB access pulses PC, with its access clock; DDRB does not. */
    r.pulses.clear();
    r.store(180, CIA_DDRB, 0x0F);
    r.store(181, CIA_PRB, 0x01);
    r.read(190, CIA_PRB);
    ASSERT_EQ(r.pulses.size(), 2u);
    EXPECT_EQ(r.pulses[0], 181u);
    EXPECT_EQ(r.pulses[1], 190u);
}

/* ------------------------------------------------------------------------
 * Ports and access clocks
 * ------------------------------------------------------------------------ */

TEST(CiacorePorts, StoreHookOnlyWhenTheOutputValueChanges)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    r.store(110, CIA_PRA, 0x12); /* DDRA 0: output value stays $FF */
    EXPECT_TRUE(r.stores_pa.empty());
    r.store(111, CIA_DDRA, 0x0F);
    ASSERT_EQ(r.stores_pa.size(), 1u);
    EXPECT_EQ(r.stores_pa[0].byte, 0xF2);
    EXPECT_EQ(r.stores_pa[0].clock, 112u); /* the CPU clock */
    r.store(112, CIA_PRA, 0x32); /* bit 5 is an input: no change */
    EXPECT_EQ(r.stores_pa.size(), 1u);
    EXPECT_EQ(r.read(113, CIA_DDRA), 0x0F);
}

TEST(CiacorePorts, ReadsAtOneClockFallOnSuccessiveCycles)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 50);
    r.store(120, CIA_CRA, 0x01); /* counts from 122 */
    r.set_clk(130);
    BYTE a = ciacore_read(r.ctx, CIA_TAL);
    BYTE b = ciacore_read(r.ctx, CIA_TAL);
    BYTE c = ciacore_read(r.ctx, CIA_TAL);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 41);
    EXPECT_EQ(c, 40);
}

TEST(CiacorePorts, ReadModifyWriteStoresTheOldValueOneCycleEarlier)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.pa_input = 0x0F;
    r.reset_at(100);
    r.store(110, CIA_DDRA, 0xFF);
    r.stores_pa.clear();
    /* INC $DC00: the read gives $0F; the store sees $0F at C - 1 and $10
       at C. */
    EXPECT_EQ(r.read(120, CIA_PRA), 0x0F);
    r.rmw = 1;
    r.store(125, CIA_PRA, 0x10);
    EXPECT_EQ(r.rmw, 0);
    ASSERT_EQ(r.stores_pa.size(), 2u);
    EXPECT_EQ(r.stores_pa[0].byte, 0x0F);
    EXPECT_EQ(r.stores_pa[0].clock, 125u);
    EXPECT_EQ(r.stores_pa[1].byte, 0x10);
    EXPECT_EQ(r.stores_pa[1].clock, 126u);
    EXPECT_EQ(r.clk, 126u);
}

/* ------------------------------------------------------------------------
 * Serial port
 * ------------------------------------------------------------------------ */

TEST(CiacoreSerial, ByteCompletesAfterNineUnderflows)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 3); /* period 4 */
    r.store(120, CIA_ICR, 0x88);
    r.store(130, CIA_CRA, 0x41); /* serial out, continuous; underflows 135, 139, ... */
    r.store(132, CIA_SDR, 0xA5);
    /* The underflow at 135 takes the byte; the eighth after it (167)
       completes it. */
    r.run_to(166);
    EXPECT_TRUE(r.sdr_out.empty());
    EXPECT_EQ(r.peek(166, CIA_ICR) & 0x08, 0x00);
    r.run_to(170);
    ASSERT_EQ(r.sdr_out.size(), 1u);
    EXPECT_EQ(r.sdr_out[0].byte, 0xA5);
    EXPECT_EQ(r.sdr_out[0].clock, 167u);
    ASSERT_FALSE(r.ints.empty());
    EXPECT_EQ(r.ints.back().clock, 168u);
    EXPECT_EQ(r.read(170, CIA_ICR), 0x89); /* with timer A's own flag */

    /* A byte written while one shifts follows at once. */
    r.store(172, CIA_SDR, 0x11);
    r.store(180, CIA_SDR, 0x22);
    r.run_to(300);
    ASSERT_EQ(r.sdr_out.size(), 3u);
    EXPECT_EQ(r.sdr_out[1].byte, 0x11);
    EXPECT_EQ(r.sdr_out[2].byte, 0x22);
    EXPECT_EQ(r.sdr_out[2].clock - r.sdr_out[1].clock, 32u);
}

/* ------------------------------------------------------------------------
 * Reset and clock overflow
 * ------------------------------------------------------------------------ */

TEST(CiacoreReset, RegistersAndTimersAfterReset)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    EXPECT_EQ(r.resets, 1);
    EXPECT_EQ(r.read(110, CIA_TAL), 0xFF);
    EXPECT_EQ(r.read(111, CIA_TAH), 0xFF);
    EXPECT_EQ(r.read(112, CIA_CRA), 0x00);
    EXPECT_EQ(r.read(113, CIA_ICR), 0x00);
    EXPECT_EQ(r.read(114, CIA_TOD_HR), 0x01);
    EXPECT_EQ(r.ctx->old_pa, 0xFF);
    EXPECT_TRUE(r.stores_pa.empty());
}

TEST(CiacoreClock, OverflowKeepsTheTimerPhase)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    load_timer(r, 110, 999); /* period 1000 */
    r.store(120, CIA_ICR, 0x81);
    r.store(130, CIA_CRA, 0x01); /* underflows at 1131, 2131, ... */
    r.run_to(1500);
    r.read(1500, CIA_ICR);
    /* Move the clock back by 1000: the next underflow, at 2131, is now at 1131. */
    r.rebase(1000);
    r.ints.clear();
    r.run_to(1200);
    ASSERT_FALSE(r.ints.empty());
    EXPECT_EQ(r.ints[0].clock, 1132u);
    EXPECT_EQ(r.read(1200, CIA_TAL), (BYTE)(999 - 68));
}

/* ------------------------------------------------------------------------
 * Snapshot
 * ------------------------------------------------------------------------ */

class CiacoreSnapshot : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override
    {
        /* One file per test and process: ctest runs tests in parallel. */
        path = ::testing::TempDir() + "ciacore_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
               std::to_string((long)getpid()) + ".zsf";
    }
    void TearDown() override { std::remove(path.c_str()); }

    void save(CiaRig &r)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "TEST");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(ciacore_snapshot_write_module(r.ctx, s), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }
    int load(CiaRig &r)
    {
        BYTE ma, mi;
        snapshot_t *s = snapshot_open(path.c_str(), &ma, &mi, "TEST");
        if (s == nullptr) return -2;
        int res = ciacore_snapshot_read_module(r.ctx, s);
        snapshot_close(s);
        return res;
    }
};

/* A busy chip: both timers, cascade off, serial idle, TOD counting and
   latched, mask set and a pending flag. */
static void busy_chip(CiaRig &r)
{
    r.reset_at(100);
    r.store(102, CIA_DDRA, 0x3F);
    r.store(103, CIA_PRA, 0x15);
    r.store(104, CIA_DDRB, 0xF0);
    r.store(105, CIA_PRB, 0xA0);
    load_timer(r, 110, 700);
    load_timer(r, 115, 3000, true);
    r.store(120, CIA_ICR, 0x83);
    r.store(121, CIA_TOD_HR, 0x11);
    r.store(122, CIA_TOD_MIN, 0x59);
    r.store(123, CIA_TOD_SEC, 0x59);
    r.store(124, CIA_TOD_TEN, 0x08);
    r.store(130, CIA_CRA, 0x05); /* toggle mode without PB6 output */
    r.store(131, CIA_CRB, 0x01);
    r.run_to(150000);
    r.read(150000, CIA_TOD_HR); /* latch the time */
}

/* Runs a fixed access pattern and collects every value and interrupt. */
static std::vector<unsigned> observe(CiaRig &r, cycle_count_t from)
{
    std::vector<unsigned> seen;
    cycle_count_t t = from;
    for (int i = 0; i < 60; i++) {
        t += 37;
        r.run_to(t);
        for (int reg = 0; reg < 16; reg++)
            if (reg != CIA_ICR) seen.push_back(r.peek(t, reg));
        seen.push_back(r.read(t + 1, CIA_TAL));
        seen.push_back(r.read(t + 2, CIA_TBH));
        seen.push_back(r.read(t + 3, CIA_TOD_SEC));
        if (i % 9 == 0) seen.push_back(r.read(t + 4, CIA_ICR));
        t += 4;
    }
    r.run_to(t + 300000);
    seen.push_back(r.read(t + 300000, CIA_TOD_SEC));
    seen.push_back(r.read(t + 300001, CIA_TOD_TEN));
    for (const auto &e : r.line_changes) {
        seen.push_back((unsigned)e.value);
        seen.push_back(e.clock);
    }
    return seen;
}

TEST_F(CiacoreSnapshot, RoundTripKeepsEveryReadAndInterrupt)
{
    CiaRig a(CHIP_LINE_IRQ);
    busy_chip(a);
    const cycle_count_t c = a.clk;
    save(a);

    CiaRig b(CHIP_LINE_IRQ);
    b.reset_at(c);
    b.undumps_pa.clear();
    ASSERT_EQ(load(b), 0);
    ASSERT_EQ(b.undumps_pa.size(), 1u);
    EXPECT_EQ(b.undumps_pa[0].byte, (BYTE)(0x15 | 0xC0));
    EXPECT_EQ(b.restored_int, a.ctx->int_output ? CHIP_LINE_IRQ : 0);

    a.line_changes.clear();
    b.line_changes.clear();
    EXPECT_EQ(observe(a, c), observe(b, c));
}

TEST_F(CiacoreSnapshot, RoundTripMidShiftResumesTheByte)
{
    CiaRig a(CHIP_LINE_IRQ);
    a.reset_at(100);
    load_timer(a, 110, 3);
    a.store(130, CIA_CRA, 0x41);
    a.store(132, CIA_SDR, 0x77);
    a.run_to(150); /* taken at 135; three more underflows by 147 */
    save(a);
    CiaRig b(CHIP_LINE_IRQ);
    b.reset_at(150);
    ASSERT_EQ(load(b), 0);
    a.run_to(400);
    b.run_to(400);
    ASSERT_EQ(a.sdr_out.size(), 1u);
    ASSERT_EQ(b.sdr_out.size(), 1u);
    EXPECT_EQ(b.sdr_out[0].byte, 0x77);
    EXPECT_EQ(b.sdr_out[0].clock, a.sdr_out[0].clock);
}

TEST_F(CiacoreSnapshot, NewerMajorVersionIsRefused)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "TEST");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "CIA1", 2, 0);
    ASSERT_NE(m, nullptr);
    snapshot_module_write_byte(m, 0);
    snapshot_module_close(m);
    snapshot_close(s);

    CiaRig b(CHIP_LINE_IRQ);
    b.reset_at(100);
    EXPECT_EQ(load(b), -1);
}

TEST_F(CiacoreSnapshot, MissingOrTruncatedModuleFails)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "TEST");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "CIA1", 1, 2);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 10; i++) snapshot_module_write_byte(m, 0);
    snapshot_module_close(m);
    snapshot_close(s);

    CiaRig b(CHIP_LINE_IRQ);
    b.reset_at(100);
    EXPECT_EQ(load(b), -1);

    CiaRig other(CHIP_LINE_IRQ, "CIA2");
    other.reset_at(100);
    EXPECT_EQ(load(other), -1);
}

/* Writes fields 1-30 (and the state words for 1.1) by hand, as older
   versions of the module did. */
static void write_old_module(const std::string &path, int minor, BYTE cra, WORD ta_counter,
                             WORD ta_latch, BYTE mask, BYTE flags)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "TEST");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "CIA1", 1, (BYTE)minor);
    ASSERT_NE(m, nullptr);
    const BYTE ports[4] = {0xFF, 0xFF, 0x00, 0x00};
    snapshot_module_write_byte_array(m, ports, 4);
    snapshot_module_write_word(m, ta_counter);
    snapshot_module_write_word(m, 0xFFFF);
    const BYTE tod[4] = {0x00, 0x00, 0x00, 0x01};
    snapshot_module_write_byte_array(m, tod, 4);
    snapshot_module_write_byte(m, 0);    /* SDR */
    snapshot_module_write_byte(m, mask); /* ICR mask */
    snapshot_module_write_byte(m, cra);
    snapshot_module_write_byte(m, 0);    /* CRB */
    snapshot_module_write_word(m, ta_latch);
    snapshot_module_write_word(m, 0xFFFF);
    snapshot_module_write_byte(m, flags);
    snapshot_module_write_byte(m, 0);
    snapshot_module_write_byte(m, 0);
    const BYTE zero4[4] = {0, 0, 0, 0};
    snapshot_module_write_byte_array(m, zero4, 4);
    snapshot_module_write_byte(m, 0);
    snapshot_module_write_byte(m, 2); /* stopped */
    snapshot_module_write_byte_array(m, zero4, 4);
    snapshot_module_write_dword(m, 50000);
    if (minor >= 1) {
        snapshot_module_write_word(m, (cra & 1) ? 0x0863 : 0x0020); /* steady counting or stopped */
        snapshot_module_write_word(m, 0x0020);
    }
    snapshot_module_close(m);
    snapshot_close(s);
}

TEST_F(CiacoreSnapshot, VersionOneZeroRebuildsARunningTimer)
{
    write_old_module(path, 0, 0x01, 100, 199, 0x01, 0x00);
    CiaRig b(CHIP_LINE_IRQ);
    b.reset_at(1000);
    ASSERT_EQ(load(b), 0);
    /* Running steadily: underflow 100 cycles on, then every 200. */
    EXPECT_EQ(b.read(1040, CIA_TAL), 60);
    b.run_to(1400);
    ASSERT_EQ(b.line_changes.size(), 1u);
    EXPECT_EQ(b.line_changes[0].value, CHIP_LINE_IRQ);
    EXPECT_EQ(b.line_changes[0].clock, 1101u);
    EXPECT_EQ(b.read(1400, CIA_ICR), 0x81);
}

TEST_F(CiacoreSnapshot, OldModuleTakesTheOutputFromTheFlags)
{
    /* No field 35: a pending interrupt (flags bit 7) must survive. */
    write_old_module(path, 1, 0x00, 100, 100, 0x01, 0x81);
    CiaRig b(CHIP_LINE_NMI);
    b.reset_at(1000);
    ASSERT_EQ(load(b), 0);
    EXPECT_EQ(b.ctx->int_output, 1);
    EXPECT_EQ(b.restored_int, CHIP_LINE_NMI);

    write_old_module(path, 1, 0x00, 100, 100, 0x01, 0x01);
    CiaRig c(CHIP_LINE_NMI);
    c.reset_at(1000);
    ASSERT_EQ(load(c), 0);
    EXPECT_EQ(c.ctx->int_output, 0);
}

TEST_F(CiacoreSnapshot, StateWordIsMaskedBeforeUse)
{
    write_old_module(path, 1, 0x01, 100, 199, 0x00, 0x00);
    /* Corrupt the timer A state word: every high bit set. */
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    long end = ftell(f);
    fseek(f, end - 4, SEEK_SET);
    const BYTE bad[2] = {0x63, 0xF8};
    fwrite(bad, 1, 2, f);
    fclose(f);

    CiaRig b(CHIP_LINE_IRQ);
    b.reset_at(1000);
    ASSERT_EQ(load(b), 0);
    EXPECT_EQ(b.ctx->ta->state & ~CIATS_DEFINED, 0);
    b.run_to(100000);
    b.read(100000, CIA_TAL);
}

} // namespace
