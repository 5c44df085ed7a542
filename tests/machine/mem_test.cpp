/* mem_test.cpp - the memory map: every configuration's page entries and
 * limits, the CPU port, stores under ROM, the guard entry, ROM traps by
 * configuration, the I/O area and its windows, the monitor's banks, ROM
 * loading with sums and revision patches (synthetic Kernal images built
 * here), and the "C64MEM"/"C64ROM" snapshot modules. Real 6502 code runs
 * through maincpu_run_bare on the real tables. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/emuid.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
#include "framework/traps.h"
#include "framework/util.h"
#include "machine/c64.h"
#include "machine/c64cia1.h"
#include "machine/c64cia2.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "peripherals/cart.h"
#include "peripherals/reu.h"
#include "sound/sid.h"
#include "support/cpubus.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "video/vicii.h"

namespace {

/* ------------------------------------------------------------------------ */
/* The expected map, written from the configuration table */

enum Kind { RAM, CHAR, BASIC, KERNAL, IO, ROML, ROMH, ULT1000, ULTA000, ULTC000 };

/* Region kinds of $80-$9F, $A0-$BF, $D0-$DF, $E0-$FF. */
struct ConfigRow {
    std::vector<int> configs;
    Kind r80, ra0, rd0, re0;
};

// Each number from 0 to 31 stands in exactly one row, so the order of the rows does not matter to
// kind_of. The rows leave out the pages that are RAM outside configurations 16-23, and kind_of
// adds the three extra regions of those eight by itself.
const std::vector<ConfigRow> config_rows = {
    {{0, 4, 8, 12, 24, 28}, RAM, RAM, RAM, RAM},
    {{1, 9, 25}, RAM, RAM, CHAR, RAM},
    {{2, 10}, RAM, RAM, CHAR, KERNAL},
    {{3}, RAM, BASIC, CHAR, KERNAL},
    {{5, 13, 29}, RAM, RAM, IO, RAM},
    {{6, 14}, RAM, RAM, IO, KERNAL},
    {{7}, RAM, BASIC, IO, KERNAL},
    {{11}, ROML, BASIC, CHAR, KERNAL},
    {{15}, ROML, BASIC, IO, KERNAL},
    {{16, 17, 18, 19, 20, 21, 22, 23}, ROML, ULTA000, IO, ROMH},
    {{26}, RAM, ROMH, CHAR, KERNAL},
    {{27}, ROML, ROMH, CHAR, KERNAL},
    {{30}, RAM, ROMH, IO, KERNAL},
    {{31}, ROML, ROMH, IO, KERNAL},
};

// Finds the row that lists the configuration, then picks the column by page. Example:
// configuration 11, page $85 gives ROML, and page $A5 gives BASIC. The result is worked out apart
// from the code under test, so keep it free of calls into the memory module.
Kind kind_of(int config, int page)
{
    for (const ConfigRow &row : config_rows) {
        for (int c : row.configs) {
            if (c != config)
                continue;
            // Configurations 16-23 also replace $10-$7F and $C0-$CF, which have no column in the
            // row. This test must come before the final return, which would call those pages RAM.
            if (config >= 16 && config <= 23) {
                if (page >= 0x10 && page <= 0x7F)
                    return ULT1000;
                if (page >= 0xC0 && page <= 0xCF)
                    return ULTC000;
            }
            if (page >= 0x80 && page <= 0x9F)
                return row.r80;
            if (page >= 0xA0 && page <= 0xBF)
                return row.ra0;
            if (page >= 0xD0 && page <= 0xDF)
                return row.rd0;
            if (page >= 0xE0)
                return row.re0;
            // What remains is page 0 to $7F and $C0-$CF, which are RAM here; for configurations
            // 16-23 only pages 0 to $0F get this far.
            return RAM;
        }
    }
    // ADD_FAILURE records the failure without leaving the function, so a value still has to be
    // returned and the caller's loops go on.
    ADD_FAILURE() << "configuration " << config << " not in the table";
    return RAM;
}

/* The limit table: configurations and the eight range values. */
struct LimitRow {
    std::vector<int> configs;
    // One value for each of the ranges $00, $01-$0F, $10-$7F, $80-$9F, $A0-$BF, $C0-$CF, $D0-$DF
    // and $E0-$FF, in that order. A value of -1 means that no direct fetch is allowed. limit_of
    // holds the same boundaries, so the two have to change together.
    int32_t v[8];
};

