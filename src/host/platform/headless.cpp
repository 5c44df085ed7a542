/* headless.cpp - the platform back end without a display: console mode, a
 * machine without X and the tests. The graphics library runs with its null
 * system driver, which gives memory bitmaps and colour values but no window
 * and no timer (its timer cannot run without a system driver); frame timing
 * takes its clock from the platform layer instead. */
#include "host/platform/headless.h"

#include <allegro.h>

#include <cerrno>

static int headless_started = 0; /* the library is installed */

static int headless_init(void)
{
    /* Without the library the headless back end still runs: nothing of it
       is needed before a canvas exists. No exit hook of the library's own:
       the platform's last exit handler ends it through shutdown. */
    headless_started = install_allegro(SYSTEM_NONE, &errno, nullptr) == 0;
    return 0;
}

static void headless_shutdown(void)
{
    if (headless_started)
        allegro_exit();
    headless_started = 0;
}

static void headless_poll(void)
{
    /* No host devices: nothing arrives. */
}

const platform_backend_t headless_backend = {
    "headless",        /* name */
    headless_init,     /* init: null system driver, never fails */
    headless_shutdown, /* shutdown */
    headless_poll,     /* poll: no events */
};
