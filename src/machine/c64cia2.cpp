/* c64cia2.cpp - what the computer hangs on its second CIA ($DD00-$DDFF):
 * port A bits 0-1 select the video chip's 16 KB bank, bit 2 is the
 * user-port strobe and bits 3-5 drive ATN, CLK and DATA of the serial IEC
 * bus, whose CLK and DATA come back on bits 6-7; port B is the user port
 * (parallel cable to the drives, user-port printer), FLAG and SDR serve the
 * cable handshake, the printer's BUSY and user-port RS232, and the chip's
 * interrupt output is the CPU's NMI. The memory map calls the page
 * functions; the machine glue sets the chip up, resets it and snapshots it
 * through the core. */
#include "machine/c64cia2.h"

#include "app/machine.h"
#include "drive/iecbus.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64userport.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/printeruserport.h"

/* ------------------------------------------------------------------------ */
/* State */

cia_context_t *cia2_context = nullptr;
int cia2_vbank = 0;

/* ------------------------------------------------------------------------ */
/* Register access */

void cia2_store(WORD addr, BYTE byte)
{
    ciacore_store(cia2_context, addr, byte);
}

BYTE cia2_read(WORD addr)
{
    return ciacore_read(cia2_context, addr);
}

BYTE cia2_peek(WORD addr)
{
    return ciacore_peek(cia2_context, addr);
}

void cia2_set_flag(void)
{
    ciacore_set_flag(cia2_context);
}

void cia2_set_sdr(BYTE byte)
{
    ciacore_set_sdr(cia2_context, byte);
}

/* ------------------------------------------------------------------------ */
/* Hooks */

static void cia2_set_int(cia_context_t *ctx, int value, cycle_count_t clock)
{
    interrupt_set_nmi(maincpu_int_status, (unsigned int)ctx->int_source, value, clock);
}

static void cia2_restore_int(cia_context_t *ctx, int value)
{
    interrupt_restore_nmi(maincpu_int_status, (unsigned int)ctx->int_source, value);
}

/* Port A output. The core passes PRA OR NOT DDRA; the lines are wired
   through inverters, so a port bit written as 1 pulls its line low. */
static void cia2_store_pa(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    BYTE t = (BYTE)~byte;
    int bank = t & 3; /* bits 0-1 = 11 select bank 0, 00 bank 3 */

    if (bank != cia2_vbank) {
        cia2_vbank = bank;
        mem_set_vbank(bank);
    }
    iecbus_cpu_write_handler(t, maincpu_clk);
    printer_userport_write_strobe(t & 4);
}

/* Bits 6 (CLK in) and 7 (DATA in) always come from the bus, whatever the
   direction register says. */
static BYTE cia2_read_pa(cia_context_t *ctx)
{
    BYTE bus = iecbus_cpu_read_handler(maincpu_clk);

    return (BYTE)(((ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]) & 0x3F) | bus);
}

static void cia2_undump_pa(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    cia2_vbank = (byte ^ 3) & 3;
    mem_set_vbank(cia2_vbank);
    iecbus_cpu_undump((BYTE)~byte);
}

static void cia2_store_pb(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    c64_parallel_cable_cpu_write(byte);
}

static BYTE cia2_read_pb(cia_context_t *ctx)
{
    BYTE c = c64_parallel_cable_cpu_read();

    return (BYTE)((c & ~ctx->regs[CIA_DDRB]) | (ctx->regs[CIA_PRB] & ctx->regs[CIA_DDRB]));
}

static void cia2_undump_pb(cia_context_t *ctx, cycle_count_t clock, BYTE byte)
{
    c64_parallel_cable_cpu_undump(byte);
    printer_userport_write_data(byte);
}

/* PC pulses after every PRB read or store: the cable's handshake, and the
   user-port printer takes the byte. */
static void cia2_pulse_pc(cia_context_t *ctx, cycle_count_t clock)
{
    c64_parallel_cable_cpu_pulse();
    printer_userport_write_data(ctx->old_pb);
}

/* A handshake the cable drives gave before this moment must already be in
   the flags the read returns. */
static void cia2_read_icr(cia_context_t *ctx)
{
    c64_parallel_cable_cpu_execute();
}

static void cia2_store_sdr(cia_context_t *ctx, BYTE byte) {}
static void cia2_read_sdr(cia_context_t *ctx) {}

/* After a reset port A reads $FF: video bank 0, and PA2 high, the
   user-port strobe released, so the Kernal setting PA2 as a high output
   prints nothing. */
static void cia2_reset_hook(cia_context_t *ctx)
{
    printer_userport_write_strobe(0);
    printer_userport_write_data(0xFF);
    cia2_vbank = 0;
    mem_set_vbank(0);
}

/* ------------------------------------------------------------------------ */
/* Init */

void cia2_setup_context(c64_context_t *machine_ctx)
{
    cia_context_t *ctx = c64cia_new_context("CIA2", CHIP_LINE_NMI);

    machine_ctx->cia2 = ctx;
    cia2_context = ctx;

    ctx->undump_pa = cia2_undump_pa;
    ctx->undump_pb = cia2_undump_pb;
    ctx->store_pa = cia2_store_pa;
    ctx->store_pb = cia2_store_pb;
    ctx->store_sdr = cia2_store_sdr;
    ctx->read_pa = cia2_read_pa;
    ctx->read_pb = cia2_read_pb;
    ctx->read_icr = cia2_read_icr;
    ctx->read_sdr = cia2_read_sdr;
    ctx->set_int = cia2_set_int;
    ctx->restore_int = cia2_restore_int;
    ctx->reset = cia2_reset_hook;
    ctx->pulse_pc = cia2_pulse_pc;
}

void cia2_init(cia_context_t *ctx)
{
    c64cia_init(ctx);
}
