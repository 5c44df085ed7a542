/* Temporary stand-in until the drive module exists.
 *
 * c64drive.cpp - no drive family is built yet, so no ROM answers. */
#include "drive/c64drive.h"

int c64_drive_rom_read(unsigned int type, WORD address, BYTE *data)
{
    return -1;
}
