/* 6510core.h - the NMOS 6510 instruction set of the main CPU: addressing
 * modes with their access clocks, the operations (undocumented ones
 * included) and decimal mode. Included by maincpu.cpp only; everything is
 * inlined into its opcode switch.
 *
 * Clock rule: maincpu_clk is at the instruction's first cycle on entry. Each
 * mode adds a fixed amount before its first access, 1 between accesses on
 * consecutive cycles and the rest at the end, so a data read sees the clock
 * of its own cycle and every write is made with the clock already at the
 * end of the instruction (chips subtract maincpu_opcode_write_cycles).
 *
 * Template parameter B ("bare"): true for the test entry, whose zero-page
 * accesses go through page 0's table entries instead of the memory map's
 * zero-page functions. */
#ifndef ZEMU_6510CORE_H
#define ZEMU_6510CORE_H

#include "framework/types.h"
#include "machine/mem.h"
#include "machine/mos6510.h"

#define CPU_INLINE static inline __attribute__((always_inline))

/* Working registers of the running loop; kept in host registers. */
typedef struct cpu_state_s {
    WORD pc; /* program counter */
    BYTE a;  /* accumulator */
    BYTE x;  /* index X */
    BYTE y;  /* index Y */
    BYTE sp; /* stack pointer */
    BYTE p;  /* C, I, D, B, bit 5, V */
    BYTE n;  /* bit 7 = N */
    BYTE z;  /* 0 = Z set */
} cpu_state_t;

/* ------------------------------------------------------------------------ */
/* Memory paths */

/* Through the current page tables. addr may run past $FFFF (up to $100FE):
   the function comes from the unmasked page, which is the guard entry 256,
   and it gets the masked address. */
CPU_INLINE BYTE cpu_read(unsigned int addr)
{
    return mem_tables.cur_read[addr >> 8]((WORD)addr);
}

CPU_INLINE void cpu_store(unsigned int addr, BYTE value)
{
    mem_tables.cur_store[addr >> 8]((WORD)addr, value);
}

/* The zero-page functions, called directly (the read inlined). */
template <bool B>
CPU_INLINE BYTE cpu_zp_read(unsigned int addr)
{
    if constexpr (B)
        return mem_tables.cur_read[0]((WORD)(addr & 0xFF));
    else
        return mem_read_zero_page_inline((WORD)(addr & 0xFF));
}

template <bool B>
CPU_INLINE void cpu_zp_store(unsigned int addr, BYTE value)
{
    if constexpr (B)
        mem_tables.cur_store[0]((WORD)(addr & 0xFF), value);
    else
        mem_store_zero_page((WORD)(addr & 0xFF), value);
}

/* Page 0's table entries (reported while the monitor watches memory). */
CPU_INLINE BYTE cpu_zp_table_read(unsigned int addr)
{
    return mem_tables.cur_read[0]((WORD)(addr & 0xFF));
}

CPU_INLINE void cpu_zp_table_store(unsigned int addr, BYTE value)
{
    mem_tables.cur_store[0]((WORD)(addr & 0xFF), value);
}

/* The store of a read-modify-write instruction: one call with the new
   value; chips seeing the flag replay the unchanged value a cycle earlier. */
CPU_INLINE void cpu_rmw_store(unsigned int addr, BYTE value)
{
    maincpu_rmw_flag = 1;
    cpu_store(addr, value);
    maincpu_rmw_flag = 0;
}

/* The stack lives in RAM page 1 and is touched without any call. */
CPU_INLINE void cpu_push(cpu_state_t &s, BYTE value)
{
    c64_ram[0x100 + s.sp] = value;
    s.sp--;
}

CPU_INLINE BYTE cpu_pull(cpu_state_t &s)
{
    s.sp++;
    return c64_ram[0x100 + s.sp];
}

/* Derives the direct-fetch window for pc: after every jump, branch,
   interrupt, reset and register import. */
