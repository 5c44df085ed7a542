/* iecdrive_test.cpp - the serial-bus drive family on the machine as the
 * program starts it (death-test children on the free ROMs), with DOS ROM
 * files the tests write into a folder on the system-file path: the size
 * rules, the 1541 sum check, a 16 KB ROM mirrored at $8000 and $C000, the
 * idle-method patches, the RAM expansions, reloads through the file-name
 * settings (a failed one changes nothing, a good one brings its own idle
 * bytes), and the start without any ROM file, where "DriveTrueEmulation"
 * stays on but the serial traps serve unit 8 from a disk image. The
 * options are read from the real program's help. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecdrive.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "storage/attach.h"
#include "storage/diskimage_fixture.h"
#include "support/busscript.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/kernalfixture.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

namespace
{

const unsigned long SUM_1541 = 1988651;

/* The 1541's idle-loop addresses that method 2 patches, and the bytes it
   writes there. */
const WORD IDLE_ADDR[5] = {0xEC9B, 0xEAE4, 0xEAE5, 0xEAE8, 0xEAE9};
const BYTE IDLE_PATCH[5] = {0x00, 0xEA, 0xEA, 0xEA, 0xEA};

/* A ROM image of `size` bytes that differs from every other seed's. */
std::string rom_image(size_t size, unsigned int seed)
{
    std::string rom(size, '\0');
    for (size_t i = 0; i < size; i++)
        rom[i] = (char)((i * 131 + (i >> 8) * 7 + seed * 29 + 3) & 0xFF);
    return rom;
}

unsigned long rom_sum(const std::string &rom)
{
    unsigned long sum = 0;
    for (char c : rom)
        sum += (unsigned char)c;
    return sum;
}

/* A 16 KB image whose bytes sum to the known 1541 ROM's. */
std::string rom_with_known_sum(void)
{
    std::string rom(0x4000, (char)121);
    for (unsigned long i = 0; i < SUM_1541 - 121UL * 0x4000; i++)
        rom[i] = (char)122;
    return rom;
}

/* The ROM file's byte that the drive maps at addr ($8000-$FFFF). */
BYTE rom_byte(const std::string &rom, WORD addr)
{
    return (BYTE)rom[(addr - 0x8000) % rom.size()];
}

int setting(const char *name)
{
    int value = -12345;
    resources_get_value(name, &value);
    return value;
}

std::string setting_text(const char *name)
{
    const char *value = nullptr;
    resources_get_value(name, (void *)&value);
    return value != nullptr ? value : "<none>";
}

drive_context_t *drive8(void)
{
    return drive_contexts[0];
}

/* "" when drive 8's memory at $8000-$FFFF is the ROM file's, else the
   first address that is not. The idle addresses are left out when
   `skip_idle` is set. */
std::string drive8_maps(const std::string &rom, bool skip_idle)
{
    for (unsigned int a = 0x8000; a <= 0xFFFF; a++) {
        bool idle = false;
        for (WORD i : IDLE_ADDR)
            idle = idle || a == i;
        if (skip_idle && idle)
            continue;
        if (drivecpu_read(drive8(), (WORD)a) != rom_byte(rom, (WORD)a))
            return "drive memory differs at " + std::to_string(a);
    }
    return "";
}

/* "" when drive 8's idle addresses hold the bytes, else which differs. */
std::string drive8_idle_bytes(const BYTE *bytes)
{
    for (unsigned int i = 0; i < 5; i++)
        if (drivecpu_read(drive8(), IDLE_ADDR[i]) != bytes[i])
            return "idle byte at " + std::to_string(IDLE_ADDR[i]) + " is " +
                   std::to_string(drivecpu_read(drive8(), IDLE_ADDR[i]));
    return "";
}

/* ------------------------------------------------------------------------
 * The ROM rules, one machine per case */

struct rom_case_t {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files; /* name, bytes */
    std::vector<std::string> args;
    /* In the child after the start-up: "" when right, else what is not.
       It gets the ROM folder. */
    std::function<std::string(const TestTempDir &)> check;
    std::vector<std::string> logged;
    std::vector<std::string> not_logged;
};

const std::string ROM_A = rom_image(0x4000, 1);
const std::string ROM_B = rom_image(0x4000, 2);
const std::string ROM_32K = rom_image(0x8000, 3);

