/* traps.h - ROM traps of the main CPU. See traps.cpp. */
#ifndef ZEMU_TRAPS_H
#define ZEMU_TRAPS_H

#include "framework/types.h"

/* One ROM trap; the rows belong to the caller, the trap list keeps
   pointers. */
typedef struct trap_s {
    const char *name;                  /* used in messages */
    WORD address;                      /* the trapped instruction */
    WORD resume_address;               /* where execution goes on when func handled it */
    BYTE check[3];                     /* the unpatched bytes at address..address+2 */
    int (*func)(void);                 /* works on maincpu_regs; non-zero = done */
    BYTE (*readfunc)(WORD addr);       /* reads the memory the trap lives in */
    void (*storefunc)(WORD addr, BYTE value); /* writes into that memory */
} trap_t;

int traps_resources_init(void);
int traps_cmdline_options_init(void);
void traps_init(void);
void traps_shutdown(void);

/* Always 0; installs the trap at once when traps are enabled. */
int traps_add(const trap_t *trap);
/* 0, or -1 when no trap with that address was added. */
int traps_remove(const trap_t *trap);

/* Called by the main CPU on opcode 0x00 where ROM traps are allowed, with
   the registers exported to maincpu_regs; pc points at the exported program
   counter. -1: no trap here (a real BRK); 0: the trap ran and *pc holds its
   resume address; otherwise the three replaced bytes (opcode | op1 << 8 |
   op2 << 16) to execute. */
int traps_handler(DWORD *pc);

/* The setter of "VirtualDevices"; always 0. */
int traps_set_virtual_devices(int value, void *param);

/* The machine's bus glue that follows "VirtualDevices" (the IEC and IEEE-488
   virtual devices), called by the setter after the traps; registered by the
   machine before its settings get their values. NULL for none. */
void traps_set_virtual_devices_hook(void (*hook)(int value));

#endif
