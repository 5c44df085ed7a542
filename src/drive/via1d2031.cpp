/* via1d2031.cpp - the first VIA of the 2031 ($1800-$1BFF), its IEEE-488
 * port. The chip is the machine's VIA core; this module creates the
 * drive's context and hangs the bus wiring on its hooks:
 *
 *   port A  the data byte, driven onto the bus only while the drive talks
 *           (the bus transceivers point inwards while it listens);
 *   port B  0 ATN acknowledge, 1 NRFD, 2 NDAC (outputs while listening,
 *           inputs while talking), 3 EOI, 6 DAV (outputs while talking,
 *           inputs while listening), 4 talk enable, 7 ATN in; while CA2 is
 *           low, bits 0 and 1 read the device-number switches;
 *   CA1     ATN, an edge on every change of the line.
 *
 * The ATN acknowledge gate: while ATN is pulled and PB0 is still 0, and
 * while PB0 is still 1 after ATN went away, the drive holds NRFD and NDAC
 * itself, so a computer never sends a byte under ATN that the DOS has not
 * seen coming. The drive's lines reach the bus through its drive_func_t
 * slots; the bus lines are read straight from the bus record. */
#include "drive/via1d2031.h"

#include "drive/drivecpu.h"
#include "drive/drivevia.h"
#include "drive/ieee488.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/chipline.h"
#include "machine/viacore.h"

/* ------------------------------------------------------------------------ */
/* State */

/* The chip's private record. */
typedef struct via1d2031_s {
    unsigned int number; /* drive 0-3 */
    drive_t *drive;
    int talk;            /* PB4 of the last output: 1 talks, 0 listens */
} via1d2031_t;

static inline drive_context_t *via1d2031_drive_context(via_context_t *ctx)
{
    return (drive_context_t *)ctx->owner;
}

static inline via1d2031_t *via1d2031_priv(via_context_t *ctx)
{
    return (via1d2031_t *)ctx->priv;
}

static inline BYTE via1d2031_port_a_output(const via_context_t *ctx)
{
    return (BYTE)(ctx->regs[VIA_PRA] | ~ctx->regs[VIA_DDRA]);
}

static inline BYTE via1d2031_port_b_output(const via_context_t *ctx)
{
    return (BYTE)(ctx->regs[VIA_PRB] | ~ctx->regs[VIA_DDRB]);
}

/* ------------------------------------------------------------------------ */
/* The bus lines */

/* A listener's ready line (PB1 for NRFD, PB2 for NDAC), or the ATN
   acknowledge gate: PB0 differs from ATN. */
static inline int via1d2031_holds(const via1d2031_t *p, BYTE b, BYTE bit)
{
    int atn = ieee488_bus.atn != 0;
    return (!p->talk && !(b & bit)) || (atn && !(b & 0x01)) || (!atn && (b & 0x01));
}

static void via1d2031_set_nrfd(via_context_t *ctx, BYTE b)
{
    via1d2031_drive_context(ctx)->func->ieee_set_nrfd(
        (BYTE)via1d2031_holds(via1d2031_priv(ctx), b, 0x02));
}

static void via1d2031_set_ndac(via_context_t *ctx, BYTE b)
{
    via1d2031_drive_context(ctx)->func->ieee_set_ndac(
        (BYTE)via1d2031_holds(via1d2031_priv(ctx), b, 0x04));
}

/* Talk enable, the data byte and the talker's lines EOI and DAV. */
static void via1d2031_talker_lines(via_context_t *ctx, BYTE b)
{
    via1d2031_t *p = via1d2031_priv(ctx);
    drive_func_t *func = via1d2031_drive_context(ctx)->func;
    p->talk = (b & 0x10) != 0;
    func->ieee_set_bus(p->talk ? via1d2031_port_a_output(ctx) : 0xFF);
    func->ieee_set_eoi((BYTE)(p->talk && !(b & 0x08)));
    func->ieee_set_dav((BYTE)(p->talk && !(b & 0x40)));
}

/* ------------------------------------------------------------------------ */
/* Port hooks */

static void via1d2031_store_pra(via_context_t *ctx, BYTE byte, BYTE old, WORD addr)
{
    via1d2031_drive_context(ctx)->func->ieee_set_bus(via1d2031_priv(ctx)->talk ? byte : 0xFF);
}

static void via1d2031_undump_pra(via_context_t *ctx, BYTE byte)
{
    via1d2031_store_pra(ctx, byte, byte, VIA_PRA);
}

static void via1d2031_store_prb(via_context_t *ctx, BYTE byte, BYTE old, WORD addr)
{
    if (byte == old)
        return;
    via1d2031_talker_lines(ctx, byte);
    via1d2031_set_nrfd(ctx, byte);
    via1d2031_set_ndac(ctx, byte);
}

static void via1d2031_undump_prb(via_context_t *ctx, BYTE byte)
{
    via1d2031_talker_lines(ctx, byte);
    via1d2031_set_ndac(ctx, byte);
    via1d2031_set_nrfd(ctx, byte);
}

