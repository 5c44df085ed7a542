/* reu_fixture.h - what the tests of the RAM expansion unit share: the 6502
 * programs of reu.a65 with the entry to run patched in, and where they put
 * their results. */
#ifndef ZEMU_TESTS_REU_FIXTURE_H
#define ZEMU_TESTS_REU_FIXTURE_H

#include <cstddef>
#include <vector>

#include "framework/types.h"

extern const unsigned char a65_reu[];
extern const size_t a65_reu_size;

/* reu.a65's entries, in the order of its table at $C003. */
enum reu_entry_t { REU_REGS, REU_XFER, REU_TIMING, REU_BORDER, REU_IRQS, REU_BANKS, REU_STASH, REU_LOOP };

/* Where the program runs, records its bytes (with their count) and says
   it is done ($A5). */
const WORD REU_CODE = 0xC000;
const WORD REU_RECORD = 0x0340;
const WORD REU_DONE = 0x03F0;
const WORD REU_COUNT = 0x03F1;

/* The program with the JMP at $C000 pointed at an entry. */
inline std::vector<BYTE> reu_program(reu_entry_t e)
{
    std::vector<BYTE> code(a65_reu, a65_reu + a65_reu_size);
    code[1] = code[3 + 2 * e];
    code[2] = code[4 + 2 * e];
    return code;
}

#endif
