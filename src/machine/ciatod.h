/* ciatod.h - the CIA 6526 time-of-day clock with its alarm and read latch.
 * See ciatod.cpp. Called by the CIA core for registers 8-11 and its TOD
 * alarm. */
#ifndef ZEMU_CIATOD_H
#define ZEMU_CIATOD_H

#include "framework/types.h"

struct cia_context_s;

/* Register store, read and side-effect-free peek; reg is 8-11. */
void ciatod_store(struct cia_context_s *ctx, int reg, BYTE byte);
BYTE ciatod_read(struct cia_context_s *ctx, int reg);
BYTE ciatod_peek(struct cia_context_s *ctx, int reg);

/* One tenth of a second: advances the time unless stopped, then compares
   it with the alarm time. */
void ciatod_tick(struct cia_context_s *ctx);

/* Advances a time (tenths, seconds, minutes, hours; BCD, hours bit 7 = PM)
   by one tenth of a second. */
void ciatod_advance(BYTE time[4]);

#endif
