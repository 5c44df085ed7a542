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
   when the X11 back end cannot start, falls back to headless. 0 or -1. */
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

/* Waits about us microseconds without using the CPU, polling as it goes. */
void platform_wait_us(unsigned long us);

/* Monotonic time in microseconds. */
unsigned long long platform_time_us(void);

/* Async-signal-safe: notes that signo arrived; the next platform_poll hands
   it to the signal callback. */
void platform_note_signal(int signo);

/* The function platform_poll calls with a noted signal number. */
void platform_set_signal_callback(void (*callback)(int signo));

#endif
