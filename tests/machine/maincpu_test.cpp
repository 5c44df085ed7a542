/* maincpu_test.cpp - the main 6510 run bare over the flat-RAM and logging
 * buses: the functional test image, cycle counts of all 256 opcodes, access
 * clocks and dummy reads, undocumented opcodes, decimal mode, interrupt
 * sampling, BRK and ROM traps, resets, JAM and the MAINCPU snapshot. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/snapshot.h"
#include "framework/traps.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/cpubus.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace {

/* ------------------------------------------------------------------------ */
/* Helpers */

class MaincpuTest : public ::testing::Test {
protected:
    /* The clock is given back afterwards: the machine tests that run later
       in the same program set their first alarms from a fresh clock. */
    cycle_count_t saved_clk = 0;
    void SetUp() override
    {
        // The clock is saved before cpubus_flat_setup, which starts it again at 6. Saved
        // afterwards, the value handed back in TearDown would be the test's own start and not the
        // clock the program had before.
        saved_clk = maincpu_clk;
        cpubus_flat_setup();
        // With SP at $FF the first push lands at $01FF and the next at $01FE, the addresses the
        // JSR and BRK tests read directly. Tests that call cpubus_flat_setup again and care about
        // the stack set SP again themselves.
        maincpu_regs.sp = 0xFF;
    }
    void TearDown() override
    {
        maincpu_clk = saved_clk;
    }

    /* Runs from pc until `cycles` have run (checked at boundaries). */
    static int run(WORD pc, cycle_count_t cycles, int stop_pc = -1)
    {
        // A stop_pc of -1 equals no 16-bit address, so by default the cycle budget ends the run.
        // The result tells why the run ended, and tests with a stop address compare it with
        // MAINCPU_BARE_STOP_PC. The null member is the place of the JAM callback, which the JAM
        // test fills in.
        maincpu_bare_config_t cfg = {cycles, stop_pc, nullptr};
        return maincpu_run_bare(pc, &cfg);
    }

    /* Executes exactly one instruction at pc; returns its cycles. */
    static cycle_count_t step(WORD pc)
    {
        // A budget of one cycle is used up by whatever runs first, and since the budget is checked
        // at instruction boundaries, that instruction still completes. LDA # therefore returns 2
        // and BRK returns 7. When an interrupt is due, the same budget covers the interrupt entry
        // instead of an instruction.
        cycle_count_t start = maincpu_clk;
        run(pc, 1);
        return maincpu_clk - start;
    }

    static void poke(WORD addr, std::initializer_list<BYTE> bytes)
    {
        std::vector<BYTE> v(bytes);
        cpubus_poke(addr, v.data(), v.size());
    }

    // Stores the target low byte first, as the 6502 reads its vectors: vector(0xFFFE, 0x3456) puts
    // $56 at $FFFE and $34 at $FFFF. The second index is not wrapped to 16 bits, so `at` has to
    // stay below $FFFF.
    static void vector(WORD at, WORD target)
    {
        c64_ram[at] = (BYTE)target;
        c64_ram[at + 1] = (BYTE)(target >> 8);
    }

    static BYTE status()
    {
        // N and Z live in fields of their own, n and z, and not in p, so the status byte has to be
        // put together by mos6510_get_status. Reading p alone would miss both flags. The result
        // has bit 5 set even when p is 0.
        return mos6510_get_status(&maincpu_regs);
    }
};

// Writes one access with its clock relative to `start`, so that expected strings do not depend on
// the clock a test began at. A flagged store to $1234 six clocks after `start` becomes
// "W1234@+6r".
std::string access_text(const cpubus_access_t &a, cycle_count_t start)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%c%04X@+%d%s", a.kind, a.addr, (int)(a.clk - start),
             a.rmw ? "r" : "");
    return buf;
}

/* The log since `start`, as "R1210@+3 W1310@+5r ..." (r: rmw flag set). */
std::string log_text(cycle_count_t start)
{
    // The whole log is printed, including entries older than `start`, which would show up with
    // negative offsets. A test that takes two steps has to call cpubus_log_clear between them.
    std::string out;
    for (unsigned int i = 0; i < cpubus_log_count; i++) {
        if (!out.empty())
            out += ' ';
        out += access_text(cpubus_log[i], start);
    }
    return out;
}

/* ------------------------------------------------------------------------ */
/* Real 6502 code */

TEST_F(MaincpuTest, FunctionalTestImageReachesSuccessLoop)
{
    std::string path = testdata_path("cpu/6502_functional_test.bin");
    if (path.empty())
        GTEST_SKIP() << "6502 functional test image not found (set ZEMU_TESTDATA)";
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The image covers the whole of c64_ram, zero page, stack and vectors included, so nothing of
    // the flat setup's memory remains. The size check stops the test on a short file, which would
    // leave a mix of image and old RAM.
    size_t got = fread(c64_ram, 1, sizeof c64_ram, f);
    fclose(f);
    ASSERT_EQ(got, sizeof c64_ram);

    // The image signals success by reaching its loop at $3469. A failing check inside it loops at
    // its own address and never gets there, so the 200 million cycle budget is what ends such a
    // run, and the PC it leaves names the failing check.
    int why = run(0x0400, 200000000u, 0x3469);
    EXPECT_EQ(why, MAINCPU_BARE_STOP_PC)
        << "stuck at $" << std::hex << maincpu_regs.pc << " (a failing test loops there)";
    EXPECT_EQ(maincpu_regs.pc, 0x3469u);
}

/* Not a test: the bare CPU's speed on the functional test image.
   ./build/tests/test_machine --gtest_also_run_disabled_tests \
       --gtest_filter='*Benchmark*' */
TEST_F(MaincpuTest, DISABLED_BenchmarkFunctionalTestImage)
{
    std::string path = testdata_path("cpu/6502_functional_test.bin");
    if (path.empty())
        GTEST_SKIP() << "6502 functional test image not found (set ZEMU_TESTDATA)";
    // The program changes its own memory as it runs, so an untouched copy is kept here and put
    // back before each round.
    std::vector<BYTE> image(0x10000);
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fread(image.data(), 1, image.size(), f), image.size());
    fclose(f);

    double best = 0.0;
    uint64_t cycles_per_run = 0;
    for (int round = 0; round < 5; round++) {
        memcpy(c64_ram, image.data(), image.size());
        // There is no new flat setup between rounds, so the clock is set back by hand. The cycle
        // count below is taken as the clock minus this same 6.
        maincpu_clk = 6;
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(run(0x0400, 200000000u, 0x3469), MAINCPU_BARE_STOP_PC);
        auto t1 = std::chrono::steady_clock::now();
        cycles_per_run = maincpu_clk - 6;
        // Emulated cycles divided by host seconds and by a million. For example, 96,000,000 cycles
        // in 0.5 seconds would be 192 MHz. The memcpy lies before t0 and is not timed.
        double mhz = cycles_per_run / std::chrono::duration<double>(t1 - t0).count() / 1e6;
        if (mhz > best)
            best = mhz;
    }
    printf("bare CPU: %llu cycles per run, best of 5: %.1f emulated MHz\n",
           (unsigned long long)cycles_per_run, best);
}

/* ------------------------------------------------------------------------ */
/* Opcode tables */

TEST_F(MaincpuTest, WriteCycleAndWordOperandTablesFollowTheOpcodeClasses)
{
    for (int op = 0; op < 256; op++) {
        int lo = op & 0x0F, row = op >> 4;
        // The expected values come from the bit layout of the opcodes and not from a second table.
        // Columns 6 and E are read-modify-write except in rows 8 to B, where they hold loads,
        // stores and register moves such as STX $86 and LDX $A6.
        bool rmw_doc = (lo == 0x6 || lo == 0xE) && (row < 0x8 || row >= 0xC);
        bool rmw_undoc = ((lo == 0x3 || lo == 0x7 || lo == 0xF) && (row < 0x8 || row >= 0xC))
                         || op == 0x1B || op == 0x3B || op == 0x5B || op == 0x7B
                         || op == 0xDB || op == 0xFB;
        // Starts from the range $81 to $9F, which is mostly stores, and takes out what writes
        // nothing there: the immediate NOOPs, DEY, TXA, ANE, BCC, a JAM, TYA and TXS.
        bool store = (op >= 0x81 && op <= 0x9F && op != 0x82 && op != 0x88 && op != 0x8A
                      && op != 0x8B && op != 0x90 && op != 0x92 && op != 0x98 && op != 0x9A
                      && op != 0x89 && op != 0x80);
        // The count is the number of write cycles on the real chip: BRK pushes three bytes, JSR
        // pushes two, a read-modify-write writes the old value and then the new one, and PHP, PHA
        // and the stores write once.
        int expect = 0;
        if (op == 0x00)
            expect = 3;
        else if (op == 0x20 || rmw_doc || rmw_undoc)
            expect = 2;
        else if (op == 0x08 || op == 0x48 || store)
            expect = 1;
        EXPECT_EQ(maincpu_opcode_write_cycles[op], expect) << "opcode " << op;

        // Columns C to F take a 16-bit address in both kinds of row, and columns 9 and B do so in
        // the odd rows, where they are absolute,Y. By this rule JSR ($20) is expected to have 0 in
        // the table, although an address follows it.
        bool word = lo >= 0xC || ((row & 1) && (lo == 0x9 || lo == 0xB));
        EXPECT_EQ(maincpu_opcode_word_operand[op], word ? 1 : 0) << "opcode " << op;
    }
}

