/* psid_test.cpp - the SID player on flat RAM: PSID/RSID headers and their
 * refusals, the free-page search, the relocated driver and its parameter
 * block, the autostart block at $8000, the tune choice and console
 * reports, and the driver itself run by the bare CPU (vectors, timers,
 * interrupt source, memory configurations, the IRQ and NMI handlers). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/main.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/o65.h"
#include "machine/psid.h"
#include "machine/psiddrv.h"
#include "support/cpubus.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// Builds PSID and RSID images in memory, writes them to a temporary directory and feeds them to
// the player, then checks emulated memory, log text and CPU state. A test describes its image with
// PsidFile, and the fixture loads it, installs the driver and data, and starts the tune, in that
// order, since each step works on what the one before left. The driver's address is then read from
// $8000, and the later tests run the driver on the bare CPU until it reaches its idle loop.
// Memory, CPU registers, settings and the chosen tune are global, so the fixture sets them up anew
// before each test.
typedef std::vector<BYTE> bytes_t;

/* ------------------------------------------------------------------------ */
/* Building files */

struct PsidFile {
    // build() copies exactly four characters, so a replacement must have at least four.
    const char *magic = "PSID";
    int version = 2;
    WORD load = 0x1000;
    WORD init = 0x1000;
    WORD play = 0x1003;
    WORD songs = 3;
    WORD start_song = 1;
    // One bit per tune, bit 0 for tune 1. A set bit asks for the CIA timer, a clear one for the
    // raster interrupt.
    DWORD speed = 0;
    std::string name = "Test Tune";
    std::string author = "Someone";
    std::string released = "2024 Nobody";
    WORD flags = 0;
    // Zero leaves the choice of pages to the player's own search. With a page given here,
    // page_length says how many pages are free from there.
    BYTE start_page = 0;
    BYTE page_length = 0;
    bool embedded_load = false; /* load address 0, the address in the data */
    // Filled with RTS opcodes, so a call to any address in the image returns at once. At the
    // default load address the 8 KB cover $1000-$2FFF, which puts the driver at $3000; several
    // tests have that address written in.
    bytes_t data = bytes_t(8192, 0x60);

