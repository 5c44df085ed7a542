/* serialiec.h - the program's own transactions on the serial bus: OPEN,
 * CLOSE, reading and writing a channel of a unit. See serialiec.cpp. */
#ifndef ZEMU_STORAGE_SERIALIEC_H
#define ZEMU_STORAGE_SERIALIEC_H

#include "framework/types.h"

/* unit: 0-15, channel: the secondary address 0-15. Each answers -1 for a
   unit or channel out of range. */

/* OPEN with a name of `length` bytes (may be 0): 0. */
int serial_iec_open(unsigned int unit, unsigned int channel, const BYTE *name,
                    unsigned int length);
/* CLOSE, after the pending LISTEN or TALK is ended: 0. */
int serial_iec_close(unsigned int unit, unsigned int channel);
/* One byte from the channel (a TALK is sent first unless one is
   pending): the byte's bus status. */
int serial_iec_read(unsigned int unit, unsigned int channel, BYTE *data);
/* One byte to the channel (a LISTEN is sent first unless one is
   pending): the bus status. */
int serial_iec_write(unsigned int unit, unsigned int channel, BYTE data);

#endif
