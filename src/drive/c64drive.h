/* Temporary stand-in until the drive module exists.
 *
 * c64drive.h - the machine's glue to the drive families: here only the
 * drive ROM read of the virtual drive's memory read. */
#ifndef ZEMU_DRIVE_C64DRIVE_H
#define ZEMU_DRIVE_C64DRIVE_H

#include "framework/types.h"

/* The byte at `address` of the ROM of drive model `type` (1541, 1571,
   1581, 2040, 1001, ...): 0, or -1 when no family knows the model. */
int c64_drive_rom_read(unsigned int type, WORD address, BYTE *data);

#endif
