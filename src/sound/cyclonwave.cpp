/* cyclonwave.cpp - register writes, model choice and reset of the
 * cycle-exact engine's waveform generator; its clocking and output are
 * inline in cyclonwave.h. */
#include "sound/cyclonwave.h"

#include "sound/sidwave.h"

/* ------------------------------------------------------------------------ */
/* Registers */

void cyclon_wave_t::write_freq_lo(BYTE byte)
{
    freq = (freq & 0xFF00) | byte;
}

void cyclon_wave_t::write_freq_hi(BYTE byte)
{
    freq = ((DWORD)byte << 8) | (freq & 0x00FF);
}

void cyclon_wave_t::write_pw_lo(BYTE byte)
{
    pw = (pw & 0xF00) | byte;
}

void cyclon_wave_t::write_pw_hi(BYTE byte)
{
    pw = (((DWORD)byte << 8) & 0xF00) | (pw & 0x0FF);
}

/* The test bit resets the accumulator and the noise register and holds
   them; releasing it reloads the noise register. An accumulator held at 0
   has no rising bit 23, so a rise seen in the cycle before cannot go on
   syncing the destination while the bit stays set. */
void cyclon_wave_t::write_control(BYTE byte)
{
    DWORD test_next = byte & 0x08;

    waveform = (byte >> 4) & 0x0F;
    ring_mod = byte & 0x04;
    sync = byte & 0x02;
    if (test_next) {
        accumulator = 0;
        shift_register = 0;
        msb_rising = false;
    } else if (test) {
        shift_register = CYCLON_WAVE_NOISE_RESET;
    }
    test = test_next;
}

/* ------------------------------------------------------------------------ */
/* Set-up */

cyclon_wave_t::cyclon_wave_t()
    : sync_source(this), sync_dest(this), msb_rising(false), accumulator(0),
      shift_register(CYCLON_WAVE_NOISE_RESET), freq(0), pw(0), waveform(0), test(0),
      ring_mod(0), sync(0), wave_st(nullptr), wave_pt(nullptr), wave_ps(nullptr),
      wave_pst(nullptr)
{
    set_model(CYCLON_MODEL_6581);
    reset();
}

void cyclon_wave_t::set_sync_source(cyclon_wave_t *source)
{
    sync_source = source;
    source->sync_dest = this;
}

void cyclon_wave_t::set_model(cyclon_model_t model)
{
    if (model == CYCLON_MODEL_8580) {
        wave_st = sidwave_cyclon_8580_st;
        wave_pt = sidwave_cyclon_8580_pt;
        wave_ps = sidwave_cyclon_8580_ps;
        wave_pst = sidwave_cyclon_8580_pst;
    } else {
        wave_st = sidwave_cyclon_6581_st;
        wave_pt = sidwave_cyclon_6581_pt;
        wave_ps = sidwave_cyclon_6581_ps;
        wave_pst = sidwave_cyclon_6581_pst;
    }
}

/* The waveform field is left as it is. */
void cyclon_wave_t::reset()
{
    accumulator = 0;
    shift_register = CYCLON_WAVE_NOISE_RESET;
    freq = 0;
    pw = 0;
    test = 0;
    ring_mod = 0;
    sync = 0;
    msb_rising = false;
}
