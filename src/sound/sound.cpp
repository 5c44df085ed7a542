/* Temporary stand-in until the sound module exists.
 *
 * sound.cpp - every call does nothing and succeeds. */
#include "sound/sound.h"

void sound_close(void) {}
