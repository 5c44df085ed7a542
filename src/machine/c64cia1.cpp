/* c64cia1.cpp - what the computer hangs on its first CIA ($DC00-$DCFF):
 * port A drives the keyboard rows and reads joystick 2, port B reads the
 * keyboard columns and joystick 1, PB4 falling triggers the video chip's
 * light pen, and the chip's interrupt output is the CPU's IRQ. The memory
 * map calls the page functions; the machine glue sets the chip up, resets
 * it and snapshots it through the core. */
#include "machine/c64cia1.h"

#include "app/machine.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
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
    cia_context_t *ctx = c64cia_new_context("CIA1", CHIP_LINE_IRQ);

    machine_ctx->cia1 = ctx;
    cia1_context = ctx;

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
}

void cia1_init(cia_context_t *ctx)
{
    c64cia_init(ctx);
}
