/* printer_test.cpp - the printers without the machine: the settings that
 * select drivers, outputs and text devices; printers 4 and 5 through the
 * channel operations their bus units carry; the user-port interface's
 * strobe and BUSY; the MPS-803 interpreter byte for byte against lines
 * the test draws itself from a synthetic character set; and the pages of
 * the "graphics" output read back as pictures, dot by dot.
 *
 * The printer module is started as the machine starts it (settings,
 * factory values, the bus's late attach, printer_init), with the
 * system-file path on a folder holding the synthetic character set and
 * the project's palette file, and the text device 1 in a fresh folder. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machinebus.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "peripherals/mps803.h"
#include "peripherals/outputgraphics.h"
#include "peripherals/printer.h"
#include "peripherals/printerserial.h"
#include "peripherals/printeruserport.h"
#include "printer_fixture.h"
#include "support/hosttools.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "video/gfxoutput.h"
#include "video/palette.h"

using namespace printer_fixture;

namespace
{

int busy_high = 0; /* BUSY calls with 1 and with 0, in order */
std::string busy_levels;

// Handed to the user-port interface as its BUSY callback. The levels are appended as '1' or '0',
// so a test can check their order as well as the count of high ones.
void count_busy(int level)
{
    busy_levels.push_back(level ? '1' : '0');
    if (level)
        busy_high++;
}

// Starts the printers on a complete system folder before a test body runs. A test that needs
// another folder calls TearDown() and then start() with its own path, or repeats the start-up by
// hand.
class PrinterTest : public ::testing::Test
{
  protected:
    SystemFiles sys;
    TestTempDir out;
    std::string text_file; /* PrinterTextDevice1 */

    void SetUp() override { start(sys.path()); }

    // Kept apart from SetUp so that a test can start the printers again on a different system
    // folder; the text file stays at the same path in `out`.
    void start(const std::string &directory)
    {
        ASSERT_TRUE(out.ok());
        text_file = out.file("zemuprnt.out");
        ASSERT_NO_FATAL_FAILURE(start_printers(directory, text_file, count_busy));
        // Cleared after the start-up, so BUSY calls made while the printers start do not count in
        // a test's expectations.
        busy_high = 0;
        busy_levels.clear();
    }

    void TearDown() override { stop_printers(); }

    static int get_int(const char *name)
    {
        // No setting tested here takes this value, so a lookup that leaves `v` alone shows up as a
        // mismatch instead of passing for 0.
        int v = -12345;
        resources_get_value(name, &v);
        return v;
    }
    static std::string get_string(const char *name)
    {
        // String settings are handed back as a pointer, so the address of the pointer is passed. A
        // null result becomes "<null>", because building a std::string from a null pointer is
        // undefined.
        const char *s = nullptr;
        resources_get_value(name, (void *)&s);
        return s != nullptr ? s : "<null>";
    }
    // The slot can be asked for while no printer is attached; `in_use` tells the two states apart.
    static serial_device_t *unit(unsigned int u) { return serial_device_get(u); }
    std::string text() const { return TestTempDir::read(text_file); }

    /* Printer 4 with the driver and output named: OPEN with `secondary`,
       the bytes, CLOSE, through the unit's channel operations; the text
       device's file. The MPS-803 starts from power-on state. */
    std::string print4(const std::vector<BYTE> &bytes, unsigned int secondary = 4)
    {
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function
        // returns a string. Driver and output must be chosen by the caller beforehand.
        EXPECT_EQ(resources_set_value("Printer4", 1), 0);
        mps803_init();
        // Leaves no text from an earlier job, so a loop of cases compares just its own output.
        // With the "graphics" output the pages go to other files, named after this one, and the
        // returned text is of no use.
        remove(text_file.c_str());
        print_on_unit4(bytes, secondary);
        return text();
    }
};

// Turns text into the byte vector that print4 takes; control codes are appended by the caller.
std::vector<BYTE> bytes_of(const std::string &s)
{
    return std::vector<BYTE>(s.begin(), s.end());
}

} // namespace

/* ------------------------------------------------------------------------
 * Settings */

