/* moncommand.cpp - the monitor's command table (names, abbreviations,
 * parser tokens, argument scanner states, help), the lookup of a command
 * word, one line through the parser with its error report, help, numbers
 * whose base the default radix decides, expression arithmetic, and the
 * small commands on the monitor's own state and on the machine as a whole
 * (radix, device, sidefx, print, system, ], up, down, dump, undump).
 *
 * The order of the table decides which command a word that only begins
 * with an abbreviation is (the later row wins) and the order of the help
 * listing. */
#include "monitor/montypes.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/lib.h"
#include "machine/c64.h"
#include "monparse.h"

/* ------------------------------------------------------------------------ */
/* The command table */

typedef struct mon_command_s {
    const char *name;         /* compared without regard to case */
    const char *abbrev;       /* "" when none */
    int token;                /* the parser's token of the word */
    int lex_state;            /* scanner state of the arguments */
    const char *param_names;  /* parameters shown by help, or NULL */
    const char *description;  /* help text, or NULL */
} mon_command_t;

// One-letter shorthands for the scanner states keep each table row readable. They are undefined
// again right after the table, because macros this short would otherwise replace the same letters
// in the code below.
#define N MON_LEX_NORMAL
#define F MON_LEX_FILENAME
#define R MON_LEX_REGISTER
#define L MON_LEX_REST_OF_LINE
#define B MON_LEX_BANKNAME
#define C MON_LEX_CPUTYPE

