/* cyclonextfilter.h - the output stage behind the SID in the cycle-exact
 * engine: a low-pass integrator (about 16 kHz) that takes off the highest
 * frequencies and a high-pass one (about 16 Hz) that takes off the DC level
 * of the chip's output. The chip clocks it one cycle at a time or n cycles
 * at once in steps of at most 8; both are inline here. (Operation names
 * follow the record, as in cyclonwave.h.) The low-pass product is 64-bit:
 * over 8 cycles it passes 2^31 at full volume. */
#ifndef ZEMU_SOUND_CYCLONEXTFILTER_H
#define ZEMU_SOUND_CYCLONEXTFILTER_H

#include "framework/types.h"
#include "sound/cyclonwave.h"

struct cyclon_extfilter_t {
    bool enabled;
    int mixer_dc; /* the chip's DC level at the output: 6581 280065, 8580 0 */
    int vlp;      /* low-pass state */
    int vhp;      /* high-pass state */
    int vo;       /* output */
    int w0lp;     /* low-pass w0, 2^20 fractions per cycle */
    int w0hp;     /* high-pass w0 */

    cyclon_extfilter_t();

    void enable(bool on);
    void set_model(cyclon_model_t model);
    void reset();

    inline void clock(int vi);
    inline void clock(int delta, int vi);
    int output() const { return vo; }
};

/* ------------------------------------------------------------------------ */
/* Clocking */

/* One cycle with the filter's output vi. The output is taken from the
   states before the cycle. Disabled, only the DC level is taken off. */
inline void cyclon_extfilter_t::clock(int vi)
{
    if (!enabled) {
        vlp = vhp = 0;
        vo = vi - mixer_dc;
        return;
    }
    vo = vlp - vhp;
    int dvlp = (int)(((int64_t)(w0lp >> 8) * (vi - vlp)) >> 12);
    int dvhp = (int)(((int64_t)w0hp * vo) >> 20);
    vlp += dvlp;
    vhp += dvhp;
}

/* delta cycles with the input held: steps of 8 cycles, the last shorter. */
inline void cyclon_extfilter_t::clock(int delta, int vi)
{
    if (!enabled) {
        vlp = vhp = 0;
        vo = vi - mixer_dc;
        return;
    }
    int step = 8;
    while (delta > 0) {
        if (delta < step)
            step = delta;
        vo = vlp - vhp;
        int dvlp = (int)(((int64_t)((step * w0lp) >> 8) * (vi - vlp)) >> 12);
        int dvhp = (int)(((int64_t)step * w0hp * vo) >> 20);
        vlp += dvlp;
        vhp += dvhp;
        delta -= step;
    }
}

/* A run of single cycles with the state in locals: clock<on>(vi), `on` as
   the filter is enabled, is one cycle of clock() and returns output().
   finish() stores the state back, once a cycle has run. */
struct cyclon_extfilter_run_t {
    cyclon_extfilter_t &extfilt;
    const bool enabled;
    const int64_t wlp, whp;
    const int mixer_dc;
    int lp, hp, vo;

    explicit cyclon_extfilter_run_t(cyclon_extfilter_t &f)
        : extfilt(f), enabled(f.enabled), wlp(f.w0lp >> 8), whp(f.w0hp), mixer_dc(f.mixer_dc),
          lp(f.vlp), hp(f.vhp), vo(f.vo)
    {
    }

    template <bool on> inline int clock(int vi)
    {
        if (!on) {
            vo = vi - mixer_dc;
            return vo;
        }
        vo = lp - hp;
        int dvlp = (int)((wlp * (vi - lp)) >> 12);
        int dvhp = (int)((whp * vo) >> 20);
        lp += dvlp;
        hp += dvhp;
        return vo;
    }

    void finish() const
    {
        extfilt.vlp = enabled ? lp : 0;
        extfilt.vhp = enabled ? hp : 0;
        extfilt.vo = vo;
    }
};

#endif
