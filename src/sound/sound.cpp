/* sound.cpp - the sound core.
 *
 * Samples are made lazily: every SID register access first brings the
 * engines up to the main CPU's clock (sound_run_sound), and once a frame
 * frame timing calls sound_flush, which hands whole fragments of the
 * sample buffer to the output device, adjusts the sample rate to the
 * device's consumption and answers a -1/0/+1 speed hint. Two kinds of
 * engine feed the buffer: one works from clock deltas and says how many
 * samples fell into them (Cyclon), the other is asked for a number of
 * samples that the core works out from its own sample clock (Velox).
 *
 * The device is opened at the first run after start-up or after a reopen
 * request; any failure goes through sound_error, which closes everything
 * and turns "Sound" off. A real-time device (one that reports its buffer
 * space) may be suspended for "SoundSuspendTime" seconds when it drains
 * twice within one wall-clock second or the emulation cannot keep up.
 *
 * Everything runs on the emulation thread. The sample buffer is a fixed
 * array; nothing is allocated per sample. */
#include "sound/sound.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

#include "app/machine.h"
#include "app/main.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "host/ui.h"
#include "host/vsync.h"
#include "machine/maincpu.h"
#include "sound/sounddev.h"

/* ------------------------------------------------------------------------
 * State */

#define SOUND_MAX_DEVICES 31 /* registry slots; one more stays empty as the end */
#define SOUND_MAX_CHANNELS 2

typedef struct sound_settings_s {
    int enabled;              /* "Sound" */
    int sample_rate;          /* "SoundSampleRate", Hz */
    char *device_name;        /* "SoundDeviceName" */
    char *device_arg;         /* "SoundDeviceArg" */
    char *recdevice_name;     /* "SoundRecordDeviceName" */
    char *recdevice_arg;      /* "SoundRecordDeviceArg" */
    int buffer_size;          /* "SoundBufferSize", ms */
    int suspend_time;         /* "SoundSuspendTime", s; 0 never */
    int speed_adjustment;     /* "SoundSpeedAdjustment": 0 flexible, 1 adjusting, 2 exact */
    int oversample;           /* "SoundOversample": the shift, 0..3 */
} sound_settings_t;

typedef struct sound_state_s {
    DWORD cycles_per_sec;       /* machine timing */
    DWORD cycles_per_frame;
    double frames_per_sec;      /* cycles per second / cycles per frame */
    int relative_speed;         /* percent from frame timing; 0 counts as 100 */
    int warp;                   /* warp mode on */
    int channels;               /* 1, or 2 with the second SID */
    sid_engine_state_t *psid[SOUND_MAX_CHANNELS]; /* open engines, NULL when closed */
    double clkfactor;           /* main-CPU cycles per produced sample */
    double origclkfactor;       /* clkfactor as the engines were set up */
    double speed_factor;        /* the flush's rate correction, starts at 1.0 */
    double fclk;                /* clock of the last produced sample (sample engines) */
    cycle_count_t lastclk;      /* clock the engines were run up to */
    cycle_count_t wclk;         /* clock of the last store handed to the device's dump */
    int bufptr;                 /* frames held in buffer */
    const sound_device_t *playdev; /* NULL while closed */
    const sound_device_t *recdev;  /* NULL without a recording device */
    int fragsize;               /* frames */
    int fragnr;
    int bufsize;                /* fragsize x fragnr frames */
    int lastused;               /* frames queued in the device at the last flush */
    int drain_refill;           /* frames of the last "Buffer drained" refill, else 0 */
    int issuspended;            /* the playback device is suspended */
    int16_t lastsample[SOUND_MAX_CHANNELS]; /* the last frame written */
    int oversample_factor;      /* 1 << oversample_shift */
    int oversample_shift;
    time_t suspended_since;     /* second of a "SoundSuspendTime" suspension, 0 none */
    time_t last_drain_second;
    time_t last_hint_second;
    int device_open;            /* a sound_open succeeded */
    int cycle_based;            /* the open engine works from clock deltas */
    int reopen_request;         /* the next flush closes, the next run opens */
    int reinit_request;         /* the next flush sets the engines up again */
} sound_state_t;

