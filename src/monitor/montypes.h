/* montypes.h - what the files of the monitor share among themselves: monitor
 * addresses, the monitor-wide state, and the functions each file offers the
 * others, grouped under the name of the file that defines them. Nothing
 * outside src/monitor includes it but the monitor's own tests. */
#ifndef ZEMU_MONITOR_MONTYPES_H
#define ZEMU_MONITOR_MONTYPES_H

#include <csignal>
#include <cstdio>

#include "monitor/mon.h"

struct host_console_s;

/* ------------------------------------------------------------------------ */
/* Addresses */

static inline mon_addr_t mon_addr_new(mon_memspace_t space, unsigned int location)
{
    return ((unsigned int)space << 16) | (location & 0xFFFFu);
}
static inline mon_memspace_t mon_addr_space(mon_addr_t addr)
{
    return (mon_memspace_t)(addr >> 16);
}
static inline WORD mon_addr_location(mon_addr_t addr)
{
    return (WORD)(addr & 0xFFFFu);
}
static inline int mon_addr_given(mon_addr_t addr)
{
    return mon_addr_space(addr) != MON_SPACE_INVALID;
}

#define MON_ADDR_NONE ((mon_addr_t)MON_SPACE_INVALID << 16)

/* Register numbers of the descriptions' register slots. */
#define MON_REG_A 0
#define MON_REG_X 1
#define MON_REG_Y 2
#define MON_REG_PC 3
#define MON_REG_SP 4
#define MON_REG_FLAGS 5 /* read only */

/* Radixes, numbered as the radix letters give them; 0 is the text form of
   the memory display. */
#define MON_RADIX_HEX 1
#define MON_RADIX_DEC 2
#define MON_RADIX_OCT 3
#define MON_RADIX_BIN 4

/* Exit requests. */
#define MON_EXIT_STAY 0
#define MON_EXIT_LEAVE 1
#define MON_EXIT_QUIT 2

#define MON_DATA_LIST_MAX 256 /* bytes of one data list */

/* Operand modes the grammar hands the assembler (mode << 16 | value):
   the 6502 description's addressing modes, a 16-bit immediate, and the
   other CPU family's register operands, which no 6502 opcode has. */
#define MON_ASM_MODE_IMPLIED 0
#define MON_ASM_MODE_ACCUMULATOR 1
#define MON_ASM_MODE_IMMEDIATE 2
#define MON_ASM_MODE_ZERO_PAGE 3
#define MON_ASM_MODE_ZERO_PAGE_X 4
#define MON_ASM_MODE_ZERO_PAGE_Y 5
#define MON_ASM_MODE_ABSOLUTE 6
#define MON_ASM_MODE_ABSOLUTE_X 7
#define MON_ASM_MODE_ABSOLUTE_Y 8
#define MON_ASM_MODE_ABS_INDIRECT 9
#define MON_ASM_MODE_INDIRECT_X 10
#define MON_ASM_MODE_INDIRECT_Y 11
#define MON_ASM_MODE_RELATIVE 12
#define MON_ASM_MODE_IMMEDIATE_16 18
#define MON_ASM_MODE_Z80_REGISTER 19 /* 19-34: one per register */
#define MON_ASM_MODE_Z80_INDIRECT 35 /* a register in parentheses */
#define MON_ASM_MODE_TOO_LARGE 42    /* a value above $FFFF: no opcode has it */

/* CPU families of the descriptions (mon_cpu_type_t.cpu_type). */
#define MON_CPU_6502 0
#define MON_CPU_Z80 1

/* ------------------------------------------------------------------------ */
/* Monitor-wide state (mon.cpp) */