TEST_F(PrinterTest, SelectionIsByExactName)
{
    EXPECT_EQ(get_string("Printer4Driver"), "ascii");
    EXPECT_EQ(get_string("PrinterUserportOutput"), "text");
    // A refused name must fail the call and also leave the earlier selection standing, which the
    // next line checks. "mps" below shows that a prefix of a driver's name is refused too.
    EXPECT_NE(resources_set_value("Printer4Driver", "MPS803"), 0);
    EXPECT_EQ(get_string("Printer4Driver"), "ascii");
    EXPECT_NE(resources_set_value("Printer4Driver", "mps"), 0);
    EXPECT_EQ(resources_set_value("Printer4Driver", "mps803"), 0);
    EXPECT_EQ(get_string("Printer4Driver"), "mps803");
    EXPECT_NE(resources_set_value("Printer5Output", "Graphics"), 0);
    EXPECT_EQ(get_string("Printer5Output"), "text");
    EXPECT_EQ(resources_set_value("Printer5Output", "graphics"), 0);
    /* The other printers keep their own selections. */
    EXPECT_EQ(get_string("Printer5Driver"), "ascii");
    EXPECT_EQ(get_string("Printer4Output"), "text");
}

TEST_F(PrinterTest, SettingsRefuseValuesOutsideTheirRange)
{
    // `accepted` is whether the call returns 0, `after` the value read back. The cases share one
    // set of settings and run in order: the refusals of Printer4TextDevice expect 0 because they
    // come before the case that sets 3. PixelsPerBit refuses neither of its values but limits
    // them: 7 becomes 3 and -2 becomes 0, where keeping the low two bits of -2 would have given 2.
    struct Case {
        const char *name;
        int value;
        bool accepted;
        int after;
    } cases[] = {
        {"Printer4TextDevice", -1, false, 0},        {"Printer4TextDevice", 4, false, 0},
        {"Printer4TextDevice", 3, true, 3},          {"Printer5TextDevice", -1, false, 0},
        {"Printer5TextDevice", 2, true, 2},          {"PrinterUserportTextDevice", -7, false, 0},
        {"PrinterUserportTextDevice", 1, true, 1},   {"Printer4", 2, false, 0},
        {"Printer5", 3, false, 0},                   {"PixelsPerBit", 7, true, 3},
        {"PixelsPerBit", -2, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        EXPECT_EQ(resources_set_value(c.name, c.value) == 0, c.accepted);
        EXPECT_EQ(get_int(c.name), c.after);
    }
}

TEST_F(PrinterTest, SerialPrintersOccupyUnitsFourAndFive)
{
    EXPECT_EQ(unit(4)->in_use, 0);
    ASSERT_EQ(resources_set_value("Printer4", 1), 0);
    ASSERT_EQ(resources_set_value("Printer5", 1), 0);
    EXPECT_EQ(unit(4)->in_use, 1);
    EXPECT_STREQ(unit(4)->name, "Printer #4 device");
    EXPECT_STREQ(unit(5)->name, "Printer #5 device");
    // Detaching printer 4 must empty its own slot and leave its neighbour attached.
    ASSERT_EQ(resources_set_value("Printer4", 0), 0);
    EXPECT_EQ(unit(4)->in_use, 0);
    EXPECT_EQ(unit(5)->in_use, 1);
    /* An empty slot answers "device not present" again. */
    BYTE b;
    EXPECT_EQ(unit(4)->read_byte(nullptr, &b, 4), 0x80);
}

/* ------------------------------------------------------------------------
 * The serial interface */

TEST_F(PrinterTest, ChannelOperationsOfUnitFour)
{
    ASSERT_EQ(resources_set_value("Printer4", 1), 0);
    serial_device_t *d = unit(4);

    /* PRINT# without OPEN opens the printer once. */
    EXPECT_EQ(d->write_byte(nullptr, 'A', 4), 0);
    // The second byte finds the printer open, so the log checked next holds a single auto-open
    // message for the two.
    EXPECT_EQ(d->write_byte(nullptr, '\r', 4), 0);
    EXPECT_EQ(take_log(), "Serial Interface: Auto-opening printer #4.\n");

    // Opening again is reported in the log but still returns 0, and the open job goes on: the 'A'
    // written before it is in the file below.
    EXPECT_EQ(d->open_channel(nullptr, (const BYTE *)"X", 1, 4), 0);
    EXPECT_EQ(take_log(), "Serial Interface: Error - Open printer #4 while still open - ignoring.\n");

    // A marker value: reading from a printer must return 128 and leave the caller's byte as it
    // was.
    BYTE b = 0x55;
    EXPECT_EQ(d->read_byte(nullptr, &b, 4), 128);
    EXPECT_EQ(b, 0x55);

    // The channel is still open here, so the bytes are flushed before the file is read back.
    d->flush_channel(nullptr, 4);
    EXPECT_EQ(text(), "A\r\n"); /* ascii: a line feed after CR */
    EXPECT_EQ(d->close_channel(nullptr, 4), 0);
    EXPECT_EQ(take_log(), "");

    // Close and flush on a closed printer log an error, and the close still returns 0. The file
    // must stay as it was, so neither may open it afresh.
    EXPECT_EQ(d->close_channel(nullptr, 4), 0);
    d->flush_channel(nullptr, 4);
    EXPECT_EQ(take_log(),
              "Serial Interface: Error - Close printer #4 while being closed - ignoring.\n"
              "Serial Interface: Error - Flush printer #4 while being closed - ignoring.\n");
    EXPECT_EQ(text(), "A\r\n");
}

TEST_F(PrinterTest, AFailingOpenIsTriedAgainByEveryByte)
{
    // Value 3 stands for no text device, which makes the open of the "text" output fail while the
    // setting itself is accepted.
    ASSERT_EQ(resources_set_value("Printer4TextDevice", 3), 0);
    ASSERT_EQ(resources_set_value("Printer4", 1), 0);
    serial_device_t *d = unit(4);
    EXPECT_EQ(d->open_channel(nullptr, nullptr, 0, 4), -1);
    EXPECT_EQ(take_log(), "Serial Interface: Error - Couldn't open device #4.\n");
    // Two rounds show that a failure is not remembered: a byte sent to the closed printer tries
    // the open again, logs both lines and returns -1.
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(d->write_byte(nullptr, 'A', 4), -1);
        EXPECT_EQ(take_log(), "Serial Interface: Auto-opening printer #4.\n"
                              "Serial Interface: Error - Couldn't open device #4.\n");
    }
    // Changing the text device is enough to recover, without detaching the printer: the next byte
    // opens it, and the file holds 'B' but none of the failed 'A's.
    ASSERT_EQ(resources_set_value("Printer4TextDevice", 0), 0);
    EXPECT_EQ(d->write_byte(nullptr, 'B', 4), 0);
    EXPECT_EQ(take_log(), "Serial Interface: Auto-opening printer #4.\n");
    d->flush_channel(nullptr, 4);
    EXPECT_EQ(text(), "B");
}

