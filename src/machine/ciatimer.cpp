/* ciatimer.cpp - one 6526 interval timer, exact to the cycle.
 *
 * The timer is a short pipeline: a control write, a start, counting, a forced
 * load and the one-shot stop each take effect one or two cycles later, as on
 * the chip. The pipeline lives in a 16-bit state word; one chip cycle is one
 * lookup in a transition table shared by every timer of the program, plus a
 * fixed treatment of the counter. Timers are never stepped per cycle by the
 * machine: the CIA core (ciacore.cpp) catches a timer up to a clock when an
 * access, an alarm or a snapshot needs it, and the catch-up takes shortcuts
 * that give exactly the result of stepping (a free-running timer, a stopped
 * one, latch 1 and latch 0 cost the same for any length of time).
 *
 * Timing that follows from the table (S = clock of a control write):
 *   start:  the counter holds at S, S+1, S+2 and first decrements from S+2
 *           to S+3; counter n underflows at S+n+2, then every latch+1 cycles;
 *           in the underflow cycle the counter is already reloaded.
 *   force load: the counter equals the latch from S+2 on.
 *   one-shot: the timer stops itself in its underflow cycle.
 *   cascade: a pulse at U decrements from U+1 to U+2; a counter of 0
 *           underflows at U+1.
 */

#include "machine/ciatimer.h"

#include "framework/lib.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

WORD ciatimer_table[CIATIMER_TABLE_SIZE];
static int ciatimer_table_built = 0;

#define CIATIMER_INDEX_MASK (CIATIMER_TABLE_SIZE - 1)

/* Started, counting clock cycles, decrementing now and in the previous
   cycle, no load on the way. */
#define CIATS_STEADY_MASK  0x0AF3
#define CIATS_STEADY_VALUE 0x0863
/* Nothing of these may be set in a state that cannot change by itself. */
#define CIATS_IDLE_MASK (CIATS_COUNT_ARMED | CIATS_COUNT_NOW | CIATS_COUNTED \
                         | CIATS_FORCE_LOAD | CIATS_LOAD_ARMED | CIATS_LOAD_NOW)
#define CIATS_ONESHOT_ALL (CIATS_ONESHOT | CIATS_ONESHOT_D1 | CIATS_ONESHOT_D2)

/* The free-running states of latch 1 (underflow every second cycle) and
   latch 0 (underflow every cycle), each seen right after an underflow. */
#define CIATS_LATCH1_STATE 0x0E23
#define CIATS_LATCH0_STATE 0x0623

static inline int ciatimer_oneshot_consistent(WORD s)
{
    WORD o = s & CIATS_ONESHOT_ALL;
    return o == 0 || o == CIATS_ONESHOT_ALL;
}

static inline int ciatimer_is_steady(WORD s, WORD counter)
{
    /* A zero counter would underflow one cycle later than clk + counter
       says; only a restored snapshot can produce it, so it is stepped. */
    return (s & CIATS_STEADY_MASK) == CIATS_STEADY_VALUE && ciatimer_oneshot_consistent(s)
           && counter != 0;
}

static inline int ciatimer_is_idle(WORD s)
{
    if (s & CIATS_IDLE_MASK)
        return 0;
    if ((s & CIATS_STARTED) && (s & (CIATS_STEP | CIATS_CLOCK_IN)))
        return 0;
    return ciatimer_oneshot_consistent(s);
}

/* Steps 3 to 5 of a cycle, after the table lookup: underflow, reload and the
   one-shot stop. Returns 1 for an underflow. */
static inline unsigned int ciatimer_finish_cycle(WORD *s, WORD *counter, WORD latch)
{
    unsigned int n = 0;

    if (*counter == 0 && (*s & CIATS_COUNT_NOW)) {
        *s |= CIATS_UNDERFLOW | CIATS_LOAD_NOW;
        n = 1;
    }
    if (*s & CIATS_LOAD_NOW) {
        *counter = latch;
        *s &= (WORD)~CIATS_COUNT_NOW;
    }
    if ((*s & CIATS_UNDERFLOW) && (*s & (CIATS_ONESHOT_D1 | CIATS_ONESHOT_D2)))
        *s &= (WORD)~(CIATS_STARTED | CIATS_COUNT_ARMED);
    return n;
}

