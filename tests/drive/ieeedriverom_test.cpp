/* ieeedriverom_test.cpp - the IEEE-488 family's DOS ROMs on the machine as
 * the program starts it (in a death-test child, on the free ROMs with ROM
 * files made by the test beside them): the errors of missing and wrongly
 * sized files (the loaders run once more after start-up to catch them), the copies into every drive of a model, reading by model,
 * a failed reload, and the options in the program's help. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/driverom.h"
#include "drive/ieeedrive.h"
#include "framework/resources.h"
#include "peripherals/cart.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

namespace
{

// Adds nothing to FreeRomsTest but a name for the suite. The checks run inside a child process:
// each failure there ends it through c64machine_exit(false, ...), and the parent sees just the
// exit code and the "child ok: ..." text.
class IeeeDriveRomDeathTest : public FreeRomsTest
{
};

/* `size` bytes, each from its offset and a seed. */
std::string rom_bytes(size_t size, unsigned int seed)
{
    std::string s(size, '\0');
    // The i >> 8 term makes the 256-byte pages of a file differ, as i * 13 alone repeats every 256
    // bytes; a copy shifted by whole pages is noticed too. The seed sets files apart at equal
    // offsets. With seed 3, offset 0x1123 gives 199 + 17 + 3 = 219.
    for (size_t i = 0; i < size; i++)
        s[i] = (char)((i * 13 + (i >> 8) + seed) & 0xFF);
    return s;
}

bool contains(const std::string &text, const std::string &what)
{
    return text.find(what) != std::string::npos;
}

/* The drive's ROM image from $C000 (or `start`) equals the file's bytes. */
bool drive_has(unsigned int number, const std::string &rom, WORD start = 0xC000)
{
    // The image is indexed from $8000, so $C000 becomes offset 0x4000 and a 16 KB ROM fills it up
    // to 0x7FFF.
    const BYTE *image = drive_contexts[number]->drive->rom + (start & 0x7FFF);
    // The explicit length keeps zero bytes in the image from ending the comparison early.
    return std::string((const char *)image, rom.size()) == rom;
}

[[noreturn]] void child_without_files(void)
{
    c64machine_start_with(testdata_free_roms(), {}, {});
    /* The loaders once more, as start-up ran them, with the log caught. */
    LogCapture log;
    // Both must hold without ROM files: the loader answers -1, and start-up left drive_init_done
    // unset.
    if (driverom_load_all() != -1 || drive_init_done)
        c64machine_exit(false, "a drive ROM was found");
    std::string text = log.text();
    for (const char *model : {"2031", "2040", "3040", "4040"})
        if (!contains(text, std::string("IEEEDriveROM: Error - ") + model
                                + " ROM image not found.  Hardware-level " + model
                                + " emulation is not available.\n"))
            c64machine_exit(false, std::string("no line for ") + model + ": " + text);
    // One ROM serves the 1001, 8050 and 8250, so its line names all three and does not fit the
    // loop's pattern.
    if (!contains(text, "IEEEDriveROM: Error - 1001 ROM image not found.  Hardware-level "
                        "1001/8050/8250 emulation is not available.\n"))
        c64machine_exit(false, "no line for the 1001: " + text);
    c64machine_exit(contains(text, "DriveROM: Error - No ROM image found at all!  Hardware-level "
                                   "emulation is not available.\n"),
                    "no ROM at all");
}

TEST_F(IeeeDriveRomDeathTest, WithoutRomFilesEveryModelSaysSo)
{
    EXPECT_EXIT(child_without_files(), ::testing::ExitedWithCode(0), "child ok: no ROM at all");
}

// The images the child compares against. Each has its own seed, so a ROM that lands in another
// model's place is told apart; r1001b is a second 1001 image to switch to.
struct RomFiles {
    std::string r2031 = rom_bytes(0x4000, 1);
    std::string r3040 = rom_bytes(0x3000, 3);
    std::string r4040 = rom_bytes(0x3000, 4);
    std::string r1001 = rom_bytes(0x4000, 5);
    std::string r1001b = rom_bytes(0x4000, 6);
};

std::string setting_string(const char *name)
{
    const char *value = nullptr;
    resources_get_value(name, (void *)&value);
    // A null value becomes text, since a std::string must not be built from a null pointer. The
    // result is a copy, so it still holds the old name after the resource changes.
    return value != nullptr ? value : "(null)";
}