/* Printers on one text device share its file; closing one closes it for
   both, and the other's bytes fail until it is opened again (which starts
   the file afresh). */
TEST_F(PrinterTest, PrintersOnOneTextDeviceShareItsFile)
{
    // Both printers keep the default text device, so their bytes land in one file in the order
    // they were written, giving "ABC".
    ASSERT_EQ(resources_set_value("Printer4", 1), 0);
    ASSERT_EQ(resources_set_value("Printer5", 1), 0);
    serial_device_t *p4 = unit(4), *p5 = unit(5);
    EXPECT_EQ(p4->write_byte(nullptr, 'A', 4), 0);
    EXPECT_EQ(p5->write_byte(nullptr, 'B', 4), 0);
    EXPECT_EQ(p4->write_byte(nullptr, 'C', 4), 0);
    EXPECT_EQ(p4->close_channel(nullptr, 4), 0);
    EXPECT_EQ(text(), "ABC");
    // Printer 5 still counts as open although its file is gone, so this byte is not rescued by an
    // auto-open. It takes the close and open below to print again, and that open drops "ABC".
    EXPECT_EQ(p5->write_byte(nullptr, 'D', 4), -1);
    EXPECT_EQ(p5->close_channel(nullptr, 4), 0);
    EXPECT_EQ(p5->open_channel(nullptr, nullptr, 0, 4), 0);
    EXPECT_EQ(p5->write_byte(nullptr, 'E', 4), 0);
    p5->flush_channel(nullptr, 4);
    EXPECT_EQ(text(), "E");
}

