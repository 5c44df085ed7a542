/* monparse.y - the grammar of the monitor's command language. Its rule
 * actions call the command functions of the monitor's files directly, so
 * a command runs as soon as its end (";" or the line end) is read, and the
 * commands before an error on the same line have run. A register
 * assignment runs as soon as it is parsed; the address of "a" switches the
 * scanner to instructions before the first one is read.
 *
 * Error rules return the code of the monitor's error report; any other
 * syntax error gives code 1. The scanner is monlex.cpp (mon_lex). Built
 * with bison into monparse.cpp and monparse.h. */

%code requires {
#include "monitor/montypes.h"
}

%code {
#include <cstdio>
#include <cstring>

#include "framework/lib.h"

/* The parser's stack: beyond this many entries a line is refused. */
#define YYMAXDEPTH 10000

int mon_lex(void);
void mon_error(const char *message);

static int mon_parse_error_code = MON_ERR_NONE;

/* Ends the parse with an error code of the report. */
#define MON_FAIL(code)                   \
    do {                                 \
        mon_parse_error_code = (code);   \
        YYABORT;                         \
    } while (0)

/* An address from a number: error 10 above $FFFF. */
#define MON_ADDRESS(result, space, number)           \
    do {                                             \
        if ((number) < 0 || (number) > 0xFFFF)       \
            MON_FAIL(MON_ERR_ADDR_TOO_BIG);          \
        (result) = mon_addr_new((space), (unsigned int)(number)); \
    } while (0)

static mon_cond_t *mon_cond_leaf(int value, int reg, int is_reg)
{
    mon_cond_t *cond = (mon_cond_t *)lib_calloc(1, sizeof(mon_cond_t));
    cond->value = value;
    cond->reg = reg;
    cond->is_reg = is_reg;
    return cond;
}

static mon_cond_t *mon_cond_node(int operation, mon_cond_t *left, mon_cond_t *right)
{
    mon_cond_t *cond = (mon_cond_t *)lib_calloc(1, sizeof(mon_cond_t));
    cond->operation = operation;
    cond->child1 = left;
    cond->child2 = right;
    return cond;
}

/* A 6502 operand for the assembler: mode << 16 | value. A value above
   $FFFF would spill into the mode bits; it gets a mode that no opcode has
   instead, so that the instruction is refused as not valid. */
static unsigned int mon_asm_operand(int mode, int value)
{
    if (value < 0 || value > 0xFFFF)
        return (unsigned int)MON_ASM_MODE_TOO_LARGE << 16;
    return ((unsigned int)mode << 16) | (unsigned int)value;
}

/* Assembles one instruction through the current description. The
   mnemonic is freed and cleared: an instruction assembled after its ":"
   stays on the parser's stack, whose error recovery frees what is left. */
static void mon_assemble_instruction(char **mnemonic, unsigned int operand)
{
    if (mon_state.cpu_current.assemble != nullptr)
        mon_state.cpu_current.assemble(*mnemonic, operand);
    lib_free(*mnemonic);
    *mnemonic = nullptr;
}
}

%define api.prefix {mon_}

%union {
    int i;
    char *str;
    mon_addr_t a;
    mon_cond_t *cond;
    struct {
        mon_addr_t start;
        mon_addr_t end;
    } range;
    struct {
        char *mnemonic;
        unsigned int operand;
    } instr;
}

%destructor { lib_free($$); } <str>
%destructor { mon_cond_free($$); } <cond>
%destructor { lib_free($$.mnemonic); } <instr>

/* Numbers: bases 16, 10, 8 and 2, and digit strings whose base the
   default radix decides. */
