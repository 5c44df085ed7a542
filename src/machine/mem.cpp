/* mem.cpp - the computer's memory map.
 *
 * Owns the memory images (64 KB RAM, colour RAM, character ROM, BASIC, the
 * Kernal as loaded and its trap copy) and the page tables the main CPU
 * reads and writes through: 32 configurations selected by the 6510 port's
 * LORAM/HIRAM/CHAREN lines and the cartridge lines EXROM and GAME, each
 * with a read function, one store function per video bank, a direct-fetch
 * base and a fetch limit for every page. A configuration or video-bank
 * change only swaps the current rows.
 *
 * Also here: the 6510's on-chip port and the cassette lines, ROM loading
 * with checksums and Kernal revision patches, the I/O area at $D000-$DFFF
 * with its expansion windows, the monitor's banks and the snapshot modules
 * "C64MEM" and "C64ROM".
 *
 * Callers: the CPU loop (tables, zero page, window), machine_reset (table
 * build), the machine glue (ROM loading, name setters, snapshot), CIA2
 * (video bank), the cartridge code and the IEEE-488 interface (cartridge
 * lines), the datasette (tape sense), the monitor (banks, watch switch). */
#include "machine/mem.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <strings.h>

#include "framework/emuid.h"
#include "framework/lib.h"
#include "framework/ram.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
#include "host/ui.h"
#include "machine/c64.h"
#include "machine/c64cia1.h"
#include "machine/c64cia2.h"
#include "machine/ciacore.h"
#include "machine/maincpu.h"
#include "monitor/mon.h"
#include "peripherals/cart.h"
#include "peripherals/reu.h"
#include "sound/sid.h"
#include "storage/datasette.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

mem_map_tables_t mem_tables;

BYTE c64_ram[C64_RAM_SIZE];
BYTE c64_color_ram[C64_COLOR_RAM_SIZE];
BYTE c64_chargen_rom[C64_CHARGEN_ROM_SIZE];
BYTE c64_basic_rom[C64_BASIC_ROM_SIZE];
BYTE c64_kernal_rom[C64_KERNAL_ROM_SIZE];
// Second Kernal image, used for direct fetch. The window bases of $E0-$FF point here, while
// mem_kernal_read returns bytes of c64_kernal_rom, so an opcode stored here by
// mem_kernal_trap_store is executed but never shows up in a data read through that function.
BYTE c64_kernal_trap_copy[C64_KERNAL_ROM_SIZE];

BYTE *mem_chargen_rom_ptr;
BYTE *mem_color_ram_vicii;

// Programs set only data and direction. The fields data_out, data_read and direction_read are
// derived from them by mem_cpu_port_update, so code that changes the first two must run
// mem_config_changed afterwards.
c64_cpu_port_t c64_cpu_port;
c64_cart_lines_t c64_cart_lines;
int mem_tape_sense;
// The motor bit is either 0 or 0x20, so the start value 0xFF matches neither and the first port
// update always reaches the datasette. The write line below, 0 or 0x08, relies on the same trick.
BYTE mem_cpu_port_motor = 0xFF;      /* motor bit last passed to the datasette */
BYTE mem_cpu_port_write_line = 0xFF; /* write line last passed to the datasette */

log_t mem_log = LOG_INVALID;
// Stays 0 until mem_load runs. While it is 0 the three single-ROM loaders return success without
// touching a file.
int mem_rom_loaded;

static BYTE **mem_cpu_bank_base;     /* the CPU's window variables, NULL until registered */
static int32_t *mem_cpu_bank_limit;

/* Pull-ups of the port: pins 0, 1, 2 and 4 read 1 as inputs. */
#define MEM_CPU_PORT_PULLUPS 0x17

/* Page ranges of the limit table: $00, $01-$0F, $10-$7F, $80-$9F, $A0-$BF,
   $C0-$CF, $D0-$DF, $E0-$FF. */
static const int mem_limit_ranges[8][2] = {
    {0x00, 0x00}, {0x01, 0x0F}, {0x10, 0x7F}, {0x80, 0x9F},
    {0xA0, 0xBF}, {0xC0, 0xCF}, {0xD0, 0xDF}, {0xE0, 0xFF},
};

/* Direct-fetch limit of each range per configuration: the end of a
   directly readable region minus 2, or -1. */
#define L_ALLRAM {-1, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}
// Entries follow mem_limit_ranges. RAM runs unbroken from $0100 to $CFFF, hence $CFFD for every
// range up to $CF. With the test pc < limit the last direct pc is $CFFC, and an opcode with two
// operand bytes then ends at $CFFE, still inside the region.
#define L_CHARROM {-1, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, 0xDFFD, 0xFFFD}
#define L_CHAR_BASIC {-1, 0x9FFD, 0x9FFD, 0x9FFD, 0xBFFD, 0xCFFD, 0xDFFD, 0xFFFD}
#define L_IO {-1, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, -1, 0xFFFD}
// BASIC lives in another host array than RAM, so RAM fetches stop at $9FFF and $A000-$BFFF gets a
// limit of its own. The -1 for $D0-$DF keeps I/O registers behind their read functions.
#define L_IO_BASIC {-1, 0x9FFD, 0x9FFD, 0x9FFD, 0xBFFD, 0xCFFD, -1, 0xFFFD}
#define L_CHAR_NOA000 {-1, 0x9FFD, 0x9FFD, 0x9FFD, -1, 0xCFFD, 0xDFFD, 0xFFFD}
// ROML at $8000 moves the end of the lower RAM region down to $7FFF. Both cartridge ranges hold
// -1, which agrees with the null bases the build gives to ROML and ROMH pages.
#define L_CHAR_ROML {-1, 0x7FFD, 0x7FFD, -1, -1, 0xCFFD, 0xDFFD, 0xFFFD}
#define L_IO_NOA000 {-1, 0x9FFD, 0x9FFD, 0x9FFD, -1, 0xCFFD, -1, 0xFFFD}
#define L_IO_ROML {-1, 0x7FFD, 0x7FFD, -1, -1, 0xCFFD, -1, 0xFFFD}
// Only $0100-$0FFF is directly readable here; everything above goes through cartridge or I/O
// functions.
#define L_ULTIMAX {-1, 0x0FFD, -1, -1, -1, -1, -1, -1}

// The row number is the value mem_config_changed computes: port lines in bits 0-2, plus 8 for
// EXROM and 16 for GAME. Row 7 is the machine without a cartridge and with all port lines high;
// rows 16-23 are GAME without EXROM. A change here must agree with the mem_config_has tables
// below, which choose the bases.
static const int32_t mem_limit_values[MEM_NUM_CONFIGS][8] = {
    L_ALLRAM,      L_CHARROM,     L_CHARROM,     L_CHAR_BASIC, /* 0-3 */
    L_ALLRAM,      L_IO,          L_IO,          L_IO_BASIC,   /* 4-7 */
    L_ALLRAM,      L_CHARROM,     L_CHAR_NOA000, L_CHAR_ROML,  /* 8-11 */
    L_ALLRAM,      L_IO,          L_IO_NOA000,   L_IO_ROML,    /* 12-15 */
    L_ULTIMAX,     L_ULTIMAX,     L_ULTIMAX,     L_ULTIMAX,    /* 16-19 */
    L_ULTIMAX,     L_ULTIMAX,     L_ULTIMAX,     L_ULTIMAX,    /* 20-23 */
    L_ALLRAM,      L_CHARROM,     L_CHAR_NOA000, L_CHAR_ROML,  /* 24-27 */
    L_ALLRAM,      L_IO,          L_IO_NOA000,   L_IO_ROML,    /* 28-31 */
};

