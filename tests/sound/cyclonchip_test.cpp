/* cyclonchip_test.cpp - the cycle-exact engine's chip and adapter, driven
 * directly: the register map and the bus value, n cycles at once against
 * single cycles, the sampling set-up and its refusals, the sample limit of
 * a call, tones measured in all three sampling methods, the FIR against
 * aliasing, and the saved state (restored exactly, the envelope's periods
 * following it, fields from a file brought into range). */
#include "sound/cyclon.h"
#include "sound/cyclonchip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "sound_fixture.h"
#include "spectrum.h"

namespace {

constexpr double kPal = 985248;

std::unique_ptr<cyclon_chip_t> new_chip()
{
    return std::make_unique<cyclon_chip_t>();
}

/* The frequency register of a tone on the PAL clock. */
int freq_reg(double hz)
{
    return (int)(hz * 16777216.0 / kPal + 0.5);
}

/* Voice 1 at full level on the waveform (control bits 7..4), volume 15. */
void play_tone(cyclon_chip_t &chip, double hz, int waveform)
{
    int f = freq_reg(hz);
    chip.write(0x00, (BYTE)(f & 0xFF));
    chip.write(0x01, (BYTE)(f >> 8));
    chip.write(0x05, 0x00);
    chip.write(0x06, 0xF0);
    chip.write(0x18, 0x0F);
    chip.write(0x04, (BYTE)(waveform << 4 | 0x01));
}

/* The samples of `seconds` of cycles, handed over in runs of 20000 cycles
   as the sound core hands over the cycles between SID accesses. */
std::vector<int16_t> samples_of(cyclon_chip_t &chip, double seconds)
{
    std::vector<int16_t> out;
    int16_t buf[2048];
    for (int cycles = (int)(seconds * kPal); cycles > 0; cycles -= 20000) {
        int delta = cycles < 20000 ? cycles : 20000;
        while (delta > 0) {
            int made = chip.clock_samples(&delta, buf, 2048, 1);
            out.insert(out.end(), buf, buf + made);
        }
    }
    return out;
}

/* The chip's bytes, to see that a refused call changes nothing. */
std::vector<unsigned char> bytes_of(const cyclon_chip_t &chip)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&chip);
    return std::vector<unsigned char>(p, p + sizeof chip);
}

/* ---- registers ---- */

TEST(CyclonChip, ReadsGivePotsOsc3Env3AndOtherwiseTheBusValueUntilItDecays)
{
    auto chip = new_chip();
    chip->write(0x0E, 0x00);
    chip->write(0x0F, 0x10);
    chip->write(0x12, 0x21); /* voice 3 sawtooth, gate */
    chip->write(0x13, 0x00);
    chip->write(0x14, 0xF0);
    chip->clock_delta(3000);
    EXPECT_EQ(chip->read(0x1B), (int)(chip->voice[2].wave.accumulator >> 16)) << "OSC3";
    EXPECT_EQ(chip->read(0x1C), chip->voice[2].envelope.envelope_counter) << "ENV3";
    EXPECT_GT(chip->read(0x1C), 0);

    /* A store to a read-only or unused register only drives the bus. */
    int osc3 = chip->read(0x1B);
    chip->write(0x1B, 0x5A);
    EXPECT_EQ(chip->read(0x1B), osc3);
    for (int offset : {0x00, 0x04, 0x05, 0x18, 0x1D, 0x1F})
        EXPECT_EQ(chip->read(offset), 0x5A) << offset;
    EXPECT_EQ(chip->read(0x19), 0xFF) << "POT X";
    EXPECT_EQ(chip->read(0x1A), 0xFF) << "POT Y";

    /* The byte lasts 0x2000 cycles, clocked singly or at once. */
    chip->clock_delta(0x1FFE);
    chip->clock_one();
    EXPECT_EQ(chip->read(0x00), 0x5A);
    chip->clock_one();
    EXPECT_EQ(chip->read(0x00), 0);
    chip->write(0x18, 0x0F);
    chip->clock_delta(0x1FFF);
    EXPECT_EQ(chip->read(0x01), 0x0F);
    chip->clock_delta(1);
    EXPECT_EQ(chip->read(0x01), 0);
}

/* ---- clocking ---- */

