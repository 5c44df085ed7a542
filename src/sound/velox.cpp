/* velox.cpp - the fast SID engine.
 *
 * Velox computes one output value per sample rather than per chip cycle:
 * 32-bit fixed-point oscillators whose top 12 bits index waveform tables,
 * a piecewise-exponential envelope and a simple floating-point filter per
 * voice. The sound core asks it for a number of samples and keeps the
 * clock itself. A register store only marks what changed; the changes
 * take effect at the start of the next batch of samples, which the core
 * always runs up to the store's clock first, so a store costs nothing
 * until then.
 *
 * The waveform, noise and filter tables are shared by all chips and
 * rebuilt by every velox_init (the filter's coefficients follow the sample
 * rate, the combined waveforms the chip model). The per-sample loop uses
 * table lookups only and allocates nothing. */
#include "sound/velox.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "sound/sound.h"
#include "sound/sidwave.h"

/* ------------------------------------------------------------------------
 * State */

/* Envelope phases. */
enum {
    VELOX_ATTACK = 0,
    VELOX_DECAY = 1,
    VELOX_SUSTAIN = 2,
    VELOX_RELEASE = 3,
    VELOX_IDLE = 4
};

#define VELOX_NOISE_RESET 0x7FFFF8u /* the noise shift register after the test bit */
#define VELOX_ENVELOPE_MAX 0x7FFFFFFF

struct velox_state_s;

typedef struct velox_voice_s {
    struct velox_state_s *owner;       /* the chip */
    struct velox_voice_s *sync_source; /* voice (n + 2) mod 3: syncs this one, drives its ring */
    struct velox_voice_s *next;        /* voice (n + 1) mod 3 */
    int number;                        /* 0, 1, 2 */
    DWORD accumulator;                 /* oscillator phase; the top 12 bits index the tables */
    DWORD step;                        /* added per sample: frequency x clock factor */
    int noise;                         /* the waveform is noise */
    int32_t envelope;                  /* 0..0x7FFFFFFF; the upper 16 bits scale the wave */
    int32_t envelope_step;             /* added per sample */
    int32_t envelope_limit;            /* the segment ends when the envelope falls below */
    int sync;                          /* control bit 1 */
    int filtered;                      /* routed through the filter ("SidFilters" on) */
    int update;                        /* the voice's registers changed */
    int gate_flip;                     /* the gate bit changed since the last update */
    BYTE phase;                        /* VELOX_ATTACK .. VELOX_IDLE */
    BYTE attack, decay, sustain, release; /* 4 bits each, registers 5 and 6 */
    BYTE *regs;                        /* the voice's 7 registers in the chip's copy */
    DWORD noise_reg;                   /* noise shift register */
    const WORD *table;                 /* waveform table; NULL for noise */
    DWORD table_offset;                /* added to the accumulator before indexing */
    int table_shift;                   /* 20; 31 for the silent table; 0 for noise */
    WORD ring[2];                      /* XOR by the sync source's accumulator bit 31 */
    SIGNED_CHAR filter_out;            /* the filter's last output */
    float filter_low, filter_band;     /* filter state */
} velox_voice_t;

typedef struct velox_state_s {
    velox_voice_t v[3];
    BYTE regs[32];             /* a copy of the glue's shadow, then every store */
    int voice3_audible;        /* $18 bit 7 clear, or voice 3 routed to the filter */
    int volume;                /* $18 bits 0-3 */
    DWORD ad_step[16];         /* envelope step of each attack/decay/release value */
    DWORD sustain_level[16];   /* i x 0x8888888 */
    DWORD clock_factor;        /* cycles per second x 256 / sample rate */
    int filter_update;         /* registers $15-$1F changed */
    int is_8580;               /* "SidModel" 1 */
    BYTE last_store;           /* the last byte stored, as the bus still holds it */
    int last_store_bits;       /* bits of it not yet decayed, 8..0 */
    cycle_count_t last_store_clk; /* clock of the last store or decay step */
    int emulate_filter;        /* "SidFilters" */
    float filter_step;         /* the cutoff's coefficient */
    float filter_res_step;     /* the resonance's coefficient */
    int filter_mode;           /* $18 & $70 */
    int filter_last_mode;      /* the mode of the last update */
    int filter_cutoff;         /* 11 bits from $15 and $16 */
} velox_state_t;

