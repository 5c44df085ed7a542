/* printer_machine_test.cpp - the printers on the booted machine. Printer
 * 4 on the serial bus, reached through the Kernal's trapped serial
 * routines: on the synthetic Kernal (support/kernalfixture.h) a program
 * sends what OPEN 4,4,0, CHKOUT, CHROUT of "HELLO" and a CR, CLRCHN and
 * CLOSE send (support/busscript.h), and the printer's file holds the
 * text with the ascii driver's line ends. The user-port printer:
 * a 6502 program (prnuser.a65) prints "A", "B" and CR through CIA2 port B
 * with PA2 strobes and waits for the printer's BUSY on FLAG after each
 * byte; the program's end (printer_shutdown) closes the printer, and the
 * file it wrote is compared with what the bytes must give, as text, as an
 * MPS-803 page and as an NL-10 page.
 *
 * The free replacement Kernal sets port A's direction register before its
 * data register at reset, so for a moment PA2 is driven low and let up
 * again: a strobe, and a printer on the user port prints the byte on the
 * idle data lines ($FF), as a real one would. The original Kernal writes
 * the data register first; a copy of the free Kernal with its two stores
 * swapped into that order shows that a reset alone then prints nothing.
 * Every test runs the machine in a child process. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/mem.h"
#include "nl10_fixture.h"
#include "peripherals/printer.h"
#include "printer_fixture.h"
#include "support/busscript.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/kernalfixture.h"
#include "support/tempdir.h"

extern const unsigned char a65_prnuser[];
extern const size_t a65_prnuser_size;

using namespace printer_fixture;

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;
const WORD CODE = 0xC000;
const WORD DONE = 0x02;

/* The free Kernal's IOINIT at $FDC7: LDA #$3F, STA $DD02 (port A's
   direction) and 16 bytes on, LDX #$07, STX $DD00 (port A). */
const unsigned int KERNAL_DDRA_STORE = 0x1DC7;
const unsigned int KERNAL_PRA_STORE = 0x1DD7;
const std::string DDRA_STORE("\xA9\x3F\x8D\x02\xDD", 5);
const std::string PRA_STORE("\xA2\x07\x8E\x00\xDD", 5);

std::string expected; /* what the child compares the printer's file with */
std::string printed;  /* the file the child reads back */

int userport_done(void *data)
{
    if (c64_ram[DONE] != 0xA5)
        return 0;
    /* The program's end closes the printer. */
    printer_shutdown();
    std::string got = TestTempDir::read(printed);
    std::string hex;
    for (size_t i = 0; i < got.size() && i < 16; i++) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[(BYTE)got[i] >> 4];
        hex += digits[(BYTE)got[i] & 15];
        hex += ' ';
    }
    c64machine_exit(got == expected, "printed " + std::to_string(got.size()) + " bytes: " + hex);
}

[[noreturn]] void child_userport(const std::string &path, const std::string &text_file,
                                 const std::vector<std::string> &args)
{
    c64machine_start_with(path, {{"PrinterTextDevice1", text_file}}, args);
    c64machine_enter_code(2 * PAL_SECOND, CODE, a65_prnuser, a65_prnuser_size);
    c64machine_poll(2 * PAL_SECOND + 1000, 1000, userport_done, nullptr);
    c64machine_deadline(4 * PAL_SECOND, "the program did not finish");
    c64machine_run();
}

/* The picture file of a page of `width` x `height` dots whose top rows
   are `rows` ('*' a dot) and the rest paper, as the BMP driver lays it
   out: headers and the two colours, then the rows, bottom row first, a set
   bit for paper. */
std::string bmp_page(int width, int height, const std::vector<std::string> &rows)
{
    std::string file = "BM";
    auto le = [&](unsigned int v, int bytes) {
        for (int i = 0; i < bytes; i++)
            file.push_back((char)(v >> (8 * i)));
    };
    const unsigned int row_size = (unsigned int)width / 8;
    le(62 + row_size * (unsigned int)height, 4); /* file size */
    le(0, 4);
    le(62, 4);                        /* pixel data */
    le(40, 4);
    le((unsigned int)width, 4);
    le((unsigned int)height, 4);
    le(1, 2);                         /* planes */
    le(1, 2);                         /* bits per pixel */
    le(0, 4);
    le(0, 4);
    le(4000, 4);
    le(4000, 4);
    le(2, 4);                         /* colours */
    le(2, 4);
    le(0x000000, 4);                  /* black */
    le(0xFFFFFF, 4);                  /* white */
    for (int y = height - 1; y >= 0; y--) {
        std::string row(row_size, '\0');
        for (int x = 0; x < width; x++)
            if (y >= (int)rows.size() || rows[(size_t)y][(size_t)x] != '*')
                row[x / 8] = (char)(row[x / 8] | (0x80 >> (x % 8)));
        file += row;
    }
    return file;
}

class PrinterMachine : public ::testing::Test
{
  protected:
    std::string roms;
    SystemFiles sys; /* the synthetic character set and the palette */
    TestTempDir out;