TEST_F(PrinterTest, DetachAndShutdownCloseAnOpenPrinter)
{
    ASSERT_EQ(resources_set_value("Printer4", 1), 0);
    ASSERT_EQ(resources_set_value("Printer5", 1), 0);
    // The setting counts from 0 and the names from 1, so value 1 selects PrinterTextDevice2. With
    // a file of its own, printer 5 is not affected when detaching printer 4 closes the shared
    // default one.
    ASSERT_EQ(resources_set_value("Printer5TextDevice", 1), 0);
    ASSERT_EQ(resources_set_value("PrinterTextDevice2", out.file("five").c_str()), 0);
    EXPECT_EQ(unit(4)->write_byte(nullptr, 'X', 4), 0);
    EXPECT_EQ(unit(5)->write_byte(nullptr, 'Y', 4), 0);
    // Neither printer is closed by its channel operation in this test: printer 4's text must reach
    // the file through the detach, printer 5's through the shutdown.
    ASSERT_EQ(resources_set_value("Printer4", 0), 0);
    EXPECT_EQ(unit(4)->in_use, 0);
    EXPECT_EQ(text(), "X");
    printer_serial_shutdown();
    EXPECT_EQ(unit(5)->in_use, 0);
    EXPECT_EQ(TestTempDir::read(out.file("five")), "Y");
}

/* ------------------------------------------------------------------------
 * The user-port interface */

TEST_F(PrinterTest, UserPortPrintsOnTheStrobesRisingEdge)
{
    ASSERT_EQ(resources_set_value("PrinterUserport", 1), 0);
    EXPECT_EQ(get_int("PrinterUserport"), 1);
    printer_userport_write_data('A');
    // The argument is nonzero while the line is low and 0 while it is high. The byte is taken on
    // the change from nonzero to 0, so repeating either level does nothing.
    printer_userport_write_strobe(4); /* PA2 low */
    printer_userport_write_strobe(4); /* low again: nothing */
    EXPECT_EQ(busy_high, 0);
    printer_userport_write_strobe(0); /* PA2 back high: the byte */
    // Printing one byte raises BUSY and then drops it, which count_busy records as "10"; two bytes
    // give "1010".
    EXPECT_EQ(busy_levels, "10");
    printer_userport_write_strobe(0);
    printer_userport_write_data('\r');
    // 1 serves as well as 4 here: what counts is that the value is not zero.
    printer_userport_write_strobe(1);
    printer_userport_write_strobe(0);
    EXPECT_EQ(busy_levels, "1010");
    // Switching the printer off closes its output, so the text can be read without a flush.
    ASSERT_EQ(resources_set_value("PrinterUserport", 0), 0);
    EXPECT_EQ(text(), "A\r\n");
    /* Disabled: strobes print nothing. */
    printer_userport_write_strobe(4);
    printer_userport_write_strobe(0);
    // Still the two rises from 'A' and the carriage return; the strobe after switching off added
    // none.
    EXPECT_EQ(busy_high, 2);
}

TEST_F(PrinterTest, AUserPortPrinterThatCannotOpenStaysDisabled)
{
    ASSERT_EQ(resources_set_value("PrinterUserportTextDevice", 3), 0);
    // The call reports success even though the printer cannot open; the failure shows in the
    // setting, which reads back as 0.
    EXPECT_EQ(resources_set_value("PrinterUserport", 1), 0);
    EXPECT_EQ(get_int("PrinterUserport"), 0);
    printer_userport_write_strobe(4);
    printer_userport_write_strobe(0);
    EXPECT_EQ(busy_high, 0);
}

/* A printer the settings enable before the start-up opens at its end, with
   the driver's palette and state in place. */
TEST_F(PrinterTest, AUserPortPrinterEnabledEarlyOpensAtTheEndOfTheStartUp)
{
    // The fixture has already run the whole start-up, so it is undone and repeated by hand, with
    // the printer enabled between the settings and the initialisation.
    TearDown();
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(sysfile_resources_init(), 0);
    ASSERT_EQ(printer_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_value("Directory", sys.path().c_str()), 0);
    ASSERT_EQ(resources_set_value("PrinterTextDevice1", text_file.c_str()), 0);
    ASSERT_EQ(resources_set_value("PrinterUserportDriver", "mps803"), 0);
    ASSERT_EQ(resources_set_value("PrinterUserportOutput", "graphics"), 0);
    ASSERT_EQ(resources_set_value("PrinterUserport", 1), 0);
    // An empty folder proves that enabling the printer has not opened its output yet.
    EXPECT_EQ(list_dir(out.path()).size(), 0u);
    gfxoutput_init();
    printer_init();
    // Has to come after printer_init, which puts the driver's palette and state in place; the open
    // that was put off takes place here.
    printer_userport_init(count_busy);
    EXPECT_EQ(get_int("PrinterUserport"), 1);
    // One byte takes three calls: the data first, then the strobe low and back high.
    for (BYTE b : {(BYTE)'A', (BYTE)'\r'}) {
        printer_userport_write_data(b);
        printer_userport_write_strobe(4);
        printer_userport_write_strobe(0);
    }
    /* The program's end writes the page. */
    printer_shutdown();
    Page page(TestTempDir::read(text_file + "01.bmp"));
    ASSERT_TRUE(page.valid());
    Line want;
    want.put(0, 'A');
    // The single 'A' fills the top DOT_ROWS rows; the rest of the page must be paper, as the
    // shutdown pads it to full height.
    for (int r = 0; r < PAGE_ROWS; r++)
        ASSERT_EQ(page.row((unsigned int)r), r < DOT_ROWS ? want.rows[r] : std::string(COLUMNS, ' '))
            << "row " << r;
}

