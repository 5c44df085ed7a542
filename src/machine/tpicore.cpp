/* tpicore.cpp - the TPI 6525 core: ports A, B and C with their direction
 * registers, port C as a five-input interrupt controller (latch, mask,
 * active interrupt register and the priority stack), the CA and CB
 * handshake outputs, and the chip's snapshot module.
 *
 * Owners (the IEEE-488 interface cartridge) reach the chip only through
 * tpi_context_t and its hooks. The chip has no timers, so nothing here is
 * clocked; the clock is only moved for the read-modify-write replay. */

#include "machine/tpicore.h"

#include "framework/lib.h"
#include "framework/snapshot.h"

#define TPI_SNAP_MAJOR 1
#define TPI_SNAP_MINOR 0

/* CREG bits */
#define TPI_CREG_IRQ_MODE 0x01 /* port C is the interrupt controller */
#define TPI_CREG_PRIORITY 0x02 /* interrupts stack by priority */
#define TPI_CREG_I3_RISE 0x04  /* I3 latches on a rising edge */
#define TPI_CREG_I4_RISE 0x08  /* I4 latches on a rising edge */

/* ------------------------------------------------------------------------ */
/* Interrupt controller */

static inline int tpi_irq_mode(const tpi_context_t *ctx)
{
    return ctx->regs[TPI_CREG] & TPI_CREG_IRQ_MODE;
}

static inline int tpi_priority(const tpi_context_t *ctx)
{
    return ctx->regs[TPI_CREG] & TPI_CREG_PRIORITY;
}

/* The output follows AIR. */
static void tpi_update_int(tpi_context_t *ctx)
{
    ctx->set_int(ctx, ctx->int_source, ctx->regs[TPI_AIR] ? ctx->line_kind : 0);
}

/* An input latches: with its mask bit set it becomes active (priority mode:
   unless a higher one is latched; otherwise: when nothing is active) and
   goes on the stack. */
static void tpi_set_latch_bit(tpi_context_t *ctx, BYTE bit)
{
    ctx->regs[TPI_PC] |= bit;
    if (!(ctx->regs[TPI_DDRC] & bit))
        return;
    if (tpi_priority(ctx)) {
        if ((BYTE)(ctx->regs[TPI_PC] & ~bit) < bit) {
            ctx->regs[TPI_AIR] = bit;
            ctx->set_int(ctx, ctx->int_source, ctx->line_kind);
        }
    } else if (ctx->regs[TPI_AIR] == 0) {
        ctx->regs[TPI_AIR] = bit;
        ctx->set_int(ctx, ctx->int_source, ctx->line_kind);
    }
    ctx->irq_stack |= bit;
}

/* Read of AIR: acknowledges the active interrupt. Without priority mode
   everything still stacked becomes active at once. */
static BYTE tpi_push_irq_state(tpi_context_t *ctx)
{
    BYTE old = ctx->regs[TPI_AIR];

    ctx->regs[TPI_PC] &= (BYTE)~old;
    ctx->irq_stack &= (BYTE)~old;
    ctx->regs[TPI_AIR] = 0;
    if (!tpi_priority(ctx)) {
        ctx->regs[TPI_AIR] = ctx->irq_stack;
        ctx->irq_stack = 0;
    }
    tpi_update_int(ctx);
    return old;
}

/* Write of AIR: in priority mode the highest stacked interrupt becomes
   active again. */
static void tpi_pop_irq_state(tpi_context_t *ctx)
{
    if (tpi_priority(ctx) && ctx->irq_stack != 0) {
        for (BYTE bit = TPI_I4; bit != 0; bit >>= 1) {
            if (ctx->irq_stack & bit) {
                ctx->regs[TPI_AIR] = bit;
                break;
            }
        }
    }
    tpi_update_int(ctx);
}

void tpicore_set_int(tpi_context_t *ctx, int line, int asserted)
{
    if (line < 0 || line > 4)
        return;

    BYTE bit = (BYTE)(1 << line);
    int latched = 0;

    if (asserted && (ctx->line_levels & bit)) {
        /* falling edge: I0-I2 always, I3/I4 when set to the falling edge */
        if ((line == 3 && (ctx->regs[TPI_CREG] & TPI_CREG_I3_RISE))
            || (line == 4 && (ctx->regs[TPI_CREG] & TPI_CREG_I4_RISE))) {
            /* waits for the rising edge */
        } else {
            tpi_set_latch_bit(ctx, bit);
            latched = 1;
        }
        ctx->line_levels &= (BYTE)~bit;
    } else if (!asserted && !(ctx->line_levels & bit)) {
        /* rising edge: I3/I4 when set to the rising edge */
        if ((line == 3 && (ctx->regs[TPI_CREG] & TPI_CREG_I3_RISE))
            || (line == 4 && (ctx->regs[TPI_CREG] & TPI_CREG_I4_RISE))) {
            tpi_set_latch_bit(ctx, bit);
            latched = 1;
        }
        ctx->line_levels |= bit;
    }

    /* Handshake mode: the partner's answer on I3 / I4 brings CA / CB high. */
    if (latched && line == 3 && (ctx->regs[TPI_CREG] & 0x30) == 0) {
        ctx->ca_state = 1;
        ctx->set_ca(ctx, 1);
    }
    if (latched && line == 4 && (ctx->regs[TPI_CREG] & 0xC0) == 0) {
        ctx->cb_state = 1;
        ctx->set_cb(ctx, 1);
    }
}

