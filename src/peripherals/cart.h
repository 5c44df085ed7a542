/* cart.h - the expansion port: the cartridge types, the live configuration
 * and the bank stores, the handlers the memory map places in the cartridge
 * areas, the configuration switch, and attaching, detaching, the settings
 * and the freeze button. See cart.cpp (memory glue) and cartattach.cpp
 * (attach, settings, options, freeze button); CRT files are in cartcrt.h,
 * the generic and simple ROM cartridges in cartgeneric.h, the freezers in
 * cartar.h (Action Replay, Atomic Power), cartrr.h (Retro Replay),
 * cartfinal.h (KCS, Final Cartridges I and III) and cartss.h (Super
 * Snapshot 4 and 5), the Expert in cartexpert.h.
 *
 * A cartridge type joins the port by adding its cases to the dispatch
 * switches of cart.cpp: the I/O and ROM handlers, cart_init_config,
 * cart_attach_from_buffer, cart_detach_type, cart_reset, cart_freeze and
 * cart_mem_build_entries, and, for a freezer, to cart_type_freezes in
 * cartattach.cpp. */
#ifndef ZEMU_PERIPHERALS_CART_H
#define ZEMU_PERIPHERALS_CART_H

#include "framework/types.h"

/* ------------------------------------------------------------------------ */
/* Cartridge types */

/* A cartridge hardware type. 0 to 20 are the hardware types of the CRT
   file format; negative values are this emulator's types for raw images.
   As a requested type (attach, options, "CartridgeType") 0 means "a CRT
   file"; the type in force is then the file's hardware type. */
typedef int cart_type_t;

#define CARTRIDGE_IEEE488 -11           /* CBM IEEE-488 interface: 4 KB ROM, TPI at $DF00 */
#define CARTRIDGE_IDE64 -7
#define CARTRIDGE_ULTIMAX -6            /* generic ultimax: 8 KB ROML + 8 KB ROMH */
#define CARTRIDGE_RETRO_REPLAY -5
#define CARTRIDGE_SUPER_SNAPSHOT -4     /* Super Snapshot 4 */
#define CARTRIDGE_GENERIC_8KB -3
#define CARTRIDGE_GENERIC_16KB -2
#define CARTRIDGE_NONE -1
#define CARTRIDGE_CRT 0                 /* requested type only */
#define CARTRIDGE_ACTION_REPLAY 1
#define CARTRIDGE_KCS_POWER 2
#define CARTRIDGE_FINAL_III 3
#define CARTRIDGE_SIMONS_BASIC 4
#define CARTRIDGE_OCEAN 5
#define CARTRIDGE_EXPERT 6
#define CARTRIDGE_FUNPLAY 7
#define CARTRIDGE_SUPER_GAMES 8
#define CARTRIDGE_ATOMIC_POWER 9
#define CARTRIDGE_EPYX_FASTLOAD 10
#define CARTRIDGE_WESTERMANN 11
#define CARTRIDGE_REX 12
#define CARTRIDGE_FINAL_I 13
#define CARTRIDGE_MAGIC_FORMEL 14       /* refused */
#define CARTRIDGE_GS 15                 /* C64 Game System */
#define CARTRIDGE_WARPSPEED 16
#define CARTRIDGE_DINAMIC 17
#define CARTRIDGE_ZAXXON 18
#define CARTRIDGE_MAGIC_DESK 19
#define CARTRIDGE_SUPER_SNAPSHOT_V5 20

/* The type in force, CARTRIDGE_NONE while nothing is attached. The memory
   map, the "EmuID" setter and the bus list read it. */
extern int cart_current_type;

/* ------------------------------------------------------------------------ */
/* Bank stores and the live configuration */

#define CART_RAM_SIZE 0x8000   /* the cartridge's RAM */
#define CART_BANK_SIZE 0x2000  /* one ROML or ROMH bank */
#define CART_ROML_BANKS 64     /* 512 KB of ROML (a power of two) */
#define CART_ROMH_BANKS 16     /* 128 KB of ROMH (a power of two) */

