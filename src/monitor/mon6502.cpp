/* mon6502.cpp - the monitor's description of the 6502 family, used for the
 * computer's 6510 and for every drive CPU: the thirteen addressing modes,
 * the opcode table with names for the undocumented opcodes, the
 * disassembly of one instruction and of a listing line (labels in place of
 * operand numbers), the "d" command, the assembler with its first-fit
 * operand matching, and "cpu". The register slots are monregs.cpp's.
 *
 * Everything outside this file reaches the table only through the current
 * description (mon_state.cpu_current), as another CPU family would be
 * reached. */
#include "monitor/montypes.h"

#include <cstring>
#include <strings.h>

#include "framework/lib.h"

/* ------------------------------------------------------------------------ */
/* Addressing modes */

/* The description's modes; the assembler's operand codes 0-12 are the
   same numbers. */
#define IMP MON_ASM_MODE_IMPLIED
#define ACC MON_ASM_MODE_ACCUMULATOR
#define IMM MON_ASM_MODE_IMMEDIATE
#define ZP MON_ASM_MODE_ZERO_PAGE
#define ZPX MON_ASM_MODE_ZERO_PAGE_X
#define ZPY MON_ASM_MODE_ZERO_PAGE_Y
#define ABS MON_ASM_MODE_ABSOLUTE
#define ABX MON_ASM_MODE_ABSOLUTE_X
#define ABY MON_ASM_MODE_ABSOLUTE_Y
#define IND MON_ASM_MODE_ABS_INDIRECT
#define INX MON_ASM_MODE_INDIRECT_X
#define INY MON_ASM_MODE_INDIRECT_Y
#define REL MON_ASM_MODE_RELATIVE

#define MON_6502_NUM_MODES 13

/* How one mode is listed. The operand formats take the number; `label`
   takes the name of a label at the operand's address and is NULL where a
   number always stands (immediate, zero page). */
typedef struct mon_6502_mode_s {
    unsigned int length; /* bytes of the instruction */
    const char *hex;     /* the "$" form of the monitor's listings */
    const char *dec;     /* the decimal form of front ends */
    const char *label;   /* with a label at the address, or NULL */
} mon_6502_mode_t;

static const mon_6502_mode_t mon_6502_modes[MON_6502_NUM_MODES] = {
    {1, "", "", nullptr},                       /* implied */
    {1, " A", " A", nullptr},                   /* accumulator */
    {2, " #$%02X", " %3d", nullptr},            /* immediate */
    {2, " $%02X", " %3d", nullptr},             /* zero page */
    {2, " $%02X,X", " %3d,X", " %s,X"},         /* zero page,X */
    {2, " $%02X,Y", " %3d,Y", " %s,Y"},         /* zero page,Y */
    {3, " $%04X", " %5d", " %s"},               /* absolute (+1: below) */
    {3, " $%04X,X", " %5d,X", " %s,X"},         /* absolute,X */
    {3, " $%04X,Y", " %5d,Y", " %s,Y"},         /* absolute,Y */
    {3, " ($%04X)", " (%5d)", " (%s)"},         /* indirect */
    {2, " ($%02X,X)", " (%3d,X)", " (%s,X)"},   /* (zero page,X) */
    {2, " ($%02X),Y", " (%3d),Y", " (%s),Y"},   /* (zero page),Y */
    {2, " $%04X", " %5d", " %s"},               /* relative: the target */
};

/* ------------------------------------------------------------------------ */
/* The opcode table */

/* The documented opcodes under their standard names. Of the undocumented
   ones, JAM halts the CPU, NOOP reads its operand and does nothing, USBC
   is a copy of SBC #, and most others do two things at once (SLO: ASL,
   then ORA; LAX: LDA and LDX; SAX stores A AND X). */
