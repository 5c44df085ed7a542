/* cartrr.cpp - the Retro Replay freezer cartridge (type -5, raw images
 * only): 64 KB of ROM in eight 8 KB banks, shown at ROML and, in ultimax
 * mode, at ROMH; 32 KB of RAM in four 8 KB banks.
 *
 * $DE00 is the control register: the mode byte of cart_config_change for
 * the CPU side (the video side never sees ultimax from it), with bank bits
 * 3, 4 and 7 and bit 2 switching the registers off until the next reset or
 * freeze. $DE01 is the extended register, written once per start
 * configuration: bit 1 lets the I/O RAM windows follow the bank, bit 2
 * refuses the freeze button, bit 6 is the REU mapping (RAM window in
 * I/O-1, the REU's registers in I/O-2). Reading $DE00/$DE01 gives the bank
 * and those bits back. The RAM windows show bytes $1E00-$1EFF ($DE02-$DEFF)
 * and $1F00-$1FFF ($DF00-$DFFF) of RAM bank 0, or of the selected bank
 * when allowed; ROML with the RAM on always shows the selected bank.
 *
 * Callers: the memory glue's dispatch (cart.cpp), the freeze button
 * (cartattach.cpp). */
#include "peripherals/cartrr.h"

#include "peripherals/cart.h"
#include "peripherals/cartgeneric.h"
#include "peripherals/reu.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

static struct {
    int active;       /* 0 after a $DE00 write with bit 2: I/O dead */
    int written_once; /* 1 once $DE01 was written since the start */
    int allow_bank;   /* $DE01 bit 1: I/O RAM windows follow the bank */
    int no_freeze;    /* $DE01 bit 2: the freeze button is refused */
    int reu_mapping;  /* $DE01 bit 6: RAM in I/O-1, the REU in I/O-2 */
} cart_rr;

/* The freeze configuration: ultimax, bank 0, RAM bank 0 on. */
#define CART_RR_FREEZE_MODE (CART_MODE_ULTIMAX | CART_MODE_RAM)

/* The bank of a written value: bits 3 and 4, and bit 7 as bank bit 2. */
static inline int cart_rr_bank_of(BYTE value)
{
    return ((value >> 3) & 3) | ((value >> 5) & 4);
}

static inline void cart_rr_bank_set(int bank)
{
    cart_config.roml_bank = cart_config.romh_bank = bank;
}

/* Byte `offset` ($1E00-$1FFF) of the RAM bank the I/O windows show. */
static inline BYTE *cart_rr_window(unsigned int offset)
{
    unsigned int bank = cart_rr.allow_bank ? (unsigned int)cart_config.roml_bank & 3 : 0;
    return &cart_ram[bank * CART_BANK_SIZE + offset];
}

/* ------------------------------------------------------------------------ */
/* Register access */

BYTE cart_rr_io1_read(WORD addr)
{
    if (!cart_rr.active)
        return vicii_open_bus_read();
    unsigned int low = addr & 0xFF;
    if (low <= 0x01) {
        int bank = cart_config.roml_bank;
        return (BYTE)(((bank & 3) << 3) | ((bank & 4) << 5) | (cart_rr.allow_bank ? 0x02 : 0)
                      | (cart_rr.reu_mapping ? 0x40 : 0));
    }
    if (!cart_rr.reu_mapping)
        return 0;
    if (cart_config.ram_enabled)
        return *cart_rr_window(0x1E00 + low);
    return cart_roml_byte(cart_config.roml_bank, addr & 0x1FFF);
}

void cart_rr_io1_store(WORD addr, BYTE value)
{
    if (!cart_rr.active)
        return;
    switch (addr & 0xFF) {
    case 0x00: /* control */
        cart_config_change(value & 0xFC, value, 1);
        cart_rr_bank_set(cart_rr_bank_of(value));
        if (value & 0x04)
            cart_rr.active = 0;
        break;
    case 0x01: /* extended, once per start; the port mode stays */
        if (cart_rr.written_once)
            break;
        cart_rr_bank_set(cart_rr_bank_of(value));
        cart_rr.allow_bank = (value >> 1) & 1;
        cart_rr.no_freeze = (value >> 2) & 1;
        cart_rr.reu_mapping = (value >> 6) & 1;
        cart_rr.written_once = 1;
        break;
    default: /* the I/O-1 RAM window */
        if (cart_rr.reu_mapping && cart_config.ram_enabled)
            *cart_rr_window(0x1E00 + (addr & 0xFF)) = value;
        break;
    }
}

BYTE cart_rr_io2_read(WORD addr)
{
    if (!cart_rr.active)
        return vicii_open_bus_read();
    if (cart_rr.reu_mapping)
        return reu_enabled_flag ? reu_register_read(addr & 0x0F) : 0;
    if (cart_config.ram_enabled)
        return *cart_rr_window(0x1F00 + (addr & 0xFF));
    return cart_roml_byte(cart_config.roml_bank, addr & 0x1FFF);
}

void cart_rr_io2_store(WORD addr, BYTE value)
{
    if (!cart_rr.active)
        return;
    if (cart_rr.reu_mapping) {
        if (reu_enabled_flag)
            reu_register_store(addr & 0x0F, value);
    } else if (cart_config.ram_enabled) {
        *cart_rr_window(0x1F00 + (addr & 0xFF)) = value;
    }
}

/* ROML with the RAM on: the selected RAM bank, whatever allow-bank says.
   ROML keeps working while the registers are off. */
BYTE cart_rr_roml_read(WORD addr)
{
    return cart_roml_ram_read((unsigned int)cart_config.roml_bank, addr);
}

void cart_rr_roml_store(WORD addr, BYTE value)
{
    cart_roml_ram_store((unsigned int)cart_config.roml_bank, addr, value);
}

/* ------------------------------------------------------------------------ */
/* Freeze, start, reset, image */

int cart_rr_freeze_allowed(void)
{
    return cart_rr.no_freeze ? 0 : 1;
}

void cart_rr_freeze(void)
{
    cart_rr.active = 1;
    cart_config_change(CART_RR_FREEZE_MODE, CART_RR_FREEZE_MODE, 0);
}

/* 8 KB mode, bank 0, $DE01 writable again with all its bits 0. */
void cart_rr_config_init(void)
{
    cart_rr.active = 1;
    cart_config_change(CART_MODE_8K, CART_MODE_8K, 0);
    cart_rr.written_once = cart_rr.no_freeze = cart_rr.reu_mapping = cart_rr.allow_bank = 0;
}

void cart_rr_reset(void)
{
    cart_rr.active = 1;
}

/* The start configuration follows at once: attached without a reset, the
   registers must be live as after one. */
void cart_rr_config_setup(const BYTE *buffer)
{
    cart_generic_copy_shared_banks(buffer, 8);
    cart_rr_config_init();
}
