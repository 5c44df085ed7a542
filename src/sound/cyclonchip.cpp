/* cyclonchip.cpp - the cycle-exact engine's SID chip: register map and bus
 * value, clocking n cycles at once, the sampling methods with their FIR,
 * and the saved state. One cycle and the output level are inline in
 * cyclonchip.h.
 *
 * The engine's adapter (cyclon.cpp) drives the chip by clocks: each call
 * hands over the cycles since the last one and takes back the samples
 * that fell into them.
 *
 * Sampling: "fast" clocks the chip in one step per sample and takes its
 * output as it stands; "interpolating" clocks every cycle and interpolates
 * between the outputs of the last two cycles; "resampling" keeps the output
 * of every cycle in a ring and filters it with a Kaiser-windowed sinc
 * low-pass, whose table holds CYCLON_FIR_RES entries per output sample
 * period and is interpolated linearly between them. The sums are integers,
 * so the output does not depend on the host's floating point.
 *
 * Both methods that need every cycle's output clock runs of cycles with
 * the chip's parts in loops of their own (clock_run): the same counters
 * and levels as single cycles, without a pass through every part each
 * cycle. Resampling takes each sample's coefficients from a row worked
 * out in advance for its fraction of a cycle and sums them with the ring
 * in vector instructions (cyclonfir.h); the FIR's formula itself stays as
 * fir_sum_literal, which gives the same values. */
#include "sound/cyclonchip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/* ------------------------------------------------------------------------ */
/* Set-up */

cyclon_state_t::cyclon_state_t()
    : sid_register(), bus_value(0), bus_value_ttl(0), accumulator(), shift_register(),
      rate_counter(), exponential_counter(), envelope_counter(), envelope_state(), hold_zero()
{
    for (int &s : envelope_state)
        s = CYCLON_ENVELOPE_RELEASE;
}

/* Voice 1 is synced and ring-modulated by voice 3, voice 2 by voice 1,
   voice 3 by voice 2. */
cyclon_chip_t::cyclon_chip_t()
    : bus_value(0), bus_value_ttl(0), clock_frequency(0), ext_in(0), sample_offset(0),
      sample_prev(0), sample_index(0), sample(), sampling(CYCLON_SAMPLE_FAST),
      cycles_per_sample(0), fir_step(0), fir_center(0), fir_half(0), fir_end(0), fir(),
      fir_diff(), fir_table()
{
    voice[0].set_sync_source(&voice[2]);
    voice[1].set_sync_source(&voice[0]);
    voice[2].set_sync_source(&voice[1]);
    set_sampling_parameters(985248, CYCLON_SAMPLE_FAST, 44100);
}

void cyclon_chip_t::set_model(cyclon_model_t model)
{
    for (cyclon_voice_t &v : voice)
        v.set_model(model);
    filter.set_model(model);
    extfilt.set_model(model);
}

/* The sampling set-up stays. */
void cyclon_chip_t::reset()
{
    for (cyclon_voice_t &v : voice)
        v.reset();
    filter.reset();
    extfilt.reset();
    bus_value = 0;
    bus_value_ttl = 0;
}

/* The external input (EXT IN) is a 16-bit sample; 48 brings it to the
   voices' scale. */
void cyclon_chip_t::input(int sample_in)
{
    ext_in = sample_in * 48;
}

void cyclon_chip_t::enable_filter(bool on)
{
    filter.enable(on);
}

void cyclon_chip_t::enable_external_filter(bool on)
{
    extfilt.enable(on);
}

/* ------------------------------------------------------------------------ */
/* Registers */

/* Every store also drives the data bus: its byte is what the write-only
   registers read until the charge leaks away. */