/* Published NMOS cycle counts without a page crossing; 0 marks JAM and the
   branches (tested separately). */
const int expected_cycles[256] = {
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,
    0, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,
    0, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,
    0, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,
};

/* Loads in the absolute X/Y and (zp),Y modes take one more cycle when the
   index carries into the next page. */
bool crossing_adds_cycle(int op)
{
    int lo = op & 0x0F, row = op >> 4;
    // The even rows hold immediate, zero page, absolute and (zp,X) forms, none of which adds an
    // index to a full 16-bit address with an extra cycle for the carry.
    if (!(row & 1))
        return false;
    // Row 9 holds the stores. They spend the cycle for fixing the high byte whether or not a page
    // is crossed, so it is already in expected_cycles: STA abs,X is 5 there, while LDA abs,X is 4.
    bool load_row = row != 0x9;
    if (lo == 0x1 || lo == 0x9 || lo == 0xD)
        return load_row; /* (zp),Y, abs,Y, abs,X of the ALU group */
    // Loads outside the regular columns: LAX (zp),Y, LAS abs,Y, LDY abs,X, LDX abs,Y and LAX
    // abs,Y. The read-modify-write opcodes near them fall through to false, as their 7 or 8 cycles
    // are fixed.
    if (op == 0xB3 || op == 0xBB || op == 0xBC || op == 0xBE || op == 0xBF)
        return true;
    if (lo == 0xC && op != 0x9C)
        return true; /* NOOP abs,X and LDY abs,X */
    return false;
}

bool is_jam(int op)
{
    // Column 2 without its immediate forms, the NOOPs $82, $C2 and $E2 and LDX $A2. That leaves
    // twelve opcodes, the same ones the JAM test lists.
    return (op & 0x0F) == 0x02 && op != 0x82 && op != 0xA2 && op != 0xC2 && op != 0xE2;
}

TEST_F(MaincpuTest, EveryOpcodeTakesItsCycleCountWithAndWithoutPageCrossing)
{
    for (int op = 0; op < 256; op++) {
        // JAM has no cycle count to compare. The mask picks $10, $30, $50 and so on up to $F0, the
        // eight branches, whose time depends on the flags and the target.
        if (is_jam(op) || (op & 0x1F) == 0x10)
            continue;
        for (int crossing = 0; crossing < 2; crossing++) {
            cpubus_flat_setup();
            // The operand is $2010 with an index of $01, giving $2011 in the same page, or $20F0
            // with an index of $20, giving $2110 in the next one. The zero-page modes use the same
            // low byte as their address.
            BYTE lo = crossing ? 0xF0 : 0x10;
            poke(0x1000, {(BYTE)op, lo, 0x20});
            /* pointers for (zp,X) and (zp),Y in both variants */
            poke(0x10, {0x10, 0x20, 0x10, 0x20});
            // This is the pointer for (zp),Y when crossing: $20F0 plus Y $20 is $2110. For (zp,X)
            // the sum $F0 + $20 wraps to $10, which is why the bytes at $10 are needed in the
            // crossing round as well.
            poke(0xF0, {0xF0, 0x20});
            maincpu_regs.x = maincpu_regs.y = crossing ? 0x20 : 0x01;
            // Leaves room on both sides within page 1: RTI can pull three bytes from $01F1 on and
            // BRK can push three from $01F0 down, without wrapping the stack pointer.
            maincpu_regs.sp = 0xF0;
            int expect = expected_cycles[op] + ((crossing && crossing_adds_cycle(op)) ? 1 : 0);
            EXPECT_EQ((int)step(0x1000), expect)
                << "opcode $" << std::hex << op << (crossing ? " crossing" : "");
        }
    }
}

TEST_F(MaincpuTest, BranchesTakeTwoThreeOrFourCycles)
{
    struct Case {
        BYTE opcode;     /* branch */
        BYTE status;     /* flags before it */
        WORD at;         /* address of the branch */
        BYTE offset;
        int cycles;
        WORD pc_after;
        bool delays;     /* OPINFO_DELAYS_INTERRUPT expected */
    };
    // The page comparison is between the target and the instruction after the branch, not the
    // branch itself. BNE at $10EE continues at $10F0: offset $10 gives $1100, another page and 4
    // cycles, while offset $08 gives $10F8 and 3 cycles.
    const Case cases[] = {
        {0xD0, 0x00, 0x10EE, 0x10, 4, 0x1100, false}, /* BNE taken into the next page */
        {0xD0, 0x00, 0x10EE, 0x08, 3, 0x10F8, true},  /* BNE taken, same page */
        {0xD0, 0x02, 0x10EE, 0x08, 2, 0x10F0, false}, /* BNE not taken */
        {0xF0, 0x02, 0x1002, 0xF0, 4, 0x0FF4, false}, /* BEQ back into the previous page */
        {0x10, 0x80, 0x1000, 0x05, 2, 0x1002, false}, /* BPL with N set */
        {0x30, 0x80, 0x1000, 0x05, 3, 0x1007, true},  /* BMI */
        {0x50, 0x00, 0x1000, 0x05, 3, 0x1007, true},  /* BVC */
        {0x70, 0x40, 0x1000, 0x05, 3, 0x1007, true},  /* BVS */
        {0x90, 0x01, 0x1000, 0x05, 2, 0x1002, false}, /* BCC with C set */
        {0xB0, 0x01, 0x1000, 0x05, 3, 0x1007, true},  /* BCS */
        {0xD0, 0x00, 0xFFFC, 0x05, 4, 0x0003, false}, /* wraps at 16 bits */
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        poke(c.at, {c.opcode, c.offset});
        mos6510_set_status(&maincpu_regs, c.status);
        EXPECT_EQ((int)step(c.at), c.cycles) << "branch at " << std::hex << c.at;
        EXPECT_EQ(maincpu_regs.pc, c.pc_after);
        // The flag is expected exactly for the branches that take three cycles. The interrupt code
        // needs it because such a branch holds an interrupt back by one more cycle; a branch not
        // taken or one that crosses a page does not.
        EXPECT_EQ((maincpu_last_opcode_info & OPINFO_DELAYS_INTERRUPT) != 0, c.delays);
    }
}

/* ------------------------------------------------------------------------ */
/* Access clocks, dummy reads, RMW store */

