/* datasette.cpp - the cassette deck, emulated at the level of its signal.
 * With PLAY pressed and the motor on, every duration of the TAP image in
 * the deck ends in one pulse on the cassette read line (CIA1's FLAG
 * input) at its exact machine cycle; with RECORD pressed, the time between
 * rising edges of the computer's cassette write line is appended to the
 * image. The buttons, the motor line of the CPU port, fast forward and
 * rewind at the speed of a real reel and the three-digit counter are
 * modelled too.
 *
 * Timing runs on one alarm of the main CPU, set once per duration: no work
 * is done per emulated cycle. Durations come from an in-memory window of
 * up to 100,000 bytes of the pulse data, refilled only when it runs dry.
 * A duration above 100,000 cycles is run in parts of at most that length,
 * so that winding (which scales machine time by the reel speed) follows
 * the tape closely.
 *
 * Pulse data: a byte b other than 0 lasts b x 8 cycles; in version 0 a 0
 * byte is a long pause, in the later versions it is followed by a 24-bit
 * cycle count. Tapes of another system (2) store half waves: version 1
 * gives each duration twice, version 2 doubles each. */
#include "storage/datasette.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "host/ui.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/autostart.h"
#include "storage/tap.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

#define DATASETTE_WINDOW_SIZE 100000   /* bytes of pulse data kept in memory */
#define DATASETTE_MAX_PART 100000      /* longest run of one alarm, in cycles */
#define DATASETTE_START_DELAY 1000     /* motor start or winding to the first alarm */
#define DATASETTE_RUN_ON 32000         /* recording goes on after the motor stops */
#define DATASETTE_MIN_GAP 7            /* shorter write-line gaps are noise */
#define DATASETTE_MAX_SHORT_GAP 2046   /* longest gap stored in one byte */
#define DATASETTE_DEFAULT_CPS 985248   /* PAL, when the machine cannot tell */
#define DATASETTE_SYSTEM_HALF_WAVES 2  /* tapes that store half waves */

/* Reel speeds: playing, and the winding formula's constants. */
#define DATASETTE_PLAY_SPEED 0.0476
#define DATASETTE_REEL_A 7.596622363792407e-06
#define DATASETTE_REEL_B 0.0045198840315228824
#define DATASETTE_REEL_C 7.619047619047619

#define DATASETTE_SNAP_MAJOR 1
#define DATASETTE_SNAP_MINOR 0

typedef struct datasette_state_s {
    tap_t *tap;                     /* the tape in the deck, NULL for none */
    int motor;                      /* motor line on */
    cycle_count_t last_write_clock; /* last rising edge of the write line, 0 none */
    cycle_count_t motor_stop_clock; /* recording stops here after motor off */
    alarm_t *alarm;                 /* "Datasette" */
    int alarm_pending;
    long long_gap_remainder;        /* cycles of the duration left after a part, 0 none */
    long gap_elapsed;               /* cycles of the current duration already run */
    int last_direction;             /* +1 forward, -1 backward, 0 none */
    long counter_offset;            /* raw counter value shown as 000 */
    int half_wave_toggle;           /* half-wave tapes: second of a pair next */
    long half_wave_gap;             /* half-wave tapes: the pair's duration */
    long cycles_per_second;
    long window_fill;               /* valid bytes in window */
    long window_index;              /* next byte; window[0] is at current_file_pos - index */
    int reset_with_cpu;             /* "DatasetteResetWithCPU" */
    int zero_gap_delay;             /* "DatasetteZeroGapDelay" */
    int speed_tuning;               /* "DatasetteSpeedTuning" */
    log_t log;
    BYTE window[DATASETTE_WINDOW_SIZE];
} datasette_state_t;

static datasette_state_t ds = {nullptr, 0, 0, 0, nullptr, 0, 0, 0, 0, 0, 0, 0,
                               DATASETTE_DEFAULT_CPS, 0, 0, 1, 20000, 1, LOG_INVALID, {0}};

static void datasette_control_internal(int command);

/* ------------------------------------------------------------------------
 * Counter and reel speed
 * ------------------------------------------------------------------------ */

/* Seconds of tape from the start to a position in 8-cycle units. */
static double datasette_seconds(long position)
{
    if (position < 0)
        position = 0;
    return (double)position * 8.0 / (double)ds.cycles_per_second;
}

/* The counter's raw value (its wheel turns with the take-up reel, faster
   at the start of a tape than at its end). */
