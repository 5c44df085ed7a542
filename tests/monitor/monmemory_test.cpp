/* monmemory_test.cpp - the memory commands where the golden command files
 * cannot show them: a drive's space read through its CPU's own map while
 * that CPU runs real code (tests/support/drivebus), moves and compares
 * across spaces and the refused writes into it; the display's size taken
 * from the console record, and 80 by 25 while no console is open; hunt
 * across $FFFF; the empty data list refused by the commands themselves.
 * The computer is the main CPU's interface on tests/support/cpubus's flat
 * RAM. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "host/console.h"
#include "host/ui.h"
#include "machine/mem.h"
#include "monfixture.h"
#include "monitor/montypes.h"
#include "support/drivebus.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

mon_addr_t C(unsigned int a)
{
    return mon_addr_new(MON_SPACE_COMPUTER, a);
}

class MonMemory : public MonMainCpuFixture {
  protected:
    void SetUp() override
    {
        mon_interface_t *drives[4] = {};
        start_on_main_cpu(drives);
    }
};

/* Each line of a display: its address and how many items it shows. */
std::string shape(const std::string &text)
{
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t chars = line.rfind("  ");
        int items = 0;
        for (size_t i = 8; i < chars; i++)
            items += line[i] != ' ' && (i == 8 || line[i - 1] == ' ');
        out += line.substr(0, 7) + " " + std::to_string(items) + "\n";
    }
    return out;
}

TEST_F(MonMemory, DisplaySizeFollowsTheConsoleAnd80By25WithoutOne)
{
    /* 40 columns, 15 rows: 6 hexadecimal items, rounded to 4, and (15 - 6)
       / 2 = 4 lines by default. */
    host_console_t *console = mon_state.console;
    host_console_t narrow = {40, 15, 1, 0};
    mon_state.console = &narrow;
    type("m 1000");
    EXPECT_EQ(shape(text()), ">C:1000 4\n>C:1004 4\n>C:1008 4\n>C:100c 4\n");
    type("m D 1000 1009");
    EXPECT_EQ(shape(text()), ">C:1000 4\n>C:1004 4\n>C:1008 2\n");

    /* A checkpoint's command while the machine runs: no console, the
       layout of the usual 80 by 25. */
    mon_state.console = nullptr;
    ui_monitor_window_close();
    {
        LogCapture log;
        type("m 1000");
        std::string want;
        for (unsigned int a = 0x1000; a < 0x1090; a += 16) {
            char line[16];
            snprintf(line, sizeof line, ">C:%04x 16\n", a);
            want += line;
        }
        EXPECT_EQ(shape(log.text()), want);
    }
    mon_state.console = ui_monitor_window_open();
    EXPECT_NE(console, nullptr);
}

/* A capital radix letter picks the display; a small one is a number. */
TEST_F(MonMemory, RadixLettersAreCapitals)
{
    type("m D 1000");
    std::string decimal = shape(text());
    EXPECT_EQ(decimal.substr(0, 11), ">C:1000 12\n");
    EXPECT_EQ(decimal.size(), 9 * 11u);
    type("m d 1000");
    std::string range = shape(text());
    /* $000D-$1000: 4084 bytes, 255 whole lines and one of four. */
    EXPECT_EQ(range.substr(0, 11), ">C:000d 16\n");
    EXPECT_EQ(range.size(), 256 * 11u - 1);
    EXPECT_EQ(range.substr(range.size() - 10), ">C:0ffd 4\n");
}

TEST_F(MonMemory, HuntSlidesAcrossTheEndOfTheSpace)
{
    const BYTE pattern[] = {0xDE, 0xAD, 0xBE, 0xEF};
    memcpy(c64_ram + 0xFFFE, pattern, 2);
    memcpy(c64_ram, pattern + 2, 2);
    memcpy(c64_ram + 0x0010, pattern, 4);
    memcpy(c64_ram + 0xFFF0, pattern, 3); /* a part of it only */
    type("hunt fff0 0013 de ad be ef");
    EXPECT_EQ(text(), "fffe\n0010\n");
    /* The last position is the one where the list still fits. */
    type("hunt fff0 0012 de ad be ef");
    EXPECT_EQ(text(), "fffe\n");
}

