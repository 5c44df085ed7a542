/* Temporary stand-in until the autostart module exists.
 *
 * storagemachine.cpp - autostart never acts. */
#include "storage/storagemachine.h"

void autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation,
                    int blnsw, int pnt, int pntr, int lnmx) {}
void autostart_advance(void) {}
