/* sid.cpp - the SID glue: what the memory map sees of the sound chip.
 *
 * Reads and stores of $D400-$D7FF and of the optional second SID keep a
 * shadow of every register written and go to one of two callback pairs:
 * the sound core's engine callbacks while sound is on, two that answer
 * fixed values while it is off. Around an engine read the main clock moves
 * one cycle forward (the chip delivers the byte at the end of the access
 * cycle); the store of a read-modify-write instruction first replays the
 * unchanged value one cycle early, as the 6510's dummy write does. A read
 * that no engine answers gets the chip's idle values.
 *
 * The glue also holds the SID settings and options, chooses the engine
 * (Velox or Cyclon) at every open and forwards the engine operations for
 * the sound core, and writes and reads the snapshot modules "SID" (the
 * settings and chip 0's shadow) and "SIDEXTENDED" (the engine's state). */
#include "sound/sid.h"

#include <cstring>

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/c1351.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "sound/cyclon.h"
#include "sound/sound.h"
#include "sound/velox.h"

/* ------------------------------------------------------------------------
 * State */

typedef int (*sid_read_func_t)(WORD addr, int chipno);
typedef void (*sid_store_func_t)(WORD addr, BYTE byte, int chipno);

typedef struct sid_settings_s {
    int engine;            /* "SidEngine": 0 Velox, 1 Cyclon */
    int filters;           /* "SidFilters" */
    int model;             /* "SidModel": 0 6581, 1 8580, 2 8580 with digital boost */
    int cyclon_sampling;   /* "SidCyclonSampling": 0 fast, 1 interpolating, 2 resampling */
    int cyclon_passband;   /* "SidCyclonPassband": percent, 0..90 */
} sid_settings_t;

typedef struct sid_glue_s {
    BYTE shadow[2][32];          /* chip 0 ($D400), chip 1 (the second SID) */
    BYTE last_read;              /* last value read from either chip */
    sid_read_func_t read_func;   /* sound_read while sound is on, else sid_read_dummy */
    sid_store_func_t store_func; /* sound_store while sound is on, else sid_store_dummy */
    sid_engine_t engine;         /* the opened engine's operations */
    int opened_engine;           /* "SidEngine" at the last open */
    int sound_on;                /* copies that choose the callbacks */
    int engine_choice;
} sid_glue_t;

static int sid_read_dummy(WORD addr, int chipno);
static void sid_store_dummy(WORD addr, BYTE byte, int chipno);

sid_stereo_window_t sid_stereo_window = {0, 0xDE00, 0xDE20};

static sid_settings_t sid_settings = {SID_ENGINE_CYCLON, 1, 0, 0, 90};
static sid_glue_t sid_glue = {{}, 0, sid_read_dummy, sid_store_dummy, {}, 0, 0, 0};

static const sid_engine_t sid_velox_engine = {
    velox_open,                 /* open */
    velox_init,                 /* init */
    velox_close,                /* close */
    velox_read,                 /* read */
    velox_store,                /* store */
    velox_reset,                /* reset */
    velox_calculate_samples,    /* calculate_samples: by samples */
    velox_prevent_clk_overflow, /* prevent_clk_overflow */
    velox_dump_state,           /* dump_state */
    velox_state_read,           /* state_read */
    velox_state_write,          /* state_write */
};

static const sid_engine_t sid_cyclon_engine = {
    cyclon_open,                 /* open */
    cyclon_init,                 /* init */
    cyclon_close,                /* close */
    cyclon_read,                 /* read */
    cyclon_store,                /* store */
    cyclon_reset,                /* reset */
    cyclon_calculate_samples,    /* calculate_samples: by clocks */
    cyclon_prevent_clk_overflow, /* prevent_clk_overflow */
    cyclon_dump_state,           /* dump_state */
    cyclon_state_read,           /* state_read */
    cyclon_state_write,          /* state_write */
};

/* Engine records set by tests, by engine number. */
static const sid_engine_t *sid_engine_overrides[2] = {nullptr, nullptr};

/* ------------------------------------------------------------------------
 * Register access */

