/* viacore.cpp - the VIA 6522 core shared by the drives' VIA chips:
 * register file, interrupt flag and enable registers, timers 1 and 2, the
 * PB7 timer output, the CA2/CB2 handshake outputs and the active-edge logic
 * of CA1, CA2, CB1 and CB2, and the chip's snapshot module.
 *
 * Owners (the drive chip glue) reach the chip only through via_context_t and
 * its hooks: ports, the shift register and the interrupt line are theirs.
 *
 * The timers are never stepped. Each is represented by the clock at which it
 * passes zero, and counter values are derived from the CPU clock when read;
 * alarms exist only for the moments an interrupt flag must be set. Timer 2
 * counts clock cycles only (no PB6 pulse counting), and the shift register
 * only stores the byte written. */

#include "machine/viacore.h"

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "machine/chipclock.h"

#define VIA_SNAP_MAJOR 1
#define VIA_SNAP_MINOR 0

/* ACR bits */
#define VIA_ACR_T1_PB7 0x80      /* timer 1 drives PB7 */
#define VIA_ACR_T1_FREE_RUN 0x40 /* timer 1 reloads and keeps interrupting */

/* ------------------------------------------------------------------------ */
/* State helpers */

static inline cycle_count_t via_clk(const via_context_t *ctx)
{
    return *ctx->clk_ptr;
}

/* The single place that works out the interrupt output again. */
static void via_update_int(via_context_t *ctx)
{
    int active = (ctx->ifr & ctx->ier & 0x7F) != 0;
    ctx->set_int(ctx, ctx->int_source, active ? ctx->line_kind : 0);
}

/* Read clock: successive reads while the CPU clock stands still fall on
   successive cycles. */
static cycle_count_t via_read_clock(via_context_t *ctx)
{
    return chip_read_clock(via_clk(ctx), &ctx->read_clk, &ctx->read_offset);
}

/* Timer 1 counter at clock c: latch, latch - 1, ..., 0, 0xFFFF, latch, ...
   with a period of latch + 2 cycles. */
static unsigned int via_t1_counter(const via_context_t *ctx, cycle_count_t c)
{
    if (c <= ctx->t1_zero_clk)
        return (ctx->t1_zero_clk - c - 1) & 0xFFFF;
    cycle_count_t period = (cycle_count_t)ctx->t1_latch + 2;
    return ((cycle_count_t)ctx->t1_latch - ((c - ctx->t1_zero_clk - 1) % period)) & 0xFFFF;
}

/* Timer 2 counts down from its load without reloading. */
static unsigned int via_t2_counter(const via_context_t *ctx, cycle_count_t c)
{
    return (ctx->t2_zero_clk - c - 2) & 0xFFFF;
}

/* Independent-interrupt input modes keep their flag on a port access. */
static inline int via_ca2_independent(const via_context_t *ctx)
{
    return (ctx->regs[VIA_PCR] & 0x0A) == 0x02;
}

static inline int via_cb2_independent(const via_context_t *ctx)
{
    return (ctx->regs[VIA_PCR] & 0xA0) == 0x20;
}

/* CA2 handshake or pulse output: a port A access pulls CA2 low; the pulse
   mode lets it go again at once. */
static void via_ca2_port_access(via_context_t *ctx)
{
    BYTE pcr = ctx->regs[VIA_PCR];
    if ((pcr & 0x0C) == 0x08) {
        ctx->ca2_state = 0;
        ctx->set_ca2(ctx, 0);
        if ((pcr & 0x0E) == 0x0A) {
            ctx->ca2_state = 1;
            ctx->set_ca2(ctx, 1);
        }
    }
}

static void via_cb2_port_access(via_context_t *ctx)
{
    BYTE pcr = ctx->regs[VIA_PCR];
    if ((pcr & 0xC0) == 0x80) {
        ctx->cb2_state = 0;
        ctx->set_cb2(ctx, 0);
        if ((pcr & 0xE0) == 0xA0) {
            ctx->cb2_state = 1;
            ctx->set_cb2(ctx, 1);
        }
    }
}

