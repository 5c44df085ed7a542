/* riotcore.cpp - the RIOT 6532 core of the IEEE-488 drives with a job
 * controller: two 8-bit ports with direction registers, the interval timer
 * with its four prescalers and its expiry behaviour, the PA7 edge detector
 * and the interrupt output, and the chip's snapshot module. The chip's RAM
 * is the owner's.
 *
 * Owners reach the chip only through riot_context_t and its hooks. The timer
 * is not stepped: it is the clock it was started at, its count and its
 * prescaler, and an alarm marks its expiry only while its interrupt is
 * enabled. Accesses take effect at the drive clock itself. */

#include "machine/riotcore.h"

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "machine/chipclock.h"

#define RIOT_SNAP_MAJOR 0
#define RIOT_SNAP_MINOR 0

/* Cycles per count, by address bits 0-1 of a timer write. */
static const int riot_prescale_table[4] = { 1, 8, 64, 1024 };

/* ------------------------------------------------------------------------ */
/* State helpers */

static inline cycle_count_t riot_clk(const riot_context_t *ctx)
{
    return *ctx->clk_ptr;
}

/* The single place that works out the interrupt output again: the timer
   flag, or the PA7 flag while the PA7 interrupt is enabled. */
static void riot_update_irq(riot_context_t *ctx, cycle_count_t clk)
{
    BYTE active = ((ctx->irq_flags & RIOT_IRQ_TIMER)
                   || ((ctx->irq_flags & RIOT_IRQ_PA7) && (ctx->edge_ctrl & 2)))
                      ? 1
                      : 0;
    if (active != ctx->irq_line) {
        ctx->irq_line = active;
        ctx->set_irq(ctx, active, clk);
    }
}

static cycle_count_t riot_read_clock(riot_context_t *ctx)
{
    return chip_read_clock(riot_clk(ctx), &ctx->read_clk, &ctx->read_offset);
}

/* Clock at which the current count reaches 0. */
static inline cycle_count_t riot_expiry_clk(const riot_context_t *ctx)
{
    return ctx->start_clk + (cycle_count_t)ctx->count * (cycle_count_t)ctx->prescale;
}

static inline BYTE riot_timer_value(const riot_context_t *ctx, cycle_count_t c)
{
    cycle_count_t passed = (c - ctx->start_clk) / (cycle_count_t)ctx->prescale;
    return (BYTE)(((cycle_count_t)ctx->count - passed) & 0xFF);
}

/* ------------------------------------------------------------------------ */
/* Timer bookkeeping */

/* After expiry the timer counts down once per cycle from 255, wrapping
   every 256 cycles; whole turns are dropped so start_clk stays near c. */
void riotcore_update_timer(riot_context_t *ctx, cycle_count_t c)
{
    if ((c - ctx->start_clk) / (cycle_count_t)ctx->prescale > (cycle_count_t)ctx->count) {
        ctx->start_clk += (cycle_count_t)ctx->count * (cycle_count_t)ctx->prescale;
        ctx->count = 255;
        ctx->prescale = 1;
    }
    if (ctx->prescale == 1)
        ctx->start_clk += (c - ctx->start_clk) & 0xFF00;
}

/* ------------------------------------------------------------------------ */
/* Register access */

static void riot_store_at(riot_context_t *ctx, WORD addr, BYTE byte)
{
    cycle_count_t clk = riot_clk(ctx);

    if (!(addr & 0x04)) { /* ports: ORA, DDRA, ORB, DDRB */
        int r = addr & 3;
        ctx->regs[r] = byte;
        if (r < 2) {
            BYTE v = (BYTE)(ctx->regs[0] | ~ctx->regs[1]);
            ctx->store_pa(ctx, v);
            ctx->old_pa = v;
        } else {
            BYTE v = (BYTE)(ctx->regs[2] | ~ctx->regs[3]);
            ctx->store_pb(ctx, v);
            ctx->old_pb = v;
        }
    } else if (!(addr & 0x10)) { /* PA7 edge control from the address */
        ctx->edge_ctrl = (BYTE)(addr & 3);
        riot_update_irq(ctx, clk);
    } else { /* timer: prescaler and interrupt enable from the address */
        ctx->irq_flags &= (BYTE)~RIOT_IRQ_TIMER;
        ctx->prescale = riot_prescale_table[addr & 3];
        ctx->start_clk = clk;
        ctx->timer_irq_enabled = addr & 8;
        if (byte == 0) {
            /* already run out: counts 255, 254, ... at once */
            ctx->count = 255;
            ctx->prescale = 1;
            if (ctx->timer_irq_enabled)
                ctx->irq_flags |= RIOT_IRQ_TIMER;
        } else {
            ctx->count = byte - 1;
            if (ctx->timer_irq_enabled)
                alarm_set(ctx->alarm, riot_expiry_clk(ctx));
        }
        riot_update_irq(ctx, clk);
        if (!ctx->timer_irq_enabled)
            alarm_unset(ctx->alarm);
    }
}

