/* monbreak_test.cpp - checkpoints stopping real 6502 code on the whole
 * machine, each a monitor session: breakpoints, several at one address,
 * ranges, conditions and ignore counts, until, watchpoints on loads and
 * stores, hit commands, and a step from a breakpoint stop. The code is
 * placed by the test before the first entry; it ends in the idle loop at
 * $E005, which no checkpoint covers. The hit reports are made while the
 * monitor is not entered, so they reach the log, one line each; the
 * entries they cause show in the transcript. */
#include <gtest/gtest.h>

#include <string>

#include "machine/mem.h"
#include "monsession.h"
#include "support/tempdir.h"

namespace {

const std::string banner0 = "\n** Monitor 100 006\n";
const std::string prompt0 = "(C:$e005) ";

MonSessionOutput run(const std::string &input, void (*place)(int entry))
{
    MonSession s;
    s.input = input;
    s.before_entry = place;
    TestTempDir tmp;
    monsession_write_roms(tmp.path());
    EXPECT_EXIT(monsession_child(s, tmp.path()), ::testing::ExitedWithCode(0), "child ok");
    return monsession_output(tmp.path());
}

/* The transcript of the first entry: each line typed after its prompt,
   then what it printed; the last prompt meets the end of the input. */
std::string first_entry(std::initializer_list<std::pair<const char *, const char *>> lines)
{
    std::string t = banner0;
    for (const auto &line : lines)
        t += prompt0 + line.first + "\n" + line.second;
    return t + prompt0 + "\n";
}

/* $0FFF: NOP; $1000: NOP; $1001: NOP; $1002: JMP $E005. */
void place_nops(int entry)
{
    monsession_poke(0x0FFF, {0xEA, 0xEA, 0xEA, 0x4C, 0x05, 0xE0});
}

/* ------------------------------------------------------------------------ */
/* Breakpoints */

TEST(MonitorBreak, BreakpointStopsAtItsAddress)
{
    MonSessionOutput got = run("break 1000\nr PC=0fff\n", place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n");
    EXPECT_EQ(got.transcript, first_entry({{"break 1000", "BREAK: 1 A:$1000   enabled\n"},
                                           {"r PC=0fff", ""}})
                                  + "\n** Monitor 100 008\n(C:$1000) \n");
}

TEST(MonitorBreak, TwoBreakpointsAtOneAddressAreHitInCreationOrder)
{
    MonSessionOutput got = run("break 1000\nbreak 1000\nr PC=0fff\n", place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n"
                       "#2 (Break) .C:1000   EA         NOP\n");
    /* One stop for both. */
    EXPECT_EQ(got.transcript.substr(got.transcript.rfind("\n** Monitor")),
              "\n** Monitor 100 008\n(C:$1000) \n");
}

TEST(MonitorBreak, TracepointAfterABreakpointLetsTheMachineGoOn)
{
    MonSessionOutput got = run("break 1000\ntrace 1000\nr PC=0fff\n", place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n"
                       "#2 (Trace) .C:1000   EA         NOP\n");
    EXPECT_EQ(got.transcript, first_entry({{"break 1000", "BREAK: 1 A:$1000   enabled\n"},
                                           {"trace 1000", "TRACE: 2 A:$1000   enabled\n"},
                                           {"r PC=0fff", ""}}));
}

TEST(MonitorBreak, EveryCoveringCheckpointIsExamined)
{
    /* A range $1000-$2000 (disabled), then $1800, then $1200: the break
       list is A, F, E, and the enabled E at $1800 lies behind F, which does
       not cover $1800. */
    MonSessionOutput got = run("break 1000 2000\ndisable 1\nbreak 1800\nbreak 1200\nr PC=17ff\n",
                               [](int entry) {
                                   monsession_poke(0x17FF, {0xEA, 0xEA, 0x4C, 0x05, 0xE0});
                               });
    EXPECT_EQ(got.log, "#2 (Break) .C:1800   EA         NOP\n");
    EXPECT_NE(got.transcript.find("\n** Monitor 100 008\n(C:$1800) "), std::string::npos)
        << got.transcript;
}

TEST(MonitorBreak, RangeWrapsPastFfff)
{
    /* The code banks the Kernal out and runs at $FFF5, $0005 and $0020. */
    MonSessionOutput got = run("break fff0 0010\nr PC=1000\n", [](int entry) {
        monsession_poke(0x1000, {0xA9, 0x2F, 0x85, 0x00,  /* LDA #$2F; STA $00 */
                                 0xA9, 0x35, 0x85, 0x01,  /* LDA #$35; STA $01: RAM at $E000 */
                                 0x4C, 0xF5, 0xFF});      /* JMP $FFF5 */
        monsession_poke(0xFFF5, {0x4C, 0x05, 0x00});      /* JMP $0005 */
        monsession_poke(0x0005, {0x4C, 0x20, 0x00});      /* JMP $0020 */
        monsession_poke(0x0020, {0x4C, 0x20, 0x00});      /* JMP $0020 */
    });
    EXPECT_EQ(got.log, "#1 (Break) .C:fff5   4C 05 00   JMP $0005\n"
                       "#1 (Break) .C:0005   4C 20 00   JMP $0020\n");
}

/* ------------------------------------------------------------------------ */
/* Conditions, ignore counts, until */

/* $0FFE: LDA #$00; $1000: NOP; CLC; ADC #$01; CMP #$10; BNE $1000;
   JMP $E005. A is 0 to 15 at $1000. */
void place_count(int entry)
{
    monsession_poke(0x0FFE, {0xA9, 0x00, 0xEA, 0x18, 0x69, 0x01, 0xC9, 0x10, 0xD0, 0xF8, 0x4C,
                             0x05, 0xE0});
}

TEST(MonitorBreak, FalseConditionDoesNotConsumeTheIgnoreCount)
{
    /* .A > 4 holds from A = 5 on; three of those crossings are ignored. */
    MonSessionOutput got = run("break 1000 if .A > 4\nignore 1 3\nr PC=0ffe\n" MONSESSION_NEXT_ENTRY
                               "r\ndel 1\n",
                               place_count);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n");
    std::string t = got.transcript;
    EXPECT_EQ(t.substr(0, t.find("(C:$e005) r PC")),
              banner0 + prompt0 + "break 1000 if .A > 4\nBREAK: 1 A:$1000   enabled\n"
                  "Setting breakpoint 1 condition to: .A > 4\n"
                  + prompt0 + "ignore 1 3\nIgnoring the next 3 crossings of breakpoint #1\n");
    EXPECT_NE(t.find("(C:$1000) r\n  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC\n.;1000 08 "),
              std::string::npos)
        << t;
}

TEST(MonitorBreak, RegisterConditionStopsOnlyWhenItHolds)
{
    /* "A" without the dot is the number $A: that condition never holds. */
    MonSessionOutput got = run("break 1000 if .A == 1\nbreak 1000 if A == 1\nr PC=0ffe\n"
                               MONSESSION_NEXT_ENTRY "r\nbreak\ndelete\n",
                               place_count);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n");
    std::string t = got.transcript;
    EXPECT_NE(t.find("(C:$1000) r\n  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC\n.;1000 01 "),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("(C:$1000) break\nBREAK: 1 A:$1000   enabled\n\tCondition: .A == 1\n"
                     "BREAK: 2 A:$1000   enabled\n\tCondition: 10 == 1\n"),
              std::string::npos)
        << t;
}

TEST(MonitorBreak, UntilStopsOnceAndIsGone)
{
    /* until leaves the monitor after its line; the stop reads "break". */
    MonSessionOutput got = run("r PC=1000\nuntil 1003\nbreak\n", [](int entry) {
        monsession_poke(0x1000, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0x4C, 0x05, 0xE0});
    });
    EXPECT_EQ(got.log, "#1 (Break) .C:1003   EA         NOP\n");
    EXPECT_EQ(got.transcript, banner0 + prompt0 + "r PC=1000\n" + prompt0 + "until 1003\n"
                                  "UNTIL: 1 A:$1003   enabled\n"
                                  "\n** Monitor 100 012\n(C:$1003) break\nNo breakpoints are set\n"
                                  "(C:$1003) \n");
}

/* ------------------------------------------------------------------------ */
/* Watchpoints */

TEST(MonitorBreak, LoadWatchpointReportsTheInstructionAfterTheLoad)
{
    MonSessionOutput got = run("watch load d020\nr PC=0fff\n", [](int entry) {
        monsession_poke(0x0FFF, {0xEA, 0xAD, 0x20, 0xD0, 0xEA, 0x4C, 0x05, 0xE0});
    });
    EXPECT_EQ(got.log, "#1 (Watch-load) .C:1003   EA         NOP\n");
    EXPECT_EQ(got.transcript, first_entry({{"watch load d020", "WATCH: 1 A:$d020 load   enabled\n"},
                                           {"r PC=0fff", ""}})
                                  + "\n** Monitor 100 012\n(C:$1003) \n");
}

TEST(MonitorBreak, StoreWatchpointsIgnoreLoadsAndBothKindsReportTheAccess)
{
    /* $1000: LDA $D020; STA $D020; LDA $D021; STA $D021; JMP $E005. */
    MonSessionOutput got = run("watch store d020\nwatch d021\nr PC=1000\n", [](int entry) {
        monsession_poke(0x1000, {0xAD, 0x20, 0xD0, 0x8D, 0x20, 0xD0, 0xAD, 0x21, 0xD0, 0x8D, 0x21,
                                 0xD0, 0x4C, 0x05, 0xE0});
    });
    EXPECT_EQ(got.log, "#1 (Watch-store) .C:1006   AD 21 D0   LDA $D021\n"
                       "#2 (Watch-load) .C:1009   8D 21 D0   STA $D021\n"
                       "#2 (Watch-store) .C:100c   4C 05 E0   JMP $E005\n");
}

TEST(MonitorBreak, AccessesOfOneInstructionAreCheckedNewestFirst)
{
    /* JMP ($1100) loads $1100, then $1101. */
    MonSessionOutput got = run("watch load 1100\nwatch load 1101\nr PC=1000\n", [](int entry) {
        monsession_poke(0x1000, {0x6C, 0x00, 0x11});
        monsession_poke(0x1100, {0x05, 0xE0});
    });
    EXPECT_EQ(got.log, "#2 (Watch-load) .C:e005   4C 05 E0   JMP $E005\n"
                       "#1 (Watch-load) .C:e005   4C 05 E0   JMP $E005\n");
}

TEST(MonitorBreak, TheMonitorsOwnReadsAreNoLoads)
{
    /* The watched range holds the code: the report's disassembly and the
       hit command read it, the program does not (its fetches are no
       loads). Only the program's LDA $1020 is reported. */
    MonSessionOutput got = run("watch load 1000 1020\ncommand 1 \"d 1004 1005\"\nr PC=1000\n",
                               [](int entry) {
                                   monsession_poke(0x1000, {0xAD, 0x20, 0x10, 0xEA, 0xEA, 0x4C,
                                                            0x05, 0xE0});
                               });
    EXPECT_EQ(got.log, "#1 (Watch-load) .C:1003   EA         NOP\nExecuting: d 1004 1005\n"
                       ".C:1004   EA         NOP\n.C:1005   4C 05 E0   JMP $E005\n");
}

/* ------------------------------------------------------------------------ */
/* Hit commands */

TEST(MonitorBreak, HitCommandRunsAfterTheReport)
{
    MonSessionOutput got = run("break 1000\ncommand 1 \"r\"\nr PC=0fff\n", place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n"
                       "Executing: r\n"
                       "  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC\n"
                       ".;1000 00 00 00 00 00 17 00100010 100 008\n");
    EXPECT_NE(got.transcript.find("(C:$e005) command 1 \"r\"\nSetting breakpoint 1 command to: r\n"),
              std::string::npos)
        << got.transcript;
}

TEST(MonitorBreak, HitCommandDeletesItsOwnCheckpoint)
{
    MonSessionOutput got = run("break 1000\ncommand 1 \"del 1\"\nr PC=0fff\n" MONSESSION_NEXT_ENTRY
                               "break\n",
                               place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\nExecuting: del 1\n");
    EXPECT_NE(got.transcript.find("\n** Monitor 100 008\n(C:$1000) break\nNo breakpoints are set\n"),
              std::string::npos)
        << got.transcript;
}

TEST(MonitorBreak, HitCommandDeletesALaterCheckpointAtTheAddress)
{
    /* The tracepoint's command deletes the breakpoint before it is
       examined: nothing stops. */
    MonSessionOutput got = run("trace 1000\nbreak 1000\ncommand 1 \"del 2\"\nr PC=0fff\n",
                               place_nops);
    EXPECT_EQ(got.log, "#1 (Trace) .C:1000   EA         NOP\nExecuting: del 2\n");
    EXPECT_EQ(got.transcript.find("\n** Monitor", 1), std::string::npos) << got.transcript;
}

TEST(MonitorBreak, ExitAsHitCommandLeavesAtOnce)
{
    MonSessionOutput got = run("break 1000\ncommand 1 \"x\"\nr PC=0fff\n" MONSESSION_NEXT_ENTRY
                               "print 1\n",
                               place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\nExecuting: x\n");
    /* The banner, and no prompt: the typed line is never read. */
    EXPECT_EQ(got.transcript.substr(got.transcript.find("(C:$e005) \n")),
              "(C:$e005) \n\n** Monitor 100 008\n");
}

/* ------------------------------------------------------------------------ */
/* Stepping from a stop */

TEST(MonitorBreak, StepFromABreakpointStopRunsTheInstructionThere)
{
    MonSessionOutput got = run("break 1000\nr PC=0fff\n" MONSESSION_NEXT_ENTRY "z\n", place_nops);
    EXPECT_EQ(got.log, "#1 (Break) .C:1000   EA         NOP\n");
    EXPECT_EQ(got.transcript.substr(got.transcript.find("\n** Monitor 100 008")),
              "\n** Monitor 100 008\n(C:$1000) z\n"
              "\n** Monitor 100 010\n.C:1001   EA         NOP\n(C:$1001) \n");
}

} // namespace
