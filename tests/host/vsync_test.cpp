/* vsync_test.cpp - frame timing on a fake clock: the timer period, warp
 * (one frame drawn in eleven, never waiting), a fixed refresh rate with and
 * without the speed limit, automatic frame skipping ahead of and behind
 * real time, the sound hint swallowing timer ticks, and the speed
 * measurement. */
#include "framework/resources.h"
#include "host/vsync.h"
#include "machine/maincpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

unsigned long long fake_now = 0; /* microseconds */
int fake_sleeps = 0;
int hook_calls = 0;
int sound_hints[64];
int sound_frame = 0;

unsigned long long fake_now_us(void)
{
    return fake_now;
}

void fake_sleep_us(unsigned long us)
{
    fake_now += us;
    fake_sleeps++;
}

const vsync_clock_t fake_clock = {fake_now_us, fake_sleep_us};

void count_hook(void)
{
    hook_calls++;
}

int fake_sound_flush(int speed)
{
    return sound_frame < 64 ? sound_hints[sound_frame++] : 0;
}
void no_int(int) {}
void no_status(float, float, int) {}

const double PAL_HZ = 50.124542124542124;
const double PERIOD_US = 23804.0 * 1e6 / 1193181.0; /* about 19,950 us */

class VsyncTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        fake_now = 1000000;
        fake_sleeps = 0;
        hook_calls = 0;
        sound_frame = 0;
        for (int &h : sound_hints)
            h = 0;
        resources_init("C64");
        ASSERT_EQ(vsync_resources_init(), 0);
        resources_set_defaults();
        vsync_chores_t chores = {fake_sound_flush, no_int, no_int, no_status, no_int};
        vsync_set_chores(&chores);
        vsync_set_clock(&fake_clock);
        vsync_init(count_hook);
        vsync_set_machine_rates(PAL_HZ, 985248);
    }
    void TearDown() override
    {
        vsync_suspend_speed_eval(); /* no measured speed left for later tests */
        vsync_shutdown();
        vsync_set_clock(nullptr);
        vsync_set_chores(nullptr);
        resources_shutdown();
    }
    /* Runs n frames; the string of results ("1" skip next, "0" draw). */
    std::string frames(int n, double emulated_us = 0)
    {
        std::string out;
        for (int i = 0; i < n; i++) {
            fake_now += (unsigned long long)emulated_us;
            out += vsync_end_of_frame(nullptr, 0) ? '1' : '0';
        }
        return out;
    }
};

TEST_F(VsyncTest, TimerPeriod)
{
    EXPECT_EQ(vsync_timer_period(100, PAL_HZ), 23804);
    EXPECT_EQ(vsync_timer_period(200, PAL_HZ), 11902);
    EXPECT_EQ(resources_set_value("RefreshRate", -1), -1);
}

TEST_F(VsyncTest, WarpDrawsOneFrameInElevenWithoutWaiting)
{
    resources_set_value("WarpMode", 1);
    resources_set_value("RefreshRate", 2);
    EXPECT_EQ(frames(33), "111111111101111111111011111111110");
    EXPECT_EQ(hook_calls, 33);
    EXPECT_EQ(fake_sleeps, 0);
    EXPECT_FALSE(vsync_timer_running());
}

TEST_F(VsyncTest, FixedRefreshRates)
{
    /* "Speed" 0 with a fixed rate: no timer, every third frame drawn. */
    resources_set_value("Speed", 0);
    resources_set_value("RefreshRate", 3);
    EXPECT_EQ(frames(9), "110110110");
    EXPECT_FALSE(vsync_timer_running());
    EXPECT_EQ(fake_sleeps, 0);

    /* Rate 1 at 100 percent: every frame drawn, each waits for its tick. */
    resources_set_value("Speed", 100);
    resources_set_value("RefreshRate", 1);
    unsigned long long start = fake_now;
    EXPECT_EQ(frames(50), std::string(50, '0'));
    EXPECT_TRUE(vsync_timer_running());
    EXPECT_EQ(vsync_timer_current_period(), 23804);
    EXPECT_NEAR((double)(fake_now - start), 50 * PERIOD_US, 2 * PERIOD_US);

    /* 200 percent halves the time. */
    resources_set_value("Speed", 200);
    start = fake_now;
    frames(50);
    EXPECT_NEAR((double)(fake_now - start), 25 * PERIOD_US, 2 * PERIOD_US);
}