/* One whole chip cycle. */
static inline unsigned int ciatimer_cycle(WORD *s, WORD *counter, WORD latch)
{
    if ((*s & CIATS_COUNT_NOW) && *counter != 0)
        (*counter)--;
    *s = ciatimer_table[*s & CIATIMER_INDEX_MASK];
    return ciatimer_finish_cycle(s, counter, latch);
}

/* ------------------------------------------------------------------------
 * Catch-up and next underflow
 * ------------------------------------------------------------------------ */

unsigned int ciatimer_update(cia_timer_t *t, cycle_count_t target)
{
    WORD s = t->state;
    WORD counter = t->counter;
    const WORD latch = t->latch;
    cycle_count_t clk = t->clk;
    unsigned int n = 0;

    while (clk < target) {
        if (ciatimer_is_steady(s, counter)) {
            cycle_count_t d = target - clk;
            /* The lookup only drops a stray cascade pulse here. */
            s = ciatimer_table[s & CIATIMER_INDEX_MASK];
            if (d < counter) {
                counter = (WORD)(counter - d);
                clk = target;
                continue;
            }
            clk += counter;
            counter = 0;
            if (!(s & (CIATS_ONESHOT | CIATS_ONESHOT_D1))) {
                /* Continuous: skip whole periods of latch + 1 cycles. */
                cycle_count_t period = (cycle_count_t)latch + 1;
                if (target - clk >= period) {
                    cycle_count_t k = (target - clk) / period;
                    n += k;
                    clk += k * period;
                    /* With latch 0 the cycle before an underflow never
                       decrements, so the counted bit is gone by then. */
                    if (latch == 0)
                        s &= (WORD)~CIATS_COUNTED;
                }
            }
            n += ciatimer_finish_cycle(&s, &counter, latch);
        } else if (ciatimer_is_idle(s)) {
            s = ciatimer_table[s & CIATIMER_INDEX_MASK];
            clk = target;
        } else if (s == CIATS_LATCH1_STATE && counter == 1 && latch == 1) {
            cycle_count_t d = (target - clk) & ~(cycle_count_t)1;
            if (d == 0) {
                n += ciatimer_cycle(&s, &counter, latch);
                clk++;
            } else {
                clk += d;
                n += d / 2;
            }
        } else if (s == CIATS_LATCH0_STATE && counter == 0 && latch == 0) {
            n += target - clk;
            clk = target;
        } else {
            n += ciatimer_cycle(&s, &counter, latch);
            clk++;
        }
    }

    t->state = s;
    t->counter = counter;
    t->clk = clk;
    return n;
}

cycle_count_t ciatimer_next_underflow(const cia_timer_t *t)
{
    WORD s = t->state;
    WORD counter = t->counter;
    cycle_count_t clk = t->clk;

    /* Every state reaches steady counting, an idle state or an underflow
       within a few cycles, so the loop is short. */
    for (;;) {
        if (ciatimer_is_steady(s, counter))
            return clk + counter;
        if (ciatimer_is_idle(s))
            return CIATIMER_NONE;
        if ((s & CIATS_COUNT_NOW) && counter != 0)
            counter--;
        s = ciatimer_table[s & CIATIMER_INDEX_MASK];
        clk++;
        if (counter == 0 && (s & CIATS_COUNT_NOW))
            return clk;
        ciatimer_finish_cycle(&s, &counter, t->latch);
    }
}

void ciatimer_schedule(cia_timer_t *t)
{
    t->next_underflow_clk = ciatimer_next_underflow(t);
    if (t->alarm == nullptr)
        return;
    if (t->next_underflow_clk != CIATIMER_NONE)
        alarm_set(t->alarm, t->next_underflow_clk);
    else
        alarm_unset(t->alarm);
}

