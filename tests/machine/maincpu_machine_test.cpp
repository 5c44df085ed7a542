/* maincpu_machine_test.cpp - the main CPU seen by real 6502 code on the
 * booted machine: an NMI arriving in each cycle of a BRK and of an IRQ
 * entry (tests/machine/intseq.a65), and code running on past $FFFF into
 * the CPU port at $0000/$0001 (tests/machine/wrap.a65). Every case runs in
 * a child process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/mem.h"
#include "support/c64machine.h"
#include "support/freeroms.h"

extern const unsigned char a65_intseq[];
extern const size_t a65_intseq_size;
extern const unsigned char a65_wrap[];
extern const size_t a65_wrap_size;

namespace
{

constexpr WORD CODE = 0xC000;

WORD ram_word(WORD addr)
{
    return (WORD)(c64_ram[addr] | (c64_ram[(WORD)(addr + 1)] << 8));
}

using MaincpuMachine = FreeRomsTest;

/* ---- an NMI during an interrupt sequence (intseq.a65) ---- */

constexpr size_t SEQ_PARAM_MODE = 3, SEQ_PARAM_LATCH = 4;
constexpr WORD SEQ_COUNT = 0x0340;
constexpr WORD SEQ_STATUS = 0x0341;
constexpr WORD SEQ_PUSHED = 0x0342;
constexpr WORD SEQ_DONE = 0x0344;
constexpr WORD SEQ_AT_BRK = 0x0345;
constexpr WORD SEQ_AT_IRQ = 0x0347;
constexpr WORD SEQ_AT_HANDLER = 0x0349;

/* Where the pushed program counter points. */
enum SeqPlace { AT_BRK, AT_INTERRUPTED, AT_HANDLER };

struct SeqCase {
    int cycle;       /* cycle of the sequence the NMI counts from (1-7; 0 the one before) */
    SeqPlace place;  /* the pushed program counter: the BRK, the instruction the IRQ
                        interrupted, or the IRQ/BRK handler ... */
    int offset;      /* ... plus this */
    bool b_flag;     /* B in the pushed status */
    BYTE handler;    /* IRQ/BRK handler instructions run before the NMI */
};

SeqCase seq_current;

int seq_poll(void *data)
{
    if (c64_ram[SEQ_DONE] == 0)
        return 0;
    const SeqCase &c = seq_current;
    WORD base = c.place == AT_BRK           ? ram_word(SEQ_AT_BRK)
                : c.place == AT_INTERRUPTED ? ram_word(SEQ_AT_IRQ)
                                            : ram_word(SEQ_AT_HANDLER);
    WORD want = (WORD)(base + c.offset);
    WORD got = ram_word(SEQ_PUSHED);
    bool b = (c64_ram[SEQ_STATUS] & 0x10) != 0;
    char buf[200];
    snprintf(buf, sizeof buf, "pushed $%04X (want $%04X) B %d handler %d", got, want, b,
             c64_ram[SEQ_COUNT]);
    bool ok = got == want && b == c.b_flag && c64_ram[SEQ_COUNT] == c.handler;
    c64machine_exit(ok, std::string(ok ? "seq " : "seq got ") + buf);
}

[[noreturn]] void child_seq(const std::string &roms, int mode, SeqCase c)
{
    seq_current = c;
    std::vector<BYTE> code(a65_intseq, a65_intseq + a65_intseq_size);
    code[SEQ_PARAM_MODE] = (BYTE)mode;
    code[SEQ_PARAM_LATCH] = (BYTE)(c.cycle + 7);
    c64machine_start(roms);
    c64machine_enter_code(C64MACHINE_PAL_SECOND / 4, CODE, code.data(), code.size());
    c64machine_poll(C64MACHINE_PAL_SECOND / 4, 1000, seq_poll, nullptr);
    c64machine_deadline(C64MACHINE_PAL_SECOND, "program did not finish");
    c64machine_run();
}

/* One child per case; `what` names the sequence in the trace. */
void expect_seq_table(const std::string &roms, int mode, const std::vector<SeqCase> &cases,
                      const char *what)
{
    for (const SeqCase &c : cases) {
        SCOPED_TRACE("NMI from cycle " + std::to_string(c.cycle) + " of the " + what);
        EXPECT_EXIT(child_seq(roms, mode, c), ::testing::ExitedWithCode(0), "child ok: seq ");
    }
}

/* ---- running past $FFFF (wrap.a65) ---- */

constexpr size_t WRAP_PARAM_BYTES = 3, WRAP_PARAM_ENTRY = 5;
constexpr WORD WRAP_A = 0x0340, WRAP_X = 0x0341, WRAP_Y = 0x0342;
constexpr WORD WRAP_DONE = 0x0343, WRAP_READY = 0x0344, WRAP_GO = 0x0345;

struct WrapCase {
    const char *what;
    BYTE at_fffe, at_ffff; /* the code */
    WORD entry;
    BYTE a, x, y;          /* the registers at the JMP back from $0002 */
};

WrapCase wrap_current;

