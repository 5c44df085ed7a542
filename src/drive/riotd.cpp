/* riotd.cpp - the two RIOT 6532s through which the DOS processor of a
 * 2040, 3040, 4040, 1001, 8050 or 8250 speaks on the IEEE-488 bus. The
 * chips are the machine's RIOT core; this module creates every drive's
 * two contexts (only the controller-based models map them) and hangs the
 * bus wiring on their hooks:
 *
 *   RIOT1 port A  the data lines as read;
 *   RIOT1 port B  the data byte driven, cut off while ATN is pulled;
 *   RIOT2 port A  0 ATN acknowledge, 1 NDAC out (1 pulls), 2 NRFD out,
 *                 3 EOI out, 4 DAV out (0 pulls); in 5 EOI, 6 DAV
 *                 (0 pulled), 7 ATN (1 pulled), which is also PA7's edge
 *                 input;
 *   RIOT2 port B  3-5 the activity LEDs; in 0-2 the device number,
 *                 6 NDAC, 7 NRFD (0 pulled).
 *
 * As on the 2031, an ATN acknowledge gate holds NRFD and NDAC from the
 * moment ATN changes until PA0 follows it. RIOT2's interrupt output is an
 * IRQ source of the drive CPU; RIOT1's is not wired. */
#include "drive/riotd.h"

#include "drive/drivecpu.h"
#include "drive/ieee488.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/riotcore.h"

/* ------------------------------------------------------------------------ */
/* State */

/* RIOT2's private record. */
typedef struct riot2d_s {
    unsigned int number;     /* drive 0-3 */
    drive_t *drive;
    int atn;                 /* the ATN state last seen, 1 pulled */
    unsigned int int_source; /* the chip's IRQ source in the drive CPU */
} riot2d_t;

static inline drive_context_t *riotd_drive_context(riot_context_t *ctx)
{
    return (drive_context_t *)ctx->owner;
}

static inline riot2d_t *riot2d_priv(riot_context_t *ctx)
{
    return (riot2d_t *)ctx->priv;
}

static inline BYTE riotd_merge(BYTE input, BYTE out, BYTE ddr)
{
    return (BYTE)((input & ~ddr) | (out & ddr));
}

static inline int riotd_controller_type(int type)
{
    return drive_check_ieee(type) && type != DRIVE_TYPE_2031;
}

/* ------------------------------------------------------------------------ */
/* RIOT1: the data byte */

static void riot1d_set_bus(riot_context_t *ctx, BYTE byte)
{
    riotd_drive_context(ctx)->func->ieee_set_bus(ieee488_bus.atn ? 0xFF : byte);
}

void riot1d_update_bus(riot_context_t *ctx)
{
    riot1d_set_bus(ctx, (BYTE)(ctx->regs[2] | ~ctx->regs[3]));
}

static void riot1d_store_prb(riot_context_t *ctx, BYTE byte)
{
    riot1d_set_bus(ctx, byte);
}

static void riot1d_undump_prb(riot_context_t *ctx, BYTE byte)
{
    riotd_drive_context(ctx)->func->ieee_set_bus(byte);
}

static BYTE riot1d_read_pra(riot_context_t *ctx)
{
    return riotd_merge(ieee488_bus.bus, ctx->regs[0], ctx->regs[1]);
}

static BYTE riot1d_read_prb(riot_context_t *ctx)
{
    return (BYTE)(ctx->regs[2] | ~ctx->regs[3]);
}

static void riot1d_reset_hook(riot_context_t *ctx)
{
    riotd_drive_context(ctx)->func->ieee_set_bus(0xFF);
}

/* ------------------------------------------------------------------------ */
/* RIOT2: handshake lines, LEDs, device number */

/* NRFD and NDAC of a port A output p: the listener's own lines, or the
   ATN acknowledge gate (PA0 not yet equal to ATN). */
