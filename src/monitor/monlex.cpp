/* monlex.cpp - the scanner of the monitor's command language (mon_lex):
 * ten start states, chosen by the command word and by the tokens
 * themselves, kept across tokens and lines: command word, normal
 * arguments, file name, register names, condition, quoted string, rest of
 * line, bank name, CPU type and assembly. Where two rules of a state
 * match, the longer match wins, then the earlier rule.
 *
 * The parser (monparse.y) calls mon_lex for each token; mon_parse_line
 * hands it one line at a time, ended by "\n" and two NUL bytes. The start
 * column of the last token, counted from the start of the current command,
 * places the caret of an error report. */
#include "monitor/montypes.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/util.h"
#include "monparse.h"

/* ------------------------------------------------------------------------ */
/* State */

/* Start states: the six argument states of the command table first. */
enum {
    LEX_NORMAL = MON_LEX_NORMAL,
    LEX_FILENAME = MON_LEX_FILENAME,
    LEX_REGISTER = MON_LEX_REGISTER,
    LEX_REST_OF_LINE = MON_LEX_REST_OF_LINE,
    LEX_BANKNAME = MON_LEX_BANKNAME,
    LEX_CPUTYPE = MON_LEX_CPUTYPE,
    LEX_COMMAND,   /* the command word */
    LEX_CONDITION, /* after "if" or "=" */
    LEX_STRING,    /* inside double quotes */
    LEX_ASSEMBLY   /* instructions */
};

static struct {
    const char *text;  /* the line being scanned, or NULL */
    size_t pos;        /* next character */
    size_t cmd_start;  /* where the current command starts (column 0) */
    int state;         /* start state */
    int new_cmd;       /* the next token starts a command */
    int asm_pending;   /* the command word was "a" */
    int open_operand;  /* assembly: after "#" or "(", until ")" or ":" */
    int token_column;  /* start column of the last token */
} mon_lex_state = {nullptr, 0, 0, LEX_NORMAL, 1, 0, 0, 0};

/* The best match so far at one position. */
typedef struct lex_match_s {
    size_t len;  /* characters matched, trailing context included; 0: none */
    size_t take; /* characters the token consumes */
    int token;   /* its token */
    int value;   /* integer value, or the base of a number */
    int kind;    /* how the value is made: below */
} lex_match_t;

enum {
    MATCH_VALUE, /* the integer value as it stands */
    MATCH_TEXT,  /* a copy of the text */
    MATCH_NUMBER, /* the digits after a one-character prefix, in base value */
    MATCH_DIGITS  /* the digits themselves, in base value */
};

/* Takes a rule's match when it is longer than the best one: the earlier
   rule wins a tie, since rules are tried in their order. */
static void lex_offer_context(lex_match_t *best, size_t len, size_t take, int token, int value,
                              int kind)
{
    if (len > best->len)
        *best = lex_match_t{len, take, token, value, kind};
}

static void lex_offer(lex_match_t *best, size_t len, int token, int value, int kind)
{
    lex_offer_context(best, len, len, token, value, kind);
}

/* ------------------------------------------------------------------------ */
/* Character classes */

static int lex_is_blank(char c)
{
    return c == ' ' || c == '\t';
}

static int lex_is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static int lex_is_word(char c)
{
    return lex_is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

/* A digit's value, or 99 for any other character (above every base). */
static int lex_digit_value(char c)
{
    int value = util_hex_digit_value(c);
    return value >= 0 ? value : 99;
}

/* Length of the run of digits of a base from s. */
static size_t lex_digits(const char *s, int base)
{
    size_t n = 0;
    while (lex_digit_value(s[n]) < base)
        n++;
    return n;
}

static size_t lex_letters(const char *s)
{
    size_t n = 0;
    while (lex_is_letter(s[n]))
        n++;
    return n;
}

/* Case-blind comparison of len characters with a lower-case word. */
static int lex_word_is(const char *s, size_t len, const char *word)
{
    if (strlen(word) != len)
        return 0;
    for (size_t i = 0; i < len; i++) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != word[i])
            return 0;
    }
    return 1;
}

