/* Temporary stand-in until the 6502 description, disassembler and assembler
 * module exists.
 *
 * mon6502.cpp - the 6502 description with its real register slots
 * (monregs.cpp) and no opcode table: nothing disassembles or assembles,
 * "d" and "cpu" do nothing. */
#include "monitor/montypes.h"

#include <cstring>

static unsigned int mon_6502_addr_mode_size(int mode, BYTE opcode, BYTE operand)
{
    return 1;
}

static const mon_opcode_info_t *mon_6502_opcode_info(BYTE opcode, BYTE operand1, BYTE operand2)
{
    return nullptr;
}

static int mon_6502_assemble(const char *mnemonic, unsigned int operand)
{
    return -1;
}

void mon_cpu6502_init(mon_cpu_type_t *cpu_type)
{
    memset(cpu_type, 0, sizeof *cpu_type);
    cpu_type->cpu_type = 0;
    cpu_type->addr_mode_size = mon_6502_addr_mode_size;
    cpu_type->opcode_info = mon_6502_opcode_info;
    cpu_type->assemble = mon_6502_assemble;
    mon_6502_register_init(cpu_type);
}

unsigned int mon_disassemble_line(mon_addr_t addr)
{
    return 1;
}

void mon_disassemble_range(mon_addr_t start, mon_addr_t end) {}

void mon_cpu_type_select(const char *name) {}
