/* maincpu.cpp - the computer's 6510: the execution loop that everything in
 * the emulated machine runs inside, interrupt sampling with the chip's exact
 * delays, resets, ROM traps on BRK, JAM opcodes, the monitor hooks, the
 * "MAINCPU" snapshot module and the monitor interface record.
 *
 * Start-up calls maincpu_run once; it never returns. Between two
 * instructions it runs the due alarms of the "MainCPU" context, then (only
 * when a request is pending) NMI/IRQ, TRAP/RESET, MONITOR/DMA and the alarms
 * again. The instruction set itself is in machine/6510core.h. */
#include "machine/maincpu.h"

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/snapshot.h"
#include "framework/traps.h"
#include "machine/c64.h"
#include "machine/mem.h"
#include "monitor/mon.h"

/* ------------------------------------------------------------------------ */
/* State */

cycle_count_t maincpu_clk = 6;
int maincpu_rmw_flag = 0;
DWORD maincpu_last_opcode_info = 0;
DWORD maincpu_pc = 0;
mos6510_regs_t maincpu_regs;
BYTE *maincpu_bank_base = nullptr;
int32_t maincpu_bank_limit = -1;
DWORD maincpu_bank_pc = 0;
void (*maincpu_pc_watch)(WORD pc) = nullptr;

/* Write cycles each instruction ends with: 3 BRK, 2 JSR and every
   read-modify-write opcode, 1 pushes and stores, 0 otherwise. */
const int maincpu_opcode_write_cycles[256] = {
    /*      0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F */
    /* 0 */ 3, 0, 0, 2, 0, 0, 2, 2, 1, 0, 0, 0, 0, 0, 2, 2,
    /* 1 */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 2,
    /* 2 */ 2, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 2, 2,
    /* 3 */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 2,
    /* 4 */ 0, 0, 0, 2, 0, 0, 2, 2, 1, 0, 0, 0, 0, 0, 2, 2,
    /* 5 */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 2,
    /* 6 */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 2, 2,
    /* 7 */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 2,
    /* 8 */ 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1,
    /* 9 */ 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1,
    /* A */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* B */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* C */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 2, 2,
    /* D */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 2,
    /* E */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 2, 2,
    /* F */ 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 0, 2, 0, 0, 2, 2,
};

/* Opcodes whose fetch reads two operand bytes: every absolute, absolute
   indexed and indirect-JMP form. JSR reads its high byte itself. */
const BYTE maincpu_opcode_word_operand[256] = {
    /*      0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F */
    /* 0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* 1 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* 2 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* 3 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* 4 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* 5 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* 6 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* 7 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* 8 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* 9 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* A */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* B */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* C */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* D */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
    /* E */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
    /* F */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1,
};

/* The instruction set works on these; it needs the globals above. */
#include "machine/6510core.h"

/* ------------------------------------------------------------------------ */
/* Register export and import, fetch window */

static inline __attribute__((always_inline)) void maincpu_export(const cpu_state_t &s)
{
    maincpu_regs.pc = s.pc;
    maincpu_regs.a = s.a;
    maincpu_regs.x = s.x;
    maincpu_regs.y = s.y;
    maincpu_regs.sp = s.sp;
    maincpu_regs.p = s.p;
    maincpu_regs.n = s.n;
    maincpu_regs.z = s.z;
    maincpu_pc = s.pc;
}

static inline __attribute__((always_inline)) void maincpu_import(cpu_state_t &s)
{
    s.pc = (WORD)maincpu_regs.pc;
    s.a = maincpu_regs.a;
    s.x = maincpu_regs.x;
    s.y = maincpu_regs.y;
    s.sp = maincpu_regs.sp;
    s.p = (BYTE)(maincpu_regs.p & 0x7D);
    s.n = maincpu_regs.n;
    s.z = maincpu_regs.z;
    maincpu_pc = s.pc;
    cpu_derive_window(s.pc);
}

/* ------------------------------------------------------------------------ */
/* Interrupts, reset, JAM */

/* The entry of an IRQ or NMI: pushes PC and status (B clear) and sets I;
   7 cycles. The caller loads the vector. */
static inline __attribute__((always_inline)) void maincpu_push_interrupt(cpu_state_t &s)
{
    s.p &= (BYTE)~MOS6510_FLAG_B;
    cpu_push_pc_status(s, s.pc);
    maincpu_last_opcode_info = 0;
    maincpu_clk += 7;
}

/* The reset between two instructions: acknowledge, clear the interrupt
   status but keep a monitor request, restart the clock at 6, reset the
   machine (not in a bare run) and load the reset vector. A, X, Y, SP and
   the flags keep their values. Returns the new program counter: the loop's
   registers must not have their address taken (that would keep them out
   of host registers), so this rare path takes none of them. */
template <bool Bare>
static WORD maincpu_perform_reset(void)
{
    interrupt_status_t *cs = maincpu_int_status;
    if (cs != nullptr) {
        interrupt_ack_reset(cs);
        int monitor = (cs->global_pending_int & INTFLAG_MONITOR) != 0;
        interrupt_status_reset(cs);
        if (monitor)
            interrupt_monitor_trap_on(cs);
    }
    maincpu_clk = 6;
    if constexpr (!Bare)
        machine_reset();
    BYTE hi = cpu_read(0xFFFD);
    BYTE lo = cpu_read(0xFFFC);
    WORD pc = (WORD)((hi << 8) | lo);
    maincpu_pc = pc;
    cpu_derive_window(pc);
    return pc;
}

