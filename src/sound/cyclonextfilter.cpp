/* cyclonextfilter.cpp - set-up of the cycle-exact engine's external
 * filter; its clocking is inline in cyclonextfilter.h. */
#include "sound/cyclonextfilter.h"

/* Corner frequencies of the output stage: w0 = 2 pi x f x 1.048576 for
   f = 15915.6 Hz (low-pass) and 15.9156 Hz (high-pass). */
#define CYCLON_EXTFILTER_W0_LP 104858
#define CYCLON_EXTFILTER_W0_HP 105

cyclon_extfilter_t::cyclon_extfilter_t()
{
    reset();
    enable(true);
    set_model(CYCLON_MODEL_6581);
    w0lp = CYCLON_EXTFILTER_W0_LP;
    w0hp = CYCLON_EXTFILTER_W0_HP;
}

void cyclon_extfilter_t::enable(bool on)
{
    enabled = on;
}

/* The 6581's output sits on a DC level: 280065 is the filter's output for
   three voices at full envelope whose waveforms stand at their middle
   (0x800), with the 6581's mixer offset, at volume 15. The 8580's output
   has none. */
void cyclon_extfilter_t::set_model(cyclon_model_t model)
{
    mixer_dc = model == CYCLON_MODEL_8580 ? 0 : 280065;
}

void cyclon_extfilter_t::reset()
{
    vlp = 0;
    vhp = 0;
    vo = 0;
}