// Callers hold commands as indexes into this array, so a row index is meaningful only against the
// table itself. Row 0 is the entry for an empty word and yields BAD_CMD. The row with token -1
// ends every loop over the table, so no real command may have that token and the row must stay
// last.
static const mon_command_t mon_commands[] = {
    {"", "", BAD_CMD, N, nullptr, nullptr},
    {">", ">", CMD_ENTER_DATA, N, "[<address>] <data_list>",
     "Write the bytes of the data list into memory from the address on."},
    {"@", "@", CMD_DISK, L, "<disk command>",
     "Send a command to the command channel of the disk in drive 8."},
    {"]", "]", CMD_ENTER_BIN, N, nullptr, nullptr},
    {"~", "~", CONVERT_OP, N, "<number>",
     "Display the specified number in decimal, hex, octal and binary."},
    {"a", "a", CMD_ASSEMBLE, N, "<address> [ <instruction> [: <instruction>]* ]",
     "Assemble instructions from the address on.  With no instruction or with\n"
     "one, assembly mode stays on and every further line is an instruction;\n"
     "an empty line ends it."},
    {"add_label", "al", CMD_ADD_LABEL, N, "<address> <label>",
     "Give the address a name.  Labels may be used as addresses and are\n"
     "shown in disassembly."},
    {"bank", "", CMD_BANK, B, "[<memspace>] [bankname]",
     "Without a bank name, list the banks of the memory space; with one,\n"
     "read and write that bank from now on."},
    {"bload", "bl", CMD_BLOAD, F, "\"<filename>\" <device> <address>",
     "Load a file without load address into memory at the address.  Device 0\n"
     "is the host file system."},
    {"br", "", CMD_BLOCK_READ, N, "<track> <sector> [<address>]",
     "Read a block of the disk in drive 8: show it, or copy it into memory at\n"
     "the address."},
    {"break", "", CMD_BREAK, N, "[<address> [if <cond_expr>] ]",
     "Set a breakpoint at the address (or range), optionally with a\n"
     "condition; without an address, list all checkpoints."},
    {"brmon", "", CMD_BRMON, N, nullptr, nullptr},
    {"bsave", "bs", CMD_BSAVE, F, "\"<filename>\" <device> <address1> <address2>",
     "Save memory from address1 to address2 into a file without load address.\n"
     "Device 0 is the host file system."},
    {"bw", "", CMD_BLOCK_WRITE, N, "<track> <sector> <address>",
     "Write 256 bytes of memory from the address into a block of the disk in\n"
     "drive 8."},
    {"cd", "", CMD_CHDIR, L, "<directory>", "Change the host's working directory."},
    {"command", "", CMD_COMMAND, N, "<checknum> \"<command>\"",
     "Run the quoted monitor command whenever the checkpoint is hit."},
    {"compare", "c", CMD_COMPARE, N, "<address_range> <address>",
     "Compare the range with memory from the address on and show every\n"
     "difference."},
    {"condition", "cond", CMD_CONDITION, N, "<checknum> if <cond_expr>",
     "Let the checkpoint act only while the condition holds.  Registers in\n"
     "the condition are read whenever the checkpoint is reached."},
    {"cpu", "", CMD_CPU, C, "<type>", "Select the CPU type of the monitor's commands."},
    {"d", "d", CMD_DISASSEMBLE, N, "[<address> [<address>]]",
     "Disassemble memory.  Without an address, go on where the last listing\n"
     "ended."},
    {"delete", "del", CMD_DELETE, N, "<checknum>",
     "Delete the checkpoint; without a number, delete all of them."},
    {"delete_label", "dl", CMD_DEL_LABEL, N, nullptr, nullptr},
    {"device", "dev", CMD_DEVICE, N, "[c:|8:|9:]",
     "Make the computer or drive 8 or 9 the default memory space."},
    {"disable", "", CMD_CHECKPT_OFF, N, "<checknum>", "Disable the checkpoint."},
    {"down", "", CMD_DOWN, N, nullptr, nullptr},
    {"dump", "", CMD_DUMP, F, nullptr, nullptr},
    {"enable", "", CMD_CHECKPT_ON, N, "<checknum>", "Enable the checkpoint."},
    {"exit", "x", CMD_EXIT, N, nullptr, "Leave the monitor and return to execution."},
    {"fill", "f", CMD_FILL, N, "<address_range> <data_list>",
     "Fill the range with the data list, repeated as often as needed."},
    {"goto", "g", CMD_GOTO, N, "<address>",
     "Continue execution at the address."},
    {"help", "?", CMD_HELP, L, nullptr, nullptr},
    {"hunt", "h", CMD_HUNT, N, "<address_range> <data_list>",
     "Search the range for the data list and show every address where it\n"
     "is found."},
    {"i", "i", CMD_TEXT_DISPLAY, N, "<address_opt_range>",
     "Display memory contents as PETSCII text."},
    {"ignore", "", CMD_IGNORE, N, "<checknum> [<count>]",
     "Let the checkpoint pass the next count crossings (one without a count)."},
    {"io", "", CMD_IO, N, nullptr, nullptr},
    {"keybuf", "", CMD_KEYBUF, L, "\"<string>\"",
     "Put the text into the keyboard buffer of the computer."},
    {"load", "l", CMD_LOAD, F, "\"<filename>\" <device> <address>",
     "Load a file into memory, at its own load address unless one is given.\n"
     "Device 0 is the host file system."},
    {"load_labels", "ll", CMD_LOAD_LABELS, F, "[<memspace>] \"<filename>\"",
     "Load labels from a file written by save_labels."},
    {"m", "m", CMD_MEM_DISPLAY, N, "[<data_type>] [<address_opt_range>]",
     "Display the contents of memory.  If no datatype is given, the default\n"
     "is used.  If only one address is specified, the length of data\n"
     "displayed is based on the datatype.  If no addresses are given, the\n"
     "'dot' address is used."},
    {"mc", "", CMD_CHAR_DISPLAY, N, "[<data_type>] [<address_opt_range>]",
     "Display memory as character patterns of 8 by 8 dots."},
    {"move", "t", CMD_MOVE, N, "<address_range> <address>",
     "Copy the range to the address; overlapping regions copy correctly."},
    {"ms", "", CMD_SPRITE_DISPLAY, N, "[<data_type>] [<address_opt_range>]",
     "Display memory as sprite patterns of 24 by 21 dots."},
    {"next", "n", CMD_NEXT, N, nullptr,
     "Execute the next instructions, running through subroutines and\n"
     "interrupts as one instruction."},
    {"playback", "pb", CMD_PLAYBACK, F, "\"<filename>\"",
     "Run the monitor commands of a file, up to a line \"stop\"."},
    {"print", "p", CMD_PRINT, N, "<expression>", "Evaluate the expression and show its value."},
    {"quit", "", CMD_QUIT, N, nullptr, "Exit the emulator immediately."},
    {"radix", "rad", CMD_RADIX, N, "[H|D|O|B]",
     "Set the default radix for numbers; without a letter, show it."},
    {"record", "rec", CMD_RECORD, F, "\"<filename>\"",
     "Write every command typed from now on into a file, until stop."},
    {"registers", "r", CMD_REGISTERS, R, "[<reg_name> = <number> [, <reg_name> = <number>]*]",
     "Show the registers, or set them."},
    {"return", "ret", CMD_RETURN, N, nullptr,
     "Execute until the current subroutine or interrupt routine returns."},
    {"save", "s", CMD_SAVE, F, "\"<filename>\" <device> <address1> <address2>",
     "Save memory from address1 to address2 into a file with load address.\n"
     "Device 0 is the host file system."},
    {"save_labels", "sl", CMD_SAVE_LABELS, F, "[<memspace>] \"<filename>\"",
     "Save the labels of the memory space into a file."},
    {"screen", "sc", CMD_SCREEN, N, nullptr, "Displays the contents of the screen."},
    {"show_labels", "shl", CMD_SHOW_LABELS, N, "[<memspace>]",
     "Show the labels of the memory space."},
    {"sidefx", "sfx", CMD_SIDEFX, N, "[on|off|toggle]",
     "Set whether memory reads may have side effects on I/O; without an\n"
     "argument, show the setting."},
    {"step", "z", CMD_STEP, N, "[<count>]",
     "Execute the next instruction, or as many as the count says."},
    {"stop", "", CMD_STOP, N, nullptr, "End the recording of commands."},
    {"system", "sys", CMD_SYSTEM, L, nullptr, nullptr},
    {"trace", "tr", CMD_TRACE, N, "[address [address]]",
     "Set a tracepoint: report every time the address is reached, without\n"
     "stopping."},
    {"undump", "", CMD_UNDUMP, F, nullptr, nullptr},
    {"until", "un", CMD_UNTIL, N, "[<address>]",
     "Run until the address is reached."},
    {"up", "", CMD_UP, N, nullptr, nullptr},
    {"verify", "v", CMD_VERIFY, F, nullptr, nullptr},
    {"watch", "w", CMD_WATCH, N, "[loadstore] [address [address]]",
     "Stop when the address (or range) is read or written; \"load\" or\n"
     "\"store\" limits it to one kind of access."},
    {nullptr, nullptr, -1, N, nullptr, nullptr},
};

