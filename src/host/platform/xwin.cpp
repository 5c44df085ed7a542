/* xwin.cpp - the platform back end with a display: the graphics library
 * with its autodetected system driver (an X11 window) and its timer. The
 * library's own threads deliver input and the window's close button; they
 * only queue them for the emulation thread, which acts on them in its poll.
 *
 * The library is installed without its exit hook and without keeping the
 * signal handlers it installs for itself (its handler shuts the library
 * down from inside the signal and loses the program's exit handlers); the
 * platform's last exit handler ends it, unless the display is gone. A lost
 * connection to the X server ends the process from Xlib's I/O error
 * handler, whichever thread meets it. */
#include "host/platform/xwin.h"

#include "host/platform/keyboard.h"

#include <allegro.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <unistd.h>

static int xwin_started = 0;               /* system driver and timer installed */
static std::atomic<int> xwin_lost{0};      /* the X connection broke */

/* The library's keyboard callback, on its input thread: the key goes into
   the scancode ring and nothing else happens here. */
static void xwin_key_callback(int scancode)
{
    keyboard_push_host_key(scancode & 0x7F, (scancode & 0x80) == 0);
}

/* The window manager's close request, on the library's input thread. */
static void xwin_close_button(void)
{
    platform_note_close();
}

/* Xlib calls this when the connection to the server breaks, on whichever
   thread made the call: often the library's input thread, holding the
   library's lock, while the emulation thread may be waiting for that lock
   or running the exit handlers (a SIGTERM with the server going down). So
   no library or X call here: the reason goes straight to the log, the
   emulation thread gets half a second to end on its own, then the process
   ends without exit handlers, which would talk to the display. Xlib must
   not get control back: it would end the process with exit() on this
   thread, under the running emulation. */
static int xwin_io_error(Display *display)
{
    if (xwin_lost.exchange(1) == 0) {
        platform_last_words("Lost the connection to the X display.\n");
        platform_last_words("\nExiting...\n");
    }
    struct timespec left = {0, 500000000L};
    while (nanosleep(&left, &left) < 0 && errno == EINTR) {
    }
    _exit(255);
}

/* Installs the library, keeping the program's signal dispositions: the
   library sets its own handlers for SIGTERM, SIGINT, SIGQUIT, SIGSEGV and
   others, with no setting to skip it, so each one it changed is put back. */
static int xwin_install_library(void)
{
    static struct sigaction before[NSIG];
    for (int signo = 1; signo < NSIG; signo++)
        sigaction(signo, nullptr, &before[signo]);
    int rc = install_allegro(SYSTEM_AUTODETECT, &errno, nullptr);
    for (int signo = 1; signo < NSIG; signo++) {
        struct sigaction now;
        if (sigaction(signo, nullptr, &now) == 0 && now.sa_handler != before[signo].sa_handler)
            sigaction(signo, &before[signo], nullptr);
    }
    return rc;
}

static int xwin_init(void)
{
    if (xwin_install_library() != 0)
        return -1;
    if (install_timer() != 0) {
        allegro_exit();
        return -1;
    }
    XSetIOErrorHandler(xwin_io_error);
    /* Keys come from the window; the library must neither end the program
       on Ctrl+Alt+End nor drive the LEDs itself. */
    three_finger_flag = FALSE;
    key_led_flag = FALSE;
    if (install_keyboard() == 0)
        keyboard_lowlevel_callback = xwin_key_callback;
    set_close_button_callback(xwin_close_button);
    xwin_started = 1;
    return 0;
}

static void xwin_shutdown(void)
{
    /* Without a display the library's exit would meet the broken
       connection again; the I/O error handler ends the process anyway. */
    if (xwin_started && !xwin_lost.load())
        allegro_exit();
    xwin_started = 0;
}

static void xwin_poll(void)
{
    /* Nothing is queued here: the keyboard ring and the close request are
       drained by platform_poll itself. */
}

const platform_backend_t xwin_backend = {
    "x11",         /* name */
    xwin_init,     /* init: system driver and timer; -1 without a display */
    xwin_shutdown, /* shutdown: ends the library while the display lives */
    xwin_poll,     /* poll: drains the library threads' queues */
};