TEST_F(MaincpuTest, DataAccessesHappenAtTheirCyclesWithTheDummyReads)
{
    // In the log strings a read carries the clock before its cycle and a store the clock after it.
    // In the fourth cycle of an absolute access, LDA shows R1234@+3 and STA shows W1234@+4.
    struct Case {
        const char *what;
        std::vector<BYTE> code; /* at $0400 */
        BYTE x, y;
        int cycles;
        bool pointer;           /* the first two reads are the zero-page pointer */
        const char *log;        /* accesses on the logged pages $00, $12, $13 */
    };
    /* Zero-page pointers: $52/$53 -> $12F0, $FF/$00 -> $1234. Pointer reads
       have no defined clock and are shown without one. */
    const Case cases[] = {
        {"LDA $12F0,X crossing", {0xBD, 0xF0, 0x12}, 0x20, 0, 5, false, "R1210@+3 R1310@+4"},
        {"LDA $12F0,X", {0xBD, 0xF0, 0x12}, 0x05, 0, 4, false, "R12F5@+3"},
        {"STA $12F0,X", {0x9D, 0xF0, 0x12}, 0x05, 0, 5, false, "R12F5@+3 W12F5@+5"},
        {"STA $12F0,Y crossing", {0x99, 0xF0, 0x12}, 0, 0x20, 5, false, "R1210@+3 W1310@+5"},
        {"LDA $1234", {0xAD, 0x34, 0x12}, 0, 0, 4, false, "R1234@+3"},
        {"STA $1234", {0x8D, 0x34, 0x12}, 0, 0, 4, false, "W1234@+4"},
        {"INC $1234", {0xEE, 0x34, 0x12}, 0, 0, 6, false, "R1234@+3 W1234@+6r"},
        {"ROL $12F0,X crossing", {0x3E, 0xF0, 0x12}, 0x20, 0, 7, false,
         "R1210@+3 R1310@+4 W1310@+7r"},
        {"LSR $12F0,X", {0x5E, 0xF0, 0x12}, 0x01, 0, 7, false, "R12F1@+3 R12F1@+4 W12F1@+7r"},
        {"LDA $40", {0xA5, 0x40}, 0, 0, 3, false, "R0040@+2"},
        {"STA $40", {0x85, 0x40}, 0, 0, 3, false, "W0040@+3"},
        {"LDA $F0,X wraps in page 0", {0xB5, 0xF0}, 0x20, 0, 4, false, "R0010@+2"},
        {"STX $40,Y", {0x96, 0x40}, 0, 0x01, 4, false, "W0041@+4"},
        {"SAX $40,Y", {0x97, 0x40}, 0, 0x01, 4, false, "W0041@+4"},
        {"ASL $40", {0x06, 0x40}, 0, 0, 5, false, "R0040@+2 W0040@+5r"},
        {"DEC $40,X", {0xD6, 0x40}, 0x01, 0, 6, false, "R0041@+2 W0041@+6r"},
        {"LDA ($50,X)", {0xA1, 0x50}, 0x02, 0, 6, true, "R0052 R0053 R12F0@+2"},
        {"STA ($50,X)", {0x81, 0x50}, 0x02, 0, 6, true, "R0052 R0053 W12F0@+6"},
        {"SLO ($50,X)", {0x03, 0x50}, 0x02, 0, 8, true, "R0052 R0053 R12F0@+2 W12F0@+8r"},
        {"LDA ($52),Y", {0xB1, 0x52}, 0, 0x05, 5, true, "R0052 R0053 R12F5@+2"},
        {"LDA ($52),Y crossing", {0xB1, 0x52}, 0, 0x20, 6, true, "R0052 R0053 R1210@+2 R1310@+3"},
        {"STA ($52),Y", {0x91, 0x52}, 0, 0x05, 6, true, "R0052 R0053 R12F5@+5 W12F5@+6"},
        {"DCP ($52),Y crossing", {0xD3, 0x52}, 0, 0x20, 8, true,
         "R0052 R0053 R1210@+5 R1310@+6 W1310@+8r"},
        {"LDA ($FF,X): pointer from $FF and $00", {0xA1, 0xFF}, 0, 0, 6, true,
         "R00FF R0000 R1234@+2"},
        {"NOOP $1234 reads", {0x0C, 0x34, 0x12}, 0, 0, 4, false, "R1234@+3"},
        {"NOOP $12F0,X crossing reads twice", {0x1C, 0xF0, 0x12}, 0x20, 0, 5, false,
         "R1210@+3 R1310@+4"},
        {"NOOP $40 touches nothing", {0x04, 0x40}, 0, 0, 3, false, ""},
        {"NOOP $40,X touches nothing", {0x14, 0x40}, 0x01, 0, 4, false, ""},
        {"LDA $FFF0,X wraps into page 0", {0xBD, 0xF0, 0xFF}, 0x20, 0, 5, false, "R0010@+4"},
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        // The code runs in page $04, which is not logged, so opcode and operand fetches stay out
        // of the strings and the data accesses stand alone.
        cpubus_log_pages(0x00, 0x00);
        cpubus_log_pages(0x12, 0x13);
        cpubus_poke(0x0400, c.code.data(), c.code.size());
        poke(0x52, {0xF0, 0x12});
        // The pointer for LDA ($FF,X) has its low byte at $FF and its high byte at $00, because
        // the second read wraps within the zero page. A read at $0100 instead would miss the $12.
        c64_ram[0x00FF] = 0x34;
        c64_ram[0x0000] = 0x12;
        maincpu_regs.x = c.x;
        maincpu_regs.y = c.y;
        maincpu_regs.sp = 0xFF;
        cycle_count_t start = maincpu_clk;
        EXPECT_EQ((int)step(0x0400), c.cycles) << c.what;
        std::string got;
        for (unsigned int i = 0; i < cpubus_log_count; i++) {
            std::string one = access_text(cpubus_log[i], start);
            // Cuts the text after the kind and the four address digits, so "R0052@+2" becomes
            // "R0052". The first two entries are the pointer reads in each case that sets
            // `pointer`.
            if (c.pointer && i < 2)
                one = one.substr(0, 5);
            got += (got.empty() ? "" : " ") + one;
        }
        EXPECT_EQ(got, c.log) << c.what;
        // The flag is raised around the store of a read-modify-write and has to be down again when
        // the instruction ends, or the next plain store would be logged as one.
        EXPECT_EQ(maincpu_rmw_flag, 0) << c.what;
    }
}

TEST_F(MaincpuTest, RmwOnAnIoRegisterIsOneReadAndOneFlaggedStore)
{
    // Reads of page $D0 give $7F, so the INC has to store $80, the value checked below.
    cpubus_io_pages(0xD0, 0xD0, 0x7F);
    poke(0x0400, {0xEE, 0x19, 0xD0}); /* INC $D019 */
    cycle_count_t start = maincpu_clk;
    EXPECT_EQ(step(0x0400), 6u);
    // The real chip writes the register twice, first the old value and then the new. Here the CPU
    // makes a single store and marks it with the flag, so a bus that needs the first write has to
    // act on the flag.
    ASSERT_EQ(cpubus_log_count, 2u);
    EXPECT_EQ(access_text(cpubus_log[0], start), "RD019@+3");
    EXPECT_EQ(access_text(cpubus_log[1], start), "WD019@+6r");
    EXPECT_EQ(cpubus_log[1].value, 0x80);
    EXPECT_EQ(maincpu_rmw_flag, 0);
}

TEST_F(MaincpuTest, JmpIndirectTakesTheHighByteFromTheSamePage)
{
    // The pointer is at the last byte of a page, and the NMOS chip does not carry into its high
    // byte. The target's high byte comes from $1000 and gives $1234; with a carry, $1100 would be
    // read and the jump would go to $9934.
    poke(0x0400, {0x6C, 0xFF, 0x10});
    c64_ram[0x10FF] = 0x34;
    c64_ram[0x1000] = 0x12;
    c64_ram[0x1100] = 0x99;
    EXPECT_EQ(step(0x0400), 5u);
    EXPECT_EQ(maincpu_regs.pc, 0x1234u);
}

TEST_F(MaincpuTest, JsrReadsItsHighByteAfterPushing)
{
    /* JSR at $01FD: the pushes overwrite its own operand high byte at $01FF
       with the return address's high byte $01. */
    poke(0x01FD, {0x20, 0x80, 0x40});
    // The low operand byte $80 is fetched before the pushes. The pushes then put $01 at $01FF over
    // the operand's $40, and the high byte is read last, so the jump goes to $0180. Fetching the
    // operand in one piece would give $4080.
    maincpu_regs.sp = 0xFF;
    EXPECT_EQ(step(0x01FD), 6u);
    EXPECT_EQ(maincpu_regs.pc, 0x0180u);
    EXPECT_EQ(maincpu_regs.sp, 0xFDu);

    cpubus_flat_setup();
    poke(0x0400, {0x20, 0x00, 0x20, 0xEA});
    poke(0x2000, {0x60});
    maincpu_regs.sp = 0xFF;
    EXPECT_EQ(step(0x0400), 6u);
    EXPECT_EQ(maincpu_regs.pc, 0x2000u);
    // JSR pushes the address of its own last byte, $0402, high byte first. RTS adds one after
    // pulling it, which makes the program go on at $0403.
    EXPECT_EQ(c64_ram[0x01FF], 0x04);
    EXPECT_EQ(c64_ram[0x01FE], 0x02);
    EXPECT_EQ(step(0x2000), 6u);
    EXPECT_EQ(maincpu_regs.pc, 0x0403u);
}