CPU_INLINE void cpu_derive_window(unsigned int pc)
{
    unsigned int page = pc >> 8;
    BYTE *base = mem_tables.cur_base[page];
    maincpu_bank_base = base != nullptr ? base - (pc & 0xFF00) : nullptr;
    maincpu_bank_limit = mem_tables.cur_limit[page];
    maincpu_bank_pc = pc;
}

/* ------------------------------------------------------------------------ */
/* Flags */

CPU_INLINE void cpu_set_nz(cpu_state_t &s, BYTE value)
{
    s.n = value;
    s.z = value;
}

CPU_INLINE void cpu_set_c(cpu_state_t &s, unsigned int on)
{
    s.p = (BYTE)((s.p & ~MOS6510_FLAG_C) | (on ? MOS6510_FLAG_C : 0));
}

CPU_INLINE void cpu_set_v(cpu_state_t &s, unsigned int on)
{
    s.p = (BYTE)((s.p & ~MOS6510_FLAG_V) | (on ? MOS6510_FLAG_V : 0));
}

CPU_INLINE unsigned int cpu_carry(const cpu_state_t &s)
{
    return s.p & MOS6510_FLAG_C;
}

/* ------------------------------------------------------------------------ */
/* Load modes: return the operand, advance pc and the clock. */

CPU_INLINE BYTE ld_imm(cpu_state_t &s, BYTE lo)
{
    s.pc += 2;
    maincpu_clk += 2;
    return lo;
}

/* zero page: 3 cycles, read at +2 */
template <bool B>
CPU_INLINE BYTE ld_zp(cpu_state_t &s, BYTE lo)
{
    maincpu_clk += 2;
    BYTE v = cpu_zp_read<B>(lo);
    maincpu_clk += 1;
    s.pc += 2;
    return v;
}

/* zero page indexed: 4 cycles, read at +2 */
template <bool B>
CPU_INLINE BYTE ld_zpi(cpu_state_t &s, BYTE lo, BYTE index)
{
    maincpu_clk += 2;
    BYTE v = cpu_zp_read<B>((unsigned int)(lo + index));
    maincpu_clk += 2;
    s.pc += 2;
    return v;
}

/* absolute: 4 cycles, read at +3 */
CPU_INLINE BYTE ld_abs(cpu_state_t &s, BYTE lo, BYTE hi)
{
    maincpu_clk += 3;
    BYTE v = cpu_read((unsigned int)(hi << 8) | lo);
    maincpu_clk += 1;
    s.pc += 3;
    return v;
}

/* absolute indexed: 4 cycles, read at +3; on a page crossing 5 cycles, the
   uncarried address read at +3 and the real one at +4 */
CPU_INLINE BYTE ld_absi(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index)
{
    unsigned int sum = (unsigned int)lo + index;
    maincpu_clk += 3;
    if (sum > 0xFF) {
        cpu_read((unsigned int)(hi << 8) | (sum & 0xFF));
        maincpu_clk += 1;
    }
    BYTE v = cpu_read((unsigned int)(hi << 8) + sum);
    maincpu_clk += 1;
    s.pc += 3;
    return v;
}

/* (zp,X): 6 cycles, data read at +2 */
template <bool B>
CPU_INLINE BYTE ld_indx(cpu_state_t &s, BYTE lo)
{
    unsigned int ptr = (unsigned int)lo + s.x;
    unsigned int addr = cpu_zp_read<B>(ptr) | (unsigned int)(cpu_zp_read<B>(ptr + 1) << 8);
    maincpu_clk += 2;
    BYTE v = cpu_read(addr);
    maincpu_clk += 4;
    s.pc += 2;
    return v;
}

/* (zp),Y: 5 cycles, data read at +2; on a page crossing 6 cycles, the
   uncarried address read at +2 and the real one at +3 */
template <bool B>
CPU_INLINE BYTE ld_indy(cpu_state_t &s, BYTE lo)
{
    unsigned int base = cpu_zp_read<B>(lo) | (unsigned int)(cpu_zp_read<B>(lo + 1u) << 8);
    unsigned int sum = (base & 0xFF) + s.y;
    maincpu_clk += 2;
    if (sum > 0xFF) {
        cpu_read((base & 0xFF00) | (sum & 0xFF));
        maincpu_clk += 1;
    }
    BYTE v = cpu_read(base + s.y);
    maincpu_clk += 3;
    s.pc += 2;
    return v;
}