[[noreturn]] void child_with_files(const std::string &dir, const RomFiles &files)
{
    cart_current_type = CARTRIDGE_IEEE488;
    c64machine_start_with(testdata_free_roms() + ";" + dir, {}, {});
    if (!drive_init_done)
        c64machine_exit(false, "the drives did not start");
    LogCapture log;
    // Start-up has already loaded the ROMs, but before the log was caught; this second load
    // produces the lines checked below.
    ieeedrive_rom_load();
    std::string text = log.text();
    // The 2040 file is there but has 0x4000 bytes, and a wrong size is reported with the same line
    // as a missing file.
    if (!contains(text, "IEEEDriveROM: Error - 2040 ROM image not found.  Hardware-level 2040 "
                        "emulation is not available.\n"))
        c64machine_exit(false, "a 16 KB 2040 ROM was taken: " + text);
    for (const char *model : {"2031 ROM", "3040 ROM", "4040 ROM", "1001 ROM"})
        if (contains(text, model))
            c64machine_exit(false, std::string("refused: ") + model);
    // Zero means loaded. The 8250 is asked because it shares the 1001's ROM.
    if (ieeedrive_rom_check_loaded(DRIVE_TYPE_2040) == 0
        || ieeedrive_rom_check_loaded(DRIVE_TYPE_8250) != 0)
        c64machine_exit(false, "loaded flags");

    BYTE b = 0;
    // A 12 KB ROM fills $D000-$FFFF, so $E123 is file offset 0x1123; a 16 KB one starts at $C000,
    // which puts $FFFF at 0x3FFF.
    if (ieeedrive_rom_read(DRIVE_TYPE_3040, 0xE123, &b) != 0 || b != (BYTE)files.r3040[0x1123])
        c64machine_exit(false, "3040 at $E123");
    if (ieeedrive_rom_read(DRIVE_TYPE_4040, 0xD000, &b) != 0 || b != (BYTE)files.r4040[0])
        c64machine_exit(false, "4040 at $D000");
    if (ieeedrive_rom_read(DRIVE_TYPE_2031, 0xFFFF, &b) != 0 || b != (BYTE)files.r2031[0x3FFF]
        || ieeedrive_rom_read(DRIVE_TYPE_1541, 0xC000, &b) != -1)
        c64machine_exit(false, "2031 at $FFFF, a 1541");

    /* 1001s on units 8 and 9 take a new ROM, as an 8050 and an 8250 on 8. */
    if (resources_set_value("Drive8Type", DRIVE_TYPE_1001) != 0
        || resources_set_value("Drive9Type", DRIVE_TYPE_1001) != 0)
        c64machine_exit(false, "two 1001s refused");
    if (!drive_has(0, files.r1001) || !drive_has(1, files.r1001))
        c64machine_exit(false, "the 1001s have no ROM");
    // Setting the name reloads the ROM at once, and the new bytes must reach both running drives,
    // not just the first.
    if (resources_set_value("DosName1001", "dos1001b") != 0 || !drive_has(0, files.r1001b)
        || !drive_has(1, files.r1001b))
        c64machine_exit(false, "the new 1001 ROM did not reach both");
    for (int type : {DRIVE_TYPE_8050, DRIVE_TYPE_8250}) {
        resources_set_value("Drive9Type", 0);
        if (resources_set_value("Drive8Type", type) != 0)
            c64machine_exit(false, "dual drive refused");
        // Picks the file the drive does not hold, so that the reload must change its bytes: the
        // 8050 goes from dos1001b to dos1001, the 8250 back again.
        const char *name = drive_has(0, files.r1001b) ? "dos1001" : "dos1001b";
        // "dos1001" has seven letters, so name[7] is its terminating zero, or the 'b' of the
        // longer name.
        const std::string &rom = name[7] ? files.r1001b : files.r1001;
        if (resources_set_value("DosName1001", name) != 0 || !drive_has(0, rom))
            c64machine_exit(false, "the dual drive kept its old ROM");
    }

    /* A failed reload leaves ROM, copies and name as they were. */
    std::string before = setting_string("DosName1001");
    const std::string &rom = before == "dos1001" ? files.r1001 : files.r1001b;
    LogCapture reload;
    if (resources_set_value("DosName1001", "nowhere") == 0)
        c64machine_exit(false, "a missing file was taken");
    // Three things must survive: the setting, the drive's copy and the family's own image, read
    // here through the 8250.
    if (setting_string("DosName1001") != before || !drive_has(0, rom)
        || ieeedrive_rom_read(DRIVE_TYPE_8250, 0xC000, &b) != 0 || b != (BYTE)rom[0])
        c64machine_exit(false, "the old ROM went");
    c64machine_exit(contains(reload.text(), "IEEEDriveROM: Error - 1001 ROM image not found."),
                    "reloads");
}

TEST_F(IeeeDriveRomDeathTest, RomFilesReachTheDrivesOfTheirModels)
{
    TestTempDir dir;
    RomFiles files;
    dir.write("dos2031", files.r2031);
    // Too large on purpose. It is not kept in RomFiles because no drive may ever hold it.
    dir.write("dos2040", rom_bytes(0x4000, 2));
    dir.write("dos3040", files.r3040);
    dir.write("dos4040", files.r4040);
    dir.write("dos1001", files.r1001);
    dir.write("dos1001b", files.r1001b);
    EXPECT_EXIT(child_with_files(dir.path(), files), ::testing::ExitedWithCode(0),
                "child ok: reloads");
}

TEST(IeeeDriveOptions, HelpListsTheDosOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    ASSERT_NE(proc.run({"-help"}), -1);
    std::string out = proc.out();
    // Each entry spans the option, its parameter and the description on the next line, so a
    // description under the wrong option fails as well.
    for (const char *entry : {"-dos2031 <name>\n\tSpecify name of 2031 DOS ROM image\n",
                              "-dos2040 <name>\n\tSpecify name of 2040 DOS ROM image\n",
                              "-dos3040 <name>\n\tSpecify name of 3040 DOS ROM image\n",
                              "-dos4040 <name>\n\tSpecify name of 4040 DOS ROM image\n",
                              "-dos1001 <name>\n\tSpecify name of 1001/8050/8250 DOS ROM image\n"})
        EXPECT_NE(out.find(entry), std::string::npos) << entry;
}

} // namespace
