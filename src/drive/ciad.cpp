/* ciad.cpp - the CIAs of the serial-bus drives, on the machine's CIA core.
 * Every drive context carries both; the model decides which one its map
 * shows at $4000.
 *
 * The 1570, 1571 and 1571CR have theirs for the fast serial protocol, whose
 * lines this machine lacks: its ports read back their outputs with the
 * inputs high, and a byte shifted out goes to the machine's stub.
 *
 * The 1581's is its only I/O chip beside the WD1770:
 *   port A  0 head side (to the WD1770), 3-4 device number (jumpers,
 *           input), 6 LED, 7 disk change (input, 0 = changed);
 *   port B  the serial bus: 0 DATA IN, 1 DATA OUT, 2 CLK IN, 3 CLK OUT,
 *           4 ATN acknowledge, 5 fast-serial direction, 6 write protect
 *           (input, 0 = protected), 7 ATN IN; a pull of ATN reaches FLAG
 *           (the bus delivers it, iecbus.cpp).
 *
 * Both interrupt outputs are the drive CPU's IRQ; the time of day counts
 * tenths of 100,000 drive cycles. */
#include "drive/ciad.h"

#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "drive/wd1770.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/c64iecbus.h"
#include "machine/chipline.h"
#include "machine/ciacore.h"

/* ------------------------------------------------------------------------ */
/* State */

/* The private records. */
typedef struct cia1571_s {
    unsigned int number; /* drive 0-3 */
    drive_t *drive;
} cia1571_t;

typedef struct cia1581_s {
    unsigned int number; /* drive 0-3 */
    drive_t *drive;
    iecbus_t *bus;       /* the machine's serial bus */
} cia1581_t;

static inline drive_context_t *ciad_drive_context(cia_context_t *ctx)
{
    return (drive_context_t *)ctx->owner;
}

/* ------------------------------------------------------------------------ */
/* Hooks both chips share */

static void ciad_set_int(cia_context_t *ctx, int value, cycle_count_t clock)
{
    interrupt_set_irq(ciad_drive_context(ctx)->cpu->interrupt_status,
                      (unsigned int)ctx->int_source, value, clock);
}

static void ciad_restore_int(cia_context_t *ctx, int value)
{
    interrupt_restore_irq(ciad_drive_context(ctx)->cpu->interrupt_status,
                          (unsigned int)ctx->int_source, value);
}

static void ciad_port_nothing(cia_context_t *ctx, cycle_count_t clock, BYTE byte) {}
static void ciad_void_nothing(cia_context_t *ctx) {}
static void ciad_clock_nothing(cia_context_t *ctx, cycle_count_t clock) {}

/* A zeroed context on the drive's clock and read-modify-write flag, its
   IRQ on the drive CPU; the access hooks are absent. */
static cia_context_t *ciad_new_context(drive_context_t *drv, char *name, void *priv)
{
    cia_context_t *ctx = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));

    ctx->name = name;
    ctx->line_kind = CHIP_LINE_IRQ;
    ctx->tod_period = 100000;
    ctx->clk_ptr = drv->clock;
    ctx->rmw_flag_ptr = &drv->cpu->in_rmw_write;
    ctx->priv = priv;
    ctx->owner = drv;
    ciacore_setup_context(ctx);

    ctx->undump_pa = ciad_port_nothing;
    ctx->undump_pb = ciad_port_nothing;
    ctx->store_pa = ciad_port_nothing;
    ctx->store_pb = ciad_port_nothing;
    ctx->read_icr = ciad_void_nothing;
    ctx->read_sdr = ciad_void_nothing;
    ctx->set_int = ciad_set_int;
    ctx->restore_int = ciad_restore_int;
    ctx->reset = ciad_void_nothing;
    ctx->pulse_pc = ciad_clock_nothing;
    ctx->pre_store = nullptr;
    ctx->pre_read = nullptr;
    ctx->pre_peek = nullptr;
    return ctx;
}

static void ciad_init(drive_context_t *drv, cia_context_t *ctx)
{
    ciacore_init(ctx, drv->cpu->alarms, drv->cpu->interrupt_status, drv->cpu->guard);
}

/* ------------------------------------------------------------------------ */
/* The 1571's CIA */

static void cia1571_store_sdr(cia_context_t *ctx, BYTE byte)
{
    c64_iecbus_fast_serial_byte(byte, ((cia1571_t *)ctx->priv)->number);
}

static BYTE cia1571_read_pra(cia_context_t *ctx)
{
    return (BYTE)(ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]);
}

static BYTE cia1571_read_prb(cia_context_t *ctx)
{
    return (BYTE)(ctx->regs[CIA_PRB] | ~ctx->regs[CIA_DDRB]);
}