/* Attack, decay and release durations in ms. */
static const int velox_ad_duration[16] = {1,   4,   8,   12,  19,   28,   34,   40,
                                          50,  125, 250, 400, 500, 1500, 2500, 4000};

/* Envelope levels where the decay and release slow down by half each. */
static const DWORD velox_exp_threshold[6] = {0x30000000, 0x1C000000, 0x0E000000,
                                             0x08000000, 0x04000000, 0};

/* Tables shared by all chips, rebuilt by every velox_init. */
static WORD velox_wave_silent[2];
static WORD velox_wave_triangle[4096];
static WORD velox_wave_sawtooth[4096];
static WORD velox_wave_tri_saw[4096];
/* Entries 0..4095 are 0: read from entry 4096 - pulse width, the first pw
   entries of a period are the pulse's low part. */
static WORD velox_wave_pulse[8192];
static WORD velox_wave_pulse_tri[8192];
static WORD velox_wave_pulse_saw[8192];
static WORD velox_wave_pulse_saw_tri[8192];
/* The noise register's low, middle and high byte to output bits. */
static BYTE velox_noise_bits[3][256];
/* Cycles a bit of the last stored byte lasts, by bits remaining. */
static DWORD velox_decay_delay[9];
static float velox_lowpass[2048];
static float velox_bandpass[2048];
static float velox_resonance[16];
static SIGNED_CHAR velox_amplifier[256];

static velox_state_t *velox_state(sid_engine_state_t *psid)
{
    return reinterpret_cast<velox_state_t *>(psid);
}

/* ------------------------------------------------------------------------
 * Tables */

/* Output bits 7..0 of the noise waveform are shift-register bits 22, 20,
   16, 13, 11, 7, 4 and 2. */
static void velox_build_noise_bits(void)
{
    static const int source_bit[8] = {2, 4, 7, 11, 13, 16, 20, 22};
    memset(velox_noise_bits, 0, sizeof velox_noise_bits);
    for (int out = 0; out < 8; out++) {
        const int byte = source_bit[out] / 8, bit = source_bit[out] % 8;
        for (int i = 0; i < 256; i++)
            if (i & (1 << bit))
                velox_noise_bits[byte][i] |= (BYTE)(1 << out);
    }
}

/* A combined pulse table: zero, then the combined wave x 128 read at the
   oscillator's top 12 bits (at i >> index_shift for a short table). */
static void velox_build_pulse_combined(WORD *table, const BYTE *combined, int index_shift)
{
    for (int i = 0; i < 4096; i++) {
        table[i] = 0;
        table[4096 + i] = combined != nullptr ? (WORD)(combined[i >> index_shift] << 7) : 0;
    }
}

static void velox_build_waves(int is_8580)
{
    velox_wave_silent[0] = velox_wave_silent[1] = 0;
    for (int i = 0; i < 4096; i++) {
        /* 0x0000 rising to 0x7FF0, then 0x7FFF falling to 0x000F. */
        velox_wave_triangle[i] = i < 2048 ? (WORD)(i << 4) : (WORD)(~(i << 4) & 0xFFFF);
        velox_wave_sawtooth[i] = (WORD)(i << 3);
        velox_wave_tri_saw[i] = (WORD)(sidwave_velox_st[i] << 7);
        velox_wave_pulse[i] = 0;
        velox_wave_pulse[4096 + i] = 0x7FFF;
    }
    if (is_8580) {
        velox_build_pulse_combined(velox_wave_pulse_tri, sidwave_velox_8580_pt, 0);
        velox_build_pulse_combined(velox_wave_pulse_saw, sidwave_velox_8580_ps, 0);
        velox_build_pulse_combined(velox_wave_pulse_saw_tri, sidwave_velox_8580_pst,
                                   0);
    } else {
        /* The 6581's pulse+triangle is sampled at every 8th step; its
           other two pulse combinations are silent. */
        velox_build_pulse_combined(velox_wave_pulse_tri, sidwave_velox_6581_pt, 3);
        velox_build_pulse_combined(velox_wave_pulse_saw, nullptr, 0);
        velox_build_pulse_combined(velox_wave_pulse_saw_tri, nullptr, 0);
    }
    velox_build_noise_bits();
    for (DWORD &d : velox_decay_delay)
        d = 13;
}

/* The filter's coefficient tables for the sample rate; the amplifier
   leaves head room for the filter's gain while the filter is on. */
