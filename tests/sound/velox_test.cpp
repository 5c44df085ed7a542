/* velox_test.cpp - the fast SID engine through the sound core, with the
 * core's clock set by the test and the fixture's non-real-time "fakefile"
 * device collecting the samples: the clock factor seen through OSC3, the
 * sample formula at full and zero volume, the write-only registers fading
 * bit by bit, the test bit, the locked noise register, the gate in each
 * envelope phase, sync and ring from the previous voice, the chip models'
 * combined tables, the per-frame state text, and pitch and low-pass
 * filtering measured on the spectrum of the samples. */
#include "sound_fixture.h"
#include "spectrum.h"
#include "velox_text.h"

#include <cmath>
#include <complex>
#include <set>

namespace {

using namespace sound_test;

/* Register numbers. */
constexpr WORD V1 = 0x00, V3 = 0x0E;              /* a voice's first register */
constexpr WORD FREQ_LO = 0, FREQ_HI = 1, PW_LO = 2, PW_HI = 3, CONTROL = 4, AD = 5, SR = 6;
constexpr WORD FC_LO = 0x15, FC_HI = 0x16, RES_FILT = 0x17, MODE_VOL = 0x18;
constexpr WORD OSC3 = 0x1B, ENV3 = 0x1C;

/* The frequency register for 440 Hz and 220 Hz at the PAL clock. */
constexpr int kFreq440 = 7492; /* 440 x 2^24 / 985248 */
constexpr int kFreq220 = 3746;

class Velox : public SoundTest {
  protected:
    cycle_count_t open_clk = 0;
    double clkfactor = 0.0; /* cycles per sample the core makes */
    long position = 0;      /* samples made up to the clock of the last at() */

    /* Velox on "fakefile", opened by a run at `clk`; sample n of the run
       then falls to clock open_clk + n x clkfactor. */
    void open(int rate = 44100, int oversample = 0, int filters = 1, int model = 0,
              cycle_count_t clk = 1000)
    {
        ASSERT_EQ(resources_set_value("SidEngine", SID_ENGINE_VELOX), 0);
        ASSERT_EQ(resources_set_value("SoundDeviceName", "fakefile"), 0);
        ASSERT_EQ(resources_set_value("SoundSampleRate", rate), 0);
        ASSERT_EQ(resources_set_value("SoundOversample", oversample), 0);
        ASSERT_EQ(resources_set_value("SidFilters", filters), 0);
        ASSERT_EQ(resources_set_value("SidModel", model), 0);
        maincpu_clk = clk;
        ASSERT_EQ(sound_run_sound(), 0) << take_log();
        ASSERT_NE(sound_get_psid(0), nullptr);
        open_clk = clk;
        clkfactor = (double)kPalSecond / rate / (1 << oversample);
        position = 0;
    }

    /* The clock half way into the n-th sample after the opening: n samples
       are made when it is reached. Whole fragments go to the device, a
       flush at least every 8192 samples as frames would. */
    void at(long n)
    {
        do {
            position = std::min(n, position + 8192);
            maincpu_clk = open_clk + (cycle_count_t)((position + 0.5) * clkfactor);
            sound_flush(100);
        } while (position < n);
    }

    static void store(WORD reg, int byte)
    {
        sound_store(reg, (BYTE)byte, 0);
    }
    static int read(WORD reg)
    {
        return sound_read(reg, 0);
    }

    /* Voice 1 (or another) playing at once: gate on, no attack, full
       sustain, and the volume at 15. */
    static void play(WORD voice, int freq, int control, int pw = 0x800)
    {
        store(voice + FREQ_LO, freq & 0xFF);
        store(voice + FREQ_HI, freq >> 8);
        store(voice + PW_LO, pw & 0xFF);
        store(voice + PW_HI, pw >> 8);
        store(voice + AD, 0x00);
        store(voice + SR, 0xF0);
        store(voice + CONTROL, control);
        store(MODE_VOL, 0x0F);
    }

    /* Samples from..to-1 of the run (the device has them once a later
       flush wrote their fragment). */
    std::vector<int16_t> samples(size_t from, size_t to)
    {
        EXPECT_GE(file.samples.size(), to);
        to = std::min(to, file.samples.size());
        return std::vector<int16_t>(file.samples.begin() + (long)std::min(from, to),
                                    file.samples.begin() + (long)to);
    }