static void riot2d_handshake(riot_context_t *ctx, BYTE p)
{
    int atn = riot2d_priv(ctx)->atn;
    drive_func_t *func = riotd_drive_context(ctx)->func;
    func->ieee_set_nrfd((BYTE)((p & 0x01) != atn || !(p & 0x04)));
    func->ieee_set_ndac((BYTE)((p & 0x02) || (!(p & 0x01) && atn)));
}

static void riot2d_store_pra(riot_context_t *ctx, BYTE byte)
{
    drive_func_t *func = riotd_drive_context(ctx)->func;
    riot2d_handshake(ctx, byte);
    func->ieee_set_eoi((BYTE)!(byte & 0x08));
    func->ieee_set_dav((BYTE)!(byte & 0x10));
}

/* A restore: the module holds no ATN state, so it is the bus's line as
   it stands (the computer's side keeps its own). PA7 reads that line; its
   edge flag comes back with the module, so no edge is signalled. */
static void riot2d_undump_pra(riot_context_t *ctx, BYTE byte)
{
    riot2d_priv(ctx)->atn = ieee488_bus.atn ? 1 : 0;
    riot2d_store_pra(ctx, byte);
}

static BYTE riot2d_read_pra(riot_context_t *ctx)
{
    BYTE input = 0xFF;
    if (!ieee488_bus.atn)
        input &= 0x7F;
    if (ieee488_bus.dav)
        input &= (BYTE)~0x40;
    if (ieee488_bus.eoi)
        input &= (BYTE)~0x20;
    return riotd_merge(input, ctx->regs[0], ctx->regs[1]);
}

/* PB4-5 the unit's LED; on a dual drive PB3 and PB5 light the second
   mechanism's, shown as drive 1. */
static void riot2d_store_prb(riot_context_t *ctx, BYTE byte)
{
    riot2d_t *p = riot2d_priv(ctx);
    p->drive->led = (byte >> 4) & 3;
    if (p->number == 0 && drive_check_dual(p->drive->type) && drive_contexts[1] != nullptr)
        drive_contexts[1]->drive->led = ((byte >> 3) & 1) + ((byte & 0x20) ? 2 : 0);
}

static void riot2d_undump_prb(riot_context_t *ctx, BYTE byte)
{
    riot2d_store_prb(ctx, byte);
}

/* The device-number switches: the drive number. */
static BYTE riot2d_read_prb(riot_context_t *ctx)
{
    BYTE input = (BYTE)(0xF8 | (riot2d_priv(ctx)->number & 0x07));
    if (ieee488_bus.nrfd)
        input &= 0x7F;
    if (ieee488_bus.ndac)
        input &= (BYTE)~0x40;
    return riotd_merge(input, ctx->regs[2], ctx->regs[3]);
}

/* Only a model that maps the chip lets it touch the bus and the LED: the
   unmapped RIOT2 of a 1541 or 2031 on the unit would otherwise hold NRFD
   and NDAC and light the LED at every reset. */
static void riot2d_reset_hook(riot_context_t *ctx)
{
    riot2d_t *p = riot2d_priv(ctx);
    drive_func_t *func = riotd_drive_context(ctx)->func;
    p->atn = 0;
    if (!riotd_controller_type(p->drive->type))
        return;
    func->ieee_set_dav(0);
    func->ieee_set_eoi(0);
    riot2d_handshake(ctx, (BYTE)(ctx->regs[0] | ~ctx->regs[1]));
    p->drive->led = 3;
}

static void riot2d_set_irq(riot_context_t *ctx, int value, cycle_count_t clk)
{
    interrupt_set_irq(riotd_drive_context(ctx)->cpu->interrupt_status,
                      riot2d_priv(ctx)->int_source, value, clk);
}

static void riot2d_restore_irq(riot_context_t *ctx, int value)
{
    interrupt_restore_irq(riotd_drive_context(ctx)->cpu->interrupt_status,
                          riot2d_priv(ctx)->int_source, value);
}

