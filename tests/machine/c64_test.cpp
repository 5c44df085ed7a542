/* c64_test.cpp - the machine glue: the video standard and its timing, the
 * machine's settings (ROM names, EmuID) and options, the raster position
 * and second-SID checks. Tests that start the machine's modules run in a
 * child process (gtest death-test fork), so each starts from a fresh
 * program. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "drive/drive.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "app/initcmdline.h"
#include "framework/log.h"
#include "app/machine.h"
#include "app/main.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cart.h"
#include "support/freeroms.h"

namespace
{

// Ends the child with both things the parent's EXPECT_EXIT checks: the exit status, and a line on
// stderr that its pattern matches, such as "child ok: timing". _exit leaves at once, without
// running the exit handlers or static destructors inherited through the fork.
[[noreturn]] void child_done(bool ok, const char *what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what);
    _exit(ok ? 0 : 1);
}

/* The start-up's first steps: the main CPU's state, the machine's chip
   contexts, the system-file search, every setting and option with its
   factory value. */
bool start_registered(void)
{
    console_mode = 1;
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    sysfile_init("C64");
    // The chain stops at the first failure, so the factory values are applied only once all
    // settings and options have registered.
    return init_register_resources() == 0 && init_register_options() == 0 &&
           resources_set_defaults() == 0;
}

// Looks at the pending flag without clearing it. A caller that wants to know whether one
// particular step asked for a reset must call interrupt_status_reset before that step.
bool reset_requested(void)
{
    return (maincpu_int_status->global_pending_int & INTFLAG_RESET) != 0;
}

// Callers hand the result straight to strcmp, so the name must be a string setting that
// start_registered has already registered.
const char *string_value(const char *name)
{
    const char *v = nullptr;
    resources_get_value(name, &v);
    return v;
}

} // namespace

/* ------------------------------------------------------------------------
 * Pure services */

TEST(C64Glue, RasterPositionFromTheMainClock)
{
    // The clock is a global shared with the other tests of this process, so it is put back before
    // the results are checked.
    cycle_count_t saved = maincpu_clk;
    maincpu_clk = 19656 * 3 + 63 * 10 + 5;
    unsigned int line = 0, cycle = 0;
    c64_raster_pos(&line, &cycle);
    maincpu_clk = saved;
    EXPECT_EQ(line, 10u);
    EXPECT_EQ(cycle, 5u);
}

