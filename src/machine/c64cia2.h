/* c64cia2.h - the computer's second CIA at $DD00-$DDFF: the video bank and
 * the serial IEC bus on port A, the user port (parallel cable, printer) on
 * port B, RS232 through FLAG and SDR, the NMI line. See c64cia2.cpp. */
#ifndef ZEMU_C64CIA2_H
#define ZEMU_C64CIA2_H

#include "framework/types.h"
#include "machine/ciacore.h"

struct c64_context_s;

/* The chip's context, made by cia2_setup_context (also in the machine
   context). */
extern cia_context_t *cia2_context;
/* Video bank 0-3 last selected through port A. */
extern int cia2_vbank;

/* Allocates and fills the context "CIA2" and stores it in the machine
   context. Runs at start-up before the settings exist. */
void cia2_setup_context(struct c64_context_s *machine_context);
/* Core start-up against the main CPU's alarm context, interrupt status and
   clock guard. */
void cia2_init(cia_context_t *ctx);

/* The memory map's page functions for $DD00-$DDFF; the 16 registers repeat
   through the page. */
void cia2_store(WORD addr, BYTE byte);
BYTE cia2_read(WORD addr);
BYTE cia2_peek(WORD addr);

/* User-port inputs: an edge on FLAG; a byte through the serial input. */
void cia2_set_flag(void);
void cia2_set_sdr(BYTE byte);

#endif
