/* Tests of the ROM traps: installing over the check bytes, removal, the three
 * handler results, "VirtualDevices" switching every patch and telling the
 * bus glue, and the exact messages. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/traps.h"
#include "support/logcapture.h"

namespace {

/* The ROM copy the traps live in, and how often it was written. */
static BYTE rom[0x10000];
static int stores;
static int func_result;
static int func_calls;
static DWORD pc;       /* the exported program counter the handler gets */
static BYTE reg_a;     /* a register the trap function changes */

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
    reg_a = 0x42; /* the handler works on the exported registers */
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
        pc = 0;
        reg_a = 0;
    }
    void TearDown() override
    {
        traps_shutdown();
        traps_set_virtual_devices(0, nullptr);
    }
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
    pc = 0xED24;
    EXPECT_EQ(traps_handler(&pc), -1);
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
    pc = 0xED24;
    func_result = 1;
    EXPECT_EQ(traps_handler(&pc), 0);
    EXPECT_EQ(pc, 0xEDABu);
    EXPECT_EQ(reg_a, 0x42);
    EXPECT_EQ(func_calls, 1);

    /* Declined: the three replaced bytes, opcode lowest. */
    pc = 0xEEA9;
    func_result = 0;
    EXPECT_EQ(traps_handler(&pc), 0xDD00AD);
    EXPECT_EQ(pc, 0xEEA9u);
    pc = 0xED24;
    EXPECT_EQ(traps_handler(&pc), 0xEE9720);

    /* No trap at this address: a real BRK. */
    pc = 0xE5A0;
    EXPECT_EQ(traps_handler(&pc), -1);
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

/* The machine's bus glue hears every value of the setting, after the
   patches. */
static std::string hook_calls;
static void bus_hook(int value)
{
    hook_calls += std::to_string(value) + (rom[0xED24] == 0x00 ? "p" : "u");
}

TEST_F(TrapsTest, VirtualDevicesHookFollowsTheSetting)
{
    traps_add(&listen_trap);
    hook_calls.clear();
    traps_set_virtual_devices_hook(bus_hook);
    traps_set_virtual_devices(1, nullptr);
    traps_set_virtual_devices(1, nullptr);
    traps_set_virtual_devices(0, nullptr);
    traps_set_virtual_devices_hook(nullptr);
    traps_set_virtual_devices(1, nullptr);
    EXPECT_EQ(hook_calls, "1p1p0u");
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

} // namespace
