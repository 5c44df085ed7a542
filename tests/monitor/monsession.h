/* monsession.h - a monitor session on the whole machine, for tests that
 * compare exact text: the machine starts in console mode (in a death-test
 * child) on a synthetic Kernal whose reset vector points at an idle loop
 * (the display switched off, then JMP $E005; IRQ and NMI go through $0314
 * and $0318 as the real Kernal's do), the monitor is entered through
 * mon_enter_via_trap at fixed clocks and by what its checkpoints and steps
 * stop at, the console reads a script, and the transcript (each prompt,
 * the line read echoed after it as a terminal shows it, all console
 * output), standard output, the error stream and the log from the first
 * entry on (where the monitor's output goes while it is not entered:
 * checkpoint reports and hit commands) land in files of a directory, which
 * is also the child's working directory. */
#ifndef ZEMU_TESTS_MONSESSION_H
#define ZEMU_TESTS_MONSESSION_H

#include <string>
#include <vector>

#include "framework/types.h"

/* The first entry: at a boundary of the idle loop. The reset leaves the
   clock at 6, LDA # and STA abs take 6 cycles, the loop's JMP 3, and with
   the display off from line 0 on nothing steals a cycle: the boundaries are
   at 12 + 3k. This one is in PAL frame 2, line 100, cycle 6. */
#define MONSESSION_ENTER_CLK 45618u

/* Separates the input of one monitor entry from the next: the console
   sees the end of its input there. */
#define MONSESSION_NEXT_ENTRY "\f\n"

struct MonSession {
    std::string input;                       /* entries separated by MONSESSION_NEXT_ENTRY */
    std::vector<cycle_count_t> entries = {MONSESSION_ENTER_CLK}; /* trap entries */
    cycle_count_t end_clk = MONSESSION_ENTER_CLK + 200000;        /* the child ends */
    void (*before_entry)(int entry) = nullptr; /* in the child, before each trap entry */
    /* At end_clk: true when the machine is as expected, else *why says. */
    bool (*finish)(std::string *why) = nullptr;
    std::string rom_dir; /* the ROM folder; empty: the session's directory */
};

/* Writes the synthetic ROM set ("kernal", "basic", "chargen") into dir. */
void monsession_write_roms(const std::string &dir);

/* The child's part: never returns. Starts the machine on the ROMs in dir
   (or in the session's rom_dir), runs the session and ends with "child ok"
   (status 0), or "child FAILED". */
[[noreturn]] void monsession_child(const MonSession &session, const std::string &dir);

/* What a session left in dir. */
struct MonSessionOutput {
    std::string transcript;
    std::string out;
    std::string err;
    std::string log;
};
MonSessionOutput monsession_output(const std::string &dir);

/* The 6502 code of a test, placed into RAM at addr. */
void monsession_poke(WORD addr, const std::vector<BYTE> &bytes);

#endif
