/* via2d.cpp - VIA2 of the 1541 family (1541, 1541-II, 1570, 1571, 1571CR)
 * and the 2031: the VIA 6522 at $1C00 between the drive's 6502 and the
 * disk mechanism. The chip is the generic VIA core; this file is its
 * wiring. Every drive context gets one, whatever its model; the memory
 * maps decide who reaches it.
 *
 *   port A   the GCR byte: read from the head, written to it
 *   port B   0-1 stepper phase, 2 spindle motor, 3 LED, 4 write protect
 *            (input, 0 protected), 5-6 speed zone, 7 sync (input, 0 sync)
 *   CA2      byte ready enable (the CPU's SO input); off only as a manual
 *            low output
 *   CB2      read/write: write only as a manual low output
 *
 * Byte ready itself is the rotation's (rotation.cpp); any access to port
 * A or B drops its level. */
#include "drive/via2d.h"

#include "drive/drivecpu.h"
#include "drive/drivevia.h"
#include "drive/rotation.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/chipline.h"
#include "machine/viacore.h"

/* The drive behind a VIA2 context. */
typedef struct via2d_private_s {
    unsigned int number; /* drive 0-3 */
    drive_t *drive;
} via2d_private_t;

/* The byte-ready condition bits of `spin_condition`. */
#define VIA2D_BYTE_READY_ENABLED 0x02
#define VIA2D_MOTOR_ON 0x04

static inline drive_t *via2d_drive(const via_context_t *via)
{
    return ((const via2d_private_t *)via->priv)->drive;
}

static inline unsigned int via2d_number(const via_context_t *via)
{
    return ((const via2d_private_t *)via->priv)->number;
}

/* ------------------------------------------------------------------------ */
/* Port A: the GCR byte */

static void via2d_store_pra(via_context_t *via, BYTE byte, BYTE old, WORD addr)
{
    drive_t *drive = via2d_drive(via);
    rotation_rotate_spinning(drive);
    drive->write_value = byte;
    drive->byte_ready_line = 0;
}

static BYTE via2d_read_pra(via_context_t *via, WORD addr)
{
    drive_t *drive = via2d_drive(via);
    rotation_byte_read(drive);
    BYTE ddra = via->regs[VIA_DDRA];
    BYTE byte = (BYTE)((drive->head_byte & ~ddra) | (via->regs[VIA_PRA] & ddra));
    drive->byte_ready_line = 0;
    return byte;
}

/* ------------------------------------------------------------------------ */
/* Port B: the mechanism */

static void via2d_set_motor(drive_t *drive, BYTE byte)
{
    drive->spin_condition = (drive->spin_condition & ~VIA2D_MOTOR_ON) | (byte & VIA2D_MOTOR_ON);
}

/* The stepper turns by one phase at a time, and only with the motor on:
   one phase up moves the head half a track inwards, one down outwards; a
   jump by two phases pulls it nowhere. */
static void via2d_store_prb(via_context_t *via, BYTE byte, BYTE old, WORD addr)
{
    drive_t *drive = via2d_drive(via);
    BYTE changed = (BYTE)(byte ^ old);

    drive->led = (byte & 0x08) != 0;
    if ((changed & 0x03) && (byte & VIA2D_MOTOR_ON)) {
        unsigned int phase = byte & 3;
        unsigned int was = old & 3;
        if (was == ((phase + 1) & 3))
            drive_move_head(-1, drive);
        else if (was == ((phase - 1) & 3))
            drive_move_head(+1, drive);
    }
    if (changed & 0x60)
        rotation_speed_zone_set((byte >> 5) & 3, via2d_number(via));
    if (changed & VIA2D_MOTOR_ON)
        via2d_set_motor(drive, byte);
    drive->byte_ready_line = 0;
}

/* A snapshot's port B: the mechanism as it was, the head where the drive
   module put it. */
static void via2d_undump_prb(via_context_t *via, BYTE byte)
{
    drive_t *drive = via2d_drive(via);
    drive->led = (byte & 0x08) != 0;
    rotation_speed_zone_set((byte >> 5) & 3, via2d_number(via));
    via2d_set_motor(drive, byte);
}

/* The inputs: sync and write protect (which also plays the sensor's part
   of a disk change). The core merges them with the outputs by DDRB. */
static BYTE via2d_read_prb(via_context_t *via)
{
    drive_t *drive = via2d_drive(via);
    rotation_rotate_spinning(drive);
    BYTE input = (BYTE)(rotation_sync_found(drive) | drive_write_protect_sense(drive));
    drive->byte_ready_line = 0;
    return input;
}