const char FINISHED[] = "Drive: Finished loading ROM images.\n";
const char UNKNOWN[] = "Unknown 1541 ROM image.";

std::string not_found(const char *model)
{
    return std::string("IECDriveROM: Error - ") + model + " ROM image not found.  Hardware-level " +
           model + " emulation is not available.\n";
}

std::vector<rom_case_t> rom_cases(void)
{
    return {
        {"a 16 KB 1541 ROM with another sum warns and appears at $8000 and $C000",
         {{"dos1541", ROM_A}},
         {"-drive8idle", "0"},
         [](const TestTempDir &) { return drive8_maps(ROM_A, false); },
         {"IECDriveROM: Warning - Unknown 1541 ROM image.  Sum: " + std::to_string(rom_sum(ROM_A)) +
              ".\n",
          FINISHED},
         {}},
        {"a 1541 ROM with the known sum does not warn",
         {{"dos1541", rom_with_known_sum()}},
         {"-drive8idle", "0"},
         [](const TestTempDir &) { return drive8_maps(rom_with_known_sum(), false); },
         {FINISHED},
         {UNKNOWN}},
        {"a 32 KB 1541 ROM is used whole",
         {{"dos1541", ROM_32K}},
         {"-drive8idle", "0"},
         [](const TestTempDir &) { return drive8_maps(ROM_32K, false); },
         {"Unknown 1541 ROM image.  Sum: " + std::to_string(rom_sum(ROM_32K)) + ".\n"},
         {}},
        {"a 16 KB 1570 ROM is refused",
         {{"dos1541", ROM_A}, {"dos1570", ROM_A}},
         {},
         [](const TestTempDir &) -> std::string {
             if (resources_set_value("Drive8Type", DRIVE_TYPE_1570) == 0)
                 return "the 1570 was taken";
             return iecdrive_rom_check_loaded(DRIVE_TYPE_1570) < 0 ? "" : "1570 counts as loaded";
         },
         {not_found("1570"), not_found("1541-II"), not_found("1571"), not_found("1571CR"),
          not_found("1581"), FINISHED},
         {not_found("1541")}},
        {"a 32 KB 1570 ROM is taken",
         {{"dos1541", ROM_A}, {"dos1570", ROM_32K}},
         {},
         [](const TestTempDir &) -> std::string {
             if (resources_set_value("Drive8Type", DRIVE_TYPE_1570) != 0)
                 return "the 1570 was refused";
             return drive8_maps(ROM_32K, false);
         },
         {FINISHED},
         {not_found("1570")}},
        {"-dos1541II names the 1541-II's file",
         {{"dos1541", ROM_A}, {"mine", ROM_B}},
         {"-dos1541II", "mine", "-drive8type", "1542"},
         [](const TestTempDir &) -> std::string {
             if (setting_text("DosName1541ii") != "mine")
                 return "DosName1541ii " + setting_text("DosName1541ii");
             if (setting("Drive8Type") != DRIVE_TYPE_1541II)
                 return "Drive8Type " + std::to_string(setting("Drive8Type"));
             /* The 1541-II is never patched. */
             return drive8_maps(ROM_B, false);
         },
         {FINISHED},
         {not_found("1541-II")}},
        {"without a 1541 file the model counts as usable until the start-up ends",
         {{"dos1571", ROM_32K}},
         {"-drive8type", "1541", "-drive9type", "1571"},
         [](const TestTempDir &) -> std::string {
             if (iecdrive_rom_check_loaded(DRIVE_TYPE_1541) != -1 ||
                 iecdrive_rom_check_loaded(DRIVE_TYPE_1571) != 0 ||
                 iecdrive_rom_check_loaded(DRIVE_TYPE_ANY) != 0)
                 return "loaded flags after the start-up";
             /* Unit 9's 1571 was set while the 1541 counted as usable too. */
             if (setting("Drive9Type") != DRIVE_TYPE_1571)
                 return "Drive9Type " + std::to_string(setting("Drive9Type"));
             return setting("Drive8Type") == 0 ? "" : "unit 8 kept the 1541";
         },
         {not_found("1541"), FINISHED},
         {"No ROM image found at all"}},
        {"idle method 3 is refused, 1 puts the five bytes back, 2 patches again",
         {{"dos1541", ROM_A}},
         {},
         [](const TestTempDir &) -> std::string {
             std::string why = drive8_idle_bytes(IDLE_PATCH);
             if (!why.empty())
                 return "factory method 2: " + why;
             if (resources_set_value("Drive8IdleMethod", 3) == 0 ||
                 setting("Drive8IdleMethod") != 2)
                 return "method 3 taken";
             if (resources_set_value("Drive8IdleMethod", 1) != 0)
                 return "method 1 refused";
             why = drive8_maps(ROM_A, false);
             if (!why.empty())
                 return "method 1: " + why;
             resources_set_value("Drive8IdleMethod", 2);
             why = drive8_idle_bytes(IDLE_PATCH);
             if (!why.empty())
                 return "method 2 again: " + why;
             return drive8_maps(ROM_A, true);
         },
         {FINISHED},
         {}},
        {"a reload from a missing file changes nothing; another ROM brings its own idle bytes",
         {{"dos1541", ROM_A}, {"other1541", ROM_B}},
         {},
         [](const TestTempDir &dir) -> std::string {
             if (resources_set_value_string("DosName1541", "missing") == 0)
                 return "the missing file was taken";
             if (setting_text("DosName1541") != "dos1541")
                 return "DosName1541 " + setting_text("DosName1541");
             std::string why = drive8_maps(ROM_A, true);
             if (!why.empty())
                 return "after the failed reload: " + why;
             if (resources_set_value_string("DosName1541", "other1541") != 0)
                 return "the second ROM was refused";
             why = drive8_idle_bytes(IDLE_PATCH);
             if (!why.empty())
                 return "the new ROM is not patched: " + why;
             if (resources_set_value("Drive8IdleMethod", 0) != 0)
                 return "method 0 refused";
             why = drive8_maps(ROM_B, false);
             if (!why.empty())
                 return "method 0 on the new ROM: " + why;
             /* The same name again reads no file. */
             unlink(dir.file("other1541").c_str());
             if (resources_set_value_string("DosName1541", "other1541") != 0)
                 return "the unchanged name was reloaded";
             return "";
         },
         {FINISHED, not_found("1541")},
         {}},
        {"a RAM expansion setting rebuilds the map",
         {{"dos1541", ROM_A}},
         {"-drive8ram8000", "-drive8idle", "0"},
         [](const TestTempDir &) -> std::string {
             drivecpu_store(drive8(), 0x8123, 0x5A);
             if (drivecpu_read(drive8(), 0x8123) != 0x5A)
                 return "no RAM at $8000";
             if (resources_set_value("Drive8RAM8000", 0) != 0)
                 return "Drive8RAM8000 0 refused";
             if (drivecpu_read(drive8(), 0x8123) != rom_byte(ROM_A, 0x8123))
                 return "no ROM at $8000 without the expansion";
             resources_set_value("Drive8RAMA000", 1);
             drivecpu_store(drive8(), 0xA000, 0xA5);
             return drivecpu_read(drive8(), 0xA000) == 0xA5 ? "" : "no RAM at $A000";
         },
         {FINISHED},
         {}},
    };
}

