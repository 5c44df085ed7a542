/* ciacore.cpp - the CIA 6526 core shared by the computer and the drives:
 * ports, timers A/B, serial register, interrupt control, snapshot module.
 * The time of day lives in ciatod.cpp, the timer pipeline in ciatimer.cpp.
 *
 * Owners reach the chip only through its cia_context_t: they fill the
 * clock and read-modify-write flag pointers, the line kind and 16 hooks,
 * and call ciacore_store/read/peek from their memory map. Nothing is
 * evaluated per cycle: the timers are caught up when an access, an alarm
 * or a snapshot needs them, and an alarm exists only for an event that
 * must act at its exact cycle (an enabled timer interrupt, a serial shift,
 * a cascaded timer B, the TOD tick).
 *
 * Access clocks: a store takes effect at S = CPU clock - 1 (the CPU clock
 * already counts the write cycle); hooks called from a store get C = S + 1.
 * Several reads while the CPU clock stands still fall on successive cycles.
 */

#include "machine/ciacore.h"

#include <cstring>

#include "framework/lib.h"
#include "machine/chipclock.h"
#include "machine/ciatod.h"

/* ------------------------------------------------------------------------
 * State helpers
 * ------------------------------------------------------------------------ */

static inline cycle_count_t ciacore_clk(const cia_context_t *ctx)
{
    return *ctx->clk_ptr;
}

/* The cycle a register read falls on. */
static cycle_count_t ciacore_read_clock(cia_context_t *ctx)
{
    return chip_read_clock(*ctx->clk_ptr, &ctx->read_clk, &ctx->read_offset);
}

static inline int ciacore_tb_cascaded(const cia_context_t *ctx)
{
    return (ctx->regs[CIA_CRB] & 0x41) == 0x41;
}

/* ------------------------------------------------------------------------
 * Interrupt output
 * ------------------------------------------------------------------------ */

/* Asserts the output at the clock (a chip without a line kind passes 0 and
   keeps its output off). */
static void ciacore_assert(cia_context_t *ctx, cycle_count_t clock)
{
    ctx->set_int(ctx, ctx->line_kind, clock);
    ctx->int_output = ctx->line_kind ? 1 : 0;
}

static void ciacore_release(cia_context_t *ctx, cycle_count_t clock)
{
    ctx->set_int(ctx, 0, clock);
    ctx->int_output = 0;
}

static inline int ciacore_unmasked(const cia_context_t *ctx)
{
    return (ctx->regs[CIA_ICR] & ctx->icr_flags & 0x7F) != 0;
}

/* Rule for a timer underflow at U, whose flag is set at U while bit 7 and
   the output would follow at U + 1. An ICR read in the underflow's own
   cycle returns the flag alone and clears it before that: the output never
   goes active, on either line kind (an NMI edge would otherwise stay
   pending after the read released the line). An ICR read one cycle before
   keeps an IRQ-kind chip quiet (the flag stays set); an NMI-kind chip
   asserts anyway. */
static void ciacore_timer_int(cia_context_t *ctx, cycle_count_t u)
{
    if (!ciacore_unmasked(ctx))
        return;
    if (ctx->icr_read_clk == u)
        return;
    if (ctx->icr_read_clk == u - 1 && ctx->line_kind != CHIP_LINE_NMI)
        return;
    ciacore_assert(ctx, u + 1);
    ctx->icr_flags |= CIA_IM_SET;
}

void ciacore_signal_flags(cia_context_t *ctx, int bits)
{
    ctx->icr_flags |= bits;
    if (ctx->regs[CIA_ICR] & bits) {
        ctx->icr_flags |= CIA_IM_SET;
        ciacore_assert(ctx, ciacore_clk(ctx));
    }
}

/* ------------------------------------------------------------------------
 * Timers: catch-up and their effect on the chip
 * ------------------------------------------------------------------------ */

static void ciacore_update_ta(cia_context_t *ctx, cycle_count_t clock)
{
    unsigned int n = ciatimer_update(ctx->ta, clock);

    if (n > 0) {
        ctx->icr_flags |= CIA_IM_TA;
        ctx->pb6_toggle = (int)((ctx->pb6_toggle + n) & 1);
    }
}

