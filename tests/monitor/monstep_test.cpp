/* monstep_test.cpp - step, next and return over real 6502 code placed by
 * the test (its IRQ routine too), goto on a drive, and dump/undump of a
 * machine snapshot, each as a monitor session on the whole machine. The
 * raster position in each banner counts the cycles the instructions took
 * since the first entry (line 100, cycle 6; 2 cycles per NOP, 6 per JSR
 * and RTS); after a step the banner is followed by the line of the next
 * instruction. */
#include <gtest/gtest.h>

#include <string>

#include "drive/drivecpu.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "monsession.h"
#include "support/tempdir.h"

namespace {

const std::string banner0 = "\n** Monitor 100 006\n";
const std::string prompt0 = "(C:$e005) ";

MonSessionOutput run(const MonSession &session)
{
    TestTempDir tmp;
    monsession_write_roms(tmp.path());
    EXPECT_EXIT(monsession_child(session, tmp.path()), ::testing::ExitedWithCode(0), "child ok");
    return monsession_output(tmp.path());
}

/* $1000: JSR $1010; NOP; JMP $1004.  $1010: NOP; NOP; RTS. */
void place_call(int entry)
{
    if (entry == 0) {
        monsession_poke(0x1000, {0x20, 0x10, 0x10, 0xEA, 0x4C, 0x04, 0x10});
        monsession_poke(0x1010, {0xEA, 0xEA, 0x60});
    }
}

TEST(MonitorStep, StepThreeRunsExactlyThreeInstructions)
{
    MonSession s;
    s.input = "r PC=1000\nz 3\n";
    s.before_entry = [](int entry) {
        if (entry == 0)
            monsession_poke(0x1000, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x4C, 0x00, 0x10});
    };
    MonSessionOutput got = run(s);
    EXPECT_EQ(got.transcript, banner0 + prompt0 + "r PC=1000\n" + prompt0 + "z 3\n"
                                  "Stepping through the next 3 instruction(s).\n"
                                  "\n** Monitor 100 012\n.C:1003   EA         NOP\n(C:$1003) \n");
}

TEST(MonitorStep, NextOverJsrStopsAfterTheRoutine)
{
    MonSession s;
    s.input = "r PC=1000\nn\n";
    s.before_entry = place_call;
    EXPECT_EQ(run(s).transcript, banner0 + prompt0 + "r PC=1000\n" + prompt0 + "n\n"
                                     "\n** Monitor 100 022\n.C:1003   EA         NOP\n(C:$1003) \n");
}

TEST(MonitorStep, ReturnInsideARoutineStopsAfterItsRts)
{
    MonSession s;
    s.input = "r PC=1000\nz 2\nret\n";
    s.before_entry = place_call;
    EXPECT_EQ(run(s).transcript, banner0 + prompt0 + "r PC=1000\n" + prompt0 + "z 2\n"
                                     "Stepping through the next 2 instruction(s).\n"
                                     "\n** Monitor 100 014\n.C:1011   EA         NOP\n(C:$1011) ret\n"
                                     "\n** Monitor 100 022\n.C:1003   EA         NOP\n(C:$1003) \n");
}

TEST(MonitorStep, ReturnOnAJsrStopsAfterTheRoutineThatContainsIt)
{
    /* $1010 calls $1020: the called routine's RTS only restores the level,
       the RTS at $1013 ends the return. */
    MonSession s;
    s.input = "r PC=1000\nz 1\nret\n";
    s.before_entry = [](int entry) {
        if (entry == 0) {
            monsession_poke(0x1000, {0x20, 0x10, 0x10, 0xEA, 0x4C, 0x04, 0x10});
            monsession_poke(0x1010, {0x20, 0x20, 0x10, 0x60});
            monsession_poke(0x1020, {0x60});
        }
    };
    EXPECT_EQ(run(s).transcript, banner0 + prompt0 + "r PC=1000\n" + prompt0 + "z 1\n"
                                     "Stepping through the next 1 instruction(s).\n"
                                     "\n** Monitor 100 012\n.C:1010   20 20 10   JSR $1020\n(C:$1010) ret\n"
                                     "\n** Monitor 100 030\n.C:1003   EA         NOP\n(C:$1003) \n");
}

