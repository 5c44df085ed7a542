/* cartgeneric.cpp - the plain ROM cartridges: generic 8 KB (also the REX
 * and the IEEE-488 interface's ROM), generic 16 KB (also Simons' BASIC,
 * Westermann and Warp Speed), generic ultimax, and the three with one
 * small register of their own: the Epyx FastLoad (switched by reads of
 * I/O-2), Super Games (a bank and mode register in I/O-2) and Zaxxon (the
 * ROML address selects the ROMH bank). Their bank layouts come from the
 * work buffer an image is loaded into: bank n of 8 KB at offset n * 8 KB;
 * the bank copies here serve the freezers' larger ROMs too. The I/O
 * behaviour of the REX, Westermann, Warp Speed, Simons' BASIC and the
 * IEEE-488 interface is in the memory glue (cart.cpp). */
#include "peripherals/cartgeneric.h"

#include <cstring>

#include "peripherals/cart.h"

/* ------------------------------------------------------------------------ */
/* Generic 8 KB, 16 KB and ultimax */

void cart_generic_config_init_8k(void)
{
    cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
}

void cart_generic_config_init_16k(void)
{
    cart_config_change(CART_MODE_16K, CART_MODE_16K, 0);
}

void cart_generic_config_init_ultimax(void)
{
    cart_config_change(CART_MODE_ULTIMAX, CART_MODE_ULTIMAX, 0);
}

void cart_generic_config_setup_8k(const BYTE *buffer)
{
    memcpy(cart_roml_data, buffer, CART_BANK_SIZE);
    cart_generic_config_init_8k();
}

void cart_generic_config_setup_16k(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 1);
    cart_generic_config_init_16k();
}

/* The second 8 KB is the chip at $E000. */
void cart_generic_config_setup_ultimax(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 1);
    cart_generic_config_init_ultimax();
}

void cart_generic_copy_shared_banks(const BYTE *buffer, int count)
{
    memcpy(cart_roml_data, buffer, (size_t)count * CART_BANK_SIZE);
    memcpy(cart_romh_data, buffer, (size_t)count * CART_BANK_SIZE);
}

void cart_generic_copy_split_banks(const BYTE *buffer, int count)
{
    for (int bank = 0; bank < count; bank++) {
        memcpy(cart_roml_data + bank * CART_BANK_SIZE, buffer + bank * 2 * CART_BANK_SIZE,
               CART_BANK_SIZE);
        memcpy(cart_romh_data + bank * CART_BANK_SIZE, buffer + (bank * 2 + 1) * CART_BANK_SIZE,
               CART_BANK_SIZE);
    }
}

/* ------------------------------------------------------------------------ */
/* Epyx FastLoad */

BYTE cart_epyx_io2_read(WORD addr)
{
    switch (addr & 0xFF) {
    case 0x18:
        cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
        break;
    case 0x38:
        cart_config_change(CART_MODE_OFF, CART_MODE_OFF, 0);
        break;
    default:
        break;
    }
    return cart_roml_data[0x1F00 + (addr & 0xFF)];
}

/* ------------------------------------------------------------------------ */
/* Super Games */

/* Bank n of 16 KB: the first half is ROML bank n, the second ROMH bank n. */
void cart_sg_config_setup(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 4);
    cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
}

/* Only the lines and banks change: the register never selects ultimax. */
void cart_sg_io2_store(WORD addr, BYTE value)
{
    cart_config.roml_bank = cart_config.romh_bank = value & 3;
    if (value == 0x0C)
        cart_port_lines_set(0, 0);
    else
        cart_port_lines_set((value & 4) ? 0 : 1, 1);
}

/* ------------------------------------------------------------------------ */
/* Zaxxon */

/* ROML bank 0 is the first 8 KB (a 4 KB chip was loaded twice); ROMH banks
   0 and 1 the 16 KB behind it. */
void cart_zaxxon_config_setup(const BYTE *buffer)
{
    memcpy(cart_roml_data, buffer, CART_BANK_SIZE);
    memcpy(cart_romh_data, buffer + CART_BANK_SIZE, 2 * CART_BANK_SIZE);
    cart_generic_config_init_16k();
}

BYTE cart_zaxxon_roml_read(WORD addr)
{
    cart_config.romh_bank = (addr >> 12) & 1;
    return cart_roml_byte(cart_config.roml_bank, addr & 0x1FFF);
}
