/* interrupt.cpp - interrupt status of one emulated CPU, and the main CPU's
 * cycle stealing.
 *
 * Chips assert and release their IRQ and NMI lines here under a source number
 * (interrupt.h, inline); other parts of the program ask the CPU for a reset,
 * a one-shot trap function, the monitor's per-instruction calls or a DMA
 * acknowledgement. The record remembers the clocks at which IRQ and NMI
 * became pending so that the CPU loop takes them exactly as many cycles later
 * as the real 6502 does. Each CPU owns one record: the main CPU's is
 * maincpu_int_status, each drive CPU has its own. The VIC-II takes bus cycles
 * from the main CPU through dma_steal_maincpu_cycles. */
#include "framework/interrupt.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"

interrupt_status_t *maincpu_int_status = nullptr;

/* Read through before a CPU binds its own last-opcode-info word. */
static DWORD interrupt_no_opcode_info = 0;

/* ------------------------------------------------------------------------ */
/* Lines */

void interrupt_log_wrong_nirq(void)
{
    log_error(LOG_GENERAL, "interrupt_set_irq(): wrong nirq!");
}

void interrupt_log_wrong_nnmi(void)
{
    log_error(LOG_GENERAL, "interrupt_set_nmi(): wrong nnmi!");
}

/* Restores a source's IRQ bit from a chip snapshot. After a snapshot with the
   new layout the counts and flags were read with it and only the bit is set;
   after an old-layout snapshot (counting) the counts are rebuilt from the
   chips' calls. No clock changes. */
void interrupt_restore_irq(interrupt_status_t *cs, unsigned int source, int value)
{
    if (cs == nullptr || source >= cs->num_ints)
        return;
    int *word = &cs->pending_int[source];

    if (!cs->counting) {
        if (value)
            *word |= INTERRUPT_SOURCE_IRQ;
        else
            *word &= ~INTERRUPT_SOURCE_IRQ;
        return;
    }
    if (value) {
        if (!(*word & INTERRUPT_SOURCE_IRQ)) {
            cs->nirq++;
            cs->global_pending_int |= INTFLAG_IRQ;
            *word |= INTERRUPT_SOURCE_IRQ;
        }
    } else if ((*word & INTERRUPT_SOURCE_IRQ) && cs->nirq > 0) {
        *word &= ~INTERRUPT_SOURCE_IRQ;
        if (--cs->nirq == 0)
            cs->global_pending_int &= ~INTFLAG_IRQ;
    }
}

/* As interrupt_restore_irq; releasing a source while counting also clears
   a pending NMI edge noted at the owning CPU's current clock. */
void interrupt_restore_nmi(interrupt_status_t *cs, unsigned int source, int value)
{
    if (cs == nullptr || source >= cs->num_ints)
        return;
    int *word = &cs->pending_int[source];

    if (!cs->counting) {
        if (value)
            *word |= INTERRUPT_SOURCE_NMI;
        else
            *word &= ~INTERRUPT_SOURCE_NMI;
        return;
    }
    if (value) {
        if (!(*word & INTERRUPT_SOURCE_NMI)) {
            if (cs->nnmi == 0 && !(cs->global_pending_int & INTFLAG_NMI))
                cs->global_pending_int |= INTFLAG_NMI;
            cs->nnmi++;
            *word |= INTERRUPT_SOURCE_NMI;
        }
    } else if ((*word & INTERRUPT_SOURCE_NMI) && cs->nnmi > 0) {
        cs->nnmi--;
        *word &= ~INTERRUPT_SOURCE_NMI;
        if (cs->nmi_clk == *cs->clk)
            cs->global_pending_int &= ~INTFLAG_NMI;
    }
}

/* ------------------------------------------------------------------------ */
/* Requests */

void interrupt_trigger_reset(interrupt_status_t *cs, cycle_count_t clk)
{
    if (cs == nullptr)
        return;
    cs->global_pending_int |= INTFLAG_RESET;
}

void interrupt_ack_reset(interrupt_status_t *cs)
{
    cs->global_pending_int &= ~INTFLAG_RESET;
    if (cs->reset_hook != nullptr)
        cs->reset_hook();
}

void interrupt_set_reset_hook(interrupt_status_t *cs, interrupt_hook_t hook)
{
    cs->reset_hook = hook;
}

