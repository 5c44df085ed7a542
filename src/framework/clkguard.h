/* clkguard.h - keeps one CPU clock below a maximum. See clkguard.cpp. */
#ifndef ZEMU_CLKGUARD_H
#define ZEMU_CLKGUARD_H

#include "framework/types.h"

/* Told the amount just subtracted from the guarded clock; moves the
   module's stored clocks back by the same amount. */
typedef void (*clkguard_callback_func_t)(cycle_count_t sub, void *data);

typedef struct clkguard_callback_s {
    clkguard_callback_func_t func;      /* run after every subtraction */
    void *data;                         /* handed back to func */
    struct clkguard_callback_s *next;
} clkguard_callback_t;

typedef struct clkguard_s {
    cycle_count_t *clk;                 /* the guarded clock */
    unsigned int base;                  /* amounts are multiples of it; 0 = not rounded */
    cycle_count_t max;                  /* clock value that triggers a subtraction */
    clkguard_callback_t *callbacks;     /* newest first */
} clkguard_t;

/* NULL when the maximum is refused (0x2FFFFC or less). */
clkguard_t *clkguard_new(cycle_count_t *clk, cycle_count_t max);
/* 0, or -1 when the maximum is 0x2FFFFC or less. */
int clkguard_init(clkguard_t *guard, cycle_count_t *clk, cycle_count_t max);
void clkguard_set_base(clkguard_t *guard, unsigned int base);
unsigned int clkguard_get_base(const clkguard_t *guard);
void clkguard_add_callback(clkguard_t *guard, clkguard_callback_func_t func, void *data);
/* The amount one subtraction removes. */
cycle_count_t clkguard_sub_amount(const clkguard_t *guard);
/* The amount subtracted, 0 while the clock is below the maximum. */
cycle_count_t clkguard_prevent_overflow(clkguard_t *guard);
void clkguard_destroy(clkguard_t *guard);

#endif
