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
 * Games and Zaxxon in cartgeneric.cpp; the freezers in cartar.cpp,
 * cartrr.cpp, cartfinal.cpp and cartss.cpp; the Expert in cartexpert.cpp;
 * the IDE64's registers in ide64.cpp (its 16 KB banks and RAM windows in
 * ide64.h).
 *
 * Every change of GAME, EXROM, the banks and the cartridge RAM switch goes
 * through cart_config_change, which also keeps the two ultimax flags the
 * memory map and the video chip read. The banked games' register writes
 * take a lighter path that leaves the video chip alone.
 *
 * Also here: the start configuration of each type at reset, copying a
 * loaded image into the bank stores, detaching, the freeze dispatch, and
 * the Expert's extra page entries. A type that comes or goes while the
 * machine runs on without a reset takes its CPU hooks and page entries
 * with it at once. */
#include "peripherals/cart.h"

#include <cstring>

#include "app/machine.h"
#include "machine/c64.h"
#include "machine/c64tpi.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cartar.h"
#include "peripherals/cartcrt.h"
#include "peripherals/cartexpert.h"
#include "peripherals/cartfinal.h"
#include "peripherals/cartgeneric.h"
#include "peripherals/cartrr.h"
#include "peripherals/cartss.h"
#include "peripherals/ide64.h"
#include "peripherals/reu.h"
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

/* I/O-2 of the Super Snapshot 5, the Expert and the IDE64 belongs to the
   REU: its registers while it is on, else nothing answers. */
static BYTE cart_io2_reu_read(WORD addr)
{
    if (reu_enabled_flag)
        return reu_register_read(addr & 0x0F);
    return vicii_open_bus_read();
}

static void cart_io2_reu_store(WORD addr, BYTE value)
{
    if (reu_enabled_flag)
        reu_register_store(addr & 0x0F, value);
}

BYTE cart_io1_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_KCS_POWER:
        return cart_kcs_io1_read(addr);
    case CARTRIDGE_FINAL_III:
        return cart_fc3_io1_read(addr);
    case CARTRIDGE_EXPERT:
        return cart_expert_io1_read(addr);
    case CARTRIDGE_FINAL_I:
        return cart_fc1_io1_read(addr);
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
        return cart_ss5_io1_read(addr);
    case CARTRIDGE_SUPER_SNAPSHOT:
        return cart_ss4_io1_read(addr);
    case CARTRIDGE_RETRO_REPLAY:
        return cart_rr_io1_read(addr);
    case CARTRIDGE_SIMONS_BASIC: /* a read switches to 8 KB mode */
    case CARTRIDGE_GS:           /* a read returns to 8 KB mode, bank 0 */
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        break;
    case CARTRIDGE_WARPSPEED: /* the last 512 bytes of ROML bank 0 */
        return cart_roml_data[0x1E00 + (addr & 0xFF)];
    case CARTRIDGE_DINAMIC: /* the bank comes from the address */
        cart_config.roml_bank = addr & 0x0F;
        break;
    case CARTRIDGE_IDE64:
        return ide64_io1_read(addr);
    default:
        break;
    }
    return vicii_open_bus_read();
}

