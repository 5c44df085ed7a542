/* instrsuite_test.cpp - the public 6510 instruction test suite run program by
 * program on the whole machine (memory map, CPU port, I/O) with the free
 * replacement ROMs, unthrottled. Each program is loaded as LOAD does, with
 * the BASIC pointers set, and started by typing RUN; a second run of the
 * suite takes every program from one of two D64 images cc1541 wrote (a
 * directory holds 144 files), typing LOAD"NAME",8 at the prompt for unit
 * 8's bus-level IEC device, the free Kernal driving the serial lines. A test has passed when
 * its own JMP $E16F (the LOAD entry it uses to chain to the next program)
 * executes from code in RAM with its " - ok" on the screen; it has failed
 * when it waits for a key in GETIN ($FFE4, with the Kernal mapped there)
 * after its code started. The
 * closing program is only a BASIC PRINT and passes when its completion line
 * is on the screen. Every program runs in a child process. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/attach.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace
{

const char *const SUITE = "lorenz-2.15"; /* folder of the test material */
const char *const FINISH_LINE = "TEST SUITE V2.15 COMPLETED";

/* Emulated time a program may take after RUN: the longest programs of the
   suite run for about a minute of emulated time. */
const cycle_count_t BUDGET = 300u * C64MACHINE_PAL_SECOND;
/* A LOAD from disk: the longest program (3.4 KB) takes about 5 s. */
const cycle_count_t LOAD_BUDGET = 30u * C64MACHINE_PAL_SECOND;

/* The program files of the suite: every file but the description and the
   version note. Sorted, so the test names are stable. */
std::vector<std::string> suite_programs(void)
{
    std::vector<std::string> names;
    /* The list is made when the tests are listed too, perhaps without
       ZEMU_TESTDATA and from another directory: fall back on the build's
       own default. */
    const char *env = getenv("ZEMU_TESTDATA");
    std::string dir = env != nullptr && *env ? env : ZEMU_TESTDATA_DEFAULT;
    dir += std::string("/") + SUITE;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return {"absent"}; /* one case that reports the missing material */
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n[0] == '.' || n == "VERSION" || n.find(".txt") != std::string::npos)
            continue;
        names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

/* ---- the suite on two disks ---- */

const size_t DISK_FILES = 144; /* a 1541 directory's entries */

/* The disk (0 or 1) that holds a program: the sorted programs in two
   halves. */
size_t disk_of(const std::string &name)
{
    std::vector<std::string> names = suite_programs();
    size_t at = (size_t)(std::find(names.begin(), names.end(), name) - names.begin());
    return at < (names.size() + 1) / 2 ? 0 : 1;
}

/* Writes the disk holding `name` with its half of the suite into `dir`:
   its path, or "" when cc1541 fails. */
std::string write_suite_disk(const std::string &dir, const std::string &name)
{
    std::vector<std::string> names = suite_programs();
    size_t half = (names.size() + 1) / 2, first = disk_of(name) * half;
    if (half > DISK_FILES)
        return "";
    /* -m: the names' hashes of a fast loader do not matter here. */
    std::vector<std::string> args = {"cc1541", "-q", "-m", "-n", first == 0 ? "SUITE 1" : "SUITE 2"};
    for (size_t i = first; i < names.size() && i < first + half; i++)
        args.insert(args.end(),
                    {"-f", names[i], "-w", testdata_path(std::string(SUITE) + "/" + names[i])});
    args.push_back("suite.d64");
    return run_tool_in(dir, args) == 0 ? dir + "/suite.d64" : "";
}

/* The name as cc1541 stores it and LOAD is typed: letters in upper case
   (unshifted PETSCII), '_' as 0xA4. */
std::string petscii_name(const std::string &name)
{
    std::string out;
    for (char c : name)
        out.push_back(c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c == '_' ? '\xA4' : c);
    return out;
}

/* ---- the run in the child ---- */

std::string program_path;
std::string disk_path;     /* the program's disk, or "" to load the host file */
std::string program_name;  /* its name on the disk */
std::string timing_file;   /* the LOAD's emulated time goes here */
cycle_count_t load_clk = 0; /* when LOAD was typed */
bool is_finish = false;
bool started = false;      /* the program's machine code has run */
WORD last_pc = 0;          /* the instruction before */
WORD last_ram_pc = 0;      /* the last instruction in RAM */
cycle_count_t run_clk = 0; /* when RUN was typed */

bool in_ram(WORD pc)
{
    return pc < 0xA000 || (pc >= 0xC000 && pc < 0xD000);
}

/* The name the program set up for its chained LOAD ($BB/$BC, $B7). */
std::string next_name(void)
{
    std::string name;
    WORD addr = (WORD)(c64_ram[0xBB] | (c64_ram[0xBC] << 8));
    for (int i = 0; i < c64_ram[0xB7]; i++) {
        char c = (char)c64_ram[(WORD)(addr + i)];
        name.push_back(c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c);
    }
    return name;
}

/* 1 while the CPU executes the Kernal ROM at $FFxx: with it switched out,
   a test may run its own code at $FFE4. */
