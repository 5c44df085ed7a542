/* tpicore.h - the generic TPI 6525 core: three ports, port C's five-input
 * interrupt controller with its optional priority stack, and the CA/CB
 * handshake outputs. See tpicore.cpp. The owner allocates a zero-filled
 * tpi_context_t, calls tpicore_setup_context and fills the owner fields and
 * the hooks. */
#ifndef ZEMU_TPICORE_H
#define ZEMU_TPICORE_H

#include "framework/log.h"
#include "framework/types.h"

struct snapshot_s;

/* Register numbers (address AND 7). */
#define TPI_PA 0
#define TPI_PB 1
#define TPI_PC 2   /* interrupt mode: the interrupt latch register */
#define TPI_DDRA 3
#define TPI_DDRB 4
#define TPI_DDRC 5 /* interrupt mode: the interrupt mask */
#define TPI_CREG 6
#define TPI_AIR 7  /* active interrupt register */

/* Interrupt inputs, in priority order I4 highest. */
#define TPI_I0 0x01
#define TPI_I1 0x02
#define TPI_I2 0x04
#define TPI_I3 0x08
#define TPI_I4 0x10

typedef struct tpi_context_s {
    BYTE regs[8];                 /* by register number (TPI_*) */
    BYTE line_levels;             /* last level of I0-I4 (bits 0-4, 1 = high) */
    BYTE irq_stack;               /* latched, enabled, not yet acknowledged (bits 0-4) */
    BYTE last_read;               /* value of the last register read */
    int int_source;               /* owner: source argument of set_int / restore_int */
    BYTE old_pa;                  /* last port values handed to the hooks */
    BYTE old_pb;
    BYTE old_pc;
    BYTE ca_state;                /* CA output level, non-zero = high */
    BYTE cb_state;                /* CB output level, non-zero = high */
    log_t log;                    /* named after the chip */
    char *name;                   /* owner, allocated: log and snapshot module name */
    int line_kind;                /* owner: set_int value while an interrupt is active */
    cycle_count_t *clk_ptr;       /* owner: the owning CPU's clock */
    int *rmw_flag_ptr;            /* owner: the owning CPU's read-modify-write flag */
    void *priv;                   /* owner's private record, freed at shutdown */
    void *owner;                  /* owner's context for the hooks */

    /* Hooks, all set by the owner. */
    void (*store_pa)(struct tpi_context_s *ctx, BYTE byte);  /* PA/DDRA store: PA | ~DDRA */
    void (*store_pb)(struct tpi_context_s *ctx, BYTE byte);  /* PB/DDRB store: PB | ~DDRB */
    void (*store_pc)(struct tpi_context_s *ctx, BYTE byte);  /* plain port C store: PC | ~DDRC */
    BYTE (*read_pa)(struct tpi_context_s *ctx);
    BYTE (*read_pb)(struct tpi_context_s *ctx);
    BYTE (*read_pc)(struct tpi_context_s *ctx);              /* plain port C only */
    void (*undump_pa)(struct tpi_context_s *ctx, BYTE byte); /* snapshot restore */
    void (*undump_pb)(struct tpi_context_s *ctx, BYTE byte);
    void (*undump_pc)(struct tpi_context_s *ctx, BYTE byte); /* plain port C only */
    void (*reset)(struct tpi_context_s *ctx);                /* end of tpicore_reset */
    void (*set_ca)(struct tpi_context_s *ctx, int level);
    void (*set_cb)(struct tpi_context_s *ctx, int level);
    /* Interrupt output: line_kind while AIR is non-zero, else 0. */
    void (*set_int)(struct tpi_context_s *ctx, int source, int value);
    void (*restore_int)(struct tpi_context_s *ctx, int source, int value); /* the same at restore */
} tpi_context_t;

void tpicore_setup_context(tpi_context_t *ctx);
void tpicore_shutdown(tpi_context_t *ctx);
void tpicore_reset(tpi_context_t *ctx);

/* The address is taken AND 7. tpicore_peek is the read itself. */
void tpicore_store(tpi_context_t *ctx, WORD addr, BYTE byte);
BYTE tpicore_read(tpi_context_t *ctx, WORD addr);
BYTE tpicore_peek(tpi_context_t *ctx, WORD addr);

/* Interrupt input `line` (0-4) changes: non-zero = pulled low, 0 = released
   high. Other lines are ignored. */
void tpicore_set_int(tpi_context_t *ctx, int line, int asserted);
/* Sets the remembered level of an input (non-zero = high), latching nothing. */
void tpicore_restore_line(tpi_context_t *ctx, int line, int level);

/* 0 or -1. */
int tpicore_snapshot_write_module(tpi_context_t *ctx, struct snapshot_s *s);
int tpicore_snapshot_read_module(tpi_context_t *ctx, struct snapshot_s *s);

#endif