static void ciacore_update_tb(cia_context_t *ctx, cycle_count_t clock)
{
    unsigned int n = ciatimer_update(ctx->tb, clock);

    if (n > 0) {
        ctx->icr_flags |= CIA_IM_TB;
        ctx->pb7_toggle = (int)((ctx->pb7_toggle + n) & 1);
    }
}

/* Brings timer A up to date at the clock: every underflow that needs its
   alarm handler (interrupt, serial shift, cascade) gets it, in order. */
static void ciacore_bring_ta(cia_context_t *ctx, cycle_count_t clock)
{
    int last_at_clock = 0;

    while (ctx->ta->next_underflow_clk <= clock) {
        cycle_count_t u = ctx->ta->next_underflow_clk;
        ciacore_ta_alarm(ciacore_clk(ctx) - u, ctx);
        last_at_clock = (u == clock);
    }
    if (!last_at_clock)
        ciacore_update_ta(ctx, clock);
}

static void ciacore_bring_tb(cia_context_t *ctx, cycle_count_t clock)
{
    int last_at_clock = 0;

    if (ciacore_tb_cascaded(ctx))
        ciacore_bring_ta(ctx, clock);
    while (ctx->tb->next_underflow_clk <= clock) {
        cycle_count_t u = ctx->tb->next_underflow_clk;
        ciacore_tb_alarm(ciacore_clk(ctx) - u, ctx);
        last_at_clock = (u == clock);
    }
    if (!last_at_clock)
        ciacore_update_tb(ctx, clock);
}

static void ciacore_bring_both(cia_context_t *ctx, cycle_count_t clock)
{
    ciacore_bring_ta(ctx, clock);
    ciacore_bring_tb(ctx, clock);
}

/* One count pulse from a timer A underflow into a cascaded timer B. */
static void ciacore_schedule_tb(cia_context_t *ctx)
{
    ctx->tb->state |= CIATS_STEP;
    ciatimer_schedule(ctx->tb);
}

/* PB6/PB7 as the timers drive them: the toggle flip-flop, or a one-cycle
   pulse in the underflow cycle. */
static BYTE ciacore_pb_timer_outputs(cia_context_t *ctx, BYTE v, cycle_count_t clock)
{
    if (ctx->regs[CIA_CRA] & 0x02) {
        ciacore_bring_ta(ctx, clock);
        int out = (ctx->regs[CIA_CRA] & 0x04) ? ctx->pb6_toggle : ciatimer_underflow_now(ctx->ta);
        v = (BYTE)((v & 0xBF) | (out ? 0x40 : 0));
    }
    if (ctx->regs[CIA_CRB] & 0x02) {
        ciacore_bring_tb(ctx, clock);
        int out = (ctx->regs[CIA_CRB] & 0x04) ? ctx->pb7_toggle : ciatimer_underflow_now(ctx->tb);
        v = (BYTE)((v & 0x7F) | (out ? 0x80 : 0));
    }
    return v;
}

/* ------------------------------------------------------------------------
 * Register access
 * ------------------------------------------------------------------------ */

