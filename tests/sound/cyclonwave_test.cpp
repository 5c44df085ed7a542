/* cyclonwave_test.cpp - the cycle-exact engine's waveform generator and
 * voice, driven directly: test bit, outputs, ring modulation, hard sync,
 * the n-cycle oscillator against single cycles, the combined waveforms and
 * the voice's DC level. */
#include "sound/cyclonvoice.h"
#include "sound/cyclonwave.h"
#include "sound/sidwave.h"

#include <gtest/gtest.h>

#include <random>

namespace {

/* Three generators linked as in the chip: voice 1 takes voice 3, voice 2
   voice 1, voice 3 voice 2. One cycle: all step, then the syncs. */
struct wave_ring_t {
    cyclon_wave_t wave[3];

    wave_ring_t()
    {
        // The links are addresses within this object, so the tests use a ring in place and do not
        // copy it.
        wave[0].set_sync_source(&wave[2]);
        wave[1].set_sync_source(&wave[0]);
        wave[2].set_sync_source(&wave[1]);
    }
    void clock()
    {
        // The two loops must stay apart. Voice 1's source is voice 3, which steps last; syncing
        // inside the first loop would judge voice 1 by voice 3's previous cycle.
        for (cyclon_wave_t &w : wave)
            w.clock();
        for (cyclon_wave_t &w : wave)
            w.synchronize();
    }
};

DWORD expected_triangle(DWORD accumulator, DWORD fold_msb)
{
    // The folding bit is passed separately so that ring modulation can supply the XOR of two
    // accumulators. $923456 folded by its own top bit gives $DB9, unfolded $246; the mask drops
    // bit 23, which the shift leaves at bit 12.
    return ((fold_msb & 0x800000 ? ~accumulator : accumulator) >> 11) & 0xFFF;
}

TEST(CyclonWave, TestBitHoldsAccumulatorAndNoiseAtZeroAndReloadsNoise)
{
    cyclon_wave_t wave;
    // The accumulator gains $4000 a cycle, so 5000 cycles end at $E20000 and the zeros after the
    // test bit can only come from that bit.
    wave.write_freq_hi(0x40);
    for (int i = 0; i < 5000; i++)
        wave.clock();
    ASSERT_NE(wave.accumulator, 0u);
    ASSERT_NE(wave.shift_register, (DWORD)CYCLON_WAVE_NOISE_RESET);

    wave.write_control(0x48); /* pulse, test */
    EXPECT_EQ(wave.accumulator, 0u);
    EXPECT_EQ(wave.shift_register, 0u);
    for (int i = 0; i < 3000; i++)
        wave.clock();
    wave.clock(100000);
    EXPECT_EQ(wave.accumulator, 0u);
    EXPECT_EQ(wave.shift_register, 0u);
    // With the accumulator at 0 and the pulse width at $FFF the comparison alone would give a low
    // pulse, so $FFF at the output must come from the test bit.
    wave.write_pw_hi(0x0F);
    wave.write_pw_lo(0xFF);
    EXPECT_EQ(wave.output(), 0xFFFu) << "the test bit holds the pulse high";

    wave.write_control(0x40);
    EXPECT_EQ(wave.shift_register, (DWORD)CYCLON_WAVE_NOISE_RESET);
    EXPECT_EQ(wave.output(), 0u) << "pulse width $FFF: low below the top step";
    wave.write_control(0x40);
    EXPECT_EQ(wave.shift_register, (DWORD)CYCLON_WAVE_NOISE_RESET) << "no reload without a test bit to clear";
}

TEST(CyclonWave, SawtoothIsTheAccumulatorTopAndOsc3ItsTopByte)
{
    std::mt19937 rng(3);
    cyclon_wave_t wave;
    wave.write_control(0x20);
    for (int i = 0; i < 200; i++) {
        wave.accumulator = rng() & 0xFFFFFF;
        EXPECT_EQ(wave.output(), wave.accumulator >> 12);
        EXPECT_EQ(wave.read_osc(), wave.accumulator >> 16);
    }
    // OSC3 follows the selected waveform, not the accumulator: for $9ABCDE the folded triangle is
    // $CA8 and reads as $CA, where a sawtooth would read $9A.
    wave.write_control(0x10);
    wave.accumulator = 0x9ABCDE;
    EXPECT_EQ(wave.read_osc(), wave.output() >> 4);
}

TEST(CyclonWave, RingModulationFoldsTheTriangleByBothTopBits)
{
    wave_ring_t ring;
    cyclon_wave_t &voice1 = ring.wave[0], &voice3 = ring.wave[2];
    // The pairs cover each combination of the two top bits, and values next to the fold. With
    // $923456 and $FFFFFF both top bits are set, their XOR is clear, and the ring-modulated
    // triangle is $246 instead of the plain $DB9.
    const struct {
        DWORD acc1, acc3;
    } cases[] = {{0x123456, 0x000000}, {0x123456, 0x800000}, {0x923456, 0x000000},
                 {0x923456, 0xFFFFFF}, {0x7FF800, 0x7FFFFF}, {0xFFF800, 0x800001}};

    for (const auto &c : cases) {
        voice1.accumulator = c.acc1;
        voice3.accumulator = c.acc3;
        voice1.write_control(0x10);
        EXPECT_EQ(voice1.output(), expected_triangle(c.acc1, c.acc1)) << std::hex << c.acc1;
        voice1.write_control(0x14);
        EXPECT_EQ(voice1.output(), expected_triangle(c.acc1, c.acc1 ^ c.acc3)) << std::hex << c.acc1 << " " << c.acc3;
    }
}

TEST(CyclonWave, NoiseTakesEightRegisterBitsAsTheTopOutputBits)
{
    const int register_bits[8] = {22, 20, 16, 13, 11, 7, 4, 2}; /* output bits 11..4 */
    cyclon_wave_t wave;
    wave.write_control(0x80);
    // One register bit at a time is set, so a swapped or missing tap shows up as the wrong output
    // bit: bit 22 gives $800, bit 2 gives $010.
    for (int i = 0; i < 8; i++) {
        wave.shift_register = 1u << register_bits[i];
        EXPECT_EQ(wave.output(), 0x800u >> i) << "register bit " << register_bits[i];
    }
    // The reverse check: all register bits except the eight taps are set, so an output of 0 shows
    // that none of the others leaks in.
    wave.shift_register = 0x7FFFFF & ~((1u << 22) | (1u << 20) | (1u << 16) | (1u << 13) | (1u << 11) |
                                       (1u << 7) | (1u << 4) | (1u << 2));
    EXPECT_EQ(wave.output(), 0u);
}

/* Voice 1 syncs voice 2 and voice 2 voice 3; voice 1's and voice 2's top
   bits rise in the same cycle. Voice 2, itself synced, does not reset
   voice 3; without voice 1's rise it does. */
TEST(CyclonWave, AVoiceSyncedInTheCycleItSyncsDoesNotResetItsDestination)
{
    for (bool voice1_rises : {true, false}) {
        SCOPED_TRACE(voice1_rises ? "voice 1 rises too" : "voice 2 alone");
        wave_ring_t ring;
        // At frequency 1, $7FFFFF steps to $800000 and its top bit rises, while $100000 only
        // becomes $100001. Voice 2 rises in both rounds; only voice 1 differs.
        ring.wave[0].accumulator = voice1_rises ? 0x7FFFFF : 0x100000;
        ring.wave[1].accumulator = 0x7FFFFF;
        ring.wave[2].accumulator = 0x123456;
        for (cyclon_wave_t &w : ring.wave)
            w.write_freq_lo(1);
        // The sync bit belongs to the voice that is reset, so voices 2 and 3 carry it and voice 1
        // runs free.
        ring.wave[1].write_control(0x22); /* sawtooth, sync */
        ring.wave[2].write_control(0x22);
        ring.clock();
        // When voice 1 rises, voice 2 goes to 0 and voice 3 just steps to $123457. Otherwise voice
        // 2 keeps $800000 and voice 3 is reset.
        EXPECT_EQ(ring.wave[1].accumulator, voice1_rises ? 0u : 0x800000u);
        EXPECT_EQ(ring.wave[2].accumulator, voice1_rises ? 0x123457u : 0u);
    }
}

/* A generator whose top bit rose just before its test bit was set holds an
   accumulator of 0, which cannot rise: its destination runs on. */
TEST(CyclonWave, TestBitEndsTheTopBitsRise)
{
    wave_ring_t ring;
    ring.wave[0].accumulator = 0x7FFFFF;
    ring.wave[0].write_freq_lo(1);
    ring.wave[1].write_freq_lo(1);
    ring.wave[1].write_control(0x22);
    // In this cycle voice 1 rises and resets voice 2 to 0, which is the start for the count below.
    ring.clock();
    ASSERT_TRUE(ring.wave[0].msb_rising);
    ring.wave[0].write_control(0x28);
    ring.clock();
    ring.clock();
    // Two undisturbed steps from 0 give 2. If the old rise were still flagged, voice 2 would be
    // reset again in each cycle and end at 0.
    EXPECT_EQ(ring.wave[1].accumulator, 2u);
}

/* For random frequencies, start values and counts, n cycles at once end
   where n single cycles do; so does msb_rising when bit 23 changes at most
   in the last of the n cycles. */
TEST(CyclonWave, NCyclesEqualSingleCycles)
{
    std::mt19937 rng(19);
    int msb_compared = 0;
    for (int trial = 0; trial < 3000; trial++) {
        cyclon_wave_t single, multi;
        // A quarter of the trials use frequencies below 256, slow enough that bit 23 often stays
        // put and msb_rising can be compared; the others reach the whole 16-bit range.
        DWORD freq = trial % 4 == 0 ? rng() & 0xFF : rng() & 0xFFFF;
        int n = trial % 10 == 0 ? 1 + (int)(rng() % 100000) : 1 + (int)(rng() % 3000);
        for (cyclon_wave_t *w : {&single, &multi}) {
            w->write_freq_lo((BYTE)freq);
            w->write_freq_hi((BYTE)(freq >> 8));
        }
        single.accumulator = multi.accumulator = rng() & 0xFFFFFF;
        single.shift_register = multi.shift_register = rng() & 0x7FFFFF;

        bool msb_changed_early = false;
        for (int i = 0; i < n; i++) {
            DWORD before = single.accumulator;
            single.clock();
            // Single cycles leave msb_rising as the last cycle set it, while the n-cycle call has
            // one flag for the whole span. A rise in cycle 3 of 10 is over by the end, so such
            // trials are left out; a change in the last cycle still counts.
            if (i < n - 1 && ((before ^ single.accumulator) & 0x800000))
                msb_changed_early = true;
        }
        multi.clock(n);
        ASSERT_EQ(multi.accumulator, single.accumulator) << "freq " << freq << " n " << n;
        ASSERT_EQ(multi.shift_register, single.shift_register) << "freq " << freq << " n " << n;
        if (!msb_changed_early) {
            ASSERT_EQ(multi.msb_rising, single.msb_rising) << "freq " << freq << " n " << n;
            msb_compared++;
        }
    }
    // Guards against the comparison being skipped nearly always, which would let the msb_rising
    // check pass without testing anything.
    EXPECT_GT(msb_compared, 300);
}

/* ------------------------------------------------------------------------ */
/* Voice */

TEST(CyclonVoice, SilentVoiceCarriesTheModelsDcLevel)
{
    cyclon_voice_t voice;
    for (BYTE control : {0x00, 0x10, 0x20, 0x41, 0x80}) {
        voice.write_control(control);
        // The accumulator is far from 0, so only the envelope counter of 0 silences the product.
        // What remains is the voice's DC, $800 x $FF = 522240 on the 6581 and 0 on the 8580,
        // whatever the waveform.
        voice.wave.accumulator = 0xABCDEF;
        voice.envelope.envelope_counter = 0;
        EXPECT_EQ(voice.output(), 522240);
        voice.set_model(CYCLON_MODEL_8580);
        EXPECT_EQ(voice.output(), 0);
        voice.set_model(CYCLON_MODEL_6581);
    }
    voice.write_control(0x20);
    voice.wave.accumulator = 0xFFF000;
    voice.envelope.envelope_counter = 0xFF;
    // The waveform's zero level is $380 on the 6581 and $800 on the 8580. Full scale thus gives
    // 3199 x 255 + 522240 = 1337985 on the first and 2047 x 255 = 521985 on the second.
    EXPECT_EQ(voice.output(), (0xFFF - 0x380) * 0xFF + 522240);
    voice.set_model(CYCLON_MODEL_8580);
    EXPECT_EQ(voice.output(), (0xFFF - 0x800) * 0xFF);
}

/* Triangle+sawtooth and the pulse combinations by the accumulator's top
   12 bits, pulse+triangle by the triangle output >> 1; the pulse masks. */
TEST(CyclonVoice, CombinedWaveformsReadTheirTablesAtTheirIndexes)
{
    std::mt19937 rng(16);
    const struct {
        cyclon_model_t model;
        const BYTE *st, *pt, *ps, *pst;
    } models[] = {
        {CYCLON_MODEL_6581, sidwave_cyclon_6581_st, sidwave_cyclon_6581_pt, sidwave_cyclon_6581_ps,
         sidwave_cyclon_6581_pst},
        {CYCLON_MODEL_8580, sidwave_cyclon_8580_st, sidwave_cyclon_8580_pt, sidwave_cyclon_8580_ps,
         sidwave_cyclon_8580_pst},
    };
    for (const auto &m : models) {
        cyclon_voice_t voice;
        voice.set_model(m.model);
        for (int i = 0; i < 2000; i++) {
            DWORD acc = rng() & 0xFFFFFF, pw = rng() & 0xFFF;
            // For accumulator $923456 the sawtooth index is $923 and the triangle $DB9, so the
            // pulse+triangle table is read at $6DC. The tables hold the top 8 of 12 output bits,
            // hence the << 4 below.
            DWORD saw = acc >> 12, tri = expected_triangle(acc, acc);
            // The pulse is high from the width upwards, equality included: at sawtooth $923 a
            // width of $923 passes the table value and $924 masks it to 0.
            DWORD pulse = saw >= pw ? 0xFFF : 0;
            voice.wave.accumulator = acc;
            voice.wave.write_pw_lo((BYTE)pw);
            voice.wave.write_pw_hi((BYTE)(pw >> 8));
            voice.write_control(0x30);
            ASSERT_EQ(voice.wave.output(), (DWORD)m.st[saw] << 4);
            voice.write_control(0x50);
            ASSERT_EQ(voice.wave.output(), ((DWORD)m.pt[tri >> 1] << 4) & pulse);
            voice.write_control(0x60);
            ASSERT_EQ(voice.wave.output(), ((DWORD)m.ps[saw] << 4) & pulse);
            voice.write_control(0x70);
            ASSERT_EQ(voice.wave.output(), ((DWORD)m.pst[saw] << 4) & pulse);
        }
    }
}

TEST(CyclonVoice, NoiseWithAnotherWaveformIsSilent)
{
    cyclon_wave_t wave;
    // Accumulator and register are all ones so that a silent result cannot come from empty inputs;
    // noise alone would give $FF0 here. Waveforms 9 to 15 are noise with each mix of the other
    // three.
    wave.accumulator = 0xFFFFFF;
    wave.shift_register = 0x7FFFFF;
    for (int waveform = 9; waveform < 16; waveform++) {
        wave.write_control((BYTE)(waveform << 4));
        EXPECT_EQ(wave.output(), 0u) << waveform;
    }
}

} // namespace