/* ------------------------------------------------------------------------
 * The ascii driver and the MPS-803 */

TEST_F(PrinterTest, AsciiAddsALineFeedAfterEachCarriageReturn)
{
    // A line feed in the input passes through unchanged and does not stand in for the one added
    // after a carriage return, so "\n\r" becomes "\n\r\n".
    EXPECT_EQ(print4(bytes_of("A\rB\n\r")), "A\r\nB\n\r\n");
}

TEST_F(PrinterTest, Mps803LinesByteForByte)
{
    ASSERT_EQ(resources_set_value("Printer4Driver", "mps803"), 0);
    auto text_line = [](const std::string &s) { return Line().text(0, s).out(); };
    std::string eighty(80, 'A');

    // `secondary` is the address given to OPEN: 4 starts with character set 0, 7 with set 1.
    struct Case {
        const char *what;
        std::vector<BYTE> bytes;
        std::string want;
        unsigned int secondary = 4;
    };
    // Expected result of the repeat case: the two columns sent plus three copies of the pair, 2 +
    // 3 * 2 = 8 columns, with 0x81 on the even and 0xC1 on the odd ones. Bit 7 marks a byte as
    // graphics; the lower seven bits are the dots.
    Line bits8;
    for (int i = 0; i < 8; i++)
        bits8.column(i, i % 2 ? 0xC1 : 0x81);
    Line full, first_only, tail;
    for (int c = 0; c < COLUMNS; c++)
        full.column(c, 0xFF);
    first_only.column(0, 0xFF);
    // Dot tab bytes 1 and 214 give 1 * 256 + 214 = 470, so a repeat from there has room for
    // columns 470 to 479 and the rest of its 255 copies is dropped.
    for (int c = 470; c < COLUMNS; c++)
        tail.column(c, 0xFF);
    std::string blank_text = Line().out();

    // Positions follow from characters 6 columns wide: character tab 10 is column 60, and after
    // one double-width character the next starts at 12. A dot tab gives its column in two bytes,
    // high one first: 1, 0 is 256. out() adds the empty rows between text lines; out(false) leaves
    // them off, as a carriage return in bit-image mode does. Where code 15 ends that mode first,
    // the empty rows are there.
    std::vector<Case> cases = {
        {"A and CR", {'A', 13}, text_line("A")},
        {"reverse on and off", {18, 'A', 146, 'B', 13}, Line().put(0, 'A', 0, true).put(6, 'B').out()},
        {"double width", {14, 'A', 15, 'B', 13}, Line().put(0, 'A', 0, false, true).put(12, 'B').out()},
        {"set 1 after secondary address 7 until CR",
         {'A', 13, 'A', 13},
         Line().put(0, 'A', 1).out() + Line().put(0, 'A').out(),
         7},
        {"set 1 until code 17", {'A', 17, 'A', 13}, Line().put(0, 'A', 1).put(6, 'A').out(), 7},
        {"code 145 selects set 1", {'A', 145, 'A', 13}, Line().put(0, 'A').put(6, 'A', 1).out()},
        {"character tab to column 10", {16, '1', '0', 'A', 13}, Line().put(60, 'A').out()},
        {"dot tab to 256", {27, 16, 1, 0, 'A', 13}, Line().put(256, 'A').out()},
        {"ESC before another code is forgotten",
         {27, 'B', 16, '0', '2', 'A', 13},
         Line().put(0, 'B').put(12, 'A').out()},
        {"the 81st character starts a new line",
         [&] {
             // Eighty characters of 6 columns fill the 480 columns exactly, so 'B' has to open a
             // second line.
             std::vector<BYTE> v = bytes_of(eighty + "B");
             v.push_back(13);
             return v;
         }(),
         text_line(eighty) + text_line("B")},
        {"repeat: 2 columns and 3 copies, then bit-image mode ends",
         {8, 26, 3, 0x81, 0xC1, 15, 13},
         bits8.out()},
        {"a bit-image line ended by CR has no empty rows",
         {8, 0xFF, 0x81, 13},
         Line().column(0, 0xFF).column(1, 0x81).out(false)},
        {"bit-image mode ignores other bytes", {8, 'A', 0x81, 13}, Line().column(0, 0x81).out(false)},
        {"a tab of non-digits stays inside the line",
         {16, 0, 0, 'A', 'B', 13, 'C', 13},
         blank_text + text_line("C")},
        {"a repeat after the line broke reads paper before column 0",
         [] {
             // 481 columns are one more than a line holds: 480 print as a full line and the last
             // lands in column 0 of the next. The columns to repeat then reach back before that
             // line's start and count as paper, so the copies add no dots. The final carriage
             // return yields one more empty line.
             std::vector<BYTE> v = {8, 26, 2};
             v.insert(v.end(), COLUMNS + 1, 0xFF);
             v.insert(v.end(), {15, 13});
             return v;
         }(),
         full.out(false) + first_only.out() + blank_text},
        {"a repeat stops at column 479",
         {27, 16, 1, 214, 8, 26, 255, 0xFF, 15, 13},
         tail.out() + blank_text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string got = print4(c.bytes, c.secondary);
        // Must hold before the comparison: std::mismatch is given no end for the second range and
        // would read past `want` if it were shorter.
        ASSERT_EQ(got.size(), c.want.size());
        size_t diff = std::mismatch(got.begin(), got.end(), c.want.begin()).first - got.begin();
        // A row takes COLUMNS + 1 bytes with its line end, so the offset splits into row and
        // column: with 480 columns, offset 1000 is row 2, column 38.
        EXPECT_EQ(diff, got.size()) << "first difference: row " << diff / (COLUMNS + 1)
                                    << ", column " << diff % (COLUMNS + 1);
    }
}

/* Without its character set the MPS-803 prints characters as paper, but
   bit-image graphics still print. */
TEST_F(PrinterTest, Mps803WithoutItsCharacterSet)
{
    TearDown();
    // The two flags choose the character set and the palette file, in that order. The folder has
    // to last until print4 is done, since that initialises the MPS-803 once more.
    SystemFiles palette_only(false, true);
    start(palette_only.path());
    mps803_init();
    EXPECT_NE(take_log().find("MPS-803: Error - Could not load MPS-803 charset 'mps803'.\n"),
              std::string::npos);
    ASSERT_EQ(resources_set_value("Printer4Driver", "mps803"), 0);
    // 'A' prints no dots but still moves on by its 6 columns, so the graphics byte lands in column
    // 6.
    EXPECT_EQ(print4({'A', 8, 0xC1, 13}), Line().column(6, 0xC1).out(false));
}

TEST_F(PrinterTest, Mps803WithoutItsPaletteFile)
{
    TearDown();
    SystemFiles charset_only(true, false);
    start(charset_only.path());
    // The missing palette makes the initialisation return -1, yet the built-in colours checked
    // below must be usable.
    EXPECT_EQ(mps803_init(), -1);
    EXPECT_NE(take_log().find("MPS-803: Error - Cannot load palette file `mps803.zpl'.\n"),
              std::string::npos);
    /* Black on white all the same. */
    palette_t *p = mps803_palette();
    ASSERT_NE(p, nullptr);
    // The OR is 0 just when the three components are 0, and the AND on the next line is 0xFF just
    // when the three are 0xFF.
    EXPECT_EQ(p->entries[0].red | p->entries[0].green | p->entries[0].blue, 0);
    EXPECT_EQ(p->entries[1].red & p->entries[1].green & p->entries[1].blue, 0xFF);
}

/* The project's palette file is what the palette writer makes of the
   MPS-803's two colours. */
TEST_F(PrinterTest, ThePaletteFileIsThePaletteWritersOwn)
{
    palette_t *p = mps803_palette();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->num_entries, 2u);
    EXPECT_STREQ(p->entries[0].name, "Black");
    EXPECT_STREQ(p->entries[1].name, "White");
    std::string saved = out.file("saved.zpl");
    // Saving the loaded palette and comparing bytes ties the shipped file to the writer's format:
    // a change to either one alone fails here.
    ASSERT_EQ(palette_save(saved.c_str(), p), 0);
    EXPECT_EQ(TestTempDir::read(saved),
              TestTempDir::read(std::string(ZEMU_SOURCE_DIR) + "/data/PRINTER/mps803.zpl"));
}

