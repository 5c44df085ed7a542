/* cyclonvoice.cpp - set-up and control writes of one voice of the
 * cycle-exact engine; its output is inline in cyclonvoice.h. */
#include "sound/cyclonvoice.h"

cyclon_voice_t::cyclon_voice_t()
{
    set_model(CYCLON_MODEL_6581);
}

/* On the 6581 the waveform DAC's zero level lies at 0x380 and a silent
   voice still carries a DC level into the mixer; the 8580 has neither. */
void cyclon_voice_t::set_model(cyclon_model_t model)
{
    wave.set_model(model);
    if (model == CYCLON_MODEL_8580) {
        wave_zero = 0x800;
        voice_dc = 0;
    } else {
        wave_zero = 0x380;
        voice_dc = 0x800 * 0xFF;
    }
}

void cyclon_voice_t::set_sync_source(cyclon_voice_t *source)
{
    wave.set_sync_source(&source->wave);
}

/* The control register: waveform bits to the generator, the gate to the
   envelope. */
void cyclon_voice_t::write_control(BYTE byte)
{
    wave.write_control(byte);
    envelope.write_control(byte);
}

void cyclon_voice_t::reset()
{
    wave.reset();
    envelope.reset();
}