/* One complete store at S = CPU clock - 1. */
static void ciacore_store_internal(cia_context_t *ctx, int reg, BYTE byte)
{
    cycle_count_t c = ciacore_clk(ctx);
    cycle_count_t s = c - 1;
    BYTE v;

    if (ctx->pre_store != nullptr)
        ctx->pre_store(ctx);

    switch (reg) {
    case CIA_PRA: /* port A data */
    case CIA_DDRA: /* port A direction */
        ctx->regs[reg] = byte;
        v = (BYTE)(ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]);
        if (v != ctx->old_pa) {
            ctx->store_pa(ctx, c, v);
            ctx->old_pa = v;
        }
        break;

    case CIA_PRB: /* port B data */
    case CIA_DDRB: /* port B direction */
        ctx->regs[reg] = byte;
        v = (BYTE)(ctx->regs[CIA_PRB] | ~ctx->regs[CIA_DDRB]);
        v = ciacore_pb_timer_outputs(ctx, v, s);
        if (v != ctx->old_pb) {
            ctx->store_pb(ctx, c, v);
            ctx->old_pb = v;
        }
        if (reg == CIA_PRB)
            ctx->pulse_pc(ctx, s);
        break;

    case CIA_TAL: /* timer A latch low; the counter too in a load cycle */
        ciacore_bring_ta(ctx, s);
        ctx->ta->latch = (WORD)((ctx->ta->latch & 0xFF00) | byte);
        if (ctx->ta->state & CIATS_LOAD_NOW)
            ctx->ta->counter = (WORD)((ctx->ta->counter & 0xFF00) | byte);
        ciatimer_schedule(ctx->ta);
        break;

    case CIA_TAH: /* timer A latch high; a stopped timer loads at once */
        ciacore_bring_ta(ctx, s);
        ctx->ta->latch = (WORD)((ctx->ta->latch & 0x00FF) | (byte << 8));
        if ((ctx->ta->state & (CIATS_STARTED | CIATS_LOAD_NOW)) != CIATS_STARTED)
            ctx->ta->counter = ctx->ta->latch;
        ciatimer_schedule(ctx->ta);
        break;

    case CIA_TBL: /* timer B latch low */
        ciacore_bring_tb(ctx, s);
        ctx->tb->latch = (WORD)((ctx->tb->latch & 0xFF00) | byte);
        if (ctx->tb->state & CIATS_LOAD_NOW)
            ctx->tb->counter = (WORD)((ctx->tb->counter & 0xFF00) | byte);
        ciatimer_schedule(ctx->tb);
        break;

    case CIA_TBH: /* timer B latch high */
        ciacore_bring_tb(ctx, s);
        ctx->tb->latch = (WORD)((ctx->tb->latch & 0x00FF) | (byte << 8));
        if ((ctx->tb->state & (CIATS_STARTED | CIATS_LOAD_NOW)) != CIATS_STARTED)
            ctx->tb->counter = ctx->tb->latch;
        ciatimer_schedule(ctx->tb);
        break;

    case CIA_TOD_TEN: /* time of day */
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        ciatod_store(ctx, reg, byte);
        break;

    case CIA_SDR: /* serial data; in output mode it waits for timer A */
        ctx->regs[CIA_SDR] = byte;
        if (ctx->regs[CIA_CRA] & 0x40) {
            ctx->sdr_pending = 1;
            ciacore_bring_ta(ctx, s);
            ciatimer_schedule(ctx->ta);
        }
        break;

    case CIA_ICR: /* interrupt mask: bit 7 sets, else clears the bits given */
        ciacore_bring_both(ctx, s);
        if (byte & CIA_IM_SET)
            ctx->regs[CIA_ICR] |= byte & 0x7F;
        else
            ctx->regs[CIA_ICR] &= (BYTE)~(byte & 0x7F);
        /* A mask write never releases the output. Enabling a flag that is
           already set asserts two cycles after the store. */
        if (ciacore_unmasked(ctx)
            && !(ctx->icr_read_clk == s && ctx->line_kind != CHIP_LINE_NMI)) {
            ciacore_assert(ctx, s + 2);
            if (ctx->icr_read_clk != s + 1)
                ctx->icr_flags |= CIA_IM_SET;
        }
        if (ctx->regs[CIA_ICR] & CIA_IM_TA)
            ciatimer_schedule(ctx->ta);
        if (ctx->regs[CIA_ICR] & CIA_IM_TB)
            ciatimer_schedule(ctx->tb);
        break;

    case CIA_CRA: /* control A: start, PB6 out, pulse/toggle, one-shot, load, input, serial dir */
        if ((byte & 0x01) && !(ctx->regs[CIA_CRA] & 0x01))
            ctx->pb6_toggle = 1;
        ciacore_bring_ta(ctx, s);
        ciatimer_set_control(ctx->ta, byte);
        ciatimer_schedule(ctx->ta);
        ctx->regs[CIA_CRA] = byte & 0xEF; /* force load is a strobe */
        break;

    case CIA_CRB: /* control B: as CRA, bits 5-6 input, bit 7 TOD alarm select */
        if ((byte & 0x01) && !(ctx->regs[CIA_CRB] & 0x01))
            ctx->pb7_toggle = 1;
        ciacore_bring_ta(ctx, s);
        ciacore_bring_tb(ctx, s);
        if (byte & 0x40) {
            /* Counting timer A underflows: timer A's alarm now also drives
               timer B, and B counts only the pulses it gets from A. The
               CNT pin is not modelled, so 0x60 counts like 0x40. */
            ciatimer_schedule(ctx->ta);
            ciatimer_set_control(ctx->tb, byte);
            ctx->tb->state &= (WORD)~CIATS_CLOCK_IN;
        } else {
            ciatimer_set_control(ctx->tb, byte);
        }
        ciatimer_schedule(ctx->tb);
        ctx->regs[CIA_CRB] = byte & 0xEF;
        break;

    default:
        break;
    }
}

