/* cart.cpp - the expansion port as the memory map sees it.
 *
 * Whatever cartridge is plugged in, the memory map calls the same thirteen
 * handlers: I/O-1 ($DE00-$DEFF) and I/O-2 ($DF00-$DFFF) reads and writes,
 * ROML ($8000-$9FFF) reads and writes, ROMH reads ($A000 in 16 KB mode,
 * $E000 in ultimax mode) and the three windows ultimax mode leaves
 * unconnected ($1000-$7FFF, $A000-$BFFF, $C000-$CFFF). Each is one switch
 * on the type in force with direct indexing into the bank stores: they run
 * for every access of the CPU to those areas, so they allocate nothing,
 * log nothing and never rebuild a table (a bank number is read at every
 * access). The simple banked games and the I/O-switched ROM cartridges
 * are served here; the generic ROM cartridges, the Epyx FastLoad, Super
 * Games and Zaxxon in cartgeneric.cpp.
 *
 * Every change of GAME, EXROM, the banks and the cartridge RAM switch goes
 * through cart_config_change, which also keeps the two ultimax flags the
 * memory map and the video chip read. The banked games' register writes
 * take a lighter path that leaves the video chip alone.
 *
 * Also here: the start configuration of each type at reset, copying a
 * loaded image into the bank stores, detaching, the freeze dispatch, and
 * the Expert's extra page entries. */
#include "peripherals/cart.h"

#include <cstring>

#include "framework/machine.h"
#include "machine/c64.h"
#include "machine/c64tpi.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cartcrt.h"
#include "peripherals/cartgeneric.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

int cart_current_type = CARTRIDGE_NONE;
cart_config_t cart_config;

BYTE cart_ram[CART_RAM_SIZE];
BYTE cart_roml_data[CART_ROML_BANKS * CART_BANK_SIZE];
BYTE cart_romh_data[CART_ROMH_BANKS * CART_BANK_SIZE];

/* 0 until the first memory-map build: an attach from the configuration
   file or the command line comes before the page tables and the video
   chip's alarms exist, so the switch then only records lines and banks
   and the machine's first reset applies the start configuration. */
static int cart_tables_built;

/* A hard reset follows every attach and detach when "CartridgeReset" asks
   for it, once the machine runs (its first reset comes anyway). */
static void cart_reset_after_change(void)
{
    if (cart_tables_built && cart_reset_wanted())
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
}

/* ------------------------------------------------------------------------ */
/* Configuration switch */

void cart_config_change(BYTE mode_phi1, BYTE mode_phi2, int by_write)
{
    if (cart_tables_built)
        c64_handle_pending_alarms(by_write ? maincpu_rmw_flag + 1 : 0);

    c64_cart_lines.game = (BYTE)(mode_phi2 & 1);
    c64_cart_lines.exrom = (BYTE)(((mode_phi2 >> 1) & 1) ^ 1);
    cart_config.roml_bank = cart_config.romh_bank = (mode_phi2 >> CART_MODE_BANK_SHIFT) & 3;
    cart_config.ram_enabled = (mode_phi2 & CART_MODE_RAM) ? 1 : 0;
    if (cart_tables_built)
        mem_config_changed();

    if (mode_phi2 & CART_MODE_RELEASE_FREEZE)
        cart_release_freeze();

    cart_config.ultimax_phi1 = (mode_phi1 & 3) == CART_MODE_ULTIMAX ? 1 : 0;
    cart_config.ultimax_phi2 = c64_cart_lines.game && !c64_cart_lines.exrom ? 1 : 0;
    if (cart_tables_built)
        c64_vicii_update_memory_ptrs();
}

void cart_roml_bank_set(int bank)
{
    cart_config.roml_bank = bank;
}

void cart_romh_bank_set(int bank)
{
    cart_config.romh_bank = bank;
}

void cart_port_lines_set(int game, int exrom)
{
    c64_cart_lines.game = (BYTE)game;
    c64_cart_lines.exrom = (BYTE)exrom;
    if (cart_tables_built)
        mem_config_changed();
}

