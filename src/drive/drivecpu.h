/* drivecpu.h - the 6502 of each hardware-level drive: its run state, memory
 * and clock tables, the lazy catch-up with the computer, resets, the CPU
 * snapshot module and the monitor interface. See drivecpu.cpp. */
#ifndef ZEMU_DRIVE_DRIVECPU_H
#define ZEMU_DRIVE_DRIVECPU_H

#include "drive/drive.h"
#include "framework/types.h"
#include "machine/mos6510.h"
#include "monitor/mon.h"

struct alarm_context_s;
struct clkguard_s;
struct interrupt_status_s;
struct snapshot_s;

#define DRIVECPU_RAM_SIZE 0x2000 /* 2 KB used by most models, 8 KB by the 1581 */
#define DRIVECPU_PAGES 257       /* 256 pages and page 256 repeating page 0 */
#define DRIVECPU_BURST 4096      /* main cycles of one catch-up burst */
/* Drive cycles by which a burst can run past its stop clock: an interrupt
   entry and the longest instruction. */
#define DRIVECPU_MAX_OVERSHOOT 15

/* Page functions of a drive's memory map. */
typedef BYTE (*drive_read_func_t)(drive_context_t *drv, WORD addr);
typedef void (*drive_store_func_t)(drive_context_t *drv, WORD addr, BYTE value);

/* The run state of one drive CPU (created zeroed). */
typedef struct drivecpu_context_s {
    int in_rmw_write;                       /* 1 during the store of a read-modify-write */
    struct interrupt_status_s *interrupt_status;
    struct alarm_context_s *alarms;         /* named `name` */
    struct clkguard_s *guard;               /* the drive clock's guard, maximum 0xFFF00000 */
    mon_interface_t *monitor;
    cycle_count_t synced_main_clock;        /* the main clock the drive has run up to */
    cycle_count_t overshoot;                /* drive cycles the last burst ran past its stop */
    cycle_count_t stop_clock;               /* drive clock at which the current burst ends */
    DWORD fraction;                         /* 16-bit fraction of a drive cycle carried */
    BYTE *fetch_base;                       /* direct fetch: fetch_base + PC, while PC < fetch_limit */
    int32_t fetch_limit;                    /* -1: no window */
    DWORD opcode_info;                      /* last opcode + OPINFO_*; 0 after an interrupt */
    mos6510_regs_t regs;                    /* the registers between bursts */
    BYTE *stack;                            /* host address of page $01 */
    mon_memspace_t memspace;                /* 2-5 for units 8-11 */
    char *module_name;                      /* "DRIVECPU%d" */
    char *name;                             /* "DRIVE#%d" */
} drivecpu_context_t;

/* Memory and timing tables of one drive (created zeroed). The live tables
   are the plain or the watch set; page 256 repeats page 0. */
typedef struct drivecpu_data_s {
    BYTE ram[DRIVECPU_RAM_SIZE];
    drive_read_func_t read_table[DRIVECPU_PAGES];        /* live */
    drive_store_func_t store_table[DRIVECPU_PAGES];
    drive_read_func_t read_table_watch[DRIVECPU_PAGES];  /* report to the monitor first */
    drive_store_func_t store_table_watch[DRIVECPU_PAGES];
    drive_read_func_t read_table_plain[DRIVECPU_PAGES];  /* the model's map */
    drive_store_func_t store_table_plain[DRIVECPU_PAGES];
    BYTE *fetch_table[DRIVECPU_PAGES];      /* host address of a page instructions may be
                                               fetched from directly, NULL none */
    int32_t fetch_limit_table[DRIVECPU_PAGES]; /* end of that page's run of such pages - 2,
                                                  or -1 */
    cycle_count_t cycles_table[DRIVECPU_BURST + 1]; /* drive cycles of n main cycles */
    DWORD fraction_table[DRIVECPU_BURST + 1];       /* and their 16-bit fraction */
} drivecpu_data_t;

/* Drive cycles per main cycle of a 1 MHz drive, 16.16 fixed point. */
extern DWORD drive_sync_factor;

/* The JAM question; machine_jam unless a test puts its own in. */
extern int (*drivecpu_jam_func)(const char *format, ...);

void drivecpu_setup_context(drive_context_t *drv);
void drivecpu_early_init_all(void);
void drivecpu_shutdown(drive_context_t *drv);
/* The memory map for the type, then a reset. */
void drivecpu_init(drive_context_t *drv, int type);
/* Clock 0, resynchronised, RESET pending at clock 0. */
void drivecpu_reset(drive_context_t *drv);
/* The menu's drive reset (drive number 0-3). */
void drivecpu_trigger_reset(unsigned int number);
void drivecpu_wake_up(drive_context_t *drv);
void drivecpu_sleep(drive_context_t *drv);
void drivecpu_resync(drive_context_t *drv);

/* Runs the drive up to the main clock `clk_value`. */
void drivecpu_execute(drive_context_t *drv, cycle_count_t clk_value);
void drivecpu_execute_all(cycle_count_t clk_value);

/* A JAM opcode at PC: asks the user and acts on the answer. */
void drivecpu_jam(drive_context_t *drv);

/* The main clock was moved back by amount (0: only the drive guards). */
void drive_prevent_clk_overflow(cycle_count_t amount);
void drive_clk_overflow_init(void);
void drive_set_machine_parameter(long cycles_per_second);
void drive_clock_tables_init(drive_context_t *drv);
void drive_set_clock_frequency(int type, drive_t *drive);
void drive_set_fast_clock(int fast, drive_context_t *drv);

/* Re-derives the direct-fetch window from the PC in `regs`. */
void drivecpu_set_bank_base(void *context);

/* Memory through the live tables (reads have their side effects). */
BYTE drivecpu_read(drive_context_t *drv, WORD addr);
void drivecpu_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE drivecpu_monitor_read(int bank, WORD addr, void *context);
BYTE drivecpu_monitor_peek(int bank, WORD addr, void *context);
void drivecpu_monitor_store(int bank, WORD addr, BYTE value, void *context);
void drivecpu_toggle_watchpoints(int on, void *context);
mon_interface_t *drivecpu_monitor_interface_get(unsigned int number);

int drivecpu_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s);
int drivecpu_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s);

#endif
