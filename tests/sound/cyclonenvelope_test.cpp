/* cyclonenvelope_test.cpp - the cycle-exact engine's envelope generator,
 * driven directly one cycle at a time, and its n-cycle form against
 * single cycles. */
#include "sound/cyclonenvelope.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

/* Cycles until the counter changes, at most limit (limit + 1: no change). */
int cycles_to_change(cyclon_envelope_t &env, int limit)
{
    int start = env.envelope_counter;
    for (int cycles = 1; cycles <= limit; cycles++) {
        env.clock();
        if (env.envelope_counter != start)
            return cycles;
    }
    return limit + 1;
}

void expect_same(const cyclon_envelope_t &a, const cyclon_envelope_t &b)
{
    EXPECT_EQ(a.rate_counter, b.rate_counter);
    EXPECT_EQ(a.rate_period, b.rate_period);
    EXPECT_EQ(a.exponential_counter, b.exponential_counter);
    EXPECT_EQ(a.exponential_counter_period, b.exponential_counter_period);
    EXPECT_EQ(a.envelope_counter, b.envelope_counter);
    EXPECT_EQ(a.hold_zero, b.hold_zero);
    EXPECT_EQ(a.state, b.state);
}

/* One table of cases; each runs on a new envelope. */
struct envelope_case_t {
    const char *name;
    void (*run)();
};

void case_nothing_moves_until_gate_rise()
{
    cyclon_envelope_t env;
    env.write_attack_decay(0x00);
    env.write_sustain_release(0xF0);
    EXPECT_EQ(cycles_to_change(env, 100000), 100001);
    env.write_control(0x00);
    EXPECT_EQ(cycles_to_change(env, 1000), 1001) << "a gate write of 0 is no rise";
    EXPECT_EQ(env.read_env(), 0);
    env.write_control(0x01);
    EXPECT_LE(cycles_to_change(env, 9), 9);
    EXPECT_EQ(env.read_env(), 1);
}

/* The rate counter runs on while the envelope holds at zero, so the first
   step comes 9 - c cycles after the gate. The step that reaches $FF turns
   to decay. */
void case_attack_0_reaches_ff()
{
    for (int c = 0; c < 9; c++) {
        SCOPED_TRACE(c);
        cyclon_envelope_t env;
        env.write_sustain_release(0xF0);
        for (int i = 0; i < 9 * 7 + c; i++)
            env.clock();
        ASSERT_EQ(env.rate_counter, c);
        env.write_control(0x01);
        int cycles = 0;
        while (env.envelope_counter != 0xFF && cycles < 10000) {
            EXPECT_EQ(env.state, CYCLON_ENVELOPE_ATTACK);
            env.clock();
            cycles++;
        }
        EXPECT_EQ(cycles, 255 * 9 - c);
        EXPECT_EQ(env.state, CYCLON_ENVELOPE_DECAY_SUSTAIN);
    }
}

/* Release 0 from $FF: 9 cycles a step down to $5D, then 18 to $36, 36 to
   $1A, 72 to $0E, 144 to $06 and 270 to 0, where it stays. */
void case_release_0_from_ff()
{
    cyclon_envelope_t env;
    env.write_sustain_release(0xF0);
    env.write_control(0x01);
    while (env.envelope_counter != 0xFF)
        env.clock();
    env.write_control(0x00);

    const struct {
        int down_to, cycles;
    } segments[] = {{0x5D, 9}, {0x36, 18}, {0x1A, 36}, {0x0E, 72}, {0x06, 144}, {0x00, 270}};
    std::vector<int> steps;
    EXPECT_LE(cycles_to_change(env, 9), 9) << "the first step follows the running rate counter";
    for (const auto &s : segments) {
        while (env.envelope_counter > s.down_to) {
            int before = env.envelope_counter;
            ASSERT_EQ(cycles_to_change(env, 1000), s.cycles) << "from $" << std::hex << before;
            ASSERT_EQ(env.envelope_counter, before - 1);
        }
    }
    EXPECT_EQ(env.envelope_counter, 0);
    EXPECT_TRUE(env.hold_zero);
    EXPECT_EQ(cycles_to_change(env, 200000), 200001);
}

/* A rate period written below the counter: up to $7FFF, wrap to 1 (0 is
   skipped), up to the period, then the step. */
void case_period_below_counter_wraps()
{
    cyclon_envelope_t env;
    env.write_attack_decay(0xF0); /* attack 15: 31251 cycles */
    env.write_control(0x01);
    for (int i = 0; i < 1000; i++)
        env.clock();
    ASSERT_EQ(env.rate_counter, 1000);
    int c = env.rate_counter;
    env.write_attack_decay(0x00); /* attack 0: 9 cycles, below the count */
    for (int i = c; i < 0x7FFF; i++)
        env.clock();
    EXPECT_EQ(env.rate_counter, 0x7FFF);
    EXPECT_EQ(env.envelope_counter, 0);
    env.clock();
    EXPECT_EQ(env.rate_counter, 1);
    EXPECT_EQ(cycles_to_change(env, 100), 8);
    EXPECT_EQ(env.envelope_counter, 1);
    EXPECT_EQ(env.rate_counter, 0);
}