/* ------------------------------------------------------------------------ */
/* Store modes: the write is the last action, with the clock at the end. */

/* zero page: 3 cycles */
template <bool B>
CPU_INLINE void st_zp(cpu_state_t &s, BYTE lo, BYTE value)
{
    maincpu_clk += 3;
    s.pc += 2;
    cpu_zp_store<B>(lo, value);
}

/* zero page indexed: 4 cycles */
template <bool B>
CPU_INLINE void st_zpi(cpu_state_t &s, BYTE lo, BYTE index, BYTE value)
{
    maincpu_clk += 4;
    s.pc += 2;
    cpu_zp_store<B>((unsigned int)(lo + index), value);
}

/* SAX zp,Y stores through page 0's table entry: 4 cycles */
CPU_INLINE void st_zpi_table(cpu_state_t &s, BYTE lo, BYTE index, BYTE value)
{
    maincpu_clk += 4;
    s.pc += 2;
    cpu_zp_table_store((unsigned int)(lo + index), value);
}

/* absolute: 4 cycles */
CPU_INLINE void st_abs(cpu_state_t &s, BYTE lo, BYTE hi, BYTE value)
{
    maincpu_clk += 4;
    s.pc += 3;
    cpu_store((unsigned int)(hi << 8) | lo, value);
}

/* absolute indexed: 5 cycles, the uncarried address always read at +3 */
CPU_INLINE void st_absi(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index, BYTE value)
{
    unsigned int sum = (unsigned int)lo + index;
    maincpu_clk += 3;
    cpu_read((unsigned int)(hi << 8) | (sum & 0xFF));
    maincpu_clk += 2;
    s.pc += 3;
    cpu_store((unsigned int)(hi << 8) + sum, value);
}

/* (zp,X): 6 cycles */
template <bool B>
CPU_INLINE void st_indx(cpu_state_t &s, BYTE lo, BYTE value)
{
    unsigned int ptr = (unsigned int)lo + s.x;
    unsigned int addr = cpu_zp_read<B>(ptr) | (unsigned int)(cpu_zp_read<B>(ptr + 1) << 8);
    maincpu_clk += 6;
    s.pc += 2;
    cpu_store(addr, value);
}

/* (zp),Y: 6 cycles, the uncarried address always read at +5 */
template <bool B>
CPU_INLINE void st_indy(cpu_state_t &s, BYTE lo, BYTE value)
{
    unsigned int base = cpu_zp_read<B>(lo) | (unsigned int)(cpu_zp_read<B>(lo + 1u) << 8);
    maincpu_clk += 5;
    cpu_read((base & 0xFF00) | ((base + s.y) & 0xFF));
    maincpu_clk += 1;
    s.pc += 2;
    cpu_store(base + s.y, value);
}

/* The SH group stores value AND (H + 1), H being the high byte of the
   effective address after the index is added, carry included. */
CPU_INLINE void st_absi_sh(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index, BYTE value)
{
    unsigned int addr = ((unsigned int)(hi << 8) | lo) + index;
    BYTE h = (BYTE)(addr >> 8);
    st_absi(s, lo, hi, index, (BYTE)(value & (h + 1)));
}

template <bool B>
CPU_INLINE void st_indy_sh(cpu_state_t &s, BYTE lo, BYTE value)
{
    unsigned int base = cpu_zp_read<B>(lo) | (unsigned int)(cpu_zp_read<B>(lo + 1u) << 8);
    unsigned int addr = base + s.y;
    BYTE h = (BYTE)(addr >> 8);
    maincpu_clk += 5;
    cpu_read((base & 0xFF00) | (addr & 0xFF));
    maincpu_clk += 1;
    s.pc += 2;
    cpu_store(addr, (BYTE)(value & (h + 1)));
}

