/* debug.cpp - debugging aids: the setting "DoCoreDump", which decides whether
 * fatal signals are caught or left to the system, and the machine's line
 * timing (cycles per line, lines per frame) kept for trace output. The
 * machine timing updates it at every change of the video standard. */
#include "framework/debug.h"

#include "framework/cmdline.h"
#include "framework/resources.h"

/* ------------------------------------------------------------------------ */
/* State */

debug_t debug;

/* ------------------------------------------------------------------------ */
/* Settings and options */

int debug_set_core_dump(int value, void *param)
{
    debug.do_core_dumps = value;
    return 0;
}

static const resource_t debug_resources[] = {
    {"DoCoreDump", RESOURCE_INT, 0, &debug.do_core_dumps, debug_set_core_dump, nullptr},
    RESOURCE_LIST_END};

/* "-core" and "+core" belong to the main option table. */
static const cmdline_option_t debug_cmdline_options[] = {CMDLINE_LIST_END};

int debug_resources_init(void)
{
    return resources_register(debug_resources);
}

int debug_cmdline_options_init(void)
{
    return cmdline_register_options(debug_cmdline_options);
}

/* ------------------------------------------------------------------------ */
/* Trace parameters */

void debug_set_machine_parameter(unsigned int cycles, unsigned int lines)
{
    debug.cycles_per_line = (int)cycles;
    debug.lines_per_frame = (int)lines;
}