TEST_F(MaincpuTest, FetchFromAPageWithoutDirectRegionUsesThePageFunctions)
{
    // A logged page has no direct region, so instruction bytes are fetched through the page's read
    // function and appear in the log with their clocks. In the other tests the code pages are
    // direct and their fetches are not logged.
    cpubus_log_pages(0x20, 0x20);
    poke(0x2000, {0xA9, 0x42, 0x77});      /* LDA #$42 */
    poke(0x2002, {0xAD, 0x34, 0x12, 0xEA}); /* LDA $1234 */
    cycle_count_t start = maincpu_clk;
    EXPECT_EQ(step(0x2000), 2u);
    EXPECT_EQ(log_text(start), "R2000@+0 R2001@+1");
    // log_text prints everything logged so far, so the two reads of LDA # have to go before the
    // next step. The data read of LDA $1234 is not expected in the second string, as page $12 is
    // not logged.
    cpubus_log_clear();
    start = maincpu_clk;
    EXPECT_EQ(step(0x2002), 4u);
    EXPECT_EQ(log_text(start), "R2002@+0 R2003@+1 R2004@+2");

    /* the last addresses of memory: the operand comes from the guard entry */
    cpubus_flat_setup();
    // Page 0 is logged while page $FF stays direct, so the opcode fetch at $FFFF leaves no entry
    // and the operand fetch at $0000 does. The PC then wraps from $FFFF + 2 to $0001.
    cpubus_log_pages(0x00, 0x00);
    poke(0xFFFF, {0xA9});
    c64_ram[0] = 0x5A;
    cycle_count_t s2 = maincpu_clk;
    EXPECT_EQ(step(0xFFFF), 2u);
    EXPECT_EQ(log_text(s2), "R0000@+1");
    EXPECT_EQ(maincpu_regs.a, 0x5A);
    EXPECT_EQ(maincpu_regs.pc, 0x0001u);
}

/* ------------------------------------------------------------------------ */
/* Results: undocumented opcodes and decimal mode */

TEST_F(MaincpuTest, OperationsGiveTheirResults)
{
    struct Case {
        const char *what;
        std::vector<BYTE> code; /* at $0400, one instruction; $40 holds $99 */
        BYTE a, x, status;      /* before */
        BYTE ra, rx, rstatus;   /* after (bit 5 always set) */
    };
    // Decimal flags come from different stages of the sum. For 99+01 the low digits give 10,
    // corrected to $10, and the sum before the high correction is $A0, which sets N. The
    // correction then gives 00 with carry, but Z stays clear because the binary sum is $9A. The
    // status is $80 + $20 + $08 + $01 = $A9.
    const Case cases[] = {
        {"ADC dec 09+01", {0x69, 0x01}, 0x09, 0, 0x08, 0x10, 0, 0x28},
        {"ADC dec 99+01: Z from the binary sum", {0x69, 0x01}, 0x99, 0, 0x08, 0x00, 0, 0xA9},
        {"ADC dec 58+46+1: N, V before adjusting", {0x69, 0x46}, 0x58, 0, 0x09, 0x05, 0, 0xE9},
        {"ADC bin 7F+01", {0x69, 0x01}, 0x7F, 0, 0x00, 0x80, 0, 0xE0},
        {"ADC bin FF+01", {0x69, 0x01}, 0xFF, 0, 0x00, 0x00, 0, 0x23},
        {"SBC dec 00-01", {0xE9, 0x01}, 0x00, 0, 0x09, 0x99, 0, 0xA8},
        {"SBC dec 46-12", {0xE9, 0x12}, 0x46, 0, 0x09, 0x34, 0, 0x29},
        {"SBC bin 50-B0", {0xE9, 0xB0}, 0x50, 0, 0x01, 0xA0, 0, 0xE0},
        {"USBC dec 00-01", {0xEB, 0x01}, 0x00, 0, 0x09, 0x99, 0, 0xA8},
        {"USBC bin 50-B0", {0xEB, 0xB0}, 0x50, 0, 0x01, 0xA0, 0, 0xE0},
        {"ANE", {0x8B, 0xFF}, 0x00, 0xFF, 0x00, 0xEE, 0xFF, 0xA0},
        {"LXA", {0xAB, 0xFF}, 0x00, 0x12, 0x00, 0xEE, 0xEE, 0xA0},
        {"SBX borrow", {0xCB, 0x04}, 0x0F, 0xF3, 0x00, 0x0F, 0xFF, 0xA0},
        {"SBX", {0xCB, 0x02}, 0x0F, 0xF3, 0x00, 0x0F, 0x01, 0x21},
        {"ARR bin C=1 A=FF", {0x6B, 0xFF}, 0xFF, 0, 0x01, 0xFF, 0, 0xA1},
        {"ARR bin bits 6,5 set", {0x6B, 0xFF}, 0xC0, 0, 0x00, 0x60, 0, 0x21},
        {"ARR bin V", {0x6B, 0xFF}, 0x80, 0, 0x00, 0x40, 0, 0x61},
        {"ARR dec both fixes", {0x6B, 0xFF}, 0xFF, 0, 0x09, 0x55, 0, 0xA9},
        {"ARR dec low fix", {0x6B, 0x0F}, 0x0F, 0, 0x08, 0x0D, 0, 0x28},
        {"ANC", {0x0B, 0x80}, 0xFF, 0, 0x00, 0x80, 0, 0xA1},
        {"ANC 2B", {0x2B, 0x7F}, 0xFF, 0, 0x01, 0x7F, 0, 0x20},
        {"ASR", {0x4B, 0x03}, 0xFF, 0, 0x00, 0x01, 0, 0x21},
        {"LAX zp", {0xA7, 0x40}, 0x00, 0x00, 0x00, 0x99, 0x99, 0xA0},
        {"SLO zp", {0x07, 0x40}, 0x01, 0, 0x00, 0x33, 0, 0x21},
        {"RLA zp", {0x27, 0x40}, 0xFF, 0, 0x01, 0x33, 0, 0x21},
        {"SRE zp", {0x47, 0x40}, 0x00, 0, 0x00, 0x4C, 0, 0x21},
        {"RRA zp: ADC with the carry out of ROR", {0x67, 0x40}, 0x01, 0, 0x00, 0x4E, 0, 0x20},
        {"DCP zp", {0xC7, 0x40}, 0x98, 0, 0x00, 0x98, 0, 0x23},
        {"ISB zp", {0xE7, 0x40}, 0x9A, 0, 0x01, 0x00, 0, 0x23},
        {"BIT zp", {0x24, 0x40}, 0x66, 0, 0x00, 0x66, 0, 0xA2},
        {"CMP #", {0xC9, 0x40}, 0x40, 0, 0x00, 0x40, 0, 0x23},
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        cpubus_poke(0x0400, c.code.data(), c.code.size());
        // The operand of the zero-page cases. RRA, for example, rotates $99 right with carry clear
        // to $4C and carry 1, then adds: $01 + $4C + 1 = $4E.
        c64_ram[0x40] = 0x99;
        maincpu_regs.a = c.a;
        maincpu_regs.x = c.x;
        mos6510_set_status(&maincpu_regs, (BYTE)(c.status | 0x20));
        step(0x0400);
        EXPECT_EQ(maincpu_regs.a, c.ra) << c.what;
        EXPECT_EQ(maincpu_regs.x, c.rx) << c.what;
        EXPECT_EQ(status(), c.rstatus) << c.what;
    }
}

TEST_F(MaincpuTest, ShGroupStoresWithTheCarriedHighBytePlusOne)
{
    struct Case {
        std::vector<BYTE> code;
        BYTE a, x, y, sp;
        WORD addr;
        BYTE value;
        BYTE sp_after;
    };
    // The stored value is a register value ANDed with the high byte of the final address plus one.
    // For SHA $12F0,Y with Y $20 the address is $1310 and the mask $14; with Y $05 it is $12F5 and
    // $13. SHS first sets SP to A AND X, $F0 AND $3F = $30, and then stores $30 AND $13 = $10.
    const Case cases[] = {
        {{0x9F, 0xF0, 0x12}, 0xFF, 0xFF, 0x20, 0xFF, 0x1310, 0x14, 0xFF}, /* SHA abs,Y crossing */
        {{0x9F, 0xF0, 0x12}, 0xFF, 0xFF, 0x05, 0xFF, 0x12F5, 0x13, 0xFF}, /* SHA abs,Y */
        {{0x93, 0x60}, 0xF7, 0x3F, 0x20, 0xFF, 0x1310, 0x14 & 0x37, 0xFF}, /* SHA (zp),Y */
        {{0x9E, 0xF0, 0x12}, 0x00, 0xFF, 0x20, 0xFF, 0x1310, 0x14, 0xFF}, /* SHX abs,Y */
        {{0x9C, 0xF0, 0x12}, 0x00, 0x05, 0xFF, 0xFF, 0x12F5, 0x13, 0xFF}, /* SHY abs,X */
        {{0x9B, 0xF0, 0x12}, 0xF0, 0x3F, 0x05, 0xFF, 0x12F5, 0x30 & 0x13, 0x30}, /* SHS */
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        cpubus_poke(0x0400, c.code.data(), c.code.size());
        poke(0x60, {0xF0, 0x12});
        // $AA differs from the expected value in each case, so a store that is missing or goes to
        // another address is noticed.
        c64_ram[c.addr] = 0xAA;
        maincpu_regs.a = c.a;
        maincpu_regs.x = c.x;
        maincpu_regs.y = c.y;
        maincpu_regs.sp = c.sp;
        step(0x0400);
        EXPECT_EQ(c64_ram[c.addr], c.value) << "opcode " << std::hex << (int)c.code[0];
        EXPECT_EQ(maincpu_regs.sp, c.sp_after);
    }

    /* LAS: A, X, SP := M AND SP */
    cpubus_flat_setup();
    poke(0x0400, {0xBB, 0x00, 0x20});
    // LAS reads $2000 + Y = $2003 and ANDs it with SP: $5C AND $F4 = $54, which goes to all three
    // registers.
    c64_ram[0x2003] = 0x5C;
    maincpu_regs.y = 3;
    maincpu_regs.sp = 0xF4;
    EXPECT_EQ(step(0x0400), 4u);
    EXPECT_EQ(maincpu_regs.a, 0x54);
    EXPECT_EQ(maincpu_regs.x, 0x54);
    EXPECT_EQ(maincpu_regs.sp, 0x54);
}

