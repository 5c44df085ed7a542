/* sid_machine_test.cpp - the SID as real 6502 code on the booted machine
 * sees it: the idle values with sound off and the clock one cycle ahead
 * during a read, the read-modify-write replay reaching the "dump" device
 * as two stores, the second SID in an I/O area and inside the SID area,
 * the 1351 mouse on the POT registers, the Velox engine's OSC3 and
 * fading write-only registers; and the cycle-exact engine: a write-only
 * register reading the bus value until it decays, OSC3 run up to the
 * cycle of the read, and a machine snapshot taken while voices play,
 * restored into the reopened engine. Each case runs in a child
 * process; a small program is put at $C000 once the Kernal has booted. */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "app/machine.h"
#include "machine/c1351.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/tempdir.h"
#include "sound_fixture.h"

namespace
{

constexpr WORD CODE = 0xC000;
constexpr WORD RESULT = 0xC300; /* the program's results from here on */
constexpr WORD DONE = 0xC3FF;

/* What a child runs: its program (without the final INC DONE; JMP *) and
   a check in the child once the program is done ("" when it holds). */
std::vector<BYTE> program;
std::function<std::string()> check;
alarm_t *start_alarm = nullptr;

void start_trap(WORD pc, void *data)
{
    std::vector<BYTE> p = program;
    p.insert(p.end(), {0xEE, DONE & 0xFF, DONE >> 8}); /* INC DONE */
    WORD here = (WORD)(CODE + p.size());
    p.insert(p.end(), {0x4C, (BYTE)(here & 0xFF), (BYTE)(here >> 8)}); /* JMP * */
    for (size_t i = 0; i < p.size(); i++)
        c64_ram[CODE + i] = p[i];
    for (WORD a = RESULT; a <= DONE; a++)
        c64_ram[a] = 0xEE;
    c64_ram[DONE] = 0;
    maincpu_regs.pc = CODE;
}

void start_alarm_fn(cycle_count_t offset, void *data)
{
    alarm_unset(start_alarm);
    interrupt_maincpu_trigger_trap(start_trap, nullptr);
}

int done_poll(void *data)
{
    if (c64_ram[DONE] == 0)
        return 0;
    std::string why = check();
    c64machine_exit(why.empty(), why.empty() ? "checked" : why);
}

[[noreturn]] void child(const std::string &roms, const std::vector<std::string> &args,
                        const std::vector<c64machine_setting_t> &settings = {},
                        void (*before_run)(void) = nullptr)
{
    c64machine_start_with(roms, settings, args);
    if (before_run != nullptr)
        before_run();
    start_alarm = alarm_new(maincpu_alarm_context, "Start", start_alarm_fn, nullptr);
    alarm_set(start_alarm, C64MACHINE_PAL_SECOND / 2);
    /* RAM's power-up pattern is no "done". */
    c64_ram[DONE] = 0;
    c64machine_poll(C64MACHINE_PAL_SECOND / 2 + 1000, 1000, done_poll, nullptr);
    c64machine_deadline(2 * C64MACHINE_PAL_SECOND, "the program did not finish");
    c64machine_run();
}

std::string hex(int v)
{
    char b[8];
    snprintf(b, sizeof b, "$%02X", v & 0xFF);
    return b;
}

/* The fixture's probe engines answer every read with $80 + the chip. */
void probe_engines(void)
{
    sid_set_engine_override(SID_ENGINE_VELOX, &sound_test::fake_sample_engine);
    sid_set_engine_override(SID_ENGINE_CYCLON, &sound_test::fake_clock_engine);
}

/* Waits for raster line 252 (no bad line steals a cycle there). */
const std::vector<BYTE> kWaitBorder = {0xAD, 0x12, 0xD0, 0xC9, 0xFC, 0xD0, 0xF9};

class SidMachine : public FreeRomsTest
{
  protected:
    TestTempDir tmp;
};

} // namespace

