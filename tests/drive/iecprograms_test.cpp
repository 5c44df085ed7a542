/* iecprograms_test.cpp - the serial bus and the parallel cable between the
 * whole machine on the free ROMs and a hardware-level 1541 running a
 * synthetic 16 KB ROM, both sides real 6502 programs (tests/drive/iec*.a65).
 * Each case runs 64 phases: the test resets the drive when the computer
 * passes its sync point, the computer then acts or polls k cycles later
 * (k = 0 ... 63), and every observation on either side must fall on the
 * cycle that follows from the two programs' cycle counts, the drive's
 * 16.16 conversion of main cycles and the catch-up rule:
 *
 *   catching up with main clock M, the drive runs every instruction that
 *   starts before drive cycle D(M) = floor(((M - M0) x 66,517 + f0) /
 *   65,536) after its reset at M0 with the fraction f0 carried; an
 *   instruction is never split, so a change the computer makes at M is
 *   seen by the first drive instruction starting at or after D(M), and a
 *   change the drive makes in an instruction starting at t is seen by the
 *   first computer access at an M with D(M) > t.
 *
 * The computer's clocks are taken by a watch on its program counter, the
 * drive's by its VIA's timer 2, which the drive program keeps. The drive
 * starts on a blank 1541 ROM file and the test puts its own program into
 * the drive's ROM image. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "drive/iecdrive.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/c64machine.h"
#include "support/freeroms.h"

extern const unsigned char a65_iecatn_c64[], a65_iecatn_drv[], a65_iecdata_c64[],
    a65_iecdata_drv[], a65_iecack_c64[], a65_iecack_drv[], a65_ieccable_c64[],
    a65_ieccable_drv[];
extern const size_t a65_iecatn_c64_size, a65_iecatn_drv_size, a65_iecdata_c64_size,
    a65_iecdata_drv_size, a65_iecack_c64_size, a65_iecack_drv_size, a65_ieccable_c64_size,
    a65_ieccable_drv_size;

namespace
{

#define PHASES 64

/* One phase as the computer's program counter showed it. */
struct Phase {
    cycle_count_t m0;                      /* main clock of the drive's reset */
    DWORD f0;                              /* the drive's fraction carried then */
    std::vector<cycle_count_t> marks[3];   /* main clocks of each mark's instructions */
};

/* What a case checks of its phase k: "" when every clock is right. */
typedef std::string (*phase_check_t)(const Phase &p, unsigned int k);

struct Sweep {
    drive_context_t *drv = nullptr;
    WORD sync = 0, done = 0, mark[3] = {0, 0, 0};
    phase_check_t check = nullptr;
    void (*finish)(void) = nullptr; /* after the last phase; ends the child */
    std::vector<Phase> phases;
    std::vector<cycle_count_t> offsets; /* each phase's offset that the case sweeps */
    std::string failures;
};

Sweep sweep;

WORD word_at(const unsigned char *prog, unsigned int offset)
{
    return (WORD)(prog[offset] | (prog[offset + 1] << 8));
}

/* D(M) of the phase. */
cycle_count_t drive_stop(const Phase &p, cycle_count_t m)
{
    uint64_t factor = (uint64_t)drive_sync_factor * (uint64_t)sweep.drv->drive->cpu_speed;
    return (cycle_count_t)(((uint64_t)(m - p.m0) * factor + p.f0) >> 16);
}

/* The first start first + period x j at or after the drive cycle d. */
cycle_count_t first_start(cycle_count_t first, cycle_count_t period, cycle_count_t d)
{
    if (d <= first)
        return first;
    return first + (d - first + period - 1) / period * period;
}

/* The drive RAM byte the program kept. */
BYTE drive_ram(WORD addr)
{
    return sweep.drv->cpu_data->ram[addr];
}

/* Timer 2 low and high byte read at drive cycles lo and hi, loaded by the
   instruction starting at `load`: the counter reads (load + 3 - clock)
   AND $FFFF. */