void expect_same_counters(const cyclon_chip_t &a, const cyclon_chip_t &b, const std::string &where)
{
    for (int v = 0; v < 3; v++) {
        SCOPED_TRACE(where + ", voice " + std::to_string(v + 1));
        ASSERT_EQ(a.voice[v].wave.accumulator, b.voice[v].wave.accumulator);
        ASSERT_EQ(a.voice[v].wave.shift_register, b.voice[v].wave.shift_register);
        ASSERT_EQ(a.voice[v].envelope.envelope_counter, b.voice[v].envelope.envelope_counter);
        ASSERT_EQ(a.voice[v].envelope.rate_counter, b.voice[v].envelope.rate_counter);
        ASSERT_EQ(a.voice[v].envelope.exponential_counter,
                  b.voice[v].envelope.exponential_counter);
    }
}

/* Random register sets with sync, ring modulation and the test bit, and
   random run lengths with register writes between them: the chip clocked
   n cycles at once keeps the counters of n single cycles. */
TEST(CyclonChip, ClockDeltaLeavesTheCountersOfSingleCycles)
{
    std::mt19937 rng(2024);
    auto byte = [&rng]() { return (BYTE)(rng() & 0xFF); };
    auto control = [&rng]() {
        BYTE c = (BYTE)((rng() % 9) << 4);       /* none, the single and the mixed waveforms, noise */
        c |= (BYTE)(rng() & 0x07);                /* ring modulation, sync, gate */
        if (rng() % 10 == 0)
            c |= 0x08;                            /* test */
        return c;
    };
    auto one = new_chip(), many = new_chip();
    for (int round = 0; round < 30; round++) {
        for (int offset = 0; offset <= 0x18; offset++) {
            BYTE value = offset % 7 == 4 && offset < 0x15 ? control() : byte();
            /* Attack and decay fast enough that the envelopes get around. */
            if (offset % 7 == 5 && offset < 0x15)
                value &= 0x77;
            one->write(offset, value);
            many->write(offset, value);
        }
        for (int step = 0; step < 20; step++) {
            int n = rng() % 2 ? 1 + (int)(rng() % 64) : 1 + (int)(rng() % 30000);
            for (int i = 0; i < n; i++)
                one->clock_one();
            many->clock_delta(n);
            expect_same_counters(*one, *many,
                                 "round " + std::to_string(round) + " step " + std::to_string(step));
            int voice = (int)(rng() % 3);
            int offset = voice * 7 + (int)(rng() % 7);
            BYTE value = offset % 7 == 4 ? control() : byte();
            one->write(offset, value);
            many->write(offset, value);
        }
    }
}

/* ---- sampling set-up ---- */

TEST(CyclonChip, CyclesPerSampleAndTheFirAtPalAnd44100Hz)
{
    auto chip = new_chip();
    for (int method : {CYCLON_SAMPLE_FAST, CYCLON_SAMPLE_INTERPOLATE, CYCLON_SAMPLE_RESAMPLE}) {
        ASSERT_TRUE(chip->set_sampling_parameters(kPal, method, 44100)) << method;
        EXPECT_EQ(chip->cycles_per_sample, 22877) << method;
        EXPECT_EQ(chip->sampling, method);
    }
    EXPECT_EQ(chip->fir_half, 62);
    EXPECT_EQ(chip->fir_end, 62 * 512 << 10);
    EXPECT_EQ(chip->fir_step, 23467) << "44100 x 512 / 985248 positions a cycle, 10 fraction bits";
    EXPECT_EQ(chip->fir_center, 1385) << "62 sample periods in cycles";
    /* A windowed sinc: largest at its centre, falling to nearly 0 at its
       end. */
    for (int i = 1; i <= 62 * 512; i++)
        ASSERT_LE(chip->fir[i], chip->fir[0]) << i;
    EXPECT_LE(std::abs(chip->fir[62 * 512]), 1);

    ASSERT_TRUE(chip->set_sampling_parameters(kPal, CYCLON_SAMPLE_RESAMPLE, 44100, 0));
    EXPECT_EQ(chip->fir_half, 7);
}

struct RefusalCase {
    const char *name;
    int method;
    double sample, pass, scale;
};

class CyclonRefusal : public ::testing::TestWithParam<RefusalCase> {};