static long datasette_raw_counter(void)
{
    double t = datasette_seconds(ds.tap->deck_position);
    return (long)((std::sqrt(t * 1193.0354789250737 + 709839.4196788392) - 842.51968503937) * 0.525);
}

static void datasette_update_counter(void)
{
    if (ds.tap == nullptr)
        return;
    long c = (datasette_raw_counter() + 1000 - ds.counter_offset) % 1000;
    if (c < 0)
        c += 1000;
    ds.tap->counter = (int)c;
    ui_show_tape_counter(ds.tap->counter);
}

/* Tape speed while winding, from the seconds of tape on the take-up reel. */
static double datasette_reel_speed(long position)
{
    double t = datasette_seconds(position);
    return std::sqrt(t * DATASETTE_REEL_A + DATASETTE_REEL_B) * DATASETTE_REEL_C;
}

/* ------------------------------------------------------------------------
 * Reading durations
 * ------------------------------------------------------------------------ */

static void datasette_window_clear(void)
{
    ds.window_fill = 0;
    ds.window_index = 0;
}

/* Loads `start` onwards (in bytes of pulse data) into the window; the
   bytes read, 0 at the end or on an error. */
static long datasette_window_load(long start)
{
    ds.window_fill = 0;
    if (fseek(ds.tap->stream, ds.tap->data_offset + start, SEEK_SET) != 0) {
        log_error(ds.log, "Cannot read in tap-file.");
        return 0;
    }
    ds.window_fill = (long)fread(ds.window, 1, DATASETTE_WINDOW_SIZE, ds.tap->stream);
    return ds.window_fill;
}

/* The cycles of the entry at window index i (its bytes all in the window,
   as the callers make sure); a 0 byte of the later versions reads the
   24-bit count behind it. */
static long datasette_entry_cycles(long i)
{
    BYTE b = ds.window[i];
    if (b != 0)
        return (long)b * 8 + ds.speed_tuning;
    if (ds.tap->version == 0)
        return (long)ds.zero_gap_delay + ds.speed_tuning;
    long count = (long)ds.window[i + 1] | ((long)ds.window[i + 2] << 8)
                 | ((long)ds.window[i + 3] << 16);
    return count != 0 ? count : ds.zero_gap_delay;
}

static long datasette_read_forward(void)
{
    if (ds.window_fill - ds.window_index < 4) {
        if (datasette_window_load(ds.tap->current_file_pos) <= 0)
            return 0;
        ds.window_index = 0;
    }
    long i = ds.window_index;
    long len = (ds.window[i] == 0 && ds.tap->version != 0) ? 4 : 1;
    if (i + len > ds.window_fill)
        return 0;
    long cycles = datasette_entry_cycles(i);
    ds.window_index += len;
    ds.tap->current_file_pos += len;
    return cycles;
}

/* Where the entry that ends at window index s starts. A four-byte entry
   cannot be told from its last bytes alone: from the last three non-zero
   bytes in a row before it (where every entry boundary is certain) the
   entries are parsed forward up to s. */
static long datasette_entry_before(long s)
{
    if (ds.tap->version == 0 || s < 4 || ds.window[s - 4] != 0)
        return s - 1;
    long p = s - 4;
    int non_zero = 0;
    while (p > 0 && non_zero < 3) {
        p--;
        non_zero = ds.window[p] != 0 ? non_zero + 1 : 0;
    }
    while (p < s - 4)
        p += ds.window[p] == 0 ? 4 : 1;
    return p == s - 4 ? p : s - 1;
}

static long datasette_read_backward(void)
{
    if (ds.window_index < 4) {
        long pos = ds.tap->current_file_pos;
        long index = pos < DATASETTE_WINDOW_SIZE ? pos : DATASETTE_WINDOW_SIZE;
        if (datasette_window_load(pos - index) <= 0)
            return 0;
        ds.window_index = index < ds.window_fill ? index : ds.window_fill;
    }
    long s = ds.window_index;
    if (s <= 0)
        return 0;
    long start = datasette_entry_before(s);
    long cycles = datasette_entry_cycles(start);
    ds.window_index = start;
    ds.tap->current_file_pos -= s - start;
    return cycles;
}

static long datasette_read_one(int direction)
{
    return direction > 0 ? datasette_read_forward() : datasette_read_backward();
}