TEST(MonitorStep, CiaTimerInterruptsDuringNextDoNotEndIt)
{
    /* CIA1 timer A interrupts every 64 cycles while a 1,280-cycle routine
       runs; the handler counts them in $02. */
    MonSession s;
    s.input = "r PC=1000\nz +11\nn\n";
    s.before_entry = [](int entry) {
        if (entry != 0)
            return;
        monsession_poke(0x1000, {
            0xA9, 0x7F, 0x8D, 0x0D, 0xDC, /* LDA #$7F; STA $DC0D: no sources */
            0xA9, 0x40, 0x8D, 0x04, 0xDC, /* timer A latch $0040 */
            0xA9, 0x00, 0x8D, 0x05, 0xDC,
            0xA9, 0x81, 0x8D, 0x0D, 0xDC, /* timer A interrupts on */
            0xA9, 0x11, 0x8D, 0x0E, 0xDC, /* start, load, continuous */
            0x58,                         /* CLI */
            0x20, 0x00, 0x11,             /* $101A: JSR $1100 */
            0xA9, 0x7F, 0x8D, 0x0D, 0xDC, /* $101D: interrupts off again */
            0x4C, 0x22, 0x10});           /* JMP $1022 */
        monsession_poke(0x1100, {0xA2, 0x00, 0xCA, 0xD0, 0xFD, 0x60}); /* 256 x DEX; BNE */
        monsession_poke(0x1200, {0xAD, 0x0D, 0xDC, 0xE6, 0x02, 0x40}); /* ack, INC $02, RTI */
        monsession_poke(0x0314, {0x00, 0x12});
        monsession_poke(0x0002, {0x00});
    };
    s.finish = [](std::string *why) {
        *why = "interrupts counted: " + std::to_string(c64_ram[0x02]);
        return c64_ram[0x02] >= 10;
    };
    std::string t = run(s).transcript;
    EXPECT_EQ(t.substr(0, t.find("(C:$101a) ")),
              banner0 + prompt0 + "r PC=1000\n" + prompt0 + "z +11\n"
                  "Stepping through the next 11 instruction(s).\n"
                  "\n** Monitor 100 038\n.C:101a   20 00 11   JSR $1100\n");
    /* The next ends after the routine's RTS, not in the handler. */
    size_t last = t.rfind("\n** Monitor ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(t.substr(t.find('\n', last + 1)), "\n.C:101d   A9 7F      LDA #$7F\n(C:$101d) \n");
}

int drive8_refreshes = 0;

void count_refresh(void *context)
{
    drive8_refreshes++;
}

TEST(MonitorStep, GotoOnADriveSetsItsPcAndLeaves)
{
    MonSession s;
    s.input = "goto 8:0500\nprint 1\n";
    s.before_entry = [](int entry) {
        drivecpu_monitor_interface_get(0)->set_bank_base = count_refresh;
    };
    s.finish = [](std::string *why) {
        const mon_interface_t *mi = drivecpu_monitor_interface_get(0);
        *why = "drive 8 PC " + std::to_string(mi->cpu_regs->pc) + ", refreshes "
               + std::to_string(drive8_refreshes);
        return mi->cpu_regs->pc == 0x0500 && drive8_refreshes == 1;
    };
    EXPECT_EQ(run(s).transcript, banner0 + prompt0 + "goto 8:0500\n");
}

TEST(MonitorStep, UndumpBringsBackTheDumpedMachine)
{
    MonSession s;
    /* 50,001 cycles on: a boundary again, line 269, cycle 48. */
    s.entries = {MONSESSION_ENTER_CLK, MONSESSION_ENTER_CLK + 50001};
    s.input = "dump \"s.zsf\"\n" MONSESSION_NEXT_ENTRY "undump \"s.zsf\"\n" MONSESSION_NEXT_ENTRY;
    s.before_entry = [](int entry) { c64_ram[0x2000] = entry == 0 ? 0x11 : 0x22; };
    s.finish = [](std::string *why) {
        *why = "RAM at $2000 after undump: " + std::to_string(c64_ram[0x2000]);
        return c64_ram[0x2000] == 0x11;
    };
    MonSessionOutput got = run(s);
    EXPECT_EQ(got.transcript, banner0 + prompt0 + "dump \"s.zsf\"\n" + prompt0 + "\n"
                                  "\n** Monitor 269 048\n" + prompt0 + "undump \"s.zsf\"\n"
                                  + prompt0 + "\n");
}

} // namespace