static BYTE via1d2031_read_pra(via_context_t *ctx, WORD addr)
{
    BYTE input = via1d2031_priv(ctx)->talk ? 0xFF : ieee488_bus.bus;
    BYTE ddra = ctx->regs[VIA_DDRA];
    return (BYTE)((input & ~ddra) | (ctx->regs[VIA_PRA] & ddra));
}

/* The input lines; the core merges the outputs by DDRB. */
static BYTE via1d2031_read_prb(via_context_t *ctx)
{
    BYTE input = 0xFF;
    if (via1d2031_priv(ctx)->talk) {
        if (ieee488_bus.nrfd)
            input &= (BYTE)~0x02;
        if (ieee488_bus.ndac)
            input &= (BYTE)~0x04;
    } else {
        if (ieee488_bus.eoi)
            input &= (BYTE)~0x08;
        if (ieee488_bus.dav)
            input &= (BYTE)~0x40;
    }
    if (!ieee488_bus.atn)
        input &= 0x7F;
    return input;
}

void via1d2031_signal_atn(via_context_t *ctx, int state)
{
    if (via1d2031_priv(ctx)->drive->type != DRIVE_TYPE_2031)
        return;
    viacore_signal(ctx, VIA_SIG_CA1, state ? VIA_SIG_RISE : VIA_SIG_FALL);
    BYTE b = via1d2031_port_b_output(ctx);
    via1d2031_set_nrfd(ctx, b);
    via1d2031_set_ndac(ctx, b);
}

/* ------------------------------------------------------------------------ */
/* Reset */

/* Every line released, the data lines idle; the drive talks until the DOS
   says otherwise. */
static void via1d2031_reset_hook(via_context_t *ctx)
{
    drive_func_t *func = via1d2031_drive_context(ctx)->func;
    func->ieee_set_ndac(0);
    func->ieee_set_nrfd(0);
    func->ieee_set_dav(0);
    func->ieee_set_eoi(0);
    func->ieee_set_bus(0xFF);
    via1d2031_priv(ctx)->talk = 1;
}

/* ------------------------------------------------------------------------ */
/* Register access */

void via1d2031_store(drive_context_t *drv, WORD addr, BYTE value)
{
    viacore_store(drv->via1_2031, addr, value);
}

/* While CA2 is low the device-number switches answer on PB0 and PB1, over
   whatever the port drives there. */
BYTE via1d2031_read(drive_context_t *drv, WORD addr)
{
    via_context_t *ctx = drv->via1_2031;
    BYTE value = viacore_read(ctx, addr);
    if ((addr & 15) == VIA_PRB && ctx->ca2_state == 0)
        value = (BYTE)((value & 0xFC) | (drv->number & 0x03));
    return value;
}

/* ------------------------------------------------------------------------ */
/* Init */

void via1d2031_setup_context(drive_context_t *drv)
{
    via_context_t *ctx = (via_context_t *)lib_calloc(1, sizeof(via_context_t));
    via1d2031_t *p = (via1d2031_t *)lib_calloc(1, sizeof(via1d2031_t));

    drv->via1_2031 = ctx;
    p->number = drv->number;
    p->drive = drv->drive;
    p->talk = 1;

    viacore_setup_context(ctx);
    ctx->name = lib_sprintf_alloc("2031Drive%uVia1", drv->number);
    ctx->module_name = lib_sprintf_alloc("2031VIA1D%u", drv->number);
    ctx->module_name_alt1 = lib_sprintf_alloc("VIA1D%u", drv->number);
    ctx->line_kind = CHIP_LINE_IRQ;
    ctx->clk_ptr = drv->clock;
    ctx->rmw_flag_ptr = &drv->cpu->in_rmw_write;
    ctx->priv = p;
    ctx->owner = drv;

    ctx->undump_pra = via1d2031_undump_pra;
    ctx->undump_prb = via1d2031_undump_prb;
    ctx->undump_pcr = drivevia_undump_nothing;
    ctx->undump_acr = drivevia_undump_nothing;
    ctx->store_pra = via1d2031_store_pra;
    ctx->store_prb = via1d2031_store_prb;
    ctx->store_pcr = drivevia_store_pcr_plain;
    ctx->store_acr = drivevia_store_nothing;
    ctx->store_sr = drivevia_store_nothing;
    ctx->store_t2l = drivevia_store_nothing;
    ctx->read_pra = via1d2031_read_pra;
    ctx->read_prb = via1d2031_read_prb;
    ctx->set_int = drivevia_set_int;
    ctx->restore_int = drivevia_restore_int;
    ctx->set_ca2 = drivevia_line_nothing;
    ctx->set_cb2 = drivevia_line_nothing;
    ctx->reset = via1d2031_reset_hook;
}

void via1d2031_init(drive_context_t *drv)
{
    viacore_init(drv->via1_2031, drv->cpu->alarms, drv->cpu->interrupt_status, drv->cpu->guard);
}
