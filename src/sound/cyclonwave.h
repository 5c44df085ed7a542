/* cyclonwave.h - the waveform generator of one voice of the cycle-exact SID
 * engine: the 24-bit phase accumulator, the 23-bit noise shift register,
 * the 12-bit waveform output with ring modulation, hard sync and the
 * combined waveforms of the chip model.
 *
 * The cycle-exact engine is built of records with member operations and no
 * virtual ones: the chip owns three voices, each a waveform generator and
 * an envelope generator, and calls the clocking members below on every
 * emulated cycle (or for n cycles at once), so they are inline here and
 * touch nothing but the record and its sync source. Operation names follow
 * the record: w.write_freq_lo(b) is the waveform generator's
 * "write frequency low" operation, the constructor its construction. */
#ifndef ZEMU_SOUND_CYCLONWAVE_H
#define ZEMU_SOUND_CYCLONWAVE_H

#include "framework/types.h"

/* The chip models, as the chip's model setting numbers them. */
typedef enum cyclon_model_e {
    CYCLON_MODEL_6581 = 0,
    CYCLON_MODEL_8580 = 1
} cyclon_model_t;

#define CYCLON_WAVE_NOISE_RESET 0x7FFFF8 /* shift register after reset and after the test bit */

/* Where a run of cycles of a generator stands (see cyclon_wave_t::outputs):
   its accumulator, its sync source's and its noise register. */
struct cyclon_wave_cursor_t {
    DWORD acc;
    DWORD source_acc;
    DWORD reg;
};

struct cyclon_wave_t {
    cyclon_wave_t *sync_source; /* syncs and ring-modulates this one; itself until linked */
    cyclon_wave_t *sync_dest;   /* the generator this one syncs */
    bool msb_rising;            /* accumulator bit 23 went 0 -> 1 in the last clocking */
    DWORD accumulator;          /* 24 bits */
    DWORD shift_register;       /* 23 bits: noise */
    DWORD freq;                 /* 16 bits: registers 0/1 */
    DWORD pw;                   /* 12 bits: registers 2/3 */
    DWORD waveform;             /* control bits 7..4 */
    DWORD test;                 /* control bit 3 */
    DWORD ring_mod;             /* control bit 2 */
    DWORD sync;                 /* control bit 1 */
    /* The model's combined waveforms (sound/sidwave.h), 4096 entries each. */
    const BYTE *wave_st;        /* triangle+sawtooth */
    const BYTE *wave_pt;        /* pulse+triangle, read by the triangle output >> 1 */
    const BYTE *wave_ps;        /* pulse+sawtooth */
    const BYTE *wave_pst;       /* pulse+sawtooth+triangle */

    cyclon_wave_t();
    /* The sync links point into the owner's voices: no copies. */
    cyclon_wave_t(const cyclon_wave_t &) = delete;
    cyclon_wave_t &operator=(const cyclon_wave_t &) = delete;

    void set_sync_source(cyclon_wave_t *source);
    void set_model(cyclon_model_t model);
    void write_freq_lo(BYTE byte);
    void write_freq_hi(BYTE byte);
    void write_pw_lo(BYTE byte);
    void write_pw_hi(BYTE byte);
    void write_control(BYTE byte);
    void reset();
    /* OSC3: the upper 8 output bits. */
    BYTE read_osc() const { return (BYTE)(output() >> 4); }

    inline void clock();
    inline void clock(int delta);
    inline void synchronize();
    inline DWORD output() const;

    /* Runs of cycles in which no hard sync can happen (the chip finds
       them): outputs() hands put(w) the output of each of n cycles from
       the cursor on, the same as clock() and output() of single cycles
       give, and moves the cursor, not the generator; a run may go on from
       where the last one left the cursor. clock_run(n) then moves the
       generator over the n cycles, msb_rising as the last of them sets
       it. */
    cyclon_wave_cursor_t cursor() const
    {
        return {accumulator, sync_source->accumulator, shift_register};
    }
    template <typename Put> inline void outputs(cyclon_wave_cursor_t &c, int n, Put put) const;
    /* The cursor moved on by n cycles without their outputs; its noise
       register stays (only outputs() of noise replays it). */
    inline void skip(cyclon_wave_cursor_t &c, int n) const;
    inline void clock_run(int n);

private:
    /* What folds the triangle besides its own bit 23: the sync source's
       accumulator with ring modulation, else 0. */
    DWORD ring_accumulator() const { return ring_mod ? sync_source->accumulator : 0; }
    static inline DWORD clock_noise(DWORD reg);
    static inline bool bit19_rises(DWORD previous, DWORD next);
    static inline DWORD output_triangle(DWORD acc, DWORD ring_acc);
    static inline DWORD output_sawtooth(DWORD acc);
    static inline DWORD output_pulse(DWORD acc, DWORD pw, DWORD test);
    static inline DWORD output_noise(DWORD reg);
};