// A limit is the last address of a directly readable stretch less 2, so that a three-byte
// instruction starting there still ends inside it. In configuration 3 RAM runs to $9FFF, hence
// $9FFD for $01-$9F, then BASIC ends at $BFFF, hence $BFFD. The rows are not grouped as in
// config_rows: 10 has RAM at $A0-$BF, yet shares its limits with 26, where ROMH sits there, and so
// has -1.
const std::vector<LimitRow> limit_rows = {
    {{0, 4, 8, 12, 24, 28}, {-1, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {{1, 2, 9, 25}, {-1, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, 0xDFFD, 0xFFFD}},
    {{3}, {-1, 0x9FFD, 0x9FFD, 0x9FFD, 0xBFFD, 0xCFFD, 0xDFFD, 0xFFFD}},
    {{5, 6, 13, 29}, {-1, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, 0xCFFD, -1, 0xFFFD}},
    {{7}, {-1, 0x9FFD, 0x9FFD, 0x9FFD, 0xBFFD, 0xCFFD, -1, 0xFFFD}},
    {{10, 26}, {-1, 0x9FFD, 0x9FFD, 0x9FFD, -1, 0xCFFD, 0xDFFD, 0xFFFD}},
    {{11, 27}, {-1, 0x7FFD, 0x7FFD, -1, -1, 0xCFFD, 0xDFFD, 0xFFFD}},
    {{14, 30}, {-1, 0x9FFD, 0x9FFD, 0x9FFD, -1, 0xCFFD, -1, 0xFFFD}},
    {{15, 31}, {-1, 0x7FFD, 0x7FFD, -1, -1, 0xCFFD, -1, 0xFFFD}},
    {{16, 17, 18, 19, 20, 21, 22, 23}, {-1, 0x0FFD, -1, -1, -1, -1, -1, -1}},
};

int32_t limit_of(int config, int page)
{
    // The comparisons go upwards, so each one only needs the top page of its range. Page $A5
    // passes the first four and stops at $BF, giving index 4. Page 0 has its own index because it
    // has no direct fetch in any configuration.
    int range = page == 0 ? 0 : page <= 0x0F ? 1 : page <= 0x7F ? 2 : page <= 0x9F ? 3
              : page <= 0xBF ? 4 : page <= 0xCF ? 5 : page <= 0xDF ? 6 : 7;
    for (const LimitRow &row : limit_rows)
        for (int c : row.configs)
            if (c == config)
                return row.v[range];
    ADD_FAILURE() << "configuration " << config << " not in the limit table";
    return 0;
}

// Expected reader for an I/O page. The caller must pass $D0-$DF: the tests check upper bounds
// only, so $D5 fails the first and stops at $D7 with sid_read, while a page above $DF would come
// out as the second I/O window.
mem_read_func_t io_read_of(int page)
{
    if (page <= 0xD3)
        return vicii_read;
    if (page <= 0xD7)
        return sid_read;
    if (page <= 0xDB)
        return mem_colorram_read;
    if (page == 0xDC)
        return cia1_read;
    if (page == 0xDD)
        return cia2_read;
    return page == 0xDE ? mem_io1_read : mem_io2_read;
}

// The store side of the same division. Both functions have to split the pages at the same places,
// since a chip's reader and its store share one page range.
mem_store_func_t io_store_of(int page)
{
    if (page <= 0xD3)
        return vicii_store;
    if (page <= 0xD7)
        return sid_store;
    if (page <= 0xDB)
        return mem_colorram_store;
    if (page == 0xDC)
        return cia1_store;
    if (page == 0xDD)
        return cia2_store;
    return page == 0xDE ? mem_io1_store : mem_io2_store;
}

// Expected RAM store for a page when the video chip looks at bank vbank, a 16K block of 64 pages.
// Page $39 with bank 0 gives vicii_ram_store_39ff; the same page with bank 1 gives the plain
// mem_ram_store, as $39 / 64 is 0.
mem_store_func_t ram_store_of(int page, int vbank)
{
    if (page == 0)
        return mem_store_zero_page;
    // Has to be tested before the bank. With bank 3, page $FF masks to $3F and would otherwise be
    // taken for the vicii_ram_store_3fff page.
    if (page == 0xFF)
        return mem_ram_store_page_ff;
    if (page / 64 != vbank)
        return mem_ram_store;
    // The mask gives the page's place inside its bank, so the two special pages are found in each
    // bank: $39, $79, $B9 and $F9 for this one.
    if ((page & 0x3F) == 0x39)
        return vicii_ram_store_39ff;
    if ((page & 0x3F) == 0x3F)
        return vicii_ram_store_3fff;
    return vicii_ram_store;
}

/* ------------------------------------------------------------------------ */
/* Fixture: the settings the memory map reads, a ROM folder, the tables */

char *test_kernal_name, *test_basic_name, *test_chargen_name, *test_kernal_rev;

// One setter serves the four strings, because param carries the address of the variable to fill.
// It only stores the text: a changed name or revision has no effect until a test loads a ROM.
int set_test_string(const char *value, void *param)
{
    util_set_string((char **)param, value);
    return 0;
}

// The default names are the very file names load_roms writes, so a plain mem_load finds them in
// the temporary folder. The last field of each entry is handed to the setter as param and must
// name the same variable as the value field.
const resource_t test_resources[] = {
    {"KernalName", RESOURCE_STRING, "kernal", &test_kernal_name, set_test_string, &test_kernal_name},
    {"BasicName", RESOURCE_STRING, "basic", &test_basic_name, set_test_string, &test_basic_name},
    {"ChargenName", RESOURCE_STRING, "chargen", &test_chargen_name, set_test_string,
     &test_chargen_name},
    {"KernalRev", RESOURCE_STRING, "", &test_kernal_rev, set_test_string, &test_kernal_rev},
    RESOURCE_LIST_END};

/* A Kernal image with the given revision byte whose 16-bit sum is `sum`.
   Code may be placed at $E000 first; the filler sits at $F000 upwards. */
std::vector<BYTE> make_kernal(int revision, unsigned int sum, std::vector<BYTE> code = {})
{
    // Starting from zeroes makes the filler sum exact: the loop below overwrites bytes instead of
    // adding to them, so code has to stay shorter than $1000 bytes or counted bytes would be lost.
    std::vector<BYTE> k(C64_KERNAL_ROM_SIZE, 0);
    for (size_t i = 0; i < code.size(); i++)
        k[i] = code[i];
    // Offset $1F80 is address $FF80 once the image is mapped at $E000. The byte is set before
    // summing, so it counts towards the total.
    k[0x1F80] = (BYTE)revision;
    unsigned int cur = 0;
    for (BYTE b : k)
        cur += b;
    // Unsigned arithmetic wraps, and the mask keeps the difference right modulo 65536 even if the
    // bytes so far exceed the wanted sum. For revision 3 and sum 50954, cur is 3 and need is
    // 50951.
    unsigned int need = (sum - cur) & 0xFFFF;
    // Spreads the difference over bytes of at most 255. For 50951 that is 199 bytes of 255 and one
    // of 206. The largest need, 65535, takes 257 bytes, so the filler ends well below the revision
    // byte at $1F80.
    for (size_t i = 0x1000; need > 0; i++) {
        BYTE add = need > 255 ? 255 : (BYTE)need;
        k[i] = add;
        need -= add;
    }
    return k;
}

// A pattern that starts with the seed and rises by 7, modulo 256. As 7 is odd, 256 bytes in a row
// are all different, so a read at a wrong offset within a page shows up. With seed $40, byte 5 is
// $63.
std::vector<BYTE> make_image(size_t size, BYTE seed)
{
    std::vector<BYTE> v(size);
    for (size_t i = 0; i < size; i++)
        v[i] = (BYTE)(seed + i * 7);
    return v;
}

// Adds the bytes and keeps the low 16 bits, the same measure make_kernal aims at, so a test can
// confirm its image before blaming the checksum code.
unsigned int sum_of(const BYTE *p, size_t n)
{
    unsigned int s = 0;
    for (size_t i = 0; i < n; i++)
        s += p[i];
    return s & 0xFFFF;
}

/* Code of the synthetic Kernal: LDA #$11; STA $C000; JMP $E005. */
const std::vector<BYTE> kernal_code = {0xA9, 0x11, 0x8D, 0x00, 0xC0, 0x4C, 0x05, 0xE0};

/* Patch records: the immediate at $E001 and the revision byte. */
const int16_t test_patches[] = {
    1, (int16_t)0xE001, 0x11, 0x33, 0x43, 0x64,
    1, (int16_t)0xFF80, 0x00, 0x03, 0x43, 0x64,
    0};

// The tables, ROM images, port and cartridge lines are globals shared by the tests. SetUp
// therefore rebuilds the map and clears the optional devices before each test, and a test that
// needs certain ROM or RAM bytes writes them itself.
class MemTest : public ::testing::Test {
protected:
    TestTempDir tmp;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        /* Nothing loaded yet: the single-ROM loaders wait for mem_load. */
        mem_rom_loaded = 0;

        // The order matters: both systems are started first, then the resources are registered,
        // and only then can defaults be set. Directory comes after the defaults, which would
        // otherwise replace the temporary folder.
        sysfile_init("C64");
        resources_init("C64");
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(traps_resources_init(), 0);
        ASSERT_EQ(resources_register(test_resources), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_value("Directory", dir.c_str()), 0);
        // Traps stay out of the trap copy until a test turns them on, so after a load the copy can
        // be compared byte for byte with the Kernal ROM.
        resources_set_value("VirtualDevices", 0);

        // A null table selects the built-in patches again. Together with the three flags below it
        // removes what an earlier test may have left behind; with those devices off, the windows
        // at $DE00 and $DF00 read as the bus byte.
        mem_set_kernal_patches(nullptr);
        c64_emu_id_enabled = 0;
        reu_enabled_flag = 0;
        sid_stereo_window.enabled = 0;

        /* Bare CPU state first, then the real tables over it. The video
           bank is 1 so that the test's addresses are plain RAM stores. */
        cpubus_flat_setup();
        // The video chip is started once per process and then shared by later tests. The flag is
        // set only after the assertion, which returns from SetUp on failure, so a failed start is
        // tried again.
        static bool video_ready = false;
        if (!video_ready) {
            /* the video chip answers the bus-byte and bank calls */
            vicii_change_timing(nullptr);
            ASSERT_NE(vicii_init(0), nullptr);
            video_ready = true;
        }
        maincpu_regs.sp = 0xFF;
        // The bank must be chosen before the build, which takes the current store row from it: the
        // tests expect store[1][7] afterwards. Bank 1 is $4000-$7FFF, clear of the code and
        // results the tests keep at $C000.
        mem_tables.vbank = 1;
        mem_build_tables();
    }

    // Patches and the loaded flag are put back while the resources still exist. Without the
    // cleared flag, the single-ROM loaders of a following test would act at once instead of
    // waiting for mem_load.
    void TearDown() override
    {
        mem_set_kernal_patches(nullptr);
        /* A later start-up must not find ROMs "loaded" from this folder. */
        mem_rom_loaded = 0;
        resources_shutdown();
        sysfile_shutdown();
        sysfile_resources_shutdown();
    }

    std::string write_file(const std::string &name, const std::vector<BYTE> &bytes)
    {
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        // EXPECT is used because ASSERT needs a function returning void. The null check that
        // follows keeps a failed open from reaching fwrite.
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        return path;
    }

    /* Writes the three ROM files and runs mem_load. */
    int load_roms(const std::vector<BYTE> &kernal)
    {
        // The names are the resource defaults, but mem_load goes by the resources: a test that set
        // BasicName to something else does not get the file written here.
        write_file("kernal", kernal);
        write_file("basic", make_image(C64_BASIC_ROM_SIZE, 0x40));
        write_file("chargen", make_image(C64_CHARGEN_ROM_SIZE, 0x80));
        return mem_load();
    }

    // Runs from pc until stop_pc, normally the address just behind the test's last instruction or
    // a JMP to itself. The cycle count bounds a run that misses its stop address.
    static int run(WORD pc, int stop_pc, cycle_count_t cycles = 10000)
    {
        maincpu_bare_config_t cfg = {cycles, stop_pc, nullptr};
        return maincpu_run_bare(pc, &cfg);
    }

    // Writes the RAM array directly, past the store functions and the mapping. That is how code
    // gets under the Kernal at $E000 without switching it out, and no chip sees the write.
    static void poke(WORD addr, std::initializer_list<BYTE> bytes)
    {
        for (BYTE b : bytes)
            c64_ram[addr++] = b;
    }

    /* Selects a configuration through the port (all three lines outputs). */
    static void set_config(int config)
    {
        // With direction $07 the three lines follow the data bits and not the pull-ups. The fields
        // are set by hand, so mem_config_changed has to follow to bring the tables in line. For 26
        // the data is 2 and both cartridge lines are 1.
        c64_cpu_port.direction = 0x07;
        c64_cpu_port.data = (BYTE)(config & 7);
        c64_cart_lines.exrom = (config & 8) ? 1 : 0;
        c64_cart_lines.game = (config & 16) ? 1 : 0;
        mem_config_changed();
        // Catches a wrong encoding before any check builds on it. A failure leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(mem_tables.config, config);
    }
};

/* ------------------------------------------------------------------------ */
/* Page tables */

TEST_F(MemTest, EveryConfigurationAndPageHasItsEntriesAndLimit)
{
    for (int c = 0; c < MEM_NUM_CONFIGS; c++) {
        for (int p = 0; p < 256; p++) {
            SCOPED_TRACE(testing::Message() << "config " << c << " page $" << std::hex << p);
            Kind k = p == 0 ? RAM : kind_of(c, p);
            mem_read_func_t r = nullptr;
            BYTE *base = nullptr;
            // RAM stores are the rule, also under BASIC, Kernal, character ROM and, outside
            // configurations 16-23, cartridge ROM: a write lands in the RAM beneath. The cases
            // below clear the flag where a chip or the cartridge takes the store.
            bool ram_stores = true;
            mem_store_func_t other = nullptr;
            switch (k) {
            case RAM:
                r = p == 0 ? mem_read_zero_page : mem_ram_read;
                base = c64_ram + p * 256;
                break;
            case CHAR: r = mem_chargen_read; base = c64_chargen_rom + (p - 0xD0) * 256; break;
            case BASIC: r = mem_basic_read; base = c64_basic_rom + (p - 0xA0) * 256; break;
            // Reader and base differ on purpose. Instructions are fetched from the trap copy,
            // which may hold trap bytes, while data reads go through mem_kernal_read and see the
            // true ROM.
            case KERNAL: r = mem_kernal_read; base = c64_kernal_trap_copy + (p - 0xE0) * 256; break;
            // I/O pages leave base null, since reading a chip register must go through its
            // function and cannot be done from an array.
            case IO: r = io_read_of(p); ram_stores = false; other = io_store_of(p); break;
            case ROML:
                r = cart_roml_read;
                // ROML appears in other configurations too, but only in 16-23 do its stores go to
                // the cartridge when none is attached.
                if (c >= 16 && c <= 23) {
                    ram_stores = false;
                    other = cart_roml_store;
                }
                break;
            case ROMH: r = cart_romh_read; break;
            case ULT1000: r = cart_ultimax_1000_read; ram_stores = false; other = cart_ultimax_1000_store; break;
            case ULTA000: r = cart_ultimax_a000_read; ram_stores = false; other = cart_ultimax_a000_store; break;
            case ULTC000: r = cart_ultimax_c000_read; ram_stores = false; other = cart_ultimax_c000_store; break;
            }
            EXPECT_EQ(mem_tables.read[c][p], r);
            EXPECT_EQ(mem_tables.base[c][p], base);
            // The video bank is the first index because it affects stores alone; readers, bases
            // and limits have no such dimension.
            for (int v = 0; v < MEM_NUM_VBANKS; v++)
                EXPECT_EQ(mem_tables.store[v][c][p], ram_stores ? ram_store_of(p, v) : other)
                    << "video bank " << v;
            EXPECT_EQ(mem_tables.limit[c][p], limit_of(c, p));
            // Without a base there is nothing to fetch from, so the limit must forbid it. The
            // reverse is not required: page 0 has a base and still a limit of -1.
            if (mem_tables.base[c][p] == nullptr) {
                EXPECT_EQ(mem_tables.limit[c][p], -1);
            }
        }
        /* the guard entry repeats page 0 without a direct fetch */
        EXPECT_EQ(mem_tables.read[c][256], mem_tables.read[c][0]);
        EXPECT_EQ(mem_tables.base[c][256], mem_tables.base[c][0]);
        for (int v = 0; v < MEM_NUM_VBANKS; v++)
            EXPECT_EQ(mem_tables.store[v][c][256], mem_tables.store[v][c][0]);
        EXPECT_EQ(mem_tables.limit[c][256], -1);
    }
    // The watch rows do not depend on configuration or bank: each entry holds the reporting
    // function, and that one passes the access on to the real row.
    for (int p = 0; p < MEM_NUM_ENTRIES; p++) {
        EXPECT_EQ(mem_tables.watch_read[p], mem_watch_read);
        EXPECT_EQ(mem_tables.watch_store[p], mem_watch_store);
    }
    EXPECT_EQ(mem_chargen_rom_ptr, c64_chargen_rom);
    EXPECT_EQ(mem_color_ram_vicii, c64_color_ram);
}

TEST_F(MemTest, AfterABuildTheMachineIsInConfigurationSevenWithThePortReset)
{
    // Leaves the machine in a state the build must undo: another configuration and a raised
    // cartridge line. data_out is cleared as well, since port bits 3, 6 and 7 read their last
    // driven level when they are inputs.
    set_config(2);
    c64_cart_lines.exrom = 1;
    c64_cpu_port.data_out = 0;
    mem_build_tables();
    EXPECT_EQ(mem_tables.config, 7);
    EXPECT_EQ(mem_tables.cur_read, mem_tables.read[7]);
    EXPECT_EQ(mem_tables.cur_store, mem_tables.store[1][7]);
    EXPECT_EQ(mem_tables.cur_base, mem_tables.base[7]);
    EXPECT_EQ(mem_tables.cur_limit, mem_tables.limit[7]);
    EXPECT_EQ(c64_cart_lines.exrom, 0);
    EXPECT_EQ(c64_cart_lines.game, 0);
    EXPECT_EQ(mem_read(0x0000), 0x00);
    // Direction 0 makes all bits inputs: the pull-ups on bits 0-2 give $07 and the one on bit 4
    // gives $10, together $17.
    EXPECT_EQ(mem_read(0x0001), 0x17);
}

TEST_F(MemTest, TheKernalSetsUpThePortAndBit3KeepsItsLevelAsAnInput)
{
    /* LDA #$2F; STA $00; LDA #$37; STA $01; LDA $01; STA $C100; LDA #$00;
       STA $00; LDA $01; STA $C101 */
    c64_cpu_port.data_out = 0;
    mem_build_tables();
    EXPECT_EQ(mem_read(0x0001), 0x17);
    poke(0xC000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x37, 0x85, 0x01, 0xA5, 0x01, 0x8D, 0x00, 0xC1,
                  0xA9, 0x00, 0x85, 0x00, 0xA5, 0x01, 0x8D, 0x01, 0xC1});
    run(0xC000, 0xC016);
    // With direction $2F, bits 0-3 and 5 are outputs and give $37 & $2F = $27. Bit 4 is an input
    // pulled up, which adds $10.
    EXPECT_EQ(c64_ram[0xC100], 0x37);
    EXPECT_EQ(mem_cpu_port_motor, 0x00); /* all inputs: the motor runs */
    // The write line counts an input as high, although reading bit 3 gives its kept level of 0.
    EXPECT_EQ(mem_cpu_port_write_line, 0x08);
    /* all inputs: pull-ups on 0-2 and 4, bit 5 reads 0, bits 3, 6, 7 keep
       the last driven level ($37 drove bit 3 = 0, so it reads 0) */
    EXPECT_EQ(c64_ram[0xC101], 0x17);
    EXPECT_EQ(mem_tables.config, 7);

    /* drive bit 3 high, then make it an input: it keeps reading 1 */
    poke(0xC000, {0xA9, 0x08, 0x85, 0x00, 0x85, 0x01, 0xA9, 0x00, 0x85, 0x00, 0xA5, 0x01, 0x8D,
                  0x02, 0xC1});
    run(0xC000, 0xC00F);
    // $17 from the pull-ups, plus $08 for bit 3, which was last driven high.
    EXPECT_EQ(c64_ram[0xC102], 0x1F);

    /* $2F/$37: the motor is reported off */
    poke(0xC000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x37, 0x85, 0x01});
    run(0xC000, 0xC008);
    EXPECT_EQ(mem_cpu_port_motor, 0x20);
    EXPECT_EQ(mem_read(0x0001), 0x37);
}