%token <i> H_NUMBER D_NUMBER O_NUMBER B_NUMBER
%token <str> D_NUMBER_GUESS O_NUMBER_GUESS B_NUMBER_GUESS
%token CONVERT_OP TRAIL BAD_CMD
%token <i> MEM_OP
%token IF MEM_COMP MEM_DISK8 MEM_DISK9 MEM_DISK10 MEM_DISK11
%token CMD_SEP REG_ASGN_SEP EQUALS
/* One token per command word. */
%token CMD_SIDEFX CMD_RETURN CMD_BLOCK_READ CMD_BLOCK_WRITE CMD_UP CMD_DOWN
%token CMD_LOAD CMD_SAVE CMD_VERIFY CMD_BLOAD CMD_BSAVE CMD_IGNORE CMD_HUNT
%token CMD_FILL CMD_MOVE CMD_GOTO CMD_REGISTERS CMD_READSPACE CMD_WRITESPACE
%token CMD_RADIX CMD_MEM_DISPLAY CMD_BREAK CMD_TRACE CMD_IO CMD_BRMON
%token CMD_COMPARE CMD_DUMP CMD_UNDUMP CMD_EXIT CMD_DELETE CMD_CONDITION
%token CMD_COMMAND CMD_ASSEMBLE CMD_DISASSEMBLE CMD_NEXT CMD_STEP CMD_PRINT
%token CMD_DEVICE CMD_HELP CMD_WATCH CMD_DISK CMD_SYSTEM CMD_QUIT CMD_CHDIR
%token CMD_BANK CMD_LOAD_LABELS CMD_SAVE_LABELS CMD_ADD_LABEL CMD_DEL_LABEL
%token CMD_SHOW_LABELS CMD_RECORD CMD_STOP CMD_PLAYBACK CMD_CHAR_DISPLAY
%token CMD_SPRITE_DISPLAY CMD_TEXT_DISPLAY CMD_ENTER_DATA CMD_ENTER_BIN
%token CMD_KEYBUF CMD_SCREEN CMD_CPU CMD_UNTIL CMD_CHECKPT_ON CMD_CHECKPT_OFF
/* Instructions. */
%token L_PAREN R_PAREN ARG_IMMEDIATE COMMA INST_SEP
%token REG_A REG_X REG_Y REG_B REG_C REG_D REG_E REG_H REG_L
%token REG_AF REG_BC REG_DE REG_HL REG_IX REG_IXH REG_IXL REG_IY REG_IYH REG_IYL REG_SP
%token <str> STRING FILENAME R_O_L OPCODE LABEL BANKNAME CPUTYPE
%token <i> REGISTER COMPARE_OP RADIX_TYPE INPUT_SPEC TOGGLE
%token CPUTYPE_6502 CPUTYPE_Z80 B_DATA

%type <i> number guess_number expression memspace checkpt_num checkpt_num_only
%type <i> asm_operand_mode z80_register
%type <a> address
%type <range> address_range address_opt_range
%type <cond> cond_expr compare_operand
%type <str> filename
%type <instr> assembly_instruction

%left '+' '-'
%left '*' '/'
%left COMPARE_OP

%%

top_level:
      command_list
    | assembly_instruction TRAIL { mon_assemble_instruction(&$1.mnemonic, $1.operand); }
    ;

command_list:
      command
    | command_list command
    ;

command:
      machine_state_rules
    | symbol_table_rules
    | asm_rules
    | memory_rules
    | checkpoint_rules
    | monitor_state_rules
    | monitor_misc_rules
    | disk_rules
    | cmd_file_rules
    | data_entry_rules
    | TRAIL { mon_state.asm_mode = 0; /* an empty line ends assembly mode */ }
    | BAD_CMD { MON_FAIL(MON_ERR_BAD_CMD); }
    ;

/* Checkpoint numbers are always decimal; "+" may prefix them. */
checkpt_num:
      checkpt_num_only
    | error { $$ = 0; MON_FAIL(MON_ERR_EXPECT_CHECKNUM); }
    ;

checkpt_num_only:
      B_NUMBER_GUESS { $$ = mon_lex_convert($1, 10); lib_free($1); }
    | O_NUMBER_GUESS { $$ = mon_lex_convert($1, 10); lib_free($1); }
    | D_NUMBER_GUESS { $$ = mon_lex_convert($1, 10); lib_free($1); }
    | D_NUMBER
    ;

