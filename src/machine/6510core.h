/* 6510core.h - the NMOS 6502 instruction set that every CPU of the emulator
 * runs: the computer's 6510 and the four drive CPUs. Addressing modes with
 * their access clocks, the operations (undocumented ones included),
 * decimal mode, and the fetch with the opcode switch as one inline step.
 * Included by maincpu.cpp and drivecpu.cpp only; everything is inlined
 * into their loops.
 *
 * Everything is a template over a CPU type C whose static inline members
 * say where the CPU keeps its state and how it reaches memory:
 *
 *   clk()                  the clock, a reference
 *   read(a), store(a, v)   a data access by the address's page (a may run
 *                          past $FFFF up to $100FE: the page-256 guard)
 *   zp_read(a), zp_store(a, v)         a zero-page operand (a < $100)
 *   zp_table_read(a), zp_table_store(a, v)
 *                          page 0 through its table entry (SAX zp,Y and
 *                          DEC/DCP zp,X reach it so on the computer)
 *   stack()                host address of page $01
 *   rmw_flag()             set around the store of a read-modify-write
 *   opinfo()               the last-opcode information word
 *   fetch_base(), fetch_limit(), derive_window(pc)
 *                          the direct-fetch window and its derivation
 *   note_pc(pc)            the address of the instruction about to run
 *   read_v(s)              before PHP, BVC and BVS look at V
 *   clear_v()              before an instruction clears V
 *   brk(s, loop, declined) BRK; returns -1, or an instruction to run in
 *                          its place (opcode | lo << 8 | hi << 16); with
 *                          declined set it must not offer one
 *   jam(s, loop)           a JAM opcode
 *   loop_t                 state of the running loop the two hooks share
 *
 * The computer's read_v and clear_v are empty; a drive connects its SO
 * input (byte ready) there.
 *
 * Clock rule: clk() is at the instruction's first cycle on entry. Each mode
 * adds a fixed amount before its first access, 1 between accesses on
 * consecutive cycles and the rest at the end, so a data read sees the clock
 * of its own cycle and every write is made with the clock already at the
 * end of the instruction (chips subtract maincpu_opcode_write_cycles). */
#ifndef ZEMU_6510CORE_H
#define ZEMU_6510CORE_H

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/types.h"
#include "machine/maincpu.h"
#include "machine/mos6510.h"
#include "monitor/mon.h"

#define CPU_INLINE static inline __attribute__((always_inline))
/* The members of a CPU type: inlined into the loop as well. */
#define CPU_MEMBER static inline __attribute__((always_inline))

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
/* Register export and import */

CPU_INLINE void cpu_export(const cpu_state_t &s, mos6510_regs_t *regs)
{
    regs->pc = s.pc;
    regs->a = s.a;
    regs->x = s.x;
    regs->y = s.y;
    regs->sp = s.sp;
    regs->p = s.p;
    regs->n = s.n;
    regs->z = s.z;
}

/* P keeps only its own bits: N and Z live in their bytes. */
CPU_INLINE void cpu_import(cpu_state_t &s, const mos6510_regs_t *regs)
{
    s.pc = (WORD)regs->pc;
    s.a = regs->a;
    s.x = regs->x;
    s.y = regs->y;
    s.sp = regs->sp;
    s.p = (BYTE)(regs->p & 0x7D);
    s.n = regs->n;
    s.z = regs->z;
}

/* ------------------------------------------------------------------------ */
/* Memory paths */

/* The store of a read-modify-write instruction: one call with the new
   value; chips seeing the flag replay the unchanged value a cycle earlier. */
template <class C>
CPU_INLINE void cpu_rmw_store(unsigned int addr, BYTE value)
{
    C::rmw_flag() = 1;
    C::store(addr, value);
    C::rmw_flag() = 0;
}

/* The stack lives in RAM page 1 and is touched without any call. */
template <class C>
CPU_INLINE void cpu_push(cpu_state_t &s, BYTE value)
{
    C::stack()[s.sp] = value;
    s.sp--;
}

