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

/* ------------------------------------------------------------------------ */
/* The computer as a CPU type of the 6502 core */

typedef int (*maincpu_jam_func_t)(const char *format, ...);

#define MAINCPU_JAM_FORMAT "   Main CPU: JAM at $%04X   "

#include "machine/6510core.h"

/* Derives the direct-fetch window for pc from the current rows: after
   every jump, branch, interrupt, reset and register import. */
static inline __attribute__((always_inline)) void maincpu_derive_window(unsigned int pc)
{
    unsigned int page = pc >> 8;
    BYTE *base = mem_tables.cur_base[page];
    maincpu_bank_base = base != nullptr ? base - (pc & 0xFF00) : nullptr;
    maincpu_bank_limit = mem_tables.cur_limit[page];
    maincpu_bank_pc = pc;
}

static inline __attribute__((always_inline)) void maincpu_export(const cpu_state_t &s)
{
    cpu_export(s, &maincpu_regs);
    maincpu_pc = s.pc;
}

static inline __attribute__((always_inline)) void maincpu_import(cpu_state_t &s)
{
    cpu_import(s, &maincpu_regs);
    maincpu_pc = s.pc;
    maincpu_derive_window(s.pc);
}

/* What the BRK and JAM hooks share with the loop: the jam question and
   the clock the bare run's budget counts from. */
typedef struct maincpu_loop_s {
    maincpu_jam_func_t jam;
    cycle_count_t start_clk;
} maincpu_loop_t;

template <bool Bare>
static WORD maincpu_perform_reset(void);

/* The computer's 6510 (Bare false) and the bare test entry (Bare true:
   zero-page operands through page 0's table entries, alarm context and
   interrupt status optional, no machine reset). */
template <bool Bare>
struct maincpu_cpu {
    typedef maincpu_loop_t loop_t;

    CPU_MEMBER cycle_count_t &clk() { return maincpu_clk; }

    /* Through the current page tables. addr may run past $FFFF (up to
       $100FE): the function comes from the unmasked page, which is the
       guard entry 256, and it gets the masked address. */
    CPU_MEMBER BYTE read(unsigned int addr) { return mem_tables.cur_read[addr >> 8]((WORD)addr); }
    CPU_MEMBER void store(unsigned int addr, BYTE value)
    {
        mem_tables.cur_store[addr >> 8]((WORD)addr, value);
    }

    /* Page 0's table entries (reported while the monitor watches memory). */
    CPU_MEMBER BYTE zp_table_read(unsigned int addr)
    {
        return mem_tables.cur_read[0]((WORD)(addr & 0xFF));
    }
    CPU_MEMBER void zp_table_store(unsigned int addr, BYTE value)
    {
        mem_tables.cur_store[0]((WORD)(addr & 0xFF), value);
    }

    /* The zero-page functions, called directly (the read inlined). */
    CPU_MEMBER BYTE zp_read(unsigned int addr)
    {
        if constexpr (Bare)
            return zp_table_read(addr);
        else
            return mem_read_zero_page_inline((WORD)(addr & 0xFF));
    }
    CPU_MEMBER void zp_store(unsigned int addr, BYTE value)
    {
        if constexpr (Bare)
            zp_table_store(addr, value);
        else
            mem_store_zero_page((WORD)(addr & 0xFF), value);
    }

    CPU_MEMBER BYTE *stack() { return c64_ram + 0x100; }
    CPU_MEMBER int &rmw_flag() { return maincpu_rmw_flag; }
    CPU_MEMBER DWORD &opinfo() { return maincpu_last_opcode_info; }
    CPU_MEMBER BYTE *fetch_base() { return maincpu_bank_base; }
    CPU_MEMBER int32_t fetch_limit() { return maincpu_bank_limit; }
    CPU_MEMBER void derive_window(unsigned int pc) { maincpu_derive_window(pc); }
    CPU_MEMBER void note_pc(WORD pc) { maincpu_pc = pc; }

    /* The 6510's SO input is not connected. */
    CPU_MEMBER void read_v(cpu_state_t &s) {}
    CPU_MEMBER void clear_v(void) {}

    static int brk(cpu_state_t &s, loop_t &loop, bool declined);
    static void jam(cpu_state_t &s, loop_t &loop);
};

/* BRK: a ROM trap where one may be installed, else the interrupt
   sequence. */