void ciacore_store(cia_context_t *ctx, WORD addr, BYTE byte)
{
    int reg = addr & 0x0F;

    /* A read-modify-write instruction puts the unchanged value on the bus
       one cycle before the new one; the chip sees both writes. A flag of -1
       (after a snapshot was read) means the last read value is unknown. */
    if (*ctx->rmw_flag_ptr > 0) {
        *ctx->rmw_flag_ptr = 0;
        (*ctx->clk_ptr)--;
        ciacore_store_internal(ctx, reg, ctx->last_read);
        (*ctx->clk_ptr)++;
    }
    ciacore_store_internal(ctx, reg, byte);
}

BYTE ciacore_read(cia_context_t *ctx, WORD addr)
{
    int reg = addr & 0x0F;
    cycle_count_t r;
    BYTE v;

    if (ctx->pre_read != nullptr)
        ctx->pre_read(ctx);
    r = ciacore_read_clock(ctx);

    switch (reg) {
    case CIA_PRA: /* port A: the owner combines latch, direction and inputs */
        v = ctx->read_pa(ctx);
        break;

    case CIA_PRB: /* port B, with the timer outputs on PB6/PB7 */
        v = ctx->read_pb(ctx);
        ctx->pulse_pc(ctx, r);
        v = ciacore_pb_timer_outputs(ctx, v, r);
        break;

    case CIA_DDRA:
    case CIA_DDRB:
        v = ctx->regs[reg];
        break;

    case CIA_TAL: /* timer A counter */
        ciacore_bring_ta(ctx, r);
        v = (BYTE)(ctx->ta->counter & 0xFF);
        break;

    case CIA_TAH:
        ciacore_bring_ta(ctx, r);
        v = (BYTE)(ctx->ta->counter >> 8);
        break;

    case CIA_TBL: /* timer B counter */
        ciacore_bring_tb(ctx, r);
        v = (BYTE)(ctx->tb->counter & 0xFF);
        break;

    case CIA_TBH:
        ciacore_bring_tb(ctx, r);
        v = (BYTE)(ctx->tb->counter >> 8);
        break;

    case CIA_TOD_TEN: /* time of day, through the read latch */
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        v = ciatod_read(ctx, reg);
        break;

    case CIA_SDR: /* serial data */
        ctx->read_sdr(ctx);
        v = ctx->regs[CIA_SDR];
        break;

    case CIA_ICR: /* flags: read once, then cleared; output released next cycle */
        ctx->icr_read_clk = r;
        ciacore_bring_both(ctx, r);
        ctx->read_icr(ctx);
        ciatimer_schedule(ctx->ta);
        ciatimer_schedule(ctx->tb);
        v = (BYTE)ctx->icr_flags;
        ctx->icr_flags = 0;
        ciacore_release(ctx, r + 1);
        break;

    case CIA_CRA: /* control A; a one-shot timer that stopped reads as stopped */
        ciacore_bring_ta(ctx, r);
        v = (BYTE)((ctx->regs[CIA_CRA] & 0xFE) | (ctx->ta->state & CIATS_STARTED));
        break;

    case CIA_CRB:
        ciacore_bring_tb(ctx, r);
        v = (BYTE)((ctx->regs[CIA_CRB] & 0xFE) | (ctx->tb->state & CIATS_STARTED));
        break;

    default:
        v = 0;
        break;
    }

    ctx->last_read = v;
    return v;
}

BYTE ciacore_peek(cia_context_t *ctx, WORD addr)
{
    int reg = addr & 0x0F;
    cycle_count_t c = ciacore_clk(ctx);

    if (ctx->pre_peek != nullptr)
        ctx->pre_peek(ctx);

    switch (reg) {
    case CIA_PRB: /* port B with the timer outputs, but no handshake pulse */
        return ciacore_pb_timer_outputs(ctx, ctx->read_pb(ctx), c);

    case CIA_TOD_TEN: /* the live time, not the latch */
    case CIA_TOD_SEC:
    case CIA_TOD_MIN:
    case CIA_TOD_HR:
        return ciatod_peek(ctx, reg);

    case CIA_ICR: /* the flags, without clearing anything */
        ciacore_bring_both(ctx, c);
        ciatimer_schedule(ctx->ta);
        ciatimer_schedule(ctx->tb);
        return (BYTE)ctx->icr_flags;

    default:
        return ciacore_read(ctx, addr);
    }
}

