/* Tests of the CIA interval timer: the pipeline timing of start, force
 * load, one-shot and cascade, and that the lazy catch-up and the computed
 * next underflow agree with plain cycle-by-cycle stepping. */

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/ciatimer.h"

namespace {

/* An independent cycle model written from the pipeline rules, without the
   shared table: what every shortcut must reproduce. */
struct RefTimer {
    unsigned state = 0;
    unsigned counter = 0xFFFF;
    unsigned latch = 0xFFFF;

    static unsigned next_state(unsigned i)
    {
        unsigned n = i & 0x29;
        if ((i & 0x21) == 0x21) n |= 0x02;
        if ((i & 0x02) || (i & 0x05) == 0x05) n |= 0x40;
        if (i & 0x40) n |= 0x800;
        if (i & 0x10) n |= 0x80;
        if (i & 0x80) n |= 0x200;
        if (i & 0x08) n |= 0x100;
        if (i & 0x100) n |= 0x1000;
        return n;
    }

    /* One cycle; 1 when it underflows. */
    int cycle()
    {
        int u = 0;
        if ((state & 0x40) && counter != 0) counter--;
        state = next_state(state);
        if (counter == 0 && (state & 0x40)) {
            state |= 0x400 | 0x200;
            u = 1;
        }
        if (state & 0x200) {
            counter = latch;
            state &= ~0x40u;
        }
        if ((state & 0x400) && (state & (0x100 | 0x1000))) state &= ~0x03u;
        return u;
    }
};

class CiatimerTest : public ::testing::Test {
protected:
    cia_timer_t t{};

    void SetUp() override
    {
        ciatimer_build_table();
        ciatimer_init(&t, "T_TA", 100, nullptr);
        ciatimer_reset(&t, 100);
    }
    void TearDown() override { ciatimer_shutdown(&t); }

    void start(WORD value, BYTE control, cycle_count_t at)
    {
        t.latch = value;
        t.counter = value;
        ciatimer_update(&t, at);
        ciatimer_set_control(&t, control);
    }
};

TEST_F(CiatimerTest, TableFollowsTheRules)
{
    for (unsigned i = 0; i < CIATIMER_TABLE_SIZE; i++)
        ASSERT_EQ(ciatimer_table[i], RefTimer::next_state(i)) << "state " << i;
    /* The start pipeline: control written, armed, counting, counted. */
    EXPECT_EQ(ciatimer_table[0x21], 0x23);
    EXPECT_EQ(ciatimer_table[0x23], 0x63);
    EXPECT_EQ(ciatimer_table[0x63], 0x863);
    EXPECT_EQ(ciatimer_table[0x863], 0x863);
}

TEST_F(CiatimerTest, StartedWithFiveCountsFiveFiveFiveFourThreeTwoOne)
{
    const cycle_count_t s = 1000;
    start(5, 0x01, s);
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, s + 7);

    const unsigned expect[] = {5, 5, 5, 4, 3, 2, 1, 5, 5, 4};
    unsigned underflows = 0;
    for (unsigned i = 0; i < 10; i++) {
        underflows += ciatimer_update(&t, s + i);
        EXPECT_EQ(t.counter, expect[i]) << "at S+" << i;
        EXPECT_EQ(ciatimer_underflow_now(&t), i == 7) << "at S+" << i;
        if (i == 6) {
            EXPECT_EQ(underflows, 0u);
        }
        if (i == 7) {
            EXPECT_EQ(underflows, 1u);
        }
    }
    /* Next one period (latch + 1 = 6 cycles) later. */
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, s + 13);
}

TEST_F(CiatimerTest, LatchZeroUnderflowsEveryCycleFromTwoAfterStart)
{
    const cycle_count_t s = 500;
    start(0, 0x01, s);
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, s + 2);
    EXPECT_EQ(ciatimer_update(&t, s + 1000), 999u);
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, s + 1001);
}

