/* mouse.cpp - the host half of the 1351 mouse: the display library's mouse
 * driver, whose callback (on the library's input thread) only notes that
 * the mouse moved and queues button changes for the emulation thread, and
 * the POT values made from the movement: a third of the mickeys
 * accumulated modulo 256, X read as (x >> 1) & 0x7E, Y as (~y >> 1) & 0x7E
 * so that moving the mouse down lowers Y.
 *
 * Callers: the 1351's start-up and settings (host_mouse_init,
 * host_mouse_update_callback), its POT readings (host_mouse_get_x/_y), the
 * host input drain (host_mouse_move). */
#include "host/mouse.h"

#include "framework/log.h"
#include "framework/resources.h"
#include "host/platform/platform.h"
#include "machine/c1351.h"
#include "machine/hostinput.h"

#include <allegro.h>

#include <atomic>

/* ------------------------------------------------------------------------
 * State */

static int hm_available = 0;           /* a driver (or a test) is there */
static int hm_driver = 0;              /* the library's driver is installed */
static std::atomic<int> hm_moved{0};   /* set by the callback thread */
static int hm_x = 0, hm_y = 0;      /* accumulated position, 8 bits each */

/* ------------------------------------------------------------------------
 * Callbacks */

/* The library's callback, on its input thread: nothing but notes. */
static void mouse_library_callback(int flags)
{
    if (flags & MOUSE_FLAG_MOVE)
        hm_moved.store(1, std::memory_order_relaxed);
    if (flags & MOUSE_FLAG_LEFT_DOWN)
        hostinput_mouse_button(0, 1);
    if (flags & MOUSE_FLAG_LEFT_UP)
        hostinput_mouse_button(0, 0);
    if (flags & MOUSE_FLAG_RIGHT_DOWN)
        hostinput_mouse_button(1, 1);
    if (flags & MOUSE_FLAG_RIGHT_UP)
        hostinput_mouse_button(1, 0);
}

void host_mouse_callback(int flags)
{
    if (flags & 0x01)
        hm_moved.store(1, std::memory_order_relaxed);
    if (flags & 0x02)
        c1351_button_left(1);
    if (flags & 0x04)
        c1351_button_left(0);
    if (flags & 0x08)
        c1351_button_right(1);
    if (flags & 0x10)
        c1351_button_right(0);
}

/* ------------------------------------------------------------------------
 * Movement and POT values */

void host_mouse_move(int dx, int dy)
{
    /* Integer division truncates toward zero, as the driver's counts do. */
    hm_x = (hm_x + dx / 3) & 0xFF;
    hm_y = (hm_y + dy / 3) & 0xFF;
}

static int mouse_active(void)
{
    int enabled = 0;
    if (resources_get_value("Mouse", &enabled) < 0)
        enabled = 0;
    return hm_available && enabled;
}

/* Takes the driver's mickeys since the last reading when it moved. */
static void mouse_update(void)
{
    if (!hm_moved.exchange(0, std::memory_order_relaxed))
        return;
    if (hm_driver) {
        int dx = 0, dy = 0;
        get_mouse_mickeys(&dx, &dy);
        host_mouse_move(dx, dy);
    }
}

int host_mouse_get_x(void)
{
    if (!mouse_active())
        return 255;
    mouse_update();
    return (hm_x >> 1) & 0x7E;
}

int host_mouse_get_y(void)
{
    if (!mouse_active())
        return 255;
    mouse_update();
    return ((~hm_y & 0xFF) >> 1) & 0x7E;
}

/* ------------------------------------------------------------------------
 * Init and settings */

int host_mouse_init(void)
{
    /* Button changes queued on the library's input thread reach the ports
       at every platform poll. */
    platform_set_input_drain(hostinput_drain);
    log_message(LOG_GENERAL, "Attempting to initialize the mouse driver... ");
    if (platform_is_headless()) {
        /* No driver: movement and buttons arrive only through the host
           input ring (host_mouse_move), as tests and recordings give them. */
        log_message(LOG_GENERAL, "Mouse is available.");
        hm_available = 1;
        return 0;
    }
    if (install_mouse() < 0) {
        log_message(LOG_GENERAL, "Mouse initialization failed!");
        return 0;
    }
    log_message(LOG_GENERAL, "Mouse is available.");
    set_mouse_range(0, 0, -1, -1);
    set_mouse_speed(1, 1);
    hm_driver = 1;
    hm_available = 1;
    host_mouse_update_callback();
    return 0;
}

void host_mouse_update_callback(void)
{
    int enabled = 0;
    if (resources_get_value("Mouse", &enabled) < 0)
        enabled = 0;
    if (!hm_driver)
        return;
    if (enabled)
        mouse_callback = mouse_library_callback;
    else
        mouse_callback = nullptr;
}

void host_mouse_set_available(int available)
{
    hm_available = available != 0;
    hm_x = hm_y = 0;
    hm_moved.store(0);
}

int host_mouse_resources_init(void)
{
    return 0;
}

int host_mouse_cmdline_options_init(void)
{
    return 0;
}