void interrupt_set_nmi_hook(interrupt_status_t *cs, interrupt_hook_t hook)
{
    cs->nmi_hook = hook;
}

void interrupt_maincpu_trigger_trap(interrupt_trap_func_t func, void *data)
{
    interrupt_status_t *cs = maincpu_int_status;
    cs->global_pending_int |= INTFLAG_TRAP;
    cs->trap_func = func;
    cs->trap_data = data;
}

void interrupt_do_trap(interrupt_status_t *cs, WORD pc)
{
    cs->global_pending_int &= ~INTFLAG_TRAP;
    if (cs->trap_func != nullptr)
        cs->trap_func(pc, cs->trap_data);
}

void interrupt_monitor_trap_on(interrupt_status_t *cs)
{
    cs->global_pending_int |= INTFLAG_MONITOR;
}

void interrupt_monitor_trap_off(interrupt_status_t *cs)
{
    cs->global_pending_int &= ~INTFLAG_MONITOR;
}

void interrupt_trigger_dma(interrupt_status_t *cs)
{
    cs->global_pending_int |= INTFLAG_DMA;
}

void interrupt_ack_dma(interrupt_status_t *cs)
{
    cs->global_pending_int &= ~INTFLAG_DMA;
}

/* ------------------------------------------------------------------------ */
/* Clocks */

void interrupt_shift_clocks(interrupt_status_t *cs, cycle_count_t amount, int direction)
{
    if (direction == 0)
        return;
    if (direction > 0) {
        cs->irq_clk += amount;
        cs->nmi_clk += amount;
        cs->last_stolen_cycles_clk += amount;
    } else {
        cs->irq_clk = cs->irq_clk > amount ? cs->irq_clk - amount : 0;
        cs->nmi_clk = cs->nmi_clk > amount ? cs->nmi_clk - amount : 0;
        cs->last_stolen_cycles_clk =
            cs->last_stolen_cycles_clk > amount ? cs->last_stolen_cycles_clk - amount : 0;
    }
}

/* The CPU does not run during stolen cycles, so they must not count toward
   the two-cycle interrupt delay: the pending clocks move with the CPU clock.
   Adjacent steals (a run starting where the last one ended) add up. */