extern BYTE cart_ram[CART_RAM_SIZE]; /* filled with $FF at power-up */
/* ROML and ROMH banks: bank n at offset n * CART_BANK_SIZE. */
extern BYTE cart_roml_data[CART_ROML_BANKS * CART_BANK_SIZE];
extern BYTE cart_romh_data[CART_ROMH_BANKS * CART_BANK_SIZE];

/* The one live configuration. Only cart_config_change and a type's own
   bank writes change it; the handlers read the banks at every access. */
typedef struct cart_config_s {
    int roml_bank;    /* ROML bank shown, 0-63 */
    int romh_bank;    /* ROMH bank shown, 0-15 (Ocean: a ROML bank) */
    int ram_enabled;  /* 1: ROML shows cart_ram instead of ROM */
    int ultimax_phi1; /* 1: the video chip's fetches run in ultimax mode, so
                         chip addresses $3000-$3FFF of its bank read ROMH */
    int ultimax_phi2; /* 1: the CPU side is in ultimax mode (GAME only) */
} cart_config_t;
extern cart_config_t cart_config;

/* Byte `offset` (0-$1FFF) of a ROML or ROMH bank, the bank taken modulo
   the store's bank count. */
static inline BYTE cart_roml_byte(int bank, unsigned int offset)
{
    return cart_roml_data[((unsigned int)bank & (CART_ROML_BANKS - 1)) * CART_BANK_SIZE + offset];
}

static inline BYTE cart_romh_byte(int bank, unsigned int offset)
{
    return cart_romh_data[((unsigned int)bank & (CART_ROMH_BANKS - 1)) * CART_BANK_SIZE + offset];
}

/* ROML of a cartridge with RAM: byte (addr AND $1FFF) of 8 KB RAM bank
   `ram_bank` (0-3) while the RAM is on, else of the ROM bank shown. A
   write reaches only the RAM. */
static inline BYTE cart_roml_ram_read(unsigned int ram_bank, WORD addr)
{
    if (cart_config.ram_enabled)
        return cart_ram[(ram_bank & 3) * CART_BANK_SIZE + (addr & 0x1FFF)];
    return cart_roml_byte(cart_config.roml_bank, addr & 0x1FFF);
}

static inline void cart_roml_ram_store(unsigned int ram_bank, WORD addr, BYTE value)
{
    if (cart_config.ram_enabled)
        cart_ram[(ram_bank & 3) * CART_BANK_SIZE + (addr & 0x1FFF)] = value;
}

/* ------------------------------------------------------------------------ */
/* The configuration switch */

/* Mode byte of cart_config_change: bits 0-1 the port mode (bit 0 GAME,
   bit 1 NOT EXROM), bits 3-4 the bank of ROML and ROMH, bit 5 cartridge
   RAM, bit 6 releases the freeze NMI. */
#define CART_MODE_8K 0
#define CART_MODE_16K 1
#define CART_MODE_OFF 2
#define CART_MODE_ULTIMAX 3
#define CART_MODE_BANK_SHIFT 3
#define CART_MODE_RAM 0x20
#define CART_MODE_RELEASE_FREEZE 0x40

/* Sets GAME, EXROM, both banks and the RAM switch from mode_phi2, the
   video chip's ultimax flag from mode_phi1, and tells the memory map and
   the video chip. by_write is 1 when a CPU write caused the change: the
   video chip then first catches up to the write cycle. Before the first
   table build (attach from the configuration file or the command line)
   it only records the lines and banks. */
void cart_config_change(BYTE mode_phi1, BYTE mode_phi2, int by_write);
/* The banked games' register writes: new GAME and EXROM (1 = asserted)
   and the memory configuration recomputed, without running the video chip
   first or telling it (their lines never mean ultimax). */
void cart_port_lines_set(int game, int exrom);
/* Store a bank number only; nothing is recomputed. */
void cart_roml_bank_set(int bank);
void cart_romh_bank_set(int bank);

/* ------------------------------------------------------------------------ */
/* Page functions of the memory map (full 16-bit address) */

