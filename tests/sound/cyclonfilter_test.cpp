/* cyclonfilter_test.cpp - the cycle-exact engine's filter and external
 * filter, driven directly: resonance and cutoff arithmetic, the cutoff
 * tables, the disabled paths, and a coarse frequency response of both
 * integration forms. */
#include "sound/cyclonextfilter.h"
#include "sound/cyclonfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

namespace {

/* The filter's w0 takes its clock as 1 MHz (the 1.048576 = 2^20 / 10^6). */
constexpr double filter_clock = 1000000.0;

TEST(CyclonFilter, ResonanceGivesOneOverQ)
{
    // The values are 1024 / 0.707 = 1448.4 and 1024 / 1.707 = 599.9 with the fraction dropped, so
    // rounding to nearest would fail at 599. The resonance is the register's high nibble.
    auto filter = std::make_unique<cyclon_filter_t>();
    filter->write_res_filt(0x00);
    EXPECT_EQ(filter->q_1024_div, 1448);
    filter->write_res_filt(0xF0);
    EXPECT_EQ(filter->q_1024_div, 599);
    EXPECT_EQ(filter->res, 15);
}

TEST(CyclonFilter, CutoffOf18000HzIsLimitedForBothForms)
{
    // Assigning f0 computes nothing by itself, so the table must be filled and attached before the
    // cutoff writes that look it up. $07 gives the low three bits and $FF the upper eight: $FF <<
    // 3 | 7 = $7FF.
    static int table[CYCLON_FILTER_CUTOFFS];
    auto filter = std::make_unique<cyclon_filter_t>();
    table[0x7FF] = 18000;
    filter->f0 = table;
    filter->write_fc_lo(0x07);
    filter->write_fc_hi(0xFF);
    EXPECT_EQ(filter->fc, 0x7FF);
    // w0 itself keeps the full 18000 Hz: 2 pi x 18000 x 1.048576 = 118591. The two ceilings are
    // the same product for 16000 Hz with one-cycle steps and 4000 Hz with longer steps, each cut
    // to an integer.
    EXPECT_EQ(filter->w0, 118591);
    EXPECT_EQ(filter->w0_ceil_1, 105414);
    EXPECT_EQ(filter->w0_ceil_dt, 26353);
}

TEST(CyclonFilter, CutoffTablesFollowTheirCurves)
{
    auto filter = std::make_unique<cyclon_filter_t>();
    EXPECT_EQ(filter->f0, filter->f0_6581) << "a new filter is a 6581";
    EXPECT_EQ(filter->mixer_dc, -454);
    EXPECT_EQ(filter->w0, (int)(2 * std::numbers::pi * filter->f0_6581[0] * 1.048576));

    // The 6581 curve drops from 6000 to 4600 Hz between 1023 and 1024, so both sides of the break
    // are pinned and no rising order is asked of this table.
    const struct {
        int fc, hz;
    } points_6581[] = {{0, 220}, {1023, 6000}, {1024, 4600}, {2047, 18000}};
    for (const auto &p : points_6581)
        EXPECT_NEAR(filter->f0_6581[p.fc], p.hz, 1) << p.fc;

    EXPECT_NEAR(filter->f0_8580[0], 0, 1);
    EXPECT_NEAR(filter->f0_8580[2047], 12500, 1);
    for (int fc = 1; fc < CYCLON_FILTER_CUTOFFS; fc++)
        ASSERT_GE(filter->f0_8580[fc], filter->f0_8580[fc - 1]) << fc;
    // The loop above also accepts equal neighbours; here, where the 6581 curve falls, the 8580
    // curve must strictly rise.
    EXPECT_GT(filter->f0_8580[1024], filter->f0_8580[1023]);

    filter->set_model(CYCLON_MODEL_8580);
    EXPECT_EQ(filter->f0, filter->f0_8580);
    EXPECT_EQ(filter->mixer_dc, 0);
    const cyclon_filter_point_t *points;
    int count;
    filter->spline_points(&points, &count);
    EXPECT_EQ(count, 19);
    filter->set_model(CYCLON_MODEL_6581);
    filter->spline_points(&points, &count);
    EXPECT_EQ(count, 31);
}

/* Disabled: everything bypasses the filter, whatever mode and cutoff say;
   voice 3 off still silences an unrouted voice 3. */
TEST(CyclonFilter, DisabledFilterIgnoresModeAndCutoffButNotVoice3Off)
{
    auto filter = std::make_unique<cyclon_filter_t>();
    const int v1 = 300000, v2 = -200000, v3 = 512000, ext = 77000;
    // Each input is shifted on its own before the sum, and the rounding shows: 2343 - 1563 + 4000
    // + 601 = 5381, while shifting the total of 689000 once would give 5382. The output expected
    // below is (5381 - 454) x 15 = 73905.
    const int sum = (v1 >> 7) + (v2 >> 7) + (v3 >> 7) + (ext >> 7);
    filter->enable(false);
    // Modes stop at 7 so that bit 7, voice 3 off, stays clear; the low nibble keeps the volume at
    // 15. $F7 asks for full resonance and routes all three voices, which a disabled filter must
    // ignore.
    for (int mode = 0; mode < 8; mode++) {
        for (BYTE fc : {0x00, 0x40, 0xFF}) {
            filter->write_fc_hi(fc);
            filter->write_res_filt(0xF7);
            filter->write_mode_vol((BYTE)(mode << 4 | 0x0F));
            filter->clock(v1, v2, v3, ext);
            ASSERT_EQ(filter->output(), (sum - 454) * 15);
            filter->clock(8, v1, v2, v3, ext);
            ASSERT_EQ(filter->output(), (sum - 454) * 15);
        }
    }
    // The OR is 0 only if all three are 0, so no clocking above moved the filter's state.
    EXPECT_EQ(filter->vhp | filter->vbp | filter->vlp, 0);

    // Routing still counts for voice 3 while the filter is disabled: unrouted, its 4000 drops out
    // and leaves (1381 - 454) x 15 = 13905; routed, the full 73905 returns.
    filter->write_mode_vol(0x8F); /* voice 3 off */
    filter->write_res_filt(0x03); /* voice 3 not routed */
    filter->clock(v1, v2, v3, ext);
    EXPECT_EQ(filter->output(), (sum - (v3 >> 7) - 454) * 15);
    filter->write_res_filt(0x04); /* routed: it stays */
    filter->clock(v1, v2, v3, ext);
    EXPECT_EQ(filter->output(), (sum - 454) * 15);

    // The volume multiplies the mixer's DC as well, so volume 0 gives exactly 0 and not an offset,
    // with the filter on or off.
    for (bool on : {false, true}) {
        filter->enable(on);
        filter->write_mode_vol(0x70);
        filter->clock(v1, v2, v3, ext);
        EXPECT_EQ(filter->output(), 0) << "volume 0, enabled " << on;
    }
}

TEST(CyclonExtFilter, DisabledTakesOffOnlyTheModelsDc)
{
    // Very different inputs follow each other with few cycles between them, so any leftover of the
    // earlier level would show. After the model changes, the output is read only once another
    // clock has run.
    cyclon_extfilter_t ext;
    ext.enable(false);
    ext.clock(1000000);
    EXPECT_EQ(ext.output(), 1000000 - 280065);
    ext.clock(5, 1000);
    EXPECT_EQ(ext.output(), 1000 - 280065);
    ext.set_model(CYCLON_MODEL_8580);
    ext.clock(1000);
    EXPECT_EQ(ext.output(), 1000);
}

/* ------------------------------------------------------------------------ */
/* Frequency response */

/* The gain in dB of a sine of the given frequency through the filter in
   the given mode (1 low-pass, 2 band-pass), with one-cycle steps or steps
   of 8 cycles, after the mean is removed. */
double filter_gain_db(cyclon_filter_t &filter, int mode, double hz, bool steps)
{
    const double amplitude = 1000.0; /* after the filter's division by 128 */
    const int settle = 40000, measure = 80000;
    // The cutoff is saved first and written back after the reset, so the measurement does not
    // depend on what reset() leaves in the register.
    int fc = filter.fc;
    filter.reset();
    filter.write_fc_lo((BYTE)(fc & 7));
    filter.write_fc_hi((BYTE)(fc >> 3));
    filter.write_res_filt(0x01); /* resonance 0, voice 1 routed */
    filter.write_mode_vol((BYTE)(mode << 4 | 0x0F));

    double sum = 0, sum2 = 0;
    int samples = 0;
    // With 8-cycle steps the sine is sampled every eighth cycle but still at its true time, so
    // both forms see the same frequency. The measured window is 80000 cycles, 20 periods of a 250
    // Hz sine.
    for (int cycle = 0; cycle < settle + measure; cycle += steps ? 8 : 1) {
        int in = (int)(amplitude * 128 * std::sin(2 * std::numbers::pi * hz * cycle / filter_clock));
        if (steps)
            filter.clock(8, in, 0, 0, 0);
        else
            filter.clock(in, 0, 0, 0);
        if (cycle >= settle) {
            double out = filter.output() / 15.0;
            sum += out;
            sum2 += out * out;
            samples++;
        }
    }
    // The mean must go because the mixer's DC would otherwise count as signal. The rest is
    // compared with a sine's rms, amplitude / sqrt(2), so 0 dB means the input passes unchanged.
    double mean = sum / samples;
    double rms = std::sqrt(sum2 / samples - mean * mean);
    return 20 * std::log10(rms / (amplitude / std::sqrt(2.0)));
}

TEST(CyclonFilter, LowPassAndBandPassRespondAroundTheCutoff)
{
    for (cyclon_model_t model : {CYCLON_MODEL_6581, CYCLON_MODEL_8580}) {
        auto filter = std::make_unique<cyclon_filter_t>();
        filter->set_model(model);
        int fc = 0;
        // The register value whose cutoff lies nearest 1000 Hz is searched for in each model's own
        // table, since the same fc means different frequencies on the two curves.
        for (int i = 0; i < CYCLON_FILTER_CUTOFFS; i++)
            if (std::abs(filter->f0[i] - 1000) < std::abs(filter->f0[fc] - 1000))
                fc = i;
        filter->write_fc_lo((BYTE)(fc & 7));
        filter->write_fc_hi((BYTE)(fc >> 3));
        const double cutoff = filter->f0[fc];
        ASSERT_NEAR(cutoff, 1000, 30);

        for (bool steps : {false, true}) {
            SCOPED_TRACE(testing::Message() << "model " << model << (steps ? ", 8-cycle steps" : ", single cycles"));
            double lp_low = filter_gain_db(*filter, 1, cutoff / 4, steps);
            double lp_high = filter_gain_db(*filter, 1, cutoff * 4, steps);
            double bp_low = filter_gain_db(*filter, 2, cutoff / 4, steps);
            double bp_high = filter_gain_db(*filter, 2, cutoff * 4, steps);
            // Both test tones lie two octaves from the cutoff. A two-pole low-pass falls by about
            // 24 dB there and its band-pass by about 12 dB on either side, so the limits leave
            // room for the coarse integration.
            EXPECT_NEAR(lp_low, 0, 3);
            EXPECT_LE(lp_high, -20);
            EXPECT_LE(bp_low, -6);
            EXPECT_LE(bp_high, -6);
            EXPECT_GT(bp_low, -20) << "the band-pass still passes some";
        }
    }
}

/* The output stage passes the audible band and takes off the DC level,
   down to what its high-pass integrator resolves: a step of w0hp x output
   >> 20 is 0 below 2^20 / w0hp (2^20 / (8 x w0hp) in 8-cycle steps). */
TEST(CyclonExtFilter, PassesAudioAndRemovesDc)
{
    for (bool steps : {false, true}) {
        SCOPED_TRACE(steps ? "8-cycle steps" : "single cycles");
        cyclon_extfilter_t ext;
        const int dc = 2000000;
        for (int cycle = 0; cycle < 1000000; cycle += steps ? 8 : 1) {
            if (steps)
                ext.clock(8, dc);
            else
                ext.clock(dc);
        }
        // The limits come to 9986 for single cycles and 1248 for 8-cycle steps. A million cycles
        // is about 100 time constants of 2^20 / 105 cycles, so only the unresolved remainder is
        // left.
        EXPECT_LE(std::abs(ext.output()), (1 << 20) / (steps ? 8 * 105 : 105));

        double peak = 0;
        for (int cycle = 0; cycle < 400000; cycle += steps ? 8 : 1) {
            int in = (int)(100000 * std::sin(2 * std::numbers::pi * 1000 * cycle / filter_clock));
            if (steps)
                ext.clock(8, in);
            else
                ext.clock(in);
            // The sine continues on the same filter, and the drop from the DC level to a signal
            // around 0 causes a large swing of its own. That has died away after 300000 cycles;
            // the last 100000 hold 100 periods.
            if (cycle > 300000)
                peak = std::max(peak, std::fabs((double)ext.output()));
        }
        EXPECT_NEAR(peak, 100000, 5000);
    }
}

} // namespace
