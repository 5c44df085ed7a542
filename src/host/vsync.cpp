/* Temporary stand-in until the frame timing module exists.
 *
 * vsync.cpp - no speed settings and no frame skipping: each frame end runs
 * the machine's hook, waits for the frame's 20 ms of real time and polls
 * the host, so the emulation never runs ahead and a fatal signal is acted
 * on within a frame. */
#include "host/vsync.h"

#include "host/platform/platform.h"

static vsync_hook_t vsync_hook = nullptr;    /* the machine's per-frame hook */
static unsigned long long vsync_next_us = 0; /* real time the next frame ends */

#define VSYNC_FRAME_US 20000ULL /* 50 frames per second */

void vsync_init(vsync_hook_t hook)
{
    vsync_hook = hook;
    vsync_next_us = 0;
}

int vsync_end_of_frame(void *canvas, int skipped)
{
    if (vsync_hook)
        vsync_hook();
    unsigned long long now = platform_time_us();
    /* Start the count again after a stall (a first frame, a long menu). */
    if (vsync_next_us == 0 || now > vsync_next_us + 10 * VSYNC_FRAME_US)
        vsync_next_us = now;
    vsync_next_us += VSYNC_FRAME_US;
    if (now < vsync_next_us)
        platform_wait_us((unsigned long)(vsync_next_us - now));
    else
        platform_poll();
    return 0;
}

void vsync_suspend_speed_eval(void)
{
    vsync_next_us = 0;
}
