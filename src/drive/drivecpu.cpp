/* drivecpu.cpp - the 6502 of each hardware-level drive. It runs the same
 * instruction set as the computer's 6510 (machine/6510core.h, instanced
 * here for a drive), on the drive's own clock, alarms, clock guard and
 * interrupt status, with every data access through the drive's page
 * tables.
 *
 * A drive runs lazily: whenever the computer is about to see or change
 * something the drive shares (bus lines, the parallel cable), before a
 * snapshot, before a clock rebase and once per frame, the drive catches up
 * with the main clock in bursts of at most 4,096 main cycles. Main cycles
 * become drive cycles through two tables per drive (16.16 fixed point, so
 * a 1 or 2 MHz drive stays in proportion to a PAL or NTSC computer); the
 * fraction is carried from burst to burst and an instruction that runs
 * past a burst's end is taken off the next one.
 *
 * What the drive adds to the instruction set: its SO input (byte ready
 * sets V, read by PHP, BVC and BVS; clearing V consumes it), the idle traps
 * on BRK at the patched DOS idle loops, the JAM question with the model's
 * name, the monitor's hooks for its memory space, and the "DRIVECPU%d"
 * snapshot module. */
#include "drive/drivecpu.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/machine.h"
#include "drive/drivemem.h"
#include "drive/rotation.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "machine/c64drive.h"
#include "machine/maincpu.h"
#include "machine/6510core.h"

/* ------------------------------------------------------------------------ */
/* State */

/* floor(1,000,000 / 985,248 x 65,536): a PAL computer until told otherwise. */
DWORD drive_sync_factor = 66517;

int (*drivecpu_jam_func)(const char *format, ...) = machine_jam;

/* The drive whose burst runs; NULL between bursts. The CPU type below
   reaches the drive through these. */
static drive_context_t *drivecpu_drv;
static drivecpu_context_t *drivecpu_cpu;
static drivecpu_data_t *drivecpu_data;
static cycle_count_t *drivecpu_clk;

#define DRIVECPU_CLK_MAX 0xFFF00000u     /* the drive clock guard's maximum */
#define DRIVECPU_SKIP_GAP 0xFFFFFFu      /* a longer gap is not emulated ... */
#define DRIVECPU_SKIP_MIN_CLK 934639u    /* ... once the drive runs this long */

/* ------------------------------------------------------------------------ */
/* Fetch window */

/* The window for pc from the live map's fetch pages: after every jump,
   branch, return, interrupt, reset and map rebuild. */
static inline __attribute__((always_inline)) void drivecpu_derive_window(drivecpu_context_t *cpu,
                                                                        const drivecpu_data_t *data,
                                                                        unsigned int pc)
{
    unsigned int page = pc >> 8;
    BYTE *base = data->fetch_table[page];
    cpu->fetch_base = base != nullptr ? base - (pc & 0xFF00) : nullptr;
    cpu->fetch_limit = data->fetch_limit_table[page];
}

void drivecpu_set_bank_base(void *context)
{
    drive_context_t *drv = (drive_context_t *)context;
    drivecpu_derive_window(drv->cpu, drv->cpu_data, drv->cpu->regs.pc & 0xFFFF);
}

/* ------------------------------------------------------------------------ */
/* The drive as a CPU type of the 6502 core */

typedef struct drivecpu_loop_s {
} drivecpu_loop_t;

struct drivecpu_core {
    typedef drivecpu_loop_t loop_t;

