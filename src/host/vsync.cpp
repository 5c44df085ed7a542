/* vsync.cpp - frame timing.
 *
 * The video chip calls vsync_end_of_frame at the start of every frame. It
 * runs the machine's per-frame hook, keeps the speed limit with a timer
 * that ticks once per emulated frame at the wanted speed (programmed in
 * ticks of the PC timer clock, 1,193,181 Hz), decides whether the next
 * frame is drawn or skipped, feeds the sound core's speed hint back into
 * the timer, measures the real speed and frame rate, and runs the host's
 * per-frame chores and the platform's poll (so a fatal signal is acted on
 * within a frame).
 *
 * The timer is polled: elapsed monotonic time (or a test's clock) turns
 * into ticks whenever the frame code looks at the counter, so the time of
 * the next tick is always known and a wait sleeps until exactly then, in
 * one sleep per frame, with or without a display. A periodic timer thread
 * (the graphics library's) would leave the wait nothing to do but poll. */
#include "host/vsync.h"

#include "app/machine.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/resources.h"
#include "host/joystick.h"
#include "host/kbdint.h"
#include "host/platform/platform.h"
#include "host/statusbar.h"
#include "host/ui.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "sound/sound.h"

#include <atomic>
#include <cmath>

/* ------------------------------------------------------------------------
 * State */

typedef struct vsync_state_s {
    int speed;                      /* "Speed": percent, 0 = no limit */
    int refresh_rate;               /* "RefreshRate": 0 automatic, n draws one in n */
    int warp;                       /* "WarpMode" */
    int timer_speed;                /* speed the timer runs for; 0 off, -1 never programmed */
    double refresh_frequency;       /* emulated frames per second */
    long cycles_per_second;         /* emulated clock rate */
    vsync_hook_t hook;              /* the machine's per-frame step */
    int frames_since_drawn;         /* frames skipped in a row */
    int skipped_in_window;          /* frames of the window not drawn */
    int window_frames;              /* frames counted in the window */
    int suspended;                  /* the window must not be evaluated */
    double last_time;               /* seconds at the end of the last window */
    cycle_count_t last_clock;       /* main clock then */
    double measured_fps;            /* frames drawn per second */
    double measured_speed;          /* percent of real speed */
} vsync_state_t;

static vsync_state_t vs = {100, 0, 0, -1, 50.0, 985248, nullptr, 0, 0, 0, 1, 0.0, 0, 0.0, 0.0};

/* Touched by the timer procedure: lock-free, so that a timer on another
   thread could drive them; the frame code changes them with atomic
   read-modify-writes. */
static std::atomic<int> vsync_ticks{0};      /* ticks since the last reset */
static std::atomic<int> vsync_adjustment{0}; /* sound correction in ticks */
static_assert(std::atomic<int>::is_always_lock_free, "tick counter must be lock-free");

/* The clock and the timer back end. */
static const vsync_clock_t *vsync_clock = nullptr;  /* set by tests */
static int timer_running = 0;                       /* the timer is programmed */
static long timer_period = 0;                       /* its period in timer-clock ticks */
static unsigned long long timer_base_us = 0;        /* time of tick 0 */
static unsigned long long timer_delivered = 0;      /* ticks delivered since then */

/* ------------------------------------------------------------------------
 * The per-frame neighbours */

/* The host's per-frame chores: the hot-key command queue, the keyboard
   buffer, the PC joysticks and the keyboard LEDs. */
static void vsync_frame_chores(int warp)
{
    kbdint_flush_commands();
    kbdbuf_flush();
    host_joystick_update();
    ui_leds_set_warp(warp);
    ui_leds_update();
}

static const vsync_chores_t vsync_default_chores = {
    sound_flush,                /* sound_flush */
    sound_set_relative_speed,   /* sound_set_relative_speed */
    sound_set_warp_mode,        /* sound_set_warp_mode */
    statusbar_show_speed,       /* statusbar_show_speed */
    vsync_frame_chores,         /* frame_chores */
};
static vsync_chores_t vsync_chores = vsync_default_chores;

void vsync_set_chores(const vsync_chores_t *chores)
{
    vsync_chores = chores ? *chores : vsync_default_chores;
}

/* ------------------------------------------------------------------------
 * Clock and timer */

static unsigned long long vsync_now_us(void)
{
    return vsync_clock ? vsync_clock->now_us() : platform_time_us();
}

long vsync_timer_period(int speed, double refresh_frequency)
{
    return (long)(1193181.0 / ((double)speed / 100.0 * refresh_frequency) + 0.5);
}