TEST_F(MemTest, TapeSenseAndExromFollowThePortRules)
{
    mem_set_tape_sense(1);
    EXPECT_EQ(mem_read(0x0001) & 0x10, 0x00); /* bit 4 input, button held */
    // The registers are changed directly here, not by a store, so the port's read value is worked
    // out again only by mem_config_changed.
    c64_cpu_port.direction = 0x10;
    c64_cpu_port.data = 0x10;
    mem_config_changed();
    EXPECT_EQ(mem_read(0x0001) & 0x10, 0x10); /* output: reads its data bit */
    mem_set_tape_sense(0);

    // The build resets the port changed above, so the next checks start from configuration 7.
    mem_build_tables();
    // The argument is the level on the line: 0 sets the exrom bit, worth 8, and turns 7 into 15; 1
    // clears it again.
    mem_set_exrom(0);
    EXPECT_EQ(mem_tables.config, 15);
    mem_set_exrom(1);
    EXPECT_EQ(mem_tables.config, 7);
}

TEST_F(MemTest, PortWritesPutTheBusByteIntoRamAndChangeTheRegistersOnlyWhenDifferent)
{
    c64_ram[0x0001] = 0x5A;
    // Taken before the store, because it is what the store leaves in the RAM under the port. No
    // CPU cycles pass in between, so the value still holds afterwards.
    BYTE bus = vicii_phi1_bus_byte();
    mem_store(0x0001, 0xFF); /* equal to data ($FF after reset) */
    EXPECT_EQ(c64_ram[0x0001], bus);
    EXPECT_EQ(c64_cpu_port.data, 0xFF);
    mem_store(0x0000, 0x2F);
    EXPECT_EQ(c64_cpu_port.direction, 0x2F);
    EXPECT_EQ(mem_read(0x0000), 0x2F);
    EXPECT_EQ(c64_ram[0x0000], vicii_phi1_bus_byte());
    // Address 2 shares its page and store function with the port, but takes the written byte like
    // other RAM.
    mem_store(0x0002, 0x77);
    EXPECT_EQ(c64_ram[0x0002], 0x77);
}