/* The idle answers of a chip without an engine: the POT inputs float high,
   OSC3 and ENV3 give the low byte of the clock, the write-only registers
   read 0. */
static int sid_read_dummy(WORD addr, int chipno)
{
    switch (addr) {
    case 0x19: /* POT X */
    case 0x1A: /* POT Y */
        return 0xFF;
    case 0x1B: /* OSC3 */
    case 0x1C: /* ENV3 */
        return (int)(maincpu_clk & 0xFF);
    default:
        return 0;
    }
}

static void sid_store_dummy(WORD addr, BYTE byte, int chipno) {}

static BYTE sid_read_chip(WORD addr, int chipno)
{
    int val;

    /* The video chip catches up first: its cycle stealing may move the
       clock of this access. */
    c64_handle_pending_alarms(0);

    if (chipno == 0 && c1351_enabled && addr == 0x19) {
        val = c1351_get_x();
    } else if (chipno == 0 && c1351_enabled && addr == 0x1A) {
        val = c1351_get_y();
    } else {
        maincpu_clk++;
        val = sid_glue.read_func(addr, chipno);
        maincpu_clk--;
    }

    if (val < 0)
        val = sid_read_dummy(addr, chipno);
    sid_glue.last_read = (BYTE)val;
    return (BYTE)val;
}

static void sid_store_chip(WORD addr, BYTE byte, int chipno)
{
    /* A snapshot's read makes the flag -1: the value last read is unknown
       then, and nothing is replayed. */
    const int rmw = maincpu_rmw_flag > 0;

    sid_glue.shadow[chipno][addr] = byte;
    c64_handle_pending_alarms(maincpu_rmw_flag + 1);
    if (rmw) {
        /* The dummy write of the unchanged value, one cycle earlier. */
        maincpu_clk--;
        sid_glue.store_func(addr, sid_glue.last_read, chipno);
        maincpu_clk++;
    }
    sid_glue.store_func(addr, byte, chipno);
}

static inline int sid_in_stereo_window(WORD addr)
{
    return sid_stereo_window.enabled && addr >= sid_stereo_window.start
           && addr < sid_stereo_window.end;
}

BYTE sid_read(WORD addr)
{
    return sid_read_chip(addr & 0x1F, sid_in_stereo_window(addr) ? 1 : 0);
}

void sid_store(WORD addr, BYTE byte)
{
    sid_store_chip(addr & 0x1F, byte, sid_in_stereo_window(addr) ? 1 : 0);
}

BYTE sid2_read(WORD addr)
{
    return sid_read_chip(addr & 0x1F, 1);
}

void sid2_store(WORD addr, BYTE byte)
{
    sid_store_chip(addr & 0x1F, byte, 1);
}

/* ------------------------------------------------------------------------
 * Machine entries */

void sid_reset(void)
{
    sound_reset();
    memset(sid_glue.shadow, 0, sizeof sid_glue.shadow);
}

void sid_set_machine_parameter(long cycles_per_second) {}

BYTE *sid_get_status_regs(int chipno)
{
    return sid_glue.shadow[chipno != 0 ? 1 : 0];
}

int sid_set_stereo_address(int value, void *param)
{
    if (value < 0 || value > 0xFFFF || c64_sid_address_valid((WORD)value) < 0)
        return -1;
    sid_stereo_window.start = value;
    sid_stereo_window.end = value + 32;
    return 0;
}

/* The engine pair while sound is on with a known engine; the dummy pair
   while it is off. */
static void sid_choose_callbacks(void)
{
    if (sid_glue.sound_on && (sid_glue.engine_choice == SID_ENGINE_VELOX
                              || sid_glue.engine_choice == SID_ENGINE_CYCLON)) {
        sid_glue.read_func = sound_read;
        sid_glue.store_func = sound_store;
    } else if (!sid_glue.sound_on) {
        sid_glue.read_func = sid_read_dummy;
        sid_glue.store_func = sid_store_dummy;
    }
}

void sid_set_sound_enabled(int on)
{
    sid_glue.sound_on = on;
    sid_choose_callbacks();
}

int sid_set_engine(int engine)
{
    sid_glue.engine_choice = engine;
    sid_choose_callbacks();
    return 0;
}