void tpicore_restore_line(tpi_context_t *ctx, int line, int level)
{
    if (line < 0 || line > 4)
        return;
    BYTE bit = (BYTE)(1 << line);
    if (level)
        ctx->line_levels |= bit;
    else
        ctx->line_levels &= (BYTE)~bit;
}

/* ------------------------------------------------------------------------ */
/* Register access */

static void tpi_store_at(tpi_context_t *ctx, int r, BYTE byte)
{
    BYTE v;

    switch (r) {
    case TPI_PA:
    case TPI_DDRA:
        ctx->regs[r] = byte;
        v = (BYTE)(ctx->regs[TPI_PA] | ~ctx->regs[TPI_DDRA]);
        ctx->store_pa(ctx, v);
        ctx->old_pa = v;
        break;

    case TPI_PB: /* CB handshake / pulse on every port B store */
    case TPI_DDRB:
        ctx->regs[r] = byte;
        v = (BYTE)(ctx->regs[TPI_PB] | ~ctx->regs[TPI_DDRB]);
        ctx->store_pb(ctx, v);
        ctx->old_pb = v;
        if (!(ctx->regs[TPI_CREG] & 0x80)) {
            ctx->cb_state = 0;
            ctx->set_cb(ctx, 0);
            if ((ctx->regs[TPI_CREG] & 0xC0) == 0x40) {
                ctx->cb_state = 1;
                ctx->set_cb(ctx, 1);
            }
        }
        break;

    case TPI_PC:
    case TPI_DDRC:
        if (!tpi_irq_mode(ctx)) {
            ctx->regs[r] = byte;
            v = (BYTE)(ctx->regs[TPI_PC] | ~ctx->regs[TPI_DDRC]);
            ctx->store_pc(ctx, v);
            ctx->old_pc = v;
        } else if (r == TPI_PC) {
            /* bits written as 0 clear latched interrupts */
            ctx->regs[TPI_PC] &= byte;
        } else {
            /* new mask: latched interrupts it enables go through, highest first */
            ctx->regs[TPI_DDRC] = byte;
            for (BYTE bit = TPI_I4; bit != 0; bit >>= 1)
                if (ctx->regs[TPI_DDRC] & ctx->regs[TPI_PC] & bit)
                    tpi_set_latch_bit(ctx, bit);
        }
        break;

    case TPI_CREG: /* CA: bits 5-4, CB: bits 7-6; 1x manual, 01 pulse, 00 handshake */
        ctx->regs[TPI_CREG] = byte;
        if (byte & 0x20) {
            ctx->ca_state = byte & 0x10;
            ctx->set_ca(ctx, ctx->ca_state);
        } else if (byte & 0x10) {
            ctx->ca_state = 1;
            ctx->set_ca(ctx, 1);
        }
        if (byte & 0x80) {
            ctx->cb_state = byte & 0x40;
            ctx->set_cb(ctx, ctx->cb_state);
        } else if (byte & 0x40) {
            ctx->cb_state = 1;
            ctx->set_cb(ctx, 1);
        }
        break;

    case TPI_AIR:
        tpi_pop_irq_state(ctx);
        break;
    }
}

void tpicore_store(tpi_context_t *ctx, WORD addr, BYTE byte)
{
    int r = addr & 7;

    /* A read-modify-write instruction writes the unchanged value one cycle
       before the new one. */
    if (ctx->rmw_flag_ptr != nullptr && *ctx->rmw_flag_ptr > 0) {
        *ctx->rmw_flag_ptr = 0;
        if (ctx->clk_ptr != nullptr)
            (*ctx->clk_ptr)--;
        tpi_store_at(ctx, r, ctx->last_read);
        if (ctx->clk_ptr != nullptr)
            (*ctx->clk_ptr)++;
    }
    tpi_store_at(ctx, r, byte);
}

