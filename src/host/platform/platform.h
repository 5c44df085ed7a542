/* platform.h - the host platform layer under the host services: which back
 * end runs (headless or an X11 window through Allegro), host event polling
 * and waits. See platform.cpp. */
#ifndef ZEMU_PLATFORM_H
#define ZEMU_PLATFORM_H

/* One back end of the platform layer. Each is a static const record in its
   own file; platform_init copies the chosen one in. */
typedef struct platform_backend_s {
    const char *name;       /* "headless" or "x11", for the log */
    int (*init)(void);      /* starts the back end; 0, or -1 when it cannot run */
    void (*shutdown)(void); /* stops it; safe when init never ran or failed */
    void (*poll)(void);     /* drains host events queued by other threads */
} platform_backend_t;

/* Starts the headless back end when headless is non-zero, else the X11 one;
   when the X11 back end cannot start, falls back to headless. 0 or -1.
   The first call registers the exit handler that shuts the back end down
   (and with it the graphics library): call it before registering other
   exit handlers, so that it runs last. */
int platform_init(int headless);
void platform_shutdown(void);

/* 1 while the headless back end runs (or none has been started yet). */
int platform_is_headless(void);
const char *platform_backend_name(void);

/* The emulation thread's polling point: call it at every frame step and in
   every wait loop. Drains host events and acts on a fatal signal that a
   signal handler noted (the signal callback does not return then). Cheap
   when nothing is pending: one relaxed load. */
void platform_poll(void);

/* A queue of host input that platform_poll also drains on the emulation
   thread, registered by the module that fills it (the mouse's ring);
   returns the events applied. NULL for none. */
void platform_set_input_drain(int (*drain)(void));

/* Waits about us microseconds without using the CPU, polling as it goes. */
void platform_wait_us(unsigned long us);

/* Sleeps until the monotonic time (platform_time_us) reaches deadline_us,
   in one sleep to that absolute time; returns early when a signal
   arrives. Does not poll. */
void platform_sleep_until_us(unsigned long long deadline_us);

/* Monotonic time in microseconds. */
unsigned long long platform_time_us(void);

/* Async-signal-safe: notes that signo arrived; the next platform_poll hands
   it to the signal callback. */
void platform_note_signal(int signo);

/* The function platform_poll calls with a noted signal number. */
void platform_set_signal_callback(void (*callback)(int signo));

/* Safe on any thread: notes that the window's close button was pressed;
   the next platform_poll calls the close callback. */
void platform_note_close(void);
void platform_set_close_callback(void (*callback)(void));

/* The descriptor of the log output (-1: none), for platform_last_words. */
void platform_set_log_fd(int fd);

/* Async-signal-safe and safe on any thread: writes the text straight to
   the log's descriptor, for what must be said when the process is about
   to end without its exit handlers. */
void platform_last_words(const char *text);

#endif
