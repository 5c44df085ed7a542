/* vsync.h - frame timing: the end-of-frame step that paces the emulation
 * against real time (speed limit, frame skipping, warp), measures the real
 * speed and is the emulation thread's per-frame polling point. See
 * vsync.cpp. */
#ifndef ZEMU_HOST_VSYNC_H
#define ZEMU_HOST_VSYNC_H

#include "framework/types.h"

typedef void (*vsync_hook_t)(void);

/* Rate of the timer clock: the PC's timer chip input. */
#define VSYNC_TIMER_HZ 1193181

int vsync_resources_init(void);
int vsync_cmdline_options_init(void);

/* Keeps the machine's per-frame hook, which runs first at every frame end;
   starts the timer facility and suspends the speed measurement. */
void vsync_init(vsync_hook_t hook);
void vsync_shutdown(void);

/* Frames per second and cycles per second of the emulated machine;
   reprograms a running timer at once. */
void vsync_set_machine_rates(double refresh_frequency, long cycles_per_second);

/* Once per frame: the machine's hook, the speed limit and the skip
   decision, the speed measurement and the host's per-frame chores
   (platform_poll among them). 1 when the next frame is not to be drawn. */
int vsync_end_of_frame(void *canvas, int skipped);

/* The timer procedure: one tick, or one swallowed while the sound
   correction is negative. Safe on the timer's own thread. */
void vsync_timer_tick(void);

void vsync_suspend_speed_eval(void);
void vsync_restart_speed_eval(void);
/* Measured speed in percent and frame rate, -1 while suspended. */
double vsync_avg_speed(void);
double vsync_avg_fps(void);
void vsync_clock_overflow(cycle_count_t amount, void *data);
int vsync_sound_sync_check(void);

/* The timer period for a speed in percent and a refresh frequency, in
   timer-clock ticks. */
long vsync_timer_period(int speed, double refresh_frequency);

/* A clock for the timer and the speed measurement. By default both run on
   the platform layer's monotonic clock; a clock set here (tests) replaces
   it: its time drives the polled timer and the waits sleep on it. NULL
   restores the default. */
typedef struct vsync_clock_s {
    unsigned long long (*now_us)(void); /* monotonic microseconds */
    void (*sleep_us)(unsigned long us); /* lets that much time pass */
} vsync_clock_t;
void vsync_set_clock(const vsync_clock_t *clock);

/* The per-frame calls into neighbours that frame timing makes: the sound
   core's flush (its answer is the speed hint), speed and warp; the status
   bar's speed; the frame chores, which run the hot-key queue, the keyboard
   buffer, the PC joysticks and the LEDs. Tests replace them. */
typedef struct vsync_chores_s {
    int (*sound_flush)(int relative_speed);    /* -1 buffer too full, +1 running low, 0 */
    void (*sound_set_relative_speed)(int speed);
    void (*sound_set_warp_mode)(int warp);
    void (*statusbar_show_speed)(float speed, float fps, int warp);
    void (*frame_chores)(int warp);            /* hot keys, keyboard buffer, joysticks, LEDs */
} vsync_chores_t;
/* NULL restores the defaults. */
void vsync_set_chores(const vsync_chores_t *chores);

/* 1 while the frame timer runs, and its period in timer-clock ticks. */
int vsync_timer_running(void);
long vsync_timer_current_period(void);

#endif
