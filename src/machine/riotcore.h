/* riotcore.h - the generic RIOT 6532 core (ports, interval timer, PA7 edge
 * detector) used by the IEEE-488 drives. See riotcore.cpp. The owner
 * allocates a zero-filled riot_context_t, calls riotcore_setup_context,
 * fills the owner fields and the hooks, then calls riotcore_init. */
#ifndef ZEMU_RIOTCORE_H
#define ZEMU_RIOTCORE_H

#include "framework/log.h"
#include "framework/types.h"

struct alarm_s;
struct alarm_context_s;
struct clkguard_s;
struct snapshot_s;

/* irq_flags bits */
#define RIOT_IRQ_TIMER 0x80 /* the timer has expired */
#define RIOT_IRQ_PA7 0x40   /* an active PA7 edge was seen */

typedef struct riot_context_s {
    BYTE regs[4];                 /* 0 ORA, 1 DDRA, 2 ORB, 3 DDRB */
    BYTE old_pa;                  /* last port A value handed to the hooks */
    BYTE old_pb;                  /* last port B value handed to the hooks */
    log_t log;                    /* named after the chip */
    struct alarm_s *alarm;        /* timer expiry, "%sT1" */
    cycle_count_t read_clk;       /* CPU clock of the last register read */
    int read_offset;              /* further reads while the clock stood at read_clk */
    BYTE last_read;               /* value of the last read */
    BYTE edge_ctrl;               /* bit 0: PA7 active edge (1 rising), bit 1: PA7 interrupt on */
    BYTE irq_flags;               /* RIOT_IRQ_TIMER, RIOT_IRQ_PA7 */
    BYTE irq_line;                /* 1 while the interrupt output is asserted */
    cycle_count_t start_clk;      /* clock from which the current count runs */
    int count;                    /* timer value at start_clk */
    int prescale;                 /* cycles per count: 1, 8, 64 or 1024 */
    int timer_irq_enabled;        /* non-zero (8) while the timer interrupt is enabled */
    char *name;                   /* owner, allocated: chip name ("RIOT1D%d", ...) */
    cycle_count_t *clk_ptr;       /* owner: the drive CPU's clock */
    int *rmw_flag_ptr;            /* owner: the drive CPU's read-modify-write flag */
    void *priv;                   /* owner's private record, freed at shutdown */
    void *owner;                  /* owner's context for the hooks */

    /* Hooks, all set by the owner. */
    void (*undump_pa)(struct riot_context_s *ctx, BYTE byte);  /* restore: ORA | ~DDRA */
    void (*undump_pb)(struct riot_context_s *ctx, BYTE byte);  /* restore: ORB | ~DDRB */
    void (*store_pa)(struct riot_context_s *ctx, BYTE byte);   /* every port A/DDRA store */
    void (*store_pb)(struct riot_context_s *ctx, BYTE byte);   /* every port B/DDRB store */
    BYTE (*read_pa)(struct riot_context_s *ctx);               /* whole port A byte */
    BYTE (*read_pb)(struct riot_context_s *ctx);               /* whole port B byte */
    void (*reset)(struct riot_context_s *ctx);                 /* end of the core's reset */
    /* Interrupt output asserted (1) or released (0) at clk; only on a change. */
    void (*set_irq)(struct riot_context_s *ctx, int value, cycle_count_t clk);
    void (*restore_irq)(struct riot_context_s *ctx, int value); /* snapshot restore */
} riot_context_t;

void riotcore_setup_context(riot_context_t *ctx);
void riotcore_init(riot_context_t *ctx, struct alarm_context_s *alarm_context,
                   struct clkguard_s *clk_guard);
void riotcore_shutdown(riot_context_t *ctx);
void riotcore_reset(riot_context_t *ctx);

void riotcore_store(riot_context_t *ctx, WORD addr, BYTE byte);
BYTE riotcore_read(riot_context_t *ctx, WORD addr);

/* PA7 changed; edge 1 rising, 0 falling. pin is not used. */
void riotcore_signal(riot_context_t *ctx, int pin, int edge);

/* Timer bookkeeping at clock c (expiry, dropping whole turns). */
void riotcore_update_timer(riot_context_t *ctx, cycle_count_t c);

void riotcore_timer_alarm(cycle_count_t offset, void *data);
void riotcore_clk_overflow_callback(cycle_count_t amount, void *data);

/* 0 or -1. */
int riotcore_snapshot_write_module(riot_context_t *ctx, struct snapshot_s *s);
int riotcore_snapshot_read_module(riot_context_t *ctx, struct snapshot_s *s);

#endif
