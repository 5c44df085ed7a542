/* alarm.cpp - the alarm scheduler: one context per emulated CPU holding its
 * named timers, at most 256 of them pending at once.
 *
 * Chips and modules create their alarms once at initialisation and then set,
 * move and unset them (inline, alarm.h). The CPU loops ask before every
 * instruction whether the earliest pending alarm is due: one unsigned compare
 * of the CPU clock with next_clk. The pending table is unordered; next_clk and
 * next_index cache its minimum, so adding an alarm that is not the earliest
 * costs no scan. Only moving or removing the earliest one scans the table. */
#include "framework/alarm.h"

#include "framework/lib.h"
#include "framework/log.h"

/* ------------------------------------------------------------------------ */
/* Pending table */

/* Finds the smallest pending clock again. Among equal clocks the last slot
   wins, so that a tie resolves the same way every time. */
void alarm_context_update_next_pending(alarm_context_t *context)
{
    cycle_count_t min_clk = ALARM_NONE_PENDING;
    int min_idx = -1;

    for (unsigned int i = 0; i < context->count; i++) {
        if (context->pending[i].clk <= min_clk) {
            min_clk = context->pending[i].clk;
            min_idx = (int)i;
        }
    }
    context->next_clk = min_clk;
    context->next_index = min_idx;
}

void alarm_log_too_many(void)
{
    log_error(LOG_GENERAL, "alarm_set(): Too many alarms set!");
}

/* ------------------------------------------------------------------------ */
/* Timing */

/* Moves every pending clock by amount (direction > 0 later, < 0 earlier,
   0 not at all), so that alarms keep their distance to a rebased clock. */
void alarm_context_shift_clocks(alarm_context_t *context, cycle_count_t amount, int direction)
{
    if (direction == 0)
        return;
    for (unsigned int i = 0; i < context->count; i++) {
        if (direction > 0)
            context->pending[i].clk += amount;
        else
            context->pending[i].clk -= amount;
    }
    if (context->count > 0) {
        if (direction > 0)
            context->next_clk += amount;
        else
            context->next_clk -= amount;
    }
}

/* ------------------------------------------------------------------------ */
/* Alarms */

alarm_t *alarm_new(alarm_context_t *context, const char *name, alarm_callback_t callback,
                   void *data)
{
    alarm_t *alarm = (alarm_t *)lib_malloc(sizeof(alarm_t));

    alarm->name = lib_strdup(name ? name : "");
    alarm->context = context;
    alarm->callback = callback;
    alarm->pending_index = -1;
    alarm->data = data;
    alarm->prev = nullptr;
    alarm->next = context->alarms;
    if (context->alarms != nullptr)
        context->alarms->prev = alarm;
    context->alarms = alarm;
    return alarm;
}

void alarm_destroy(alarm_t *alarm)
{
    if (alarm == nullptr)
        return;

    alarm_unset(alarm);

    alarm_context_t *context = alarm->context;
    if (alarm->prev != nullptr)
        alarm->prev->next = alarm->next;
    else
        context->alarms = alarm->next;
    if (alarm->next != nullptr)
        alarm->next->prev = alarm->prev;

    lib_free(alarm->name);
    lib_free(alarm);
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

void alarm_context_init(alarm_context_t *context, const char *name)
{
    context->name = lib_strdup(name ? name : "");
    context->alarms = nullptr;
    context->count = 0;
    context->next_clk = ALARM_NONE_PENDING;
    context->next_index = -1;
}

alarm_context_t *alarm_context_new(const char *name)
{
    alarm_context_t *context = (alarm_context_t *)lib_malloc(sizeof(alarm_context_t));
    alarm_context_init(context, name);
    return context;
}

void alarm_context_destroy(alarm_context_t *context)
{
    if (context == nullptr)
        return;
    lib_free(context->name);
    while (context->alarms != nullptr)
        alarm_destroy(context->alarms);
    lib_free(context);
}