BYTE cart_roml_read(WORD addr);
void cart_roml_store(WORD addr, BYTE value);
BYTE cart_romh_read(WORD addr);
BYTE cart_ultimax_1000_read(WORD addr);
void cart_ultimax_1000_store(WORD addr, BYTE value);
BYTE cart_ultimax_a000_read(WORD addr);
void cart_ultimax_a000_store(WORD addr, BYTE value);
BYTE cart_ultimax_c000_read(WORD addr);
void cart_ultimax_c000_store(WORD addr, BYTE value);

/* $DE00-$DEFF and $DF00-$DFFF; called only while a cartridge is attached. */
BYTE cart_io1_read(WORD addr);
void cart_io1_store(WORD addr, BYTE value);
BYTE cart_io2_read(WORD addr);
void cart_io2_store(WORD addr, BYTE value);

/* ------------------------------------------------------------------------ */
/* Life cycle of the glue */

/* The start configuration of the type in force; the last step of every
   memory-map build. */
void cart_init_config(void);
/* Page entries the type in force adds to freshly built tables (the
   Expert catches ROML accesses); the memory map calls it before it
   selects the start configuration. */
void cart_mem_build_entries(void);
/* Part of the machine reset, before the tables are rebuilt. */
void cart_reset(void);
/* Makes `type` current and copies a loaded image (bank n of 8 KB at
   offset n * 8 KB) into the bank stores. 0, or -1 for a type this port
   does not serve: nothing then changes. */
int cart_attach_from_buffer(int type, const BYTE *buffer);
/* Port off, banks 0, RAM off, no type. */
void cart_detach_type(int type);
/* The freeze routine of the type (called 3 cycles after the button). */
void cart_freeze(int type);
/* Releases the "Cartridge" NMI when it is asserted. */
void cart_release_freeze(void);
/* A freeze that is no longer wanted (detach, reset): the pending freeze
   alarm unset and the "Cartridge" NMI released. */
void cart_freeze_cancel(void);
/* The main CPU's NMI and reset hooks for the type in force: the freezers'
   pending freeze and the Expert's NMI on the NMI hook, the Expert's reset
   acknowledgement on the reset hook; no hooks for the other types. Every
   CPU reset clears both, so every start configuration installs them, and
   so does every attach and detach (the machine may run on without a
   reset). */
void cart_cpu_hooks_install(void);
/* Writes the Expert's RAM as a CRT file; -1 for every other type. */
int cart_save_image(const char *name);

/* ------------------------------------------------------------------------ */
/* Attach, settings, options, freeze button (cartattach.cpp) */

/* Size of the work buffer an image is loaded into: 512 KB of ROM banks
   and 32 KB for the types that bring RAM contents. */
#define CART_WORK_BUFFER_SIZE 0x88000

int cart_resources_init(void);
int cart_cmdline_options_init(void);
void cart_resources_shutdown(void);
/* The "Cartridge" alarm and NMI source; also ends the start-up gate. */
void cart_init(void);

/* Attaches an image: `type` is the requested type (0 a CRT file). 0 also
   when nothing is asked for (type -1, no name); -1 for an unreadable file,
   a wrong size, a refused CRT file or a type without a loader. */
int cart_attach_image(int type, const char *name);
/* Detaches whatever is attached (also at machine shutdown). */
void cart_detach_image(void);
/* "CartridgeType" and "CartridgeFile" := what is attached. */
void cart_set_default(void);
/* The attached file name, NULL when none (also for the Expert). */
const char *cart_get_file_name(void);
/* The freeze button. */
void cart_trigger_freeze(void);
/* The start-up gate: flips a setting's bit (CartridgeType 1, CartridgeFile
   2, CartridgeMode 4, CartridgeReset 8, IDE64Config 16, IDE64Image 32) and
   attaches the requested cartridge when the mask is back at 0. Acts only
   while the configuration file and the command line are read; 0 or the
   attach result. */
int cart_gate_toggle(int bit);
/* Non-zero while "CartridgeReset" asks for a hard reset after every attach
   and detach. */
int cart_reset_wanted(void);
/* The loaders' own choice of "CartridgeMode": stores the value without its
   setter, so the gate is not touched. */
void cart_store_mode(int mode);
/* "CartridgeMode": the Expert's switch, 0 off, 1 PRG, 2 ON. */
int cart_get_mode(void);

#endif