void cyclon_chip_t::write(int offset, BYTE value)
{
    bus_value = value;
    bus_value_ttl = CYCLON_BUS_VALUE_TTL;

    switch (offset) {
    case 0x00: /* voice 1 frequency low */
    case 0x07:
    case 0x0E:
        voice[offset / 7].wave.write_freq_lo(value);
        break;
    case 0x01: /* frequency high */
    case 0x08:
    case 0x0F:
        voice[offset / 7].wave.write_freq_hi(value);
        break;
    case 0x02: /* pulse width low */
    case 0x09:
    case 0x10:
        voice[offset / 7].wave.write_pw_lo(value);
        break;
    case 0x03: /* pulse width high */
    case 0x0A:
    case 0x11:
        voice[offset / 7].wave.write_pw_hi(value);
        break;
    case 0x04: /* control */
    case 0x0B:
    case 0x12:
        voice[offset / 7].write_control(value);
        break;
    case 0x05: /* attack/decay */
    case 0x0C:
    case 0x13:
        voice[offset / 7].envelope.write_attack_decay(value);
        break;
    case 0x06: /* sustain/release */
    case 0x0D:
    case 0x14:
        voice[offset / 7].envelope.write_sustain_release(value);
        break;
    case 0x15: /* filter cutoff low */
        filter.write_fc_lo(value);
        break;
    case 0x16: /* filter cutoff high */
        filter.write_fc_hi(value);
        break;
    case 0x17: /* resonance and routing */
        filter.write_res_filt(value);
        break;
    case 0x18: /* mode and volume */
        filter.write_mode_vol(value);
        break;
    default: /* the read-only registers and the unused ones */
        break;
    }
}

int cyclon_chip_t::read(int offset) const
{
    switch (offset) {
    case 0x19: /* POT X */
        return potx.read();
    case 0x1A: /* POT Y */
        return poty.read();
    case 0x1B: /* OSC3 */
        return voice[2].wave.read_osc();
    case 0x1C: /* ENV3 */
        return voice[2].envelope.read_env();
    default:
        return bus_value;
    }
}

/* ------------------------------------------------------------------------ */
/* Clocking */

/* n cycles at once, with the accumulators, noise registers and envelopes
   of n single cycles. The oscillators step in chunks that end wherever a
   voice that syncs another may change bit 23, so that every hard sync
   falls on the end of a chunk. The voice outputs are taken once, at the
   end; the filters integrate over the whole interval in steps of up to 8
   cycles. */
void cyclon_chip_t::clock_delta(int delta)
{
    if (delta <= 0)
        return;

    bus_value_ttl -= delta;
    if (bus_value_ttl <= 0) {
        bus_value = 0;
        bus_value_ttl = 0;
    }

    for (cyclon_voice_t &v : voice)
        v.envelope.clock(delta);

    int delta_osc = delta;
    while (delta_osc > 0) {
        int delta_min = delta_osc;
        for (const cyclon_voice_t &v : voice) {
            const cyclon_wave_t &w = v.wave;
            if (!w.sync_dest->sync || w.freq == 0)
                continue;
            /* Cycles until bit 23 changes (at least 1). */
            DWORD to_change = ((w.accumulator & 0x800000) ? 0x1000000 : 0x800000) - w.accumulator;
            DWORD cycles = (to_change + w.freq - 1) / w.freq;
            if (cycles < (DWORD)delta_min)
                delta_min = (int)cycles;
        }
        for (cyclon_voice_t &v : voice)
            v.wave.clock(delta_min);
        for (cyclon_voice_t &v : voice)
            v.wave.synchronize();
        delta_osc -= delta_min;
    }

    filter.clock(delta, voice[0].output(), voice[1].output(), voice[2].output(), ext_in);
    extfilt.clock(delta, filter.output());
}

#if defined(__SSE2__)

/* The voice's levels of four cycles from their waveform outputs w (32-bit
   lanes), added into sum[0..3]: (w - zero) x level fits 16 x 16 bits,
   which pmaddwd multiplies (the lanes' upper halves meet the level's 0). */
static inline void cyclon_chip_add_levels(__m128i w, __m128i zero, __m128i level, __m128i dc,
                                          int *sum)
{
    __m128i v = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_sub_epi32(w, zero), level), dc), 7);
    _mm_storeu_si128((__m128i *)sum, _mm_add_epi32(_mm_loadu_si128((const __m128i *)sum), v));
}

/* Four cycles at a time for the triangle, the sawtooth and the pulse alone
   (the formulas of cyclon_wave_t::output() lane by lane, the accumulators
   of four cycles in a vector); the cycles done are returned, a multiple
   of 4, and the cursor moves on by them. */