int wrap_poll(void *data)
{
    if (c64_ram[WRAP_READY] == 1 && c64_ram[WRAP_GO] == 0) {
        /* RAM under the port: LDY #$77, or the operand $77A0. */
        c64_ram[0] = 0xA0;
        c64_ram[1] = 0x77;
        c64_ram[WRAP_GO] = 1;
        return 0;
    }
    if (c64_ram[WRAP_DONE] == 0)
        return 0;
    const WrapCase &c = wrap_current;
    char buf[160];
    snprintf(buf, sizeof buf, "A $%02X X $%02X Y $%02X", c64_ram[WRAP_A], c64_ram[WRAP_X],
             c64_ram[WRAP_Y]);
    bool ok = c64_ram[WRAP_A] == c.a && c64_ram[WRAP_X] == c.x && c64_ram[WRAP_Y] == c.y;
    c64machine_exit(ok, std::string(ok ? "wrap " : "wrap got ") + buf);
}

[[noreturn]] void child_wrap(const std::string &roms, WrapCase c)
{
    wrap_current = c;
    std::vector<BYTE> code(a65_wrap, a65_wrap + a65_wrap_size);
    code[WRAP_PARAM_BYTES] = c.at_fffe;
    code[WRAP_PARAM_BYTES + 1] = c.at_ffff;
    code[WRAP_PARAM_ENTRY] = (BYTE)c.entry;
    code[WRAP_PARAM_ENTRY + 1] = (BYTE)(c.entry >> 8);
    c64machine_start(roms);
    c64machine_enter_code(C64MACHINE_PAL_SECOND / 4, CODE, code.data(), code.size());
    c64machine_poll(C64MACHINE_PAL_SECOND / 4, 100, wrap_poll, nullptr);
    c64machine_deadline(C64MACHINE_PAL_SECOND, "program did not finish");
    c64machine_run();
}

} // namespace

/* BRK pushes PC + 2 and the status with B set in its cycles 3 to 5 and
   reads its vector in cycles 6 and 7. An NMI from its first four cycles
   takes the sequence over: the vector comes from $FFFA, with PC + 2 and B
   already on the stack, and the BRK handler never runs. One from the last
   three cycles lets the handler in, and as the sequence does not look at
   interrupts at its end, the handler's first instruction runs before the
   NMI. An NMI that is due before the BRK is taken in its place. */
TEST_F(MaincpuMachine, NmiDuringBrkByRealCode)
{
    expect_seq_table(roms, 0, {
        {-1, AT_BRK, 0, false, 0},
        {0, AT_BRK, 2, true, 0},
        {1, AT_BRK, 2, true, 0},
        {2, AT_BRK, 2, true, 0},
        {3, AT_BRK, 2, true, 0},
        {4, AT_BRK, 2, true, 0},
        {5, AT_HANDLER, 1, false, 1},
        {6, AT_HANDLER, 1, false, 1},
        {7, AT_HANDLER, 1, false, 1},
        {8, AT_HANDLER, 1, false, 1},
        {9, AT_HANDLER, 2, false, 2},
    }, "BRK");
}

/* The entry of an IRQ is the same sequence with B clear and the PC of the
   interrupted instruction: an NMI from its first four cycles takes it
   over, one from the last three comes after the handler's first
   instruction. */
TEST_F(MaincpuMachine, NmiDuringIrqEntryByRealCode)
{
    expect_seq_table(roms, 1, {
        {-1, AT_INTERRUPTED, 0, false, 0},
        {0, AT_INTERRUPTED, 0, false, 0},
        {1, AT_INTERRUPTED, 0, false, 0},
        {2, AT_INTERRUPTED, 0, false, 0},
        {3, AT_INTERRUPTED, 0, false, 0},
        {4, AT_INTERRUPTED, 0, false, 0},
        {5, AT_HANDLER, 1, false, 1},
        {6, AT_HANDLER, 1, false, 1},
        {7, AT_HANDLER, 1, false, 1},
        {8, AT_HANDLER, 1, false, 1},
        {9, AT_HANDLER, 2, false, 2},
    }, "IRQ entry");
}

/* With RAM at $FFFE/$FFFF, $00 reading $A2 (LDX #imm) and $01 reading $95,
   and LDY #$77 in the RAM under them: code that runs on past $FFFF takes
   its opcode and operand from the port, and so does an absolute operand
   fetched from $0000/$0001 (LDA $95A2 reads $5A; from RAM it would be LDA
   $77A0, $3C). */
TEST_F(MaincpuMachine, FetchPastFfffReadsTheCpuPortByRealCode)
{
    const WrapCase cases[] = {
        {"LDY #$42 at $FFFE, then LDX #$95 at $0000", 0xA0, 0x42, 0xFFFE, 0x11, 0x95, 0x42},
        {"INY at $FFFF, then LDX #$95 at $0000", 0xEA, 0xC8, 0xFFFF, 0x11, 0x95, 0x34},
        {"LDA $95A2 at $FFFF", 0xEA, 0xAD, 0xFFFF, 0x5A, 0x22, 0x33},
    };
    for (const WrapCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(child_wrap(roms, c), ::testing::ExitedWithCode(0), "child ok: wrap ");
    }
}
