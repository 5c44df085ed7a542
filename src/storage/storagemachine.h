/* Temporary stand-in until the tape, datasette and autostart modules
 * exist.
 *
 * storagemachine.h - the entries of the storage layer that the machine
 * calls: the Kernal's tape trap handlers, start-up, reset and snapshots. */
#ifndef ZEMU_STORAGE_STORAGEMACHINE_H
#define ZEMU_STORAGE_STORAGEMACHINE_H

#include "framework/traps.h"
#include "framework/types.h"

struct snapshot_s;

/* ---- tape ---- */
/* What the tape layer needs to know of the machine's Kernal. */
typedef struct tape_init_s {
    WORD buffer_pointer_addr; /* tape buffer pointer */
    WORD st_addr;             /* status */
    WORD verify_flag_addr;    /* load/verify flag */
    WORD irqtmp;              /* IRQ vector save */
    int irqval;               /* IRQ value */
    WORD stal_addr;           /* start address */
    WORD eal_addr;            /* end address */
    WORD kbd_buf_addr;        /* keyboard buffer */
    WORD kbd_buf_pending_addr; /* keyboard buffer count */
    const trap_t *trap_list;  /* tape traps, ended by a row without a name */
    int pulse_short_min;      /* pulse thresholds in cycles */
    int pulse_short_max;
    int pulse_middle_min;
    int pulse_middle_max;
    int pulse_long_min;
    int pulse_long_max;
} tape_init_t;

int tape_init(const tape_init_t *init);
int tape_find_header_trap(void);
int tape_receive_trap(void);
int tape_snapshot_write_module(struct snapshot_s *s, int save_image);
int tape_snapshot_read_module(struct snapshot_s *s);

/* ---- datasette ---- */
void datasette_init(void);
void datasette_reset(void);
int datasette_resources_init(void);
int datasette_cmdline_options_init(void);

/* ---- autostart ---- */
void autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation,
                    int blnsw, int pnt, int pntr, int lnmx);
void autostart_advance(void);

#endif