/* ------------------------------------------------------------------------ */
/* Read-modify-write modes: OP computes the new value (and any register
   effect); one store call follows, with maincpu_rmw_flag set. */

typedef BYTE (*cpu_rmw_op_t)(cpu_state_t &s, BYTE value);

/* zero page: 5 cycles, read at +2, write at +5 */
template <bool B, cpu_rmw_op_t OP>
CPU_INLINE void rmw_zp(cpu_state_t &s, BYTE lo)
{
    maincpu_clk += 2;
    BYTE v = OP(s, cpu_zp_read<B>(lo));
    maincpu_clk += 3;
    s.pc += 2;
    cpu_rmw_store(lo, v);
}

/* zero page X: 6 cycles, read at +2, write at +6; TABLE: DEC and DCP read
   through page 0's table entry */
template <bool B, cpu_rmw_op_t OP, bool TABLE = false>
CPU_INLINE void rmw_zpx(cpu_state_t &s, BYTE lo)
{
    BYTE addr = (BYTE)(lo + s.x);
    maincpu_clk += 2;
    BYTE v = TABLE ? cpu_zp_table_read(addr) : cpu_zp_read<B>(addr);
    v = OP(s, v);
    maincpu_clk += 4;
    s.pc += 2;
    cpu_rmw_store(addr, v);
}

/* absolute: 6 cycles, read at +3, write at +6 */
template <cpu_rmw_op_t OP>
CPU_INLINE void rmw_abs(cpu_state_t &s, BYTE lo, BYTE hi)
{
    unsigned int addr = (unsigned int)(hi << 8) | lo;
    maincpu_clk += 3;
    BYTE v = OP(s, cpu_read(addr));
    maincpu_clk += 3;
    s.pc += 3;
    cpu_rmw_store(addr, v);
}

/* absolute indexed: 7 cycles, dummy read at +3, read at +4, write at +7 */
template <cpu_rmw_op_t OP>
CPU_INLINE void rmw_absi(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index)
{
    unsigned int sum = (unsigned int)lo + index;
    unsigned int addr = (unsigned int)(hi << 8) + sum;
    maincpu_clk += 3;
    cpu_read((unsigned int)(hi << 8) | (sum & 0xFF));
    maincpu_clk += 1;
    BYTE v = OP(s, cpu_read(addr));
    maincpu_clk += 3;
    s.pc += 3;
    cpu_rmw_store(addr, v);
}

/* (zp,X): 8 cycles, data read at +2, write at +8 */
template <bool B, cpu_rmw_op_t OP>
CPU_INLINE void rmw_indx(cpu_state_t &s, BYTE lo)
{
    unsigned int ptr = (unsigned int)lo + s.x;
    unsigned int addr = cpu_zp_read<B>(ptr) | (unsigned int)(cpu_zp_read<B>(ptr + 1) << 8);
    maincpu_clk += 2;
    BYTE v = OP(s, cpu_read(addr));
    maincpu_clk += 6;
    s.pc += 2;
    cpu_rmw_store(addr, v);
}

/* (zp),Y: 8 cycles, dummy read at +5, read at +6, write at +8 */
template <bool B, cpu_rmw_op_t OP>
CPU_INLINE void rmw_indy(cpu_state_t &s, BYTE lo)
{
    unsigned int base = cpu_zp_read<B>(lo) | (unsigned int)(cpu_zp_read<B>(lo + 1u) << 8);
    unsigned int addr = base + s.y;
    maincpu_clk += 5;
    cpu_read((base & 0xFF00) | (addr & 0xFF));
    maincpu_clk += 1;
    BYTE v = OP(s, cpu_read(addr));
    maincpu_clk += 2;
    s.pc += 2;
    cpu_rmw_store(addr, v);
}

/* accumulator: 2 cycles, no memory */
template <cpu_rmw_op_t OP>
CPU_INLINE void rmw_acc(cpu_state_t &s)
{
    s.a = OP(s, s.a);
    maincpu_clk += 2;
    s.pc += 1;
}