/* Ocean and Fun Play: one bank for ROML and ROMH, 16 KB mode. */
static void cart_game_bank_16k(int bank)
{
    cart_config.roml_bank = cart_config.romh_bank = bank;
    cart_port_lines_set(1, 1);
    cart_config.ultimax_phi1 = cart_config.ultimax_phi2 = 0;
}

/* Magic Desk: bits 0-5 the bank, bit 7 switches the cartridge off. */
static void cart_magic_desk_store(BYTE value)
{
    cart_config.roml_bank = value & 0x3F;
    cart_port_lines_set(0, (value & 0x80) ? 0 : 1);
}

/* ------------------------------------------------------------------------ */
/* I/O areas */

BYTE cart_io1_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_SIMONS_BASIC: /* a read switches to 8 KB mode */
    case CARTRIDGE_GS:           /* a read returns to 8 KB mode, bank 0 */
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        break;
    case CARTRIDGE_WARPSPEED: /* the last 512 bytes of ROML bank 0 */
        return cart_roml_data[0x1E00 + (addr & 0xFF)];
    case CARTRIDGE_DINAMIC: /* the bank comes from the address */
        cart_config.roml_bank = addr & 0x0F;
        break;
    default:
        break;
    }
    return vicii_open_bus_read();
}

void cart_io1_store(WORD addr, BYTE value)
{
    switch (cart_current_type) {
    case CARTRIDGE_SIMONS_BASIC: /* a write switches to 16 KB mode */
    case CARTRIDGE_WARPSPEED:
        cart_config_change(CART_MODE_16K, CART_MODE_16K, 1);
        break;
    case CARTRIDGE_OCEAN:
        cart_game_bank_16k(value & 0x3F);
        break;
    case CARTRIDGE_FUNPLAY: /* bank bits 0, 3, 4, 5 of the register */
        cart_game_bank_16k(((value >> 2) | (value & 1)) & 0x0F);
        break;
    case CARTRIDGE_GS: /* the bank comes from the address, not the value */
        cart_config.roml_bank = addr & 0x3F;
        break;
    case CARTRIDGE_MAGIC_DESK:
        cart_magic_desk_store(value);
        break;
    default:
        break;
    }
}

BYTE cart_io2_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_WESTERMANN: /* a read switches to 8 KB mode */
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        break;
    case CARTRIDGE_REX: /* $DF00-$DFBF off, $DFC0-$DFFF 8 KB mode; reads 0 */
        if ((addr & 0xFF) <= 0xBF)
            cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
        else
            cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        return 0;
    case CARTRIDGE_WARPSPEED:
        return cart_roml_data[0x1F00 + (addr & 0xFF)];
    case CARTRIDGE_EPYX_FASTLOAD:
        return cart_epyx_io2_read(addr);
    case CARTRIDGE_IEEE488:
        return c64tpi_read(addr & 7);
    default:
        break;
    }
    return vicii_open_bus_read();
}

void cart_io2_store(WORD addr, BYTE value)
{
    switch (cart_current_type) {
    case CARTRIDGE_SUPER_GAMES:
        cart_sg_io2_store(addr, value);
        break;
    case CARTRIDGE_WARPSPEED: /* a write switches the cartridge off */
        cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 1);
        break;
    case CARTRIDGE_IEEE488:
        c64tpi_store(addr & 7, value);
        break;
    default:
        break;
    }
}

/* ------------------------------------------------------------------------ */
/* ROML, ROMH and the ultimax windows */

BYTE cart_roml_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_ZAXXON:
        return cart_zaxxon_roml_read(addr);
    default:
        if (cart_config.ram_enabled)
            return cart_ram[addr & 0x1FFF];
        return cart_roml_byte(cart_config.roml_bank, addr & 0x1FFF);
    }
}

/* With the RAM off a write is lost (the memory map writes the RAM
   underneath itself where the machine does). */
