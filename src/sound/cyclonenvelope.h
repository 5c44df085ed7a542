/* cyclonenvelope.h - the ADSR envelope generator of one voice of the
 * cycle-exact SID engine: an 8-bit envelope counter stepped by a 15-bit
 * rate counter, an exponential divider that slows decay and release at
 * fixed levels, and the gate-driven states. The chip clocks it one cycle
 * at a time or n cycles at once; both are inline here and give the same
 * counters. (Operation names follow the record, as in cyclonwave.h.) */
#ifndef ZEMU_SOUND_CYCLONENVELOPE_H
#define ZEMU_SOUND_CYCLONENVELOPE_H

#include "framework/types.h"

/* States. */
#define CYCLON_ENVELOPE_ATTACK 0
#define CYCLON_ENVELOPE_DECAY_SUSTAIN 1
#define CYCLON_ENVELOPE_RELEASE 2

/* Cycles per envelope step, by the 4-bit attack, decay or release value. */
inline constexpr int cyclon_envelope_rate_periods[16] = {
    9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251
};

struct cyclon_envelope_t {
    int rate_counter;               /* 15 bits */
    int rate_period;                /* cycles per step: cyclon_envelope_rate_periods[] */
    int exponential_counter;        /* rate steps since the last envelope step */
    int exponential_counter_period; /* rate steps per envelope step, by level */
    int envelope_counter;           /* 8 bits: ENV3 */
    bool hold_zero;                 /* at 0 until the next attack */
    int attack, decay, sustain, release; /* 4 bits each: registers 5 and 6 */
    int gate;                       /* control bit 0 */
    int state;                      /* CYCLON_ENVELOPE_* */

    cyclon_envelope_t();

    void reset();
    void write_control(BYTE byte);
    void write_attack_decay(BYTE byte);
    void write_sustain_release(BYTE byte);
    BYTE read_env() const { return (BYTE)envelope_counter; }

    inline void clock();
    /* Inlined everywhere: the chip's n cycles at once take it for every
       voice and every sample. */
    __attribute__((always_inline)) inline void clock(int delta);
    /* Clocks the cycles from now (at most n) that share one envelope
       level and returns how many, the level in *level: the counter can
       change only in the cycle that ends a rate period. */
    inline int clock_steady(int n, int *level);

private:
    inline int rate_step() const;
    inline void step();
    inline void set_exponential_period();
};

/* ------------------------------------------------------------------------ */
/* Clocking */

/* Decay and release slow down at these levels: the exponential period is
   the number of rate periods per envelope step from the level down. At 0
   the counter holds until the next attack. */
inline void cyclon_envelope_t::set_exponential_period()
{
    switch (envelope_counter) {
    case 0xFF:
        exponential_counter_period = 1;
        break;
    case 0x5D:
        exponential_counter_period = 2;
        break;
    case 0x36:
        exponential_counter_period = 4;
        break;
    case 0x1A:
        exponential_counter_period = 8;
        break;
    case 0x0E:
        exponential_counter_period = 16;
        break;
    case 0x06:
        exponential_counter_period = 30;
        break;
    case 0x00:
        exponential_counter_period = 1;
        hold_zero = true;
        break;
    default:
        break;
    }
}

/* What one rate period's end does. The attack ignores the exponential
   divider; a sustain level raised above the counter is never climbed back
   to. */
inline void cyclon_envelope_t::step()
{
    if (state != CYCLON_ENVELOPE_ATTACK && ++exponential_counter != exponential_counter_period)
        return;
    exponential_counter = 0;
    if (hold_zero)
        return;

    switch (state) {
    case CYCLON_ENVELOPE_ATTACK:
        envelope_counter = (envelope_counter + 1) & 0xFF;
        if (envelope_counter == 0xFF) {
            state = CYCLON_ENVELOPE_DECAY_SUSTAIN;
            rate_period = cyclon_envelope_rate_periods[decay];
        }
        break;
    case CYCLON_ENVELOPE_DECAY_SUSTAIN:
        if (envelope_counter != sustain * 0x11)
            envelope_counter--;
        break;
    case CYCLON_ENVELOPE_RELEASE:
        envelope_counter = (envelope_counter - 1) & 0xFF;
        break;
    }
    set_exponential_period();
}

/* One cycle. The 15-bit rate counter skips 0 when it wraps, so a period
   written below the count runs it up to $7FFF, on to 1 and then to the
   period. It counts on while the envelope holds at zero. */
inline void cyclon_envelope_t::clock()
{
    if (++rate_counter & 0x8000)
        rate_counter = (rate_counter + 1) & 0x7FFF;
    if (rate_counter != rate_period)
        return;
    rate_counter = 0;
    step();
}

/* Cycles until the next end of a rate period, that cycle included. A rate
   counter at or above the period (the period rewritten to or below the
   count) first runs the whole 15-bit circle: $7FFF more cycles. */
inline int cyclon_envelope_t::rate_step() const
{
    int cycles = rate_period - rate_counter;
    return cycles <= 0 ? cycles + 0x7FFF : cycles;
}

/* delta cycles at once, with the counters of delta single cycles. */
inline void cyclon_envelope_t::clock(int delta)
{
    int to_step = rate_step();

    while (delta > 0) {
        if (delta < to_step) {
            rate_counter += delta;
            if (rate_counter & 0x8000)
                rate_counter = (rate_counter + 1) & 0x7FFF;
            return;
        }
        rate_counter = 0;
        delta -= to_step;
        step();
        to_step = rate_period;
    }
}

/* The level after a step holds until the next rate period ends. At zero
   with the counter held, and in decay/sustain at the sustain level, the
   steps leave the level as it is. A period that ends in the first cycle
   steps there, and the new level holds for the next period. */
inline int cyclon_envelope_t::clock_steady(int n, int *level)
{
    int cycles = n, first = 0;
    if (!hold_zero &&
        !(state == CYCLON_ENVELOPE_DECAY_SUSTAIN && envelope_counter == sustain * 0x11)) {
        int to_step = rate_step();
        if (to_step == 1) {
            clock();
            first = 1;
            to_step = rate_step() + 1;
        }
        if (to_step - 1 < n)
            cycles = to_step - 1;
    }
    *level = envelope_counter;
    clock(cycles - first);
    return cycles;
}

#endif