void riotcore_store(riot_context_t *ctx, WORD addr, BYTE byte)
{
    /* A read-modify-write instruction writes the unchanged value one cycle
       before the new one. */
    if (ctx->rmw_flag_ptr != nullptr && *ctx->rmw_flag_ptr > 0) {
        *ctx->rmw_flag_ptr = 0;
        (*ctx->clk_ptr)--;
        riot_store_at(ctx, addr, ctx->last_read);
        (*ctx->clk_ptr)++;
    }
    riot_store_at(ctx, addr, byte);
}

BYTE riotcore_read(riot_context_t *ctx, WORD addr)
{
    cycle_count_t rclk = riot_read_clock(ctx);
    cycle_count_t clk = riot_clk(ctx);
    BYTE v;

    if (!(addr & 0x04)) { /* ports */
        switch (addr & 3) {
        case 0:
            v = ctx->read_pa(ctx);
            break;
        case 1:
            v = ctx->regs[1];
            break;
        case 2:
            v = ctx->read_pb(ctx);
            break;
        default:
            v = ctx->regs[3];
            break;
        }
    } else if (!(addr & 0x01)) { /* timer: clears the timer flag */
        ctx->irq_flags &= (BYTE)~RIOT_IRQ_TIMER;
        riot_update_irq(ctx, clk);
        riotcore_update_timer(ctx, clk);
        ctx->timer_irq_enabled = addr & 8;
        if (ctx->timer_irq_enabled)
            alarm_set(ctx->alarm, riot_expiry_clk(ctx));
        else
            alarm_unset(ctx->alarm);
        v = riot_timer_value(ctx, rclk);
    } else { /* interrupt flags: clears the PA7 flag */
        v = ctx->irq_flags;
        if (ctx->timer_irq_enabled) {
            riotcore_update_timer(ctx, clk);
            alarm_set(ctx->alarm, riot_expiry_clk(ctx));
        }
        ctx->irq_flags &= (BYTE)~RIOT_IRQ_PA7;
        riot_update_irq(ctx, clk);
    }

    ctx->last_read = v;
    return v;
}

/* PA7 flag: set by an edge in the selected direction, cleared by one in the
   other direction. */
void riotcore_signal(riot_context_t *ctx, int pin, int edge)
{
    if ((edge ? 1 : 0) == (ctx->edge_ctrl & 1))
        ctx->irq_flags |= RIOT_IRQ_PA7;
    else
        ctx->irq_flags &= (BYTE)~RIOT_IRQ_PA7;
    riot_update_irq(ctx, riot_clk(ctx));
}

/* ------------------------------------------------------------------------ */
/* Timing and alarms */

/* The timer has reached 0 with its interrupt enabled. The output changes at
   the due clock, not at the (possibly later) dispatch clock. */
void riotcore_timer_alarm(cycle_count_t offset, void *data)
{
    riot_context_t *ctx = static_cast<riot_context_t *>(data);

    alarm_unset(ctx->alarm);
    ctx->irq_flags |= RIOT_IRQ_TIMER;
    riot_update_irq(ctx, riot_clk(ctx) - offset);
}