static int cyclon_chip_levels_vector(const cyclon_voice_t &v, cyclon_wave_cursor_t &cursor, int n,
                                     int level, int *sum)
{
    const cyclon_wave_t &w = v.wave;
    const int n4 = n & ~3;
    if (n4 == 0 || (w.waveform != 0x1 && w.waveform != 0x2 && w.waveform != 0x4))
        return 0;
    const DWORD step = w.test ? 0 : w.freq;
    const DWORD source_step = w.sync_source->test ? 0 : w.sync_source->freq;
    const DWORD a0 = cursor.acc, s0 = cursor.source_acc;
    const __m128i bits24 = _mm_set1_epi32(0xFFFFFF), bits12 = _mm_set1_epi32(0xFFF);
    const __m128i zero = _mm_set1_epi32(v.wave_zero), lvl = _mm_set1_epi32(level);
    const __m128i dc = _mm_set1_epi32(v.voice_dc);
    const __m128i da = _mm_set1_epi32((int)(4 * step)), ds = _mm_set1_epi32((int)(4 * source_step));
    __m128i a = _mm_and_si128(_mm_setr_epi32((int)(a0 + step), (int)(a0 + 2 * step),
                                             (int)(a0 + 3 * step), (int)(a0 + 4 * step)),
                              bits24);
    switch (w.waveform) {
    case 0x1: {
        __m128i s =
            _mm_and_si128(_mm_setr_epi32((int)(s0 + source_step), (int)(s0 + 2 * source_step),
                                         (int)(s0 + 3 * source_step), (int)(s0 + 4 * source_step)),
                          bits24);
        const __m128i ring = _mm_set1_epi32(w.ring_mod ? 0xFFFFFF : 0);
        for (int t = 0; t < n4; t += 4) {
            /* All ones where bit 23 of the accumulator (XOR the source's) is set. */
            __m128i fold =
                _mm_srai_epi32(_mm_slli_epi32(_mm_xor_si128(a, _mm_and_si128(s, ring)), 8), 31);
            __m128i out = _mm_and_si128(_mm_srli_epi32(_mm_xor_si128(a, fold), 11), bits12);
            cyclon_chip_add_levels(out, zero, lvl, dc, sum + t);
            a = _mm_and_si128(_mm_add_epi32(a, da), bits24);
            s = _mm_and_si128(_mm_add_epi32(s, ds), bits24);
        }
        break;
    }
    case 0x2:
        for (int t = 0; t < n4; t += 4) {
            cyclon_chip_add_levels(_mm_srli_epi32(a, 12), zero, lvl, dc, sum + t);
            a = _mm_and_si128(_mm_add_epi32(a, da), bits24);
        }
        break;
    default: {
        /* The pulse: the test bit holds it high. */
        const __m128i width = _mm_set1_epi32(w.test ? -1 : (int)w.pw - 1);
        for (int t = 0; t < n4; t += 4) {
            __m128i out = _mm_and_si128(_mm_cmpgt_epi32(_mm_srli_epi32(a, 12), width), bits12);
            cyclon_chip_add_levels(out, zero, lvl, dc, sum + t);
            a = _mm_and_si128(_mm_add_epi32(a, da), bits24);
        }
        break;
    }
    }
    w.skip(cursor, n4);
    return n4;
}

#else

static int cyclon_chip_levels_vector(const cyclon_voice_t &v, cyclon_wave_cursor_t &cursor, int n,
                                     int level, int *sum)
{
    return 0;
}

#endif

/* Cycles from now (at most limit) in which no hard sync can happen: a
   voice that syncs another (and moves) first changes bit 23 in the cycle
   after them. */
inline int cyclon_chip_t::cycles_without_sync(int limit) const
{
    int cycles = limit;
    for (const cyclon_voice_t &v : voice) {
        const cyclon_wave_t &w = v.wave;
        if (!w.sync_dest->sync || w.freq == 0 || w.test)
            continue;
        DWORD to_change = ((w.accumulator & 0x800000) ? 0x1000000 : 0x800000) - w.accumulator;
        int quiet = (int)((to_change + w.freq - 1) / w.freq) - 1;
        if (quiet < cycles)
            cycles = quiet;
    }
    return cycles;
}

