/* cyclonfilter.h - the SID's multimode filter in the cycle-exact engine: a
 * two-integrator state-variable filter in fixed point, with the voice
 * routing, voice 3 off, the mode bits, the master volume and the model's
 * mixer offset. The cutoff frequency comes from a 2048-entry table per
 * model, built at construction by spline interpolation through points
 * measured on the chips. The chip clocks it one cycle at a time or n
 * cycles at once in steps of at most 8; both are inline here. (Operation
 * names follow the record, as in cyclonwave.h.)
 *
 * Units: w0 = 2 pi x cutoff in Hz x 1.048576, i.e. radians per cycle of a
 * 1 MHz clock in 2^20 fractions; the one-cycle step shifts by 20, the
 * 8-cycle step by 6 and 14 (w0 x cycles >> 6 keeps 14 fraction bits). The
 * products are 64-bit: w0 x Vhp and w0 x Vbp pass 2^31 for loud, resonant
 * input. */
#ifndef ZEMU_SOUND_CYCLONFILTER_H
#define ZEMU_SOUND_CYCLONFILTER_H

#include "framework/types.h"
#include "sound/cyclonwave.h"

#define CYCLON_FILTER_CUTOFFS 2048            /* 11-bit cutoff register */
#define CYCLON_FILTER_W0_MAX_CYCLE 105414     /* w0 of 16 kHz: the one-cycle step stays stable */
#define CYCLON_FILTER_W0_MAX_STEP 26353       /* w0 of 4 kHz: the 8-cycle step stays stable */

/* Where an input goes (cyclon_filter_t::route). */
#define CYCLON_FILTER_OFF 0   /* nowhere: voice 3 off */
#define CYCLON_FILTER_PAST 1  /* around the filter */
#define CYCLON_FILTER_INTO 2  /* through the filter */

/* One spline point: cutoff register value and frequency in Hz. */
typedef struct cyclon_filter_point_s {
    int x;
    int y;
} cyclon_filter_point_t;

struct cyclon_filter_t {
    bool enabled;        /* "SidFilters" */
    int fc;              /* 11 bits: registers $15 bits 2..0 and $16 */
    int res;             /* 4 bits: register $17 bits 7..4 */
    int filt;            /* 4 bits: register $17 bits 3..0, voice 1, 2, 3, external input */
    int voice3off;       /* register $18 bit 7 */
    int hp_bp_lp;        /* register $18 bits 6..4: bit 0 low-pass, 1 band-pass, 2 high-pass */
    int vol;             /* register $18 bits 3..0 */
    int mixer_dc;        /* 6581 -454, 8580 0 */
    int vhp, vbp, vlp;   /* state: high-pass, band-pass, low-pass */
    int vnf;             /* the inputs that bypass the filter */
    int w0;              /* 2 pi x cutoff in Hz x 1.048576 */
    int w0_ceil_1;       /* w0 limited for the one-cycle step */
    int w0_ceil_dt;      /* w0 limited for the 8-cycle steps */
    int q_1024_div;      /* 1024 / Q */
    int f0_6581[CYCLON_FILTER_CUTOFFS]; /* cutoff in Hz by register value */
    int f0_8580[CYCLON_FILTER_CUTOFFS];
    const int *f0;       /* the model's table */
    const cyclon_filter_point_t *f0_points; /* the model's spline points */
    int f0_count;

    cyclon_filter_t();

    void enable(bool on);
    void set_model(cyclon_model_t model);
    void reset();
    void write_fc_lo(BYTE byte);
    void write_fc_hi(BYTE byte);
    void write_res_filt(BYTE byte);
    void write_mode_vol(BYTE byte);
    void update_frequency();
    void update_resonance();
    void spline_points(const cyclon_filter_point_t **points, int *count) const;
    int *frequency_table();

    inline void clock(int voice1, int voice2, int voice3, int ext_in);
    inline void clock(int delta, int voice1, int voice2, int voice3, int ext_in);
    inline int output() const;

    /* For runs of single cycles whose inputs the chip mixes itself: where
       input 0..3 (voices 1..3, the external input) goes, and an input's
       level on the filter's scale. */
    inline int route(int input) const;
    static int input_level(int level) { return level >> 7; }

private:
    inline int mix(int voice1, int voice2, int voice3, int ext_in);
    inline void integrate(int w, int shift, int vi);
};

/* ------------------------------------------------------------------------ */
/* Clocking */

/* Routes the inputs (voice outputs and the external input, scaled down by
   128): the sum of the filtered ones is returned, the others go to vnf.
   Voice 3 off silences voice 3 only while it is not routed to the filter.
   With the filter disabled everything bypasses it and its state is 0. */