typedef struct mon_state_s {
    mon_interface_t *interfaces[MON_NUM_SPACES]; /* space 0 has none */
    mon_addr_t dot_addr[MON_NUM_SPACES];         /* where listings continue */
    int registers_changed[MON_NUM_SPACES];       /* the CPU must reload its registers */
    mon_memspace_t default_memspace;             /* 1, 2 or 3 */
    int default_radix;                           /* MON_RADIX_* */
    int sidefx;                                  /* the sidefx setting */
    int exit_mon;                                /* MON_EXIT_* */
    int inside;                                  /* in the prompt loop */
    int window_kept;                             /* resume the console, not open it */
    struct host_console_s *console;              /* of the current entry */
    int disassemble_on_entry;                    /* a step ended */
    int end_of_input;                            /* the console has nothing more to read */
    int trap_entry;                              /* entered from a main-CPU trap */
    int own_access;   /* reading memory for itself outside the prompt loop (a hit's report,
                         a next's opcode): the CPUs' watch notes are not its own */
    char *pushed_line; /* handed over by a front end: the next line read */
    /* step, next and return */
    int step_count;             /* instructions still to count */
    int step_over;              /* next or return mode */
    int step_nesting;           /* subroutine and interrupt depth */
    mon_memspace_t step_space;  /* the space whose clock marks the boundary left from */
    cycle_count_t step_left_clk; /* that boundary's clock */
    int step_left_valid;        /* the boundary is still to be skipped */
    /* assembly mode */
    int asm_mode;
    mon_addr_t asm_addr;
    char *last_cmd; /* the previous line, for repeating it */
    /* command recording and playback */
    FILE *recording_fp;
    char *recording_name;
    char *playback_name; /* a playback requested by the line */
    /* the data list of fill, hunt and > */
    BYTE data_list[MON_DATA_LIST_MAX];
    unsigned int data_list_len;
    /* CPU descriptions */
    mon_cpu_type_t *cpu_types; /* the list */
    mon_cpu_type_t cpu_current; /* a copy of the one in use */
} mon_state_t;

extern mon_state_t mon_state;

/* Set by the interrupt signal or a failed console write; long listings
   stop when it is set. Read once per listing line. */
extern volatile sig_atomic_t mon_stop_output_flag;

/* ------------------------------------------------------------------------ */
/* mon.cpp: spaces, addresses, memory, output, stepping */

const char *mon_memspace_prefix(mon_memspace_t space); /* "C", "8", ... */
const char *mon_memspace_name(mon_memspace_t space);   /* "Computer", ... */
mon_memspace_t mon_drive_memspace(int drive);          /* 0-3 to 2-5 */
int mon_memspace_drive(mon_memspace_t space);          /* 2-5 to 0-3, else -1 */

void mon_add_default_memspace(mon_addr_t *addr);
/* Adds to the 16-bit part, wrapping within the space; 1 when it wrapped. */
int mon_inc_addr(mon_addr_t *addr, int amount);
/* Completes start and end; the inclusive length, -1 when not a range. */
long mon_evaluate_address_range(mon_addr_t *start, mon_addr_t *end, int must_be_range,
                                WORD default_len);

BYTE mon_mem_read(mon_memspace_t space, WORD addr);
BYTE mon_mem_read_bank(mon_memspace_t space, int bank, WORD addr);
void mon_mem_write(mon_memspace_t space, WORD addr, BYTE value);
/* For units 8-11: whether the drive's interface exists (says so when not). */
int mon_drive_available(int unit);

void mon_print(const char *format, ...) __attribute__((format(printf, 1, 2)));
void mon_stop_output(void);
/* One line without its end, newly allocated; NULL at the end of input. */
char *mon_read_line(const char *prompt);

void mon_step(int count);
void mon_next(int count);
void mon_return(void);

/* Data lists: 0, or -1 when the bytes would not fit (nothing appended). */
int mon_data_append_number(int value);
int mon_data_append_string(const char *text);
void mon_data_clear(void);

/* The current description's register access, for the default space when
   space is 0. */
unsigned int mon_reg_get(mon_memspace_t space, int reg);
void mon_reg_set(mon_memspace_t space, int reg, unsigned int value);

/* load_labels and playback: the file is played back once the line has
   run. */
void mon_playback_request(const char *name);

/* Assembly mode on at addr (an address without space gets the default
   space); the rest of the line is scanned as instructions. */
void mon_start_assemble_mode(mon_addr_t addr);

/* ------------------------------------------------------------------------ */
/* moncommand.cpp: the command table, lines, help, monitor-state commands */

/* Row of a command word, -1 when none; *length 0 for a whole-word match,
   else the abbreviation's length. */
int mon_command_find(const char *word, int *length);
int mon_command_token(int row);
int mon_command_lex_state(int row);
/* Parses and runs one line; reports an error with its caret. */
void mon_parse_line(const char *line);
void mon_help(const char *name);
/* A number text whose base the default radix decides (kind: the token). */
int mon_number_by_radix(int kind, const char *text);

void mon_set_default_radix(int radix); /* radix letter given */
void mon_show_default_radix(void);
void mon_set_default_memspace(mon_memspace_t space);
void mon_sidefx_set(int toggle); /* 0 off, 1 on, 2 toggle, -1 show */
void mon_print_expression(int value);
void mon_system_command(const char *text);
void mon_enter_binary(void);
void mon_stack_up(int count);   /* count < 0: none given */
void mon_stack_down(int count);
void mon_dump(const char *name);
void mon_undump(const char *name);

