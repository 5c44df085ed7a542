/* Temporary stand-in until the memory and output commands module exists.
 *
 * monmemory.cpp - the memory commands show and change nothing; the ones
 * that take a data list empty it, as every one of them does. */
#include "monitor/montypes.h"

void mon_memory_display(int radix, mon_addr_t start, mon_addr_t end) {}
void mon_display_graphics(mon_addr_t start, mon_addr_t end, int width, int height) {}
void mon_show_ioregs(void) {}
void mon_show_screen(void) {}

void mon_hunt(mon_addr_t start, mon_addr_t end)
{
    mon_data_clear();
}

void mon_compare(mon_addr_t start, mon_addr_t end, mon_addr_t dest) {}
void mon_move(mon_addr_t start, mon_addr_t end, mon_addr_t dest) {}

void mon_fill(mon_addr_t start, mon_addr_t end)
{
    mon_data_clear();
}

void mon_bank_select(mon_memspace_t space, const char *bank_name) {}
void mon_keybuf(const char *text) {}
void mon_show_number(int value) {}
