/* cyclon.h - the cycle-exact SID engine's adapter, which fills the Cyclon
 * column of the SID glue's engine record: it is driven by clocks and
 * answers the samples that fell into them. See cyclon.cpp. */
#ifndef ZEMU_SOUND_CYCLON_H
#define ZEMU_SOUND_CYCLON_H

#include "framework/types.h"
#include "sound/sid.h"

/* A new chip on the 32 register bytes (registers 0..24 are written);
   NULL when there is no memory for it. */
sid_engine_state_t *cyclon_open(const BYTE *sidstate);
/* The model, filters and sampling method from the settings, for the
   sample rate (the sound core's, already scaled by the speed) and the
   machine clock. 1, or 0 when a setting cannot be read or the sampling
   method cannot run at that rate. */
int cyclon_init(sid_engine_state_t *psid, int speed, int cycles_per_sec);
void cyclon_close(sid_engine_state_t *psid);
BYTE cyclon_read(sid_engine_state_t *psid, WORD addr);
void cyclon_store(sid_engine_state_t *psid, WORD addr, BYTE byte);
/* Resets the chip; the sampling set-up stays. */
void cyclon_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk);
/* At most nr samples from the *delta_t cycles; see cyclon_chip_t. */
int cyclon_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                             int *delta_t);
/* Nothing: the chip keeps no absolute clock. */
void cyclon_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub);
/* An empty text. */
char *cyclon_dump_state(sid_engine_state_t *psid);
void cyclon_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);
void cyclon_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);

#endif
