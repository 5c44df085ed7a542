/* maincpu.h - the computer's 6510: execution loop, interrupts, the state
 * other chips read, snapshot module and monitor interface. See maincpu.cpp. */
#ifndef ZEMU_MAINCPU_H
#define ZEMU_MAINCPU_H

#include "framework/interrupt.h"
#include "framework/types.h"
#include "machine/mos6510.h"

struct snapshot_s;
struct mon_interface_s;

/* ------------------------------------------------------------------------ */
/* State other modules read */

extern cycle_count_t maincpu_clk;        /* cycles since the last reset, plus 6 */
extern int maincpu_rmw_flag;             /* 1 during the store of a read-modify-write
                                            instruction, 0 otherwise, -1 after a
                                            snapshot was read */
extern DWORD maincpu_last_opcode_info;   /* opcode in bits 0-7, plus OPINFO_* */
extern DWORD maincpu_pc;                 /* working program counter */
extern mos6510_regs_t maincpu_regs;      /* exported registers */
extern BYTE *maincpu_bank_base;          /* direct-fetch window: base + addr = host byte */
extern int32_t maincpu_bank_limit;       /* direct fetch while pc < limit (signed) */
extern DWORD maincpu_bank_pc;            /* pc the window was last derived for */
/* maincpu_int_status, the CPU's interrupt status, is the interrupt module's
   (interrupt.h). */

/* By opcode: how many write cycles the instruction ends with (3 BRK, 2 JSR
   and read-modify-write, 1 stores and pushes, 0 otherwise). A chip finds the
   cycle of a CPU write as maincpu_clk minus this. */
extern const int maincpu_opcode_write_cycles[256];
/* By opcode: 1 when the fetch reads two operand bytes. */
extern const BYTE maincpu_opcode_word_operand[256];

/* The opcode of the instruction being executed or last executed. */
static inline BYTE maincpu_last_opcode(void)
{
    return (BYTE)(maincpu_last_opcode_info & 0xFF);
}

/* ------------------------------------------------------------------------ */
/* The loop */

/* Watch on the program counter for tests: when set, the loop calls it with
   the address of each instruction about to execute (after any interrupt
   entry), but only while the monitor's per-instruction request is on
   (interrupt_monitor_trap_on). The loop reaches it only through that
   request, so the normal run pays nothing for it. NULL by default. */
extern void (*maincpu_pc_watch)(WORD pc);

/* Runs the machine; never returns. Called once at the end of start-up. */
[[noreturn]] void maincpu_run(void);

/* ------------------------------------------------------------------------ */
/* Interrupt status */

interrupt_status_t *maincpu_int_status_new(void);
void maincpu_int_status_init(void);
void maincpu_int_status_destroy(void);

/* Resets the interrupt status (keeping a monitor request), sets the clock
   to 6 and resets the machine; the program counter is left alone. */
void maincpu_reset(void);

/* ------------------------------------------------------------------------ */
/* Snapshot and monitor */

int maincpu_snapshot_write_module(struct snapshot_s *s);
int maincpu_snapshot_read_module(struct snapshot_s *s);
struct mon_interface_s *maincpu_monitor_interface_get(void);

/* ------------------------------------------------------------------------ */
/* Bare run for tests and benchmarks */

/* Why maincpu_run_bare returned. */
#define MAINCPU_BARE_CYCLES 0  /* the cycle budget was spent */
#define MAINCPU_BARE_STOP_PC 1 /* the program counter reached stop_pc */

typedef struct maincpu_bare_config_s {
    cycle_count_t cycles;                        /* stop once this many cycles have run */
    int stop_pc;                                 /* stop before executing this address; -1 none */
    int (*jam)(const char *format, ...);         /* JAM handler; NULL means machine_jam */
} maincpu_bare_config_t;

/* Runs the CPU without the machine: starts with the registers of
   maincpu_regs at `pc`, without a reset, and executes instructions through
   the current memory rows (zero-page accesses go through page 0's table
   entries, the stack is c64_ram) until a stop condition holds at an
   instruction boundary. Alarms and interrupts are served when
   maincpu_alarm_context and maincpu_int_status exist. The registers are
   exported to maincpu_regs on return. A test and benchmark entry, not used
   by the program. */
int maincpu_run_bare(DWORD pc, const maincpu_bare_config_t *config);

#endif
