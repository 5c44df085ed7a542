/* headless.cpp - the platform back end without a display: console mode, a
 * machine without X and the tests. The graphics library runs with its null
 * system driver, which gives memory bitmaps and colour values but no window
 * and no timer (its timer cannot run without a system driver); frame timing
 * takes its clock from the platform layer instead. */
#include "host/platform/headless.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

static int headless_init(void)
{
    /* Without the library the headless back end still runs: nothing of it
       is needed before a canvas exists. */
    install_allegro(SYSTEM_NONE, &errno, atexit);
    return 0;
}

static void headless_shutdown(void)
{
    /* The library's exit step, registered with atexit, ends it. */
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