int mon_lex_convert(const char *digits, int base)
{
    long long value = 0;
    for (const char *p = digits; lex_digit_value(*p) < base; p++) {
        value = value * base + lex_digit_value(*p);
        if (value > 2147483647LL)
            return 2147483647; /* the largest value stands for any larger one */
    }
    return (int)value;
}

/* ------------------------------------------------------------------------ */
/* Rules shared by several states */

/* Numbers, the same in the normal, condition and assembly states. */
static void lex_numbers(const char *s, lex_match_t *best)
{
    static const char prefixes[] = "%&+$";
    static const int bases[] = {2, 8, 10, 16};
    static const int tokens[] = {B_NUMBER, O_NUMBER, D_NUMBER, H_NUMBER};
    const char *prefix = s[0] != '\0' ? strchr(prefixes, s[0]) : nullptr;
    if (prefix != nullptr) {
        /* A prefix without a digit of its base is only a character. */
        int i = (int)(prefix - prefixes);
        size_t n = lex_digits(s + 1, bases[i]);
        if (n > 0)
            lex_offer(best, n + 1, tokens[i], bases[i], MATCH_NUMBER);
    }
    /* Digit strings whose base stays open: 1 and binary digits, octal
       digits, decimal digits. */
    if (s[0] == '1')
        lex_offer(best, 1 + lex_digits(s + 1, 2), B_NUMBER_GUESS, 0, MATCH_TEXT);
    lex_offer(best, lex_digits(s, 8), O_NUMBER_GUESS, 0, MATCH_TEXT);
    lex_offer(best, lex_digits(s, 10), D_NUMBER_GUESS, 0, MATCH_TEXT);
    /* Hexadecimal digits with at least one letter. */
    size_t n = lex_digits(s, 16);
    for (size_t i = 0; i < n; i++) {
        if (lex_is_letter(s[i])) {
            lex_offer(best, n, H_NUMBER, 16, MATCH_DIGITS);
            break;
        }
    }
}

/* "." then a letter or "_", then letters, digits and "_", with any colons
   directly behind. */
static void lex_label(const char *s, lex_match_t *best)
{
    if (s[0] != '.' || !(lex_is_letter(s[1]) || s[1] == '_'))
        return;
    size_t n = 2;
    while (lex_is_word(s[n]))
        n++;
    while (s[n] == ':')
        n++;
    lex_offer(best, n, LABEL, 0, MATCH_TEXT);
}

static void lex_memspace(const char *s, lex_match_t *best)
{
    if (s[1] != ':')
        return;
    if (s[0] == 'c' || s[0] == 'C')
        lex_offer(best, 2, MEM_COMP, 0, MATCH_VALUE);
    else if (s[0] == '8')
        lex_offer(best, 2, MEM_DISK8, 0, MATCH_VALUE);
    else if (s[0] == '9')
        lex_offer(best, 2, MEM_DISK9, 0, MATCH_VALUE);
}

/* A lower-case keyword; it needs no separator after it. */
static void lex_keyword(const char *s, lex_match_t *best, const char *word, int token, int value)
{
    size_t len = strlen(word);
    if (strncmp(s, word, len) == 0)
        lex_offer(best, len, token, value, MATCH_VALUE);
}

static void lex_normal_rules(const char *s, lex_match_t *best)
{
    if (s[0] == ';')
        lex_offer(best, 1, CMD_SEP, 0, MATCH_VALUE);
    lex_keyword(s, best, "on", TOGGLE, 1);
    lex_keyword(s, best, "off", TOGGLE, 0);
    lex_keyword(s, best, "toggle", TOGGLE, 2);
    lex_keyword(s, best, "load", MEM_OP, 0);
    lex_keyword(s, best, "store", MEM_OP, 1);
    lex_keyword(s, best, "if", IF, 0);
    if (s[0] == '"')
        lex_offer(best, 1, '"', 0, MATCH_VALUE); /* opens a quoted string */
    if (s[0] == '.') {
        const char *specs = "$+&%";
        const char *spec = s[1] != '\0' ? strchr(specs, s[1]) : nullptr;
        if (spec != nullptr)
            lex_offer(best, 2, INPUT_SPEC, (int)(spec - specs) + 1, MATCH_VALUE);
    }
    switch (s[0]) {
    case 'D': lex_offer(best, 1, RADIX_TYPE, MON_RADIX_DEC, MATCH_VALUE); break;
    case 'H': lex_offer(best, 1, RADIX_TYPE, MON_RADIX_HEX, MATCH_VALUE); break;
    case 'B': lex_offer(best, 1, RADIX_TYPE, MON_RADIX_BIN, MATCH_VALUE); break;
    case 'O': lex_offer(best, 1, RADIX_TYPE, MON_RADIX_OCT, MATCH_VALUE); break;
    default: break;
    }
    lex_memspace(s, best);
    lex_label(s, best);
    lex_numbers(s, best);
}

