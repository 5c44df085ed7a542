/* Temporary stand-in until the datasette (with the tape snapshot modules)
 * and autostart modules exist.
 *
 * storagemachine.h - the entries of the storage layer that the machine
 * calls: start-up, reset and snapshots. */
#ifndef ZEMU_STORAGE_STORAGEMACHINE_H
#define ZEMU_STORAGE_STORAGEMACHINE_H

#include "framework/types.h"

struct snapshot_s;

/* ---- tape snapshot modules ---- */
int tape_snapshot_write_module(struct snapshot_s *s, int save_image);
int tape_snapshot_read_module(struct snapshot_s *s);

/* ---- datasette ---- */
void datasette_init(void);
void datasette_reset(void);
int datasette_resources_init(void);
int datasette_cmdline_options_init(void);

/* ---- autostart ---- */
void autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation,
                    int blnsw, int pnt, int pntr, int lnmx);
void autostart_advance(void);

#endif
