/* ciacore_machine_test.cpp - the CIA's interrupt-control read quirk seen by
 * real 6502 code on the booted machine: a program starts timer A of CIA1
 * or CIA2 with a store and reads the ICR with an absolute load exactly one
 * cycle before the underflow, or one cycle after it. The CPU's access
 * clocks, the chips' access clocks and the wiring of CIA1 to IRQ and CIA2
 * to NMI all take part. Every case runs in a child process. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/machine.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/c64machine.h"

namespace
{

constexpr WORD CODE = 0xC000;
constexpr WORD IRQ_HANDLER = 0xC200;
constexpr WORD NMI_HANDLER = 0xC210;
constexpr WORD FIRST_READ = 0xC300;
constexpr WORD SECOND_READ = 0xC301;
constexpr WORD IRQ_COUNT = 0xC302;
constexpr WORD NMI_COUNT = 0xC303;
constexpr WORD DONE = 0xC304;

struct Case {
    BYTE chip;        /* $DC or $DD */
    int gap;          /* cycles between the CRA store and the ICR load: 2 or 4 */
    BYTE first;       /* the ICR load's value */
    BYTE second;      /* a later ICR read */
    BYTE irqs, nmis;  /* interrupts taken */
};

Case current;
alarm_t *start_alarm = nullptr;

void emit(std::vector<BYTE> &code, std::initializer_list<BYTE> bytes)
{
    code.insert(code.end(), bytes);
}

/* Puts the program in RAM (the Kernal is banked out by it, so the vectors
   at $FFFA and $FFFE are RAM) and lets the CPU continue there. */
void start_trap(WORD pc, void *data)
{
    const BYTE c = current.chip;
    std::vector<BYTE> p;
    emit(p, {0x78});                                     /* SEI */
    emit(p, {0xA9, 0x7F, 0x8D, 0x0D, 0xDC});             /* LDA #$7F; STA $DC0D */
    emit(p, {0x8D, 0x0D, 0xDD});                         /* STA $DD0D */
    emit(p, {0xAD, 0x0D, 0xDC, 0xAD, 0x0D, 0xDD});       /* clear both ICRs */
    emit(p, {0xA9, 0x00, 0x8D, 0x0E, c, 0x8D, 0x0F, c}); /* both timers stopped */
    emit(p, {0xA9, 0x35, 0x85, 0x01});                   /* RAM at $E000, I/O on */
    /* wait for raster line 252: the lower border has no bad lines */
    emit(p, {0xAD, 0x12, 0xD0, 0xC9, 0xFC, 0xD0, 0xF9}); /* LDA $D012; CMP; BNE */
    emit(p, {0xA9, 0x05, 0x8D, 0x04, c});                /* latch low 5 */
    emit(p, {0xA9, 0x00, 0x8D, 0x05, c});                /* high 0: counter 5 */
    emit(p, {0xA9, 0x81, 0x8D, 0x0D, c});                /* timer A interrupt on */
    emit(p, {0xA9, 0x09});                               /* one-shot, start */
    emit(p, {0x58});                                     /* CLI */
    emit(p, {0x8D, 0x0E, c});                            /* STA CRA: store clock S */
    for (int i = 0; i < current.gap; i += 2)
        emit(p, {0xEA});                                 /* NOP */
    emit(p, {0xAD, 0x0D, c});                            /* LDA ICR */
    emit(p, {0x8D, FIRST_READ & 0xFF, FIRST_READ >> 8});
    emit(p, {0xA2, 0x40, 0xCA, 0xD0, 0xFD});             /* LDX #$40; DEX; BNE */
    emit(p, {0xAD, 0x0D, c});                            /* LDA ICR */
    emit(p, {0x8D, SECOND_READ & 0xFF, SECOND_READ >> 8});
    emit(p, {0x78, 0xEE, DONE & 0xFF, DONE >> 8});       /* SEI; INC DONE */
    WORD here = (WORD)(CODE + p.size());
    emit(p, {0x4C, (BYTE)(here & 0xFF), (BYTE)(here >> 8)}); /* JMP * */
    for (size_t i = 0; i < p.size(); i++)
        c64_ram[CODE + i] = p[i];

    /* IRQ: count it, acknowledge CIA1; NMI: count it, acknowledge nothing. */
    const BYTE irq[] = {0xEE, IRQ_COUNT & 0xFF, IRQ_COUNT >> 8, 0x2C, 0x0D, 0xDC, 0x40};
    const BYTE nmi[] = {0xEE, NMI_COUNT & 0xFF, NMI_COUNT >> 8, 0x40};
    for (size_t i = 0; i < sizeof irq; i++)
        c64_ram[IRQ_HANDLER + i] = irq[i];
    for (size_t i = 0; i < sizeof nmi; i++)
        c64_ram[NMI_HANDLER + i] = nmi[i];
    c64_ram[0xFFFA] = NMI_HANDLER & 0xFF;
    c64_ram[0xFFFB] = NMI_HANDLER >> 8;
    c64_ram[0xFFFE] = IRQ_HANDLER & 0xFF;
    c64_ram[0xFFFF] = IRQ_HANDLER >> 8;
    for (WORD a = FIRST_READ; a <= DONE; a++)
        c64_ram[a] = 0xEE;
    c64_ram[IRQ_COUNT] = c64_ram[NMI_COUNT] = c64_ram[DONE] = 0;
    maincpu_regs.pc = CODE;
}

void start_alarm_fn(cycle_count_t offset, void *data)
{
    alarm_unset(start_alarm);
    interrupt_maincpu_trigger_trap(start_trap, nullptr);
}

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
    c64machine_start(roms);
    start_alarm = alarm_new(maincpu_alarm_context, "Start", start_alarm_fn, nullptr);
    alarm_set(start_alarm, C64MACHINE_PAL_SECOND / 4);
    c64machine_poll(C64MACHINE_PAL_SECOND / 4, 1000, check_poll, nullptr);
    c64machine_deadline(C64MACHINE_PAL_SECOND, "program did not finish");
    c64machine_run();
}

class CiacoreMachine : public ::testing::Test
{
  protected:
    std::string roms;
    void SetUp() override
    {
        roms = c64machine_rom_dir();
        if (roms.empty())
            GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";
    }
};

} // namespace

/* Latch 5 started at store clock S underflows at U = S + 7. The store is
   the last cycle of STA abs; an LDA abs reads at its start + 3, so a gap of
   2 cycles reads at U - 1 and a gap of 4 at U + 1. */
TEST_F(CiacoreMachine, IcrReadAroundTheUnderflowByRealCode)
{
    const Case cases[] = {
        /* CIA1, one cycle before: the flag without an interrupt */
        {0xDC, 2, 0x00, 0x01, 0, 0},
        /* CIA2, one cycle before: the NMI is asserted and taken */
        {0xDD, 2, 0x00, 0x81, 0, 1},
        /* one cycle after: the whole interrupt is read, and the read
           releases CIA1's line before the IRQ is due */
        {0xDC, 4, 0x81, 0x00, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chip == 0xDC ? "CIA1" : "CIA2") + " gap "
                     + std::to_string(c.gap));
        EXPECT_EXIT(child_icr(roms, c), ::testing::ExitedWithCode(0), "child ok: icr ");
    }
}
