/* Tests of the CIA time of day: BCD counting with the AM/PM bit, the
 * 12 o'clock write quirk, the read latch, the write stop and the alarm. */

#include <gtest/gtest.h>

#include <array>

#include "machine/ciacore.h"
#include "machine/ciatod.h"

#include "ciacore_fixture.h"

namespace {

using zemu_test::CiaRig;

struct TodTick {
    std::array<BYTE, 4> before; /* tenths, seconds, minutes, hours */
    std::array<BYTE, 4> after;
};

class CiatodAdvance : public ::testing::TestWithParam<TodTick> {};

TEST_P(CiatodAdvance, OneTenth)
{
    std::array<BYTE, 4> t = GetParam().before;
    ciatod_advance(t.data());
    EXPECT_EQ(t, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Ciatod, CiatodAdvance,
    ::testing::Values(
        TodTick{{0x00, 0x00, 0x00, 0x01}, {0x01, 0x00, 0x00, 0x01}},
        TodTick{{0x09, 0x09, 0x00, 0x01}, {0x00, 0x10, 0x00, 0x01}},
        TodTick{{0x09, 0x59, 0x09, 0x01}, {0x00, 0x00, 0x10, 0x01}},
        TodTick{{0x09, 0x59, 0x59, 0x09}, {0x00, 0x00, 0x00, 0x10}},
        /* 11:59:59.9 AM -> 12:00:00.0 PM: the PM bit flips on the way to 12. */
        TodTick{{0x09, 0x59, 0x59, 0x11}, {0x00, 0x00, 0x00, 0x92}},
        /* 12:59:59.9 PM -> 01:00:00.0 PM. */
        TodTick{{0x09, 0x59, 0x59, 0x92}, {0x00, 0x00, 0x00, 0x81}},
        /* 11:59:59.9 PM -> 12:00:00.0 AM, and 12 AM -> 1 AM. */
        TodTick{{0x09, 0x59, 0x59, 0x91}, {0x00, 0x00, 0x00, 0x12}},
        TodTick{{0x09, 0x59, 0x59, 0x12}, {0x00, 0x00, 0x00, 0x01}},
        /* Non-BCD digits are converted arithmetically: $0F tenths is 15. */
        TodTick{{0x0F, 0x00, 0x00, 0x01}, {0x06, 0x01, 0x00, 0x01}}));

/* Runs the rig until n more TOD ticks have passed. */
static void ticks(CiaRig &r, int n)
{
    r.run_to(r.ctx->tod_next_clk + (cycle_count_t)(n - 1) * 100000);
}

static void set_time(CiaRig &r, cycle_count_t s, BYTE h, BYTE m, BYTE sec, BYTE ten)
{
    r.store(s, CIA_TOD_HR, h);
    r.store(s + 1, CIA_TOD_MIN, m);
    r.store(s + 2, CIA_TOD_SEC, sec);
    r.store(s + 3, CIA_TOD_TEN, ten);
}

TEST(CiatodClock, ResetLeavesOneOClockStopped)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    EXPECT_EQ(r.ctx->tod_next_clk, 100100u);
    ticks(r, 5);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_HR), 0x01);
    EXPECT_EQ(r.peek(r.clk + 2, CIA_TOD_TEN), 0x00);
}

TEST(CiatodClock, TicksEveryPeriodAndRollsOverToPm)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    set_time(r, 200, 0x11, 0x59, 0x59, 0x08); /* tenths written: counting */
    /* Ticks at 100100, 200100, ...: the first one makes .9. */
    r.run_to(100100);
    EXPECT_EQ(r.peek(100101, CIA_TOD_TEN), 0x09);
    r.run_to(200099);
    EXPECT_EQ(r.peek(200099, CIA_TOD_HR), 0x11);
    r.run_to(200100);
    EXPECT_EQ(r.read(200101, CIA_TOD_HR), 0x92);
    EXPECT_EQ(r.read(200102, CIA_TOD_MIN), 0x00);
    EXPECT_EQ(r.read(200103, CIA_TOD_SEC), 0x00);
    EXPECT_EQ(r.read(200104, CIA_TOD_TEN), 0x00);
}