void ciatimer_set_control(cia_timer_t *t, BYTE control)
{
    t->state = (WORD)((t->state & ~0x39) | ((control & 0x39) ^ CIATS_CLOCK_IN));
}

void ciatimer_rebase(cia_timer_t *t, cycle_count_t amount)
{
    t->clk -= amount;
    if (t->next_underflow_clk != CIATIMER_NONE)
        t->next_underflow_clk -= amount;
}

/* ------------------------------------------------------------------------
 * Snapshot
 * ------------------------------------------------------------------------ */

int ciatimer_dump(const cia_timer_t *t, cycle_count_t clock, snapshot_module_t *m, int version)
{
    if (version > 0x00FF)
        return snapshot_module_write_word(m, t->state);
    return 0;
}

int ciatimer_undump(cia_timer_t *t, cycle_count_t clock, WORD counter, WORD latch,
                    BYTE control, snapshot_module_t *m, int version)
{
    int result = 0;

    t->clk = clock;
    t->counter = counter;
    t->latch = latch;

    if (version > 0x0100) {
        WORD s = 0;
        if (snapshot_module_read_word(m, &s) < 0)
            result = -1;
        /* Untrusted: keep only the bits a state word can carry. */
        t->state = s & CIATS_DEFINED;
    } else {
        /* No state word saved: rebuild it from the control byte, with a
           running timer already in steady counting. */
        WORD s = 0;
        if (control & 0x08)
            s |= CIATS_ONESHOT_ALL;
        if (!(control & 0x20))
            s |= CIATS_CLOCK_IN;
        if (control & 0x01) {
            s |= CIATS_STARTED;
            if (s & CIATS_CLOCK_IN)
                s |= CIATS_COUNT_ARMED | CIATS_COUNT_NOW | CIATS_COUNTED;
        }
        t->state = s;
    }

    ciatimer_schedule(t);
    return result;
}

/* ------------------------------------------------------------------------
 * Init, reset, shutdown
 * ------------------------------------------------------------------------ */

void ciatimer_build_table(void)
{
    if (ciatimer_table_built)
        return;

    for (unsigned int i = 0; i < CIATIMER_TABLE_SIZE; i++) {
        unsigned int next = i & (CIATS_STARTED | CIATS_ONESHOT | CIATS_CLOCK_IN);

        if ((i & (CIATS_STARTED | CIATS_CLOCK_IN)) == (CIATS_STARTED | CIATS_CLOCK_IN))
            next |= CIATS_COUNT_ARMED;
        if ((i & CIATS_COUNT_ARMED) || (i & (CIATS_STARTED | CIATS_STEP)) == (CIATS_STARTED | CIATS_STEP))
            next |= CIATS_COUNT_NOW;
        if (i & CIATS_COUNT_NOW)
            next |= CIATS_COUNTED;
        if (i & CIATS_FORCE_LOAD)
            next |= CIATS_LOAD_ARMED;
        if (i & CIATS_LOAD_ARMED)
            next |= CIATS_LOAD_NOW;
        if (i & CIATS_ONESHOT)
            next |= CIATS_ONESHOT_D1;
        if (i & CIATS_ONESHOT_D1)
            next |= CIATS_ONESHOT_D2;
        ciatimer_table[i] = (WORD)next;
    }
    ciatimer_table_built = 1;
}

void ciatimer_init(cia_timer_t *t, const char *name, cycle_count_t clock, alarm_t *alarm)
{
    t->name = lib_strdup(name);
    t->clk = clock;
    t->next_underflow_clk = CIATIMER_NONE;
    t->counter = 0xFFFF;
    t->latch = 0xFFFF;
    t->alarm = alarm;
}

void ciatimer_reset(cia_timer_t *t, cycle_count_t clock)
{
    t->clk = clock;
    t->next_underflow_clk = CIATIMER_NONE;
    t->counter = 0xFFFF;
    t->latch = 0xFFFF;
    t->state = 0;
    if (t->alarm != nullptr)
        alarm_unset(t->alarm);
}

void ciatimer_shutdown(cia_timer_t *t)
{
    lib_free(t->name);
    t->name = nullptr;
}
