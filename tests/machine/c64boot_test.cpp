/* c64boot_test.cpp - the whole machine started the way the program starts
 * it, with the free replacement ROMs on the system-file path: it boots to
 * the BASIC prompt, and a machine snapshot written and read back in the
 * running machine continues identically. Every test runs in a child
 * process (gtest death-test fork); the machine runs unthrottled. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/c64.h"
#include "machine/c64cia1.h"
#include "machine/c64keyboard.h"
#include "machine/c64snapshot.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/tempdir.h"
#include "video/vicii.h"

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

/* ---- boot ---- */

alarm_t *check_alarm = nullptr;

// Runs as an alarm from within the CPU loop and ends the child whatever it finds, so the alarm is
// never set again. On failure the whole screen becomes the message.
void boot_check(cycle_count_t offset, void *data)
{
    std::string text = c64machine_screen_text();
    /* The ROMs' banner, the free memory and the prompt below them. */
    size_t banner = text.find("OPEN ROMS GENERIC BUILD");
    size_t bytes = text.find("51199 BASIC BYTES FREE");
    size_t ready = text.find("READY.");
    bool ok = banner != std::string::npos && bytes != std::string::npos &&
              ready != std::string::npos && banner < bytes && bytes < ready;
    c64machine_exit(ok, ok ? "boot" : "screen:\n" + text);
}

// The run has no end of its own: boot_check leaves the process when its alarm comes due.
[[noreturn]] void child_boot(const std::string &roms)
{
    c64machine_start(roms);
    // Made after the start, which has to provide the main CPU's alarm context first.
    check_alarm = alarm_new(maincpu_alarm_context, "Check", boot_check, nullptr);
    /* The CPU loop resets first, which restarts the clock at 6. */
    alarm_set(check_alarm, 2 * PAL_SECOND);
    c64machine_run();
}

/* ---- snapshot round trip ---- */

struct machine_state_t {
    std::vector<BYTE> ram;
    mos6510_regs_t regs;
    cycle_count_t clk;
};

// The alarm and trap handlers are registered with a null data pointer, so the round trip keeps its
// state in these globals. They are not part of the emulated machine, so snap_phase goes on
// counting when the snapshot turns the clock back.
std::string snap_name;
machine_state_t state_a;
int snap_phase = 0;
cycle_count_t snap_clk = 0;
const cycle_count_t T1 = 2 * PAL_SECOND;

// Copies all 64 KB of RAM, the CPU registers and the clock. Chip state is not compared directly; a
// difference there shows only through its effect on these.
machine_state_t capture(void)
{
    machine_state_t st;
    st.ram.assign(c64_ram, c64_ram + 0x10000);
    st.regs = maincpu_regs;
    st.clk = maincpu_clk;
    return st;
}

// Called three times. At T1 it writes the snapshot; a second later it keeps state A and reads the
// snapshot back, which returns the clock to T1; after the same second is run again it compares
// state B with A.
void snap_trap(WORD pc, void *data)
{
    switch (snap_phase++) {
    case 0:
        snap_clk = maincpu_clk;
        if (c64_write_snapshot(snap_name.c_str(), 0, 0, 0) != 0)
            c64machine_exit(false, "write");
        alarm_set(check_alarm, T1 + PAL_SECOND);
        break;
    case 1:
        state_a = capture();
        if (c64_read_snapshot(snap_name.c_str(), 0) != 0)
            c64machine_exit(false, "read");
        if (maincpu_clk != snap_clk)
            c64machine_exit(false, "clock not restored");
        // The same absolute time as in the first pass. The clock is back near 2 seconds, so the
        // alarm at 3 seconds lies ahead again and both passes cover the same stretch.
        alarm_set(check_alarm, T1 + PAL_SECOND);
        break;
    default: {
        machine_state_t b = capture();
        if (b.clk != state_a.clk)
            c64machine_exit(false, "clock after a second: " + std::to_string(b.clk) + " vs " +
                                       std::to_string(state_a.clk));
        if (b.regs.pc != state_a.regs.pc || b.regs.a != state_a.regs.a ||
            b.regs.x != state_a.regs.x || b.regs.y != state_a.regs.y ||
            b.regs.sp != state_a.regs.sp)
            c64machine_exit(false, "registers");
        for (size_t i = 0; i < b.ram.size(); i++)
            if (b.ram[i] != state_a.ram[i]) {
                char buf[64];
                snprintf(buf, sizeof buf, "RAM differs at $%04zX", i);
                c64machine_exit(false, buf);
            }
        // Two machines stuck in the same way would also compare equal, so the prompt must be on
        // the screen too.
        std::string text = c64machine_screen_text();
        c64machine_exit(text.find("READY.") != std::string::npos, "snapshot");
    }
    }
}