TEST_F(CiatimerTest, LatchOneUnderflowsEverySecondCycle)
{
    const cycle_count_t s = 500;
    start(1, 0x01, s);
    /* Counter 1 underflows at S+3, then every 2 cycles. */
    EXPECT_EQ(ciatimer_update(&t, s + 3), 1u);
    EXPECT_EQ(ciatimer_update(&t, s + 3 + 2000), 1000u);
    EXPECT_TRUE(ciatimer_underflow_now(&t));
    EXPECT_EQ(t.counter, 1);
}

TEST_F(CiatimerTest, StoppedTimerKeepsCounterAndState)
{
    t.counter = 0x1234;
    t.latch = 0x4321;
    ciatimer_set_control(&t, 0x00);
    ciatimer_update(&t, 200); /* let the control write settle */
    WORD state = t.state;
    EXPECT_EQ(ciatimer_update(&t, 200 + 1000000), 0u);
    EXPECT_EQ(t.counter, 0x1234);
    EXPECT_EQ(t.state, state);
    EXPECT_EQ(t.clk, 200u + 1000000u);
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, CIATIMER_NONE);
}

TEST_F(CiatimerTest, CountingCntNeverCounts)
{
    /* Control bit 5: count CNT transitions; no pulses ever arrive. */
    start(10, 0x21, 100);
    EXPECT_EQ(ciatimer_update(&t, 100 + 100000), 0u);
    EXPECT_EQ(t.counter, 10);
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, CIATIMER_NONE);
}

TEST_F(CiatimerTest, ForceLoadReachesTheCounterTwoCyclesLater)
{
    const cycle_count_t s = 300;
    start(1000, 0x01, 200);
    ciatimer_update(&t, s);
    t.latch = 7;
    WORD before = t.counter;
    ciatimer_set_control(&t, 0x11);
    ciatimer_update(&t, s + 1);
    EXPECT_EQ(t.counter, before - 1);
    ciatimer_update(&t, s + 2);
    EXPECT_EQ(t.counter, 7);
    /* The load cycle does not count; counting resumes after it. */
    ciatimer_update(&t, s + 3);
    EXPECT_EQ(t.counter, 7);
    ciatimer_update(&t, s + 4);
    EXPECT_EQ(t.counter, 6);
}

TEST_F(CiatimerTest, OneShotStopsInItsUnderflowCycle)
{
    const cycle_count_t s = 100;
    start(3, 0x09, s);
    EXPECT_EQ(ciatimer_update(&t, s + 4), 0u);
    EXPECT_TRUE(ciatimer_started(&t));
    EXPECT_EQ(ciatimer_update(&t, s + 5), 1u);
    EXPECT_FALSE(ciatimer_started(&t));
    EXPECT_EQ(t.counter, 3);
    EXPECT_EQ(ciatimer_update(&t, s + 100000), 0u);
    EXPECT_EQ(t.counter, 3);
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, CIATIMER_NONE);
}

TEST_F(CiatimerTest, CascadePulseDecrementsOneCycleLater)
{
    /* Timer B counting timer A: no clock input, only pulses. */
    start(2, 0x01, 100);
    t.state &= ~CIATS_CLOCK_IN;
    EXPECT_EQ(ciatimer_update(&t, 110), 0u);
    EXPECT_EQ(t.counter, 2);

    /* Pulse at U = 110: decrements from U+1 to U+2. */
    t.state |= CIATS_STEP;
    ciatimer_update(&t, 111);
    EXPECT_EQ(t.counter, 2);
    ciatimer_update(&t, 112);
    EXPECT_EQ(t.counter, 1);
    ciatimer_update(&t, 120);
    EXPECT_EQ(t.counter, 1);

    t.state |= CIATS_STEP;
    ciatimer_update(&t, 130);
    EXPECT_EQ(t.counter, 0);

    /* With the counter at 0 the next pulse at U underflows at U+1. */
    t.state |= CIATS_STEP;
    ciatimer_schedule(&t);
    EXPECT_EQ(t.next_underflow_clk, 131u);
    EXPECT_EQ(ciatimer_update(&t, 131), 1u);
    EXPECT_EQ(t.counter, 2);
}