long datasette_read_gap(int direction)
{
    if (ds.tap == nullptr)
        return 0;
    if (ds.tap->system != DATASETTE_SYSTEM_HALF_WAVES)
        return datasette_read_one(direction);

    long gap = 0;
    if (ds.tap->version == 1) {
        if (!ds.half_wave_toggle)
            ds.half_wave_gap = datasette_read_one(direction);
        gap = ds.half_wave_gap;
    } else if (ds.tap->version == 2) {
        gap = 2 * datasette_read_one(direction);
    }
    ds.half_wave_toggle ^= 1;
    return gap;
}

/* ------------------------------------------------------------------------
 * The alarm
 * ------------------------------------------------------------------------ */

/* The alarm exists from datasette_init on; a tape layer running without
   the deck (tests of it alone) schedules nothing. */
static void datasette_alarm_stop(void)
{
    if (ds.alarm != nullptr)
        alarm_unset(ds.alarm);
    ds.alarm_pending = 0;
}

static void datasette_alarm_at(cycle_count_t clk)
{
    if (ds.alarm == nullptr)
        return;
    alarm_set(ds.alarm, clk);
    ds.alarm_pending = 1;
}

static void datasette_alarm_callback(cycle_count_t offset, void *data)
{
    datasette_alarm_stop();
    if (ds.tap == nullptr || !ds.motor)
        return;

    int direction;
    double speed;
    switch (ds.tap->deck_mode) {
    case DATASETTE_CONTROL_START:
        direction = 1;
        speed = DATASETTE_PLAY_SPEED;
        if (ds.long_gap_remainder == 0)
            c64_tape_read_pulse();
        break;
    case DATASETTE_CONTROL_FORWARD:
        direction = 1;
        speed = datasette_reel_speed(ds.tap->deck_position);
        break;
    case DATASETTE_CONTROL_REWIND:
        direction = -1;
        speed = datasette_reel_speed(ds.tap->tape_length - ds.tap->deck_position);
        break;
    case DATASETTE_CONTROL_STOP:
    case DATASETTE_CONTROL_RECORD: return;
    default: log_error(ds.log, "Unknown datasette mode."); return;
    }

    /* Turning round: the part of the duration already run is run back.
       With none run (the deck stopped at the end of the tape, where the
       last read found nothing) the tape turns at an entry boundary. */
    if (direction == -ds.last_direction && ds.gap_elapsed != 0) {
        long gap = datasette_read_gap(direction);
        ds.long_gap_remainder = ds.gap_elapsed;
        ds.gap_elapsed = gap - ds.gap_elapsed;
    }

    long d;
    if (ds.long_gap_remainder != 0) {
        d = ds.long_gap_remainder;
        ds.long_gap_remainder = 0;
    } else {
        d = datasette_read_gap(direction);
        ds.gap_elapsed = 0;
    }
    if (d == 0) {
        datasette_control(DATASETTE_CONTROL_STOP);
        return;
    }
    if (d > DATASETTE_MAX_PART) {
        ds.long_gap_remainder = d - DATASETTE_MAX_PART;
        d = DATASETTE_MAX_PART;
    }

    ds.gap_elapsed += d;
    ds.last_direction = direction;
    ds.tap->deck_position += direction * (d / 8);
    if (ds.tap->deck_position < 0)
        ds.tap->deck_position = 0;     /* a snapshot's position behind the data */

    long run = d - (long)offset;
    cycle_count_t due = maincpu_clk;
    if (run > 0)
        due += (cycle_count_t)((DATASETTE_PLAY_SPEED / speed) * (double)run);
    datasette_alarm_at(due);
    datasette_update_counter();
}

/* ------------------------------------------------------------------------
 * Motor and buttons
 * ------------------------------------------------------------------------ */

static void datasette_alarm_start(void)
{
    datasette_alarm_at(maincpu_clk + DATASETTE_START_DELAY);
}

/* Puts the file where recording writes: at the deck's position. */
static void datasette_seek_to_position(void)
{
    fseek(ds.tap->stream, ds.tap->data_offset + ds.tap->current_file_pos, SEEK_SET);
}

static void datasette_start_motor(void)
{
    datasette_seek_to_position();
    if (!ds.alarm_pending)
        datasette_alarm_start();
}