/* Expression operators with 32-bit two's-complement wrap-around. */
int mon_expr_add(int a, int b);
int mon_expr_sub(int a, int b);
int mon_expr_mul(int a, int b);
int mon_expr_div(int a, int b);

/* ------------------------------------------------------------------------ */
/* monlex.cpp: the scanner */

/* Scanner start states of the command table's rows. */
#define MON_LEX_NORMAL 0
#define MON_LEX_FILENAME 1
#define MON_LEX_REGISTER 2
#define MON_LEX_REST_OF_LINE 3
#define MON_LEX_BANKNAME 4
#define MON_LEX_CPUTYPE 5

/* Scans text (which ends in "\n" and two NUL bytes) from now on: 0, -1
   when there is no text. */
int mon_lex_scan_line(const char *text);
void mon_lex_release_line(void);
/* The next token starts a command (or the instruction part of a). */
void mon_lex_new_command(void);
/* Start column of the last token read, counted from the command start. */
int mon_lex_caret_column(void);
int mon_lex(void); /* the next token; its value in mon_lval */

/* Signed 32-bit value of a digit string, saturating at 2147483647. */
int mon_lex_convert(const char *digits, int base);

/* ------------------------------------------------------------------------ */
/* The parser (monparse.y) */

/* 0 for an accepted line, else an error code (MON_ERR_*). */
int mon_parse_run(void);

#define MON_ERR_NONE 0
#define MON_ERR_ILLEGAL_INPUT 1   /* "Wrong syntax:" */
#define MON_ERR_RANGE_BAD_START 2 /* also the parser's stack overflow */
#define MON_ERR_RANGE_BAD_END 3
#define MON_ERR_BAD_CMD 4
#define MON_ERR_EXPECT_CHECKNUM 5
#define MON_ERR_EXPECT_END_CMD 6
#define MON_ERR_MISSING_CLOSE_PAREN 7
#define MON_ERR_INCOMPLETE_COMPARE_OP 8
#define MON_ERR_EXPECT_FILENAME 9
#define MON_ERR_ADDR_TOO_BIG 10
#define MON_ERR_IMM_TOO_BIG 11
#define MON_ERR_EXPECT_STRING 12
#define MON_ERR_UNDEFINED_LABEL 13

/* ------------------------------------------------------------------------ */
/* monregs.cpp: the 6502 description's registers */

void mon_6502_register_init(mon_cpu_type_t *cpu_type);
void mon_goto(mon_addr_t addr);
mon_reg_list_t *mon_reg_list_get(mon_memspace_t space);

/* ------------------------------------------------------------------------ */
/* mon6502.cpp: disassembler, assembler, cpu */

/* The text of one instruction at addr of a space (bytes b0-b3 from there),
   with its operand in the "$" forms when hex is set, else in decimal; its
   length into *length_return when not NULL. The text lives until the next
   call. */
const char *mon_disassemble_instr(mon_memspace_t space, WORD addr, BYTE b0, BYTE b1, BYTE b2,
                                  BYTE b3, int hex, unsigned int *length_return);
/* Prints the line(s) of the instruction at addr; its length. */
unsigned int mon_disassemble_line(mon_addr_t addr);
void mon_disassemble_range(mon_addr_t start, mon_addr_t end);
void mon_cpu_type_select(const char *name);

/* ------------------------------------------------------------------------ */
/* monbreak.cpp: checkpoints, watch queues and conditions */

/* A condition node: operator 0 is a leaf (a number, or a register of the
   space in reg's bits 16 and up), 1-8 "==" ... "||". An operator node
   keeps the value it last evaluated to. */
typedef struct mon_cond_s {
    int operation;
    int value;
    int reg;
    int is_reg;
    int is_parenthesized; /* written in parentheses: printed with them */
    struct mon_cond_s *child1;
    struct mon_cond_s *child2;
} mon_cond_t;

#define MON_COND_LEAF 0
#define MON_COND_EQUAL 1
#define MON_COND_NOT_EQUAL 2
#define MON_COND_GREATER 3
#define MON_COND_LESS 4
#define MON_COND_GREATER_EQUAL 5
#define MON_COND_LESS_EQUAL 6
#define MON_COND_AND 7
#define MON_COND_OR 8