class IecDriveRomRules : public FreeRomsTest
{
};

/* In a child: the start-up's log goes to `path`. "LogFileName" alone does
   not do it when the test program opened a log before the child forked
   (the log then exists and the start-up keeps its output), so the file is
   also handed to the log directly. */
void child_log_into(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr)
        c64machine_exit(false, "cannot write " + path);
    setvbuf(f, nullptr, _IOLBF, BUFSIZ);
    log_init_with_file(f);
}

[[noreturn]] void child_rom_case(const rom_case_t &c, const std::string &roms,
                                 const TestTempDir &dir)
{
    /* Before drive start-up every model counts as usable, so settings read
       before it can name any model. */
    if (iecdrive_rom_check_loaded(DRIVE_TYPE_1541) != 0)
        c64machine_exit(false, "a 1541 is not usable before the start-up");
    child_log_into(dir.file("zemu.log"));
    c64machine_start_with(roms + ";" + dir.path(), {{"LogFileName", dir.file("zemu.log")}}, c.args);
    if (!drive_init_done)
        c64machine_exit(false, "the drives did not start");
    std::string why = c.check(dir);
    c64machine_exit(why.empty(), why.empty() ? "rules" : why);
}

TEST_F(IecDriveRomRules, SizesSumsMirrorsIdlePatchesAndReloads)
{
    for (const rom_case_t &c : rom_cases()) {
        SCOPED_TRACE(c.what);
        TestTempDir dir;
        ASSERT_TRUE(dir.ok());
        for (const auto &file : c.files)
            dir.write(file.first, file.second);
        EXPECT_EXIT(child_rom_case(c, roms, dir), ::testing::ExitedWithCode(0), "child ok: rules");
        std::string log = TestTempDir::read(dir.file("zemu.log"));
        for (const std::string &line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\nlog:\n" << log;
        for (const std::string &line : c.not_logged)
            EXPECT_EQ(log.find(line), std::string::npos) << line << "\nlog:\n" << log;
    }
}

/* ------------------------------------------------------------------------
 * No ROM file at all: the setting stays, the traps serve unit 8 */

TEST_F(IecDriveRomRules, WithoutRomFilesTheTrapsServeUnit8)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir roms_dir, dir;
    std::string kernal_roms = kernalfixture_rom_dir(roms_dir);
    ASSERT_FALSE(kernal_roms.empty());
    bytes_t data = noise(300, 34);
    spit(dir.file("f.prg"), data);
    ASSERT_EQ(run_tool_in(dir.path(),
                          {"cc1541", "-q", "-n", "DISK", "-f", "file", "-w", "f.prg", "disk.d64"}),
              0);

    BusScript s;
    s.open(8, 0, "FILE").read(8, 0, 1000).close(8, 0);
    std::string image = dir.file("disk.d64");
    std::string saved = dir.file("saved.cfg");
    std::string log_file = dir.file("zemu.log");
    EXPECT_EXIT(
        {
            child_log_into(log_file);
            busscript_run(s, kernal_roms, {{"LogFileName", log_file}}, {}, dir.file("ram"),
                          [image, saved]() {
                              if (drive_init_done || setting("DriveTrueEmulation") != 1)
                                  c64machine_exit(false, "DriveTrueEmulation changed");
                              if (resources_save(saved.c_str()) != 0)
                                  c64machine_exit(false, "save");
                              if (attach_disk(8, image.c_str()) != 0)
                                  c64machine_exit(false, "attach");
                          });
        },
        ::testing::ExitedWithCode(0), "child ok: script done");

    std::string log = TestTempDir::read(dir.file("zemu.log"));
    for (const char *model : {"1541", "1541-II", "1570", "1571", "1571CR", "1581"})
        EXPECT_NE(log.find(not_found(model)), std::string::npos) << model << "\n" << log;
    EXPECT_NE(log.find("DriveROM: Error - No ROM image found at all!  Hardware-level emulation "
                       "is not available.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(TestTempDir::read(saved).find("\nDriveTrueEmulation=1\n"), std::string::npos);

    /* LISTEN, $F0, the name, UNLISTEN, TALK, $60, then the bytes. */
    std::vector<busscript_record_t> calls = busscript_log(dir.file("ram"));
    const size_t first = 9;
    ASSERT_GE(calls.size(), first + data.size());
    EXPECT_TRUE(busscript_bytes(calls, first, first + data.size()) ==
                std::string(data.begin(), data.end()))
        << "the bytes differ";
    EXPECT_EQ(calls[first + data.size() - 1].status, 0x40) << "EOI with the last byte";
}

/* ------------------------------------------------------------------------
 * Options */

TEST(IecDriveOptions, HelpListsTheFamilysOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    ASSERT_NE(proc.run({"-help"}), -1);
    std::string out = proc.out();
    for (const char *entry :
         {"-drive8idle <method>\n\tSet drive idling method (0: no traps, 1: skip cycles, 2: trap "
          "idle)\n",
          "-parallel8\n\tEnable SpeedDOS-compatible parallel cable\n",
          "+parallel11\n\tDisable SpeedDOS-compatible parallel cable\n",
          "-drive8ram8000\n\tEnable 8KB RAM expansion from $8000-$9FFF\n",
          "+drive10rama000\n\tDisable 8KB RAM expansion from $A000-$BFFF\n",
          "-dos1541II <name>\n\tSpecify name of 1541-II DOS ROM image\n",
          "-dos1571cr <name>\n\tSpecify name of 1571CR DOS ROM image\n"})
        EXPECT_NE(out.find(entry), std::string::npos) << entry;
}

} // namespace
