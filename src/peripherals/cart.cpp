/* Temporary stand-in until the cartridge module exists.
 *
 * cart.cpp - no cartridge is ever attached. */
#include "peripherals/cart.h"

int cart_current_type = CARTRIDGE_NONE;

int cart_resources_init(void)
{
    return 0;
}

int cart_cmdline_options_init(void)
{
    return 0;
}

void cart_resources_shutdown(void) {}
void cart_init(void) {}
void cart_reset(void) {}

void cart_detach_image(void)
{
    cart_config.ultimax_phi1 = 0;
    cart_config.romh_bank = 0;
}

BYTE cart_ram[CART_RAM_SIZE];
BYTE cart_roml_data[CART_ROM_BANKS * CART_BANK_SIZE];
BYTE cart_romh_data[CART_ROM_BANKS * CART_BANK_SIZE];
cart_config_t cart_config = {0, 0};

void cart_init_config(void) {}

/* The windows are never mapped without a cartridge; ROM reads return the
   (empty) bank 0, everything else floats high. */
BYTE cart_roml_read(WORD addr)
{
    return cart_roml_data[addr & (CART_BANK_SIZE - 1)];
}

BYTE cart_romh_read(WORD addr)
{
    return cart_romh_data[addr & (CART_BANK_SIZE - 1)];
}

void cart_roml_store(WORD addr, BYTE value) {}

BYTE cart_ultimax_1000_read(WORD addr)
{
    return 0xFF;
}

void cart_ultimax_1000_store(WORD addr, BYTE value) {}

BYTE cart_ultimax_a000_read(WORD addr)
{
    return 0xFF;
}

void cart_ultimax_a000_store(WORD addr, BYTE value) {}

BYTE cart_ultimax_c000_read(WORD addr)
{
    return 0xFF;
}

void cart_ultimax_c000_store(WORD addr, BYTE value) {}

BYTE cart_io1_read(WORD addr)
{
    return 0xFF;
}

void cart_io1_store(WORD addr, BYTE value) {}

BYTE cart_io2_read(WORD addr)
{
    return 0xFF;
}

void cart_io2_store(WORD addr, BYTE value) {}
