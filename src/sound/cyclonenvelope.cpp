/* cyclonenvelope.cpp - register writes and reset of the cycle-exact
 * engine's envelope generator; its clocking is inline in cyclonenvelope.h. */
#include "sound/cyclonenvelope.h"

/* ------------------------------------------------------------------------ */
/* Registers */

/* Gate 0 -> 1 starts the attack and releases the hold at zero; gate 1 -> 0
   starts the release. */
void cyclon_envelope_t::write_control(BYTE byte)
{
    int gate_next = byte & 0x01;

    if (!gate && gate_next) {
        state = CYCLON_ENVELOPE_ATTACK;
        rate_period = cyclon_envelope_rate_periods[attack];
        hold_zero = false;
    } else if (gate && !gate_next) {
        state = CYCLON_ENVELOPE_RELEASE;
        rate_period = cyclon_envelope_rate_periods[release];
    }
    gate = gate_next;
}

/* A new rate takes effect at once in the state that uses it. */
void cyclon_envelope_t::write_attack_decay(BYTE byte)
{
    attack = (byte >> 4) & 0x0F;
    decay = byte & 0x0F;
    if (state == CYCLON_ENVELOPE_ATTACK)
        rate_period = cyclon_envelope_rate_periods[attack];
    else if (state == CYCLON_ENVELOPE_DECAY_SUSTAIN)
        rate_period = cyclon_envelope_rate_periods[decay];
}

void cyclon_envelope_t::write_sustain_release(BYTE byte)
{
    sustain = (byte >> 4) & 0x0F;
    release = byte & 0x0F;
    if (state == CYCLON_ENVELOPE_RELEASE)
        rate_period = cyclon_envelope_rate_periods[release];
}

/* ------------------------------------------------------------------------ */
/* Set-up */

cyclon_envelope_t::cyclon_envelope_t()
{
    reset();
}

/* Power-on: released, at zero and held there; the rate counter runs with
   the shortest period. */
void cyclon_envelope_t::reset()
{
    envelope_counter = 0;
    attack = 0;
    decay = 0;
    sustain = 0;
    release = 0;
    gate = 0;
    rate_counter = 0;
    exponential_counter = 0;
    exponential_counter_period = 1;
    state = CYCLON_ENVELOPE_RELEASE;
    rate_period = cyclon_envelope_rate_periods[0];
    hold_zero = true;
}
