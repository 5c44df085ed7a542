/* monlex_test.cpp - the scanner's rules in every start state, as a table
 * of lines and the tokens they give (values, texts, and the caret's
 * column where it matters). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lib.h"
#include "monitor/montypes.h"
#include "monparse.h"

namespace {

struct Tok {
    int token;
    std::string text; /* text tokens; "" for the others */
    int value;        /* integer tokens */
    bool operator==(const Tok &o) const
    {
        return token == o.token && text == o.text && value == o.value;
    }
};

std::ostream &operator<<(std::ostream &os, const Tok &t)
{
    return os << "{" << t.token << ", \"" << t.text << "\", " << t.value << "}";
}

bool is_text(int token)
{
    switch (token) {
    case D_NUMBER_GUESS: case O_NUMBER_GUESS: case B_NUMBER_GUESS: case STRING: case FILENAME:
    case R_O_L: case OPCODE: case LABEL: case BANKNAME: case CPUTYPE:
        return true;
    default: return false;
    }
}

bool has_value(int token)
{
    switch (token) {
    case H_NUMBER: case D_NUMBER: case O_NUMBER: case B_NUMBER: case MEM_OP: case REGISTER:
    case COMPARE_OP: case RADIX_TYPE: case INPUT_SPEC: case TOGGLE:
        return true;
    default: return false;
    }
}

/* Every token of one line up to its TRAIL (not included). */
std::vector<Tok> lex(const std::string &line, int asm_mode = 0, std::vector<int> *columns = nullptr)
{
    static std::string text;
    text = line + "\n";
    text.push_back('\0');
    text.push_back('\0');
    mon_state.asm_mode = asm_mode;
    mon_state.default_radix = MON_RADIX_HEX;
    mon_lex_new_command();
    mon_lex_scan_line(text.c_str());
    std::vector<Tok> out;
    for (int i = 0; i < 64; i++) {
        int t = mon_lex();
        if (t == TRAIL || t == 0)
            break;
        Tok tok = {t, "", 0};
        if (is_text(t)) {
            tok.text = mon_lval.str;
            lib_free(mon_lval.str);
        } else if (has_value(t)) {
            tok.value = mon_lval.i;
        }
        out.push_back(tok);
        if (columns != nullptr)
            columns->push_back(mon_lex_caret_column());
    }
    mon_lex_release_line();
    return out;
}

Tok t(int token)
{
    return {token, "", 0};
}
Tok v(int token, int value)
{
    return {token, "", value};
}
Tok s(int token, const char *text)
{
    return {token, text, 0};
}

struct LexCase {
    const char *line;
    int asm_mode;
    std::vector<Tok> tokens;
};

class MonLex : public ::testing::TestWithParam<LexCase> {};

TEST_P(MonLex, Tokens)
{
    const LexCase &c = GetParam();
    EXPECT_EQ(lex(c.line, c.asm_mode), c.tokens) << c.line;
}