static const mon_opcode_info_t mon_6502_opcodes[256] = {
    /* $00 */ {"BRK", IMP}, {"ORA", INX}, {"JAM", IMP}, {"SLO", INX},
              {"NOOP", ZP}, {"ORA", ZP}, {"ASL", ZP}, {"SLO", ZP},
              {"PHP", IMP}, {"ORA", IMM}, {"ASL", ACC}, {"ANC", IMM},
              {"NOOP", ABS}, {"ORA", ABS}, {"ASL", ABS}, {"SLO", ABS},
    /* $10 */ {"BPL", REL}, {"ORA", INY}, {"JAM", IMP}, {"SLO", INY},
              {"NOOP", ZPX}, {"ORA", ZPX}, {"ASL", ZPX}, {"SLO", ZPX},
              {"CLC", IMP}, {"ORA", ABY}, {"NOOP", IMP}, {"SLO", ABY},
              {"NOOP", ABX}, {"ORA", ABX}, {"ASL", ABX}, {"SLO", ABX},
    /* $20 */ {"JSR", ABS}, {"AND", INX}, {"JAM", IMP}, {"RLA", INX},
              {"BIT", ZP}, {"AND", ZP}, {"ROL", ZP}, {"RLA", ZP},
              {"PLP", IMP}, {"AND", IMM}, {"ROL", ACC}, {"ANC", IMM},
              {"BIT", ABS}, {"AND", ABS}, {"ROL", ABS}, {"RLA", ABS},
    /* $30 */ {"BMI", REL}, {"AND", INY}, {"JAM", IMP}, {"RLA", INY},
              {"NOOP", ZPX}, {"AND", ZPX}, {"ROL", ZPX}, {"RLA", ZPX},
              {"SEC", IMP}, {"AND", ABY}, {"NOOP", IMP}, {"RLA", ABY},
              {"NOOP", ABX}, {"AND", ABX}, {"ROL", ABX}, {"RLA", ABX},
    /* $40 */ {"RTI", IMP}, {"EOR", INX}, {"JAM", IMP}, {"SRE", INX},
              {"NOOP", ZP}, {"EOR", ZP}, {"LSR", ZP}, {"SRE", ZP},
              {"PHA", IMP}, {"EOR", IMM}, {"LSR", ACC}, {"ASR", IMM},
              {"JMP", ABS}, {"EOR", ABS}, {"LSR", ABS}, {"SRE", ABS},
    /* $50 */ {"BVC", REL}, {"EOR", INY}, {"JAM", IMP}, {"SRE", INY},
              {"NOOP", ZPX}, {"EOR", ZPX}, {"LSR", ZPX}, {"SRE", ZPX},
              {"CLI", IMP}, {"EOR", ABY}, {"NOOP", IMP}, {"SRE", ABY},
              {"NOOP", ABX}, {"EOR", ABX}, {"LSR", ABX}, {"SRE", ABX},
    /* $60 */ {"RTS", IMP}, {"ADC", INX}, {"JAM", IMP}, {"RRA", INX},
              {"NOOP", ZP}, {"ADC", ZP}, {"ROR", ZP}, {"RRA", ZP},
              {"PLA", IMP}, {"ADC", IMM}, {"ROR", ACC}, {"ARR", IMM},
              {"JMP", IND}, {"ADC", ABS}, {"ROR", ABS}, {"RRA", ABS},
    /* $70 */ {"BVS", REL}, {"ADC", INY}, {"JAM", IMP}, {"RRA", INY},
              {"NOOP", ZPX}, {"ADC", ZPX}, {"ROR", ZPX}, {"RRA", ZPX},
              {"SEI", IMP}, {"ADC", ABY}, {"NOOP", IMP}, {"RRA", ABY},
              {"NOOP", ABX}, {"ADC", ABX}, {"ROR", ABX}, {"RRA", ABX},
    /* $80 */ {"NOOP", IMM}, {"STA", INX}, {"NOOP", IMM}, {"SAX", INX},
              {"STY", ZP}, {"STA", ZP}, {"STX", ZP}, {"SAX", ZP},
              {"DEY", IMP}, {"NOOP", IMM}, {"TXA", IMP}, {"ANE", IMM},
              {"STY", ABS}, {"STA", ABS}, {"STX", ABS}, {"SAX", ABS},
    /* $90 */ {"BCC", REL}, {"STA", INY}, {"JAM", IMP}, {"SHA", INY},
              {"STY", ZPX}, {"STA", ZPX}, {"STX", ZPY}, {"SAX", ZPY},
              {"TYA", IMP}, {"STA", ABY}, {"TXS", IMP}, {"SHS", ABY},
              {"SHY", ABX}, {"STA", ABX}, {"SHX", ABY}, {"SHA", ABY},
    /* $A0 */ {"LDY", IMM}, {"LDA", INX}, {"LDX", IMM}, {"LAX", INX},
              {"LDY", ZP}, {"LDA", ZP}, {"LDX", ZP}, {"LAX", ZP},
              {"TAY", IMP}, {"LDA", IMM}, {"TAX", IMP}, {"LXA", IMM},
              {"LDY", ABS}, {"LDA", ABS}, {"LDX", ABS}, {"LAX", ABS},
    /* $B0 */ {"BCS", REL}, {"LDA", INY}, {"JAM", IMP}, {"LAX", INY},
              {"LDY", ZPX}, {"LDA", ZPX}, {"LDX", ZPY}, {"LAX", ZPY},
              {"CLV", IMP}, {"LDA", ABY}, {"TSX", IMP}, {"LAS", ABY},
              {"LDY", ABX}, {"LDA", ABX}, {"LDX", ABY}, {"LAX", ABY},
    /* $C0 */ {"CPY", IMM}, {"CMP", INX}, {"NOOP", IMM}, {"DCP", INX},
              {"CPY", ZP}, {"CMP", ZP}, {"DEC", ZP}, {"DCP", ZP},
              {"INY", IMP}, {"CMP", IMM}, {"DEX", IMP}, {"SBX", IMM},
              {"CPY", ABS}, {"CMP", ABS}, {"DEC", ABS}, {"DCP", ABS},
    /* $D0 */ {"BNE", REL}, {"CMP", INY}, {"JAM", IMP}, {"DCP", INY},
              {"NOOP", ZPX}, {"CMP", ZPX}, {"DEC", ZPX}, {"DCP", ZPX},
              {"CLD", IMP}, {"CMP", ABY}, {"NOOP", IMP}, {"DCP", ABY},
              {"NOOP", ABX}, {"CMP", ABX}, {"DEC", ABX}, {"DCP", ABX},
    /* $E0 */ {"CPX", IMM}, {"SBC", INX}, {"NOOP", IMM}, {"ISB", INX},
              {"CPX", ZP}, {"SBC", ZP}, {"INC", ZP}, {"ISB", ZP},
              {"INX", IMP}, {"SBC", IMM}, {"NOP", IMP}, {"USBC", IMM},
              {"CPX", ABS}, {"SBC", ABS}, {"INC", ABS}, {"ISB", ABS},
    /* $F0 */ {"BEQ", REL}, {"SBC", INY}, {"JAM", IMP}, {"ISB", INY},
              {"NOOP", ZPX}, {"SBC", ZPX}, {"INC", ZPX}, {"ISB", ZPX},
              {"SED", IMP}, {"SBC", ABY}, {"NOOP", IMP}, {"ISB", ABY},
              {"NOOP", ABX}, {"SBC", ABX}, {"INC", ABX}, {"ISB", ABX},
};

