/* Temporary stand-in until the checkpoint module exists.
 *
 * monbreak.cpp - no checkpoints and no watchpoints: the commands create
 * nothing, the CPU loops' checks never hit, watched accesses are not
 * noted. Condition trees and command texts handed over are freed. */
#include "monitor/montypes.h"

#include "framework/lib.h"

void mon_checkpoint_init(void) {}

int mon_checkpoint_add_cmd(mon_addr_t start, mon_addr_t end, int is_trace, int is_load,
                           int is_store, int is_temp)
{
    return 0;
}

void mon_checkpoint_list(void) {}
void mon_checkpoint_delete(int number) {}
void mon_checkpoint_switch(int number, int enable) {}
void mon_checkpoint_ignore(int number, int count) {}

void mon_checkpoint_set_condition(int number, mon_cond_t *cond)
{
    mon_cond_free(cond);
}

void mon_checkpoint_set_command(int number, char *command)
{
    lib_free(command);
}

void mon_cond_free(mon_cond_t *cond)
{
    if (cond == nullptr)
        return;
    mon_cond_free(cond->child1);
    mon_cond_free(cond->child2);
    lib_free(cond);
}

int mon_checkpoint_check(mon_memspace_t space, WORD addr, mon_checkpoint_list_t *list)
{
    return 0;
}

void mon_watch_check_pending(WORD addr) {}
void mon_watch_note_load(WORD addr, mon_memspace_t space) {}
void mon_watch_note_store(WORD addr, mon_memspace_t space) {}