void cia1571_setup_context(drive_context_t *drv)
{
    cia1571_t *p = (cia1571_t *)lib_calloc(1, sizeof(cia1571_t));
    p->number = drv->number;
    p->drive = drv->drive;

    cia_context_t *ctx = ciad_new_context(drv, lib_sprintf_alloc("CIA1571D%u", drv->number), p);
    ctx->store_sdr = cia1571_store_sdr;
    ctx->read_pa = cia1571_read_pra;
    ctx->read_pb = cia1571_read_prb;
    drv->cia_1571 = ctx;
}

void cia1571_init(drive_context_t *drv)
{
    ciad_init(drv, drv->cia_1571);
}

void cia1571_store(drive_context_t *drv, WORD addr, BYTE value)
{
    ciacore_store(drv->cia_1571, addr, value);
}

BYTE cia1571_read(drive_context_t *drv, WORD addr)
{
    return ciacore_read(drv->cia_1571, addr);
}

/* ------------------------------------------------------------------------ */
/* The 1581's CIA: port A */

static inline cia1581_t *cia1581_priv(cia_context_t *ctx)
{
    return (cia1581_t *)ctx->priv;
}

static void cia1581_store_pra(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    wd1770_set_side(ciad_drive_context(ctx), byte & 0x01);
    cia1581_priv(ctx)->drive->led = (byte >> 6) & 1;
}

/* The side is the controller's and is not restored here. */
static void cia1581_undump_pra(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    cia1581_priv(ctx)->drive->led = (byte >> 6) & 1;
}

static BYTE cia1581_read_pra(cia_context_t *ctx)
{
    BYTE input = (BYTE)((cia1581_priv(ctx)->number << 3)
                        | (wd1770_disk_change(ciad_drive_context(ctx)) ? 0x00 : 0x80));
    return (BYTE)((input & ~ctx->regs[CIA_DDRA]) | (ctx->regs[CIA_PRA] & ctx->regs[CIA_DDRA]));
}

static void cia1581_reset_hook(cia_context_t *ctx)
{
    cia1581_priv(ctx)->drive->led = 1;
}

/* ------------------------------------------------------------------------ */
/* The 1581's CIA: port B, the serial bus */

static void cia1581_bus_output(cia_context_t *ctx, BYTE byte)
{
    cia1581_t *p = cia1581_priv(ctx);
    iecbus_drive_output(p->bus, 8 + p->number, byte, 1);
}

/* The core passes PRB OR NOT DDRB with its timer outputs mixed in. */
static void cia1581_store_prb(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    if (byte == ctx->old_pb)
        return;
    cia1581_bus_output(ctx, byte);
    c64_iecbus_fast_serial_direction(byte & 0x20, cia1581_priv(ctx)->number);
}

/* A restored chip drives the lines it drove when it was saved. */
static void cia1581_undump_prb(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    cia1581_bus_output(ctx, byte);
}

/* The input lines read 1 while pulled, bits 1, 3 and 4 read back the
   output register; the core adds only its timer outputs. */
static BYTE cia1581_read_prb(cia_context_t *ctx)
{
    cia1581_t *p = cia1581_priv(ctx);
    BYTE v = (BYTE)(((ctx->regs[CIA_PRB] & 0x1A) | p->bus->drv_port) ^ 0x85);
    return (BYTE)(v | (p->drive->read_only ? 0x00 : 0x40));
}

static void cia1581_store_sdr(cia_context_t *ctx, BYTE byte)
{
    c64_iecbus_fast_serial_byte(byte, cia1581_priv(ctx)->number);
}

/* ------------------------------------------------------------------------ */
/* The 1581's CIA: creation and register access */

void cia1581_setup_context(drive_context_t *drv)
{
    cia1581_t *p = (cia1581_t *)lib_calloc(1, sizeof(cia1581_t));
    p->number = drv->number;
    p->drive = drv->drive;
    p->bus = c64_iecbus_get();

    cia_context_t *ctx = ciad_new_context(drv, lib_sprintf_alloc("CIA1581D%u", drv->number), p);
    ctx->undump_pa = cia1581_undump_pra;
    ctx->undump_pb = cia1581_undump_prb;
    ctx->store_pa = cia1581_store_pra;
    ctx->store_pb = cia1581_store_prb;
    ctx->store_sdr = cia1581_store_sdr;
    ctx->read_pa = cia1581_read_pra;
    ctx->read_pb = cia1581_read_prb;
    ctx->reset = cia1581_reset_hook;
    drv->cia_1581 = ctx;
}

void cia1581_init(drive_context_t *drv)
{
    ciad_init(drv, drv->cia_1581);
}

void cia1581_store(drive_context_t *drv, WORD addr, BYTE value)
{
    ciacore_store(drv->cia_1581, addr, value);
}

BYTE cia1581_read(drive_context_t *drv, WORD addr)
{
    return ciacore_read(drv->cia_1581, addr);
}
