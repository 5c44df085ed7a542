/* driveresources_test.cpp - the drive settings and options on the machine
 * as the program starts it (in a death-test child, on the free ROMs) and
 * in the real program: models refused for want of their bus or ROM, the
 * dual-drive rule, the extension option's range, the help texts, and
 * switching hardware-level emulation off, which writes a changed track
 * back and leaves an untouched image as it was. The drives start on a
 * blank 1541 ROM file; the IEEE-488 models get ROM files the tests make. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drive_fixture.h"
#include "drive/iecdrive.h"
#include "framework/resources.h"
#include "peripherals/cart.h"
#include "storage/diskimage_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

namespace
{

// The start value is one that no setting here uses, so a name that cannot be read shows up as
// -12345 in the failure message instead of passing for a real 0 or 1.
int setting(const char *name)
{
    int value = -12345;
    resources_get_value(name, &value);
    return value;
}

/* The settings on the started machine: skipped without the free ROMs. */
class DriveSettingsDeathTest : public FreeRomsTest
{
};

/* The machine started with a 1541 ROM and the arguments. */
void start_with_1541(const std::vector<std::string> &args)
{
    // Runs in the child process of a death test: it sets up global machine state that the parent
    // must not inherit.
    c64machine_start_with_blank_1541(testdata_free_roms(), args);
    // Without working drives the later checks would mean nothing, so the child ends here with a
    // reason of its own.
    if (!drive_init_done)
        c64machine_exit(false, "the drives did not start");
}

/* ------------------------------------------------------------------------ */
/* Models */

[[noreturn]] void child_type_option(const char *type)
{
    // The type comes in as a start-up option, where an unusable model is replaced; a later change
    // through the settings is refused instead, as child_missing_rom shows.
    start_with_1541({"-drive8type", type});
    int got = setting("Drive8Type");
    c64machine_exit(got == DRIVE_TYPE_1541 && drive_contexts[0]->drive->enabled,
                    "Drive8Type " + std::to_string(got));
}

TEST_F(DriveSettingsDeathTest, AModelWithoutItsBusBecomesA1541)
{
    // The 2031 needs an IEEE-488 bus and the 1551 its own parallel one, and this machine is
    // started with neither. The child must report success both by its exit code and by the text it
    // prints.
    EXPECT_EXIT(child_type_option("2031"), ::testing::ExitedWithCode(0), "child ok");
    EXPECT_EXIT(child_type_option("1551"), ::testing::ExitedWithCode(0), "child ok");
}

[[noreturn]] void child_missing_rom(void)
{
    start_with_1541({});
    LogCapture log;
    // Only the 1541 ROM was given, so the 1571 has none. A return of 0 would mean that the setting
    // was accepted.
    if (resources_set_value("Drive8Type", DRIVE_TYPE_1571) == 0)
        c64machine_exit(false, "the 1571 was taken without a ROM");
    // The setting and the drive are checked separately, as a refusal must leave both on the old
    // model.
    if (setting("Drive8Type") != DRIVE_TYPE_1541 || drive_contexts[0]->drive->type != DRIVE_TYPE_1541)
        c64machine_exit(false, "the old type went");
    if (log.text().find("Drive 8: Error - Drive type 1571 not set: its ROM image is not loaded.\n")
        == std::string::npos)
        c64machine_exit(false, "log: " + log.text());
    c64machine_exit(true, "refused");
}

TEST_F(DriveSettingsDeathTest, AfterStartUpAModelWithoutItsRomIsRefused)
{
    EXPECT_EXIT(child_missing_rom(), ::testing::ExitedWithCode(0), "child ok: refused");
}

[[noreturn]] void child_without_any_rom(void)
{
    // Unlike the other children, this one starts without the blank 1541 ROM. The drives then do
    // not initialise and unit 8 reads 0, but the wish for hardware-level emulation stays at 1.
    c64machine_start_with(testdata_free_roms(), {}, {});
    c64machine_exit(!drive_init_done && setting("Drive8Type") == 0
                        && setting("DriveTrueEmulation") == 1,
                    "Drive8Type " + std::to_string(setting("Drive8Type")));
}

TEST_F(DriveSettingsDeathTest, WithoutAnyRomUnit8HasNoDriveAndTheSettingStays)
{
    EXPECT_EXIT(child_without_any_rom(), ::testing::ExitedWithCode(0), "child ok");
}

/* `type` on unit 8, its ROM file given as `option` `rom`. */
[[noreturn]] void child_dual_drive(int type, const char *option, const std::string &rom)
{
    // Set before the start-up so that the IEEE-488 bus is there when the dual drive is chosen;
    // without it the model would lack its bus.
    cart_current_type = CARTRIDGE_IEEE488;
    // Unit 9 gets a 1541 first, so that there is a running drive for the dual one to push out.
    start_with_1541({"-drive9type", "1541", option, rom});
    if (setting("Drive9Type") != DRIVE_TYPE_1541)
        c64machine_exit(false, "unit 9 is no 1541");
    LogCapture log;
    if (resources_set_value("Drive8Type", type) != 0)
        c64machine_exit(false, "the dual drive was refused");
    if (setting("Drive9Type") != 0 || drive_contexts[1]->drive->enabled)
        c64machine_exit(false, "unit 9 still runs");
    if (log.text().find("Drive 8: Warning - Dual disk drive disables second emulated drive\n")
        == std::string::npos)
        c64machine_exit(false, "log: " + log.text());
    /* While it is there, unit 9 takes no drive. */
    LogCapture log9;
    // The answer is ignored on purpose: what counts is that the setting still reads 0 and that the
    // warning names drive 9 this time.
    resources_set_value("Drive9Type", DRIVE_TYPE_1541);
    c64machine_exit(setting("Drive9Type") == 0 && drive_contexts[0]->drive->enabled
                        && log9.text().find("Drive 9: Warning - Dual disk drive disables second "
                                            "emulated drive\n") != std::string::npos,
                    "dual");
}