/* A refused set-up leaves every byte of the chip as it was. */
TEST_P(CyclonRefusal, IsRefusedAndChangesNothing)
{
    const RefusalCase &c = GetParam();
    auto chip = new_chip();
    ASSERT_TRUE(chip->set_sampling_parameters(kPal, CYCLON_SAMPLE_RESAMPLE, 44100));
    play_tone(*chip, 1000, 1);
    samples_of(*chip, 0.01);
    std::vector<unsigned char> before = bytes_of(*chip);
    EXPECT_FALSE(chip->set_sampling_parameters(kPal, c.method, c.sample, c.pass, c.scale));
    EXPECT_TRUE(bytes_of(*chip) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyclonRefusal,
    ::testing::Values(RefusalCase{"Resample7000", CYCLON_SAMPLE_RESAMPLE, 7000, -1, 0.97},
                      RefusalCase{"FastRate0", CYCLON_SAMPLE_FAST, 0, -1, 0.97},
                      RefusalCase{"FastRateMinus1", CYCLON_SAMPLE_FAST, -1, -1, 0.97},
                      RefusalCase{"InterpolateRate0", CYCLON_SAMPLE_INTERPOLATE, 0, -1, 0.97},
                      RefusalCase{"InterpolateRateMinus1", CYCLON_SAMPLE_INTERPOLATE, -1, -1, 0.97},
                      RefusalCase{"ResampleRate0", CYCLON_SAMPLE_RESAMPLE, 0, -1, 0.97},
                      RefusalCase{"ResampleRateMinus1", CYCLON_SAMPLE_RESAMPLE, -1, -1, 0.97},
                      RefusalCase{"PassAbove90Percent", CYCLON_SAMPLE_RESAMPLE, 44100, 19846, 0.97},
                      RefusalCase{"ScaleBelow", CYCLON_SAMPLE_RESAMPLE, 44100, -1, 0.89},
                      RefusalCase{"ScaleAbove", CYCLON_SAMPLE_RESAMPLE, 44100, -1, 1.01}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

/* ---- sampling ---- */

const int kMethods[] = {CYCLON_SAMPLE_FAST, CYCLON_SAMPLE_INTERPOLATE, CYCLON_SAMPLE_RESAMPLE};

/* A call stops at n samples and leaves the cycles it did not clock; the
   calls that follow, each for one sample, give the samples one call for
   all of them gives. */
TEST(CyclonChip, ACallMakesAtMostNSamplesAndLeavesTheRestInDelta)
{
    for (int method : kMethods) {
        SCOPED_TRACE(method);
        auto whole = new_chip(), parts = new_chip();
        for (cyclon_chip_t *chip : {whole.get(), parts.get()}) {
            ASSERT_TRUE(chip->set_sampling_parameters(kPal, method, 44100));
            play_tone(*chip, 1000, 2);
        }
        const int cycles = 10 * 23 + 5; /* a little over 10 samples */
        int16_t all[64], one[64];
        int delta = cycles;
        int made = whole->clock_samples(&delta, all, 64, 1);
        EXPECT_EQ(delta, 0);
        ASSERT_GE(made, 10);

        delta = cycles;
        ASSERT_EQ(parts->clock_samples(&delta, one, 4, 1), 4);
        EXPECT_GT(delta, cycles - 4 * 23) << "the cycles of the other samples stay";
        int got = 4;
        while (delta > 0 && got < 64)
            got += parts->clock_samples(&delta, one + got, 1, 1);
        ASSERT_EQ(got, made);
        for (int i = 0; i < made; i++)
            EXPECT_EQ(one[i], all[i]) << i;
    }
}

/* A 1 kHz triangle at 22050 Hz. */
TEST(CyclonChip, AToneHasItsFundamentalInEveryMethod)
{
    for (int method : kMethods) {
        SCOPED_TRACE(method);
        auto chip = new_chip();
        ASSERT_TRUE(chip->set_sampling_parameters(kPal, method, 22050));
        play_tone(*chip, 1000, 1);
        samples_of(*chip, 0.1);
        std::vector<int16_t> s = samples_of(*chip, 0.7);
        spectrum::Spectrum sp(spectrum::without_mean(s.data(), s.size()), 22050);
        EXPECT_NEAR(sp.peak_hz(), 1000.0, 10.0);
        EXPECT_GT(spectrum::rms_dbfs(spectrum::without_mean(s.data(), s.size())), -30.0);
    }
}

/* A 3 kHz sawtooth at 22050 Hz: its fifth harmonic (15 kHz) folds to
   7050 Hz when the output is only picked, but the FIR takes it out. */
TEST(CyclonChip, ResamplingTakesTheAliasOut)
{
    double fundamental[2], alias[2];
    const int methods[2] = {CYCLON_SAMPLE_FAST, CYCLON_SAMPLE_RESAMPLE};
    for (int m = 0; m < 2; m++) {
        auto chip = new_chip();
        ASSERT_TRUE(chip->set_sampling_parameters(kPal, methods[m], 22050));
        play_tone(*chip, 3000, 2);
        samples_of(*chip, 0.1);
        std::vector<int16_t> s = samples_of(*chip, 0.7);
        spectrum::Spectrum sp(spectrum::without_mean(s.data(), s.size()), 22050);
        fundamental[m] = sp.level_db(3000);
        alias[m] = sp.level_db(7050);
    }
    EXPECT_GE(alias[0] - alias[1], 40.0) << "fast " << alias[0] << " dB, resampling " << alias[1];
    EXPECT_LT(std::fabs(fundamental[0] - fundamental[1]), 1.0)
        << "fast " << fundamental[0] << " dB, resampling " << fundamental[1];
}

/* A constant level (the 8580's EXT IN offset without filters) comes out
   of the FIR a little lower: the table is scaled by 0.97, and its
   rounding (half up, then toward zero) shrinks the negative lobes. */
TEST(CyclonChip, TheFirPassesALevelAtItsScale)
{
    auto chip = new_chip();
    chip->set_model(CYCLON_MODEL_8580);
    chip->enable_filter(false);
    chip->enable_external_filter(false);
    chip->input(-32768);
    chip->write(0x18, 0x0F);
    ASSERT_TRUE(chip->set_sampling_parameters(kPal, CYCLON_SAMPLE_RESAMPLE, 44100));
    std::vector<int16_t> s = samples_of(*chip, 0.02);
    const int level = (-32768 * 48 >> 7) * 15 / 11;
    EXPECT_EQ(chip->output(), level);
    ASSERT_GT(s.size(), 800u);
    EXPECT_LE(s.back(), 0.96 * level);
    EXPECT_GE(s.back(), level);
}

/* ---- saved state ---- */

void expect_same_state(const cyclon_state_t &a, const cyclon_state_t &b)
{
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(a.sid_register[i], b.sid_register[i]) << "register " << i;
    EXPECT_EQ(a.bus_value, b.bus_value);
    EXPECT_EQ(a.bus_value_ttl, b.bus_value_ttl);
    for (int v = 0; v < 3; v++) {
        SCOPED_TRACE(v + 1);
        EXPECT_EQ(a.accumulator[v], b.accumulator[v]);
        EXPECT_EQ(a.shift_register[v], b.shift_register[v]);
        EXPECT_EQ(a.rate_counter[v], b.rate_counter[v]);
        EXPECT_EQ(a.exponential_counter[v], b.exponential_counter[v]);
        EXPECT_EQ(a.envelope_counter[v], b.envelope_counter[v]);
        EXPECT_EQ(a.envelope_state[v], b.envelope_state[v]);
        EXPECT_EQ(a.hold_zero[v], b.hold_zero[v]);
    }
}

/* A chip as the adapter opens it on a register shadow. */
std::unique_ptr<cyclon_chip_t> open_on(const BYTE *regs)
{
    auto chip = new_chip();
    for (int offset = 0; offset <= 0x18; offset++)
        chip->write(offset, regs[offset]);
    return chip;
}

/* Running chips, their gates opened and (after the attack) some closed
   again: the state goes into a chip opened on the registers, reads back
   unchanged, and both then run on with the same counters. */
TEST(CyclonChip, AStateRestoresIntoAnOpenedChipAndRunsOnAsTheOriginal)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        auto chip = new_chip();
        BYTE regs[32] = {};
        for (int offset = 0; offset <= 0x18; offset++)
            regs[offset] = (BYTE)rng();
        for (int v = 0; v < 3; v++) {
            regs[v * 7 + 4] = (BYTE)((regs[v * 7 + 4] & 0xF6) | 0x01); /* gate on, no test */
            regs[v * 7 + 5] &= 0x3F;                                    /* attack within 25000 cycles */
        }
        for (int offset = 0; offset <= 0x18; offset++)
            chip->write(offset, regs[offset]);
        chip->clock_delta(30000 + (int)(rng() % 50000));
        for (int v = 0; v < 3; v++)
            if (rng() % 2)
                chip->write(v * 7 + 4, (BYTE)(regs[v * 7 + 4] & 0xFE));
        chip->clock_delta((int)(rng() % 300000));

        cyclon_state_t saved = chip->read_state();
        auto restored = open_on(regs);
        restored->write_state(saved);
        expect_same_state(restored->read_state(), saved);
        for (int step = 0; step < 50; step++) {
            int n = 1 + (int)(rng() % 20000);
            chip->clock_delta(n);
            restored->clock_delta(n);
            expect_same_counters(*chip, *restored, "step " + std::to_string(step));
        }
    }
}

/* Cycles until voice 1's envelope counter reaches the level. */
int cycles_until(cyclon_chip_t &chip, int level, int limit)
{
    for (int cycles = 0; cycles < limit; cycles++) {
        if (chip.voice[0].envelope.envelope_counter == level)
            return cycles;
        chip.clock_one();
    }
    return -1;
}

/* The chip a snapshot restores into was opened on the registers with the
   gate on, so its voice is in its attack, at rate and exponential periods
   of its own. */
TEST(CyclonChip, ARestoredEnvelopeStepsAtTheRatesOfItsState)
{
    /* Decay 10 after attack 0: 1954 cycles a step, not the attack's 9. */
    {
        BYTE regs[32] = {0x00, 0x10, 0, 0, 0x11, 0x0A, 0x00};
        auto chip = open_on(regs);
        chip->write(0x18, 0x0F);
        ASSERT_GE(cycles_until(*chip, 0xF0, 100000), 0);
        auto restored = open_on(regs);
        restored->write_state(chip->read_state());
        for (int i = 0; i < 40; i++) {
            chip->clock_delta(5000);
            restored->clock_delta(5000);
            ASSERT_EQ(restored->voice[0].envelope.envelope_counter,
                      chip->voice[0].envelope.envelope_counter)
                << "after " << (i + 1) * 5000 << " cycles";
        }
        EXPECT_LT(chip->voice[0].envelope.envelope_counter, 0xC0);
    }
    /* Sustain $33, then the gate closes: from $33 a release step takes
       four rate periods, down to $1B. */
    {
        BYTE regs[32] = {0x00, 0x10, 0, 0, 0x11, 0x00, 0x35};
        auto chip = open_on(regs);
        ASSERT_GE(cycles_until(*chip, 0x33, 100000), 0);
        chip->clock_delta(12345);
        auto restored = open_on(regs);
        restored->write_state(chip->read_state());
        chip->write(0x04, 0x10);
        restored->write(0x04, 0x10);
        int uninterrupted = cycles_until(*chip, 0x00, 1000000);
        int after_restore = cycles_until(*restored, 0x00, 1000000);
        ASSERT_GT(uninterrupted, 0);
        EXPECT_EQ(after_restore, uninterrupted);
    }
}

/* Fields from a snapshot file beyond their widths, and an unknown
   envelope state: they come in masked, the state as release, the
   exponential counter below its period; the chip then runs on. */
TEST(CyclonChip, AStateFromAFileIsBroughtIntoRange)
{
    BYTE regs[32] = {};
    auto chip = open_on(regs);
    sid_engine_state_t *psid = reinterpret_cast<sid_engine_state_t *>(chip.get());
    sid_snapshot_state_t st = {};
    st.bus_value = 0x77;
    st.bus_value_ttl = 0xFFFFFFFF;
    for (int v = 0; v < 3; v++) {
        st.accumulator[v] = 0xFFFFFFFF;
        st.shift_register[v] = 0xFFFFFFFF;
        st.rate_counter[v] = 0xFFFF;
        st.exponential_counter[v] = 1000;
        st.envelope_counter[v] = 0x10;
        st.envelope_state[v] = 7;
    }
    st.sid_register[0x04] = 0x81; /* noise, gate */
    st.sid_register[0x01] = 0x40;
    cyclon_state_write(psid, &st);

    sid_snapshot_state_t back = {};
    cyclon_state_read(psid, &back);
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(back.accumulator[v], 0xFFFFFFu);
        EXPECT_EQ(back.shift_register[v], 0x7FFFFFu);
        EXPECT_EQ(back.rate_counter[v], 0x7FFF);
        EXPECT_EQ(back.envelope_state[v], CYCLON_ENVELOPE_RELEASE);
        EXPECT_EQ(back.exponential_counter[v], 0);
        EXPECT_EQ(chip->voice[v].envelope.exponential_counter_period, 8) << "the period at $10";
    }
    EXPECT_EQ(back.bus_value_ttl, (DWORD)CYCLON_BUS_VALUE_TTL);
    samples_of(*chip, 0.1);
    EXPECT_LE(chip->voice[1].wave.accumulator, 0xFFFFFFu);
    EXPECT_EQ(chip->voice[1].envelope.envelope_counter, 0) << "released down to 0";
}