    bytes_t build() const
    {
        bytes_t f(magic, magic + 4);
        // Header words are stored high byte first, the reverse of the 6502's order.
        auto be16 = [&f](unsigned v) {
            f.push_back((BYTE)(v >> 8));
            f.push_back((BYTE)v);
        };
        be16((unsigned)version);
        // Offset of the data from the start of the file. Magic, seven words and the speed take 4 +
        // 14 + 4 = 22 bytes and the three texts 96, which gives 118 or $76. The later header adds
        // six bytes: 124 or $7C.
        be16(version == 1 ? 0x76 : 0x7C);
        be16(embedded_load ? 0 : load);
        be16(init);
        be16(play);
        be16(songs);
        be16(start_song);
        be16(speed >> 16);
        be16(speed & 0xFFFF);
        for (const std::string *s : {&name, &author, &released}) {
            std::string t = *s;
            // Pads a short text with zeros and cuts a long one, so a text of 32 or more characters
            // ends up in the header with no terminating zero.
            t.resize(32, '\0');
            f.insert(f.end(), t.begin(), t.end());
        }
        if (version != 1) {
            be16(flags);
            f.push_back(start_page);
            f.push_back(page_length);
            be16(0);
        }
        if (embedded_load) {
            // This address belongs to the data, not to the header, and so goes low byte first.
            f.push_back((BYTE)load);
            f.push_back((BYTE)(load >> 8));
        }
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
};

/* Code placed at the start of the data: init at +0 stores the song index
   and the memory configuration; play at +N counts calls and stores the
   configuration it runs in. */
bytes_t tune_code()
{
    // Both routines are nine bytes long, and tests rely on it: play is given as init + 9, and the
    // two halves are also copied separately as nine bytes each.
    return {
        /* init: sta $0400 / lda $01 / sta $0404 / rts */
        0x8D, 0x00, 0x04, 0xA5, 0x01, 0x8D, 0x04, 0x04, 0x60,
        /* play (+9): inc $0402 / lda $01 / sta $0403 / rts */
        0xEE, 0x02, 0x04, 0xA5, 0x01, 0x8D, 0x03, 0x04, 0x60,
    };
}

class PsidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpubus_flat_setup();
        maincpu_regs.sp = 0xFF;
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(resources_register(machine_rows), 0);
        ASSERT_EQ(psid_resources_init(), 0);
        // The two statics outlive a test object, so a value left by the test before would show up
        // here unless set again.
        video_standard = -1;
        sid_model = 0;
        // Console mode selects the reports that start with "Zsid:", which most text checks in this
        // file look for.
        console_mode = 1;
        psid_set_tune(-1); /* no file, start song */
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }

    void TearDown() override
    {
        // The loaded file and the console mode are global to the process and must not reach the
        // next test.
        psid_set_tune(-1);
        console_mode = 0;
    }

    std::string write(const bytes_t &content, const char *name = "tune.sid")
    {
        // With the default name each call overwrites the previous tune.sid, which is fine because
        // a file is loaded before the next one is written.
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            fwrite(content.data(), 1, content.size(), f);
            fclose(f);
        }
        return path;
    }

    int load(const PsidFile &p)
    {
        return psid_load_file(write(p.build()).c_str());
    }

    /* Loads, installs and starts the tune; returns the driver address. */
    WORD install(const PsidFile &p)
    {
        // EXPECT is used because the ASSERT macros return without a value and so fit void
        // functions only. After a failed load the steps below still run.
        EXPECT_EQ(load(p), 0);
        psid_init_driver();
        // Must follow psid_init_driver: it writes the tune number and the saved bytes from $8000
        // into the driver already placed in memory.
        psid_init_tune();
        // The autostart block begins with the driver's address. Read it before the driver runs,
        // since its start-up code puts the old bytes back at $8000.
        return (WORD)(c64_ram[0x8000] | (c64_ram[0x8001] << 8));
    }

    static WORD word_at(WORD addr)
    {
        // The cast makes the second address wrap, so a word at $FFFF takes its high byte from
        // $0000 and not from beyond the array.
        return (WORD)(c64_ram[addr] | (c64_ram[(WORD)(addr + 1)] << 8));
    }

    /* The driver's idle loop: the jump to itself. */
    static int idle_pc(WORD driver)
    {
        // Looks through 512 bytes for a JMP opcode whose operand is its own address; at $1180 that
        // would be 4C 80 11. The result is an int so that -1 can mean "not found".
        for (int a = driver; a < driver + 0x200; a++) {
            if (c64_ram[a] == 0x4C && word_at((WORD)(a + 1)) == a)
                return a;
        }
        return -1;
    }

    static int run(WORD pc, cycle_count_t cycles, int stop_pc = -1)
    {
        // The run ends at stop_pc or when the cycles are used up. The default of -1 matches no
        // address. Callers compare maincpu_regs.pc afterwards to tell the two endings apart.
        maincpu_bare_config_t cfg = {cycles, stop_pc, nullptr};
        return maincpu_run_bare(pc, &cfg);
    }

    /* A Kernal-like interrupt entry: IRQ/BRK at $FF48 saves A, X and Y and
       jumps through $0314 or $0316; NMI at $FE43 jumps through $0318. */
    static void kernal_entries()
    {
        static const BYTE irq[] = {0x48, 0x8A, 0x48, 0x98, 0x48, 0xBA, 0xBD, 0x04, 0x01, 0x29,
                                   0x10, 0xF0, 0x03, 0x6C, 0x16, 0x03, 0x6C, 0x14, 0x03};
        static const BYTE nmi[] = {0x78, 0x6C, 0x18, 0x03};
        cpubus_poke(0xFF48, irq, sizeof irq);
        cpubus_poke(0xFE43, nmi, sizeof nmi);
        // Flat RAM holds no Kernal ROM, so the hardware vectors have to be filled in by hand, low
        // byte first: $FF48 for IRQ and BRK, $FE43 for NMI.
        c64_ram[0xFFFE] = 0x48;
        c64_ram[0xFFFF] = 0xFF;
        c64_ram[0xFFFA] = 0x43;
        c64_ram[0xFFFB] = 0xFE;
    }

    static int video_standard;
    static int sid_model;
    // The setters accept any value and just record it, so a test can see what the player asked the
    // machine for.
    static int set_video_standard(int v, void *) { video_standard = v; return 0; }
    static int set_sid_model(int v, void *) { sid_model = v; return 0; }
    static const resource_t machine_rows[];

    TestTempDir tmp;
    std::string dir; /* tmp.path() */
};

int PsidTest::video_standard = -1;
int PsidTest::sid_model = 0;
const resource_t PsidTest::machine_rows[] = {
    {"MachineVideoStandard", RESOURCE_INT, -1, &PsidTest::video_standard,
     PsidTest::set_video_standard, nullptr},
    {"SidModel", RESOURCE_INT, 0, &PsidTest::sid_model, PsidTest::set_sid_model, nullptr},
    RESOURCE_LIST_END};

/* ------------------------------------------------------------------------ */
/* Loading and refusals */