    CPU_MEMBER cycle_count_t &clk() { return *drivecpu_clk; }
    CPU_MEMBER BYTE read(unsigned int addr)
    {
        return drivecpu_data->read_table[addr >> 8](drivecpu_drv, (WORD)addr);
    }
    CPU_MEMBER void store(unsigned int addr, BYTE value)
    {
        drivecpu_data->store_table[addr >> 8](drivecpu_drv, (WORD)addr, value);
    }
    /* Zero page is an ordinary page of the map. */
    CPU_MEMBER BYTE zp_read(unsigned int addr)
    {
        return drivecpu_data->read_table[0](drivecpu_drv, (WORD)addr);
    }
    CPU_MEMBER void zp_store(unsigned int addr, BYTE value)
    {
        drivecpu_data->store_table[0](drivecpu_drv, (WORD)addr, value);
    }
    CPU_MEMBER BYTE zp_table_read(unsigned int addr) { return zp_read(addr); }
    CPU_MEMBER void zp_table_store(unsigned int addr, BYTE value) { zp_store(addr, value); }
    CPU_MEMBER BYTE *stack() { return drivecpu_cpu->stack; }
    CPU_MEMBER int &rmw_flag() { return drivecpu_cpu->in_rmw_write; }
    CPU_MEMBER DWORD &opinfo() { return drivecpu_cpu->opcode_info; }
    CPU_MEMBER BYTE *fetch_base() { return drivecpu_cpu->fetch_base; }
    CPU_MEMBER int32_t fetch_limit() { return drivecpu_cpu->fetch_limit; }
    CPU_MEMBER void derive_window(unsigned int pc)
    {
        drivecpu_derive_window(drivecpu_cpu, drivecpu_data, pc);
    }
    CPU_MEMBER void note_pc(WORD pc) {}

    /* SO: byte ready sets V. The disk is brought up to the clock first, so
       that a byte that has passed the head by now is seen. */
    CPU_MEMBER void read_v(cpu_state_t &s)
    {
        drive_t *drive = drivecpu_drv->drive;
        if (drive->spin_condition == 0x06)
            rotation_rotate_disk(drive);
        if (drive->byte_ready_pending)
            s.p |= MOS6510_FLAG_V;
    }
    /* Clearing V consumes the byte-ready edge. */
    CPU_MEMBER void clear_v(void)
    {
        drive_t *drive = drivecpu_drv->drive;
        if (drive->spin_condition == 0x06)
            rotation_rotate_disk(drive);
        drive->byte_ready_pending = 0;
    }

    CPU_MEMBER int brk(cpu_state_t &s, loop_t &loop, bool declined);
    CPU_MEMBER void jam(cpu_state_t &s, loop_t &loop);
};

typedef drivecpu_core drivecpu_cpu_t;

/* The idle traps: a BRK at a patched idle loop continues behind it without
   pushing anything; under idle method 2 the 1541's jumps to the next
   event (an alarm or the burst's end) instead of running the loop. Any
   other BRK is the interrupt sequence. */
__attribute__((always_inline)) inline int drivecpu_core::brk(cpu_state_t &s, loop_t &loop,
                                                            bool declined)
{
    typedef drivecpu_cpu_t C;
    cycle_count_t &clk = C::clk();
    clk += 7;
    if (s.pc == 0xEC9B) {
        s.pc = 0xEBFF;
        if (drivecpu_drv->drive->idle_method == DRIVE_IDLE_TRAP_IDLE) {
            cycle_count_t next = alarm_context_next_pending_clk(drivecpu_cpu->alarms);
            if (next > drivecpu_cpu->stop_clock)
                next = drivecpu_cpu->stop_clock;
            if (next > clk)
                clk = next;
        }
        C::derive_window(s.pc);
        return -1;
    }
    if (s.pc == 0xDAEE) {
        s.pc = 0xDAF6;
        C::derive_window(s.pc);
        return -1;
    }
    op_brk_push<C>(s);
    cpu_load_vector<C>(s, cpu_sequence_vector<C>(drivecpu_cpu->alarms,
                                                 drivecpu_cpu->interrupt_status,
                                                 drivecpu_cpu->memspace));
    return -1;
}

/* The registers again from `regs`, after whatever had them: the monitor,
   a trap function, the JAM question. */
static inline __attribute__((always_inline)) void drivecpu_reload(cpu_state_t &s)
{
    cpu_import(s, &drivecpu_cpu->regs);
    drivecpu_derive_window(drivecpu_cpu, drivecpu_data, s.pc);
}

__attribute__((always_inline)) inline void drivecpu_core::jam(cpu_state_t &s, loop_t &loop)
{
    cpu_export(s, &drivecpu_cpu->regs);
    drivecpu_jam(drivecpu_drv);
    drivecpu_reload(s);
}

/* ------------------------------------------------------------------------ */
/* JAM */

