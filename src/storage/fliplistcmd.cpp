/* Temporary stand-in until the fliplist module exists.
 *
 * fliplistcmd.cpp - the lists are always empty: every command does nothing. */
#include "storage/fliplistcmd.h"

void fliplist_attach_next(unsigned int unit, int direction) {}
void fliplist_add_current(unsigned int unit) {}
void fliplist_remove(unsigned int unit, const char *name) {}