/* ------------------------------------------------------------------------ */
/* The states */

static void lex_register_rules(const char *s, lex_match_t *best)
{
    static const char *const names[] = {"A", "X", "Y", "PC", "SP"};
    for (int reg = 0; reg < 5; reg++) {
        size_t len = strlen(names[reg]);
        if (strncmp(s, names[reg], len) == 0)
            lex_offer(best, len, REGISTER, reg, MATCH_VALUE);
    }
    if (s[0] == '=')
        lex_offer(best, 1, EQUALS, 0, MATCH_VALUE);
}

static void lex_condition_rules(const char *s, lex_match_t *best)
{
    static const char *const ops[] = {"==", "!=", ">", "<", ">=", "<=", "&&", "||"};
    for (int op = 0; op < 8; op++) {
        size_t len = strlen(ops[op]);
        if (strncmp(s, ops[op], len) == 0)
            lex_offer(best, len, COMPARE_OP, op + 1, MATCH_VALUE);
    }
    static const char *const regs[] = {".A", ".X", ".Y", ".PC", ".SP"};
    for (int reg = 0; reg < 5; reg++) {
        size_t len = strlen(regs[reg]);
        if (strncmp(s, regs[reg], len) == 0)
            lex_offer(best, len, REGISTER, reg, MATCH_VALUE);
    }
    if (s[0] == '(')
        lex_offer(best, 1, L_PAREN, 0, MATCH_VALUE);
    if (s[0] == ')')
        lex_offer(best, 1, R_PAREN, 0, MATCH_VALUE);
    if (s[0] == ',')
        lex_offer(best, 1, REG_ASGN_SEP, 0, MATCH_VALUE);
    lex_numbers(s, best);
}

/* Registers of the other CPU family, in the grammar's token order. */
static const struct {
    const char *name;
    int token;
} lex_z80_pairs[] = {
    {"af", REG_AF}, {"bc", REG_BC}, {"de", REG_DE}, {"hl", REG_HL}, {"ix", REG_IX},
    {"iy", REG_IY}, {"ixh", REG_IXH}, {"ixl", REG_IXL}, {"iyh", REG_IYH}, {"iyl", REG_IYL},
};

/* Length of a register name of the other family at s (0 when none). */
static size_t lex_z80_register_len(const char *s)
{
    size_t n = lex_letters(s);
    if (n == 1)
        return strchr("abcdehlir", s[0] | 0x20) != nullptr ? 1 : 0;
    for (const auto &pair : lex_z80_pairs)
        if (lex_word_is(s, n, pair.name))
            return n;
    return lex_word_is(s, n, "sp") ? n : 0;
}

