/* Temporary stand-in until the datasette (with the tape snapshot modules)
 * and autostart modules exist.
 *
 * storagemachine.cpp - no datasette exists, autostart never acts and the
 * tape snapshot modules are empty. */
#include "storage/storagemachine.h"

int tape_snapshot_write_module(struct snapshot_s *s, int save_image)
{
    return 0;
}

int tape_snapshot_read_module(struct snapshot_s *s)
{
    return 0;
}

void datasette_init(void) {}
void datasette_reset(void) {}

int datasette_resources_init(void)
{
    return 0;
}

int datasette_cmdline_options_init(void)
{
    return 0;
}

void autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation,
                    int blnsw, int pnt, int pntr, int lnmx) {}
void autostart_advance(void) {}
