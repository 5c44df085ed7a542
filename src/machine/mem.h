/* mem.h - the computer's memory map: the 32 memory configurations and their
 * page tables, the memory images (RAM, colour RAM, the three ROMs and the
 * Kernal's trap copy), the 6510's on-chip port and the cartridge lines, ROM
 * loading with checksums and Kernal revision patches, the I/O area and its
 * expansion windows, the monitor's view of memory and the memory snapshot
 * modules. See mem.cpp. */
#ifndef ZEMU_MEM_H
#define ZEMU_MEM_H

#include "framework/log.h"
#include "framework/types.h"

struct snapshot_s;
struct mon_ioreg_s;

/* Read function of one 256-byte page: takes the full 16-bit address. */
typedef BYTE (*mem_read_func_t)(WORD addr);
/* Store function of one 256-byte page: full 16-bit address and the byte. */
typedef void (*mem_store_func_t)(WORD addr, BYTE value);

#define MEM_NUM_CONFIGS 32    /* CPU port bits 0-2, EXROM, GAME */
#define MEM_NUM_VBANKS 4      /* 16 KB banks the video chip can see */
#define MEM_NUM_ENTRIES 257   /* 256 pages and the guard entry repeating page 0 */

/* The machine's single memory-map record. Entry 256 of every row repeats
   page 0 with limit -1, so an indexed address that runs past $FFFF reaches
   page 0's functions (the caller passes the masked address). Wherever `base`
   is NULL, `limit` is -1. */
typedef struct mem_map_tables_s {
    mem_read_func_t read[MEM_NUM_CONFIGS][MEM_NUM_ENTRIES];
    mem_store_func_t store[MEM_NUM_VBANKS][MEM_NUM_CONFIGS][MEM_NUM_ENTRIES];
    BYTE *base[MEM_NUM_CONFIGS][MEM_NUM_ENTRIES];   /* host address of the page, NULL = no direct read */
    int32_t limit[MEM_NUM_CONFIGS][MEM_NUM_ENTRIES]; /* direct-fetch bound: region end - 2, or -1 */
    mem_read_func_t watch_read[MEM_NUM_ENTRIES];     /* reporting rows used while watchpoints exist */
    mem_store_func_t watch_store[MEM_NUM_ENTRIES];
    int32_t config;                                  /* current configuration 0-31 */
    int32_t vbank;                                   /* current video bank 0-3 */
    mem_read_func_t *cur_read;                       /* current rows, 257 entries each */
    mem_store_func_t *cur_store;
    BYTE **cur_base;
    int32_t *cur_limit;
} mem_map_tables_t;

extern mem_map_tables_t mem_tables;

/* ------------------------------------------------------------------------ */
/* Memory images */

#define C64_RAM_SIZE 0x10000
#define C64_COLOR_RAM_SIZE 0x400
#define C64_KERNAL_ROM_SIZE 0x2000
#define C64_BASIC_ROM_SIZE 0x2000
#define C64_CHARGEN_ROM_SIZE 0x1000

/* 64 KB of RAM; the CPU's stack operations, the video chip, the tape traps
   and the SID-player installer use it directly. */
extern BYTE c64_ram[C64_RAM_SIZE];
/* $D800-$DBFF; only the low nybble of a cell is kept. */
extern BYTE c64_color_ram[C64_COLOR_RAM_SIZE];
extern BYTE c64_chargen_rom[C64_CHARGEN_ROM_SIZE];
extern BYTE c64_basic_rom[C64_BASIC_ROM_SIZE];
/* The Kernal as loaded and revision-patched: data reads see this image. */
extern BYTE c64_kernal_rom[C64_KERNAL_ROM_SIZE];
/* The copy the CPU executes the Kernal from and the ROM traps patch. */
extern BYTE c64_kernal_trap_copy[C64_KERNAL_ROM_SIZE];

/* The video chip's view of the character ROM and the colour RAM; set by
   every table build. */
extern BYTE *mem_chargen_rom_ptr;
extern BYTE *mem_color_ram_vicii;

/* ------------------------------------------------------------------------ */
/* CPU port and cartridge lines */