end_cmd:
      CMD_SEP
    | TRAIL
    | error { MON_FAIL(MON_ERR_EXPECT_END_CMD); }
    ;

machine_state_rules:
      CMD_BANK end_cmd { mon_bank_select(MON_SPACE_DEFAULT, nullptr); }
    | CMD_BANK memspace end_cmd { mon_bank_select($2, nullptr); }
    | CMD_BANK BANKNAME end_cmd { mon_bank_select(MON_SPACE_DEFAULT, $2); lib_free($2); }
    | CMD_BANK memspace BANKNAME end_cmd { mon_bank_select($2, $3); lib_free($3); }
    | CMD_GOTO address end_cmd { mon_goto($2); }
    | CMD_IO end_cmd { mon_show_ioregs(); }
    | CMD_CPU CPUTYPE end_cmd { mon_cpu_type_select($2); lib_free($2); }
    | CMD_RETURN end_cmd { mon_return(); }
    | CMD_DUMP filename end_cmd { mon_dump($2); lib_free($2); }
    | CMD_UNDUMP filename end_cmd { mon_undump($2); lib_free($2); }
    | CMD_STEP end_cmd { mon_step(-1); }
    | CMD_STEP expression end_cmd { mon_step($2); }
    | CMD_NEXT end_cmd { mon_next(-1); }
    | CMD_NEXT expression end_cmd { mon_next($2); }
    | CMD_UP end_cmd { mon_stack_up(-1); }
    | CMD_UP expression end_cmd { mon_stack_up($2); }
    | CMD_DOWN end_cmd { mon_stack_down(-1); }
    | CMD_DOWN expression end_cmd { mon_stack_down($2); }
    | CMD_SCREEN end_cmd { mon_show_screen(); }
    | register_mod
    ;

register_mod:
      CMD_REGISTERS end_cmd
      {
          if (mon_state.cpu_current.reg_print != nullptr)
              mon_state.cpu_current.reg_print(mon_state.default_memspace);
      }
    | CMD_REGISTERS reg_list end_cmd
    ;

reg_list:
      reg_asgn
    | reg_list REG_ASGN_SEP reg_asgn
    ;

/* Carried out at once, before the rest of the line is read. */
reg_asgn:
      REGISTER EQUALS number
      {
          mon_reg_set(MON_SPACE_DEFAULT, $1, (unsigned int)$3 & 0xFFFFu);
      }
    ;

symbol_table_rules:
      CMD_LOAD_LABELS memspace filename end_cmd { mon_playback_request($3); lib_free($3); }
    | CMD_LOAD_LABELS filename end_cmd { mon_playback_request($2); lib_free($2); }
    | CMD_SAVE_LABELS memspace filename end_cmd { mon_label_save($2, $3); lib_free($3); }
    | CMD_SAVE_LABELS filename end_cmd { mon_label_save(MON_SPACE_DEFAULT, $2); lib_free($2); }
    | CMD_ADD_LABEL address LABEL end_cmd { mon_label_add($2, $3); lib_free($3); }
    | CMD_DEL_LABEL memspace LABEL end_cmd { mon_label_remove($2, $3); lib_free($3); }
    | CMD_DEL_LABEL LABEL end_cmd { mon_label_remove(MON_SPACE_DEFAULT, $2); lib_free($2); }
    | CMD_SHOW_LABELS memspace end_cmd { mon_label_show($2); }
    | CMD_SHOW_LABELS end_cmd { mon_label_show(MON_SPACE_DEFAULT); }
    ;

asm_rules:
      CMD_ASSEMBLE address { mon_start_assemble_mode($2); } post_assemble
    | CMD_DISASSEMBLE address_opt_range end_cmd { mon_disassemble_range($2.start, $2.end); }
    | CMD_DISASSEMBLE end_cmd { mon_disassemble_range(MON_ADDR_NONE, MON_ADDR_NONE); }
    ;

/* After the address of "a": nothing (assembly mode stays on for the next
   lines), one instruction (it stays on), or several (it ends). An
   instruction is assembled once the ":" or the line end after it has been
   read, so that a line refused before its end writes nothing more. */