/* ------------------------------------------------------------------------ */
/* Clocking */

/* The noise register shifts left, bit 22 XOR bit 17 coming in at bit 0. */
inline DWORD cyclon_wave_t::clock_noise(DWORD reg)
{
    return ((reg << 1) & 0x7FFFFF) | (((reg >> 22) ^ (reg >> 17)) & 1);
}

/* The noise register is clocked by each rise of accumulator bit 19. */
inline bool cyclon_wave_t::bit19_rises(DWORD previous, DWORD next)
{
    return !(previous & 0x080000) && (next & 0x080000);
}

/* One cycle. The test bit holds the accumulator (at 0) and the noise
   register. The noise register is clocked by each rise of accumulator
   bit 19. */
inline void cyclon_wave_t::clock()
{
    if (test)
        return;

    DWORD previous = accumulator;
    accumulator = (accumulator + freq) & 0xFFFFFF;
    msb_rising = !(previous & 0x800000) && (accumulator & 0x800000);
    if (bit19_rises(previous, accumulator))
        shift_register = clock_noise(shift_register);
}

/* delta cycles at once. The accumulator and the noise register end as
   after delta single cycles; msb_rising compares only the two ends, so it
   matches single cycles when bit 23 changes at most in the last cycle (the
   chip cuts its steps at the next possible sync for that reason).
   Every 0x100000 of advance holds exactly one rise of bit 19; what remains
   is the end of the interval and holds a rise by the two ends' bit 19. The
   advance is 64-bit: delta x frequency passes 2^32 beyond 65537 cycles. */
inline void cyclon_wave_t::clock(int delta)
{
    if (test || delta < 0)
        return;

    DWORD previous = accumulator;
    uint64_t advance = (uint64_t)(DWORD)delta * freq;
    accumulator = (DWORD)((accumulator + advance) & 0xFFFFFF);
    msb_rising = !(previous & 0x800000) && (accumulator & 0x800000);

    uint64_t period = 0x100000;
    while (advance != 0) {
        if (advance < period) {
            period = advance;
            DWORD start = accumulator - (DWORD)period; /* bit 19 of the part's start, mod 2^24 */
            if (period <= 0x80000) {
                /* No more than half a bit-19 period: a rise needs 0 then 1. */
                if ((start & 0x080000) || !(accumulator & 0x080000))
                    break;
            } else if ((start & 0x080000) && !(accumulator & 0x080000)) {
                /* More than half: only 1 then 0 (a fall alone) holds none. */
                break;
            }
        }
        shift_register = clock_noise(shift_register);
        advance -= period;
    }
}

/* Hard sync, applied after all three generators have stepped: a rising
   bit 23 resets the destination's accumulator, unless this generator is
   itself being synced in the same cycle. */
inline void cyclon_wave_t::synchronize()
{
    if (msb_rising && sync_dest->sync && !(sync && sync_source->msb_rising))
        sync_dest->accumulator = 0;
}

/* ------------------------------------------------------------------------ */
/* Output */

/* The triangle folds on bit 23 of the accumulator, with ring modulation on
   bit 23 of the accumulator XOR the sync source's: ring_acc is the sync
   source's accumulator with ring modulation, else 0. */
inline DWORD cyclon_wave_t::output_triangle(DWORD acc, DWORD ring_acc)
{
    DWORD msb = (acc ^ ring_acc) & 0x800000;
    return ((msb ? ~acc : acc) >> 11) & 0xFFF;
}

inline DWORD cyclon_wave_t::output_sawtooth(DWORD acc)
{
    return acc >> 12;
}

/* The test bit holds the pulse high. */
inline DWORD cyclon_wave_t::output_pulse(DWORD acc, DWORD pw, DWORD test)
{
    return (test || (acc >> 12) >= pw) ? 0xFFF : 0x000;
}

/* Noise register bits 22, 20, 16, 13, 11, 7, 4, 2 are output bits 11..4. */
inline DWORD cyclon_wave_t::output_noise(DWORD reg)
{
    return ((reg & 0x400000) >> 11) | ((reg & 0x100000) >> 10) | ((reg & 0x010000) >> 7) |
           ((reg & 0x002000) >> 5) | ((reg & 0x000800) >> 4) | ((reg & 0x000080) >> 1) |
           ((reg & 0x000010) << 1) | ((reg & 0x000004) << 2);
}