/* What each configuration maps. */
static const BYTE mem_config_has_basic[MEM_NUM_CONFIGS] = {
    0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
static const BYTE mem_config_has_kernal[MEM_NUM_CONFIGS] = {
    0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1,
};
static const BYTE mem_config_has_chargen[MEM_NUM_CONFIGS] = {
    0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0,
};
// No configuration sets both this and mem_config_has_chargen, so the two build steps that fill
// $D0-$DF never compete for the same row.
static const BYTE mem_config_has_io[MEM_NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1,
};
static const BYTE mem_config_has_roml[MEM_NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1,
};
static const BYTE mem_config_has_romh[MEM_NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1,
};
// First page of the 32-page ROMH window. The zeros are never used as a page, because the build
// looks here only when mem_config_has_romh is set.
static const BYTE mem_config_romh_page[MEM_NUM_CONFIGS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0,
    0, 0, 0xA0, 0xA0, 0, 0, 0xA0, 0xA0,
};
/* Known Kernal images: the revision byte at $FF80 and the accepted sums. */
typedef struct mem_kernal_sum_s {
    int revision;
    // Totals modulo 65536, as mem_sum returns them. Either one is accepted; a revision with a
    // single known sum simply repeats it.
    WORD sum1;
    WORD sum2;
} mem_kernal_sum_t;

// The revisions are written in hex here but in decimal in mem_patch_kernal: 0x43 is its 67 and
// 0x64 its 100.
static const mem_kernal_sum_t mem_kernal_sums[] = {
    {0x00, 50955, 50955},
    {0x03, 50954, 50633},
    {0x43, 50955, 50955},
    {0x64, 49680, 49680},
};

#define MEM_BASIC_SUM 15702

/* The revision patch records. This build carries no patch data: the table
   holds only its end mark. */
static const int16_t mem_kernal_patches_builtin[] = {0};
// Never null, since mem_set_kernal_patches swaps a null table for the built-in one.
// mem_patch_kernal depends on that when it reads the first element unchecked.
static const int16_t *mem_kernal_patches = mem_kernal_patches_builtin;

const char *const machine_romset_resource_list[] = {
    "KernalName", "ChargenName", "BasicName", "CartridgeType", "CartridgeFile",
    "DosName2031", "DosName1001", "DosName1541", "DosName1571", "DosName1581",
    "DosName1541ii", nullptr,
};

/* ------------------------------------------------------------------------ */
/* Page functions */

BYTE mem_ram_read(WORD addr)
{
    return c64_ram[addr];
}

void mem_ram_store(WORD addr, BYTE value)
{
    c64_ram[addr] = value;
}

// One function serves page $FF in all four video banks, so the bank is tested at run time instead
// of by table. Page $FF belongs to bank 3 ($C000-$FFFF) and is the 0x3F page of that bank, which
// is why it uses the same store as $3FFF.
void mem_ram_store_page_ff(WORD addr, BYTE value)
{
    if (mem_tables.vbank == 3)
        vicii_ram_store_3fff(addr, value);
    else
        c64_ram[addr] = value;
    // Tested after the store, so the new byte is already in RAM when the expansion unit is asked
    // to act on a write to $FF00.
    if (addr == 0xFF00)
        reu_transfer_request(-1);
}

BYTE mem_chargen_read(WORD addr)
{
    return c64_chargen_rom[addr & 0x0FFF];
}

// Reached through mem_rom_store, not from the page tables: a CPU store to $D000-$DFFF with the
// character ROM mapped goes to the RAM below it.
void mem_chargen_store(WORD addr, BYTE value)
{
    c64_chargen_rom[addr & 0x0FFF] = value;
}

// Must look up the row by configuration and not through cur_read, because cur_read is the watch
// row itself while watching and the call would recurse without end.
BYTE mem_watch_read(WORD addr)
{
    mon_watch_note_load(addr, MON_SPACE_COMPUTER);
    return mem_tables.read[mem_tables.config][addr >> 8](addr);
}

void mem_watch_store(WORD addr, BYTE value)
{
    mon_watch_note_store(addr, MON_SPACE_COMPUTER);
    // Bank and configuration are read at the moment of the store, so the watch row needs no change
    // when either one switches.
    mem_tables.store[mem_tables.vbank][mem_tables.config][addr >> 8](addr, value);
}

/* ------------------------------------------------------------------------ */
/* CPU port and cartridge lines */

BYTE mem_read_zero_page(WORD addr)
{
    return mem_read_zero_page_inline(addr);
}

void mem_store_zero_page(WORD addr, BYTE value)
{
    // Keeps the index inside page 0 whatever high byte arrives, since the guard entry at index 256
    // leads to this function as well.
    WORD a = (WORD)(addr & 0xFF);
    if (a > 1) {
        // Page 0 is visible to the video chip only in bank 0, so only then does the store have to
        // pass through it.
        if (mem_tables.vbank == 0)
            vicii_ram_store(a, value);
        else
            c64_ram[a] = value;
        return;
    }

    /* The RAM cell under a port register gets what the video chip has on
       the bus in the first half of the cycle, not the byte written. */
    BYTE bus = vicii_phi1_bus_byte();
    if (mem_tables.vbank == 0) {
        vicii_ram_store(a, bus);
    } else {
        c64_ram[a] = bus;
        // The argument is 1 for a plain store and 2 during the store of a read-modify-write
        // instruction, the number of write cycles those instructions end with.
        c64_handle_pending_alarms(maincpu_rmw_flag + 1);
    }

    BYTE *reg = a == 0 ? &c64_cpu_port.direction : &c64_cpu_port.data;
    // Rewriting the same value skips the whole reconfiguration. Nothing is lost, as the derived
    // port fields depend only on the two registers, their earlier state and the tape sense, which
    // has its own setter.
    if (*reg != value) {
        *reg = value;
        mem_config_changed();
    }
}

// Works out what the port pins show. With direction 0x2F, data 0x37 and data_out 0 before,
// data_out becomes 0x27 and data_read is 0xF7 & 0x37 = 0x37. A pressed tape key then clears bit 4,
// an input here, and the result is 0x27.
void mem_cpu_port_update(int tape_sense)
{
    c64_cpu_port_t *p = &c64_cpu_port;

    // Output bits take the data register, while input bits keep the level last driven, so a pin
    // turned from output to input still remembers its old value.
    p->data_out = (BYTE)((p->data_out & ~p->direction) | (p->data & p->direction));
    p->data_read = (BYTE)((p->data | ~p->direction) & (p->data_out | MEM_CPU_PORT_PULLUPS));
    // Pin 5 has no pull-up and reads 0 as an input, even if data_out still remembers a 1.
    if (!(p->direction & 0x20))
        p->data_read &= (BYTE)~0x20;
    if (tape_sense && !(p->direction & 0x10))
        p->data_read &= (BYTE)~0x10;

    // The line is active low: a bit driven high gives 0x20 and passes 0 to the datasette, anything
    // else passes 1. Comparing with the last value means the datasette hears only of changes, not
    // of every port write.
    BYTE motor = (BYTE)(p->direction & p->data & 0x20);
    if (motor != mem_cpu_port_motor) {
        mem_cpu_port_motor = motor;
        datasette_set_motor(motor == 0 ? 1 : 0);
    }

    // Here a pin set to input counts as high, unlike the motor bit above, because the inverted
    // direction is ORed in.
    BYTE write_line = (BYTE)((~p->direction | p->data) & 0x08);
    if (write_line != mem_cpu_port_write_line) {
        mem_cpu_port_write_line = write_line;
        datasette_write_bit(write_line);
    }

    p->direction_read = p->direction;
}

// Sets the registers only. The caller has to run mem_config_changed afterwards, as
// mem_build_tables does; with direction 0 all three memory lines then count as high and select
// configuration 7 when no cartridge line is set.
void mem_cpu_port_reset(void)
{
    c64_cpu_port.data = 0xFF;
    c64_cpu_port.direction = 0;
}

void mem_set_tape_sense(int sense)
{
    // Kept in a variable because every later configuration change passes it to mem_cpu_port_update
    // again. The configuration number itself does not depend on it.
    mem_tape_sense = sense;
    mem_config_changed();
}

void mem_set_exrom(int level)
{
    // The argument is the electrical level and the field is a flag for the asserted state, so
    // level 0 stores 1 and adds 8 to the configuration. GAME is left as it was.
    c64_cart_lines.exrom = level == 0 ? 1 : 0;
    mem_config_changed();
}

void c64_set_tape_sense(int pressed)
{
    mem_set_tape_sense(pressed);
}

void c64_tape_read_pulse(void)
{
    // A pulse that arrives before CIA1 exists is dropped.
    if (cia1_context != nullptr)
        ciacore_set_flag(cia1_context);
}

/* ------------------------------------------------------------------------ */
/* I/O area */

BYTE mem_colorram_read(WORD addr)
{
    // Colour RAM is four bits wide and the upper half comes from the bus: with 0xA7 on the bus and
    // 0x05 in the cell the result is 0xA5. The OR needs cells whose upper half is 0, which
    // mem_colorram_store and mem_color_ram_copy_in ensure by masking.
    return (BYTE)((vicii_open_bus_read() & 0xF0) | c64_color_ram[addr & 0x3FF]);
}

void mem_colorram_store(WORD addr, BYTE value)
{
    c64_color_ram[addr & 0x3FF] = (BYTE)(value & 0x0F);
}

static inline int mem_in_sid2_window(WORD addr)
{
    // The end address is exclusive. The window is consulted only by the $DE and $DF page
    // functions.
    return sid_stereo_window.enabled && addr >= sid_stereo_window.start
           && addr < sid_stereo_window.end;
}

// The first responder wins: second SID, then cartridge, then the open bus. mem_io1_store differs
// in that a byte inside the SID window also goes on to an attached cartridge.
BYTE mem_io1_read(WORD addr)
{
    if (mem_in_sid2_window(addr))
        return sid2_read(addr);
    if (cart_current_type != CARTRIDGE_NONE)
        return cart_io1_read(addr);
    return vicii_open_bus_read();
}

void mem_io1_store(WORD addr, BYTE value)
{
    if (mem_in_sid2_window(addr))
        sid2_store(addr, value);
    if (cart_current_type != CARTRIDGE_NONE)
        cart_io1_store(addr, value);
}

BYTE mem_io2_read(WORD addr)
{
    if (mem_in_sid2_window(addr))
        return sid2_read(addr);
    if (cart_current_type != CARTRIDGE_NONE)
        return cart_io2_read(addr);
    // Tested before the REU, so with no cartridge attached the identification bytes hide the REU
    // registers at $DFA0-$DFFF. Stores have no such case and still reach the REU there.
    if (c64_emu_id_enabled && addr >= 0xDFA0)
        return emuid_read((WORD)(addr - 0xDFA0));
    // Only the low four address bits count, so the 16 registers repeat through the page: $DF10
    // reads the same register as $DF00.
    if (reu_enabled_flag)
        return reu_register_read(addr & 0x0F);
    return vicii_open_bus_read();
}

void mem_io2_store(WORD addr, BYTE value)
{
    if (mem_in_sid2_window(addr))
        sid2_store(addr, value);
    if (cart_current_type != CARTRIDGE_NONE)
        cart_io2_store(addr, value);
    else if (reu_enabled_flag)
        reu_register_store(addr & 0x0F, value);
}

/* The page functions of an I/O configuration, by page $D0-$DF. */
static mem_read_func_t mem_io_read_func(unsigned int page)
{
    // The default case answers for $DF and for any other number, so callers must pass only pages
    // $D0-$DF. The store version below has the same rule.
    switch (page) {
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: return vicii_read;
    case 0xD4: case 0xD5: case 0xD6: case 0xD7: return sid_read;
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: return mem_colorram_read;
    case 0xDC: return cia1_read;
    case 0xDD: return cia2_read;
    case 0xDE: return mem_io1_read;
    default: return mem_io2_read;
    }
}

static mem_store_func_t mem_io_store_func(unsigned int page)
{
    switch (page) {
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: return vicii_store;
    case 0xD4: case 0xD5: case 0xD6: case 0xD7: return sid_store;
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: return mem_colorram_store;
    case 0xDC: return cia1_store;
    case 0xDD: return cia2_store;
    case 0xDE: return mem_io1_store;
    default: return mem_io2_store;
    }
}

// Reaches the chips whether or not the current configuration maps I/O, since it picks the function
// by page and not from the tables.
BYTE mem_io_read(WORD addr)
{
    if (addr < 0xD000 || addr > 0xDFFF)
        return 0xFF;
    return mem_io_read_func(addr >> 8)(addr);
}

// Only the VIC-II and the two CIAs have a separate peek function. The other pages go through their
// normal read functions, including whatever an attached cartridge does on a read.
BYTE mem_io_peek(WORD addr)
{
    if (addr < 0xD000 || addr > 0xDFFF)
        return 0xFF;
    switch (addr >> 8) {
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: return vicii_peek(addr);
    case 0xDC: return cia1_peek(addr);
    case 0xDD: return cia2_peek(addr);
    default: return mem_io_read_func(addr >> 8)(addr);
    }
}

void mem_io_store(WORD addr, BYTE value)
{
    if (addr < 0xD000 || addr > 0xDFFF)
        return;
    mem_io_store_func(addr >> 8)(addr, value);
}

void mem_color_ram_copy_out(BYTE *dest)
{
    memcpy(dest, c64_color_ram, C64_COLOR_RAM_SIZE);
}

void mem_color_ram_copy_in(const BYTE *src)
{
    // Masks each byte instead of copying the block, because mem_colorram_read ORs the cell into
    // the bus value and needs the upper half to be 0.
    for (unsigned int i = 0; i < C64_COLOR_RAM_SIZE; i++)
        c64_color_ram[i] = (BYTE)(src[i] & 0x0F);
}

/* ------------------------------------------------------------------------ */
/* Configuration, video bank, watch rows */

/* Whether the monitor holds load or store watchpoints on the computer. */
static inline int mem_monitor_watching(void)
{
    return (mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_WATCHPOINTS) != 0;
}

static inline int mem_watch_rows_in_use(void)
{
    // Comparing the read row is enough, as cur_read and cur_store are switched to and from the
    // watch rows together.
    return mem_tables.cur_read == mem_tables.watch_read;
}

// Keeps the addresses of the CPU's window variables. Nothing is written through them until the
// next mem_config_changed, which skips the window if either one is null.
void mem_set_bank_pointer(BYTE **base, int32_t *limit)
{
    mem_cpu_bank_base = base;
    mem_cpu_bank_limit = limit;
}

// Every change of port, cartridge lines or tape sense ends here. It derives the configuration
// number, refreshes the port, selects the rows and moves the CPU's fetch window, in that order,
// because the rows and the window are looked up by the new number.
void mem_config_changed(void)
{
    // A line set to input counts as high. Direction 0x2F with data 0x37 gives 7; data 0x36 gives
    // 6, which drops BASIC but keeps the Kernal. EXROM turns 7 into 15, and GAME alone turns it
    // into 23, an ultimax row.
    mem_tables.config = ((~c64_cpu_port.direction | c64_cpu_port.data) & 7)
                        | (c64_cart_lines.exrom ? 8 : 0) | (c64_cart_lines.game ? 16 : 0);

    mem_cpu_port_update(mem_tape_sense);

    // The monitor's mask is asked again each time; otherwise a bank switch by the running program
    // would silently end watching.
    if (mem_monitor_watching()) {
        mem_tables.cur_read = mem_tables.watch_read;
        mem_tables.cur_store = mem_tables.watch_store;
    } else {
        mem_tables.cur_read = mem_tables.read[mem_tables.config];
        mem_tables.cur_store = mem_tables.store[mem_tables.vbank][mem_tables.config];
    }
    // Bases and limits come from the real configuration even while watching, so bytes fetched
    // directly through the window are not reported.
    mem_tables.cur_base = mem_tables.base[mem_tables.config];
    mem_tables.cur_limit = mem_tables.limit[mem_tables.config];

    if (mem_cpu_bank_base != nullptr && mem_cpu_bank_limit != nullptr) {
        // The CPU may be executing from a page that has just been switched, so its window is
        // replaced at once. The page start is subtracted to let base + pc give the byte: for pc
        // $E5CD the base is trap copy + 0x500 - 0xE500, and adding 0xE5CD lands on offset 0x5CD.
        unsigned int pc = maincpu_bank_pc & 0xFFFF;
        BYTE *b = mem_tables.cur_base[pc >> 8];
        *mem_cpu_bank_base = b != nullptr ? b - (pc & 0xFF00) : nullptr;
        *mem_cpu_bank_limit = mem_tables.cur_limit[pc >> 8];
    }
}

// Only stores depend on the video bank, so the read row, bases and limits stay. While watching,
// the store row stays too, because mem_watch_store looks up the bank itself.
void mem_set_vbank(int bank)
{
    mem_tables.vbank = bank & 3;
    if (!mem_watch_rows_in_use())
        mem_tables.cur_store = mem_tables.store[mem_tables.vbank][mem_tables.config];
    vicii_set_vbank(mem_tables.vbank);
}

void mem_watch_enable(int flag, void *context)
{
    if (flag) {
        mem_tables.cur_read = mem_tables.watch_read;
        mem_tables.cur_store = mem_tables.watch_store;
    } else {
        mem_tables.cur_read = mem_tables.read[mem_tables.config];
        mem_tables.cur_store = mem_tables.store[mem_tables.vbank][mem_tables.config];
    }
}

int mem_rom_trap_allowed(WORD addr)
{
    // A trap opcode may only act where the Kernal is really mapped; the same address can hold RAM
    // or cartridge ROM in other configurations.
    return addr >= 0xE000 && mem_config_has_kernal[mem_tables.config & 31];
}

/* ------------------------------------------------------------------------ */
/* Table maintenance */

void mem_set_read_hook(int config, int page, mem_read_func_t func)
{
    // Changes the table in place, so a hook in the current row works at once unless the watch rows
    // are in use. Two limits apply: the guard entry is a copy made during the build and does not
    // follow a later change to page 0, and a rebuild overwrites hooks.
    mem_tables.read[config][page] = func;
}

void mem_set_store_hook(int config, int page, mem_store_func_t func)
{
    for (int v = 0; v < MEM_NUM_VBANKS; v++)
        mem_tables.store[v][config][page] = func;
}

/* A page without a direct base must not be fetched from directly. */
void mem_set_read_base(int config, int page, BYTE *base)
{
    // A null base also closes the page to direct fetch. The reverse does not hold: giving a base
    // back leaves the limit at -1 until the tables are rebuilt.
    mem_tables.base[config][page] = base;
    if (base == nullptr)
        mem_tables.limit[config][page] = -1;
}

/* One entry: read function, the same store in all four banks, base. */
static void mem_set_entry(int c, int p, mem_read_func_t r, mem_store_func_t w, BYTE *base)
{
    // A null function keeps the entry that is there, but the base is always replaced, by null as
    // well. The limit is not touched; it comes from step 2 of the build.
    if (r != nullptr)
        mem_tables.read[c][p] = r;
    if (w != nullptr)
        mem_set_store_hook(c, p, w);
    mem_tables.base[c][p] = base;
}

/* The RAM store of page p in video bank v. */
static mem_store_func_t mem_ram_store_for(int p, int v)
{
    // A video bank is 64 pages, and only stores into the bank being displayed have to pass through
    // the video chip. Page $7F with bank 1 gives 0x7F / 64 = 1 and 0x7F & 0x3F = 0x3F, so it gets
    // the $3FFF store; with any other bank it is a plain RAM store.
    if (p / 64 != v)
        return mem_ram_store;
    switch (p & 0x3F) {
    case 0x39: return vicii_ram_store_39ff;
    case 0x3F: return vicii_ram_store_3fff;
    default: return vicii_ram_store;
    }
}

/* Steps 1 to 9 of the build: every table, with the entries the attached
   cartridge brings, and the current rows at configuration 7. */
static void mem_build_entries(void)
{
    /* 1. the video chip's pointers */
    mem_chargen_rom_ptr = c64_chargen_rom;
    mem_color_ram_vicii = c64_color_ram;

    /* 2. limits */
    for (int c = 0; c < MEM_NUM_CONFIGS; c++) {
        for (int r = 0; r < 8; r++) {
            for (int p = mem_limit_ranges[r][0]; p <= mem_limit_ranges[r][1]; p++)
                mem_tables.limit[c][p] = mem_limit_values[c][r];
        }
        // The entry past $FFFF never allows direct fetch.
        mem_tables.limit[c][256] = -1;
    }

    /* 3. reporting rows */
    for (int p = 0; p < MEM_NUM_ENTRIES; p++) {
        mem_tables.watch_read[p] = mem_watch_read;
        mem_tables.watch_store[p] = mem_watch_store;
    }

    for (int c = 0; c < MEM_NUM_CONFIGS; c++) {
        /* 4. page 0, RAM, page $FF */
        mem_set_entry(c, 0, mem_read_zero_page, mem_store_zero_page, c64_ram);
        // RAM is laid under every configuration first, and the later steps overwrite only what
        // differs. Their order therefore matters: moved behind them, this loop would wipe the ROM
        // and I/O entries.
        for (int p = 1; p <= 0xFE; p++) {
            mem_tables.read[c][p] = mem_ram_read;
            for (int v = 0; v < MEM_NUM_VBANKS; v++)
                mem_tables.store[v][c][p] = mem_ram_store_for(p, v);
            mem_tables.base[c][p] = c64_ram + (p << 8);
        }
        mem_set_entry(c, 0xFF, mem_ram_read, mem_ram_store_page_ff, c64_ram + 0xFF00);

        /* 5. character ROM */
        if (mem_config_has_chargen[c]) {
            for (int p = 0xD0; p <= 0xDF; p++) {
                // Read function and base only. The store entries stay those of RAM, so writes land
                // in the RAM under the ROM; BASIC, Kernal and ROMH below work the same way.
                mem_tables.read[c][p] = mem_chargen_read;
                mem_tables.base[c][p] = c64_chargen_rom + ((p - 0xD0) << 8);
            }
        }

        /* 6. BASIC, I/O, Kernal, ROML, ROMH, ultimax windows */
        if (mem_config_has_basic[c]) {
            for (int p = 0xA0; p <= 0xBF; p++) {
                mem_tables.read[c][p] = mem_basic_read;
                mem_tables.base[c][p] = c64_basic_rom + ((p - 0xA0) << 8);
            }
        }
        if (mem_config_has_io[c]) {
            for (int p = 0xD0; p <= 0xDF; p++)
                mem_set_entry(c, p, mem_io_read_func(p), mem_io_store_func(p), nullptr);
        }
        if (mem_config_has_kernal[c]) {
            for (int p = 0xE0; p <= 0xFF; p++) {
                mem_tables.read[c][p] = mem_kernal_read;
                // The base is the trap copy while the read function uses the ROM image, which is
                // what separates executed bytes from data reads.
                mem_tables.base[c][p] = c64_kernal_trap_copy + ((p - 0xE0) << 8);
            }
        }
        if (mem_config_has_roml[c]) {
            for (int p = 0x80; p <= 0x9F; p++) {
                mem_tables.read[c][p] = cart_roml_read;
                mem_tables.base[c][p] = nullptr;
            }
        }
        if (mem_config_has_romh[c]) {
            int first = mem_config_romh_page[c];
            // Covers 8 KB from the first page, $E0-$FF in the ultimax rows and $A0-$BF in the
            // others.
            for (int p = first; p <= first + 0x1F; p++) {
                mem_tables.read[c][p] = cart_romh_read;
                mem_tables.base[c][p] = nullptr;
            }
        }
        // Ultimax rows keep RAM only in $00-$0F for reading. The I/O entries of $D0-$DF and the
        // ROML and ROMH reads are already in place; this adds the remaining ranges and the store
        // function of ROML.
        if (c >= 16 && c <= 23) {
            for (int p = 0x10; p <= 0x7F; p++)
                mem_set_entry(c, p, cart_ultimax_1000_read, cart_ultimax_1000_store, nullptr);
            for (int p = 0x80; p <= 0x9F; p++)
                mem_set_store_hook(c, p, cart_roml_store);
            for (int p = 0xA0; p <= 0xBF; p++)
                mem_set_entry(c, p, cart_ultimax_a000_read, cart_ultimax_a000_store, nullptr);
            for (int p = 0xC0; p <= 0xCF; p++)
                mem_set_entry(c, p, cart_ultimax_c000_read, cart_ultimax_c000_store, nullptr);
        }

        /* 7. the guard entry */
        mem_tables.read[c][256] = mem_tables.read[c][0];
        for (int v = 0; v < MEM_NUM_VBANKS; v++)
            mem_tables.store[v][c][256] = mem_tables.store[v][c][0];
        mem_tables.base[c][256] = mem_tables.base[c][0];
    }

    /* 8. current rows: configuration 7 */
    mem_tables.config = 7;
    mem_tables.vbank &= 3;
    mem_tables.cur_read = mem_tables.read[7];
    mem_tables.cur_store = mem_tables.store[mem_tables.vbank][7];
    mem_tables.cur_base = mem_tables.base[7];
    mem_tables.cur_limit = mem_tables.limit[7];

    /* 9. the entries the attached cartridge brings (the Expert's) */
    cart_mem_build_entries();
}

// Full build for a machine reset. Port and lines are brought to their reset state before
// mem_config_changed derives the rows, and cart_init_config runs last, so nothing it sets is
// cleared again.
void mem_build_tables(void)
{
    mem_build_entries();

    /* 10. the video chip's character ROM window, port and lines */
    vicii_set_chargen_addr_options(0x7000, 0x1000);
    mem_cpu_port_reset();
    c64_cart_lines.exrom = 0;
    c64_cart_lines.game = 0;
    mem_config_changed();
    cart_init_config();
}

// Rebuilds the entries after a cartridge change without resetting port or lines, so the running
// program keeps its memory mapping.
void mem_cart_entries_changed(void)
{
    mem_build_entries();
    mem_config_changed();
}

void mem_power_up(void)
{
    ram_init(c64_ram, C64_RAM_SIZE);
    memset(cart_ram, 0xFF, sizeof cart_ram);
}

/* ------------------------------------------------------------------------ */
/* ROM access */

BYTE mem_kernal_read(WORD addr)
{
    return c64_kernal_rom[addr & 0x1FFF];
}

BYTE mem_basic_read(WORD addr)
{
    return c64_basic_rom[addr & 0x1FFF];
}

// Works on the trap copy alone, whatever is mapped. Addresses below $E000 read 0, and the store
// function below ignores them.
BYTE mem_kernal_trap_read(WORD addr)
{
    return addr >= 0xE000 ? c64_kernal_trap_copy[addr & 0x1FFF] : 0;
}

void mem_kernal_trap_store(WORD addr, BYTE value)
{
    if (addr >= 0xE000)
        c64_kernal_trap_copy[addr & 0x1FFF] = value;
}

BYTE mem_rom_read(WORD addr)
{
    if (addr >= 0xA000 && addr <= 0xBFFF)
        return c64_basic_rom[addr & 0x1FFF];
    if (addr >= 0xD000 && addr <= 0xDFFF)
        return mem_chargen_read(addr);
    if (addr >= 0xE000)
        return c64_kernal_rom[addr & 0x1FFF];
    return 0;
}

// Changes the Kernal image but not the trap copy. Whoever patches the Kernal this way must copy
// the image over before the CPU can execute the new bytes, as mem_kernal_commit does.
void mem_rom_store(WORD addr, BYTE value)
{
    if (addr >= 0xA000 && addr <= 0xBFFF)
        c64_basic_rom[addr & 0x1FFF] = value;
    else if (addr >= 0xD000 && addr <= 0xDFFF)
        mem_chargen_store(addr, value);
    else if (addr >= 0xE000)
        c64_kernal_rom[addr & 0x1FFF] = value;
}

/* ------------------------------------------------------------------------ */
/* Checksums and revision patches */

static WORD mem_sum(const BYTE *image, unsigned int size)
{
    unsigned int sum = 0;
    for (unsigned int i = 0; i < size; i++)
        sum += image[i];
    return (WORD)sum;
}

// A listed revision with a foreign sum only causes a warning, but it also returns before the patch
// step, so such an image is left as loaded. The result is negative only when a wanted revision
// could not be installed.
int mem_kernal_checksum(void)
{
    WORD sum = mem_sum(c64_kernal_rom, C64_KERNAL_ROM_SIZE);
    int rev = mem_rom_read(0xFF80);

    log_message(mem_log, "Kernal rev #%d.", rev);

    for (const mem_kernal_sum_t &known : mem_kernal_sums) {
        if (known.revision == rev) {
            if (sum != known.sum1 && sum != known.sum2) {
                log_warning(mem_log, "Warning: Unknown Kernal image.  Sum: %d ($%04X).", sum, sum);
                return 0;
            }
            break;
        }
    }

    const char *wanted = nullptr;
    if (resources_get_value("KernalRev", &wanted) == 0 && wanted != nullptr && *wanted != '\0')
        return mem_patch_kernal(wanted);
    return 0;
}

int mem_basic_checksum(void)
{
    WORD sum = mem_sum(c64_basic_rom, C64_BASIC_ROM_SIZE);
    if (sum != MEM_BASIC_SUM)
        log_warning(mem_log, "Warning: Unknown Basic image.  Sum: %d ($%04X).", sum, sum);
    return 0;
}

// Keeps the pointer and does not copy the records, so the table must outlive its use. Null goes
// back to the built-in empty table.
void mem_set_kernal_patches(const int16_t *table)
{
    mem_kernal_patches = table != nullptr ? table : mem_kernal_patches_builtin;
}

int mem_patch_kernal(const char *revision)
{
    if (revision == nullptr || *revision == '\0')
        return 0;

    /* The wanted revision: decimal digits, or "sx". */
    long rev = 0;
    int overflow = 0;
    const char *c = revision;
    while (isdigit((unsigned char)*c)) {
        // After the number passes INT_MAX it stops growing, but its digits are still skipped, so
        // text behind them is reported as an invalid revision rather than as one that is too
        // large.
        if (!overflow) {
            rev = rev * 10 + (*c - '0');
            if (rev > INT_MAX)
                overflow = 1;
        }
        c++;
    }
    // The whole string must be "sx" in either case; digits followed by other characters, such as
    // "3x", are rejected here.
    if (*c != '\0') {
        if (strcasecmp(revision, "sx") != 0) {
            log_error(LOG_GENERAL, "Invalid ROM revision `%s'.", revision);
            return -1;
        }
        rev = 67;
    }
    if (overflow) {
        log_error(LOG_GENERAL, "Cannot patch ROM to revision #%d.", INT_MAX);
        return -1;
    }

    // Compares with the byte at $FF80 of the loaded image, so "100" counts as installed when that
    // byte is 0x64.
    if (rev == mem_rom_read(0xFF80)) {
        log_warning(LOG_GENERAL, "ROM not patched: Already revision #%d.", (int)rev);
        return 0;
    }

    // Number of the data block to take from each record; 100 and 4064 share block 3.
    int variant;
    switch (rev < 0 ? 0 : rev) {
    case 0: variant = 0; break;
    case 3: variant = 1; break;
    case 67: variant = 2; break;
    case 100:
    case 4064: variant = 3; break;
    default: variant = -1; break;
    }
    /* Without patch records there is nothing to patch to. */
    if (variant < 0 || mem_kernal_patches[0] <= 0) {
        log_error(LOG_GENERAL, "Cannot patch ROM to revision #%d.", (int)rev);
        return -1;
    }

    log_message(LOG_GENERAL, "Installing ROM patch for revision #%d:", (int)rev);
    // A record is a byte count, a start address and four blocks of that many values, one per
    // variant. With count 3 and variant 2 the data begins at rec + 8 and the next record at rec +
    // 14. A count of 0 or less ends the table.
    const int16_t *rec = mem_kernal_patches;
    while (rec[0] > 0) {
        int count = rec[0];
        // The table is signed 16-bit, so addresses from $8000 up are stored as negative numbers:
        // -7168 becomes $E400 through the cast.
        WORD start = (WORD)rec[1];
        log_message(LOG_GENERAL, "%.4X (%d byte%s)", start, count, count > 1 ? "s" : "");
        const int16_t *data = rec + 2 + variant * count;
        for (int i = 0; i < count; i++)
            mem_rom_store((WORD)(start + i), (BYTE)(data[i] & 0xFF));
        rec += 2 + 4 * count;
    }
    log_message(LOG_GENERAL, "Patch installed.");
    return 0;
}

/* ------------------------------------------------------------------------ */
/* ROM loading */

/* The traps leave the trap copy while the Kernal changes; they are put back
   (checking their bytes against the new image) when the setting returns. */
static int mem_virtual_devices_off(void)
{
    // The old setting is returned for mem_virtual_devices_restore. A result of -1 means it could
    // not be read and was not changed, and the restore then does nothing.
    int value = 0;
    if (resources_get_value("VirtualDevices", &value) < 0)
        return -1;
    resources_set_value("VirtualDevices", 0);
    return value;
}

static void mem_virtual_devices_restore(int value)
{
    if (value >= 0)
        resources_set_value("VirtualDevices", value);
}

/* Puts a complete Kernal image in place: checksum and revision patch on
   the image, then the trap copy from the patched image, so the CPU executes
   what data reads see. */
static void mem_kernal_commit(const BYTE *image)
{
    int virtual_devices = mem_virtual_devices_off();
    memcpy(c64_kernal_rom, image, C64_KERNAL_ROM_SIZE);
    // May rewrite c64_kernal_rom, so it has to run between the two copies. Its result can be
    // ignored: a patch that is refused fails before the first byte is stored, and the image stays
    // as loaded.
    mem_kernal_checksum();
    memcpy(c64_kernal_trap_copy, c64_kernal_rom, C64_KERNAL_ROM_SIZE);
    mem_virtual_devices_restore(virtual_devices);
}

/* Loads exactly size bytes of a ROM file into a scratch area; 0 or -1 with
   the error of its kind. */
static int mem_load_image(const char *name, BYTE *dest, int size, const char *error)
{
    if (name == nullptr)
        name = "";
    if (sysfile_load(name, dest, size, size) < 0) {
        log_error(mem_log, error, name);
        return -1;
    }
    return 0;
}

// These are format strings; mem_load_image fills the one %s with the file name.
static const char MEM_KERNAL_ERROR[] = "Couldn't load kernal ROM `%s'.";
static const char MEM_BASIC_ERROR[] = "Couldn't load basic ROM `%s'.";
static const char MEM_CHARGEN_ERROR[] = "Couldn't load character ROM `%s'.";

// Before mem_load has run this succeeds without reading, so a name can be set early and the file
// is read later. A failed load leaves the running Kernal alone, because the file goes to the
// scratch area first.
int mem_load_kernal(const char *name)
{
    if (!mem_rom_loaded)
        return 0;
    static BYTE scratch[C64_KERNAL_ROM_SIZE];
    if (mem_load_image(name, scratch, C64_KERNAL_ROM_SIZE, MEM_KERNAL_ERROR) < 0)
        return -1;
    mem_kernal_commit(scratch);
    return 0;
}

int mem_load_basic(const char *name)
{
    if (!mem_rom_loaded)
        return 0;
    static BYTE scratch[C64_BASIC_ROM_SIZE];
    if (mem_load_image(name, scratch, C64_BASIC_ROM_SIZE, MEM_BASIC_ERROR) < 0)
        return -1;
    memcpy(c64_basic_rom, scratch, C64_BASIC_ROM_SIZE);
    mem_basic_checksum();
    return 0;
}

int mem_load_chargen(const char *name)
{
    if (!mem_rom_loaded)
        return 0;
    static BYTE scratch[C64_CHARGEN_ROM_SIZE];
    if (mem_load_image(name, scratch, C64_CHARGEN_ROM_SIZE, MEM_CHARGEN_ERROR) < 0)
        return -1;
    memcpy(c64_chargen_rom, scratch, C64_CHARGEN_ROM_SIZE);
    return 0;
}

static const char *mem_rom_name(const char *resource)
{
    const char *name = nullptr;
    // Only a failed lookup is replaced here. A null name from a successful one passes through and
    // is handled by mem_load_image.
    if (resources_get_value(resource, &name) < 0)
        return "";
    return name;
}

int mem_load(void)
{
    // RAM gets its power-up pattern before any ROM is read, so that happens even if the load
    // fails.
    mem_power_up();
    if (mem_log == LOG_INVALID)
        mem_log = log_open("C64MEM");
    // Set before the files are tried: after a failure here the single-ROM loaders already work and
    // can supply the images one by one.
    mem_rom_loaded = 1;

    /* All three images are read first; nothing changes unless all load. */
    static BYTE kernal[C64_KERNAL_ROM_SIZE];
    static BYTE basic[C64_BASIC_ROM_SIZE];
    static BYTE chargen[C64_CHARGEN_ROM_SIZE];
    if (mem_load_image(mem_rom_name("KernalName"), kernal, C64_KERNAL_ROM_SIZE,
                       MEM_KERNAL_ERROR) < 0
        || mem_load_image(mem_rom_name("BasicName"), basic, C64_BASIC_ROM_SIZE,
                          MEM_BASIC_ERROR) < 0
        || mem_load_image(mem_rom_name("ChargenName"), chargen, C64_CHARGEN_ROM_SIZE,
                          MEM_CHARGEN_ERROR) < 0)
        return -1;

    mem_kernal_commit(kernal);
    memcpy(c64_basic_rom, basic, C64_BASIC_ROM_SIZE);
    mem_basic_checksum();
    memcpy(c64_chargen_rom, chargen, C64_CHARGEN_ROM_SIZE);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Monitor access */

static const char *mem_bank_name_list[] = {"default", "cpu", "ram", "rom", "io", "cart", nullptr};
// Runs parallel to the name list above, so both must keep the same order. "default" and "ram" are
// the same bank.
static const int mem_bank_numbers[] = {MEM_BANK_RAM, MEM_BANK_CPU, MEM_BANK_RAM, MEM_BANK_ROM,
                                       MEM_BANK_IO, MEM_BANK_CART};

const char **mem_bank_names(void)
{
    return mem_bank_name_list;
}

int mem_bank_by_name(const char *name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; mem_bank_name_list[i] != nullptr; i++) {
        if (strcmp(name, mem_bank_name_list[i]) == 0)
            return mem_bank_numbers[i];
    }
    return -1;
}

/* The "rom" bank: the ROM images where they are, RAM elsewhere. */
static BYTE mem_bank_rom_read(WORD addr)
{
    // $C000-$CFFF is left out on purpose, as no ROM image lies there.
    if ((addr >= 0xA000 && addr <= 0xBFFF) || addr >= 0xD000)
        return mem_rom_read(addr);
    return c64_ram[addr];
}

/* The "cart" bank: ROML and ROMH bank 0, else as the "rom" bank. */
static BYTE mem_bank_cart_read(WORD addr)
{
    if (addr >= 0x8000 && addr <= 0x9FFF)
        return cart_roml_data[addr & 0x1FFF];
    if (addr >= 0xA000 && addr <= 0xBFFF)
        return cart_romh_data[addr & 0x1FFF];
    return mem_bank_rom_read(addr);
}

BYTE mem_bank_read(int bank, WORD addr, void *context)
{
    switch (bank) {
    case MEM_BANK_CPU: return mem_read(addr);
    case MEM_BANK_ROM: return mem_bank_rom_read(addr);
    case MEM_BANK_IO:
        // Outside $D000-$DFFF the "io" bank shows the same bytes as "cart".
        if (addr >= 0xD000 && addr <= 0xDFFF)
            return mem_io_read(addr);
        return mem_bank_cart_read(addr);
    case MEM_BANK_CART: return mem_bank_cart_read(addr);
    default: return c64_ram[addr];
    }
}

BYTE mem_bank_peek(int bank, WORD addr, void *context)
{
    // Only the "io" bank has a separate path for looking without a normal read; the other banks
    // are read as in mem_bank_read.
    if (bank == MEM_BANK_IO && addr >= 0xD000 && addr <= 0xDFFF)
        return mem_io_peek(addr);
    return mem_bank_read(bank, addr, context);
}

// Writes are not the mirror of reads. The "io" bank outside $D000-$DFFF follows the "rom" rules,
// so $0400 reaches RAM and $E000 is dropped, while the "cart" bank takes the default case and
// writes to RAM at every address.
void mem_bank_write(int bank, WORD addr, BYTE byte, void *context)
{
    switch (bank) {
    case MEM_BANK_CPU: mem_store(addr, byte); return;
    case MEM_BANK_IO:
        if (addr >= 0xD000 && addr <= 0xDFFF) {
            mem_io_store(addr, byte);
            return;
        }
        [[fallthrough]];
    case MEM_BANK_ROM:
        if ((addr >= 0xA000 && addr <= 0xBFFF) || addr >= 0xD000)
            return; /* the ROM images are never changed from the monitor */
        c64_ram[addr] = byte;
        return;
    default: c64_ram[addr] = byte; return;
    }
}

mon_ioreg_t *mem_ioregs(void *context)
{
    mon_ioreg_t *list = nullptr;
    mon_ioreg_list_append(&list, "VIC-II", 0xD000, 0xD02E);
    mon_ioreg_list_append(&list, "SID", 0xD400, 0xD41F);
    mon_ioreg_list_append(&list, "CIA1", 0xDC00, 0xDC0F);
    mon_ioreg_list_append(&list, "CIA2", 0xDD00, 0xDD0F);
    if (reu_enabled_flag)
        mon_ioreg_list_append(&list, "REU", 0xDF00, 0xDF0F);
    return list;
}

// The two low CIA2 port bits select the video bank inverted, and the upper half of $D018 counts
// steps of 1 KB. Bits 3 with $D018 = 0x14 give bank 0 and $0400; bits 2 give bank 1 and $4400. The
// peek functions are used for both chips.
void mem_get_screen_geometry(WORD *base, BYTE *rows, BYTE *columns)
{
    *base = (WORD)(((~cia2_peek(0xDD00)) & 3) * 0x4000 + (vicii_peek(0xD018) >> 4) * 0x400);
    *rows = 25;
    *columns = 40;
}

// Reads the zero-page pointers low byte first, so 0x01, 0x08 in $2B and $2C means $0801. Either
// argument may be null if it is not wanted.
void mem_get_basic_pointers(WORD *start, WORD *end)
{
    if (start != nullptr)
        *start = (WORD)(c64_ram[0x2B] | (c64_ram[0x2C] << 8));
    if (end != nullptr)
        *end = (WORD)(c64_ram[0x2D] | (c64_ram[0x2E] << 8));
}

void mem_set_basic_pointers(WORD start, WORD end)
{
    static const WORD start_cells[] = {0x2B, 0xAC};
    // The end goes into the starts of variables and arrays and the end of arrays alike, so BASIC
    // sees a program with no variables; $AE is the end address left by a load.
    static const WORD end_cells[] = {0x2D, 0x2F, 0x31, 0xAE};
    for (WORD a : start_cells) {
        c64_ram[a] = (BYTE)(start & 0xFF);
        c64_ram[a + 1] = (BYTE)(start >> 8);
    }
    for (WORD a : end_cells) {
        c64_ram[a] = (BYTE)(end & 0xFF);
        c64_ram[a + 1] = (BYTE)(end >> 8);
    }
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

#define MEM_SNAP_MAJOR 0
#define MEM_SNAP_MINOR 0

static const char mem_snap_name[] = "C64MEM";
static const char mem_rom_snap_name[] = "C64ROM";

int mem_rom_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, mem_rom_snap_name, MEM_SNAP_MAJOR,
                                                  MEM_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    /* The Kernal image is saved as loaded and patched, never with trap
       opcodes (they live in the trap copy only). */
    int virtual_devices = mem_virtual_devices_off();
    int result = 0;
    if (snapshot_module_write_byte_array(m, c64_kernal_rom, C64_KERNAL_ROM_SIZE) < 0
        || snapshot_module_write_byte_array(m, c64_basic_rom, C64_BASIC_ROM_SIZE) < 0
        || snapshot_module_write_byte_array(m, c64_chargen_rom, C64_CHARGEN_ROM_SIZE) < 0)
        result = -1;
    else
        ui_refresh_menu_values();
    // Closed even after a failed write, and a failing close also makes the result -1.
    if (snapshot_module_close(m) < 0)
        result = -1;
    mem_virtual_devices_restore(virtual_devices);
    return result;
}

static int mem_snapshot_version_ok(snapshot_module_t *m, BYTE major, BYTE minor)
{
    // Exactly version 0.0 passes, and any other pair is higher. On a mismatch the module is closed
    // here, so callers return at once and must not close it again.
    if (major == MEM_SNAP_MAJOR && minor == MEM_SNAP_MINOR)
        return 1;
    log_error(mem_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
              MEM_SNAP_MAJOR, MEM_SNAP_MINOR);
    snapshot_module_close(m);
    return 0;
}

int mem_rom_snapshot_read_module(snapshot_t *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, mem_rom_snap_name, &major, &minor);
    if (m == nullptr)
        return 0; /* no ROMs in this snapshot: keep ours */
    if (!mem_snapshot_version_ok(m, major, minor))
        return -1;

    /* Read whole into scratch areas; the running ROMs change only when the
       module was complete. */
    static BYTE kernal[C64_KERNAL_ROM_SIZE];
    static BYTE basic[C64_BASIC_ROM_SIZE];
    static BYTE chargen[C64_CHARGEN_ROM_SIZE];
    // The order must be the writer's: Kernal, BASIC, character ROM.
    if (snapshot_module_read_byte_array(m, kernal, C64_KERNAL_ROM_SIZE) < 0
        || snapshot_module_read_byte_array(m, basic, C64_BASIC_ROM_SIZE) < 0
        || snapshot_module_read_byte_array(m, chargen, C64_CHARGEN_ROM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);

    // Takes the same path as an image from a file, so a wanted KernalRev patch and the removal of
    // traps apply to it as well.
    mem_kernal_commit(kernal);
    memcpy(c64_basic_rom, basic, C64_BASIC_ROM_SIZE);
    memcpy(c64_chargen_rom, chargen, C64_CHARGEN_ROM_SIZE);
    mem_basic_checksum();
    return 0;
}

int mem_snapshot_write_module(snapshot_t *s, int save_roms)
{
    snapshot_module_t *m = snapshot_module_create(s, mem_snap_name, MEM_SNAP_MAJOR,
                                                  MEM_SNAP_MINOR);
    if (m == nullptr)
        return -1;

    // The reader takes these fields back in this order. Only the two port registers are saved, as
    // the other port fields can be derived from them; colour RAM and the video bank are not part
    // of this module.
    if (snapshot_module_write_byte(m, c64_cpu_port.data) < 0
        || snapshot_module_write_byte(m, c64_cpu_port.direction) < 0
        || snapshot_module_write_byte(m, c64_cart_lines.exrom) < 0
        || snapshot_module_write_byte(m, c64_cart_lines.game) < 0
        || snapshot_module_write_byte_array(m, c64_ram, C64_RAM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0)
        return -1;

    // The ROM and REU modules are separate and follow only after this one is closed.
    if (save_roms && mem_rom_snapshot_write_module(s) < 0)
        return -1;
    if (reu_enabled_flag && reu_snapshot_write(s) < 0)
        return -1;
    return 0;
}

int mem_snapshot_read_module(snapshot_t *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, mem_snap_name, &major, &minor);
    if (m == nullptr)
        return -1;
    if (!mem_snapshot_version_ok(m, major, minor))
        return -1;

    BYTE data, direction, exrom, game;
    // Port and lines go into locals first, so a module that ends early leaves the current memory
    // mapping in force.
    if (snapshot_module_read_byte(m, &data) < 0
        || snapshot_module_read_byte(m, &direction) < 0
        || snapshot_module_read_byte(m, &exrom) < 0
        || snapshot_module_read_byte(m, &game) < 0
        || snapshot_module_read_byte_array(m, c64_ram, C64_RAM_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    c64_cpu_port.data = data;
    c64_cpu_port.direction = direction;
    /* The lines are flags: any non-zero byte from the file is asserted. */
    c64_cart_lines.exrom = exrom ? 1 : 0;
    c64_cart_lines.game = game ? 1 : 0;
    // Has to follow all four assignments, since it derives the configuration, the rows and the
    // datasette lines from them together.
    mem_config_changed();
    snapshot_module_close(m);

    if (mem_rom_snapshot_read_module(s) < 0)
        return -1;

    // The snapshot decides whether the REU is on: if its state cannot be read, for instance
    // because none was saved, the unit is switched off, and the load still succeeds.
    reu_enabled_flag = reu_snapshot_read(s) == 0 ? 1 : 0;
    ui_refresh_menu_values();
    return 0;
}