std::string expect_timer(const char *what, cycle_count_t load, cycle_count_t lo, cycle_count_t hi,
                         WORD at)
{
    BYTE want_lo = (BYTE)((load + 3 - lo) & 0xFF);
    BYTE want_hi = (BYTE)(((load + 3 - hi) & 0xFFFF) >> 8);
    if (drive_ram(at) == want_lo && drive_ram((WORD)(at + 1)) == want_hi)
        return "";
    return std::string(what) + ": timer " + std::to_string(drive_ram(at) | drive_ram(at + 1) << 8)
           + ", not " + std::to_string(want_lo | want_hi << 8) + " as read at drive cycle "
           + std::to_string(lo);
}

/* A computer poll, each of whose reads falls `read` cycles after the start
   of a marked instruction, must end at the first read with D > t. */
std::string expect_poll(const Phase &p, const std::vector<cycle_count_t> &starts,
                        cycle_count_t read, cycle_count_t t)
{
    if (starts.empty())
        return "the computer never polled";
    for (size_t i = 0; i < starts.size(); i++) {
        bool sees = drive_stop(p, starts[i] + read) > t;
        bool last = i + 1 == starts.size();
        if (sees != last)
            return "the computer's read " + std::to_string(i) + " at +"
                   + std::to_string(starts[i] + read - p.m0) + (last ? " saw" : " missed")
                   + " the drive's instruction at drive cycle " + std::to_string(t)
                   + " (D = " + std::to_string(drive_stop(p, starts[i] + read)) + ")";
    }
    return "";
}

/* Every offset the case sweeps occurs once and they are consecutive. */
std::string offsets_consecutive(void)
{
    std::vector<cycle_count_t> v = sweep.offsets;
    std::sort(v.begin(), v.end());
    for (size_t i = 1; i < v.size(); i++)
        if (v[i] != v[i - 1] + 1)
            return "the phases are not 64 consecutive cycles";
    return v.size() == PHASES ? "" : "not all phases ran";
}

void check_last_phase(void)
{
    drivecpu_execute(sweep.drv, maincpu_clk);
    const Phase &p = sweep.phases.back();
    unsigned int k = (unsigned int)sweep.phases.size() - 1;
    std::string e = sweep.check(p, k);
    if (!e.empty() && sweep.failures.size() < 4000)
        sweep.failures += "phase " + std::to_string(k) + ": " + e + "\n";
}

void sweep_watch(WORD pc)
{
    if (pc == sweep.sync || pc == sweep.done) {
        if (!sweep.phases.empty())
            check_last_phase();
        if (pc == sweep.done) {
            c64machine_watch_pc(nullptr);
            std::string e = offsets_consecutive();
            if (!sweep.failures.empty() || !e.empty())
                c64machine_exit(false, e + "\n" + sweep.failures);
            sweep.finish();
            return;
        }
        Phase p;
        p.m0 = maincpu_clk;
        p.f0 = sweep.drv->cpu->fraction;
        drivecpu_reset(sweep.drv);
        sweep.phases.push_back(p);
        return;
    }
    if (sweep.phases.empty())
        return;
    for (int i = 0; i < 3; i++)
        if (pc == sweep.mark[i])
            sweep.phases.back().marks[i].push_back(maincpu_clk);
}

void finish_ok(void)
{
    c64machine_exit(true, "every phase on its cycle");
}

/* The machine on the free ROMs with a 1541 on unit 8 running `rom`, the
   computer taking over with `prog` once it has started. */