static void velox_init_filter(velox_state_t *s, int speed)
{
    s->filter_step = s->filter_res_step = 0.0f;
    s->filter_mode = s->filter_last_mode = 0;
    s->filter_cutoff = 0;

    const double rate_scale = 44100.0 / speed;
    for (int i = 0; i < 2048; i++) {
        double lp = (pow(400.0, i / 2048.0) / 60.0 + 0.05) * rate_scale;
        velox_lowpass[i] = (float)(lp < 0.01 ? 0.01 : lp > 1.0 ? 1.0 : lp);
        velox_bandpass[i] = (float)((0.002 + i * 0.00010644531) * rate_scale);
    }
    for (int i = 0; i < 16; i++)
        velox_resonance[i] = (float)(2.0 - i / 15.0);
    const double k = s->emulate_filter ? 0.7 : 1.0;
    for (int i = 0; i < 256; i++)
        velox_amplifier[i] = (SIGNED_CHAR)(int)((i - 128) * k);
}

/* ------------------------------------------------------------------------
 * Voices and envelopes (applied at the start of a batch) */

/* Volume, the voice-3 switch, the routing, the filter mode, cutoff and
   resonance from registers $15-$18. */
static void velox_filter_update(velox_state_t *s)
{
    const BYTE *d = s->regs;
    s->volume = d[0x18] & 0x0F;
    s->voice3_audible = !(d[0x18] & 0x80) || (d[0x17] & 0x04);

    if (!s->emulate_filter) {
        for (velox_voice_t &v : s->v)
            v.filtered = 0;
    } else {
        for (int n = 0; n < 3; n++)
            s->v[n].filtered = (d[0x17] >> n) & 1;
        s->filter_mode = d[0x18] & 0x70;
        if (s->filter_mode != s->filter_last_mode) {
            /* A new mode starts from rest. */
            s->filter_last_mode = s->filter_mode;
            for (velox_voice_t &v : s->v)
                v.filter_low = v.filter_band = 0.0f;
        }
        s->filter_cutoff = (d[0x15] & 7) | (d[0x16] << 3);
        s->filter_step = s->filter_mode == 0x20 ? velox_bandpass[s->filter_cutoff]
                                                : velox_lowpass[s->filter_cutoff];
        s->filter_res_step = velox_resonance[d[0x17] >> 4] - s->filter_step;
        if (s->filter_res_step < 1.0f)
            s->filter_res_step = 1.0f;
    }
    s->filter_update = 0;
}

/* The index of the envelope's exponential segment: the first threshold it
   reaches. */
static int velox_exp_segment(int32_t envelope)
{
    int i = 0;
    while ((DWORD)envelope < velox_exp_threshold[i])
        i++;
    return i;
}

/* Enters a phase (again) with the voice's current rates; a decay at or
   below the sustain level is a sustain, a sustain above it a decay, a
   release at zero idle. */
static void velox_envelope_set_phase(velox_voice_t *v, BYTE phase)
{
    const velox_state_t *s = v->owner;
    const int i = velox_exp_segment(v->envelope);
    const DWORD level = s->sustain_level[v->sustain];

    if (phase == VELOX_DECAY && (DWORD)v->envelope <= level)
        phase = VELOX_SUSTAIN;
    else if (phase == VELOX_SUSTAIN && level < (DWORD)v->envelope)
        phase = VELOX_DECAY;
    else if (phase == VELOX_RELEASE && v->envelope == 0)
        phase = VELOX_IDLE;

    switch (phase) {
    case VELOX_ATTACK:
        v->envelope_step = (int32_t)s->ad_step[v->attack];
        v->envelope_limit = 0;
        break;
    case VELOX_DECAY:
        v->envelope_step = -(int32_t)s->ad_step[v->decay] >> i;
        v->envelope_limit = (int32_t)(level > velox_exp_threshold[i] ? level : velox_exp_threshold[i]);
        break;
    case VELOX_RELEASE:
        v->envelope_step = -(int32_t)s->ad_step[v->release] >> i;
        v->envelope_limit = (int32_t)velox_exp_threshold[i];
        break;
    default: /* sustain, idle */
        v->envelope_step = 0;
        v->envelope_limit = 0;
        break;
    }
    v->phase = phase;
}

/* The envelope fell below its limit: the attack passed the top, or a
   decay or release segment ended. */