TEST_F(MemTest, StoresUnderRomReachRamAndSwitchingToConfigFourReadsThemBack)
{
    // Seed 3 makes the first BASIC byte 3, and the Kernal is $EA throughout, so neither can be
    // mistaken for the $99 stored beneath them.
    std::vector<BYTE> basic = make_image(C64_BASIC_ROM_SIZE, 3);
    memcpy(c64_basic_rom, basic.data(), basic.size());
    memset(c64_kernal_rom, 0xEA, sizeof c64_kernal_rom);
    /* LDA #$2F; STA $00; LDA #$99; STA $A000; STA $E000; LDA $A000;
       STA $C100; LDA $E000; STA $C101; LDA #$34; STA $01; LDA $A000;
       STA $C102; LDA $E000; STA $C103 */
    poke(0xC000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x99, 0x8D, 0x00, 0xA0, 0x8D, 0x00, 0xE0,
                  0xAD, 0x00, 0xA0, 0x8D, 0x00, 0xC1, 0xAD, 0x00, 0xE0, 0x8D, 0x01, 0xC1,
                  0xA9, 0x34, 0x85, 0x01, 0xAD, 0x00, 0xA0, 0x8D, 0x02, 0xC1, 0xAD, 0x00,
                  0xE0, 0x8D, 0x03, 0xC1});
    run(0xC000, 0xC028);
    EXPECT_EQ(c64_ram[0xA000], 0x99);
    EXPECT_EQ(c64_ram[0xE000], 0x99);
    // The first two results were read while the ROMs were still mapped; the next two come after
    // $34 in the port has chosen configuration 4, where both areas are RAM.
    EXPECT_EQ(c64_ram[0xC100], basic[0]);
    EXPECT_EQ(c64_ram[0xC101], 0xEA);
    EXPECT_EQ(c64_ram[0xC102], 0x99);
    EXPECT_EQ(c64_ram[0xC103], 0x99);
    EXPECT_EQ(mem_tables.config, 4);
}

// $FFFF plus Y = 1 is $10000, whose page index is 256. That is the guard entry, which repeats page
// 0, so the read returns the direction register's $2F and does not run off the table.
TEST_F(MemTest, AnIndexedReadPastFFFFReadsTheDirectionRegister)
{
    /* LDA #$2F; STA $00; LDY #$01; LDA $FFFF,Y; STA $C100 */
    poke(0xC000, {0xA9, 0x2F, 0x85, 0x00, 0xA0, 0x01, 0xB9, 0xFF, 0xFF, 0x8D, 0x00, 0xC1});
    run(0xC000, 0xC00C);
    EXPECT_EQ(c64_ram[0xC100], 0x2F);
}

TEST_F(MemTest, CodeSwitchingTheConfigurationRunsOnFromTheNewMapping)
{
    /* Different code at $E000 in the Kernal and in the RAM under it. */
    memset(c64_kernal_trap_copy, 0xEA, sizeof c64_kernal_trap_copy);
    /* Kernal copy at $E000: LDA #$01; STA $C100; then JMP $E000 loops */
    BYTE rom[] = {0xA9, 0x01, 0x8D, 0x00, 0xC1, 0x4C, 0x05, 0xE0};
    // Both images get the code: the CPU fetches it from the trap copy, while data reads of the
    // same addresses use the ROM array.
    memcpy(c64_kernal_trap_copy, rom, sizeof rom);
    memcpy(c64_kernal_rom, rom, sizeof rom);
    /* RAM at $E000: LDA #$02; STA $C100; JMP $E005 */
    poke(0xE000, {0xA9, 0x02, 0x8D, 0x00, 0xC1, 0x4C, 0x05, 0xE0});
    run(0xE000, 0xE005);
    EXPECT_EQ(c64_ram[0xC100], 0x01);
    /* LDA #$2F; STA $00; LDA #$35; STA $01; JMP $E000 */
    poke(0xC000, {0xA9, 0x2F, 0x85, 0x00, 0xA9, 0x35, 0x85, 0x01, 0x4C, 0x00, 0xE0});
    // $35 selects configuration 5, in which $E000 is RAM. The JMP must then fetch from the new
    // base: if the old one were kept, the Kernal code would store $01 again.
    run(0xC000, 0xE005);
    EXPECT_EQ(mem_tables.config, 5);
    EXPECT_EQ(c64_ram[0xC100], 0x02);
}

TEST_F(MemTest, RomTrapsAreAllowedOnlyWhereTheKernalIsMapped)
{
    // The configurations with KERNAL in the last column of config_rows. 16-23 are missing because
    // the cartridge's ROMH lies at $E000 there, and a trap must not fire in foreign code.
    const std::vector<int> kernal = {2, 3, 6, 7, 10, 11, 14, 15, 26, 27, 30, 31};
    for (int c = 0; c < MEM_NUM_CONFIGS; c++) {
        set_config(c);
        bool mapped = std::find(kernal.begin(), kernal.end(), c) != kernal.end();
        EXPECT_EQ(mem_rom_trap_allowed(0xE000), mapped ? 1 : 0) << "config " << c;
        EXPECT_EQ(mem_rom_trap_allowed(0xFFFF), mapped ? 1 : 0) << "config " << c;
        EXPECT_EQ(mem_rom_trap_allowed(0xDFFF), 0) << "config " << c;
    }
}

TEST_F(MemTest, VideoBankAndWatchSwitchChooseTheStoreRow)
{
    mem_set_vbank(2);
    EXPECT_EQ(mem_tables.cur_store, mem_tables.store[2][7]);
    mem_watch_enable(1, nullptr);
    EXPECT_EQ(mem_tables.cur_read, mem_tables.watch_read);
    // Changing the bank while watching must remember the new bank without taking the reporting row
    // away. Switching the watch off below then lands on the row of bank 1, not on that of bank 2.
    mem_set_vbank(1);
    EXPECT_EQ(mem_tables.cur_store, mem_tables.watch_store);
    /* through the reporting rows a store still lands in the bank's row */
    mem_store(0xC000, 0x42);
    EXPECT_EQ(c64_ram[0xC000], 0x42);
    EXPECT_EQ(mem_read(0xA000), c64_basic_rom[0]);
    mem_watch_enable(0, nullptr);
    EXPECT_EQ(mem_tables.cur_store, mem_tables.store[1][7]);
    EXPECT_EQ(mem_tables.cur_read, mem_tables.read[7]);
}

TEST_F(MemTest, HookSettersReplaceOneEntry)
{
    // A store hook goes into all four banks, so it survives a bank change. The altered entries
    // last until the next build, which each SetUp performs.
    mem_set_store_hook(7, 0xC0, mem_ram_store_page_ff);
    for (int v = 0; v < 4; v++)
        EXPECT_EQ(mem_tables.store[v][7][0xC0], mem_ram_store_page_ff);
    mem_set_read_hook(7, 0xC0, mem_chargen_read);
    EXPECT_EQ(mem_tables.read[7][0xC0], mem_chargen_read);
    // Clearing the base must also set the limit to -1, or the CPU could fetch through a null
    // pointer.
    mem_set_read_base(7, 0xC0, nullptr);
    EXPECT_EQ(mem_tables.base[7][0xC0], nullptr);
    EXPECT_EQ(mem_tables.limit[7][0xC0], -1);
}

