/* ciacore_machine_test.cpp - the CIA's interrupt-control read around a
 * timer underflow, seen by real 6502 code on the booted machine: the
 * program tests/machine/ciaicr.a65 starts timer A or B of CIA1 or CIA2 and
 * reads the ICR with an absolute load one cycle before the underflow, in
 * its cycle or one cycle after it. The CPU's access clocks, the chips'
 * access clocks and the wiring of CIA1 to IRQ and CIA2 to NMI all take
 * part. Every case runs in a child process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/mem.h"
#include "support/c64machine.h"
#include "support/freeroms.h"

extern const unsigned char a65_ciaicr[];
extern const size_t a65_ciaicr_size;

namespace
{

/* Where the program lives, its parameters and its results (ciaicr.a65). */
constexpr WORD CODE = 0xC000;
constexpr size_t PARAM_CHIP = 3, PARAM_TIMER = 4, PARAM_LATCH = 5;
constexpr WORD FIRST_READ = 0x0340;
constexpr WORD SECOND_READ = 0x0341;
constexpr WORD IRQ_COUNT = 0x0342;
constexpr WORD NMI_COUNT = 0x0343;
constexpr WORD DONE = 0x0344;

struct Case {
    BYTE chip;       /* $DC or $DD */
    int timer;       /* 0 A, 1 B */
    int read;        /* read clock - underflow clock: -1, 0, 1 */
    BYTE first;      /* the ICR load's value */
    BYTE second;     /* a later ICR read */
    BYTE irqs, nmis; /* interrupts taken */
};

Case current;

int check_poll(void *data)
{
    if (c64_ram[DONE] == 0)
        return 0;
    char buf[160];
    snprintf(buf, sizeof buf, "first $%02X second $%02X irqs %d nmis %d", c64_ram[FIRST_READ],
             c64_ram[SECOND_READ], c64_ram[IRQ_COUNT], c64_ram[NMI_COUNT]);
    bool ok = c64_ram[FIRST_READ] == current.first && c64_ram[SECOND_READ] == current.second
              && c64_ram[IRQ_COUNT] == current.irqs && c64_ram[NMI_COUNT] == current.nmis;
    c64machine_exit(ok, std::string(ok ? "icr " : "icr got ") + buf);
}

[[noreturn]] void child_icr(const std::string &roms, Case c)
{
    current = c;
    std::vector<BYTE> code(a65_ciaicr, a65_ciaicr + a65_ciaicr_size);
    code[PARAM_CHIP] = c.chip;
    code[PARAM_TIMER] = (BYTE)c.timer;
    /* The read falls 6 - latch cycles after the underflow. */
    code[PARAM_LATCH] = (BYTE)(6 - c.read);
    c64machine_start(roms);
    c64machine_enter_code(C64MACHINE_PAL_SECOND / 4, CODE, code.data(), code.size());
    c64machine_poll(C64MACHINE_PAL_SECOND / 4, 1000, check_poll, nullptr);
    c64machine_deadline(C64MACHINE_PAL_SECOND, "program did not finish");
    c64machine_run();
}

using CiacoreMachine = FreeRomsTest;

} // namespace

/* A timer underflow at U sets its flag at U; bit 7 and the output follow at
   U + 1. A read at U returns the flag alone and clears it before the output
   goes active, so no interrupt follows on either chip. A read at U - 1
   keeps CIA1 quiet (its flag stays set) while CIA2's NMI comes; for timer B
   it keeps the flag from being set at all. A read at U + 1 returns bit 7
   too and releases CIA1's line before the IRQ is due, while CIA2's NMI
   edge has been seen. */
TEST_F(CiacoreMachine, IcrReadAroundTheUnderflowByRealCode)
{
    const Case cases[] = {
        {0xDD, 0, -1, 0x00, 0x81, 0, 1},
        {0xDD, 0, 0, 0x01, 0x00, 0, 0},
        {0xDD, 0, 1, 0x81, 0x00, 0, 1},
        {0xDD, 1, -1, 0x00, 0x00, 0, 0},
        {0xDD, 1, 0, 0x02, 0x00, 0, 0},
        {0xDD, 1, 1, 0x82, 0x00, 0, 1},
        {0xDC, 0, -1, 0x00, 0x01, 0, 0},
        {0xDC, 0, 0, 0x01, 0x00, 0, 0},
        {0xDC, 0, 1, 0x81, 0x00, 0, 0},
        {0xDC, 1, -1, 0x00, 0x00, 0, 0},
        {0xDC, 1, 0, 0x02, 0x00, 0, 0},
        {0xDC, 1, 1, 0x82, 0x00, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chip == 0xDC ? "CIA1" : "CIA2") + (c.timer ? " timer B" : " timer A")
                     + " read at U" + (c.read < 0 ? "-1" : c.read > 0 ? "+1" : ""));
        EXPECT_EXIT(child_icr(roms, c), ::testing::ExitedWithCode(0), "child ok: icr ");
    }
}
