/* c64cia1.h - the computer's first CIA at $DC00-$DCFF: keyboard matrix and
 * joystick ports on ports A and B, the light pen on PB4, the IRQ line.
 * See c64cia1.cpp. */
#ifndef ZEMU_C64CIA1_H
#define ZEMU_C64CIA1_H

#include "framework/types.h"
#include "machine/ciacore.h"

struct c64_context_s;

/* The chip's context, made by cia1_setup_context (also in the machine
   context). */
extern cia_context_t *cia1_context;

/* Allocates and fills the context "CIA1" and stores it in the machine
   context. Runs at start-up before the settings exist. */
void cia1_setup_context(struct c64_context_s *machine_context);
/* Core start-up against the main CPU's alarm context, interrupt status and
   clock guard. */
void cia1_init(cia_context_t *ctx);

/* The memory map's page functions for $DC00-$DCFF; the 16 registers repeat
   through the page. */
void cia1_store(WORD addr, BYTE byte);
BYTE cia1_read(WORD addr);
BYTE cia1_peek(WORD addr);

/* Extra lines of a video chip variant with more registers: nothing here. */
void cia1_extra_lines_store(BYTE byte);

#endif