const LexCase lex_cases[] = {
    /* Command words: whole words, abbreviations as prefixes (the later row
       wins), the rest of the word scanned as arguments. */
    {"m1000", 0, {t(CMD_MEM_DISPLAY), s(B_NUMBER_GUESS, "1000")}},
    {"de", 0, {t(CMD_DISASSEMBLE), v(H_NUMBER, 0xE)}},
    {"pb1", 0, {t(CMD_PRINT), v(H_NUMBER, 0xB1)}},
    {"rad", 0, {t(CMD_RADIX)}},
    {"x;r", 0, {t(CMD_EXIT), t(CMD_SEP), t(CMD_REGISTERS)}},
    {"qq", 0, {t(BAD_CMD)}},
    {"zz", 0, {t(CMD_STEP), t('z')}},
    {"QUIT", 0, {t(CMD_QUIT)}},
    /* Normal state: lower-case keywords need no separator. */
    {"d on off toggle load store;", 0,
     {t(CMD_DISASSEMBLE), v(TOGGLE, 1), v(TOGGLE, 0), v(TOGGLE, 2), v(MEM_OP, 0), v(MEM_OP, 1),
      t(CMD_SEP)}},
    {"d ifx", 0, {t(CMD_DISASSEMBLE), t(IF), t('x')}},
    {"d D H B O d ON", 0,
     {t(CMD_DISASSEMBLE), v(RADIX_TYPE, MON_RADIX_DEC), v(RADIX_TYPE, MON_RADIX_HEX),
      v(RADIX_TYPE, MON_RADIX_BIN), v(RADIX_TYPE, MON_RADIX_OCT), v(H_NUMBER, 0xD),
      v(RADIX_TYPE, MON_RADIX_OCT), t('N')}},
    {"d c: C: 8: 9: 10:", 0,
     {t(CMD_DISASSEMBLE), t(MEM_COMP), t(MEM_COMP), t(MEM_DISK8), t(MEM_DISK9),
      s(B_NUMBER_GUESS, "10"), t(':')}},
    {"d .loop .a_1:: .$ .+ .% .&", 0,
     {t(CMD_DISASSEMBLE), s(LABEL, ".loop"), s(LABEL, ".a_1::"), v(INPUT_SPEC, 1),
      v(INPUT_SPEC, 2), v(INPUT_SPEC, 4), v(INPUT_SPEC, 3)}},
    /* Numbers: the guesses keep their text; saturation at 2147483647. */
    {"d 1101 0101 08 19 ff 1f", 0,
     {t(CMD_DISASSEMBLE), s(B_NUMBER_GUESS, "1101"), s(O_NUMBER_GUESS, "0101"),
      s(D_NUMBER_GUESS, "08"), s(D_NUMBER_GUESS, "19"), v(H_NUMBER, 0xFF), v(H_NUMBER, 0x1F)}},
    {"d %101 &17 +3 $1F $FFFFFFFFF %2", 0,
     {t(CMD_DISASSEMBLE), v(B_NUMBER, 5), v(O_NUMBER, 15), v(D_NUMBER, 3), v(H_NUMBER, 0x1F),
      v(H_NUMBER, 2147483647), t('%'), s(O_NUMBER_GUESS, "2")}},
    {"p 2+3 - ( )", 0,
     {t(CMD_PRINT), s(O_NUMBER_GUESS, "2"), v(D_NUMBER, 3), t('-'), t('('), t(')')}},
    /* Quoted strings keep their blanks; the closing quote gives no token. */
    {"> 1000 \"A B\" \"\" 0d \"open", 0,
     {t(CMD_ENTER_DATA), s(B_NUMBER_GUESS, "1000"), s(STRING, "A B"), v(H_NUMBER, 0xD),
      s(STRING, "open")}},
    /* File names: up to the last quote on the line; the normal rules
       otherwise; normal state afterwards. */
    {"load \"a\"b\"c\" 8", 0, {t(CMD_LOAD), s(FILENAME, "a\"b\"c"), s(D_NUMBER_GUESS, "8")}},
    {"ll c: \"x\"", 0, {t(CMD_LOAD_LABELS), t(MEM_COMP), s(FILENAME, "x")}},
    {"load \"\" 8", 0, {t(CMD_LOAD), s(D_NUMBER_GUESS, "8")}},
    /* Register names (capitals only), "=" to the condition state, "," back. */
    {"r PC=1, SP=2, Y=$3, a", 0,
     {t(CMD_REGISTERS), v(REGISTER, 3), t(EQUALS), s(B_NUMBER_GUESS, "1"), t(REG_ASGN_SEP),
      v(REGISTER, 4), t(EQUALS), s(O_NUMBER_GUESS, "2"), t(REG_ASGN_SEP), v(REGISTER, 2),
      t(EQUALS), v(H_NUMBER, 3), t(REG_ASGN_SEP), t('a')}},
    {"r A=1;", 0, {t(CMD_REGISTERS), v(REGISTER, 0), t(EQUALS), s(B_NUMBER_GUESS, "1"), t(';')}},
    /* Conditions: operators, registers with a dot, parentheses; no
       labels, prefixes or ";". */
    {"break 1 if .A == .X != .Y > .PC < .SP >= 1 <= 2 && (3) || c:;", 0,
     {t(CMD_BREAK), s(B_NUMBER_GUESS, "1"), t(IF), v(REGISTER, 0), v(COMPARE_OP, 1),
      v(REGISTER, 1), v(COMPARE_OP, 2), v(REGISTER, 2), v(COMPARE_OP, 3), v(REGISTER, 3),
      v(COMPARE_OP, 4), v(REGISTER, 4), v(COMPARE_OP, 5), s(B_NUMBER_GUESS, "1"),
      v(COMPARE_OP, 6), s(O_NUMBER_GUESS, "2"), v(COMPARE_OP, 7), t(L_PAREN),
      s(O_NUMBER_GUESS, "3"), t(R_PAREN), v(COMPARE_OP, 8), v(H_NUMBER, 0xC), t(':'), t(';')}},
    /* Rest of line: from the first non-blank character, trailing blanks
       kept. */
    {"help   exit  ", 0, {t(CMD_HELP), s(R_O_L, "exit  ")}},
    {"sysfoo; x", 0, {t(CMD_SYSTEM), s(R_O_L, "foo; x")}},
    /* Bank names and CPU types. */
    {"bank c: ram 8: cart_1", 0,
     {t(CMD_BANK), t(MEM_COMP), s(BANKNAME, "ram"), t(MEM_DISK8), s(BANKNAME, "cart_1")}},
    {"cpu 6502 z80", 0, {t(CMD_CPU), s(CPUTYPE, "6502"), s(CPUTYPE, "z80")}},
    /* Assembly: two to four letters are an opcode, "$" makes a number,
       "a" before ":" or the line end is the accumulator, $0A inside an
       operand. */
    {"ff $ff a", 1, {s(OPCODE, "ff"), v(H_NUMBER, 0xFF), t(REG_A)}},
    {"asl a : lda #a", 1,
     {s(OPCODE, "asl"), t(REG_A), t(INST_SEP), s(OPCODE, "lda"), t(ARG_IMMEDIATE),
      v(H_NUMBER, 0xA)}},
    {"lda (a),y", 1,
     {s(OPCODE, "lda"), t(L_PAREN), v(H_NUMBER, 0xA), t(R_PAREN), t(COMMA), t(REG_Y)}},
    {"beef abcde f .x", 1, {s(OPCODE, "beef"), v(H_NUMBER, 0xABCDE), v(H_NUMBER, 0xF), s(LABEL, ".x")}},
    {"bc ixh b c d e h l x y", 1,
     {t(REG_BC), t(REG_IXH), t(REG_B), t(REG_C), t(REG_D), t(REG_E), t(REG_H), t(REG_L),
      t(REG_X), t(REG_Y)}},
    {"ld a,b", 1, {s(OPCODE, "ld a,"), t(REG_B)}},
    /* The instructions of an "a" line after its address. */
    {"a 1000", 0, {t(CMD_ASSEMBLE), s(B_NUMBER_GUESS, "1000")}},
};

