/* Tests of the ROM traps on the running main CPU: a handled trap resumes
 * behind the routine, a declined one runs the replaced instruction with its
 * own timing, and a BRK without a trap is a real BRK. */
#include <gtest/gtest.h>

#include "framework/traps.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/cpubus.h"

namespace {

/* A Kernal-like routine at $E100 (LDA #$01, RTS) called from $C000 with
   JSR $E100, STA $0400; the run stops at $C006. The trap lives in RAM that
   the CPU executes from. */
static BYTE cpu_ram_read(WORD addr)
{
    return c64_ram[addr];
}

static void cpu_ram_store(WORD addr, BYTE value)
{
    c64_ram[addr] = value;
}

static int cpu_trap_result;
static int cpu_trap_func(void)
{
    if (!cpu_trap_result)
        return 0;
    maincpu_regs.a = 0x77;
    return 1;
}

static const trap_t cpu_trap = {"Routine", 0xE100, 0xE102, {0xA9, 0x01, 0x60},
                                cpu_trap_func, cpu_ram_read, cpu_ram_store};

class TrapsCpuTest : public ::testing::Test {
  public:
    void SetUp() override
    {
        traps_shutdown();
        traps_set_virtual_devices(0, nullptr);
        traps_init();
        mem_build_tables();
        cpubus_flat_setup();
        if (!mem_rom_trap_allowed(0xE100))
            GTEST_SKIP() << "the memory map does not allow ROM traps at $E100";
        maincpu_regs.sp = 0xFF;
        const BYTE caller[] = {0x20, 0x00, 0xE1, 0x8D, 0x00, 0x04};
        const BYTE routine[] = {0xA9, 0x01, 0x60};
        const BYTE brk_vector[] = {0x00, 0xD0};
        cpubus_poke(0xC000, caller, sizeof caller);
        cpubus_poke(0xE100, routine, sizeof routine);
        cpubus_poke(0xFFFE, brk_vector, sizeof brk_vector);
    }
    void TearDown() override
    {
        traps_shutdown();
        traps_set_virtual_devices(0, nullptr);
    }

    /* Cycles from $C000 until the CPU reaches stop. */
    static cycle_count_t run(int stop)
    {
        cycle_count_t start = maincpu_clk;
        maincpu_bare_config_t cfg = {1000, stop, nullptr};
        EXPECT_EQ(maincpu_run_bare(0xC000, &cfg), MAINCPU_BARE_STOP_PC);
        return maincpu_clk - start;
    }
};

TEST_F(TrapsCpuTest, HandledTrapResumesBehindTheRoutine)
{
    traps_set_virtual_devices(1, nullptr);
    traps_add(&cpu_trap);
    ASSERT_EQ(c64_ram[0xE100], 0x00);
    cpu_trap_result = 1;
    /* JSR 6, the trap's BRK 7, RTS 6, STA 4. */
    EXPECT_EQ(run(0xC006), 23u);
    EXPECT_EQ(c64_ram[0x0400], 0x77);
}

TEST_F(TrapsCpuTest, DeclinedTrapRunsTheReplacedInstruction)
{
    traps_set_virtual_devices(1, nullptr);
    traps_add(&cpu_trap);
    cpu_trap_result = 0;
    /* Exactly as without a trap: JSR 6, LDA # 2, RTS 6, STA 4. */
    EXPECT_EQ(run(0xC006), 18u);
    EXPECT_EQ(c64_ram[0x0400], 0x01);
}

TEST_F(TrapsCpuTest, BrkWithoutATrapIsARealBrk)
{
    c64_ram[0xE100] = 0x00;
    run(0xD000);
    /* BRK pushed its address + 2 and the status with B set. */
    EXPECT_EQ(c64_ram[0x01FD], 0xE1);
    EXPECT_EQ(c64_ram[0x01FC], 0x02);
    EXPECT_NE(c64_ram[0x01FB] & 0x10, 0);
}

} // namespace