TEST_F(DriveSettingsDeathTest, ADualDriveOnUnit8TakesUnit9)
{
    TestTempDir dir;
    // The contents do not matter, only that each ROM file exists with its size, 16 KB and 12 KB.
    // The 8050 takes its ROM through the -dos1001 option.
    std::string dos1001 = dir.write("dos1001", std::string(0x4000, '\xEA'));
    std::string dos4040 = dir.write("dos4040", std::string(0x3000, '\xEA'));
    EXPECT_EXIT(child_dual_drive(DRIVE_TYPE_8050, "-dos1001", dos1001),
                ::testing::ExitedWithCode(0), "child ok: dual");
    EXPECT_EXIT(child_dual_drive(DRIVE_TYPE_4040, "-dos4040", dos4040),
                ::testing::ExitedWithCode(0), "child ok: dual");
}

/* ------------------------------------------------------------------------ */
/* Hardware-level emulation switched off */

[[noreturn]] void child_true_drive_off(const std::string &path, bool write)
{
    start_with_1541({});
    drive_t *drive = drive_contexts[0]->drive;
    if (!drive->enabled)
        c64machine_exit(false, "unit 8 is not on");
    DriveImageFixture fx(drive, DRIVE_TYPE_1541);
    fx.attach(path);
    // Off and on again with the disk in, so the image has to survive a full round before anything
    // is written to it.
    if (resources_set_value("DriveTrueEmulation", 0) != 0
        || resources_set_value("DriveTrueEmulation", 1) != 0)
        c64machine_exit(false, "switching");
    if (write) {
        // Fills the raw track directly, past the drive's own write path: 19 sectors, as many as
        // track 18 holds, in a pattern the parent can build again.
        drive_fixture_encode_track(drive, 18, drive_fixture_sectors(19, 0x21));
        // The changed flag speaks for the track under the head, so the head goes to half track 36,
        // which is track 18, before the flag is set.
        drive_set_half_track(36, drive);
        drive->track_dirty = 1;
    }
    if (resources_set_value("DriveTrueEmulation", 0) != 0)
        c64machine_exit(false, "switching off");
    fx.detach();
    // The child can vouch only for the drive being off. Whether the track was written shows in the
    // file, which the parent reads after the child has ended.
    c64machine_exit(!drive->enabled, "off");
}

TEST_F(DriveSettingsDeathTest, SwitchingOffWritesTheChangedTrackBack)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir dir;
    std::string path = dir.file("d.d64");
    ASSERT_EQ(run_tool({"cc1541", "-q", "-n", "DISK", path}), 0);
    bytes_t before = slurp(path);

    // The run without a write comes first, while `before` still describes the file; the second run
    // changes it.
    EXPECT_EXIT(child_true_drive_off(path, false), ::testing::ExitedWithCode(0), "child ok: off");
    EXPECT_EQ(slurp(path), before) << "an image nobody wrote changed";

    EXPECT_EXIT(child_true_drive_off(path, true), ::testing::ExitedWithCode(0), "child ok: off");
    // Opened afresh by path, so the sectors come from the file and not from anything held in
    // memory.
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(drive_fixture_read_track(image.get(), 18, DISKIMAGE_TYPE_D64),
              drive_fixture_sectors(19, 0x21));
}

/* ------------------------------------------------------------------------ */
/* The options in the program */

TEST(DriveOptions, HelpListsTheDriveOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    // -1 means that the program could not be run at all; other results are left to the text checks
    // below.
    ASSERT_NE(proc.run({"-help"}), -1);
    std::string out = proc.out();
    // Each entry is matched with its line breaks and tab, so an option must be followed directly
    // by its own description.
    for (const char *entry :
         {"-drive8type <type>\n\tSet drive type (0: no drive)\n",
          "-drive9extend <method>\n\tSet drive 8 40 track extension policy (0: never, 1: ask, 2: "
          "on access)\n",
          "-truedrive\n\tEnable hardware-level emulation of disk drives\n",
          "+truedrive\n\tDisable hardware-level emulation of disk drives\n"})
        EXPECT_NE(out.find(entry), std::string::npos) << entry;
}

TEST(DriveOptions, AnExtensionPolicyOutOfRangeEndsTheStartUp)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    // The policies run from 0 to 2, which makes 3 the first value out of range.
    int status = proc.run({"-console", "-drive8extend", "3"});
    // The exit code is valid only after a normal exit, so a crash by signal has to be ruled out
    // first.
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    // An exit status keeps only eight bits, so -1 arrives as 255.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(proc.err().find("Argument '3' not valid for option `-drive8extend'.\n"),
              std::string::npos)
        << proc.err();
}

} // namespace