bool kernal_mapped(void)
{
    return mem_tables.cur_base[0xFF] == c64_kernal_trap_copy + 0x1F00;
}

/* 1 when the instruction at pc (in RAM) is JMP $E16F. */
bool is_jmp_e16f(WORD pc)
{
    return c64_ram[pc] == 0x4C && c64_ram[(WORD)(pc + 1)] == 0x6F &&
           c64_ram[(WORD)(pc + 2)] == 0xE1;
}

void watch(WORD pc)
{
    if (!started && pc >= 0x0801 && in_ram(pc))
        started = true;
    if (started) {
        /* Straight from RAM, or back from an interrupt taken right after
           the program's JMP $E16F. */
        if (pc == 0xE16F && (in_ram(last_pc) || is_jmp_e16f(last_ram_pc))) {
            /* Its own success line must be on the screen too. */
            std::string text = c64machine_screen_text();
            if (text.find(" - OK") == std::string::npos)
                c64machine_exit(false, "chained on without \" - ok\":\n" + text);
            c64machine_exit(true, "passed after " + std::to_string(maincpu_clk - run_clk) +
                                      " cycles, next " + next_name());
        }
        if (pc == 0xFFE4 && kernal_mapped())
            c64machine_exit(false, "waits in GETIN:\n" + c64machine_screen_text());
    }
    last_pc = pc;
    if (in_ram(pc))
        last_ram_pc = pc;
}

int finish_poll(void *data)
{
    if (c64machine_screen_text().find(FINISH_LINE) != std::string::npos)
        c64machine_exit(true, "passed, completion line");
    return 0;
}

/* The program is in memory: type RUN, watch it. */
void run_program(void)
{
    if (c64machine_type("RUN\r") < 0)
        c64machine_exit(false, "keyboard buffer refused RUN");
    run_clk = maincpu_clk;
    c64machine_deadline(BUDGET, "cycle budget spent");
    if (is_finish)
        c64machine_poll(maincpu_clk + C64MACHINE_PAL_FRAME, C64MACHINE_PAL_FRAME, finish_poll,
                        nullptr);
    else
        c64machine_watch_pc(watch);
}

/* LOAD"NAME",8 is done. */
int loaded_poll(void *data)
{
    if (!c64machine_ready_after("LOAD\""))
        return 0;
    if (c64machine_screen_text().find("ERROR") != std::string::npos)
        c64machine_exit(false, "LOAD failed:\n" + c64machine_screen_text());
    FILE *f = fopen(timing_file.c_str(), "w");
    if (f != nullptr) {
        fprintf(f, "%u\n", maincpu_clk - load_clk);
        fclose(f);
    }
    run_program();
    return 1;
}

/* The BASIC prompt is up: load the program (from the host file as LOAD
   does, or by typing LOAD from the disk), then run it. */
int ready_poll(void *data)
{
    if (c64machine_screen_text().find("READY.") == std::string::npos)
        return 0;
    if (!disk_path.empty()) {
        std::string line = "LOAD\"" + petscii_name(program_name) + "\",8\r";
        if (c64machine_type(line.c_str()) < 0)
            c64machine_exit(false, "keyboard buffer refused LOAD");
        load_clk = maincpu_clk;
        c64machine_deadline(LOAD_BUDGET, "LOAD not done");
        c64machine_poll(maincpu_clk + C64MACHINE_PAL_FRAME, C64MACHINE_PAL_FRAME, loaded_poll,
                        nullptr);
        return 1;
    }
    std::string error;
    if (c64machine_load_prg(program_path, &error) < 0)
        c64machine_exit(false, error);
    run_program();
    return 1;
}

/* `disk`: the program's disk image (`name` on it) with unit 8's IEC
   device and no hardware drives, or "" to load `path` as a host file. */
[[noreturn]] void child_run(const std::string &roms, const std::string &path, bool finish,
                            const std::string &disk = "", const std::string &name = "",
                            const std::string &timing = "")
{
    program_path = path;
    is_finish = finish;
    disk_path = disk;
    program_name = name;
    timing_file = timing;
    if (disk.empty()) {
        c64machine_start(roms);
    } else {
        c64machine_start_with(roms, {{"DriveTrueEmulation", "0"}, {"IECDevice8", "1"}}, {});
        if (attach_disk(8, disk.c_str()) != 0)
            c64machine_exit(false, "attach " + disk);
    }
    c64machine_deadline(3 * C64MACHINE_PAL_SECOND, "no BASIC prompt");
    c64machine_poll(C64MACHINE_PAL_SECOND / 2, C64MACHINE_PAL_FRAME, ready_poll, nullptr);
    c64machine_run();
}

class InstructionSuite : public ::testing::TestWithParam<std::string>
{
};

class InstructionSuiteFromDisk : public ::testing::TestWithParam<std::string>
{
};

