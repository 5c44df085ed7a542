/* mon6502_test.cpp - the 6502 description, disassembler and assembler on
 * the main CPU's monitor interface over tests/support/cpubus's flat RAM
 * (a drive 8 of plain RAM beside it): the whole opcode table, both
 * directions against two cross-assemblers (opcodes.a65, assembled by xa
 * and by acme in the build), listing lines with labels, the assembler's
 * first fit and its refusals, assembly into a drive, and cpu. Commands are
 * typed as whole lines, through the scanner and the grammar. */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "machine/mem.h"
#include "monfixture.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

extern const unsigned char a65_opcodes[];
extern const size_t a65_opcodes_size;
extern const unsigned char acme_opcodes[];
extern const size_t acme_opcodes_size;

namespace {

BYTE drive_ram[0x10000];

class Mon6502 : public MonMainCpuFixture {
  protected:
    MonRamCpu drive{drive_ram};

    void SetUp() override
    {
        memset(drive_ram, 0, sizeof drive_ram);
        mon_interface_t *drives[4] = {&drive.iface, nullptr, nullptr, nullptr};
        start_on_main_cpu(drives);
    }

    static void poke(WORD addr, std::initializer_list<BYTE> bytes)
    {
        for (BYTE b : bytes)
            c64_ram[addr++] = b;
    }

