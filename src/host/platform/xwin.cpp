/* xwin.cpp - the platform back end with a display: the graphics library
 * with its autodetected system driver (an X11 window) and its timer. The
 * library's own threads deliver input and timer ticks; they only queue them
 * for the emulation thread, which drains them in poll. */
#include "host/platform/xwin.h"

#include "host/platform/keyboard.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

static int xwin_started = 0; /* system driver and timer installed */

/* The library's keyboard callback, on its input thread: the key goes into
   the scancode ring and nothing else happens here. */
static void xwin_key_callback(int scancode)
{
    keyboard_push_host_key(scancode & 0x7F, (scancode & 0x80) == 0);
}

static int xwin_init(void)
{
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0)
        return -1;
    if (install_timer() != 0) {
        allegro_exit();
        return -1;
    }
    /* Keys come from the window; the library must neither end the program
       on Ctrl+Alt+End nor drive the LEDs itself. */
    three_finger_flag = FALSE;
    key_led_flag = FALSE;
    if (install_keyboard() == 0)
        keyboard_lowlevel_callback = xwin_key_callback;
    xwin_started = 1;
    return 0;
}

static void xwin_shutdown(void)
{
    /* The library's exit step, registered with atexit, closes the window. */
    xwin_started = 0;
}

static void xwin_poll(void)
{
    /* Nothing is queued yet: keyboard and timer queues come with the
       devices that use them. */
}

const platform_backend_t xwin_backend = {
    "x11",         /* name */
    xwin_init,     /* init: system driver and timer; -1 without a display */
    xwin_shutdown, /* shutdown */
    xwin_poll,     /* poll: drains the library threads' queues */
};
