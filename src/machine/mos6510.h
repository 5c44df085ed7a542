/* mos6510.h - the register record of a 6502-family CPU as the monitor, the
 * ROM traps and snapshots see it, shared by the main CPU and the drive CPUs,
 * and the composition of the status byte from it. */
#ifndef ZEMU_MOS6510_H
#define ZEMU_MOS6510_H

#include "framework/types.h"

/* Status flag bits as they appear in the pushed status byte. */
#define MOS6510_FLAG_C 0x01 /* carry */
#define MOS6510_FLAG_Z 0x02 /* zero (kept in `z`, never in `p`) */
#define MOS6510_FLAG_I 0x04 /* interrupt disable */
#define MOS6510_FLAG_D 0x08 /* decimal mode */
#define MOS6510_FLAG_B 0x10 /* break */
#define MOS6510_FLAG_U 0x20 /* unused bit 5, always 1 when pushed */
#define MOS6510_FLAG_V 0x40 /* overflow */
#define MOS6510_FLAG_N 0x80 /* negative (kept in `n`, never in `p`) */

typedef struct mos6510_regs_s {
    DWORD pc; /* program counter, a 16-bit address */
    BYTE a;   /* accumulator */
    BYTE x;   /* index register X */
    BYTE y;   /* index register Y */
    BYTE sp;  /* stack pointer; the stack is $0100 + sp */
    BYTE p;   /* C, I, D, B, bit 5, V as last set; bits 0x80 and 0x02 always 0 */
    BYTE n;   /* bit 7 is the N flag */
    BYTE z;   /* last result for Z: 0 means Z is set */
} mos6510_regs_t;

/* The status byte as pushed and as stored in snapshots: bit 5 always set. */
static inline BYTE mos6510_compose_status(BYTE p, BYTE n, BYTE z)
{
    return (BYTE)((n & MOS6510_FLAG_N) | p | MOS6510_FLAG_U | (z == 0 ? MOS6510_FLAG_Z : 0));
}

static inline BYTE mos6510_get_status(const mos6510_regs_t *regs)
{
    return mos6510_compose_status(regs->p, regs->n, regs->z);
}

/* Splits a status byte into p, n and z. */
static inline void mos6510_set_status(mos6510_regs_t *regs, BYTE status)
{
    regs->p = (BYTE)(status & 0x7D);
    regs->n = status;
    regs->z = (status & MOS6510_FLAG_Z) ? 0 : 1;
}

#endif
