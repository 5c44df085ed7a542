/* c64cia1.cpp - what the computer hangs on its first CIA ($DC00-$DCFF):
 * port A drives the keyboard rows and reads joystick 2, port B reads the
 * keyboard columns and joystick 1, PB4 falling triggers the video chip's
 * light pen, and the chip's interrupt output is the CPU's IRQ. The memory
 * map calls the page functions; the machine glue sets the chip up, resets
 * it and snapshots it through the core. */
#include "machine/c64cia1.h"

#include "framework/lib.h"
#include "framework/machine.h"
#include "machine/c64.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

cia_context_t *cia1_context = nullptr;

/* ------------------------------------------------------------------------ */
/* Register access */

void cia1_store(WORD addr, BYTE byte)
{
    ciacore_store(cia1_context, addr, byte);
}

BYTE cia1_read(WORD addr)
{
    return ciacore_read(cia1_context, addr);
}

BYTE cia1_peek(WORD addr)
{
    return ciacore_peek(cia1_context, addr);
}

void cia1_extra_lines_store(BYTE byte) {}

/* ------------------------------------------------------------------------ */
/* Hooks */

/* The video chip catches up to the cycle of the coming write, so that a
   store lands on the exact cycle it has reached. */
static void cia1_pre_store(void)
{
    vicii_handle_pending_alarms(maincpu_opcode_write_cycles[maincpu_last_opcode_info & 0xFF]);
}

static void cia1_pre_read(void)
{
    vicii_handle_pending_alarms(0);
}

static void cia1_set_int(cia_context_t *ctx, int value, cycle_count_t clock)
{
    interrupt_set_irq(maincpu_int_status, (unsigned int)ctx->int_source, value, clock);
}

static void cia1_restore_int(cia_context_t *ctx, int value)
{
    interrupt_restore_irq(maincpu_int_status, (unsigned int)ctx->int_source, value);
}

static void cia1_undump_pa(cia_context_t *ctx, cycle_count_t clock, BYTE byte) {}
static void cia1_undump_pb(cia_context_t *ctx, cycle_count_t clock, BYTE byte) {}
/* The keyboard is scanned when a port is read, not when it is written. */
static void cia1_store_pa(cia_context_t *ctx, cycle_count_t clock, BYTE byte) {}
static void cia1_store_sdr(cia_context_t *ctx, BYTE byte) {}
static void cia1_read_icr(cia_context_t *ctx) {}
static void cia1_read_sdr(cia_context_t *ctx) {}
static void cia1_reset_hook(cia_context_t *ctx) {}
static void cia1_pulse_pc(cia_context_t *ctx, cycle_count_t clock) {}

/* PB4 is also the light pen input: a falling edge latches the beam. */
static void cia1_store_pb(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    if ((ctx->old_pb & 0x10) && !(byte & 0x10))
        vicii_trigger_light_pen(clock);
}

/* Port A: a column driven low by port B (or pulled by joystick 1, which
   shares those lines) pulls every row with a key down in that column;
   joystick 2 pulls port A's own lines. */
static BYTE cia1_read_pa(cia_context_t *ctx)
{
    BYTE joy1 = joystick_latched_value(1);
    BYTE joy2 = joystick_latched_value(2);
    BYTE v = 0xFF;
    BYTE drive = (BYTE)(ctx->old_pb & ~joy1);

    for (int c = 0; c < 8; c++)
        if (!(drive & (1 << c)))
            v &= (BYTE)~kbd_latched.columns[c];
    return (BYTE)(v & (ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]) & ~joy2);
}

/* Port B, the mirror image: rows driven low by port A (or joystick 2). */
static BYTE cia1_read_pb(cia_context_t *ctx)
{
    BYTE joy1 = joystick_latched_value(1);
    BYTE joy2 = joystick_latched_value(2);
    BYTE v = 0xFF;
    BYTE drive = (BYTE)(ctx->old_pa & ~joy2);

    for (int r = 0; r < 8; r++)
        if (!(drive & (1 << r)))
            v &= (BYTE)~kbd_latched.rows[r];
    return (BYTE)(v & (ctx->regs[CIA_PRB] | ~ctx->regs[CIA_DDRB]) & ~joy1);
}

/* ------------------------------------------------------------------------ */
/* Init */

void cia1_setup_context(c64_context_t *machine_ctx)
{
    cia_context_t *ctx = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));

    machine_ctx->cia1 = ctx;
    cia1_context = ctx;

    ctx->name = lib_strdup("CIA1");
    ctx->line_kind = CHIP_LINE_IRQ;
    ctx->tod_period = 100000;
    ctx->clk_ptr = &maincpu_clk;
    ctx->rmw_flag_ptr = &maincpu_rmw_flag;
    ctx->priv = nullptr;
    ctx->owner = nullptr;

    ciacore_setup_context(ctx);

    ctx->undump_pa = cia1_undump_pa;
    ctx->undump_pb = cia1_undump_pb;
    ctx->store_pa = cia1_store_pa;
    ctx->store_pb = cia1_store_pb;
    ctx->store_sdr = cia1_store_sdr;
    ctx->read_pa = cia1_read_pa;
    ctx->read_pb = cia1_read_pb;
    ctx->read_icr = cia1_read_icr;
    ctx->read_sdr = cia1_read_sdr;
    ctx->set_int = cia1_set_int;
    ctx->restore_int = cia1_restore_int;
    ctx->reset = cia1_reset_hook;
    ctx->pulse_pc = cia1_pulse_pc;
    ctx->pre_store = cia1_pre_store;
    ctx->pre_read = cia1_pre_read;
    ctx->pre_peek = cia1_pre_read;
}

void cia1_init(cia_context_t *ctx)
{
    ciacore_init(ctx, maincpu_alarm_context, maincpu_int_status, maincpu_clk_guard);
}
