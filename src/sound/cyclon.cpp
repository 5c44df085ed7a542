/* Temporary stand-in until the Cyclon chip module exists.
 *
 * cyclon.cpp - a silent engine driven by clocks: it takes the cycles it is
 * handed and answers one sample (always 0) per cycles-per-sample, with the
 * fraction of a cycle carried from sample to sample in 10 fraction bits,
 * as the real chip's fast sampling does; it stops when the buffer is full
 * and leaves the cycles not yet used. Reads give the last byte stored to
 * any register; the state for snapshots holds the registers and that
 * byte. */
#include "sound/cyclon.h"

#include <cstring>

#include "framework/lib.h"

typedef struct cyclon_chip_s {
    BYTE regs[32];         /* the registers as stored */
    BYTE bus_value;        /* the last byte stored to any register */
    int cycles_per_sample; /* clock / sample rate, 10 fraction bits */
    int sample_offset;     /* fraction of a cycle carried between samples */
} cyclon_chip_t;

static cyclon_chip_t *cyclon_chip(sid_engine_state_t *psid)
{
    return reinterpret_cast<cyclon_chip_t *>(psid);
}

sid_engine_state_t *cyclon_open(const BYTE *sidstate)
{
    cyclon_chip_t *c = (cyclon_chip_t *)lib_calloc(1, sizeof(cyclon_chip_t));
    memcpy(c->regs, sidstate, 25); /* the chip takes registers 0..24 */
    c->cycles_per_sample = (int)(985248.0 / 44100.0 * 1024.0 + 0.5);
    return reinterpret_cast<sid_engine_state_t *>(c);
}

int cyclon_init(sid_engine_state_t *psid, int speed, int cycles_per_sec)
{
    cyclon_chip_t *c = cyclon_chip(psid);
    c->cycles_per_sample = (int)((double)cycles_per_sec / speed * 1024.0 + 0.5);
    c->sample_offset = 0;
    return 1;
}

void cyclon_close(sid_engine_state_t *psid)
{
    lib_free(cyclon_chip(psid));
}

BYTE cyclon_read(sid_engine_state_t *psid, WORD addr)
{
    return cyclon_chip(psid)->bus_value;
}

void cyclon_store(sid_engine_state_t *psid, WORD addr, BYTE byte)
{
    cyclon_chip_t *c = cyclon_chip(psid);
    c->bus_value = byte;
    if ((addr & 0x1F) <= 24)
        c->regs[addr & 0x1F] = byte;
}

void cyclon_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk)
{
    cyclon_chip_t *c = cyclon_chip(psid);
    memset(c->regs, 0, sizeof c->regs);
    c->bus_value = 0;
}

int cyclon_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                             int *delta_t)
{
    cyclon_chip_t *c = cyclon_chip(psid);
    int made = 0;
    for (;;) {
        int next = c->cycles_per_sample + c->sample_offset + 512;
        int cycles = next >> 10;
        if (cycles > *delta_t)
            break;
        if (made == nr)
            return made; /* the rest of delta waits for the next call */
        *delta_t -= cycles;
        c->sample_offset = (next & 0x3FF) - 512;
        pbuf[made * interleave] = 0;
        made++;
    }
    c->sample_offset -= *delta_t * 1024;
    *delta_t = 0;
    return made;
}

void cyclon_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub) {}

char *cyclon_dump_state(sid_engine_state_t *psid)
{
    return lib_strdup("");
}

void cyclon_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state)
{
    cyclon_chip_t *c = cyclon_chip(psid);
    memcpy(sid_state->sid_register, c->regs, sizeof c->regs);
    sid_state->bus_value = c->bus_value;
}

void cyclon_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state)
{
    cyclon_chip_t *c = cyclon_chip(psid);
    memcpy(c->regs, sid_state->sid_register, 25);
    c->bus_value = sid_state->bus_value;
}