static sound_settings_t sound_settings = {0, 22050, nullptr, nullptr, nullptr, nullptr,
                                          100, 0, 0, 0};
static sound_state_t snd = {};
static int16_t sound_buffer[SOUND_BUFSIZE * SOUND_MAX_CHANNELS]; /* frame i, channel c at i x channels + c */

static const sound_device_t *sound_devices[SOUND_MAX_DEVICES + 1]; /* registration order */
static log_t sound_log = LOG_INVALID;

static time_t sound_default_time(void)
{
    return time(nullptr);
}

static sound_time_func_t sound_time = sound_default_time;

void sound_set_time_func(sound_time_func_t func)
{
    sound_time = func != nullptr ? func : sound_default_time;
}

static int sound_is_suspended_for_time(void)
{
    return sound_settings.suspend_time > 0 && snd.suspended_since != 0;
}

void sound_request_reopen(void)
{
    snd.reopen_request = 1;
}

void sound_request_reinit(void)
{
    snd.reinit_request = 1;
}

/* ------------------------------------------------------------------------
 * Failure report and fades */

/* Closes everything and turns "Sound" off without its setter (the SID
   glue keeps calling the engine callbacks, which then return at once).
   Console and SID-player runs log the text; otherwise the user sees it. */
static void sound_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void sound_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);

    sound_close();
    if (console_mode || zsid_mode)
        log_message(sound_log, "%s", text);
    else
        ui_report_error("Sound: %s", text);
    lib_free(text);
    sound_settings.enabled = 0;
    if (!console_mode)
        ui_refresh_menu_values();
}

/* Writes n frames made from the last sample: fading out (-1), in (+1) or
   held (0). 0, or 1 after a failure (then sound is closed). */
