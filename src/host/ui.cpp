/* Temporary stand-in until the user interface module exists.
 *
 * ui.cpp - every call does nothing and succeeds; a CPU jam is answered with 1 (hard reset). */
#include "host/ui.h"

int ui_resources_init(void)
{
    return 0;
}

int ui_cmdline_options_init(void)
{
    return 0;
}

int ui_init(int *argc, char **argv)
{
    return 0;
}

int ui_init_finalize(void)
{
    return 0;
}

int ui_tui_init(void)
{
    return 0;
}

int ui_report_cpu_jam(const char *format, ...)
{
    return 1;
}

void ui_shutdown(void) {}

void ui_resources_shutdown(void) {}