post_assemble:
      TRAIL
    | assembly_instruction TRAIL { mon_assemble_instruction(&$1.mnemonic, $1.operand); }
    | assembly_instruction INST_SEP { mon_assemble_instruction(&$1.mnemonic, $1.operand); }
      assembly_instr_list { mon_state.asm_mode = 0; }
    ;

assembly_instr_list:
      assembly_instruction TRAIL { mon_assemble_instruction(&$1.mnemonic, $1.operand); }
    | assembly_instruction INST_SEP { mon_assemble_instruction(&$1.mnemonic, $1.operand); }
      assembly_instr_list
    ;

assembly_instruction:
      OPCODE asm_operand_mode { $$.mnemonic = $1; $$.operand = (unsigned int)$2; }
    | OPCODE { $$.mnemonic = $1; $$.operand = mon_asm_operand(MON_ASM_MODE_IMPLIED, 0); }
    ;

asm_operand_mode:
      ARG_IMMEDIATE number
      {
          $$ = (int)mon_asm_operand($2 > 0xFF ? MON_ASM_MODE_IMMEDIATE_16 : MON_ASM_MODE_IMMEDIATE, $2);
      }
    | number
      {
          $$ = (int)mon_asm_operand($1 > 0xFF ? MON_ASM_MODE_ABSOLUTE : MON_ASM_MODE_ZERO_PAGE, $1);
      }
    | number COMMA REG_X
      {
          $$ = (int)mon_asm_operand($1 > 0xFF ? MON_ASM_MODE_ABSOLUTE_X : MON_ASM_MODE_ZERO_PAGE_X, $1);
      }
    | number COMMA REG_Y
      {
          $$ = (int)mon_asm_operand($1 > 0xFF ? MON_ASM_MODE_ABSOLUTE_Y : MON_ASM_MODE_ZERO_PAGE_Y, $1);
      }
    | L_PAREN number R_PAREN { $$ = (int)mon_asm_operand(MON_ASM_MODE_ABS_INDIRECT, $2); }
    | L_PAREN number COMMA REG_X R_PAREN { $$ = (int)mon_asm_operand(MON_ASM_MODE_INDIRECT_X, $2); }
    | L_PAREN number R_PAREN COMMA REG_Y { $$ = (int)mon_asm_operand(MON_ASM_MODE_INDIRECT_Y, $2); }
    | REG_A { $$ = (int)mon_asm_operand(MON_ASM_MODE_ACCUMULATOR, 0); }
    | z80_register { $$ = (int)mon_asm_operand(MON_ASM_MODE_Z80_REGISTER + $1, 0); }
    | L_PAREN z80_register R_PAREN
      {
          $$ = (int)mon_asm_operand(MON_ASM_MODE_Z80_INDIRECT, $2);
      }
    ;

/* Operands of the other CPU family: no 6502 opcode has these modes. */
z80_register:
      REG_B { $$ = 0; } | REG_C { $$ = 1; } | REG_D { $$ = 2; } | REG_E { $$ = 3; }
    | REG_H { $$ = 4; } | REG_L { $$ = 5; } | REG_AF { $$ = 6; } | REG_BC { $$ = 7; }
    | REG_DE { $$ = 8; } | REG_HL { $$ = 9; } | REG_IX { $$ = 10; } | REG_IXH { $$ = 11; }
    | REG_IXL { $$ = 12; } | REG_IY { $$ = 13; } | REG_IYH { $$ = 14; } | REG_IYL { $$ = 15; }
    ;