static int sound_fade(int n, int direction)
{
    int16_t *p = (int16_t *)lib_malloc(sizeof(int16_t) * (size_t)n * (size_t)snd.channels);
    for (int i = 0; i < n; i++) {
        double f = direction < 0 ? (double)(n - i) / n : direction > 0 ? (double)i / n : 1.0;
        for (int c = 0; c < snd.channels; c++)
            p[i * snd.channels + c] = (int16_t)(snd.lastsample[c] * f);
    }
    int rc = snd.playdev->write(p, n * snd.channels);
    lib_free(p);
    if (rc != 0) {
        sound_error("write to sound device failed.");
        return 1;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Device registry */

int sound_register_device(const sound_device_t *pdevice)
{
    for (int i = 0; i < SOUND_MAX_DEVICES; i++) {
        if (sound_devices[i] == pdevice)
            return 0;
        if (sound_devices[i] == nullptr) {
            sound_devices[i] = pdevice;
            return 0;
        }
    }
    return 0;
}

const sound_device_t *sound_find_device(const char *name)
{
    if (name == nullptr)
        return sound_devices[0];
    for (int i = 0; sound_devices[i] != nullptr; i++)
        if (strcasecmp(sound_devices[i]->name, name) == 0)
            return sound_devices[i];
    return nullptr;
}

static const char *sound_name_or_none(const char *s)
{
    return s != nullptr && *s != '\0' ? s : nullptr;
}

/* ------------------------------------------------------------------------
 * Opening and closing */

/* The recording device did not work out: the setting is cleared. The
   device was opened just now without it, so no reopen follows. */
static void sound_forget_recording_device(void)
{
    resources_set_value("SoundRecordDeviceName", "");
    snd.reopen_request = 0;
}

/* Steps 18 on of the opening: the optional recording device, whose
   problems are only shown; playback goes on. */
static void sound_open_recording_device(const char *recname, const char *recparam, int speed)
{
    if (recname == nullptr)
        return;
    const sound_device_t *rdev = sound_find_device(recname);
    if (rdev == nullptr) {
        ui_report_error("Recording device %s doesn't exist!", recname);
        return;
    }
    if (rdev == snd.playdev) {
        ui_report_error("Recording device must be different from playback device");
        sound_forget_recording_device();
        return;
    }
    if (rdev->bufferspace != nullptr)
        ui_report_error("Warning! Recording device %s seems to be a realtime device!", recname);
    if (rdev->init == nullptr)
        return;

    int rspeed = speed, rfragsize = snd.fragsize, rfragnr = snd.fragnr, rchannels = snd.channels;
    if (rdev->init(recparam, &rspeed, &rfragsize, &rfragnr, &rchannels) != 0) {
        ui_report_error("Initialization failed for device `%s'.", rdev->name);
        sound_forget_recording_device();
        return;
    }
    if (rspeed == speed && rfragsize == snd.fragsize && rfragnr == snd.fragnr
        && rchannels == snd.channels) {
        snd.recdev = rdev;
        log_message(sound_log, "Opened recording device device `%s'", rdev->name);
        return;
    }
    ui_report_error("The recording device doesn't support current sound parameters");
    if (rdev->close != nullptr)
        rdev->close();
    sound_forget_recording_device();
}

int sound_open(void)
{
    if (sound_is_suspended_for_time())
        return 1;

    vsync_suspend_speed_eval();
    snd.channels = sid_sound_machine_channels();

    const char *playname = sound_name_or_none(sound_settings.device_name);
    const char *playparam = sound_name_or_none(sound_settings.device_arg);
    const char *recname = sound_name_or_none(sound_settings.recdevice_name);
    const char *recparam = sound_name_or_none(sound_settings.recdevice_arg);

    /* Buffer length and rate: out-of-range settings give the defaults. */
    double bufsize_s = sound_settings.buffer_size >= 100 && sound_settings.buffer_size <= 1000
                           ? sound_settings.buffer_size / 1000.0
                           : 0.1;
    int speed = sound_settings.sample_rate >= 8000 && sound_settings.sample_rate <= 50000
                    ? sound_settings.sample_rate
                    : 22050;

    /* One fragment is about a frame of samples, rounded up to a power of
       two; the buffer holds at least three. */
    int fragsize = snd.frames_per_sec >= 1.0 ? speed / (int)snd.frames_per_sec : speed;
    int shift = 1;
    while ((1 << shift) < fragsize)
        shift++;
    fragsize = 1 << shift;
    int fragnr = (int)((speed * bufsize_s + fragsize - 1) / fragsize);
    if (fragnr <= 2)
        fragnr = 3;

    const sound_device_t *pdev = sound_find_device(playname);
    if (pdev == nullptr) {
        sound_error("device '%s' not found or not supported.", playname != nullptr ? playname : "");
        return 1;
    }
    if (pdev->init != nullptr) {
        int channels = snd.channels;
        if (pdev->init(playparam, &speed, &fragsize, &fragnr, &channels) != 0) {
            sound_error("initialization failed for device `%s'.", pdev->name);
            return 1;
        }
        if (channels != snd.channels) {
            log_warning(sound_log, "sound device lacks stereo capability");
            snd.channels = 1;
        }
    }

    snd.issuspended = 0;
    snd.lastsample[0] = snd.lastsample[1] = 0;
    snd.playdev = pdev;
    snd.fragsize = fragsize;
    snd.fragnr = fragnr;
    snd.bufsize = fragsize * fragnr;
    snd.bufptr = 0;
    log_message(sound_log, "Opened device `%s', speed %dHz, fragment size %dms, buffer size %dms%s",
                pdev->name, speed, fragsize * 1000 / speed, snd.bufsize * 1000 / speed,
                snd.channels > 1 ? ", stereo" : "");
    sound_settings.sample_rate = speed;

    for (int c = 0; c < snd.channels; c++) {
        snd.psid[c] = sid_sound_machine_open(c);
        if (snd.psid[c] == nullptr) {
            sound_error("Cannot open SID engine");
            return 1;
        }
    }
    if (sound_init_engines() != 0)
        return 1;
    snd.reinit_request = 0;

    /* The SID player records as fast as it can on a device that does not
       pace it. */
    if (zsid_mode && pdev->bufferspace == nullptr)
        resources_set_value("WarpMode", 1);

    /* A real-time device starts with all but one fragment of silence. */
    if (pdev->bufferspace != nullptr) {
        int n = pdev->bufferspace() - snd.fragsize;
        if (n > 0) {
            n -= n % snd.fragsize;
            if (n > 0 && sound_fade(n, 0) != 0)
                return 1;
        }
    }

    snd.device_open = 1;
    snd.reopen_request = 0;
    sound_open_recording_device(recname, recparam, speed);
    return 0;
}

void sound_close(void)
{
    if (snd.playdev != nullptr) {
        log_message(sound_log, "Closing device `%s'", snd.playdev->name);
        if (snd.playdev->close != nullptr)
            snd.playdev->close();
        snd.playdev = nullptr;
    }
    if (snd.recdev != nullptr) {
        log_message(sound_log, "Closing recording device `%s'", snd.recdev->name);
        if (snd.recdev->close != nullptr)
            snd.recdev->close();
        snd.recdev = nullptr;
    }
    for (sid_engine_state_t *&psid : snd.psid) {
        if (psid != nullptr) {
            sid_sound_machine_close(psid);
            psid = nullptr;
        }
    }
    snd.lastused = 0;
    snd.drain_refill = 0;
    snd.device_open = 0;
    snd.reopen_request = 0;
    vsync_suspend_speed_eval();
}

int sound_init_engines(void)
{
    int speed;
    snd.cycle_based = sid_sound_machine_cycle_based();
    if (snd.cycle_based) {
        /* The engine clocks the chip itself; at another speed the same
           clocks give more or fewer samples per second. */
        int relative = snd.relative_speed > 0 ? snd.relative_speed : 100;
        snd.oversample_shift = 0;
        snd.oversample_factor = 1;
        speed = sound_settings.sample_rate * 100 / relative;
    } else {
        snd.oversample_shift = sound_settings.oversample;
        snd.oversample_factor = 1 << snd.oversample_shift;
        speed = sound_settings.sample_rate * snd.oversample_factor;
    }

    for (int c = 0; c < snd.channels; c++) {
        if (snd.psid[c] != nullptr
            && sid_sound_machine_init(snd.psid[c], speed, (int)snd.cycles_per_sec) == 0) {
            sound_error("Cannot initialize SID engine");
            return 1;
        }
    }

    snd.clkfactor = (double)snd.cycles_per_sec / sound_settings.sample_rate;
    if (snd.oversample_factor > 1) {
        snd.clkfactor /= snd.oversample_factor;
        log_message(sound_log, "Using %dx oversampling", snd.oversample_factor);
    }
    snd.origclkfactor = snd.clkfactor;
    snd.wclk = snd.lastclk = maincpu_clk;
    snd.speed_factor = 1.0;
    snd.fclk = (double)maincpu_clk;
    return 0;
}

/* ------------------------------------------------------------------------
 * Making samples (on every SID access) */

int sound_run_sound(void)
{
    if (!sound_settings.enabled || sound_is_suspended_for_time())
        return 1;
    if (snd.playdev == nullptr) {
        int rc = sound_open();
        if (rc != 0)
            return rc;
    }

    const int channels = snd.channels;
    if (snd.cycle_based) {
        /* A clock behind the last run (a stale clock) is nothing due. */
        int delta_all = (int)(maincpu_clk - snd.lastclk);
        if (delta_all <= 0)
            return 0;
        int nr = 0;
        for (int c = 0; c < channels; c++) {
            int delta = delta_all;
            nr = sid_sound_machine_calculate_samples(snd.psid[c],
                                                     sound_buffer + snd.bufptr * channels + c,
                                                     SOUND_BUFSIZE - snd.bufptr, channels, &delta);
            if (delta != 0) {
                sound_error("Sound buffer overflow (cycle based)");
                return 1;
            }
        }
        snd.bufptr += nr;
    } else {
        int nr = (int)(((double)maincpu_clk - snd.fclk) / snd.clkfactor);
        if (nr <= 0)
            return 0;
        if (snd.bufptr + nr > SOUND_BUFSIZE) {
            sound_error("Sound buffer overflow.");
            return 1;
        }
        for (int c = 0; c < channels; c++) {
            int delta = 0;
            sid_sound_machine_calculate_samples(snd.psid[c], sound_buffer + snd.bufptr * channels + c,
                                                nr, channels, &delta);
        }
        snd.fclk += nr * snd.clkfactor;
        snd.bufptr += nr;
    }
    snd.lastclk = maincpu_clk;
    return 0;
}

int sound_read(WORD addr, int chipno)
{
    if (sound_run_sound() != 0 || chipno >= snd.channels)
        return -1;
    return sid_sound_machine_read(snd.psid[chipno], addr);
}

void sound_store(WORD addr, BYTE val, int chipno)
{
    if (sound_run_sound() != 0 || chipno >= snd.channels)
        return;
    sid_sound_machine_store(snd.psid[chipno], addr, val);
    if (snd.playdev->dump != nullptr) {
        int rc = snd.playdev->dump(addr, val, maincpu_clk - snd.wclk);
        snd.wclk = maincpu_clk;
        if (rc != 0)
            sound_error("store to sounddevice failed.");
    }
}

void sound_reset(void)
{
    snd.wclk = snd.lastclk = maincpu_clk;
    snd.bufptr = 0;
    snd.fclk = (double)maincpu_clk;
    for (sid_engine_state_t *psid : snd.psid)
        if (psid != nullptr)
            sid_sound_machine_reset(psid, maincpu_clk);
}

/* ------------------------------------------------------------------------
 * The flush (once a frame) */

/* The first n x factor oversampled frames become n frames, each the floor
   mean of its factor frames, in place; the frames behind them follow. */
static void sound_decimate(int n)
{
    const int shift = snd.oversample_shift, factor = snd.oversample_factor;
    const int channels = snd.channels;
    for (int c = 0; c < channels; c++) {
        for (int i = 0; i < n; i++) {
            int sum = 0;
            for (int j = 0; j < factor; j++)
                sum += sound_buffer[(i * factor + j) * channels + c];
            sound_buffer[i * channels + c] = (int16_t)(sum >> shift);
        }
    }
    memmove(sound_buffer + n * channels, sound_buffer + n * factor * channels,
            sizeof(int16_t) * (size_t)(snd.bufptr - n * factor) * (size_t)channels);
    snd.bufptr -= n * factor - n;
}

/* Suspends sound for "SoundSuspendTime" seconds: the next flush closes it
   and nothing opens it before the time has passed. */
static void sound_suspend_for_time(time_t now, const char *reason)
{
    snd.suspended_since = now;
    log_warning(sound_log, "suspend, disabling sound for %d secs (%s)", sound_settings.suspend_time,
                reason);
    snd.reopen_request = 1;
}

/* The real-time device's part of the flush: the drain check, the rate
   correction and how much fits. 0 to go on writing *nr frames (may be
   lowered), 1 when this flush ends here. */
static int sound_flush_realtime(int relative_speed, int *nr, int *space_return)
{
    int space = snd.playdev->bufferspace();
    *space_return = space;
    if (space < 0 || space > snd.bufsize) {
        log_warning(sound_log, "fragment problems %d %d", space, snd.bufsize);
        sound_error("fragment problems.");
        return 1;
    }

    int used = snd.bufsize - space;
    if (used <= snd.fragsize) {
        /* Drained: refill with the last sample held, keep the samples. */
        if (sound_settings.suspend_time > 0) {
            time_t now = sound_time();
            if (now == snd.last_drain_second) {
                sound_suspend_for_time(now, "buffer overruns");
                return 1;
            }
            snd.last_drain_second = now;
        }
        int j = snd.bufsize - snd.fragsize;
        if (j > 0 && sound_fade(j, 0) != 0)
            return 1;
        snd.drain_refill = j;
        log_warning(sound_log, "Buffer drained");
        vsync_restart_speed_eval();
        return 1;
    }

    if (!snd.cycle_based && sound_settings.speed_adjustment == 1) {
        if (snd.drain_refill != 0)
            snd.lastused = used;
        snd.speed_factor += (used - snd.lastused) * 0.9 / snd.bufsize * snd.speed_factor;
    } else if (relative_speed > 0) {
        snd.speed_factor = relative_speed / 100.0;
    }
    snd.lastused = used;
    snd.drain_refill = 0;

    if (!snd.cycle_based && sound_settings.speed_adjustment != 2 && snd.recdev == nullptr)
        snd.speed_factor = ((*nr + used) * 0.12 / snd.bufsize + 0.9) * snd.speed_factor;

    snd.clkfactor = snd.origclkfactor * snd.speed_factor;
    if (snd.bufsize <= snd.cycles_per_frame / snd.clkfactor) {
        /* One frame's samples would fill the whole device buffer. */
        if (sound_settings.suspend_time > 0)
            sound_suspend_for_time(sound_time(), "running too slow");
        else
            sound_error("running too slow.");
        return 1;
    }

    /* Only whole fragments reach the device. */
    if (space < *nr && *nr < used)
        *nr = space - space % snd.fragsize;
    return 0;
}

int sound_flush(int relative_speed)
{
    if (!sound_settings.enabled) {
        if (snd.device_open)
            sound_close();
        return 0;
    }
    if (snd.reopen_request) {
        if (snd.device_open)
            sound_close();
        snd.reopen_request = 0;
    }
    if (sound_is_suspended_for_time()) {
        time_t since = sound_time() - snd.suspended_since;
        if (since < 0 || since >= sound_settings.suspend_time)
            snd.suspended_since = 0;
    }
    if (sound_run_sound() != 0)
        return 0;
    if (snd.reinit_request) {
        if (sound_init_engines() != 0)
            return 0;
        snd.reinit_request = 0;
    }

    /* Warp with a real-time device: the samples are thrown away. */
    if (snd.warp && snd.playdev->bufferspace != nullptr && snd.recdev == nullptr) {
        snd.bufptr = 0;
        return 0;
    }

    sound_resume();
    if (snd.playdev == nullptr)
        return 0;

    if (snd.playdev->flush != nullptr) {
        char *state = sid_sound_machine_dump_state(snd.psid[0]);
        int rc = snd.playdev->flush(state);
        lib_free(state);
        if (rc != 0) {
            sound_error("cannot flush.");
            return 0;
        }
    }

    /* Whole fragments of output frames; nr counts frames as the device
       gets them (one per oversampling factor frames made). */
    int nr = snd.bufptr - snd.bufptr % (snd.oversample_factor * snd.fragsize);
    if (nr == 0)
        return 0;
    nr >>= snd.oversample_shift;

    int space = 0;
    const int realtime = snd.playdev->bufferspace != nullptr;
    if (realtime && sound_flush_realtime(relative_speed, &nr, &space) != 0)
        return 0;
    /* Only what is written is decimated: frames left for a later flush
       stay oversampled, so that they are not averaged twice. */
    if (snd.oversample_factor > 1)
        sound_decimate(nr);

    if (nr > 0) {
        const int channels = snd.channels;
        int rc = snd.playdev->write(sound_buffer, nr * channels);
        if (rc == 0 && snd.recdev != nullptr)
            rc = snd.recdev->write(sound_buffer, nr * channels);
        if (rc != 0) {
            sound_error("write to sounddevice failed.");
            return 0;
        }
        snd.bufptr -= nr;
        for (int c = 0; c < channels; c++)
            snd.lastsample[c] = sound_buffer[(nr - 1) * channels + c];
        memmove(sound_buffer, sound_buffer + nr * channels,
                sizeof(int16_t) * (size_t)snd.bufptr * (size_t)channels);
    }

    /* The speed hint, at most once a wall-clock second, for a real-time
       device when the rate is not adjusted to it. */
    if (realtime && (snd.cycle_based || sound_settings.speed_adjustment == 2)) {
        time_t now = sound_time();
        if (now == snd.last_hint_second)
            return 0;
        snd.last_hint_second = now;
        int d = space - snd.bufptr;
        return d <= 0 ? -1 : d > snd.fragsize ? 1 : 0;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Suspend, resume, warp, speed and timing */

void sound_suspend(void)
{
    if (snd.playdev == nullptr)
        return;
    if (snd.playdev->write != nullptr && !snd.issuspended && snd.playdev->need_attenuation) {
        if (sound_fade(snd.fragsize, -1) != 0)
            return;
    }
    if (snd.playdev->suspend != nullptr && !snd.issuspended) {
        if (snd.playdev->suspend() != 0)
            return;
    }
    snd.issuspended = 1;
}

void sound_resume(void)
{
    if (snd.playdev == nullptr || !snd.issuspended)
        return;
    snd.issuspended = snd.playdev->resume != nullptr ? snd.playdev->resume() : 0;
    if (!snd.issuspended && snd.playdev->write != nullptr && snd.playdev->need_attenuation)
        sound_fade(snd.fragsize, 1);
}

void sound_set_warp_mode(int value)
{
    snd.warp = value;
    if (value)
        sound_suspend();
    else
        sound_resume();
}

void sound_set_relative_speed(int value)
{
    if (value != snd.relative_speed)
        snd.reinit_request = 1;
    snd.relative_speed = value;
}

void sound_set_machine_parameter(long cycles_per_second, long cycles_per_frame)
{
    snd.cycles_per_sec = (DWORD)cycles_per_second;
    snd.cycles_per_frame = (DWORD)cycles_per_frame;
    snd.frames_per_sec = (double)snd.cycles_per_sec / (double)snd.cycles_per_frame;
    snd.reinit_request = 1;
}

/* ------------------------------------------------------------------------
 * Snapshot, clocks, engine access */

void sound_snapshot_prepare(void)
{
    sound_run_sound();
}

void sound_snapshot_finish(void)
{
    /* All three clocks: a restored shadow alone ("SID" of 32 bytes) would
       leave the sample and dump clocks at the old machine's time. */
    snd.lastclk = maincpu_clk;
    snd.wclk = maincpu_clk;
    snd.fclk = (double)maincpu_clk;
}

int sound_sample_position(void)
{
    if (snd.clkfactor == 0.0)
        return 0;
    return (int)(((double)maincpu_clk - snd.fclk) / snd.clkfactor);
}

sid_engine_state_t *sound_get_psid(int chipno)
{
    if (chipno < 0 || chipno >= SOUND_MAX_CHANNELS)
        return nullptr;
    return snd.psid[chipno];
}

void sound_clock_overflow(cycle_count_t sub, void *data)
{
    snd.fclk -= sub;
    snd.lastclk -= sub;
    snd.wclk -= sub;
    for (sid_engine_state_t *psid : snd.psid)
        if (psid != nullptr)
            sid_sound_machine_prevent_clk_overflow(psid, sub);
}

/* ------------------------------------------------------------------------
 * Settings and options */

static int set_sound_enabled(int val, void *param)
{
    if (val)
        vsync_sound_sync_check();
    sound_settings.enabled = val;
    sid_set_sound_enabled(val);
    return 0;
}

static int set_sample_rate(int val, void *param)
{
    sound_settings.sample_rate = val;
    sound_request_reopen();
    return 0;
}

static int set_sound_string(const char *val, void *param)
{
    util_set_string((char **)param, val);
    sound_request_reopen();
    return 0;
}

static int set_buffer_size(int val, void *param)
{
    sound_settings.buffer_size = val;
    sound_request_reopen();
    return 0;
}

static int set_suspend_time(int val, void *param)
{
    sound_settings.suspend_time = val < 0 ? 0 : val;
    sound_request_reopen();
    return 0;
}

static int set_speed_adjustment(int val, void *param)
{
    sound_settings.speed_adjustment = val;
    return 0;
}

static int set_oversample(int val, void *param)
{
    if ((unsigned int)val > 3) {
        log_warning(sound_log, "Invalid oversampling factor %d.  Forcing 3.", val);
        val = 3;
    }
    sound_settings.oversample = val;
    sound_request_reopen();
    return 0;
}

static const resource_t sound_resources[] = {
    {"Sound", RESOURCE_INT, 1, &sound_settings.enabled, set_sound_enabled, nullptr},
    {"SoundSampleRate", RESOURCE_INT, 22050, &sound_settings.sample_rate, set_sample_rate,
     nullptr},
    {"SoundDeviceName", RESOURCE_STRING, "", &sound_settings.device_name, set_sound_string,
     &sound_settings.device_name},
    {"SoundDeviceArg", RESOURCE_STRING, "", &sound_settings.device_arg, set_sound_string,
     &sound_settings.device_arg},
    {"SoundRecordDeviceName", RESOURCE_STRING, "", &sound_settings.recdevice_name,
     set_sound_string, &sound_settings.recdevice_name},
    {"SoundRecordDeviceArg", RESOURCE_STRING, "", &sound_settings.recdevice_arg,
     set_sound_string, &sound_settings.recdevice_arg},
    {"SoundBufferSize", RESOURCE_INT, 100, &sound_settings.buffer_size, set_buffer_size, nullptr},
    {"SoundSuspendTime", RESOURCE_INT, 0, &sound_settings.suspend_time, set_suspend_time,
     nullptr},
    {"SoundSpeedAdjustment", RESOURCE_INT, 0, &sound_settings.speed_adjustment,
     set_speed_adjustment, nullptr},
    {"SoundOversample", RESOURCE_INT, 0, &sound_settings.oversample, set_oversample, nullptr},
    RESOURCE_LIST_END};

int sound_resources_init(void)
{
    return resources_register(sound_resources);
}

void sound_resources_shutdown(void)
{
    char **strings[] = {&sound_settings.device_name, &sound_settings.device_arg,
                        &sound_settings.recdevice_name, &sound_settings.recdevice_arg};
    for (char **s : strings) {
        lib_free(*s);
        *s = nullptr;
    }
}

static const cmdline_option_t sound_options[] = {
    {"-sound", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "Sound", 1, nullptr,
     "Enable sound playback"},
    {"+sound", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "Sound", 0, nullptr,
     "Disable sound playback"},
    {"-soundrate", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundSampleRate", 0, "<value>",
     "Set sound sample rate to <value> Hz"},
    {"-soundbufsize", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundBufferSize", 0,
     "<value>", "Set sound buffer size to <value> msec"},
    {"-sounddev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundDeviceName", 0, "<name>",
     "Specify sound driver"},
    {"-soundarg", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundDeviceArg", 0, "<args>",
     "Specify initialization parameters for sound driver"},
    {"-soundrecdev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundRecordDeviceName", 0,
     "<name>", "Specify recording sound driver"},
    {"-soundrecarg", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundRecordDeviceArg", 0,
     "<args>", "Specify initialization parameters for recording sound driver"},
    {"-soundsync", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "SoundSpeedAdjustment", 0,
     "<sync>", "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)"},
    CMDLINE_LIST_END};

int sound_cmdline_options_init(void)
{
    return cmdline_register_options(sound_options);
}

/* ------------------------------------------------------------------------
 * Start-up */

void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame)
{
    if (sound_log == LOG_INVALID)
        sound_log = log_open("Sound");
    snd.cycles_per_sec = cycles_per_second;
    snd.cycles_per_frame = cycles_per_frame;
    snd.frames_per_sec = (double)cycles_per_second / (double)cycles_per_frame;
    snd.reopen_request = 0;
    snd.reinit_request = 0;
    if (maincpu_clk_guard != nullptr)
        clkguard_add_callback(maincpu_clk_guard, sound_clock_overflow, nullptr);

    sounddev_allegro_register();
    sounddev_dummy_register();
    sounddev_fs_register();
    sounddev_speed_register();
    sounddev_dump_register();
    sounddev_wav_register();
}
