/* drivevia.cpp - the VIA hooks the drive VIAs share. See drivevia.h. */
#include "drive/drivevia.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "framework/interrupt.h"
#include "machine/viacore.h"

// Both interrupt hooks receive only the VIA's context and reach the drive CPU through its owner;
// the cast is unchecked, so owner must already point to a drive_context_t when either runs.
static inline drive_context_t *drivevia_drive_context(via_context_t *ctx)
{
    return (drive_context_t *)ctx->owner;
}

void drivevia_set_int(via_context_t *ctx, int source, int value)
{
    drive_context_t *drv = drivevia_drive_context(ctx);
    // The clock is dereferenced at each call, so the change carries the drive's current cycle; the
    // restore hook passes none.
    interrupt_set_irq(drv->cpu->interrupt_status, (unsigned int)source, value, *drv->clock);
}

void drivevia_restore_int(via_context_t *ctx, int source, int value)
{
    drive_context_t *drv = drivevia_drive_context(ctx);
    interrupt_restore_irq(drv->cpu->interrupt_status, (unsigned int)source, value);
}

void drivevia_undump_nothing(via_context_t *ctx, BYTE byte) {}
void drivevia_store_nothing(via_context_t *ctx, BYTE byte) {}
void drivevia_line_nothing(via_context_t *ctx, int level) {}

// Ignores both ctx and addr.
BYTE drivevia_store_pcr_plain(via_context_t *ctx, BYTE byte, WORD addr)
{
    return byte;
}
