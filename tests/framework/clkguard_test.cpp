/* Tests of the clock guard: the amount with and without a frame base, the
 * clock left after a subtraction, the callback order and the refused
 * maximum. */
#include <gtest/gtest.h>

#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"

namespace {

// With a base, the amount is the maximum minus 0xFFFFF, rounded down to whole frames, so the
// position within a frame survives the subtraction. For PAL, 4293918720 - 1048575 = 4292870145,
// and the next lower multiple of 19656 is 218399 * 19656 = 4292850744. The clock left is 0xFFFFF
// plus the remainder 19401, that is 1067976. Base 0 means no rounding, which leaves exactly
// 0xFFFFF.
TEST(ClkguardTest, AmountsAndClocksLeftForEachFrameBase)
{
    struct Case {
        const char *standard;
        unsigned int base;      /* cycles per frame */
        cycle_count_t sub;      /* amount removed */
        cycle_count_t left;     /* clock after triggering at the maximum */
    };
    const Case cases[] = {
        {"none", 0, 0xFFF00000u - 0xFFFFFu, 0xFFFFFu},
        {"PAL", 19656, 4292850744u, 1067976u},
        {"NTSC", 17095, 4292862210u, 1056510u},
        {"old NTSC", 16768, 4292859520u, 1059200u},
    };
    for (const Case &k : cases) {
        cycle_count_t clk = 0xFFF00000u;
        clkguard_t *g = clkguard_new(&clk, 0xFFF00000u);
        ASSERT_NE(g, nullptr);
        clkguard_set_base(g, k.base);
        EXPECT_EQ(clkguard_get_base(g), k.base) << k.standard;
        EXPECT_EQ(clkguard_sub_amount(g), k.sub) << k.standard;
        if (k.base != 0) {
            EXPECT_EQ(k.sub % k.base, 0u) << k.standard;
        }
        EXPECT_EQ(clkguard_prevent_overflow(g), k.sub) << k.standard;
        EXPECT_EQ(clk, k.left) << k.standard;
        /* Far below the maximum now: nothing more happens. */
        EXPECT_EQ(clkguard_prevent_overflow(g), 0u) << k.standard;
        EXPECT_EQ(clk, k.left) << k.standard;
        clkguard_destroy(g);
    }
}

// The limit is inclusive: at 0xFFEFFFFF the guard returns 0 and leaves the clock untouched, and
// the single increment to 0xFFF00000 triggers the full subtraction.
TEST(ClkguardTest, OneBelowTheMaximumIsLeftAlone)
{
    cycle_count_t clk = 0xFFF00000u - 1;
    clkguard_t *g = clkguard_new(&clk, 0xFFF00000u);
    clkguard_set_base(g, 19656);
    EXPECT_EQ(clkguard_prevent_overflow(g), 0u);
    EXPECT_EQ(clk, 0xFFF00000u - 1);
    clk++;
    EXPECT_EQ(clkguard_prevent_overflow(g), 4292850744u);
    clkguard_destroy(g);
}

struct Seen {
    std::vector<int> order;
    std::vector<cycle_count_t> amounts;
};

struct Tagged {
    Seen *seen;
    int tag;
};

static void record(cycle_count_t sub, void *data)
{
    Tagged *t = (Tagged *)data;
    t->seen->order.push_back(t->tag);
    t->seen->amounts.push_back(sub);
}

TEST(ClkguardTest, CallbacksRunNewestFirstWithTheSameAmount)
{
    // Sixteen cycles past the maximum. The amount depends on the maximum and the base, not on the
    // clock, so it equals the NTSC amount in the table above and the overshoot is kept: 1056510 +
    // 16 = 1056526 cycles are left.
    cycle_count_t clk = 0xFFF00010u;
    clkguard_t *g = clkguard_new(&clk, 0xFFF00000u);
    clkguard_set_base(g, 17095);
    Seen seen;
    // The callbacks get pointers into this array, which is why the loop below takes its elements
    // by reference; the address of a loop copy would dangle by the time the guard runs.
    Tagged tags[3] = {{&seen, 1}, {&seen, 2}, {&seen, 3}};
    for (Tagged &t : tags)
        clkguard_add_callback(g, record, &t);

    cycle_count_t sub = clkguard_prevent_overflow(g);
    EXPECT_EQ(sub, 4292862210u);
    EXPECT_EQ(clk, 0xFFF00010u - sub);
    EXPECT_EQ(seen.order, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(seen.amounts, (std::vector<cycle_count_t>(3, sub)));
    clkguard_destroy(g);
}

// The smallest accepted maximum is 0x2FFFFD, which is 3 * 0xFFFFF; one less gives NULL from
// clkguard_new and -1 from clkguard_init.
TEST(ClkguardTest, MaximumOf0x2FFFFCIsRefused)
{
    cycle_count_t clk = 0;
    EXPECT_EQ(clkguard_new(&clk, 0x2FFFFCu), nullptr);
    EXPECT_EQ(clkguard_new(&clk, 0x100u), nullptr);
    clkguard_t g;
    EXPECT_EQ(clkguard_init(&g, &clk, 0x2FFFFCu), -1);
    EXPECT_EQ(clkguard_init(&g, &clk, 0x2FFFFDu), 0);
    EXPECT_EQ(clkguard_get_base(&g), 0u);
    EXPECT_EQ(g.callbacks, nullptr);

    clkguard_t *ok = clkguard_new(&clk, 0x2FFFFDu);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(clkguard_sub_amount(ok), 0x2FFFFDu - 0xFFFFFu);
    clkguard_destroy(ok);
}

/* The guard's callback moves the alarm clocks back with the CPU clock, so
   every alarm keeps its distance. */
static void shift_alarms(cycle_count_t sub, void *data)
{
    alarm_context_shift_clocks((alarm_context_t *)data, sub, -1);
}

TEST(ClkguardTest, AlarmsKeepTheirDistanceAcrossASubtraction)
{
    cycle_count_t clk = 0xFFF00005u;
    clkguard_t *g = clkguard_new(&clk, 0xFFF00000u);
    clkguard_set_base(g, 19656);
    alarm_context_t *ctx = alarm_context_new("Guarded");
    alarm_t *a = alarm_new(ctx, "A", [](cycle_count_t, void *) {}, nullptr);
    alarm_set(a, clk + 1234);
    // The context is the callback's data pointer, so it has to stay alive for as long as the guard
    // can still trigger. Here the guard runs once, before either object is destroyed.
    clkguard_add_callback(g, shift_alarms, ctx);

    clkguard_prevent_overflow(g);
    EXPECT_EQ(alarm_clk(a) - clk, 1234u);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), clk + 1234);
    alarm_context_destroy(ctx);
    clkguard_destroy(g);
}

} // namespace