static void datasette_internal_reset(void)
{
    if (ds.tap == nullptr)
        return;
    if (ds.tap->deck_mode >= DATASETTE_CONTROL_START
        && ds.tap->deck_mode <= DATASETTE_CONTROL_REWIND)
        datasette_alarm_stop();
    datasette_control(DATASETTE_CONTROL_STOP);
    /* Autostart has put the tape at the file it loads. */
    if (!autostart_reset_requested())
        tap_seek_start(ds.tap);
    ds.tap->deck_position = 0;
    ds.counter_offset = 0;
    ds.long_gap_remainder = 0;
    ds.gap_elapsed = 0;
    ds.last_direction = 0;
    datasette_update_counter();
    ds.half_wave_toggle = 0;
}

static void datasette_control_internal(int command)
{
    if (ds.tap == nullptr)
        return;
    switch (command) {
    case DATASETTE_CONTROL_RESET:
        datasette_internal_reset();
        /* fall through */
    case DATASETTE_CONTROL_STOP:
        ds.tap->deck_mode = DATASETTE_CONTROL_STOP;
        c64_set_tape_sense(0);
        ds.last_write_clock = 0;
        break;
    case DATASETTE_CONTROL_START:
    case DATASETTE_CONTROL_FORWARD:
    case DATASETTE_CONTROL_REWIND:
        ds.tap->deck_mode = command;
        if (command != DATASETTE_CONTROL_START)
            datasette_alarm_start();
        c64_set_tape_sense(1);
        ds.last_write_clock = 0;
        if (ds.motor)
            datasette_start_motor();
        break;
    case DATASETTE_CONTROL_RECORD:
        if (ds.tap->read_only)
            break;
        ds.tap->deck_mode = DATASETTE_CONTROL_RECORD;
        c64_set_tape_sense(1);
        ds.last_write_clock = 0;
        /* Reading has moved the file to the window's end. */
        datasette_seek_to_position();
        break;
    case DATASETTE_CONTROL_RESET_COUNTER:
        ds.counter_offset = (datasette_raw_counter() + 1000) % 1000;
        datasette_update_counter();
        break;
    default: break;
    }
    ui_show_tape_control(ds.tap->deck_mode);
    datasette_window_clear();
}

static void datasette_record_control(int command)
{
    BYTE data[4];
    util_put_le32(data, (DWORD)command);
    event_record(EVENT_TAPE_CONTROL, data, sizeof data);
}

void datasette_control(int command)
{
    if (event_playback_active())
        return;
    datasette_record_control(command);
    datasette_control_internal(command);
}

