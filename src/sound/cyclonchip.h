/* cyclonchip.h - the SID chip of the cycle-exact engine: three voices, the
 * filter, the external filter and the two POT inputs behind the chip's
 * register map; the bus value that reads of the write-only registers
 * return until it decays; clocking one cycle at a time or n cycles at
 * once; the three ways of taking output samples from the cycles (fast,
 * interpolating, resampling through a windowed-sinc FIR); and the chip's
 * saved state. See cyclonchip.cpp. (Operation names follow the record, as
 * in cyclonwave.h: chip.clock_delta(n) is the chip's "clock delta"
 * operation.) */
#ifndef ZEMU_SOUND_CYCLONCHIP_H
#define ZEMU_SOUND_CYCLONCHIP_H

#include "framework/types.h"
#include "sound/cyclonextfilter.h"
#include "sound/cyclonfir.h"
#include "sound/cyclonfilter.h"
#include "sound/cyclonvoice.h"

/* Sampling methods, as "SidCyclonSampling" numbers them. */
#define CYCLON_SAMPLE_FAST 0
#define CYCLON_SAMPLE_INTERPOLATE 1
#define CYCLON_SAMPLE_RESAMPLE 2

/* Fixed point of the sample timing: cycles and FIR positions carry 10
   fraction bits. */
#define CYCLON_FIXP_SHIFT 10
#define CYCLON_FIXP_MASK 0x3FF

#define CYCLON_RING_SIZE 16384 /* per-cycle outputs kept for the FIR; a power of two */
#define CYCLON_RING_MASK (CYCLON_RING_SIZE - 1)
#define CYCLON_FIR_RES 512     /* FIR table entries per output sample period */
#define CYCLON_FIR_HALF_MAX 62 /* taps on each side at most, in output sample periods */
#define CYCLON_FIR_SIZE (CYCLON_FIR_HALF_MAX * CYCLON_FIR_RES + 1)

#define CYCLON_BUS_VALUE_TTL 0x2000 /* cycles a written byte stays on the data bus */

#define CYCLON_RUN_MAX 64 /* cycles a run of single cycles works out at once */

/* A POT input: nothing is connected, so it reads as fully charged. */
struct cyclon_pot_t {
    BYTE read() const { return 0xFF; }
};

/* The saved state of a chip: the registers as the parts hold them, the bus
   value and the counters that the registers do not show. */
struct cyclon_state_t {
    BYTE sid_register[32];
    BYTE bus_value;
    int bus_value_ttl;
    DWORD accumulator[3];       /* 24 bits */
    DWORD shift_register[3];    /* 23 bits */
    int rate_counter[3];        /* 15 bits */
    int exponential_counter[3];
    int envelope_counter[3];    /* 8 bits */
    int envelope_state[3];      /* CYCLON_ENVELOPE_* */
    BYTE hold_zero[3];

    /* All 0, the envelopes released. */
    cyclon_state_t();
};

struct cyclon_chip_t {
    cyclon_voice_t voice[3];
    cyclon_filter_t filter;
    cyclon_extfilter_t extfilt;
    cyclon_pot_t potx;
    cyclon_pot_t poty;
    int bus_value;              /* last byte written to any register */
    int bus_value_ttl;          /* cycles until it decays to 0 */
    double clock_frequency;     /* Hz */
    int ext_in;                 /* external input, sample x 48 */
    int sample_offset;          /* fraction of a cycle carried between samples, 10 bits */
    int16_t sample_prev;        /* interpolating: the output one cycle before the sample */
    int sample_index;           /* resampling: next write position in the ring */
    /* Resampling: the output of every cycle, in a ring of CYCLON_RING_SIZE
       entries followed by a copy of it, so that any window of the ring
       lies in one piece. */
    int16_t sample[2 * CYCLON_RING_SIZE];
    int sampling;               /* CYCLON_SAMPLE_* */
    int cycles_per_sample;      /* clock / sample rate, 10 fraction bits */
    int fir_step;               /* FIR table positions per cycle, 10 fraction bits */
    int fir_center;             /* cycles from the newest ring entry to the FIR's centre */
    int fir_half;               /* FIR taps on each side, in output sample periods */
    int fir_end;                /* last FIR table position, 10 fraction bits */
    int16_t fir[CYCLON_FIR_SIZE];      /* impulse response, CYCLON_FIR_RES entries per period */
    int16_t fir_diff[CYCLON_FIR_SIZE]; /* fir[i + 1] - fir[i], from the unrounded values */
    /* Resampling: the FIR in the form the fast sums read (cyclonfir.h);
       none (no memory) when it cannot give the formula's sums, and the
       FIR is then evaluated as its formula reads. */
    cyclon_fir_table_t fir_table;

