/* sounddevallegro.cpp - the "allegro" sound device: real-time playback
 * through the graphics library's digital sound. One looping 16-bit mono
 * sample of fragment size x fragment count samples plays on one voice; the
 * writer fills it fragment by fragment behind the play position, waiting
 * while the fragment it is about to fill is the one being played. The
 * library mixes on a thread of its own, so the wait sleeps between polls
 * of the play position, and it is bounded: a mixer that stops moving makes
 * the write fail instead of hanging the emulation.
 *
 * The library's digital sound runs only beside its X11 system driver (the
 * windowed program); in console mode, without a display or without a
 * sound card the installation fails and the device cannot open. Its no-
 * sound driver counts as a failure too.
 *
 * The library calls sit behind sounddev_allegro_backend_t so that tests
 * can play the device against a voice of their own. */
#include "sound/sounddev.h"

#include <allegro.h>

#include <cstring>

#include "framework/log.h"
#include "host/platform/platform.h"
#include "sound/sound.h"

/* ------------------------------------------------------------------------
 * The library back end */

static SAMPLE *sounddev_allegro_sample = nullptr;

static int sounddev_allegro_lib_install(int *speed, const char **error)
{
    /* Without the library's own start-up its sound cannot be installed. */
    if (system_driver == nullptr) {
        *error = "the graphics library is not running";
        return -1;
    }
    remove_sound();
    /* The rate goes in through the configuration. Set in an override block
       held in memory, it never reaches a configuration file of the user.
       Debian's library reads "sound_freq"; "sb_freq" is the older key. */
    static const char override_data[] = "[sound]\n";
    override_config_data(override_data, (int)strlen(override_data));
    set_config_int("sound", "sb_freq", *speed);
    set_config_int("sound", "sound_freq", *speed);
    detect_digi_driver(DIGI_AUTODETECT);
    reserve_voices(1, 0);
    int rc = install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    override_config_data(nullptr, 0);
    if (rc != 0) {
        *error = allegro_error;
        return -1;
    }
    if (digi_driver == nullptr || digi_driver->id == DIGI_NONE) {
        remove_sound();
        *error = "no digital sound driver";
        return -1;
    }
    int mixer = get_mixer_frequency();
    if (mixer > 0)
        *speed = mixer;
    return 0;
}

static const char *sounddev_allegro_lib_driver_name(void)
{
    return digi_driver != nullptr ? digi_driver->name : "";
}

static const char *sounddev_allegro_lib_driver_desc(void)
{
    return digi_driver != nullptr ? digi_driver->desc : "";
}

static unsigned short *sounddev_allegro_lib_create_sample(int speed, int length)
{
    sounddev_allegro_sample = create_sample(16, 0, speed, length);
    return sounddev_allegro_sample != nullptr ? (unsigned short *)sounddev_allegro_sample->data
                                              : nullptr;
}

static void sounddev_allegro_lib_destroy_sample(void)
{
    if (sounddev_allegro_sample != nullptr)
        destroy_sample(sounddev_allegro_sample);
    sounddev_allegro_sample = nullptr;
}

static int sounddev_allegro_lib_allocate_voice(void)
{
    int voice = allocate_voice(sounddev_allegro_sample);
    if (voice < 0)
        return -1;
    voice_set_playmode(voice, PLAYMODE_LOOP);
    voice_set_volume(voice, 255);
    voice_set_pan(voice, 128);
    return voice;
}

static const sounddev_allegro_backend_t sounddev_allegro_library = {
    sounddev_allegro_lib_install,        /* install */
    sounddev_allegro_lib_driver_name,    /* driver_name */
    sounddev_allegro_lib_driver_desc,    /* driver_desc */
    sounddev_allegro_lib_create_sample,  /* create_sample */
    sounddev_allegro_lib_destroy_sample, /* destroy_sample */
    sounddev_allegro_lib_allocate_voice, /* allocate_voice: looping, full volume, centre */
    deallocate_voice,                    /* deallocate_voice */
    voice_start,                         /* voice_start */
    voice_stop,                          /* voice_stop */
    voice_get_position,                  /* voice_get_position */
    voice_set_position,                  /* voice_set_position */
    platform_time_us,                    /* now_us */
    platform_wait_us,                    /* sleep_us: also polls the host */
};

static const sounddev_allegro_backend_t *sounddev_allegro_lib = &sounddev_allegro_library;

void sounddev_allegro_set_backend(const sounddev_allegro_backend_t *backend)
{
    sounddev_allegro_lib = backend != nullptr ? backend : &sounddev_allegro_library;
}

/* ------------------------------------------------------------------------
 * State */

/* How long the writer sleeps between two looks at the play position. */
#define SOUNDDEV_ALLEGRO_POLL_US 1000

typedef struct sounddev_allegro_state_s {
    unsigned short *data; /* the sample's data: unsigned 16-bit, 0x8000 silence */
    int voice;            /* its voice */
    int speed;            /* Hz */
    int fragment_bytes;   /* fragment size x 2 */
    int buffer_bytes;     /* fragment bytes x fragment count */
    int written_pos;      /* write position in bytes */
    int restart;          /* the voice is stopped: the next write starts it */
    long written;         /* samples written since the last reset (up to the buffer) */
} sounddev_allegro_state_t;

static sounddev_allegro_state_t sda = {nullptr, -1, 0, 0, 0, 0, 0, 0};

/* ------------------------------------------------------------------------
 * The device */