/* ---- the adapter's set-up ---- */

using sound_test::SoundTest;

class CyclonInit : public SoundTest {
  protected:
    sid_engine_state_t *psid = nullptr;
    void SetUp() override
    {
        SoundTest::SetUp();
        BYTE regs[32] = {};
        psid = cyclon_open(regs);
        ASSERT_NE(psid, nullptr);
    }
    void TearDown() override
    {
        cyclon_close(psid);
        SoundTest::TearDown();
    }
    cyclon_chip_t *chip() const { return reinterpret_cast<cyclon_chip_t *>(psid); }
};

TEST_F(CyclonInit, ThePassbandSetsThePassFrequencyAndTheFirLength)
{
    ASSERT_EQ(resources_set_value("SidCyclonSampling", 2), 0);
    EXPECT_EQ(cyclon_init(psid, 44100, 985248), 1);
    EXPECT_EQ(take_log(),
              "Cyclon: MOS6581, filter on, sampling rate 44100Hz - resampling, pass to 19845Hz\n");
    EXPECT_EQ(chip()->fir_half, 62);

    ASSERT_EQ(resources_set_value("SidCyclonPassband", 0), 0);
    EXPECT_EQ(cyclon_init(psid, 44100, 985248), 1);
    EXPECT_EQ(take_log(),
              "Cyclon: MOS6581, filter on, sampling rate 44100Hz - resampling, pass to 0Hz\n");
    EXPECT_EQ(chip()->fir_half, 7);
}