/* Resets numbering to 1 and drops every checkpoint and queued access. */
void mon_checkpoint_init(void);
/* Deletes every checkpoint without a word; the hooks go off. */
void mon_checkpoint_shutdown(void);
/* Creates a checkpoint (end MON_ADDR_NONE: the start alone) and returns its
   number, or -1 for a range over two spaces. A temporary one leaves the
   monitor after the line. */
int mon_checkpoint_add(mon_addr_t start, mon_addr_t end, int is_trace, int is_load, int is_store,
                       int is_temp, int print);
/* The same, printed: what the commands call. */
int mon_checkpoint_add_cmd(mon_addr_t start, mon_addr_t end, int is_trace, int is_load,
                           int is_store, int is_temp);
void mon_checkpoint_list(void);
void mon_checkpoint_delete(int number); /* -1: all */
void mon_checkpoint_switch(int number, int enable);
void mon_checkpoint_ignore(int number, int count);
void mon_checkpoint_set_condition(int number, mon_cond_t *cond); /* takes the tree */
void mon_checkpoint_set_command(int number, char *command);     /* takes the text */

/* The first break-list checkpoint covering addr (a full address): enable
   it, or create a breakpoint there without a word; delete it; switch it;
   its state 0 none, 1 disabled, 2 enabled. */
void mon_checkpoint_set_at(mon_addr_t addr);
void mon_checkpoint_remove_at(mon_addr_t addr);
void mon_checkpoint_enable_at(mon_addr_t addr);
void mon_checkpoint_disable_at(mon_addr_t addr);
int mon_checkpoint_state_at(mon_addr_t addr);

/* Whether addr lies in start..end (16-bit parts; wraps past $FFFF when
   end < start; end without address: start alone). */
int mon_addr_in_range(mon_addr_t start, mon_addr_t end, WORD addr);

int mon_cond_evaluate(mon_cond_t *cond);
void mon_cond_print(const mon_cond_t *cond);
void mon_cond_free(mon_cond_t *cond);

/* ------------------------------------------------------------------------ */
/* monmemory.cpp: memory and output commands */

/* mon_evaluate_address_range for a command: prints "Invalid range." for a
   range over two spaces (or none where one must be given), and says once
   when a drive has no CPU; the length, or -1 when the command has nothing
   to do. */
long mon_range_complete(mon_addr_t *start, mon_addr_t *end, int must_be_range, WORD default_len);

void mon_memory_display(int radix, mon_addr_t start, mon_addr_t end); /* 0 text */
void mon_display_graphics(mon_addr_t start, mon_addr_t end, int width, int height);
void mon_show_ioregs(void);
void mon_show_screen(void);
/* hunt, fill and ">" (fill without end) use and empty the data list; -1
   for an empty list, which the parser reports as a syntax error. */
int mon_hunt(mon_addr_t start, mon_addr_t end);
void mon_compare(mon_addr_t start, mon_addr_t end, mon_addr_t dest);
void mon_move(mon_addr_t start, mon_addr_t end, mon_addr_t dest);
int mon_fill(mon_addr_t start, mon_addr_t end);
void mon_bank_select(mon_memspace_t space, const char *bank_name);
void mon_keybuf(const char *text);
void mon_show_number(int value);

/* ------------------------------------------------------------------------ */
/* monfile.cpp: drive and file commands */

void mon_file_load(const char *name, int device, mon_addr_t start, int headerless);
void mon_file_save(const char *name, int device, mon_addr_t start, mon_addr_t end,
                   int headerless);
void mon_file_verify(const char *name, int device, mon_addr_t start);
void mon_block_rw(int write, int track, int sector, mon_addr_t addr);
void mon_disk_command(const char *text);
void mon_change_dir(const char *path);

/* ------------------------------------------------------------------------ */
/* monlabel.cpp: labels, recording and playback */

void mon_label_add(mon_addr_t addr, const char *name);
void mon_label_remove(mon_memspace_t space, const char *name);
const char *mon_label_by_address(mon_memspace_t space, WORD addr); /* NULL: none */
int mon_label_by_name(mon_memspace_t space, const char *name);    /* -1: none */
void mon_label_show(mon_memspace_t space);
void mon_label_save(mon_memspace_t space, const char *name);
void mon_label_load(mon_memspace_t space, const char *name); /* plays the file back */
void mon_label_clear_all(void);
void mon_record_start(const char *name);
void mon_record_stop(void);
/* Plays a file back now: its lines run as if typed. */
void mon_playback(const char *name);

#endif