static int sounddev_allegro_init(const char *param, int *speed, int *fragsize, int *fragnr,
                                 int *channels)
{
    *channels = 1;
    log_message(LOG_GENERAL, "Starting up Allegro sound...  ");

    const char *error = "";
    if (sounddev_allegro_lib->install(speed, &error) != 0) {
        log_message(LOG_GENERAL, "Failed: %s\n", error);
        return 1;
    }
    log_message(LOG_GENERAL, "OK: %s, %s\n", sounddev_allegro_lib->driver_name(),
                sounddev_allegro_lib->driver_desc());

    int samples = *fragsize * *fragnr;
    sda.fragment_bytes = *fragsize * 2;
    sda.buffer_bytes = sda.fragment_bytes * *fragnr;
    sda.speed = *speed;
    sda.data = sounddev_allegro_lib->create_sample(*speed, samples);
    if (sda.data == nullptr) {
        log_message(LOG_GENERAL, "Cannot create the Allegro sample!\n");
        return 1;
    }
    for (int i = 0; i < samples; i++)
        sda.data[i] = 0x8000;

    sda.voice = sounddev_allegro_lib->allocate_voice();
    if (sda.voice < 0) {
        log_message(LOG_GENERAL, "Cannot allocate Allegro voice!\n");
        sounddev_allegro_lib->destroy_sample();
        sda.data = nullptr;
        return 1;
    }

    sda.written_pos = 0;
    sda.restart = 1;
    sda.written = 0;
    return 0;
}

/* Whether the fragment at the write position is clear of the one being
   played (play position p in bytes). */
static int sounddev_allegro_fragment_free(int p)
{
    const int w = sda.written_pos, fb = sda.fragment_bytes, bb = sda.buffer_bytes;
    const int e = p + fb;
    if (e < bb)
        return w >= e || w + fb - 1 < p;
    /* The playing fragment wraps past the end of the buffer. */
    return w + fb - 1 < p && w >= e - bb;
}

/* Waits until the fragment at the write position may be filled. At most
   about twice the buffer's duration: then the mixer has stalled. 0 or -1. */
static int sounddev_allegro_wait(void)
{
    const unsigned long long bound_us =
        2ull * (unsigned long long)(sda.buffer_bytes / 2) * 1000000ull / (unsigned long long)sda.speed;
    const unsigned long long start = sounddev_allegro_lib->now_us();
    for (;;) {
        int p = sounddev_allegro_lib->voice_get_position(sda.voice);
        if (p >= 0 && sounddev_allegro_fragment_free(p * 2))
            return 0;
        if (sounddev_allegro_lib->now_us() - start >= bound_us)
            return -1;
        sounddev_allegro_lib->sleep_us(SOUNDDEV_ALLEGRO_POLL_US);
    }
}

static int sounddev_allegro_write(int16_t *pbuf, int nr)
{
    const int fragsize = sda.fragment_bytes / 2;
    const int frags = nr / fragsize; /* a partial fragment is not played */

    for (int f = 0; f < frags; f++) {
        if (!sda.restart && sounddev_allegro_wait() != 0) {
            log_message(LOG_GENERAL, "Allegro sound: the voice does not play.");
            return 1;
        }
        /* Signed samples become the sample's unsigned ones. */
        unsigned short *dest = sda.data + sda.written_pos / 2;
        const int16_t *src = pbuf + f * fragsize;
        for (int i = 0; i < fragsize; i++)
            dest[i] = (unsigned short)((WORD)src[i] ^ 0x8000);
        sda.written_pos += sda.fragment_bytes;
        if (sda.written_pos >= sda.buffer_bytes)
            sda.written_pos = 0;
        if (sda.restart) {
            sda.restart = 0;
            sounddev_allegro_lib->voice_set_position(sda.voice, 0);
            sounddev_allegro_lib->voice_start(sda.voice);
        }
    }

    /* Only counts up to the buffer's length matter. */
    sda.written += nr;
    if (sda.written > sda.buffer_bytes / 2)
        sda.written = sda.buffer_bytes / 2;
    return 0;
}

/* Free room in frames: the buffer less what is queued ahead of the play
   position (never more than was written). */
static int sounddev_allegro_bufferspace(void)
{
    int d = sda.written_pos - sounddev_allegro_lib->voice_get_position(sda.voice) * 2;
    if (d < 0)
        d += sda.buffer_bytes;
    d /= 2;
    if (d > sda.written)
        d = (int)sda.written;
    return sda.buffer_bytes / 2 - d;
}

static void sounddev_allegro_close(void)
{
    sounddev_allegro_lib->voice_stop(sda.voice);
    sounddev_allegro_lib->deallocate_voice(sda.voice);
    sounddev_allegro_lib->destroy_sample();
    sda.voice = -1;
    sda.data = nullptr;
}

static int sounddev_allegro_suspend(void)
{
    sounddev_allegro_lib->voice_stop(sda.voice);
    sda.restart = 1;
    return 0;
}

/* The voice restarts with the next write, from the start of the buffer. */
static int sounddev_allegro_resume(void)
{
    sda.written_pos = 0;
    sda.written = 0;
    return 0;
}

static const sound_device_t sounddev_allegro_device = {
    "allegro",                    /* name */
    sounddev_allegro_init,        /* init: installs the driver, makes the sample and voice */
    sounddev_allegro_write,       /* write: whole fragments behind the play position */
    nullptr,                      /* dump */
    nullptr,                      /* flush */
    sounddev_allegro_bufferspace, /* bufferspace: a real-time device */
    sounddev_allegro_close,       /* close */
    sounddev_allegro_suspend,     /* suspend: stops the voice */
    sounddev_allegro_resume,      /* resume: restarts at the next write */
    1,                            /* need_attenuation */
};

int sounddev_allegro_register(void)
{
    log_message(LOG_GENERAL, "Initializing Allegro sound device.\n");
    return sound_register_device(&sounddev_allegro_device);
}