/* Runs the timer alarms that are due at or before the CPU clock, so that a
   flag due within the current instruction is visible to a register read. */
static void via_run_due_alarms(via_context_t *ctx)
{
    cycle_count_t clk = via_clk(ctx);
    if (ctx->t1_alarm_clk != 0 && ctx->t1_alarm_clk <= clk)
        viacore_t1_alarm(clk - ctx->t1_alarm_clk, ctx);
    if (ctx->t2_alarm_clk != 0 && ctx->t2_alarm_clk <= clk)
        viacore_t2_alarm(clk - ctx->t2_alarm_clk, ctx);
}

/* ------------------------------------------------------------------------ */
/* PB7 */

/* Brings the PB7 toggle state and timer 1's zero clock up to clock c, then
   reloads t1_latch from the latch registers. */
void viacore_update_t1_pb7(via_context_t *ctx, cycle_count_t c)
{
    ctx->pb7_at_zero = 0;
    ctx->pb7_after_zero = 0;

    if (c > ctx->t1_zero_clk) {
        cycle_count_t period = (cycle_count_t)ctx->t1_latch + 2;
        /* zeros passed strictly before c */
        cycle_count_t n = ((cycle_count_t)ctx->t1_latch + 1 + c - ctx->t1_zero_clk) / period;
        if (!(ctx->regs[VIA_ACR] & VIA_ACR_T1_FREE_RUN)
            && (n > 1 + (cycle_count_t)ctx->pb7_saved || ctx->pb7 == 0)) {
            /* a one-shot timer holds PB7 high once it has run out */
            ctx->pb7_forced = 1;
            ctx->pb7_saved = 0;
        }
        ctx->pb7 ^= (int)(n & 1);
        /* the first zero at or after c */
        ctx->t1_zero_clk = (cycle_count_t)ctx->t1_latch + 1 + c
                           - ((c - ctx->t1_zero_clk - 1) % period);
        if (c == ctx->t1_zero_clk - (cycle_count_t)ctx->t1_latch - 1)
            ctx->pb7_after_zero = 1;
    }
    if (ctx->t1_zero_clk == c)
        ctx->pb7_at_zero = 1;

    ctx->t1_latch = ctx->regs[VIA_T1LL] + 256 * ctx->regs[VIA_T1LH];
}

int viacore_pb7_output(const via_context_t *ctx)
{
    return (ctx->pb7 != ctx->pb7_at_zero) || ctx->pb7_forced;
}

/* ------------------------------------------------------------------------ */
/* Register access */

/* ACR store at clock s, with the old ACR still in regs[11]. */
static void via_store_acr(via_context_t *ctx, cycle_count_t s, BYTE byte)
{
    BYTE old = ctx->regs[VIA_ACR];

    viacore_update_t1_pb7(ctx, s);

    if (!(old & VIA_ACR_T1_PB7) && (byte & VIA_ACR_T1_PB7))
        ctx->pb7 = ctx->pb7_at_zero ^ 1;

    if ((old ^ byte) & VIA_ACR_T1_FREE_RUN) {
        ctx->pb7 ^= ctx->pb7_saved;
        if ((byte & VIA_ACR_T1_FREE_RUN) && (ctx->pb7_at_zero || ctx->pb7_after_zero)) {
            if (ctx->t1_latch != 0) {
                ctx->pb7_forced = 1;
            } else {
                ctx->pb7_forced = 0;
                if ((old & VIA_ACR_T1_PB7) && ctx->pb7_at_zero && !ctx->pb7_after_zero)
                    ctx->pb7 ^= 1;
            }
        }
    }

    ctx->pb7_saved = ctx->pb7_at_zero;
    ctx->regs[VIA_ACR] = byte;
    ctx->store_acr(ctx, byte);
}

