/* c64tpi.cpp - the IEEE-488 interface cartridge's TPI: the glue between the
 * generic TPI core and the IEEE-488 bus. The interface drives the bus as
 * driver 2 (pull with 2, release with the mask 0xFD). Port A bit 0 selects
 * device mode, bit 1 talk mode; the handshake lines it drives and reads
 * depend on the direction. Port C bit 3 drives EXROM. The TPI's interrupt
 * output is not wired in this machine.
 *
 * The cartridge's I/O-2 handler calls c64tpi_store/read/peek; the machine
 * glue sets the context up, opens its log, resets and shuts it down. */

#include "machine/c64tpi.h"

#include "drive/drivecpu.h"
#include "drive/ieee488.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

#define C64TPI_DRIVER 2        /* this interface's driver bit on the bus */
#define C64TPI_RELEASE 0xFD    /* keeps every other driver */

tpi_context_t *c64tpi_context = nullptr;

static int c64tpi_device_mode = 1; /* port A bit 0 */
static int c64tpi_talk_mode = 1;   /* port A bit 1 */

/* ------------------------------------------------------------------------ */
/* Port hooks */

/* The handshake lines for the current direction: listening drives NRFD and
   NDAC from bits 7 and 6, talking drives DAV and EOI from bits 4 and 5;
   0 pulls. */
static void c64tpi_drive_handshake(tpi_context_t *ctx, BYTE byte)
{
    c64tpi_device_mode = byte & 1;
    c64tpi_talk_mode = byte & 2;

    ieee488_cpu_set_bus(c64tpi_talk_mode ? ctx->old_pb : 0xFF);

    if (!c64tpi_talk_mode) {
        if (byte & 0x80)
            ieee488_clr_nrfd(C64TPI_RELEASE);
        else
            ieee488_set_nrfd(C64TPI_DRIVER);
        if (byte & 0x40)
            ieee488_clr_ndac(C64TPI_RELEASE);
        else
            ieee488_set_ndac(C64TPI_DRIVER);
        ieee488_clr_dav(C64TPI_RELEASE);
        ieee488_clr_eoi(C64TPI_RELEASE);
    } else {
        ieee488_clr_ndac(C64TPI_RELEASE);
        ieee488_clr_nrfd(C64TPI_RELEASE);
        if (byte & 0x10)
            ieee488_clr_dav(C64TPI_RELEASE);
        else
            ieee488_set_dav(C64TPI_DRIVER);
        if (byte & 0x20)
            ieee488_clr_eoi(C64TPI_RELEASE);
        else
            ieee488_set_eoi(C64TPI_DRIVER);
    }
}

/* ATN is pulled while both bit 0 (device mode) and bit 3 are 0. */
static inline int c64tpi_atn_pulled(BYTE byte)
{
    return !(byte & 0x01) && !(byte & 0x08);
}

void c64tpi_store_pa(tpi_context_t *ctx, BYTE byte)
{
    if (byte == ctx->old_pa)
        return;
    c64tpi_drive_handshake(ctx, byte);
    ieee488_cpu_set_atn(c64tpi_atn_pulled(byte) ? 1 : 0);
}

void c64tpi_undump_pa(tpi_context_t *ctx, BYTE byte)
{
    c64tpi_drive_handshake(ctx, byte);
    if (c64tpi_atn_pulled(byte))
        ieee488_set_atn_silent(C64TPI_DRIVER);
    else
        ieee488_clr_atn_silent(C64TPI_RELEASE);
}

void c64tpi_store_pb(tpi_context_t *ctx, BYTE byte)
{
    ieee488_cpu_set_bus(c64tpi_talk_mode ? byte : 0xFF);
}

void c64tpi_undump_pb(tpi_context_t *ctx, BYTE byte)
{
    ieee488_cpu_set_bus(c64tpi_talk_mode ? byte : 0xFF);
}

/* Bit 3 set asserts EXROM, clear releases it. */
void c64tpi_store_pc(tpi_context_t *ctx, BYTE byte)
{
    mem_set_exrom(byte & 8 ? 0 : 1);
}

/* Before the bus is looked at, the hardware-level drives run up to the
   main clock, so that the lines hold what they drive by now. */
