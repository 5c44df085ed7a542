/* Temporary stand-in until the Velox SID engine module exists.
 *
 * velox.cpp - a silent engine driven by samples: it makes the samples it
 * is asked for (all 0), keeps the registers stored and answers every read
 * with the last byte stored. The engine-independent state is not filled
 * in (zeros), as the real engine does too. */
#include "sound/velox.h"

#include <cstring>

#include "framework/lib.h"

typedef struct velox_state_s {
    BYTE regs[32]; /* the registers as stored */
    BYTE last;     /* the last byte stored to any register */
} velox_state_t;

static velox_state_t *velox_state(sid_engine_state_t *psid)
{
    return reinterpret_cast<velox_state_t *>(psid);
}

sid_engine_state_t *velox_open(const BYTE *sidstate)
{
    velox_state_t *v = (velox_state_t *)lib_calloc(1, sizeof(velox_state_t));
    memcpy(v->regs, sidstate, sizeof v->regs);
    return reinterpret_cast<sid_engine_state_t *>(v);
}

int velox_init(sid_engine_state_t *psid, int speed, int cycles_per_sec)
{
    return 1;
}

void velox_close(sid_engine_state_t *psid)
{
    lib_free(velox_state(psid));
}

BYTE velox_read(sid_engine_state_t *psid, WORD addr)
{
    return velox_state(psid)->last;
}

void velox_store(sid_engine_state_t *psid, WORD addr, BYTE byte)
{
    velox_state_t *v = velox_state(psid);
    v->regs[addr & 0x1F] = byte;
    v->last = byte;
}

void velox_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk)
{
    velox_state_t *v = velox_state(psid);
    memset(v->regs, 0, sizeof v->regs);
    v->last = 0;
}

int velox_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                            int *delta_t)
{
    for (int i = 0; i < nr; i++)
        pbuf[i * interleave] = 0;
    return nr;
}

void velox_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub) {}

char *velox_dump_state(sid_engine_state_t *psid)
{
    return lib_strdup("");
}

void velox_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state) {}

void velox_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state) {}