    static std::vector<BYTE> peek(WORD addr, size_t len)
    {
        std::vector<BYTE> bytes;
        for (size_t i = 0; i < len; i++)
            bytes.push_back(c64_ram[(WORD)(addr + i)]);
        return bytes;
    }
};

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream s(text);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

std::string hex4(unsigned int v)
{
    char buf[8];
    snprintf(buf, sizeof buf, "%04x", v & 0xFFFF);
    return buf;
}

/* ------------------------------------------------------------------------ */
/* The opcode table */

/* Mnemonic and mode of every opcode, row $x0-$xF: # immediate, zp, zp,X,
   zp,Y, abs, abs,X, abs,Y, (abs), (zp,X), (zp),Y, rel, A accumulator, none
   implied. */
const char *const opcode_rows[16] = {
    "BRK|ORA (zp,X)|JAM|SLO (zp,X)|NOOP zp|ORA zp|ASL zp|SLO zp|"
    "PHP|ORA #|ASL A|ANC #|NOOP abs|ORA abs|ASL abs|SLO abs",
    "BPL rel|ORA (zp),Y|JAM|SLO (zp),Y|NOOP zp,X|ORA zp,X|ASL zp,X|SLO zp,X|"
    "CLC|ORA abs,Y|NOOP|SLO abs,Y|NOOP abs,X|ORA abs,X|ASL abs,X|SLO abs,X",
    "JSR abs|AND (zp,X)|JAM|RLA (zp,X)|BIT zp|AND zp|ROL zp|RLA zp|"
    "PLP|AND #|ROL A|ANC #|BIT abs|AND abs|ROL abs|RLA abs",
    "BMI rel|AND (zp),Y|JAM|RLA (zp),Y|NOOP zp,X|AND zp,X|ROL zp,X|RLA zp,X|"
    "SEC|AND abs,Y|NOOP|RLA abs,Y|NOOP abs,X|AND abs,X|ROL abs,X|RLA abs,X",
    "RTI|EOR (zp,X)|JAM|SRE (zp,X)|NOOP zp|EOR zp|LSR zp|SRE zp|"
    "PHA|EOR #|LSR A|ASR #|JMP abs|EOR abs|LSR abs|SRE abs",
    "BVC rel|EOR (zp),Y|JAM|SRE (zp),Y|NOOP zp,X|EOR zp,X|LSR zp,X|SRE zp,X|"
    "CLI|EOR abs,Y|NOOP|SRE abs,Y|NOOP abs,X|EOR abs,X|LSR abs,X|SRE abs,X",
    "RTS|ADC (zp,X)|JAM|RRA (zp,X)|NOOP zp|ADC zp|ROR zp|RRA zp|"
    "PLA|ADC #|ROR A|ARR #|JMP (abs)|ADC abs|ROR abs|RRA abs",
    "BVS rel|ADC (zp),Y|JAM|RRA (zp),Y|NOOP zp,X|ADC zp,X|ROR zp,X|RRA zp,X|"
    "SEI|ADC abs,Y|NOOP|RRA abs,Y|NOOP abs,X|ADC abs,X|ROR abs,X|RRA abs,X",
    "NOOP #|STA (zp,X)|NOOP #|SAX (zp,X)|STY zp|STA zp|STX zp|SAX zp|"
    "DEY|NOOP #|TXA|ANE #|STY abs|STA abs|STX abs|SAX abs",
    "BCC rel|STA (zp),Y|JAM|SHA (zp),Y|STY zp,X|STA zp,X|STX zp,Y|SAX zp,Y|"
    "TYA|STA abs,Y|TXS|SHS abs,Y|SHY abs,X|STA abs,X|SHX abs,Y|SHA abs,Y",
    "LDY #|LDA (zp,X)|LDX #|LAX (zp,X)|LDY zp|LDA zp|LDX zp|LAX zp|"
    "TAY|LDA #|TAX|LXA #|LDY abs|LDA abs|LDX abs|LAX abs",
    "BCS rel|LDA (zp),Y|JAM|LAX (zp),Y|LDY zp,X|LDA zp,X|LDX zp,Y|LAX zp,Y|"
    "CLV|LDA abs,Y|TSX|LAS abs,Y|LDY abs,X|LDA abs,X|LDX abs,Y|LAX abs,Y",
    "CPY #|CMP (zp,X)|NOOP #|DCP (zp,X)|CPY zp|CMP zp|DEC zp|DCP zp|"
    "INY|CMP #|DEX|SBX #|CPY abs|CMP abs|DEC abs|DCP abs",
    "BNE rel|CMP (zp),Y|JAM|DCP (zp),Y|NOOP zp,X|CMP zp,X|DEC zp,X|DCP zp,X|"
    "CLD|CMP abs,Y|NOOP|DCP abs,Y|NOOP abs,X|CMP abs,X|DEC abs,X|DCP abs,X",
    "CPX #|SBC (zp,X)|NOOP #|ISB (zp,X)|CPX zp|SBC zp|INC zp|ISB zp|"
    "INX|SBC #|NOP|USBC #|CPX abs|SBC abs|INC abs|ISB abs",
    "BEQ rel|SBC (zp),Y|JAM|ISB (zp),Y|NOOP zp,X|SBC zp,X|INC zp,X|ISB zp,X|"
    "SED|SBC abs,Y|NOOP|ISB abs,Y|NOOP abs,X|SBC abs,X|INC abs,X|ISB abs,X",
};

/* Length and operand text of a mode over the bytes $34 $12 at $2000. */
struct ModeText {
    const char *mode;
    int length;
    const char *operand;
};
const ModeText mode_texts[] = {
    {"", 1, ""},
    {"A", 1, " A"},
    {"#", 2, " #$34"},
    {"zp", 2, " $34"},
    {"zp,X", 2, " $34,X"},
    {"zp,Y", 2, " $34,Y"},
    {"abs", 3, " $1234"},
    {"abs,X", 3, " $1234,X"},
    {"abs,Y", 3, " $1234,Y"},
    {"(abs)", 3, " ($1234)"},
    {"(zp,X)", 2, " ($34,X)"},
    {"(zp),Y", 2, " ($34),Y"},
    {"rel", 2, " $2036"},
};

TEST_F(Mon6502, EveryOpcodeDisassemblesToTheTable)
{
    for (int op = 0; op < 256; op++) {
        std::string row = opcode_rows[op >> 4];
        std::vector<std::string> cells;
        for (size_t p = 0, q; p <= row.size(); p = q + 1) {
            q = row.find('|', p);
            if (q == std::string::npos)
                q = row.size();
            cells.push_back(row.substr(p, q - p));
        }
        ASSERT_EQ(cells.size(), 16u);
        std::string cell = cells[op & 15];
        size_t blank = cell.find(' ');
        std::string mnemonic = cell.substr(0, blank);
        std::string mode = blank == std::string::npos ? "" : cell.substr(blank + 1);
        const ModeText *m = nullptr;
        for (const ModeText &t : mode_texts)
            if (mode == t.mode)
                m = &t;
        ASSERT_NE(m, nullptr) << cell;

        char bytes[16];
        if (m->length == 1)
            snprintf(bytes, sizeof bytes, "%02X         ", op);
        else if (m->length == 2)
            snprintf(bytes, sizeof bytes, "%02X 34      ", op);
        else
            snprintf(bytes, sizeof bytes, "%02X 34 12   ", op);

        poke(0x2000, {(BYTE)op, 0x34, 0x12});
        type("d 2000 2000");
        EXPECT_EQ(text(), ".C:2000   " + std::string(bytes) + mnemonic + m->operand + "\n")
            << "opcode $" << std::hex << op;
    }
}

/* ------------------------------------------------------------------------ */
/* Against the cross-assemblers */

/* The instruction lines of opcodes.a65, as they stand (a tab first). */
std::vector<std::string> opcode_source_lines(void)
{
    std::vector<std::string> lines;
    for (const std::string &line :
         lines_of(TestTempDir::read(std::string(ZEMU_SOURCE_DIR) + "/tests/monitor/opcodes.a65")))
        if (!line.empty() && line[0] == '\t')
            lines.push_back(line);
    return lines;
}

/* A source line as the monitor lists it: capitals, and the accumulator
   form that both assemblers write without its "A". */
std::string listed_form(const std::string &line)
{
    std::string s = line.substr(line.find_first_not_of(" \t"));
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    if (s == "ASL" || s == "LSR" || s == "ROL" || s == "ROR")
        s += " A";
    return s;
}

TEST_F(Mon6502, ListingMatchesTheSourceBothAssemblersAssembled)
{
    const std::vector<std::string> source = opcode_source_lines();
    ASSERT_EQ(source.size(), 151u);
    const std::vector<BYTE> xa(a65_opcodes, a65_opcodes + a65_opcodes_size);
    const std::vector<BYTE> acme(acme_opcodes, acme_opcodes + acme_opcodes_size);
    EXPECT_EQ(xa, acme);

    for (const std::vector<BYTE> *code : {&xa, &acme}) {
        for (size_t i = 0; i < code->size(); i++)
            c64_ram[0x1000 + i] = (*code)[i];
        type("d 1000 " + hex4((unsigned int)(0x1000 + code->size() - 1)));
        std::vector<std::string> listing = lines_of(text());
        ASSERT_EQ(listing.size(), source.size());
        for (size_t i = 0; i < source.size(); i++) {
            /* ".C:xxxx   " and the eleven columns of the bytes. */
            ASSERT_GT(listing[i].size(), 21u) << listing[i];
            EXPECT_EQ(listing[i].substr(21), listed_form(source[i])) << listing[i];
        }
    }
}

TEST_F(Mon6502, AssemblingTheSourceWritesWhatXaWrote)
{
    type("a 1000");
    for (const std::string &line : opcode_source_lines())
        type(line);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(mon_state.asm_addr,
              mon_addr_new(MON_SPACE_COMPUTER, 0x1000 + (unsigned int)a65_opcodes_size));
    EXPECT_EQ(peek(0x1000, a65_opcodes_size),
              std::vector<BYTE>(a65_opcodes, a65_opcodes + a65_opcodes_size));
    type("");
    EXPECT_EQ(mon_state.asm_mode, 0);
}

/* ------------------------------------------------------------------------ */
/* Listing lines */

TEST_F(Mon6502, LinesAndLabels)
{
    poke(0x1000, {0xA9, 0x01});
    type("d 1000 1001");
    EXPECT_EQ(text(), ".C:1000   A9 01      LDA #$01\n");
    type("al 1000 .x");
    type("d 1000 1001");
    EXPECT_EQ(text(), ".C:1000   .x:\n.C:1000   A9 01      LDA #$01\n");

    /* The instruction at $FFFE takes its operand from $FFFF and $0000. */
    poke(0xFFFE, {0xAD, 0x34});
    poke(0x0000, {0x12});
    type("d fffe fffe");
    EXPECT_EQ(text(), ".C:fffe   AD 34 12   LDA $1234\n");
}

TEST_F(Mon6502, ARangeListsTheInstructionsThatStartInItAndDContinues)
{
    poke(0x1000, {0xEA, 0xE8, 0xC8, 0x4C, 0x00, 0x10});
    type("d 1000 1002");
    EXPECT_EQ(text(), ".C:1000   EA         NOP\n.C:1001   E8         INX\n"
                      ".C:1002   C8         INY\n");
    /* Without an address: from $1003, the default 40 bytes (the BRKs of
       the empty RAM after the JMP). */
    type("d");
    std::vector<std::string> lines = lines_of(text());
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], ".C:1003   4C 00 10   JMP $1000");
    EXPECT_EQ(lines[37], ".C:102a   00         BRK");
    /* A range whose last instruction reaches past its end shows it whole. */
    type("d 1003 1003");
    EXPECT_EQ(text(), ".C:1003   4C 00 10   JMP $1000\n");
}

