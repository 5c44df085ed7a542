/* ciacore.h - the generic CIA 6526 core shared by the computer and the
 * drives. See ciacore.cpp (ports, timers, serial register, interrupts,
 * snapshot) and ciatod.cpp (time of day). */
#ifndef ZEMU_CIACORE_H
#define ZEMU_CIACORE_H

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "framework/types.h"
#include "machine/chipline.h"
#include "machine/ciatimer.h"

/* Register numbers (address AND 15). */
#define CIA_PRA   0  /* port A data */
#define CIA_PRB   1  /* port B data */
#define CIA_DDRA  2  /* port A direction, 1 = output */
#define CIA_DDRB  3  /* port B direction */
#define CIA_TAL   4  /* timer A low */
#define CIA_TAH   5  /* timer A high */
#define CIA_TBL   6  /* timer B low */
#define CIA_TBH   7  /* timer B high */
#define CIA_TOD_TEN 8  /* TOD tenths of seconds, BCD */
#define CIA_TOD_SEC 9  /* TOD seconds, BCD */
#define CIA_TOD_MIN 10 /* TOD minutes, BCD */
#define CIA_TOD_HR  11 /* TOD hours, BCD 1-12, bit 7 = PM */
#define CIA_SDR   12 /* serial data register */
#define CIA_ICR   13 /* interrupt control: flags on read, mask on write */
#define CIA_CRA   14 /* control register A */
#define CIA_CRB   15 /* control register B */

/* Interrupt flag bits (icr_flags, and the mask in regs[CIA_ICR]). */
#define CIA_IM_TA   0x01 /* timer A underflow */
#define CIA_IM_TB   0x02 /* timer B underflow */
#define CIA_IM_TOD  0x04 /* TOD alarm match */
#define CIA_IM_SDR  0x08 /* serial byte complete */
#define CIA_IM_FLAG 0x10 /* FLAG input edge */
#define CIA_IM_SET  0x80 /* read: interrupt signalled; write: set mask bits */

/* Snapshot module version written. */
#define CIA_DUMP_VER_MAJOR 1
#define CIA_DUMP_VER_MINOR 2

typedef struct cia_context_s cia_context_t;

/* The owner's hooks. Slots 1-13 are always set (an empty function where
   the owner has nothing to do); 14-16 may be NULL. */
typedef void (*cia_port_hook_t)(cia_context_t *ctx, cycle_count_t clock, BYTE byte);
typedef void (*cia_byte_hook_t)(cia_context_t *ctx, BYTE byte);
typedef BYTE (*cia_read_hook_t)(cia_context_t *ctx);
typedef void (*cia_void_hook_t)(cia_context_t *ctx);
typedef void (*cia_int_hook_t)(cia_context_t *ctx, int value, cycle_count_t clock);
typedef void (*cia_restore_int_hook_t)(cia_context_t *ctx, int value);
typedef void (*cia_clock_hook_t)(cia_context_t *ctx, cycle_count_t clock);
typedef void (*cia_pre_hook_t)(cia_context_t *ctx);

struct cia_context_s {
    BYTE regs[16];                 /* register file as last written; [13] = ICR mask; [4-7] unused */
    alarm_t *ta_alarm;             /* "%s_TA": timer A underflow that must act at its cycle */
    alarm_t *tb_alarm;             /* "%s_TB": timer B likewise */
    alarm_t *tod_alarm;            /* "%s_TOD": next tenth of a second */
    int icr_flags;                 /* ICR as read: CIA_IM_* bits, bit 7 = signalled */
    BYTE int_output;               /* 1 while the chip asserts its interrupt output */
    cycle_count_t icr_read_clk;    /* read clock of the last ICR read; 0 = none */
    int pb6_toggle;                /* timer A toggle output on PB6 (0/1) */
    int pb7_toggle;                /* timer B toggle output on PB7 (0/1) */
    cycle_count_t tod_next_clk;    /* clock of the next TOD tick */
    int sr_count;                  /* timer A underflows left for the byte shifting out; 0 = idle */
    int sdr_pending;               /* 1 while a byte written to the SDR waits to shift out */
    BYTE sr_byte;                  /* the byte shifting out */
    BYTE old_pa;                   /* last value handed to store_pa */
    BYTE old_pb;                   /* last value handed to store_pb */
    BYTE tod_stopped;              /* non-zero while the TOD does not count */
    BYTE tod_latched;              /* non-zero while TOD reads return tod_latch */
    BYTE tod_alarm_regs[4];        /* alarm time: tenths, seconds, minutes, hours (BCD, bit 7 PM) */
    BYTE tod_latch[4];             /* frozen time, same layout */
    int tod_period;                /* CPU cycles per TOD tenth: 100,000 */
    log_t log;                     /* log named after the chip */
    cia_timer_t *ta;               /* timer A (owned) */
    cia_timer_t *tb;               /* timer B (owned) */
    cycle_count_t read_clk;        /* CPU clock of the last register read */
    int read_offset;               /* further reads seen while the CPU clock stood at read_clk */
    BYTE last_read;                /* value of the last register read (read-modify-write replay) */
    int line_kind;                 /* owner: CHIP_LINE_NMI or CHIP_LINE_IRQ, passed to set_int */
    int int_source;                /* interrupt source number in the owning CPU's status */
    char *name;                    /* owner, allocated: "CIA1", "CIA2", ... */
    cycle_count_t *clk_ptr;        /* owner: the owning CPU's clock */
    int *rmw_flag_ptr;             /* owner: the owning CPU's read-modify-write flag */
    void *priv;                    /* owner's private record, freed by ciacore_shutdown */
    void *owner;                   /* owner's context, for the hooks */