static void velox_envelope_segment_end(velox_voice_t *v)
{
    switch (v->phase) {
    case VELOX_ATTACK:
        v->envelope = VELOX_ENVELOPE_MAX;
        velox_envelope_set_phase(v, VELOX_DECAY);
        break;
    case VELOX_DECAY:
    case VELOX_RELEASE:
        if (v->envelope < 0)
            v->envelope = 0;
        velox_envelope_set_phase(v, v->phase);
        break;
    default:
        break;
    }
}

/* A voice's registers: rates, frequency, waveform table, envelope phase. */
static void velox_voice_update(velox_voice_t *v)
{
    const velox_state_t *s = v->owner;
    const BYTE *d = v->regs;
    const BYTE control = d[4];
    const int ring = control & 0x04;
    const int test = control & 0x08;
    const DWORD pw = (DWORD)(d[2] | d[3] << 8) & 0xFFF;

    v->attack = d[5] >> 4;
    v->decay = d[5] & 0x0F;
    v->sustain = d[6] >> 4;
    v->release = d[6] & 0x0F;
    v->sync = (control >> 1) & 1;

    v->step = (DWORD)(d[0] | d[1] << 8) * s->clock_factor;
    if (test) {
        v->step = 0;
        v->accumulator = 0;
        v->noise_reg = VELOX_NOISE_RESET;
    }

    v->noise = 0;
    v->table_shift = 20;
    v->table_offset = 0;
    v->ring[0] = v->ring[1] = 0;

    switch (control >> 4) {
    case 0x0:
        v->table = velox_wave_silent;
        v->table_shift = 31;
        break;
    case 0x1: /* triangle */
        v->table = velox_wave_triangle;
        if (ring)
            v->ring[1] = 0x7FFF;
        break;
    case 0x2: /* sawtooth */
        v->table = velox_wave_sawtooth;
        break;
    case 0x3: /* triangle + sawtooth */
        v->table = velox_wave_tri_saw;
        if (ring)
            v->ring[1] = 0x7FFF;
        break;
    case 0x4: /* pulse; the test bit holds it high */
        v->table = test ? velox_wave_pulse + 4096 : velox_wave_pulse + 4096 - pw;
        break;
    case 0x5: /* pulse + triangle */
        v->table = velox_wave_pulse_tri + 4096 - pw;
        v->table_offset = (DWORD)0 - (pw << 20);
        if (ring)
            v->ring[1] = 0x7FFF;
        break;
    case 0x6: /* pulse + sawtooth */
        v->table = velox_wave_pulse_saw + 4096 - pw;
        v->table_offset = (DWORD)0 - (pw << 20);
        break;
    case 0x7: /* pulse + sawtooth + triangle */
        v->table = velox_wave_pulse_saw_tri + 4096 - pw;
        v->table_offset = (DWORD)0 - (pw << 20);
        if (ring && s->is_8580)
            v->ring[1] = 0x7FFF;
        break;
    case 0x8: /* noise */
        v->noise = 1;
        v->table = nullptr;
        v->table_shift = 0;
        break;
    default: /* noise with another waveform locks the shift register at 0 */
        v->noise_reg = 0;
        v->table = velox_wave_silent;
        v->table_shift = 31;
        break;
    }

    /* A cleared gate releases; a gate set anew attacks. New rates take
       effect in the current phase too. */
    const int gate = control & 0x01;
    BYTE phase = v->phase;
    if (v->phase <= VELOX_SUSTAIN) {
        if (!gate)
            phase = VELOX_RELEASE;
        else if (v->gate_flip)
            phase = VELOX_ATTACK;
    } else if (gate) {
        phase = VELOX_ATTACK;
    }
    velox_envelope_set_phase(v, phase);

    v->update = 0;
    v->gate_flip = 0;
}

/* ------------------------------------------------------------------------
 * Oscillators and waveforms (the per-sample path) */

/* The noise register 16 steps on: the oscillator wrapped. */
static inline DWORD velox_noise_advance16(DWORD r)
{
    return (((r >> 7) ^ (r >> 2)) & 0xFFFF) | (r << 16);
}

/* The noise register k steps on (k = the accumulator's top 4 bits). */
static inline DWORD velox_noise_shifted(DWORD r, int k)
{
    return (r << k) | (((r >> (23 - k)) ^ (r >> (18 - k))) & ((1u << k) - 1));
}

/* Hard sync: the noise register catches up with the part of the period
   that passed, and the oscillator starts over. */