typedef struct c64_cpu_port_s {
    BYTE direction;      /* $00 as last written (1 = output) */
    BYTE data;           /* $01 as last written */
    BYTE direction_read; /* what a read of $00 returns */
    BYTE data_read;      /* what a read of $01 returns */
    BYTE data_out;       /* level each pin last drove */
} c64_cpu_port_t;

/* EXROM and GAME as the memory map sees them; 1 = asserted (pulled low).
   The cartridge code writes them and then calls mem_config_changed. */
typedef struct c64_cart_lines_s {
    BYTE exrom;
    BYTE game;
} c64_cart_lines_t;

extern c64_cpu_port_t c64_cpu_port;
extern c64_cart_lines_t c64_cart_lines;
extern int mem_tape_sense; /* non-zero while a datasette button is held */
/* The motor bit ($20 or 0) and the write line (8 or 0) last passed to the
   datasette; $FF until the first port update. */
extern BYTE mem_cpu_port_motor;
extern BYTE mem_cpu_port_write_line;

/* Page 0: $00/$01 are the port registers, the rest RAM; only the low byte
   of the address counts. The CPU calls them directly for zero-page
   operands. */
BYTE mem_read_zero_page(WORD addr);
void mem_store_zero_page(WORD addr, BYTE value);

/* The body of mem_read_zero_page, inline for the CPU's zero-page operands
   (one of the most frequent accesses of all). */
static inline __attribute__((always_inline)) BYTE mem_read_zero_page_inline(WORD addr)
{
    switch (addr & 0xFF) {
    case 0: return c64_cpu_port.direction_read;
    case 1: return c64_cpu_port.data_read;
    default: return c64_ram[addr & 0xFF];
    }
}

/* Recomputes the port's read values and the cassette lines. */
void mem_cpu_port_update(int tape_sense);
/* data := $FF, direction := 0; nothing else. */
void mem_cpu_port_reset(void);
void mem_set_tape_sense(int sense);
/* The cartridge port's EXROM line level: 0 asserts it. */
void mem_set_exrom(int level);

/* The datasette's entries: a deck button changed, a pulse on the read
   line (CIA1's FLAG input). */
void c64_set_tape_sense(int pressed);
void c64_tape_read_pulse(void);

/* ------------------------------------------------------------------------ */
/* Access through the current rows */

static inline BYTE mem_read(WORD addr)
{
    return mem_tables.cur_read[addr >> 8](addr);
}

static inline void mem_store(WORD addr, BYTE value)
{
    mem_tables.cur_store[addr >> 8](addr, value);
}

/* Page functions placed in the tables. */
BYTE mem_ram_read(WORD addr);
void mem_ram_store(WORD addr, BYTE value);
void mem_ram_store_page_ff(WORD addr, BYTE value);
BYTE mem_chargen_read(WORD addr);
void mem_chargen_store(WORD addr, BYTE value);
BYTE mem_watch_read(WORD addr);
void mem_watch_store(WORD addr, BYTE value);

/* ------------------------------------------------------------------------ */
/* Configuration, video bank and the CPU's direct-fetch window */

/* Recomputes the configuration from the port and the cartridge lines, the
   port's read values, the current rows and the CPU's window. */
void mem_config_changed(void);
/* Video bank 0-3 (CIA2 port A). */
void mem_set_vbank(int bank);
/* The CPU registers its bank-base and bank-limit variables once; the map
   keeps them current on every configuration change. */
void mem_set_bank_pointer(BYTE **base, int32_t *limit);
/* The monitor's watch switch: non-zero puts the reporting rows in place. */
void mem_watch_enable(int flag, void *context);
/* 1 when a BRK at addr may be a ROM trap: $E000 or above with the Kernal
   mapped. */
int mem_rom_trap_allowed(WORD addr);

/* ------------------------------------------------------------------------ */
/* Table maintenance and power-up */

/* Builds every table, resets the port and the cartridge lines and leaves
   the map in configuration 7 (or what the cartridge asserts). */
void mem_build_tables(void);
/* The cartridge in force changed its page entries without a reset (the
   Expert attached or detached while the machine runs): every table built
   again, the port, the lines and the video bank kept. */
void mem_cart_entries_changed(void);
/* Replace one entry; configuration 0-31 and page 0-256 are the caller's
   duty. The store hook is written into all four video-bank variants. */