/* ------------------------------------------------------------------------
 * The sound core's engine operations */

void sid_set_engine_override(int engine, const sid_engine_t *ops)
{
    if (engine == SID_ENGINE_VELOX || engine == SID_ENGINE_CYCLON)
        sid_engine_overrides[engine] = ops;
}

sid_engine_state_t *sid_sound_machine_open(int chipno)
{
    if (resources_get_value("SidEngine", &sid_glue.opened_engine) < 0)
        return nullptr;
    int engine = sid_glue.opened_engine == SID_ENGINE_CYCLON ? SID_ENGINE_CYCLON : SID_ENGINE_VELOX;
    if (sid_engine_overrides[engine] != nullptr)
        sid_glue.engine = *sid_engine_overrides[engine];
    else
        sid_glue.engine = engine == SID_ENGINE_CYCLON ? sid_cyclon_engine : sid_velox_engine;
    return sid_glue.engine.open(sid_glue.shadow[chipno]);
}

int sid_sound_machine_init(sid_engine_state_t *psid, int speed, int cycles_per_sec)
{
    return sid_glue.engine.init(psid, speed, cycles_per_sec);
}

void sid_sound_machine_close(sid_engine_state_t *psid)
{
    sid_glue.engine.close(psid);
}

BYTE sid_sound_machine_read(sid_engine_state_t *psid, WORD addr)
{
    return sid_glue.engine.read(psid, addr);
}

void sid_sound_machine_store(sid_engine_state_t *psid, WORD addr, BYTE byte)
{
    sid_glue.engine.store(psid, addr, byte);
}

void sid_sound_machine_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk)
{
    sid_glue.engine.reset(psid, cpu_clk);
}

int sid_sound_machine_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr,
                                        int interleave, int *delta_t)
{
    return sid_glue.engine.calculate_samples(psid, pbuf, nr, interleave, delta_t);
}

void sid_sound_machine_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub)
{
    sid_glue.engine.prevent_clk_overflow(psid, sub);
}

char *sid_sound_machine_dump_state(sid_engine_state_t *psid)
{
    return sid_glue.engine.dump_state(psid);
}

int sid_sound_machine_cycle_based(void)
{
    return sid_glue.opened_engine == SID_ENGINE_CYCLON ? 1 : 0;
}

int sid_sound_machine_channels(void)
{
    return sid_stereo_window.enabled ? 2 : 1;
}

void sid_state_read(int chipno, sid_snapshot_state_t *sid_state)
{
    sid_engine_state_t *psid = sound_get_psid(chipno);
    if (psid != nullptr)
        sid_glue.engine.state_read(psid, sid_state);
}

void sid_state_write(int chipno, sid_snapshot_state_t *sid_state)
{
    sid_engine_state_t *psid = sound_get_psid(chipno);
    if (psid != nullptr)
        sid_glue.engine.state_write(psid, sid_state);
}

/* ------------------------------------------------------------------------
 * Settings and options */

static int set_sid_engine(int val, void *param)
{
    if ((unsigned int)val > SID_ENGINE_CYCLON)
        return -1;
    sid_set_engine(val);
    sid_settings.engine = val;
    sound_request_reopen();
    return 0;
}

static int set_sid_filters(int val, void *param)
{
    sid_settings.filters = val;
    sound_request_reinit();
    return 0;
}

static int set_sid_model(int val, void *param)
{
    sid_settings.model = val;
    sound_request_reinit();
    return 0;
}

static int set_sid_stereo(int val, void *param)
{
    sid_stereo_window.enabled = val;
    sound_request_reopen();
    return 0;
}

static int set_sid_cyclon_sampling(int val, void *param)
{
    sid_settings.cyclon_sampling = val;
    sound_request_reinit();
    return 0;
}

static int set_sid_cyclon_passband(int val, void *param)
{
    sid_settings.cyclon_passband = val < 0 ? 0 : val > 90 ? 90 : val;
    sound_request_reinit();
    return 0;
}