/* Every ADC and SBC result in decimal mode, checked against the NMOS rules
   written out digit by digit. */
TEST_F(MaincpuTest, DecimalModeAdcSbcFollowTheNmosRulesForAllOperands)
{
    poke(0x0400, {0x69, 0x00}); /* ADC #imm */
    poke(0x0410, {0xE9, 0x00}); /* SBC #imm */
    int failures = 0;
    // The operands are taken in steps of 3 and 5. As both steps are odd and smaller than 16, each
    // low digit and each high digit from 0 to F still comes up, the invalid decimal digits A to F
    // included. The failure limit is tested between operand pairs to keep a broken rule from
    // flooding the output.
    for (int a = 0; a < 256 && failures < 5; a += 3) {
        for (int m = 0; m < 256 && failures < 5; m += 5) {
            for (int c = 0; c < 2; c++) {
                /* ADC */
                int lo = (a & 0x0F) + (m & 0x0F) + c;
                if (lo > 9)
                    lo += 6;
                // The low digit passes on a carry of one at most. Even $F + $F + 1, which is $25
                // after the correction, adds just $10 here.
                int r = (a & 0xF0) + (m & 0xF0) + (lo & 0x0F) + (lo > 0x0F ? 0x10 : 0);
                // V and N are read before the high digit is corrected, and Z from the plain binary
                // sum, so these lines must stay above the + $60. With a = $99, m = $05 and no
                // carry, r is $A4 here, which sets N, and becomes $104 afterwards: A = $04 with
                // carry.
                bool v = ((a ^ r) & 0x80) && !((a ^ m) & 0x80);
                bool n = r & 0x80;
                bool z = ((a + m + c) & 0xFF) == 0;
                if ((r & 0x1F0) > 0x90)
                    r += 0x60;
                bool cy = (r & 0xFF0) > 0xF0;
                c64_ram[0x0401] = (BYTE)m;
                maincpu_regs.a = (BYTE)a;
                mos6510_set_status(&maincpu_regs, (BYTE)(0x28 | c));
                step(0x0400);
                BYTE want = (BYTE)(0x28 | (cy ? 1 : 0) | (z ? 2 : 0) | (v ? 0x40 : 0) | (n ? 0x80 : 0));
                if (maincpu_regs.a != (BYTE)r || status() != want) {
                    ADD_FAILURE() << "ADC " << a << "+" << m << "+" << c;
                    failures++;
                }
                /* SBC */
                int b = 1 - c;
                // The flags of a decimal SBC are those of the binary subtraction, so they are all
                // derived from d. Just the value in A is corrected digit by digit.
                int d = a - m - b;
                // l2 lies between -16 and 15, so its bit 4 is set exactly when the low digit
                // borrowed. For 00 - 05 without borrow in, l2 is -5: the digit becomes 5 and $10
                // is taken from the high part. That is negative too, so $60 is subtracted and A
                // ends as $95.
                int l2 = (a & 0x0F) - (m & 0x0F) - b;
                int r2 = (l2 & 0x10) ? (((l2 - 6) & 0x0F) | ((a & 0xF0) - (m & 0xF0) - 0x10))
                                     : ((l2 & 0x0F) | ((a & 0xF0) - (m & 0xF0)));
                if (r2 & 0x100)
                    r2 -= 0x60;
                // A negative d becomes a large number under the 16-bit mask, so the first
                // comparison is true when no borrow happened, which is when the 6502 sets the
                // carry.
                BYTE want2 = (BYTE)(0x28 | ((d & 0xFFFF) <= 0xFF ? 1 : 0) | ((d & 0xFF) == 0 ? 2 : 0)
                                    | (((a ^ d) & 0x80) && ((a ^ m) & 0x80) ? 0x40 : 0)
                                    | (d & 0x80));
                c64_ram[0x0411] = (BYTE)m;
                maincpu_regs.a = (BYTE)a;
                mos6510_set_status(&maincpu_regs, (BYTE)(0x28 | c));
                step(0x0410);
                if (maincpu_regs.a != (BYTE)r2 || status() != want2) {
                    ADD_FAILURE() << "SBC " << a << "-" << m << "-" << b;
                    failures++;
                }
            }
        }
    }
}

/* ------------------------------------------------------------------------ */
/* Interrupts */

unsigned int test_source;

struct IrqAt {
    alarm_t *alarm;
    bool nmi;
};

void assert_line_callback(cycle_count_t offset, void *data)
{
    IrqAt *at = static_cast<IrqAt *>(data);
    // The offset is how late the callback runs after the alarm's clock. An alarm set for 9 that is
    // served at 12 has offset 3, and the line is asserted as of 9. Using the current clock would
    // postpone the interrupt and break the expected boundaries.
    cycle_count_t due = maincpu_clk - offset;
    if (at->nmi)
        interrupt_set_nmi(maincpu_int_status, test_source, 1, due);
    else
        interrupt_set_irq(maincpu_int_status, test_source, 1, due);
    // Without this the alarm would stay due at the same clock; the line has to be asserted once.
    alarm_unset(at->alarm);
}

class MaincpuIrqTest : public MaincpuTest {
protected:
    IrqAt irq = {nullptr, false};
    IrqAt nmi = {nullptr, true};
    unsigned int nmi_source = 0;

    void SetUp() override
    {
        MaincpuTest::SetUp();
        // gtest builds a new fixture object for each test, while maincpu_int_status lives on. The
        // source numbers are static so that they are registered once and reused by the later
        // tests.
        static bool sources_made = false;
        static unsigned int irq_src, nmi_src;
        if (!sources_made) {
            irq_src = interrupt_add_source(maincpu_int_status, "TESTIRQ");
            nmi_src = interrupt_add_source(maincpu_int_status, "TESTNMI");
            sources_made = true;
        }
        // assert_line_callback is a plain function that cannot see the fixture, so it takes the
        // source number from this variable.
        test_source = irq_src;
        nmi_source = nmi_src;
        // The alarms hold pointers to members of this fixture object, so TearDown has to destroy
        // them before the object goes away.
        irq.alarm = alarm_new(maincpu_alarm_context, "TestIrq", assert_line_callback, &irq);
        nmi.alarm = alarm_new(maincpu_alarm_context, "TestNmi", assert_line_callback, &nmi);
        // IRQ and NMI get different handler addresses, so the PC after an entry shows which vector
        // was used.
        vector(0xFFFE, 0x3000);
        vector(0xFFFA, 0x3100);
        poke(0x3000, {0x40}); /* RTI */
        poke(0x3100, {0x40});
    }

    void TearDown() override
    {
        alarm_destroy(irq.alarm);
        alarm_destroy(nmi.alarm);
        MaincpuTest::TearDown();
    }

    /* The address pushed by the interrupt (the interrupted instruction). */
    static WORD pushed_pc()
    {
        // An interrupt entry pushes PC high, PC low and status, leaving SP three lower. With SP
        // now $FC the status is at $01FD and the address at $01FE/$01FF. This holds just until the
        // handler uses the stack or returns. The casts keep the index inside page 1.
        BYTE sp = maincpu_regs.sp;
        return (WORD)(c64_ram[0x100 + (BYTE)(sp + 2)] | (c64_ram[0x100 + (BYTE)(sp + 3)] << 8));
    }