TEST(CiatodClock, WritingTwelveInvertsPm)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    r.store(200, CIA_TOD_HR, 0x12);
    EXPECT_EQ(r.peek(201, CIA_TOD_HR), 0x92);
    r.store(210, CIA_TOD_HR, 0x92);
    EXPECT_EQ(r.peek(211, CIA_TOD_HR), 0x12);
    /* Bits 5 and 6 are not stored. */
    r.store(220, CIA_TOD_HR, 0xE5);
    EXPECT_EQ(r.peek(221, CIA_TOD_HR), 0x85);
}

TEST(CiatodClock, HoursReadLatchesUntilTenthsRead)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    set_time(r, 200, 0x03, 0x10, 0x20, 0x00);
    EXPECT_EQ(r.read(300, CIA_TOD_HR), 0x03);
    ticks(r, 15); /* 1.5 seconds on */
    /* The latch is frozen; the live clock goes on. */
    EXPECT_EQ(r.read(r.clk + 1, CIA_TOD_SEC), 0x20);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_SEC), 0x21);
    EXPECT_EQ(r.read(r.clk + 1, CIA_TOD_TEN), 0x00);
    /* After the tenths the reads follow the clock again. */
    EXPECT_EQ(r.read(r.clk + 1, CIA_TOD_SEC), 0x21);
    EXPECT_EQ(r.read(r.clk + 1, CIA_TOD_TEN), 0x05);
}

TEST(CiatodClock, HoursWriteStopsUntilTenthsWritten)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    set_time(r, 200, 0x05, 0x00, 0x00, 0x00);
    ticks(r, 3);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_TEN), 0x03);
    r.store(r.clk + 1, CIA_TOD_HR, 0x06);
    ticks(r, 20);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_TEN), 0x03);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_SEC), 0x00);
    r.store(r.clk + 1, CIA_TOD_TEN, 0x00);
    ticks(r, 2);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_TEN), 0x02);
    EXPECT_EQ(r.peek(r.clk + 1, CIA_TOD_HR), 0x06);
}

TEST(CiatodAlarm, MatchSetsTheFlagAndAssertsOnlyWhenMasked)
{
    CiaRig r(CHIP_LINE_IRQ);
    r.reset_at(100);
    /* CRB bit 7: the writes set the alarm time, the clock is untouched. */
    r.store(150, CIA_CRB, 0x80);
    set_time(r, 160, 0x01, 0x00, 0x00, 0x03);
    r.store(170, CIA_CRB, 0x00);
    EXPECT_EQ(r.peek(171, CIA_TOD_HR), 0x01);
    EXPECT_EQ(r.peek(172, CIA_TOD_TEN), 0x00);
    EXPECT_EQ(r.ctx->tod_stopped, 1); /* still stopped after the reset */

    r.store(180, CIA_TOD_TEN, 0x00); /* start at 01:00:00.0 */
    ticks(r, 3);
    EXPECT_TRUE(r.ints.empty());
    EXPECT_EQ(r.read(r.clk + 1, CIA_ICR), CIA_IM_TOD);

    /* Once more, with the mask: asserted at the tick's clock. */
    r.store(r.clk + 1, CIA_TOD_HR, 0x01);
    r.store(r.clk + 1, CIA_TOD_TEN, 0x00);
    r.store(r.clk + 1, CIA_ICR, 0x84);
    ticks(r, 3);
    ASSERT_EQ(r.line_changes.size(), 1u);
    EXPECT_EQ(r.line_changes[0].value, CHIP_LINE_IRQ);
    EXPECT_EQ(r.line_changes[0].clock, r.clk);
    EXPECT_EQ(r.read(r.clk + 1, CIA_ICR), 0x84);
}

TEST(CiatodAlarm, WritingTheMatchingTimeRaisesTheFlag)
{
    CiaRig r(CHIP_LINE_NMI);
    r.reset_at(100);
    r.store(110, CIA_ICR, 0x84);
    /* Alarm time equals the reset time 01:00:00.0 once hours = 1 is
       written to the alarm, but a stopped clock does not compare. */
    r.store(120, CIA_CRB, 0x80);
    r.store(121, CIA_TOD_HR, 0x01);
    r.store(122, CIA_CRB, 0x00);
    EXPECT_TRUE(r.ints.empty());
    /* Writing tenths starts the clock and compares at once. */
    r.store(130, CIA_TOD_TEN, 0x00);
    ASSERT_EQ(r.ints.size(), 1u);
    EXPECT_EQ(r.ints[0].clock, 131u);
    EXPECT_EQ(r.peek(132, CIA_ICR), 0x84);
}

} // namespace