/* The build lets the attached cartridge add its own entries: with the
   Expert's type in force ROML stores reach the cartridge wherever ROML is
   mapped, the EXROM-only configurations read ROML at $8000, and the
   ultimax configurations see the plain machine outside ROML. */
TEST_F(MemTest, TheAttachedCartridgeAddsItsEntriesAtEveryBuild)
{
    // The type only has to be in force during the build, as the checks below look at finished
    // tables. Putting it back at once keeps a failing check from leaving a cartridge attached.
    cart_current_type = CARTRIDGE_EXPERT;
    mem_build_tables();
    cart_current_type = CARTRIDGE_NONE;
    for (int v = 0; v < MEM_NUM_VBANKS; v++) {
        EXPECT_EQ(mem_tables.store[v][11][0x80], cart_roml_store);
        EXPECT_EQ(mem_tables.store[v][31][0x9F], cart_roml_store);
        // Configuration 12 is 8 + 4, exrom with RAM elsewhere; config_rows has plain RAM at $80
        // for it. Configuration 7 has no ROML and keeps the ordinary store.
        EXPECT_EQ(mem_tables.store[v][12][0x80], cart_roml_store);
        EXPECT_EQ(mem_tables.store[v][7][0x80], mem_tables.store[v][0][0x80]);
        EXPECT_EQ(mem_tables.store[v][16][0x10], mem_tables.store[0][0][0x10]);
    }
    EXPECT_EQ(mem_tables.read[12][0x80], cart_roml_read);
    EXPECT_EQ(mem_tables.base[12][0x80], nullptr);
    EXPECT_EQ(mem_tables.limit[12][0x80], -1);
    EXPECT_EQ(mem_tables.read[16][0x10], mem_ram_read);
    EXPECT_EQ(mem_tables.base[16][0x10], c64_ram + 0x1000);
    EXPECT_EQ(mem_tables.read[19][0xA0], mem_basic_read);
    // The reader shows BASIC, but the base stays null, so instruction bytes here must also come
    // through the read function.
    EXPECT_EQ(mem_tables.base[19][0xA0], nullptr);

    /* Without it the next build has none of them. */
    mem_build_tables();
    EXPECT_EQ(mem_tables.read[12][0x80], mem_ram_read);
    EXPECT_EQ(mem_tables.read[16][0x10], cart_ultimax_1000_read);
}

/* ------------------------------------------------------------------------ */
/* I/O area */

TEST_F(MemTest, ColourRamKeepsTheLowNybbleAndReadsTheBusInTheHighOne)
{
    mem_store(0xD800, 0xFF);
    EXPECT_EQ(c64_color_ram[0], 0x0F);
    EXPECT_EQ(mem_read(0xD800), (BYTE)((vicii_open_bus_read() & 0xF0) | 0x0F));
    mem_store(0xDBFF, 0x35);
    EXPECT_EQ(c64_color_ram[0x3FF], 0x05);
    // The factor 13 fills the high nybbles too, so the comparison shows that copying in keeps only
    // the low four bits. ASSERT stops at the first bad cell.
    BYTE in[C64_COLOR_RAM_SIZE], out[C64_COLOR_RAM_SIZE];
    for (int i = 0; i < C64_COLOR_RAM_SIZE; i++)
        in[i] = (BYTE)(i * 13);
    mem_color_ram_copy_in(in);
    mem_color_ram_copy_out(out);
    for (int i = 0; i < C64_COLOR_RAM_SIZE; i++)
        ASSERT_EQ(out[i], in[i] & 0x0F);
}

TEST_F(MemTest, TheIdentificationAreaAnswersAtDFA0WithEmuIdOn)
{
    // With the flag off, the address is ordinary unused I/O space. With it on, the offset from
    // $DFA0 is passed on, so $DFB0 reads register $10.
    EXPECT_EQ(mem_read(0xDFA0), vicii_open_bus_read());
    c64_emu_id_enabled = 1;
    EXPECT_EQ(mem_read(0xDFA0), emuid_read(0));
    EXPECT_EQ(mem_read(0xDFB0), emuid_read(0x10));
    // The two reads must be separate and in order, since each read of this register flips its
    // value. Which of $AA and $55 comes first depends on earlier reads, so both are accepted.
    BYTE first = mem_read(0xDFFF);
    BYTE second = mem_read(0xDFFF);
    EXPECT_EQ(second, (BYTE)~first);
    EXPECT_TRUE(first == 0xAA || first == 0x55);
    /* below the area: the bus byte (no REU) */
    EXPECT_EQ(mem_read(0xDF9F), vicii_open_bus_read());
    /* stores into the area change nothing */
    BYTE before = mem_read(0xDFA1);
    mem_store(0xDFA1, (BYTE)~before);
    EXPECT_EQ(mem_read(0xDFA1), before);
    c64_emu_id_enabled = 0;
}

TEST_F(MemTest, TheSecondSidAnswersInItsWindowOnly)
{
    /* Sound is off here: stores reach the register shadows, reads give
       the chip's idle values (POT X $FF, write-only registers 0). */
    BYTE *sid1 = sid_get_status_regs(1);
    sid_stereo_window.enabled = 1;
    sid_stereo_window.start = 0xDE00;
    // The end address is exclusive: $DE00-$DE1F belong to the chip and $DE20 does not. The low
    // five bits choose the register, so $DE19 is register $19.
    sid_stereo_window.end = 0xDE20;
    mem_store(0xDE05, 0x5A);
    EXPECT_EQ(sid1[5], 0x5A);
    EXPECT_EQ(sid_get_status_regs(0)[5], 0) << "not the first SID";
    EXPECT_EQ(mem_read(0xDE19), 0xFF);
    EXPECT_EQ(mem_read(0xDE05), 0);
    /* outside the 32-byte window: no cartridge, so the bus byte */
    mem_store(0xDE20, 0x77);
    // Folded back into 32 bytes, $DE20 would be register 0; the 0 here shows that the store did
    // not reach the chip.
    EXPECT_EQ(sid1[0], 0);
    EXPECT_EQ(mem_read(0xDE20), vicii_open_bus_read());

    // No build follows the change: the window is looked up at each access, so it can move from one
    // I/O page to the other at once.
    sid_stereo_window.start = 0xDF40;
    sid_stereo_window.end = 0xDF60;
    mem_store(0xDF41, 0x3C);
    EXPECT_EQ(sid1[1], 0x3C);
    EXPECT_EQ(mem_read(0xDF60), vicii_open_bus_read());
    sid_stereo_window.enabled = 0;
    mem_store(0xDF42, 0x3C);
    EXPECT_EQ(sid1[2], 0);
    EXPECT_EQ(mem_read(0xDF41), vicii_open_bus_read());
    // The stores above left $5A and $3C in shadows shared with other tests; the reset comes last,
    // after the checks that read them.
    sid_reset();
}

TEST_F(MemTest, IoDispatchByAddressReachesTheChipsOutsideIsFF)
{
    // The colour register has four bits and its upper half reads as ones, so $12 comes back as
    // $F2.
    mem_io_store(0xD020, 0x12);
    EXPECT_EQ(vicii_peek(0xD020), 0xF2);
    EXPECT_EQ(mem_io_peek(0xD020), 0xF2);
    EXPECT_EQ(mem_io_read(0xD020), vicii_read(0xD020));
    mem_io_store(0xD801, 0xF7);
    EXPECT_EQ(c64_color_ram[1], 0x07);
    EXPECT_EQ(mem_io_read(0xC000), 0xFF);
    EXPECT_EQ(mem_io_peek(0xE000), 0xFF);
    // A marker value makes a wrongly executed store visible. The dispatcher serves $D000-$DFFF
    // only: outside it, reads give $FF and stores are dropped.
    c64_ram[0xC000] = 1;
    mem_io_store(0xC000, 0x55);
    EXPECT_EQ(c64_ram[0xC000], 1);
}

/* ------------------------------------------------------------------------ */
/* Monitor banks */