TEST(C64Glue, SecondSidAddresses)
{
    // Both ends of the two accepted ranges, $D420-$D7E0 and $DE00-$DFE0, with addresses just
    // outside them. $D400 is the first SID's own place, and $D5A7 shows that an address need not
    // be a multiple of 32.
    const struct {
        WORD addr;
        int result;
    } cases[] = {{0xD420, 0}, {0xD7E0, 0}, {0xDE00, 0}, {0xDFE0, 0}, {0xD5A7, 0},
                 {0xD400, -1}, {0xD7E1, -1}, {0xDDFF, -1}, {0xDFE1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(c64_sid_address_valid(c.addr), c.result) << std::hex << c.addr;
}

/* ------------------------------------------------------------------------
 * Video standard */

namespace
{
// Goes from PAL to NTSC to old NTSC in one process, with the pending reset cleared between steps
// so that each check sees only what its own step requested.
[[noreturn]] void child_ntsc_option(void)
{
    if (!start_registered())
        child_done(false, "registration");
    /* The factory value was a change: PAL applied, a hard reset asked. */
    if (!reset_requested() || c64_timing.cycles_per_frame != 19656 ||
        clkguard_get_base(maincpu_clk_guard) != 19656)
        child_done(false, "factory PAL");
    // Drops the reset that the factory value asked for; otherwise the check after -ntsc would pass
    // even if the option requested none.
    interrupt_status_reset(maincpu_int_status);

    // Writable arrays, because string literals cannot stand in for the char * elements of argv.
    // The count of 2 leaves out the closing null.
    char arg0[] = "zemu", arg1[] = "-ntsc";
    char *argv[] = {arg0, arg1, nullptr};
    if (init_cmdline_check_args(2, argv) < 0)
        child_done(false, "-ntsc");
    // 65 cycles times 263 lines gives the 17095 cycles of a frame, and the clock guard's base has
    // to follow that frame length.
    if (c64_timing.cycles_per_line != 65 || c64_timing.lines_per_frame != 263 ||
        c64_timing.cycles_per_frame != 17095 || c64_timing.cycles_per_second != 1022730 ||
        clkguard_get_base(maincpu_clk_guard) != 17095 || !reset_requested() ||
        c64_get_cycles_per_second() != 1022730)
        child_done(false, "NTSC timing");

    /* The same value again changes nothing and resets nothing. */
    interrupt_status_reset(maincpu_int_status);
    if (resources_set_value("MachineVideoStandard", -2) != 0 || reset_requested())
        child_done(false, "same value");
    /* Only -1, -2 and -3 exist. */
    if (resources_set_value("MachineVideoStandard", 0) == 0 ||
        resources_set_value("MachineVideoStandard", -4) == 0 || reset_requested() ||
        c64_video_standard != -2)
        child_done(false, "refused values");

    // 64 times 262 is 16768 cycles, and 1022730 / 16768 gives the refresh rate. It is compared
    // exactly, so even a change in rounding fails here. The reset flag was still clear after the
    // refused values, so this reset comes from -3.
    if (resources_set_value("MachineVideoStandard", -3) != 0 ||
        c64_timing.cycles_per_line != 64 || c64_timing.lines_per_frame != 262 ||
        c64_timing.cycles_per_frame != 16768 || c64_timing.refresh_rate != 60.99296278625955 ||
        !reset_requested())
        child_done(false, "old NTSC");
    child_done(true, "timing");
}
} // namespace

// gtest runs suites whose names end in DeathTest before the others. The settings, timing and
// interrupt state changed by the child are lost with it.
TEST(C64GlueDeathTest, NtscOptionAppliesTimingAndHardReset)
{
    EXPECT_EXIT(child_ntsc_option(), ::testing::ExitedWithCode(0), "child ok: timing");
}

/* ------------------------------------------------------------------------
 * Settings */

namespace
{
[[noreturn]] void child_emu_id(void)
{
    if (!start_registered())
        child_done(false, "registration");
    // The type is set directly, which stands in for attaching a cartridge image.
    cart_current_type = CARTRIDGE_IEEE488;
    if (resources_set_value("EmuID", 1) == 0 || c64_emu_id_enabled != 0)
        child_done(false, "refused with a cartridge");
    // The cartridge is still in place here: only switching the setting on is refused, not
    // switching it off.
    if (resources_set_value("EmuID", 0) != 0)
        child_done(false, "0 always accepted");
    cart_current_type = CARTRIDGE_NONE;
    // Any nonzero value is meant to be kept as 1, so 5 must not show up in the variable.
    if (resources_set_value("EmuID", 5) != 0 || c64_emu_id_enabled != 1)
        child_done(false, "stored as 1");
    child_done(true, "emuid");
}
} // namespace

TEST(C64GlueDeathTest, EmuIdRefusedWhileACartridgeIsAttached)
{
    EXPECT_EXIT(child_emu_id(), ::testing::ExitedWithCode(0), "child ok: emuid");
}

namespace
{
[[noreturn]] void child_rom_names(const char *roms)
{
    if (!start_registered())
        child_done(false, "registration");
    log_init();
    if (resources_set_value("Directory", roms) != 0)
        child_done(false, "Directory");
    /* Before the memory is loaded a name is only kept. */
    if (resources_set_value("BasicName", "nonexistent-basic") != 0 ||
        strcmp(string_value("BasicName"), "nonexistent-basic") != 0)
        child_done(false, "kept before loading");
    // A loadable name goes back in first, since mem_load would otherwise look for the nonexistent
    // file.
    if (resources_set_value("BasicName", "basic") != 0 || mem_load() != 0)
        child_done(false, "mem_load");

    // A copy taken after loading, to show later that the failed KernalName change left the ROM
    // bytes alone. The other two ROMs are checked by name only.
    BYTE kernal[C64_KERNAL_ROM_SIZE];
    memcpy(kernal, c64_kernal_rom, sizeof kernal);
    const struct {
        const char *setting, *good;
    } cases[] = {{"KernalName", "kernal"}, {"BasicName", "basic"}, {"ChargenName", "chargen"}};
    for (const auto &c : cases) {
        // With the memory loaded, a new name is tried at once, so a file that cannot be read makes
        // the setting itself fail.
        if (resources_set_value(c.setting, "/nonexistent/rom") == 0)
            child_done(false, c.setting);
        if (strcmp(string_value(c.setting), c.good) != 0)
            child_done(false, "old name kept");
    }
    if (memcmp(kernal, c64_kernal_rom, sizeof kernal) != 0)
        child_done(false, "old image kept");
    child_done(true, "rom names");
}
} // namespace

TEST(C64GlueDeathTest, RomNameThatCannotLoadKeepsTheOldNameAndImage)
{
    std::string roms;
    // Done in the parent, because a skip has to return from the test body; the child is only given
    // the path.
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(child_rom_names(roms.c_str()), ::testing::ExitedWithCode(0),
                "child ok: rom names");
}
