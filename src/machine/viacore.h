/* viacore.h - the generic VIA 6522 core used by the drives' VIA chips.
 * See viacore.cpp. The owner allocates a zero-filled via_context_t, calls
 * viacore_setup_context, fills the owner fields and the hooks, then calls
 * viacore_init. */
#ifndef ZEMU_VIACORE_H
#define ZEMU_VIACORE_H

#include "framework/log.h"
#include "framework/types.h"

struct alarm_s;
struct alarm_context_s;
struct interrupt_status_s;
struct clkguard_s;
struct snapshot_s;

/* Register numbers (address AND 15). */
#define VIA_PRB 0      /* port B output / input register */
#define VIA_PRA 1      /* port A with handshake */
#define VIA_DDRB 2
#define VIA_DDRA 3
#define VIA_T1CL 4     /* timer 1 counter low (write: latch low) */
#define VIA_T1CH 5     /* timer 1 counter high (write: load and start) */
#define VIA_T1LL 6
#define VIA_T1LH 7
#define VIA_T2CL 8     /* timer 2 low (write: latch low) */
#define VIA_T2CH 9     /* timer 2 high (write: load and start) */
#define VIA_SR 10
#define VIA_ACR 11
#define VIA_PCR 12
#define VIA_IFR 13
#define VIA_IER 14
#define VIA_PRA_NHS 15 /* port A without handshake */

/* Interrupt flag / enable bits. */
#define VIA_IM_CA2 0x01
#define VIA_IM_CA1 0x02
#define VIA_IM_SR 0x04 /* never set: the shift register does not shift */
#define VIA_IM_CB2 0x08
#define VIA_IM_CB1 0x10
#define VIA_IM_T2 0x20
#define VIA_IM_T1 0x40

/* Lines for viacore_signal. */
#define VIA_SIG_CA1 0
#define VIA_SIG_CA2 1
#define VIA_SIG_CB1 2
#define VIA_SIG_CB2 3
#define VIA_SIG_FALL 0
#define VIA_SIG_RISE 1