TEST_F(MemTest, MonitorBanksShowTheirImages)
{
    std::vector<BYTE> basic = make_image(C64_BASIC_ROM_SIZE, 9);
    memcpy(c64_basic_rom, basic.data(), basic.size());
    memset(c64_kernal_rom, 0x60, sizeof c64_kernal_rom);
    // One byte of the trap copy is made to differ from the ROM's $60, so the read at $E123 below
    // proves that the monitor shows the ROM and not the copy.
    c64_kernal_trap_copy[0x123] = 0x00;
    c64_ram[0xA000] = 0x01;
    c64_ram[0x0400] = 0x02;
    cart_romh_data[0] = 0x77;

    // The name default maps to the same number as ram, so the list of names is longer than the set
    // of numbers. Names must match in case, and an unknown one gives -1.
    EXPECT_EQ(mem_bank_by_name("default"), 1);
    EXPECT_EQ(mem_bank_by_name("cpu"), 0);
    EXPECT_EQ(mem_bank_by_name("ram"), 1);
    EXPECT_EQ(mem_bank_by_name("rom"), 2);
    EXPECT_EQ(mem_bank_by_name("io"), 3);
    EXPECT_EQ(mem_bank_by_name("cart"), 4);
    EXPECT_EQ(mem_bank_by_name("CPU"), -1);
    const char **names = mem_bank_names();
    std::vector<std::string> got;
    for (int i = 0; names[i] != nullptr; i++)
        got.push_back(names[i]);
    EXPECT_EQ(got, (std::vector<std::string>{"default", "cpu", "ram", "rom", "io", "cart"}));

    // Each image was given its own value at $A000, so the result tells which one a bank picked:
    // BASIC for 2, RAM for 1 and the cartridge's ROMH for 3. Where a bank has no image, as at
    // $0400, RAM shows through.
    EXPECT_EQ(mem_bank_read(2, 0xA000, nullptr), basic[0]);
    EXPECT_EQ(mem_bank_read(1, 0xA000, nullptr), 0x01);
    EXPECT_EQ(mem_bank_read(3, 0xA000, nullptr), 0x77);
    EXPECT_EQ(mem_bank_read(4, 0xE123, nullptr), 0x60);
    EXPECT_EQ(mem_bank_read(3, 0x0400, nullptr), 0x02);
    EXPECT_EQ(mem_bank_read(0, 0xA000, nullptr), basic[0]);

    // A write to a ROM address through the ROM bank is dropped: neither the ROM nor the RAM
    // beneath changes. At $C000 there is no ROM, so the same bank writes RAM.
    mem_bank_write(2, 0xE000, 0x11, nullptr);
    EXPECT_EQ(c64_kernal_rom[0], 0x60);
    EXPECT_NE(c64_ram[0xE000], 0x11);
    mem_bank_write(2, 0xC000, 0x22, nullptr);
    EXPECT_EQ(c64_ram[0xC000], 0x22);
    mem_bank_write(3, 0xD800, 0x3C, nullptr);
    EXPECT_EQ(c64_color_ram[0], 0x0C);
    mem_bank_write(3, 0xD020, 0x05, nullptr);
    EXPECT_EQ(mem_bank_peek(3, 0xD020, nullptr), 0xF5);
    // Bank 0 follows the current mapping, so under BASIC the byte goes into RAM just as a CPU
    // store would.
    mem_bank_write(0, 0xA000, 0x44, nullptr);
    EXPECT_EQ(c64_ram[0xA000], 0x44);
}

TEST_F(MemTest, IoRegisterListAndBasicPointers)
{
    mon_ioreg_t *list = mem_ioregs(nullptr);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (int i = 0;; i++) {
        names.push_back(list[i].name);
        // The list is one array in which next only says whether another element follows, so it is
        // walked by index. The caller owns it and frees it as a whole.
        if (!list[i].next)
            break;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"VIC-II", "SID", "CIA1", "CIA2"}));
    EXPECT_EQ(list[0].start, 0xD000);
    EXPECT_EQ(list[0].end, 0xD02E);
    lib_free(list);
    reu_enabled_flag = 1;
    list = mem_ioregs(nullptr);
    EXPECT_STREQ(list[4].name, "REU");
    EXPECT_EQ(list[4].start, 0xDF00);
    EXPECT_EQ(list[4].end, 0xDF0F);
    EXPECT_EQ(list[4].next, 0);
    lib_free(list);
    reu_enabled_flag = 0;

    // The start goes into two pointer pairs and the end into four, low byte first: $1234 is stored
    // as $34, $12.
    mem_set_basic_pointers(0x0801, 0x1234);
    WORD start = 0, end = 0;
    mem_get_basic_pointers(&start, &end);
    EXPECT_EQ(start, 0x0801);
    EXPECT_EQ(end, 0x1234);
    for (WORD a : {0x2B, 0xAC})
        EXPECT_EQ(c64_ram[a] | c64_ram[a + 1] << 8, 0x0801);
    for (WORD a : {0x2D, 0x2F, 0x31, 0xAE})
        EXPECT_EQ(c64_ram[a] | c64_ram[a + 1] << 8, 0x1234);
    // Either result may be left out; here the call only has to return without writing through the
    // null pointer.
    mem_get_basic_pointers(nullptr, &end);
}

/* ------------------------------------------------------------------------ */
/* ROMs */

TEST_F(MemTest, KernalSumsGiveTheRevisionAndUnknownImageMessages)
{
    // Loads a full set once; afterwards the cases copy images straight into the ROM array, so that
    // only the checksum function logs anything.
    load_roms(make_kernal(0, 50955));
    struct Case {
        int rev;
        unsigned int sum;
        bool warns;
    };
    // Revision and sum must fit together: 50954 is accepted with revision 3, but gives a warning
    // with revision 0. Revision $AA passes with an arbitrary sum.
    const Case cases[] = {
        {0, 50955, false}, {3, 50954, false}, {3, 50633, false}, {0x43, 50955, false},
        {0x64, 49680, false}, {0, 50954, true}, {3, 12345, true}, {0x64, 50955, true},
        {0xAA, 4321, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.rev << " sum " << c.sum);
        std::vector<BYTE> k = make_kernal(c.rev, c.sum);
        // Confirms the built image first, so a mismatch in the helper is not mistaken for one in
        // the checksum code.
        ASSERT_EQ(sum_of(k.data(), k.size()), c.sum);
        memcpy(c64_kernal_rom, k.data(), k.size());
        LogCapture log;
        EXPECT_EQ(mem_kernal_checksum(), 0);
        // The revision is printed in decimal, so $43 appears as 67 and $64 as 100. An unknown
        // image adds the second line, but the call still returns 0.
        std::string expected = "C64MEM: Kernal rev #" + std::to_string(c.rev) + ".\n";
        if (c.warns) {
            char line[128];
            snprintf(line, sizeof line,
                     "C64MEM: Warning - Warning: Unknown Kernal image.  Sum: %u ($%04X).\n",
                     c.sum, c.sum);
            expected += line;
        }
        EXPECT_EQ(log.text(), expected);
    }
}

TEST_F(MemTest, BasicSumIsCheckedOnLoad)
{
    LogCapture log;
    ASSERT_EQ(load_roms(make_kernal(0, 50955)), 0);
    // Each run of 256 pattern bytes adds up to 32640; the 32 runs of the 8K image make 1044480,
    // whose low 16 bits are 61440 ($F000). That is no known sum, so the load warns and still
    // succeeds.
    unsigned int sum = sum_of(c64_basic_rom, C64_BASIC_ROM_SIZE);
    char line[128];
    snprintf(line, sizeof line, "C64MEM: Warning - Warning: Unknown Basic image.  Sum: %u ($%04X).",
             sum, sum);
    EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
}

TEST_F(MemTest, LoadingFillsAllImagesAndTheTrapCopy)
{
    std::vector<BYTE> k = make_kernal(3, 50954, kernal_code);
    ASSERT_EQ(load_roms(k), 0);
    EXPECT_EQ(memcmp(c64_kernal_rom, k.data(), k.size()), 0);
    EXPECT_EQ(memcmp(c64_kernal_trap_copy, k.data(), k.size()), 0);
    std::vector<BYTE> b = make_image(C64_BASIC_ROM_SIZE, 0x40);
    std::vector<BYTE> ch = make_image(C64_CHARGEN_ROM_SIZE, 0x80);
    EXPECT_EQ(memcmp(c64_basic_rom, b.data(), b.size()), 0);
    EXPECT_EQ(memcmp(c64_chargen_rom, ch.data(), ch.size()), 0);
    // These reads go through the map, which shows BASIC and the Kernal in configuration 7. The
    // character ROM is hidden behind I/O there, so configuration 1 is chosen to see it.
    EXPECT_EQ(mem_read(0xA005), b[5]);
    EXPECT_EQ(mem_read(0xE001), 0x11);
    set_config(1);
    EXPECT_EQ(mem_read(0xD123), ch[0x123]);
}