/* ------------------------------------------------------------------------ */
/* Arithmetic (NMOS decimal mode) */

CPU_INLINE void op_adc(cpu_state_t &s, BYTE m)
{
    unsigned int a = s.a;
    unsigned int c = cpu_carry(s);
    if (!(s.p & MOS6510_FLAG_D)) {
        unsigned int sum = a + m + c;
        cpu_set_nz(s, (BYTE)sum);
        cpu_set_v(s, !((a ^ m) & 0x80) && ((a ^ sum) & 0x80));
        cpu_set_c(s, sum > 0xFF);
        s.a = (BYTE)sum;
        return;
    }
    unsigned int lo = (a & 0x0F) + (m & 0x0F) + c;
    if (lo > 0x09)
        lo += 0x06;
    unsigned int r = (a & 0xF0) + (m & 0xF0) + (lo & 0x0F) + (lo > 0x0F ? 0x10 : 0);
    s.z = (BYTE)(a + m + c); /* Z from the binary sum */
    s.n = (BYTE)r;           /* N and V before the high-nibble adjustment */
    cpu_set_v(s, ((a ^ r) & 0x80) && !((a ^ m) & 0x80));
    if ((r & 0x1F0) > 0x90)
        r += 0x60;
    cpu_set_c(s, (r & 0xFF0) > 0xF0);
    s.a = (BYTE)r;
}

/* Flags come from the binary difference in both modes. */
CPU_INLINE void op_sbc(cpu_state_t &s, BYTE m)
{
    int a = s.a;
    int b = 1 - (int)cpu_carry(s);
    int d = a - m - b;
    cpu_set_c(s, (unsigned int)(d & 0xFFFF) <= 0xFF);
    cpu_set_nz(s, (BYTE)d);
    cpu_set_v(s, ((a ^ d) & 0x80) && ((a ^ m) & 0x80));
    if (!(s.p & MOS6510_FLAG_D)) {
        s.a = (BYTE)d;
        return;
    }
    int lo = (a & 0x0F) - (m & 0x0F) - b;
    int r;
    if (lo & 0x10)
        r = ((lo - 6) & 0x0F) | ((a & 0xF0) - (m & 0xF0) - 0x10);
    else
        r = (lo & 0x0F) | ((a & 0xF0) - (m & 0xF0));
    if (r & 0x100)
        r -= 0x60;
    s.a = (BYTE)r;
}

CPU_INLINE void op_cmp(cpu_state_t &s, BYTE reg, BYTE m)
{
    unsigned int t = (unsigned int)reg - m;
    cpu_set_c(s, reg >= m);
    cpu_set_nz(s, (BYTE)t);
}

/* ------------------------------------------------------------------------ */
/* Loads and logic */

CPU_INLINE void op_lda(cpu_state_t &s, BYTE m) { s.a = m; cpu_set_nz(s, m); }
CPU_INLINE void op_ldx(cpu_state_t &s, BYTE m) { s.x = m; cpu_set_nz(s, m); }
CPU_INLINE void op_ldy(cpu_state_t &s, BYTE m) { s.y = m; cpu_set_nz(s, m); }
CPU_INLINE void op_lax(cpu_state_t &s, BYTE m) { s.a = s.x = m; cpu_set_nz(s, m); }
CPU_INLINE void op_ora(cpu_state_t &s, BYTE m) { s.a |= m; cpu_set_nz(s, s.a); }
CPU_INLINE void op_and(cpu_state_t &s, BYTE m) { s.a &= m; cpu_set_nz(s, s.a); }
CPU_INLINE void op_eor(cpu_state_t &s, BYTE m) { s.a ^= m; cpu_set_nz(s, s.a); }
CPU_INLINE void op_nop(cpu_state_t &s, BYTE m) {}

CPU_INLINE void op_bit(cpu_state_t &s, BYTE m)
{
    s.n = m;
    s.z = (BYTE)(s.a & m);
    cpu_set_v(s, m & 0x40);
}