#undef N
#undef F
#undef R
#undef L
#undef B
#undef C

// Returns the row of the word, or -1. A length of 0 with a valid row means the whole word is a
// name or an abbreviation. A positive length means the word only begins with an abbreviation of
// that many characters, as "m1000" gives the row of "m" and length 1, with the rest left over as
// argument text.
int mon_command_find(const char *word, int *length)
{
    int found = -1;
    *length = 0;
    // The scan goes on after a prefix match, because a full match further down must still win.
    // "delete" first matches the abbreviation "d" with length 1, then reaches its own row, where
    // the length is set back to 0 and the search ends.
    for (int row = 0; mon_commands[row].token != -1; row++) {
        const mon_command_t *c = &mon_commands[row];
        // An empty word equals the empty name of row 0 and returns there, so the empty
        // abbreviations of later rows are not reached with it.
        if (strcasecmp(word, c->name) == 0 || strcasecmp(word, c->abbrev) == 0) {
            *length = 0;
            return row;
        }
        size_t len = strlen(c->abbrev);
        // The test for a length above 0 is needed because strncasecmp over zero characters reports
        // equality, and each row without an abbreviation would then match any word.
        if (len > 0 && strncasecmp(word, c->abbrev, len) == 0) {
            // Position decides, not the length of the abbreviation. "del5" matches "d" and then
            // "del", so it becomes delete with length 3, while "rec1" matches "rec" and then the
            // "r" of the later registers row, so it ends there with length 1. Moving or inserting
            // rows can therefore change what such words mean.
            found = row; /* a later row wins */
            *length = (int)len;
        }
    }
    // With no match this is -1 and the length is 0, the same length a full match gives, so a
    // caller has to test the row before it reads anything into the length.
    return found;
}