memory_rules:
      CMD_MOVE address_range address end_cmd { mon_move($2.start, $2.end, $3); }
    | CMD_COMPARE address_range address end_cmd { mon_compare($2.start, $2.end, $3); }
    | CMD_FILL address_range data_list end_cmd
      {
          if (mon_fill($2.start, $2.end) < 0)
              MON_FAIL(MON_ERR_ILLEGAL_INPUT);
      }
    | CMD_HUNT address_range data_list end_cmd
      {
          if (mon_hunt($2.start, $2.end) < 0)
              MON_FAIL(MON_ERR_ILLEGAL_INPUT);
      }
    | CMD_MEM_DISPLAY RADIX_TYPE address_opt_range end_cmd
      {
          mon_memory_display($2, $3.start, $3.end);
      }
    | CMD_MEM_DISPLAY address_opt_range end_cmd
      {
          mon_memory_display(mon_state.default_radix, $2.start, $2.end);
      }
    | CMD_MEM_DISPLAY end_cmd
      {
          mon_memory_display(mon_state.default_radix, MON_ADDR_NONE, MON_ADDR_NONE);
      }
    | CMD_CHAR_DISPLAY address_opt_range end_cmd { mon_display_graphics($2.start, $2.end, 8, 8); }
    | CMD_CHAR_DISPLAY end_cmd { mon_display_graphics(MON_ADDR_NONE, MON_ADDR_NONE, 8, 8); }
    | CMD_SPRITE_DISPLAY address_opt_range end_cmd { mon_display_graphics($2.start, $2.end, 24, 21); }
    | CMD_SPRITE_DISPLAY end_cmd { mon_display_graphics(MON_ADDR_NONE, MON_ADDR_NONE, 24, 21); }
    | CMD_TEXT_DISPLAY address_opt_range end_cmd { mon_memory_display(0, $2.start, $2.end); }
    | CMD_TEXT_DISPLAY end_cmd { mon_memory_display(0, MON_ADDR_NONE, MON_ADDR_NONE); }
    | CMD_ENTER_BIN end_cmd { mon_enter_binary(); }
    | CMD_KEYBUF R_O_L end_cmd { mon_keybuf($2); lib_free($2); }
    ;

checkpoint_rules:
      CMD_BREAK address_opt_range end_cmd
      {
          mon_checkpoint_add_cmd($2.start, $2.end, 0, 0, 0, 0);
      }
    | CMD_BREAK address_opt_range IF cond_expr end_cmd
      {
          int number = mon_checkpoint_add_cmd($2.start, $2.end, 0, 0, 0, 0);
          if (number > 0)
              mon_checkpoint_set_condition(number, $4);
          else
              mon_cond_free($4);
      }
    | CMD_BREAK end_cmd { mon_checkpoint_list(); }
    | CMD_UNTIL address_opt_range end_cmd
      {
          mon_checkpoint_add_cmd($2.start, $2.end, 0, 0, 0, 1);
      }
    | CMD_UNTIL end_cmd { mon_checkpoint_list(); }
    | CMD_WATCH MEM_OP address_opt_range end_cmd
      {
          mon_checkpoint_add_cmd($3.start, $3.end, 0, $2 == 0, $2 == 1, 0);
      }
    | CMD_WATCH address_opt_range end_cmd
      {
          mon_checkpoint_add_cmd($2.start, $2.end, 0, 1, 1, 0);
      }
    | CMD_WATCH end_cmd { mon_checkpoint_list(); }
    | CMD_TRACE address_opt_range end_cmd
      {
          mon_checkpoint_add_cmd($2.start, $2.end, 1, 0, 0, 0);
      }
    | CMD_TRACE end_cmd { mon_checkpoint_list(); }
    | CMD_CHECKPT_ON checkpt_num end_cmd { mon_checkpoint_switch($2, 1); }
    | CMD_CHECKPT_OFF checkpt_num end_cmd { mon_checkpoint_switch($2, 0); }
    | CMD_IGNORE checkpt_num end_cmd { mon_checkpoint_ignore($2, 1); }
    | CMD_IGNORE checkpt_num expression end_cmd { mon_checkpoint_ignore($2, $3); }
    | CMD_DELETE end_cmd { mon_checkpoint_delete(-1); }
    | CMD_DELETE checkpt_num_only end_cmd { mon_checkpoint_delete($2); }
    | CMD_CONDITION checkpt_num IF cond_expr end_cmd { mon_checkpoint_set_condition($2, $4); }
    | CMD_COMMAND checkpt_num STRING end_cmd { mon_checkpoint_set_command($2, $3); }
    | CMD_COMMAND checkpt_num error { MON_FAIL(MON_ERR_EXPECT_STRING); }
    ;