static const char *drivecpu_model_text(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541: return "  1541";
    case DRIVE_TYPE_1541II: return "1541-II";
    case DRIVE_TYPE_1551: return "  1551";
    case DRIVE_TYPE_1570: return "  1570";
    case DRIVE_TYPE_1571: return "  1571";
    case DRIVE_TYPE_1571CR: return "  1571CR";
    case DRIVE_TYPE_1581: return "  1581";
    case DRIVE_TYPE_2031: return "  2031";
    case DRIVE_TYPE_1001: return "  1001";
    case DRIVE_TYPE_2040: return "  2040";
    case DRIVE_TYPE_3040: return "  3040";
    case DRIVE_TYPE_4040: return "  4040";
    case DRIVE_TYPE_8050: return "  8050";
    case DRIVE_TYPE_8250: return "  8250";
    default: return "  Drive";
    }
}

/* A reset answer restarts the DOS at its reset routine and resets the
   machine; the monitor answer enters the monitor in the drive's space;
   any other answer runs the opcode again one cycle later (and asks
   again). */
void drivecpu_jam(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    int answer = drivecpu_jam_func("%s CPU: JAM at $%04X  ", drivecpu_model_text(drv->drive->type),
                                   (unsigned int)(cpu->regs.pc & 0xFFFF));
    switch (answer) {
    case JAM_RESET:
    case JAM_HARD_RESET:
        cpu->regs.pc = 0xEAA0;
        drivecpu_set_bank_base(drv);
        machine_trigger_reset(answer == JAM_HARD_RESET ? MACHINE_RESET_MODE_HARD
                                                       : MACHINE_RESET_MODE_SOFT);
        break;
    case JAM_MONITOR:
        mon_caller_space = cpu->memspace;
        mon_enter();
        break;
    default:
        (*drv->clock)++;
        break;
    }
}

/* ------------------------------------------------------------------------ */
/* Between two instructions */

/* RESET: the status is cleared (a monitor request stays), the clock
   restarts at 6, the disk and the chips are reset and the reset vector is
   loaded. A, X, Y, SP and the flags keep their values. A burst in progress
   keeps the cycles it still had, counted from the new clock. Returns the
   new program counter. */
static __attribute__((noinline)) WORD drivecpu_perform_reset(drive_context_t *drv)
{
    typedef drivecpu_cpu_t C;
    drivecpu_context_t *cpu = drv->cpu;
    interrupt_status_t *cs = cpu->interrupt_status;

    interrupt_ack_reset(cs);
    log_message(drv->drive->log, "RESET.");
    int monitor = (cs->global_pending_int & INTFLAG_MONITOR) != 0;
    interrupt_status_reset(cs);
    if (monitor)
        interrupt_monitor_trap_on(cs);

    cycle_count_t old = *drv->clock;
    *drv->clock = 6;
    if (old > 6) {
        cycle_count_t back = old - 6;
        cpu->stop_clock = cpu->stop_clock > back ? cpu->stop_clock - back : 0;
    }
    rotation_reset(drv->drive);
    c64_drive_reset(drv);

    BYTE hi = C::read(0xFFFD);
    BYTE lo = C::read(0xFFFC);
    WORD pc = (WORD)((hi << 8) | lo);
    drivecpu_derive_window(cpu, drv->cpu_data, pc);
    return pc;
}

/* Runs due alarms: one comparison when nothing is due. */
static inline __attribute__((always_inline)) void drivecpu_run_alarms(alarm_context_t *ctx)
{
    while (*drivecpu_clk >= alarm_context_next_pending_clk(ctx))
        alarm_context_dispatch(ctx, *drivecpu_clk);
}

/* The skip rule: a gap of more than 16,777,215 main cycles is dropped
   once the drive has run for a while (a drive under idle method 1 that
   nobody touched, a long menu). */
static void drivecpu_skip_gap(drive_context_t *drv, cycle_count_t clk_value)
{
    drivecpu_context_t *cpu = drv->cpu;
    if (clk_value > cpu->synced_main_clock
        && clk_value - cpu->synced_main_clock > DRIVECPU_SKIP_GAP
        && *drv->clock > DRIVECPU_SKIP_MIN_CLK) {
        log_message(drv->drive->log, "Skipping cycles.");
        cpu->synced_main_clock = clk_value;
    }
}