TEST_F(SidMachine, WithSoundOffTheChipAnswersItsIdleValues)
{
    program = {0x78};                                       /* SEI */
    program.insert(program.end(), {0xAD, 0x19, 0xD4, 0x8D, 0x00, 0xC3}); /* POT X */
    program.insert(program.end(), {0xAD, 0x1A, 0xD4, 0x8D, 0x01, 0xC3}); /* POT Y */
    program.insert(program.end(), kWaitBorder.begin(), kWaitBorder.end());
    /* LDA $D41B; LDX $D41B: two reads four cycles apart */
    program.insert(program.end(), {0xAD, 0x1B, 0xD4, 0xAE, 0x1B, 0xD4});
    program.insert(program.end(), {0x8D, 0x02, 0xC3, 0x8E, 0x03, 0xC3});
    /* OR of $D400-$D418 into $C304 */
    program.insert(program.end(), {0xA9, 0x00, 0x8D, 0x04, 0xC3, 0xA2, 0x18});
    program.insert(program.end(), {0xBD, 0x00, 0xD4, 0x0D, 0x04, 0xC3, 0x8D, 0x04, 0xC3,
                                   0xCA, 0x10, 0xF4}); /* LDA,X; ORA; STA; DEX; BPL */
    check = [] {
        const BYTE *r = c64_ram + RESULT;
        if (r[0] != 0xFF || r[1] != 0xFF)
            return "POT X " + hex(r[0]) + " POT Y " + hex(r[1]);
        if ((BYTE)(r[3] - r[2]) != 4)
            return "OSC3 reads " + hex(r[2]) + " then " + hex(r[3]);
        if (r[4] != 0)
            return "the write-only registers OR to " + hex(r[4]);
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"+sound"}), ::testing::ExitedWithCode(0), "child ok: checked");
}

TEST_F(SidMachine, AReadModifyWriteReachesTheDumpAsTwoStores)
{
    static std::string dump;
    dump = tmp.file("regs.sid");
    program = {0x78, 0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0xEE, 0x18, 0xD4}; /* LDA #$0F; STA; INC */
    check = [] {
        sound_close(); /* the file is complete */
        std::ifstream f(dump);
        std::vector<std::string> lines;
        for (std::string l; std::getline(f, l);)
            lines.push_back(l);
        for (size_t i = 0; i + 2 < lines.size(); i++) {
            int n, m, a, b;
            if (sscanf(lines[i].c_str(), "%d 24 %d", &n, &a) == 2 && a == 15
                && sscanf(lines[i + 1].c_str(), "%d 24 %d", &m, &b) == 2 && b == 15
                && lines[i + 2] == "1 24 16") {
                /* INC abs writes at its cycles 5 and 6, STA's write was 6
                   cycles before the second. */
                return m == 5 ? std::string() : "the replay came " + std::to_string(m) + " cycles on";
            }
        }
        std::string all;
        for (const std::string &l : lines)
            all += l + "\n";
        return "no \"<n> 24 15\", \"<m> 24 15\", \"1 24 16\" in\n" + all;
    };
    EXPECT_EXIT(child(roms, {"-sounddev", "dump", "-soundarg", dump}), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

TEST_F(SidMachine, TheSecondSidInTheIoAreaGetsItsOwnStores)
{
    /* LDA #$77; STA $DE05; LDA #$33; STA $D405 */
    program = {0x78, 0xA9, 0x77, 0x8D, 0x05, 0xDE, 0xA9, 0x33, 0x8D, 0x05, 0xD4};
    check = [] {
        BYTE a = sid_get_status_regs(1)[5], b = sid_get_status_regs(0)[5];
        if (a != 0x77 || b != 0x33)
            return "chip 1 $05 " + hex(a) + ", chip 0 $05 " + hex(b);
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"-sidstereo", "-sounddev", "dummy"}), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

TEST_F(SidMachine, TheSecondSidInsideTheSidAreaAnswersItsWindow)
{
    /* LDA $D43B; STA $C300; LDA $D41B; STA $C301; LDA #$44; STA $D425 */
    program = {0x78, 0xAD, 0x3B, 0xD4, 0x8D, 0x00, 0xC3, 0xAD, 0x1B, 0xD4, 0x8D, 0x01, 0xC3,
               0xA9, 0x44, 0x8D, 0x25, 0xD4};
    check = [] {
        const BYTE *r = c64_ram + RESULT;
        if (r[0] != 0x81 || r[1] != 0x80)
            return "$D43B " + hex(r[0]) + " $D41B " + hex(r[1]) + " (want chip 1, chip 0)";
        if (sid_get_status_regs(1)[5] != 0x44 || sid_get_status_regs(0)[5] != 0)
            return std::string("the store to $D425 missed chip 1");
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"-sidstereo", "-sidstereoaddress", "54304", "-sounddev", "dummy"}, {},
                      probe_engines),
                ::testing::ExitedWithCode(0), "child ok: checked");
}

