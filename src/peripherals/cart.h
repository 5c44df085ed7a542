/* Temporary stand-in until the cartridge module exists.
 *
 * cart.h - the expansion port as the machine sees it while no cartridge can
 * be attached. */
#ifndef ZEMU_PERIPHERALS_CART_H
#define ZEMU_PERIPHERALS_CART_H

#include "framework/types.h"

/* Type of the attached cartridge; -1 while none is attached. */
#define CARTRIDGE_NONE -1
#define CARTRIDGE_IEEE488 -11
extern int cart_current_type;

int cart_resources_init(void);
int cart_cmdline_options_init(void);
void cart_resources_shutdown(void);
void cart_init(void);
void cart_reset(void);
void cart_detach_image(void);

/* ---- what the memory map reads and places in its tables ---- */

#define CART_RAM_SIZE 0x8000  /* the cartridge's RAM */
#define CART_BANK_SIZE 0x2000 /* one ROML or ROMH bank */
#define CART_ROM_BANKS 64     /* banks of each ROM area (a power of two) */

extern BYTE cart_ram[CART_RAM_SIZE];     /* filled with $FF at power-up */
/* ROML and ROMH banks, 8 KB each: bank n at offset n * CART_BANK_SIZE. */
extern BYTE cart_roml_data[CART_ROM_BANKS * CART_BANK_SIZE];
extern BYTE cart_romh_data[CART_ROM_BANKS * CART_BANK_SIZE];

/* What the video chip's fetches see of the cartridge. After changing it
   the cartridge calls vicii_update_memory_ptrs_external(). */
typedef struct cart_config_s {
    int ultimax_phi1; /* 1: the chip's fetches run in ultimax mode, so chip
                         addresses $3000-$3FFF of the bank read ROMH */
    int romh_bank;    /* current ROMH bank (taken modulo CART_ROM_BANKS) */
} cart_config_t;
extern cart_config_t cart_config;

/* Asserts the attached cartridge's lines (none here) at every table build. */
void cart_init_config(void);

/* Page functions of the cartridge windows (full 16-bit address). */
BYTE cart_roml_read(WORD addr);
void cart_roml_store(WORD addr, BYTE value);
BYTE cart_romh_read(WORD addr);
BYTE cart_ultimax_1000_read(WORD addr);
void cart_ultimax_1000_store(WORD addr, BYTE value);
BYTE cart_ultimax_a000_read(WORD addr);
void cart_ultimax_a000_store(WORD addr, BYTE value);
BYTE cart_ultimax_c000_read(WORD addr);
void cart_ultimax_c000_store(WORD addr, BYTE value);

/* $DE00-$DEFF and $DF00-$DFFF while a cartridge is attached. */
BYTE cart_io1_read(WORD addr);
void cart_io1_store(WORD addr, BYTE value);
BYTE cart_io2_read(WORD addr);
void cart_io2_store(WORD addr, BYTE value);

#endif
