/* drivebus.h - a flat test map for one hardware-level drive, as cpubus is
 * for the computer: 64 KiB of RAM on every page (instructions fetched from
 * it directly, the stack in its page 1), pages that log every access with
 * the drive clock and the read-modify-write flag, and the drive's CPU
 * ready to be run by drivecpu_execute without the machine. */
#ifndef ZEMU_TESTS_DRIVEBUS_H
#define ZEMU_TESTS_DRIVEBUS_H

#include <cstddef>

#include "drive/drive.h"
#include "framework/types.h"

/* The RAM every page of the test map shows. */
extern BYTE drivebus_ram[0x10000];

/* One logged access. */
typedef struct drivebus_access_s {
    char kind;         /* 'R' read, 'W' store */
    WORD addr;         /* address passed to the page function */
    BYTE value;        /* byte read or stored */
    cycle_count_t clk; /* the drive clock at the access */
    int rmw;           /* in_rmw_write at the access */
} drivebus_access_t;

#define DRIVEBUS_LOG_MAX 256

/* Drive `number` as model `type` (its clock speed, clock tables and ROM
   start) on the flat map: the drive contexts, their schedulers and the
   unit's log made when missing; RAM, the log and the registers cleared (SP
   $FF), the drive clock 0, nothing pending, in step with the main clock
   `main_clk` and no fraction or overshoot carried. */
drive_context_t *drivebus_setup(unsigned int number, int type, cycle_count_t main_clk);

/* Pages first..last log their accesses (still reaching the RAM) and are
   not fetched from directly. */
void drivebus_log_pages(drive_context_t *drv, unsigned int first, unsigned int last);

/* Page `page` reaches a chip through the given page functions (a drive
   map's, such as VIA2's) instead of RAM. */
void drivebus_map_page(drive_context_t *drv, unsigned int page,
                       BYTE (*read)(drive_context_t *drv, WORD addr),
                       void (*store)(drive_context_t *drv, WORD addr, BYTE value));

/* Copies bytes into RAM. */
void drivebus_poke(WORD addr, const BYTE *bytes, size_t len);

/* Runs the drive `main_cycles` main cycles further than it has run. */
void drivebus_run(drive_context_t *drv, cycle_count_t main_cycles);

extern drivebus_access_t drivebus_log[DRIVEBUS_LOG_MAX];
extern unsigned int drivebus_log_count;
void drivebus_log_clear(void);

#endif
