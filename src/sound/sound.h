/* sound.h - the sound core: SID register traffic turned into 16-bit samples
 * and handed in whole fragments to a sound output device; the device
 * registry, the once-a-frame flush with its speed hint, suspend, warp and
 * the "Sound" settings. See sound.cpp. */
#ifndef ZEMU_SOUND_SOUND_H
#define ZEMU_SOUND_SOUND_H

#include <ctime>

#include "framework/types.h"
#include "sound/sid.h"

/* One sound output device, registered by its owner and never freed. Every
   operation but write may be absent (NULL). */
typedef struct sound_device_s {
    /* Matched case-insensitively against "SoundDeviceName" and
       "SoundRecordDeviceName". */
    const char *name;
    /* Opens the device with its parameter text (NULL when none); may change
       the rate, the fragment size and count (frames) and the channels (a
       mono device sets 1). 0 on success. */
    int (*init)(const char *param, int *speed, int *fragsize, int *fragnr, int *channels);
    /* nr samples of all channels, interleaved (frames x channels). 0 on
       success. */
    int (*write)(int16_t *pbuf, int nr);
    /* Every SID register store: address, byte, clocks since the previous
       one. 0 on success. */
    int (*dump)(WORD addr, BYTE byte, cycle_count_t clks);
    /* Once a frame with the engine's state text. 0 on success. */
    int (*flush)(char *state);
    /* Free room in the device's buffer in frames; its presence marks a
       real-time device. */
    int (*bufferspace)(void);
    void (*close)(void);
    /* 0 = suspended. */
    int (*suspend)(void);
    /* 0 = running again; non-zero keeps the device suspended. */
    int (*resume)(void);
    /* Fade to silence before suspending and back in after resuming. */
    int need_attenuation;
} sound_device_t;

/* Frames the sample buffer holds. */
#define SOUND_BUFSIZE 0x8000

/* ------------------------------------------------------------------------
 * Start-up, settings, shutdown */

/* Timing, the clock guard and the six devices; once at start-up. */
void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame);
int sound_register_device(const sound_device_t *pdevice);
/* The registered device of that name (case-insensitive), the first one
   registered for NULL; NULL when there is none. */
const sound_device_t *sound_find_device(const char *name);
int sound_resources_init(void);
void sound_resources_shutdown(void);
int sound_cmdline_options_init(void);

/* The two requests that settings raise: the next flush closes the device
   (the next run opens it with the new values), or the next flush sets the
   engines up again. */
void sound_request_reopen(void);
void sound_request_reinit(void);

/* ------------------------------------------------------------------------
 * Device and engines */

/* Opens the playback device, the engines and the recording device. 0, or
   1 when sound cannot run (then it is off, or suspended for a while). */
int sound_open(void);
/* Closes both devices and the engines. */
void sound_close(void);
int sound_init_engines(void);

/* Brings the engines up to the main CPU's clock (on every SID access).
   0, or 1 when sound is off, suspended or failed. */
int sound_run_sound(void);
/* Once a frame from frame timing with its speed percent (0 in warp): the
   samples go to the device. A speed hint: -1 slower, +1 faster, 0. */
int sound_flush(int relative_speed);

/* The engine callbacks the SID glue installs while sound is on. */
int sound_read(WORD addr, int chipno);
void sound_store(WORD addr, BYTE val, int chipno);
void sound_reset(void);

/* Around the menus and in warp. */
void sound_suspend(void);
void sound_resume(void);
void sound_set_warp_mode(int value);
void sound_set_relative_speed(int value);
void sound_set_machine_parameter(long cycles_per_second, long cycles_per_frame);

/* ------------------------------------------------------------------------
 * Snapshot, clocks, engine access */

/* Before a machine snapshot is written: sound up to the main clock. */
void sound_snapshot_prepare(void);
/* After one was read: the sound's clocks are the main clock. */
void sound_snapshot_finish(void);
/* Whole samples between the last produced sample and the main clock. */
int sound_sample_position(void);
/* The engine state of chip 0 or 1, NULL while none is open. */
sid_engine_state_t *sound_get_psid(int chipno);
void sound_clock_overflow(cycle_count_t sub, void *data);

/* The wall clock in seconds (the C library's time of day by default); a
   test sets its own. NULL restores the default. */
typedef time_t (*sound_time_func_t)(void);
void sound_set_time_func(sound_time_func_t func);

#endif
