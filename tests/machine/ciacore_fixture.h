/* ciacore_fixture.h - a CIA on a test bench: the test owns the CPU clock,
 * the read-modify-write flag, the alarm context, the interrupt status and
 * the clock guard, and the hooks record everything the chip hands out. */
#ifndef ZEMU_TESTS_CIACORE_FIXTURE_H
#define ZEMU_TESTS_CIACORE_FIXTURE_H

#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/ciacore.h"

namespace zemu_test {

struct CiaRig {
    struct IntEvent {
        int value;             /* line kind asserted, or 0 */
        cycle_count_t clock;   /* clock given by the chip */
        bool operator==(const IntEvent &o) const { return value == o.value && clock == o.clock; }
    };
    struct PortEvent {
        BYTE byte;
        cycle_count_t clock;   /* the hook's clock, or the CPU clock for store_sdr */
    };

    cycle_count_t clk = 0;     /* the CPU clock */
    int rmw = 0;               /* the CPU's read-modify-write flag */
    DWORD opinfo = 0;
    alarm_context_t *actx = nullptr;
    interrupt_status_t *int_status = nullptr;
    clkguard_t *guard = nullptr;
    cia_context_t *ctx = nullptr;

    BYTE pa_input = 0xFF;      /* what read_pa returns */
    BYTE pb_input = 0xFF;      /* what read_pb returns */

    std::vector<IntEvent> ints;          /* every set_int call */
    std::vector<IntEvent> line_changes;  /* only the calls that change the line */
    int line = 0;                        /* current line value as the owner sees it */
    std::vector<PortEvent> stores_pa, stores_pb, undumps_pa, undumps_pb, sdr_out;
    std::vector<cycle_count_t> pulses;
    int restored_int = -1;
    int resets = 0;

    static CiaRig *of(cia_context_t *c) { return (CiaRig *)c->owner; }

    static void h_undump_pa(cia_context_t *c, cycle_count_t clock, BYTE b) { of(c)->undumps_pa.push_back({b, clock}); }
    static void h_undump_pb(cia_context_t *c, cycle_count_t clock, BYTE b) { of(c)->undumps_pb.push_back({b, clock}); }
    static void h_store_pa(cia_context_t *c, cycle_count_t clock, BYTE b) { of(c)->stores_pa.push_back({b, clock}); }
    static void h_store_pb(cia_context_t *c, cycle_count_t clock, BYTE b) { of(c)->stores_pb.push_back({b, clock}); }
    static void h_store_sdr(cia_context_t *c, BYTE b) { of(c)->sdr_out.push_back({b, of(c)->clk}); }
    static BYTE h_read_pa(cia_context_t *c) { return of(c)->pa_input; }
    static BYTE h_read_pb(cia_context_t *c) { return of(c)->pb_input; }
    static void h_nothing(cia_context_t *c) {}
    static void h_set_int(cia_context_t *c, int value, cycle_count_t clock)
    {
        CiaRig *r = of(c);
        r->ints.push_back({value, clock});
        if (value != r->line) {
            r->line_changes.push_back({value, clock});
            r->line = value;
        }
        if (c->line_kind == CHIP_LINE_NMI)
            interrupt_set_nmi(r->int_status, (unsigned)c->int_source, value, clock);
        else
            interrupt_set_irq(r->int_status, (unsigned)c->int_source, value, clock);
    }
    static void h_restore_int(cia_context_t *c, int value)
    {
        CiaRig *r = of(c);
        r->restored_int = value;
        r->line = value;
        if (c->line_kind == CHIP_LINE_NMI)
            interrupt_restore_nmi(r->int_status, (unsigned)c->int_source, value);
        else
            interrupt_restore_irq(r->int_status, (unsigned)c->int_source, value);
    }
    static void h_reset(cia_context_t *c) { of(c)->resets++; }
    static void h_pulse_pc(cia_context_t *c, cycle_count_t clock) { of(c)->pulses.push_back(clock); }

    explicit CiaRig(int line_kind, const char *name = "CIA1")
    {
        actx = alarm_context_new("TestCPU");
        int_status = interrupt_status_new(&clk);
        interrupt_status_init(int_status, &opinfo);
        guard = clkguard_new(&clk, 0xFFF00000);

        ctx = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));
        ciacore_setup_context(ctx);
        ctx->name = lib_strdup(name);
        ctx->line_kind = line_kind;
        ctx->tod_period = 100000;
        ctx->clk_ptr = &clk;
        ctx->rmw_flag_ptr = &rmw;
        ctx->owner = this;
        ctx->undump_pa = h_undump_pa;
        ctx->undump_pb = h_undump_pb;
        ctx->store_pa = h_store_pa;
        ctx->store_pb = h_store_pb;
        ctx->store_sdr = h_store_sdr;
        ctx->read_pa = h_read_pa;
        ctx->read_pb = h_read_pb;
        ctx->read_icr = h_nothing;
        ctx->read_sdr = h_nothing;
        ctx->set_int = h_set_int;
        ctx->restore_int = h_restore_int;
        ctx->reset = h_reset;
        ctx->pulse_pc = h_pulse_pc;
        ciacore_init(ctx, actx, int_status, guard);
    }

    ~CiaRig()
    {
        ciacore_shutdown(ctx);
        clkguard_destroy(guard);
        interrupt_status_destroy(int_status);
        alarm_context_destroy(actx);
    }

    CiaRig(const CiaRig &) = delete;
    CiaRig &operator=(const CiaRig &) = delete;

    /* Resets the chip at the clock and forgets what was recorded. */
    void reset_at(cycle_count_t c)
    {
        clk = c;
        ciacore_reset(ctx);
        ints.clear();
        line_changes.clear();
        line = 0;
        stores_pa.clear();
        stores_pb.clear();
        undumps_pa.clear();
        undumps_pb.clear();
        sdr_out.clear();
        pulses.clear();
    }

    void set_clk(cycle_count_t c) { clk = c; }

    /* Runs the CPU up to the clock: every alarm due at or before it runs
       exactly at its due clock, as a CPU loop with one-cycle instructions
       would run it. The clock never goes back. */
    void run_to(cycle_count_t target)
    {
        while (alarm_context_next_pending_clk(actx) <= target) {
            cycle_count_t due = alarm_context_next_pending_clk(actx);
            if (clk < due)
                clk = due;
            alarm_context_dispatch(actx, clk);
        }
        if (clk < target)
            clk = target;
    }

    /* A store with store clock s: the CPU clock is s + 1 during it. */
    void store(cycle_count_t s, int reg, BYTE value)
    {
        run_to(s);
        clk = s + 1;
        ciacore_store(ctx, (WORD)reg, value);
    }

    /* A read at CPU clock r; alarms due in that very cycle have not run yet
       (the CPU loop runs them before an instruction, the read comes later
       in it). */
    BYTE read(cycle_count_t r, int reg)
    {
        run_to(r - 1);
        clk = r;
        return ciacore_read(ctx, (WORD)reg);
    }

    BYTE peek(cycle_count_t c, int reg)
    {
        run_to(c - 1);
        clk = c;
        return ciacore_peek(ctx, (WORD)reg);
    }

    /* The clock guard's work: the clock moves back by amount; the chip's
       callback runs first (it registered last), then the CPU's own. */
    void rebase(cycle_count_t amount)
    {
        clk -= amount;
        ciacore_clk_overflow_callback(amount, ctx);
        alarm_context_shift_clocks(actx, amount, -1);
        interrupt_shift_clocks(int_status, amount, -1);
    }
};

} // namespace zemu_test

#endif