/* A voice's levels on the filter's scale for `cycles` cycles of a run
   from the cursor on at one envelope level, added into sum[]. A level of
   0 and the waveform 0 give every cycle the voice's DC level; the
   triangle, the sawtooth and the pulse alone are worked out four cycles
   at a time where the host has the vector instructions; the rest, and
   the last cycles of a run, cycle by cycle. */
static inline void cyclon_chip_levels(const cyclon_voice_t &v, cyclon_wave_cursor_t &cursor,
                                      int cycles, int level, int *sum)
{
    const cyclon_wave_t &w = v.wave;
    const int zero = v.wave_zero, dc = v.voice_dc;
    if ((level == 0 || w.waveform == 0) && w.waveform != 0x8) {
        const int constant =
            cyclon_filter_t::input_level(cyclon_voice_t::level(0, zero, level, dc));
        for (int t = 0; t < cycles; t++)
            sum[t] += constant;
        w.skip(cursor, cycles);
        return;
    }
    int done = cyclon_chip_levels_vector(v, cursor, cycles, level, sum);
    int *to = sum + done;
    w.outputs(cursor, cycles - done, [&to, zero, level, dc](DWORD out) {
        *to++ += cyclon_filter_t::input_level(cyclon_voice_t::level(out, zero, level, dc));
    });
}

/* The filters over a run's mixes, cycle by cycle, each as it is switched
   on or off, and the chip's output level of every cycle. */
template <bool filter_on, bool extfilter_on>
static inline void cyclon_chip_filter_run(cyclon_filter_run_t &f, cyclon_extfilter_run_t &e,
                                          const int *into, const int *past, int n, int16_t *out)
{
    for (int t = 0; t < n; t++)
        out[t] = (int16_t)cyclon_chip_level(
            e.clock<extfilter_on>(f.clock<filter_on>(into[t], past[t])));
}

/* n cycles (at most CYCLON_RUN_MAX) without a hard sync, part by part.
   Each voice adds its level of every cycle to the sum into the filter or
   the one past it, as the filter routes it, one loop per envelope level
   (the generator's cursor going on from one to the next); the generators
   then move over the n cycles at once, which keeps their counters exact.
   One loop takes the sums of each cycle through the filter and the
   external filter. */
void cyclon_chip_t::clock_free(int n, int16_t *out)
{
    int mix[2][CYCLON_RUN_MAX]; /* into the filter, past it */
    memset(mix[0], 0, (size_t)n * sizeof mix[0][0]);
    memset(mix[1], 0, (size_t)n * sizeof mix[1][0]);

    bus_value_ttl -= n;
    if (bus_value_ttl <= 0) {
        bus_value = 0;
        bus_value_ttl = 0;
    }

    for (int i = 0; i < 3; i++) {
        cyclon_voice_t &v = voice[i];
        int route = filter.route(i);
        if (route == CYCLON_FILTER_OFF) {
            v.envelope.clock(n);
            continue;
        }
        int *sum = mix[route == CYCLON_FILTER_INTO ? 0 : 1];
        cyclon_wave_cursor_t cursor = v.wave.cursor();
        for (int t = 0; t < n;) {
            int level;
            int cycles = v.envelope.clock_steady(n - t, &level);
            cyclon_chip_levels(v, cursor, cycles, level, sum + t);
            t += cycles;
        }
    }
    for (cyclon_voice_t &v : voice)
        v.wave.clock_run(n);

    cyclon_filter_run_t f(filter, ext_in);
    cyclon_extfilter_run_t e(extfilt);
    if (f.enabled && e.enabled)
        cyclon_chip_filter_run<true, true>(f, e, mix[0], mix[1], n, out);
    else if (f.enabled)
        cyclon_chip_filter_run<true, false>(f, e, mix[0], mix[1], n, out);
    else if (e.enabled)
        cyclon_chip_filter_run<false, true>(f, e, mix[0], mix[1], n, out);
    else
        cyclon_chip_filter_run<false, false>(f, e, mix[0], mix[1], n, out);
    f.finish();
    e.finish();
}

