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
    voice1 >>= 7;
    voice2 >>= 7;
    voice3 >>= 7;
    ext_in >>= 7;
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

#endif