typedef struct via_context_s {
    BYTE regs[16];                /* values last written, by register number; 13, 14 unused */
    int ifr;                      /* interrupt flags, bits 0-6 (VIA_IM_*) */
    int ier;                      /* interrupt enable, bits 0-6 */
    int t1_latch;                 /* timer 1 latch, regs 6/7 */
    int t2_latch;                 /* timer 2 latch, regs 8/9 */
    cycle_count_t t1_zero_clk;    /* timer 1's next zero: the cycle it reads 0xFFFF */
    cycle_count_t t2_zero_clk;    /* timer 2 reads t2_zero_clk - clock - 2 */
    cycle_count_t t1_alarm_clk;   /* pending timer 1 alarm, 0 = none */
    cycle_count_t t2_alarm_clk;   /* pending timer 2 alarm, 0 = none */
    int pb7;                      /* PB7 toggle state of timer 1 */
    int pb7_at_zero;              /* last PB7 update fell on a timer 1 zero */
    int pb7_forced;               /* PB7 held high */
    int pb7_after_zero;           /* last PB7 update fell one cycle after a zero */
    int pb7_saved;                /* pb7_at_zero at the last ACR write */
    BYTE old_pa;                  /* last port A output value (0xFF after reset) */
    BYTE old_pb;                  /* last port B output value */
    BYTE input_latch_a;           /* last read_pra result of a register read */
    BYTE input_latch_b;           /* last read_prb result of a register read */
    int ca2_state;                /* CA2 output level, 1 high */
    int cb2_state;                /* CB2 output level, 1 high */
    struct alarm_s *t1_alarm;     /* "%sT1" */
    struct alarm_s *t2_alarm;     /* "%sT2" */
    log_t log;                    /* named after module_name */
    cycle_count_t read_clk;       /* CPU clock of the last register read */
    int read_offset;              /* further reads seen while the clock stood at read_clk */
    BYTE last_read;               /* value of the last read */
    int line_kind;                /* owner: set_int value while active (CHIP_LINE_IRQ) */
    int int_source;               /* interrupt source number in the CPU's status */
    char *name;                   /* owner, allocated: alarm prefix, interrupt source */
    char *module_name;            /* owner, allocated: snapshot module name */
    char *module_name_alt1;       /* owner, may be NULL: older module name */
    char *module_name_alt2;       /* owner, may be NULL: older module name */
    cycle_count_t *clk_ptr;       /* owner: the owning CPU's clock */
    int *rmw_flag_ptr;            /* owner: the owning CPU's read-modify-write flag */
    void *priv;                   /* owner's private record, freed at shutdown */
    void *owner;                  /* owner's context for the hooks */

    /* Hooks, all set by the owner (reset may be NULL). */
    void (*undump_pra)(struct via_context_s *ctx, BYTE byte);   /* restore: ORA | ~DDRA */
    void (*undump_prb)(struct via_context_s *ctx, BYTE byte);   /* restore: ORB | ~DDRB */
    void (*undump_pcr)(struct via_context_s *ctx, BYTE byte);   /* restore of PCR */
    void (*undump_acr)(struct via_context_s *ctx, BYTE byte);   /* restore of ACR */
    /* Store to 1, 3 or 15: new ORA | ~DDRA, the previous value, the register. */
    void (*store_pra)(struct via_context_s *ctx, BYTE byte, BYTE old, WORD addr);
    /* Store to 0 or 2: new ORB | ~DDRB, the previous value, register. */
    void (*store_prb)(struct via_context_s *ctx, BYTE byte, BYTE old, WORD addr);
    /* PCR store, after CA2/CB2 are set; the result is ignored. */
    BYTE (*store_pcr)(struct via_context_s *ctx, BYTE byte, WORD addr);
    void (*store_acr)(struct via_context_s *ctx, BYTE byte);    /* end of every ACR store */
    void (*store_sr)(struct via_context_s *ctx, BYTE byte);     /* SR store and restore */
    void (*store_t2l)(struct via_context_s *ctx, BYTE byte);    /* store to T2 low */
    BYTE (*read_pra)(struct via_context_s *ctx, WORD addr);     /* reads of 1/15: whole byte */
    BYTE (*read_prb)(struct via_context_s *ctx);                /* port B input lines */
    /* Output changed or may have: value = line_kind while an enabled flag is set, else 0. */
    void (*set_int)(struct via_context_s *ctx, int source, int value);
    void (*restore_int)(struct via_context_s *ctx, int source, int value); /* snapshot restore */
    void (*set_ca2)(struct via_context_s *ctx, int level);      /* CA2 output 0/1 */
    void (*set_cb2)(struct via_context_s *ctx, int level);      /* CB2 output 0/1 */
    void (*reset)(struct via_context_s *ctx);                    /* end of reset; may be NULL */
} via_context_t;

void viacore_setup_context(via_context_t *ctx);
void viacore_init(via_context_t *ctx, struct alarm_context_s *alarm_context,
                  struct interrupt_status_s *int_status, struct clkguard_s *clk_guard);
void viacore_shutdown(via_context_t *ctx);
void viacore_reset(via_context_t *ctx);

void viacore_store(via_context_t *ctx, WORD addr, BYTE byte);
BYTE viacore_read(via_context_t *ctx, WORD addr);
BYTE viacore_peek(via_context_t *ctx, WORD addr);

/* A transition on CA1, CA2, CB1 or CB2 (VIA_SIG_*); edge 1 rising, 0 falling. */
void viacore_signal(via_context_t *ctx, int line, int edge);

/* PB7 bookkeeping at clock c; the output level is viacore_pb7_output. */
void viacore_update_t1_pb7(via_context_t *ctx, cycle_count_t c);
int viacore_pb7_output(const via_context_t *ctx);

/* Alarm handlers and the clock-guard callback (registered by viacore_init). */
void viacore_t1_alarm(cycle_count_t offset, void *data);
void viacore_t2_alarm(cycle_count_t offset, void *data);
void viacore_clk_overflow_callback(cycle_count_t amount, void *data);

/* 0 or -1. */
int viacore_snapshot_write_module(via_context_t *ctx, struct snapshot_s *s);
int viacore_snapshot_read_module(via_context_t *ctx, struct snapshot_s *s);

#endif