TEST_F(VsyncTest, AutomaticSkippingAheadAndBehind)
{
    /* "Speed" 0 with automatic refresh still limits to 100 percent. */
    resources_set_value("Speed", 0);
    unsigned long long start = fake_now;
    EXPECT_EQ(frames(40), std::string(40, '0'));
    EXPECT_NEAR((double)(fake_now - start), 40 * PERIOD_US, 2 * PERIOD_US);
    EXPECT_EQ(vsync_timer_current_period(), 23804);

    /* An emulation three times slower than real time: ten frames skipped,
       the eleventh drawn, and again. */
    int sleeps = fake_sleeps;
    std::string got = frames(23, 3 * PERIOD_US);
    EXPECT_EQ(got, "11111111110" "11111111110" "1");
    EXPECT_EQ(fake_sleeps, sleeps);
}

TEST_F(VsyncTest, SoundHintSwallowsAndAddsTicks)
{
    resources_set_value("RefreshRate", 1);
    frames(5);
    /* Two hints of -1, given at the end of frames 5 and 6: the next two
       timer ticks are swallowed, so frames 6 and 7 wait two periods each
       instead of one, and frame 8 one again. */
    sound_hints[5] = -1;
    sound_hints[6] = -1;
    unsigned long long t0 = fake_now;
    frames(2);
    unsigned long long t1 = fake_now;
    frames(1);
    unsigned long long t2 = fake_now;
    frames(1);
    unsigned long long t3 = fake_now;
    EXPECT_NEAR((double)(t1 - t0), 3 * PERIOD_US, PERIOD_US / 2);
    EXPECT_NEAR((double)(t2 - t1), 2 * PERIOD_US, PERIOD_US / 2);
    EXPECT_NEAR((double)(t3 - t2), 1 * PERIOD_US, PERIOD_US / 2);

    /* A hint of +1 adds a tick: the frame after it does not wait. */
    sound_hints[sound_frame] = 1;
    frames(1);
    unsigned long long t4 = fake_now;
    frames(1);
    EXPECT_LT((double)(fake_now - t4), PERIOD_US / 2);
}

TEST_F(VsyncTest, SpeedMeasurement)
{
    resources_set_value("RefreshRate", 1);
    EXPECT_EQ(vsync_avg_speed(), -1.0);
    /* The emulated clock runs one PAL frame per frame. */
    for (int i = 0; i < 400; i++) {
        maincpu_clk += 19656;
        vsync_end_of_frame(nullptr, 0);
    }
    EXPECT_NEAR(vsync_avg_speed(), 100.0, 1.5);
    EXPECT_NEAR(vsync_avg_fps(), PAL_HZ, 1.5);

    /* Leaving a menu suspends it until a whole window is evaluated. */
    vsync_suspend_speed_eval();
    EXPECT_EQ(vsync_avg_speed(), -1.0);
    EXPECT_EQ(vsync_avg_fps(), -1.0);

    /* A window in which no time passes is not evaluated (no division by
       zero): warp on a clock that stands still. */
    resources_set_value("WarpMode", 1);
    for (int i = 0; i < 250; i++) {
        maincpu_clk += 19656;
        vsync_end_of_frame(nullptr, 0);
    }
    EXPECT_TRUE(std::isfinite(vsync_avg_speed()));
    EXPECT_TRUE(std::isfinite(vsync_avg_fps()));
}

} // namespace