TEST_F(SidMachine, WithTheMouseOnThePotRegistersReadTheMouse)
{
    /* LDA $D419; STA $C300; LDA $D41A; STA $C301; LDA $D439; STA $C302 */
    program = {0x78, 0xAD, 0x19, 0xD4, 0x8D, 0x00, 0xC3, 0xAD, 0x1A, 0xD4, 0x8D, 0x01, 0xC3,
               0xAD, 0x39, 0xD4, 0x8D, 0x02, 0xC3};
    check = [] {
        const BYTE *r = c64_ram + RESULT;
        if (r[0] != c1351_get_x() || r[1] != c1351_get_y())
            return "POT " + hex(r[0]) + "/" + hex(r[1]) + ", the mouse " + hex(c1351_get_x()) + "/"
                   + hex(c1351_get_y());
        if (r[0] == 0xFF && r[1] == 0xFF)
            return std::string("the mouse reads like an idle POT");
        if (r[2] != 0xFF)
            return "the second SID's POT X " + hex(r[2]) + " asked the mouse";
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"+sound", "-sidstereo", "-sidstereoaddress", "54304"}, {{"Mouse", "1"}}),
                ::testing::ExitedWithCode(0), "child ok: checked");
}

/* Velox under real code: voice 3's noise read through OSC3 as programs
   take random numbers, and a write-only register answering the byte just
   stored until its bits have faded. */
TEST_F(SidMachine, VeloxGivesRandomNumbersAndFadingWriteOnlyRegisters)
{
    /* LDA #$FF; STA $D40E; STA $D40F; LDA #$80; STA $D412 (noise, top speed) */
    program = {0x78, 0xA9, 0xFF, 0x8D, 0x0E, 0xD4, 0x8D, 0x0F, 0xD4, 0xA9, 0x80, 0x8D, 0x12, 0xD4};
    /* LDX #$0F; loop: LDA $D41B; STA $C300,X; LDY #$40; DEY; BNE *-1; DEX; BPL loop */
    program.insert(program.end(), {0xA2, 0x0F, 0xAD, 0x1B, 0xD4, 0x9D, 0x00, 0xC3, 0xA0, 0x40,
                                   0x88, 0xD0, 0xFD, 0xCA, 0x10, 0xF2});
    program.insert(program.end(), kWaitBorder.begin(), kWaitBorder.end());
    /* LDA #$FF; STA $D400; LDA $D400; STA $C310: read 4 cycles after the store */
    program.insert(program.end(), {0xA9, 0xFF, 0x8D, 0x00, 0xD4, 0xAD, 0x00, 0xD4, 0x8D, 0x10, 0xC3});
    /* LDY #$40; DEY; BNE *-1; LDA $D400; STA $C311: about 320 cycles later */
    program.insert(program.end(), {0xA0, 0x40, 0x88, 0xD0, 0xFD, 0xAD, 0x00, 0xD4, 0x8D, 0x11, 0xC3});
    check = [] {
        const BYTE *r = c64_ram + RESULT;
        std::set<BYTE> seen(r, r + 16);
        if (seen.size() < 8)
            return "16 reads of OSC3 gave only " + std::to_string(seen.size()) + " values";
        if (r[16] != 0xFF || r[17] != 0x00)
            return "$D400 read " + hex(r[16]) + " just after the store, " + hex(r[17]) + " later";
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"-sidengine", "0", "-sounddev", "dummy"}), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

/* ---- the cycle-exact engine on the machine ---- */

namespace
{

/* LDY #n; DEY; BNE *-1: 5n + 1 cycles. */
std::vector<BYTE> delay_loop(int n)
{
    return {0xA0, (BYTE)n, 0x88, 0xD0, 0xFD};
}

void append(std::vector<BYTE> &p, const std::vector<BYTE> &more)
{
    p.insert(p.end(), more.begin(), more.end());
}

} // namespace

/* A store drives the data bus: the write-only register reads its byte back
   while the charge holds (0x2000 cycles), then 0. */
TEST_F(SidMachine, AWriteOnlyRegisterReadsTheBusValueUntilItDecays)
{
    program = {0x78, 0xA9, 0x5A, 0x8D, 0x05, 0xD4}; /* SEI; LDA #$5A; STA $D405 */
    append(program, delay_loop(19));               /* the read 100 cycles after the store */
    append(program, {0xAD, 0x05, 0xD4, 0x8D, 0x00, 0xC3});
    /* LDX #7; 7 x (LDY #0: 1281 cycles; DEX; BNE): about 9000 cycles */
    append(program, {0xA2, 0x07, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8});
    append(program, {0xAD, 0x05, 0xD4, 0x8D, 0x01, 0xC3});
    check = [] {
        const BYTE *r = c64_ram + RESULT;
        if (r[0] != 0x5A || r[1] != 0)
            return "$D405 reads " + hex(r[0]) + " after 100 cycles, " + hex(r[1]) + " after 9000";
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"-sounddev", "dummy"}), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