    static std::string state_text()
    {
        char *t = sid_sound_machine_dump_state(sound_get_psid(0));
        std::string s = t;
        lib_free(t);
        return s;
    }
    /* The phase letter of a voice (0..2) in the state text. */
    static char phase_of(int voice)
    {
        std::vector<std::string> l = velox_text::lines(state_text());
        velox_text::Voice v;
        return l.size() == 4 && velox_text::parse(l[1 + voice], &v) ? v.phase : '?';
    }
};

bool all_equal(const std::vector<int16_t> &s, int value)
{
    for (int16_t x : s)
        if (x != value)
            return false;
    return !s.empty();
}

size_t distinct(const std::vector<int16_t> &s)
{
    return std::set<int16_t>(s.begin(), s.end()).size();
}

/* ---- the clock factor, the sample formula ---- */

/* With a sawtooth on voice 3 OSC3 is the accumulator's top byte, and the
   accumulator adds frequency x clock factor per sample. */
TEST_F(Velox, TheClockFactorAtPalAnd44100HzIs5719)
{
    open(44100);
    auto expected = [](long k, DWORD factor) {
        return (int)(((DWORD)k * 0xFFFFu * factor) >> 24);
    };
    /* The samples read below tell 5719 from its neighbours. */
    std::vector<long> ks;
    for (long k = 1; k < 3000; k += 37)
        ks.push_back(k);
    for (DWORD other : {5718u, 5720u}) {
        bool differs = false;
        for (long k : ks)
            differs |= expected(k, other) != expected(k, 5719);
        ASSERT_TRUE(differs) << other;
    }

    store(V3 + FREQ_LO, 0xFF);
    store(V3 + FREQ_HI, 0xFF);
    store(V3 + CONTROL, 0x28); /* sawtooth, test bit: accumulator 0 */
    at(5);
    EXPECT_EQ(read(OSC3), 0);
    at(10);
    EXPECT_EQ(read(OSC3), 0) << "the test bit holds the accumulator";
    store(V3 + CONTROL, 0x20);
    for (long k : ks) {
        at(10 + k);
        ASSERT_EQ(read(OSC3), expected(k, 5719)) << "sample " << k << " after the test bit";
    }
    /* Frequency 0 with the test bit clear holds the accumulator. */
    store(V3 + FREQ_LO, 0);
    store(V3 + FREQ_HI, 0);
    at(4000);
    EXPECT_EQ(read(OSC3), expected(ks.back(), 5719));
    at(9000);
    EXPECT_EQ(read(OSC3), expected(ks.back(), 5719));
}

TEST_F(Velox, FullVolumeWithSilentVoicesAndNoFilterIsMinus23040)
{
    open(44100, 0, 0);
    store(MODE_VOL, 0x0F);
    at(5000);
    EXPECT_TRUE(all_equal(samples(0, 4096), -23040));
}

TEST_F(Velox, VolumeZeroIsSilenceWhateverPlays)
{
    open(44100, 0, 1);
    play(V1, kFreq440, 0x21); /* sawtooth */
    store(RES_FILT, 0xF1);    /* through the filter with resonance */
    store(MODE_VOL, 0x10);
    at(5000);
    EXPECT_TRUE(all_equal(samples(0, 4096), 0));
}

/* ---- the write-only registers ---- */

TEST_F(Velox, AWriteOnlyRegisterFadesOneBitPer13CyclesBitZeroFirst)
{
    open();
    maincpu_clk = 20000;
    store(V1 + FREQ_LO, 0xFF);
    struct {
        cycle_count_t after;
        int value;
    } cases[] = {{13, 0xFF}, {14, 0xFE}, {27, 0xFC}, {104, 0x80}, {105, 0x00}, {500, 0x00}};
    for (const auto &c : cases) {
        maincpu_clk = 20000 + c.after;
        EXPECT_EQ(read(0x12), c.value) << "the read sees the store's clock + " << c.after;
    }
    /* A new store gives all its bits back; every register answers it. */
    maincpu_clk = 30000;
    store(SR, 0xF0);
    maincpu_clk = 30000 + 14;
    EXPECT_EQ(read(0x1D), 0xF0);
    maincpu_clk = 30000 + 66;
    EXPECT_EQ(read(0x00), 0xE0) << "five bits gone";
    EXPECT_EQ(read(0x19), 0xFF);
    EXPECT_EQ(read(0x1A), 0xFF);
}

/* ---- test bit, noise ---- */

TEST_F(Velox, TheTestBitHoldsTheNoiseRegisterAtItsResetValue)
{
    open();
    store(V3 + FREQ_LO, 0x00);
    store(V3 + FREQ_HI, 0x40);
    /* 0x7FFFF8 has every output bit set but bit 0 (register bit 2). */
    store(V3 + CONTROL, 0x88);
    at(100);
    EXPECT_EQ(read(OSC3), 0xFE);
    at(3000);
    EXPECT_EQ(read(OSC3), 0xFE);

    /* From the test bit the noise runs the same way every time. */
    auto run_from = [&](long start) {
        std::vector<int16_t> seen;
        store(V3 + CONTROL, 0x80);
        for (long k = 1; k < 2000; k += 13) {
            at(start + k);
            seen.push_back((int16_t)read(OSC3));
        }
        return seen;
    };
    std::vector<int16_t> first = run_from(3000);
    EXPECT_GT(distinct(first), 50u) << "noise";
    store(V3 + CONTROL, 0x88);
    at(6000);
    EXPECT_EQ(read(OSC3), 0xFE);
    EXPECT_EQ(run_from(6000), first);
}

TEST_F(Velox, AWaveformOf9To15LocksTheNoiseAtZeroUntilTheTestBit)
{
    open(44100, 0, 0);
    for (int wave = 9; wave <= 15; wave++) {
        SCOPED_TRACE(wave);
        const long base = (wave - 9) * 20000L;
        play(V1, 0xFFFF, 0x81); /* noise */
        at(base + 4000);
        store(V1 + CONTROL, (wave << 4) | 0x01);
        at(base + 8000);
        store(V1 + CONTROL, 0x81);
        at(base + 12000);
        /* The test bit counts once a batch has seen it. */
        store(V1 + CONTROL, 0x89);
        at(base + 12002);
        store(V1 + CONTROL, 0x81);
        at(base + 20000);
        EXPECT_GT(distinct(samples(base + 100, base + 4000)), 100u) << "noise";
        EXPECT_TRUE(all_equal(samples(base + 4001, base + 8000), -23040)) << "silent";
        EXPECT_TRUE(all_equal(samples(base + 8001, base + 12000), -23040))
            << "noise with the register at 0 sounds like silence";
        EXPECT_GT(distinct(samples(base + 12003, base + 16000)), 100u) << "noise again";
    }
}

/* Voice 3's sync and ring source is voice 2: a wrap of voice 2 restarts
   voice 3 in the same sample, and voice 2's top bit inverts voice 3's
   triangle. */
TEST_F(Velox, Voice3TakesItsSyncAndRingFromVoice2)
{
    open();
    constexpr WORD V2 = 0x07;
    const DWORD step2 = 0x1000u * 5719u, step3 = 0x0100u * 5719u;
    store(V2 + FREQ_HI, 0x10);
    store(V2 + CONTROL, 0x08);
    store(V3 + FREQ_HI, 0x01);
    store(V3 + CONTROL, 0x2A); /* sawtooth, sync, test */
    at(10);
    store(V2 + CONTROL, 0x00);
    store(V3 + CONTROL, 0x22);
    DWORD a2 = 0, a3 = 0;
    int restarts = 0;
    for (long k = 1; k <= 600; k++) {
        a2 += step2;
        a3 += step3;
        if (a2 < step2) {
            a3 = 0;
            restarts++;
        }
        at(10 + k);
        ASSERT_EQ(read(OSC3), (int)(a3 >> 24)) << "sample " << k;
    }
    EXPECT_EQ(restarts, 3);

    /* Triangle with ring at phase 0: 0, or all ones while voice 2 is in
       the upper half of its period. */
    store(V3 + FREQ_HI, 0x00);
    store(V3 + CONTROL, 0x1C);
    at(700);
    store(V3 + CONTROL, 0x14);
    for (long k = 1; k <= 400; k++) {
        a2 = (DWORD)((uint64_t)(690 + k) * step2);
        at(700 + k);
        ASSERT_EQ(read(OSC3), (a2 >> 31) ? 0xFF : 0x00) << "sample " << k;
    }
}

/* ---- the envelope ---- */

TEST_F(Velox, TheGateRestartsTheAttackOnlyFromRelease)
{
    open();
    store(V3 + FREQ_HI, 0x10);
    store(V3 + AD, 0xAA); /* attack and decay 250 ms */
    store(V3 + SR, 0x8A); /* sustain 8, release 250 ms */
    store(V3 + CONTROL, 0x11);
    long n = 0;
    auto env_at = [&](long at_sample) {
        n = at_sample;
        at(n);
        return read(ENV3);
    };

    /* Attack: rising; the gate stored again keeps it rising. */
    int a1 = env_at(4000), a2 = env_at(8000);
    ASSERT_GT(a2, a1);
    ASSERT_LT(a2, 0xF0);
    store(V3 + CONTROL, 0x11);
    EXPECT_GT(env_at(9000), a2);
    EXPECT_EQ(phase_of(2), 'A');

    /* Decay: falling towards the sustain level; the gate again changes
       nothing. */
    int top = 0;
    while (n < 60000 && phase_of(2) == 'A')
        top = env_at(n + 500);
    ASSERT_EQ(phase_of(2), 'D');
    EXPECT_GE(top, 0xF0);
    int d1 = env_at(n + 1000);
    store(V3 + CONTROL, 0x11);
    int d2 = env_at(n + 1000);
    EXPECT_LT(d2, d1);
    EXPECT_EQ(phase_of(2), 'D');

    /* Sustain at 8 x 0x8888888. */
    EXPECT_EQ(env_at(n + 40000), (int)((8u * 0x8888888u) >> 23));
    EXPECT_EQ(phase_of(2), 'S');

    /* Release: falling; the gate set again attacks from where it is. */
    store(V3 + CONTROL, 0x10);
    int r1 = env_at(n + 2000);
    int r2 = env_at(n + 2000);
    EXPECT_LT(r2, r1);
    EXPECT_EQ(phase_of(2), 'R');
    store(V3 + CONTROL, 0x11);
    int s1 = env_at(n + 1000);
    EXPECT_EQ(phase_of(2), 'A');
    EXPECT_GT(s1, r2);
    EXPECT_GT(env_at(n + 1000), s1);

    /* Released to the end: idle at 0. */
    store(V3 + CONTROL, 0x10);
    EXPECT_EQ(env_at(n + 200000), 0);
    EXPECT_EQ(phase_of(2), 'I');
}

/* ---- the chip models ---- */

/* Only the 8580 has a pulse+sawtooth wave; "SidModel" 2, the 8580 with the
   digital boost, plays the 6581's tables. */
TEST_F(Velox, Model2PlaysThe6581Tables)
{
    struct {
        int model;
        bool sounds;
    } cases[] = {{0, false}, {1, true}, {2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        sound_close();
        file = FakeDev{};
        open(44100, 0, 0, c.model);
        play(V1, kFreq440, 0x61, 0x000); /* pulse + sawtooth, always high */
        at(5000);
        std::vector<int16_t> s = samples(100, 4096);
        EXPECT_EQ(distinct(s) > 1, c.sounds);
        if (!c.sounds) {
            EXPECT_TRUE(all_equal(s, -23040));
        }
    }
}

/* ---- the state text ---- */

TEST_F(Velox, TheStateTextShowsTheClockVolumeAndEachVoice)
{
    /* Past 2^31 the clock shows as a negative number. */
    open(44100, 0, 1, 0, 0x7FFFFF00u);
    play(V1, 0x1000, 0x41, 0x800); /* pulse, 50 % */
    store(V3 + CONTROL, 0x80);
    store(MODE_VOL, 0x8C);         /* voice 3 off */
    at(1000);
    const std::string t = state_text();
    std::vector<std::string> l = velox_text::lines(t);
    ASSERT_EQ(l.size(), 4u) << t;
    velox_text::Head h;
    ASSERT_TRUE(velox_text::parse(l[0], &h)) << l[0];
    EXPECT_EQ(h.clk, (long)(int32_t)maincpu_clk);
    EXPECT_LT(h.clk, 0);
    EXPECT_EQ(h.volume, 12);
    EXPECT_EQ(h.voice3, 0);
    velox_text::Voice v[3];
    for (int n = 0; n < 3; n++) {
        ASSERT_TRUE(velox_text::parse(l[1 + n], &v[n])) << l[1 + n];
        EXPECT_EQ(v[n].number, n);
    }
    /* Sustain 15 holds one decay step (5719 x 4000) below the top; the
       frequency shows as the register / 16. */
    EXPECT_EQ(l[1].substr(0, 38), "#SID: V0: e= 98.9%(S) w= 256.0Hz(4) f=") << l[1];
    EXPECT_EQ(l[1].substr(44), " p= 50.0%") << l[1];
    EXPECT_EQ(l[2], "#SID: V1: e=  0.0%(I) w=   0.0Hz(0) f=  0.0% p=  0.0%");
    EXPECT_EQ(l[3], "#SID: V2: e=  0.0%(I) w=   0.0Hz(8) f=  0.0% p=  0.0%");
    /* The core hands it to the device once a frame. */
    ASSERT_FALSE(file.flushes.empty());
    EXPECT_EQ(file.flushes.back(), t);
}

/* ---- pitch and filter on the spectrum ---- */

/* The power spectrum of n samples (a power of two) from the start, the
   mean removed and a Hann window applied; bin k is k x rate / n Hz. */
std::vector<double> power_spectrum(const std::vector<int16_t> &s, size_t n)
{
    double mean = 0.0;
    for (size_t i = 0; i < n; i++)
        mean += s[i];
    mean /= (double)n;
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; i++)
        x[i] = (s[i] - mean) * (0.5 - 0.5 * cos(2.0 * M_PI * (double)i / (double)n));
    spectrum::fft(x);
    std::vector<double> p(n / 2);
    for (size_t k = 0; k < n / 2; k++)
        p[k] = std::norm(x[k]);
    return p;
}

struct PitchCase {
    const char *name;
    int control;
    int rate, oversample;
};

class VeloxPitch : public Velox, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(VeloxPitch, The440HzRegisterPlays440Hz)
{
    const PitchCase &c = GetParam();
    open(c.rate, c.oversample);
    play(V1, kFreq440, c.control);
    /* About 1.5 s of output samples. */
    const size_t n = c.rate > 30000 ? 65536 : 32768;
    at((long)(n + 4096) << c.oversample);
    ASSERT_GE(file.samples.size(), n);
    std::vector<double> p = power_spectrum(file.samples, n);
    size_t peak = 1;
    for (size_t k = 1; k < p.size(); k++)
        if (p[k] > p[peak])
            peak = k;
    const double hz = (double)peak * c.rate / (double)n;
    EXPECT_NEAR(hz, 440.0, 4.4);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VeloxPitch,
    ::testing::Values(PitchCase{"Sawtooth22050", 0x21, 22050, 0},
                      PitchCase{"Pulse22050", 0x41, 22050, 0},
                      PitchCase{"Triangle22050", 0x11, 22050, 0},
                      PitchCase{"Sawtooth44100", 0x21, 44100, 0},
                      PitchCase{"Pulse44100", 0x41, 44100, 0},
                      PitchCase{"Triangle44100", 0x11, 44100, 0},
                      PitchCase{"SawtoothOversampled22050", 0x21, 22050, 2},
                      PitchCase{"PulseOversampled22050", 0x41, 22050, 2},
                      PitchCase{"TriangleOversampled44100", 0x11, 44100, 2}),
    [](const ::testing::TestParamInfo<PitchCase> &info) { return info.param.name; });

TEST_F(Velox, TheLowPassAtCutoffZeroTakes20DbAbove4kHz)
{
    const size_t n = 65536;
    auto energy_above_4k = [&](int routing) {
        file = FakeDev{};
        open(44100);
        play(V1, kFreq220, 0x21);
        store(FC_LO, 0);
        store(FC_HI, 0);
        store(RES_FILT, routing);
        store(MODE_VOL, 0x1F); /* low-pass, volume 15 */
        at((long)n + 4096);
        EXPECT_GE(file.samples.size(), n);
        std::vector<double> p = power_spectrum(file.samples, n);
        double sum = 0.0;
        for (size_t k = (size_t)(4000.0 * n / 44100.0) + 1; k < p.size(); k++)
            sum += p[k];
        sound_close();
        return sum;
    };
    const double unfiltered = energy_above_4k(0x00);
    const double filtered = energy_above_4k(0x01);
    ASSERT_GT(unfiltered, 0.0);
    EXPECT_LE(10.0 * log10(filtered / unfiltered), -20.0)
        << "filtered " << filtered << ", unfiltered " << unfiltered;
}

} // namespace