/* One store, taking effect at the store clock S = CPU clock - 1. */
static void via_store_at(via_context_t *ctx, WORD addr, BYTE byte)
{
    cycle_count_t s = via_clk(ctx) - 1;
    int r = addr & 15;
    BYTE v;

    switch (r) {
    case VIA_PRB: /* ORB: clears CB1 (and CB2) and runs the CB2 handshake */
        ctx->ifr &= ~VIA_IM_CB1;
        if (!via_cb2_independent(ctx))
            ctx->ifr &= ~VIA_IM_CB2;
        via_cb2_port_access(ctx);
        if (ctx->ier & (VIA_IM_CB1 | VIA_IM_CB2))
            via_update_int(ctx);
        [[fallthrough]];
    case VIA_DDRB:
        ctx->regs[r] = byte;
        v = (BYTE)(ctx->regs[VIA_PRB] | ~ctx->regs[VIA_DDRB]);
        ctx->store_prb(ctx, v, ctx->old_pb, (WORD)r);
        ctx->old_pb = v;
        break;

    case VIA_PRA: /* ORA: clears CA1 (and CA2) and runs the CA2 handshake */
        ctx->ifr &= ~VIA_IM_CA1;
        if (!via_ca2_independent(ctx))
            ctx->ifr &= ~VIA_IM_CA2;
        via_ca2_port_access(ctx);
        if (ctx->ier & (VIA_IM_CA1 | VIA_IM_CA2))
            via_update_int(ctx);
        [[fallthrough]];
    case VIA_PRA_NHS: /* both land in entries 1 and 15 */
        ctx->regs[VIA_PRA_NHS] = byte;
        ctx->regs[VIA_PRA] = byte;
        v = (BYTE)(ctx->regs[VIA_PRA] | ~ctx->regs[VIA_DDRA]);
        /* The owner learns which of the two it was: only 1 handshakes. */
        ctx->store_pra(ctx, v, ctx->old_pa, (WORD)r);
        ctx->old_pa = v;
        break;
    case VIA_DDRA:
        ctx->regs[r] = byte;
        v = (BYTE)(ctx->regs[VIA_PRA] | ~ctx->regs[VIA_DDRA]);
        ctx->store_pra(ctx, v, ctx->old_pa, VIA_DDRA);
        ctx->old_pa = v;
        break;

    case VIA_T1CL: /* lands in the latch */
    case VIA_T1LL:
        ctx->regs[VIA_T1LL] = byte;
        viacore_update_t1_pb7(ctx, s);
        break;

    case VIA_T1CH: /* latch high, load the counter, start; PB7 goes low */
        ctx->regs[VIA_T1LH] = byte;
        viacore_update_t1_pb7(ctx, s);
        ctx->t1_zero_clk = s + (cycle_count_t)ctx->t1_latch + 2;
        ctx->t1_alarm_clk = ctx->t1_zero_clk;
        alarm_set(ctx->t1_alarm, ctx->t1_alarm_clk);
        ctx->pb7 = 0;
        ctx->pb7_forced = 0;
        ctx->ifr &= ~VIA_IM_T1;
        via_update_int(ctx);
        break;

    case VIA_T1LH:
        ctx->regs[VIA_T1LH] = byte;
        viacore_update_t1_pb7(ctx, s);
        ctx->ifr &= ~VIA_IM_T1;
        via_update_int(ctx);
        break;

    case VIA_T2CL:
        ctx->regs[VIA_T2CL] = byte;
        ctx->t2_latch = ctx->regs[VIA_T2CL] + 256 * ctx->regs[VIA_T2CH];
        ctx->store_t2l(ctx, byte);
        break;

    case VIA_T2CH: /* load and start timer 2 (one-shot) */
        ctx->regs[VIA_T2CH] = byte;
        ctx->t2_latch = ctx->regs[VIA_T2CL] + 256 * ctx->regs[VIA_T2CH];
        ctx->t2_zero_clk = s + (cycle_count_t)ctx->t2_latch + 3;
        ctx->t2_alarm_clk = s + (cycle_count_t)ctx->t2_latch + 2;
        alarm_set(ctx->t2_alarm, ctx->t2_alarm_clk);
        ctx->ifr &= ~VIA_IM_T2;
        via_update_int(ctx);
        break;

    case VIA_SR: /* stored only: the shift register does not shift */
        ctx->regs[VIA_SR] = byte;
        ctx->store_sr(ctx, byte);
        break;

    case VIA_ACR:
        via_store_acr(ctx, s, byte);
        break;

    case VIA_PCR: /* CA2/CB2 manual outputs follow at once */
        ctx->ca2_state = ((byte & 0x0E) == 0x0C) ? 0 : 1;
        ctx->set_ca2(ctx, ctx->ca2_state);
        ctx->cb2_state = ((byte & 0xE0) == 0xC0) ? 0 : 1;
        ctx->set_cb2(ctx, ctx->cb2_state);
        ctx->store_pcr(ctx, byte, VIA_PCR);
        ctx->regs[VIA_PCR] = byte;
        break;

    case VIA_IFR: /* writing 1s clears flags */
        ctx->ifr &= ~byte;
        via_update_int(ctx);
        break;

    case VIA_IER: /* bit 7 selects set or clear */
        if (byte & 0x80)
            ctx->ier |= byte & 0x7F;
        else
            ctx->ier &= ~byte;
        via_update_int(ctx);
        break;
    }
}