void maincpu_reset(void)
{
    interrupt_status_t *cs = maincpu_int_status;
    int monitor = (cs->global_pending_int & INTFLAG_MONITOR) != 0;
    interrupt_status_reset(cs);
    if (monitor)
        interrupt_monitor_trap_on(cs);
    maincpu_clk = 6;
    machine_reset();
}

/* ------------------------------------------------------------------------ */
/* The loop */

typedef int (*maincpu_jam_func_t)(const char *format, ...);

#define MAINCPU_JAM_FORMAT "   Main CPU: JAM at $%04X   "

/* Runs due alarms: one comparison when nothing is due. */
template <bool Bare>
static inline __attribute__((always_inline)) void maincpu_run_alarms(alarm_context_t *ctx)
{
    if constexpr (Bare) {
        if (ctx == nullptr)
            return;
    }
    while (maincpu_clk >= alarm_context_next_pending_clk(ctx))
        alarm_context_dispatch(ctx, maincpu_clk);
}

/* The vector that ends a BRK or an IRQ entry, with PC and status pushed
   and the clock at the sequence's end. The alarms due inside the sequence
   run first, so that an NMI edge raised in one of its cycles is seen; an
   NMI from its first cycles takes the sequence over (interrupt.h). The
   sequence's start is taken from the clock after those alarms, so cycles
   the VIC-II steals in them move it as they move the NMI clock. Rare, so
   kept out of the loop. */
template <bool Bare>
static __attribute__((noinline)) unsigned int maincpu_sequence_vector(alarm_context_t *ctx,
                                                                     interrupt_status_t *cs)
{
    maincpu_run_alarms<Bare>(ctx);
    if constexpr (Bare) {
        if (cs == nullptr)
            return 0xFFFE;
    }
    if ((cs->global_pending_int & INTFLAG_NMI) && interrupt_nmi_takes_over(cs, maincpu_clk - 7)) {
        if (mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_STEPPING)
            mon_step_note_interrupt();
        return 0xFFFA;
    }
    return 0xFFFE;
}

/* The loop of maincpu_run (Bare false, never returns) and of
   maincpu_run_bare (Bare true: no machine reset, optional alarm context and
   interrupt status, stop conditions before each fetch). */
