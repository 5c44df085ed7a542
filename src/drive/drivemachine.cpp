/* Temporary stand-in until the drive module exists.
 *
 * drivemachine.cpp - four drive contexts whose drives stay switched off;
 * every other entry does nothing. */
#include "drive/drivemachine.h"

// Backs units 8 to 11 with static records reached through a table of pointers, while the functions
// below leave that state untouched. Static storage starts zeroed, so enable and parallel_cable are
// 0 before any call.
static drive_t drivemachine_drives[DRIVE_NUM];
static drive_context_t drivemachine_contexts[DRIVE_NUM] = {
    {0, &drivemachine_drives[0], nullptr},
    {1, &drivemachine_drives[1], nullptr},
    {2, &drivemachine_drives[2], nullptr},
    {3, &drivemachine_drives[3], nullptr},
};

// These addresses are constants, so the entries are valid even before drive_init runs; unit 8 is
// entry 0, unit 11 entry 3.
drive_context_t *drive_context[DRIVE_NUM] = {
    &drivemachine_contexts[0], &drivemachine_contexts[1],
    &drivemachine_contexts[2], &drivemachine_contexts[3]};

void drive_init(void) {}
void drive_reset(void) {}
void drive_vsync_hook(void) {}
void drive_prevent_clk_overflow(cycle_count_t amount) {}
void drive_set_machine_parameter(long cycles_per_second) {}

int drive_resources_init(void)
{
    return 0;
}

int drive_cmdline_options_init(void)
{
    return 0;
}

void drive_resources_shutdown(void) {}

// Returns 0 without touching s or the flags, so nothing is added to the snapshot; the reader below
// likewise consumes nothing.
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms)
{
    return 0;
}

int drive_snapshot_read_module(struct snapshot_s *s)
{
    return 0;
}

void drivecpu_execute(drive_context_t *drv, cycle_count_t clk_value) {}
void drivecpu_execute_all(cycle_count_t clk_value) {}

void ieee488_set_emulation(int flag) {}
void parallel_set_eof_callback(parallel_callback_func_t func) {}
void parallel_set_attention_callback(parallel_callback_func_t func) {}