// Only requests the trap and leaves the snapshot work to snap_trap, which sets the alarm anew for
// the next phase.
void snap_alarm(cycle_count_t offset, void *data)
{
    alarm_unset(check_alarm);
    interrupt_maincpu_trigger_trap(snap_trap, nullptr);
}

[[noreturn]] void child_snapshot(const std::string &roms, const std::string &name)
{
    snap_name = name;
    c64machine_start(roms);
    check_alarm = alarm_new(maincpu_alarm_context, "Check", snap_alarm, nullptr);
    alarm_set(check_alarm, T1);
    c64machine_run();
}

/* ---- light pen ---- */

/* 1: CIA1 PB4 driven from 1 to 0; 2: PB4 stays 1 (no trigger); 3: a key
   of matrix column 4 goes down. */
[[noreturn]] void child_light_pen(const std::string &roms, int how)
{
    c64machine_start(roms);
    // The CPU loop never runs in this child, so the reset and the passing of time are done by
    // hand.
    maincpu_reset();
    maincpu_clk += 1000;
    switch (how) {
    case 1:
        // The data bit is set before the direction bit, so PB4 becomes an output already at 1 and
        // the setup itself makes no falling edge.
        cia1_store(0xDC01, 0x10);
        cia1_store(0xDC03, 0x10);
        maincpu_clk += 4;
        cia1_store(0xDC01, 0x00);
        break;
    case 2:
        cia1_store(0xDC01, 0x10);
        cia1_store(0xDC03, 0x10);
        maincpu_clk += 4;
        // The value is $FF: the other bits change, but they are inputs, and PB4 stays at 1.
        cia1_store(0xDC01, 0xEF | 0x10);
        break;
    default: {
        int32_t rows[16] = {};
        // Bit 4 stands for column 4, in row 7 of the matrix.
        rows[7] = 0x10;
        c64_keyboard_matrix_hook(rows);
        break;
    }
    }
    // Bit 3 of $D019 is the VIC-II's light-pen interrupt flag, which is latched even when that
    // interrupt is not enabled.
    bool latched = (vicii_peek(0xD019) & 0x08) != 0;
    c64machine_exit(latched == (how != 2), "light pen");
}

using C64Boot = FreeRomsTest;

} // namespace

TEST_F(C64Boot, BootsToTheBasicPromptWithinTwoSeconds)
{
    EXPECT_EXIT(child_boot(roms), ::testing::ExitedWithCode(0), "child ok: boot");
}

TEST_F(C64Boot, LightPenFromPb4FallingEdgeAndColumnFourKey)
{
    // Each case has a child of its own, so a flag latched by one cannot carry over to the next.
    for (int how : {1, 2, 3}) {
        SCOPED_TRACE(how);
        EXPECT_EXIT(child_light_pen(roms, how), ::testing::ExitedWithCode(0),
                    "child ok: light pen");
    }
}

TEST_F(C64Boot, SnapshotWrittenAndReadBackContinuesIdentically)
{
    // Owned by the parent, so the directory outlasts the child that writes and reads the snapshot
    // in it.
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    std::string name = tmp.file("machine.zsn");
    EXPECT_EXIT(child_snapshot(roms, name), ::testing::ExitedWithCode(0), "child ok: snapshot");
}
