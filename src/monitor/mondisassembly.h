/* mondisassembly.h - the disassembly window of graphical front ends that
 * keep the monitor open beside the running machine: a scrolling listing
 * with the PC line and the breakpoints marked, breakpoints set and cleared
 * at a line, and disassembly with a named CPU description. The text-mode
 * host uses none of it. See mondisassembly.cpp. */
#ifndef ZEMU_MONITOR_MONDISASSEMBLY_H
#define ZEMU_MONITOR_MONDISASSEMBLY_H

#include "monitor/mon.h"

/* One window. */
typedef struct mon_disassembly_s {
    mon_memspace_t memspace; /* 1 at creation */
    WORD start_addr;         /* the first address shown; $FFFF at creation */
    WORD end_addr;           /* the address of the page's last line */
    WORD pc_addr;            /* the PC line */
    int have_label;          /* the first address's label line is already shown */
    int lines;               /* lines per page */
    mon_addr_t selected;     /* the address of the line a menu was opened on */
} mon_disassembly_t;

/* Bits of mon_disassembly_line_t.flags. */
#define MON_DISASSEMBLY_PC_LINE 0x01    /* the PC line */
#define MON_DISASSEMBLY_BREAKPOINT 0x02 /* a break checkpoint covers the address */
#define MON_DISASSEMBLY_BREAK_ON 0x04   /* and it is enabled */

/* One line of a listing. */
typedef struct mon_disassembly_line_s {
    struct mon_disassembly_line_s *next;
    unsigned int flags;  /* MON_DISASSEMBLY_* */
    unsigned int length; /* characters of text */
    char *text;
} mon_disassembly_line_t;

/* Scroll kinds. */
#define MON_SCROLL_UP 1
#define MON_SCROLL_DOWN 2
#define MON_SCROLL_PAGE_UP 3
#define MON_SCROLL_PAGE_DOWN 4

void mon_disassembly_init(void);

/* A window on the computer that follows its PC; freed with
   mon_disassembly_free. */
mon_disassembly_t *mon_disassembly_new(void);
void mon_disassembly_free(mon_disassembly_t *window);

void mon_disassembly_set_memspace(mon_disassembly_t *window, mon_memspace_t space);
mon_memspace_t mon_disassembly_get_memspace(const mon_disassembly_t *window);
void mon_disassembly_set_start(mon_disassembly_t *window, WORD addr);

/* The PC of the window's space becomes the PC line; a PC outside the page
   moves the page to start there. */
void mon_disassembly_update(mon_disassembly_t *window);
void mon_disassembly_follow_pc(mon_disassembly_t *window);
void mon_disassembly_set_pc_line(mon_disassembly_t *window, WORD addr);

/* count lines from the first address on, of which lines_per_page fit the
   page; freed with mon_disassembly_lines_free. */
mon_disassembly_line_t *mon_disassembly_lines_get(mon_disassembly_t *window, int count,
                                                  int lines_per_page);
void mon_disassembly_lines_free(mon_disassembly_line_t *lines);

/* Moves the page (MON_SCROLL_*; anything else leaves it) and returns the
   new first address. */
WORD mon_disassembly_scroll(mon_disassembly_t *window, int kind);

/* The text of the line at addr (newly allocated): with a label there and
   *have_label 0, "name:" and *length 0, setting *have_label; otherwise
   "%04X: " and the instruction, and *length its bytes, clearing it. */
char *mon_disassembly_line_text(mon_memspace_t space, WORD addr, int hex, unsigned int *length,
                                int *have_label);

/* Selects the address of a line of the page; *menu_flags and *state
   describe its breakpoint for the front end's menu. */
void mon_disassembly_line_menu(mon_disassembly_t *window, int line, int *menu_flags, int *state);
/* On the selected address. */
void mon_disassembly_set_breakpoint(mon_disassembly_t *window);
void mon_disassembly_remove_breakpoint(mon_disassembly_t *window);
void mon_disassembly_enable_breakpoint(mon_disassembly_t *window);
void mon_disassembly_disable_breakpoint(mon_disassembly_t *window);

/* The text of one instruction of bytes[0..3] at addr (its bytes and
   mnemonic, as in a d listing line), through the CPU description of the
   given name, selected when it differs from the last name given; its
   length into *length when not NULL. The text lives until the next
   disassembly. */
const char *mon_disassemble_with_cpu(mon_memspace_t space, WORD addr, const BYTE *bytes, int hex,
                                     const char *cpu_name, unsigned int *length);

#endif
