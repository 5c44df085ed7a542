/* cartss.cpp - the Super Snapshot freezer cartridges.
 *
 * The Super Snapshot 4 (type -4): 32 KB of ROM in two 16 KB banks, 8 KB of
 * RAM whose page $1E00 shows at $DE00 and which replaces ROML when on, a
 * control register at $DF00 and a step register at $DF01. Stepping the
 * register down by one switches ultimax mode with the RAM on, stepping it
 * up again 16 KB mode with the RAM off; its value survives resets.
 *
 * The Super Snapshot 5 (type 20): 64 KB of ROM in four 16 KB banks, 32 KB
 * of RAM in four 8 KB banks and one control register at $DE00/$DE01:
 * bit 0 releases the freeze NMI and leaves GAME inactive, bits 2 and 4 the
 * bank, bit 3 forces bank 0, bit 1 clear the RAM on (its bank is the
 * bank then selected, and survives resets). I/O-2 belongs to the REU (the
 * memory glue passes it on).
 *
 * Both freeze into ultimax mode with the RAM on; the mode byte last given
 * to the configuration switch is kept, the step register works on it.
 *
 * Callers: the memory glue's dispatch (cart.cpp). */
#include "peripherals/cartss.h"

#include "peripherals/cart.h"
#include "peripherals/cartgeneric.h"

/* ------------------------------------------------------------------------ */
/* State */

/* 16 KB mode, bank 1: the Super Snapshot 4's start. */
#define CART_SS4_START (CART_MODE_16K | (1 << CART_MODE_BANK_SHIFT))
/* The freeze configuration of both: ultimax, bank 0, RAM on. */
#define CART_SS_FREEZE_MODE (CART_MODE_ULTIMAX | CART_MODE_RAM)

static BYTE cart_ss_config = CART_SS4_START; /* the mode byte last given */
static BYTE cart_ss4_step = 0xFF;            /* the step register, kept across resets */
static int cart_ss5_ram_bank;                /* 0-3, kept across resets */

/* The Super Snapshot 4's configuration switch: the mode for both sides. */
static void cart_ss4_mode(BYTE mode, int by_write)
{
    cart_ss_config = mode;
    cart_config_change(mode, mode, by_write);
}

/* ------------------------------------------------------------------------ */
/* Super Snapshot 4 */

BYTE cart_ss4_io1_read(WORD addr)
{
    return cart_ram[0x1E00 + (addr & 0xFF)];
}

void cart_ss4_io1_store(WORD addr, BYTE value)
{
    cart_ram[0x1E00 + (addr & 0xFF)] = value;
}

BYTE cart_ss4_io2_read(WORD addr)
{
    if ((addr & 0xFF) == 0x01)
        return cart_ss4_step;
    return cart_roml_byte(cart_config.roml_bank, 0x1F00 + (addr & 0xFF));
}

/* $DF00: only the whole value 2 selects bank 0; the RAM comes with it
   only while the step register is 0; a few values are modes of their
   own. $DF01: one down switches to ultimax with the RAM on, one up back
   to 16 KB mode with the RAM off. */
void cart_ss4_io2_store(WORD addr, BYTE value)
{
    switch (addr & 0xFF) {
    case 0x00: { /* control */
        BYTE c = value == 2 ? CART_MODE_16K : CART_SS4_START;
        if (cart_ss4_step == 0)
            c |= CART_MODE_RAM;
        switch (value & 0x7F) {
        case 0x00: c = CART_SS_FREEZE_MODE; break;
        case 0x01:
        case 0x03: c = CART_MODE_8K; break;
        case 0x06:
            c = CART_SS4_START;
            cart_release_freeze();
            break;
        case 0x09: c = 0x06; break; /* off (bit 2 means nothing) */
        default: break;
        }
        cart_ss4_mode(c, 1);
        break;
    }
    case 0x01: { /* step */
        BYTE c = cart_ss_config;
        if (value == (BYTE)(cart_ss4_step - 1)) {
            cart_ss4_step = value;
            c |= CART_MODE_ULTIMAX | CART_MODE_RAM;
        }
        if (value == (BYTE)(cart_ss4_step + 1)) {
            cart_ss4_step = value;
            c &= 0xDD; /* ultimax becomes 16 KB mode, the RAM off */
        }
        cart_ss4_mode(c, 1);
        break;
    }
    default: break;
    }
}

void cart_ss4_config_init(void)
{
    cart_ss4_mode(CART_SS4_START, 0);
}

void cart_ss4_config_setup(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 2);
    cart_ss4_config_init();
}

/* ------------------------------------------------------------------------ */
/* Super Snapshot 5 */

BYTE cart_ss5_io1_read(WORD addr)
{
    return cart_roml_byte(cart_config.roml_bank, 0x1E00 + (addr & 0xFF));
}

/* The video side never sees ultimax from this register. */
void cart_ss5_io1_store(WORD addr, BYTE value)
{
    if ((addr & 0xFF) > 0x01)
        return;
    if (value & 0x01)
        cart_release_freeze();
    BYTE c = (value & 0x01) ? CART_MODE_8K : CART_MODE_16K; /* GAME from bit 0 */
    int bank = ((value >> 2) & 1) | ((value >> 3) & 2);
    if (!(value & 0x08))
        c |= (BYTE)(bank << CART_MODE_BANK_SHIFT);
    if (!(value & 0x02)) {
        cart_ss5_ram_bank = bank;
        c |= CART_MODE_RAM | CART_MODE_OFF; /* EXROM released, the RAM on */
    }
    cart_ss_config = c;
    cart_config_change(CART_MODE_16K, c, 1);
}

BYTE cart_ss5_roml_read(WORD addr)
{
    return cart_roml_ram_read((unsigned int)cart_ss5_ram_bank, addr);
}

void cart_ss5_roml_store(WORD addr, BYTE value)
{
    cart_roml_ram_store((unsigned int)cart_ss5_ram_bank, addr, value);
}

void cart_ss5_config_init(void)
{
    cart_ss5_io1_store(0xDE00, 0x02);
}

void cart_ss5_config_setup(const BYTE *buffer)
{
    cart_generic_copy_split_banks(buffer, 4);
    cart_ss5_config_init();
}

/* ------------------------------------------------------------------------ */
/* Freeze */

void cart_ss_freeze(void)
{
    cart_ss_config = CART_SS_FREEZE_MODE;
    cart_config_change(CART_SS_FREEZE_MODE, CART_SS_FREEZE_MODE, 0);
}
