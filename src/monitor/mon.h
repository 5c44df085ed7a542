/* mon.h - the machine-language monitor as the rest of the program sees it:
 * the record through which it reaches one CPU, the CPU descriptions it is
 * started with, start-up and shutdown, entering it, and the calls the CPU
 * loops and memory maps make between two instructions and on watched
 * accesses. See mon.cpp. */
#ifndef ZEMU_MONITOR_MON_H
#define ZEMU_MONITOR_MON_H

#include "framework/types.h"
#include "machine/mos6510.h"

struct interrupt_status_s;
struct host_console_s;

/* ------------------------------------------------------------------------ */
/* Memory spaces */

/* A memory space: the CPU whose memory and registers a command means. In a
   monitor address (mon_addr_t) the space sits in bits 16 and up. */
typedef int mon_memspace_t;

#define MON_SPACE_DEFAULT 0  /* stands for the current default space */
#define MON_SPACE_COMPUTER 1 /* the computer's 6510 */
#define MON_SPACE_DISK8 2    /* drive units 8 to 11 */
#define MON_SPACE_DISK9 3
#define MON_SPACE_DISK10 4
#define MON_SPACE_DISK11 5
#define MON_SPACE_INVALID 6 /* in an address: no address was given */
#define MON_NUM_SPACES 6    /* arrays indexed by space 0-5 */

/* A monitor address: memory space in bits 16 and up, address below. Space
   0 stands for the default space, space 6 for "no address given". */
typedef unsigned int mon_addr_t;

/* Bits of mon_check_mask[space]: what the space's CPU must call between
   two instructions while its monitor request is on. */
#define MON_CHECK_CHECKPOINTS 0x01 /* break or trace checkpoints exist */
#define MON_CHECK_WATCHPOINTS 0x02 /* watchpoints exist */
#define MON_CHECK_STEPPING 0x04    /* a step, next or return is armed */

/* ------------------------------------------------------------------------ */
/* Records the CPUs fill */

/* One named I/O register range for the io command. A list is an array
   whose last entry has `next` clear. */
typedef struct mon_ioreg_s {
    const char *name; /* chip name */
    WORD start;       /* first address */
    WORD end;         /* last address */
    int next;         /* 1 when another entry follows */
} mon_ioreg_t;

/* What the monitor needs of one CPU. The owner allocates it with
   mon_interface_alloc and fills every slot; the monitor only reads it. */
typedef struct mon_interface_s {
    mos6510_regs_t *cpu_regs;                    /* register record */
    void *z80_cpu_regs;                          /* Z80 registers; NULL for every CPU here */
    struct interrupt_status_s *int_status;       /* carries the monitor request */
    cycle_count_t *clk;                          /* the CPU's clock */
    int current_bank;                            /* bank of every monitor access */
    const char **(*mem_bank_list)(void);         /* NULL-terminated bank names, or NULL */
    int (*mem_bank_from_name)(const char *name); /* bank number, -1 for an unknown name */
    BYTE (*mem_bank_read)(int bank, WORD addr, void *context); /* as the CPU reads (side effects) */
    BYTE (*mem_bank_peek)(int bank, WORD addr, void *context); /* without side effects */
    void (*mem_bank_write)(int bank, WORD addr, BYTE byte, void *context);
    mon_ioreg_t *(*get_mem_bank_ioregs)(void *context);       /* new list, or NULL */
    void (*toggle_watchpoints_func)(int value, void *context); /* watch accesses on/off */
    void (*set_bank_base)(void *context); /* re-derives fetch pointers after a PC change, or NULL */
    void (*get_line_cycle)(unsigned int *line, unsigned int *cycle); /* beam, or NULL */
    void *context;                        /* handed to the functions above */
} mon_interface_t;

mon_interface_t *mon_interface_alloc(void);
void mon_interface_free(mon_interface_t *mon_interface);

/* Appends an entry to an I/O register list (NULL is the empty list),
   reallocating it and marking the entry before it as followed. */
void mon_ioreg_list_append(mon_ioreg_t **list, const char *name, WORD start, WORD end);

/* One entry of a register list handed to front ends. */
typedef struct mon_reg_list_s {
    const char *name;            /* "PC", "AC", ... */
    unsigned int val;            /* value */
    unsigned int size;           /* bits */
    unsigned int flags;          /* 1: shown bit by bit */
    struct mon_reg_list_s *next; /* NULL at the end */
} mon_reg_list_t;

