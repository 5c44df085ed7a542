/* c64bus.h - the machine's entries of the serial-bus layer: the bus set-up
 * and the settings that decide which handlers serve the computer's side.
 * See c64bus.cpp. */
#ifndef ZEMU_C64BUS_H
#define ZEMU_C64BUS_H

#include <cstddef>

#include "framework/types.h"

struct imagecontents_s;

typedef void (*c64_bus_callback_t)(void);

void c64_bus_init(void);
/* The bus library over the serial bus (storage/seriallib.h): a whole file
   of a unit (its length, the bytes in a new buffer), one block read (0 or
   -1) and one written (not offered: 0). */
size_t c64_bus_lib_directory(unsigned int unit, const char *name, BYTE **buffer);
int c64_bus_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector,
                            BYTE *buffer);
int c64_bus_lib_write_sector(unsigned int unit, unsigned int track, unsigned int sector,
                             const BYTE *buffer);
int c64_bus_device_not_real(unsigned int unit);
int c64_bus_device_is_real(unsigned int unit);
void c64_bus_set_true_drive(int flag);
void c64_bus_set_drive_type(unsigned int unit, unsigned int type);
void c64_bus_set_virtual_devices(int flag);
void c64_bus_set_eof_callback(c64_bus_callback_t func);
void c64_bus_set_attention_callback(c64_bus_callback_t func);
/* The directory listing of the unit read over the serial bus; NULL when
   nothing could be read. */
struct imagecontents_s *c64_bus_read_contents(unsigned int unit);

#endif