CPU_INLINE void op_las(cpu_state_t &s, BYTE m)
{
    BYTE t = (BYTE)(m & s.sp);
    s.a = s.x = s.sp = t;
    cpu_set_nz(s, t);
}

/* Immediate-only undocumented opcodes. */

CPU_INLINE void op_anc(cpu_state_t &s, BYTE imm)
{
    s.a &= imm;
    cpu_set_nz(s, s.a);
    cpu_set_c(s, s.a & 0x80);
}

CPU_INLINE void op_asr(cpu_state_t &s, BYTE imm)
{
    BYTE t = (BYTE)(s.a & imm);
    cpu_set_c(s, t & 0x01);
    s.a = (BYTE)(t >> 1);
    cpu_set_nz(s, s.a);
}

CPU_INLINE void op_arr(cpu_state_t &s, BYTE imm)
{
    unsigned int t = s.a & imm;
    unsigned int c = cpu_carry(s);
    unsigned int r = ((c << 8) | t) >> 1;
    if (!(s.p & MOS6510_FLAG_D)) {
        cpu_set_nz(s, (BYTE)r);
        cpu_set_c(s, r & 0x40);
        cpu_set_v(s, ((r >> 6) ^ (r >> 5)) & 1);
        s.a = (BYTE)r;
        return;
    }
    s.n = c ? 0x80 : 0;
    s.z = (BYTE)r;
    cpu_set_v(s, (r ^ t) & 0x40);
    if ((t & 0x0F) + (t & 0x01) > 5)
        r = (r & 0xF0) | ((r + 6) & 0x0F);
    if ((t & 0x10) + (t & 0xF0) > 0x50) {
        r = (r & 0x0F) | ((r + 0x60) & 0xF0);
        cpu_set_c(s, 1);
    } else {
        cpu_set_c(s, 0);
    }
    s.a = (BYTE)r;
}

CPU_INLINE void op_ane(cpu_state_t &s, BYTE imm)
{
    s.a = (BYTE)((s.a | 0xEE) & s.x & imm);
    cpu_set_nz(s, s.a);
}

CPU_INLINE void op_lxa(cpu_state_t &s, BYTE imm)
{
    s.a = s.x = (BYTE)((s.a | 0xEE) & imm);
    cpu_set_nz(s, s.a);
}

CPU_INLINE void op_sbx(cpu_state_t &s, BYTE imm)
{
    unsigned int ax = s.a & s.x;
    cpu_set_c(s, ax >= imm);
    s.x = (BYTE)(ax - imm);
    cpu_set_nz(s, s.x);
}

/* ------------------------------------------------------------------------ */
/* Read-modify-write operations */

CPU_INLINE BYTE op_asl(cpu_state_t &s, BYTE v)
{
    cpu_set_c(s, v & 0x80);
    v = (BYTE)(v << 1);
    cpu_set_nz(s, v);
    return v;
}

CPU_INLINE BYTE op_lsr(cpu_state_t &s, BYTE v)
{
    cpu_set_c(s, v & 0x01);
    v = (BYTE)(v >> 1);
    cpu_set_nz(s, v);
    return v;
}

CPU_INLINE BYTE op_rol(cpu_state_t &s, BYTE v)
{
    unsigned int c = cpu_carry(s);
    cpu_set_c(s, v & 0x80);
    v = (BYTE)((v << 1) | c);
    cpu_set_nz(s, v);
    return v;
}

CPU_INLINE BYTE op_ror(cpu_state_t &s, BYTE v)
{
    unsigned int c = cpu_carry(s);
    cpu_set_c(s, v & 0x01);
    v = (BYTE)((v >> 1) | (c << 7));
    cpu_set_nz(s, v);
    return v;
}

CPU_INLINE BYTE op_inc(cpu_state_t &s, BYTE v)
{
    v++;
    cpu_set_nz(s, v);
    return v;
}

CPU_INLINE BYTE op_dec(cpu_state_t &s, BYTE v)
{
    v--;
    cpu_set_nz(s, v);
    return v;
}