TEST_F(MemTest, AFailedRomLoadKeepsTheRunningRoms)
{
    std::vector<BYTE> k = make_kernal(0, 50955, kernal_code);
    ASSERT_EQ(load_roms(k), 0);
    std::vector<BYTE> old_basic(c64_basic_rom, c64_basic_rom + C64_BASIC_ROM_SIZE);
    std::vector<BYTE> old_chargen(c64_chargen_rom, c64_chargen_rom + C64_CHARGEN_ROM_SIZE);

    // 100 bytes are too few for any of the three images. The file exists and opens, so this tests
    // the size check and not the missing-file path.
    write_file("short", std::vector<BYTE>(100, 0x42));
    {
        LogCapture log;
        EXPECT_EQ(mem_load_kernal("missing"), -1);
        EXPECT_NE(log.text().find("C64MEM: Error - Couldn't load kernal ROM `missing'."),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(mem_load_kernal("short"), -1);
    EXPECT_EQ(mem_load_basic("short"), -1);
    {
        LogCapture log;
        EXPECT_EQ(mem_load_chargen("short"), -1);
        EXPECT_NE(log.text().find("C64MEM: Error - Couldn't load character ROM `short'."),
                  std::string::npos);
    }
    EXPECT_EQ(memcmp(c64_kernal_rom, k.data(), k.size()), 0);
    EXPECT_EQ(memcmp(c64_kernal_trap_copy, k.data(), k.size()), 0);
    EXPECT_EQ(memcmp(c64_basic_rom, old_basic.data(), old_basic.size()), 0);
    EXPECT_EQ(memcmp(c64_chargen_rom, old_chargen.data(), old_chargen.size()), 0);

    /* a start-up load with one missing file changes none of the three */
    std::vector<BYTE> k2 = make_kernal(3, 50954);
    write_file("kernal", k2);
    resources_set_value("BasicName", "missing");
    {
        LogCapture log;
        EXPECT_EQ(mem_load(), -1);
        EXPECT_NE(log.text().find("C64MEM: Error - Couldn't load basic ROM `missing'."),
                  std::string::npos);
    }
    EXPECT_EQ(memcmp(c64_kernal_rom, k.data(), k.size()), 0);
    EXPECT_EQ(memcmp(c64_basic_rom, old_basic.data(), old_basic.size()), 0);
}

TEST_F(MemTest, SingleRomLoadersWaitForTheFirstFullLoad)
{
    mem_rom_loaded = 0;
    memset(c64_basic_rom, 0x12, sizeof c64_basic_rom);
    write_file("basic2", make_image(C64_BASIC_ROM_SIZE, 1));
    // Returns 0 though nothing is loaded: before the first full load the request is accepted and
    // left to mem_load. The marker $12 proves that the array was not touched.
    EXPECT_EQ(mem_load_basic("basic2"), 0);
    EXPECT_EQ(c64_basic_rom[0], 0x12);
    ASSERT_EQ(load_roms(make_kernal(0, 50955)), 0);
    EXPECT_EQ(mem_load_basic("basic2"), 0);
    // The pattern's first byte is its seed, so 1 comes from basic2, while the full load just
    // before had put $40 there.
    EXPECT_EQ(c64_basic_rom[0], 1);
}

TEST_F(MemTest, PatchRequestsAreCheckedAndReported)
{
    ASSERT_EQ(load_roms(make_kernal(0, 50955, kernal_code)), 0);
    struct Case {
        const char *text;
        int result;
        const char *log;
    };
    // An empty text means no request. Trailing letters and minus signs are refused as invalid, SX
    // stands for revision $43, printed as 67, and numbers too large for an int are held at
    // 2147483647. The log is compared in full, so an extra message fails the case too.
    const Case cases[] = {
        {"", 0, ""},
        {"3a", -1, "Invalid ROM revision `3a'.\n"},
        {"-3", -1, "Invalid ROM revision `-3'.\n"},
        {"5", -1, "Cannot patch ROM to revision #5.\n"},
        {"0", 0, "ROM not patched: Already revision #0.\n"},
        /* the built-in table holds no records */
        {"3", -1, "Cannot patch ROM to revision #3.\n"},
        {"SX", -1, "Cannot patch ROM to revision #67.\n"},
        {"99999999999999999999", -1, "Cannot patch ROM to revision #2147483647.\n"},
        {"2147483648", -1, "Cannot patch ROM to revision #2147483647.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        EXPECT_EQ(mem_patch_kernal(c.text), c.result);
        EXPECT_EQ(log.text(), c.log);
    }
    // A null request counts as none, and after all cases the immediate operand at $E001 is still
    // the one loaded.
    EXPECT_EQ(mem_patch_kernal(nullptr), 0);
    EXPECT_EQ(c64_kernal_rom[1], 0x11);
}

TEST_F(MemTest, AnInstalledPatchTableIsAppliedAndTheCpuRunsThePatchedCode)
{
    // Each record holds a byte count, an address and then the bytes of the four variants: revision
    // 0, 3, $43 and $64. So revision 3 takes the second value, $33 at $E001 and $03 at $FF80.
    mem_set_kernal_patches(test_patches);
    // Set before the load, because the patch is applied while loading, between the file's arrival
    // and the CPU's first use of the trap copy.
    resources_set_value("KernalRev", "3");
    {
        LogCapture log;
        ASSERT_EQ(load_roms(make_kernal(0, 50955, kernal_code)), 0);
        std::string t = log.text();
        EXPECT_NE(t.find("Installing ROM patch for revision #3:\nE001 (1 byte)\nFF80 (1 byte)\n"
                         "Patch installed.\n"),
                  std::string::npos)
            << t;
    }
    EXPECT_EQ(mem_read(0xFF80), 0x03);
    EXPECT_EQ(mem_read(0xE001), 0x33);
    EXPECT_EQ(c64_kernal_trap_copy[1], 0x33);

    run(0xE000, 0xE005);
    EXPECT_EQ(c64_ram[0xC000], 0x33);

    /* "sx" and 4064 pick variants 2 and 3; already-revision does nothing */
    resources_set_value("KernalRev", "sx");
    // The file is read afresh, so patching starts from revision 0 again and not from the result of
    // the previous patch.
    ASSERT_EQ(mem_load_kernal("kernal"), 0);
    EXPECT_EQ(mem_read(0xE001), 0x43);
    EXPECT_EQ(mem_read(0xFF80), 0x43);
    resources_set_value("KernalRev", "4064");
    ASSERT_EQ(mem_load_kernal("kernal"), 0);
    EXPECT_EQ(mem_read(0xFF80), 0x64);
    EXPECT_EQ(c64_kernal_trap_copy[1], 0x64);
    {
        LogCapture log;
        resources_set_value("KernalRev", "0");
        ASSERT_EQ(mem_load_kernal("kernal"), 0);
        EXPECT_NE(log.text().find("ROM not patched: Already revision #0."), std::string::npos);
    }
    EXPECT_EQ(mem_read(0xE001), 0x11);

    /* an unknown image is never patched */
    write_file("odd", make_kernal(0, 1234, kernal_code));
    resources_set_value("KernalRev", "3");
    ASSERT_EQ(mem_load_kernal("odd"), 0);
    EXPECT_EQ(mem_read(0xE001), 0x11);
}

int trap_calls;
int test_trap_func(void)
{
    trap_calls++;
    // With 1 the CPU goes on at the trap's second address, $E005, and so skips the instruction at
    // $E002.
    return 1;
}

TEST_F(MemTest, TrapsStayInstalledInTheTrapCopyAcrossAKernalReload)
{
    ASSERT_EQ(load_roms(make_kernal(0, 50955, kernal_code)), 0);
    // The three check bytes are the STA $C000 that kernal_code has at offset 2. The resume address
    // $E005 lies right behind it.
    static const trap_t trap = {"MemTestTrap", 0xE002, 0xE005, {0x8D, 0x00, 0xC0},
                                test_trap_func, mem_kernal_trap_read, mem_kernal_trap_store};
    traps_add(&trap);
    resources_set_value("VirtualDevices", 1);
    // Switching the devices on replaces the opcode in the copy with $00; the ROM array keeps $8D
    // for data reads.
    EXPECT_EQ(c64_kernal_trap_copy[2], 0x00);

    // Another revision with the same code, so the check bytes still match. A reload overwrites the
    // copy, and the trap has to be put back in by the loader.
    write_file("kernal2", make_kernal(3, 50954, kernal_code));
    ASSERT_EQ(mem_load_kernal("kernal2"), 0);
    EXPECT_EQ(c64_kernal_rom[0x1F80], 3);
    EXPECT_EQ(c64_kernal_trap_copy[2], 0x00);
    /* a data read sees the ROM's byte */
    EXPECT_EQ(mem_read(0xE002), 0x8D);

    /* executing the address runs the trap instead of the store */
    trap_calls = 0;
    c64_ram[0xC000] = 0;
    run(0xE000, 0xE005);
    EXPECT_EQ(trap_calls, 1);
    EXPECT_EQ(c64_ram[0xC000], 0x00);

    // Switching off restores the opcode before the trap is removed from the list.
    resources_set_value("VirtualDevices", 0);
    EXPECT_EQ(c64_kernal_trap_copy[2], 0x8D);
    traps_remove(&trap);
}

TEST_F(MemTest, OpenRomsLoadWhenPresent)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    std::string kernal = roms + "/kernal";
    std::string basic = roms + "/basic";
    std::string chargen = roms + "/chargen";
    resources_set_value("KernalName", kernal.c_str());
    resources_set_value("BasicName", basic.c_str());
    resources_set_value("ChargenName", chargen.c_str());
    ASSERT_EQ(mem_load(), 0);
    /* the reset vector points into the Kernal */
    WORD reset = (WORD)(mem_read(0xFFFC) | mem_read(0xFFFD) << 8);
    EXPECT_GE(reset, 0xE000);
}

/* ------------------------------------------------------------------------ */
/* Snapshot modules */

class MemSnapshotTest : public MemTest {
protected:
    std::string snap;

    // The base fixture must run first: it creates the folder and registers the names load_roms
    // depends on. The ROMs are loaded here so that each snapshot test starts from known images.
    void SetUp() override
    {
        MemTest::SetUp();
        ASSERT_EQ(load_roms(make_kernal(0, 50955, kernal_code)), 0);
        snap = dir + "/mem.vsf";
    }

    // On a failed module the snapshot is aborted and not closed, so it is given up exactly once on
    // either path. Any failure comes back as a negative result.
    int write_snapshot(int save_roms)
    {
        snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
        if (s == nullptr)
            return -1;
        if (mem_snapshot_write_module(s, save_roms) < 0) {
            snapshot_abort(s);
            return -1;
        }
        return snapshot_close(s);
    }

    int read_snapshot()
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(snap.c_str(), &major, &minor, "C64");
        if (s == nullptr)
            return -1;
        // The result is kept while the snapshot is closed, so the file is released after a refused
        // module as well.
        int r = mem_snapshot_read_module(s);
        snapshot_close(s);
        return r;
    }
};

TEST_F(MemSnapshotTest, RamPortAndRomsRoundTrip)
{
    // Mixing in the page number makes equal offsets in different pages differ: $A000 holds $A0 and
    // $E000 holds $E0. Addresses 0 and 1 then get values unlike the port registers, to tell the
    // RAM there from the port.
    for (int i = 0; i < C64_RAM_SIZE; i++)
        c64_ram[i] = (BYTE)(i ^ (i >> 8));
    c64_ram[0] = 0x99;
    c64_ram[1] = 0x88;
    c64_cpu_port.direction = 0x2F;
    c64_cpu_port.data = 0x35;
    mem_config_changed();
    std::vector<BYTE> ram(c64_ram, c64_ram + C64_RAM_SIZE);
    std::vector<BYTE> kernal(c64_kernal_rom, c64_kernal_rom + C64_KERNAL_ROM_SIZE);
    ASSERT_EQ(write_snapshot(1), 0);

    memset(c64_ram, 0, C64_RAM_SIZE);
    memset(c64_kernal_rom, 0, C64_KERNAL_ROM_SIZE);
    memset(c64_kernal_trap_copy, 0, C64_KERNAL_ROM_SIZE);
    // The build resets the port to configuration 7, so the 5 expected below ($35 & 7) can only
    // come from the snapshot.
    mem_build_tables();
    ASSERT_EQ(read_snapshot(), 0);

    EXPECT_EQ(std::vector<BYTE>(c64_ram, c64_ram + C64_RAM_SIZE), ram);
    EXPECT_EQ(c64_ram[0], 0x99);
    EXPECT_EQ(c64_cpu_port.direction, 0x2F);
    EXPECT_EQ(c64_cpu_port.data, 0x35);
    EXPECT_EQ(mem_tables.config, 5);
    EXPECT_EQ(mem_read(0x0000), 0x2F);
    EXPECT_EQ(mem_read(0xA000), ram[0xA000]);
    EXPECT_EQ(mem_read(0xE000), ram[0xE000]);
    EXPECT_EQ(mem_tables.cur_read[0xD0], vicii_read);
    EXPECT_EQ(std::vector<BYTE>(c64_kernal_rom, c64_kernal_rom + C64_KERNAL_ROM_SIZE), kernal);
    // The copy was zeroed too, so reading the ROM module must renew it; with traps off it equals
    // the ROM.
    EXPECT_EQ(memcmp(c64_kernal_trap_copy, c64_kernal_rom, C64_KERNAL_ROM_SIZE), 0);
    EXPECT_EQ(reu_enabled_flag, 0);
}

TEST_F(MemSnapshotTest, WithoutRomsTheRomsInMemoryStay)
{
    ASSERT_EQ(write_snapshot(0), 0);
    // Changed after writing, so a reader that restored BASIC from somewhere would overwrite the
    // marker.
    memset(c64_basic_rom, 0x5C, C64_BASIC_ROM_SIZE);
    ASSERT_EQ(read_snapshot(), 0);
    EXPECT_EQ(c64_basic_rom[100], 0x5C);
}

TEST_F(MemSnapshotTest, ATruncatedRomModuleLeavesTheRomsAlone)
{
    snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    // A complete memory module: port data, direction, the two cartridge lines and 64K of RAM, in
    // that order. It is valid, so the refusal has to come from the ROM module.
    snapshot_module_t *m = snapshot_module_create(s, "C64MEM", 0, 0);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 4; i++)
        snapshot_module_write_byte(m, i == 0 ? 0x37 : i == 1 ? 0x2F : 0);
    snapshot_module_write_byte_array(m, c64_ram, C64_RAM_SIZE);
    snapshot_module_close(m);
    m = snapshot_module_create(s, "C64ROM", 0, 0);
    // 5000 bytes end within the 8K Kernal image. A reader filling the ROM array directly would
    // leave $AB in it before noticing.
    std::vector<BYTE> junk(5000, 0xAB);
    snapshot_module_write_byte_array(m, junk.data(), (unsigned int)junk.size());
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    std::vector<BYTE> kernal(c64_kernal_rom, c64_kernal_rom + C64_KERNAL_ROM_SIZE);
    EXPECT_EQ(read_snapshot(), -1);
    EXPECT_EQ(std::vector<BYTE>(c64_kernal_rom, c64_kernal_rom + C64_KERNAL_ROM_SIZE), kernal);
    EXPECT_EQ(memcmp(c64_kernal_trap_copy, kernal.data(), kernal.size()), 0);
}

