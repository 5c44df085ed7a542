/* Temporary stand-in until the serial bus library exists.
 *
 * seriallib.h - whole files read from a unit over the serial bus, for the
 * listing of a unit whose directory must come over the bus. See
 * seriallib.cpp. */
#ifndef ZEMU_STORAGE_SERIALLIB_H
#define ZEMU_STORAGE_SERIALLIB_H

#include <cstddef>

#include "framework/types.h"

/* The bytes of the named file of the unit in a new buffer (*buffer, freed
   with lib_free) and their count; 0 with *buffer NULL when nothing could
   be read. */
size_t serial_read_file(unsigned int unit, const char *name, BYTE **buffer);

#endif