[[noreturn]] void run_sweep(const unsigned char *prog, size_t prog_size, const unsigned char *rom,
                            size_t rom_size, phase_check_t check, void (*finish)(void),
                            bool cable)
{
    c64machine_start_with_blank_1541(testdata_free_roms(), {});
    drive_context_t *drv = drive_contexts[0];
    if (!drive_init_done || !drv->drive->enabled || drv->drive->type != DRIVE_TYPE_1541)
        c64machine_exit(false, "no hardware 1541 on unit 8");
    if (iecbus_cpu_write_handler != iecbus_cpu_write_unit8)
        c64machine_exit(false, "the computer's writes do not go to unit 8 alone");
    if (drive_sync_factor != 66517)
        c64machine_exit(false, "not the PAL conversion");
    if (rom_size != 0x4000)
        c64machine_exit(false, "the drive ROM is not 16 KB");
    memcpy(drv->drive->rom, rom, 0x4000);
    memcpy(drv->drive->rom + 0x4000, rom, 0x4000);
    drv->drive->parallel_cable = cable ? 1 : 0;

    sweep.drv = drv;
    sweep.sync = word_at(prog, 3);
    sweep.done = word_at(prog, 5);
    for (int i = 0; i < 3; i++)
        sweep.mark[i] = word_at(prog, 7 + 2 * i);
    sweep.check = check;
    sweep.finish = finish;
    c64machine_watch_pc(sweep_watch);
    c64machine_enter_code(500000, 0xC000, prog, prog_size);
    c64machine_deadline(100 * C64MACHINE_PAL_SECOND, "the programs did not finish");
    c64machine_run();
}

class IecProgramsDeathTest : public FreeRomsTest
{
};

/* ------------------------------------------------------------------------ */
/* Computer to drive: ATN, then CLK */

/* iecatn_drv.a65: T2 loaded at 18, ATN polled from 22 every 7 cycles and
   the timer read 9 and 13 cycles after the detecting poll; CLK polled from
   20 cycles after it every 9 and the timer read after 11 and 15. */
std::string check_atn(const Phase &p, unsigned int k)
{
    if (p.marks[0].size() != 1 || p.marks[1].size() != 1)
        return "the computer's stores did not run once";
    cycle_count_t s1 = p.marks[0][0] + 4; /* main clock of the store's hook */
    cycle_count_t s2 = p.marks[1][0] + 4;
    sweep.offsets.push_back(s1 - p.m0);
    cycle_count_t t1 = first_start(22, 7, drive_stop(p, s1));
    cycle_count_t t2 = first_start(t1 + 20, 9, drive_stop(p, s2));
    std::string e = expect_timer("ATN", 18, t1 + 9, t1 + 13, 0x10);
    if (e.empty())
        e = expect_timer("CLK", 18, t2 + 11, t2 + 15, 0x12);
    return e;
}

[[noreturn]] void child_atn(void)
{
    run_sweep(a65_iecatn_c64, a65_iecatn_c64_size, a65_iecatn_drv, a65_iecatn_drv_size, check_atn,
              finish_ok, false);
}

