/* interrupt.h - per-CPU interrupt status and the main CPU's cycle stealing.
 * See interrupt.cpp.
 *
 * Raising and releasing a line and the CPU loop's delay tests are inline;
 * their rare error reports are out of line. */
#ifndef ZEMU_INTERRUPT_H
#define ZEMU_INTERRUPT_H

#include "framework/types.h"

struct snapshot_module_s;

/* Pending-flag bits of interrupt_status_t.global_pending_int. */
typedef unsigned int interrupt_flag_t;
#define INTFLAG_NMI 0x01u     /* an NMI edge is pending */
#define INTFLAG_IRQ 0x02u     /* at least one source holds IRQ */
#define INTFLAG_RESET 0x04u   /* reset requested */
#define INTFLAG_TRAP 0x08u    /* one-shot trap function requested */
#define INTFLAG_MONITOR 0x10u /* the monitor wants the per-instruction calls */
#define INTFLAG_DMA 0x20u     /* DMA acknowledgement requested */

/* Per-source bits in pending_int[]. */
#define INTERRUPT_SOURCE_NMI 0x01 /* this source holds NMI */
#define INTERRUPT_SOURCE_IRQ 0x02 /* this source holds IRQ */

/* Bits of a CPU's last-opcode-info word above the opcode byte. */
#define OPINFO_DELAYS_INTERRUPT 0x100u /* taken branch that stayed in its page */
#define OPINFO_DISABLES_IRQ 0x200u     /* instruction set I, which was clear */
#define OPINFO_ENABLES_IRQ 0x400u      /* instruction cleared I, which was set */

typedef void (*interrupt_trap_func_t)(WORD pc, void *data);
typedef void (*interrupt_hook_t)(void);

typedef struct interrupt_status_s {
    unsigned int num_ints;            /* registered sources */
    int *pending_int;                 /* [num_ints] INTERRUPT_SOURCE_* bits */
    char **int_name;                  /* [num_ints] source names (owned) */
    int nirq;                         /* sources holding IRQ */
    cycle_count_t irq_clk;            /* clock the current IRQ counts from */
    int nnmi;                         /* sources holding NMI */
    cycle_count_t nmi_clk;            /* clock the pending NMI counts from */
    interrupt_trap_func_t trap_func;  /* one-shot trap, run between instructions */
    void *trap_data;                  /* its data */
    DWORD *last_opcode_info;          /* the CPU's opcode + OPINFO_* word */
    cycle_count_t *clk;               /* the owning CPU's clock */
    int num_last_stolen_cycles;       /* length of the last run of stolen cycles */
    cycle_count_t last_stolen_cycles_clk; /* clock just after that run (+ extra) */
    interrupt_flag_t global_pending_int;  /* INTFLAG_* */
    interrupt_hook_t nmi_hook;        /* run when the CPU takes an NMI, or NULL */
    interrupt_hook_t reset_hook;      /* run when RESET is acknowledged, or NULL */
    int counting;                     /* 1 after an old-layout snapshot: restores rebuild counts */
} interrupt_status_t;

/* The main CPU's status, made by maincpu_int_status_new; the main-CPU
   requests below (traps, cycle stealing) act on it. NULL before start-up. */
extern interrupt_status_t *maincpu_int_status;

/* ------------------------------------------------------------------------ */
/* Life */

/* A new status of the CPU whose clock is *clk: the functions below that need
   the current clock read it there, so a drive's status compares with the
   drive's clock. */
interrupt_status_t *interrupt_status_new(cycle_count_t *clk);
void interrupt_status_init(interrupt_status_t *cs, DWORD *last_opcode_info);
void interrupt_status_destroy(interrupt_status_t *cs);
/* Clears everything but the sources, their names and last_opcode_info; the
   per-source words are zeroed and the NMI and reset hooks are cleared. */
void interrupt_status_reset(interrupt_status_t *cs);
/* The new source's number (0, 1, ...). */
unsigned int interrupt_add_source(interrupt_status_t *cs, const char *name);

/* ------------------------------------------------------------------------ */
/* Lines */

void interrupt_log_wrong_nirq(void);
void interrupt_log_wrong_nnmi(void);

