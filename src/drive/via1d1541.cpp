/* via1d1541.cpp - the first VIA of the 1541 family ($1800-$1BFF, mirrored
 * in the 1541's 8 KB blocks). The chip is the machine's VIA core; this
 * module creates the drive's context and hangs the drive's wiring on its
 * hooks:
 *
 *   port B  the serial bus: 0 DATA IN, 1 DATA OUT, 2 CLK IN, 3 CLK OUT,
 *           4 ATN acknowledge, 5-6 device number (jumpers), 7 ATN IN; ATN
 *           IN also reaches CA1 (the bus delivers its edges, iecbus.cpp);
 *   port A  1541/1541-II: the parallel cable to the computer's user port,
 *           handshaking through CA2 (pulse output) into CIA2's FLAG;
 *           1570/1571/1571CR: 0 track-0 sensor, 1 fast-serial direction,
 *           2 head side, 5 clock select (1 = 2 MHz), 7 byte ready.
 *
 * The interrupt output is the drive CPU's IRQ. Called by the family's
 * entry points, the drive's memory map and the snapshot code. */
#include "drive/via1d1541.h"

#include "drive/drivecpu.h"
#include "drive/drivevia.h"
#include "drive/iecbus.h"
#include "drive/rotation.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/c64iecbus.h"
#include "machine/c64userport.h"
#include "machine/chipline.h"
#include "machine/viacore.h"

/* ------------------------------------------------------------------------ */
/* State */

/* The chip's private record. */
typedef struct via1d1541_s {
    unsigned int number; /* drive 0-3 */
    drive_t *drive;
    iecbus_t *bus;       /* the machine's serial bus */
} via1d1541_t;

static inline drive_context_t *via1d1541_drive_context(via_context_t *ctx)
{
    return (drive_context_t *)ctx->owner;
}

static inline via1d1541_t *via1d1541_priv(via_context_t *ctx)
{
    return (via1d1541_t *)ctx->priv;
}

