/* cpubus.h - buses for running the main CPU bare in tests and benchmarks:
 * a flat 64 KiB RAM (c64_ram) on every page, and pages that log every
 * access with its clock and the read-modify-write flag. */
#ifndef ZEMU_TESTS_CPUBUS_H
#define ZEMU_TESTS_CPUBUS_H

#include <cstddef>

#include "framework/types.h"

/* One logged access. */
typedef struct cpubus_access_s {
    char kind;           /* 'R' read, 'W' store */
    WORD addr;           /* address passed to the page function */
    BYTE value;          /* byte read or stored */
    cycle_count_t clk;   /* maincpu_clk at the access */
    int rmw;             /* maincpu_rmw_flag at the access */
} cpubus_access_t;

#define CPUBUS_LOG_MAX 256

/* Points the memory map's current rows at flat RAM (every page readable
   directly, page 0 and the stack included), clears RAM, the log and the
   registers, sets the clock to 6 and gives the CPU a fresh interrupt status
   and "MainCPU" alarm context when it has none. */
void cpubus_flat_setup(void);

/* Makes pages first..last logged: reads and stores still reach c64_ram but
   are recorded, and no instruction is fetched from them directly. */
void cpubus_log_pages(unsigned int first, unsigned int last);

/* Gives pages first..last a read value that never changes (like an I/O
   register): reads return `value` and are logged; stores are logged only. */
void cpubus_io_pages(unsigned int first, unsigned int last, BYTE value);

/* Copies bytes into RAM. */
void cpubus_poke(WORD addr, const BYTE *bytes, size_t len);

/* The log since the last cpubus_log_clear. */
extern cpubus_access_t cpubus_log[CPUBUS_LOG_MAX];
extern unsigned int cpubus_log_count;
void cpubus_log_clear(void);

/* Runs the main CPU's alarms due up to `clk`, each at its own clock, as the
   CPU loop would between instructions; maincpu_clk ends at `clk`. */
void cpubus_run_alarms_until(cycle_count_t clk);

/* Runs the one-shot trap a state change asked for (event recording and
   playback start and stop), as the CPU loop does before its next
   instruction; false when none is pending. */
bool cpubus_run_trap(void);

#endif