/* ------------------------------------------------------------------------
 * The graphics output */

namespace
{

/* Text line k of the page test: k % 80 + 1 characters. */
std::string page_line(int k)
{
    // Starts at the k-th letter and runs on through the alphabet: k = 2 gives "CDE". Lines differ
    // in length and content, so a lost or swapped line cannot go unnoticed.
    std::string s;
    for (int i = 0; i <= k % 80; i++)
        s.push_back((char)('A' + (k + i) % 26));
    return s;
}

} // namespace

TEST_F(PrinterTest, Mps803PagesAreTheDotsOfItsLines)
{
    ASSERT_EQ(resources_set_value("Printer4Driver", "mps803"), 0);
    ASSERT_EQ(resources_set_value("Printer4Output", "graphics"), 0);
    std::vector<BYTE> bytes;
    std::vector<std::string> rows; /* every row the test expects, in order */
    // With 7 dot rows and 3 empty ones, 60 lines make 600 rows, 6 more than a page of 594. The
    // page break therefore falls inside the last line, which checks that no row is lost or doubled
    // there.
    for (int k = 0; k < 60; k++) {
        std::string s = page_line(k);
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(13);
        Line line;
        line.text(0, s);
        rows.insert(rows.end(), line.rows.begin(), line.rows.end());
        rows.insert(rows.end(), 3, std::string(COLUMNS, ' '));
    }
    // The second page is padded with paper to its full height when the printer closes, so the
    // expected rows are filled up to two whole pages.
    rows.resize(2 * PAGE_ROWS, std::string(COLUMNS, ' '));
    print4(bytes);

    std::vector<std::string> names = list_dir(out.path());
    // A directory listing comes in no fixed order.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"zemuprnt.out01.bmp", "zemuprnt.out02.bmp"}));
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(names[n]);
        std::string file = TestTempDir::read(out.file(names[n]));
        // A two-colour bitmap: 62 bytes of headers and palette, then 594 rows of 480 / 8 = 60
        // bytes, 35640 in all.
        EXPECT_EQ(file.size(), 35702u);
        Page page(file);
        ASSERT_TRUE(page.valid());
        ASSERT_EQ(page.width, 480u);
        ASSERT_EQ(page.height, 594u);
        for (int y = 0; y < PAGE_ROWS; y++)
            ASSERT_EQ(page.row((unsigned int)y), rows[n * PAGE_ROWS + y]) << "row " << y;
    }

    // By now the pages have been compared dot by dot; just the second opinion from an outside
    // program depends on the tool.
    if (!have_tool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    for (const std::string &name : names) {
        std::string info = out.file("identify.txt");
        std::string cmd = "identify -format '%m %w %h' '" + out.file(name) + "' > '" + info + "'";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        EXPECT_EQ(TestTempDir::read(info), "BMP3 480 594");
    }
}

