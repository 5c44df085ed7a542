/* alarm.h - per-CPU alarm scheduler. See alarm.cpp.
 *
 * alarm_set, alarm_unset and the dispatch helpers are inline: the CPU loops
 * and the chip cores call them millions of times per emulated second. */
#ifndef ZEMU_ALARM_H
#define ZEMU_ALARM_H

#include "framework/types.h"

#define ALARM_CONTEXT_MAX_PENDING_ALARMS 256
#define ALARM_NONE_PENDING ((cycle_count_t)0xFFFFFFFF) /* next_clk when idle */

struct alarm_context_s;

/* Called when the alarm is due. offset: how many cycles late it runs (CPU
   clock minus the due clock, 0 when on time). Before returning it must
   unset its alarm or set it to a later clock. */
typedef void (*alarm_callback_t)(cycle_count_t offset, void *data);

typedef struct alarm_s {
    char *name;                       /* copy owned by the alarm */
    struct alarm_context_s *context;  /* owning context */
    alarm_callback_t callback;        /* run when due */
    int pending_index;                /* slot in context->pending, -1 idle */
    void *data;                       /* handed back to callback */
    struct alarm_s *next;             /* context's list of all its alarms */
    struct alarm_s *prev;
} alarm_t;

typedef struct pending_alarm_s {
    alarm_t *alarm;                   /* the pending alarm */
    cycle_count_t clk;                /* its due clock */
} pending_alarm_t;

typedef struct alarm_context_s {
    char *name;                       /* copy owned by the context */
    alarm_t *alarms;                  /* head of the list of every alarm */
    pending_alarm_t pending[ALARM_CONTEXT_MAX_PENDING_ALARMS]; /* 0..count-1 used, unordered */
    unsigned int count;               /* pending entries, 0..256 */
    cycle_count_t next_clk;           /* smallest pending clk, 0xFFFFFFFF when none */
    int next_index;                   /* slot holding next_clk, -1 when none */
} alarm_context_t;

alarm_context_t *alarm_context_new(const char *name);
void alarm_context_init(alarm_context_t *context, const char *name);
void alarm_context_destroy(alarm_context_t *context);
void alarm_context_shift_clocks(alarm_context_t *context, cycle_count_t amount, int direction);

alarm_t *alarm_new(alarm_context_t *context, const char *name, alarm_callback_t callback,
                   void *data);
void alarm_destroy(alarm_t *alarm);

/* Out of line: the rare reports and the rescan of the pending table. */
void alarm_log_too_many(void);
void alarm_context_update_next_pending(alarm_context_t *context);

/* Makes the alarm pending at clk, or moves it there when already pending.
   Setting an alarm that does not become the earliest costs no scan. */
static inline void alarm_set(alarm_t *alarm, cycle_count_t clk)
{
    alarm_context_t *context = alarm->context;
    int idx = alarm->pending_index;

    if (idx < 0) {
        unsigned int slot = context->count;
        if (slot >= ALARM_CONTEXT_MAX_PENDING_ALARMS) {
            alarm_log_too_many();
            return;
        }
        context->pending[slot].alarm = alarm;
        context->pending[slot].clk = clk;
        context->count = slot + 1;
        /* An equal clock does not displace the current next alarm. */
        if (clk < context->next_clk) {
            context->next_clk = clk;
            context->next_index = (int)slot;
        }
        alarm->pending_index = (int)slot;
    } else {
        context->pending[idx].clk = clk;
        if (context->next_clk > clk || context->next_index == idx)
            alarm_context_update_next_pending(context);
    }
}

/* Removes a pending alarm; no effect when it is idle. */
static inline void alarm_unset(alarm_t *alarm)
{
    alarm_context_t *context = alarm->context;
    int idx = alarm->pending_index;

    if (idx < 0)
        return;

    if (context->count <= 1) {
        context->count = 0;
        context->next_clk = ALARM_NONE_PENDING;
        context->next_index = -1;
    } else {
        int last = (int)--context->count;
        if (idx != last) {
            context->pending[idx] = context->pending[last];
            context->pending[idx].alarm->pending_index = idx;
        }
        if (context->next_index == idx)
            alarm_context_update_next_pending(context);
        else if (context->next_index == last)
            context->next_index = idx;
    }
    alarm->pending_index = -1;
}

/* The smallest pending clock; 0xFFFFFFFF when nothing is pending. The CPU
   loops compare their clock with it once per instruction. */
static inline cycle_count_t alarm_context_next_pending_clk(const alarm_context_t *context)
{
    return context->next_clk;
}

/* The alarm holding the smallest pending clock, or NULL. */
static inline alarm_t *alarm_context_next_pending_alarm(const alarm_context_t *context)
{
    return context->next_index < 0 ? nullptr : context->pending[context->next_index].alarm;
}

/* Runs the earliest pending alarm, telling it how late it runs. Callers
   test cpu_clk >= alarm_context_next_pending_clk() first:
       while (maincpu_clk >= alarm_context_next_pending_clk(ctx))
           alarm_context_dispatch(ctx, maincpu_clk); */
static inline void alarm_context_dispatch(alarm_context_t *context, cycle_count_t cpu_clk)
{
    const pending_alarm_t *p = &context->pending[context->next_index];
    alarm_t *alarm = p->alarm;
    alarm->callback(cpu_clk - p->clk, alarm->data);
}

/* 1 when the alarm is pending, 0 otherwise. */
static inline int alarm_is_pending(const alarm_t *alarm)
{
    return alarm->pending_index >= 0;
}

/* The due clock of a pending alarm; 0xFFFFFFFF when it is idle. */
static inline cycle_count_t alarm_clk(const alarm_t *alarm)
{
    return alarm->pending_index < 0 ? ALARM_NONE_PENDING
                                    : alarm->context->pending[alarm->pending_index].clk;
}

#endif