void viacore_store(via_context_t *ctx, WORD addr, BYTE byte)
{
    /* A read-modify-write instruction puts the unchanged value on the bus
       one cycle before the new one. */
    if (ctx->rmw_flag_ptr != nullptr && *ctx->rmw_flag_ptr > 0) {
        *ctx->rmw_flag_ptr = 0;
        (*ctx->clk_ptr)--;
        via_store_at(ctx, addr, ctx->last_read);
        (*ctx->clk_ptr)++;
    }
    via_store_at(ctx, addr, byte);
}

/* Port B as the CPU sees it: inputs where DDRB is 0, ORB elsewhere, PB7
   from timer 1 when ACR bit 7 is set. */
static BYTE via_port_b_value(via_context_t *ctx, BYTE input, cycle_count_t c)
{
    BYTE v = (BYTE)((input & ~ctx->regs[VIA_DDRB]) | (ctx->regs[VIA_PRB] & ctx->regs[VIA_DDRB]));
    if (ctx->regs[VIA_ACR] & VIA_ACR_T1_PB7) {
        viacore_update_t1_pb7(ctx, c);
        v = (BYTE)((v & 0x7F) | (viacore_pb7_output(ctx) ? 0x80 : 0));
    }
    return v;
}

BYTE viacore_read(via_context_t *ctx, WORD addr)
{
    int r = addr & 15;
    cycle_count_t rclk = via_read_clock(ctx);
    cycle_count_t c = via_clk(ctx);
    BYTE v;

    if (r >= VIA_T1CL && r <= VIA_IER)
        via_run_due_alarms(ctx);

    switch (r) {
    case VIA_PRB: /* IRB: clears CB1 (and CB2) */
        ctx->ifr &= ~VIA_IM_CB1;
        if (!via_cb2_independent(ctx))
            ctx->ifr &= ~VIA_IM_CB2;
        if (ctx->ier & (VIA_IM_CB1 | VIA_IM_CB2))
            via_update_int(ctx);
        ctx->input_latch_b = ctx->read_prb(ctx);
        v = via_port_b_value(ctx, ctx->input_latch_b, rclk);
        break;

    case VIA_PRA: /* IRA: clears CA1 (and CA2), CA2 handshake */
        ctx->ifr &= ~VIA_IM_CA1;
        if (!via_ca2_independent(ctx))
            ctx->ifr &= ~VIA_IM_CA2;
        via_ca2_port_access(ctx);
        if (ctx->ier & (VIA_IM_CA1 | VIA_IM_CA2))
            via_update_int(ctx);
        [[fallthrough]];
    case VIA_PRA_NHS:
        ctx->input_latch_a = ctx->read_pra(ctx, (WORD)r);
        v = ctx->input_latch_a;
        break;

    case VIA_T1CL: /* clears the timer 1 flag */
        ctx->ifr &= ~VIA_IM_T1;
        via_update_int(ctx);
        v = (BYTE)(via_t1_counter(ctx, c) & 0xFF);
        break;
    case VIA_T1CH:
        v = (BYTE)(via_t1_counter(ctx, c) >> 8);
        break;

    case VIA_T2CL: /* clears the timer 2 flag */
        ctx->ifr &= ~VIA_IM_T2;
        via_update_int(ctx);
        v = (BYTE)(via_t2_counter(ctx, c) & 0xFF);
        break;
    case VIA_T2CH:
        v = (BYTE)(via_t2_counter(ctx, c) >> 8);
        break;

    case VIA_IFR: /* bit 7: an enabled flag is set */
        v = (BYTE)(ctx->ifr | ((ctx->ifr & ctx->ier) ? 0x80 : 0));
        break;
    case VIA_IER:
        v = (BYTE)(ctx->ier | 0x80);
        break;

    default:
        v = ctx->regs[r];
        break;
    }

    ctx->last_read = v;
    return v;
}