/* ------------------------------------------------------------------------ */
/* Catch-up */

void drivecpu_execute(drive_context_t *drv, cycle_count_t clk_value)
{
    typedef drivecpu_cpu_t C;

    /* A drive already in a burst (the monitor entered from it) goes on
       from where it stands once the monitor leaves. */
    if (drv == drivecpu_drv)
        return;

    drivecpu_context_t *const cpu = drv->cpu;
    drivecpu_data_t *const data = drv->cpu_data;

    drivecpu_skip_gap(drv, clk_value);
    cycle_count_t main_cycles =
        clk_value > cpu->synced_main_clock ? clk_value - cpu->synced_main_clock : 0;
    cpu->synced_main_clock = clk_value;
    if (main_cycles == 0)
        return;

    /* Another drive's burst may be in progress (a snapshot written from
       inside the monitor): its state comes back afterwards. */
    drive_context_t *const outer_drv = drivecpu_drv;
    drivecpu_context_t *const outer_cpu = drivecpu_cpu;
    drivecpu_data_t *const outer_data = drivecpu_data;
    cycle_count_t *const outer_clk = drivecpu_clk;
    drivecpu_drv = drv;
    drivecpu_cpu = cpu;
    drivecpu_data = data;
    drivecpu_clk = drv->clock;

    cpu_state_t s;
    cpu_import(s, &cpu->regs);
    drivecpu_derive_window(cpu, data, s.pc);

    alarm_context_t *const ctx = cpu->alarms;
    interrupt_status_t *const cs = cpu->interrupt_status;
    const mon_memspace_t space = cpu->memspace;
    drivecpu_loop_t loop;

    while (main_cycles > 0) {
        unsigned int n = main_cycles > DRIVECPU_BURST ? DRIVECPU_BURST : main_cycles;
        main_cycles -= n;

        /* The burst's end in drive cycles, less what the last one ran over. */
        cycle_count_t stop = *drv->clock + data->cycles_table[n];
        stop = stop > cpu->overshoot ? stop - cpu->overshoot : 0;
        cpu->fraction += data->fraction_table[n];
        if (cpu->fraction > 0xFFFF) {
            cpu->fraction -= 0x10000;
            stop++;
        }
        cpu->stop_clock = stop;

        /* The stop clock is read again at every boundary: a reset or a
           snapshot read done meanwhile (from the monitor entered here)
           ends the burst at the drive's new clock. */
        while (*drv->clock < cpu->stop_clock) {
            /* 1. Due alarms. */
            drivecpu_run_alarms(ctx);

            /* 2.-4. Pending requests; nothing at all when none is pending. */
            interrupt_flag_t flags = interrupt_check_pending_interrupt(cs);
            if (flags != 0) {
                /* At most one interrupt, a due NMI before a due IRQ. */
                if (flags & (INTFLAG_NMI | INTFLAG_IRQ))
                    cpu_take_interrupt<C>(s, flags, cs, ctx, space);
                /* The trap function, then a reset (also one it asked for). */
                if (flags & (INTFLAG_TRAP | INTFLAG_RESET)) {
                    if (flags & INTFLAG_TRAP) {
                        cpu_export(s, &cpu->regs);
                        interrupt_do_trap(cs, s.pc);
                        drivecpu_reload(s);
                    }
                    if (cs->global_pending_int & INTFLAG_RESET)
                        s.pc = drivecpu_perform_reset(drv);
                }
                /* The monitor's checks and the DMA acknowledgement. */
                if (flags & (INTFLAG_MONITOR | INTFLAG_DMA)) {
                    if (flags & INTFLAG_MONITOR) {
                        mon_caller_space = space;
                        cpu_export(s, &cpu->regs);
                        if (mon_take_registers_changed(space))
                            drivecpu_reload(s);
                        int mask = mon_check_mask[space];
                        if ((mask & MON_CHECK_CHECKPOINTS)
                            && mon_checkpoint_check(space, s.pc, mon_checkpoint_lists[space])) {
                            mon_enter();
                            drivecpu_reload(s);
                        }
                        if (mask & MON_CHECK_STEPPING) {
                            mon_step_check(s.pc);
                            drivecpu_reload(s);
                        }
                        if (mask & MON_CHECK_WATCHPOINTS) {
                            mon_watch_check_pending(s.pc);
                            drivecpu_reload(s);
                        }
                    }
                    if (flags & INTFLAG_DMA) {
                        interrupt_ack_dma(cs);
                        C::derive_window(s.pc);
                    }
                }
                /* 5. Alarms again; an interrupt they raise waits for the
                   next boundary. */
                drivecpu_run_alarms(ctx);
            }

            /* One instruction. */
            cpu_step<C>(s, loop);
        }
        cpu->overshoot = *drv->clock - cpu->stop_clock;
    }

    cpu_export(s, &cpu->regs);
    drivecpu_drv = outer_drv;
    drivecpu_cpu = outer_cpu;
    drivecpu_data = outer_data;
    drivecpu_clk = outer_clk;
}