template <bool B>
static int maincpu_loop(const maincpu_bare_config_t *config)
{
    /* The working registers, local so they stay in host registers; the bare
       run starts from maincpu_regs, the machine from all zeros. */
    cpu_state_t s = {};
    if constexpr (B)
        maincpu_import(s);

    alarm_context_t *const ctx = maincpu_alarm_context;
    interrupt_status_t *const cs = maincpu_int_status;
    maincpu_jam_func_t jam = machine_jam;
    cycle_count_t start_clk = maincpu_clk;
    cycle_count_t budget = 0;
    int stop_pc = -1;

    if constexpr (B) {
        budget = config->cycles;
        stop_pc = config->stop_pc;
        if (config->jam != nullptr)
            jam = config->jam;
    }

    for (;;) {
        /* 1. Due alarms. */
        maincpu_run_alarms<B>(ctx);

        /* 2.-6. Pending requests; nothing at all when none is pending. */
        interrupt_flag_t flags = 0;
        if (!B || cs != nullptr)
            flags = interrupt_check_pending_interrupt(cs);
        if (flags != 0) {
            /* 3. At most one interrupt, a due NMI before a due IRQ. */
            if (flags & (INTFLAG_NMI | INTFLAG_IRQ)) {
                if ((flags & INTFLAG_NMI) && interrupt_check_nmi_delay(cs, maincpu_clk)) {
                    if (mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_STEPPING)
                        mon_step_note_interrupt();
                    interrupt_ack_nmi(cs);
                    maincpu_push_interrupt(s);
                    cpu_load_vector(s, 0xFFFA);
                } else if ((flags & INTFLAG_IRQ)
                           && interrupt_check_irq_delay(cs, maincpu_clk, s.p & MOS6510_FLAG_I)) {
                    if (mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_STEPPING)
                        mon_step_note_interrupt();
                    maincpu_push_interrupt(s);
                    cpu_load_vector(s, maincpu_sequence_vector<B>(ctx, cs));
                }
            }
            /* 4. The trap function, then a reset (also one the trap asked for). */
            if (flags & (INTFLAG_TRAP | INTFLAG_RESET)) {
                if (flags & INTFLAG_TRAP) {
                    maincpu_export(s);
                    interrupt_do_trap(cs, s.pc);
                    maincpu_import(s);
                }
                if (cs->global_pending_int & INTFLAG_RESET) {
                    cycle_count_t ran = maincpu_clk - start_clk;
                    s.pc = maincpu_perform_reset<B>();
                    start_clk = maincpu_clk - ran;
                }
            }
            /* 5. The monitor's checks and the DMA acknowledgement. */
            if (flags & (INTFLAG_MONITOR | INTFLAG_DMA)) {
                if (flags & INTFLAG_MONITOR) {
                    if (maincpu_pc_watch != nullptr)
                        maincpu_pc_watch((WORD)s.pc);
                    mon_caller_space = MON_SPACE_COMPUTER;
                    if (mon_take_registers_changed(MON_SPACE_COMPUTER))
                        maincpu_import(s);
                    int mask = mon_check_mask[MON_SPACE_COMPUTER];
                    if (mask != 0)
                        maincpu_export(s);
                    if (mask & MON_CHECK_CHECKPOINTS) {
                        if (mon_checkpoint_check(MON_SPACE_COMPUTER, s.pc,
                                                 mon_checkpoint_lists[MON_SPACE_COMPUTER])) {
                            mon_enter();
                            maincpu_import(s);
                        }
                    }
                    if (mask & MON_CHECK_STEPPING) {
                        mon_step_check(s.pc);
                        maincpu_import(s);
                    }
                    if (mask & MON_CHECK_WATCHPOINTS) {
                        mon_watch_check_pending(s.pc);
                        maincpu_import(s);
                    }
                }
                if (flags & INTFLAG_DMA) {
                    maincpu_export(s);
                    interrupt_ack_dma(cs);
                    maincpu_import(s);
                }
            }
            /* 6. Alarms again; an interrupt they raise waits for the next boundary. */
            maincpu_run_alarms<B>(ctx);
        }

        if constexpr (B) {
            if ((int)s.pc == stop_pc) {
                maincpu_export(s);
                return MAINCPU_BARE_STOP_PC;
            }
            if (maincpu_clk - start_clk >= budget) {
                maincpu_export(s);
                return MAINCPU_BARE_CYCLES;
            }
        }

        /* 7. Fetch: the opcode and both operand bytes straight from host
           memory inside a directly readable region, else through the page
           read functions at the clocks of their own cycles. */
        BYTE opcode, lo, hi;
        maincpu_pc = s.pc;
        if ((int32_t)s.pc < maincpu_bank_limit) {
            const BYTE *p = maincpu_bank_base + s.pc;
            opcode = p[0];
            lo = p[1];
            hi = p[2];
        } else {
            opcode = cpu_read(s.pc);
            maincpu_clk++;
            lo = cpu_read(s.pc + 1u);
            hi = 0;
            if (maincpu_opcode_word_operand[opcode]) {
                maincpu_clk++;
                hi = cpu_read(s.pc + 2u);
                maincpu_clk--;
            }
            maincpu_clk--;
            /* A direct fetch needs the PC at or above the window's start
               too. Only the wrap from $FFFF to $0000 moves the PC below it
               without a jump, and only an instruction at $FFFD-$FFFF can
               wrap; every limit is at most $FFFD, so that instruction is
               always fetched here. The window becomes page 0's, so the
               fetches after the wrap read the CPU port at $0000/$0001 (and
               never before the start of a ROM image). */
            if (s.pc > 0xFFFC)
                cpu_derive_window(0);
        }
        maincpu_last_opcode_info = opcode;
        bool trap_declined = false;

    execute:
        switch (opcode) {
        case 0x00: /* BRK: a ROM trap where one may be installed */
            maincpu_clk += 7;
            maincpu_export(s);
            if (!trap_declined && mem_rom_trap_allowed(s.pc)) {
                int result = traps_handler(&maincpu_regs.pc);
                if (result == 0) {
                    maincpu_import(s);
                    break;
                }
                if (result != -1) {
                    /* Declined: run the replaced instruction as if fetched. */
                    maincpu_clk -= 7;
                    maincpu_import(s);
                    opcode = (BYTE)result;
                    lo = (BYTE)(result >> 8);
                    hi = (BYTE)(result >> 16);
                    maincpu_last_opcode_info = opcode;
                    trap_declined = true;
                    goto execute;
                }
            }
            op_brk_push(s);
            cpu_load_vector(s, maincpu_sequence_vector<B>(ctx, cs));
            break;

        case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52: /* JAM */
        case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2: {
            maincpu_export(s);
            int action = jam(MAINCPU_JAM_FORMAT, (unsigned int)s.pc);
            if (action == JAM_RESET || action == JAM_HARD_RESET) {
                if (action == JAM_HARD_RESET)
                    mem_power_up();
                cycle_count_t ran = maincpu_clk - start_clk;
                s.pc = maincpu_perform_reset<B>();
                start_clk = maincpu_clk - ran;
            } else if (action == JAM_MONITOR) {
                mon_caller_space = MON_SPACE_COMPUTER;
                mon_enter();
                maincpu_import(s);
            } else {
                maincpu_clk++;
            }
            break;
        }

        case 0x01: op_ora(s, ld_indx<B>(s, lo)); break; /* ORA (zp,X) */
        case 0x03: rmw_indx<B, op_slo>(s, lo); break; /* SLO (zp,X) */
        case 0x04: maincpu_clk += 3; s.pc += 2; break; /* NOOP zp (no access) */
        case 0x05: op_ora(s, ld_zp<B>(s, lo)); break; /* ORA zp */
        case 0x06: rmw_zp<B, op_asl>(s, lo); break; /* ASL zp */
        case 0x07: rmw_zp<B, op_slo>(s, lo); break; /* SLO zp */
        case 0x08: op_php(s); break; /* PHP */
        case 0x09: op_ora(s, ld_imm(s, lo)); break; /* ORA #imm */
        case 0x0A: rmw_acc<op_asl>(s); break; /* ASL A */
        case 0x0B: op_anc(s, ld_imm(s, lo)); break; /* ANC #imm */
        case 0x0C: op_nop(s, ld_abs(s, lo, hi)); break; /* NOOP abs */
        case 0x0D: op_ora(s, ld_abs(s, lo, hi)); break; /* ORA abs */
        case 0x0E: rmw_abs<op_asl>(s, lo, hi); break; /* ASL abs */
        case 0x0F: rmw_abs<op_slo>(s, lo, hi); break; /* SLO abs */
        case 0x10: op_branch(s, !(s.n & 0x80), lo); break; /* BPL */
        case 0x11: op_ora(s, ld_indy<B>(s, lo)); break; /* ORA (zp),Y */
        case 0x13: rmw_indy<B, op_slo>(s, lo); break; /* SLO (zp),Y */
        case 0x14: maincpu_clk += 4; s.pc += 2; break; /* NOOP zp,X (no access) */
        case 0x15: op_ora(s, ld_zpi<B>(s, lo, s.x)); break; /* ORA zp,X */
        case 0x16: rmw_zpx<B, op_asl>(s, lo); break; /* ASL zp,X */
        case 0x17: rmw_zpx<B, op_slo>(s, lo); break; /* SLO zp,X */
        case 0x18: op_flag(s, MOS6510_FLAG_C, 0); break; /* CLC */
        case 0x19: op_ora(s, ld_absi(s, lo, hi, s.y)); break; /* ORA abs,Y */
        case 0x1A: op_implied(s); break; /* NOOP */
        case 0x1B: rmw_absi<op_slo>(s, lo, hi, s.y); break; /* SLO abs,Y */
        case 0x1C: op_nop(s, ld_absi(s, lo, hi, s.x)); break; /* NOOP abs,X */
        case 0x1D: op_ora(s, ld_absi(s, lo, hi, s.x)); break; /* ORA abs,X */
        case 0x1E: rmw_absi<op_asl>(s, lo, hi, s.x); break; /* ASL abs,X */
        case 0x1F: rmw_absi<op_slo>(s, lo, hi, s.x); break; /* SLO abs,X */
        case 0x20: op_jsr(s, lo); break; /* JSR */
        case 0x21: op_and(s, ld_indx<B>(s, lo)); break; /* AND (zp,X) */
        case 0x23: rmw_indx<B, op_rla>(s, lo); break; /* RLA (zp,X) */
        case 0x24: op_bit(s, ld_zp<B>(s, lo)); break; /* BIT zp */
        case 0x25: op_and(s, ld_zp<B>(s, lo)); break; /* AND zp */
        case 0x26: rmw_zp<B, op_rol>(s, lo); break; /* ROL zp */
        case 0x27: rmw_zp<B, op_rla>(s, lo); break; /* RLA zp */
        case 0x28: op_plp(s); break; /* PLP */
        case 0x29: op_and(s, ld_imm(s, lo)); break; /* AND #imm */
        case 0x2A: rmw_acc<op_rol>(s); break; /* ROL A */
        case 0x2B: op_anc(s, ld_imm(s, lo)); break; /* ANC #imm */
        case 0x2C: op_bit(s, ld_abs(s, lo, hi)); break; /* BIT abs */
        case 0x2D: op_and(s, ld_abs(s, lo, hi)); break; /* AND abs */
        case 0x2E: rmw_abs<op_rol>(s, lo, hi); break; /* ROL abs */
        case 0x2F: rmw_abs<op_rla>(s, lo, hi); break; /* RLA abs */
        case 0x30: op_branch(s, s.n & 0x80, lo); break; /* BMI */
        case 0x31: op_and(s, ld_indy<B>(s, lo)); break; /* AND (zp),Y */
        case 0x33: rmw_indy<B, op_rla>(s, lo); break; /* RLA (zp),Y */
        case 0x34: maincpu_clk += 4; s.pc += 2; break; /* NOOP zp,X (no access) */
        case 0x35: op_and(s, ld_zpi<B>(s, lo, s.x)); break; /* AND zp,X */
        case 0x36: rmw_zpx<B, op_rol>(s, lo); break; /* ROL zp,X */
        case 0x37: rmw_zpx<B, op_rla>(s, lo); break; /* RLA zp,X */
        case 0x38: op_flag(s, 0, MOS6510_FLAG_C); break; /* SEC */
        case 0x39: op_and(s, ld_absi(s, lo, hi, s.y)); break; /* AND abs,Y */
        case 0x3A: op_implied(s); break; /* NOOP */
        case 0x3B: rmw_absi<op_rla>(s, lo, hi, s.y); break; /* RLA abs,Y */
        case 0x3C: op_nop(s, ld_absi(s, lo, hi, s.x)); break; /* NOOP abs,X */
        case 0x3D: op_and(s, ld_absi(s, lo, hi, s.x)); break; /* AND abs,X */
        case 0x3E: rmw_absi<op_rol>(s, lo, hi, s.x); break; /* ROL abs,X */
        case 0x3F: rmw_absi<op_rla>(s, lo, hi, s.x); break; /* RLA abs,X */
        case 0x40: op_rti(s); break; /* RTI */
        case 0x41: op_eor(s, ld_indx<B>(s, lo)); break; /* EOR (zp,X) */
        case 0x43: rmw_indx<B, op_sre>(s, lo); break; /* SRE (zp,X) */
        case 0x44: maincpu_clk += 3; s.pc += 2; break; /* NOOP zp (no access) */
        case 0x45: op_eor(s, ld_zp<B>(s, lo)); break; /* EOR zp */
        case 0x46: rmw_zp<B, op_lsr>(s, lo); break; /* LSR zp */
        case 0x47: rmw_zp<B, op_sre>(s, lo); break; /* SRE zp */
        case 0x48: op_pha(s); break; /* PHA */
        case 0x49: op_eor(s, ld_imm(s, lo)); break; /* EOR #imm */
        case 0x4A: rmw_acc<op_lsr>(s); break; /* LSR A */
        case 0x4B: op_asr(s, ld_imm(s, lo)); break; /* ASR #imm */
        case 0x4C: op_jmp_abs(s, lo, hi); break; /* JMP abs */
        case 0x4D: op_eor(s, ld_abs(s, lo, hi)); break; /* EOR abs */
        case 0x4E: rmw_abs<op_lsr>(s, lo, hi); break; /* LSR abs */
        case 0x4F: rmw_abs<op_sre>(s, lo, hi); break; /* SRE abs */
        case 0x50: op_branch(s, !(s.p & MOS6510_FLAG_V), lo); break; /* BVC */
        case 0x51: op_eor(s, ld_indy<B>(s, lo)); break; /* EOR (zp),Y */
        case 0x53: rmw_indy<B, op_sre>(s, lo); break; /* SRE (zp),Y */
        case 0x54: maincpu_clk += 4; s.pc += 2; break; /* NOOP zp,X (no access) */
        case 0x55: op_eor(s, ld_zpi<B>(s, lo, s.x)); break; /* EOR zp,X */
        case 0x56: rmw_zpx<B, op_lsr>(s, lo); break; /* LSR zp,X */
        case 0x57: rmw_zpx<B, op_sre>(s, lo); break; /* SRE zp,X */
        case 0x58: op_cli(s); break; /* CLI */
        case 0x59: op_eor(s, ld_absi(s, lo, hi, s.y)); break; /* EOR abs,Y */
        case 0x5A: op_implied(s); break; /* NOOP */
        case 0x5B: rmw_absi<op_sre>(s, lo, hi, s.y); break; /* SRE abs,Y */
        case 0x5C: op_nop(s, ld_absi(s, lo, hi, s.x)); break; /* NOOP abs,X */
        case 0x5D: op_eor(s, ld_absi(s, lo, hi, s.x)); break; /* EOR abs,X */
        case 0x5E: rmw_absi<op_lsr>(s, lo, hi, s.x); break; /* LSR abs,X */
        case 0x5F: rmw_absi<op_sre>(s, lo, hi, s.x); break; /* SRE abs,X */
        case 0x60: op_rts(s); break; /* RTS */
        case 0x61: op_adc(s, ld_indx<B>(s, lo)); break; /* ADC (zp,X) */
        case 0x63: rmw_indx<B, op_rra>(s, lo); break; /* RRA (zp,X) */
        case 0x64: maincpu_clk += 3; s.pc += 2; break; /* NOOP zp (no access) */
        case 0x65: op_adc(s, ld_zp<B>(s, lo)); break; /* ADC zp */
        case 0x66: rmw_zp<B, op_ror>(s, lo); break; /* ROR zp */
        case 0x67: rmw_zp<B, op_rra>(s, lo); break; /* RRA zp */
        case 0x68: op_pla(s); break; /* PLA */
        case 0x69: op_adc(s, ld_imm(s, lo)); break; /* ADC #imm */
        case 0x6A: rmw_acc<op_ror>(s); break; /* ROR A */
        case 0x6B: op_arr(s, ld_imm(s, lo)); break; /* ARR #imm */
        case 0x6C: op_jmp_ind(s, lo, hi); break; /* JMP (abs) */
        case 0x6D: op_adc(s, ld_abs(s, lo, hi)); break; /* ADC abs */
        case 0x6E: rmw_abs<op_ror>(s, lo, hi); break; /* ROR abs */
        case 0x6F: rmw_abs<op_rra>(s, lo, hi); break; /* RRA abs */
        case 0x70: op_branch(s, s.p & MOS6510_FLAG_V, lo); break; /* BVS */
        case 0x71: op_adc(s, ld_indy<B>(s, lo)); break; /* ADC (zp),Y */
        case 0x73: rmw_indy<B, op_rra>(s, lo); break; /* RRA (zp),Y */
        case 0x74: maincpu_clk += 4; s.pc += 2; break; /* NOOP zp,X (no access) */
        case 0x75: op_adc(s, ld_zpi<B>(s, lo, s.x)); break; /* ADC zp,X */
        case 0x76: rmw_zpx<B, op_ror>(s, lo); break; /* ROR zp,X */
        case 0x77: rmw_zpx<B, op_rra>(s, lo); break; /* RRA zp,X */
        case 0x78: op_sei(s); break; /* SEI */
        case 0x79: op_adc(s, ld_absi(s, lo, hi, s.y)); break; /* ADC abs,Y */
        case 0x7A: op_implied(s); break; /* NOOP */
        case 0x7B: rmw_absi<op_rra>(s, lo, hi, s.y); break; /* RRA abs,Y */
        case 0x7C: op_nop(s, ld_absi(s, lo, hi, s.x)); break; /* NOOP abs,X */
        case 0x7D: op_adc(s, ld_absi(s, lo, hi, s.x)); break; /* ADC abs,X */
        case 0x7E: rmw_absi<op_ror>(s, lo, hi, s.x); break; /* ROR abs,X */
        case 0x7F: rmw_absi<op_rra>(s, lo, hi, s.x); break; /* RRA abs,X */
        case 0x80: op_nop(s, ld_imm(s, lo)); break; /* NOOP #imm */
        case 0x81: st_indx<B>(s, lo, s.a); break; /* STA (zp,X) */
        case 0x82: op_nop(s, ld_imm(s, lo)); break; /* NOOP #imm */
        case 0x83: st_indx<B>(s, lo, (BYTE)(s.a & s.x)); break; /* SAX (zp,X) */
        case 0x84: st_zp<B>(s, lo, s.y); break; /* STY zp */
        case 0x85: st_zp<B>(s, lo, s.a); break; /* STA zp */
        case 0x86: st_zp<B>(s, lo, s.x); break; /* STX zp */
        case 0x87: st_zp<B>(s, lo, (BYTE)(s.a & s.x)); break; /* SAX zp */
        case 0x88: s.y = op_transfer(s, (BYTE)(s.y - 1)); break; /* DEY */
        case 0x89: op_nop(s, ld_imm(s, lo)); break; /* NOOP #imm */
        case 0x8A: s.a = op_transfer(s, s.x); break; /* TXA */
        case 0x8B: op_ane(s, ld_imm(s, lo)); break; /* ANE #imm */
        case 0x8C: st_abs(s, lo, hi, s.y); break; /* STY abs */
        case 0x8D: st_abs(s, lo, hi, s.a); break; /* STA abs */
        case 0x8E: st_abs(s, lo, hi, s.x); break; /* STX abs */
        case 0x8F: st_abs(s, lo, hi, (BYTE)(s.a & s.x)); break; /* SAX abs */
        case 0x90: op_branch(s, !(s.p & MOS6510_FLAG_C), lo); break; /* BCC */
        case 0x91: st_indy<B>(s, lo, s.a); break; /* STA (zp),Y */
        case 0x93: st_indy_sh<B>(s, lo, (BYTE)(s.a & s.x)); break; /* SHA (zp),Y */
        case 0x94: st_zpi<B>(s, lo, s.x, s.y); break; /* STY zp,X */
        case 0x95: st_zpi<B>(s, lo, s.x, s.a); break; /* STA zp,X */
        case 0x96: st_zpi<B>(s, lo, s.y, s.x); break; /* STX zp,Y */
        case 0x97: st_zpi_table(s, lo, s.y, (BYTE)(s.a & s.x)); break; /* SAX zp,Y */
        case 0x98: s.a = op_transfer(s, s.y); break; /* TYA */
        case 0x99: st_absi(s, lo, hi, s.y, s.a); break; /* STA abs,Y */
        case 0x9A: s.sp = s.x; op_implied(s); break; /* TXS */
        case 0x9B: s.sp = (BYTE)(s.a & s.x); st_absi_sh(s, lo, hi, s.y, s.sp); break; /* SHS abs,Y */
        case 0x9C: st_absi_sh(s, lo, hi, s.x, s.y); break; /* SHY abs,X */
        case 0x9D: st_absi(s, lo, hi, s.x, s.a); break; /* STA abs,X */
        case 0x9E: st_absi_sh(s, lo, hi, s.y, s.x); break; /* SHX abs,Y */
        case 0x9F: st_absi_sh(s, lo, hi, s.y, (BYTE)(s.a & s.x)); break; /* SHA abs,Y */
        case 0xA0: op_ldy(s, ld_imm(s, lo)); break; /* LDY #imm */
        case 0xA1: op_lda(s, ld_indx<B>(s, lo)); break; /* LDA (zp,X) */
        case 0xA2: op_ldx(s, ld_imm(s, lo)); break; /* LDX #imm */
        case 0xA3: op_lax(s, ld_indx<B>(s, lo)); break; /* LAX (zp,X) */
        case 0xA4: op_ldy(s, ld_zp<B>(s, lo)); break; /* LDY zp */
        case 0xA5: op_lda(s, ld_zp<B>(s, lo)); break; /* LDA zp */
        case 0xA6: op_ldx(s, ld_zp<B>(s, lo)); break; /* LDX zp */
        case 0xA7: op_lax(s, ld_zp<B>(s, lo)); break; /* LAX zp */
        case 0xA8: s.y = op_transfer(s, s.a); break; /* TAY */
        case 0xA9: op_lda(s, ld_imm(s, lo)); break; /* LDA #imm */
        case 0xAA: s.x = op_transfer(s, s.a); break; /* TAX */
        case 0xAB: op_lxa(s, ld_imm(s, lo)); break; /* LXA #imm */
        case 0xAC: op_ldy(s, ld_abs(s, lo, hi)); break; /* LDY abs */
        case 0xAD: op_lda(s, ld_abs(s, lo, hi)); break; /* LDA abs */
        case 0xAE: op_ldx(s, ld_abs(s, lo, hi)); break; /* LDX abs */
        case 0xAF: op_lax(s, ld_abs(s, lo, hi)); break; /* LAX abs */
        case 0xB0: op_branch(s, s.p & MOS6510_FLAG_C, lo); break; /* BCS */
        case 0xB1: op_lda(s, ld_indy<B>(s, lo)); break; /* LDA (zp),Y */
        case 0xB3: op_lax(s, ld_indy<B>(s, lo)); break; /* LAX (zp),Y */
        case 0xB4: op_ldy(s, ld_zpi<B>(s, lo, s.x)); break; /* LDY zp,X */
        case 0xB5: op_lda(s, ld_zpi<B>(s, lo, s.x)); break; /* LDA zp,X */
        case 0xB6: op_ldx(s, ld_zpi<B>(s, lo, s.y)); break; /* LDX zp,Y */
        case 0xB7: op_lax(s, ld_zpi<B>(s, lo, s.y)); break; /* LAX zp,Y */
        case 0xB8: op_flag(s, MOS6510_FLAG_V, 0); break; /* CLV */
        case 0xB9: op_lda(s, ld_absi(s, lo, hi, s.y)); break; /* LDA abs,Y */
        case 0xBA: s.x = op_transfer(s, s.sp); break; /* TSX */
        case 0xBB: op_las(s, ld_absi(s, lo, hi, s.y)); break; /* LAS abs,Y */
        case 0xBC: op_ldy(s, ld_absi(s, lo, hi, s.x)); break; /* LDY abs,X */
        case 0xBD: op_lda(s, ld_absi(s, lo, hi, s.x)); break; /* LDA abs,X */
        case 0xBE: op_ldx(s, ld_absi(s, lo, hi, s.y)); break; /* LDX abs,Y */
        case 0xBF: op_lax(s, ld_absi(s, lo, hi, s.y)); break; /* LAX abs,Y */
        case 0xC0: op_cmp(s, s.y, ld_imm(s, lo)); break; /* CPY #imm */
        case 0xC1: op_cmp(s, s.a, ld_indx<B>(s, lo)); break; /* CMP (zp,X) */
        case 0xC2: op_nop(s, ld_imm(s, lo)); break; /* NOOP #imm */
        case 0xC3: rmw_indx<B, op_dcp>(s, lo); break; /* DCP (zp,X) */
        case 0xC4: op_cmp(s, s.y, ld_zp<B>(s, lo)); break; /* CPY zp */
        case 0xC5: op_cmp(s, s.a, ld_zp<B>(s, lo)); break; /* CMP zp */
        case 0xC6: rmw_zp<B, op_dec>(s, lo); break; /* DEC zp */
        case 0xC7: rmw_zp<B, op_dcp>(s, lo); break; /* DCP zp */
        case 0xC8: s.y = op_transfer(s, (BYTE)(s.y + 1)); break; /* INY */
        case 0xC9: op_cmp(s, s.a, ld_imm(s, lo)); break; /* CMP #imm */
        case 0xCA: s.x = op_transfer(s, (BYTE)(s.x - 1)); break; /* DEX */
        case 0xCB: op_sbx(s, ld_imm(s, lo)); break; /* SBX #imm */
        case 0xCC: op_cmp(s, s.y, ld_abs(s, lo, hi)); break; /* CPY abs */
        case 0xCD: op_cmp(s, s.a, ld_abs(s, lo, hi)); break; /* CMP abs */
        case 0xCE: rmw_abs<op_dec>(s, lo, hi); break; /* DEC abs */
        case 0xCF: rmw_abs<op_dcp>(s, lo, hi); break; /* DCP abs */
        case 0xD0: op_branch(s, s.z != 0, lo); break; /* BNE */
        case 0xD1: op_cmp(s, s.a, ld_indy<B>(s, lo)); break; /* CMP (zp),Y */
        case 0xD3: rmw_indy<B, op_dcp>(s, lo); break; /* DCP (zp),Y */
        case 0xD4: maincpu_clk += 4; s.pc += 2; break; /* NOOP zp,X (no access) */
        case 0xD5: op_cmp(s, s.a, ld_zpi<B>(s, lo, s.x)); break; /* CMP zp,X */
        case 0xD6: rmw_zpx<B, op_dec, true>(s, lo); break; /* DEC zp,X */
        case 0xD7: rmw_zpx<B, op_dcp, true>(s, lo); break; /* DCP zp,X */
        case 0xD8: op_flag(s, MOS6510_FLAG_D, 0); break; /* CLD */
        case 0xD9: op_cmp(s, s.a, ld_absi(s, lo, hi, s.y)); break; /* CMP abs,Y */
        case 0xDA: op_implied(s); break; /* NOOP */
        case 0xDB: rmw_absi<op_dcp>(s, lo, hi, s.y); break; /* DCP abs,Y */
        case 0xDC: op_nop(s, ld_absi(s, lo, hi, s.x)); break; /* NOOP abs,X */
        case 0xDD: op_cmp(s, s.a, ld_absi(s, lo, hi, s.x)); break; /* CMP abs,X */
        case 0xDE: rmw_absi<op_dec>(s, lo, hi, s.x); break; /* DEC abs,X */
        case 0xDF: rmw_absi<op_dcp>(s, lo, hi, s.x); break; /* DCP abs,X */
        case 0xE0: op_cmp(s, s.x, ld_imm(s, lo)); break; /* CPX #imm */
        case 0xE1: op_sbc(s, ld_indx<B>(s, lo)); break; /* SBC (zp,X) */
        case 0xE2: op_nop(s, ld_imm(s, lo)); break; /* NOOP #imm */
        case 0xE3: rmw_indx<B, op_isb>(s, lo); break; /* ISB (zp,X) */
        case 0xE4: op_cmp(s, s.x, ld_zp<B>(s, lo)); break; /* CPX zp */
        case 0xE5: op_sbc(s, ld_zp<B>(s, lo)); break; /* SBC zp */
        case 0xE6: rmw_zp<B, op_inc>(s, lo); break; /* INC zp */
        case 0xE7: rmw_zp<B, op_isb>(s, lo); break; /* ISB zp */
        case 0xE8: s.x = op_transfer(s, (BYTE)(s.x + 1)); break; /* INX */
        case 0xE9: op_sbc(s, ld_imm(s, lo)); break; /* SBC #imm */
        case 0xEA: op_implied(s); break; /* NOP */
        case 0xEB: op_sbc(s, ld_imm(s, lo)); break; /* USBC #imm */
        case 0xEC: op_cmp(s, s.x, ld_abs(s, lo, hi)); break; /* CPX abs */
        case 0xED: op_sbc(s, ld_abs(s, lo, hi)); break; /* SBC abs */
        case 0xEE: rmw_abs<op_inc>(s, lo, hi); break; /* INC abs */
        case 0xEF: rmw_abs<op_isb>(s, lo, hi); break; /* ISB abs */
        case 0xF0: op_branch(s, s.z == 0, lo); break; /* BEQ */
        case 0xF1: op_sbc(s, ld_indy<B>(s, lo)); break; /* SBC (zp),Y */
        case 0xF3: rmw_indy<B, op_isb>(s, lo); break; /* ISB (zp),Y */
        case 0xF4: maincpu_clk += 4; s.pc += 2; break; /* NOOP zp,X (no access) */
        case 0xF5: op_sbc(s, ld_zpi<B>(s, lo, s.x)); break; /* SBC zp,X */
        case 0xF6: rmw_zpx<B, op_inc>(s, lo); break; /* INC zp,X */
        case 0xF7: rmw_zpx<B, op_isb>(s, lo); break; /* ISB zp,X */
        case 0xF8: op_flag(s, 0, MOS6510_FLAG_D); break; /* SED */
        case 0xF9: op_sbc(s, ld_absi(s, lo, hi, s.y)); break; /* SBC abs,Y */
        case 0xFA: op_implied(s); break; /* NOOP */
        case 0xFB: rmw_absi<op_isb>(s, lo, hi, s.y); break; /* ISB abs,Y */
        case 0xFC: op_nop(s, ld_absi(s, lo, hi, s.x)); break; /* NOOP abs,X */
        case 0xFD: op_sbc(s, ld_absi(s, lo, hi, s.x)); break; /* SBC abs,X */
        case 0xFE: rmw_absi<op_inc>(s, lo, hi, s.x); break; /* INC abs,X */
        case 0xFF: rmw_absi<op_isb>(s, lo, hi, s.x); break; /* ISB abs,X */
        }
    }
}