struct LabelCase {
    std::initializer_list<BYTE> bytes; /* at $3000 */
    const char *text;                  /* what follows the bytes */
};

TEST_F(Mon6502, LabelsStandForOperandsWhereTheModeAllows)
{
    type("al 2000 .t");
    type("al 0034 .z");
    type("al 3012 .r");
    const LabelCase cases[] = {
        {{0xAD, 0x00, 0x20}, "LDA .t"},    {{0xAD, 0x01, 0x20}, "LDA .t+1"},
        {{0xAD, 0x02, 0x20}, "LDA $2002"}, {{0xBD, 0x00, 0x20}, "LDA .t,X"},
        {{0xB9, 0x00, 0x20}, "LDA .t,Y"},  {{0x6C, 0x00, 0x20}, "JMP (.t)"},
        {{0xB5, 0x34}, "LDA .z,X"},        {{0xB6, 0x34}, "LDX .z,Y"},
        {{0xA1, 0x34}, "LDA (.z,X)"},      {{0xB1, 0x34}, "LDA (.z),Y"},
        {{0xF0, 0x10}, "BEQ .r"},          {{0xA5, 0x34}, "LDA $34"}, /* zero page: a number */
        {{0xA9, 0x34}, "LDA #$34"},        {{0xBD, 0x01, 0x20}, "LDA $2001,X"},
    };
    for (const LabelCase &c : cases) {
        WORD a = 0x3000;
        for (BYTE b : c.bytes)
            c64_ram[a++] = b;
        type("d 3000 3000");
        std::string line = text();
        ASSERT_GT(line.size(), 21u);
        EXPECT_EQ(line.substr(21), std::string(c.text) + "\n") << c.text;
    }
}

