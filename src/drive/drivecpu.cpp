/* Temporary stand-in until the drive CPU module exists.
 *
 * drivecpu.cpp - no drive CPU runs. Each of the four drives offers the
 * monitor what its CPU will: a register record, a clock, an interrupt
 * status and its 2 KB of RAM at $0000-$07FF (every other address reads 0),
 * so that the monitor's drive memory spaces exist. */
#include "drive/drivecpu.h"

#include "drive/drivemachine.h"
#include "framework/interrupt.h"
#include "monitor/mon.h"

#define DRIVECPU_RAM_SIZE 0x800

static mos6510_regs_t drivecpu_regs[DRIVE_NUM];
static cycle_count_t drivecpu_clk[DRIVE_NUM];
static DWORD drivecpu_last_opcode_info[DRIVE_NUM];
static interrupt_status_t drivecpu_int_status[DRIVE_NUM];
static BYTE drivecpu_ram[DRIVE_NUM][DRIVECPU_RAM_SIZE];
static mon_interface_t drivecpu_monitor_interface[DRIVE_NUM];

void drivecpu_early_init_all(void) {}

static BYTE drivecpu_bank_read(int bank, WORD addr, void *context)
{
    const drive_context_t *drv = (const drive_context_t *)context;
    return addr < DRIVECPU_RAM_SIZE ? drivecpu_ram[drv->mynumber][addr] : 0;
}

static void drivecpu_bank_write(int bank, WORD addr, BYTE byte, void *context)
{
    const drive_context_t *drv = (const drive_context_t *)context;
    if (addr < DRIVECPU_RAM_SIZE)
        drivecpu_ram[drv->mynumber][addr] = byte;
}

/* No fetch pointers to re-derive yet. */
static void drivecpu_set_bank_base(void *context) {}

struct mon_interface_s *drivecpu_monitor_interface_get(unsigned int dnr)
{
    if (dnr >= DRIVE_NUM)
        return nullptr;
    mon_interface_t *mi = &drivecpu_monitor_interface[dnr];
    interrupt_status_init(&drivecpu_int_status[dnr], &drivecpu_last_opcode_info[dnr]);
    mi->cpu_regs = &drivecpu_regs[dnr];
    mi->z80_cpu_regs = nullptr;
    mi->int_status = &drivecpu_int_status[dnr];
    mi->clk = &drivecpu_clk[dnr];
    mi->current_bank = 0;
    mi->mem_bank_list = nullptr; /* a drive has no banks */
    mi->mem_bank_from_name = nullptr;
    mi->mem_bank_read = drivecpu_bank_read;
    mi->mem_bank_peek = drivecpu_bank_read;
    mi->mem_bank_write = drivecpu_bank_write;
    mi->get_mem_bank_ioregs = nullptr;
    mi->toggle_watchpoints_func = nullptr;
    mi->set_bank_base = drivecpu_set_bank_base;
    mi->get_line_cycle = nullptr;
    mi->context = drive_context[dnr];
    return mi;
}