/* Voice 3 on sawtooth at frequency $0100 adds $100 a cycle to its
   accumulator, and OSC3 is its top 8 bits: 2560 cycles add 10. The reads
   are in the lower border, where no bad line stops the CPU. */
TEST_F(SidMachine, Osc3FollowsTheAccumulatorToTheCycleOfTheRead)
{
    program = {0x78, 0xA9, 0x00, 0x8D, 0x0E, 0xD4, 0xA9, 0x01, 0x8D, 0x0F, 0xD4,
               0xA9, 0x20, 0x8D, 0x12, 0xD4}; /* SEI; frequency $0100; sawtooth */
    append(program, kWaitBorder);
    append(program, {0xAD, 0x1B, 0xD4});      /* LDA $D41B, read in its 4th cycle */
    append(program, delay_loop(255));         /* 1276 */
    append(program, delay_loop(255));         /* 1276 */
    append(program, {0xEA, 0xEA});            /* 4: 4 + 2556 cycles to the next read */
    append(program, {0xAE, 0x1B, 0xD4, 0x8D, 0x00, 0xC3, 0x8E, 0x01, 0xC3});
    check = [] {
        const BYTE *r = c64_ram + RESULT;
        if ((BYTE)(r[1] - r[0]) != 10)
            return "OSC3 reads " + hex(r[0]) + " then " + hex(r[1]) + " 2560 cycles later";
        return std::string();
    };
    EXPECT_EXIT(child(roms, {"-sounddev", "dummy"}), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

namespace
{

/* The snapshot case: a machine snapshot taken while three voices play is
   restored once the uninterrupted run has gone on; the restored engine
   must hold the saved state and run on as the uninterrupted one did. */
struct snapshot_run_t {
    std::string file;
    cycle_count_t program_start = 0; /* clock when the program took over */
    cycle_count_t grid = 0;          /* the polls' first clock; they come every 64 cycles */
    cycle_count_t taken = 0;         /* clock of the snapshot */
    int phase = 0;                   /* 0 before, 1 after the snapshot, 2 after the restore */
    sid_snapshot_state_t saved = {}, later = {};
    cycle_count_t zero = 0, zero_restored = 0; /* voice 2's release reached 0 */
};

snapshot_run_t snap;

constexpr cycle_count_t kSnapshotAfter = 10000;  /* cycles into the program */
constexpr cycle_count_t kCompareAfter = 400000;  /* cycles after the snapshot */
constexpr cycle_count_t kPollEvery = 64;

sid_snapshot_state_t engine_state(void)
{
    sid_snapshot_state_t st = {};
    sound_run_sound();
    sid_state_read(0, &st);
    return st;
}

std::string state_difference(const sid_snapshot_state_t &a, const sid_snapshot_state_t &b)
{
    std::ostringstream why;
    for (int i = 0; i < 32; i++)
        if (a.sid_register[i] != b.sid_register[i])
            why << " register " << i << ": " << hex(a.sid_register[i]) << " vs " << hex(b.sid_register[i]);
    if (a.bus_value != b.bus_value || a.bus_value_ttl != b.bus_value_ttl)
        why << " bus value";
    for (int v = 0; v < 3; v++) {
        if (a.accumulator[v] != b.accumulator[v] || a.shift_register[v] != b.shift_register[v])
            why << " voice " << v + 1 << " oscillator";
        if (a.rate_counter[v] != b.rate_counter[v]
            || a.exponential_counter[v] != b.exponential_counter[v]
            || a.envelope_counter[v] != b.envelope_counter[v]
            || a.envelope_state[v] != b.envelope_state[v] || a.hold_zero[v] != b.hold_zero[v])
            why << " voice " << v + 1 << " envelope (" << (int)a.envelope_counter[v] << " vs "
                << (int)b.envelope_counter[v] << ")";
    }
    return why.str();
}

int snapshot_poll(void *data);

void take_snapshot_trap(WORD pc, void *data)
{
    if (c64_write_snapshot(snap.file.c_str(), 0, 0, 0) != 0)
        c64machine_exit(false, "the snapshot was not written");
    snap.taken = maincpu_clk;
    snap.saved = engine_state();
    snap.phase = 1;
}

void restore_snapshot_trap(WORD pc, void *data)
{
    if (c64_read_snapshot(snap.file.c_str(), 0) != 0)
        c64machine_exit(false, "the snapshot was not read");
    if (maincpu_clk != snap.taken)
        c64machine_exit(false, "the clock came back to " + std::to_string(maincpu_clk));
    std::string why = state_difference(engine_state(), snap.saved);
    if (!why.empty())
        c64machine_exit(false, "the restored state differs:" + why);
    snap.phase = 2;
    /* The polls go on on the grid of the first run. */
    cycle_count_t next = snap.grid + (maincpu_clk - snap.grid + kPollEvery - 1) / kPollEvery * kPollEvery;
    c64machine_poll(next, kPollEvery, snapshot_poll, nullptr);
    c64machine_deadline(2 * C64MACHINE_PAL_SECOND, "the restored run did not finish");
}

int snapshot_poll(void *data)
{
    if (snap.program_start == 0 || maincpu_clk < snap.program_start + kSnapshotAfter)
        return 0;
    if (snap.phase == 0) {
        interrupt_maincpu_trigger_trap(take_snapshot_trap, nullptr);
        return 0;
    }
    sid_snapshot_state_t now = engine_state();
    cycle_count_t &zero = snap.phase == 1 ? snap.zero : snap.zero_restored;
    if (zero == 0 && now.envelope_counter[1] == 0)
        zero = maincpu_clk;
    if (maincpu_clk < snap.taken + kCompareAfter)
        return 0;
    if (snap.phase == 1) {
        snap.later = now;
        interrupt_maincpu_trigger_trap(restore_snapshot_trap, nullptr);
        return 1; /* the restore sets the polls again */
    }
    /* One release step at $01 is 30 rate periods of release 8. */
    const long one_step = 30 * 392;
    std::string why = state_difference(now, snap.later);
    long apart = (long)snap.zero_restored - (long)snap.zero;
    if (!why.empty())
        c64machine_exit(false, "after the restore the engine went elsewhere:" + why);
    if (snap.zero == 0 || apart < -one_step || apart > one_step)
        c64machine_exit(false, "voice 2 reached 0 at " + std::to_string(snap.zero) + " and "
                                   + std::to_string(snap.zero_restored) + " after the restore");
    c64machine_exit(true, "restored");
}

void snapshot_start_trap(WORD pc, void *data)
{
    start_trap(pc, data);
    snap.program_start = maincpu_clk;
}

void snapshot_start_alarm(cycle_count_t offset, void *data)
{
    alarm_unset(start_alarm);
    interrupt_maincpu_trigger_trap(snapshot_start_trap, nullptr);
}

[[noreturn]] void snapshot_child(const std::string &roms, const std::string &file)
{
    snap = snapshot_run_t{};
    snap.file = file;
    c64machine_start_with(roms, {}, {"-sounddev", "dummy"});
    start_alarm = alarm_new(maincpu_alarm_context, "Start", snapshot_start_alarm, nullptr);
    alarm_set(start_alarm, C64MACHINE_PAL_SECOND / 2);
    snap.grid = C64MACHINE_PAL_SECOND / 2 + 1000;
    c64machine_poll(snap.grid, kPollEvery, snapshot_poll, nullptr);
    c64machine_deadline(3 * C64MACHINE_PAL_SECOND, "the snapshot case did not finish");
    c64machine_run();
}

} // namespace

/* Voice 1 decays slowly (decay 10) under ring modulation, voice 2 is synced
   and held at sustain $33 until the program closes its gate after the
   snapshot (release 8), voice 3 plays noise. The screen is off, so that no
   bad line makes the CPU's timing depend on the video chip. */
TEST_F(SidMachine, ASnapshotWhileVoicesPlayRestoresTheEngineStateAndItsCourse)
{
    program = {0x78, 0xA9, 0x0B, 0x8D, 0x11, 0xD0}; /* SEI; screen off */
    const BYTE regs[][2] = {
        {0x00, 0x44}, {0x01, 0x1D}, {0x05, 0x0A}, {0x06, 0x00}, {0x04, 0x15},
        {0x07, 0x00}, {0x08, 0x30}, {0x0A, 0x08}, {0x0C, 0x00}, {0x0D, 0x38}, {0x0B, 0x43},
        {0x0E, 0x21}, {0x0F, 0x43}, {0x13, 0x00}, {0x14, 0xF0}, {0x12, 0x81}, {0x18, 0x0F},
    };
    for (auto &r : regs)
        append(program, {0xA9, r[1], 0x8D, r[0], 0xD4}); /* LDA #value; STA $D4xx */
    /* LDX #16; 16 x (LDY #0: 1281 cycles; DEX; BNE): about 20600 cycles */
    append(program, {0xA2, 0x10, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8});
    append(program, {0xA9, 0x42, 0x8D, 0x0B, 0xD4}); /* voice 2's gate off */
    const std::string file = tmp.file("playing.zsn");
    EXPECT_EXIT(snapshot_child(roms, file), ::testing::ExitedWithCode(0), "child ok: restored");
}
