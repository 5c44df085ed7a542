/* sidwave.h - the SID's combined waveforms, the output of two or three
 * waveforms selected at once, for both SID engines.
 *
 * Each table gives the upper 8 of the 12 output bits (bits 11..4) by the
 * accumulator's top 12 bits, with the pulse taken as high: the engines AND
 * the pulse in themselves. Their bytes live in one file that the build
 * generates from a model of the chip (tools/sidwavegen.cpp, which says how
 * the model works); a file of measured tables with the same arrays can take
 * its place. Nothing else holds table bytes. */
#ifndef ZEMU_SOUND_SIDWAVE_H
#define ZEMU_SOUND_SIDWAVE_H

#include "framework/types.h"

#define SIDWAVE_SIZE 4096                 /* one entry per accumulator step >> 12 */
#define SIDWAVE_VELOX_6581_PT_SIZE 512    /* one entry per 8 steps (read at i / 8) */

/* Velox: triangle+sawtooth (both models), the 6581's pulse+triangle and the
   8580's pulse+triangle, pulse+sawtooth and pulse+sawtooth+triangle. */
extern const BYTE sidwave_velox_st[SIDWAVE_SIZE];
extern const BYTE sidwave_velox_6581_pt[SIDWAVE_VELOX_6581_PT_SIZE];
extern const BYTE sidwave_velox_8580_pt[SIDWAVE_SIZE];
extern const BYTE sidwave_velox_8580_ps[SIDWAVE_SIZE];
extern const BYTE sidwave_velox_8580_pst[SIDWAVE_SIZE];

/* Cyclon: the four combinations of each model. Pulse+triangle is read by
   the 11-bit triangle output (12-bit triangle >> 1), so its first half is
   the one in use; the second half mirrors it. */
extern const BYTE sidwave_cyclon_6581_st[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_6581_pt[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_6581_ps[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_6581_pst[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_8580_st[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_8580_pt[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_8580_ps[SIDWAVE_SIZE];
extern const BYTE sidwave_cyclon_8580_pst[SIDWAVE_SIZE];

#endif
