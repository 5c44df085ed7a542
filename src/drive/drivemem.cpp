/* drivemem.cpp - the base of every drive memory map. A map is six tables
 * of 257 page functions (page 256 repeats page 0, so an access that runs
 * past $FFFF reaches page 0's function): the model's plain map, its watch
 * variant that reports each access to the monitor first, and the live pair
 * the CPU uses, which is one of the two. The families fill the plain
 * tables (chips, RAM, ROM pages); every page they leave reads its own high
 * byte, as the data bus of an unmapped address does, and ignores stores.
 *
 * Beside the functions each page may name host memory its instructions
 * can be fetched from directly: ROM pages always, RAM pages when the
 * family says so. The CPU's fetch window follows that live map (see
 * drivecpu.cpp), so a page that maps RAM, chips or ROM is fetched from
 * exactly what it maps. */
#include "drive/drivemem.h"

#include "drive/drivecpu.h"
#include "framework/log.h"
#include "machine/c64drive.h"
#include "monitor/mon.h"

/* ------------------------------------------------------------------------ */
/* Page functions */

BYTE drivemem_read_rom(drive_context_t *drv, WORD addr)
{
    return drv->drive->rom[addr & 0x7FFF];
}

BYTE drivemem_read_free(drive_context_t *drv, WORD addr)
{
    return (BYTE)(addr >> 8);
}

void drivemem_store_free(drive_context_t *drv, WORD addr, BYTE value) {}

BYTE drivemem_read_watch(drive_context_t *drv, WORD addr)
{
    mon_watch_note_load(addr, drv->cpu->memspace);
    return drv->cpu_data->read_table_plain[addr >> 8](drv, addr);
}

void drivemem_store_watch(drive_context_t *drv, WORD addr, BYTE value)
{
    mon_watch_note_store(addr, drv->cpu->memspace);
    drv->cpu_data->store_table_plain[addr >> 8](drv, addr, value);
}

/* ------------------------------------------------------------------------ */
/* Building a map */

void drivemem_set_fetch_pages(drive_context_t *drv, unsigned int first, unsigned int last,
                              BYTE *host)
{
    drivecpu_data_t *data = drv->cpu_data;
    for (unsigned int p = first; p <= last && p < 256; p++)
        data->fetch_table[p] = host + ((p - first) << 8);
}

/* The lowest ROM address of a model; -1 for an unknown type. */
static int drivemem_rom_start(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0xC000;
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_1581:
        return 0x8000;
    case DRIVE_TYPE_2040:
        return 0xE000;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        return 0xD000;
    default:
        return -1;
    }
}

void drivemem_finish(drive_context_t *drv)
{
    drivecpu_data_t *data = drv->cpu_data;

    /* ROM pages are fetched from the ROM image as they read. */
    for (unsigned int p = 0; p < 256; p++) {
        if (data->fetch_table[p] == nullptr && data->read_table_plain[p] == drivemem_read_rom)
            data->fetch_table[p] = drv->drive->rom + ((p << 8) & 0x7FFF);
    }

    /* A word read at $FFFF wraps to page 0; never a direct fetch there. */
    data->read_table_plain[256] = data->read_table_plain[0];
    data->store_table_plain[256] = data->store_table_plain[0];
    data->fetch_table[256] = nullptr;
    data->fetch_limit_table[256] = -1;

    /* A window ends where the run of pages lying back to back in host
       memory ends; the last three bytes are fetched through the tables, so
       that an instruction never reads past the run. */
    for (int p = 255; p >= 0; p--) {
        BYTE *host = data->fetch_table[p];
        if (host == nullptr)
            data->fetch_limit_table[p] = -1;
        else if (p < 255 && data->fetch_table[p + 1] == host + 256)
            data->fetch_limit_table[p] = data->fetch_limit_table[p + 1];
        else
            data->fetch_limit_table[p] = (p << 8) + 0xFD;
    }

    /* A rebuilt map starts without watchpoints. */
    for (unsigned int p = 0; p < DRIVECPU_PAGES; p++) {
        data->read_table[p] = data->read_table_plain[p];
        data->store_table[p] = data->store_table_plain[p];
    }
    drivecpu_set_bank_base(drv);
}

void drivemem_init(drive_context_t *drv, int type)
{
    drivecpu_data_t *data = drv->cpu_data;

    for (unsigned int p = 0; p < DRIVECPU_PAGES; p++) {
        data->read_table_watch[p] = drivemem_read_watch;
        data->store_table_watch[p] = drivemem_store_watch;
        data->read_table_plain[p] = drivemem_read_free;
        data->store_table_plain[p] = drivemem_store_free;
        data->fetch_table[p] = nullptr;
    }
    /* Every model has RAM at $0100; a family may place the stack elsewhere. */
    drv->cpu->stack = data->ram + 0x100;

    c64_drive_mem_init(drv, type);
    drivemem_finish(drv);

    if (type != DRIVE_TYPE_NONE) {
        int start = drivemem_rom_start(type);
        if (start < 0)
            log_error(LOG_GENERAL, "DRIVEMEM: Unknown drive type `%i'.", type);
        else
            drv->drive->rom_start = (WORD)start;
    }
}

/* ------------------------------------------------------------------------ */
/* I/O registers for the monitor */

typedef struct drivemem_ioreg_s {
    const char *name;
    WORD start;
    WORD end;
} drivemem_ioreg_t;

static const drivemem_ioreg_t drivemem_ioregs_1541[] = {
    {"VIA1", 0x1800, 0x180F}, {"VIA2", 0x1C00, 0x1C0F}, {nullptr, 0, 0}};
static const drivemem_ioreg_t drivemem_ioregs_1551[] = {{"TPI", 0x4000, 0x4007}, {nullptr, 0, 0}};
static const drivemem_ioreg_t drivemem_ioregs_1571[] = {
    {"VIA1", 0x1800, 0x180F}, {"VIA2", 0x1C00, 0x1C0F}, {"WD1770", 0x2000, 0x2003},
    {"CIA", 0x4000, 0x400F}, {nullptr, 0, 0}};
static const drivemem_ioreg_t drivemem_ioregs_1581[] = {
    {"CIA", 0x4000, 0x400F}, {"WD1770", 0x6000, 0x6003}, {nullptr, 0, 0}};
static const drivemem_ioreg_t drivemem_ioregs_ieee[] = {
    {"RIOT1", 0x0200, 0x021F}, {"RIOT2", 0x0280, 0x029F}, {nullptr, 0, 0}};

static const drivemem_ioreg_t *drivemem_ioregs_of(int type)
{
    if (drive_check_old(type))
        return drivemem_ioregs_ieee;
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_2031:
        return drivemem_ioregs_1541;
    case DRIVE_TYPE_1551:
        return drivemem_ioregs_1551;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        return drivemem_ioregs_1571;
    case DRIVE_TYPE_1581:
        return drivemem_ioregs_1581;
    default:
        return nullptr;
    }
}

mon_ioreg_t *drivemem_ioreg_list_get(void *context)
{
    drive_context_t *drv = (drive_context_t *)context;
    const drivemem_ioreg_t *regs = drivemem_ioregs_of(drv->drive->type);
    mon_ioreg_t *list = nullptr;

    if (regs == nullptr) {
        log_error(LOG_GENERAL, "DRIVEMEM: Unknown drive type `%i'.", drv->drive->type);
        return nullptr;
    }
    for (; regs->name != nullptr; regs++)
        mon_ioreg_list_append(&list, regs->name, regs->start, regs->end);
    return list;
}
