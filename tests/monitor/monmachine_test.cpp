/* monmachine_test.cpp - the monitor's screen, I/O register and keyboard
 * buffer commands and its loads of program files, on the free ROMs booted
 * in a monitor session: the text screen with the ROMs' banner, the chips'
 * registers, a line typed through the keyboard buffer that BASIC runs,
 * and a BASIC program loaded from a host file at the start of BASIC with
 * its pointers set, which RUN then starts (its machine code writes the
 * screen). */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monsession.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/tempdir.h"

extern const unsigned char a65_basicsys[];
extern const size_t a65_basicsys_size;

namespace {

/* The free BASIC has long finished its start-up after two seconds. */
const cycle_count_t BOOTED = 2 * C64MACHINE_PAL_SECOND;

class MonitorMachine : public FreeRomsTest {
  protected:
    TestTempDir tmp;

    MonSessionOutput run(MonSession &session)
    {
        session.rom_dir = roms;
        session.end_clk = session.entries.back() + C64MACHINE_PAL_FRAME;
        EXPECT_EXIT(monsession_child(session, tmp.path()), ::testing::ExitedWithCode(0),
                    "child ok");
        return monsession_output(tmp.path());
    }
};

/* The text between the line of a typed command and the next prompt. */
std::string output_of(const std::string &transcript, const std::string &command,
                      size_t from = 0)
{
    size_t start = transcript.find(") " + command + "\n", from);
    if (start == std::string::npos)
        return "<no " + command + ">";
    start += command.size() + 3;
    size_t end = transcript.find("\n(C:$", start);
    return transcript.substr(start, end == std::string::npos ? std::string::npos
                                                             : end + 1 - start);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(MonitorMachine, ScreenIoAndATypedLine)
{
    MonSession s;
    s.entries = {BOOTED, BOOTED + C64MACHINE_PAL_SECOND};
    s.input = "screen\nio\nkeybuf PRINT \"HI\"\\0d\nx\n"
              "screen\n";
    MonSessionOutput got = run(s);

    /* 25 rows of 40 characters, the letters as the lower-case set shows
       them; the banner above the prompt. */
    std::vector<std::string> rows = lines_of(output_of(got.transcript, "screen"));
    ASSERT_EQ(rows.size(), 25u) << got.transcript;
    for (const std::string &row : rows)
        EXPECT_EQ(row.size(), 40u) << row;
    std::string screen = output_of(got.transcript, "screen");
    size_t ready = screen.find("ready.");
    ASSERT_NE(ready, std::string::npos) << screen;
    EXPECT_LT(screen.find_first_not_of(" \n"), ready) << "no banner above the prompt";

    std::string io = output_of(got.transcript, "io");
    std::vector<std::string> io_lines = lines_of(io);
    ASSERT_EQ(io_lines.size(), 11u) << io;
    EXPECT_EQ(io_lines[0], "VIC-II:");
    EXPECT_EQ(io_lines[1].substr(0, 9), ">C:d000  ");
    EXPECT_EQ(io_lines[3].substr(0, 9), ">C:d020  ");
    /* $D020-$D02E: fifteen items, the sixteenth left blank. */
    EXPECT_EQ(io_lines[3].substr(9 + 3 * 15 + 3, 4), "    ") << io_lines[3];
    EXPECT_NE(io_lines[3].substr(9 + 3 * 14 + 3, 2), "  ") << io_lines[3];
    EXPECT_EQ(io_lines[4], "SID:");
    EXPECT_EQ(io_lines[5].substr(0, 9), ">C:d400  ");
    EXPECT_EQ(io_lines[6].substr(0, 9), ">C:d410  ");
    EXPECT_EQ(io_lines[7], "CIA1:");
    EXPECT_EQ(io_lines[8].substr(0, 9), ">C:dc00  ");
    EXPECT_EQ(io_lines[9], "CIA2:");
    EXPECT_EQ(io_lines[10].substr(0, 9), ">C:dd00  ");

    /* BASIC printed HI on the line below the command. */
    std::string later = output_of(got.transcript, "screen", got.transcript.find("\n** Monitor", 2));
    size_t command = later.find("print \"hi\"");
    ASSERT_NE(command, std::string::npos) << later;
    EXPECT_EQ(later.substr(command + 41, 2), "hi") << later;
}

TEST_F(MonitorMachine, LoadsAProgramToTheStartOfBasicAndRunsIt)
{
    std::string program((const char *)a65_basicsys, a65_basicsys_size);
    ASSERT_EQ(program.substr(0, 2), std::string("\x01\x08", 2));
    tmp.write("basic.prg", program);
    tmp.write("c000.prg", std::string("\x00\xC0\xA9\x01\x60", 5));

    MonSession s;
    s.entries = {BOOTED, BOOTED + C64MACHINE_PAL_SECOND};
    s.input = "m 2b 32\n"
              "load \"c000.prg\" 0\n"
              "m c000 c002\n"
              "m 002b 0032\n"
              "load \"basic.prg\" 0\n"
              "m 02b 032\n"
              "m ac af\n"
              "keybuf RUN\\0d\n"
              "x\n"
              "m 06d0 06d3\n";
    MonSessionOutput got = run(s);

    /* The pointers before, and untouched by the load to $C000. */
    std::string before = output_of(got.transcript, "m 2b 32");
    EXPECT_EQ(output_of(got.transcript, "m 002b 0032"), before);
    EXPECT_EQ(output_of(got.transcript, "load \"c000.prg\" 0"), "Loading c000.prg from C000\n3 bytes\n");
    EXPECT_EQ(output_of(got.transcript, "m c000 c002").substr(0, 18), ">C:c000  a9 01 60 ");

    /* The program where BASIC starts ($0801 on these ROMs), its end in
       $2D-$32 and $AE/$AF, its start in $2B/$2C and $AC/$AD. */
    unsigned int end = 0x0801 + (unsigned int)program.size() - 2;
    char text[160];
    snprintf(text, sizeof text, "Loading basic.prg from 0801\n%x bytes\n",
             (unsigned int)program.size() - 2);
    EXPECT_EQ(output_of(got.transcript, "load \"basic.prg\" 0"), text);
    snprintf(text, sizeof text, ">C:002b  01 08 %02x %02x  %02x %02x %02x %02x  ", end & 0xFF,
             end >> 8, end & 0xFF, end >> 8, end & 0xFF, end >> 8);
    EXPECT_EQ(output_of(got.transcript, "m 02b 032").substr(0, strlen(text)), text);
    snprintf(text, sizeof text, ">C:00ac  01 08 %02x %02x  ", end & 0xFF, end >> 8);
    EXPECT_EQ(output_of(got.transcript, "m ac af").substr(0, strlen(text)), text);

    /* RUN reached the SYS: "ZEMU" in screen codes on row 18. */
    EXPECT_EQ(output_of(got.transcript, "m 06d0 06d3").substr(0, 21), ">C:06d0  1a 05 0d 15 ")
        << got.transcript;
}

} // namespace