static unsigned int mon_6502_addr_mode_size(int mode, BYTE opcode, BYTE operand)
{
    return mode >= 0 && mode < MON_6502_NUM_MODES ? mon_6502_modes[mode].length : 0;
}

static const mon_opcode_info_t *mon_6502_opcode_info(BYTE opcode, BYTE operand1, BYTE operand2)
{
    return &mon_6502_opcodes[opcode];
}

/* ------------------------------------------------------------------------ */
/* Disassembly */

static char *mon_disassemble_text; /* the last instruction's text */

/* The operand of an instruction at addr: a label of the space where the
   mode allows one, else the number in the chosen form. */
static char *mon_6502_operand(mon_memspace_t space, WORD addr, int mode, BYTE b1, BYTE b2,
                              int hex)
{
    if (mode < 0 || mode >= MON_6502_NUM_MODES)
        return lib_strdup("");
    const mon_6502_mode_t *m = &mon_6502_modes[mode];
    unsigned int value;
    if (mode == REL)
        value = (WORD)(addr + 2 + (signed char)b1); /* wraps within the 64 KiB */
    else if (m->length == 3)
        value = b1 | (b2 << 8);
    else
        value = b1;

    if (m->label != nullptr) {
        const char *label = mon_label_by_address(space, (WORD)value);
        if (label != nullptr)
            return lib_sprintf_alloc(m->label, label);
        /* An absolute operand one past a label: the second byte of a
           labelled word. */
        if (mode == ABS && (label = mon_label_by_address(space, (WORD)(value - 1))) != nullptr)
            return lib_sprintf_alloc(" %s+1", label);
    }
    return lib_sprintf_alloc(hex ? m->hex : m->dec, value);
}

