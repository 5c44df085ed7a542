/* c64cia.cpp - the wiring both of the computer's CIAs share: the context
 * on the main CPU's clock and the video chip catching up to the cycle of a
 * register access. The first and second CIA's modules call it when they
 * set up and start their chips. */
#include "machine/c64cia.h"

#include "app/machine.h"
#include "framework/lib.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* Hooks */

/* The video chip catches up to the cycle of the coming write, so that a
   store lands on the exact cycle it has reached. */
static void c64cia_pre_store(cia_context_t *ctx)
{
    vicii_handle_pending_alarms(maincpu_opcode_write_cycles[maincpu_last_opcode_info & 0xFF]);
}

static void c64cia_pre_read(cia_context_t *ctx)
{
    vicii_handle_pending_alarms(0);
}

/* ------------------------------------------------------------------------ */
/* Init */

cia_context_t *c64cia_new_context(const char *name, chip_line_kind_t line_kind)
{
    cia_context_t *ctx = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));

    ctx->name = lib_strdup(name);
    ctx->line_kind = line_kind;
    ctx->tod_period = 100000;
    ctx->clk_ptr = &maincpu_clk;
    ctx->rmw_flag_ptr = &maincpu_rmw_flag;
    ctx->priv = nullptr;
    ctx->owner = nullptr;

    ciacore_setup_context(ctx);

    ctx->pre_store = c64cia_pre_store;
    ctx->pre_read = c64cia_pre_read;
    ctx->pre_peek = c64cia_pre_read;
    return ctx;
}

void c64cia_init(cia_context_t *ctx)
{
    ciacore_init(ctx, maincpu_alarm_context, maincpu_int_status, maincpu_clk_guard);
}
