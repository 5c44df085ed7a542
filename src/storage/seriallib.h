/* seriallib.h - the bus library: a whole file, or one block, read from a
 * unit over the serial bus through the program's own transactions
 * (serialiec.h); a listing of a unit whose directory must come over the
 * bus uses it. See seriallib.cpp. */
#ifndef ZEMU_STORAGE_SERIALLIB_H
#define ZEMU_STORAGE_SERIALLIB_H

#include <cstddef>

#include "framework/types.h"

/* The whole file `name` of the unit read through channel 0: its length,
   the bytes in a new buffer in *buffer (freed with lib_free); 0 with
   *buffer NULL when nothing could be read (also for a unit above 15). */
size_t serial_read_file(unsigned int unit, const char *name, BYTE **buffer);
/* Block track/sector of the unit into 256 bytes of `buffer` (a "#" buffer
   on channel 2 filled by U1 on channel 15): 0, or -1 for a unit above 15
   or when the unit answers the reads with an error. */
int serial_read_block(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buffer);
/* Writing blocks over the bus is not offered: does nothing, 0. */
int serial_write_block(unsigned int unit, unsigned int track, unsigned int sector,
                       const BYTE *buffer);

#endif