/* The 12-bit output. Noise combined with any other waveform gives 0. */
inline DWORD cyclon_wave_t::output() const
{
    switch (waveform) {
    case 0x1:
        return output_triangle(accumulator, ring_accumulator());
    case 0x2:
        return output_sawtooth(accumulator);
    case 0x3:
        return (DWORD)wave_st[output_sawtooth(accumulator)] << 4;
    case 0x4:
        return output_pulse(accumulator, pw, test);
    case 0x5:
        return ((DWORD)wave_pt[output_triangle(accumulator, ring_accumulator()) >> 1] << 4) &
               output_pulse(accumulator, pw, test);
    case 0x6:
        return ((DWORD)wave_ps[output_sawtooth(accumulator)] << 4) &
               output_pulse(accumulator, pw, test);
    case 0x7:
        return ((DWORD)wave_pst[output_sawtooth(accumulator)] << 4) &
               output_pulse(accumulator, pw, test);
    case 0x8:
        return output_noise(shift_register);
    default:
        return 0;
    }
}

/* ------------------------------------------------------------------------ */
/* Runs of cycles */

/* One loop per waveform, each cycle's value by the formulas of output(); a
   held accumulator (the test bit) steps by 0. The fields are read into
   locals: put() may store through pointers the compiler cannot tell from
   them. The cursor's source accumulator follows the sync source's steps
   and its noise register the rises of bit 19 (replayed only where the
   output is noise: elsewhere clock_run brings the register on). */
template <typename Put>
inline void cyclon_wave_t::outputs(cyclon_wave_cursor_t &c, int n, Put put) const
{
    const DWORD step = test ? 0 : freq;
    const DWORD source_step = sync_source->test ? 0 : sync_source->freq;
    const DWORD ring_mask = ring_mod ? 0xFFFFFF : 0;
    const DWORD width = pw, held = test;
    DWORD a = c.acc, s = c.source_acc;

    switch (waveform) {
    case 0x1:
        for (int t = 0; t < n; t++) {
            a = (a + step) & 0xFFFFFF;
            s = (s + source_step) & 0xFFFFFF;
            put(output_triangle(a, s & ring_mask));
        }
        break;
    case 0x2:
        for (int t = 0; t < n; t++) {
            a = (a + step) & 0xFFFFFF;
            put(output_sawtooth(a));
        }
        break;
    case 0x3: {
        const BYTE *table = wave_st;
        for (int t = 0; t < n; t++) {
            a = (a + step) & 0xFFFFFF;
            put((DWORD)table[output_sawtooth(a)] << 4);
        }
        break;
    }
    case 0x4:
        if (held) {
            for (int t = 0; t < n; t++)
                put((DWORD)0xFFF);
            break;
        }
        for (int t = 0; t < n; t++) {
            a = (a + step) & 0xFFFFFF;
            put(output_pulse(a, width, 0));
        }
        break;
    case 0x5: {
        const BYTE *table = wave_pt;
        for (int t = 0; t < n; t++) {
            a = (a + step) & 0xFFFFFF;
            s = (s + source_step) & 0xFFFFFF;
            put(((DWORD)table[output_triangle(a, s & ring_mask) >> 1] << 4) &
                output_pulse(a, width, held));
        }
        break;
    }
    case 0x6:
    case 0x7: {
        const BYTE *table = waveform == 0x6 ? wave_ps : wave_pst;
        for (int t = 0; t < n; t++) {
            a = (a + step) & 0xFFFFFF;
            put(((DWORD)table[output_sawtooth(a)] << 4) & output_pulse(a, width, held));
        }
        break;
    }
    case 0x8: {
        DWORD reg = c.reg;
        for (int t = 0; t < n; t++) {
            DWORD previous = a;
            a = (a + step) & 0xFFFFFF;
            if (bit19_rises(previous, a))
                reg = clock_noise(reg);
            put(output_noise(reg));
        }
        c.reg = reg;
        break;
    }
    default:
        for (int t = 0; t < n; t++)
            put((DWORD)0);
        a = (a + (DWORD)n * step) & 0xFFFFFF;
        break;
    }
    if (waveform != 0x1 && waveform != 0x5)
        s = (s + (DWORD)n * source_step) & 0xFFFFFF;
    c.acc = a;
    c.source_acc = s;
}

inline void cyclon_wave_t::skip(cyclon_wave_cursor_t &c, int n) const
{
    const DWORD step = test ? 0 : freq;
    const DWORD source_step = sync_source->test ? 0 : sync_source->freq;
    c.acc = (c.acc + (DWORD)n * step) & 0xFFFFFF;
    c.source_acc = (c.source_acc + (DWORD)n * source_step) & 0xFFFFFF;
}

/* The accumulator after n - 1 cycles is the one before the last. */
inline void cyclon_wave_t::clock_run(int n)
{
    if (test || n <= 0)
        return;
    DWORD previous = (accumulator + (DWORD)(n - 1) * freq) & 0xFFFFFF;
    clock(n);
    msb_rising = !(previous & 0x800000) && (accumulator & 0x800000);
}

#endif
