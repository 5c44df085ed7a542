/* platform.cpp - the platform layer's front: picks the back end (headless
 * or X11), and gives the emulation thread its one polling point and its
 * waits. Signal handlers and the back ends' own threads never act on the
 * emulation's state; they note what happened (a signal, the window's close
 * button), and platform_poll, called at every frame step and in every wait,
 * acts on it on the emulation thread. What must still be said when the
 * process cannot go on (a crash, a lost display) goes straight to the log's
 * descriptor. */
#include "host/platform/platform.h"

#include "host/platform/headless.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/platform/xwin.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

/* ------------------------------------------------------------------------
 * State */

static platform_backend_t platform_backend = headless_backend; /* running back end */
static int platform_started = 0;                               /* init succeeded */
static int platform_headless = 1;                              /* the headless back end runs */

/* Last signal noted by a handler, 0 when none. Lock-free so that a handler
   on any thread may store it. */
static std::atomic<int> platform_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "signal flag must be lock-free");

static void (*platform_signal_callback)(int) = nullptr;
static int (*platform_input_drain)(void) = nullptr; /* see platform_set_input_drain */

/* The window's close button was pressed and not yet acted on. */
static std::atomic<int> platform_close{0};
static void (*platform_close_callback)(void) = nullptr;

/* Descriptor of the log output for last words, -1 for none. */
static std::atomic<int> platform_log_fd{-1};

/* ------------------------------------------------------------------------
 * Polling and waits */

void platform_note_signal(int signo)
{
    platform_signal.store(signo, std::memory_order_relaxed);
}

void platform_set_signal_callback(void (*callback)(int signo))
{
    platform_signal_callback = callback;
}

void platform_note_close(void)
{
    platform_close.store(1, std::memory_order_relaxed);
}

void platform_set_close_callback(void (*callback)(void))
{
    platform_close_callback = callback;
}

void platform_set_log_fd(int fd)
{
    platform_log_fd.store(fd);
}

void platform_last_words(const char *text)
{
    int fd = platform_log_fd.load();
    size_t left = strlen(text);
    while (fd >= 0 && left > 0) {
        ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text += n;
        left -= (size_t)n;
    }
}

void platform_set_input_drain(int (*drain)(void))
{
    platform_input_drain = drain;
}

void platform_poll(void)
{
    if (platform_started && platform_backend.poll)
        platform_backend.poll();
    /* Scancodes queued by the input thread (or a test) reach the installed
       keyboard handler here, on the emulation thread. */
    keyboard_drain();
    if (platform_input_drain) /* mouse buttons from the library's input thread */
        platform_input_drain();
    textscreen_present();
    if (platform_signal.load(std::memory_order_relaxed) != 0) {
        int signo = platform_signal.exchange(0);
        if (signo != 0 && platform_signal_callback)
            platform_signal_callback(signo);
    }
    if (platform_close.load(std::memory_order_relaxed) != 0 && platform_close.exchange(0) != 0 &&
        platform_close_callback)
        platform_close_callback();
}

unsigned long long platform_time_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (unsigned long long)ts.tv_sec * 1000000ULL + (unsigned long long)ts.tv_nsec / 1000ULL;
}

void platform_sleep_until_us(unsigned long long deadline_us)
{
    struct timespec ts = {(time_t)(deadline_us / 1000000ULL), (long)(deadline_us % 1000000ULL) * 1000L};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void platform_wait_us(unsigned long us)
{
    /* Sleep in slices of at most 10 ms, so a signal noted on another thread
       is acted on soon. */
    const unsigned long slice = 10000;
    unsigned long long end = platform_time_us() + us;
    for (;;) {
        platform_poll();
        unsigned long long now = platform_time_us();
        if (now >= end)
            break;
        unsigned long long left = end - now;
        if (left > slice)
            left = slice;
        struct timespec ts = {(time_t)(left / 1000000ULL), (long)(left % 1000000ULL) * 1000L};
        nanosleep(&ts, nullptr);
    }
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

/* The last exit handler: the back end ends the graphics library itself
   (it is installed without an exit hook of its own). */
static void platform_at_exit(void)
{
    platform_shutdown();
}

int platform_init(int headless)
{
    static int exit_step_registered = 0;
    if (platform_started)
        return 0;
    /* Registered before every other exit handler of the program, so it
       runs after all of them. */
    if (!exit_step_registered && atexit(platform_at_exit) == 0)
        exit_step_registered = 1;
    if (!headless) {
        platform_backend = xwin_backend;
        if (platform_backend.init() == 0) {
            platform_started = 1;
            platform_headless = 0;
            return 0;
        }
    }
    platform_backend = headless_backend;
    if (platform_backend.init() < 0)
        return -1;
    platform_started = 1;
    platform_headless = 1;
    return 0;
}

void platform_shutdown(void)
{
    if (platform_started && platform_backend.shutdown)
        platform_backend.shutdown();
    platform_started = 0;
    platform_headless = 1;
}

int platform_is_headless(void)
{
    return platform_headless;
}

const char *platform_backend_name(void)
{
    return platform_backend.name;
}