void mem_set_read_hook(int config, int page, mem_read_func_t func);
void mem_set_store_hook(int config, int page, mem_store_func_t func);
void mem_set_read_base(int config, int page, BYTE *base);
/* Power-up contents of RAM and of the cartridge RAM. */
void mem_power_up(void);

/* ------------------------------------------------------------------------ */
/* ROMs */

/* The log "C64MEM"; LOG_INVALID until mem_load opens it. */
extern log_t mem_log;
/* 0 until mem_load ran; the single-ROM loaders do nothing before. */
extern int mem_rom_loaded;

/* Loads RAM's power-up contents and the three ROMs named by "KernalName",
   "BasicName" and "ChargenName". 0 or -1; on failure no ROM changes. */
int mem_load(void);
/* One ROM each; 0 or -1; a failed load keeps the ROM as it was. */
int mem_load_kernal(const char *name);
int mem_load_basic(const char *name);
int mem_load_chargen(const char *name);
/* Identify the images by their sums (and apply "KernalRev"). */
int mem_kernal_checksum(void);
int mem_basic_checksum(void);
/* Patches c64_kernal_rom to a revision ("0", "3", "sx", "100", ...). */
int mem_patch_kernal(const char *revision);
/* Installs a table of patch records (NULL: the built-in one, which holds
   no records). A record is: a count n, the start address, then n bytes for
   each of the four variants (revisions 0, 3, $43, $64), every value a
   16-bit word; the table ends at the first count of 0 or less. */
void mem_set_kernal_patches(const int16_t *table);

BYTE mem_kernal_read(WORD addr);
BYTE mem_basic_read(WORD addr);
/* The trap copy, for the machine's trap rows. */
BYTE mem_kernal_trap_read(WORD addr);
void mem_kernal_trap_store(WORD addr, BYTE value);
/* The three ROM images by address; other addresses read 0 / are ignored. */
BYTE mem_rom_read(WORD addr);
void mem_rom_store(WORD addr, BYTE value);

/* The settings that form the machine's ROM set, ended by NULL. */
extern const char *const machine_romset_resource_list[];

/* ------------------------------------------------------------------------ */
/* I/O area */

BYTE mem_colorram_read(WORD addr);
void mem_colorram_store(WORD addr, BYTE value);
BYTE mem_io1_read(WORD addr);
void mem_io1_store(WORD addr, BYTE value);
BYTE mem_io2_read(WORD addr);
void mem_io2_store(WORD addr, BYTE value);
/* Dispatch by address for the monitor: with side effects, without (where a
   chip has a peek), and stores. $FF / ignored outside $D000-$DFFF. */
BYTE mem_io_read(WORD addr);
BYTE mem_io_peek(WORD addr);
void mem_io_store(WORD addr, BYTE value);
void mem_color_ram_copy_out(BYTE *dest);
void mem_color_ram_copy_in(const BYTE *src);

/* ------------------------------------------------------------------------ */
/* The monitor's view */

/* Bank numbers of mem_bank_read and friends. */
#define MEM_BANK_CPU 0
#define MEM_BANK_RAM 1
#define MEM_BANK_ROM 2
#define MEM_BANK_IO 3
#define MEM_BANK_CART 4

const char **mem_bank_names(void);
int mem_bank_by_name(const char *name);
BYTE mem_bank_read(int bank, WORD addr, void *context);
BYTE mem_bank_peek(int bank, WORD addr, void *context);
void mem_bank_write(int bank, WORD addr, BYTE byte, void *context);
/* A new list of I/O register ranges; the monitor frees it with lib_free. */
struct mon_ioreg_s *mem_ioregs(void *context);
void mem_get_screen_geometry(WORD *base, BYTE *rows, BYTE *columns);
void mem_get_basic_pointers(WORD *start, WORD *end);
void mem_set_basic_pointers(WORD start, WORD end);

/* ------------------------------------------------------------------------ */
/* Snapshot modules "C64MEM" and "C64ROM" */

int mem_snapshot_write_module(struct snapshot_s *s, int save_roms);
int mem_snapshot_read_module(struct snapshot_s *s);
int mem_rom_snapshot_write_module(struct snapshot_s *s);
int mem_rom_snapshot_read_module(struct snapshot_s *s);

#endif