monitor_state_rules:
      CMD_SIDEFX TOGGLE end_cmd { mon_sidefx_set($2); }
    | CMD_SIDEFX end_cmd { mon_sidefx_set(-1); }
    | CMD_RADIX RADIX_TYPE end_cmd { mon_set_default_radix($2); }
    | CMD_RADIX end_cmd { mon_show_default_radix(); }
    | CMD_DEVICE memspace end_cmd { mon_set_default_memspace($2); }
    | CMD_QUIT end_cmd { mon_state.exit_mon = MON_EXIT_QUIT; YYACCEPT; }
    | CMD_EXIT end_cmd { mon_state.exit_mon = MON_EXIT_LEAVE; YYACCEPT; }
    ;

monitor_misc_rules:
      CMD_DISK R_O_L end_cmd { mon_disk_command($2); lib_free($2); }
    | CMD_PRINT expression end_cmd { mon_print_expression($2); }
    | CMD_HELP end_cmd { mon_help(nullptr); }
    | CMD_HELP R_O_L end_cmd { mon_help($2); lib_free($2); }
    | CMD_SYSTEM R_O_L end_cmd { mon_system_command($2); lib_free($2); }
    | CONVERT_OP expression end_cmd { mon_show_number($2); }
    | CMD_CHDIR R_O_L end_cmd { mon_change_dir($2); lib_free($2); }
    ;

disk_rules:
      CMD_LOAD filename expression end_cmd
      {
          mon_file_load($2, $3, MON_ADDR_NONE, 0);
          lib_free($2);
      }
    | CMD_LOAD filename expression address end_cmd
      {
          mon_file_load($2, $3, $4, 0);
          lib_free($2);
      }
    | CMD_BLOAD filename expression end_cmd
      {
          mon_file_load($2, $3, MON_ADDR_NONE, 1);
          lib_free($2);
      }
    | CMD_BLOAD filename expression address end_cmd
      {
          mon_file_load($2, $3, $4, 1);
          lib_free($2);
      }
    | CMD_SAVE filename expression address address end_cmd
      {
          mon_file_save($2, $3, $4, $5, 0);
          lib_free($2);
      }
    | CMD_BSAVE filename expression address address end_cmd
      {
          mon_file_save($2, $3, $4, $5, 1);
          lib_free($2);
      }
    | CMD_VERIFY filename expression address end_cmd
      {
          mon_file_verify($2, $3, $4);
          lib_free($2);
      }
    | CMD_BLOCK_READ expression expression end_cmd { mon_block_rw(0, $2, $3, MON_ADDR_NONE); }
    | CMD_BLOCK_READ expression expression address end_cmd { mon_block_rw(0, $2, $3, $4); }
    | CMD_BLOCK_WRITE expression expression address end_cmd { mon_block_rw(1, $2, $3, $4); }
    ;

cmd_file_rules:
      CMD_RECORD filename end_cmd { mon_record_start($2); lib_free($2); }
    | CMD_STOP end_cmd { mon_record_stop(); }
    | CMD_PLAYBACK filename end_cmd { mon_playback_request($2); lib_free($2); }
    ;

data_entry_rules:
      CMD_ENTER_DATA address data_list end_cmd
      {
          if (mon_fill($2, MON_ADDR_NONE) < 0)
              MON_FAIL(MON_ERR_ILLEGAL_INPUT);
      }
    ;

filename:
      FILENAME
    | error { $$ = nullptr; MON_FAIL(MON_ERR_EXPECT_FILENAME); }
    ;

address_range:
      address address { $$.start = $1; $$.end = $2; }
    ;

address_opt_range:
      address_range
    | address { $$.start = $1; $$.end = MON_ADDR_NONE; }
    ;

/* A number (error 10 above $FFFF) with an optional space prefix, or a
   label of the default space (error 13 when it is not defined). */
