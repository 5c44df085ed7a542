/* ram.h - the RAM power-up pattern. See ram.cpp. */
#ifndef ZEMU_RAM_H
#define ZEMU_RAM_H

#include "framework/types.h"

int ram_resources_init(void);
int ram_cmdline_options_init(void);

/* Fills size bytes with the power-up pattern of the current settings. */
void ram_init(BYTE *memory, unsigned int size);

/* A text preview of the pattern; the buffer is the module's and is
   overwritten by the next call. */
const char *ram_init_print_pattern(void);

#endif