const char *mon_disassemble_instr(mon_memspace_t space, WORD addr, BYTE b0, BYTE b1, BYTE b2,
                                  BYTE b3, int hex, unsigned int *length_return)
{
    const mon_cpu_type_t *cpu = &mon_state.cpu_current;
    const mon_opcode_info_t *info = cpu->opcode_info != nullptr ? cpu->opcode_info(b0, b1, b2)
                                                                : nullptr;
    const char *mnemonic = info != nullptr ? info->mnemonic : "???";
    int mode = info != nullptr ? info->addr_mode : IMP;
    unsigned int length = cpu->addr_mode_size != nullptr ? cpu->addr_mode_size(mode, b0, b1) : 1;

    /* The mnemonic starts in column 12 (13 for four bytes). */
    char *head;
    switch (length) {
    case 1: head = lib_sprintf_alloc("%02X         %s", b0, mnemonic); break;
    case 2: head = lib_sprintf_alloc("%02X %02X      %s", b0, b1, mnemonic); break;
    case 3: head = lib_sprintf_alloc("%02X %02X %02X   %s", b0, b1, b2, mnemonic); break;
    case 4: head = lib_sprintf_alloc("%02X %02X %02X %02X %s", b0, b1, b2, b3, mnemonic); break;
    default:
        mon_print("Invalid opcode length: %d\n", (int)length);
        head = lib_sprintf_alloc("            %s", mnemonic);
        break;
    }
    char *operand = mon_6502_operand(space, addr, mode, b1, b2, hex);

    lib_free(mon_disassemble_text);
    mon_disassemble_text = lib_sprintf_alloc("%s%s", head, operand);
    lib_free(head);
    lib_free(operand);
    if (length_return != nullptr)
        *length_return = length;
    return mon_disassemble_text;
}

unsigned int mon_disassemble_line(mon_addr_t addr)
{
    mon_add_default_memspace(&addr);
    mon_memspace_t space = mon_addr_space(addr);
    WORD location = mon_addr_location(addr);
    const char *prefix = mon_memspace_prefix(space);

    BYTE bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = mon_mem_read(space, (WORD)(location + i));

    const char *label = mon_label_by_address(space, location);
    if (label != nullptr)
        mon_print(".%s:%04x   %s:\n", prefix, location, label);
    unsigned int length;
    const char *text = mon_disassemble_instr(space, location, bytes[0], bytes[1], bytes[2],
                                             bytes[3], 1, &length);
    mon_print(".%s:%04x   %s\n", prefix, location, text);
    return length;
}