TEST_F(Mon6502, DecimalFormsForFrontEnds)
{
    unsigned int length = 0;
    EXPECT_STREQ(mon_disassemble_instr(MON_SPACE_COMPUTER, 0x1000, 0xA9, 0x05, 0, 0, 0, &length),
                 "A9 05      LDA   5");
    EXPECT_EQ(length, 2u);
    EXPECT_STREQ(mon_disassemble_instr(MON_SPACE_COMPUTER, 0x1000, 0xBD, 0x34, 0x12, 0, 0, &length),
                 "BD 34 12   LDA  4660,X");
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ(mon_disassemble_instr(MON_SPACE_COMPUTER, 0x1000, 0xD0, 0xFE, 0, 0, 0, nullptr),
                 "D0 FE      BNE  4096");
    EXPECT_STREQ(mon_disassemble_instr(MON_SPACE_COMPUTER, 0x1000, 0xB1, 0x0A, 0, 0, 0, nullptr),
                 "B1 0A      LDA ( 10),Y");
}

/* ------------------------------------------------------------------------ */
/* The assembler */

struct AsmCase {
    WORD addr;
    const char *instruction;
    std::vector<BYTE> bytes; /* written; none when refused */
    const char *message;     /* printed */
};

TEST_F(Mon6502, AssemblerTakesTheFirstFitAndRefusesTheRest)
{
    const AsmCase cases[] = {
        {0x1000, "NOOP", {0x1A}, ""}, /* the first implied NOOP */
        {0x1000, "JAM", {0x02}, ""},
        {0x1000, "NOOP #$01", {0x80, 0x01}, ""},
        {0x1000, "SBC #$01", {0xE9, 0x01}, ""}, /* not USBC */
        {0x1000, "ASL", {0x0A}, ""},            /* bare: the accumulator */
        {0x1000, "LDA A", {0xA5, 0x0A}, ""},    /* "A" is $0A as an address */
        {0x1000, "JMP $10", {0x4C, 0x10, 0x00}, ""},
        {0x1000, "jmp ($10)", {0x6C, 0x10, 0x00}, ""},
        {0x1000, "stx $10,y", {0x96, 0x10}, ""},
        {0x1000, "LDA $10,Y", {}, "Instruction not valid.\n"},
        {0x1000, "LDA $1FFFF", {}, "Instruction not valid.\n"},
        {0x1000, "LDA #$1FF", {}, "Instruction not valid.\n"},
        {0x1000, "LDA ($1234,X)", {}, "Instruction not valid.\n"},
        {0x1000, "LDA ($1234),Y", {}, "Instruction not valid.\n"},
        {0x1000, "JMP #$10", {}, "Instruction not valid.\n"},
        {0x1000, "ld a,b", {}, "Instruction not valid.\n"},
        {0x1000, "BNE $1081", {0xD0, 0x7F}, ""},
        {0x1000, "BNE $1082", {}, "Branch offset too large.\n"},
        {0x1000, "BNE $0F82", {0xD0, 0x80}, ""},
        {0x1000, "BNE $0F81", {}, "Branch offset too large.\n"},
        {0x1000, "BNE $10", {}, "Branch offset too large.\n"},
        {0xFFF0, "BEQ $0003", {0xF0, 0x11}, ""}, /* across $FFFF */
        {0x0010, "BCC $FFF0", {0x90, 0xDE}, ""},
    };
    for (const AsmCase &c : cases) {
        for (int i = 0; i < 4; i++)
            c64_ram[(WORD)(c.addr + i)] = 0xEE;
        std::vector<BYTE> expected = c.bytes;
        while (expected.size() < 4)
            expected.push_back(0xEE);

        type("a " + hex4(c.addr) + " " + c.instruction);
        EXPECT_EQ(text(), c.message) << c.instruction;
        EXPECT_EQ(peek(c.addr, 4), expected) << c.instruction;
        /* A refused instruction leaves the address where it was. */
        EXPECT_EQ(mon_state.asm_addr,
                  mon_addr_new(MON_SPACE_COMPUTER, (WORD)(c.addr + c.bytes.size())))
            << c.instruction;
        EXPECT_EQ(mon_state.asm_mode, 1) << c.instruction;
        type("");
    }
}