/* Runs without a hard sync; a cycle in which one may happen goes through
   clock_one. */
void cyclon_chip_t::clock_run(int n, int16_t *out)
{
    while (n > 0) {
        int run = cycles_without_sync(n < CYCLON_RUN_MAX ? n : CYCLON_RUN_MAX);
        if (run == 0) {
            clock_one();
            *out++ = (int16_t)output();
            n--;
            continue;
        }
        clock_free(run, out);
        out += run;
        n -= run;
    }
}

/* The loop all three methods share. The next sample is due cycles per
   sample after the last (10 fraction bits, the fraction carried in the
   offset); `round` moves the point at which a sample counts as due, half a
   cycle early for the fast method, so that it takes the cycle nearest its
   time. For each sample due within *delta (at most n), clock_to(cycles)
   runs the chip up to it and take() makes it; the cycles after the last
   sample are clocked as well when fewer than n samples were due. */
template <typename ClockTo, typename Take>
inline int cyclon_chip_t::clock_each_sample(int *delta, int16_t *buf, int n, int interleave,
                                            int round, ClockTo clock_to, Take take)
{
    int s = 0;
    for (;;) {
        int next = cycles_per_sample + sample_offset + round;
        int cycles = next >> CYCLON_FIXP_SHIFT;
        if (cycles > *delta)
            break;
        if (s >= n)
            return s;
        clock_to(cycles);
        *delta -= cycles;
        sample_offset = (next & CYCLON_FIXP_MASK) - round;
        buf[s++ * interleave] = take();
    }
    clock_to(*delta);
    sample_offset -= *delta << CYCLON_FIXP_SHIFT;
    *delta = 0;
    return s;
}

int cyclon_chip_t::clock_samples(int *delta, int16_t *buf, int n, int interleave)
{
    switch (sampling) {
    case CYCLON_SAMPLE_INTERPOLATE:
        return clock_interpolate(delta, buf, n, interleave);
    case CYCLON_SAMPLE_RESAMPLE:
        return clock_resample(delta, buf, n, interleave);
    default:
        return clock_fast(delta, buf, n, interleave);
    }
}

/* One step per sample, the output taken as it stands: the offset carried
   runs from -512 to 511 (half a cycle either way). */
int cyclon_chip_t::clock_fast(int *delta, int16_t *buf, int n, int interleave)
{
    return clock_each_sample(
        delta, buf, n, interleave, 1 << (CYCLON_FIXP_SHIFT - 1),
        [this](int cycles) { clock_delta(cycles); }, [this]() { return (int16_t)output(); });
}

/* Single cycles, the output before the last of them kept. */
inline void cyclon_chip_t::clock_keeping_previous(int cycles)
{
    if (cycles < 1)
        return;
    int16_t run[CYCLON_RUN_MAX];
    int16_t previous = (int16_t)output(), last = previous;
    while (cycles > 0) {
        int n = cycles < CYCLON_RUN_MAX ? cycles : CYCLON_RUN_MAX;
        clock_run(n, run);
        previous = n >= 2 ? run[n - 2] : last;
        last = run[n - 1];
        cycles -= n;
    }
    sample_prev = previous;
}

/* Every cycle; a sample lies between the outputs of the last two cycles,
   at the fraction the offset carries. */
int cyclon_chip_t::clock_interpolate(int *delta, int16_t *buf, int n, int interleave)
{
    return clock_each_sample(
        delta, buf, n, interleave, 0, [this](int cycles) { clock_keeping_previous(cycles); },
        [this]() {
            int now = output();
            int v = sample_prev + (((now - sample_prev) * sample_offset) >> CYCLON_FIXP_SHIFT);
            sample_prev = (int16_t)now;
            return (int16_t)v;
        });
}

/* A FIR coefficient: the table entry at position k >> 10, interpolated
   linearly by the fraction of k. */