void cart_roml_store(WORD addr, BYTE value)
{
    if (cart_config.ram_enabled)
        cart_ram[addr & 0x1FFF] = value;
}

BYTE cart_romh_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_OCEAN: /* one ROM: ROMH shows a ROML bank */
        return cart_roml_byte(cart_config.romh_bank, addr & 0x1FFF);
    default:
        return cart_romh_byte(cart_config.romh_bank, addr & 0x1FFF);
    }
}

/* Nothing of the simple cartridges answers in the unconnected windows:
   reads see the bus, writes are lost. */
BYTE cart_ultimax_1000_read(WORD addr)
{
    return vicii_open_bus_read();
}

void cart_ultimax_1000_store(WORD addr, BYTE value) {}

BYTE cart_ultimax_a000_read(WORD addr)
{
    return vicii_open_bus_read();
}

void cart_ultimax_a000_store(WORD addr, BYTE value) {}

BYTE cart_ultimax_c000_read(WORD addr)
{
    return vicii_open_bus_read();
}

void cart_ultimax_c000_store(WORD addr, BYTE value) {}

/* ------------------------------------------------------------------------ */
/* Start configuration, attach, detach, freeze */

void cart_init_config(void)
{
    cart_tables_built = 1;

    switch (cart_current_type) {
    case CARTRIDGE_KCS_POWER:
    case CARTRIDGE_SUPER_GAMES:
    case CARTRIDGE_EPYX_FASTLOAD:
    case CARTRIDGE_REX:
    case CARTRIDGE_GENERIC_8KB:
    case CARTRIDGE_IEEE488:
        cart_generic_config_init_8k();
        break;
    case CARTRIDGE_FINAL_III:
    case CARTRIDGE_SIMONS_BASIC:
    case CARTRIDGE_WESTERMANN:
    case CARTRIDGE_FINAL_I:
    case CARTRIDGE_WARPSPEED:
    case CARTRIDGE_ZAXXON:
    case CARTRIDGE_GENERIC_16KB:
        cart_generic_config_init_16k();
        break;
    case CARTRIDGE_OCEAN:
    case CARTRIDGE_FUNPLAY:
        cart_config_change(CART_MODE_16K, CART_MODE_16K, 0);
        cart_io1_store(0xDE00, 0);
        break;
    case CARTRIDGE_GS:
    case CARTRIDGE_MAGIC_DESK:
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        cart_io1_store(0xDE00, 0);
        break;
    case CARTRIDGE_DINAMIC:
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        cart_io1_read(0xDE00);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT: /* 16 KB mode, bank 1 */
        cart_config_change(CART_MODE_16K | (1 << CART_MODE_BANK_SHIFT),
                           CART_MODE_16K | (1 << CART_MODE_BANK_SHIFT), 0);
        break;
    case CARTRIDGE_ULTIMAX:
        cart_generic_config_init_ultimax();
        break;
    default: /* none, Magic Formel and the types without a start of their own */
        cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
        break;
    }
}

/* Configurations in which the Expert catches ROML stores: its RAM is
   written wherever ROML is mapped and in every ultimax configuration. */
static const BYTE cart_expert_store_configs[MEM_NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1,
};

/* The Expert: ROML stores wherever ROML is mapped, its RAM read and
   written at $8000 in the EXROM-only configurations, and the ultimax
   configurations seeing the plain machine's RAM and ROMs outside ROML. */
