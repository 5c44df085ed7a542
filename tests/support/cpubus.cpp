/* cpubus.cpp - flat-RAM and logging buses for the bare main CPU (see
 * cpubus.h). The rows live here; the memory map's current-row pointers are
 * pointed at them, so the CPU runs exactly its normal access paths. */
#include "support/cpubus.h"

#include <cstring>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

// Runs the main CPU on private page tables put in place of the machine's own, with c64_ram behind
// them. cpubus_flat_setup comes first, since it resets every page and installs the tables;
// cpubus_log_pages and cpubus_io_pages then give chosen pages other handlers. Those handlers
// append to one shared log. The alarm and trap functions do by hand what the CPU loop does between
// instructions.
cpubus_access_t cpubus_log[CPUBUS_LOG_MAX];
unsigned int cpubus_log_count;

static mem_read_func_t cpubus_read_row[MEM_NUM_ENTRIES];
static mem_store_func_t cpubus_store_row[MEM_NUM_ENTRIES];
static BYTE *cpubus_base_row[MEM_NUM_ENTRIES];
static int32_t cpubus_limit_row[MEM_NUM_ENTRIES];
static BYTE cpubus_io_value;

static void cpubus_record(char kind, WORD addr, BYTE value)
{
    // A full log drops further accesses and keeps the first 256, so a count of 256 can mean that
    // more took place.
    if (cpubus_log_count < CPUBUS_LOG_MAX) {
        cpubus_access_t *a = &cpubus_log[cpubus_log_count++];
        a->kind = kind;
        a->addr = addr;
        a->value = value;
        a->clk = maincpu_clk;
        a->rmw = maincpu_rmw_flag;
    }
}

static BYTE cpubus_flat_read(WORD addr)
{
    return c64_ram[addr];
}

static void cpubus_flat_store(WORD addr, BYTE value)
{
    c64_ram[addr] = value;
}

static BYTE cpubus_log_read(WORD addr)
{
    cpubus_record('R', addr, c64_ram[addr]);
    return c64_ram[addr];
}

static void cpubus_log_store(WORD addr, BYTE value)
{
    cpubus_record('W', addr, value);
    c64_ram[addr] = value;
}

static BYTE cpubus_io_read(WORD addr)
{
    cpubus_record('R', addr, cpubus_io_value);
    return cpubus_io_value;
}

static void cpubus_io_store(WORD addr, BYTE value)
{
    // RAM stays untouched, so a later read of the page still gives the fixed value.
    cpubus_record('W', addr, value);
}

static void cpubus_install_rows(void)
{
    mem_tables.cur_read = cpubus_read_row;
    mem_tables.cur_store = cpubus_store_row;
    mem_tables.cur_base = cpubus_base_row;
    mem_tables.cur_limit = cpubus_limit_row;
}

void cpubus_flat_setup(void)
{
    for (unsigned int p = 0; p < 256; p++) {
        cpubus_read_row[p] = cpubus_flat_read;
        cpubus_store_row[p] = cpubus_flat_store;
        cpubus_base_row[p] = c64_ram + (p << 8);
        // A three-byte instruction at $FFFD ends at $FFFF, so direct fetches up to this limit stay
        // inside c64_ram.
        cpubus_limit_row[p] = 0xFFFD;
    }
    cpubus_read_row[256] = cpubus_read_row[0];
    cpubus_store_row[256] = cpubus_store_row[0];
    cpubus_base_row[256] = cpubus_base_row[0];
    cpubus_limit_row[256] = -1;
    cpubus_install_rows();

    memset(c64_ram, 0, sizeof c64_ram);
    cpubus_log_clear();
    maincpu_regs = mos6510_regs_t{};
    maincpu_clk = 6;
    maincpu_rmw_flag = 0;
    maincpu_last_opcode_info = 0;

    if (maincpu_int_status == nullptr) {
        maincpu_int_status_new();
        maincpu_int_status_init();
    }
    // Runs on every setup, so a status kept from an earlier test brings no pending interrupt
    // along.
    interrupt_status_reset(maincpu_int_status);
    if (maincpu_alarm_context == nullptr)
        maincpu_alarm_context = alarm_context_new("MainCPU");
}

static void cpubus_set_pages(unsigned int first, unsigned int last, mem_read_func_t r,
                             mem_store_func_t w)
{
    // A `last` above 255 is cut here, which leaves entry 256 to the copy below.
    for (unsigned int p = first; p <= last && p < 256; p++) {
        cpubus_read_row[p] = r;
        cpubus_store_row[p] = w;
        cpubus_base_row[p] = nullptr;
        cpubus_limit_row[p] = -1;
    }
    /* The guard entry follows page 0. */
    cpubus_read_row[256] = cpubus_read_row[0];
    cpubus_store_row[256] = cpubus_store_row[0];
    cpubus_base_row[256] = cpubus_base_row[0];
}

void cpubus_log_pages(unsigned int first, unsigned int last)
{
    cpubus_set_pages(first, last, cpubus_log_read, cpubus_log_store);
}

void cpubus_io_pages(unsigned int first, unsigned int last, BYTE value)
{
    // One value serves all I/O pages: a second call with another value also changes what pages
    // mapped earlier return.
    cpubus_io_value = value;
    cpubus_set_pages(first, last, cpubus_io_read, cpubus_io_store);
}

void cpubus_poke(WORD addr, const BYTE *bytes, size_t len)
{
    for (size_t i = 0; i < len; i++)
        c64_ram[(WORD)(addr + i)] = bytes[i];
}

void cpubus_log_clear(void)
{
    cpubus_log_count = 0;
}

/* ------------------------------------------------------------------------
 * Alarms and traps */

void cpubus_run_alarms_until(cycle_count_t clk)
{
    // The next alarm is looked up again after each dispatch, because a handler may schedule
    // another one within the span. With alarms at 10 and 25 and `clk` 20, the clock goes to 10,
    // then to 20, and the second alarm stays pending.
    while (alarm_context_next_pending_clk(maincpu_alarm_context) <= clk) {
        maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    }
    maincpu_clk = clk;
}

bool cpubus_run_trap(void)
{
    if (!(maincpu_int_status->global_pending_int & INTFLAG_TRAP))
        return false;
    interrupt_do_trap(maincpu_int_status, 0);
    return true;
}
