/* Temporary stand-in until the graphics output module exists.
 *
 * gfxoutput.cpp - every call does nothing and succeeds. */
#include "video/gfxoutput.h"

int gfxoutput_resources_init(void)
{
    return 0;
}

int gfxoutput_cmdline_options_init(void)
{
    return 0;
}

int gfxoutput_init(void)
{
    return 0;
}

void gfxoutput_shutdown(void) {}
