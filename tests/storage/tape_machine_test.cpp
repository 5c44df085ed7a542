/* tape_machine_test.cpp - the Kernal tape traps on the booted machine,
 * over the synthetic Kernal (kernalfixture.h), which carries the original
 * Kernal's bytes where the two traps check them: a 6502 program
 * (tapetraps.a65) calls the header search and the file receive as the
 * Kernal's LOAD does, with a T64 attached to the cassette port, and the
 * child reports what the traps left in memory, in the CPU's flags and in
 * the log. Covered: the header of the found entry, the cells cleared and
 * the IRQ value, RUN/STOP among the waiting keys, the end-of-tape header of
 * an empty unit and of a tape of free entries, a file shorter than its
 * entry, a command the traps do not know, and addresses that run past
 * $FFFF wrapping to $0000 as the CPU's do. Every test runs the machine in
 * a child process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/mem.h"
#include "storage/tape.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/kernalfixture.h"
#include "support/logcapture.h"
#include "support/t64builder.h"
#include "support/tempdir.h"

extern const unsigned char a65_tapetraps[];
extern const size_t a65_tapetraps_size;

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

/* The program's blocks (tapetraps.a65). */
const WORD CODE = 0xC000;
const WORD P_BUF = 0xC003, P_STAL = 0xC005, P_EAL = 0xC007, P_CMD = 0xC009, P_COUNT = 0xC00A,
           P_KEYS = 0xC00B;
const WORD R_PFIND = 0xC020, R_ST = 0xC021, R_VF = 0xC022, R_IRQ = 0xC023, R_PRECV = 0xC025,
           R_ST2 = 0xC026, R_IRQ2 = 0xC027, DONE = 0xC029;

/* One run of the program. */
struct trap_run_t {
    WORD buffer = 0x033C;
    WORD stal = 0x0801;
    WORD eal = 0x0901;
    BYTE command = 14;
    std::vector<BYTE> keys;   /* the waiting keys; their count goes to $C6 */
    std::string load;         /* bytes expected at stal after the receive */
};

/* What the child compares: filled before the child starts. */
trap_run_t run;
std::string want;
LogCapture *child_log;

std::string hex(unsigned int v, int digits)
{
    char buf[8];
    snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

/* The header the search left, the cells after each trap, how much of the
   expected load arrived, and the tape's log lines. */
std::string report(void)
{
    std::string r = "header";
    int length = c64_ram[run.buffer] == 3 ? 21 : 1;
    for (int i = 0; i < length; i++)
        r += " " + hex(c64_ram[(WORD)(run.buffer + i)], 2);
    BYTE pf = c64_ram[R_PFIND], pr = c64_ram[R_PRECV];
    r += " | st " + hex(c64_ram[R_ST], 2) + " vf " + hex(c64_ram[R_VF], 2) + " irq "
         + hex(c64_ram[R_IRQ] | (c64_ram[R_IRQ + 1] << 8), 4) + " carry "
         + std::to_string(pf & 1) + " zero " + std::to_string((pf >> 1) & 1);
    r += " | st " + hex(c64_ram[R_ST2], 2) + " irq "
         + hex(c64_ram[R_IRQ2] | (c64_ram[R_IRQ2 + 1] << 8), 4) + " carry "
         + std::to_string(pr & 1) + " int " + std::to_string((pr >> 2) & 1);
    if (!run.load.empty()) {
        size_t same = 0;
        while (same < run.load.size() && c64_ram[(WORD)(run.stal + same)] == (BYTE)run.load[same])
            same++;
        r += " | loaded " + std::to_string(same);
    }
    /* The tape's lines only: the machine logs its own start-up too. */
    std::string log = child_log->text(), lines;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        if (log.compare(at, 6, "Tape: ") == 0)
            lines += log.substr(at, end - at) + " / ";
    return r + " | log " + lines;
}

int traps_done(void *data)
{
    if (c64_ram[DONE] == 0)
        return 0;
    std::string got = report();
    c64machine_exit(got == want, "\n got  " + got + "\n want " + want);
}

[[noreturn]] void child_traps(const std::string &roms, const std::string &tape)
{
    c64machine_start(roms);
    if (!tape.empty() && tape_image_attach(1, tape.c_str()) < 0)
        c64machine_exit(false, "the tape did not attach");
    child_log = new LogCapture;

    std::vector<BYTE> code(a65_tapetraps, a65_tapetraps + a65_tapetraps_size);
    auto poke16 = [&](WORD at, WORD v) {
        code.at(at - CODE) = (BYTE)(v & 0xFF);
        code.at(at - CODE + 1) = (BYTE)(v >> 8);
    };
    poke16(P_BUF, run.buffer);
    poke16(P_STAL, run.stal);
    poke16(P_EAL, run.eal);
    code.at(P_CMD - CODE) = run.command;
    code.at(P_COUNT - CODE) = (BYTE)run.keys.size();
    for (size_t i = 0; i < run.keys.size() && i < 10; i++)
        code.at(P_KEYS - CODE + i) = run.keys[i];
    c64machine_enter_code(PAL_SECOND / 10, CODE, code.data(), code.size());
    c64machine_poll(PAL_SECOND / 10 + 1000, 1000, traps_done, nullptr);
    c64machine_deadline(PAL_SECOND, "the program did not finish");
    c64machine_run();
}

std::string bytes(size_t size, unsigned int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = (char)(i * 5 + seed + 1);
    return s;
}

/* The name in the header as the report shows it. */
std::string name_hex(const std::string &name)
{
    std::string padded = name;
    padded.resize(16, ' ');
    std::string r;
    for (char c : padded)
        r += " " + hex((BYTE)c, 2);
    return r;
}

const std::string CLEARED = "st 00 vf 00 irq 0000 carry 0 zero 1";
const std::string TRUNCATED = "Tape: Warning - Unexpected end of tape: file may be truncated. / ";

class TapeTraps : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string free_roms;
        FREEROMS_REQUIRE(free_roms);
        roms_ = kernalfixture_rom_dir(roms_dir_);
        ASSERT_FALSE(roms_.empty());
        ASSERT_TRUE(tapes_.ok());
        run = trap_run_t();
    }

    /* The fixture of the checks: one entry saying $0801-$0901 whose file
       holds 100 bytes. */
    std::string short_entry_tape(void)
    {
        t64_archive_t a;
        a.entries = {{"TAPE TEST FILE", 0x0801, bytes(100, 0)}};
        a.entries[0].end = 0x0901;
        return tapes_.write("short.t64", t64_build(a));
    }

    TestTempDir roms_dir_, tapes_;
    std::string roms_;
};