BYTE viacore_peek(via_context_t *ctx, WORD addr)
{
    int r = addr & 15;
    cycle_count_t c = via_clk(ctx);

    switch (r) {
    case VIA_PRB:
        return via_port_b_value(ctx, ctx->read_prb(ctx), c);
    case VIA_PRA:
        return viacore_read(ctx, VIA_PRA_NHS);
    case VIA_T1CL:
        via_run_due_alarms(ctx);
        return (BYTE)(via_t1_counter(ctx, c) & 0xFF);
    case VIA_T2CL:
        via_run_due_alarms(ctx);
        return (BYTE)(via_t2_counter(ctx, c) & 0xFF);
    default:
        return viacore_read(ctx, (WORD)r);
    }
}

/* ------------------------------------------------------------------------ */
/* Input edges */

void viacore_signal(via_context_t *ctx, int line, int edge)
{
    BYTE pcr = ctx->regs[VIA_PCR];
    int rising = edge ? 1 : 0;

    switch (line) {
    case VIA_SIG_CA1: /* PCR bit 0: active edge */
        if (rising != (pcr & 0x01))
            return;
        if ((pcr & 0x0E) == 0x08 && ctx->ca2_state == 0) {
            /* handshake output: data taken, CA2 goes high */
            ctx->ca2_state = 1;
            ctx->set_ca2(ctx, 1);
        }
        ctx->ifr |= VIA_IM_CA1;
        via_update_int(ctx);
        break;

    case VIA_SIG_CA2: /* input only; PCR bit 2: active edge */
        if (pcr & 0x08)
            return;
        if (rising == ((pcr >> 2) & 1))
            ctx->ifr |= VIA_IM_CA2;
        via_update_int(ctx);
        break;

    case VIA_SIG_CB1: /* PCR bit 4: active edge */
        if (rising != ((pcr >> 4) & 1))
            return;
        if ((pcr & 0xE0) == 0x80 && ctx->cb2_state == 0) {
            ctx->cb2_state = 1;
            ctx->set_cb2(ctx, 1);
        }
        ctx->ifr |= VIA_IM_CB1;
        via_update_int(ctx);
        break;

    case VIA_SIG_CB2: /* input only; PCR bit 6: active edge */
        if (pcr & 0x80)
            return;
        if (rising == ((pcr >> 6) & 1))
            ctx->ifr |= VIA_IM_CB2;
        via_update_int(ctx);
        break;

    default:
        break;
    }
}

/* ------------------------------------------------------------------------ */
/* Timing and alarms */

/* Timer 1 reaches 0xFFFF. The re-armed clock follows from t1_alarm_clk, not
   from the CPU clock: in free-run mode the period is latch + 2. */
void viacore_t1_alarm(cycle_count_t offset, void *data)
{
    via_context_t *ctx = static_cast<via_context_t *>(data);

    if (!(ctx->regs[VIA_ACR] & VIA_ACR_T1_FREE_RUN)) {
        alarm_unset(ctx->t1_alarm);
        ctx->t1_alarm_clk = 0;
    } else {
        ctx->t1_alarm_clk += (cycle_count_t)ctx->t1_latch + 2;
        alarm_set(ctx->t1_alarm, ctx->t1_alarm_clk);
    }
    ctx->ifr |= VIA_IM_T1;
    via_update_int(ctx);
}