    /* Hooks, in slot order. */
    cia_port_hook_t undump_pa;     /* 1: restore port A output (PRA | ~DDRA), no side effects */
    cia_port_hook_t undump_pb;     /* 2: the same for port B */
    cia_port_hook_t store_pa;      /* 3: port A output value changed; clock = CPU clock */
    cia_port_hook_t store_pb;      /* 4: port B output value changed (PB6/PB7 timer outputs mixed in) */
    cia_byte_hook_t store_sdr;     /* 5: a byte has been shifted out */
    cia_read_hook_t read_pa;       /* 6: the complete port A byte */
    cia_read_hook_t read_pb;       /* 7: the complete port B byte; the core then sets PB6/PB7 */
    cia_void_hook_t read_icr;      /* 8: during an ICR read, before the flags are taken */
    cia_void_hook_t read_sdr;      /* 9: before the SDR is read */
    cia_int_hook_t set_int;        /* 10: line_kind asserts, 0 releases, at the clock */
    cia_restore_int_hook_t restore_int; /* 11: snapshot restore of the output (line_kind or 0) */
    cia_void_hook_t reset;         /* 12: last step of ciacore_reset */
    cia_clock_hook_t pulse_pc;     /* 13: PC handshake after every PRB read and PRB store */
    cia_pre_hook_t pre_store;      /* 14: before every register store, or NULL */
    cia_pre_hook_t pre_read;       /* 15: before every register read, or NULL */
    cia_pre_hook_t pre_peek;       /* 16: before every peek, or NULL */
};

/* log = LOG_INVALID, read_clk = 0, read_offset = 0, last_read = 0. */
void ciacore_setup_context(cia_context_t *ctx);
/* Creates the timers, alarms, log and interrupt source; registers the
   clock-guard callback. The first call builds the timer table. */
void ciacore_init(cia_context_t *ctx, alarm_context_t *alarm_context,
                  interrupt_status_t *int_status, clkguard_t *clk_guard);
void ciacore_reset(cia_context_t *ctx);
void ciacore_shutdown(cia_context_t *ctx);

void ciacore_store(cia_context_t *ctx, WORD addr, BYTE byte);
BYTE ciacore_read(cia_context_t *ctx, WORD addr);
BYTE ciacore_peek(cia_context_t *ctx, WORD addr);

/* An active edge on the FLAG input. */
void ciacore_set_flag(cia_context_t *ctx);
/* A byte received through the serial input (ignored in output mode). */
void ciacore_set_sdr(cia_context_t *ctx, BYTE byte);

/* Module named after the chip. 0, or -1 on failure. */
int ciacore_snapshot_write_module(cia_context_t *ctx, snapshot_t *s);
int ciacore_snapshot_read_module(cia_context_t *ctx, snapshot_t *s);

/* Alarm handlers and clock-guard callback (registered by ciacore_init). */
void ciacore_ta_alarm(cycle_count_t offset, void *data);
void ciacore_tb_alarm(cycle_count_t offset, void *data);
void ciacore_tod_alarm(cycle_count_t offset, void *data);
void ciacore_clk_overflow_callback(cycle_count_t amount, void *data);

/* For the TOD (ciatod.cpp): sets the flag bits; when one of them is
   unmasked, sets bit 7 and asserts the output at the CPU clock. */
void ciacore_signal_flags(cia_context_t *ctx, int bits);

#endif