/* ------------------------------------------------------------------------
 * The header search and the receive
 * ------------------------------------------------------------------------ */

TEST_F(TapeTraps, HeaderOfTheEntryThenAFileShorterThanItsEntry)
{
    std::string tape = short_entry_tape();
    run.load = bytes(100, 0);
    want = "header 03 01 08 01 09" + name_hex("TAPE TEST FILE") + " | " + CLEARED
           + " | st 11 irq 0000 carry 0 int 0 | loaded 100 | log " + TRUNCATED;
    EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok");
}

TEST_F(TapeTraps, WholeFileEndsWithTheEndOfFileStatus)
{
    t64_archive_t a;
    a.entries = {{"FREE", 0x1000, "free", 0}, {"WHOLE", 0x2000, bytes(300, 7)}};
    std::string tape = tapes_.write("whole.t64", t64_build(a));
    run.stal = 0x2000;
    run.eal = 0x2000 + 300;
    run.load = bytes(300, 7);
    want = "header 03 00 20 2C 21" + name_hex("WHOLE") + " | " + CLEARED
           + " | st 41 irq 0000 carry 0 int 0 | loaded 300 | log ";
    EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok");
}

TEST_F(TapeTraps, UnknownCommandIsRefused)
{
    std::string tape = short_entry_tape();
    run.command = 15;
    want = "header 03 01 08 01 09" + name_hex("TAPE TEST FILE") + " | " + CLEARED
           + " | st 41 irq 0000 carry 0 int 0"
           + " | log Tape: Error - Kernal command f not supported. / ";
    EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok");
}

TEST_F(TapeTraps, RunStopAmongTheWaitingKeysSetsCarry)
{
    std::string tape = short_entry_tape();
    static const struct {
        std::vector<BYTE> keys;
        int carry;
    } cases[] = {
        {{0x41, 0x42, 0x03}, 1},
        {{0x03}, 1},
        {{0x41, 0x42}, 0},
        {{}, 0},
    };
    for (const auto &c : cases) {
        run.keys = c.keys;
        run.load = bytes(100, 0);
        want = "header 03 01 08 01 09" + name_hex("TAPE TEST FILE")
               + " | st 00 vf 00 irq 0000 carry " + std::to_string(c.carry)
               + " zero 1 | st 11 irq 0000 carry 0 int 0 | loaded 100 | log " + TRUNCATED;
        EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok")
            << c.keys.size() << " keys";
    }
}

TEST_F(TapeTraps, NoTapeOrOnlyFreeEntriesGiveTheEndOfTape)
{
    t64_archive_t a;
    a.entries = {{"FREE", 0x0801, "free", 0}, {"OTHER", 0x0801, "other", 0}};
    std::string free_entries = tapes_.write("free.t64", t64_build(a));
    for (const std::string &tape : {std::string(), free_entries}) {
        run.command = 14;
        want = "header 05 | " + CLEARED + " | st 11 irq 0000 carry 0 int 0 | log " + TRUNCATED;
        EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok")
            << (tape.empty() ? "no tape" : tape);
    }
}

/* ------------------------------------------------------------------------
 * Addresses at the top of the address space
 * ------------------------------------------------------------------------ */

TEST_F(TapeTraps, LoadPastFFFFWrapsToTheZeroPage)
{
    /* $FFF0 with 100 bytes ends at $0054: $FFF0-$FFFF, then $0000-$0053. */
    t64_archive_t a;
    a.entries = {{"TOP", 0xFFF0, bytes(100, 3)}};
    std::string tape = tapes_.write("top.t64", t64_build(a));
    run.stal = 0xFFF0;
    run.eal = 0x0054;
    run.load = bytes(100, 3);
    want = "header 03 F0 FF 54 00" + name_hex("TOP") + " | " + CLEARED
           + " | st 41 irq 0000 carry 0 int 0 | loaded 100 | log ";
    EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok");
}

TEST_F(TapeTraps, HeaderPastFFFFWrapsToTheZeroPage)
{
    std::string tape = short_entry_tape();
    run.buffer = 0xFFF0;
    run.load = bytes(100, 0);
    want = "header 03 01 08 01 09" + name_hex("TAPE TEST FILE") + " | " + CLEARED
           + " | st 11 irq 0000 carry 0 int 0 | loaded 100 | log " + TRUNCATED;
    EXPECT_EXIT(child_traps(roms_, tape), ::testing::ExitedWithCode(0), "child ok");
}

} // namespace