TEST_F(PsidTest, FreePageSearch)
{
    // The search takes the longest run of free pages and, among equals, the first. Data of $7C00
    // bytes at $1400 covers pages $14-$8F, which leaves 16 pages at $04-$13 and 16 at $90-$9F, and
    // $04 wins. A single free page is too few for the driver. Data running past $FFFF is cut
    // there: if it wrapped round, the low pages would count as used and $04 could not be chosen.
    struct Case {
        const char *what;
        WORD load;
        size_t size;
        int start_page; /* -1: refused */
    } cases[] = {
        {"8 KB at $1000: $30-$9F", 0x1000, 8192, 0x30},
        {"one page at $0800: $09-$9F", 0x0800, 256, 0x09},
        {"data up to $FFFF: $04-$9F", 0xC000, 0x3FFF, 0x04},
        {"data past $FFFF ends at page $FF", 0xF000, 0x2000, 0x04},
        {"three runs of 16 pages: the first", 0x1400, 0x7C00, 0x04},
        {"$0400-$FFFF leaves no free page", 0x0400, 0xFC00, -1},
        {"$0500-$FFFF leaves one page", 0x0500, 0xFB00, -1},
    };
    for (const Case &c : cases) {
        LogCapture log;
        PsidFile p;
        p.load = c.load;
        p.init = c.load;
        p.data = bytes_t(c.size, 0xEA);
        if (c.start_page < 0) {
            EXPECT_EQ(load(p), -1) << c.what;
            EXPECT_NE(log.text().find("Zsid: Error - No space for driver.\n"), std::string::npos)
                << c.what;
            // A refused load leaves no tune behind, so the count is zero.
            EXPECT_EQ(psid_get_tunes(nullptr), 0) << c.what;
            continue;
        }
        ASSERT_EQ(load(p), 0) << c.what;
        psid_init_driver();
        psid_init_tune();
        EXPECT_EQ(c64_ram[0x8001], c.start_page) << c.what;
        // The driver starts on a page boundary, so the low byte of its address is zero.
        EXPECT_EQ(c64_ram[0x8000], 0) << c.what;
    }
}

TEST_F(PsidTest, RefusesBadFilesWithTheirMessages)
{
    struct Case {
        const char *what;
        bytes_t file;
        const char *message; /* nullptr: silent */
    };
    PsidFile v3;
    v3.version = 3;
    PsidFile mus;
    mus.flags = 0x0001;
    PsidFile nospace;
    // $FF in the header says that there is no room, and the file is refused although the player's
    // own search would find pages $30-$9F.
    nospace.start_page = 0xFF;
    PsidFile onepage;
    // One page is too little even when the header itself offers it; two pages are accepted in the
    // test of the largest data.
    onepage.start_page = 0x40;
    onepage.page_length = 1;
    PsidFile big;
    big.load = 0x0400;
    // Giving the pages in the header keeps the free-page search out of the way. Data from $0400 to
    // the top would fail there and the size message would not be reached.
    big.start_page = 0x04;
    big.page_length = 2;
    // One byte over the limit; 65535 bytes are accepted further down.
    big.data = bytes_t(65536, 0);
    PsidFile magic;
    magic.magic = "PSIX";
    bytes_t short_header = PsidFile().build();
    // Shorter than the 124 bytes of a version 2 header, though the magic and the version are
    // intact.
    short_header.resize(100);
    PsidFile noload;
    noload.embedded_load = true;
    // With no data, the file ends with the two bytes of the embedded load address, so dropping one
    // leaves half an address.
    noload.data.clear();
    bytes_t one_load_byte = noload.build();
    one_load_byte.pop_back();

    std::vector<Case> cases = {
        {"version 3", v3.build(), "Zsid: Error - Unknown PSID version number: 3.\n"},
        {"MUS data", mus.build(), "Zsid: Error - SIDPLAYER MUS files not supported.\n"},
        {"start page $FF", nospace.build(), "Zsid: Error - No space for driver.\n"},
        {"one free page", onepage.build(), "Zsid: Error - No space for driver.\n"},
        {"64 KB of data", big.build(), "Zsid: Error - More than 64K PSID data.\n"},
        {"short header", short_header, "Zsid: Error - Reading PSID header.\n"},
        {"short load address", one_load_byte, "Zsid: Error - Reading PSID load address.\n"},
        {"bad magic", magic.build(), nullptr},
        {"four bytes", bytes_t{'P', 'S', 'I', 'D'}, nullptr},
    };
    for (const Case &c : cases) {
        /* A good file first: a refusal must leave no file loaded. */
        ASSERT_EQ(load(PsidFile()), 0);
        // Created after the good load so that the exact comparison below sees the refusal's output
        // alone.
        LogCapture log;
        EXPECT_EQ(psid_load_file(write(c.file).c_str()), -1) << c.what;
        if (c.message)
            EXPECT_EQ(log.text(), c.message) << c.what;
        else
            EXPECT_EQ(log.text(), "") << c.what;
        // Starts at -1 to prove that the call stores a zero default even with no file loaded.
        int def = -1;
        EXPECT_EQ(psid_get_tunes(&def), 0) << c.what;
        EXPECT_EQ(def, 0) << c.what;
    }
    EXPECT_EQ(c64_load_psid(nullptr), -1);
}

/* A file that cannot be opened or read is not "of the wrong kind": -2 and
   the system's reason with the name; an empty file says so. */
