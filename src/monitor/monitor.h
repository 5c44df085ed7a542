/* Temporary stand-in until the monitor module exists.
 *
 * monitor.h - what the CPU loops, the memory map and start-up need of the
 * machine-language monitor. See monitor.cpp. */
#ifndef ZEMU_MONITOR_H
#define ZEMU_MONITOR_H

#include "framework/types.h"
#include "machine/mos6510.h"

struct interrupt_status_s;

/* Memory spaces: 0 the default, 1 the computer, 2-5 the drives 8-11. */
#define MON_SPACE_DEFAULT 0
#define MON_SPACE_COMPUTER 1
#define MON_NUM_SPACES 6

/* Bits of mon_check_mask[space]. */
#define MON_CHECK_CHECKPOINTS 0x01 /* break or trace checkpoints exist */
#define MON_CHECK_WATCHPOINTS 0x02 /* watchpoints exist */
#define MON_CHECK_STEPPING 0x04    /* the monitor steps this CPU */

/* One named I/O register range for the monitor's io command. */
typedef struct mon_ioreg_s {
    const char *name;       /* chip name */
    WORD start;             /* first address */
    WORD end;               /* last address */
    int next;               /* 1 when another entry follows */
} mon_ioreg_t;

/* A sorted list of break and trace checkpoints of one memory space. */
typedef struct mon_checkpoint_list_s mon_checkpoint_list_t;

/* What the monitor needs of one CPU. */
typedef struct mon_interface_s {
    mos6510_regs_t *cpu_regs;                   /* register record */
    void *z80_cpu_regs;                         /* Z80 registers, NULL for 6502s */
    struct interrupt_status_s *int_status;      /* the CPU's interrupt status */
    cycle_count_t *clk;                         /* the CPU's clock */
    int current_bank;                           /* bank the monitor shows by default */
    const char **(*mem_bank_list)(void);        /* NULL-terminated bank names */
    int (*mem_bank_from_name)(const char *name); /* bank number, -1 unknown */
    BYTE (*mem_bank_read)(int bank, WORD addr, void *context);  /* read with side effects */
    BYTE (*mem_bank_peek)(int bank, WORD addr, void *context);  /* read without */
    void (*mem_bank_write)(int bank, WORD addr, BYTE byte, void *context);
    mon_ioreg_t *(*get_mem_bank_ioregs)(void *context);        /* I/O register list */
    void (*toggle_watchpoints_func)(int value, void *context);  /* reporting rows on/off */
    void (*set_bank_base)(void *context);       /* rederive a fetch window, or NULL */
    void (*get_line_cycle)(unsigned int *line, unsigned int *cycle); /* raster position */
    void *context;                              /* handed to the functions above */
} mon_interface_t;

extern int mon_caller_space;
extern int mon_check_mask[MON_NUM_SPACES];
extern mon_checkpoint_list_t *mon_checkpoint_lists[MON_NUM_SPACES];

/* 1 when a break checkpoint hit (the caller then enters the monitor). */
int mon_checkpoint_check(int space, WORD addr, mon_checkpoint_list_t *list);
void mon_enter(void);
void mon_step_check(WORD addr);
void mon_step_note_interrupt(void);
/* 1 when the monitor changed the registers of the space's CPU; clears it. */
int mon_take_registers_changed(int space);
void mon_watch_check_pending(WORD addr);
void mon_watch_note_load(WORD addr, int space);
void mon_watch_note_store(WORD addr, int space);

#endif
