/* driveroms_test.cpp - the project's synthetic drive DOS ROMs at work,
 * each set by its model's option and loaded by drive start-up from the
 * build folder: every serial-bus model runs its ROM and leaves what it
 * found in drive RAM; a program is loaded over the serial bus by the free
 * ROMs' Kernal from the synthetic 1541 DOS under every idle method, also a
 * long one that crosses tracks and speed zones, and a disk without a file
 * gives an error; a block is written through VIA2's write mode, as
 * cbmconvert finds it in the image after the detach, and refused on a
 * write-protected disk. */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "drive/serialload_fixture.h"
#include "storage/attach.h"

namespace
{

/* ------------------------------------------------------------------------
 * Every model boots its synthetic ROM */

/* One model: its type, ROM file, disk image and what its ROM leaves. */
struct BootCase {
    const char *name;
    int type;
    const char *rom_file;
    const char *image;             /* "disk.d64", "disk.d71" or "disk.d81" */
    const char *(*check)(void);    /* nullptr while the ROM works, then "" or a fault */
};

BootCase boot_case;
bytes_t boot_image;             /* the image file's bytes, for the 1581's sectors */

const BYTE *boot_ram(void)
{
    return drive_contexts[0]->cpu_data->ram;
}

/* dos1541.a65 in its idle loop with the device number noted. */
const char *boot_check_1541(void)
{
    WORD pc = drive_contexts[0]->cpu->regs.pc;
    if (pc < 0xEBFF || pc > 0xEC9D)
        return nullptr;
    return boot_ram()[DOS1541_DEVICE] == 8 ? "" : "device number";
}

/* dos1571.a65: the byte counts at 1 and 2 MHz, the headers of both sides
   (a single-sided 1570 disk has none on side 1). */
const char *boot_check_1571(void)
{
    const BYTE *ram = boot_ram();
    if (ram[0x0309] != 1)
        return nullptr;
    unsigned int slow = ram[0x0301] | ram[0x0302] << 8;
    unsigned int fast = ram[0x0304] | ram[0x0305] << 8;
    int side1 = boot_case.type == DRIVE_TYPE_1570 ? 0xFF : 18 + 35;
    if (ram[0x0300] != 8)
        return "device number";
    if (ram[0x0308] != (boot_case.type & 0xFF))
        return "model";
    /* Zone 2: a byte every 28 microseconds, 357 in 10,000 cycles at 1 MHz,
       fewer by the syncs that pass (no byte ready over a sync). */
    static char why[80];
    snprintf(why, sizeof why, "%u and %u bytes in 10,000 cycles at 1 and 2 MHz", slow, fast);
    if (slow < 330 || slow > 360 || fast * 2 + 16 < slow || fast * 2 > slow + 16)
        return why;
    if ((ram[0x0307] & 0x24) != 0x24 || drive_contexts[0]->drive->cpu_speed != 2)
        return "2 MHz and side 1 on port A";
    if (ram[0x0303] != 18 || ram[0x0306] != side1)
        return "the header tracks of side 0 and side 1";
    return "";
}

/* dos1581.a65: physical sector 1 of track 39 on both sides, image track
   40's sectors 0-1 and 20-21. */
const char *boot_check_1581(void)
{
    const BYTE *ram = boot_ram();
    if (ram[0x0304] != 1)
        return nullptr;
    if (ram[0x0300] != 8)
        return "device number";
    size_t track40 = (size_t)39 * 40 * 256;
    if (boot_image.size() < track40 + 40 * 256)
        return "the image";
    static char why[80];
    snprintf(why, sizeof why, "side 0's sector differs (status $%02X, first bytes %02X %02X)",
             ram[0x0302], ram[0x0400], ram[0x0401]);
    if (memcmp(ram + 0x0400, boot_image.data() + track40, 512) != 0)
        return why;
    if (memcmp(ram + 0x0600, boot_image.data() + track40 + 20 * 256, 512) != 0)
        return "side 1's sector differs from the image's track 40 sectors 20-21";
    return "";
}

int boot_poll(void *data)
{
    const char *fault = boot_case.check();
    if (fault == nullptr)
        return 0;
    if (*fault != 0)
        c64machine_exit(false, std::string(boot_case.name) + ": " + fault);
    c64machine_exit(true, "booted");
}

[[noreturn]] void boot_run(const std::string &roms, const std::string &image)
{
    boot_image = slurp(image);
    driveroms_start(roms, boot_case.type, boot_case.rom_file, 2, image);
    c64machine_deadline(30u * C64MACHINE_PAL_SECOND, std::string(boot_case.name) + " did not finish");
    c64machine_poll(C64MACHINE_PAL_FRAME, C64MACHINE_PAL_FRAME, boot_poll, nullptr);
    c64machine_run();
}

void PrintTo(const BootCase &c, std::ostream *os)
{
    *os << c.name;
}

class BootDeathTest : public FreeRomsTestWithParam<BootCase>
{
};

TEST_P(BootDeathTest, TheModelRunsItsRomAndLeavesItsResultsInDriveRam)
{
    if (IsSkipped())
        return;
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir dir;
    spit(dir.file("hello.prg"), HELLO_PRG);
    ASSERT_EQ(run_tool_in(dir.path(), {"cc1541", "-q", "-n", "BOOT", "-f", "hello", "-w",
                                       "hello.prg", GetParam().image}),
              0);
    boot_case = GetParam();
    EXPECT_EXIT(boot_run(roms, dir.file(GetParam().image)), ::testing::ExitedWithCode(0),
                "child ok: booted");
}

const BootCase boot_cases[] = {
    {"1541", DRIVE_TYPE_1541, "dos1541", "disk.d64", boot_check_1541},
    {"1541II", DRIVE_TYPE_1541II, "d1541II", "disk.d64", boot_check_1541},
    {"1570", DRIVE_TYPE_1570, "dos1570", "disk.d64", boot_check_1571},
    {"1571", DRIVE_TYPE_1571, "dos1571", "disk.d71", boot_check_1571},
    {"1571CR", DRIVE_TYPE_1571CR, "d1571cr", "disk.d71", boot_check_1571},
    {"1581", DRIVE_TYPE_1581, "dos1581", "disk.d81", boot_check_1581},
};

INSTANTIATE_TEST_SUITE_P(Models, BootDeathTest, ::testing::ValuesIn(boot_cases),
                         [](const ::testing::TestParamInfo<BootCase> &info) {
                             return std::string("Drive") + info.param.name;
                         });

/* ------------------------------------------------------------------------
 * End to end over the serial bus */

class SerialLoadDeathTest : public SerialLoadTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(SerialLoadDeathTest, LoadStarLoadsTheFirstProgramByteForByteAndRunsIt)
{
    if (IsSkipped())
        return;
    make_disk(HELLO_PRG, HELLO_OUTPUT);
    serialload.idle_method = GetParam();
    load_ok();
}

INSTANTIATE_TEST_SUITE_P(IdleMethods, SerialLoadDeathTest, ::testing::Values(0, 1, 2));

TEST_F(SerialLoadTest, AFortyBlockFileCrossesTracksAndZones)
{
    if (IsSkipped())
        return;
    bytes_t program = serialload_basic_program("FORTY BLOCKS", 40);
    ASSERT_GT(program.size(), 39u * 254);
    ASSERT_LE(program.size(), 40u * 254);
    /* Tracks 24 (19 blocks, zone 2), 25 (18, zone 1) and 26. */
    make_disk(program, "FORTY BLOCKS", {"-r", "24"});
    serialload.idle_method = 2;
    serialload.last_track = 26;
    load_ok();
}

TEST_F(SerialLoadTest, ADiskWithoutAFileGivesALoadErrorAndStatus62)
{
    if (IsSkipped())
        return;
    ASSERT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-n", "EMPTY", "empty.d64"}), 0);
    serialload.disk = dir_.file("empty.d64");
    serialload.no_file = true;
    load_ok();
}

/* ------------------------------------------------------------------------
 * End to end, GCR writing */

/* wr1541.a65's result byte in drive RAM. */
#define WR1541_RESULT 0x0200

/* In the child: the writer ROM on a disk, run until it has a result, the
   image detached (the changed track goes back into the file); the child
   ends with the result in its message. */
int writer_poll(void *data)
{
    BYTE result = drive_contexts[0]->cpu_data->ram[WR1541_RESULT];
    if (result == 0)
        return 0;
    attach_detach_disk(8);
    char what[40];
    snprintf(what, sizeof what, "writer result $%02X", result);
    c64machine_exit(true, what);
}

[[noreturn]] void writer_run(const std::string &roms, const std::string &disk, bool read_only)
{
    driveroms_start(roms, DRIVE_TYPE_1541, "wr1541", 2, disk,
                     {{"AttachDevice8Readonly", read_only ? "1" : "0"}});
    c64machine_deadline(60u * C64MACHINE_PAL_SECOND, "the writer did not finish");
    c64machine_poll(C64MACHINE_PAL_FRAME, C64MACHINE_PAL_FRAME, writer_poll, nullptr);
    c64machine_run();
}

class GcrWriteTest : public SerialLoadTest
{
  protected:
    void SetUp() override
    {
        SerialLoadTest::SetUp();
        if (IsSkipped())
            return;
        if (!have_tool("cbmconvert"))
            GTEST_SKIP() << "cbmconvert is not installed";
        file = block_pattern(3, 7);
        file.resize(3 * 254);
        file[0] = 0x00; /* load address $C000 */
        file[1] = 0xC0;
        make_disk(file, "");
    }
    bytes_t file;
};

TEST_F(GcrWriteTest, TheWriterChangesAFilesFirstBlockAsCbmconvertReadsIt)
{
    if (IsSkipped())
        return;
    EXPECT_EXIT(writer_run(roms, serialload.disk, false), ::testing::ExitedWithCode(0),
                "child ok: writer result \\$01");
    std::map<std::string, bytes_t> files = cbmconvert_unpack(dir_.path(), serialload.disk);
    ASSERT_EQ(files.count("first.prg"), 1u);
    bytes_t want = file;
    for (size_t i = 0; i < 254; i++)
        want[i] = (BYTE)((i + 2) ^ 0x5A);
    EXPECT_EQ(files["first.prg"], want);
    EXPECT_EQ(files["second.prg"], HELLO_PRG);
}

TEST_F(GcrWriteTest, AWriteProtectedDiskIsRefusedAndStaysAsItWas)
{
    if (IsSkipped())
        return;
    bytes_t image = slurp(serialload.disk);
    EXPECT_EXIT(writer_run(roms, serialload.disk, true), ::testing::ExitedWithCode(0),
                "child ok: writer result \\$81");
    EXPECT_EQ(slurp(serialload.disk), image);
    std::map<std::string, bytes_t> files = cbmconvert_unpack(dir_.path(), serialload.disk);
    EXPECT_EQ(files["first.prg"], file);
}

} // namespace
