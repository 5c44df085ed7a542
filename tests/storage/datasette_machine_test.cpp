/* datasette_machine_test.cpp - the datasette on the booted machine with
 * the free ROMs: a 6502 program (datasetterecord.a65) raises the cassette
 * write line at cycle-exact intervals with RECORD pressed, and the TAP
 * holds the durations (one byte, four bytes, the shortest gaps, the size
 * field rewritten at the close); the Kernal's own LOAD from unit 1 reads a
 * TAP made by the tests' encoder through the pulses on CIA1's FLAG line,
 * with PLAY pressed when the screen asks for it, and the program runs.
 * Every test runs the machine in a child process; the help of the real
 * program lists the deck's options. */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "machine/mem.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/tapencoder.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

extern const unsigned char a65_datasetterecord[];
extern const size_t a65_datasetterecord_size;

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;
const WORD CODE = 0xC000;
const WORD DONE = 0x0340;

/* Filled before the child starts. */
std::string tape_path;
int step;

std::string hex_bytes(const std::string &s)
{
    std::string r;
    char buf[4];
    for (unsigned char c : s) {
        snprintf(buf, sizeof buf, "%02X ", c);
        r += buf;
    }
    return r;
}

/* ------------------------------------------------------------------------
 * Recording
 * ------------------------------------------------------------------------ */

int record_poll(void *data)
{
    if (step == 0) {
        /* After the reset: the blank tape in, RECORD pressed. */
        if (tape_image_attach(1, tape_path.c_str()) < 0)
            c64machine_exit(false, "the tape did not attach");
        datasette_control(DATASETTE_CONTROL_RECORD);
        c64_ram[DONE] = 0;
        step = 1;
        return 0;
    }
    if (c64_ram[DONE] != 1)
        return 0;
    /* The close writes the size of the pulse data into the header. */
    tape_image_detach(1);
    std::string file = TestTempDir::read(tape_path);
    std::string want = std::string("\x32\x4B\xFF", 3) + std::string("\x00\xFF\x07\x00", 4)
                       + std::string("\x00\xA0\x86\x01", 4) + std::string("\x01", 1);
    std::string got = file.size() >= TAP_HDR_SIZE ? file.substr(TAP_HDR_SIZE) : "";
    bool size_ok = file.size() > 19 && (BYTE)file[16] == want.size() && file[17] == 0
                   && file[18] == 0 && file[19] == 0;
    c64machine_exit(got == want && size_ok,
                    "\n got  " + hex_bytes(got) + "\n want " + hex_bytes(want) + "\n header "
                        + hex_bytes(file.substr(12, 8)));
}

[[noreturn]] void child_record(const std::string &roms)
{
    c64machine_start(roms);
    step = 0;
    c64machine_poll(PAL_SECOND / 2, 1000, record_poll, nullptr);
    c64machine_enter_code(PAL_SECOND, CODE, a65_datasetterecord, a65_datasetterecord_size);
    c64machine_deadline(3 * PAL_SECOND, "the program did not finish");
    c64machine_run();
}

class DatasetteMachineTest : public FreeRomsTest
{
  protected:
    TestTempDir dir_;
};

TEST_F(DatasetteMachineTest, TheWriteLineIsRecordedIntoATap)
{
    ASSERT_TRUE(dir_.ok());
    tape_path = dir_.file("rec.tap");
    ASSERT_EQ(tap_create(tape_path.c_str()), 0);
    EXPECT_EXIT(child_record(roms), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------
 * Loading
 * ------------------------------------------------------------------------ */

/* 10 PRINT"HI" */
const std::vector<BYTE> hello = {0x0B, 0x08, 0x0A, 0x00, 0x99, 0x22, 'H', 'I',
                                 0x22, 0x00, 0x00, 0x00};

bool screen_has(const std::string &text)
{
    return c64machine_screen_text().find(text) != std::string::npos;
}

int load_poll(void *data)
{
    switch (step) {
    case 0:
        if (!screen_has("READY."))
            return 0;
        c64machine_type("LOAD\"HELLO\",1\r");
        step = 1;
        return 0;
    case 1:
        if (!screen_has("PRESS PLAY ON TAPE"))
            return 0;
        datasette_control(DATASETTE_CONTROL_START);
        step = 2;
        return 0;
    case 2: {
        std::string screen = c64machine_screen_text();
        size_t load = screen.find("LOAD\"HELLO\",1");
        if (load == std::string::npos || screen.find("READY.", load) == std::string::npos)
            return 0;
        for (size_t i = 0; i < hello.size(); i++)
            if (c64_ram[0x0801 + i] != hello[i])
                c64machine_exit(false, "the program did not load:\n" + screen);
        c64machine_type("RUN\r");
        step = 3;
        return 0;
    }
    default:
        if (!screen_has("\nHI "))
            return 0;
        c64machine_exit(true, "loaded and ran");
    }
}

[[noreturn]] void child_load(const std::string &roms)
{
    c64machine_start(roms);
    if (tape_image_attach(1, tape_path.c_str()) < 0)
        c64machine_exit(false, "the tape did not attach");
    step = 0;
    c64machine_poll(PAL_SECOND, PAL_SECOND / 50, load_poll, nullptr);
    c64machine_deadline(90 * PAL_SECOND, "no load");
    c64machine_run();
}

TEST_F(DatasetteMachineTest, KernalLoadsFromTheTapPulses)
{
    ASSERT_TRUE(dir_.ok());
    TapEncoder enc(1);
    enc.cbm_program("HELLO", 0x0801, hello);
    tape_path = dir_.write("hello.tap", enc.file());
    EXPECT_EXIT(child_load(roms), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------
 * Options
 * ------------------------------------------------------------------------ */

TEST(DatasetteOptions, HelpListsThem)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const char *block = "-dsresetwithcpu\n\tEnable automatic Datasette-Reset\n"
                        "+dsresetwithcpu\n\tDisable automatic Datasette-Reset\n"
                        "-dszerogapdelay <value>\n\tSet delay in cycles for a zero in the tap\n"
                        "-dsspeedtuning <value>\n\tSet number of cycles added to each gap in the "
                        "tap\n";
    EXPECT_NE(proc.out().find(block), std::string::npos) << proc.out();
}

} // namespace