/* Random control writes, latch changes and cascade pulses: a catch-up over
   any stretch must equal stepping each cycle, and the predicted next
   underflow must be the first one stepping meets. */
TEST_F(CiatimerTest, CatchUpAgreesWithSteppingForRandomSequences)
{
    std::mt19937 rng(12345);
    static const BYTE controls[] = {0x00, 0x01, 0x09, 0x11, 0x19, 0x21, 0x10, 0x08, 0x29, 0x31};

    for (int run = 0; run < 300; run++) {
        RefTimer ref;
        cia_timer_t lazy{};
        ciatimer_init(&lazy, "R_TA", 1000, nullptr);
        ciatimer_reset(&lazy, 1000);
        ref.counter = ref.latch = rng() % 8;
        lazy.counter = lazy.latch = (WORD)ref.counter;
        cycle_count_t clk = 1000;
        bool cascade = rng() % 4 == 0;

        for (int ev = 0; ev < 40; ev++) {
            /* Mostly small latches, sometimes large ones. */
            unsigned kind = rng() % 8;
            if (kind < 3) {
                BYTE control = controls[rng() % (sizeof(controls))];
                ref.state = (ref.state & ~0x39u) | ((control & 0x39u) ^ 0x20u);
                ciatimer_set_control(&lazy, control);
                if (cascade) {
                    ref.state &= ~0x20u;
                    lazy.state &= (WORD)~CIATS_CLOCK_IN;
                }
            } else if (kind == 3) {
                unsigned latch = rng() % 4 == 0 ? rng() % 3000 : rng() % 6;
                ref.latch = latch;
                lazy.latch = (WORD)latch;
            } else if (kind == 4) {
                ref.state |= 0x04;
                lazy.state |= CIATS_STEP;
            }

            /* The prediction, checked by stepping a copy. */
            cycle_count_t predicted = ciatimer_next_underflow(&lazy);
            {
                RefTimer probe = ref;
                cycle_count_t pc = clk, found = CIATIMER_NONE;
                unsigned horizon = (probe.counter > probe.latch ? probe.counter : probe.latch) + 8;
                for (unsigned i = 0; i < horizon && found == CIATIMER_NONE; i++) {
                    pc++;
                    if (probe.cycle()) found = pc;
                }
                ASSERT_EQ(predicted, found) << "run " << run << " event " << ev;
            }

            /* Advance: stepping the model, one catch-up call for the lazy
               timer (sometimes split in two). */
            unsigned span = rng() % 3 == 0 ? rng() % 20000 : rng() % 40;
            unsigned ref_n = 0;
            for (unsigned i = 0; i < span; i++) ref_n += ref.cycle();
            unsigned lazy_n;
            if (span > 2 && rng() % 2) {
                unsigned first = rng() % span;
                lazy_n = ciatimer_update(&lazy, clk + first);
                lazy_n += ciatimer_update(&lazy, clk + span);
            } else {
                lazy_n = ciatimer_update(&lazy, clk + span);
            }
            clk += span;

            ASSERT_EQ(lazy.clk, clk);
            ASSERT_EQ(lazy_n, ref_n) << "run " << run << " event " << ev;
            ASSERT_EQ(lazy.counter, ref.counter) << "run " << run << " event " << ev;
            ASSERT_EQ(lazy.state, ref.state) << "run " << run << " event " << ev;
        }
        ciatimer_shutdown(&lazy);
    }
}

TEST_F(CiatimerTest, RebaseMovesTheClocks)
{
    start(50, 0x01, 10000);
    ciatimer_schedule(&t);
    cycle_count_t next = t.next_underflow_clk;
    ciatimer_rebase(&t, 9000);
    EXPECT_EQ(t.clk, 1000u);
    EXPECT_EQ(t.next_underflow_clk, next - 9000);
    EXPECT_EQ(ciatimer_update(&t, next - 9000), 1u);
}

} // namespace