void drivecpu_execute_all(cycle_count_t clk_value)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv != nullptr && drv->drive->enabled)
            drivecpu_execute(drv, clk_value);
    }
}

/* ------------------------------------------------------------------------ */
/* Resets and synchronisation */

/* Clears the interrupt status but keeps a monitor request. */
static void drivecpu_clear_interrupts(interrupt_status_t *cs)
{
    int monitor = (cs->global_pending_int & INTFLAG_MONITOR) != 0;
    interrupt_status_reset(cs);
    if (monitor)
        interrupt_monitor_trap_on(cs);
}

/* A burst of this drive in progress (the monitor was entered from it)
   ends at the drive's clock as it is now. */
static void drivecpu_end_burst(drive_context_t *drv)
{
    if (drv == drivecpu_drv)
        drv->cpu->stop_clock = *drv->clock;
}

void drivecpu_reset(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    *drv->clock = 0;
    cpu->synced_main_clock = maincpu_clk;
    cpu->overshoot = 0;
    drivecpu_clear_interrupts(cpu->interrupt_status);
    interrupt_trigger_reset(cpu->interrupt_status, 0);
    drivecpu_end_burst(drv);
}

/* Like a machine reset of the drive: a RESET raised one cycle ahead inside
   the drive's old time would restart the clock at 6 within a burst whose
   end lies at the old clock. */
void drivecpu_trigger_reset(unsigned int number)
{
    if (number < DRIVE_NUM && drive_contexts[number] != nullptr)
        drivecpu_reset(drive_contexts[number]);
}

void drivecpu_wake_up(drive_context_t *drv)
{
    drivecpu_skip_gap(drv, maincpu_clk);
}

void drivecpu_sleep(drive_context_t *drv) {}

void drivecpu_resync(drive_context_t *drv)
{
    drv->cpu->synced_main_clock = maincpu_clk;
    drv->cpu->overshoot = 0;
}

void drivecpu_init(drive_context_t *drv, int type)
{
    drivemem_init(drv, type);
    drivecpu_reset(drv);
}

/* ------------------------------------------------------------------------ */
/* Clocks */

void drive_clock_tables_init(drive_context_t *drv)
{
    drivecpu_data_t *data = drv->cpu_data;
    uint32_t factor = drive_sync_factor * (uint32_t)drv->drive->cpu_speed;
    for (uint32_t n = 0; n <= DRIVECPU_BURST; n++) {
        uint32_t v = n * factor;
        data->cycles_table[n] = v >> 16;
        data->fraction_table[n] = v & 0xFFFF;
    }
}

void drive_set_machine_parameter(long cycles_per_second)
{
    drive_sync_factor = (DWORD)floor(1000000.0 / (double)cycles_per_second * 65536.0);
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (drive_contexts[i] != nullptr)
            drive_clock_tables_init(drive_contexts[i]);
}

void drive_set_clock_frequency(int type, drive_t *drive)
{
    drive->cpu_speed = type == DRIVE_TYPE_1551 || type == DRIVE_TYPE_1581 ? 2 : 1;
}

void drive_set_fast_clock(int fast, drive_context_t *drv)
{
    drive_t *drive = drv->drive;
    if (!drive_init_done)
        return;
    if (drive->spin_condition == 0x06)
        rotation_rotate_disk(drive);
    rotation_init(fast ? 1 : 0, drv->number);
    drive->cpu_speed = fast ? 2 : 1;
    drive_clock_tables_init(drv);
}