address:
      memspace number { MON_ADDRESS($$, $1, $2); }
    | number { MON_ADDRESS($$, MON_SPACE_DEFAULT, $1); }
    | LABEL
      {
          int location = mon_label_by_name(MON_SPACE_DEFAULT, $1);
          lib_free($1);
          if (location < 0)
              MON_FAIL(MON_ERR_UNDEFINED_LABEL);
          $$ = mon_addr_new(MON_SPACE_DEFAULT, (unsigned int)location);
      }
    ;

memspace:
      MEM_COMP { $$ = MON_SPACE_COMPUTER; }
    | MEM_DISK8 { $$ = MON_SPACE_DISK8; }
    | MEM_DISK9 { $$ = MON_SPACE_DISK9; }
    ;

/* The condition's operators share one rank and group from the left. */
cond_expr:
      cond_expr COMPARE_OP cond_expr { $$ = mon_cond_node($2, $1, $3); }
    | cond_expr COMPARE_OP error
      {
          mon_cond_free($1);
          $$ = nullptr;
          MON_FAIL(MON_ERR_INCOMPLETE_COMPARE_OP);
      }
    | L_PAREN cond_expr R_PAREN { $$ = $2; $$->is_parenthesized = 1; }
    | L_PAREN cond_expr error
      {
          mon_cond_free($2);
          $$ = nullptr;
          MON_FAIL(MON_ERR_MISSING_CLOSE_PAREN);
      }
    | compare_operand
    ;

/* A register is read when the condition is evaluated, in the space that
   was the default when it was parsed. */
compare_operand:
      REGISTER { $$ = mon_cond_leaf(0, (mon_state.default_memspace << 16) | $1, 1); }
    | number { $$ = mon_cond_leaf($1, 0, 0); }
    ;

data_list:
      data_element
    | data_list data_element
    ;

/* A data list holds at most 256 bytes; a longer one is refused whole. */
data_element:
      number
      {
          if (mon_data_append_number($1) < 0)
              MON_FAIL(MON_ERR_ILLEGAL_INPUT);
      }
    | STRING
      {
          int result = mon_data_append_string($1);
          lib_free($1);
          if (result < 0)
              MON_FAIL(MON_ERR_ILLEGAL_INPUT);
      }
    ;

expression:
      expression '+' expression { $$ = mon_expr_add($1, $3); }
    | expression '-' expression { $$ = mon_expr_sub($1, $3); }
    | expression '*' expression { $$ = mon_expr_mul($1, $3); }
    | expression '/' expression { $$ = mon_expr_div($1, $3); }
    | '(' expression ')' { $$ = $2; }
    | '(' expression error { $$ = 0; MON_FAIL(MON_ERR_MISSING_CLOSE_PAREN); }
    | number
    ;

number:
      H_NUMBER
    | D_NUMBER
    | O_NUMBER
    | B_NUMBER
    | guess_number
    ;

guess_number:
      B_NUMBER_GUESS { $$ = mon_number_by_radix(B_NUMBER_GUESS, $1); lib_free($1); }
    | O_NUMBER_GUESS { $$ = mon_number_by_radix(O_NUMBER_GUESS, $1); lib_free($1); }
    | D_NUMBER_GUESS { $$ = mon_number_by_radix(D_NUMBER_GUESS, $1); lib_free($1); }
    ;

%%

/* Called by the parser before it recovers from a syntax error, and when
   its stack outgrows YYMAXDEPTH; the note goes to the error stream, not
   the monitor console. */
void mon_error(const char *message)
{
    fprintf(stderr, "ERR:%s\n",
            strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : "parse error");
}

int mon_parse_run(void)
{
    mon_parse_error_code = MON_ERR_NONE;
    int result = mon_parse();
    if (result == 0)
        return MON_ERR_NONE;
    if (result == 2) /* the stack outgrew its limit */
        return MON_ERR_RANGE_BAD_START;
    return mon_parse_error_code != MON_ERR_NONE ? mon_parse_error_code : MON_ERR_ILLEGAL_INPUT;
}