BYTE tpicore_read(tpi_context_t *ctx, WORD addr)
{
    int r = addr & 7;
    BYTE v;

    switch (r) {
    case TPI_PA: /* CA handshake / pulse on every port A read */
        v = ctx->read_pa(ctx);
        if (!(ctx->regs[TPI_CREG] & 0x20)) {
            ctx->ca_state = 0;
            ctx->set_ca(ctx, 0);
            if ((ctx->regs[TPI_CREG] & 0x30) == 0x10) {
                ctx->ca_state = 1;
                ctx->set_ca(ctx, 1);
            }
        }
        break;
    case TPI_PB:
        v = ctx->read_pb(ctx);
        break;
    case TPI_PC:
        if (!tpi_irq_mode(ctx))
            v = ctx->read_pc(ctx);
        else
            v = (BYTE)((ctx->regs[TPI_PC] & 0x1F) | 0xC0 | (ctx->regs[TPI_AIR] ? 0x20 : 0));
        break;
    case TPI_AIR:
        v = tpi_push_irq_state(ctx);
        break;
    default:
        v = ctx->regs[r];
        break;
    }

    ctx->last_read = v;
    return v;
}

BYTE tpicore_peek(tpi_context_t *ctx, WORD addr)
{
    return tpicore_read(ctx, addr);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

/* Fields: PA, PB, PC, DDRA, DDRB, DDRC, CREG, AIR, stack, CA/CB levels
   (bits 7 and 6). The input levels are not saved. */
int tpicore_snapshot_write_module(tpi_context_t *ctx, struct snapshot_s *s)
{
    snapshot_module_t *m = snapshot_module_create(s, ctx->name, TPI_SNAP_MAJOR, TPI_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    BYTE lines = (BYTE)((ctx->ca_state ? 0x80 : 0) | (ctx->cb_state ? 0x40 : 0));
    if (snapshot_module_write_byte_array(m, ctx->regs, 8) < 0
        || snapshot_module_write_byte(m, ctx->irq_stack) < 0
        || snapshot_module_write_byte(m, lines) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int tpicore_snapshot_read_module(tpi_context_t *ctx, struct snapshot_s *s)
{
    BYTE major = 0, minor = 0;

    ctx->restore_int(ctx, ctx->int_source, 0);

    snapshot_module_t *m = snapshot_module_open(s, ctx->name, &major, &minor);
    if (m == nullptr)
        return -1;
    if (major != TPI_SNAP_MAJOR) {
        snapshot_module_close(m);
        return -1;
    }

    BYTE regs[8], stack, lines;
    if (snapshot_module_read_byte_array(m, regs, 8) < 0
        || snapshot_module_read_byte(m, &stack) < 0 || snapshot_module_read_byte(m, &lines) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    for (int i = 0; i < 8; i++)
        ctx->regs[i] = regs[i];
    ctx->irq_stack = stack;
    ctx->ca_state = lines & 0x80;
    ctx->cb_state = lines & 0x40;

    ctx->old_pa = (BYTE)(ctx->regs[TPI_PA] | ~ctx->regs[TPI_DDRA]);
    ctx->undump_pa(ctx, ctx->old_pa);
    ctx->old_pb = (BYTE)(ctx->regs[TPI_PB] | ~ctx->regs[TPI_DDRB]);
    ctx->undump_pb(ctx, ctx->old_pb);
    if (!tpi_irq_mode(ctx)) {
        ctx->old_pc = (BYTE)(ctx->regs[TPI_PC] | ~ctx->regs[TPI_DDRC]);
        ctx->undump_pc(ctx, ctx->old_pc);
    }
    ctx->set_ca(ctx, ctx->ca_state);
    ctx->set_cb(ctx, ctx->cb_state);
    ctx->restore_int(ctx, ctx->int_source, ctx->regs[TPI_AIR] ? ctx->line_kind : 0);

    return snapshot_module_close(m);
}

/* ------------------------------------------------------------------------ */
/* Setup, reset, shutdown */

void tpicore_setup_context(tpi_context_t *ctx)
{
    ctx->line_levels = 0;
    ctx->irq_stack = 0;
    ctx->last_read = 0;
    ctx->log = LOG_INVALID;
}

void tpicore_reset(tpi_context_t *ctx)
{
    for (int i = 0; i < 8; i++)
        ctx->regs[i] = 0;
    ctx->line_levels = 0xFF; /* all inputs released high */
    ctx->irq_stack = 0;
    ctx->set_int(ctx, ctx->int_source, 0);
    ctx->old_pa = 0xFF;
    ctx->old_pb = 0xFF;
    ctx->old_pc = 0xFF;
    ctx->set_ca(ctx, 0);
    ctx->set_cb(ctx, 0);
    ctx->ca_state = 0;
    ctx->cb_state = 0;
    if (ctx->reset != nullptr)
        ctx->reset(ctx);
}

void tpicore_shutdown(tpi_context_t *ctx)
{
    if (ctx == nullptr)
        return;
    lib_free(ctx->name);
    lib_free(ctx->priv);
    lib_free(ctx);
}