static inline void velox_sync(velox_voice_t *v)
{
    v->noise_reg = velox_noise_shifted(v->noise_reg, (int)(v->accumulator >> 28));
    v->accumulator = 0;
}

/* The waveform's value (0..0x7FFF) at the voice's phase. */
static inline DWORD velox_wave_value(const velox_voice_t *v)
{
    if (v->noise) {
        const DWORD r = velox_noise_shifted(v->noise_reg, (int)(v->accumulator >> 28));
        return (DWORD)(velox_noise_bits[0][r & 0xFF] | velox_noise_bits[1][(r >> 8) & 0xFF]
                       | velox_noise_bits[2][(r >> 16) & 0xFF])
               << 7;
    }
    return v->table[(v->accumulator + v->table_offset) >> v->table_shift]
           ^ v->ring[v->sync_source->accumulator >> 31];
}

/* A filtered voice's output: x is the amplified voice (-128..127). A state
   variable filter in the mode `mode` ($18 & $70), f and r its cutoff's and
   resonance's coefficients; the result is cut to a signed byte. */
template <int mode>
static inline int velox_filter(float f, float r, velox_voice_t *v, int x)
{
    float &low = v->filter_low, &band = v->filter_band;
    int out;

    switch (mode) {
    case 0x00:
        out = 0;
        break;
    case 0x20: /* band-pass alone */
        low += band * f;
        band = ((float)x - low) - band * r * f + band;
        out = (int)(band - low * 0.25f);
        break;
    case 0x40: { /* high-pass alone, limited to a byte */
        low += band * f * 0.1f;
        band = ((float)x - low) - band * r * f + band;
        float hp = band - (float)(x / 8);
        out = (int)(hp < -128.0f ? -128.0f : hp > 127.0f ? 127.0f : hp);
        break;
    }
    default: {
        low += band * f;
        const float high = (float)x - low;
        band = (high - band * r) * f + band;
        switch (mode) {
        case 0x10: /* low-pass */
        case 0x30: /* low-pass + band-pass */
            out = (int)low;
            break;
        case 0x50: /* low-pass + high-pass (notch) */
        case 0x70: /* all three */
            out = x - ((int)high >> 1);
            break;
        default: /* 0x60: band-pass + high-pass */
            out = (int)high;
            break;
        }
        break;
    }
    }
    return (SIGNED_CHAR)out;
}

/* A voice's oscillator one sample on; 1 when it wrapped, which moves its
   noise on. */
static inline int velox_oscillate(velox_voice_t *v)
{
    v->accumulator += v->step;
    if (v->accumulator >= v->step)
        return 0;
    v->noise_reg = velox_noise_advance16(v->noise_reg);
    return 1;
}

/* A voice's envelope one sample on and its output, 0..0x3FFF0001. The
   envelope's add wraps in 32 bits and is read back signed, so the attack
   sees its pass over 0x7FFFFFFF as a negative value. */
static inline DWORD velox_voice_output(velox_voice_t *v)
{
    v->envelope = (int32_t)((DWORD)v->envelope + (DWORD)v->envelope_step);
    if (v->envelope < v->envelope_limit)
        velox_envelope_segment_end(v);
    const DWORD e = (DWORD)v->envelope >> 16;
    return e == 0 ? 0 : velox_wave_value(v) * e;
}

/* With the filter on: a voice's output through the amplifier's signed
   byte and, when routed, the filter (its output kept in *filtered), back
   at the output's scale. */
template <int mode>
static inline DWORD velox_voice_amplify(float f, float r, velox_voice_t *v, DWORD o, int *filtered)
{
    int io = velox_amplifier[o >> 22];
    if (v->filtered)
        io = *filtered = velox_filter<mode>(f, r, v, io);
    return (DWORD)(io + 128) << 22;
}

/* ------------------------------------------------------------------------
 * Samples */

/* The samples with the filter in one mode (`mode`, $18 & $70, or -1 with
   the filter off), the settings of the batch in locals. The filter's last
   outputs are stored once, at the end: a byte stored in the loop could be
   any of the fields, which would all be read again after it. */