static void lex_assembly_rules(const char *s, lex_match_t *best)
{
    size_t letters = lex_letters(s);
    if (letters >= 2) {
        size_t n = letters > 4 ? 4 : letters;
        int token = OPCODE;
        for (const auto &pair : lex_z80_pairs)
            if (lex_word_is(s, n, pair.name))
                token = pair.token;
        lex_offer(best, n, token, 0, token == OPCODE ? MATCH_TEXT : MATCH_VALUE);
        /* The other family's "ld a," and "ld (hl),": mnemonic, one blank,
           a register or a parenthesised one, a comma, as one text. */
        if ((letters == 2 || letters == 4) && s[letters] == ' ') {
            size_t p = letters + 1;
            int paren = s[p] == '(';
            size_t reg = lex_z80_register_len(s + p + paren);
            if (reg > 0) {
                p += paren + reg;
                if (!paren || s[p++] == ')') {
                    if (s[p] == ',')
                        lex_offer(best, p + 1, OPCODE, 0, MATCH_TEXT);
                }
            }
        }
    }
    static const char regs[] = "bcdehlxy";
    static const int tokens[] = {REG_B, REG_C, REG_D, REG_E, REG_H, REG_L, REG_X, REG_Y};
    const char *r = lex_is_letter(s[0]) ? strchr(regs, s[0] | 0x20) : nullptr;
    if (r != nullptr)
        lex_offer(best, 1, tokens[r - regs], 0, MATCH_VALUE);
    if (s[0] == 'a' || s[0] == 'A') {
        /* The accumulator when only blanks follow before ":" or the line
           end (the context counts for the longest match); inside an
           operand it is the number $0A. */
        size_t n = 1;
        while (lex_is_blank(s[n]))
            n++;
        if (s[n] == ':' || s[n] == '\n') {
            if (mon_lex_state.open_operand)
                lex_offer_context(best, n + 1, 1, H_NUMBER, 10, MATCH_VALUE);
            else
                lex_offer_context(best, n + 1, 1, REG_A, 0, MATCH_VALUE);
        }
    }
    switch (s[0]) {
    case ',': lex_offer(best, 1, COMMA, 0, MATCH_VALUE); break;
    case '(': lex_offer(best, 1, L_PAREN, 0, MATCH_VALUE); break;
    case ')': lex_offer(best, 1, R_PAREN, 0, MATCH_VALUE); break;
    case '#': lex_offer(best, 1, ARG_IMMEDIATE, 0, MATCH_VALUE); break;
    case ':': lex_offer(best, 1, INST_SEP, 0, MATCH_VALUE); break;
    default: break;
    }
    lex_label(s, best);
    lex_numbers(s, best);
}

static void lex_name_rules(const char *s, lex_match_t *best, int token)
{
    size_t n = 0;
    while (lex_is_word(s[n]))
        n++;
    if (n > 0)
        lex_offer(best, n, token, 0, MATCH_TEXT);
}

/* ------------------------------------------------------------------------ */
/* The scanner */

/* The command word: looked up in the command table, the rest of a word
   that only begins with an abbreviation is scanned as arguments. */
static int lex_command_word(const char *s, size_t *len)
{
    size_t n = 0;
    while (s[n] != '\0' && s[n] != '\n' && !lex_is_blank(s[n]))
        n++;
    char *word = (char *)lib_malloc(n + 1);
    memcpy(word, s, n);
    word[n] = '\0';
    int abbreviation = 0;
    int row = mon_command_find(word, &abbreviation);
    lib_free(word);

    *len = abbreviation > 0 ? (size_t)abbreviation : n;
    if (row < 0) {
        mon_lex_state.state = LEX_NORMAL;
        return BAD_CMD;
    }
    mon_lex_state.state = mon_command_lex_state(row);
    int token = mon_command_token(row);
    if (token == CMD_ASSEMBLE)
        mon_lex_state.asm_pending = 1;
    return token;
}

static char *lex_text(const char *s, size_t len)
{
    char *text = (char *)lib_malloc(len + 1);
    memcpy(text, s, len);
    text[len] = '\0';
    return text;
}

/* The token's value into mon_lval. */
static void lex_set_value(const lex_match_t *m, const char *s)
{
    switch (m->kind) {
    case MATCH_TEXT: mon_lval.str = lex_text(s, m->take); break;
    case MATCH_NUMBER: mon_lval.i = mon_lex_convert(s + 1, m->value); break;
    case MATCH_DIGITS: mon_lval.i = mon_lex_convert(s, m->value); break;
    default: mon_lval.i = m->value; break;
    }
}