static const resource_t sid_resources[] = {
    {"SidEngine", RESOURCE_INT, SID_ENGINE_CYCLON, &sid_settings.engine, set_sid_engine, nullptr},
    {"SidFilters", RESOURCE_INT, 1, &sid_settings.filters, set_sid_filters, nullptr},
    {"SidModel", RESOURCE_INT, 0, &sid_settings.model, set_sid_model, nullptr},
    {"SidStereo", RESOURCE_INT, 0, &sid_stereo_window.enabled, set_sid_stereo, nullptr},
    {"SidCyclonSampling", RESOURCE_INT, 0, &sid_settings.cyclon_sampling,
     set_sid_cyclon_sampling, nullptr},
    {"SidCyclonPassband", RESOURCE_INT, 90, &sid_settings.cyclon_passband,
     set_sid_cyclon_passband, nullptr},
    RESOURCE_LIST_END};

int sid_resources_init(void)
{
    return resources_register(sid_resources);
}

/* The last two carry their argument's text in the registered name; typed
   as the word before the blank, the prefix rule finds them. */
static const cmdline_option_t sid_options[] = {
    {"-sidengine", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SidEngine", 0, "<engine>",
     "Specify SID engine (0: Velox, 1: Cyclon)"},
    {"-sidstereo", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "SidStereo", 1, nullptr,
     "Enable second SID"},
    {"-sidstereoaddress", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SidStereoAddressStart", 0,
     "<base address>", "Specify base address for 2nd SID"},
    {"-sidmodel", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SidModel", 0, "<model>",
     "Specify SID model (0: 6581, 1: 8580, 2: 8580 + digi boost)"},
    {"-sidfilters", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "SidFilters", 1, nullptr,
     "Emulate SID filters"},
    {"+sidfilters", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "SidFilters", 0, nullptr,
     "Do not emulate SID filters"},
    {"-cyclonsamp <method>", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SidCyclonSampling", 0,
     nullptr, "Cyclon sampling method (0: fast, 1: interpolating, 2: resampling)"},
    {"-cyclonpass <percent>", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SidCyclonPassband", 0,
     nullptr, "Cyclon resampling passband in percentage of total bandwidth (0 - 90)"},
    CMDLINE_LIST_END};

int sid_cmdline_options_init(void)
{
    return cmdline_register_options(sid_options);
}

/* ------------------------------------------------------------------------
 * Snapshot */

#define SID_SNAP_MAJOR 1
#define SID_SNAP_MINOR 0

static int sid_setting(const char *name)
{
    int value = 0;
    resources_get_value(name, &value);
    return value;
}

/* Sound is on with a known engine and chip 0's engine is open: only then
   is there an engine state to save or restore. */
static int sid_extended_state_present(void)
{
    int engine = sid_setting("SidEngine");
    return sid_setting("Sound") && (engine == SID_ENGINE_VELOX || engine == SID_ENGINE_CYCLON)
           && sound_get_psid(0) != nullptr;
}