void riot2d_set_atn(riot_context_t *ctx, int state)
{
    riot2d_t *p = riot2d_priv(ctx);
    if (!riotd_controller_type(p->drive->type))
        return;
    int atn = state ? 1 : 0;
    if (atn != p->atn)
        riotcore_signal(ctx, 7, atn);
    p->atn = atn;
    riot1d_update_bus(riotd_drive_context(ctx)->riot1);
    riot2d_handshake(ctx, (BYTE)(ctx->regs[0] | ~ctx->regs[1]));
}

/* ------------------------------------------------------------------------ */
/* Register access */

void riot1d_store(drive_context_t *drv, WORD addr, BYTE value)
{
    riotcore_store(drv->riot1, addr, value);
}

BYTE riot1d_read(drive_context_t *drv, WORD addr)
{
    return riotcore_read(drv->riot1, addr);
}

void riot2d_store(drive_context_t *drv, WORD addr, BYTE value)
{
    riotcore_store(drv->riot2, addr, value);
}

BYTE riot2d_read(drive_context_t *drv, WORD addr)
{
    return riotcore_read(drv->riot2, addr);
}

/* ------------------------------------------------------------------------ */
/* Init */

static void riotd_undump_nothing(riot_context_t *ctx, BYTE byte) {}
static void riotd_store_nothing(riot_context_t *ctx, BYTE byte) {}
static void riotd_set_irq_nothing(riot_context_t *ctx, int value, cycle_count_t clk) {}
static void riotd_restore_irq_nothing(riot_context_t *ctx, int value) {}

static riot_context_t *riotd_new(drive_context_t *drv, const char *format, void *priv)
{
    riot_context_t *ctx = (riot_context_t *)lib_calloc(1, sizeof(riot_context_t));
    riotcore_setup_context(ctx);
    /* The timer as a reset leaves it: the clock guard may move it before
       the drive's first reset. */
    ctx->count = 255;
    ctx->prescale = 1;
    ctx->name = lib_sprintf_alloc(format, drv->number);
    ctx->clk_ptr = drv->clock;
    ctx->rmw_flag_ptr = &drv->cpu->in_rmw_write;
    ctx->priv = priv;
    ctx->owner = drv;
    return ctx;
}

void riot1d_setup_context(drive_context_t *drv)
{
    riot_context_t *ctx = riotd_new(drv, "RIOT1D%u", nullptr);
    drv->riot1 = ctx;
    ctx->undump_pa = riotd_undump_nothing;
    ctx->undump_pb = riot1d_undump_prb;
    ctx->store_pa = riotd_store_nothing;
    ctx->store_pb = riot1d_store_prb;
    ctx->read_pa = riot1d_read_pra;
    ctx->read_pb = riot1d_read_prb;
    ctx->reset = riot1d_reset_hook;
    ctx->set_irq = riotd_set_irq_nothing;
    ctx->restore_irq = riotd_restore_irq_nothing;
}

void riot2d_setup_context(drive_context_t *drv)
{
    riot2d_t *p = (riot2d_t *)lib_calloc(1, sizeof(riot2d_t));
    p->number = drv->number;
    p->drive = drv->drive;
    riot_context_t *ctx = riotd_new(drv, "RIOT2D%u", p);
    drv->riot2 = ctx;
    ctx->undump_pa = riot2d_undump_pra;
    ctx->undump_pb = riot2d_undump_prb;
    ctx->store_pa = riot2d_store_pra;
    ctx->store_pb = riot2d_store_prb;
    ctx->read_pa = riot2d_read_pra;
    ctx->read_pb = riot2d_read_prb;
    ctx->reset = riot2d_reset_hook;
    ctx->set_irq = riot2d_set_irq;
    ctx->restore_irq = riot2d_restore_irq;
}

void riot1d_init(drive_context_t *drv)
{
    riotcore_init(drv->riot1, drv->cpu->alarms, drv->cpu->guard);
}

void riot2d_init(drive_context_t *drv)
{
    riotcore_init(drv->riot2, drv->cpu->alarms, drv->cpu->guard);
    riot2d_priv(drv->riot2)->int_source =
        interrupt_add_source(drv->cpu->interrupt_status, drv->riot2->name);
}
