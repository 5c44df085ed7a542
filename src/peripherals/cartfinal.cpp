/* cartfinal.cpp - three utility and freezer cartridges whose mode changes
 * when the CPU touches I/O (all from CRT files only):
 *
 * - the KCS Power Cartridge (type 2): 16 KB of ROM and the last page of
 *   8 KB of RAM at $DF00. Reading $DE00-$DEFF gives 8 KB mode, writing it
 *   16 KB mode; reading $DF80-$DFFF gives ultimax mode and releases the
 *   freeze NMI; a write to $DF00-$DFFF outside ultimax mode gives 16 KB
 *   mode. $DE00-$DEFF reads the ROM's bytes $1E00-$1EFF.
 * - the Final Cartridge I (type 13): 16 KB of ROM; any access to I/O-1
 *   switches it off (and releases the NMI), any access to I/O-2 on in
 *   16 KB mode.
 * - the Final Cartridge III (type 3): 64 KB of ROM in four 16 KB banks and
 *   a write-only control register at $DFFF (bits 0-1 the bank, bit 4
 *   EXROM and bit 5 GAME, both active low, bit 6 releases the NMI); a
 *   value that selects ultimax mode also presses its freeze button.
 *
 * Every read of the I/O areas shows bytes $1E00-$1FFF of a ROM bank,
 * except the KCS's $DF00 page, which is its RAM. All three freeze into
 * ultimax mode with ROM bank 0 and no RAM.
 *
 * Callers: the memory glue's dispatch (cart.cpp). */
#include "peripherals/cartfinal.h"

#include "peripherals/cart.h"
#include "peripherals/cartgeneric.h"

/* ------------------------------------------------------------------------ */
/* KCS Power Cartridge */

/* Its RAM page: the last page of the 8 KB of cartridge RAM. */
#define CART_KCS_RAM_PAGE 0x1F00

BYTE cart_kcs_io1_read(WORD addr)
{
    cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
    return cart_roml_data[0x1E00 + (addr & 0xFF)];
}

void cart_kcs_io1_store(WORD addr, BYTE value)
{
    cart_config_change(CART_MODE_16K, CART_MODE_16K, 1);
}

/* $DF80-$DFFF: ultimax mode and the NMI released before the read. */
BYTE cart_kcs_io2_read(WORD addr)
{
    if (addr & 0x80)
        cart_config_change(CART_MODE_ULTIMAX | CART_MODE_RELEASE_FREEZE,
                           CART_MODE_ULTIMAX | CART_MODE_RELEASE_FREEZE, 0);
    return cart_ram[CART_KCS_RAM_PAGE + (addr & 0xFF)];
}

/* In ultimax mode the RAM takes the byte and the mode stays. */
void cart_kcs_io2_store(WORD addr, BYTE value)
{
    if (!cart_config.ultimax_phi2)
        cart_config_change(CART_MODE_16K, CART_MODE_16K, 1);
    cart_ram[CART_KCS_RAM_PAGE + (addr & 0xFF)] = value;
}

void cart_kcs_config_setup(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 1);
    cart_generic_config_init_8k();
}

/* ------------------------------------------------------------------------ */
/* Final Cartridge I */

/* I/O-1: off, the NMI released. */
#define CART_FC1_OFF (CART_MODE_OFF | CART_MODE_RELEASE_FREEZE)

BYTE cart_fc1_io1_read(WORD addr)
{
    cart_config_change(CART_FC1_OFF, CART_FC1_OFF, 0);
    return cart_roml_data[0x1E00 + (addr & 0xFF)];
}

void cart_fc1_io1_store(WORD addr, BYTE value)
{
    cart_config_change(CART_FC1_OFF, CART_FC1_OFF, 1);
}

BYTE cart_fc1_io2_read(WORD addr)
{
    cart_config_change(CART_MODE_16K, CART_MODE_16K, 0);
    return cart_roml_data[0x1F00 + (addr & 0xFF)];
}

void cart_fc1_io2_store(WORD addr, BYTE value)
{
    cart_config_change(CART_MODE_16K, CART_MODE_16K, 1);
}

void cart_fc1_config_setup(const BYTE *buffer)
{
    cart_generic_config_setup_16k(buffer);
}

/* ------------------------------------------------------------------------ */
/* Final Cartridge III */

BYTE cart_fc3_io1_read(WORD addr)
{
    return cart_roml_byte(cart_config.roml_bank, 0x1E00 + (addr & 0xFF));
}

BYTE cart_fc3_io2_read(WORD addr)
{
    return cart_roml_byte(cart_config.roml_bank, 0x1F00 + (addr & 0xFF));
}

/* The control register sets the lines directly; the video chip is not
   told (it reads the ultimax flag at its next fetch). */
void cart_fc3_io2_store(WORD addr, BYTE value)
{
    if ((addr & 0xFF) != 0xFF)
        return;
    cart_config.roml_bank = cart_config.romh_bank = value & 3;
    int game = (value & 0x20) ? 0 : 1;
    int exrom = (value & 0x10) ? 0 : 1;
    cart_port_lines_set(game, exrom);
    cart_config.ultimax_phi1 = cart_config.ultimax_phi2 = game && !exrom ? 1 : 0;
    /* Ultimax mode from the register is its freeze button. */
    if ((value & 0x30) == 0x10)
        cart_trigger_freeze();
    if (value & 0x40)
        cart_release_freeze();
}

void cart_fc3_config_setup(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 4);
    cart_generic_config_init_16k();
}

/* ------------------------------------------------------------------------ */
/* Freeze */

void cart_final_freeze(void)
{
    cart_config_change(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
}