CPU_INLINE BYTE op_slo(cpu_state_t &s, BYTE v)
{
    v = op_asl(s, v);
    op_ora(s, v);
    return v;
}

CPU_INLINE BYTE op_rla(cpu_state_t &s, BYTE v)
{
    v = op_rol(s, v);
    op_and(s, v);
    return v;
}

CPU_INLINE BYTE op_sre(cpu_state_t &s, BYTE v)
{
    v = op_lsr(s, v);
    op_eor(s, v);
    return v;
}

CPU_INLINE BYTE op_rra(cpu_state_t &s, BYTE v)
{
    v = op_ror(s, v);
    op_adc(s, v);
    return v;
}

CPU_INLINE BYTE op_dcp(cpu_state_t &s, BYTE v)
{
    v--;
    op_cmp(s, s.a, v);
    return v;
}

CPU_INLINE BYTE op_isb(cpu_state_t &s, BYTE v)
{
    v++;
    op_sbc(s, v);
    return v;
}

/* ------------------------------------------------------------------------ */
/* Implied, flags, transfers */

/* 2 cycles, 1 byte */
CPU_INLINE void op_implied(cpu_state_t &s)
{
    maincpu_clk += 2;
    s.pc += 1;
}

CPU_INLINE void op_sei(cpu_state_t &s)
{
    if (!(s.p & MOS6510_FLAG_I))
        maincpu_last_opcode_info |= OPINFO_DISABLES_IRQ;
    s.p |= MOS6510_FLAG_I;
    op_implied(s);
}

CPU_INLINE void op_cli(cpu_state_t &s)
{
    if (s.p & MOS6510_FLAG_I)
        maincpu_last_opcode_info |= OPINFO_ENABLES_IRQ;
    s.p &= (BYTE)~MOS6510_FLAG_I;
    op_implied(s);
}

CPU_INLINE void op_flag(cpu_state_t &s, BYTE clear, BYTE set)
{
    s.p = (BYTE)((s.p & ~clear) | set);
    op_implied(s);
}

/* Register to register, setting N and Z (TXS is the one that does not). */
CPU_INLINE BYTE op_transfer(cpu_state_t &s, BYTE value)
{
    cpu_set_nz(s, value);
    op_implied(s);
    return value;
}

/* ------------------------------------------------------------------------ */
/* Stack and control flow */

CPU_INLINE void op_pha(cpu_state_t &s)
{
    cpu_push(s, s.a);
    maincpu_clk += 3;
    s.pc += 1;
}

CPU_INLINE void op_php(cpu_state_t &s)
{
    cpu_push(s, (BYTE)(mos6510_compose_status(s.p, s.n, s.z) | MOS6510_FLAG_B));
    maincpu_clk += 3;
    s.pc += 1;
}

CPU_INLINE void op_pla(cpu_state_t &s)
{
    s.a = cpu_pull(s);
    cpu_set_nz(s, s.a);
    maincpu_clk += 4;
    s.pc += 1;
}

CPU_INLINE void op_plp(cpu_state_t &s)
{
    BYTE st = cpu_pull(s);
    if ((st & MOS6510_FLAG_I) && !(s.p & MOS6510_FLAG_I))
        maincpu_last_opcode_info |= OPINFO_DISABLES_IRQ;
    else if (!(st & MOS6510_FLAG_I) && (s.p & MOS6510_FLAG_I))
        maincpu_last_opcode_info |= OPINFO_ENABLES_IRQ;
    s.p = (BYTE)(st & 0x7D);
    s.n = st;
    s.z = (st & MOS6510_FLAG_Z) ? 0 : 1;
    maincpu_clk += 4;
    s.pc += 1;
}

CPU_INLINE void op_jmp_abs(cpu_state_t &s, BYTE lo, BYTE hi)
{
    s.pc = (WORD)((hi << 8) | lo);
    maincpu_clk += 3;
    cpu_derive_window(s.pc);
}