/* After the main clock moved back by amount. A drive that lags more than
   that is first run up to the old main clock, all such drives before any
   of them is moved. Then each drive's own guard. */
void drive_prevent_clk_overflow(cycle_count_t amount)
{
    if (amount != 0) {
        int lagging = 0;
        for (unsigned int i = 0; i < DRIVE_NUM; i++) {
            const drive_context_t *drv = drive_contexts[i];
            if (drv->drive->enabled && drv->cpu->synced_main_clock < amount)
                lagging = 1;
        }
        if (lagging)
            drivecpu_execute_all(maincpu_clk + amount);
        for (unsigned int i = 0; i < DRIVE_NUM; i++) {
            drivecpu_context_t *cpu = drive_contexts[i]->cpu;
            if (drive_contexts[i]->drive->enabled)
                cpu->synced_main_clock -= amount;
            else
                cpu->synced_main_clock = maincpu_clk;
        }
    }
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (drive_contexts[i]->cpu->guard != nullptr)
            clkguard_prevent_overflow(drive_contexts[i]->cpu->guard);
}

void drive_clk_overflow_init(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (drive_contexts[i]->cpu->guard != nullptr)
            clkguard_add_callback(drive_contexts[i]->cpu->guard, drive_clk_overflow_callback,
                                  (void *)(uintptr_t)i);
}

/* ------------------------------------------------------------------------ */
/* Memory for the monitor */

BYTE drivecpu_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->read_table[addr >> 8](drv, addr);
}

void drivecpu_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->store_table[addr >> 8](drv, addr, value);
}

/* A peek goes through the live table too: an I/O register reacts. */
BYTE drivecpu_monitor_read(int bank, WORD addr, void *context)
{
    return drivecpu_read((drive_context_t *)context, addr);
}

BYTE drivecpu_monitor_peek(int bank, WORD addr, void *context)
{
    return drivecpu_read((drive_context_t *)context, addr);
}

void drivecpu_monitor_store(int bank, WORD addr, BYTE value, void *context)
{
    drivecpu_store((drive_context_t *)context, addr, value);
}

void drivecpu_toggle_watchpoints(int on, void *context)
{
    drivecpu_data_t *data = ((drive_context_t *)context)->cpu_data;
    for (unsigned int p = 0; p < DRIVECPU_PAGES; p++) {
        data->read_table[p] = on ? data->read_table_watch[p] : data->read_table_plain[p];
        data->store_table[p] = on ? data->store_table_watch[p] : data->store_table_plain[p];
    }
}