/* Timer 2 reaches 0xFFFF: one flag per load. */
void viacore_t2_alarm(cycle_count_t offset, void *data)
{
    via_context_t *ctx = static_cast<via_context_t *>(data);

    alarm_unset(ctx->t2_alarm);
    ctx->t2_alarm_clk = 0;
    ctx->ifr |= VIA_IM_T2;
    via_update_int(ctx);
}

/* The CPU clock was moved back by amount. Timer 1's zero clock is first
   brought to the next zero at or after the old clock, so a free-running
   timer keeps its phase; timer 2 keeps its counter value. */
void viacore_clk_overflow_callback(cycle_count_t amount, void *data)
{
    via_context_t *ctx = static_cast<via_context_t *>(data);
    cycle_count_t clk = via_clk(ctx);
    cycle_count_t old = clk + amount;

    viacore_update_t1_pb7(ctx, old);
    ctx->t1_zero_clk -= amount;
    ctx->t2_zero_clk = clk + ((ctx->t2_zero_clk - old) & 0xFFFF);

    if (ctx->t1_alarm_clk != 0)
        ctx->t1_alarm_clk -= amount;
    if (ctx->t2_alarm_clk != 0)
        ctx->t2_alarm_clk -= amount;

    ctx->read_clk = ctx->read_clk > amount ? ctx->read_clk - amount : 0;
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

/* Fields: ORA, DDRA, ORB, DDRB, T1 latch (word), T1 counter (word), T2
   latch low, T2 counter (word), alarm-pending bits, SR, ACR, PCR, IFR, IER,
   PB7, 0, CA2/CB2 levels, input latches A and B. */
int viacore_snapshot_write_module(via_context_t *ctx, struct snapshot_s *s)
{
    cycle_count_t clk = via_clk(ctx);

    /* A flag due in this very cycle belongs to the saved state. */
    if (ctx->t1_alarm_clk != 0 && ctx->t1_alarm_clk <= clk)
        viacore_t1_alarm(clk - ctx->t1_alarm_clk, ctx);
    if (ctx->t2_alarm_clk != 0 && ctx->t2_alarm_clk <= clk) {
        alarm_unset(ctx->t2_alarm);
        ctx->t2_alarm_clk = 0;
        ctx->ifr |= VIA_IM_T2;
        via_update_int(ctx);
    }

    snapshot_module_t *m = snapshot_module_create(s, ctx->module_name, VIA_SNAP_MAJOR,
                                                  VIA_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    viacore_update_t1_pb7(ctx, clk);

    BYTE pending = (BYTE)((ctx->t1_alarm_clk != 0 ? 0x80 : 0) | (ctx->t2_alarm_clk != 0 ? 0x40 : 0));
    BYTE lines = (BYTE)((ctx->ca2_state ? 0x80 : 0) | (ctx->cb2_state ? 0x40 : 0));

    if (snapshot_module_write_byte(m, ctx->regs[VIA_PRA]) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_DDRA]) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_PRB]) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_DDRB]) < 0
        || snapshot_module_write_word(m, (WORD)ctx->t1_latch) < 0
        || snapshot_module_write_word(m, (WORD)via_t1_counter(ctx, clk)) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_T2CL]) < 0
        || snapshot_module_write_word(m, (WORD)via_t2_counter(ctx, clk)) < 0
        || snapshot_module_write_byte(m, pending) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_SR]) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_ACR]) < 0
        || snapshot_module_write_byte(m, ctx->regs[VIA_PCR]) < 0
        || snapshot_module_write_byte(m, (BYTE)ctx->ifr) < 0
        || snapshot_module_write_byte(m, (BYTE)ctx->ier) < 0
        || snapshot_module_write_byte(m, viacore_pb7_output(ctx) ? 0x80 : 0) < 0
        || snapshot_module_write_byte(m, 0) < 0
        || snapshot_module_write_byte(m, lines) < 0
        || snapshot_module_write_byte(m, ctx->input_latch_a) < 0
        || snapshot_module_write_byte(m, ctx->input_latch_b) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int viacore_snapshot_read_module(via_context_t *ctx, struct snapshot_s *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, ctx->module_name, &major, &minor);
    if (m == nullptr && ctx->module_name_alt1 != nullptr)
        m = snapshot_module_open(s, ctx->module_name_alt1, &major, &minor);
    if (m == nullptr && ctx->module_name_alt2 != nullptr)
        m = snapshot_module_open(s, ctx->module_name_alt2, &major, &minor);
    if (m == nullptr)
        return -1;

    if (major != VIA_SNAP_MAJOR) {
        log_error(ctx->log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  VIA_SNAP_MAJOR, VIA_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    BYTE ora, ddra, orb, ddrb, t2l, pending, sr, acr, pcr, ifr, ier, pb7, skip, lines, ila, ilb;
    WORD t1l, t1c, t2c;
    if (snapshot_module_read_byte(m, &ora) < 0 || snapshot_module_read_byte(m, &ddra) < 0
        || snapshot_module_read_byte(m, &orb) < 0 || snapshot_module_read_byte(m, &ddrb) < 0
        || snapshot_module_read_word(m, &t1l) < 0 || snapshot_module_read_word(m, &t1c) < 0
        || snapshot_module_read_byte(m, &t2l) < 0 || snapshot_module_read_word(m, &t2c) < 0
        || snapshot_module_read_byte(m, &pending) < 0 || snapshot_module_read_byte(m, &sr) < 0
        || snapshot_module_read_byte(m, &acr) < 0 || snapshot_module_read_byte(m, &pcr) < 0
        || snapshot_module_read_byte(m, &ifr) < 0 || snapshot_module_read_byte(m, &ier) < 0
        || snapshot_module_read_byte(m, &pb7) < 0 || snapshot_module_read_byte(m, &skip) < 0
        || snapshot_module_read_byte(m, &lines) < 0 || snapshot_module_read_byte(m, &ila) < 0
        || snapshot_module_read_byte(m, &ilb) < 0) {
        snapshot_module_close(m);
        return -1;
    }

    cycle_count_t clk = via_clk(ctx);

    alarm_unset(ctx->t1_alarm);
    alarm_unset(ctx->t2_alarm);
    ctx->t1_alarm_clk = 0;
    ctx->t2_alarm_clk = 0;

    ctx->regs[VIA_PRA] = ora;
    ctx->regs[VIA_PRA_NHS] = ora;
    ctx->regs[VIA_DDRA] = ddra;
    ctx->regs[VIA_PRB] = orb;
    ctx->regs[VIA_DDRB] = ddrb;
    ctx->old_pa = (BYTE)(ora | ~ddra);
    ctx->undump_pra(ctx, ctx->old_pa);
    ctx->old_pb = (BYTE)(orb | ~ddrb);
    ctx->undump_prb(ctx, ctx->old_pb);

    ctx->t1_latch = t1l;
    ctx->regs[VIA_T1LL] = (BYTE)(t1l & 0xFF);
    ctx->regs[VIA_T1LH] = (BYTE)(t1l >> 8);
    if (t1c == 0xFFFF && t1l != 0xFFFF) {
        /* Saved in timer 1's zero cycle: the zero is now, and the alarm the
           writer already ran was re-armed one period on. */
        ctx->t1_zero_clk = clk;
        ctx->t1_alarm_clk = clk + (cycle_count_t)t1l + 2;
    } else {
        ctx->t1_zero_clk = (cycle_count_t)t1c + 1 + clk;
        ctx->t1_alarm_clk = ctx->t1_zero_clk;
    }
    ctx->regs[VIA_T2CL] = t2l;
    ctx->t2_latch = ctx->regs[VIA_T2CL] + 256 * ctx->regs[VIA_T2CH];
    ctx->t2_zero_clk = (cycle_count_t)t2c + 2 + clk;
    ctx->t2_alarm_clk = (cycle_count_t)t2c + 1 + clk;

    if (pending & 0x80)
        alarm_set(ctx->t1_alarm, ctx->t1_alarm_clk);
    else
        ctx->t1_alarm_clk = 0;
    if (pending & 0x40)
        alarm_set(ctx->t2_alarm, ctx->t2_alarm_clk);
    else
        ctx->t2_alarm_clk = 0;

    ctx->regs[VIA_SR] = sr;
    ctx->regs[VIA_ACR] = acr;
    ctx->regs[VIA_PCR] = pcr;
    ctx->ifr = ifr & 0x7F;
    ctx->ier = ier & 0x7F;
    ctx->restore_int(ctx, ctx->int_source, ctx->ifr & ctx->ier & 0x7F);

    ctx->pb7 = pb7 != 0;
    ctx->pb7_at_zero = 0;
    ctx->pb7_forced = 0;

    ctx->ca2_state = (lines & 0x80) ? 1 : 0;
    ctx->cb2_state = (lines & 0x40) ? 1 : 0;

    ctx->undump_pcr(ctx, pcr);
    ctx->store_sr(ctx, sr);
    ctx->undump_acr(ctx, acr);

    ctx->input_latch_a = ila;
    ctx->input_latch_b = ilb;

    return snapshot_module_close(m);
}

/* ------------------------------------------------------------------------ */
/* Init, reset, shutdown */

void viacore_setup_context(via_context_t *ctx)
{
    ctx->read_clk = 0;
    ctx->read_offset = 0;
    ctx->last_read = 0;
    ctx->log = LOG_INVALID;
    ctx->module_name_alt1 = nullptr;
    ctx->module_name_alt2 = nullptr;
}

void viacore_init(via_context_t *ctx, struct alarm_context_s *alarm_context,
                  struct interrupt_status_s *int_status, struct clkguard_s *clk_guard)
{
    if (ctx->log == LOG_INVALID)
        ctx->log = log_open(ctx->module_name);

    char *name = lib_sprintf_alloc("%sT1", ctx->name);
    ctx->t1_alarm = alarm_new(alarm_context, name, viacore_t1_alarm, ctx);
    lib_free(name);
    name = lib_sprintf_alloc("%sT2", ctx->name);
    ctx->t2_alarm = alarm_new(alarm_context, name, viacore_t2_alarm, ctx);
    lib_free(name);

    ctx->int_source = (int)interrupt_add_source(int_status, ctx->name);

    clkguard_add_callback(clk_guard, viacore_clk_overflow_callback, ctx);
}

void viacore_reset(via_context_t *ctx)
{
    cycle_count_t clk = via_clk(ctx);
    int i;

    for (i = 0; i < 4; i++)
        ctx->regs[i] = 0;
    for (i = 4; i < 10; i++)
        ctx->regs[i] = 0xFF;
    for (i = 11; i < 16; i++) /* the SR keeps its value */
        ctx->regs[i] = 0;

    /* The latches as their registers read: timer 1 counts down from $FFFF. */
    ctx->t1_latch = 0xFFFF;
    ctx->t2_latch = 0xFFFF;
    ctx->t1_zero_clk = clk;
    ctx->t2_zero_clk = clk;
    ctx->read_clk = 0;
    ctx->ier = 0;
    ctx->ifr = 0;
    ctx->pb7 = 0;
    ctx->pb7_at_zero = 0;
    ctx->pb7_forced = 0;
    ctx->pb7_after_zero = 0;
    ctx->pb7_saved = 0;
    ctx->t1_alarm_clk = 0;
    ctx->t2_alarm_clk = 0;
    alarm_unset(ctx->t1_alarm);
    alarm_unset(ctx->t2_alarm);
    via_update_int(ctx);

    ctx->old_pa = 0xFF;
    ctx->old_pb = 0xFF;

    ctx->ca2_state = 1;
    ctx->cb2_state = 1;
    ctx->set_ca2(ctx, 1);
    ctx->set_cb2(ctx, 1);

    if (ctx->reset != nullptr)
        ctx->reset(ctx);
}

void viacore_shutdown(via_context_t *ctx)
{
    if (ctx == nullptr)
        return;
    lib_free(ctx->priv);
    lib_free(ctx->name);
    lib_free(ctx->module_name);
    lib_free(ctx->module_name_alt1);
    lib_free(ctx->module_name_alt2);
    lib_free(ctx);
}