TEST_F(MonMemory, AnEmptyDataListIsRefusedAndWritesNothing)
{
    memset(c64_ram + 0x1000, 0x55, 0x20);
    mon_data_clear();
    EXPECT_EQ(mon_fill(C(0x1000), C(0x1010)), -1);
    EXPECT_EQ(mon_fill(C(0x1000), MON_ADDR_NONE), -1);
    EXPECT_EQ(mon_hunt(C(0x1000), C(0x1010)), -1);
    EXPECT_EQ(text(), "");
    for (int i = 0; i < 0x20; i++)
        ASSERT_EQ(c64_ram[0x1000 + i], 0x55) << i;

    /* A list is used once: the command empties it. */
    ASSERT_EQ(mon_data_append_number(0xAA), 0);
    EXPECT_EQ(mon_fill(C(0x1000), C(0x1001)), 0);
    EXPECT_EQ(mon_state.data_list_len, 0u);
    EXPECT_EQ(c64_ram[0x1001], 0xAA);
}

/* ------------------------------------------------------------------------ */
/* A drive's space */

/* Drive 8 on the flat drive map runs code that writes 00-07 to $0300;
   then the monitor reads, moves, compares, hunts and loads across the
   two spaces. */
class MonDriveSpace : public MonDriveMapFixture {};

TEST_F(MonDriveSpace, ReadsThroughTheDrivesMapAndNeverWritesIt)
{
    std::string seen = in_child([this](const TestTempDir &tmp) {
        drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 1000);
        mon_interface_t *drives[4] = {drivecpu_monitor_interface_get(0), nullptr, nullptr,
                                      nullptr};
        start_on_main_cpu(drives);

        /* $0400: LDX #7; TXA; STA $0300,X; DEX; BPL $0402; JMP $040A. */
        const BYTE code[] = {0xA2, 0x07, 0x8A, 0x9D, 0x00, 0x03, 0xCA, 0x10,
                             0xF9, 0x4C, 0x0A, 0x04, 0x4C, 0x0A, 0x04};
        drivebus_poke(0x0400, code, sizeof code);
        drv->cpu->regs.pc = 0x0400;
        drivebus_run(drv, 200);

        std::string seen;
        auto run = [&](const std::string &line) {
            LogCapture log;
            type(line);
            seen += "> " + line + "\n" + text() + log.text();
        };
        run("m 8:0300 8:0307");
        run("move 8:0300 8:0307 1000");
        run("m c:1000 c:1007");
        c64_ram[0x1003] = 0xFF;
        run("compare 8:0300 8:0307 c:1000");
        run("hunt 8:0300 8:0307 4 5");
        run("fill 8:0300 8:0301 aa");
        run("move 1000 1001 8:0300");
        run("m 8:0300 8:0301");
        tmp.write("x", std::string("\x00\x10\x77", 3));
        if (chdir(tmp.path().c_str()) == 0)
            run("load \"x\" 0 8:0300");
        run("device 8:");
        run("bank");
        run("io");
        return seen;
    });
    /* Past the end: the items' blanks and the blank before each group. */
    std::string eight = " 00 01 02 03  04 05 06 07" + std::string(1 + 8 * 3 + 2, ' ') + "  ........\n";
    std::string refused = "Unknow memspace!\nUnknow memspace!\n";
    EXPECT_EQ(seen,
              "> m 8:0300 8:0307\n>8:0300 " + eight +
              "> move 8:0300 8:0307 1000\n"
              "> m c:1000 c:1007\n"
              ">C:1000 " + eight +
              "> compare 8:0300 8:0307 c:1000\n"
              "$0303 $1003: 03 ff\n"
              "> hunt 8:0300 8:0307 4 5\n"
              "0304\n"
              "> fill 8:0300 8:0301 aa\n" + refused +
              "> move 1000 1001 8:0300\n" + refused +
              "> m 8:0300 8:0301\n"
              ">8:0300  00 01" + std::string(1 + 14 * 3 + 3, ' ') + "  ..\n"
              "> load \"x\" 0 8:0300\n"
              "Loading x from 0300\n"
              "1 bytes\n"
              "Unknow memspace!\n"
              "> device 8:\n"
              "Setting default device to `Disk8'\n"
              "> bank\n"
              "Banks not available in this memspace\n"
              "> io\n"
              "VIA1:\n"
              ">8:1800  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n"
              "VIA2:\n"
              ">8:1c00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00   ................\n");
}

} // namespace
