/* cartar.cpp - two freezer cartridges with one layout: the Action Replay
 * (hardware type 1) and the Atomic Power (type 9). 32 KB of ROM in four
 * 8 KB banks, shown at ROML and, in ultimax mode, at ROMH; 8 KB of RAM;
 * one control register written anywhere in $DE00-$DEFF, which is the mode
 * byte of cart_config_change (bits 0-1 the port mode, 3-4 the bank, 5 the
 * RAM, 6 releases the freeze NMI); and a window at $DF00-$DFFF onto bytes
 * $1F00-$1FFF of the RAM or of the selected ROM bank.
 *
 * The Action Replay can switch its register off (bit 2) until the next
 * reset or freeze. The Atomic Power has no such switch, but its value $22
 * maps the RAM at $A000 and ROMH in ultimax mode; in ultimax mode without
 * it $A000-$BFFF reads $55. Both freeze into ultimax mode with bank 0 and
 * the RAM on, so the NMI vector comes from ROM bank 0 and $8000 shows the
 * RAM.
 *
 * Callers: the memory glue's dispatch (cart.cpp). */
#include "peripherals/cartar.h"

#include "peripherals/cart.h"
#include "peripherals/cartgeneric.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

static int cart_ar_active;   /* 0 after bit 2: register and window dead */
static int cart_ap_ram_a000; /* 1 after $22: the RAM at $A000 and ROMH */

/* The freeze configuration: ultimax, bank 0, RAM on. */
#define CART_AR_FREEZE_MODE (CART_MODE_ULTIMAX | CART_MODE_RAM)

/* ------------------------------------------------------------------------ */
/* The $DF00 window */

/* Bytes $1F00-$1FFF of the RAM or of the ROM bank shown. */
static BYTE cart_ar_window_read(WORD addr)
{
    unsigned int offset = 0x1F00 + (addr & 0xFF);
    if (cart_config.ram_enabled)
        return cart_ram[offset];
    return cart_roml_byte(cart_config.roml_bank, offset);
}

/* Only the RAM takes a write. */
static void cart_ar_window_store(WORD addr, BYTE value)
{
    if (cart_config.ram_enabled)
        cart_ram[0x1F00 + (addr & 0xFF)] = value;
}

/* ------------------------------------------------------------------------ */
/* Action Replay */

void cart_ar_io1_store(WORD addr, BYTE value)
{
    if (!cart_ar_active)
        return;
    cart_config_change(value, value, 1);
    if (value & 0x04)
        cart_ar_active = 0;
}

BYTE cart_ar_io2_read(WORD addr)
{
    if (!cart_ar_active)
        return vicii_open_bus_read();
    return cart_ar_window_read(addr);
}

void cart_ar_io2_store(WORD addr, BYTE value)
{
    if (cart_ar_active)
        cart_ar_window_store(addr, value);
}

void cart_ar_freeze(void)
{
    cart_ar_active = 1;
    cart_config_change(CART_AR_FREEZE_MODE, CART_AR_FREEZE_MODE, 0);
}

void cart_ar_config_init(void)
{
    cart_ar_active = 1;
    cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
}

void cart_ar_reset(void)
{
    cart_ar_active = 1;
}

/* The start configuration follows at once: attached without a reset, the
   register must be live as after one. */
void cart_ar_config_setup(const BYTE *buffer)
{
    cart_generic_copy_shared_banks(buffer, 4);
    cart_ar_config_init();
}

/* ------------------------------------------------------------------------ */
/* Atomic Power */

void cart_ap_io1_store(WORD addr, BYTE value)
{
    if (value == 0x22) {
        cart_ap_ram_a000 = 1;
        value = CART_MODE_ULTIMAX; /* bank 0, the RAM not at ROML */
    } else {
        cart_ap_ram_a000 = 0;
    }
    cart_config_change(value, value, 1);
}

BYTE cart_ap_io2_read(WORD addr)
{
    return cart_ar_window_read(addr);
}

void cart_ap_io2_store(WORD addr, BYTE value)
{
    cart_ar_window_store(addr, value);
}

BYTE cart_ap_romh_read(WORD addr)
{
    if (cart_ap_ram_a000)
        return cart_ram[addr & 0x1FFF];
    return cart_romh_byte(cart_config.romh_bank, addr & 0x1FFF);
}

BYTE cart_ap_ultimax_a000_read(WORD addr)
{
    return cart_ap_ram_a000 ? cart_ram[addr & 0x1FFF] : 0x55;
}

void cart_ap_ultimax_a000_store(WORD addr, BYTE value)
{
    if (cart_ap_ram_a000)
        cart_ram[addr & 0x1FFF] = value;
}

void cart_ap_freeze(void)
{
    cart_config_change(CART_AR_FREEZE_MODE, CART_AR_FREEZE_MODE, 0);
}

void cart_ap_config_init(void)
{
    cart_ap_ram_a000 = 0;
    cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
}

void cart_ap_config_setup(const BYTE *buffer)
{
    cart_generic_copy_shared_banks(buffer, 4);
    cart_ap_config_init();
}
