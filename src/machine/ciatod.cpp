/* ciatod.cpp - time of day of the CIA 6526 core: a BCD clock of tenths,
 * seconds, minutes and hours with an AM/PM bit, an alarm time that raises
 * ICR bit 2 on a match, a read latch and a write stop.
 *
 * The clock is driven by the chip's TOD alarm (ciacore_tod_alarm), one tick
 * per tod_period CPU cycles whatever CRA bit 7 (50/60 Hz) says. Reading the
 * hours freezes what the next reads return until the tenths are read;
 * writing the hours stops the clock until the tenths are written, so a
 * program can set the time without a carry slipping in between. */

#include "machine/ciatod.h"

#include <cstring>

#include "machine/ciacore.h"

/* ------------------------------------------------------------------------
 * Counting
 * ------------------------------------------------------------------------ */

/* One BCD digit pair plus one, modulo limit; 1 when it carried. Non-BCD
   digits are converted arithmetically all the same, as the counter chain
   of the chip does. */
static int ciatod_inc_bcd(BYTE *b, int limit)
{
    int v = (*b & 0x0F) + (*b >> 4) * 10 + 1;
    int carry = v >= limit;

    v %= limit;
    *b = (BYTE)((v / 10) * 16 + v % 10);
    return carry;
}

void ciatod_advance(BYTE time[4])
{
    if (!ciatod_inc_bcd(&time[0], 10))
        return;
    if (!ciatod_inc_bcd(&time[1], 60))
        return;
    if (!ciatod_inc_bcd(&time[2], 60))
        return;

    /* Hours run 12, 1, 2 ... 11; the PM bit flips on the way from 11 to
       12, so 11:59:59.9 AM is followed by 12:00:00.0 PM. */
    BYTE h = time[3] & 0x1F;
    BYTE pm = time[3] & 0x80;
    if (h == 0x11)
        pm ^= 0x80;
    if (h == 0x12) {
        h = 0x01;
    } else {
        h++;
        if (h == 0x0A)
            h = 0x10;
    }
    time[3] = (BYTE)(pm | (h & 0x1F));
}

static void ciatod_compare(cia_context_t *ctx)
{
    if (memcmp(ctx->tod_alarm_regs, &ctx->regs[CIA_TOD_TEN], 4) == 0)
        ciacore_signal_flags(ctx, CIA_IM_TOD);
}

void ciatod_tick(cia_context_t *ctx)
{
    if (ctx->tod_stopped)
        return;
    ciatod_advance(&ctx->regs[CIA_TOD_TEN]);
    ciatod_compare(ctx);
}

/* ------------------------------------------------------------------------
 * Register access
 * ------------------------------------------------------------------------ */

void ciatod_store(cia_context_t *ctx, int reg, BYTE byte)
{
    if (reg == CIA_TOD_HR) {
        byte &= 0x9F;
        /* Writing 12 o'clock inverts AM/PM (not for the alarm time). */
        if ((byte & 0x1F) == 0x12 && !(ctx->regs[CIA_CRB] & 0x80))
            byte ^= 0x80;
    }

    if (ctx->regs[CIA_CRB] & 0x80) {
        /* CRB bit 7: the writes go to the alarm time. */
        ctx->tod_alarm_regs[reg - CIA_TOD_TEN] = byte;
    } else {
        if (reg == CIA_TOD_TEN)
            ctx->tod_stopped = 0;
        if (reg == CIA_TOD_HR)
            ctx->tod_stopped = 1;
        ctx->regs[reg] = byte;
    }

    if (!ctx->tod_stopped)
        ciatod_compare(ctx);
}

BYTE ciatod_read(cia_context_t *ctx, int reg)
{
    if (!ctx->tod_latched)
        memcpy(ctx->tod_latch, &ctx->regs[CIA_TOD_TEN], 4);
    if (reg == CIA_TOD_TEN)
        ctx->tod_latched = 0;
    if (reg == CIA_TOD_HR)
        ctx->tod_latched = 1;
    return ctx->tod_latch[reg - CIA_TOD_TEN];
}

BYTE ciatod_peek(cia_context_t *ctx, int reg)
{
    if (!ctx->tod_latched)
        memcpy(ctx->tod_latch, &ctx->regs[CIA_TOD_TEN], 4);
    return ctx->regs[reg];
}