static inline int cyclon_chip_fir_coefficient(const int16_t *fir, const int16_t *fir_diff, int k)
{
    int kl = k >> CYCLON_FIXP_SHIFT;
    return fir[kl] + (((k & CYCLON_FIXP_MASK) * fir_diff[kl]) >> CYCLON_FIXP_SHIFT);
}

/* One half of the FIR: table positions from k up to its end, one cycle
   (fir_step positions) a term, through the ring from position j one entry
   a term in the direction dj. A term is the ring entry times the
   coefficient at k. Ring positions wrap with the mask: they go below 0. */
inline int64_t cyclon_chip_t::fir_run(int k, int j, int dj) const
{
    int64_t v = 0;
    for (; k <= fir_end; k += fir_step, j += dj)
        v += (int64_t)sample[j & CYCLON_RING_MASK] * cyclon_chip_fir_coefficient(fir, fir_diff, k);
    return v;
}

/* The FIR's sum on the 16-bit scale. */
static inline int cyclon_chip_fir_level(int64_t v)
{
    v >>= 15;
    return (int)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

/* The table position of the first term of the FIR's older half for a
   sample offset; the newer half starts at fir_step minus it. */
static inline int cyclon_chip_fir_first(int offset, int fir_step)
{
    return (int)(((int64_t)offset * fir_step) >> CYCLON_FIXP_SHIFT);
}

/* The FIR as its formula reads. It is symmetric, so it is read in two runs
   from its centre: back through the older entries with the table
   positions from the sample's fraction of a cycle on, forward through the
   newer ones with the mirrored positions. */
int64_t cyclon_chip_t::fir_sum_literal(int offset) const
{
    int k0 = cyclon_chip_fir_first(offset, fir_step);
    return fir_run(k0, sample_index - fir_center - 1, -1)
           + fir_run(fir_step - k0, sample_index - fir_center, 1);
}

/* The same terms from the FIR's table: one sum over the ring's window
   around the centre, which the ring's copy keeps in one piece. */
int64_t cyclon_chip_t::fir_sum(int offset, bool wide) const
{
    if (!fir_table.memory)
        return fir_sum_literal(offset);
    int k0 = cyclon_chip_fir_first(offset, fir_step);
    const int16_t *x = sample + ((sample_index - fir_center - fir_table.half) & CYCLON_RING_MASK);
    return wide ? cyclon_fir_sum_wide(&fir_table, x, k0) : cyclon_fir_sum(&fir_table, x, k0);
}

/* Every cycle into the ring (and its copy); a sample is the FIR over the
   ring around its time. */
int cyclon_chip_t::clock_resample(int *delta, int16_t *buf, int n, int interleave)
{
    return clock_each_sample(
        delta, buf, n, interleave, 0,
        [this](int cycles) {
            while (cycles > 0) {
                int part = CYCLON_RING_SIZE - sample_index;
                if (part > cycles)
                    part = cycles;
                clock_run(part, sample + sample_index);
                memcpy(sample + CYCLON_RING_SIZE + sample_index, sample + sample_index,
                       (size_t)part * sizeof sample[0]);
                sample_index = (sample_index + part) & CYCLON_RING_MASK;
                cycles -= part;
            }
        },
        [this]() { return (int16_t)cyclon_chip_fir_level(fir_sum(sample_offset)); });
}

/* The FIR's table, if its window fits the ring. */
void cyclon_chip_t::fir_table_build()
{
    if (cyclon_fir_table_build(&fir_table, fir, fir_diff, fir_end, fir_step) &&
        2 * fir_table.half > CYCLON_RING_SIZE)
        fir_table = cyclon_fir_table_t{};
}

/* ------------------------------------------------------------------------ */
/* Sampling set-up */

/* The modified Bessel function of the first kind, order 0, by its series
   sum ((x / 2)^k / k!)^2, summed until a term no longer counts. */
static double cyclon_chip_i0(double x)
{
    const double epsilon = 1e-21;
    double sum = 1, term = 1, halfx = x / 2.0;
    int k = 1;
    do {
        double t = halfx / k++;
        term *= t * t;
        sum += term;
    } while (term >= epsilon * sum);
    return sum;
}

/* The low-pass is designed for 16-bit accuracy (a stopband 96 dB down),
   its transition band from the pass frequency to the Nyquist frequency of
   the output rate, after the Kaiser window's formulas for beta and the
   length. The taps add up to the filter scale x 32768 (before their
   rounding): the sum shifted by 15 passes a level a little below itself,
   which leaves room for the filter's overshoot. */
bool cyclon_chip_t::set_sampling_parameters(double clock_freq, int method, double sample_freq,
                                            double pass_freq, double filter_scale)
{
    /* A rate below 1 (none, or a negative speed) has no sample period. */
    if (!(sample_freq >= 1.0))
        return false;

    if (method == CYCLON_SAMPLE_RESAMPLE) {
        /* The whole FIR, up to 123 output periods of cycles, must fit the
           ring. */
        if (clock_freq * 123 / sample_freq >= CYCLON_RING_SIZE)
            return false;
        if (pass_freq < 0) {
            pass_freq = 20000;
            if (2 * pass_freq / sample_freq >= 0.9)
                pass_freq = 0.9 * sample_freq / 2;
        } else if (pass_freq > 0.9 * sample_freq / 2) {
            return false;
        }
        if (filter_scale < 0.9 || filter_scale > 1.0)
            return false;
    }

    clock_frequency = clock_freq;
    sampling = method;
    cycles_per_sample = (int)(clock_freq / sample_freq * (1 << CYCLON_FIXP_SHIFT) + 0.5);
    sample_offset = 0;
    sample_prev = 0;

    if (method != CYCLON_SAMPLE_RESAMPLE) {
        fir_table = cyclon_fir_table_t{};
        return true;
    }

    const double pi = std::numbers::pi;
    const double A = -20 * std::log10(1.0 / (1 << 16));
    const double beta = 0.1102 * (A - 8.7);
    const double i0beta = cyclon_chip_i0(beta);

    /* The filter order from the transition band's width. */
    double dw = (1 - 2 * pass_freq / sample_freq) * pi;
    int order = (int)((A - 8) / (2.285 * dw) + 0.5);
    fir_half = order / 2 + 1;
    fir_end = (fir_half * CYCLON_FIR_RES) << CYCLON_FIXP_SHIFT;

    /* The cutoff halfway through the transition band. */
    double wc = (2 * pass_freq / sample_freq + 1) * pi / 2;
    double samples_per_cycle = sample_freq / clock_freq;
    double gain = 32768 * filter_scale * samples_per_cycle * wc / pi;
    int last = fir_half * CYCLON_FIR_RES;

    double val_prev = 0;
    for (int i = last; i >= 1; i--) {
        double x = (double)i / last;
        double kaiser = cyclon_chip_i0(beta * std::sqrt(1 - x * x)) / i0beta;
        double wt = wc * i / CYCLON_FIR_RES;
        double val = gain * std::sin(wt) / wt * kaiser;
        fir[i] = (int16_t)(int)(val + 0.5);
        fir_diff[i] = (int16_t)(int)(val_prev - val + 0.5);
        val_prev = val;
    }
    double val = gain;
    fir[0] = (int16_t)(int)(val + 0.5);
    fir_diff[0] = (int16_t)(int)(val_prev - val + 0.5);

    fir_step = (int)(sample_freq * CYCLON_FIR_RES / clock_freq * (1 << CYCLON_FIXP_SHIFT) + 0.5);
    fir_center = (int)(fir_half * clock_freq / sample_freq + 0.5);

    memset(sample, 0, sizeof sample);
    sample_index = 0;
    fir_table_build();
    return true;
}

/* ------------------------------------------------------------------------ */
/* Saved state */

/* The registers rebuilt from the parts; POT X, POT Y, OSC3 and ENV3 as a
   read gives them. */
cyclon_state_t cyclon_chip_t::read_state() const
{
    cyclon_state_t state;

    for (int i = 0; i < 3; i++) {
        const cyclon_wave_t &w = voice[i].wave;
        const cyclon_envelope_t &e = voice[i].envelope;
        BYTE *r = state.sid_register + i * 7;
        r[0] = (BYTE)(w.freq & 0xFF);
        r[1] = (BYTE)(w.freq >> 8);
        r[2] = (BYTE)(w.pw & 0xFF);
        r[3] = (BYTE)(w.pw >> 8);
        r[4] = (BYTE)((w.waveform << 4) | (w.test ? 0x08 : 0) | (w.ring_mod ? 0x04 : 0)
                      | (w.sync ? 0x02 : 0) | (e.gate ? 0x01 : 0));
        r[5] = (BYTE)((e.attack << 4) | e.decay);
        r[6] = (BYTE)((e.sustain << 4) | e.release);
    }
    state.sid_register[0x15] = (BYTE)(filter.fc & 0x007);
    state.sid_register[0x16] = (BYTE)(filter.fc >> 3);
    state.sid_register[0x17] = (BYTE)((filter.res << 4) | filter.filt);
    state.sid_register[0x18] =
        (BYTE)((filter.voice3off ? 0x80 : 0) | (filter.hp_bp_lp << 4) | filter.vol);
    for (int offset = 0x19; offset <= 0x1C; offset++)
        state.sid_register[offset] = (BYTE)read(offset);

    state.bus_value = (BYTE)bus_value;
    state.bus_value_ttl = bus_value_ttl;
    for (int i = 0; i < 3; i++) {
        const cyclon_envelope_t &e = voice[i].envelope;
        state.accumulator[i] = voice[i].wave.accumulator;
        state.shift_register[i] = voice[i].wave.shift_register;
        state.rate_counter[i] = e.rate_counter;
        state.exponential_counter[i] = e.exponential_counter;
        state.envelope_counter[i] = e.envelope_counter;
        state.envelope_state[i] = e.state;
        state.hold_zero[i] = e.hold_zero ? 1 : 0;
    }
    return state;
}

/* The exponential period in effect at an envelope level, as a decay or
   release that reached the level has it. */
static int cyclon_chip_exponential_period(int level)
{
    if (level >= 0x5E)
        return 1;
    if (level >= 0x37)
        return 2;
    if (level >= 0x1B)
        return 4;
    if (level >= 0x0F)
        return 8;
    if (level >= 0x07)
        return 16;
    if (level >= 0x01)
        return 30;
    return 1;
}

/* The registers are written with all their effects, then the counters set.
   A state comes from a file, so every field is brought into its range; the
   periods that the state does not hold follow from it: the rate period
   from the envelope state, the exponential period from the level. */
void cyclon_chip_t::write_state(const cyclon_state_t &state)
{
    for (int offset = 0; offset <= 0x18; offset++)
        write(offset, state.sid_register[offset]);

    bus_value = state.bus_value;
    bus_value_ttl = state.bus_value_ttl < 0 ? 0
                    : state.bus_value_ttl > CYCLON_BUS_VALUE_TTL ? CYCLON_BUS_VALUE_TTL
                                                                 : state.bus_value_ttl;

    for (int i = 0; i < 3; i++) {
        cyclon_wave_t &w = voice[i].wave;
        cyclon_envelope_t &e = voice[i].envelope;
        w.accumulator = state.accumulator[i] & 0xFFFFFF;
        w.shift_register = state.shift_register[i] & 0x7FFFFF;

        e.rate_counter = state.rate_counter[i] & 0x7FFF;
        e.envelope_counter = state.envelope_counter[i] & 0xFF;
        int st = state.envelope_state[i];
        e.state = st == CYCLON_ENVELOPE_ATTACK || st == CYCLON_ENVELOPE_DECAY_SUSTAIN
                      ? st
                      : CYCLON_ENVELOPE_RELEASE;
        e.hold_zero = state.hold_zero[i] != 0;
        e.rate_period = cyclon_envelope_rate_periods[e.state == CYCLON_ENVELOPE_ATTACK ? e.attack
                                                     : e.state == CYCLON_ENVELOPE_DECAY_SUSTAIN
                                                         ? e.decay
                                                         : e.release];
        e.exponential_counter_period = cyclon_chip_exponential_period(e.envelope_counter);
        int exponential = state.exponential_counter[i];
        e.exponential_counter =
            exponential >= 0 && exponential < e.exponential_counter_period ? exponential : 0;
    }
}