int mon_command_token(int row)
{
    // The row is used as an index without a check. It must come from a successful
    // mon_command_find; its -1 must be sorted out by the caller first.
    return mon_commands[row].token;
}

int mon_command_lex_state(int row)
{
    // The same precondition on the row holds here as for mon_command_token. The state depends on
    // the command because the text behind it is read differently: a file name, a register list, a
    // bank name or simply the rest of the line.
    return mon_commands[row].lex_state;
}

/* ------------------------------------------------------------------------ */
/* One line */

static const char *mon_error_message(int code)
{
    // Each text ends in a newline, because mon_parse_line prints the offending line directly
    // behind it and the caret below that. A new message without the newline would push the line to
    // the right and leave the caret under the wrong character. Codes without a case of their own
    // are reported as wrong syntax.
    switch (code) {
    case MON_ERR_RANGE_BAD_START: return "Bad first address in range:\n";
    case MON_ERR_RANGE_BAD_END: return "Bad second address in range:\n";
    case MON_ERR_BAD_CMD: return "Bad command:\n";
    case MON_ERR_EXPECT_CHECKNUM: return "Checkpoint number expected:\n";
    case MON_ERR_EXPECT_END_CMD: return "Unexpected token:\n";
    case MON_ERR_MISSING_CLOSE_PAREN: return "')' expected:\n";
    case MON_ERR_INCOMPLETE_COMPARE_OP: return "Compare operation missing an operand:\n";
    case MON_ERR_EXPECT_FILENAME: return "Expecting a filename:\n";
    case MON_ERR_ADDR_TOO_BIG: return "Address too large:\n";
    case MON_ERR_IMM_TOO_BIG: return "Immediate argument too large:\n";
    case MON_ERR_EXPECT_STRING: return "Expecting a string.\n";
    case MON_ERR_UNDEFINED_LABEL: return "Found an undefined label.\n";
    default: return "Wrong syntax:\n";
    }
}

void mon_parse_line(const char *line)
{
    /* The scanner wants the line end and two NUL bytes behind the text. */
    size_t len = strlen(line);
    // The work is done on a private copy, so the caller's line stays as it was and can be printed
    // without a newline in the error report. For "m 1000", 6 characters, 9 bytes are allocated:
    // the newline goes to index 6 and the NUL bytes to 7 and 8.
    char *text = (char *)lib_malloc(len + 3);
    memcpy(text, line, len);
    text[len] = '\n';
    text[len + 1] = text[len + 2] = '\0';
    if (mon_lex_scan_line(text) < 0) {
        fprintf(stderr, "monlex.cpp: mon_lex_scan_line: Assertion `my_state' failed.\n");
        abort();
    }

    /* Bytes of a data list left by a refused line never reach a command. */
    mon_data_clear();
    // The parser takes its input from the scanner, so the line has to be handed over before this
    // call. All errors come back as one code, and the report below is made only once the parser
    // has returned.
    int code = mon_parse_run();
    if (code != MON_ERR_NONE) {
        /* The caret stands under the last token read, counted from the
           start of the command it belongs to. */
        mon_print("ERROR -- %s  %s\n%*s  ^\n", mon_error_message(code), line,
                  mon_lex_caret_column(), "");
        // An error also ends assembly mode, so the next line typed is read as a command again and
        // not as a further instruction. The scanner is then put back to the start of a command,
        // since the refused line may have left it in the middle of one.
        mon_state.asm_mode = 0;
        mon_lex_new_command();
    }

    // The scanner lets go of the line before its memory is freed; the two calls must keep this
    // order. Both are reached after an error as well, so a refused line leaks nothing.
    mon_lex_release_line();
    lib_free(text);
}