static void cart_expert_mem_build_entries(void)
{
    for (int c = 0; c < MEM_NUM_CONFIGS; c++) {
        if (!cart_expert_store_configs[c])
            continue;
        for (int p = 0x80; p <= 0x9F; p++)
            mem_set_store_hook(c, p, cart_roml_store);
    }
    for (int c = 8; c <= 15; c++) {
        for (int p = 0x80; p <= 0x9F; p++) {
            mem_tables.read[c][p] = cart_roml_read;
            mem_tables.limit[c][p] = -1;
            mem_tables.base[c][p] = nullptr;
            mem_set_store_hook(c, p, cart_roml_store);
        }
    }
    for (int c = 16; c <= 23; c++) {
        int src = c - 16;
        for (int p = 0x10; p <= 0xCF; p++) {
            if (p >= 0x80 && p <= 0x9F)
                continue;
            mem_tables.read[c][p] = mem_tables.read[src][p];
            mem_set_store_hook(c, p, mem_tables.store[0][src][p]);
            if (p < 0xA0 || p > 0xBF)
                mem_tables.base[c][p] = mem_tables.base[src][p];
        }
    }
}

void cart_mem_build_entries(void)
{
    switch (cart_current_type) {
    case CARTRIDGE_EXPERT:
        cart_expert_mem_build_entries();
        break;
    default:
        break;
    }
}

/* The freezers set their "active" flags here. */
void cart_reset(void) {}

int cart_attach_from_buffer(int type, const BYTE *buffer)
{
    switch (type) {
    case CARTRIDGE_OCEAN:
    case CARTRIDGE_FUNPLAY:
    case CARTRIDGE_GS:
    case CARTRIDGE_DINAMIC:
    case CARTRIDGE_MAGIC_DESK:
    case CARTRIDGE_SIMONS_BASIC:
    case CARTRIDGE_WESTERMANN:
    case CARTRIDGE_WARPSPEED:
    case CARTRIDGE_GENERIC_16KB:
    case CARTRIDGE_EPYX_FASTLOAD:
    case CARTRIDGE_REX:
    case CARTRIDGE_GENERIC_8KB:
    case CARTRIDGE_IEEE488:
    case CARTRIDGE_SUPER_GAMES:
    case CARTRIDGE_ZAXXON:
    case CARTRIDGE_ULTIMAX:
        break;
    default: /* not served: the cartridge in force stays */
        return -1;
    }

    cart_current_type = type;
    cart_config.roml_bank = cart_config.romh_bank = 0;

    switch (type) {
    case CARTRIDGE_OCEAN:
    case CARTRIDGE_FUNPLAY:
    case CARTRIDGE_GS:
    case CARTRIDGE_DINAMIC:
        /* ROMH bank n is image bank 16 + n. */
        memcpy(cart_roml_data, buffer, sizeof cart_roml_data);
        memcpy(cart_romh_data, buffer + 16 * CART_BANK_SIZE, sizeof cart_romh_data);
        cart_config_change(CART_MODE_16K, CART_MODE_16K, 0);
        break;
    case CARTRIDGE_MAGIC_DESK:
        memcpy(cart_roml_data, buffer, sizeof cart_roml_data);
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        break;
    case CARTRIDGE_SIMONS_BASIC:
    case CARTRIDGE_WESTERMANN:
    case CARTRIDGE_WARPSPEED:
    case CARTRIDGE_GENERIC_16KB:
        cart_generic_config_setup_16k(buffer);
        break;
    case CARTRIDGE_EPYX_FASTLOAD:
    case CARTRIDGE_REX:
    case CARTRIDGE_GENERIC_8KB:
    case CARTRIDGE_IEEE488:
        cart_generic_config_setup_8k(buffer);
        break;
    case CARTRIDGE_SUPER_GAMES:
        cart_sg_config_setup(buffer);
        break;
    case CARTRIDGE_ZAXXON:
        cart_zaxxon_config_setup(buffer);
        break;
    default:
        cart_generic_config_setup_ultimax(buffer);
        break;
    }

    cart_reset_after_change();
    return 0;
}

/* The IDE64 closes its image file here. */
void cart_detach_type(int type)
{
    cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
    cart_current_type = CARTRIDGE_NONE;
    cart_reset_after_change();
}

/* The freezers run their freeze routines here. */
void cart_freeze(int type) {}

int cart_save_image(const char *name)
{
    if (cart_current_type == CARTRIDGE_EXPERT)
        return cart_crt_write_expert(name);
    return -1;
}