TEST_F(CyclonInit, TheModelSettingChoosesTheChipAndTheDigiBoost)
{
    ASSERT_EQ(resources_set_value("SidModel", 2), 0);
    ASSERT_EQ(resources_set_value("SidFilters", 0), 0);
    EXPECT_EQ(cyclon_init(psid, 22050, 985248), 1);
    EXPECT_EQ(take_log(), "Cyclon: MOS8580, filter off, sampling rate 22050Hz - fast\n");
    EXPECT_EQ(chip()->ext_in, -32768 * 48);
    EXPECT_EQ(chip()->filter.mixer_dc, 0);
    EXPECT_FALSE(chip()->filter.enabled);
    EXPECT_FALSE(chip()->extfilt.enabled);

    ASSERT_EQ(resources_set_value("SidModel", 0), 0);
    ASSERT_EQ(resources_set_value("SidFilters", 1), 0);
    EXPECT_EQ(cyclon_init(psid, 22050, 985248), 1);
    EXPECT_EQ(chip()->ext_in, 0);
    EXPECT_EQ(chip()->filter.mixer_dc, -454);
    EXPECT_TRUE(chip()->extfilt.enabled);
}

/* Rates a method cannot run at: too low for the FIR, none, negative. */
TEST_F(CyclonInit, ARefusedRateFailsWithTheOutOfSpecLine)
{
    struct {
        int method, rate;
    } cases[] = {{2, 7000}, {0, 0}, {1, 0}, {2, 0}, {0, -1}, {1, -1}, {2, -1}};
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " at " + std::to_string(c.rate));
        ASSERT_EQ(resources_set_value("SidCyclonSampling", c.method), 0);
        EXPECT_EQ(cyclon_init(psid, c.rate, 985248), 0);
        EXPECT_EQ(take_log(), "Cyclon: Out of spec, increase sampling rate or decrease maximum speed\n");
    }
}

} // namespace