    static BYTE pushed_status()
    {
        return c64_ram[0x100 + (BYTE)(maincpu_regs.sp + 1)];
    }
};

TEST_F(MaincpuIrqTest, IrqIsTakenTwoCyclesAfterAssertionThreeAfterASamePageBranch)
{
    struct Case {
        const char *what;
        std::vector<BYTE> code; /* at $1000 */
        // An IRQ is taken at the first boundary at least two cycles after its assertion. Asserted
        // at 9, the NOP boundary at 10 is too early and 12 is used. After a taken same-page branch
        // three cycles are needed: the branch ends at 11, two after 9, so the NOP up to 13 still
        // runs, while an assertion at 8 is taken at 11.
        cycle_count_t assert_at;
        cycle_count_t taken_at; /* boundary clock */
        WORD interrupted;
    };
    /* NOPs: boundaries at 6, 8, 10, 12, ... */
    const Case cases[] = {
        {"NOPs, assert 8", {0xEA, 0xEA, 0xEA, 0xEA, 0xEA}, 8, 10, 0x1002},
        {"NOPs, assert 9", {0xEA, 0xEA, 0xEA, 0xEA, 0xEA}, 9, 12, 0x1003},
        /* LDA #1 (6-8), BNE +0 taken same page (8-11), NOP (11-13), NOP */
        {"branch, assert 9", {0xA9, 0x01, 0xD0, 0x00, 0xEA, 0xEA, 0xEA}, 9, 13, 0x1005},
        {"branch, assert 8", {0xA9, 0x01, 0xD0, 0x00, 0xEA, 0xEA, 0xEA}, 8, 11, 0x1004},
        /* LDA #1, BNE into the next page is not delayed: at $10FC */
        {"page-crossing branch, assert 9", {}, 9, 12, 0x1100},
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        // The RAM, the clock and the interrupt state all start afresh for each case, since the
        // assertion clocks in the table count from a first boundary at 6.
        interrupt_status_reset(maincpu_int_status);
        vector(0xFFFE, 0x3000);
        WORD start = 0x1000;
        // An empty code list stands for the page-crossing case. The BNE is at $10FC, so the next
        // instruction would be at $10FE, and the offset of 2 leads to $1100 in the next page.
        if (c.code.empty()) {
            start = 0x10FA;
            poke(0x10FA, {0xA9, 0x01, 0xD0, 0x02, 0xEA, 0xEA});
            poke(0x1100, {0xEA, 0xEA, 0xEA});
        } else {
            cpubus_poke(0x1000, c.code.data(), c.code.size());
        }
        maincpu_regs.sp = 0xFF;
        alarm_set(irq.alarm, c.assert_at);
        int why = run(start, 100, 0x3000);
        EXPECT_EQ(why, MAINCPU_BARE_STOP_PC) << c.what;
        // The run stops at the handler before its first instruction, so the clock is the boundary
        // at which the IRQ was taken plus the seven cycles of the entry. For the first case this
        // is 10 + 7 = 17.
        EXPECT_EQ(maincpu_clk, c.taken_at + 7) << c.what;
        EXPECT_EQ(pushed_pc(), c.interrupted) << c.what;
        EXPECT_EQ(pushed_status() & 0x30, 0x20) << c.what; /* B clear, bit 5 set */
        EXPECT_EQ(maincpu_regs.p & MOS6510_FLAG_I, MOS6510_FLAG_I);
        EXPECT_EQ(maincpu_last_opcode_info, 0u);
        interrupt_set_irq(maincpu_int_status, test_source, 0, maincpu_clk);
    }
}

TEST_F(MaincpuIrqTest, IFlagChangesFollowTheDelayRules)
{
    struct Case {
        const char *what;
        std::vector<BYTE> code; /* at $1000 */
        BYTE status;            /* before */
        cycle_count_t asserted; /* the first boundary is at 100 */
        WORD interrupted;
        bool pushed_i;
    };
    const Case cases[] = {
        /* CLI lets the next instruction run first */
        {"CLI", {0x58, 0xEA, 0xEA, 0xEA}, 0x24, 50, 0x1002, false},
        /* SEI while the IRQ becomes due: taken right after SEI, I set in the
           pushed status */
        {"SEI", {0x78, 0xEA, 0xEA}, 0x20, 100, 0x1001, true},
        /* PLP clearing I behaves like CLI (the pulled byte is $20) */
        {"PLP clears I", {0x28, 0xEA, 0xEA, 0xEA}, 0x24, 50, 0x1002, false},
        /* PLP setting I behaves like SEI (the pulled byte is $24) */
        {"PLP sets I", {0x28, 0xEA, 0xEA}, 0x20, 100, 0x1001, true},
        /* RTI clearing I: taken at the very next boundary (returns to $1010) */
        {"RTI clears I", {0x40}, 0x24, 50, 0x1010, false},
    };
    for (const Case &c : cases) {
        cpubus_flat_setup();
        interrupt_status_reset(maincpu_int_status);
        vector(0xFFFE, 0x3000);
        cpubus_poke(0x1000, c.code.data(), c.code.size());
        poke(0x1010, {0xEA, 0xEA});
        // Pulls start at $01F1, so the byte for PLP, or the status and return address for RTI, go
        // there.
        maincpu_regs.sp = 0xF0;
        // The stack contents are chosen by the beginning of the case's name. A renamed PLP or RTI
        // case would no longer get its bytes and would pull whatever the setup left there.
        if (std::string(c.what).rfind("PLP clears", 0) == 0)
            c64_ram[0x1F1] = 0x20;
        if (std::string(c.what).rfind("PLP sets", 0) == 0)
            c64_ram[0x1F1] = 0x24;
        if (std::string(c.what).rfind("RTI", 0) == 0)
            poke(0x1F1, {0x20, 0x10, 0x10});
        mos6510_set_status(&maincpu_regs, c.status);
        maincpu_clk = 100;
        interrupt_set_irq(maincpu_int_status, test_source, 1, c.asserted);
        int why = run(0x1000, 100, 0x3000);
        EXPECT_EQ(why, MAINCPU_BARE_STOP_PC) << c.what;
        EXPECT_EQ(pushed_pc(), c.interrupted) << c.what;
        EXPECT_EQ((pushed_status() & MOS6510_FLAG_I) != 0, c.pushed_i) << c.what;
        interrupt_set_irq(maincpu_int_status, test_source, 0, maincpu_clk);
    }
}

TEST_F(MaincpuIrqTest, NmiWinsOverADueIrqOrTakesOverItsEntry)
{
    poke(0x1000, {0xEA, 0xEA, 0xEA});
    maincpu_clk = 100;
    interrupt_set_irq(maincpu_int_status, test_source, 1, 90);
    interrupt_set_nmi(maincpu_int_status, nmi_source, 1, 95);
    // At clock 100 both lines have been active for more than two cycles. The budget of one cycle
    // covers a single entry, so the PC shows which of the two went first.
    run(0x1000, 1);
    EXPECT_EQ(maincpu_regs.pc, 0x3100u); /* NMI taken first */
    EXPECT_EQ(maincpu_clk, 107u);
    // Taking an NMI acknowledges its edge, so its pending bit is gone although the line is still
    // active. The IRQ is a level and stays pending until its source lets go.
    EXPECT_EQ(maincpu_int_status->global_pending_int & INTFLAG_NMI, 0u);
    EXPECT_NE(maincpu_int_status->global_pending_int & INTFLAG_IRQ, 0u);
    interrupt_set_irq(maincpu_int_status, test_source, 0, maincpu_clk);
    interrupt_set_nmi(maincpu_int_status, nmi_source, 0, maincpu_clk);

    /* NMI asserted one cycle ago while an IRQ is due: the IRQ's entry
       starts, and the NMI, counting from before its fifth cycle, takes it
       over: the IRQ's pushes, the NMI's vector, no cycle more. */
    cpubus_flat_setup();
    interrupt_status_reset(maincpu_int_status);
    vector(0xFFFE, 0x3000);
    vector(0xFFFA, 0x3100);
    poke(0x3000, {0xEA, 0xEA});
    poke(0x1000, {0xEA, 0xEA});
    maincpu_clk = 100;
    maincpu_regs.sp = 0xFF;
    interrupt_set_irq(maincpu_int_status, test_source, 1, 90);
    // One cycle before the boundary at 100 is too late for the NMI to be taken there, so the IRQ
    // entry begins. The NMI is then found in time to change the vector.
    interrupt_set_nmi(maincpu_int_status, nmi_source, 1, 99);
    run(0x1000, 1);
    EXPECT_EQ(maincpu_regs.pc, 0x3100u);
    EXPECT_EQ(maincpu_clk, 107u);
    EXPECT_EQ(pushed_pc(), 0x1000);
    EXPECT_EQ(pushed_status() & 0x30, 0x20); /* B clear */
    EXPECT_EQ(maincpu_int_status->global_pending_int & INTFLAG_NMI, 0u);
    EXPECT_NE(maincpu_int_status->global_pending_int & INTFLAG_IRQ, 0u);
    interrupt_set_irq(maincpu_int_status, test_source, 0, maincpu_clk);
    interrupt_set_nmi(maincpu_int_status, nmi_source, 0, maincpu_clk);
}