TEST_F(MemSnapshotTest, NewerModuleVersionsAreRefused)
{
    struct Case {
        const char *module;
        BYTE major, minor;
    };
    // Newer by minor and by major number. The fourth letter of the name, M or R, tells which
    // module gets the version; the other stays at 0.0.
    const Case cases[] = {{"C64MEM", 0, 1}, {"C64MEM", 1, 0}, {"C64ROM", 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module);
        snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "C64MEM", c.module[3] == 'M' ? c.major : 0,
                                                      c.module[3] == 'M' ? c.minor : 0);
        for (int i = 0; i < 4; i++)
            snapshot_module_write_byte(m, 0);
        snapshot_module_write_byte_array(m, c64_ram, C64_RAM_SIZE);
        snapshot_module_close(m);
        // The ROM module is written at full length, so only its version can be the reason for the
        // refusal.
        if (c.module[3] == 'R') {
            m = snapshot_module_create(s, "C64ROM", c.major, c.minor);
            snapshot_module_write_byte_array(m, c64_kernal_rom, C64_KERNAL_ROM_SIZE);
            snapshot_module_write_byte_array(m, c64_basic_rom, C64_BASIC_ROM_SIZE);
            snapshot_module_write_byte_array(m, c64_chargen_rom, C64_CHARGEN_ROM_SIZE);
            snapshot_module_close(m);
        }
        ASSERT_EQ(snapshot_close(s), 0);

        LogCapture log;
        EXPECT_EQ(read_snapshot(), -1);
        char line[96];
        snprintf(line, sizeof line,
                 "C64MEM: Error - Snapshot module version (%d.%d) newer than 0.0.\n", c.major,
                 c.minor);
        EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
    }
}

TEST_F(MemSnapshotTest, CartridgeLineBytesFromTheFileAreFlags)
{
    snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "C64MEM", 0, 0);
    snapshot_module_write_byte(m, 0x37);
    snapshot_module_write_byte(m, 0x2F);
    // Both line bytes are nonzero and count as 1, giving 7 + 8 + 16 = 31. Taking bit 0 alone would
    // turn $FE into 0, and using the bytes as numbers would lead outside the 32 configurations.
    snapshot_module_write_byte(m, 0x7F);
    snapshot_module_write_byte(m, 0xFE);
    snapshot_module_write_byte_array(m, c64_ram, C64_RAM_SIZE);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    ASSERT_EQ(read_snapshot(), 0);
    EXPECT_EQ(mem_tables.config, 31);
}

} // namespace
