/* Temporary stand-in until the sound module exists.
 *
 * soundmachine.cpp - no sound: every entry does nothing. */
#include "sound/soundmachine.h"

void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame) {}
void sound_set_machine_parameter(long cycles_per_second, long cycles_per_frame) {}
void sound_snapshot_prepare(void) {}
void sound_snapshot_finish(void) {}

int sound_resources_init(void)
{
    return 0;
}

int sound_cmdline_options_init(void)
{
    return 0;
}

void sound_resources_shutdown(void) {}