void cart_io1_store(WORD addr, BYTE value)
{
    switch (cart_current_type) {
    case CARTRIDGE_ACTION_REPLAY:
        cart_ar_io1_store(addr, value);
        break;
    case CARTRIDGE_KCS_POWER:
        cart_kcs_io1_store(addr, value);
        break;
    case CARTRIDGE_EXPERT:
        cart_expert_io1_store(addr, value);
        break;
    case CARTRIDGE_ATOMIC_POWER:
        cart_ap_io1_store(addr, value);
        break;
    case CARTRIDGE_FINAL_I:
        cart_fc1_io1_store(addr, value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
        cart_ss5_io1_store(addr, value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT:
        cart_ss4_io1_store(addr, value);
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_io1_store(addr, value);
        break;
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
    case CARTRIDGE_IDE64:
        ide64_io1_store(addr, value);
        break;
    default:
        break;
    }
}

BYTE cart_io2_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_ACTION_REPLAY:
        return cart_ar_io2_read(addr);
    case CARTRIDGE_KCS_POWER:
        return cart_kcs_io2_read(addr);
    case CARTRIDGE_FINAL_III:
        return cart_fc3_io2_read(addr);
    case CARTRIDGE_EXPERT:
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
    case CARTRIDGE_IDE64:
        return cart_io2_reu_read(addr);
    case CARTRIDGE_ATOMIC_POWER:
        return cart_ap_io2_read(addr);
    case CARTRIDGE_FINAL_I:
        return cart_fc1_io2_read(addr);
    case CARTRIDGE_SUPER_SNAPSHOT:
        return cart_ss4_io2_read(addr);
    case CARTRIDGE_RETRO_REPLAY:
        return cart_rr_io2_read(addr);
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
    case CARTRIDGE_ACTION_REPLAY:
        cart_ar_io2_store(addr, value);
        break;
    case CARTRIDGE_KCS_POWER:
        cart_kcs_io2_store(addr, value);
        break;
    case CARTRIDGE_FINAL_III:
        cart_fc3_io2_store(addr, value);
        break;
    case CARTRIDGE_EXPERT:
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
    case CARTRIDGE_IDE64:
        cart_io2_reu_store(addr, value);
        break;
    case CARTRIDGE_ATOMIC_POWER:
        cart_ap_io2_store(addr, value);
        break;
    case CARTRIDGE_FINAL_I:
        cart_fc1_io2_store(addr, value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT:
        cart_ss4_io2_store(addr, value);
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_io2_store(addr, value);
        break;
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

/* The default also serves the Action Replay, the Atomic Power, the Final
   Cartridges and the Super Snapshot 4: the RAM when on, else the bank. */
BYTE cart_roml_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_EXPERT:
        return cart_expert_roml_read(addr);
    case CARTRIDGE_ZAXXON:
        return cart_zaxxon_roml_read(addr);
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
        return cart_ss5_roml_read(addr);
    case CARTRIDGE_RETRO_REPLAY:
        return cart_rr_roml_read(addr);
    case CARTRIDGE_IDE64:
        return ide64_roml_read(addr);
    default:
        return cart_roml_ram_read(0, addr);
    }
}

/* With the RAM off a write is lost (the memory map writes the RAM
   underneath itself where the machine does). */
void cart_roml_store(WORD addr, BYTE value)
{
    switch (cart_current_type) {
    case CARTRIDGE_EXPERT:
        cart_expert_roml_store(addr, value);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
        cart_ss5_roml_store(addr, value);
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_roml_store(addr, value);
        break;
    default:
        cart_roml_ram_store(0, addr, value);
        break;
    }
}

BYTE cart_romh_read(WORD addr)
{
    switch (cart_current_type) {
    case CARTRIDGE_OCEAN: /* one ROM: ROMH shows a ROML bank */
        return cart_roml_byte(cart_config.romh_bank, addr & 0x1FFF);
    case CARTRIDGE_EXPERT: /* its RAM */
        return cart_expert_roml_read(addr);
    case CARTRIDGE_ATOMIC_POWER:
        return cart_ap_romh_read(addr);
    case CARTRIDGE_IDE64:
        return ide64_romh_read(addr);
    default:
        return cart_romh_byte(cart_config.romh_bank, addr & 0x1FFF);
    }
}

/* Nothing of the simple cartridges answers in the unconnected windows:
   reads see the bus, writes are lost; the Atomic Power has its RAM or $55
   at $A000, the IDE64 its RAM at $1000 and $C000 and its ROMH at $A000. */
BYTE cart_ultimax_1000_read(WORD addr)
{
    if (cart_current_type == CARTRIDGE_IDE64)
        return ide64_ram_read(addr);
    return vicii_open_bus_read();
}

void cart_ultimax_1000_store(WORD addr, BYTE value)
{
    if (cart_current_type == CARTRIDGE_IDE64)
        ide64_ram_store(addr, value);
}

BYTE cart_ultimax_a000_read(WORD addr)
{
    if (cart_current_type == CARTRIDGE_ATOMIC_POWER)
        return cart_ap_ultimax_a000_read(addr);
    if (cart_current_type == CARTRIDGE_IDE64)
        return ide64_romh_read(addr);
    return vicii_open_bus_read();
}

void cart_ultimax_a000_store(WORD addr, BYTE value)
{
    if (cart_current_type == CARTRIDGE_ATOMIC_POWER)
        cart_ap_ultimax_a000_store(addr, value);
}

BYTE cart_ultimax_c000_read(WORD addr)
{
    if (cart_current_type == CARTRIDGE_IDE64)
        return ide64_ram_read(addr);
    return vicii_open_bus_read();
}

void cart_ultimax_c000_store(WORD addr, BYTE value)
{
    if (cart_current_type == CARTRIDGE_IDE64)
        ide64_ram_store(addr, value);
}

/* ------------------------------------------------------------------------ */
/* Start configuration, attach, detach, freeze */

void cart_init_config(void)
{
    cart_tables_built = 1;

    switch (cart_current_type) {
    case CARTRIDGE_ACTION_REPLAY:
        cart_ar_config_init();
        break;
    case CARTRIDGE_EXPERT:
        cart_expert_config_init();
        break;
    case CARTRIDGE_ATOMIC_POWER:
        cart_ap_config_init();
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
        cart_ss5_config_init();
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_config_init();
        break;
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
    case CARTRIDGE_SUPER_SNAPSHOT:
        cart_ss4_config_init();
        break;
    case CARTRIDGE_ULTIMAX:
        cart_generic_config_init_ultimax();
        break;
    case CARTRIDGE_IDE64:
        ide64_config_init();
        break;
    default: /* none, Magic Formel and the types without a start of their own */
        cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
        break;
    }
    /* The CPU reset before this cleared the hooks. */
    cart_cpu_hooks_install();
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

/* A freeze pressed just before the reset is void: the CPU reset released
   the NMI, and the alarm must not fire against the restarted clock. */
void cart_reset(void)
{
    cart_freeze_cancel();
    switch (cart_current_type) {
    case CARTRIDGE_ACTION_REPLAY:
        cart_ar_reset();
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_reset();
        break;
    default:
        break;
    }
}

/* The type in force changed (attach, detach). While the machine runs on
   without a reset, the CPU's hooks follow the type at once, and the
   Expert's page entries come or go with it: nothing else would change
   them before the next reset. The tables are rebuilt with the port and
   the lines as they are. */
static void cart_type_changed(int old_type)
{
    cart_cpu_hooks_install();
    int expert = old_type == CARTRIDGE_EXPERT || cart_current_type == CARTRIDGE_EXPERT;
    if (cart_tables_built && expert)
        mem_cart_entries_changed();
}

/* `buffer` is NULL for the Expert attached without a file. */
int cart_attach_from_buffer(int type, const BYTE *buffer)
{
    switch (type) {
    case CARTRIDGE_ACTION_REPLAY:
    case CARTRIDGE_KCS_POWER:
    case CARTRIDGE_FINAL_III:
    case CARTRIDGE_EXPERT:
    case CARTRIDGE_ATOMIC_POWER:
    case CARTRIDGE_FINAL_I:
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
    case CARTRIDGE_SUPER_SNAPSHOT:
    case CARTRIDGE_RETRO_REPLAY:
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
    case CARTRIDGE_IDE64:
        break;
    default: /* not served: the cartridge in force stays */
        return -1;
    }

    int old_type = cart_current_type;
    cart_current_type = type;
    cart_config.roml_bank = cart_config.romh_bank = 0;

    switch (type) {
    case CARTRIDGE_ACTION_REPLAY:
        cart_ar_config_setup(buffer);
        break;
    case CARTRIDGE_ATOMIC_POWER:
        cart_ap_config_setup(buffer);
        break;
    case CARTRIDGE_KCS_POWER:
        cart_kcs_config_setup(buffer);
        break;
    case CARTRIDGE_FINAL_I:
        cart_fc1_config_setup(buffer);
        break;
    case CARTRIDGE_FINAL_III:
        cart_fc3_config_setup(buffer);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT:
        cart_ss4_config_setup(buffer);
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
        cart_ss5_config_setup(buffer);
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_config_setup(buffer);
        break;
    case CARTRIDGE_EXPERT:
        /* The RAM only; the switch's mode applies at once (without a
           reset nothing else would apply it). */
        cart_expert_config_setup(buffer);
        cart_expert_apply_mode(cart_get_mode());
        break;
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
    case CARTRIDGE_IDE64:
        ide64_config_setup(buffer);
        break;
    default:
        cart_generic_config_setup_ultimax(buffer);
        break;
    }

    cart_type_changed(old_type);
    cart_reset_after_change();
    return 0;
}

/* The IDE64 closes its image file here. A freeze in progress goes with
   the cartridge: a "Cartridge" NMI left asserted would block every later
   NMI edge, RESTORE's included. */
void cart_detach_type(int type)
{
    int old_type = cart_current_type;
    cart_freeze_cancel();
    if (type == CARTRIDGE_EXPERT)
        cart_expert_detach();
    if (type == CARTRIDGE_IDE64)
        ide64_detach();
    cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
    cart_current_type = CARTRIDGE_NONE;
    cart_type_changed(old_type);
    cart_reset_after_change();
}

void cart_freeze(int type)
{
    switch (type) {
    case CARTRIDGE_ACTION_REPLAY:
        cart_ar_freeze();
        break;
    case CARTRIDGE_ATOMIC_POWER:
        cart_ap_freeze();
        break;
    case CARTRIDGE_KCS_POWER:
    case CARTRIDGE_FINAL_III:
    case CARTRIDGE_FINAL_I:
        cart_final_freeze();
        break;
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
    case CARTRIDGE_SUPER_SNAPSHOT:
        cart_ss_freeze();
        break;
    case CARTRIDGE_RETRO_REPLAY:
        cart_rr_freeze();
        break;
    default:
        break;
    }
}

int cart_save_image(const char *name)
{
    if (cart_current_type == CARTRIDGE_EXPERT)
        return cart_crt_write_expert(name);
    return -1;
}