TEST_F(PsidTest, FilesThatCannotBeReadGiveTheirReason)
{
    std::string missing = dir + "/missing.sid";
    std::string folder = dir + "/folder.sid";
    // A directory can be opened for reading on Linux but not read, which is how the "Cannot read"
    // message is reached.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string locked = write(PsidFile().build(), "locked.sid");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    std::string empty = write(bytes_t(), "empty.sid");

    struct Case {
        std::string name;
        int result;
        std::string message;
    } cases[] = {
        {missing, -2, "Cannot open `" + missing + "': No such file or directory."},
        {folder, -2, "Cannot read `" + folder + "': Is a directory."},
        {locked, -2, "Cannot open `" + locked + "': Permission denied."},
        {empty, -1, "`" + empty + "' is empty."},
    };
    for (const Case &c : cases) {
        if (c.name == locked && geteuid() == 0)
            continue; /* root reads it anyway */
        LogCapture log;
        EXPECT_EQ(psid_load_file(c.name.c_str()), c.result) << c.name;
        EXPECT_EQ(log.text(), "Zsid: Error - " + c.message + "\n") << c.name;
    }
    rmdir(folder.c_str());
}

TEST_F(PsidTest, AcceptsVersionOneRsidAndTheLargestData)
{
    PsidFile v1;
    v1.version = 1;
    v1.magic = "RSID";
    v1.songs = 7;
    v1.start_song = 4;
    v1.embedded_load = true;
    v1.load = 0x2000;
    // A zero init address stands for the load address, here the $2000 embedded in the data.
    v1.init = 0;
    ASSERT_EQ(load(v1), 0);
    int def = 0;
    EXPECT_EQ(psid_get_tunes(&def), 7);
    EXPECT_EQ(def, 4);
    LogCapture log;
    WORD driver = install(v1);
    /* load from the data, init = load, 8 KB at $2000: $40-$9F is longest */
    EXPECT_EQ(driver, 0x4000);
    EXPECT_NE(log.text().find("Zsid: driver=$4000, image=$2000-$3FFF, init=$2000, play=$1003\n"),
              std::string::npos);
    EXPECT_EQ(word_at((WORD)(driver + PSIDDRV_INIT)), 0x2000);

    PsidFile big;
    big.load = 0x0400;
    big.start_page = 0x04;
    big.page_length = 2;
    // The largest accepted size. The image is loaded but not installed, as it would run past $FFFF
    // from $0400.
    big.data = bytes_t(65535, 0x11);
    EXPECT_EQ(load(big), 0);
}

/* ------------------------------------------------------------------------ */
/* Installing and starting */

TEST_F(PsidTest, InstallsDriverDataAndParameterBlock)
{
    PsidFile p;
    // Four different bytes, so a wrong byte order in the parameter block would show.
    p.speed = 0x12345678;
    p.songs = 0x0105;
    // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a copy shifted by
    // a few bytes is caught.
    for (size_t i = 0; i < p.data.size(); i++)
        p.data[i] = (BYTE)(i * 7);
    ASSERT_EQ(load(p), 0);
    // A fill value unlike zero separates what the installation writes from what it leaves. The
    // zeros below $0800 must come from psid_init_driver, and the byte after the driver must still
    // be $55.
    memset(c64_ram, 0x55, sizeof c64_ram);
    psid_init_driver();

    for (unsigned a = 0; a < 0x800; a++)
        ASSERT_EQ(c64_ram[a], 0) << a;
    for (size_t i = 0; i < p.data.size(); i++)
        ASSERT_EQ(c64_ram[0x1000 + i], p.data[i]) << i;

    /* The driver text as relocated to $3000. */
    bytes_t object(psiddrv_object, psiddrv_object + psiddrv_object_size);
    // Relocation works on a copy, and on return the pointer and the length describe the relocated
    // text, no longer the whole object. The comparison below depends on both being updated.
    BYTE *text = object.data();
    int length = (int)object.size();
    ASSERT_EQ(o65_relocate(&text, &length, 0x3000), 1);
    EXPECT_EQ(c64_ram[0x3000], 0x4C);
    EXPECT_EQ(word_at(0x3001), 0x3020); /* start-up code at offset 32 */
    for (int i = 0; i < length; i++) {
        // The player fills in this range, the parameter block, so it differs from the plain driver
        // text and is checked separately below.
        if (i >= PSIDDRV_TUNE && i < PSIDDRV_VECTORS)
            continue;
        ASSERT_EQ(c64_ram[0x3000 + i], text[i]) << i;
    }
    EXPECT_EQ(c64_ram[0x3000 + length], 0x55);
    // Three little-endian handler addresses for IRQ, BRK and NMI, which the driver later copies to
    // $0314, $0316 and $0318. Each must lie within the driver, past its 32-byte header.
    for (int v = 0; v < 3; v++) {
        WORD handler = word_at((WORD)(0x3000 + PSIDDRV_VECTORS + 2 * v));
        EXPECT_GE(handler, 0x3020);
        EXPECT_LT(handler, 0x3000 + length);
    }

    // From $300C: tune number, still zero before psid_init_tune; low byte of the song count, so
    // $0105 gives 5; load, init and play addresses; the speed bits, lowest byte first; and the PAL
    // flag.
    const BYTE block[] = {0x00, 0x05, 0x00, 0x10, 0x00, 0x10, 0x03, 0x10,
                          0x78, 0x56, 0x34, 0x12, 0x01};
    EXPECT_EQ(bytes_t(c64_ram + 0x300C, c64_ram + 0x3019), bytes_t(block, block + sizeof block));
}