void vsync_timer_tick(void)
{
    int adj = vsync_adjustment.load(std::memory_order_relaxed);
    while (adj < 0) {
        if (vsync_adjustment.compare_exchange_weak(adj, adj + 1))
            return;
    }
    vsync_ticks.fetch_add(1);
}

/* Delivers the ticks that elapsed since the last look. */
static void vsync_timer_poll(void)
{
    if (!timer_running || timer_period <= 0)
        return;
    unsigned long long elapsed = vsync_now_us() - timer_base_us;
    unsigned long long due =
        (unsigned long long)((long double)elapsed * VSYNC_TIMER_HZ / 1000000.0L / (long double)timer_period);
    while (timer_delivered < due) {
        timer_delivered++;
        vsync_timer_tick();
    }
}

/* The time at which the next tick is due. */
static unsigned long long vsync_next_tick_us(void)
{
    unsigned long long next = timer_delivered + 1;
    return timer_base_us +
           (unsigned long long)ceill((long double)next * timer_period * 1000000.0L / VSYNC_TIMER_HZ);
}

static void vsync_timer_remove(void)
{
    timer_running = 0;
    timer_period = 0;
}

/* Programs the timer with the period for the speed; a new period starts
   now, ticks already delivered stay. 0 or -1. */
static int vsync_timer_install(int speed)
{
    long period = vsync_timer_period(speed, vs.refresh_frequency);
    if (period <= 0)
        return -1;
    timer_base_us = vsync_now_us();
    timer_delivered = 0;
    timer_period = period;
    timer_running = 1;
    return 0;
}

/* Programs the timer for a speed (0 removes it). */
static void vsync_program_timer(int speed)
{
    vs.timer_speed = speed;
    if (speed == 0) {
        vsync_timer_remove();
        return;
    }
    if (vsync_timer_install(speed) < 0) {
        vs.timer_speed = 0;
        vs.speed = 0;
    }
}

/* Waits until the tick counter exceeds n: sleeps until the next tick is
   due (a swallowed tick makes it one more round), polling the host between
   sleeps. A signal cuts a sleep short, so it is acted on at once. */
static void vsync_wait_ticks(int n)
{
    for (;;) {
        vsync_timer_poll();
        if (vsync_ticks.load() > n || !timer_running)
            return;
        platform_poll();
        unsigned long long at = vsync_next_tick_us();
        if (vsync_clock) {
            unsigned long long now = vsync_now_us();
            vsync_clock->sleep_us(at > now ? (unsigned long)(at - now) : 1);
        } else {
            platform_sleep_until_us(at);
        }
    }
}

void vsync_set_clock(const vsync_clock_t *clock)
{
    int speed = vs.timer_speed;
    vsync_timer_remove();
    vsync_clock = clock;
    vs.timer_speed = -1;
    if (speed > 0)
        vsync_program_timer(speed);
}

int vsync_timer_running(void)
{
    return timer_running;
}

long vsync_timer_current_period(void)
{
    return timer_running ? timer_period : 0;
}

/* ------------------------------------------------------------------------
 * The frame step */

static void vsync_measure(void)
{
    if ((double)vs.window_frames < 2.0 * vs.refresh_frequency) {
        vs.window_frames++;
        return;
    }
    double now = (double)vsync_now_us() / 1000000.0;
    double elapsed = now - vs.last_time;
    /* A window in which no time passed cannot be evaluated. */
    if (!vs.suspended && elapsed > 0.0) {
        vs.measured_fps = (double)(vs.window_frames - vs.skipped_in_window + 1) / elapsed;
        DWORD cycles = (DWORD)(maincpu_clk - vs.last_clock);
        vs.measured_speed = ((double)cycles / elapsed) / (double)vs.cycles_per_second * 100.0;
    }
    vsync_chores.statusbar_show_speed((float)vs.measured_speed, (float)vs.measured_fps, vs.warp);
    vs.last_clock = maincpu_clk;
    vs.suspended = 0;
    vs.skipped_in_window = 0;
    vs.window_frames = 0;
    vs.last_time = now;
}