TEST_F(IecProgramsDeathTest, TheDriveSeesTheComputersAtnAndClkOnTheirCycle)
{
    EXPECT_EXIT(child_atn(), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------ */
/* Drive to computer: DATA, then 60 seconds of looks */

/* iecdata_drv.a65 pulls DATA in the instruction starting at 527; the
   computer's poll reads 3 cycles into its LDA. */
std::string check_data(const Phase &p, unsigned int k)
{
    if (p.marks[0].empty() || p.marks[1].size() != 1)
        return "the computer's poll did not end once";
    sweep.offsets.push_back(p.marks[0][0] - p.m0);
    if (p.marks[1][0] != p.marks[0].back() + 6)
        return "the poll ended elsewhere";
    return expect_poll(p, p.marks[0], 3, 527);
}

struct Drift {
    cycle_count_t main_start, clock_start, overshoot_start;
    DWORD fraction_start;
} drift;

/* The drive clock less the last burst's overshoot moves by exactly the
   converted main cycles, fraction included. */
int drift_end(void *data)
{
    drive_context_t *drv = sweep.drv;
    drivecpu_execute(drv, maincpu_clk);
    cycle_count_t main_cycles = maincpu_clk - drift.main_start;
    cycle_count_t want = drift.clock_start - drift.overshoot_start
                         + (cycle_count_t)(((uint64_t)main_cycles * 66517 + drift.fraction_start)
                                           >> 16);
    cycle_count_t got = *drv->clock - drv->cpu->overshoot;
    c64machine_exit(got == want && main_cycles >= 60 * C64MACHINE_PAL_SECOND,
                    "after " + std::to_string(main_cycles) + " main cycles the drive clock is "
                        + std::to_string(*drv->clock) + " with overshoot "
                        + std::to_string(drv->cpu->overshoot) + ", " + std::to_string(want)
                        + " plus the overshoot expected");
}

void finish_drift(void)
{
    drive_context_t *drv = sweep.drv;
    drivecpu_execute(drv, maincpu_clk);
    drift = {maincpu_clk, *drv->clock, drv->cpu->overshoot, drv->cpu->fraction};
    c64machine_deadline(70 * C64MACHINE_PAL_SECOND, "the drift run did not end");
    c64machine_poll(maincpu_clk + 60 * C64MACHINE_PAL_SECOND, 1, drift_end, nullptr);
}

[[noreturn]] void child_data(void)
{
    run_sweep(a65_iecdata_c64, a65_iecdata_c64_size, a65_iecdata_drv, a65_iecdata_drv_size,
              check_data, finish_drift, false);
}

TEST_F(IecProgramsDeathTest, TheComputerSeesTheDrivesDataOnItsCycleAndNoCycleDrifts)
{
    EXPECT_EXIT(child_data(), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------ */
/* The ATN acknowledge */

std::string check_ack(const Phase &p, unsigned int k)
{
    if (p.marks[0].size() != 1)
        return "the computer's store did not run once";
    sweep.offsets.push_back(p.marks[0][0] - p.m0);
    BYTE before = c64_ram[0xC800 + k], after = c64_ram[0xC840 + k];
    if (!(before & 0x80))
        return "DATA was low before ATN";
    if (after & 0x80)
        return "the read right after pulling ATN saw DATA high";
    return "";
}

[[noreturn]] void child_ack(void)
{
    run_sweep(a65_iecack_c64, a65_iecack_c64_size, a65_iecack_drv, a65_iecack_drv_size, check_ack,
              finish_ok, false);
}

TEST_F(IecProgramsDeathTest, TheAcknowledgeGatePullsDataForTheVeryNextRead)
{
    EXPECT_EXIT(child_ack(), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------ */
/* The parallel cable */

/* ieccable_drv.a65: T2 loaded at 30, the cable polled through register 15
   from 34 every 9 cycles, the timer read 11 and 15 cycles after the
   detecting poll, the answer stored through register 1 in the instruction
   starting 231 cycles after it. The computer's FLAG poll reads 3 cycles
   into its LDA. */
std::string check_cable(const Phase &p, unsigned int k)
{
    if (p.marks[0].size() != 1 || p.marks[2].size() != 1)
        return "the computer's store or its poll's end did not run once";
    cycle_count_t s1 = p.marks[0][0] + 4;
    sweep.offsets.push_back(s1 - p.m0);
    cycle_count_t t = first_start(34, 9, drive_stop(p, s1));
    std::string e = expect_timer("byte", 30, t + 11, t + 15, 0x10);
    if (e.empty())
        e = expect_poll(p, p.marks[1], 3, t + 231);
    if (!e.empty())
        return e;
    if (c64_ram[0xC800 + k] & 0x10)
        return "FLAG before the drive's answer";
    if (c64_ram[0xC840 + k] != 0xA5)
        return "the FLAG came without the byte " + std::to_string(c64_ram[0xC840 + k]);
    if (c64_ram[0xC880 + k] & 0x10)
        return "register 15 raised FLAG";
    if (c64_ram[0xC8C0 + k] != 0x3C)
        return "the byte through register 15 is " + std::to_string(c64_ram[0xC8C0 + k]);
    return "";
}

[[noreturn]] void child_cable(void)
{
    run_sweep(a65_ieccable_c64, a65_ieccable_c64_size, a65_ieccable_drv, a65_ieccable_drv_size,
              check_cable, finish_ok, true);
}

TEST_F(IecProgramsDeathTest, ABytePassesEachWayOverTheCableWithItsHandshake)
{
    EXPECT_EXIT(child_cable(), ::testing::ExitedWithCode(0), "child ok");
}

} /* namespace */
