/* drivebus.cpp - the flat test map of a drive (see drivebus.h). The map is
 * built as a family builds one: the drive's plain tables are filled, the
 * pages are named fetchable, and the drive's own map code completes it, so
 * the CPU runs exactly its normal access paths. */
#include "support/drivebus.h"

#include <cstring>
#include <string>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "framework/interrupt.h"
#include "framework/log.h"

// Puts one drive's CPU on a flat 64 KiB RAM with an optional access log. drivebus_setup comes
// first and returns the context the other calls take; the page functions then edit the drive's
// plain tables and have drivemem_finish complete the map again. The RAM and the log exist once, so
// drives set up side by side would share both. drivebus_run moves the drive on by main clock
// cycles, while the log holds drive clock values.
BYTE drivebus_ram[0x10000];
drivebus_access_t drivebus_log[DRIVEBUS_LOG_MAX];
unsigned int drivebus_log_count;

static void drivebus_record(drive_context_t *drv, char kind, WORD addr, BYTE value)
{
    // Once 256 entries are in, later accesses go unrecorded and the count stays at 256.
    if (drivebus_log_count < DRIVEBUS_LOG_MAX) {
        drivebus_access_t *a = &drivebus_log[drivebus_log_count++];
        a->kind = kind;
        a->addr = addr;
        a->value = value;
        a->clk = *drv->clock;
        a->rmw = drv->cpu->in_rmw_write;
    }
}

static BYTE drivebus_flat_read(drive_context_t *drv, WORD addr)
{
    return drivebus_ram[addr];
}

static void drivebus_flat_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drivebus_ram[addr] = value;
}

static BYTE drivebus_log_read(drive_context_t *drv, WORD addr)
{
    drivebus_record(drv, 'R', addr, drivebus_ram[addr]);
    return drivebus_ram[addr];
}

static void drivebus_log_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drivebus_record(drv, 'W', addr, value);
    drivebus_ram[addr] = value;
}

drive_context_t *drivebus_setup(unsigned int number, int type, cycle_count_t main_clk)
{
    if (drive_contexts[0] == nullptr)
        drive_setup_context();
    drivecpu_early_init_all();

    drive_context_t *drv = drive_contexts[number];
    drive_t *drive = drv->drive;
    drivecpu_context_t *cpu = drv->cpu;
    drivecpu_data_t *data = drv->cpu_data;

    if (drive->log == LOG_INVALID)
        drive->log = log_open(("Drive " + std::to_string(number + 8)).c_str());
    drive->type = type;
    drive_set_clock_frequency(type, drive);
    drive_clock_tables_init(drv);

    drivemem_init(drv, type);
    // Filled after drivemem_init, so the flat functions replace whatever the model's own map put
    // into these tables.
    for (unsigned int p = 0; p < 256; p++) {
        data->read_table_plain[p] = drivebus_flat_read;
        data->store_table_plain[p] = drivebus_flat_store;
    }
    drivemem_set_fetch_pages(drv, 0, 255, drivebus_ram);
    cpu->regs = mos6510_regs_t{};
    // With SP at $FF the first push lands at $01FF, the top of the stack page set below.
    cpu->regs.sp = 0xFF;
    drivemem_finish(drv);
    cpu->stack = drivebus_ram + 0x100;

    memset(drivebus_ram, 0, sizeof drivebus_ram);
    drivebus_log_clear();
    *drv->clock = 0;
    cpu->opcode_info = 0;
    cpu->in_rmw_write = 0;
    // The starting point for drivebus_run, whose targets count from this clock.
    cpu->synced_main_clock = main_clk;
    cpu->overshoot = 0;
    cpu->fraction = 0;
    interrupt_status_reset(cpu->interrupt_status);
    return drv;
}

void drivebus_log_pages(drive_context_t *drv, unsigned int first, unsigned int last)
{
    drivecpu_data_t *data = drv->cpu_data;
    for (unsigned int p = first; p <= last && p < 256; p++) {
        data->read_table_plain[p] = drivebus_log_read;
        data->store_table_plain[p] = drivebus_log_store;
        // Without a fetch pointer the CPU cannot take instruction bytes straight from RAM, past
        // the logging function.
        data->fetch_table[p] = nullptr;
    }
    drivemem_finish(drv);
}

void drivebus_map_page(drive_context_t *drv, unsigned int page,
                       BYTE (*read)(drive_context_t *drv, WORD addr),
                       void (*store)(drive_context_t *drv, WORD addr, BYTE value))
{
    drivecpu_data_t *data = drv->cpu_data;
    // The mask keeps the index inside the 256 pages: $118 selects page $18.
    data->read_table_plain[page & 0xFF] = read;
    data->store_table_plain[page & 0xFF] = store;
    data->fetch_table[page & 0xFF] = nullptr;
    drivemem_finish(drv);
}

void drivebus_poke(WORD addr, const BYTE *bytes, size_t len)
{
    // The address wraps at 64 KiB: two bytes poked at $FFFF go to $FFFF and $0000.
    for (size_t i = 0; i < len; i++)
        drivebus_ram[(WORD)(addr + i)] = bytes[i];
}

void drivebus_run(drive_context_t *drv, cycle_count_t main_cycles)
{
    // drivecpu_execute takes an absolute main clock, not a length: after a setup with `main_clk`
    // 1000, a first run of 50 cycles has the target 1050.
    drivecpu_execute(drv, drv->cpu->synced_main_clock + main_cycles);
}

void drivebus_log_clear(void)
{
    drivebus_log_count = 0;
}
