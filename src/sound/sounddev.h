/* sounddev.h - the sound output devices the sound core registers at
 * start-up, in this order: "allegro" (real-time playback, see
 * sounddevallegro.cpp), "dummy", "fs" (raw samples), "speed", "dump" (SID
 * register stores as text) and "wav" (see sounddev.cpp). */
#ifndef ZEMU_SOUND_SOUNDDEV_H
#define ZEMU_SOUND_SOUNDDEV_H

int sounddev_allegro_register(void);
int sounddev_dummy_register(void);
int sounddev_fs_register(void);
int sounddev_speed_register(void);
int sounddev_dump_register(void);
int sounddev_wav_register(void);

/* ------------------------------------------------------------------------
 * The "allegro" device's library calls, behind a record so that tests can
 * drive the device with a voice of their own. Positions are in samples of
 * the looping 16-bit mono sample. */
typedef struct sounddev_allegro_backend_s {
    /* remove_sound, the mixing rate as the configuration value (both
       "sb_freq" and "sound_freq" of section "sound"), detect_digi_driver,
       reserve_voices (1 digital, 0 MIDI) and install_sound (automatic
       digital driver, no MIDI). 0 when a digital driver with sound runs;
       *speed becomes the mixer's rate. Else -1 and *error the reason. */
    int (*install)(int *speed, const char **error);
    const char *(*driver_name)(void);
    const char *(*driver_desc)(void);
    /* create_sample (16 bits, mono, speed, length samples): its data, or
       NULL. */
    unsigned short *(*create_sample)(int speed, int length);
    void (*destroy_sample)(void);
    /* allocate_voice for the sample, then looping, volume 255, pan 128;
       the voice, or -1. */
    int (*allocate_voice)(void);
    void (*deallocate_voice)(int voice);
    void (*voice_start)(int voice);
    void (*voice_stop)(int voice);
    int (*voice_get_position)(int voice);
    void (*voice_set_position)(int voice, int position);
    /* Time for the bounded wait: monotonic microseconds, and a sleep that
       lets the mixer run. */
    unsigned long long (*now_us)(void);
    void (*sleep_us)(unsigned long us);
} sounddev_allegro_backend_t;

/* NULL restores the library. Only while the device is closed. */
void sounddev_allegro_set_backend(const sounddev_allegro_backend_t *backend);

#endif
