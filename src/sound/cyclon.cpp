/* cyclon.cpp - the cycle-exact SID engine as the SID glue sees it: the
 * Cyclon column of sid_engine_t. It opens a chip (cyclonchip.cpp) on the
 * glue's register shadow, sets it up from the SID settings whenever the
 * sound core initialises the engines, forwards register traffic, hands the
 * chip the cycles of each sound run and converts the chip's saved state to
 * the engine-independent one of the "SIDEXTENDED" snapshot module. */
#include "sound/cyclon.h"

#include <cstdio>
#include <new>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "sound/cyclonchip.h"

static cyclon_chip_t *cyclon_chip(sid_engine_state_t *psid)
{
    return reinterpret_cast<cyclon_chip_t *>(psid);
}

/* ------------------------------------------------------------------------ */
/* Open, set-up, close */

sid_engine_state_t *cyclon_open(const BYTE *sidstate)
{
    cyclon_chip_t *chip = new (std::nothrow) cyclon_chip_t;
    if (chip == nullptr)
        return nullptr;
    for (int offset = 0; offset <= 0x18; offset++)
        chip->write(offset, sidstate[offset]);
    return reinterpret_cast<sid_engine_state_t *>(chip);
}

/* "SidModel" 2 is the 8580 with a constant level on EXT IN, which makes
   the volume register audible (the "digi boost" of boards built for the
   8580). The pass frequency of the resampling FIR is the passband's share
   of half the rate. */
int cyclon_init(sid_engine_state_t *psid, int speed, int cycles_per_sec)
{
    cyclon_chip_t *chip = cyclon_chip(psid);
    int filters, model, sampling, passband;

    if (resources_get_value("SidFilters", &filters) < 0
        || resources_get_value("SidModel", &model) < 0
        || resources_get_value("SidCyclonSampling", &sampling) < 0
        || resources_get_value("SidCyclonPassband", &passband) < 0)
        return 0;

    double pass_freq = speed * passband / 200.0;

    chip->set_model(model != 0 ? CYCLON_MODEL_8580 : CYCLON_MODEL_6581);
    chip->input(model == 2 ? -32768 : 0);
    chip->enable_filter(filters != 0);
    chip->enable_external_filter(filters != 0);

    int method;
    char method_text[64];
    switch (sampling) {
    case CYCLON_SAMPLE_INTERPOLATE:
        method = CYCLON_SAMPLE_INTERPOLATE;
        snprintf(method_text, sizeof method_text, "interpolating");
        break;
    case CYCLON_SAMPLE_RESAMPLE:
        method = CYCLON_SAMPLE_RESAMPLE;
        snprintf(method_text, sizeof method_text, "resampling, pass to %dHz", (int)pass_freq);
        break;
    default:
        method = CYCLON_SAMPLE_FAST;
        snprintf(method_text, sizeof method_text, "fast");
        break;
    }

    if (!chip->set_sampling_parameters(cycles_per_sec, method, speed, pass_freq, 0.97)) {
        log_warning(LOG_GENERAL,
                    "Cyclon: Out of spec, increase sampling rate or decrease maximum speed");
        return 0;
    }

    log_message(LOG_GENERAL, "Cyclon: %s, filter %s, sampling rate %dHz - %s",
                model == 0 ? "MOS6581" : "MOS8580", filters ? "on" : "off", speed, method_text);
    return 1;
}

void cyclon_close(sid_engine_state_t *psid)
{
    delete cyclon_chip(psid);
}

/* ------------------------------------------------------------------------ */
/* Registers and samples */

BYTE cyclon_read(sid_engine_state_t *psid, WORD addr)
{
    return (BYTE)(cyclon_chip(psid)->read(addr) & 0xFF);
}

void cyclon_store(sid_engine_state_t *psid, WORD addr, BYTE byte)
{
    cyclon_chip(psid)->write(addr, byte);
}

void cyclon_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk)
{
    cyclon_chip(psid)->reset();
}

int cyclon_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                             int *delta_t)
{
    return cyclon_chip(psid)->clock_samples(delta_t, pbuf, nr, interleave);
}

void cyclon_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub) {}

char *cyclon_dump_state(sid_engine_state_t *psid)
{
    return lib_strdup("");
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

void cyclon_state_read(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state)
{
    cyclon_state_t state = cyclon_chip(psid)->read_state();

    for (int i = 0; i < 32; i++)
        sid_state->sid_register[i] = state.sid_register[i];
    sid_state->bus_value = state.bus_value;
    sid_state->bus_value_ttl = (DWORD)state.bus_value_ttl;
    for (int i = 0; i < 3; i++) {
        sid_state->accumulator[i] = state.accumulator[i];
        sid_state->shift_register[i] = state.shift_register[i];
        sid_state->rate_counter[i] = (WORD)state.rate_counter[i];
        sid_state->exponential_counter[i] = (WORD)state.exponential_counter[i];
        sid_state->envelope_counter[i] = (BYTE)state.envelope_counter[i];
        sid_state->envelope_state[i] = (BYTE)state.envelope_state[i];
        sid_state->hold_zero[i] = state.hold_zero[i];
    }
}

/* The fields come from a snapshot file; the chip brings them into range. */
void cyclon_state_write(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state)
{
    cyclon_state_t state;

    for (int i = 0; i < 32; i++)
        state.sid_register[i] = sid_state->sid_register[i];
    state.bus_value = sid_state->bus_value;
    state.bus_value_ttl = sid_state->bus_value_ttl > 0x7FFFFFFF ? 0x7FFFFFFF
                                                                : (int)sid_state->bus_value_ttl;
    for (int i = 0; i < 3; i++) {
        state.accumulator[i] = sid_state->accumulator[i];
        state.shift_register[i] = sid_state->shift_register[i];
        state.rate_counter[i] = sid_state->rate_counter[i];
        state.exponential_counter[i] = sid_state->exponential_counter[i];
        state.envelope_counter[i] = sid_state->envelope_counter[i];
        state.envelope_state[i] = sid_state->envelope_state[i];
        state.hold_zero[i] = sid_state->hold_zero[i] != 0 ? 1 : 0;
    }
    cyclon_chip(psid)->write_state(state);
}
