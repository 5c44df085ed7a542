/* clkguard.cpp - the clock guard: keeps one CPU's 32-bit clock below a fixed
 * maximum by subtracting a large amount once it is reached, and tells every
 * registered module so it can move its stored clocks back by the same amount.
 *
 * The machine's frame hook and the drive rebase test the guard once per
 * frame. With the maximum 0xFFF00000 there are 0xFFFFF cycles left before the
 * clock would wrap, far more than a frame. The amount is a whole number of
 * frames (base = cycles per frame) so that frame-locked state keeps its
 * phase. */
#include "framework/clkguard.h"

#include "framework/lib.h"

/* Head room left above the maximum; also the least the clock keeps. */
#define CLKGUARD_MARGIN 0xFFFFFu

/* ------------------------------------------------------------------------ */
/* Timing */

cycle_count_t clkguard_sub_amount(const clkguard_t *guard)
{
    cycle_count_t sub = guard->max - CLKGUARD_MARGIN;
    if (guard->base != 0)
        sub = guard->base * (sub / guard->base);
    return sub;
}

cycle_count_t clkguard_prevent_overflow(clkguard_t *guard)
{
    if (*guard->clk < guard->max)
        return 0;

    cycle_count_t sub = clkguard_sub_amount(guard);
    *guard->clk -= sub;
    for (clkguard_callback_t *cb = guard->callbacks; cb != nullptr; cb = cb->next)
        cb->func(sub, cb->data);
    return sub;
}

void clkguard_set_base(clkguard_t *guard, unsigned int base)
{
    guard->base = base;
}

unsigned int clkguard_get_base(const clkguard_t *guard)
{
    return guard->base;
}

void clkguard_add_callback(clkguard_t *guard, clkguard_callback_func_t func, void *data)
{
    clkguard_callback_t *cb = (clkguard_callback_t *)lib_malloc(sizeof(clkguard_callback_t));
    cb->func = func;
    cb->data = data;
    cb->next = guard->callbacks;
    guard->callbacks = cb;
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

int clkguard_init(clkguard_t *guard, cycle_count_t *clk, cycle_count_t max)
{
    /* Below three margins the amount would leave too little room. */
    if (max < 3 * CLKGUARD_MARGIN)
        return -1;
    guard->clk = clk;
    guard->base = 0;
    guard->max = max;
    guard->callbacks = nullptr;
    return 0;
}

clkguard_t *clkguard_new(cycle_count_t *clk, cycle_count_t max)
{
    clkguard_t *guard = (clkguard_t *)lib_malloc(sizeof(clkguard_t));
    if (clkguard_init(guard, clk, max) < 0) {
        lib_free(guard);
        return nullptr;
    }
    return guard;
}

void clkguard_destroy(clkguard_t *guard)
{
    if (guard == nullptr)
        return;
    clkguard_callback_t *cb = guard->callbacks;
    while (cb != nullptr) {
        clkguard_callback_t *next = cb->next;
        lib_free(cb);
        cb = next;
    }
    lib_free(guard);
}