void dma_steal_maincpu_cycles(cycle_count_t start, int num, cycle_count_t extra)
{
    interrupt_status_t *cs = maincpu_int_status;

    if (num == 0)
        return;
    if (start == cs->last_stolen_cycles_clk)
        cs->num_last_stolen_cycles += num;
    else
        cs->num_last_stolen_cycles = num;
    *cs->clk += (cycle_count_t)num;
    cs->last_stolen_cycles_clk = start + (cycle_count_t)num + extra;
    cs->irq_clk += (cycle_count_t)num;
    cs->nmi_clk += (cycle_count_t)num;
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

/* Old layout: the four clocks. */
int interrupt_write_snapshot(const interrupt_status_t *cs, snapshot_module_t *m)
{
    if (snapshot_module_write_dword(m, cs->irq_clk) < 0
        || snapshot_module_write_dword(m, cs->nmi_clk) < 0
        || snapshot_module_write_dword(m, (DWORD)cs->num_last_stolen_cycles) < 0
        || snapshot_module_write_dword(m, cs->last_stolen_cycles_clk) < 0)
        return -1;
    return 0;
}

/* Clears the line state and reads the four clocks; until a new-layout block
   follows, the chips' restore calls rebuild the counts (counting = 1). */
int interrupt_read_snapshot(interrupt_status_t *cs, snapshot_module_t *m)
{
    DWORD irq_clk, nmi_clk, num_stolen, stolen_clk;

    for (unsigned int i = 0; i < cs->num_ints; i++)
        cs->pending_int[i] = 0;
    cs->global_pending_int = 0;
    cs->nnmi = 0;
    cs->nirq = 0;

    if (snapshot_module_read_dword(m, &irq_clk) < 0
        || snapshot_module_read_dword(m, &nmi_clk) < 0
        || snapshot_module_read_dword(m, &num_stolen) < 0
        || snapshot_module_read_dword(m, &stolen_clk) < 0)
        return -1;

    cs->irq_clk = irq_clk;
    cs->nmi_clk = nmi_clk;
    cs->num_last_stolen_cycles = (int)num_stolen;
    cs->last_stolen_cycles_clk = stolen_clk;
    cs->counting = 1;
    return 0;
}

/* New layout: the counts and the pending flags. */
int interrupt_write_new_snapshot(const interrupt_status_t *cs, snapshot_module_t *m)
{
    if (snapshot_module_write_dword(m, (DWORD)cs->nirq) < 0
        || snapshot_module_write_dword(m, (DWORD)cs->nnmi) < 0
        || snapshot_module_write_dword(m, cs->global_pending_int) < 0)
        return -1;
    return 0;
}

/* A count from a file is kept within 0..num_ints: no more sources can hold
   a line than exist. */
static int interrupt_bound_count(const interrupt_status_t *cs, DWORD value)
{
    return value > cs->num_ints ? (int)cs->num_ints : (int)value;
}

/* Each value is stored as soon as it is read; a snapshot without this block
   is accepted (always 0) and leaves counting on. Only the NMI and IRQ
   requests are taken from the file: a stale trap, reset or monitor request
   must not act on the restored machine, and the IRQ flag follows nirq. */
int interrupt_read_new_snapshot(interrupt_status_t *cs, snapshot_module_t *m)
{
    DWORD value;

    if (snapshot_module_read_dword(m, &value) < 0)
        return 0;
    cs->nirq = interrupt_bound_count(cs, value);
    if (snapshot_module_read_dword(m, &value) < 0)
        return 0;
    cs->nnmi = interrupt_bound_count(cs, value);
    if (snapshot_module_read_dword(m, &value) < 0)
        return 0;
    value &= INTFLAG_NMI | INTFLAG_IRQ;
    if (cs->nirq > 0)
        value |= INTFLAG_IRQ;
    else
        value &= ~INTFLAG_IRQ;
    cs->global_pending_int = value;
    cs->counting = 0;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset and shutdown */

interrupt_status_t *interrupt_status_new(cycle_count_t *clk)
{
    interrupt_status_t *cs = (interrupt_status_t *)lib_calloc(1, sizeof(interrupt_status_t));
    cs->last_opcode_info = &interrupt_no_opcode_info;
    cs->clk = clk;
    return cs;
}

static void interrupt_free_sources(interrupt_status_t *cs)
{
    for (unsigned int i = 0; i < cs->num_ints; i++)
        lib_free(cs->int_name[i]);
    lib_free(cs->int_name);
    lib_free(cs->pending_int);
    cs->int_name = nullptr;
    cs->pending_int = nullptr;
    cs->num_ints = 0;
}

void interrupt_status_init(interrupt_status_t *cs, DWORD *last_opcode_info)
{
    interrupt_free_sources(cs);
    interrupt_status_reset(cs);
    cs->last_opcode_info = last_opcode_info ? last_opcode_info : &interrupt_no_opcode_info;
}

/* Everything but the sources and last_opcode_info goes back to zero,
   including the NMI and reset hooks: their owners install them again in
   their own reset. */
void interrupt_status_reset(interrupt_status_t *cs)
{
    for (unsigned int i = 0; i < cs->num_ints; i++)
        cs->pending_int[i] = 0;
    cs->nirq = 0;
    cs->irq_clk = 0;
    cs->nnmi = 0;
    cs->nmi_clk = 0;
    cs->trap_func = nullptr;
    cs->trap_data = nullptr;
    cs->num_last_stolen_cycles = 0;
    cs->last_stolen_cycles_clk = 0;
    cs->global_pending_int = 0;
    cs->nmi_hook = nullptr;
    cs->reset_hook = nullptr;
    cs->counting = 0;
}

unsigned int interrupt_add_source(interrupt_status_t *cs, const char *name)
{
    unsigned int n = cs->num_ints;

    cs->pending_int = (int *)lib_realloc(cs->pending_int, (n + 1) * sizeof(int));
    cs->int_name = (char **)lib_realloc(cs->int_name, (n + 1) * sizeof(char *));
    cs->pending_int[n] = 0;
    cs->int_name[n] = lib_strdup(name ? name : "");
    cs->num_ints = n + 1;
    return n;
}

void interrupt_status_destroy(interrupt_status_t *cs)
{
    if (cs == nullptr)
        return;
    interrupt_free_sources(cs);
    lib_free(cs);
}