/* The harness itself on small programs: "10 SYS2061" and machine code. */
class SuiteHarness : public FreeRomsTest
{
  protected:
    TestTempDir tmp;
    std::string path; /* the program file, in tmp */
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(tmp.ok());
        path = tmp.file("program.prg");
    }
    void write_program(const std::vector<BYTE> &code)
    {
        std::vector<BYTE> prg = {0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00, 0x9E,
                                 '2',  '0',  '6',  '1',  0x00, 0x00, 0x00};
        prg.insert(prg.end(), code.begin(), code.end());
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(prg.data(), 1, prg.size(), f), prg.size());
        fclose(f);
    }
    /* `code`, then what a test does when it passes: print " - OK" through
       CHROUT and chain on with JMP $E16F. */
    static std::vector<BYTE> then_pass(std::vector<BYTE> code)
    {
        WORD msg = (WORD)(0x080D + code.size() + 16);
        code.insert(code.end(), {0xA2, 0x00,                               /* LDX #0 */
                                 0xBD, (BYTE)msg, (BYTE)(msg >> 8),        /* LDA msg,X */
                                 0xF0, 0x06,                               /* BEQ done */
                                 0x20, 0xD2, 0xFF,                         /* JSR $FFD2 */
                                 0xE8,                                     /* INX */
                                 0xD0, 0xF5,                               /* BNE loop */
                                 0x4C, 0x6F, 0xE1,                         /* done: JMP $E16F */
                                 0x20, 0x2D, 0x20, 0x4F, 0x4B, 0x00});     /* msg: " - OK" */
        return code;
    }
};

} // namespace

TEST_F(SuiteHarness, WaitingInGetinIsAFailure)
{
    write_program({0x20, 0xE4, 0xFF, 0xF0, 0xFB, 0x60}); /* JSR $FFE4: BEQ *-3 */
    EXPECT_EXIT(child_run(roms, path, false), ::testing::ExitedWithCode(1),
                "child FAILED: waits in GETIN");
}

/* Code of the test's own at $FFE4 with the Kernal switched out: it runs
   there and goes on to pass. */
TEST_F(SuiteHarness, OwnCodeAtFfe4WithTheKernalOutIsNoWait)
{
    write_program(then_pass({0x78,                         /* SEI */
                             0xA9, 0x35, 0x85, 0x01,       /* LDA #$35: STA $01 */
                             0xA9, 0x60, 0x8D, 0xE4, 0xFF, /* LDA #$60: STA $FFE4 (RTS) */
                             0x20, 0xE4, 0xFF,             /* JSR $FFE4 */
                             0xA9, 0x37, 0x85, 0x01,       /* LDA #$37: STA $01 */
                             0x58}));                      /* CLI */
    EXPECT_EXIT(child_run(roms, path, false), ::testing::ExitedWithCode(0), "child ok: passed");
}

TEST_F(SuiteHarness, ChainingWithoutItsSuccessLineIsAFailure)
{
    write_program({0x4C, 0x6F, 0xE1}); /* JMP $E16F */
    EXPECT_EXIT(child_run(roms, path, false), ::testing::ExitedWithCode(1),
                "child FAILED: chained on without");
}

TEST_F(SuiteHarness, SuccessLineThenJmpE16FFromRamIsAPass)
{
    write_program(then_pass({}));
    EXPECT_EXIT(child_run(roms, path, false), ::testing::ExitedWithCode(0), "child ok: passed");
}

TEST_P(InstructionSuite, Passes)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    if (GetParam() == "absent" || testdata_path(std::string(SUITE) + "/" + GetParam()).empty())
        GTEST_SKIP() << "test material " << SUITE << " not found (ZEMU_TESTDATA)";
    EXPECT_EXIT(child_run(roms, testdata_path(std::string(SUITE) + "/" + GetParam()),
                          GetParam() == "finish"),
                ::testing::ExitedWithCode(0), "child ok: passed");
}

TEST_P(InstructionSuiteFromDisk, Passes)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    if (GetParam() == "absent" || testdata_path(std::string(SUITE) + "/" + GetParam()).empty())
        GTEST_SKIP() << "test material " << SUITE << " not found (ZEMU_TESTDATA)";
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    std::string disk = write_suite_disk(tmp.path(), GetParam());
    ASSERT_FALSE(disk.empty()) << "cc1541 could not write the suite's disk";
    EXPECT_EXIT(child_run(roms, "", GetParam() == "finish", disk, GetParam(), tmp.file("load")),
                ::testing::ExitedWithCode(0), "child ok: passed");
    std::string cycles = TestTempDir::read(tmp.file("load"));
    if (!cycles.empty())
        std::printf("LOAD took %s emulated cycles\n", cycles.substr(0, cycles.size() - 1).c_str());
}

/* Test names: the program's name with its other characters as '_'. */
std::string program_test_name(const ::testing::TestParamInfo<std::string> &info)
{
    std::string n = info.param;
    for (char &c : n)
        if (!isalnum((unsigned char)c))
            c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Suite, InstructionSuite, ::testing::ValuesIn(suite_programs()),
                         program_test_name);
INSTANTIATE_TEST_SUITE_P(Disk, InstructionSuiteFromDisk, ::testing::ValuesIn(suite_programs()),
                         program_test_name);
