/* Temporary stand-in until the Cyclon chip module exists.
 *
 * cyclon.h - the cycle-exact SID engine's adapter, which fills the Cyclon
 * column of the SID glue's engine record: it is driven by clocks and
 * answers the samples that fell into them. See cyclon.cpp. */
#ifndef ZEMU_SOUND_CYCLON_H
#define ZEMU_SOUND_CYCLON_H

#include "framework/types.h"
#include "sound/sid.h"

sid_engine_state_t *cyclon_open(const BYTE *sidstate);
int cyclon_init(sid_engine_state_t *psid, int speed, int cycles_per_sec);
void cyclon_close(sid_engine_state_t *psid);
BYTE cyclon_read(sid_engine_state_t *psid, WORD addr);
void cyclon_store(sid_engine_state_t *psid, WORD addr, BYTE byte);
void cyclon_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk);
int cyclon_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                             int *delta_t);
void cyclon_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub);
char *cyclon_dump_state(sid_engine_state_t *psid);
void cyclon_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);
void cyclon_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);

#endif
