/* monfixture.h - the monitor on its own for tests: console mode's console
 * writing into a temporary file that the test reads back, the 6502
 * description, and mon_init over the CPU interfaces a test gives it (flat
 * RAM of its own, or the main CPU's over tests/support/cpubus, released
 * after the test). */
#ifndef ZEMU_TESTS_MONFIXTURE_H
#define ZEMU_TESTS_MONFIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "framework/interrupt.h"
#include "monitor/montypes.h"
#include "support/tempdir.h"

class MonFixture : public ::testing::Test {
  protected:
    mon_cpu_type_t cpu = {};
    FILE *in = nullptr, *out = nullptr;

    /* Opens the console and starts the monitor with the 6502 description,
       the main CPU's interface and those of drives 8-11 (NULL: none). */
    void start(mon_interface_t *main_if, mon_interface_t *drive_if[4]);
    void TearDown() override;

    /* Console output since the last call. */
    std::string text();
    /* One line as the prompt loop hands it over. */
    static void type(const std::string &line);
};

/* The monitor over the main CPU's interface on tests/support/cpubus's flat
   RAM. What the bare CPU got (its interface, interrupt status and alarm
   context) is released after each test: a later machine test of the same
   program starts its own and would leave these unreachable. */
class MonMainCpuFixture : public MonFixture {
  protected:
    /* cpubus's flat RAM, then start() with the main CPU and these drives. */
    void start_on_main_cpu(mon_interface_t *drive_if[4]);
    void TearDown() override;
};

/* The same for tests on tests/support/drivebus's flat drive map: the body
   runs in a child, so that the map and the drive's registers stay out of
   the machine tests that follow in this program. */
class MonDriveMapFixture : public MonMainCpuFixture {
  protected:
    void SetUp() override {}
    void TearDown() override {} /* all of it happens in the child */

    /* Runs body in a child with a temporary folder of the parent's; the
       text body returns, or "" when the child failed. */
    std::string in_child(const std::function<std::string(const TestTempDir &)> &body);
};

/* A CPU whose memory is the 64 KiB at ram (every bank), with its
   registers, clock and interrupt status, for the monitor's interface. */
struct MonRamCpu {
    mos6510_regs_t regs = {};
    cycle_count_t clk = 0;
    interrupt_status_t int_status = {};
    mon_interface_t iface = {};

    explicit MonRamCpu(BYTE *ram);
    MonRamCpu(const MonRamCpu &) = delete; /* the interface points into it */
    MonRamCpu &operator=(const MonRamCpu &) = delete;
};

#endif