void ciacore_set_flag(cia_context_t *ctx)
{
    ciacore_signal_flags(ctx, CIA_IM_FLAG);
}

void ciacore_set_sdr(cia_context_t *ctx, BYTE byte)
{
    /* Serial input only; in output mode the port ignores its input. */
    if (ctx->regs[CIA_CRA] & 0x40)
        return;
    ctx->regs[CIA_SDR] = byte;
    ciacore_signal_flags(ctx, CIA_IM_SDR);
}

/* ------------------------------------------------------------------------
 * Timing and alarms
 * ------------------------------------------------------------------------ */

/* Timer A underflow at U = CPU clock - offset. */
void ciacore_ta_alarm(cycle_count_t offset, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;
    cycle_count_t u = ciacore_clk(ctx) - offset;
    BYTE cra = ctx->regs[CIA_CRA];

    ciacore_update_ta(ctx, u);
    alarm_unset(ctx->ta_alarm);
    ctx->ta->next_underflow_clk = CIATIMER_NONE;

    /* Keep the alarm only while the next underflow must act at its cycle:
       a free-running timer whose interrupt is not yet signalled, or one
       that drives PB6, the serial port or timer B. Otherwise underflows are
       counted lazily until the next access. */
    if ((cra & 0x29) == 0x01
        && (((ctx->regs[CIA_ICR] & CIA_IM_TA) && !(ctx->icr_flags & CIA_IM_SET))
            || (cra & 0x42) || (ctx->regs[CIA_CRB] & 0x40)))
        ciatimer_schedule(ctx->ta);

    /* Serial output shifts one bit per underflow: the byte is taken at an
       underflow that finds the port idle and done eight underflows later. */
    if (cra & 0x40) {
        if (ctx->sr_count > 0) {
            ctx->sr_count--;
            if (ctx->sr_count == 0) {
                ctx->icr_flags |= CIA_IM_SDR;
                ctx->store_sdr(ctx, ctx->sr_byte);
            }
        }
        if (ctx->sr_count == 0 && ctx->sdr_pending) {
            ctx->sr_byte = ctx->regs[CIA_SDR];
            ctx->sdr_pending = 0;
            ctx->sr_count = 8;
        }
    }

    if (ciacore_tb_cascaded(ctx)) {
        ciacore_bring_ta(ctx, u);
        ciacore_bring_tb(ctx, u);
        ciacore_schedule_tb(ctx);
    }

    ciacore_timer_int(ctx, u);
}

/* Timer B underflow at U = CPU clock - offset. */
void ciacore_tb_alarm(cycle_count_t offset, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;
    cycle_count_t u = ciacore_clk(ctx) - offset;
    unsigned int n = ciatimer_update(ctx->tb, u);

    /* An ICR read one cycle before a timer B underflow swallows it. */
    if (n > 0 && ctx->icr_read_clk != u - 1) {
        ctx->icr_flags |= CIA_IM_TB;
        ctx->pb7_toggle = (int)((ctx->pb7_toggle + n) & 1);
    }

    alarm_unset(ctx->tb_alarm);
    ctx->tb->next_underflow_clk = CIATIMER_NONE;
    if ((ctx->regs[CIA_CRB] & 0x69) == 0x01 && (ctx->regs[CIA_ICR] & CIA_IM_TB))
        ciatimer_schedule(ctx->tb);

    ciacore_timer_int(ctx, u);
}

/* One TOD tenth. The next tick counts from the current clock. */
void ciacore_tod_alarm(cycle_count_t offset, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;

    ctx->tod_next_clk = ciacore_clk(ctx) + (cycle_count_t)ctx->tod_period;
    alarm_set(ctx->tod_alarm, ctx->tod_next_clk);
    ciatod_tick(ctx);
}