TEST_F(MaincpuTest, BrkPushesPcPlusTwoWithBAndJumpsThroughFffe)
{
    vector(0xFFFE, 0x3456);
    poke(0x1000, {0x00, 0xFF});
    mos6510_set_status(&maincpu_regs, 0x21);
    EXPECT_EQ(step(0x1000), 7u);
    EXPECT_EQ(maincpu_regs.pc, 0x3456u);
    EXPECT_EQ(c64_ram[0x1FF], 0x10);
    EXPECT_EQ(c64_ram[0x1FE], 0x02);
    EXPECT_EQ(c64_ram[0x1FD], 0x31); /* B and bit 5 set */
    EXPECT_EQ(maincpu_regs.p & MOS6510_FLAG_I, MOS6510_FLAG_I);
    EXPECT_EQ(maincpu_last_opcode_info, 0x00u);
    EXPECT_EQ(maincpu_regs.sp, 0xFCu);
}

// The watch hook is a plain function pointer without a data argument, so what it sees is collected
// in this variable.
std::vector<WORD> watched_pcs;

void watch_pc(WORD pc)
{
    watched_pcs.push_back(pc);
}

TEST_F(MaincpuTest, PcWatchSeesEveryInstructionOnlyWhileTheMonitorRequestIsOn)
{
    poke(0x1000, {0xEA, 0x4C, 0x00, 0x20}); /* NOP; JMP $2000 */
    poke(0x2000, {0xEA, 0xEA});
    watched_pcs.clear();
    // The hook is in place during both runs. The first shows that without the monitor request it
    // is not called, the second that the request alone switches it on.
    maincpu_pc_watch = watch_pc;
    cycle_count_t start = maincpu_clk;
    run(0x1000, 100, 0x2001);
    EXPECT_TRUE(watched_pcs.empty());
    cycle_count_t plain = maincpu_clk - start;
    start = maincpu_clk;

    interrupt_monitor_trap_on(maincpu_int_status);
    run(0x1000, 100, 0x2001);
    interrupt_monitor_trap_off(maincpu_int_status);
    maincpu_pc_watch = nullptr;
    // The list ends with $2001, the stop address: the watch sees it although the instruction there
    // is not run, as the count of 2 + 3 + 2 = 7 cycles shows.
    EXPECT_EQ(watched_pcs, (std::vector<WORD>{0x1000, 0x1001, 0x2000, 0x2001}));
    EXPECT_EQ(plain, 7u);
    EXPECT_EQ(maincpu_clk - start, plain); /* the same cycles as without */
}

/* ------------------------------------------------------------------------ */
/* Requests: reset, trap, ROM traps */

TEST_F(MaincpuTest, ResetRestartsTheClockAtSixAndLoadsFffc)
{
    vector(0xFFFC, 0x4000);
    poke(0x1000, {0xA9, 0x42, 0xEA});
    // Runs LDA #$42 to give A and maincpu_last_opcode_info known values, which the reset must
    // leave alone.
    step(0x1000);
    maincpu_clk = 5000;
    interrupt_trigger_reset(maincpu_int_status, maincpu_clk);
    interrupt_trigger_dma(maincpu_int_status);
    run(0x1002, 100, 0x4000);
    EXPECT_EQ(maincpu_regs.pc, 0x4000u);
    EXPECT_EQ(maincpu_clk, 6u);
    EXPECT_EQ(maincpu_regs.a, 0x42);                    /* registers keep their values */
    EXPECT_EQ(maincpu_last_opcode_info, 0xA9u);         /* still the last instruction's */
    EXPECT_EQ(maincpu_int_status->global_pending_int, 0u); /* reset and DMA acknowledged */
}

int trap_seen_pc;

// Changes a register and asks for a reset from inside the trap. The test then checks that the CPU
// takes over the new A and that the reset, requested while requests are being served, is handled
// in the same run.
void trap_resetting(WORD pc, void *data)
{
    trap_seen_pc = pc;
    maincpu_regs.a = 0x77;
    interrupt_trigger_reset(maincpu_int_status, maincpu_clk);
}

TEST_F(MaincpuTest, TrapFunctionRunsBetweenInstructionsAndItsResetFollowsAtOnce)
{
    vector(0xFFFC, 0x4000);
    poke(0x1000, {0xEA, 0xEA});
    poke(0x4000, {0xEA});
    maincpu_clk = 900;
    interrupt_maincpu_trigger_trap(trap_resetting, nullptr);
    run(0x1000, 1, 0x4000);
    EXPECT_EQ(trap_seen_pc, 0x1000);
    EXPECT_EQ(maincpu_regs.pc, 0x4000u);
    EXPECT_EQ(maincpu_regs.a, 0x77); /* imported after the trap */
    EXPECT_EQ(maincpu_clk, 6u);
}

// What rom_trap_func returns: 1 means the trap did the work and the CPU goes on at the resume
// address, 0 that the replaced instruction has to run.
int rom_trap_answer;
int rom_trap_calls;

int rom_trap_func(void)
{
    rom_trap_calls++;
    maincpu_regs.x = 0x5A;
    return rom_trap_answer;
}

BYTE rom_trap_read(WORD addr)
{
    return c64_ram[addr];
}

void rom_trap_store(WORD addr, BYTE value)
{
    c64_ram[addr] = value;
}

TEST_F(MaincpuTest, RomTrapRunsOrDeclinesWithTheReplacedInstruction)
{
    // The trap sits at $E5A0 and resumes at $E5B0. The three bytes are the code expected there, so
    // they have to match what is poked below; the first of them is the opcode traps_add replaces
    // with a BRK.
    static const trap_t trap = {"TestTrap", 0xE5A0, 0xE5B0, {0xA9, 0x33, 0xEA},
                                rom_trap_func, rom_trap_read, rom_trap_store};
    mem_tables.config = 7; /* the Kernal is mapped */
    vector(0xFFFE, 0x3000);
    poke(0xE5A0, {0xA9, 0x33, 0xEA});
    traps_set_virtual_devices(1, nullptr);
    traps_add(&trap);
    ASSERT_EQ(c64_ram[0xE5A0], 0x00);

    /* handled: resume address, 7 cycles, registers taken from the trap */
    rom_trap_answer = 1;
    rom_trap_calls = 0;
    EXPECT_EQ(step(0xE5A0), 7u);
    EXPECT_EQ(rom_trap_calls, 1);
    EXPECT_EQ(maincpu_regs.pc, 0xE5B0u);
    EXPECT_EQ(maincpu_regs.x, 0x5A);
    EXPECT_EQ(maincpu_regs.sp, 0xFFu); /* nothing pushed */

    /* declined: the 7 cycles are refunded and LDA #$33 runs instead */
    rom_trap_answer = 0;
    // LDA # does not touch X, and the trap function is called here too before it declines.
    maincpu_regs.x = 0;
    EXPECT_EQ(step(0xE5A0), 2u);
    EXPECT_EQ(maincpu_regs.a, 0x33);
    EXPECT_EQ(maincpu_regs.pc, 0xE5A2u);
    // The low byte is the opcode that really ran, $A9, and not the $00 found in memory. The bits
    // above it are masked off because they hold the OPINFO flags.
    EXPECT_EQ(maincpu_last_opcode_info & 0xFF, 0xA9u);

    /* without the Kernal mapped a BRK there is a plain BRK */
    mem_tables.config = 5;
    rom_trap_calls = 0;
    EXPECT_EQ(step(0xE5A0), 7u);
    EXPECT_EQ(rom_trap_calls, 0);
    EXPECT_EQ(maincpu_regs.pc, 0x3000u);

    // The trap list and the memory configuration are global, so both are put back for the tests
    // that follow.
    traps_remove(&trap);
    mem_tables.config = 7;
}

/* ------------------------------------------------------------------------ */
/* JAM */

