/* Temporary stand-in until the autostart module exists.
 *
 * storagemachine.h - the entries of autostart that the machine calls at
 * start-up and once per frame. */
#ifndef ZEMU_STORAGE_STORAGEMACHINE_H
#define ZEMU_STORAGE_STORAGEMACHINE_H

#include "framework/types.h"

/* ---- autostart ---- */
void autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation,
                    int blnsw, int pnt, int pntr, int lnmx);
void autostart_advance(void);

#endif