template <bool Bare>
__attribute__((always_inline)) inline int maincpu_cpu<Bare>::brk(cpu_state_t &s, loop_t &loop, bool declined)
{
    typedef maincpu_cpu<Bare> C;
    maincpu_clk += 7;
    maincpu_export(s);
    if (!declined && mem_rom_trap_allowed(s.pc)) {
        int result = traps_handler(&maincpu_regs.pc);
        if (result == 0) {
            maincpu_import(s);
            return -1;
        }
        if (result != -1) {
            /* Declined: the core runs the replaced instruction. */
            maincpu_clk -= 7;
            maincpu_import(s);
            return result;
        }
    }
    op_brk_push<C>(s);
    cpu_load_vector<C>(s, cpu_sequence_vector<C>(maincpu_alarm_context, maincpu_int_status,
                                                 MON_SPACE_COMPUTER));
    return -1;
}

/* The jam question; a reset answer resets at once, the monitor answer
   enters the monitor, any other answer runs the opcode again one cycle
   later. */
template <bool Bare>
__attribute__((always_inline)) inline void maincpu_cpu<Bare>::jam(cpu_state_t &s, loop_t &loop)
{
    maincpu_export(s);
    int action = loop.jam(MAINCPU_JAM_FORMAT, (unsigned int)s.pc);
    if (action == JAM_RESET || action == JAM_HARD_RESET) {
        if (action == JAM_HARD_RESET)
            mem_power_up();
        cycle_count_t ran = maincpu_clk - loop.start_clk;
        s.pc = maincpu_perform_reset<Bare>();
        loop.start_clk = maincpu_clk - ran;
    } else if (action == JAM_MONITOR) {
        mon_caller_space = MON_SPACE_COMPUTER;
        mon_enter();
        maincpu_import(s);
    } else {
        maincpu_clk++;
    }
}

/* ------------------------------------------------------------------------ */
/* Interrupts, reset */

/* The reset between two instructions: acknowledge, clear the interrupt
   status but keep a monitor request, restart the clock at 6, reset the
   machine (not in a bare run) and load the reset vector. A, X, Y, SP and
   the flags keep their values. Returns the new program counter: the loop's
   registers must not have their address taken (that would keep them out
   of host registers), so this rare path takes none of them. */
template <bool Bare>
static WORD maincpu_perform_reset(void)
{
    typedef maincpu_cpu<Bare> C;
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
    BYTE hi = C::read(0xFFFD);
    BYTE lo = C::read(0xFFFC);
    WORD pc = (WORD)((hi << 8) | lo);
    maincpu_pc = pc;
    maincpu_derive_window(pc);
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

/* The loop of maincpu_run (B false, never returns) and of
   maincpu_run_bare (B true: no machine reset, optional alarm context and
   interrupt status, stop conditions before each fetch). */
template <bool B>
static int maincpu_loop(const maincpu_bare_config_t *config)
{
    typedef maincpu_cpu<B> C;

    /* The working registers, local so they stay in host registers; the bare
       run starts from maincpu_regs, the machine from all zeros. */
    cpu_state_t s = {};
    if constexpr (B)
        maincpu_import(s);

    alarm_context_t *const ctx = maincpu_alarm_context;
    interrupt_status_t *const cs = maincpu_int_status;
    maincpu_loop_t loop = {machine_jam, maincpu_clk};
    cycle_count_t budget = 0;
    int stop_pc = -1;

    if constexpr (B) {
        budget = config->cycles;
        stop_pc = config->stop_pc;
        if (config->jam != nullptr)
            loop.jam = config->jam;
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
            if (flags & (INTFLAG_NMI | INTFLAG_IRQ))
                cpu_take_interrupt<C>(s, flags, cs, ctx, MON_SPACE_COMPUTER);
            /* 4. The trap function, then a reset (also one the trap asked for). */
            if (flags & (INTFLAG_TRAP | INTFLAG_RESET)) {
                if (flags & INTFLAG_TRAP) {
                    maincpu_export(s);
                    interrupt_do_trap(cs, s.pc);
                    maincpu_import(s);
                }
                if (cs->global_pending_int & INTFLAG_RESET) {
                    cycle_count_t ran = maincpu_clk - loop.start_clk;
                    s.pc = maincpu_perform_reset<B>();
                    loop.start_clk = maincpu_clk - ran;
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
            if (maincpu_clk - loop.start_clk >= budget) {
                maincpu_export(s);
                return MAINCPU_BARE_CYCLES;
            }
        }

        /* 7. One instruction. */
        cpu_step<C>(s, loop);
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
