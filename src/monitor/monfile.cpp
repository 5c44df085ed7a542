/* Temporary stand-in until the drive and file commands module exists.
 *
 * monfile.cpp - the drive and file commands read and write nothing. */
#include "monitor/montypes.h"

void mon_file_load(const char *name, int device, mon_addr_t start, int headerless) {}

void mon_file_save(const char *name, int device, mon_addr_t start, mon_addr_t end, int headerless)
{
}

void mon_file_verify(const char *name, int device, mon_addr_t start) {}
void mon_block_rw(int write, int track, int sector, mon_addr_t addr) {}
void mon_disk_command(const char *text) {}
void mon_change_dir(const char *path) {}
