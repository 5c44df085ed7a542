/* velox.h - the fast SID engine's operations, which fill the Velox column
 * of the SID glue's engine record: one output value per sample, driven by
 * a number of samples. See velox.cpp. */
#ifndef ZEMU_SOUND_VELOX_H
#define ZEMU_SOUND_VELOX_H

#include "framework/types.h"
#include "sound/sid.h"

/* A zero-filled state holding a copy of the chip's 32 registers; the
   engine runs only after velox_init. */
sid_engine_state_t *velox_open(const BYTE *sidstate);
/* Sets up for a sample rate and the machine clock and rebuilds the shared
   tables: 1 ok, 0 when a setting cannot be read. */
int velox_init(sid_engine_state_t *psid, int speed, int cycles_per_sec);
void velox_close(sid_engine_state_t *psid);
BYTE velox_read(sid_engine_state_t *psid, WORD addr);
void velox_store(sid_engine_state_t *psid, WORD addr, BYTE byte);
void velox_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk);
/* Exactly nr samples at pbuf[0], pbuf[interleave], ...; *delta_t is left
   alone. */
int velox_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                            int *delta_t);
void velox_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub);
/* The chip's state as text, a block for lib_free. */
char *velox_dump_state(sid_engine_state_t *psid);
/* Velox keeps no engine-independent state: both do nothing. */
void velox_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);
void velox_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);

#endif
