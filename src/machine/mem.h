/* Temporary stand-in until the memory-map module exists.
 *
 * mem.h - the main CPU's memory map: the page tables the CPU reads and
 * writes through, the RAM image and the few entry points other modules call.
 * See mem.cpp. */
#ifndef ZEMU_MEM_H
#define ZEMU_MEM_H

#include "framework/types.h"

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

/* 64 KB of RAM; the CPU's stack operations use it directly. */
extern BYTE c64_ram[0x10000];

/* ---- access through the current rows ---- */

static inline BYTE mem_read(WORD addr)
{
    return mem_tables.cur_read[addr >> 8](addr);
}

static inline void mem_store(WORD addr, BYTE value)
{
    mem_tables.cur_store[addr >> 8](addr, value);
}

/* Page 0 (the CPU port page on the real machine); only the low byte of the
   address counts. */
BYTE mem_read_zero_page(WORD addr);
void mem_store_zero_page(WORD addr, BYTE value);

/* Plain RAM page functions. */
BYTE mem_ram_read(WORD addr);
void mem_ram_store(WORD addr, BYTE value);

/* ---- configuration and the CPU's direct-fetch window ---- */

/* The CPU registers its bank-base and bank-limit variables once; the map
   keeps them current on every configuration change. */
void mem_set_bank_pointer(BYTE **base, int32_t *limit);
/* Recomputes the current rows and the CPU's window. */
void mem_config_changed(void);
/* 1 when a BRK at addr may be a ROM trap: $E000 or above with the Kernal
   mapped. */
int mem_rom_trap_allowed(WORD addr);

/* ---- table maintenance and power-up ---- */

void mem_build_tables(void);
/* Power-up contents of RAM. */
void mem_power_up(void);

/* ---- the monitor's view of the CPU's memory ---- */

struct mon_ioreg_s;
const char **mem_bank_names(void);
int mem_bank_by_name(const char *name);
BYTE mem_bank_read(int bank, WORD addr, void *context);
BYTE mem_bank_peek(int bank, WORD addr, void *context);
void mem_bank_write(int bank, WORD addr, BYTE byte, void *context);
struct mon_ioreg_s *mem_ioregs(void *context);
void mem_watch_enable(int flag, void *context);

#endif