/* ------------------------------------------------------------------------ */
/* PCR: byte ready and read/write */

/* The mode and byte-ready enable of a PCR value. CA2 and CB2 are pulled
   high unless they are manual outputs, so byte ready is off only while
   CA2 is a manual low output and the drive writes only while CB2 is
   one. */
static void via2d_apply_pcr(drive_t *drive, BYTE pcr)
{
    drive->read_mode = pcr & 0x20;
    drive->spin_condition =
        (drive->spin_condition & ~VIA2D_BYTE_READY_ENABLED) | (pcr & VIA2D_BYTE_READY_ENABLED);
}

static BYTE via2d_store_pcr(via_context_t *via, BYTE byte, WORD addr)
{
    BYTE current = via->regs[VIA_PCR];
    if (byte == current)
        return byte;
    drive_t *drive = via2d_drive(via);

    /* A switch between reading and writing takes effect behind the
       byte now passing the head. */
    if ((byte ^ current) & 0x20) {
        rotation_rotate_spinning(drive);
        rotation_mode_changed(via2d_number(via));
    }
    BYTE derived = byte;
    if ((byte & 0x0C) != 0x0C)
        derived |= 0x02;
    if ((byte & 0xC0) != 0xC0)
        derived |= 0x20;
    via2d_apply_pcr(drive, derived);
    return byte;
}

static void via2d_undump_pcr(via_context_t *via, BYTE byte)
{
    via2d_apply_pcr(via2d_drive(via), byte);
}

/* ------------------------------------------------------------------------ */
/* Reset */

/* A reset drive lights its LED until the DOS has started. */
static void via2d_reset_hook(via_context_t *via)
{
    via2d_drive(via)->led = 1;
    drive_update_ui_status();
}

/* ------------------------------------------------------------------------ */
/* Memory map */

void via2d_store(drive_context_t *drv, WORD addr, BYTE byte)
{
    viacore_store(drv->via2, addr, byte);
}

BYTE via2d_read(drive_context_t *drv, WORD addr)
{
    return viacore_read(drv->via2, addr);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

static int via2d_has_chip(int type)
{
    return drive_check_1541(type) || type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571
           || type == DRIVE_TYPE_1571CR || type == DRIVE_TYPE_2031;
}

int via2d_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s)
{
    if (!via2d_has_chip(drv->drive->type))
        return 0;
    return viacore_snapshot_write_module(drv->via2, s) < 0 ? -1 : 0;
}

int via2d_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s)
{
    if (!via2d_has_chip(drv->drive->type))
        return 0;
    return viacore_snapshot_read_module(drv->via2, s) < 0 ? -1 : 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset and shutdown */

void via2d_setup_context(drive_context_t *drv)
{
    via_context_t *via = (via_context_t *)lib_calloc(1, sizeof(via_context_t));
    via2d_private_t *priv = (via2d_private_t *)lib_calloc(1, sizeof(via2d_private_t));
    drv->via2 = via;
    priv->number = drv->number;
    priv->drive = drv->drive;

    viacore_setup_context(via);
    via->name = lib_sprintf_alloc("Drive%uVia2", drv->number);
    via->module_name = lib_sprintf_alloc("VIA2D%u", drv->number);
    via->clk_ptr = drv->clock;
    via->rmw_flag_ptr = &drv->cpu->in_rmw_write;
    via->line_kind = CHIP_LINE_IRQ;
    via->priv = priv;
    via->owner = drv;

    via->undump_pra = drivevia_undump_nothing;
    via->undump_prb = via2d_undump_prb;
    via->undump_pcr = via2d_undump_pcr;
    via->undump_acr = drivevia_undump_nothing;
    via->store_pra = via2d_store_pra;
    via->store_prb = via2d_store_prb;
    via->store_pcr = via2d_store_pcr;
    via->store_acr = drivevia_store_nothing;
    via->store_sr = drivevia_store_nothing;
    via->store_t2l = drivevia_store_nothing;
    via->read_pra = via2d_read_pra;
    via->read_prb = via2d_read_prb;
    via->set_int = drivevia_set_int;
    via->restore_int = drivevia_restore_int;
    via->set_ca2 = drivevia_line_nothing;
    via->set_cb2 = drivevia_line_nothing;
    via->reset = via2d_reset_hook;
}

void via2d_init(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    viacore_init(drv->via2, cpu->alarms, cpu->interrupt_status, cpu->guard);
}

void via2d_reset(drive_context_t *drv)
{
    viacore_reset(drv->via2);
}

void via2d_shutdown(drive_context_t *drv)
{
    viacore_shutdown(drv->via2);
    drv->via2 = nullptr;
}