/* ------------------------------------------------------------------------ */
/* Help */

void mon_help(const char *name)
{
    // A null name asks for the list of all commands, anything else for the help of one command.
    if (name == nullptr) {
        mon_print("\nAvailable commands are:\n\n");
        // Set while the left half of an output line has been printed and the line is still open.
        // The first two entries, "> (>)" and "@ (@)", thus share a line: the first is padded to 40
        // characters, the second ends the line.
        int right_column = 0;
        for (int row = 1; mon_commands[row].token != -1; row++) {
            const mon_command_t *c = &mon_commands[row];
            // Tested before each entry, so a long listing can be cut short. Leaving the loop here
            // happens before the entry is allocated, and the closing newlines below are still
            // printed.
            if (mon_stop_output_flag)
                break;
            if (c->name[0] == '\0')
                continue;
            // Both branches return newly allocated text, which is why a name without abbreviation
            // is duplicated too: the one lib_free at the end of the loop then fits either case.
            char *entry = c->abbrev[0] != '\0' ? lib_sprintf_alloc("%s (%s)", c->name, c->abbrev)
                                               : lib_strdup(c->name);
            /* Two columns of 40: a wide entry takes its line alone. */
            if (right_column || strlen(entry) > 40) {
                mon_print("%s\n", entry);
                right_column = 0;
            } else {
                mon_print("%-40s", entry);
                right_column = 1;
            }
            lib_free(entry);
        }
        // The first newline closes a line whose right half stayed empty.
        mon_print("\n\n");
        return;
    }

    int length;
    int row = mon_command_find(name, &length);
    // A match by prefix is refused here, though the command line accepts it: help for "m1000"
    // reports an unknown command, while "m" is found with length 0. An empty name finds row 0 and
    // so falls through to the message for a missing description.
    if (row < 0 || length != 0) {
        mon_print("Command `%s' unknown.\n", name);
        return;
    }
    const mon_command_t *c = &mon_commands[row];
    // Rows may leave out the description, as "io" and "undump" do. Such a command is known to the
    // lookup but has no help to show.
    if (c->description == nullptr) {
        mon_print("No help available for `%s'\n", name);
        return;
    }
    mon_print("\nSyntax: %s %s\n", c->name, c->param_names != nullptr ? c->param_names : "");
    if (c->abbrev[0] != '\0')
        mon_print("Abbreviation: %s\n", c->abbrev);
    mon_print("\n%s\n\n", c->description);
}

/* ------------------------------------------------------------------------ */
/* Numbers and expressions */

int mon_number_by_radix(int kind, const char *text)
{
    // The kind sets the smallest base the text may have, and the default radix can only raise it.
    // The order of the tests matters. "17" passed as O_NUMBER_GUESS is 23 under hexadecimal, 17
    // under decimal, and 15 under both octal and binary. A D_NUMBER_GUESS is read as decimal
    // unless the radix is hexadecimal.
    int radix = mon_state.default_radix;
    int base;
    if (radix == MON_RADIX_HEX)
        base = 16;
    else if (kind == D_NUMBER_GUESS || radix == MON_RADIX_DEC)
        base = 10;
    else if (kind == O_NUMBER_GUESS || radix == MON_RADIX_OCT)
        base = 8;
    else
        base = 2;
    return mon_lex_convert(text, base);
}

