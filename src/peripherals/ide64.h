/* ide64.h - the IDE64 cartridge: an ATA hard disk on a host image file, a
 * DS1302 real-time clock with battery-backed RAM, four 16 KB ROM banks and
 * 32 KB of RAM. See ide64.cpp.
 *
 * Who calls what:
 * - the memory glue (cart.cpp), while the IDE64 is the type in force: the
 *   I/O-1 handlers, the ROM and RAM windows below, the start configuration
 *   at every reset, the bank copy at attach and the detach (I/O-2, where
 *   the cartridge has nothing, the glue gives to the expansion unit);
 * - the attach code (cartattach.cpp): the loader, and the settings and
 *   options, registered before the cartridge's own. */
#ifndef ZEMU_PERIPHERALS_IDE64_H
#define ZEMU_PERIPHERALS_IDE64_H

#include "framework/types.h"
#include "peripherals/cart.h"

/* ------------------------------------------------------------------------ */
/* Memory glue */

/* $DE00-$DEFF: the ATA registers through the data latch, the bank and
   mode registers, the clock's serial line, the ROM's page $1Exx. */
BYTE ide64_io1_read(WORD addr);
void ide64_io1_store(WORD addr, BYTE value);

/* The banks are 16 KB: ROML shows bytes $0000-$1FFF of the bank, ROMH
   (at $A000 in 16 KB mode, at $E000 and in the $A000 window in ultimax
   mode) bytes $2000-$3FFF. The bank number is at most 3. */
#define IDE64_BANK_SIZE 0x4000

static inline BYTE ide64_roml_read(WORD addr)
{
    return cart_roml_data[(cart_config.roml_bank & 3) * IDE64_BANK_SIZE + (addr & 0x3FFF)];
}

static inline BYTE ide64_romh_read(WORD addr)
{
    return cart_romh_data[(cart_config.romh_bank & 3) * IDE64_BANK_SIZE + (addr & 0x3FFF)];
}

/* The ultimax windows $1000-$7FFF and $C000-$CFFF: the cartridge's RAM at
   offsets $1000-$7FFF and $4000-$4FFF. */
static inline BYTE ide64_ram_read(WORD addr)
{
    return cart_ram[addr & 0x7FFF];
}

static inline void ide64_ram_store(WORD addr, BYTE value)
{
    cart_ram[addr & 0x7FFF] = value;
}

/* ------------------------------------------------------------------------ */
/* Life cycle */

/* The start configuration (every reset): 8 KB mode, bank 0, the drive's
   registers and the clock's registers at their power-up values. */
void ide64_config_init(void);
/* Copies the 64 KB ROM of the work buffer into both bank stores; 8 KB
   mode, bank 0. */
void ide64_config_setup(const BYTE *buffer);
/* The loader: the ROM into the work buffer (up to 64 KB, repeated), then
   the hard-disk image opened (an image already open is closed first) and
   its geometry read when "IDE64AutodetectSize" asks for it. -1 only when
   the ROM cannot be read: without a usable image the cartridge attaches
   and its drive ignores every command. */
int ide64_bin_attach(const char *name, BYTE *buffer);
/* Closes the image. */
void ide64_detach(void);

int ide64_resources_init(void);
int ide64_cmdline_options_init(void);
void ide64_resources_shutdown(void);

#endif