/* The clock an assertion counts from: a line raised during a run of stolen
   cycles counts from the run's end minus one. */
static inline cycle_count_t interrupt_assert_clk(const interrupt_status_t *cs, cycle_count_t clk)
{
    return clk < cs->last_stolen_cycles_clk ? cs->last_stolen_cycles_clk - 1 : clk;
}

/* IRQ is level-triggered: INTFLAG_IRQ is set exactly while nirq > 0. Every
   newly asserting source restarts the IRQ delay. */
static inline void interrupt_set_irq(interrupt_status_t *cs, unsigned int source, int value,
                                     cycle_count_t clk)
{
    if (cs == nullptr || source >= cs->num_ints)
        return;
    int *word = &cs->pending_int[source];
    if (value) {
        if (!(*word & INTERRUPT_SOURCE_IRQ)) {
            cs->nirq++;
            cs->global_pending_int |= INTFLAG_IRQ;
            *word |= INTERRUPT_SOURCE_IRQ;
            cs->irq_clk = interrupt_assert_clk(cs, clk);
        }
    } else if (*word & INTERRUPT_SOURCE_IRQ) {
        if (cs->nirq > 0) {
            *word &= ~INTERRUPT_SOURCE_IRQ;
            if (--cs->nirq == 0)
                cs->global_pending_int &= ~INTFLAG_IRQ;
        } else {
            interrupt_log_wrong_nirq();
        }
    }
}

/* NMI is edge-triggered: the first source raising it sets INTFLAG_NMI, which
   only the CPU clears when it takes the NMI. */
static inline void interrupt_set_nmi(interrupt_status_t *cs, unsigned int source, int value,
                                     cycle_count_t clk)
{
    if (cs == nullptr || source >= cs->num_ints)
        return;
    int *word = &cs->pending_int[source];
    if (value) {
        if (!(*word & INTERRUPT_SOURCE_NMI)) {
            if (cs->nnmi == 0 && !(cs->global_pending_int & INTFLAG_NMI)) {
                cs->global_pending_int |= INTFLAG_NMI;
                cs->nmi_clk = interrupt_assert_clk(cs, clk);
            }
            cs->nnmi++;
            *word |= INTERRUPT_SOURCE_NMI;
        }
    } else if (*word & INTERRUPT_SOURCE_NMI) {
        if (cs->nnmi > 0) {
            cs->nnmi--;
            *word &= ~INTERRUPT_SOURCE_NMI;
        } else {
            interrupt_log_wrong_nnmi();
        }
    }
}

/* Used by chip snapshot readers; see interrupt.cpp. */
void interrupt_restore_irq(interrupt_status_t *cs, unsigned int source, int value);
void interrupt_restore_nmi(interrupt_status_t *cs, unsigned int source, int value);

/* The source's IRQ or NMI bit (0 or the bit), and its whole word. */
static inline int interrupt_get_irq(const interrupt_status_t *cs, unsigned int source)
{
    if (cs == nullptr || source >= cs->num_ints)
        return 0;
    return cs->pending_int[source] & INTERRUPT_SOURCE_IRQ;
}

static inline int interrupt_get_nmi(const interrupt_status_t *cs, unsigned int source)
{
    if (cs == nullptr || source >= cs->num_ints)
        return 0;
    return cs->pending_int[source] & INTERRUPT_SOURCE_NMI;
}

static inline int interrupt_get_source_bits(const interrupt_status_t *cs, unsigned int source)
{
    if (cs == nullptr || source >= cs->num_ints)
        return 0;
    return cs->pending_int[source];
}

/* ------------------------------------------------------------------------ */
/* Delay rules the CPU loops apply between two instructions */

/* The pending-flag word; the loop tests it against zero once per
   instruction. */
static inline interrupt_flag_t interrupt_check_pending_interrupt(const interrupt_status_t *cs)
{
    return cs->global_pending_int;
}

/* 1 when a pending NMI is due at clk: two cycles after the edge, three after
   a taken branch that stayed in its page. Caller has seen INTFLAG_NMI. */
