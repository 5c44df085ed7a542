/* Tests of the ROM traps: installing over the check bytes, removal, the three
 * handler results, "VirtualDevices" switching every patch, and the exact
 * messages. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/traps.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/cpubus.h"
#include "support/logcapture.h"

namespace {

/* The ROM copy the traps live in, and how often it was written. */
static BYTE rom[0x10000];
static int stores;
static int func_result;
static int func_calls;

static BYTE rom_read(WORD addr)
{
    return rom[addr];
}

static void rom_store(WORD addr, BYTE value)
{
    rom[addr] = value;
    stores++;
}

static int trap_func(void)
{
    func_calls++;
    maincpu_regs.a = 0x42; /* the handler works on the exported registers */
    return func_result;
}

static const trap_t listen_trap = {"SerialListen", 0xED24, 0xEDAB, {0x20, 0x97, 0xEE},
                                   trap_func,      rom_read, rom_store};
static const trap_t ready_trap = {"SerialReady", 0xEEA9, 0xEDAB, {0xAD, 0x00, 0xDD},
                                  trap_func,     rom_read, rom_store};
/* Same address as listen_trap, another row. */
static const trap_t listen_alias = {"ListenAlias", 0xED24, 0xEDAB, {0x20, 0x97, 0xEE},
                                    trap_func,     rom_read, rom_store};
static const trap_t wrapping_trap = {"Wrap", 0xFFFF, 0xE000, {0x11, 0x22, 0x33},
                                     trap_func, rom_read, rom_store};
static const trap_t never_added = {"Nope", 0xE000, 0xE003, {0, 0, 0},
                                   trap_func, rom_read, rom_store};

class TrapsTest : public ::testing::Test {
  public:
    void SetUp() override
    {
        traps_shutdown();
        traps_set_virtual_devices(0, nullptr);
        traps_init();
        memset(rom, 0xEA, sizeof(rom));
        memcpy(&rom[0xED24], "\x20\x97\xEE", 3);
        memcpy(&rom[0xEEA9], "\xAD\x00\xDD", 3);
        rom[0xFFFF] = 0x11;
        rom[0x0000] = 0x22;
        rom[0x0001] = 0x33;
        stores = 0;
        func_calls = 0;
        func_result = 1;
        saved_regs = maincpu_regs;
    }
    void TearDown() override
    {
        traps_shutdown();
        traps_set_virtual_devices(0, nullptr);
        maincpu_regs = saved_regs;
    }

    mos6510_regs_t saved_regs{};
};

TEST_F(TrapsTest, InstallPatchesTheOpcodeAndRemovalRestoresIt)
{
    traps_set_virtual_devices(1, nullptr);
    EXPECT_EQ(traps_add(&listen_trap), 0);
    EXPECT_EQ(rom[0xED24], 0x00);
    EXPECT_EQ(rom[0xED25], 0x97); /* only the first byte is patched */

    EXPECT_EQ(traps_remove(&listen_trap), 0);
    EXPECT_EQ(rom[0xED24], 0x20);
    /* Gone from the list: the handler finds nothing there now. */
    maincpu_regs.pc = 0xED24;
    EXPECT_EQ(traps_handler(), -1);
}

TEST_F(TrapsTest, CheckBytesMustMatch)
{
    traps_set_virtual_devices(1, nullptr);
    rom[0xED26] = 0xEF; /* another Kernal */
    LogCapture log;
    EXPECT_EQ(traps_add(&listen_trap), 0);
    EXPECT_EQ(log.text(), "Traps: Error - Incorrect checkbyte for trap `SerialListen'.  Not installed.\n");
    EXPECT_EQ(rom[0xED24], 0x20);
    EXPECT_EQ(stores, 0);
}

TEST_F(TrapsTest, CheckBytesWrapAt64K)
{
    traps_set_virtual_devices(1, nullptr);
    traps_add(&wrapping_trap);
    EXPECT_EQ(rom[0xFFFF], 0x00);
}

TEST_F(TrapsTest, HandlerResults)
{
    traps_set_virtual_devices(1, nullptr);
    traps_add(&listen_trap);
    traps_add(&ready_trap);

    /* Handled: continue at the resume address. */
    maincpu_regs.pc = 0xED24;
    func_result = 1;
    EXPECT_EQ(traps_handler(), 0);
    EXPECT_EQ(maincpu_regs.pc, 0xEDABu);
    EXPECT_EQ(maincpu_regs.a, 0x42);
    EXPECT_EQ(func_calls, 1);

    /* Declined: the three replaced bytes, opcode lowest. */
    maincpu_regs.pc = 0xEEA9;
    func_result = 0;
    EXPECT_EQ(traps_handler(), 0xDD00AD);
    EXPECT_EQ(maincpu_regs.pc, 0xEEA9u);
    maincpu_regs.pc = 0xED24;
    EXPECT_EQ(traps_handler(), 0xEE9720);

    /* No trap at this address: a real BRK. */
    maincpu_regs.pc = 0xE5A0;
    EXPECT_EQ(traps_handler(), -1);
    EXPECT_EQ(func_calls, 3);
}