int vsync_end_of_frame(void *canvas, int skipped)
{
    int skip_next = 0;

    if (vs.hook)
        vs.hook();

    int wanted = vs.warp ? 0 : (vs.speed != 0 ? vs.speed : (vs.refresh_rate == 0 ? 100 : 0));
    if (wanted != vs.timer_speed)
        vsync_program_timer(wanted);

    if (skipped)
        vs.skipped_in_window++;

    if (vsync_adjustment.load() > 0) {
        vsync_adjustment.fetch_sub(1);
        vsync_ticks.fetch_add(1);
    }

    vsync_timer_poll();
    if (vs.warp) {
        if (vs.frames_since_drawn <= 9) {
            skip_next = 1;
            vs.frames_since_drawn++;
        } else {
            vsync_ticks.store(0);
            vs.frames_since_drawn = 0;
        }
        vsync_chores.sound_flush(0);
    } else {
        if (vs.refresh_rate > 0) {
            if (timer_running)
                vsync_wait_ticks(vs.frames_since_drawn);
            if (vs.frames_since_drawn < vs.refresh_rate - 1) {
                skip_next = 1;
                vs.frames_since_drawn++;
            } else {
                vsync_ticks.store(0);
                vs.frames_since_drawn = 0;
            }
        } else if (timer_running && vsync_ticks.load() <= vs.frames_since_drawn) {
            /* On time or ahead: wait for the frame's tick, draw the next. */
            vsync_wait_ticks(vs.frames_since_drawn);
            vsync_ticks.store(0);
            vs.frames_since_drawn = 0;
        } else if (vs.frames_since_drawn <= 9) {
            skip_next = 1;
            vs.frames_since_drawn++;
        } else {
            vs.frames_since_drawn = 0;
            vsync_ticks.store(0);
        }
        vsync_adjustment.fetch_add(vsync_chores.sound_flush(vs.speed));
    }

    vsync_measure();

    vsync_chores.frame_chores(vs.warp);
    platform_poll();
    return skip_next;
}

/* ------------------------------------------------------------------------
 * Speed measurement */

void vsync_suspend_speed_eval(void)
{
    vs.suspended = 1;
}

void vsync_restart_speed_eval(void)
{
    vs.suspended = 1;
}

double vsync_avg_speed(void)
{
    return vs.suspended ? -1.0 : vs.measured_speed;
}

double vsync_avg_fps(void)
{
    return vs.suspended ? -1.0 : vs.measured_fps;
}

void vsync_clock_overflow(cycle_count_t amount, void *data)
{
    vs.last_clock -= amount;
}

int vsync_sound_sync_check(void)
{
    return 0;
}

void vsync_set_machine_rates(double refresh_frequency, long cycles_per_second)
{
    vs.refresh_frequency = refresh_frequency;
    vs.cycles_per_second = cycles_per_second;
    if (vs.timer_speed == 0)
        vsync_timer_remove();
    else if (vs.timer_speed > 0)
        vsync_program_timer(vs.timer_speed);
}

/* ------------------------------------------------------------------------
 * Settings and options */

static int set_speed(int val, void *param)
{
    vs.speed = val;
    vsync_chores.sound_set_relative_speed(val);
    return 0;
}

static int set_refresh_rate(int val, void *param)
{
    if (val < 0)
        return -1;
    vs.refresh_rate = val;
    return 0;
}

static int set_warp_mode(int val, void *param)
{
    vs.warp = val;
    vsync_chores.sound_set_warp_mode(val);
    return 0;
}

static const resource_t vsync_resources[] = {
    {"Speed", RESOURCE_INT, 100, &vs.speed, set_speed, nullptr},
    {"RefreshRate", RESOURCE_INT, 0, &vs.refresh_rate, set_refresh_rate, nullptr},
    {"WarpMode", RESOURCE_INT, 0, &vs.warp, set_warp_mode, nullptr},
    RESOURCE_LIST_END};

static const cmdline_option_t vsync_options[] = {
    {"-speed", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Speed", 0, "<percent>",
     "Limit emulation speed to specified value"},
    {"-refresh", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "RefreshRate", 0, "<value>",
     "Update every <value> frames (`0' for automatic)"},
    {"-warp", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "WarpMode", 1, nullptr, "Enable warp mode"},
    {"+warp", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "WarpMode", 0, nullptr, "Disable warp mode"},
    CMDLINE_LIST_END};

int vsync_resources_init(void)
{
    return resources_register(vsync_resources);
}

int vsync_cmdline_options_init(void)
{
    return cmdline_register_options(vsync_options);
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

void vsync_init(vsync_hook_t hook)
{
    vsync_timer_remove();
    vs.hook = hook;
    vs.timer_speed = -1;
    vs.frames_since_drawn = 0;
    vs.skipped_in_window = 0;
    vs.window_frames = 0;
    vs.suspended = 1;
    vs.last_time = (double)vsync_now_us() / 1000000.0;
    vs.last_clock = maincpu_clk;
    vsync_ticks.store(0);
    vsync_adjustment.store(0);
    vsync_sound_sync_check();
    if (maincpu_clk_guard != nullptr)
        clkguard_add_callback(maincpu_clk_guard, vsync_clock_overflow, nullptr);
}

void vsync_shutdown(void)
{
    vsync_timer_remove();
}