/* One opcode of a description's table. */
typedef struct mon_opcode_info_s {
    const char *mnemonic; /* upper case */
    int addr_mode;        /* the description's addressing-mode number */
} mon_opcode_info_t;

/* What the monitor needs of one CPU family: the assembler, the
   disassembler's tables and the register access. */
typedef struct mon_cpu_type_s {
    int cpu_type; /* 0 the 6502 family, 1 Z80 */
    /* Instruction length of an addressing mode. */
    unsigned int (*addr_mode_size)(int mode, BYTE opcode, BYTE operand);
    /* The table entry of an opcode. */
    const mon_opcode_info_t *(*opcode_info)(BYTE opcode, BYTE operand1, BYTE operand2);
    /* Assembles one instruction at the assembly address (operand: mode
       << 16 | value); its length, or -1. */
    int (*assemble)(const char *mnemonic, unsigned int operand);
    /* Register numbers: 0 A, 1 X, 2 Y, 3 PC, 4 SP, 5 flags (read only). */
    unsigned int (*reg_get)(mon_memspace_t space, int reg);
    void (*reg_set)(mon_memspace_t space, int reg, unsigned int value);
    void (*reg_print)(mon_memspace_t space);
    mon_reg_list_t *(*reg_list_get)(mon_memspace_t space);
    void (*reg_list_set)(mon_reg_list_t *list, mon_memspace_t space);
    struct mon_cpu_type_s *next; /* the monitor's list */
} mon_cpu_type_t;

/* Fills the description of the 6502 family. */
void mon_cpu6502_init(mon_cpu_type_t *cpu_type);

/* ------------------------------------------------------------------------ */
/* Start-up, shutdown, entering */

/* The main CPU's interface, the four drive CPUs' (units 8-11; NULL for a
   drive without one) and a NULL-terminated array of CPU descriptions, the
   first of which becomes the current one. */
void mon_init(mon_interface_t *maincpu_interface, mon_interface_t *drive_interface[4],
              mon_cpu_type_t **cpu_types);
void mon_shutdown(void);

/* Runs the prompt loop until a command leaves it. The caller sets
   mon_caller_space first. */
void mon_enter(void);
/* Asks the main CPU for a trap that enters the monitor at its next
   instruction boundary. */
void mon_enter_via_trap(void);
/* Runs one command line (the monitor keeps it); returns the exit request:
   0 stay, 1 leave, 2 quit the program. */
int mon_process_line(char *line);

/* Makes line the next line the monitor reads (a copy; a line handed over
   before and not yet read is replaced), echoes it on the console when one
   is given, then calls after when given. For front ends that keep the
   monitor open beside the machine. */
void mon_input_push_line(struct host_console_s *console, const char *line, void (*after)(void));

/* ------------------------------------------------------------------------ */
/* Between two instructions and on watched accesses */

typedef struct mon_checkpoint_list_s mon_checkpoint_list_t;

extern mon_memspace_t mon_caller_space;                        /* the space that entered last */
extern int mon_check_mask[MON_NUM_SPACES];                     /* MON_CHECK_* per space */
extern mon_checkpoint_list_t *mon_checkpoint_lists[MON_NUM_SPACES]; /* break lists */

/* 1 when the monitor changed the registers of the space's CPU (the CPU
   reloads them); clears the flag. */
int mon_take_registers_changed(mon_memspace_t space);
/* 1 when a break checkpoint of the list hit at addr (enter the monitor). */
int mon_checkpoint_check(mon_memspace_t space, WORD addr, mon_checkpoint_list_t *list);
/* While MON_CHECK_STEPPING is set: counts the step; enters when done. */
void mon_step_check(WORD addr);
/* A CPU took an IRQ or NMI while MON_CHECK_STEPPING is set. */
void mon_step_note_interrupt(void);
/* While MON_CHECK_WATCHPOINTS is set: checks the accesses of the last
   instruction; enters on a hit. */
void mon_watch_check_pending(WORD addr);
void mon_watch_note_load(WORD addr, mon_memspace_t space);
void mon_watch_note_store(WORD addr, mon_memspace_t space);

#endif
