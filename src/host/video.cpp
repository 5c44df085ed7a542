/* Temporary stand-in until the host video module exists.
 *
 * video.cpp - every call does nothing and succeeds. */
#include "host/video.h"

int host_video_init(void)
{
    return 0;
}

void host_video_shutdown(void) {}
