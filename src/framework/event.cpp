/* Temporary stand-in until the event recording module exists.
 *
 * event.cpp - every call does nothing and succeeds. */
#include "framework/event.h"

int event_resources_init(void)
{
    return 0;
}

int event_cmdline_options_init(void)
{
    return 0;
}

void event_init(void) {}

void event_shutdown(void) {}

void event_record(unsigned int type, void *data, unsigned int size) {}

int event_record_active(void)
{
    return 0;
}

int event_playback_active(void)
{
    return 0;
}

void event_reset_ack(void) {}