/* The 1570, 1571 and 1571CR use port A for their control bits. */
static inline int via1d1541_has_control_port(int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

/* PCR bits 3-1 = 101: CA2 pulses on every access of register 1. */
static inline int via1d1541_handshake(const via_context_t *ctx, WORD addr)
{
    return addr == VIA_PRA && (ctx->regs[VIA_PCR] & 0x0E) == 0x0A;
}

/* ------------------------------------------------------------------------ */
/* Port B: the serial bus */

static void via1d1541_bus_output(via_context_t *ctx, BYTE byte)
{
    via1d1541_t *p = via1d1541_priv(ctx);
    iecbus_drive_output(p->bus, 8 + p->number, byte, 0);
}

static void via1d1541_store_prb(via_context_t *ctx, BYTE byte, BYTE old, WORD addr)
{
    if (byte != old)
        via1d1541_bus_output(ctx, byte);
}

static void via1d1541_undump_prb(via_context_t *ctx, BYTE byte)
{
    via1d1541_bus_output(ctx, byte);
}

/* The input lines read 1 while pulled (the receivers invert), bits 1, 3
   and 4 read back the output register, bits 5-6 are the device number. */
static BYTE via1d1541_read_prb(via_context_t *ctx)
{
    via1d1541_t *p = via1d1541_priv(ctx);
    return (BYTE)((((ctx->regs[VIA_PRB] & 0x1A) | p->bus->drv_port) ^ 0x85) | (p->number << 5));
}

/* ------------------------------------------------------------------------ */
/* Port A: parallel cable or 1570/1571 control */

static void via1d1541_store_pra(via_context_t *ctx, BYTE byte, BYTE old, WORD addr)
{
    drive_context_t *drv = via1d1541_drive_context(ctx);
    drive_t *drive = drv->drive;

    if (via1d1541_has_control_port(drive->type)) {
        BYTE changed = (BYTE)(byte ^ old);
        if (changed & 0x20)
            drive_set_fast_clock((byte & 0x20) != 0, drv);
        if (changed & 0x04)
            drive1571_set_side((byte >> 2) & 1, drive);
        if (changed & 0x02)
            c64_iecbus_fast_serial_direction((byte >> 1) & 1, drv->number);
    } else if (drive->parallel_cable) {
        drv->func->cable_write(byte, via1d1541_handshake(ctx, addr));
    }
}

static void via1d1541_undump_pra(via_context_t *ctx, BYTE byte)
{
    drive_context_t *drv = via1d1541_drive_context(ctx);
    drive_t *drive = drv->drive;

    if (via1d1541_has_control_port(drive->type)) {
        drive_set_fast_clock((byte & 0x20) != 0, drv);
        drive1571_set_side((byte >> 2) & 1, drive);
    } else if (drive->parallel_cable) {
        drv->func->cable_write(byte, 0);
    }
}

static BYTE via1d1541_read_pra(via_context_t *ctx, WORD addr)
{
    drive_context_t *drv = via1d1541_drive_context(ctx);
    drive_t *drive = drv->drive;
    BYTE ora = ctx->regs[VIA_PRA];
    BYTE ddra = ctx->regs[VIA_DDRA];

    if (via1d1541_has_control_port(drive->type)) {
        if (drive->spin_condition == 0x06)
            rotation_rotate_disk(drive);
        BYTE input = (BYTE)((drive->byte_ready_line ? 0x00 : 0x80)
                            | (drive->half_track == 2 ? 0x00 : 0x01));
        return (BYTE)((input & ~ddra) | (ora & ddra));
    }
    if (drive->parallel_cable)
        return c64_parallel_cable_drive_read(via1d1541_handshake(ctx, addr));
    return (BYTE)(ora | ~ddra);
}

/* ------------------------------------------------------------------------ */
/* Register access */

void via1d1541_store(drive_context_t *drv, WORD addr, BYTE value)
{
    viacore_store(drv->via1_1541, addr, value);
}

BYTE via1d1541_read(drive_context_t *drv, WORD addr)
{
    return viacore_read(drv->via1_1541, addr);
}

/* ------------------------------------------------------------------------ */
/* The 1571's head side */

void drive1571_set_side(int side, drive_t *drive)
{
    if (drive->spin_condition == 0x06)
        rotation_rotate_disk(drive);
    drive_gcr_data_writeback(drive);
    drive->side = side;
    int half_track = drive->half_track;
    if (half_track > 70)
        half_track -= 70;
    drive_set_half_track(half_track + 70 * side, drive);
}

/* ------------------------------------------------------------------------ */
/* Init */

void via1d1541_setup_context(drive_context_t *drv)
{
    via_context_t *ctx = (via_context_t *)lib_calloc(1, sizeof(via_context_t));
    via1d1541_t *p = (via1d1541_t *)lib_calloc(1, sizeof(via1d1541_t));

    drv->via1_1541 = ctx;
    p->number = drv->number;
    p->drive = drv->drive;
    p->bus = c64_iecbus_get();

    viacore_setup_context(ctx);
    ctx->name = lib_sprintf_alloc("1541Drive%uVia1", drv->number);
    ctx->module_name = lib_sprintf_alloc("1541VIA1D%u", drv->number);
    ctx->module_name_alt1 = lib_sprintf_alloc("VIA1D%u", drv->number);
    ctx->module_name_alt2 = lib_strdup("VIA1D1541");
    ctx->line_kind = CHIP_LINE_IRQ;
    ctx->clk_ptr = drv->clock;
    ctx->rmw_flag_ptr = &drv->cpu->in_rmw_write;
    ctx->priv = p;
    ctx->owner = drv;

    ctx->undump_pra = via1d1541_undump_pra;
    ctx->undump_prb = via1d1541_undump_prb;
    ctx->undump_pcr = drivevia_undump_nothing;
    ctx->undump_acr = drivevia_undump_nothing;
    ctx->store_pra = via1d1541_store_pra;
    ctx->store_prb = via1d1541_store_prb;
    ctx->store_pcr = drivevia_store_pcr_plain;
    ctx->store_acr = drivevia_store_nothing;
    ctx->store_sr = drivevia_store_nothing;
    ctx->store_t2l = drivevia_store_nothing;
    ctx->read_pra = via1d1541_read_pra;
    ctx->read_prb = via1d1541_read_prb;
    ctx->set_int = drivevia_set_int;
    ctx->restore_int = drivevia_restore_int;
    ctx->set_ca2 = drivevia_line_nothing;
    ctx->set_cb2 = drivevia_line_nothing;
    ctx->reset = nullptr;
}

void via1d1541_init(drive_context_t *drv)
{
    viacore_init(drv->via1_1541, drv->cpu->alarms, drv->cpu->interrupt_status, drv->cpu->guard);
}
