/* Temporary stand-in until the Velox SID engine module exists.
 *
 * velox.h - the fast SID engine's operations, which fill the Velox column
 * of the SID glue's engine record: it makes one output value per sample
 * and is driven by a number of samples. See velox.cpp. */
#ifndef ZEMU_SOUND_VELOX_H
#define ZEMU_SOUND_VELOX_H

#include "framework/types.h"
#include "sound/sid.h"

sid_engine_state_t *velox_open(const BYTE *sidstate);
int velox_init(sid_engine_state_t *psid, int speed, int cycles_per_sec);
void velox_close(sid_engine_state_t *psid);
BYTE velox_read(sid_engine_state_t *psid, WORD addr);
void velox_store(sid_engine_state_t *psid, WORD addr, BYTE byte);
void velox_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk);
int velox_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                            int *delta_t);
void velox_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub);
char *velox_dump_state(sid_engine_state_t *psid);
void velox_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);
void velox_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);

#endif
