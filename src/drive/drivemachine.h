/* Temporary stand-in until the drive module exists.
 *
 * drivemachine.h - the hardware-level drives as the machine sees them: the
 * four drive contexts of units 8-11, start-up, reset, timing, the per-frame
 * step, catching the drive CPUs up, snapshots and the IEEE-488 virtual
 * devices. No drive can be switched on yet. */
#ifndef ZEMU_DRIVE_DRIVEMACHINE_H
#define ZEMU_DRIVE_DRIVEMACHINE_H

#include "framework/types.h"

struct snapshot_s;
struct via_context_s;
struct mon_interface_s;

#define DRIVE_NUM 4 /* units 8-11 */

typedef struct drive_s {
    int enable;         /* drive emulation on for the unit */
    int parallel_cable; /* "Drive%iParallelCable" */
} drive_t;

typedef struct drive_context_s {
    unsigned int mynumber;           /* 0-3 for units 8-11 */
    drive_t *drive;                  /* the drive record */
    struct via_context_s *via1d1541; /* the unit's 1541 VIA1, or NULL */
} drive_context_t;

extern drive_context_t *drive_context[DRIVE_NUM];

void drive_init(void);
void drive_reset(void);
void drive_vsync_hook(void);
void drive_prevent_clk_overflow(cycle_count_t amount);
void drive_set_machine_parameter(long cycles_per_second);
int drive_resources_init(void);
int drive_cmdline_options_init(void);
void drive_resources_shutdown(void);
int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
int drive_snapshot_read_module(struct snapshot_s *s);

/* Runs one drive's CPU (or every enabled one) up to the main clock. */
void drivecpu_execute(drive_context_t *drv, cycle_count_t clk_value);
void drivecpu_execute_all(cycle_count_t clk_value);
struct mon_interface_s *drivecpu_monitor_interface_get(unsigned int dnr);

void ieee488_set_emulation(int flag);
typedef void (*parallel_callback_func_t)(void);
void parallel_set_eof_callback(parallel_callback_func_t func);
void parallel_set_attention_callback(parallel_callback_func_t func);

#endif
