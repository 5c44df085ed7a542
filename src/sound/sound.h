/* Temporary stand-in until the sound module exists.
 *
 * sound.h - what start-up and shutdown call of the sound core. */
#ifndef ZEMU_SOUND_SOUND_H
#define ZEMU_SOUND_SOUND_H

void sound_close(void);

#endif