/* Raising the sustain level above the counter in decay does not make the
   counter climb: it decays on to zero and holds there. */
void case_raised_sustain_does_not_climb_back()
{
    cyclon_envelope_t env;
    env.write_sustain_release(0x80);
    env.write_control(0x01);
    while (env.state != CYCLON_ENVELOPE_DECAY_SUSTAIN || env.envelope_counter != 0x88)
        env.clock();
    for (int i = 0; i < 10000; i++)
        env.clock();
    ASSERT_EQ(env.envelope_counter, 0x88) << "held at the sustain level";
    env.write_sustain_release(0xC0);
    int previous = env.envelope_counter;
    for (int i = 0; i < 200000; i++) {
        env.clock();
        ASSERT_LE(env.envelope_counter, previous);
        previous = env.envelope_counter;
    }
    EXPECT_EQ(env.envelope_counter, 0);
}

/* A gate rise restarts the attack from the current level. */
void case_gate_rise_in_release_restarts_attack()
{
    cyclon_envelope_t env;
    env.write_attack_decay(0x00);
    env.write_sustain_release(0xF4);
    env.write_control(0x01);
    while (env.envelope_counter != 0xFF)
        env.clock();
    env.write_control(0x00);
    while (env.envelope_counter > 0x80)
        env.clock();
    env.write_control(0x01);
    EXPECT_EQ(env.state, CYCLON_ENVELOPE_ATTACK);
    EXPECT_EQ(env.rate_period, 9);
    EXPECT_LE(cycles_to_change(env, 9), 9);
    EXPECT_EQ(env.envelope_counter, 0x81);
}

const envelope_case_t envelope_cases[] = {
    {"after reset nothing moves until a gate rise", case_nothing_moves_until_gate_rise},
    {"attack 0 reaches $FF in 255 x 9 - c cycles", case_attack_0_reaches_ff},
    {"release 0 from $FF slows at the exponential levels", case_release_0_from_ff},
    {"a period below the counter wraps through $7FFF", case_period_below_counter_wraps},
    {"a raised sustain level is not climbed back to", case_raised_sustain_does_not_climb_back},
    {"a gate rise in release restarts the attack", case_gate_rise_in_release_restarts_attack},
};

TEST(CyclonEnvelope, Cases)
{
    for (const envelope_case_t &c : envelope_cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

/* Random register writes at random intervals, n cycles at once against n
   single cycles; now and then the period is set equal to the counter (as a
   restored state can leave it), where a whole circle of $7FFF cycles
   passes before the next step. */
TEST(CyclonEnvelope, NCyclesEqualSingleCycles)
{
    std::mt19937 rng(107);
    cyclon_envelope_t single, multi;
    int equal_periods = 0;

    for (int op = 0; op < 4000; op++) {
        int kind = (int)(rng() % 8);
        BYTE byte = (BYTE)rng();
        if (kind <= 1) {
            single.write_control(byte);
            multi.write_control(byte);
        } else if (kind == 2) {
            single.write_attack_decay(byte);
            multi.write_attack_decay(byte);
        } else if (kind == 3) {
            single.write_sustain_release(byte);
            multi.write_sustain_release(byte);
        } else if (kind == 4) {
            single.rate_counter = multi.rate_counter = single.rate_period;
            equal_periods++;
        }
        /* Mostly short intervals, so that the fast rates play out. */
        int n = rng() % 16 == 0 ? (int)(rng() % 70000) : (int)(rng() % 3000);
        for (int i = 0; i < n; i++)
            single.clock();
        multi.clock(n);
        SCOPED_TRACE(op);
        expect_same(single, multi);
        if (testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(equal_periods, 100);
}

/* 1000 cycles at once equal 1000 single cycles, also from a counter that
   equals the period. */
TEST(CyclonEnvelope, ThousandCyclesAtOnceFromAPeriodEqualToTheCounter)
{
    cyclon_envelope_t single, multi;
    for (cyclon_envelope_t *env : {&single, &multi}) {
        env->write_attack_decay(0x20);
        env->write_control(0x01);
        env->rate_counter = env->rate_period;
    }
    for (int i = 0; i < 1000; i++)
        single.clock();
    multi.clock(1000);
    expect_same(single, multi);
    EXPECT_EQ(multi.rate_counter, single.rate_period + 1000);
}

} // namespace
