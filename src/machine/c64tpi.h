/* c64tpi.h - the TPI 6525 of the IEEE-488 interface cartridge: port A
 * carries the bus handshake lines and ATN, port B the data lines, port C
 * bit 3 the cartridge's EXROM line. See c64tpi.cpp. */
#ifndef ZEMU_C64TPI_H
#define ZEMU_C64TPI_H

#include "framework/types.h"
#include "machine/tpicore.h"

struct c64_context_s;

/* The interface's TPI context, made by c64tpi_setup_context. */
extern tpi_context_t *c64tpi_context;

/* Allocates and fills the context "TPI"; machine_context becomes its owner. */
void c64tpi_setup_context(struct c64_context_s *machine_context);
/* Opens the log "TPI". */
void c64tpi_init(tpi_context_t *ctx);

/* The registers at $DF00-$DFFF, repeating every 8 bytes. */
void c64tpi_store(WORD addr, BYTE byte);
BYTE c64tpi_read(WORD addr);
BYTE c64tpi_peek(WORD addr);

/* The port hooks. */
void c64tpi_store_pa(tpi_context_t *ctx, BYTE byte);
void c64tpi_store_pb(tpi_context_t *ctx, BYTE byte);
void c64tpi_store_pc(tpi_context_t *ctx, BYTE byte);
BYTE c64tpi_read_pa(tpi_context_t *ctx);
BYTE c64tpi_read_pb(tpi_context_t *ctx);
BYTE c64tpi_read_pc(tpi_context_t *ctx);
void c64tpi_undump_pa(tpi_context_t *ctx, BYTE byte);
void c64tpi_undump_pb(tpi_context_t *ctx, BYTE byte);
void c64tpi_reset_hook(tpi_context_t *ctx);

#endif
