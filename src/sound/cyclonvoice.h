/* cyclonvoice.h - one voice of the cycle-exact SID engine: a waveform
 * generator and an envelope generator, and the signed level the voice
 * hands to the filter. (Operation names follow the record, as in
 * cyclonwave.h.) */
#ifndef ZEMU_SOUND_CYCLONVOICE_H
#define ZEMU_SOUND_CYCLONVOICE_H

#include "framework/types.h"
#include "sound/cyclonenvelope.h"
#include "sound/cyclonwave.h"

struct cyclon_voice_t {
    cyclon_wave_t wave;
    cyclon_envelope_t envelope;
    int wave_zero; /* waveform output of the DAC's zero level: 6581 0x380, 8580 0x800 */
    int voice_dc;  /* level of a silent voice: 6581 0x800 x 0xFF, 8580 0 */

    cyclon_voice_t();

    void set_model(cyclon_model_t model);
    void set_sync_source(cyclon_voice_t *source);
    void write_control(BYTE byte);
    void reset();

    inline int output() const;
    /* The level of a waveform output at an envelope level. */
    static inline int level(DWORD wave_out, int wave_zero, int envelope_level, int voice_dc)
    {
        return ((int)wave_out - wave_zero) * envelope_level + voice_dc;
    }
};

/* The waveform about its zero level, scaled by the envelope, on the
   model's DC level (the filter divides it by 128). */
inline int cyclon_voice_t::output() const
{
    return level(wave.output(), wave_zero, envelope.envelope_counter, voice_dc);
}

#endif
