/* c64cia.h - what the computer's two CIAs share in their wiring: the
 * context with the main CPU's clock, and the video chip catching up before
 * a register access. See c64cia.cpp. */
#ifndef ZEMU_C64CIA_H
#define ZEMU_C64CIA_H

#include "machine/chipline.h"
#include "machine/ciacore.h"

/* A new context `name` driving `line_kind`, on the main CPU's clock with a
   50/60 Hz time-of-day input, run through ciacore_setup_context; the
   access hooks let the video chip catch up. The owner fills in the port,
   interrupt and reset hooks. */
cia_context_t *c64cia_new_context(const char *name, chip_line_kind_t line_kind);

/* Core start-up against the main CPU's alarm context, interrupt status and
   clock guard. */
void c64cia_init(cia_context_t *ctx);

#endif