void riotcore_clk_overflow_callback(cycle_count_t amount, void *data)
{
    riot_context_t *ctx = static_cast<riot_context_t *>(data);

    riotcore_update_timer(ctx, riot_clk(ctx) + amount);
    ctx->start_clk -= amount;
    ctx->read_clk = ctx->read_clk > amount ? ctx->read_clk - amount : 0;
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

/* Fields: ORA, DDRA, ORB, DDRB, edge control, flags (bit 0 = output), timer
   value, prescale (word), cycles spent in the current count (word), timer
   interrupt enabled. */
int riotcore_snapshot_write_module(riot_context_t *ctx, struct snapshot_s *s)
{
    cycle_count_t clk = riot_clk(ctx);

    riotcore_update_timer(ctx, clk);

    snapshot_module_t *m = snapshot_module_create(s, ctx->name, RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    if (snapshot_module_write_byte_array(m, ctx->regs, 4) < 0
        || snapshot_module_write_byte(m, ctx->edge_ctrl) < 0
        || snapshot_module_write_byte(m, (BYTE)(ctx->irq_flags | (ctx->irq_line ? 1 : 0))) < 0
        || snapshot_module_write_byte(m, riot_timer_value(ctx, clk)) < 0
        || snapshot_module_write_word(m, (WORD)ctx->prescale) < 0
        || snapshot_module_write_word(m, (WORD)((clk - ctx->start_clk)
                                                % (cycle_count_t)ctx->prescale)) < 0
        || snapshot_module_write_byte(m, ctx->timer_irq_enabled ? 1 : 0) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

static int riot_prescale_valid(int prescale)
{
    for (int p : riot_prescale_table)
        if (p == prescale)
            return 1;
    return 0;
}

int riotcore_snapshot_read_module(riot_context_t *ctx, struct snapshot_s *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, ctx->name, &major, &minor);
    if (m == nullptr) {
        log_message(ctx->log, "Could not find snapshot module %s", ctx->name);
        return -1;
    }
    if (major != RIOT_SNAP_MAJOR) {
        log_error(ctx->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  RIOT_SNAP_MAJOR, RIOT_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    BYTE regs[4], edge, flags, value, enabled;
    WORD prescale, spent;
    if (snapshot_module_read_byte_array(m, regs, 4) < 0
        || snapshot_module_read_byte(m, &edge) < 0 || snapshot_module_read_byte(m, &flags) < 0
        || snapshot_module_read_byte(m, &value) < 0
        || snapshot_module_read_word(m, &prescale) < 0
        || snapshot_module_read_word(m, &spent) < 0
        || snapshot_module_read_byte(m, &enabled) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    /* The prescale divides clock differences: only the chip's four values
       are accepted. */
    if (!riot_prescale_valid(prescale)) {
        log_error(ctx->log, "Snapshot module %s has an invalid timer prescale %u.", ctx->name,
                  (unsigned int)prescale);
        snapshot_module_close(m);
        return -1;
    }

    cycle_count_t clk = riot_clk(ctx);

    alarm_unset(ctx->alarm);

    ctx->regs[0] = regs[0];
    ctx->regs[1] = regs[1];
    ctx->old_pa = (BYTE)(regs[0] | ~regs[1]);
    ctx->undump_pa(ctx, ctx->old_pa);
    ctx->regs[2] = regs[2];
    ctx->regs[3] = regs[3];
    ctx->old_pb = (BYTE)(regs[2] | ~regs[3]);
    ctx->undump_pb(ctx, ctx->old_pb);

    ctx->edge_ctrl = edge;
    /* The output follows the saved bit either way, so neither a pending
       interrupt nor a released line is lost. */
    ctx->irq_line = (flags & 1) ? 1 : 0;
    ctx->restore_irq(ctx, ctx->irq_line);
    ctx->irq_flags = flags & 0xC0;

    ctx->count = value;
    ctx->prescale = prescale;
    ctx->start_clk = clk - spent;
    ctx->timer_irq_enabled = enabled;
    if (ctx->timer_irq_enabled)
        alarm_set(ctx->alarm, riot_expiry_clk(ctx));

    snapshot_module_close(m);
    ctx->read_clk = 0;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset, shutdown */

void riotcore_setup_context(riot_context_t *ctx)
{
    ctx->log = LOG_INVALID;
    ctx->read_clk = 0;
    ctx->read_offset = 0;
    ctx->last_read = 0;
    ctx->edge_ctrl = 0;
    ctx->irq_flags = 0;
    ctx->irq_line = 0;
}

void riotcore_init(riot_context_t *ctx, struct alarm_context_s *alarm_context,
                   struct clkguard_s *clk_guard)
{
    ctx->log = log_open(ctx->name);

    char *name = lib_sprintf_alloc("%sT1", ctx->name);
    ctx->alarm = alarm_new(alarm_context, name, riotcore_timer_alarm, ctx);
    lib_free(name);

    clkguard_add_callback(clk_guard, riotcore_clk_overflow_callback, ctx);
}

/* Ports, direction registers and the timer interrupt enable keep their
   values. */
void riotcore_reset(riot_context_t *ctx)
{
    cycle_count_t clk = riot_clk(ctx);

    ctx->read_clk = 0;
    alarm_unset(ctx->alarm);
    ctx->old_pa = 0xFF;
    ctx->old_pb = 0xFF;
    ctx->edge_ctrl = 0;
    ctx->irq_flags = 0;
    ctx->irq_line = 0;
    ctx->set_irq(ctx, 0, clk);
    ctx->start_clk = clk;
    ctx->count = 255;
    ctx->prescale = 1;
    if (ctx->reset != nullptr)
        ctx->reset(ctx);
}

void riotcore_shutdown(riot_context_t *ctx)
{
    if (ctx == nullptr)
        return;
    lib_free(ctx->priv);
    lib_free(ctx->name);
    lib_free(ctx);
}