BYTE c64tpi_read_pa(tpi_context_t *ctx)
{
    BYTE v = 0xFF;

    drivecpu_execute_all(maincpu_clk);

    if (!c64tpi_talk_mode) {
        if (ieee488_bus.dav)
            v &= 0xEF;
        if (ieee488_bus.eoi)
            v &= 0xDF;
    } else {
        if (ieee488_bus.nrfd)
            v &= 0x7F;
        if (ieee488_bus.ndac)
            v &= 0xBF;
    }
    if (c64tpi_device_mode && ieee488_bus.atn)
        v &= 0xF7;

    return (BYTE)((v & ~ctx->regs[TPI_DDRA]) | (ctx->regs[TPI_PA] & ctx->regs[TPI_DDRA]));
}

BYTE c64tpi_read_pb(tpi_context_t *ctx)
{
    drivecpu_execute_all(maincpu_clk);
    BYTE v = c64tpi_talk_mode ? 0xFF : ieee488_bus.bus;
    return (BYTE)((v & ~ctx->regs[TPI_DDRB]) | (ctx->regs[TPI_PB] & ctx->regs[TPI_DDRB]));
}

BYTE c64tpi_read_pc(tpi_context_t *ctx)
{
    return (BYTE)(ctx->regs[TPI_PC] | ~ctx->regs[TPI_DDRC]);
}

/* Reset: every line released, the data bus idle, port A's reset value 0xFF
   (device and talk mode). */
void c64tpi_reset_hook(tpi_context_t *ctx)
{
    ieee488_cpu_set_atn(0);
    ieee488_clr_ndac(C64TPI_RELEASE);
    ieee488_clr_nrfd(C64TPI_RELEASE);
    ieee488_clr_dav(C64TPI_RELEASE);
    ieee488_clr_eoi(C64TPI_RELEASE);
    ieee488_cpu_set_bus(0xFF);
    c64tpi_device_mode = 1;
    c64tpi_talk_mode = 1;
}

/* Hooks with nothing to do here. */
static void c64tpi_undump_pc(tpi_context_t *ctx, BYTE byte)
{
}

static void c64tpi_set_ca(tpi_context_t *ctx, int level)
{
}

static void c64tpi_set_cb(tpi_context_t *ctx, int level)
{
}

static void c64tpi_set_int(tpi_context_t *ctx, int source, int value)
{
}

static void c64tpi_restore_int(tpi_context_t *ctx, int source, int value)
{
}

/* ------------------------------------------------------------------------ */
/* Register access */

void c64tpi_store(WORD addr, BYTE byte)
{
    tpicore_store(c64tpi_context, addr, byte);
}

BYTE c64tpi_read(WORD addr)
{
    return tpicore_read(c64tpi_context, addr);
}

BYTE c64tpi_peek(WORD addr)
{
    return tpicore_peek(c64tpi_context, addr);
}

/* ------------------------------------------------------------------------ */
/* Setup and init */

void c64tpi_setup_context(struct c64_context_s *machine_context)
{
    tpi_context_t *ctx = static_cast<tpi_context_t *>(lib_calloc(1, sizeof(tpi_context_t)));
    c64tpi_context = ctx;

    tpicore_setup_context(ctx);
    ctx->priv = nullptr;
    ctx->owner = machine_context;
    ctx->rmw_flag_ptr = &maincpu_rmw_flag;
    ctx->clk_ptr = &maincpu_clk;
    ctx->name = lib_strdup("TPI");
    ctx->int_source = 0;
    ctx->line_kind = 0;

    ctx->store_pa = c64tpi_store_pa;
    ctx->store_pb = c64tpi_store_pb;
    ctx->store_pc = c64tpi_store_pc;
    ctx->read_pa = c64tpi_read_pa;
    ctx->read_pb = c64tpi_read_pb;
    ctx->read_pc = c64tpi_read_pc;
    ctx->undump_pa = c64tpi_undump_pa;
    ctx->undump_pb = c64tpi_undump_pb;
    ctx->undump_pc = c64tpi_undump_pc;
    ctx->reset = c64tpi_reset_hook;
    ctx->set_ca = c64tpi_set_ca;
    ctx->set_cb = c64tpi_set_cb;
    ctx->set_int = c64tpi_set_int;
    ctx->restore_int = c64tpi_restore_int;
}

void c64tpi_init(tpi_context_t *ctx)
{
    ctx->log = log_open("TPI");
}