    cyclon_chip_t();

    void set_model(cyclon_model_t model);
    void reset();
    void input(int sample);
    void enable_filter(bool on);
    void enable_external_filter(bool on);

    /* Registers 0..31: stores, and reads of POT X, POT Y, OSC3, ENV3 (the
       others give the bus value). */
    void write(int offset, BYTE value);
    int read(int offset) const;

    cyclon_state_t read_state() const;
    void write_state(const cyclon_state_t &state);

    /* false, and nothing changes, when the method cannot run at these
       frequencies: a sample rate below 1, or for resampling a FIR that does
       not fit the ring, a pass frequency above 90 % of half the rate or a
       scale outside 0.9..1.0. A negative pass frequency is the default. */
    bool set_sampling_parameters(double clock_freq, int method, double sample_freq,
                                 double pass_freq = -1, double filter_scale = 0.97);

    inline void clock_one();
    /* n cycles exactly as n clock_one(), the output() after each of them in
       out[]. */
    void clock_run(int n, int16_t *out);
    void clock_delta(int delta);
    /* At most n samples at buf[0], buf[interleave], ... from the *delta
       cycles, the samples made returned. When more samples than n fall
       into them, the cycles after the n-th stay in *delta unclocked;
       otherwise all are clocked and *delta becomes 0. */
    int clock_samples(int *delta, int16_t *buf, int n, int interleave);

    inline int output() const;

    /* The FIR's sum at the ring's present end for a sample offset 0..1023
       (the resampled output x 2^15): from the FIR's table when there is
       one (the vector sum, or with `wide` the one tap by tap), and by the
       FIR's formula. All give the same value. */
    int64_t fir_sum(int offset, bool wide = false) const;
    int64_t fir_sum_literal(int offset) const;

private:
    int clock_fast(int *delta, int16_t *buf, int n, int interleave);
    int clock_interpolate(int *delta, int16_t *buf, int n, int interleave);
    int clock_resample(int *delta, int16_t *buf, int n, int interleave);
    template <typename ClockTo, typename Take>
    inline int clock_each_sample(int *delta, int16_t *buf, int n, int interleave, int round,
                                 ClockTo clock_to, Take take);
    inline void clock_keeping_previous(int cycles);
    inline int cycles_without_sync(int limit) const;
    void clock_free(int n, int16_t *out);
    inline int64_t fir_run(int k, int j, int dj) const;
    void fir_table_build();
};

/* ------------------------------------------------------------------------ */
/* Clocking */

/* One cycle: the bus value decays, the envelopes and oscillators step, the
   hard syncs apply, and the voices' outputs go through both filters. */
inline void cyclon_chip_t::clock_one()
{
    if (--bus_value_ttl <= 0) {
        bus_value = 0;
        bus_value_ttl = 0;
    }
    for (cyclon_voice_t &v : voice)
        v.envelope.clock();
    for (cyclon_voice_t &v : voice)
        v.wave.clock();
    for (cyclon_voice_t &v : voice)
        v.wave.synchronize();
    filter.clock(voice[0].output(), voice[1].output(), voice[2].output(), ext_in);
    extfilt.clock(filter.output());
}

/* The external filter's output on the 16-bit scale: its full range (three
   voices at full swing and volume 15, about 11 x 65536) divided by 11. */
static inline int cyclon_chip_level(int extfilt_output)
{
    int v = extfilt_output / 11;
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

inline int cyclon_chip_t::output() const
{
    return cyclon_chip_level(extfilt.output());
}

#endif