TEST_F(TrapsTest, VirtualDevicesSwitchesEveryPatch)
{
    traps_add(&listen_trap);
    traps_add(&ready_trap);
    EXPECT_EQ(stores, 0); /* disabled: nothing patched */
    EXPECT_EQ(rom[0xED24], 0x20);

    EXPECT_EQ(traps_set_virtual_devices(1, nullptr), 0);
    EXPECT_EQ(rom[0xED24], 0x00);
    EXPECT_EQ(rom[0xEEA9], 0x00);
    EXPECT_EQ(stores, 2);

    /* Enabling again installs nothing. */
    traps_set_virtual_devices(1, nullptr);
    EXPECT_EQ(stores, 2);

    traps_set_virtual_devices(0, nullptr);
    EXPECT_EQ(rom[0xED24], 0x20);
    EXPECT_EQ(rom[0xEEA9], 0xAD);
    EXPECT_EQ(stores, 4);
    traps_set_virtual_devices(0, nullptr);
    EXPECT_EQ(stores, 4);

    /* While disabled, removal leaves memory alone. */
    EXPECT_EQ(traps_remove(&ready_trap), 0);
    EXPECT_EQ(stores, 4);
}

TEST_F(TrapsTest, RemovingAnUnknownTrapIsReported)
{
    LogCapture log;
    EXPECT_EQ(traps_remove(&never_added), -1);
    EXPECT_EQ(log.text(), "Traps: Error - Trap `Nope' not found.\n");
}

TEST_F(TrapsTest, RemovalFindsTheTrapByAddress)
{
    traps_set_virtual_devices(1, nullptr);
    traps_add(&listen_trap);
    EXPECT_EQ(traps_remove(&listen_alias), 0);
    EXPECT_EQ(rom[0xED24], 0x20);
    EXPECT_EQ(traps_remove(&listen_trap), -1);
}

TEST_F(TrapsTest, RemovingAPatchThatIsNotThereIsReported)
{
    traps_set_virtual_devices(1, nullptr);
    traps_add(&listen_trap);
    rom[0xED24] = 0x20; /* something rewrote the ROM copy */
    LogCapture log;
    EXPECT_EQ(traps_remove(&listen_trap), 0);
    EXPECT_EQ(log.text(), "Traps: Error - No trap `SerialListen' installed?\n");
    EXPECT_EQ(rom[0xED24], 0x20);
}

/* "VirtualDevices" comes up enabled, and the two options switch it. */
TEST_F(TrapsTest, SettingAndOptions)
{
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(traps_resources_init(), 0);
    ASSERT_EQ(traps_cmdline_options_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    int v = -1;
    resources_get_value("VirtualDevices", &v);
    EXPECT_EQ(v, 1);
    traps_add(&listen_trap);
    EXPECT_EQ(rom[0xED24], 0x00);

    char prog[] = "zemu", off[] = "+virtualdev", on[] = "-virtualdev";
    char *args_off[] = {prog, off, nullptr};
    int argc = 2;
    EXPECT_EQ(cmdline_parse(&argc, args_off), 0);
    resources_get_value("VirtualDevices", &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(rom[0xED24], 0x20);

    char *args_on[] = {prog, on, nullptr};
    argc = 2;
    EXPECT_EQ(cmdline_parse(&argc, args_on), 0);
    resources_get_value("VirtualDevices", &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(rom[0xED24], 0x00);

    const cmdline_option_t *opts = cmdline_get_options();
    int n = cmdline_get_num_options();
    int found = 0;
    for (int i = 0; i < n; i++) {
        if (strcmp(opts[i].name, "-virtualdev") == 0) {
            EXPECT_STREQ(opts[i].description, "Enable general mechanisms for fast disk/tape emulation");
            found++;
        } else if (strcmp(opts[i].name, "+virtualdev") == 0) {
            EXPECT_STREQ(opts[i].description, "Disable general mechanisms for fast disk/tape emulation");
            found++;
        }
    }
    EXPECT_EQ(found, 2);
    cmdline_shutdown();
    resources_shutdown();
}

/* ------------------------------------------------------------------------ */
/* On the running CPU */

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

class TrapsCpuTest : public TrapsTest {
  public:
    void SetUp() override
    {
        TrapsTest::SetUp();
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
