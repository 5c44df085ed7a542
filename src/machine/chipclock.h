/* chipclock.h - the read clock the chip cores (CIA, VIA, RIOT) share:
 * successive register reads while the CPU clock stands still (reads a
 * caller makes within one emulated cycle, such as a read-modify-write's
 * dummy read) fall on successive cycles. */
#ifndef ZEMU_CHIPCLOCK_H
#define ZEMU_CHIPCLOCK_H

#include "framework/types.h"

/* The cycle a register read at CPU clock `clk` falls on; *read_clk and
   *read_offset are the chip's record of the last read. */
static inline cycle_count_t chip_read_clock(cycle_count_t clk, cycle_count_t *read_clk,
                                            int *read_offset)
{
    if (clk > *read_clk) {
        *read_clk = clk;
        *read_offset = 0;
        return clk;
    }
    (*read_offset)++;
    return *read_clk + (cycle_count_t)*read_offset;
}

#endif