template <class C>
CPU_INLINE BYTE cpu_pull(cpu_state_t &s)
{
    s.sp++;
    return C::stack()[s.sp];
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

/* Every instruction that leaves V clear passes here: the type's clear_v
   runs first. */
template <class C>
CPU_INLINE void cpu_set_v(cpu_state_t &s, unsigned int on)
{
    if (!on)
        C::clear_v();
    s.p = (BYTE)((s.p & ~MOS6510_FLAG_V) | (on ? MOS6510_FLAG_V : 0));
}

CPU_INLINE unsigned int cpu_carry(const cpu_state_t &s)
{
    return s.p & MOS6510_FLAG_C;
}

/* ------------------------------------------------------------------------ */
/* Load modes: return the operand, advance pc and the clock. */

template <class C>
CPU_INLINE BYTE ld_imm(cpu_state_t &s, BYTE lo)
{
    s.pc += 2;
    C::clk() += 2;
    return lo;
}

/* zero page: 3 cycles, read at +2 */
template <class C>
CPU_INLINE BYTE ld_zp(cpu_state_t &s, BYTE lo)
{
    C::clk() += 2;
    BYTE v = C::zp_read(lo);
    C::clk() += 1;
    s.pc += 2;
    return v;
}

/* zero page indexed: 4 cycles, read at +2 */
template <class C>
CPU_INLINE BYTE ld_zpi(cpu_state_t &s, BYTE lo, BYTE index)
{
    C::clk() += 2;
    BYTE v = C::zp_read((BYTE)(lo + index));
    C::clk() += 2;
    s.pc += 2;
    return v;
}

/* absolute: 4 cycles, read at +3 */
template <class C>
CPU_INLINE BYTE ld_abs(cpu_state_t &s, BYTE lo, BYTE hi)
{
    C::clk() += 3;
    BYTE v = C::read((unsigned int)(hi << 8) | lo);
    C::clk() += 1;
    s.pc += 3;
    return v;
}

/* absolute indexed: 4 cycles, read at +3; on a page crossing 5 cycles, the
   uncarried address read at +3 and the real one at +4 */
template <class C>
CPU_INLINE BYTE ld_absi(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index)
{
    unsigned int sum = (unsigned int)lo + index;
    C::clk() += 3;
    if (sum > 0xFF) {
        C::read((unsigned int)(hi << 8) | (sum & 0xFF));
        C::clk() += 1;
    }
    BYTE v = C::read((unsigned int)(hi << 8) + sum);
    C::clk() += 1;
    s.pc += 3;
    return v;
}

/* The pointer of (zp,X) and (zp),Y: two zero-page reads, the second
   wrapping within page 0. */
template <class C>
CPU_INLINE unsigned int cpu_zp_pointer(unsigned int ptr)
{
    return C::zp_read((BYTE)ptr) | (unsigned int)(C::zp_read((BYTE)(ptr + 1)) << 8);
}

/* (zp,X): 6 cycles, data read at +2 */
template <class C>
CPU_INLINE BYTE ld_indx(cpu_state_t &s, BYTE lo)
{
    unsigned int addr = cpu_zp_pointer<C>((unsigned int)lo + s.x);
    C::clk() += 2;
    BYTE v = C::read(addr);
    C::clk() += 4;
    s.pc += 2;
    return v;
}

/* (zp),Y: 5 cycles, data read at +2; on a page crossing 6 cycles, the
   uncarried address read at +2 and the real one at +3 */
template <class C>
CPU_INLINE BYTE ld_indy(cpu_state_t &s, BYTE lo)
{
    unsigned int base = cpu_zp_pointer<C>(lo);
    unsigned int sum = (base & 0xFF) + s.y;
    C::clk() += 2;
    if (sum > 0xFF) {
        C::read((base & 0xFF00) | (sum & 0xFF));
        C::clk() += 1;
    }
    BYTE v = C::read(base + s.y);
    C::clk() += 3;
    s.pc += 2;
    return v;
}

/* ------------------------------------------------------------------------ */
/* Store modes: the write is the last action, with the clock at the end. */

/* zero page: 3 cycles */
template <class C>
CPU_INLINE void st_zp(cpu_state_t &s, BYTE lo, BYTE value)
{
    C::clk() += 3;
    s.pc += 2;
    C::zp_store(lo, value);
}

/* zero page indexed: 4 cycles */
template <class C>
CPU_INLINE void st_zpi(cpu_state_t &s, BYTE lo, BYTE index, BYTE value)
{
    C::clk() += 4;
    s.pc += 2;
    C::zp_store((BYTE)(lo + index), value);
}

/* SAX zp,Y stores through page 0's table entry: 4 cycles */
template <class C>
CPU_INLINE void st_zpi_table(cpu_state_t &s, BYTE lo, BYTE index, BYTE value)
{
    C::clk() += 4;
    s.pc += 2;
    C::zp_table_store((BYTE)(lo + index), value);
}

/* absolute: 4 cycles */
template <class C>
CPU_INLINE void st_abs(cpu_state_t &s, BYTE lo, BYTE hi, BYTE value)
{
    C::clk() += 4;
    s.pc += 3;
    C::store((unsigned int)(hi << 8) | lo, value);
}

/* absolute indexed: 5 cycles, the uncarried address always read at +3 */
template <class C>
CPU_INLINE void st_absi(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index, BYTE value)
{
    unsigned int sum = (unsigned int)lo + index;
    C::clk() += 3;
    C::read((unsigned int)(hi << 8) | (sum & 0xFF));
    C::clk() += 2;
    s.pc += 3;
    C::store((unsigned int)(hi << 8) + sum, value);
}

/* (zp,X): 6 cycles */
template <class C>
CPU_INLINE void st_indx(cpu_state_t &s, BYTE lo, BYTE value)
{
    unsigned int addr = cpu_zp_pointer<C>((unsigned int)lo + s.x);
    C::clk() += 6;
    s.pc += 2;
    C::store(addr, value);
}

/* (zp),Y: 6 cycles, the uncarried address always read at +5 */
template <class C>
CPU_INLINE void st_indy(cpu_state_t &s, BYTE lo, BYTE value)
{
    unsigned int base = cpu_zp_pointer<C>(lo);
    C::clk() += 5;
    C::read((base & 0xFF00) | ((base + s.y) & 0xFF));
    C::clk() += 1;
    s.pc += 2;
    C::store(base + s.y, value);
}

/* The SH group stores value AND (H + 1), H being the high byte of the
   effective address after the index is added, carry included. */
template <class C>
CPU_INLINE void st_absi_sh(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index, BYTE value)
{
    unsigned int addr = ((unsigned int)(hi << 8) | lo) + index;
    BYTE h = (BYTE)(addr >> 8);
    st_absi<C>(s, lo, hi, index, (BYTE)(value & (h + 1)));
}

template <class C>
CPU_INLINE void st_indy_sh(cpu_state_t &s, BYTE lo, BYTE value)
{
    unsigned int base = cpu_zp_pointer<C>(lo);
    unsigned int addr = base + s.y;
    BYTE h = (BYTE)(addr >> 8);
    C::clk() += 5;
    C::read((base & 0xFF00) | (addr & 0xFF));
    C::clk() += 1;
    s.pc += 2;
    C::store(addr, (BYTE)(value & (h + 1)));
}

/* ------------------------------------------------------------------------ */
/* Read-modify-write modes: OP computes the new value (and any register
   effect); one store call follows, with the rmw flag set. */

typedef BYTE (*cpu_rmw_op_t)(cpu_state_t &s, BYTE value);

/* zero page: 5 cycles, read at +2, write at +5 */
template <class C, cpu_rmw_op_t OP>
CPU_INLINE void rmw_zp(cpu_state_t &s, BYTE lo)
{
    C::clk() += 2;
    BYTE v = OP(s, C::zp_read(lo));
    C::clk() += 3;
    s.pc += 2;
    cpu_rmw_store<C>(lo, v);
}

/* zero page X: 6 cycles, read at +2, write at +6; TABLE: DEC and DCP read
   through page 0's table entry */
template <class C, cpu_rmw_op_t OP, bool TABLE = false>
CPU_INLINE void rmw_zpx(cpu_state_t &s, BYTE lo)
{
    BYTE addr = (BYTE)(lo + s.x);
    C::clk() += 2;
    BYTE v = TABLE ? C::zp_table_read(addr) : C::zp_read(addr);
    v = OP(s, v);
    C::clk() += 4;
    s.pc += 2;
    cpu_rmw_store<C>(addr, v);
}

/* absolute: 6 cycles, read at +3, write at +6 */
template <class C, cpu_rmw_op_t OP>
CPU_INLINE void rmw_abs(cpu_state_t &s, BYTE lo, BYTE hi)
{
    unsigned int addr = (unsigned int)(hi << 8) | lo;
    C::clk() += 3;
    BYTE v = OP(s, C::read(addr));
    C::clk() += 3;
    s.pc += 3;
    cpu_rmw_store<C>(addr, v);
}

/* absolute indexed: 7 cycles, dummy read at +3, read at +4, write at +7 */
template <class C, cpu_rmw_op_t OP>
CPU_INLINE void rmw_absi(cpu_state_t &s, BYTE lo, BYTE hi, BYTE index)
{
    unsigned int sum = (unsigned int)lo + index;
    unsigned int addr = (unsigned int)(hi << 8) + sum;
    C::clk() += 3;
    C::read((unsigned int)(hi << 8) | (sum & 0xFF));
    C::clk() += 1;
    BYTE v = OP(s, C::read(addr));
    C::clk() += 3;
    s.pc += 3;
    cpu_rmw_store<C>(addr, v);
}

/* (zp,X): 8 cycles, data read at +2, write at +8 */
template <class C, cpu_rmw_op_t OP>
CPU_INLINE void rmw_indx(cpu_state_t &s, BYTE lo)
{
    unsigned int addr = cpu_zp_pointer<C>((unsigned int)lo + s.x);
    C::clk() += 2;
    BYTE v = OP(s, C::read(addr));
    C::clk() += 6;
    s.pc += 2;
    cpu_rmw_store<C>(addr, v);
}

/* (zp),Y: 8 cycles, dummy read at +5, read at +6, write at +8 */
template <class C, cpu_rmw_op_t OP>
CPU_INLINE void rmw_indy(cpu_state_t &s, BYTE lo)
{
    unsigned int base = cpu_zp_pointer<C>(lo);
    unsigned int addr = base + s.y;
    C::clk() += 5;
    C::read((base & 0xFF00) | (addr & 0xFF));
    C::clk() += 1;
    BYTE v = OP(s, C::read(addr));
    C::clk() += 2;
    s.pc += 2;
    cpu_rmw_store<C>(addr, v);
}

/* accumulator: 2 cycles, no memory */
template <class C, cpu_rmw_op_t OP>
CPU_INLINE void rmw_acc(cpu_state_t &s)
{
    s.a = OP(s, s.a);
    C::clk() += 2;
    s.pc += 1;
}

/* ------------------------------------------------------------------------ */
/* Arithmetic (NMOS decimal mode) */

template <class C>
CPU_INLINE void op_adc(cpu_state_t &s, BYTE m)
{
    unsigned int a = s.a;
    unsigned int c = cpu_carry(s);
    if (!(s.p & MOS6510_FLAG_D)) {
        unsigned int sum = a + m + c;
        cpu_set_nz(s, (BYTE)sum);
        cpu_set_v<C>(s, !((a ^ m) & 0x80) && ((a ^ sum) & 0x80));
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
    cpu_set_v<C>(s, ((a ^ r) & 0x80) && !((a ^ m) & 0x80));
    if ((r & 0x1F0) > 0x90)
        r += 0x60;
    cpu_set_c(s, (r & 0xFF0) > 0xF0);
    s.a = (BYTE)r;
}

/* Flags come from the binary difference in both modes. */
template <class C>
CPU_INLINE void op_sbc(cpu_state_t &s, BYTE m)
{
    int a = s.a;
    int b = 1 - (int)cpu_carry(s);
    int d = a - m - b;
    cpu_set_c(s, (unsigned int)(d & 0xFFFF) <= 0xFF);
    cpu_set_nz(s, (BYTE)d);
    cpu_set_v<C>(s, ((a ^ d) & 0x80) && ((a ^ m) & 0x80));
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

template <class C>
CPU_INLINE void op_bit(cpu_state_t &s, BYTE m)
{
    s.n = m;
    s.z = (BYTE)(s.a & m);
    cpu_set_v<C>(s, m & 0x40);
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

template <class C>
CPU_INLINE void op_arr(cpu_state_t &s, BYTE imm)
{
    unsigned int t = s.a & imm;
    unsigned int c = cpu_carry(s);
    unsigned int r = ((c << 8) | t) >> 1;
    if (!(s.p & MOS6510_FLAG_D)) {
        cpu_set_nz(s, (BYTE)r);
        cpu_set_c(s, r & 0x40);
        cpu_set_v<C>(s, ((r >> 6) ^ (r >> 5)) & 1);
        s.a = (BYTE)r;
        return;
    }
    s.n = c ? 0x80 : 0;
    s.z = (BYTE)r;
    cpu_set_v<C>(s, (r ^ t) & 0x40);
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

template <class C>
CPU_INLINE BYTE op_rra(cpu_state_t &s, BYTE v)
{
    v = op_ror(s, v);
    op_adc<C>(s, v);
    return v;
}

CPU_INLINE BYTE op_dcp(cpu_state_t &s, BYTE v)
{
    v--;
    op_cmp(s, s.a, v);
    return v;
}

template <class C>
CPU_INLINE BYTE op_isb(cpu_state_t &s, BYTE v)
{
    v++;
    op_sbc<C>(s, v);
    return v;
}

/* ------------------------------------------------------------------------ */
/* Implied, flags, transfers */

/* 2 cycles, 1 byte */
template <class C>
CPU_INLINE void op_implied(cpu_state_t &s)
{
    C::clk() += 2;
    s.pc += 1;
}

template <class C>
CPU_INLINE void op_sei(cpu_state_t &s)
{
    if (!(s.p & MOS6510_FLAG_I))
        C::opinfo() |= OPINFO_DISABLES_IRQ;
    s.p |= MOS6510_FLAG_I;
    op_implied<C>(s);
}

template <class C>
CPU_INLINE void op_cli(cpu_state_t &s)
{
    if (s.p & MOS6510_FLAG_I)
        C::opinfo() |= OPINFO_ENABLES_IRQ;
    s.p &= (BYTE)~MOS6510_FLAG_I;
    op_implied<C>(s);
}

template <class C>
CPU_INLINE void op_flag(cpu_state_t &s, BYTE clear, BYTE set)
{
    s.p = (BYTE)((s.p & ~clear) | set);
    op_implied<C>(s);
}

template <class C>
CPU_INLINE void op_clv(cpu_state_t &s)
{
    C::clear_v();
    op_flag<C>(s, MOS6510_FLAG_V, 0);
}

/* Register to register, setting N and Z (TXS is the one that does not). */
template <class C>
CPU_INLINE BYTE op_transfer(cpu_state_t &s, BYTE value)
{
    cpu_set_nz(s, value);
    op_implied<C>(s);
    return value;
}

/* The NOOPs that read nothing: `cycles` cycles, `bytes` bytes. */
template <class C>
CPU_INLINE void op_skip(cpu_state_t &s, unsigned int cycles, unsigned int bytes)
{
    C::clk() += cycles;
    s.pc += bytes;
}

/* ------------------------------------------------------------------------ */
/* Stack and control flow */

template <class C>
CPU_INLINE void op_pha(cpu_state_t &s)
{
    cpu_push<C>(s, s.a);
    C::clk() += 3;
    s.pc += 1;
}

template <class C>
CPU_INLINE void op_php(cpu_state_t &s)
{
    C::read_v(s);
    cpu_push<C>(s, (BYTE)(mos6510_compose_status(s.p, s.n, s.z) | MOS6510_FLAG_B));
    C::clk() += 3;
    s.pc += 1;
}

template <class C>
CPU_INLINE void op_pla(cpu_state_t &s)
{
    s.a = cpu_pull<C>(s);
    cpu_set_nz(s, s.a);
    C::clk() += 4;
    s.pc += 1;
}

template <class C>
CPU_INLINE void op_plp(cpu_state_t &s)
{
    BYTE st = cpu_pull<C>(s);
    if ((st & MOS6510_FLAG_I) && !(s.p & MOS6510_FLAG_I))
        C::opinfo() |= OPINFO_DISABLES_IRQ;
    else if (!(st & MOS6510_FLAG_I) && (s.p & MOS6510_FLAG_I))
        C::opinfo() |= OPINFO_ENABLES_IRQ;
    s.p = (BYTE)(st & 0x7D);
    s.n = st;
    s.z = (st & MOS6510_FLAG_Z) ? 0 : 1;
    C::clk() += 4;
    s.pc += 1;
}

template <class C>
CPU_INLINE void op_jmp_abs(cpu_state_t &s, BYTE lo, BYTE hi)
{
    s.pc = (WORD)((hi << 8) | lo);
    C::clk() += 3;
    C::derive_window(s.pc);
}

/* The pointer's high byte comes from the same page: ($10FF) uses $1000. */
template <class C>
CPU_INLINE void op_jmp_ind(cpu_state_t &s, BYTE lo, BYTE hi)
{
    unsigned int ptr_hi = (unsigned int)hi << 8;
    C::clk() += 3;
    BYTE tlo = C::read(ptr_hi | lo);
    C::clk() += 1;
    BYTE thi = C::read(ptr_hi | (BYTE)(lo + 1));
    C::clk() += 1;
    s.pc = (WORD)((thi << 8) | tlo);
    C::derive_window(s.pc);
}

/* Pushes first, then reads the target's high byte at +5: a JSR whose
   operand lies where it pushes reads the pushed byte. */
template <class C>
CPU_INLINE void op_jsr(cpu_state_t &s, BYTE lo)
{
    unsigned int ret = (unsigned int)s.pc + 2;
    C::clk() += 5;
    cpu_push<C>(s, (BYTE)((ret >> 8) & 0xFF));
    cpu_push<C>(s, (BYTE)ret);
    BYTE hi = C::read(ret);
    C::clk() += 1;
    s.pc = (WORD)((hi << 8) | lo);
    C::derive_window(s.pc);
}

template <class C>
CPU_INLINE void op_rts(cpu_state_t &s)
{
    BYTE lo = cpu_pull<C>(s);
    BYTE hi = cpu_pull<C>(s);
    s.pc = (WORD)(((hi << 8) | lo) + 1);
    C::clk() += 6;
    C::derive_window(s.pc);
}

/* Sets none of the OPINFO bits: a due IRQ comes in at the next boundary
   when the pulled I is clear. */
template <class C>
CPU_INLINE void op_rti(cpu_state_t &s)
{
    BYTE st = cpu_pull<C>(s);
    s.p = (BYTE)(st & 0x7D);
    s.n = st;
    s.z = (st & MOS6510_FLAG_Z) ? 0 : 1;
    BYTE lo = cpu_pull<C>(s);
    BYTE hi = cpu_pull<C>(s);
    s.pc = (WORD)((hi << 8) | lo);
    C::clk() += 6;
    C::derive_window(s.pc);
}

/* The two halves of the 7-cycle sequence of BRK, IRQ and NMI. First the
   pushes: PC high, PC low, the status (B as p holds it); then I is set. */
template <class C>
CPU_INLINE void cpu_push_pc_status(cpu_state_t &s, WORD pc)
{
    cpu_push<C>(s, (BYTE)(pc >> 8));
    cpu_push<C>(s, (BYTE)pc);
    cpu_push<C>(s, mos6510_compose_status(s.p, s.n, s.z));
    s.p |= MOS6510_FLAG_I;
}

/* Then the vector, high byte first, through the page $FF read function. */
template <class C>
CPU_INLINE void cpu_load_vector(cpu_state_t &s, unsigned int vector)
{
    BYTE hi = C::read(vector + 1);
    BYTE lo = C::read(vector);
    s.pc = (WORD)((hi << 8) | lo);
    C::derive_window(s.pc);
}

/* The entry of an IRQ or NMI: pushes PC and status (B clear) and sets I;
   7 cycles. The caller loads the vector. */
template <class C>
CPU_INLINE void cpu_push_interrupt(cpu_state_t &s)
{
    s.p &= (BYTE)~MOS6510_FLAG_B;
    cpu_push_pc_status<C>(s, s.pc);
    C::opinfo() = 0;
    C::clk() += 7;
}

/* BRK pushes PC + 2 and the status with B set; the clock already holds
   the 7 cycles (added before any trap check). The caller then loads the
   vector: $FFFE, or $FFFA when an NMI takes the sequence over. */
template <class C>
CPU_INLINE void op_brk_push(cpu_state_t &s)
{
    s.p |= MOS6510_FLAG_B;
    cpu_push_pc_status<C>(s, (WORD)(s.pc + 2));
}

/* The vector that ends a BRK or an IRQ entry, with PC and status pushed
   and the clock at the sequence's end. The alarms due inside the sequence
   run first, so that an NMI edge raised in one of its cycles is seen; an
   NMI from its first cycles takes the sequence over (interrupt.h). The
   sequence's start is taken from the clock after those alarms, so cycles
   stolen in them move it as they move the NMI clock. `space` is the CPU's
   monitor memory space. Rare, so kept out of the loops. */
template <class C>
static __attribute__((noinline)) unsigned int cpu_sequence_vector(alarm_context_t *ctx,
                                                                 interrupt_status_t *cs,
                                                                 mon_memspace_t space)
{
    if (ctx != nullptr) {
        while (C::clk() >= alarm_context_next_pending_clk(ctx))
            alarm_context_dispatch(ctx, C::clk());
    }
    if (cs == nullptr)
        return 0xFFFE;
    if ((cs->global_pending_int & INTFLAG_NMI) && interrupt_nmi_takes_over(cs, C::clk() - 7)) {
        if (mon_check_mask[space] & MON_CHECK_STEPPING)
            mon_step_note_interrupt();
        return 0xFFFA;
    }
    return 0xFFFE;
}

/* Between two instructions with NMI or IRQ pending (`flags`): at most one
   is taken, a due NMI before a due IRQ, with the 6502's delays (two
   cycles after the line, three after a taken branch that stayed in its
   page; an IRQ only with I clear or just set). `space` is the CPU's
   monitor memory space, told when a step is armed. */
template <class C>
CPU_INLINE void cpu_take_interrupt(cpu_state_t &s, interrupt_flag_t flags,
                                   interrupt_status_t *cs, alarm_context_t *ctx,
                                   mon_memspace_t space)
{
    if ((flags & INTFLAG_NMI) && interrupt_check_nmi_delay(cs, C::clk())) {
        if (mon_check_mask[space] & MON_CHECK_STEPPING)
            mon_step_note_interrupt();
        interrupt_ack_nmi(cs);
        cpu_push_interrupt<C>(s);
        cpu_load_vector<C>(s, 0xFFFA);
    } else if ((flags & INTFLAG_IRQ)
               && interrupt_check_irq_delay(cs, C::clk(), s.p & MOS6510_FLAG_I)) {
        if (mon_check_mask[space] & MON_CHECK_STEPPING)
            mon_step_note_interrupt();
        cpu_push_interrupt<C>(s);
        cpu_load_vector<C>(s, cpu_sequence_vector<C>(ctx, cs, space));
    }
}

/* Not taken 2 cycles; taken 3 in the same page (and the next interrupt
   waits one cycle more), 4 into another page. */
template <class C>
CPU_INLINE void op_branch(cpu_state_t &s, bool taken, BYTE offset)
{
    WORD next = (WORD)(s.pc + 2);
    if (!taken) {
        s.pc = next;
        C::clk() += 2;
        return;
    }
    WORD target = (WORD)(next + (SIGNED_CHAR)offset);
    if ((target ^ next) & 0xFF00) {
        C::clk() += 4;
    } else {
        C::clk() += 3;
        C::opinfo() |= OPINFO_DELAYS_INTERRUPT;
    }
    s.pc = target;
    C::derive_window(target);
}

/* BVC and BVS read V through the type's hook first. */
template <class C>
CPU_INLINE void op_branch_v(cpu_state_t &s, bool when_set, BYTE offset)
{
    C::read_v(s);
    op_branch<C>(s, ((s.p & MOS6510_FLAG_V) != 0) == when_set, offset);
}

/* ------------------------------------------------------------------------ */
/* One instruction: fetch and execute */

/* Fetches and executes the instruction at s.pc: the opcode and both operand
   bytes straight from host memory inside the direct-fetch window, else
   through the page read functions at the clocks of their own cycles. */
template <class C>
CPU_INLINE void cpu_step(cpu_state_t &s, typename C::loop_t &loop)
{
    BYTE opcode, lo, hi;
    C::note_pc(s.pc);
    if ((int32_t)s.pc < C::fetch_limit()) {
        const BYTE *p = C::fetch_base() + s.pc;
        opcode = p[0];
        lo = p[1];
        hi = p[2];
    } else {
        opcode = C::read(s.pc);
        C::clk()++;
        lo = C::read(s.pc + 1u);
        hi = 0;
        if (maincpu_opcode_word_operand[opcode]) {
            C::clk()++;
            hi = C::read(s.pc + 2u);
            C::clk()--;
        }
        C::clk()--;
        /* A direct fetch needs the PC at or above the window's start
           too. Only the wrap from $FFFF to $0000 moves the PC below it
           without a jump, and only an instruction at $FFFD-$FFFF can
           wrap; every limit is at most $FFFD, so that instruction is
           always fetched here. The window becomes page 0's, so the
           fetches after the wrap read page 0 through its own rules (the
           computer's CPU port at $0000/$0001) and never before the start
           of a ROM image. */
        if (s.pc > 0xFFFC)
            C::derive_window(0);
    }
    C::opinfo() = opcode;

execute:
    switch (opcode) {
    case 0x00: { /* BRK: the type's traps, else the interrupt sequence */
        int replaced = C::brk(s, loop, false);
        if (replaced >= 0) {
            /* A declined trap: run the replaced instruction as if fetched;
               a replaced BRK is an ordinary one, trapped no second time. */
            opcode = (BYTE)replaced;
            lo = (BYTE)(replaced >> 8);
            hi = (BYTE)(replaced >> 16);
            C::opinfo() = opcode;
            if (opcode != 0x00)
                goto execute;
            C::brk(s, loop, true);
        }
        break;
    }

    case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52: /* JAM */
    case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
        C::jam(s, loop);
        break;

    case 0x01: op_ora(s, ld_indx<C>(s, lo)); break; /* ORA (zp,X) */
    case 0x03: rmw_indx<C, op_slo>(s, lo); break; /* SLO (zp,X) */
    case 0x04: op_skip<C>(s, 3, 2); break; /* NOOP zp (no access) */
    case 0x05: op_ora(s, ld_zp<C>(s, lo)); break; /* ORA zp */
    case 0x06: rmw_zp<C, op_asl>(s, lo); break; /* ASL zp */
    case 0x07: rmw_zp<C, op_slo>(s, lo); break; /* SLO zp */
    case 0x08: op_php<C>(s); break; /* PHP */
    case 0x09: op_ora(s, ld_imm<C>(s, lo)); break; /* ORA #imm */
    case 0x0A: rmw_acc<C, op_asl>(s); break; /* ASL A */
    case 0x0B: op_anc(s, ld_imm<C>(s, lo)); break; /* ANC #imm */
    case 0x0C: op_nop(s, ld_abs<C>(s, lo, hi)); break; /* NOOP abs */
    case 0x0D: op_ora(s, ld_abs<C>(s, lo, hi)); break; /* ORA abs */
    case 0x0E: rmw_abs<C, op_asl>(s, lo, hi); break; /* ASL abs */
    case 0x0F: rmw_abs<C, op_slo>(s, lo, hi); break; /* SLO abs */
    case 0x10: op_branch<C>(s, !(s.n & 0x80), lo); break; /* BPL */
    case 0x11: op_ora(s, ld_indy<C>(s, lo)); break; /* ORA (zp),Y */
    case 0x13: rmw_indy<C, op_slo>(s, lo); break; /* SLO (zp),Y */
    case 0x14: op_skip<C>(s, 4, 2); break; /* NOOP zp,X (no access) */
    case 0x15: op_ora(s, ld_zpi<C>(s, lo, s.x)); break; /* ORA zp,X */
    case 0x16: rmw_zpx<C, op_asl>(s, lo); break; /* ASL zp,X */
    case 0x17: rmw_zpx<C, op_slo>(s, lo); break; /* SLO zp,X */
    case 0x18: op_flag<C>(s, MOS6510_FLAG_C, 0); break; /* CLC */
    case 0x19: op_ora(s, ld_absi<C>(s, lo, hi, s.y)); break; /* ORA abs,Y */
    case 0x1A: op_implied<C>(s); break; /* NOOP */
    case 0x1B: rmw_absi<C, op_slo>(s, lo, hi, s.y); break; /* SLO abs,Y */
    case 0x1C: op_nop(s, ld_absi<C>(s, lo, hi, s.x)); break; /* NOOP abs,X */
    case 0x1D: op_ora(s, ld_absi<C>(s, lo, hi, s.x)); break; /* ORA abs,X */
    case 0x1E: rmw_absi<C, op_asl>(s, lo, hi, s.x); break; /* ASL abs,X */
    case 0x1F: rmw_absi<C, op_slo>(s, lo, hi, s.x); break; /* SLO abs,X */
    case 0x20: op_jsr<C>(s, lo); break; /* JSR */
    case 0x21: op_and(s, ld_indx<C>(s, lo)); break; /* AND (zp,X) */
    case 0x23: rmw_indx<C, op_rla>(s, lo); break; /* RLA (zp,X) */
    case 0x24: op_bit<C>(s, ld_zp<C>(s, lo)); break; /* BIT zp */
    case 0x25: op_and(s, ld_zp<C>(s, lo)); break; /* AND zp */
    case 0x26: rmw_zp<C, op_rol>(s, lo); break; /* ROL zp */
    case 0x27: rmw_zp<C, op_rla>(s, lo); break; /* RLA zp */
    case 0x28: op_plp<C>(s); break; /* PLP */
    case 0x29: op_and(s, ld_imm<C>(s, lo)); break; /* AND #imm */
    case 0x2A: rmw_acc<C, op_rol>(s); break; /* ROL A */
    case 0x2B: op_anc(s, ld_imm<C>(s, lo)); break; /* ANC #imm */
    case 0x2C: op_bit<C>(s, ld_abs<C>(s, lo, hi)); break; /* BIT abs */
    case 0x2D: op_and(s, ld_abs<C>(s, lo, hi)); break; /* AND abs */
    case 0x2E: rmw_abs<C, op_rol>(s, lo, hi); break; /* ROL abs */
    case 0x2F: rmw_abs<C, op_rla>(s, lo, hi); break; /* RLA abs */
    case 0x30: op_branch<C>(s, s.n & 0x80, lo); break; /* BMI */
    case 0x31: op_and(s, ld_indy<C>(s, lo)); break; /* AND (zp),Y */
    case 0x33: rmw_indy<C, op_rla>(s, lo); break; /* RLA (zp),Y */
    case 0x34: op_skip<C>(s, 4, 2); break; /* NOOP zp,X (no access) */
    case 0x35: op_and(s, ld_zpi<C>(s, lo, s.x)); break; /* AND zp,X */
    case 0x36: rmw_zpx<C, op_rol>(s, lo); break; /* ROL zp,X */
    case 0x37: rmw_zpx<C, op_rla>(s, lo); break; /* RLA zp,X */
    case 0x38: op_flag<C>(s, 0, MOS6510_FLAG_C); break; /* SEC */
    case 0x39: op_and(s, ld_absi<C>(s, lo, hi, s.y)); break; /* AND abs,Y */
    case 0x3A: op_implied<C>(s); break; /* NOOP */
    case 0x3B: rmw_absi<C, op_rla>(s, lo, hi, s.y); break; /* RLA abs,Y */
    case 0x3C: op_nop(s, ld_absi<C>(s, lo, hi, s.x)); break; /* NOOP abs,X */
    case 0x3D: op_and(s, ld_absi<C>(s, lo, hi, s.x)); break; /* AND abs,X */
    case 0x3E: rmw_absi<C, op_rol>(s, lo, hi, s.x); break; /* ROL abs,X */
    case 0x3F: rmw_absi<C, op_rla>(s, lo, hi, s.x); break; /* RLA abs,X */
    case 0x40: op_rti<C>(s); break; /* RTI */
    case 0x41: op_eor(s, ld_indx<C>(s, lo)); break; /* EOR (zp,X) */
    case 0x43: rmw_indx<C, op_sre>(s, lo); break; /* SRE (zp,X) */
    case 0x44: op_skip<C>(s, 3, 2); break; /* NOOP zp (no access) */
    case 0x45: op_eor(s, ld_zp<C>(s, lo)); break; /* EOR zp */
    case 0x46: rmw_zp<C, op_lsr>(s, lo); break; /* LSR zp */
    case 0x47: rmw_zp<C, op_sre>(s, lo); break; /* SRE zp */
    case 0x48: op_pha<C>(s); break; /* PHA */
    case 0x49: op_eor(s, ld_imm<C>(s, lo)); break; /* EOR #imm */
    case 0x4A: rmw_acc<C, op_lsr>(s); break; /* LSR A */
    case 0x4B: op_asr(s, ld_imm<C>(s, lo)); break; /* ASR #imm */
    case 0x4C: op_jmp_abs<C>(s, lo, hi); break; /* JMP abs */
    case 0x4D: op_eor(s, ld_abs<C>(s, lo, hi)); break; /* EOR abs */
    case 0x4E: rmw_abs<C, op_lsr>(s, lo, hi); break; /* LSR abs */
    case 0x4F: rmw_abs<C, op_sre>(s, lo, hi); break; /* SRE abs */
    case 0x50: op_branch_v<C>(s, false, lo); break; /* BVC */
    case 0x51: op_eor(s, ld_indy<C>(s, lo)); break; /* EOR (zp),Y */
    case 0x53: rmw_indy<C, op_sre>(s, lo); break; /* SRE (zp),Y */
    case 0x54: op_skip<C>(s, 4, 2); break; /* NOOP zp,X (no access) */
    case 0x55: op_eor(s, ld_zpi<C>(s, lo, s.x)); break; /* EOR zp,X */
    case 0x56: rmw_zpx<C, op_lsr>(s, lo); break; /* LSR zp,X */
    case 0x57: rmw_zpx<C, op_sre>(s, lo); break; /* SRE zp,X */
    case 0x58: op_cli<C>(s); break; /* CLI */
    case 0x59: op_eor(s, ld_absi<C>(s, lo, hi, s.y)); break; /* EOR abs,Y */
    case 0x5A: op_implied<C>(s); break; /* NOOP */
    case 0x5B: rmw_absi<C, op_sre>(s, lo, hi, s.y); break; /* SRE abs,Y */
    case 0x5C: op_nop(s, ld_absi<C>(s, lo, hi, s.x)); break; /* NOOP abs,X */
    case 0x5D: op_eor(s, ld_absi<C>(s, lo, hi, s.x)); break; /* EOR abs,X */
    case 0x5E: rmw_absi<C, op_lsr>(s, lo, hi, s.x); break; /* LSR abs,X */
    case 0x5F: rmw_absi<C, op_sre>(s, lo, hi, s.x); break; /* SRE abs,X */
    case 0x60: op_rts<C>(s); break; /* RTS */
    case 0x61: op_adc<C>(s, ld_indx<C>(s, lo)); break; /* ADC (zp,X) */
    case 0x63: rmw_indx<C, op_rra<C>>(s, lo); break; /* RRA (zp,X) */
    case 0x64: op_skip<C>(s, 3, 2); break; /* NOOP zp (no access) */
    case 0x65: op_adc<C>(s, ld_zp<C>(s, lo)); break; /* ADC zp */
    case 0x66: rmw_zp<C, op_ror>(s, lo); break; /* ROR zp */
    case 0x67: rmw_zp<C, op_rra<C>>(s, lo); break; /* RRA zp */
    case 0x68: op_pla<C>(s); break; /* PLA */
    case 0x69: op_adc<C>(s, ld_imm<C>(s, lo)); break; /* ADC #imm */
    case 0x6A: rmw_acc<C, op_ror>(s); break; /* ROR A */
    case 0x6B: op_arr<C>(s, ld_imm<C>(s, lo)); break; /* ARR #imm */
    case 0x6C: op_jmp_ind<C>(s, lo, hi); break; /* JMP (abs) */
    case 0x6D: op_adc<C>(s, ld_abs<C>(s, lo, hi)); break; /* ADC abs */
    case 0x6E: rmw_abs<C, op_ror>(s, lo, hi); break; /* ROR abs */
    case 0x6F: rmw_abs<C, op_rra<C>>(s, lo, hi); break; /* RRA abs */
    case 0x70: op_branch_v<C>(s, true, lo); break; /* BVS */
    case 0x71: op_adc<C>(s, ld_indy<C>(s, lo)); break; /* ADC (zp),Y */
    case 0x73: rmw_indy<C, op_rra<C>>(s, lo); break; /* RRA (zp),Y */
    case 0x74: op_skip<C>(s, 4, 2); break; /* NOOP zp,X (no access) */
    case 0x75: op_adc<C>(s, ld_zpi<C>(s, lo, s.x)); break; /* ADC zp,X */
    case 0x76: rmw_zpx<C, op_ror>(s, lo); break; /* ROR zp,X */
    case 0x77: rmw_zpx<C, op_rra<C>>(s, lo); break; /* RRA zp,X */
    case 0x78: op_sei<C>(s); break; /* SEI */
    case 0x79: op_adc<C>(s, ld_absi<C>(s, lo, hi, s.y)); break; /* ADC abs,Y */
    case 0x7A: op_implied<C>(s); break; /* NOOP */
    case 0x7B: rmw_absi<C, op_rra<C>>(s, lo, hi, s.y); break; /* RRA abs,Y */
    case 0x7C: op_nop(s, ld_absi<C>(s, lo, hi, s.x)); break; /* NOOP abs,X */
    case 0x7D: op_adc<C>(s, ld_absi<C>(s, lo, hi, s.x)); break; /* ADC abs,X */
    case 0x7E: rmw_absi<C, op_ror>(s, lo, hi, s.x); break; /* ROR abs,X */
    case 0x7F: rmw_absi<C, op_rra<C>>(s, lo, hi, s.x); break; /* RRA abs,X */
    case 0x80: op_nop(s, ld_imm<C>(s, lo)); break; /* NOOP #imm */
    case 0x81: st_indx<C>(s, lo, s.a); break; /* STA (zp,X) */
    case 0x82: op_nop(s, ld_imm<C>(s, lo)); break; /* NOOP #imm */
    case 0x83: st_indx<C>(s, lo, (BYTE)(s.a & s.x)); break; /* SAX (zp,X) */
    case 0x84: st_zp<C>(s, lo, s.y); break; /* STY zp */
    case 0x85: st_zp<C>(s, lo, s.a); break; /* STA zp */
    case 0x86: st_zp<C>(s, lo, s.x); break; /* STX zp */
    case 0x87: st_zp<C>(s, lo, (BYTE)(s.a & s.x)); break; /* SAX zp */
    case 0x88: s.y = op_transfer<C>(s, (BYTE)(s.y - 1)); break; /* DEY */
    case 0x89: op_nop(s, ld_imm<C>(s, lo)); break; /* NOOP #imm */
    case 0x8A: s.a = op_transfer<C>(s, s.x); break; /* TXA */
    case 0x8B: op_ane(s, ld_imm<C>(s, lo)); break; /* ANE #imm */
    case 0x8C: st_abs<C>(s, lo, hi, s.y); break; /* STY abs */
    case 0x8D: st_abs<C>(s, lo, hi, s.a); break; /* STA abs */
    case 0x8E: st_abs<C>(s, lo, hi, s.x); break; /* STX abs */
    case 0x8F: st_abs<C>(s, lo, hi, (BYTE)(s.a & s.x)); break; /* SAX abs */
    case 0x90: op_branch<C>(s, !(s.p & MOS6510_FLAG_C), lo); break; /* BCC */
    case 0x91: st_indy<C>(s, lo, s.a); break; /* STA (zp),Y */
    case 0x93: st_indy_sh<C>(s, lo, (BYTE)(s.a & s.x)); break; /* SHA (zp),Y */
    case 0x94: st_zpi<C>(s, lo, s.x, s.y); break; /* STY zp,X */
    case 0x95: st_zpi<C>(s, lo, s.x, s.a); break; /* STA zp,X */
    case 0x96: st_zpi<C>(s, lo, s.y, s.x); break; /* STX zp,Y */
    case 0x97: st_zpi_table<C>(s, lo, s.y, (BYTE)(s.a & s.x)); break; /* SAX zp,Y */
    case 0x98: s.a = op_transfer<C>(s, s.y); break; /* TYA */
    case 0x99: st_absi<C>(s, lo, hi, s.y, s.a); break; /* STA abs,Y */
    case 0x9A: s.sp = s.x; op_implied<C>(s); break; /* TXS */
    case 0x9B: s.sp = (BYTE)(s.a & s.x); st_absi_sh<C>(s, lo, hi, s.y, s.sp); break; /* SHS abs,Y */
    case 0x9C: st_absi_sh<C>(s, lo, hi, s.x, s.y); break; /* SHY abs,X */
    case 0x9D: st_absi<C>(s, lo, hi, s.x, s.a); break; /* STA abs,X */
    case 0x9E: st_absi_sh<C>(s, lo, hi, s.y, s.x); break; /* SHX abs,Y */
    case 0x9F: st_absi_sh<C>(s, lo, hi, s.y, (BYTE)(s.a & s.x)); break; /* SHA abs,Y */
    case 0xA0: op_ldy(s, ld_imm<C>(s, lo)); break; /* LDY #imm */
    case 0xA1: op_lda(s, ld_indx<C>(s, lo)); break; /* LDA (zp,X) */
    case 0xA2: op_ldx(s, ld_imm<C>(s, lo)); break; /* LDX #imm */
    case 0xA3: op_lax(s, ld_indx<C>(s, lo)); break; /* LAX (zp,X) */
    case 0xA4: op_ldy(s, ld_zp<C>(s, lo)); break; /* LDY zp */
    case 0xA5: op_lda(s, ld_zp<C>(s, lo)); break; /* LDA zp */
    case 0xA6: op_ldx(s, ld_zp<C>(s, lo)); break; /* LDX zp */
    case 0xA7: op_lax(s, ld_zp<C>(s, lo)); break; /* LAX zp */
    case 0xA8: s.y = op_transfer<C>(s, s.a); break; /* TAY */
    case 0xA9: op_lda(s, ld_imm<C>(s, lo)); break; /* LDA #imm */
    case 0xAA: s.x = op_transfer<C>(s, s.a); break; /* TAX */
    case 0xAB: op_lxa(s, ld_imm<C>(s, lo)); break; /* LXA #imm */
    case 0xAC: op_ldy(s, ld_abs<C>(s, lo, hi)); break; /* LDY abs */
    case 0xAD: op_lda(s, ld_abs<C>(s, lo, hi)); break; /* LDA abs */
    case 0xAE: op_ldx(s, ld_abs<C>(s, lo, hi)); break; /* LDX abs */
    case 0xAF: op_lax(s, ld_abs<C>(s, lo, hi)); break; /* LAX abs */
    case 0xB0: op_branch<C>(s, s.p & MOS6510_FLAG_C, lo); break; /* BCS */
    case 0xB1: op_lda(s, ld_indy<C>(s, lo)); break; /* LDA (zp),Y */
    case 0xB3: op_lax(s, ld_indy<C>(s, lo)); break; /* LAX (zp),Y */
    case 0xB4: op_ldy(s, ld_zpi<C>(s, lo, s.x)); break; /* LDY zp,X */
    case 0xB5: op_lda(s, ld_zpi<C>(s, lo, s.x)); break; /* LDA zp,X */
    case 0xB6: op_ldx(s, ld_zpi<C>(s, lo, s.y)); break; /* LDX zp,Y */
    case 0xB7: op_lax(s, ld_zpi<C>(s, lo, s.y)); break; /* LAX zp,Y */
    case 0xB8: op_clv<C>(s); break; /* CLV */
    case 0xB9: op_lda(s, ld_absi<C>(s, lo, hi, s.y)); break; /* LDA abs,Y */
    case 0xBA: s.x = op_transfer<C>(s, s.sp); break; /* TSX */
    case 0xBB: op_las(s, ld_absi<C>(s, lo, hi, s.y)); break; /* LAS abs,Y */
    case 0xBC: op_ldy(s, ld_absi<C>(s, lo, hi, s.x)); break; /* LDY abs,X */
    case 0xBD: op_lda(s, ld_absi<C>(s, lo, hi, s.x)); break; /* LDA abs,X */
    case 0xBE: op_ldx(s, ld_absi<C>(s, lo, hi, s.y)); break; /* LDX abs,Y */
    case 0xBF: op_lax(s, ld_absi<C>(s, lo, hi, s.y)); break; /* LAX abs,Y */
    case 0xC0: op_cmp(s, s.y, ld_imm<C>(s, lo)); break; /* CPY #imm */
    case 0xC1: op_cmp(s, s.a, ld_indx<C>(s, lo)); break; /* CMP (zp,X) */
    case 0xC2: op_nop(s, ld_imm<C>(s, lo)); break; /* NOOP #imm */
    case 0xC3: rmw_indx<C, op_dcp>(s, lo); break; /* DCP (zp,X) */
    case 0xC4: op_cmp(s, s.y, ld_zp<C>(s, lo)); break; /* CPY zp */
    case 0xC5: op_cmp(s, s.a, ld_zp<C>(s, lo)); break; /* CMP zp */
    case 0xC6: rmw_zp<C, op_dec>(s, lo); break; /* DEC zp */
    case 0xC7: rmw_zp<C, op_dcp>(s, lo); break; /* DCP zp */
    case 0xC8: s.y = op_transfer<C>(s, (BYTE)(s.y + 1)); break; /* INY */
    case 0xC9: op_cmp(s, s.a, ld_imm<C>(s, lo)); break; /* CMP #imm */
    case 0xCA: s.x = op_transfer<C>(s, (BYTE)(s.x - 1)); break; /* DEX */
    case 0xCB: op_sbx(s, ld_imm<C>(s, lo)); break; /* SBX #imm */
    case 0xCC: op_cmp(s, s.y, ld_abs<C>(s, lo, hi)); break; /* CPY abs */
    case 0xCD: op_cmp(s, s.a, ld_abs<C>(s, lo, hi)); break; /* CMP abs */
    case 0xCE: rmw_abs<C, op_dec>(s, lo, hi); break; /* DEC abs */
    case 0xCF: rmw_abs<C, op_dcp>(s, lo, hi); break; /* DCP abs */
    case 0xD0: op_branch<C>(s, s.z != 0, lo); break; /* BNE */
    case 0xD1: op_cmp(s, s.a, ld_indy<C>(s, lo)); break; /* CMP (zp),Y */
    case 0xD3: rmw_indy<C, op_dcp>(s, lo); break; /* DCP (zp),Y */
    case 0xD4: op_skip<C>(s, 4, 2); break; /* NOOP zp,X (no access) */
    case 0xD5: op_cmp(s, s.a, ld_zpi<C>(s, lo, s.x)); break; /* CMP zp,X */
    case 0xD6: rmw_zpx<C, op_dec, true>(s, lo); break; /* DEC zp,X */
    case 0xD7: rmw_zpx<C, op_dcp, true>(s, lo); break; /* DCP zp,X */
    case 0xD8: op_flag<C>(s, MOS6510_FLAG_D, 0); break; /* CLD */
    case 0xD9: op_cmp(s, s.a, ld_absi<C>(s, lo, hi, s.y)); break; /* CMP abs,Y */
    case 0xDA: op_implied<C>(s); break; /* NOOP */
    case 0xDB: rmw_absi<C, op_dcp>(s, lo, hi, s.y); break; /* DCP abs,Y */
    case 0xDC: op_nop(s, ld_absi<C>(s, lo, hi, s.x)); break; /* NOOP abs,X */
    case 0xDD: op_cmp(s, s.a, ld_absi<C>(s, lo, hi, s.x)); break; /* CMP abs,X */
    case 0xDE: rmw_absi<C, op_dec>(s, lo, hi, s.x); break; /* DEC abs,X */
    case 0xDF: rmw_absi<C, op_dcp>(s, lo, hi, s.x); break; /* DCP abs,X */
    case 0xE0: op_cmp(s, s.x, ld_imm<C>(s, lo)); break; /* CPX #imm */
    case 0xE1: op_sbc<C>(s, ld_indx<C>(s, lo)); break; /* SBC (zp,X) */
    case 0xE2: op_nop(s, ld_imm<C>(s, lo)); break; /* NOOP #imm */
    case 0xE3: rmw_indx<C, op_isb<C>>(s, lo); break; /* ISB (zp,X) */
    case 0xE4: op_cmp(s, s.x, ld_zp<C>(s, lo)); break; /* CPX zp */
    case 0xE5: op_sbc<C>(s, ld_zp<C>(s, lo)); break; /* SBC zp */
    case 0xE6: rmw_zp<C, op_inc>(s, lo); break; /* INC zp */
    case 0xE7: rmw_zp<C, op_isb<C>>(s, lo); break; /* ISB zp */
    case 0xE8: s.x = op_transfer<C>(s, (BYTE)(s.x + 1)); break; /* INX */
    case 0xE9: op_sbc<C>(s, ld_imm<C>(s, lo)); break; /* SBC #imm */
    case 0xEA: op_implied<C>(s); break; /* NOP */
    case 0xEB: op_sbc<C>(s, ld_imm<C>(s, lo)); break; /* USBC #imm */
    case 0xEC: op_cmp(s, s.x, ld_abs<C>(s, lo, hi)); break; /* CPX abs */
    case 0xED: op_sbc<C>(s, ld_abs<C>(s, lo, hi)); break; /* SBC abs */
    case 0xEE: rmw_abs<C, op_inc>(s, lo, hi); break; /* INC abs */
    case 0xEF: rmw_abs<C, op_isb<C>>(s, lo, hi); break; /* ISB abs */
    case 0xF0: op_branch<C>(s, s.z == 0, lo); break; /* BEQ */
    case 0xF1: op_sbc<C>(s, ld_indy<C>(s, lo)); break; /* SBC (zp),Y */
    case 0xF3: rmw_indy<C, op_isb<C>>(s, lo); break; /* ISB (zp),Y */
    case 0xF4: op_skip<C>(s, 4, 2); break; /* NOOP zp,X (no access) */
    case 0xF5: op_sbc<C>(s, ld_zpi<C>(s, lo, s.x)); break; /* SBC zp,X */
    case 0xF6: rmw_zpx<C, op_inc>(s, lo); break; /* INC zp,X */
    case 0xF7: rmw_zpx<C, op_isb<C>>(s, lo); break; /* ISB zp,X */
    case 0xF8: op_flag<C>(s, 0, MOS6510_FLAG_D); break; /* SED */
    case 0xF9: op_sbc<C>(s, ld_absi<C>(s, lo, hi, s.y)); break; /* SBC abs,Y */
    case 0xFA: op_implied<C>(s); break; /* NOOP */
    case 0xFB: rmw_absi<C, op_isb<C>>(s, lo, hi, s.y); break; /* ISB abs,Y */
    case 0xFC: op_nop(s, ld_absi<C>(s, lo, hi, s.x)); break; /* NOOP abs,X */
    case 0xFD: op_sbc<C>(s, ld_absi<C>(s, lo, hi, s.x)); break; /* SBC abs,X */
    case 0xFE: rmw_absi<C, op_inc>(s, lo, hi, s.x); break; /* INC abs,X */
    case 0xFF: rmw_absi<C, op_isb<C>>(s, lo, hi, s.x); break; /* ISB abs,X */
    }
}

#endif