TEST_F(PsidTest, TakesVideoStandardAndModelFromTheFileUnlessKept)
{
    // Flag bits 2-3 choose the video standard and bits 4-5 the SID model. $0024 sets bits 2 and 5:
    // PAL and model 1. $0018 sets bits 3 and 4: standard -2 and model 0. With both bits of a pair
    // set, as in $003C, the result is PAL and model 0. In the last row PSIDKeepEnv is on and the
    // file's wishes are ignored.
    struct Case {
        WORD flags;
        int keep;
        int standard;
        int model;
        BYTE pal_flag;
    } cases[] = {
        {0x0000, 0, -1, 0, 1}, {0x0008, 0, -2, 0, 0}, {0x0024, 0, -1, 1, 1},
        {0x0018, 0, -2, 0, 0}, {0x003C, 0, -1, 0, 1}, {0x0028, 1, -1, 0, 1},
    };
    for (const Case &c : cases) {
        video_standard = -1;
        sid_model = 0;
        resources_set_value("PSIDKeepEnv", c.keep);
        PsidFile p;
        p.flags = c.flags;
        ASSERT_EQ(load(p), 0);
        psid_init_driver();
        EXPECT_EQ(video_standard, c.standard) << std::hex << c.flags;
        EXPECT_EQ(sid_model, c.model) << std::hex << c.flags;
        EXPECT_EQ(c64_ram[0x3000 + PSIDDRV_PAL], c.pal_flag) << std::hex << c.flags;
    }
    resources_set_value("PSIDKeepEnv", 0);
}