static int sid_snapshot_write_module_simple(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, "SID", SID_SNAP_MAJOR, SID_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    BYTE sound_on = (BYTE)sid_setting("Sound");
    if (snapshot_module_write_byte(m, sound_on) < 0
        || (sound_on
            && (snapshot_module_write_byte(m, (BYTE)sid_setting("SidEngine")) < 0
                || snapshot_module_write_byte_array(m, sid_glue.shadow[0], 32) < 0))) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

/* A module newer than this one (or of an unknown major version). */
static int sid_snapshot_version_refused(BYTE major, BYTE minor)
{
    if ((major == 0 || major == 1) && minor == 0)
        return 0;
    log_error(LOG_GENERAL, "SID: Snapshot module version (%d.%d) newer than %d.%d.\n", major, minor,
              SID_SNAP_MAJOR, SID_SNAP_MINOR);
    return 1;
}

static int sid_snapshot_read_module_simple(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "SID", &major, &minor);
    if (m == nullptr) {
        log_error(LOG_GENERAL, "Failed reading SID snapshot");
        return -1;
    }
    if (sid_snapshot_version_refused(major, minor)) {
        log_error(LOG_GENERAL, "Failed reading SID snapshot");
        snapshot_module_close(m);
        return -1;
    }

    /* The module's size tells its form: the settings and the shadow (34
       bytes), the shadow alone (32) or only the sound switch (1). */
    BYTE data[34];
    int rc = 0;
    if (snapshot_module_read_byte_array(m, data, 34) == 0) {
        sound_close();
        /* Through the setters: a bad byte from a file is refused. */
        if (resources_set_value("Sound", (int)data[0]) != 0
            || (data[0] != 0 && resources_set_value("SidEngine", (int)data[1]) != 0)) {
            rc = -1;
        } else if (data[0] != 0) {
            memcpy(sid_glue.shadow[0], data + 2, 32);
            sound_open();
        }
    } else if (snapshot_module_read_byte_array(m, data, 32) == 0) {
        memcpy(sid_glue.shadow[0], data, 32);
    } else if (snapshot_module_read_byte_array(m, data, 1) == 0) {
        sound_close();
    } else {
        rc = -1;
    }
    if (rc < 0) {
        log_error(LOG_GENERAL, "Failed reading SID snapshot");
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

static int sid_snapshot_write_module_extended(snapshot_t *s)
{
    /* Without an open engine (sound suspended for a while) there is no
       state: the module is left out, as with sound off. */
    if (!sid_extended_state_present())
        return 0;

    sid_snapshot_state_t st = {};
    sid_state_read(0, &st);

    snapshot_module_t *m =
        snapshot_module_create(s, "SIDEXTENDED", SID_SNAP_MAJOR, SID_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_module_write_byte_array(m, st.sid_register, 32) < 0
        || snapshot_module_write_byte(m, st.bus_value) < 0
        || snapshot_module_write_dword(m, st.bus_value_ttl) < 0
        || snapshot_module_write_dword_array(m, st.accumulator, 3) < 0
        || snapshot_module_write_dword_array(m, st.shift_register, 3) < 0
        || snapshot_module_write_word_array(m, st.rate_counter, 3) < 0
        || snapshot_module_write_word_array(m, st.exponential_counter, 3) < 0
        || snapshot_module_write_byte_array(m, st.envelope_counter, 3) < 0
        || snapshot_module_write_byte_array(m, st.envelope_state, 3) < 0
        || snapshot_module_write_byte_array(m, st.hold_zero, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

static int sid_snapshot_read_module_extended(snapshot_t *s)
{
    /* Nothing to restore into while no engine is open: a zeroed state
       would otherwise clear a reopened engine's registers later. */
    if (!sid_extended_state_present())
        return 0;

    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "SIDEXTENDED", &major, &minor);
    if (m == nullptr)
        return -1;
    if (sid_snapshot_version_refused(major, minor))
        return snapshot_module_close(m);

    sid_snapshot_state_t st = {};
    if (snapshot_module_read_byte_array(m, st.sid_register, 32) < 0
        || snapshot_module_read_byte(m, &st.bus_value) < 0
        || snapshot_module_read_dword(m, &st.bus_value_ttl) < 0
        || snapshot_module_read_dword_array(m, st.accumulator, 3) < 0
        || snapshot_module_read_dword_array(m, st.shift_register, 3) < 0
        || snapshot_module_read_word_array(m, st.rate_counter, 3) < 0
        || snapshot_module_read_word_array(m, st.exponential_counter, 3) < 0
        || snapshot_module_read_byte_array(m, st.envelope_counter, 3) < 0
        || snapshot_module_read_byte_array(m, st.envelope_state, 3) < 0
        || snapshot_module_read_byte_array(m, st.hold_zero, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    sid_state_write(0, &st);
    return snapshot_module_close(m);
}

int sid_snapshot_write_module(snapshot_t *s)
{
    if (sid_snapshot_write_module_simple(s) < 0 || sid_snapshot_write_module_extended(s) < 0)
        return -1;
    return 0;
}

int sid_snapshot_read_module(snapshot_t *s)
{
    if (sid_snapshot_read_module_simple(s) < 0)
        return -1;
    /* An older snapshot may have no extended module. */
    sid_snapshot_read_module_extended(s);
    return 0;
}