mon_interface_t *drivecpu_monitor_interface_get(unsigned int number)
{
    if (number >= DRIVE_NUM || drive_contexts[number] == nullptr)
        return nullptr;
    return drive_contexts[number]->cpu->monitor;
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

#define DRIVECPU_SNAP_MAJOR 1
#define DRIVECPU_SNAP_MINOR 1

/* The drive RAM a model's module carries: the job-controller models have
   4 KB and the RIOTs' 256 bytes. */
static size_t drivecpu_snapshot_ram_size(int type)
{
    if (type == DRIVE_TYPE_1581)
        return 0x2000;
    return drive_check_old(type) ? 0x1100 : 0x800;
}

int drivecpu_snapshot_write_module(drive_context_t *drv, snapshot_t *s)
{
    drivecpu_context_t *cpu = drv->cpu;
    snapshot_module_t *m =
        snapshot_module_create(s, cpu->module_name, DRIVECPU_SNAP_MAJOR, DRIVECPU_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    if (snapshot_module_write_dword(m, *drv->clock) < 0
        || snapshot_module_write_byte(m, cpu->regs.a) < 0
        || snapshot_module_write_byte(m, cpu->regs.x) < 0
        || snapshot_module_write_byte(m, cpu->regs.y) < 0
        || snapshot_module_write_byte(m, cpu->regs.sp) < 0
        || snapshot_module_write_word(m, (WORD)cpu->regs.pc) < 0
        || snapshot_module_write_byte(m, mos6510_get_status(&cpu->regs)) < 0
        || snapshot_module_write_dword(m, cpu->opcode_info) < 0
        || snapshot_module_write_dword(m, cpu->synced_main_clock) < 0
        || snapshot_module_write_dword(m, cpu->fraction) < 0
        || snapshot_module_write_dword(m, cpu->overshoot) < 0
        || interrupt_write_snapshot(cpu->interrupt_status, m) < 0
        || snapshot_module_write_byte_array(m, drv->cpu_data->ram,
                                            (unsigned int)drivecpu_snapshot_ram_size(
                                                drv->drive->type)) < 0
        || interrupt_write_new_snapshot(cpu->interrupt_status, m) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

/* Everything of the module, read before any of it is used. */
typedef struct drivecpu_snapshot_s {
    DWORD clock;
    BYTE a, x, y, sp, status;
    WORD pc;
    DWORD opcode_info;
    DWORD synced_main_clock;
    DWORD fraction;
    DWORD overshoot;
    BYTE ram[DRIVECPU_RAM_SIZE];
} drivecpu_snapshot_t;

/* The interrupt part is read into a scratch status with the drive's number
   of sources (the readers bound the counts by it); committing takes the
   clocks, counts and flags the readers set. */
static void drivecpu_snapshot_commit_interrupts(interrupt_status_t *cs,
                                                const interrupt_status_t *read)
{
    cs->irq_clk = read->irq_clk;
    cs->nmi_clk = read->nmi_clk;
    cs->num_last_stolen_cycles = read->num_last_stolen_cycles;
    cs->last_stolen_cycles_clk = read->last_stolen_cycles_clk;
    cs->nirq = read->nirq;
    cs->nnmi = read->nnmi;
    cs->global_pending_int = read->global_pending_int;
    cs->counting = read->counting;
    for (unsigned int i = 0; i < cs->num_ints; i++)
        cs->pending_int[i] = 0;
}

/* The module is taken only whole and in range: the model's RAM read to its
   end, a fraction below one cycle and an overshoot no instruction can
   exceed; anything else leaves the CPU as it was and answers -1. */
int drivecpu_snapshot_read_module(drive_context_t *drv, snapshot_t *s)
{
    drivecpu_context_t *cpu = drv->cpu;
    interrupt_status_t *cs = cpu->interrupt_status;
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, cpu->module_name, &major, &minor);
    if (m == nullptr)
        return -1;

    drivecpu_snapshot_t *t = (drivecpu_snapshot_t *)lib_calloc(1, sizeof(drivecpu_snapshot_t));
    std::vector<int> scratch_sources(cs->num_ints + 1, 0);
    interrupt_status_t scratch = *cs;
    scratch.pending_int = scratch_sources.data();
    size_t ram_size = drivecpu_snapshot_ram_size(drv->drive->type);

    int failed = snapshot_module_read_dword(m, &t->clock) < 0
                 || snapshot_module_read_byte(m, &t->a) < 0
                 || snapshot_module_read_byte(m, &t->x) < 0
                 || snapshot_module_read_byte(m, &t->y) < 0
                 || snapshot_module_read_byte(m, &t->sp) < 0
                 || snapshot_module_read_word(m, &t->pc) < 0
                 || snapshot_module_read_byte(m, &t->status) < 0
                 || snapshot_module_read_dword(m, &t->opcode_info) < 0
                 || snapshot_module_read_dword(m, &t->synced_main_clock) < 0
                 || snapshot_module_read_dword(m, &t->fraction) < 0
                 || snapshot_module_read_dword(m, &t->overshoot) < 0
                 || interrupt_read_snapshot(&scratch, m) < 0
                 || snapshot_module_read_byte_array(m, t->ram, (unsigned int)ram_size) < 0
                 || t->fraction > 0xFFFF || t->overshoot > DRIVECPU_MAX_OVERSHOOT;
    if (!failed)
        interrupt_read_new_snapshot(&scratch, m);
    snapshot_module_close(m);
    if (failed) {
        lib_free(t);
        return -1;
    }

    *drv->clock = t->clock;
    cpu->regs.a = t->a;
    cpu->regs.x = t->x;
    cpu->regs.y = t->y;
    cpu->regs.sp = t->sp;
    cpu->regs.pc = t->pc;
    mos6510_set_status(&cpu->regs, t->status);
    cpu->opcode_info = t->opcode_info;
    cpu->synced_main_clock = t->synced_main_clock;
    cpu->fraction = t->fraction;
    cpu->overshoot = t->overshoot;

    /* The chips' modules follow and restore their interrupt lines from a
       reset state. */
    log_message(drv->drive->log, "RESET (For undump).");
    interrupt_status_reset(cs);
    c64_drive_reset(drv);
    drivecpu_snapshot_commit_interrupts(cs, &scratch);
    memcpy(drv->cpu_data->ram, t->ram, ram_size);
    drivecpu_set_bank_base(drv);
    drivecpu_end_burst(drv);
    lib_free(t);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

void drivecpu_setup_context(drive_context_t *drv)
{
    drivecpu_context_t *cpu = (drivecpu_context_t *)lib_calloc(1, sizeof(drivecpu_context_t));
    drivecpu_data_t *data = (drivecpu_data_t *)lib_calloc(1, sizeof(drivecpu_data_t));
    drv->cpu = cpu;
    drv->cpu_data = data;
    drv->func = (drive_func_t *)lib_calloc(1, sizeof(drive_func_t));

    cpu->interrupt_status = interrupt_status_new(drv->clock);
    interrupt_status_init(cpu->interrupt_status, &cpu->opcode_info);
    drive_interrupt_status[drv->number] = cpu->interrupt_status;
    cpu->in_rmw_write = 0;
    cpu->fetch_limit = -1;
    cpu->module_name = lib_sprintf_alloc("DRIVECPU%u", drv->number);
    cpu->name = lib_sprintf_alloc("DRIVE#%u", drv->number + 8);
    cpu->memspace = MON_SPACE_DISK8 + (mon_memspace_t)drv->number;

    /* Until the first map is built every page is free and the stack lies
       in the drive's RAM, so nothing that looks early finds a hole. */
    for (unsigned int p = 0; p < DRIVECPU_PAGES; p++) {
        data->read_table[p] = data->read_table_plain[p] = data->read_table_watch[p] =
            drivemem_read_free;
        data->store_table[p] = data->store_table_plain[p] = data->store_table_watch[p] =
            drivemem_store_free;
        data->fetch_limit_table[p] = -1;
    }
    cpu->stack = data->ram + 0x100;

    mon_interface_t *mi = mon_interface_alloc();
    mi->cpu_regs = &cpu->regs;
    mi->z80_cpu_regs = nullptr;
    mi->int_status = cpu->interrupt_status;
    mi->clk = drv->clock;
    mi->current_bank = 0;
    mi->mem_bank_list = nullptr;
    mi->mem_bank_from_name = nullptr;
    mi->mem_bank_read = drivecpu_monitor_read;
    mi->mem_bank_peek = drivecpu_monitor_peek;
    mi->mem_bank_write = drivecpu_monitor_store;
    mi->get_mem_bank_ioregs = drivemem_ioreg_list_get;
    mi->toggle_watchpoints_func = drivecpu_toggle_watchpoints;
    mi->set_bank_base = drivecpu_set_bank_base;
    mi->get_line_cycle = nullptr;
    mi->context = drv;
    cpu->monitor = mi;
}

void drivecpu_early_init_all(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv == nullptr || drv->cpu->alarms != nullptr)
            continue;
        drv->cpu->guard = clkguard_new(drv->clock, DRIVECPU_CLK_MAX);
        drv->cpu->alarms = alarm_context_new(drv->cpu->name);
        c64_drive_init(drv);
    }
}

void drivecpu_shutdown(drive_context_t *drv)
{
    drivecpu_context_t *cpu = drv->cpu;
    if (cpu == nullptr)
        return;
    if (cpu->alarms != nullptr)
        alarm_context_destroy(cpu->alarms);
    if (cpu->guard != nullptr)
        clkguard_destroy(cpu->guard);
    mon_interface_free(cpu->monitor);
    interrupt_status_destroy(cpu->interrupt_status);
    lib_free(cpu->module_name);
    lib_free(cpu->name);
    c64_drive_shutdown(drv);
    lib_free(drv->func);
    lib_free(drv->cpu_data);
    lib_free(cpu);
    drv->func = nullptr;
    drv->cpu_data = nullptr;
    drv->cpu = nullptr;
}
