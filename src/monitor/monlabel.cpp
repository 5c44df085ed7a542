/* Temporary stand-in until the labels, recording and playback module exists.
 *
 * monlabel.cpp - no labels (every name is undefined), no recording, and a
 * requested playback plays nothing. */
#include "monitor/montypes.h"

void mon_label_add(mon_addr_t addr, const char *name) {}
void mon_label_remove(mon_memspace_t space, const char *name) {}

const char *mon_label_by_address(mon_memspace_t space, WORD addr)
{
    return nullptr;
}

int mon_label_by_name(mon_memspace_t space, const char *name)
{
    return -1;
}

void mon_label_show(mon_memspace_t space) {}
void mon_label_save(mon_memspace_t space, const char *name) {}
void mon_label_clear_all(void) {}
void mon_record_start(const char *name) {}
void mon_record_stop(void) {}
void mon_playback(const char *name) {}