void datasette_event_playback(cycle_count_t offset, void *data)
{
    const BYTE *p = (const BYTE *)data;
    DWORD command = (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
    datasette_control_internal((int)command);
}

void datasette_set_motor(int on)
{
    if (ds.tap != nullptr) {
        if (on && !ds.motor) {
            ds.last_write_clock = 0;
            ds.motor = on;
            datasette_start_motor();
        } else if (!on && ds.motor) {
            datasette_alarm_stop();
            ds.motor_stop_clock = maincpu_clk + DATASETTE_RUN_ON;
        }
        ui_show_tape_motor(on);
    }
    ds.motor = on;
}

/* ------------------------------------------------------------------------
 * Recording
 * ------------------------------------------------------------------------ */

/* A write failed: the tape stops, and the stop is recorded. */
static void datasette_write_failed(void)
{
    if (!event_playback_active())
        datasette_record_control(DATASETTE_CONTROL_STOP);
    datasette_control_internal(DATASETTE_CONTROL_STOP);
}

void datasette_write_bit(int level)
{
    if (level == 0 || ds.tap == nullptr || ds.tap->deck_mode != DATASETTE_CONTROL_RECORD)
        return;
    cycle_count_t now = maincpu_clk;
    if (!ds.motor && now >= ds.motor_stop_clock)
        return;
    if (ds.last_write_clock == 0) {
        ds.last_write_clock = now;
        return;
    }

    DWORD gap = now - ds.last_write_clock;
    ds.last_write_clock = now;
    if (gap < DATASETTE_MIN_GAP)
        return;

    if (gap <= DATASETTE_MAX_SHORT_GAP) {
        /* 7 cycles would give a 0 byte, which readers take for the start
           of a long entry: it is stored as the shortest pulse. */
        BYTE b = gap < 8 ? 1 : (BYTE)(gap / 8);
        if (fputc(b, ds.tap->stream) == EOF) {
            datasette_write_failed();
            return;
        }
        ds.tap->current_file_pos++;
    } else {
        if (fputc(0, ds.tap->stream) == EOF) {
            datasette_write_failed();
            return;
        }
        ds.tap->current_file_pos++;
        if (ds.tap->version != 0) {
            BYTE count[3] = {(BYTE)gap, (BYTE)(gap >> 8), (BYTE)(gap >> 16)};
            size_t written = fwrite(count, 1, sizeof count, ds.tap->stream);
            ds.tap->current_file_pos += (long)written;
            gap &= 0xFFFFFF;
            if (written < sizeof count) {
                datasette_write_failed();
                return;
            }
        }
    }

    if (ds.tap->current_file_pos > ds.tap->size)
        ds.tap->size = ds.tap->current_file_pos;
    ds.tap->deck_position += (long)(gap / 8);
    if (ds.tap->deck_position > ds.tap->tape_length)
        ds.tap->tape_length = ds.tap->deck_position;
    ds.tap->changed = 1;
    datasette_update_counter();
}

/* ------------------------------------------------------------------------
 * Tape, reset, clock
 * ------------------------------------------------------------------------ */

void datasette_set_tape_image(tap_t *image)
{
    /* Nothing is left scheduled for the tape that leaves. */
    datasette_alarm_stop();
    ds.tap = image;
    datasette_window_clear();
    datasette_internal_reset();
    if (ds.tap != nullptr) {
        ds.tap->tape_length = 0;
        long gap;
        while ((gap = datasette_read_gap(1)) != 0)
            ds.tap->tape_length += gap / 8;
        ds.tap->current_file_pos = 0;
        datasette_window_clear();
        ds.half_wave_toggle = 0;
    }
    ui_show_tape_present(ds.tap != nullptr);
}

void datasette_reset(void)
{
    if (ds.reset_with_cpu)
        datasette_internal_reset();
}

void datasette_clock_overflow_callback(cycle_count_t amount, void *data)
{
    if (ds.last_write_clock != 0)
        ds.last_write_clock -= amount;
    if (ds.motor_stop_clock != 0)
        ds.motor_stop_clock -= amount;
}

void datasette_init(void)
{
    if (ds.log == LOG_INVALID)
        ds.log = log_open("Datasette");
    if (ds.alarm == nullptr)
        ds.alarm = alarm_new(maincpu_alarm_context, "Datasette", datasette_alarm_callback, nullptr);
    ds.alarm_pending = 0;
    clkguard_add_callback(maincpu_clk_guard, datasette_clock_overflow_callback, nullptr);
    ds.cycles_per_second = c64_get_cycles_per_second();
    if (ds.cycles_per_second == 0) {
        log_error(ds.log, "Cannot get cycles per second for this machine.");
        ds.cycles_per_second = DATASETTE_DEFAULT_CPS;
    }
    event_register_replay(EVENT_TAPE_CONTROL, datasette_event_playback);
}

/* ------------------------------------------------------------------------
 * Settings
 * ------------------------------------------------------------------------ */

static int datasette_set_reset_with_cpu(int value, void *param)
{
    ds.reset_with_cpu = value;
    return 0;
}

/* Negative cycle counts would make negative durations and move the tape
   before its start. */
static int datasette_set_cycles(int value, void *param)
{
    if (value < 0)
        return -1;
    *(int *)param = value;
    return 0;
}

static const resource_t datasette_resources[] = {
    {"DatasetteResetWithCPU", RESOURCE_INT, 1, &ds.reset_with_cpu, datasette_set_reset_with_cpu,
     nullptr},
    {"DatasetteZeroGapDelay", RESOURCE_INT, 20000, &ds.zero_gap_delay, datasette_set_cycles,
     &ds.zero_gap_delay},
    {"DatasetteSpeedTuning", RESOURCE_INT, 1, &ds.speed_tuning, datasette_set_cycles,
     &ds.speed_tuning},
    RESOURCE_LIST_END};

int datasette_resources_init(void)
{
    return resources_register(datasette_resources);
}

static const cmdline_option_t datasette_cmdline_options[] = {
    {"-dsresetwithcpu", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "DatasetteResetWithCPU", 1,
     nullptr, "Enable automatic Datasette-Reset"},
    {"+dsresetwithcpu", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "DatasetteResetWithCPU", 0,
     nullptr, "Disable automatic Datasette-Reset"},
    {"-dszerogapdelay", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "DatasetteZeroGapDelay", 0,
     "<value>", "Set delay in cycles for a zero in the tap"},
    {"-dsspeedtuning", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "DatasetteSpeedTuning", 0,
     "<value>", "Set number of cycles added to each gap in the tap"},
    CMDLINE_LIST_END};

int datasette_cmdline_options_init(void)
{
    return cmdline_register_options(datasette_cmdline_options);
}

/* ------------------------------------------------------------------------
 * Snapshot
 * ------------------------------------------------------------------------ */

int datasette_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m =
        snapshot_module_create(s, "DATASETTE", DATASETTE_SNAP_MAJOR, DATASETTE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    DWORD due = ds.alarm_pending && ds.alarm != nullptr ? (DWORD)alarm_clk(ds.alarm) : 0xFFFFFFFFu;
    if (snapshot_module_write_byte(m, (BYTE)ds.motor) < 0
        || snapshot_module_write_dword(m, ds.last_write_clock) < 0
        || snapshot_module_write_dword(m, ds.motor_stop_clock) < 0
        || snapshot_module_write_byte(m, (BYTE)ds.alarm_pending) < 0
        || snapshot_module_write_dword(m, due) < 0
        || snapshot_module_write_dword(m, (DWORD)ds.long_gap_remainder) < 0
        || snapshot_module_write_dword(m, (DWORD)ds.gap_elapsed) < 0
        || snapshot_module_write_byte(m, (BYTE)(SIGNED_CHAR)ds.last_direction) < 0
        || snapshot_module_write_dword(m, (DWORD)ds.counter_offset) < 0
        || snapshot_module_write_byte(m, (BYTE)ds.reset_with_cpu) < 0
        || snapshot_module_write_dword(m, (DWORD)ds.zero_gap_delay) < 0
        || snapshot_module_write_dword(m, (DWORD)ds.speed_tuning) < 0
        || snapshot_module_write_byte(m, (BYTE)ds.half_wave_toggle) < 0
        || snapshot_module_write_dword(m, (DWORD)ds.half_wave_gap) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int datasette_snapshot_read_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "DATASETTE", &major, &minor);
    if (m == nullptr)
        return 0;

    BYTE motor, pending, direction, reset_with_cpu, toggle;
    DWORD last_write, motor_stop, due, remainder, elapsed, offset, zero_gap, tuning, half_gap;
    if (snapshot_module_read_byte(m, &motor) < 0 || snapshot_module_read_dword(m, &last_write) < 0
        || snapshot_module_read_dword(m, &motor_stop) < 0
        || snapshot_module_read_byte(m, &pending) < 0 || snapshot_module_read_dword(m, &due) < 0
        || snapshot_module_read_dword(m, &remainder) < 0
        || snapshot_module_read_dword(m, &elapsed) < 0
        || snapshot_module_read_byte(m, &direction) < 0
        || snapshot_module_read_dword(m, &offset) < 0
        || snapshot_module_read_byte(m, &reset_with_cpu) < 0
        || snapshot_module_read_dword(m, &zero_gap) < 0
        || snapshot_module_read_dword(m, &tuning) < 0
        || snapshot_module_read_byte(m, &toggle) < 0
        || snapshot_module_read_dword(m, &half_gap) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);

    /* The cycle settings are counts: a negative value is a damaged module. */
    if ((int32_t)zero_gap < 0 || (int32_t)tuning < 0)
        return -1;

    ds.motor = motor != 0;
    ds.last_write_clock = last_write;
    ds.motor_stop_clock = motor_stop;
    ds.long_gap_remainder = (int32_t)remainder;
    ds.gap_elapsed = (int32_t)elapsed;
    SIGNED_CHAR dir = (SIGNED_CHAR)direction;
    ds.last_direction = dir > 0 ? 1 : dir < 0 ? -1 : 0;
    ds.counter_offset = (long)(offset % 1000);
    ds.reset_with_cpu = reset_with_cpu != 0;
    ds.zero_gap_delay = (int)zero_gap;
    ds.speed_tuning = (int)tuning;
    ds.half_wave_toggle = toggle != 0;
    ds.half_wave_gap = (int32_t)half_gap;

    if (pending)
        datasette_alarm_at((cycle_count_t)due);
    else
        datasette_alarm_stop();

    ui_show_tape_present(ds.tap != nullptr);
    datasette_update_counter();
    ui_show_tape_motor(ds.motor);
    if (ds.tap != nullptr)
        ui_show_tape_control(ds.tap->deck_mode);
    datasette_window_clear();
    return 0;
}
