/* Temporary stand-in until the sound module exists.
 *
 * soundmachine.h - the sound core's entries the machine calls: start-up,
 * timing, settings and the snapshot's catch-up. */
#ifndef ZEMU_SOUND_SOUNDMACHINE_H
#define ZEMU_SOUND_SOUNDMACHINE_H

void sound_init(unsigned int cycles_per_second, unsigned int cycles_per_frame);
void sound_set_machine_parameter(long cycles_per_second, long cycles_per_frame);
/* Brings the sound up to the main clock before a snapshot is written. */
void sound_snapshot_prepare(void);
/* Takes the main clock as the sound's clock after a snapshot was read. */
void sound_snapshot_finish(void);
int sound_resources_init(void);
int sound_cmdline_options_init(void);
void sound_resources_shutdown(void);

#endif