inline int cyclon_filter_t::mix(int voice1, int voice2, int voice3, int ext_in)
{
    voice1 = input_level(voice1);
    voice2 = input_level(voice2);
    voice3 = input_level(voice3);
    ext_in = input_level(ext_in);
    if (voice3off && !(filt & 0x04))
        voice3 = 0;

    if (!enabled) {
        vnf = voice1 + voice2 + voice3 + ext_in;
        vhp = vbp = vlp = 0;
        return 0;
    }
    int vi = ((filt & 0x01) ? voice1 : 0) + ((filt & 0x02) ? voice2 : 0) +
             ((filt & 0x04) ? voice3 : 0) + ((filt & 0x08) ? ext_in : 0);
    vnf = voice1 + voice2 + voice3 + ext_in - vi;
    return vi;
}

/* One integration step with coefficient w in 2^shift fractions: both
   integrators take the values from before the step. */
inline void cyclon_filter_t::integrate(int w, int shift, int vi)
{
    int dvbp = (int)(((int64_t)w * vhp) >> shift);
    int dvlp = (int)(((int64_t)w * vbp) >> shift);
    vbp -= dvbp;
    vlp -= dvlp;
    vhp = (int)(((int64_t)vbp * q_1024_div) >> 10) - vlp - vi;
}

inline void cyclon_filter_t::clock(int voice1, int voice2, int voice3, int ext_in)
{
    int vi = mix(voice1, voice2, voice3, ext_in);
    if (enabled)
        integrate(w0_ceil_1, 20, vi);
}

/* delta cycles with the inputs held: steps of 8 cycles, the last shorter. */
inline void cyclon_filter_t::clock(int delta, int voice1, int voice2, int voice3, int ext_in)
{
    int vi = mix(voice1, voice2, voice3, ext_in);
    if (!enabled)
        return;

    int step = 8;
    while (delta > 0) {
        if (delta < step)
            step = delta;
        integrate((w0_ceil_dt * step) >> 6, 14, vi);
        delta -= step;
    }
}

/* The mixer: the selected filter outputs, the bypassed inputs and the
   model's offset, times the volume. */
inline int cyclon_filter_t::output() const
{
    if (!enabled)
        return (vnf + mixer_dc) * vol;

    int vf = ((hp_bp_lp & 0x01) ? vlp : 0) + ((hp_bp_lp & 0x02) ? vbp : 0) +
             ((hp_bp_lp & 0x04) ? vhp : 0);
    return (vnf + vf + mixer_dc) * vol;
}

/* As mix() routes. */
inline int cyclon_filter_t::route(int input) const
{
    if (input == 2 && voice3off && !(filt & 0x04))
        return CYCLON_FILTER_OFF;
    return enabled && ((filt >> input) & 1) ? CYCLON_FILTER_INTO : CYCLON_FILTER_PAST;
}

/* A run of single cycles with the filter's state in locals: clock<on>(vi,
   vnf), `on` as the filter is enabled, is one cycle of clock() and then
   output(), vi and vnf the voices mixed as route() says (the external
   input left out: the run adds the one it was made with by its route).
   finish() stores the state back, once a cycle has run. */
struct cyclon_filter_run_t {
    cyclon_filter_t &filter;
    const bool enabled;
    const int64_t w, q;
    const int lp_mask, bp_mask, hp_mask; /* the mode bits as masks */
    int ext_into, ext_past;              /* the external input by its route */
    const int mixer_dc, vol;
    int hp, bp, lp, nf;

    cyclon_filter_run_t(cyclon_filter_t &f, int ext_in)
        : filter(f), enabled(f.enabled), w(f.w0_ceil_1), q(f.q_1024_div),
          lp_mask((f.hp_bp_lp & 0x01) ? -1 : 0), bp_mask((f.hp_bp_lp & 0x02) ? -1 : 0),
          hp_mask((f.hp_bp_lp & 0x04) ? -1 : 0), ext_into(0), ext_past(0),
          mixer_dc(f.mixer_dc), vol(f.vol), hp(f.vhp), bp(f.vbp), lp(f.vlp), nf(f.vnf)
    {
        int ext = cyclon_filter_t::input_level(ext_in);
        (f.route(3) == CYCLON_FILTER_INTO ? ext_into : ext_past) = ext;
    }

    template <bool on> inline int clock(int vi, int vnf)
    {
        nf = vnf + ext_past;
        if (!on)
            return (nf + mixer_dc) * vol;
        vi += ext_into;
        int dvbp = (int)((w * hp) >> 20);
        int dvlp = (int)((w * bp) >> 20);
        bp -= dvbp;
        lp -= dvlp;
        hp = (int)(((int64_t)bp * q) >> 10) - (lp + vi);
        return (nf + ((lp & lp_mask) + (bp & bp_mask) + (hp & hp_mask)) + mixer_dc) * vol;
    }

    void finish() const
    {
        filter.vhp = enabled ? hp : 0;
        filter.vbp = enabled ? bp : 0;
        filter.vlp = enabled ? lp : 0;
        filter.vnf = nf;
    }
};

#endif