std::string jam_text;
int jam_answer;

// Stands in for the machine's JAM question. It formats the message into jam_text for the test to
// compare and returns the answer the test has prepared.
int capture_jam(const char *format, ...)
{
    char buf[128];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    jam_text = buf;
    return jam_answer;
}

TEST_F(MaincpuTest, JamAsksTheMachineWithItsAddressAndActsOnTheAnswer)
{
    vector(0xFFFC, 0x4000);
    poke(0x4000, {0xEA});
    for (BYTE op : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        poke(0x1000, {op});
        jam_text.clear();
        // With this answer the CPU stays on the JAM and lets one cycle pass, from 6 to 7. The
        // passing cycle is what allows the run to reach its budget and end.
        jam_answer = JAM_NONE;
        maincpu_clk = 6;
        maincpu_bare_config_t cfg = {1, -1, capture_jam};
        maincpu_run_bare(0x1000, &cfg);
        EXPECT_EQ(jam_text, "   Main CPU: JAM at $1000   ");
        EXPECT_EQ(maincpu_regs.pc, 0x1000u); /* met again at the next boundary */
        EXPECT_EQ(maincpu_clk, 7u);
    }

    /* reset answer: clock 6, reset vector */
    jam_answer = JAM_RESET;
    maincpu_clk = 500;
    // The last opcode of the loop is still at $1000, so the run meets a JAM again. The stop
    // address ends it at the reset target before the NOP there adds to the clock.
    maincpu_bare_config_t cfg = {1, 0x4000, capture_jam};
    maincpu_run_bare(0x1000, &cfg);
    EXPECT_EQ(maincpu_regs.pc, 0x4000u);
    EXPECT_EQ(maincpu_clk, 6u);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

class MaincpuSnapshotTest : public MaincpuTest {
protected:
    TestTempDir tmp;
    std::string path;

    void SetUp() override
    {
        MaincpuTest::SetUp();
        ASSERT_TRUE(tmp.ok());
        path = tmp.file("cpu.zsf");
    }

    std::vector<BYTE> file_bytes()
    {
        std::vector<BYTE> out;
        FILE *f = fopen(path.c_str(), "rb");
        if (f == nullptr)
            return out;
        // An int, so that a byte of $FF stays different from EOF. A file that cannot be opened
        // gives an empty vector, which the size check in the test then reports.
        int ch;
        while ((ch = fgetc(f)) != EOF)
            out.push_back((BYTE)ch);
        fclose(f);
        return out;
    }
};

TEST_F(MaincpuSnapshotTest, ModuleHoldsTheRegistersAndRestoresThem)
{
    maincpu_clk = 1000;
    maincpu_regs.a = 0x12;
    maincpu_regs.x = 0x34;
    maincpu_regs.y = 0x56;
    maincpu_regs.sp = 0xF8;
    maincpu_regs.pc = 0x1000;
    // This sets the flags kept in p. N and Z are then written as the values they are derived from:
    // bit 7 of n is N, and a z of zero means Z is set.
    mos6510_set_status(&maincpu_regs, MOS6510_FLAG_I | MOS6510_FLAG_C);
    maincpu_regs.z = 1; /* Z clear */
    maincpu_regs.n = 0; /* N clear */
    maincpu_last_opcode_info = 0x258;
    maincpu_int_status->irq_clk = 0x11223344;

    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(maincpu_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    std::vector<BYTE> bytes = file_bytes();
    // The module's length includes its own header, so the same 65 appears in the size field at
    // offset 18.
    ASSERT_EQ(bytes.size(), (size_t)(SNAPSHOT_HEADER_LEN + 65));
    const BYTE *m = bytes.data() + SNAPSHOT_HEADER_LEN;
    EXPECT_EQ(std::string((const char *)m, 7), "MAINCPU");
    EXPECT_EQ(m[16], 1);
    EXPECT_EQ(m[17], 1);
    EXPECT_EQ(m[18], 65);
    const BYTE *d = m + SNAPSHOT_MODULE_HEADER_LEN;
    // Values are stored low byte first: the clock 1000 is $03E8, then come A, X, Y, SP, the PC
    // $1000 and the status. That is $25, made of I, C and the constant bit 5. The opcode info $258
    // and irq_clk follow as four bytes each.
    const BYTE want[] = {0xE8, 0x03, 0x00, 0x00, 0x12, 0x34, 0x56, 0xF8, 0x00, 0x10, 0x25,
                         0x58, 0x02, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11};
    for (size_t i = 0; i < sizeof want; i++)
        EXPECT_EQ(d[i], want[i]) << "byte " << i;

    /* change everything, read it back */
    maincpu_clk = 5;
    // The registers and globals are wiped first, so the checks below can pass just with values
    // that came from the file.
    maincpu_regs = mos6510_regs_t{};
    maincpu_last_opcode_info = 0;
    maincpu_int_status->irq_clk = 0;
    maincpu_rmw_flag = 0;
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(maincpu_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(maincpu_clk, 1000u);
    EXPECT_EQ(maincpu_regs.a, 0x12);
    EXPECT_EQ(maincpu_regs.x, 0x34);
    EXPECT_EQ(maincpu_regs.y, 0x56);
    EXPECT_EQ(maincpu_regs.sp, 0xF8);
    EXPECT_EQ(maincpu_regs.pc, 0x1000u);
    EXPECT_EQ(mos6510_get_status(&maincpu_regs), 0x25);
    EXPECT_EQ(maincpu_last_opcode_info, 0x258u);
    EXPECT_EQ(maincpu_int_status->irq_clk, 0x11223344u);
    EXPECT_EQ(maincpu_rmw_flag, -1);

    /* the flag stays -1 until the next read-modify-write instruction */
    poke(0x1000, {0xEA, 0xE6, 0x40});
    // The NOP leaves the -1 alone. INC $40 sets the flag for its store and clears it afterwards,
    // which brings it back to 0.
    step(0x1000);
    EXPECT_EQ(maincpu_rmw_flag, -1);
    step(0x1001);
    EXPECT_EQ(maincpu_rmw_flag, 0);
}

TEST_F(MaincpuSnapshotTest, StatusByteDecomposesAndModulesOfAnyVersionAndOldLayoutRead)
{
    /* hand-made modules: version 2.0, status $82, data ending after the old
       interrupt layout (31 bytes) */
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    // The data add up to 4 + 4 + 2 + 1 + 4 + 16 = 31 bytes. The reader has to accept the
    // unfamiliar version and the early end, and still take irq_clk and nmi_clk from the first two
    // of the four old values.
    snapshot_module_t *m = snapshot_module_create(s, "MAINCPU", 2, 0);
    ASSERT_NE(m, nullptr);
    snapshot_module_write_dword(m, 77);
    const BYTE regs[] = {1, 2, 3, 0xFD};
    snapshot_module_write_byte_array(m, regs, 4);
    snapshot_module_write_word(m, 0xC000);
    snapshot_module_write_byte(m, 0x82);
    snapshot_module_write_dword(m, 0xEA);
    const DWORD old_layout[] = {10, 20, 0, 0};
    snapshot_module_write_dword_array(m, old_layout, 4);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(maincpu_snapshot_read_module(s), 0);
    snapshot_close(s);
    EXPECT_EQ(maincpu_clk, 77u);
    EXPECT_EQ(maincpu_regs.pc, 0xC000u);
    // The status $82 has N and Z set and nothing else, so p ends up empty: N goes to bit 7 of n
    // and Z becomes a z of 0. Read back, the byte is $A2, as bit 5 is added.
    EXPECT_EQ(maincpu_regs.p, 0x00);
    EXPECT_EQ(maincpu_regs.n & 0x80, 0x80);
    EXPECT_EQ(maincpu_regs.z, 0);
    EXPECT_EQ(mos6510_get_status(&maincpu_regs), 0xA2);
    EXPECT_EQ(maincpu_int_status->irq_clk, 10u);
    EXPECT_EQ(maincpu_int_status->nmi_clk, 20u);

    /* a module ending before the status byte fails and leaves the registers */
    s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    // The data stop after the clock and four registers, eight bytes in all, so the PC and the
    // status are missing.
    m = snapshot_module_create(s, "MAINCPU", 1, 1);
    snapshot_module_write_dword(m, 99);
    snapshot_module_write_byte_array(m, regs, 4);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(maincpu_snapshot_read_module(s), -1);
    snapshot_close(s);
    // The PC still has the value from the module read before, which shows that the failed read did
    // not overwrite it.
    EXPECT_EQ(maincpu_regs.pc, 0xC000u);
}

} // namespace
