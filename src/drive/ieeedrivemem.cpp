/* ieeedrivemem.cpp - the memory maps of the IEEE-488 drives, filled into
 * the drive's plain page tables between the drive core's free pages and
 * its completion of the map (drivemem.cpp).
 *
 *   2031        $0000 2 KB RAM, the same in each 8 KB block up to $7FFF;
 *               $1800 VIA1 and $1C00 VIA2, not mirrored; $C000 ROM
 *   2040, 3040, 4040, 1001, 8050, 8250
 *               in each 1 KB block of $0000-$0FFF: the RIOT's 256 bytes
 *               of RAM on the first two pages (zero page and stack are
 *               one memory), RIOT1 ($xx00-$xx7F) and RIOT2 ($xx80-$xxFF)
 *               on the last two; $1000-$50FF the 4 KB shared with the
 *               disk controller, each 4 KB block showing 1 KB four times
 *               ($1000 RAM $0100, $2000 $0500, $3000 $0900, $4000 $0D00,
 *               $5000 $1100); ROM from $E000 (2040), $D000 (3040, 4040)
 *               or $C000 (1001, 8050, 8250)
 *
 * RAM pages are fetched from directly, so code runs from RAM at full
 * speed. */
#include "drive/ieeedrivemem.h"

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/ieeedrive.h"
#include "drive/riotd.h"
#include "drive/via1d2031.h"
#include "drive/via2d.h"

/* ------------------------------------------------------------------------ */
/* Page functions */

BYTE ieeedrive_zero_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->ram[addr & 0xFF];
}

void ieeedrive_zero_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[addr & 0xFF] = value;
}

BYTE ieeedrive_ram_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->ram[addr & 0x07FF];
}

void ieeedrive_ram_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[addr & 0x07FF] = value;
}

BYTE ieeedrive_riot_read(drive_context_t *drv, WORD addr)
{
    return (addr & 0x80) ? riot2d_read(drv, addr) : riot1d_read(drv, addr);
}

void ieeedrive_riot_store(drive_context_t *drv, WORD addr, BYTE value)
{
    if (addr & 0x80)
        riot2d_store(drv, addr, value);
    else
        riot1d_store(drv, addr, value);
}

/* A 4 KB block's first 1 KB, A12-A14 selecting which; $1000 is RAM $0100. */
static inline unsigned int ieeedrive_shared_index(WORD addr)
{
    return ((((unsigned int)addr >> 2) & 0x1C00) | (addr & 0x03FF)) - 0x0300;
}

BYTE ieeedrive_shared_read(drive_context_t *drv, WORD addr)
{
    return drv->cpu_data->ram[ieeedrive_shared_index(addr)];
}

void ieeedrive_shared_store(drive_context_t *drv, WORD addr, BYTE value)
{
    drv->cpu_data->ram[ieeedrive_shared_index(addr)] = value;
}

/* ------------------------------------------------------------------------ */
/* Building the map */

static void ieeedrive_mem_pages(drive_context_t *drv, unsigned int first, unsigned int last,
                                drive_read_func_t read, drive_store_func_t store)
{
    drivecpu_data_t *data = drv->cpu_data;
    for (unsigned int p = first; p <= last; p++) {
        data->read_table_plain[p] = read;
        data->store_table_plain[p] = store;
    }
}

static void ieeedrive_mem_rom(drive_context_t *drv, unsigned int first)
{
    for (unsigned int p = first; p <= 0xFF; p++)
        drv->cpu_data->read_table_plain[p] = drivemem_read_rom;
}

static void ieeedrive_mem_2031(drive_context_t *drv)
{
    BYTE *ram = drv->cpu_data->ram;
    for (unsigned int block = 0x00; block < 0x80; block += 0x20) {
        ieeedrive_mem_pages(drv, block, block + 0x07, ieeedrive_ram_read, ieeedrive_ram_store);
        drivemem_set_fetch_pages(drv, block, block + 0x07, ram);
    }
    ieeedrive_mem_pages(drv, 0x00, 0x00, ieeedrive_zero_read, ieeedrive_zero_store);
    ieeedrive_mem_pages(drv, 0x18, 0x1B, via1d2031_read, via1d2031_store);
    ieeedrive_mem_pages(drv, 0x1C, 0x1F, via2d_read, via2d_store);
    ieeedrive_mem_rom(drv, 0xC0);
    drv->cpu->stack = ram + 0x100;
}

static void ieeedrive_mem_controller(drive_context_t *drv, unsigned int rom_first)
{
    BYTE *ram = drv->cpu_data->ram;
    for (unsigned int block = 0x00; block < 0x10; block += 0x04) {
        ieeedrive_mem_pages(drv, block, block + 1, ieeedrive_zero_read, ieeedrive_zero_store);
        drivemem_set_fetch_pages(drv, block, block, ram);
        drivemem_set_fetch_pages(drv, block + 1, block + 1, ram);
        ieeedrive_mem_pages(drv, block + 2, block + 3, ieeedrive_riot_read, ieeedrive_riot_store);
    }
    ieeedrive_mem_pages(drv, 0x10, 0x50, ieeedrive_shared_read, ieeedrive_shared_store);
    for (unsigned int p = 0x10; p <= 0x50; p += 0x04)
        drivemem_set_fetch_pages(drv, p, p + 3 > 0x50 ? 0x50 : p + 3,
                                 ram + ieeedrive_shared_index((WORD)(p << 8)));
    ieeedrive_mem_rom(drv, rom_first);
    drv->cpu->stack = ram;
}

void ieeedrive_mem_init(drive_context_t *drv, int type)
{
    switch (type) {
    case DRIVE_TYPE_2031:
        ieeedrive_mem_2031(drv);
        break;
    case DRIVE_TYPE_2040:
        ieeedrive_mem_controller(drv, 0xE0);
        break;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        ieeedrive_mem_controller(drv, 0xD0);
        break;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        ieeedrive_mem_controller(drv, 0xC0);
        break;
    default:
        break;
    }
}