void mon_disassemble_range(mon_addr_t start, mon_addr_t end)
{
    long length = mon_range_complete(&start, &end, 0, 40);
    if (length < 0)
        return;
    mon_memspace_t space = mon_addr_space(start);

    /* Every instruction that starts inside the range, the last one
       possibly reaching past its end; "d" alone goes on from there. */
    mon_state.dot_addr[space] = start;
    for (long shown = 0; shown < length && !mon_stop_output_flag;) {
        unsigned int step = mon_disassemble_line(mon_state.dot_addr[space]);
        if (step == 0)
            step = 1;
        shown += step;
        mon_inc_addr(&mon_state.dot_addr[space], (int)step);
    }
}

/* ------------------------------------------------------------------------ */
/* The assembler */

/* The first opcode in table order whose mnemonic is the given one (any
   case) and whose mode fits the operand's: the same mode, or one of four
   promotions: a bare mnemonic to the accumulator form (ASL), a number to
   a branch's relative offset, "A" (the number $0A) to zero page or
   absolute (LDA A), a zero-page number to absolute (JMP $10). */
static int mon_6502_assemble(const char *mnemonic, unsigned int operand)
{
    int mode = (int)(operand >> 16);
    unsigned int value = operand & 0xFFFFu;
    mon_addr_t addr = mon_state.asm_addr;
    if (!mon_addr_given(addr))
        return -1;
    mon_memspace_t space = mon_addr_space(addr);
    WORD location = mon_addr_location(addr);

    for (int opcode = 0; opcode < 256; opcode++) {
        const mon_opcode_info_t *info = &mon_6502_opcodes[opcode];
        if (strcasecmp(info->mnemonic, mnemonic) != 0)
            continue;
        int fit = info->addr_mode;
        if (fit == mode || (mode == IMP && fit == ACC) || (mode == ZP && fit == ABS)) {
            /* as it stands */
        } else if ((mode == ZP || mode == ABS) && fit == REL) {
            /* A signed 16-bit difference, as the disassembler wraps the
               target: BEQ $0003 at $FFF0 reaches forward. */
            int offset = (int16_t)(WORD)(value - (WORD)(location + 2));
            if (offset < -128 || offset > 127) {
                mon_print("Branch offset too large.\n");
                return -1;
            }
            value = (unsigned int)offset & 0xFFu;
        } else if (mode == ACC && (fit == ZP || fit == ABS)) {
            value = 0x0A;
        } else {
            continue;
        }
        unsigned int length = mon_6502_modes[fit].length;
        /* (zp,X) and (zp),Y have one operand byte: a word is refused
           rather than cut to its low byte. */
        if (length == 2 && fit != REL && value > 0xFF)
            continue;

        mon_mem_write(space, location, (BYTE)opcode);
        if (length > 1)
            mon_mem_write(space, (WORD)(location + 1), (BYTE)value);
        if (length > 2)
            mon_mem_write(space, (WORD)(location + 2), (BYTE)(value >> 8));
        mon_inc_addr(&mon_state.asm_addr, (int)length);
        mon_state.dot_addr[space] = mon_state.asm_addr;
        return (int)length;
    }
    mon_print("Instruction not valid.\n");
    return -1;
}

/* ------------------------------------------------------------------------ */
/* The description, cpu */

void mon_cpu6502_init(mon_cpu_type_t *cpu_type)
{
    memset(cpu_type, 0, sizeof *cpu_type);
    cpu_type->cpu_type = MON_CPU_6502;
    cpu_type->addr_mode_size = mon_6502_addr_mode_size;
    cpu_type->opcode_info = mon_6502_opcode_info;
    cpu_type->assemble = mon_6502_assemble;
    mon_6502_register_init(cpu_type);
}

void mon_cpu_type_select(const char *name)
{
    int type = strcasecmp(name, "6502") == 0 ? MON_CPU_6502
               : strcasecmp(name, "z80") == 0 ? MON_CPU_Z80 : -1;
    for (const mon_cpu_type_t *t = mon_state.cpu_types; type >= 0 && t != nullptr; t = t->next) {
        if (t->cpu_type == type) {
            mon_state.cpu_current = *t;
            return;
        }
    }
    mon_print("Unknown CPU type `%s'\n", name);
}
