/* Temporary stand-in until the serial, tape, datasette and autostart
 * modules exist.
 *
 * storagemachine.h - the entries of the storage layer that the machine
 * calls: the Kernal trap handlers, start-up, reset and snapshots. */
#ifndef ZEMU_STORAGE_STORAGEMACHINE_H
#define ZEMU_STORAGE_STORAGEMACHINE_H

#include "framework/traps.h"
#include "framework/types.h"

struct snapshot_s;

/* ---- serial bus ---- */
/* Keeps the trap table (ended by a row without a name); 0 or -1. */
int serial_init(const trap_t *trap_list);
/* addr: the Kernal's serial receive byte. */
int serial_init_devices(WORD addr);
void serial_reset(void);
void serial_shutdown(void);
int serial_resources_init(void);
int serial_cmdline_options_init(void);
int serial_trap_attention(void);
int serial_trap_send(void);
int serial_trap_receive(void);
int serial_trap_ready(void);
void serial_set_truedrive(int flag);
typedef void (*serial_callback_func_t)(void);
void serial_set_eof_callback(serial_callback_func_t func);
void serial_set_attention_callback(serial_callback_func_t func);
/* Units 0-7 always; 8-15 unless their device type is REAL or RAW. */
int serial_device_is_emulated(unsigned int unit);
/* Units 8-15 whose device type is REAL. */
int serial_device_is_real(unsigned int unit);
void iecdevice_set_cycles_per_second(int cycles_per_second);

/* ---- attach ---- */
void attach_init(void);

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