INSTANTIATE_TEST_SUITE_P(States, MonLex, ::testing::ValuesIn(lex_cases));

TEST(MonLexColumns, CountFromTheStartOfEachCommand)
{
    std::vector<int> columns;
    lex("radix ; q", 0, &columns);
    EXPECT_EQ(columns, (std::vector<int>{0, 6, 1}));
    columns.clear();
    lex("print 2+3*4", 0, &columns);
    EXPECT_EQ(columns, (std::vector<int>{0, 6, 7, 9, 10}));
}

TEST(MonLexColumns, AnALineKeepsCountingIntoItsInstructions)
{
    /* The parser switches assembly mode on after the address; the columns
       of the instruction go on from the "a". */
    static std::string text = std::string("a 1000 nop") + "\n" + '\0' + '\0';
    mon_state.asm_mode = 0;
    mon_lex_new_command();
    mon_lex_scan_line(text.c_str());
    EXPECT_EQ(mon_lex(), CMD_ASSEMBLE);
    EXPECT_EQ(mon_lex(), B_NUMBER_GUESS);
    lib_free(mon_lval.str);
    mon_start_assemble_mode(mon_addr_new(MON_SPACE_COMPUTER, 0x1000));
    EXPECT_EQ(mon_lex(), OPCODE);
    lib_free(mon_lval.str);
    EXPECT_EQ(mon_lex_caret_column(), 7);
    EXPECT_EQ(mon_lex(), TRAIL);
    mon_lex_release_line();
    mon_state.asm_mode = 0;
}

} // namespace
