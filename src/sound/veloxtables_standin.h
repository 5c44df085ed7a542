/* Temporary stand-in until the combined-waveform table generator exists.
 *
 * veloxtables_standin.h - the five combined-waveform tables the Velox
 * engine reads, with their sizes. Entry i belongs to the oscillator's top
 * 12 bits i (the 6581 pulse+triangle table to i / 8) and holds the 8-bit
 * output of the selected waveforms together. Here that output is simply
 * the AND of the waveforms' own top 8 bits, where the pulse's are all
 * ones, which gives tables of the right sizes and ranges but not the
 * chips' real shapes. */
#ifndef ZEMU_SOUND_VELOXTABLES_STANDIN_H
#define ZEMU_SOUND_VELOXTABLES_STANDIN_H

#include <array>

#include "framework/types.h"

namespace veloxtables_standin {

/* The waveforms' top 8 bits at the oscillator's top 12 bits i. */
constexpr BYTE sawtooth(int i)
{
    return (BYTE)(i >> 4);
}
constexpr BYTE triangle(int i)
{
    return (BYTE)(((i & 0x800) ? ~i : i) >> 3);
}

enum { TRI_SAW, PULSE_TRI, PULSE_SAW, PULSE_SAW_TRI };

template <int N>
constexpr std::array<BYTE, N> build(int kind, int step)
{
    std::array<BYTE, N> t{};
    for (int n = 0; n < N; n++) {
        int i = n * step;
        switch (kind) {
        case TRI_SAW:
        case PULSE_SAW_TRI:
            t[n] = (BYTE)(triangle(i) & sawtooth(i));
            break;
        case PULSE_TRI:
            t[n] = triangle(i);
            break;
        default:
            t[n] = sawtooth(i);
            break;
        }
    }
    return t;
}

} // namespace veloxtables_standin

/* Triangle+sawtooth, both models. */
inline constexpr std::array<BYTE, 4096> veloxtables_tri_saw =
    veloxtables_standin::build<4096>(veloxtables_standin::TRI_SAW, 1);
/* The 6581's pulse+triangle, read at i / 8. */
inline constexpr std::array<BYTE, 512> veloxtables_6581_pulse_tri =
    veloxtables_standin::build<512>(veloxtables_standin::PULSE_TRI, 8);
/* The 8580's pulse+triangle, pulse+sawtooth and pulse+sawtooth+triangle. */
inline constexpr std::array<BYTE, 4096> veloxtables_8580_pulse_tri =
    veloxtables_standin::build<4096>(veloxtables_standin::PULSE_TRI, 1);
inline constexpr std::array<BYTE, 4096> veloxtables_8580_pulse_saw =
    veloxtables_standin::build<4096>(veloxtables_standin::PULSE_SAW, 1);
inline constexpr std::array<BYTE, 4096> veloxtables_8580_pulse_saw_tri =
    veloxtables_standin::build<4096>(veloxtables_standin::PULSE_SAW_TRI, 1);

#endif