/* The pointer's high byte comes from the same page: ($10FF) uses $1000. */
CPU_INLINE void op_jmp_ind(cpu_state_t &s, BYTE lo, BYTE hi)
{
    unsigned int ptr_hi = (unsigned int)hi << 8;
    maincpu_clk += 3;
    BYTE tlo = cpu_read(ptr_hi | lo);
    maincpu_clk += 1;
    BYTE thi = cpu_read(ptr_hi | (BYTE)(lo + 1));
    maincpu_clk += 1;
    s.pc = (WORD)((thi << 8) | tlo);
    cpu_derive_window(s.pc);
}

/* Pushes first, then reads the target's high byte at +5: a JSR whose
   operand lies where it pushes reads the pushed byte. */
CPU_INLINE void op_jsr(cpu_state_t &s, BYTE lo)
{
    unsigned int ret = (unsigned int)s.pc + 2;
    maincpu_clk += 5;
    cpu_push(s, (BYTE)((ret >> 8) & 0xFF));
    cpu_push(s, (BYTE)ret);
    BYTE hi = cpu_read(ret);
    maincpu_clk += 1;
    s.pc = (WORD)((hi << 8) | lo);
    cpu_derive_window(s.pc);
}

CPU_INLINE void op_rts(cpu_state_t &s)
{
    BYTE lo = cpu_pull(s);
    BYTE hi = cpu_pull(s);
    s.pc = (WORD)(((hi << 8) | lo) + 1);
    maincpu_clk += 6;
    cpu_derive_window(s.pc);
}

/* Sets none of the OPINFO bits: a due IRQ comes in at the next boundary
   when the pulled I is clear. */
CPU_INLINE void op_rti(cpu_state_t &s)
{
    BYTE st = cpu_pull(s);
    s.p = (BYTE)(st & 0x7D);
    s.n = st;
    s.z = (st & MOS6510_FLAG_Z) ? 0 : 1;
    BYTE lo = cpu_pull(s);
    BYTE hi = cpu_pull(s);
    s.pc = (WORD)((hi << 8) | lo);
    maincpu_clk += 6;
    cpu_derive_window(s.pc);
}

/* The two halves of the 7-cycle sequence of BRK, IRQ and NMI. First the
   pushes: PC high, PC low, the status (B as p holds it); then I is set. */
CPU_INLINE void cpu_push_pc_status(cpu_state_t &s, WORD pc)
{
    cpu_push(s, (BYTE)(pc >> 8));
    cpu_push(s, (BYTE)pc);
    cpu_push(s, mos6510_compose_status(s.p, s.n, s.z));
    s.p |= MOS6510_FLAG_I;
}

/* Then the vector, high byte first, through the page $FF read function. */
CPU_INLINE void cpu_load_vector(cpu_state_t &s, unsigned int vector)
{
    BYTE hi = cpu_read(vector + 1);
    BYTE lo = cpu_read(vector);
    s.pc = (WORD)((hi << 8) | lo);
    cpu_derive_window(s.pc);
}

/* BRK pushes PC + 2 and the status with B set; the clock already holds
   the 7 cycles (added before the trap check). The loop then loads the
   vector: $FFFE, or $FFFA when an NMI takes the sequence over. */
CPU_INLINE void op_brk_push(cpu_state_t &s)
{
    s.p |= MOS6510_FLAG_B;
    cpu_push_pc_status(s, (WORD)(s.pc + 2));
}

/* Not taken 2 cycles; taken 3 in the same page (and the next interrupt
   waits one cycle more), 4 into another page. */
CPU_INLINE void op_branch(cpu_state_t &s, bool taken, BYTE offset)
{
    WORD next = (WORD)(s.pc + 2);
    if (!taken) {
        s.pc = next;
        maincpu_clk += 2;
        return;
    }
    WORD target = (WORD)(next + (SIGNED_CHAR)offset);
    if ((target ^ next) & 0xFF00) {
        maincpu_clk += 4;
    } else {
        maincpu_clk += 3;
        maincpu_last_opcode_info |= OPINFO_DELAYS_INTERRUPT;
    }
    s.pc = target;
    cpu_derive_window(target);
}

#endif