TEST_F(PrinterTest, AsciiOnTheGraphicsOutput)
{
    ASSERT_EQ(resources_set_value("Printer4Output", "graphics"), 0);
    // On this output '*' is a dot and a space is paper. The line feed that the ascii driver adds
    // after the carriage return ends the row, and the close pads row and page.
    print4(bytes_of("** *\r"));
    Page page(TestTempDir::read(text_file + "01.bmp"));
    ASSERT_TRUE(page.valid());
    EXPECT_EQ(page.height, 594u);
    EXPECT_EQ(page.row(0), "** *" + std::string(COLUMNS - 4, ' '));
    EXPECT_EQ(page.row(1), std::string(COLUMNS, ' '));
}

/* A page of 8 x 2 dots: bytes past the row's end overwrite its last dot, a
   page is written when full, the next line feed opens the next one, and
   the close pads it. */
TEST_F(PrinterTest, GraphicsRowsAndPages)
{
    /* A printer without a text device names its pages "prngfx", in the
       working directory. */
    char cwd[4096];
    // The page names are relative, so the working directory is moved to the fresh folder and put
    // back once the output is closed.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(out.path().c_str()), 0);
    ASSERT_EQ(resources_set_value("PrinterUserportTextDevice", 3), 0);
    output_params_t params = {8, 2, mps803_palette()};
    ASSERT_EQ(output_graphics_open(PRINTER_USERPORT, &params), 0);
    // The first row has 13 bytes for 8 columns. Column 7 takes the first '*', then the five bytes
    // after it in turn; the last is a '*', so the row ends in a dot. The second line feed
    // completes page 1, and the rest goes to page 2.
    for (char c : std::string("       ***  *\n\n*\n"))
        ASSERT_EQ(output_graphics_putc(PRINTER_USERPORT, (BYTE)c), 0);
    // Listed before the close: the full page is there under its name, while page 2 has a row
    // printed but no file to see yet.
    std::vector<std::string> made = list_dir(out.path());
    EXPECT_NE(std::find(made.begin(), made.end(), "prngfx01.bmp"), made.end());
    EXPECT_EQ(std::find(made.begin(), made.end(), "prngfx02.bmp"), made.end()); /* still open */
    output_graphics_close(PRINTER_USERPORT);
    ASSERT_EQ(chdir(cwd), 0);
    Page one(TestTempDir::read(out.file("prngfx01.bmp")));
    Page two(TestTempDir::read(out.file("prngfx02.bmp")));
    ASSERT_TRUE(one.valid() && two.valid());
    EXPECT_EQ(one.row(0), "       *");
    EXPECT_EQ(one.row(1), "        ");
    EXPECT_EQ(two.row(0), "*       ");
    EXPECT_EQ(two.row(1), "        ");
    EXPECT_EQ(output_graphics_putc(PRINTER_USERPORT, '\n'), -1); /* closed */
}