/* The owning CPU's clock was just reduced by amount. */
void ciacore_clk_overflow_callback(cycle_count_t amount, void *data)
{
    cia_context_t *ctx = (cia_context_t *)data;
    cycle_count_t old = ciacore_clk(ctx) + amount;

    ciacore_bring_both(ctx, old);
    ciatimer_rebase(ctx->ta, amount);
    ciatimer_rebase(ctx->tb, amount);
    ctx->icr_read_clk = ctx->icr_read_clk > amount ? ctx->icr_read_clk - amount : 0;
    ctx->read_clk = ctx->read_clk > amount ? ctx->read_clk - amount : 0;
    if (ctx->tod_next_clk != 0)
        ctx->tod_next_clk -= amount;
}

/* ------------------------------------------------------------------------
 * Snapshot
 *
 * Module named after the chip, version 1.2. Fields, little-endian:
 *   PRA PRB DDRA DDRB (bytes), TA counter, TB counter (words),
 *   TOD tenths..hours (live), SDR, ICR mask, CRA, CRB (bytes),
 *   TA latch, TB latch (words), ICR flags, toggles/underflow bits,
 *   shift count (twice sr_count), TOD alarm (4), ICR read age,
 *   TOD latched/stopped bits, TOD latch (4), TOD next tick - clock (dword),
 *   TA state, TB state (words; 1.1 on), sr_byte, sdr_pending (1.2 on),
 *   int_output.
 * ------------------------------------------------------------------------ */

int ciacore_snapshot_write_module(cia_context_t *ctx, snapshot_t *s)
{
    snapshot_module_t *m;
    cycle_count_t c = ciacore_clk(ctx);
    const int version = CIA_DUMP_VER_MAJOR * 256 + CIA_DUMP_VER_MINOR;
    BYTE bits, age;
    int err = 0;

    m = snapshot_module_create(s, ctx->name, CIA_DUMP_VER_MAJOR, CIA_DUMP_VER_MINOR);
    if (m == nullptr)
        return -1;

    ciacore_bring_both(ctx, c);

    bits = (BYTE)((ctx->pb6_toggle ? 0x40 : 0) | (ctx->pb7_toggle ? 0x80 : 0)
                  | (ciatimer_underflow_now(ctx->ta) ? 0x04 : 0)
                  | (ciatimer_underflow_now(ctx->tb) ? 0x08 : 0));
    if (ctx->icr_read_clk == 0 || c - ctx->icr_read_clk > 120)
        age = 0;
    else
        age = (BYTE)(128 + (c - ctx->icr_read_clk));

    err |= snapshot_module_write_byte_array(m, ctx->regs, 4);         /* PRA PRB DDRA DDRB */
    err |= snapshot_module_write_word(m, ctx->ta->counter);
    err |= snapshot_module_write_word(m, ctx->tb->counter);
    err |= snapshot_module_write_byte_array(m, &ctx->regs[CIA_TOD_TEN], 4);
    err |= snapshot_module_write_byte(m, ctx->regs[CIA_SDR]);
    err |= snapshot_module_write_byte(m, ctx->regs[CIA_ICR]);
    err |= snapshot_module_write_byte(m, ctx->regs[CIA_CRA]);
    err |= snapshot_module_write_byte(m, ctx->regs[CIA_CRB]);
    err |= snapshot_module_write_word(m, ctx->ta->latch);
    err |= snapshot_module_write_word(m, ctx->tb->latch);
    err |= snapshot_module_write_byte(m, (BYTE)ctx->icr_flags);
    err |= snapshot_module_write_byte(m, bits);
    err |= snapshot_module_write_byte(m, (BYTE)((ctx->sr_count * 2) & 0xFF));
    err |= snapshot_module_write_byte_array(m, ctx->tod_alarm_regs, 4);
    err |= snapshot_module_write_byte(m, age);
    err |= snapshot_module_write_byte(m, (BYTE)((ctx->tod_latched ? 1 : 0)
                                                | (ctx->tod_stopped ? 2 : 0)));
    err |= snapshot_module_write_byte_array(m, ctx->tod_latch, 4);
    err |= snapshot_module_write_dword(m, ctx->tod_next_clk - c);
    err |= ciatimer_dump(ctx->ta, c, m, version);
    err |= ciatimer_dump(ctx->tb, c, m, version);
    err |= snapshot_module_write_byte(m, ctx->sr_byte);
    err |= snapshot_module_write_byte(m, (BYTE)ctx->sdr_pending);
    err |= snapshot_module_write_byte(m, ctx->int_output);

    if (snapshot_module_close(m) < 0)
        err = -1;
    return err ? -1 : 0;
}