[[noreturn]] void maincpu_run(void)
{
    mem_set_bank_pointer(&maincpu_bank_base, &maincpu_bank_limit);
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_loop<false>(nullptr);
    __builtin_unreachable();
}

int maincpu_run_bare(DWORD pc, const maincpu_bare_config_t *config)
{
    maincpu_regs.pc = pc & 0xFFFF;
    mem_set_bank_pointer(&maincpu_bank_base, &maincpu_bank_limit);
    return maincpu_loop<true>(config);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

#define MAINCPU_SNAP_MAJOR 1
#define MAINCPU_SNAP_MINOR 1

int maincpu_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, "MAINCPU", MAINCPU_SNAP_MAJOR,
                                                  MAINCPU_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    if (snapshot_module_write_dword(m, maincpu_clk) < 0
        || snapshot_module_write_byte(m, maincpu_regs.a) < 0
        || snapshot_module_write_byte(m, maincpu_regs.x) < 0
        || snapshot_module_write_byte(m, maincpu_regs.y) < 0
        || snapshot_module_write_byte(m, maincpu_regs.sp) < 0
        || snapshot_module_write_word(m, (WORD)maincpu_regs.pc) < 0
        || snapshot_module_write_byte(m, mos6510_get_status(&maincpu_regs)) < 0
        || snapshot_module_write_dword(m, maincpu_last_opcode_info) < 0
        || interrupt_write_snapshot(maincpu_int_status, m) < 0
        || interrupt_write_new_snapshot(maincpu_int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

/* Any module version is read with this layout. */
int maincpu_snapshot_read_module(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "MAINCPU", &major, &minor);
    if (m == nullptr)
        return -1;

    /* The value last read by a chip is unknown now: no RMW replay. */
    maincpu_rmw_flag = -1;

    BYTE a, x, y, sp, status;
    WORD pc;
    if (snapshot_module_read_dword(m, &maincpu_clk) < 0
        || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0
        || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0
        || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0
        || snapshot_module_read_dword(m, &maincpu_last_opcode_info) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    maincpu_regs.a = a;
    maincpu_regs.x = x;
    maincpu_regs.y = y;
    maincpu_regs.sp = sp;
    maincpu_regs.pc = pc;
    mos6510_set_status(&maincpu_regs, status);

    if (interrupt_read_snapshot(maincpu_int_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    /* Older modules end here; the chips' modules rebuild the counts. */
    interrupt_read_new_snapshot(maincpu_int_status, m);

    return snapshot_module_close(m);
}

/* ------------------------------------------------------------------------ */
/* Monitor interface */

mon_interface_t *maincpu_monitor_interface_get(void)
{
    mon_interface_t *mi = maincpu_monitor_interface;
    if (mi == nullptr)
        return nullptr;
    mi->cpu_regs = &maincpu_regs;
    mi->z80_cpu_regs = nullptr;
    mi->int_status = maincpu_int_status;
    mi->clk = &maincpu_clk;
    mi->current_bank = 0;
    mi->mem_bank_list = mem_bank_names;
    mi->mem_bank_from_name = mem_bank_by_name;
    mi->mem_bank_read = mem_bank_read;
    mi->mem_bank_peek = mem_bank_peek;
    mi->mem_bank_write = mem_bank_write;
    mi->get_mem_bank_ioregs = mem_ioregs;
    mi->toggle_watchpoints_func = mem_watch_enable;
    mi->set_bank_base = nullptr;
    mi->get_line_cycle = c64_raster_pos;
    return mi;
}

/* ------------------------------------------------------------------------ */
/* Interrupt status life */

interrupt_status_t *maincpu_int_status_new(void)
{
    maincpu_int_status = interrupt_status_new(&maincpu_clk);
    return maincpu_int_status;
}

void maincpu_int_status_init(void)
{
    interrupt_status_init(maincpu_int_status, &maincpu_last_opcode_info);
}

void maincpu_int_status_destroy(void)
{
    interrupt_status_destroy(maincpu_int_status);
    maincpu_int_status = nullptr;
}