/* 32-bit two's complement: an overflow wraps around instead of being
   undefined. */
int mon_expr_add(int a, int b)
{
    // Unsigned addition is defined to wrap, so 2147483647 + 1 gives -2147483648. Adding the signed
    // values directly would let the compiler assume that this cannot happen.
    return (int)((unsigned int)a + (unsigned int)b);
}

int mon_expr_sub(int a, int b)
{
    return (int)((unsigned int)a - (unsigned int)b);
}

int mon_expr_mul(int a, int b)
{
    // Only the low 32 bits of the product are kept: 65536 * 65536 gives 0.
    return (int)((unsigned int)a * (unsigned int)b);
}

int mon_expr_div(int a, int b)
{
    // Both special cases have to be sorted out before the division, since C++ leaves each of them
    // undefined.
    if (b == 0)
        return 1; /* the monitor's answer to a division by zero */
    if (a == INT_MIN && b == -1)
        return INT_MIN; /* wraps, where the host's division would trap */
    return a / b;     /* truncates toward zero */
}

/* ------------------------------------------------------------------------ */
/* Commands on the monitor's state */

void mon_set_default_radix(int radix)
{
    // The value is stored unchecked. One outside the four MON_RADIX constants is shown as
    // "Unknown", and mon_number_by_radix then uses base 2 wherever the kind of the number does not
    // ask for more.
    mon_state.default_radix = radix;
}

void mon_show_default_radix(void)
{
    const char *name;
    switch (mon_state.default_radix) {
    case MON_RADIX_HEX: name = "Hexadecimal"; break;
    case MON_RADIX_DEC: name = "Decimal"; break;
    case MON_RADIX_OCT: name = "Octal"; break;
    case MON_RADIX_BIN: name = "Binary"; break;
    default: name = "Unknown"; break;
    }
    mon_print("Default radix is %s\n", name);
}

void mon_set_default_memspace(mon_memspace_t space)
{
    mon_print("Setting default device to `%s'\n", mon_memspace_name(space));
    mon_state.default_memspace = space;
}

void mon_sidefx_set(int toggle)
{
    // 0 switches off, 1 switches on and 2 inverts the setting; any other value changes nothing and
    // only shows it. The inversion with ! keeps the flag at 0 or 1.
    switch (toggle) {
    case 0: mon_state.sidefx = 0; break;
    case 1: mon_state.sidefx = 1; break;
    case 2: mon_state.sidefx = !mon_state.sidefx; break;
    default:
        mon_print("I/O side effects are %s\n", mon_state.sidefx ? "enabled" : "disabled");
        break;
    }
}

void mon_print_expression(int value)
{
    // The value is shown as signed decimal whatever the default radix is, so a result with all 32
    // bits set appears as -1.
    mon_print("\t%d\n", value);
}

/* Only shown, never run: the text comes from the user or a command file,
   and no shell ever sees it. */
void mon_system_command(const char *text)
{
    printf("SYSTEM COMMAND: %s\n", text);
    // Flushed at once because stdout may be buffered, and the text would otherwise appear late
    // when the output goes to a pipe or file.
    fflush(stdout);
}

void mon_enter_binary(void)
{
    printf("Not yet.\n");
    fflush(stdout);
}

void mon_stack_up(int count)
{
    // A negative count stands for a missing one and is shown as 1; a count of 0 is shown as it is.
    // mon_stack_down follows the same rule.
    mon_print("Going up %d stack frame(s).\n", count >= 0 ? count : 1);
}

void mon_stack_down(int count)
{
    mon_print("Going down %d stack frame(s).\n", count >= 0 ? count : 1);
}

/* ------------------------------------------------------------------------ */
/* Machine snapshots */

void mon_dump(const char *name)
{
    c64_write_snapshot(name, 0, 0, 0);
}

void mon_undump(const char *name)
{
    c64_read_snapshot(name, 0);
}
