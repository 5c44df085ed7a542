/* emuid.h - the emulator-identification area. See emuid.cpp. */
#ifndef ZEMU_EMUID_H
#define ZEMU_EMUID_H

#include "framework/types.h"

#define EMUID_SIZE 96 /* $DFA0-$DFFF */

/* The block's byte at addr mod 96 (the I/O window passes addr - $DFA0).
   Reading the last byte inverts it first. */
BYTE emuid_read(WORD addr);

#endif