template <int mode>
static void velox_samples(velox_state_t *s, int16_t *pbuf, int nr, int interleave)
{
    velox_voice_t *v0 = &s->v[0], *v1 = &s->v[1], *v2 = &s->v[2];
    const bool voice3_audible = s->voice3_audible != 0;
    const float f = s->filter_step, r = s->filter_res_step;
    const int volume = s->volume;
    int filtered[3] = {v0->filter_out, v1->filter_out, v2->filter_out};

    for (int i = 0; i < nr; i++) {
        /* Oscillators: a wrap arms the next voice's sync; voice 3 syncs
           voice 1 at once, the armed ones follow. */
        const int sync2 = velox_oscillate(v0) && v1->sync;
        const int sync3 = velox_oscillate(v1) && v2->sync;
        if (velox_oscillate(v2) && v0->sync)
            velox_sync(v0);
        if (sync3)
            velox_sync(v2);
        if (sync2)
            velox_sync(v1);

        DWORD o1 = velox_voice_output(v0), o2 = velox_voice_output(v1),
              o3 = velox_voice_output(v2);
        if (!voice3_audible)
            o3 = 0;
        if (mode >= 0) {
            o1 = velox_voice_amplify<mode>(f, r, v0, o1, &filtered[0]);
            o2 = velox_voice_amplify<mode>(f, r, v1, o2, &filtered[1]);
            o3 = velox_voice_amplify<mode>(f, r, v2, o3, &filtered[2]);
        }

        const int level = (int)((o1 + o2 + o3) >> 20) - 0x600;
        pbuf[i * interleave] = (int16_t)(level * volume);
    }
    for (int k = 0; k < 3; k++)
        s->v[k].filter_out = (SIGNED_CHAR)filtered[k];
}

int velox_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                            int *delta_t)
{
    velox_state_t *s = velox_state(psid);

    if (s->filter_update)
        velox_filter_update(s);
    for (velox_voice_t &v : s->v)
        if (v.update)
            velox_voice_update(&v);

    switch (s->emulate_filter ? s->filter_mode : -1) {
    case 0x00: velox_samples<0x00>(s, pbuf, nr, interleave); break;
    case 0x10: velox_samples<0x10>(s, pbuf, nr, interleave); break;
    case 0x20: velox_samples<0x20>(s, pbuf, nr, interleave); break;
    case 0x30: velox_samples<0x30>(s, pbuf, nr, interleave); break;
    case 0x40: velox_samples<0x40>(s, pbuf, nr, interleave); break;
    case 0x50: velox_samples<0x50>(s, pbuf, nr, interleave); break;
    case 0x60: velox_samples<0x60>(s, pbuf, nr, interleave); break;
    case 0x70: velox_samples<0x70>(s, pbuf, nr, interleave); break;
    default: velox_samples<-1>(s, pbuf, nr, interleave); break;
    }
    return nr;
}

/* ------------------------------------------------------------------------
 * Register access */

/* What a store to a register changes at the next batch. */
static void velox_mark_store(velox_state_t *s, WORD addr, BYTE byte)
{
    if (addr < 21) {
        velox_voice_t *v = &s->v[addr / 7];
        v->update = 1;
        if (addr % 7 == 4 && ((s->regs[addr] ^ byte) & 0x01))
            v->gate_flip = 1;
    } else {
        s->filter_update = 1;
    }
}

void velox_store(sid_engine_state_t *psid, WORD addr, BYTE byte)
{
    velox_state_t *s = velox_state(psid);
    addr &= 0x1F;
    velox_mark_store(s, addr, byte);
    s->regs[addr] = byte;
    s->last_store = byte;
    s->last_store_bits = 8;
    s->last_store_clk = maincpu_clk;
}

BYTE velox_read(sid_engine_state_t *psid, WORD addr)
{
    velox_state_t *s = velox_state(psid);

    switch (addr & 0x1F) {
    case 0x19: /* POT X */
    case 0x1A: /* POT Y */
        return 0xFF;
    case 0x1B: { /* OSC3: voice 3's wave between two samples, envelope aside */
        velox_voice_t v = s->v[2];
        const DWORD advance = ((DWORD)sound_sample_position() * v.step) & 0xFFFF;
        v.accumulator += advance;
        if (v.noise && v.accumulator < advance)
            v.noise_reg = velox_noise_advance16(v.noise_reg);
        return (BYTE)(velox_wave_value(&v) >> 7);
    }
    case 0x1C: /* ENV3 */
        return (BYTE)(s->v[2].envelope >> 23);
    default:
        /* A write-only register answers the byte last stored, whose bits
           fade from the bus one after another, bit 0 first. */
        while (s->last_store_bits > 0
               && s->last_store_clk + velox_decay_delay[s->last_store_bits] < maincpu_clk) {
            s->last_store_clk += velox_decay_delay[s->last_store_bits];
            s->last_store &= (BYTE) ~(1 << (8 - s->last_store_bits));
            s->last_store_bits--;
        }
        return s->last_store;
    }
}