int mon_lex(void)
{
    auto &st = mon_lex_state;
    if (st.text == nullptr)
        return 0;

    if (st.new_cmd) {
        /* Columns count from each command; the instructions of an "a"
           line keep counting from the "a". */
        if (!mon_state.asm_mode || !st.asm_pending)
            st.cmd_start = st.pos;
        if (mon_state.asm_mode) {
            st.state = LEX_ASSEMBLY;
            st.asm_pending = 0;
        } else {
            st.state = LEX_COMMAND;
        }
        st.new_cmd = 0;
    }

    for (;;) {
        const char *s = st.text + st.pos;
        if (st.state != LEX_STRING) {
            while (lex_is_blank(*s))
                s++;
            st.pos = (size_t)(s - st.text);
        }
        st.token_column = (int)(st.pos - st.cmd_start);

        if (*s == '\0')
            return 0;
        if (*s == '\n') {
            /* The line end: every flag back to the start of a command. */
            st.pos++;
            st.state = LEX_NORMAL;
            st.new_cmd = 1;
            st.asm_pending = 0;
            st.open_operand = 0;
            return TRAIL;
        }

        lex_match_t best = {0, 0, 0, 0, MATCH_VALUE};
        switch (st.state) {
        case LEX_COMMAND: {
            size_t len;
            int token = lex_command_word(s, &len);
            st.pos += len;
            mon_lval.i = token;
            return token;
        }
        case LEX_STRING: {
            size_t n = strcspn(s, "\"\n");
            if (n == 0) {
                /* The closing quote. */
                st.pos++;
                st.state = LEX_NORMAL;
                continue;
            }
            st.pos += n;
            mon_lval.str = lex_text(s, n);
            return STRING;
        }
        case LEX_REST_OF_LINE: {
            size_t n = strcspn(s, "\n");
            st.pos += n;
            mon_lval.str = lex_text(s, n);
            return R_O_L;
        }
        case LEX_FILENAME:
            if (s[0] == '"') {
                /* Up to the last quote on the line, with at least one
                   character between. */
                size_t end = strcspn(s, "\n");
                while (end > 1 && s[end - 1] != '"')
                    end--;
                if (end >= 3) {
                    st.pos += end;
                    st.state = LEX_NORMAL;
                    mon_lval.str = lex_text(s + 1, end - 2);
                    return FILENAME;
                }
            }
            lex_normal_rules(s, &best);
            break;
        case LEX_NORMAL: lex_normal_rules(s, &best); break;
        case LEX_REGISTER: lex_register_rules(s, &best); break;
        case LEX_CONDITION: lex_condition_rules(s, &best); break;
        case LEX_BANKNAME:
            lex_memspace(s, &best);
            lex_name_rules(s, &best, BANKNAME);
            break;
        case LEX_CPUTYPE: lex_name_rules(s, &best, CPUTYPE); break;
        case LEX_ASSEMBLY: lex_assembly_rules(s, &best); break;
        default: break;
        }

        if (best.len == 0) {
            /* No rule takes it: the character itself, which no production
               accepts unless it is an operator or a parenthesis. */
            st.pos++;
            return (unsigned char)*s;
        }
        if (best.token == '"') {
            st.pos++;
            st.state = LEX_STRING;
            continue;
        }
        /* Trailing context ("a" before ":" or the line end) stays. */
        lex_set_value(&best, s);
        st.pos += best.take;

        switch (best.token) {
        case IF: st.state = LEX_CONDITION; break;
        case EQUALS: st.state = LEX_CONDITION; break;
        case REG_ASGN_SEP: st.state = LEX_REGISTER; break;
        case CMD_SEP: st.new_cmd = 1; break;
        case L_PAREN:
        case ARG_IMMEDIATE:
            if (st.state == LEX_ASSEMBLY)
                st.open_operand = 1;
            break;
        case R_PAREN:
        case INST_SEP:
            if (st.state == LEX_ASSEMBLY)
                st.open_operand = 0;
            break;
        default: break;
        }
        return best.token;
    }
}

/* ------------------------------------------------------------------------ */
/* Lines */

int mon_lex_scan_line(const char *text)
{
    if (text == nullptr)
        return -1;
    mon_lex_state.text = text;
    mon_lex_state.pos = 0;
    mon_lex_state.new_cmd = 1;
    return 0;
}

void mon_lex_release_line(void)
{
    mon_lex_state.text = nullptr;
    mon_lex_state.pos = 0;
}

void mon_lex_new_command(void)
{
    mon_lex_state.new_cmd = 1;
}

int mon_lex_caret_column(void)
{
    return mon_lex_state.token_column;
}
