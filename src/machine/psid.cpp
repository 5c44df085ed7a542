/* Temporary stand-in until the SID-player module exists.
 *
 * psid.cpp - only the mode's option; no player yet, so every file is
 * refused. */
#include "machine/psid.h"

#include "framework/cmdline.h"
#include "framework/main.h"

static int psid_option_player_mode(const char *param, void *extra_param)
{
    zsid_mode = 1;
    return 0;
}

static const cmdline_option_t psid_cmdline_options[] = {{"-zsid", OPTION_CALLS_FUNCTION, 0,
                                                         psid_option_player_mode, nullptr, nullptr,
                                                         0, nullptr, "SID player mode"},
                                                        CMDLINE_LIST_END};

int psid_cmdline_options_init(void)
{
    return cmdline_register_options(psid_cmdline_options);
}

int c64_load_psid(const char *name)
{
    return -1;
}
