/* iecdrivemem.cpp - the memory maps of the serial-bus drives: the pages
 * of RAM, chips, RAM expansions and ROM of the 1541, 1541-II, 1570, 1571,
 * 1571CR and 1581, filled into the drive's plain page tables between the
 * drive core's free pages and its completion of the map (drivemem.cpp).
 *
 *   1541, 1541-II      $0000 2 KB RAM, $1800 VIA1, $1C00 VIA2, each
 *                      mirrored in the 8 KB blocks up to $7FFF (the
 *                      decoder sees only A11-A12 and A15), $8000 ROM;
 *                      8 KB RAM expansions at $2000-$BFFF replace the
 *                      mirrors (or the ROM's lower half) of their block
 *   1570, 1571, 1571CR $0000 2 KB RAM (mirrored at $0800), $1800 VIA1,
 *                      $1C00 VIA2, $2000 WD1770, $4000 CIA, $8000 ROM
 *   1581               $0000 8 KB RAM, $4000 CIA, $6000 WD1770, $8000 ROM
 *
 * Plain RAM pages are fetched from directly, so code runs from RAM,
 * mirrors and expansions at full speed; the stack page is RAM $0100. */
#include "drive/iecdrivemem.h"

#include "drive/ciad.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/iecdrive.h"
#include "drive/via1d1541.h"
#include "drive/via2d.h"
#include "drive/wd1770.h"
#include "framework/lib.h"

#define IECDRIVE_RAMEXP_SIZE 0x2000 /* one expansion: an 8 KB block */

/* ------------------------------------------------------------------------ */
/* Page functions */

BYTE iecdrive_zero_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->ram[addr & 0xFF];
}

void iecdrive_zero_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[addr & 0xFF] = value;
}

BYTE iecdrive_ram_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->ram[addr & 0x07FF];
}

void iecdrive_ram_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[addr & 0x07FF] = value;
}

BYTE iecdrive_ram8k_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->ram[addr & 0x1FFF];
}

void iecdrive_ram8k_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[addr & 0x1FFF] = value;
}

/* Expansion b (0 for $2000 ... 4 for $A000) is the block the address lies
   in, less one. */
BYTE iecdrive_ramexp_read(drive_context_t *drv, WORD addr)
{
    return drv->drive->ram_blocks[(addr >> 13) - 1][addr & 0x1FFF];
}

void iecdrive_ramexp_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->drive->ram_blocks[(addr >> 13) - 1][addr & 0x1FFF] = value;
}

/* ------------------------------------------------------------------------ */
/* Building the map */

static void iecdrive_mem_pages(drive_context_t *drv, unsigned int first, unsigned int last,
                               drive_read_func_t read, drive_store_func_t store)
{
    drivecpu_data_t *data = drv->cpu_data;
    for (unsigned int p = first; p <= last; p++) {
        data->read_table_plain[p] = read;
        data->store_table_plain[p] = store;
    }
}

/* Zero page and the 2 KB RAM at `base`, fetched from the RAM itself. */
static void iecdrive_mem_ram2k(drive_context_t *drv, unsigned int base)
{
    if (base == 0)
        iecdrive_mem_pages(drv, 0x00, 0x00, iecdrive_zero_read, iecdrive_zero_store);
    iecdrive_mem_pages(drv, base == 0 ? 0x01 : base, base + 0x07, iecdrive_ram_read,
                       iecdrive_ram_store);
    drivemem_set_fetch_pages(drv, base, base + 0x07, drv->cpu_data->ram);
}

static void iecdrive_mem_rom(drive_context_t *drv)
{
    for (unsigned int p = 0x80; p <= 0xFF; p++)
        drv->cpu_data->read_table_plain[p] = drivemem_read_rom;
}

/* Each switched-on expansion starts again from zeros with every map; a
   switched-off one is given back. */
static void iecdrive_mem_expansions(drive_context_t *drv)
{
    drive_t *drive = drv->drive;
    for (unsigned int b = 0; b < DRIVE_RAM_BLOCKS; b++) {
        lib_free(drive->ram_blocks[b]);
        drive->ram_blocks[b] = nullptr;
        if (!drive->ram_switches[b])
            continue;
        drive->ram_blocks[b] = (BYTE *)lib_calloc(1, IECDRIVE_RAMEXP_SIZE);
        unsigned int first = 0x20 * (b + 1);
        iecdrive_mem_pages(drv, first, first + 0x1F, iecdrive_ramexp_read, iecdrive_ramexp_store);
        drivemem_set_fetch_pages(drv, first, first + 0x1F, drive->ram_blocks[b]);
    }
}

void iecdrive_mem_init(drive_context_t *drv, int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
        for (unsigned int block = 0x00; block < 0x80; block += 0x20) {
            iecdrive_mem_ram2k(drv, block);
            iecdrive_mem_pages(drv, block + 0x18, block + 0x1B, via1d1541_read, via1d1541_store);
            iecdrive_mem_pages(drv, block + 0x1C, block + 0x1F, via2d_read, via2d_store);
        }
        iecdrive_mem_rom(drv);
        if (drive_init_done)
            iecdrive_mem_expansions(drv);
        break;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        iecdrive_mem_ram2k(drv, 0x00);
        iecdrive_mem_ram2k(drv, 0x08);
        iecdrive_mem_pages(drv, 0x18, 0x1B, via1d1541_read, via1d1541_store);
        iecdrive_mem_pages(drv, 0x1C, 0x1F, via2d_read, via2d_store);
        iecdrive_mem_pages(drv, 0x20, 0x2F, wd1770_read, wd1770_store);
        iecdrive_mem_pages(drv, 0x40, 0x7F, cia1571_read, cia1571_store);
        iecdrive_mem_rom(drv);
        break;
    case DRIVE_TYPE_1581:
        iecdrive_mem_pages(drv, 0x00, 0x00, iecdrive_zero_read, iecdrive_zero_store);
        iecdrive_mem_pages(drv, 0x01, 0x1F, iecdrive_ram8k_read, iecdrive_ram8k_store);
        drivemem_set_fetch_pages(drv, 0x00, 0x1F, drv->cpu_data->ram);
        iecdrive_mem_pages(drv, 0x40, 0x5F, cia1581_read, cia1581_store);
        iecdrive_mem_pages(drv, 0x60, 0x7F, wd1770_read, wd1770_store);
        iecdrive_mem_rom(drv);
        break;
    default:
        return;
    }
    drv->cpu->stack = drv->cpu_data->ram + 0x100;
}

void iecdrive_mem_shutdown(drive_context_t *drv)
{
    for (unsigned int b = 0; b < DRIVE_RAM_BLOCKS; b++) {
        lib_free(drv->drive->ram_blocks[b]);
        drv->drive->ram_blocks[b] = nullptr;
    }
}