void velox_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk)
{
    velox_state_t *s = velox_state(psid);
    for (WORD addr = 0; addr < 32; addr++) {
        velox_mark_store(s, addr, 0);
        s->regs[addr] = 0;
    }
    s->last_store = 0;
    s->last_store_bits = 8;
    s->last_store_clk = cpu_clk;
}

/* A store older than the amount is past decaying: its clock stops at 0
   rather than wrapping far into the future. */
void velox_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub)
{
    velox_state_t *s = velox_state(psid);
    s->last_store_clk = s->last_store_clk > sub ? s->last_store_clk - sub : 0;
}

/* ------------------------------------------------------------------------
 * State text and snapshot */

/* Formatted with the C library: the text needs floating point. The clock
   is shown as its low 32 bits read signed. */
char *velox_dump_state(sid_engine_state_t *psid)
{
    const velox_state_t *s = velox_state(psid);
    char text[512]; /* 4 lines of at most about 80 characters */
    int len = snprintf(text, sizeof text, "#SID: clk=%ld v=%d s3=%d\n", (long)(int32_t)maincpu_clk,
                       s->volume, s->voice3_audible);
    for (const velox_voice_t &v : s->v) {
        const int pw = (v.regs[2] | v.regs[3] << 8) & 0xFFF;
        if (len < 0 || len >= (int)sizeof text)
            break;
        len += snprintf(text + len, sizeof text - (size_t)len,
                        "#SID: V%d: e=%5.1f%%(%c) w=%6.1fHz(%c) f=%5.1f%% p=%5.1f%%\n", v.number,
                        v.envelope * 100.0 / 2147483647.0, "ADSRI"[v.phase],
                        v.step / (s->clock_factor * 16.0), "0123456789abcdef"[v.regs[4] >> 4],
                        v.accumulator * 100.0 / 4294967295.0, pw / 40.95);
    }
    return lib_strdup(text);
}

void velox_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state) {}

void velox_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state) {}

/* ------------------------------------------------------------------------
 * Open, init, close */

sid_engine_state_t *velox_open(const BYTE *sidstate)
{
    velox_state_t *s = (velox_state_t *)lib_calloc(1, sizeof(velox_state_t));
    memcpy(s->regs, sidstate, sizeof s->regs);
    return reinterpret_cast<sid_engine_state_t *>(s);
}

int velox_init(sid_engine_state_t *psid, int speed, int cycles_per_sec)
{
    velox_state_t *s = velox_state(psid);
    int model;

    if (speed <= 0 || cycles_per_sec <= 0)
        return 0;
    s->clock_factor = ((DWORD)cycles_per_sec << 8) / (DWORD)speed;
    for (int i = 0; i < 16; i++) {
        s->ad_step[i] = s->clock_factor * 4000 / (DWORD)velox_ad_duration[i];
        s->sustain_level[i] = (DWORD)i * 0x8888888;
    }

    s->filter_update = 1;
    if (resources_get_value("SidFilters", &s->emulate_filter) < 0)
        return 0;
    velox_init_filter(s, speed);
    velox_filter_update(s);

    /* The model first: the voices' update reads it (the ring of the
       pulse+sawtooth+triangle wave). */
    if (resources_get_value("SidModel", &model) < 0)
        return 0;
    s->is_8580 = model == 1; /* 2, the 8580 with digital boost, uses the 6581's tables */

    for (int n = 0; n < 3; n++) {
        velox_voice_t *v = &s->v[n];
        v->owner = s;
        v->sync_source = &s->v[(n + 2) % 3];
        v->next = &s->v[(n + 1) % 3];
        v->number = n;
        v->regs = &s->regs[7 * n];
        v->noise_reg = VELOX_NOISE_RESET;
        v->filter_low = v->filter_band = 0.0f;
        v->filter_out = 0;
        v->update = 1;
        velox_voice_update(v);
    }

    velox_build_waves(s->is_8580);
    return 1;
}

void velox_close(sid_engine_state_t *psid)
{
    lib_free(velox_state(psid));
}
