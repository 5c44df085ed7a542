/* Temporary stand-in until the memory-map module exists.
 *
 * mem.cpp - a flat memory map: every configuration maps RAM on every page,
 * page 0 included, with the direct-fetch limits of an all-RAM configuration.
 * It gives the CPU loop and its tests the page tables, c64_ram, the
 * zero-page functions and the CPU's fetch window. */
#include "machine/mem.h"

#include <cstring>

#include "framework/ram.h"
#include "machine/maincpu.h"
#include "monitor/monitor.h"

/* ------------------------------------------------------------------------ */
/* State */

mem_map_tables_t mem_tables;
BYTE c64_ram[0x10000];

static BYTE **mem_cpu_bank_base;     /* the CPU's window variables, NULL until registered */
static int32_t *mem_cpu_bank_limit;

/* Configurations that map the Kernal at $E000-$FFFF. */
static const BYTE mem_config_has_kernal[MEM_NUM_CONFIGS] = {
    0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1,
};

/* ------------------------------------------------------------------------ */
/* Page functions */

BYTE mem_ram_read(WORD addr)
{
    return c64_ram[addr];
}

void mem_ram_store(WORD addr, BYTE value)
{
    c64_ram[addr] = value;
}

BYTE mem_read_zero_page(WORD addr)
{
    return c64_ram[addr & 0xFF];
}

void mem_store_zero_page(WORD addr, BYTE value)
{
    c64_ram[addr & 0xFF] = value;
}

/* ------------------------------------------------------------------------ */
/* Configuration */

void mem_set_bank_pointer(BYTE **base, int32_t *limit)
{
    mem_cpu_bank_base = base;
    mem_cpu_bank_limit = limit;
}


void mem_config_changed(void)
{
    mem_tables.cur_read = mem_tables.read[mem_tables.config];
    mem_tables.cur_store = mem_tables.store[mem_tables.vbank][mem_tables.config];
    mem_tables.cur_base = mem_tables.base[mem_tables.config];
    mem_tables.cur_limit = mem_tables.limit[mem_tables.config];

    if (mem_cpu_bank_base != nullptr && mem_cpu_bank_limit != nullptr) {
        unsigned int page = (maincpu_bank_pc & 0xFFFF) >> 8;
        BYTE *b = mem_tables.cur_base[page];
        *mem_cpu_bank_base = b != nullptr ? b - (maincpu_bank_pc & 0xFF00) : nullptr;
        *mem_cpu_bank_limit = mem_tables.cur_limit[page];
    }
}

int mem_rom_trap_allowed(WORD addr)
{
    return addr >= 0xE000 && mem_config_has_kernal[mem_tables.config];
}

/* ------------------------------------------------------------------------ */
/* Tables and power-up */

void mem_build_tables(void)
{
    for (int c = 0; c < MEM_NUM_CONFIGS; c++) {
        for (int p = 0; p < 256; p++) {
            mem_tables.read[c][p] = p == 0 ? mem_read_zero_page : mem_ram_read;
            for (int v = 0; v < MEM_NUM_VBANKS; v++)
                mem_tables.store[v][c][p] = p == 0 ? mem_store_zero_page : mem_ram_store;
            mem_tables.base[c][p] = c64_ram + (p << 8);
            mem_tables.limit[c][p] = p == 0 ? -1 : 0xFFFD;
        }
        mem_tables.read[c][256] = mem_tables.read[c][0];
        for (int v = 0; v < MEM_NUM_VBANKS; v++)
            mem_tables.store[v][c][256] = mem_tables.store[v][c][0];
        mem_tables.base[c][256] = mem_tables.base[c][0];
        mem_tables.limit[c][256] = -1;
    }
    for (int p = 0; p < MEM_NUM_ENTRIES; p++) {
        mem_tables.watch_read[p] = mem_tables.read[7][p];
        mem_tables.watch_store[p] = mem_tables.store[0][7][p];
    }
    mem_tables.config = 7;
    mem_tables.vbank = 0;
    mem_config_changed();
}

void mem_power_up(void)
{
    ram_init(c64_ram, sizeof c64_ram);
}

/* ------------------------------------------------------------------------ */
/* Monitor access: one bank, the CPU's own view */

static const char *mem_bank_name_list[] = { "cpu", nullptr };

const char **mem_bank_names(void)
{
    return mem_bank_name_list;
}

int mem_bank_by_name(const char *name)
{
    return strcmp(name, "cpu") == 0 ? 0 : -1;
}

BYTE mem_bank_read(int bank, WORD addr, void *context)
{
    return mem_read(addr);
}

BYTE mem_bank_peek(int bank, WORD addr, void *context)
{
    return c64_ram[addr];
}

void mem_bank_write(int bank, WORD addr, BYTE byte, void *context)
{
    mem_store(addr, byte);
}

mon_ioreg_t *mem_ioregs(void *context)
{
    return nullptr;
}

void mem_watch_enable(int flag, void *context)
{
}