TEST_F(PrinterTest, GraphicsPageNamesStayDistinctPastPage99)
{
    // Pages one row high, so a line feed completes a page and 101 of them make 101 files; the
    // close must not add another. Numbers have at least two digits and grow to three from 100 on.
    output_params_t params = {8, 1, mps803_palette()};
    ASSERT_EQ(output_graphics_open(PRINTER_DEVICE_5, &params), 0);
    for (int i = 0; i < 101; i++)
        ASSERT_EQ(output_graphics_putc(PRINTER_DEVICE_5, '\n'), 0);
    output_graphics_close(PRINTER_DEVICE_5);
    std::vector<std::string> names = list_dir(out.path());
    EXPECT_EQ(names.size(), 101u);
    for (const char *n : {"zemuprnt.out01.bmp", "zemuprnt.out09.bmp", "zemuprnt.out99.bmp",
                          "zemuprnt.out100.bmp", "zemuprnt.out101.bmp"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

TEST_F(PrinterTest, GraphicsConvertLineModes)
{
    output_params_t params = {4, 1, mps803_palette()};
    ASSERT_EQ(output_graphics_open(PRINTER_DEVICE_4, &params), 0);
    // No line feed follows, so the row is still held in the output when it is converted below. The
    // 'x' shows that a byte other than '*' counts as paper.
    for (char c : std::string("* x*"))
        output_graphics_putc(PRINTER_DEVICE_4, (BYTE)c);
    screenshot_t s;
    memset(&s, 0, sizeof s);
    s.width = 4;
    s.palette = mps803_palette();
    BYTE dest[16];
    // A filler that neither mode writes, so an overrun can be seen: mode 0 stores one palette
    // index per dot, and the fifth byte must still be 0xEE.
    memset(dest, 0xEE, sizeof dest);
    output_graphics_convert_line(&s, dest, 0, 0);
    EXPECT_EQ(std::vector<BYTE>(dest, dest + 5), (std::vector<BYTE>{0, 1, 1, 0, 0xEE}));
    // Mode 1 stores four bytes per dot, the three colour components and a 0, so four dots fill the
    // 16 bytes of `dest` exactly.
    output_graphics_convert_line(&s, dest, 0, 1);
    EXPECT_EQ(std::vector<BYTE>(dest, dest + 16),
              (std::vector<BYTE>{0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 0, 0, 0, 0}));
    // Empties the log first, so that the comparison sees just the message about the unknown mode.
    take_log();
    output_graphics_convert_line(&s, dest, 0, 2);
    EXPECT_EQ(take_log(), "Invalid mode 2.\n");
    output_graphics_close(PRINTER_DEVICE_4);
}