TEST_F(PsidTest, TuneStartPlantsAutostartBlockAndReports)
{
    PsidFile p;
    // The header keeps 32 of these 40 characters and the report shows 31 of them.
    p.name = std::string(40, 'N');
    p.flags = 0x0002;
    ASSERT_EQ(load(p), 0);
    psid_init_driver();
    const BYTE before[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Written between the two steps because psid_init_tune is the one that saves these nine bytes,
    // at driver + 3, before it puts the autostart block over them.
    cpubus_poke(0x8000, before, 9);

    LogCapture log;
    psid_init_tune();
    // Cold start address $3000, low byte first, a zero warm start address, then the five bytes by
    // which the C64 Kernal recognises an autostart cartridge.
    const BYTE block[9] = {0x00, 0x30, 0x00, 0x00, 0xC3, 0xC2, 0xCD, 0x38, 0x30};
    EXPECT_EQ(bytes_t(c64_ram + 0x8000, c64_ram + 0x8009), bytes_t(block, block + 9));
    EXPECT_EQ(bytes_t(c64_ram + 0x3003, c64_ram + 0x300C), bytes_t(before, before + 9));
    EXPECT_EQ(c64_ram[0x300C], 1);
    EXPECT_EQ(log.text(), "Zsid: driver=$3000, image=$1000-$2FFF, init=$1000, play=$1003\n"
                          "Zsid: Warning - Image is PlaySID specific - trying anyway.\n"
                          "Zsid: Name: " + std::string(31, 'N') + "\n"
                          "Zsid: Author: Someone\n"
                          "Zsid: Copyright: 2024 Nobody\n"
                          "Zsid: Using PAL sync\n"
                          "Zsid: Using MOS6581 emulation\n"
                          "Zsid: Using VICII interrupt\n"
                          "Zsid: Playing tune 1 out of 3 (default=1)\n");
}

TEST_F(PsidTest, TuneChoiceAndInterruptText)
{
    // Tune 0 selects the file's start song without a warning, while 5 out of 3 or -4 fall back to
    // it with one. Tunes above 32 share speed bit 31: tune 40 follows that bit and not bit 7,
    // where a wrapped shift would land. A zero play address means that the tune sets up its own
    // interrupt, so the text is only a guess marked with a question mark.
    struct Case {
        int tune;        /* psid_tune */
        WORD songs, start;
        DWORD speed;
        WORD play;
        const char *irq;
        int played;
        bool warning;
    } cases[] = {
        {0, 3, 2, 0x0, 0x1003, "VICII", 2, false},
        {3, 3, 1, 0x4, 0x1003, "CIA 1", 3, false},
        {5, 3, 1, 0x0, 0x1003, "VICII", 1, true},
        {-4, 3, 2, 0x2, 0x1003, "CIA 1", 2, true},
        {40, 50, 1, 0x80000000u, 0x1003, "CIA 1", 40, false},
        {40, 50, 1, 0x7FFFFFFFu, 0x1003, "VICII", 40, false},
        {1, 3, 1, 0x1, 0x0000, "custom (CIA 1 ?)", 1, false},
        {2, 3, 1, 0x1, 0x0000, "custom (VICII ?)", 2, false},
    };
    for (const Case &c : cases) {
        PsidFile p;
        p.songs = c.songs;
        p.start_song = c.start;
        p.speed = c.speed;
        p.play = c.play;
        ASSERT_EQ(load(p), 0);
        psid_set_tune(c.tune);
        psid_init_driver();
        LogCapture log;
        psid_init_tune();
        std::string text = log.text();
        EXPECT_NE(text.find(std::string("Zsid: Using ") + c.irq + " interrupt\n"), std::string::npos)
            << c.tune << text;
        char line[80];
        snprintf(line, sizeof line, "Zsid: Playing tune %d out of %d (default=%d)\n", c.played,
                 c.songs, c.start);
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // Compares presence with expectation, so a warning that should not be there fails as well
        // as a missing one.
        EXPECT_EQ(text.find("Zsid: Warning - Tune out of range.\n") != std::string::npos, c.warning)
            << c.tune;
        EXPECT_EQ(c64_ram[0x300C], c.played);
    }
}

TEST_F(PsidTest, UserInterfaceOutsideConsoleMode)
{
    console_mode = 0;
    PsidFile p;
    ASSERT_EQ(load(p), 0);
    psid_init_driver();
    LogCapture log;
    psid_init_tune();
    std::string text = log.text();
    EXPECT_NE(text.find("\nName: Test Tune\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPlaying Tune: 1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zsid: Name"), std::string::npos) << text;
}

TEST_F(PsidTest, FramesAndPlayTime)
{
    // With no tune loaded the frame count stays at zero.
    EXPECT_EQ(psid_increment_frames(), 0u);
    install(PsidFile());
    EXPECT_EQ(psid_increment_frames(), 1u);
    EXPECT_EQ(psid_increment_frames(), 2u);
    // Starting a tune sets the frame count back to zero, so the next call gives 1 again.
    psid_init_tune();
    EXPECT_EQ(psid_increment_frames(), 1u);

    /* The product of frames and cycles per frame passes 32 bits after
       about 73 minutes of PAL play. */
    EXPECT_EQ(psid_play_seconds(50, 19656, 985248), 0u);
    EXPECT_EQ(psid_play_seconds(51, 19656, 985248), 1u);
    // 300000 * 19656 is 5896800000, more than 32 bits hold; divided by 985248 it gives 5985 whole
    // seconds. At the low end, 50 frames are 982800 cycles, just short of a second.
    EXPECT_EQ(psid_play_seconds(300000, 19656, 985248), 5985u);
    EXPECT_EQ(psid_play_seconds(2 * 985248, 19656, 985248), 39312u);
    EXPECT_EQ(psid_play_seconds(1000000, 17095, 1022730), 16715u);
}

TEST_F(PsidTest, SetTuneMinusOneFreesTheFile)
{
    ASSERT_EQ(load(PsidFile()), 0);
    psid_set_tune(-1);
    EXPECT_EQ(psid_get_tunes(nullptr), 0);
    // With the file gone both calls must leave memory alone. Otherwise $0000 would be cleared and
    // $8000 would receive the autostart block.
    memset(c64_ram, 0x55, sizeof c64_ram);
    psid_init_driver();
    psid_init_tune();
    EXPECT_EQ(c64_ram[0x0000], 0x55);
    EXPECT_EQ(c64_ram[0x8000], 0x55);
}

/* ------------------------------------------------------------------------ */
/* The driver on the CPU */

TEST_F(PsidTest, DriverStartsTheTuneAndPlaysFromTheRasterInterrupt)
{
    PsidFile p;
    p.songs = 4;
    p.data = tune_code();
    // Rounds the image up to one full page, $10, so the longest free run starts at $11 and the
    // driver lands at $1100.
    p.data.resize(0x100, 0x00);
    p.play = 0x1009;
    psid_set_tune(3);
    /* Something in the cartridge area that the driver must put back. */
    for (int i = 0; i < 9; i++)
        c64_ram[0x8000 + i] = (BYTE)(0xA0 + i);
    WORD driver = install(p);
    ASSERT_EQ(driver, 0x1100);
    kernal_entries();
    int idle = idle_pc(driver);
    ASSERT_GE(idle, 0);

    maincpu_regs.sp = 0xFF;
    run(driver, 5000, idle);
    ASSERT_EQ(maincpu_regs.pc, (DWORD)idle);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(c64_ram[0x8000 + i], 0xA0 + i);
    EXPECT_EQ(c64_ram[0x0400], 2);    /* song index */
    EXPECT_EQ(c64_ram[0x0404], 0x36); /* init ran with BASIC out */
    EXPECT_EQ(word_at(0x0314), word_at((WORD)(driver + PSIDDRV_VECTORS)));
    EXPECT_EQ(word_at(0x0316), word_at((WORD)(driver + PSIDDRV_VECTORS + 2)));
    EXPECT_EQ(word_at(0x0318), word_at((WORD)(driver + PSIDDRV_VECTORS + 4)));
    // No chips stand behind these addresses in flat RAM, so a read returns the last value the
    // driver stored, even for registers that read differently on real hardware.
    EXPECT_EQ(c64_ram[0xD011], 0x1B);
    EXPECT_EQ(c64_ram[0xD012], 0x00);
    EXPECT_EQ(word_at(0xDC04), 0x4025);
    EXPECT_EQ(c64_ram[0xD418], 0x0F);
    EXPECT_EQ(c64_ram[0xD01A], 0x81); /* raster interrupt */
    EXPECT_EQ(c64_ram[0xDC0D], 0x7F); /* CIA1 left silent */
    EXPECT_EQ(c64_ram[0xDC0E], 0x00);
    EXPECT_EQ(c64_ram[0xDD0D], 0x7F);
    EXPECT_EQ(c64_ram[0x0000], 0x2F);
    EXPECT_EQ(c64_ram[0x0001], 0x36);
    EXPECT_EQ(c64_ram[driver + PSIDDRV_PLAY_CONFIG], 0x36);
    EXPECT_EQ(maincpu_regs.sp, 0xFF);
    EXPECT_EQ(maincpu_regs.p & 0x04, 0); /* interrupts enabled */

    /* An IRQ: the Kernal entry, the driver's handler, the play routine. */
    unsigned int src = interrupt_add_source(maincpu_int_status, "PsidTest");
    interrupt_set_irq(maincpu_int_status, src, 1, maincpu_clk);
    run(idle, 200, 0x1009);
    ASSERT_EQ(maincpu_regs.pc, 0x1009u);
    // An IRQ is level-triggered. Left asserted, it would be taken again as soon as the handler
    // returned, and the play count below would pass 1.
    interrupt_set_irq(maincpu_int_status, src, 0, maincpu_clk);
    run(0x1009, 300, idle);
    ASSERT_EQ(maincpu_regs.pc, (DWORD)idle);
    EXPECT_EQ(c64_ram[0x0402], 1);
    EXPECT_EQ(c64_ram[0x0403], 0x36);
    EXPECT_EQ(maincpu_regs.sp, 0xFF);

    /* An NMI leaves A alone and returns. */
    maincpu_regs.a = 0x5A;
    // An NMI is taken on the edge, so holding the line through the run still gives one interrupt.
    interrupt_set_nmi(maincpu_int_status, src, 1, maincpu_clk);
    run(idle, 100);
    interrupt_set_nmi(maincpu_int_status, src, 0, maincpu_clk);
    run(maincpu_regs.pc, 100, idle);
    EXPECT_EQ(maincpu_regs.pc, (DWORD)idle);
    EXPECT_EQ(maincpu_regs.a, 0x5A);
    EXPECT_EQ(maincpu_regs.sp, 0xFF);
    EXPECT_EQ(c64_ram[0x0402], 1);
}

TEST_F(PsidTest, DriverInterruptSourceTimerAndMemoryConfigurations)
{
    struct Case {
        const char *what;
        int tune;
        WORD songs;
        DWORD speed;
        WORD init, play;
        int pal;
        // True when the tune's speed bit is set and also when there is no play routine, even with
        // the bit clear.
        bool cia;
        // The song index is the tune number less one. The configurations follow from the address:
        // $35 for code under the Kernal, $34 under the I/O area, $36 elsewhere, and $00 for a
        // missing play routine.
        BYTE song_index, init_config, play_config;
    } cases[] = {
        {"CIA speed bit", 2, 3, 0x2, 0x1000, 0x1009, 1, true, 1, 0x36, 0x36},
        {"no play routine", 1, 3, 0x0, 0x1000, 0x0000, 1, true, 0, 0x36, 0x00},
        {"tune 40, bit 31", 40, 50, 0x80000000u, 0x1000, 0x1009, 1, true, 39, 0x36, 0x36},
        {"tune 33, bit 31 clear", 33, 50, 0x7FFFFFFFu, 0x1000, 0x1009, 1, false, 32, 0x36, 0x36},
        {"under the Kernal", 1, 3, 0x0, 0xE000, 0xE009, 1, false, 0, 0x35, 0x35},
        {"under the I/O area", 1, 3, 0x0, 0xD800, 0xDF09, 0, false, 0, 0x34, 0x34},
        {"NTSC timer", 1, 3, 0x1, 0x1000, 0x1009, 0, true, 0, 0x36, 0x36},
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        maincpu_regs.sp = 0xFF;
        // The header's flags are zero here, so this setting stands and decides the timer value the
        // driver uses.
        video_standard = c.pal ? -1 : -2;
        PsidFile p;
        p.songs = c.songs;
        p.speed = c.speed;
        p.init = c.init;
        p.play = c.play;
        p.data = bytes_t(0x100, 0x60);
        psid_set_tune(c.tune);
        WORD driver = install(p);
        bytes_t code = tune_code();
        // Placed after installing, since copying the image would overwrite it at $1000, and some
        // cases use addresses outside the image altogether.
        cpubus_poke(c.init, code.data(), 9);
        if (c.play)
            cpubus_poke(c.play, code.data() + 9, 9);
        int idle = idle_pc(driver);
        ASSERT_GE(idle, 0) << c.what;
        run(driver, 5000, idle);
        ASSERT_EQ(maincpu_regs.pc, (DWORD)idle) << c.what;
        EXPECT_EQ(c64_ram[0x0400], c.song_index) << c.what;
        EXPECT_EQ(c64_ram[0x0404], c.init_config) << c.what;
        EXPECT_EQ(c64_ram[driver + PSIDDRV_PLAY_CONFIG], c.play_config) << c.what;
        EXPECT_EQ(word_at(0xDC04), c.pal ? 0x4025 : 0x4295) << c.what;
        if (c.cia) {
            EXPECT_EQ(c64_ram[0xDC0D], 0x81) << c.what;
            EXPECT_EQ(c64_ram[0xDC0E], 0x01) << c.what;
            EXPECT_EQ(c64_ram[0xD01A], 0x00) << c.what;
        } else {
            EXPECT_EQ(c64_ram[0xDC0D], 0x7F) << c.what;
            EXPECT_EQ(c64_ram[0xD01A], 0x81) << c.what;
        }
        // Whatever configuration init ran in, the idle loop runs with $36 again.
        EXPECT_EQ(c64_ram[0x0001], 0x36) << c.what;
    }
}

TEST_F(PsidTest, DriverLeavesVectorsToTuneDataBelow031A)
{
    PsidFile p;
    p.load = 0x0314;
    p.init = 0x0400;
    p.play = 0x0409;
    // Covers $0314-$0513, so the image itself holds the vectors.
    p.data = bytes_t(0x200, 0x60);
    /* the tune's own vectors at $0314-$0319 */
    const BYTE vec[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    memcpy(p.data.data(), vec, 6);
    bytes_t code = tune_code();
    // $0400 - $0314 = $EC puts init at $0400. Its stores to $0400 and $0404 hit its own
    // instructions, but ones that have already run, so it still reaches its RTS.
    memcpy(p.data.data() + 0xEC, code.data(), code.size());
    WORD driver = install(p);
    int idle = idle_pc(driver);
    ASSERT_GE(idle, 0);
    run(driver, 5000, idle);
    ASSERT_EQ(maincpu_regs.pc, (DWORD)idle);
    EXPECT_EQ(bytes_t(c64_ram + 0x0314, c64_ram + 0x031A), bytes_t(vec, vec + 6));

    /* From $031A on the driver sets them. */
    cpubus_flat_setup();
    maincpu_regs.sp = 0xFF;
    // The first address past the six vector bytes, so the image no longer claims them.
    p.load = 0x031A;
    p.init = 0x031A;
    p.play = 0x0323;
    p.data = tune_code();
    p.data.resize(0x100, 0x60);
    driver = install(p);
    idle = idle_pc(driver);
    run(driver, 5000, idle);
    ASSERT_EQ(maincpu_regs.pc, (DWORD)idle);
    EXPECT_EQ(word_at(0x0314), word_at((WORD)(driver + PSIDDRV_VECTORS)));
}

/* ------------------------------------------------------------------------ */
/* Settings and options */

TEST_F(PsidTest, TuneSettingStoresMinusOneAsZero)
{
    ASSERT_EQ(resources_set_value("PSIDTune", 2), 0);
    int v = 0;
    ASSERT_EQ(resources_get_value("PSIDTune", &v), 0);
    EXPECT_EQ(v, 2);
    // -1 is a request to drop the file, not a tune number, so the setting reads back as 0, the
    // start song.
    ASSERT_EQ(resources_set_value("PSIDTune", -1), 0);
    ASSERT_EQ(resources_get_value("PSIDTune", &v), 0);
    EXPECT_EQ(v, 0);
    /* the setter requested a reset */
    EXPECT_NE(maincpu_int_status->global_pending_int & INTFLAG_RESET, 0u);
    // The interrupt status is shared, and a reset left pending would be seen by whatever runs the
    // CPU next.
    interrupt_status_reset(maincpu_int_status);
}

} // namespace