int ciacore_snapshot_read_module(cia_context_t *ctx, snapshot_t *s)
{
    BYTE vmajor = 0, vminor = 0;
    snapshot_module_t *m;
    cycle_count_t c = ciacore_clk(ctx);
    WORD ta_counter = 0, tb_counter = 0, ta_latch = 0, tb_latch = 0;
    BYTE b = 0;
    DWORD dw = 0;
    int version, err = 0;
    BYTE v;

    m = snapshot_module_open(s, ctx->name, &vmajor, &vminor);
    if (m == nullptr)
        return -1;
    if (vmajor != CIA_DUMP_VER_MAJOR) {
        log_error(ctx->log, "Snapshot module version (%d.%d) newer than %d.%d.", vmajor, vminor,
                  CIA_DUMP_VER_MAJOR, CIA_DUMP_VER_MINOR);
        snapshot_module_close(m);
        return -1;
    }
    version = vmajor * 256 + vminor;

    ciacore_reset(ctx);
    /* Stop both timers (no alarms) until their state is restored. */
    ciatimer_set_control(ctx->ta, 0);
    ciatimer_set_control(ctx->tb, 0);
    ciatimer_schedule(ctx->ta);
    ciatimer_schedule(ctx->tb);
    alarm_unset(ctx->tod_alarm);

    err |= snapshot_module_read_byte_array(m, ctx->regs, 4);
    if (err == 0) {
        v = (BYTE)(ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]);
        ctx->old_pa = (BYTE)~v;
        ctx->undump_pa(ctx, c, v);
        ctx->old_pa = v;
        v = (BYTE)(ctx->regs[CIA_PRB] | ~ctx->regs[CIA_DDRB]);
        ctx->old_pb = (BYTE)~v;
        ctx->undump_pb(ctx, c, v);
        ctx->old_pb = v;
    }

    err |= snapshot_module_read_word(m, &ta_counter);
    err |= snapshot_module_read_word(m, &tb_counter);
    err |= snapshot_module_read_byte_array(m, &ctx->regs[CIA_TOD_TEN], 8); /* TOD, SDR, mask, CRA, CRB */
    err |= snapshot_module_read_word(m, &ta_latch);
    err |= snapshot_module_read_word(m, &tb_latch);
    err |= snapshot_module_read_byte(m, &b);
    ctx->icr_flags = b;
    err |= snapshot_module_read_byte(m, &b);
    ctx->pb6_toggle = (b >> 6) & 1;
    ctx->pb7_toggle = (b >> 7) & 1;
    /* The shift count is stored doubled; a byte caught mid-shift resumes
       where it was. */
    err |= snapshot_module_read_byte(m, &b);
    ctx->sr_count = b / 2 > 8 ? 8 : b / 2;
    err |= snapshot_module_read_byte_array(m, ctx->tod_alarm_regs, 4);
    err |= snapshot_module_read_byte(m, &b);
    ctx->icr_read_clk = b == 0 ? 0 : c - (cycle_count_t)(b - 128);
    err |= snapshot_module_read_byte(m, &b);
    ctx->tod_latched = b & 1;
    ctx->tod_stopped = (b >> 1) & 1;
    err |= snapshot_module_read_byte_array(m, ctx->tod_latch, 4);
    err |= snapshot_module_read_dword(m, &dw);
    ctx->tod_next_clk = c + dw;
    alarm_set(ctx->tod_alarm, ctx->tod_next_clk);

    /* A timer B counting timer A underflows has no clock input; in a module
       without state words that is told to the timer like the CNT input. */
    err |= ciatimer_undump(ctx->ta, c, ta_counter, ta_latch, ctx->regs[CIA_CRA], m, version);
    err |= ciatimer_undump(ctx->tb, c, tb_counter, tb_latch,
                           (BYTE)(ctx->regs[CIA_CRB] | ((ctx->regs[CIA_CRB] & 0x40) >> 1)), m,
                           version);

    if (vminor > 1) {
        err |= snapshot_module_read_byte(m, &ctx->sr_byte);
        err |= snapshot_module_read_byte(m, &b);
        ctx->sdr_pending = b ? 1 : 0;
    }

    /* Older modules end before the output state: the signalled bit of the
       restored flags tells it. */
    if (snapshot_module_read_byte(m, &b) < 0)
        b = (BYTE)((ctx->icr_flags & CIA_IM_SET) ? 1 : 0);
    ctx->int_output = b ? 1 : 0;
    ctx->restore_int(ctx, ctx->int_output ? ctx->line_kind : 0);

    if (err) {
        log_error(ctx->log, "Snapshot module %s is truncated.", ctx->name);
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

/* ------------------------------------------------------------------------
 * Init, reset, shutdown
 * ------------------------------------------------------------------------ */

void ciacore_setup_context(cia_context_t *ctx)
{
    ctx->log = LOG_INVALID;
    ctx->read_clk = 0;
    ctx->read_offset = 0;
    ctx->last_read = 0;
}

void ciacore_init(cia_context_t *ctx, alarm_context_t *alarm_context,
                  interrupt_status_t *int_status, clkguard_t *clk_guard)
{
    char *buffer;

    ctx->ta = (cia_timer_t *)lib_calloc(1, sizeof(cia_timer_t));
    ctx->tb = (cia_timer_t *)lib_calloc(1, sizeof(cia_timer_t));
    ciatimer_build_table();

    ctx->log = log_open(ctx->name);

    buffer = lib_sprintf_alloc("%s_TA", ctx->name);
    ctx->ta_alarm = alarm_new(alarm_context, buffer, ciacore_ta_alarm, ctx);
    ciatimer_init(ctx->ta, buffer, *ctx->clk_ptr, ctx->ta_alarm);
    lib_free(buffer);

    buffer = lib_sprintf_alloc("%s_TB", ctx->name);
    ctx->tb_alarm = alarm_new(alarm_context, buffer, ciacore_tb_alarm, ctx);
    ciatimer_init(ctx->tb, buffer, *ctx->clk_ptr, ctx->tb_alarm);
    lib_free(buffer);

    buffer = lib_sprintf_alloc("%s_TOD", ctx->name);
    ctx->tod_alarm = alarm_new(alarm_context, buffer, ciacore_tod_alarm, ctx);
    lib_free(buffer);

    if (int_status != nullptr)
        ctx->int_source = (int)interrupt_add_source(int_status, ctx->name);
    if (clk_guard != nullptr)
        clkguard_add_callback(clk_guard, ciacore_clk_overflow_callback, ctx);
}

void ciacore_reset(cia_context_t *ctx)
{
    cycle_count_t c = ciacore_clk(ctx);

    ctx->tod_period = 100000;       /* one tenth of a second at about 1 MHz */
    memset(ctx->regs, 0, sizeof(ctx->regs));
    ctx->icr_read_clk = 0;
    ctx->sr_count = 0;
    ctx->read_clk = 0;
    ciatimer_reset(ctx->ta, c);
    ciatimer_reset(ctx->tb, c);
    ctx->sdr_pending = 0;
    memset(ctx->tod_alarm_regs, 0, sizeof(ctx->tod_alarm_regs));
    memset(ctx->tod_latch, 0, sizeof(ctx->tod_latch));
    ctx->tod_latched = 0;
    ctx->tod_stopped = 1;           /* stands still until tenths is written */
    ctx->regs[CIA_TOD_HR] = 1;      /* 1 o'clock AM */
    ctx->tod_next_clk = c + (cycle_count_t)ctx->tod_period;
    alarm_set(ctx->tod_alarm, ctx->tod_next_clk);
    ctx->icr_flags = 0;
    ciacore_release(ctx, c);
    ctx->old_pa = 0xFF;             /* inputs float high; no hook is called */
    ctx->old_pb = 0xFF;
    ctx->reset(ctx);
}

void ciacore_shutdown(cia_context_t *ctx)
{
    if (ctx == nullptr)
        return;
    lib_free(ctx->priv);
    if (ctx->ta != nullptr)
        ciatimer_shutdown(ctx->ta);
    if (ctx->tb != nullptr)
        ciatimer_shutdown(ctx->tb);
    lib_free(ctx->ta);
    lib_free(ctx->tb);
    lib_free(ctx->name);
    lib_free(ctx);
}
