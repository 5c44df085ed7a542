/* Temporary stand-in until the monitor module exists.
 *
 * monitor.cpp - no checkpoints, no stepping, no watchpoints: the CPU loops'
 * calls find nothing to do and mon_enter returns at once. */
#include "monitor/monitor.h"

int mon_caller_space = MON_SPACE_DEFAULT;
int mon_check_mask[MON_NUM_SPACES];
mon_checkpoint_list_t *mon_checkpoint_lists[MON_NUM_SPACES];

int mon_checkpoint_check(int space, WORD addr, mon_checkpoint_list_t *list)
{
    return 0;
}

void mon_enter(void)
{
}

void mon_step_check(WORD addr)
{
}

void mon_step_note_interrupt(void)
{
}

int mon_take_registers_changed(int space)
{
    return 0;
}

void mon_watch_check_pending(WORD addr)
{
}

void mon_watch_note_load(WORD addr, int space)
{
}

void mon_watch_note_store(WORD addr, int space)
{
}