    void SetUp() override
    {
        FREEROMS_REQUIRE(roms);
        ASSERT_TRUE(out.ok());
    }

    /* The system-file path with the free Kernal's IOINIT stores swapped
       into the original order. */
    std::string swapped_kernal_path()
    {
        std::string k = TestTempDir::read(roms + "/kernal");
        if (k.size() != 8192 || k.compare(KERNAL_DDRA_STORE, 5, DDRA_STORE) != 0
            || k.compare(KERNAL_PRA_STORE, 5, PRA_STORE) != 0)
            return "";
        k.replace(KERNAL_DDRA_STORE, 5, PRA_STORE);
        k.replace(KERNAL_PRA_STORE, 5, DDRA_STORE);
        sys.dir.write("kernal", k);
        return sys.path() + ";" + roms;
    }
};

} // namespace

TEST_F(PrinterMachine, UserPortPrintsWhatTheProgramSends)
{
    std::string path = swapped_kernal_path();
    ASSERT_FALSE(path.empty()) << "the free Kernal's IOINIT is not where the test expects it";
    printed = out.file("zemuprnt.out");
    expected = "AB\r\n";
    EXPECT_EXIT(child_userport(path, printed, {"-pruser"}), ::testing::ExitedWithCode(0),
                "child ok: printed 4 bytes: 41 42 0D 0A");
}

TEST_F(PrinterMachine, TheFreeKernalsResetStrobesTheIdleByte)
{
    printed = out.file("zemuprnt.out");
    expected = "\xFF" "AB\r\n";
    EXPECT_EXIT(child_userport(sys.path() + ";" + roms, printed, {"-pruser"}),
                ::testing::ExitedWithCode(0), "child ok: printed 5 bytes: FF 41 42 0D 0A");
}

TEST_F(PrinterMachine, UserPortMps803PrintsAPage)
{
    std::string path = swapped_kernal_path();
    ASSERT_FALSE(path.empty()) << "the free Kernal's IOINIT is not where the test expects it";
    std::string text_file = out.file("zemuprnt.out");
    printed = text_file + "01.bmp";
    Line line;
    line.text(0, "AB");
    expected = bmp_page(COLUMNS, PAGE_ROWS, line.rows);
    EXPECT_EXIT(child_userport(path, text_file,
                               {"-pruserdrv", "mps803", "-pruseroutput", "graphics", "-pruser"}),
                ::testing::ExitedWithCode(0), "child ok: printed 35702 bytes: 42 4D ");
}

/* The NL-10 on the user port, with the tests' synthetic ROM: "A" and "B"
   in pica on the page's first line, after the page's two empty rows. */
TEST_F(PrinterMachine, UserPortNl10PrintsAPage)
{
    std::string path = swapped_kernal_path();
    ASSERT_FALSE(path.empty()) << "the free Kernal's IOINIT is not where the test expects it";
    sys.dir.write("nl10-cbm", nl10_fixture::rom());
    std::string text_file = out.file("zemuprnt.out");
    printed = text_file + "01.bmp";
    nl10_fixture::Band band;
    nl10_fixture::Style pica;
    int x = nl10_fixture::draft(band, nl10_fixture::draft_glyph('A'), 16, pica);
    pica.count = 1;
    nl10_fixture::draft(band, nl10_fixture::draft_glyph('B'), x, pica);
    std::vector<std::string> rows(2, std::string(nl10_fixture::COLUMNS, ' '));
    rows.insert(rows.end(), band.rows.begin(), band.rows.begin() + 48);
    expected = bmp_page(nl10_fixture::COLUMNS, nl10_fixture::PAGE, rows);
    EXPECT_EXIT(child_userport(path, text_file,
                               {"-pruserdrv", "nl10", "-pruseroutput", "graphics", "-pruser"}),
                ::testing::ExitedWithCode(0), "child ok: printed 964350 bytes: 42 4D ");
}

TEST_F(PrinterMachine, SerialPrinterThroughTheKernalTraps)
{
    TestTempDir fixture;
    std::string path = kernalfixture_rom_dir(fixture);
    ASSERT_FALSE(path.empty()) << "the synthetic Kernal's folder";
    std::string text_file = out.file("zemuprnt.out");
    BusScript s;
    s.open(4, 0, "").write(4, 0, "HELLO\r").close(4, 0);
    EXPECT_EXIT(busscript_run(s, path,
                              {{"DriveTrueEmulation", "0"},
                               {"Printer4", "1"},
                               {"PrinterTextDevice1", text_file}},
                              {},
                              out.file("ram")),
                ::testing::ExitedWithCode(0), "child ok: script done");
    std::vector<busscript_record_t> log = busscript_log(out.file("ram"));
    ASSERT_EQ(log.size(), s.calls());
    for (const busscript_record_t &r : log)
        EXPECT_EQ(r.status, 0x00);
    EXPECT_EQ(TestTempDir::read(text_file), "HELLO\r\n");
}