static inline int interrupt_check_nmi_delay(const interrupt_status_t *cs, cycle_count_t clk)
{
    cycle_count_t delay = (*cs->last_opcode_info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
    return clk >= cs->nmi_clk + delay;
}

/* 1 when a pending IRQ is taken at clk. i_flag: the CPU's I flag (non-zero
   = set). An instruction that just set I still lets a due IRQ in; after one
   that just cleared I the IRQ waits one more instruction. Caller has seen
   INTFLAG_IRQ. */
static inline int interrupt_check_irq_delay(const interrupt_status_t *cs, cycle_count_t clk,
                                            int i_flag)
{
    DWORD info = *cs->last_opcode_info;
    if (i_flag && !(info & OPINFO_DISABLES_IRQ))
        return 0;
    if (info & OPINFO_ENABLES_IRQ)
        return 0;
    cycle_count_t delay = (info & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
    return clk >= cs->irq_clk + delay;
}

/* The CPU took the NMI: clears the edge and runs the NMI hook. The caller
   pushes, loads the vector and sets last_opcode_info to 0. */
static inline void interrupt_ack_nmi(interrupt_status_t *cs)
{
    cs->global_pending_int &= ~INTFLAG_NMI;
    if (cs->nmi_hook != nullptr)
        cs->nmi_hook();
}

/* A pending NMI at the end of a 7-cycle BRK or IRQ sequence that started
   at `start` (PC and status pushed, the vector not yet read; the alarms due
   inside the sequence have run). The 6502 picks its vector late in the
   sequence: an NMI that counts from one of the first four cycles (nmi_clk
   <= start + 3, or from before the sequence) takes it over, the vector
   becomes $FFFA with nothing pushed again and no cycle added; the NMI is
   acknowledged and 1 returned. One from the next two cycles is too late
   for the vector, and as the sequence does not poll interrupts at its end
   it waits until one instruction of the handler has run: its clock moves
   to start + 6; 0 returned. Caller has seen INTFLAG_NMI. Every CPU built
   on the 6502 core applies it to its own status. */
static inline int interrupt_nmi_takes_over(interrupt_status_t *cs, cycle_count_t start)
{
    if (cs->nmi_clk <= start + 3) {
        interrupt_ack_nmi(cs);
        return 1;
    }
    if (cs->nmi_clk < start + 6)
        cs->nmi_clk = start + 6;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Requests */

void interrupt_trigger_reset(interrupt_status_t *cs, cycle_count_t clk);
void interrupt_ack_reset(interrupt_status_t *cs);
void interrupt_set_reset_hook(interrupt_status_t *cs, interrupt_hook_t hook);
void interrupt_set_nmi_hook(interrupt_status_t *cs, interrupt_hook_t hook);
/* Asks the main CPU to run func(pc, data) once between two instructions;
   a second request before the first ran replaces it. */
void interrupt_maincpu_trigger_trap(interrupt_trap_func_t func, void *data);
void interrupt_do_trap(interrupt_status_t *cs, WORD pc);
void interrupt_monitor_trap_on(interrupt_status_t *cs);
void interrupt_monitor_trap_off(interrupt_status_t *cs);
void interrupt_trigger_dma(interrupt_status_t *cs);
void interrupt_ack_dma(interrupt_status_t *cs);

/* ------------------------------------------------------------------------ */
/* Clocks */

/* direction > 0 adds amount to the stored clocks, < 0 subtracts it (a clock
   not above amount becomes 0), 0 does nothing. */
void interrupt_shift_clocks(interrupt_status_t *cs, cycle_count_t amount, int direction);

/* The VIC-II takes num bus cycles from the main CPU starting at start; extra
   is added to the recorded end of the run. Advances the main CPU's clock
   (through maincpu_int_status) by num and moves the pending interrupt
   clocks with it. */
void dma_steal_maincpu_cycles(cycle_count_t start, int num, cycle_count_t extra);

/* ------------------------------------------------------------------------ */
/* Snapshot: 0 or -1 */

int interrupt_write_snapshot(const interrupt_status_t *cs, struct snapshot_module_s *m);
int interrupt_read_snapshot(interrupt_status_t *cs, struct snapshot_module_s *m);
int interrupt_write_new_snapshot(const interrupt_status_t *cs, struct snapshot_module_s *m);
int interrupt_read_new_snapshot(interrupt_status_t *cs, struct snapshot_module_s *m);

#endif