TEST_F(Mon6502, AssemblyModeAndItsWaysOut)
{
    type("a 1000");
    type("lda #$01");
    type("sta $d020");
    EXPECT_EQ(mon_state.asm_addr, mon_addr_new(MON_SPACE_COMPUTER, 0x1005));
    /* The listing goes on from the assembly address. */
    EXPECT_EQ(mon_state.dot_addr[MON_SPACE_COMPUTER], mon_addr_new(MON_SPACE_COMPUTER, 0x1005));
    type("");
    EXPECT_EQ(mon_state.asm_mode, 0);

    /* Several instructions on the a line assemble and end it. */
    type("a 2000 inx : iny : rts");
    EXPECT_EQ(mon_state.asm_mode, 0);
    EXPECT_EQ(peek(0x2000, 3), (std::vector<BYTE>{0xE8, 0xC8, 0x60}));

    /* A syntax error ends it too; the commands after it are words again.
       An instruction is written only once its line (or ":") ends, so a
       line refused after a whole instruction writes nothing of it. */
    type("a 3000 nop");
    EXPECT_EQ(mon_state.asm_mode, 1);
    poke(0x3001, {0xEE, 0xEE, 0xEE});
    for (const char *refused : {"inx q", "lda .zp", "asl .zp", "lda #"}) {
        type("a 3001");
        type(refused);
        EXPECT_EQ(mon_state.asm_mode, 0) << refused;
        EXPECT_EQ(text().substr(0, 25), "ERROR -- Wrong syntax:\n  ") << refused;
        EXPECT_EQ(peek(0x3001, 3), (std::vector<BYTE>{0xEE, 0xEE, 0xEE})) << refused;
    }
    /* The instructions before the error on an "a" line are written. */
    type("a 3001 inx : iny : q");
    text();
    EXPECT_EQ(peek(0x3001, 3), (std::vector<BYTE>{0xE8, 0xC8, 0xEE}));
    EXPECT_EQ(mon_state.asm_mode, 0);
    type("print 1");
    EXPECT_EQ(text(), "\t1\n");
}

TEST_F(Mon6502, AssemblingIntoADriveWritesNothingAndAdvances)
{
    LogCapture log;
    type("a 8:0500 lda $1234");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(drive_ram[0x0500], 0);
    EXPECT_EQ(mon_state.asm_addr, mon_addr_new(MON_SPACE_DISK8, 0x0503));
    EXPECT_EQ(log.text(), "Unknow memspace!\nUnknow memspace!\nUnknow memspace!\n");
    /* The drive's memory is listed all the same. */
    drive_ram[0x0500] = 0xEA;
    type("");
    type("d 8:0500 8:0500");
    EXPECT_EQ(text(), ".8:0500   EA         NOP\n");
    /* Drive 9 has no CPU here; two spaces make no range. */
    type("d 9:0500");
    EXPECT_EQ(text(), "True drive emulation not supported for this machine.\n");
    type("d 8:0500 0501");
    EXPECT_EQ(text(), "Invalid range.\n");
}

TEST_F(Mon6502, CpuTypes)
{
    type("cpu z80");
    EXPECT_EQ(text(), "Unknown CPU type `z80'\n");
    type("cpu 6502");
    type("cpu 6510");
    EXPECT_EQ(text(), "Unknown CPU type `6510'\n");
    poke(0x1000, {0xEA});
    type("d 1000 1000");
    EXPECT_EQ(text(), ".C:1000   EA         NOP\n");
}

} // namespace
