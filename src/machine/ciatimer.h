/* ciatimer.h - one 6526 interval timer as a cycle-level pipeline.
 * See ciatimer.cpp. Used by the CIA core (ciacore.cpp). */
#ifndef ZEMU_CIATIMER_H
#define ZEMU_CIATIMER_H

#include "framework/alarm.h"
#include "framework/snapshot.h"
#include "framework/types.h"

/* Bits of the timer's 16-bit pipeline state word. Bit 13 exists in the
   table index but is never set. */
#define CIATS_STARTED     0x0001 /* control bit 0 (start); cleared by the one-shot stop */
#define CIATS_COUNT_ARMED 0x0002 /* started and counting clock cycles, first stage */
#define CIATS_STEP        0x0004 /* one count pulse from the cascade input, one cycle */
#define CIATS_ONESHOT     0x0008 /* control bit 3 (one-shot) as written */
#define CIATS_FORCE_LOAD  0x0010 /* control bit 4 (force load), one-cycle strobe */
#define CIATS_CLOCK_IN    0x0020 /* counts clock cycles (control bit 5 inverted) */
#define CIATS_COUNT_NOW   0x0040 /* the counter decrements in this cycle */
#define CIATS_LOAD_ARMED  0x0080 /* force load, first stage */
#define CIATS_ONESHOT_D1  0x0100 /* one-shot mode, one cycle late */
#define CIATS_LOAD_NOW    0x0200 /* the counter is loaded from the latch this cycle */
#define CIATS_UNDERFLOW   0x0400 /* the timer underflows in this cycle */
#define CIATS_COUNTED     0x0800 /* CIATS_COUNT_NOW was set in the previous cycle */
#define CIATS_ONESHOT_D2  0x1000 /* one-shot mode, two cycles late */

#define CIATS_DEFINED     0x1FFF /* every bit a state word may carry */
#define CIATIMER_TABLE_SIZE 16384 /* entries of the transition table (14-bit index) */

#define CIATIMER_NONE ((cycle_count_t)0xFFFFFFFF) /* no underflow ahead */

typedef struct cia_timer_s {
    char *name;                      /* "%s_TA" / "%s_TB"; own copy, informative */
    WORD state;                      /* pipeline state word, CIATS_* bits */
    WORD latch;                      /* reload value */
    WORD counter;                    /* current count */
    cycle_count_t next_underflow_clk; /* next underflow, CIATIMER_NONE = none */
    cycle_count_t clk;               /* clock at which state and counter are valid */
    alarm_t *alarm;                  /* the chip's alarm for this timer (not owned); may be NULL */
} cia_timer_t;

/* The shared transition table: entry i is the next cycle's state word for
   state word i. Built once by ciatimer_build_table. */
extern WORD ciatimer_table[CIATIMER_TABLE_SIZE];

/* Builds the transition table; does nothing after the first call. */
void ciatimer_build_table(void);

/* Name (copied), clk = clock, no underflow ahead, counter = latch = 0xFFFF.
   The state word is set by the reset that follows. */
void ciatimer_init(cia_timer_t *t, const char *name, cycle_count_t clock, alarm_t *alarm);
/* Frees the name copy. */
void ciatimer_shutdown(cia_timer_t *t);

/* State 0, counter = latch = 0xFFFF, clk = clock, no alarm. */
void ciatimer_reset(cia_timer_t *t, cycle_count_t clock);

/* Takes start, one-shot and force load from control bits 0, 3, 4 and the
   clock input from the inverted bit 5. Call at the timer's current clock
   (after ciatimer_update) and reschedule afterwards. */
void ciatimer_set_control(cia_timer_t *t, BYTE control);

/* Catches the timer up to `target`; the number of underflows on the way.
   A target at or before clk changes nothing. */
unsigned int ciatimer_update(cia_timer_t *t, cycle_count_t target);

/* Computes next_underflow_clk and sets the alarm there, or unsets it. */
void ciatimer_schedule(cia_timer_t *t);

/* The clock of the next underflow from the current state, CIATIMER_NONE
   for none; changes nothing. */
cycle_count_t ciatimer_next_underflow(const cia_timer_t *t);

/* Moves the stored clocks back by `amount` after a clock overflow. */
void ciatimer_rebase(cia_timer_t *t, cycle_count_t amount);

/* Writes the state word when version (major * 256 + minor) is above 0x00FF. */
int ciatimer_dump(const cia_timer_t *t, cycle_count_t clock, snapshot_module_t *m,
                  int version);
/* clk = clock, counter and latch as given; the state word is read from the
   module for versions above 0x0100, else derived from the control byte
   (bits 0 start, 3 one-shot, 5 set = no clock input). Then rescheduled.
   -1 when the state word cannot be read. */
int ciatimer_undump(cia_timer_t *t, cycle_count_t clock, WORD counter, WORD latch,
                    BYTE control, snapshot_module_t *m, int version);

/* 1 when the state word shows an underflow in the current cycle. */
static inline int ciatimer_underflow_now(const cia_timer_t *t)
{
    return (t->state & CIATS_UNDERFLOW) != 0;
}

/* 1 while the start bit is set (a stopped one-shot timer reads 0). */
static inline int ciatimer_started(const cia_timer_t *t)
{
    return (t->state & CIATS_STARTED) != 0;
}

#endif
