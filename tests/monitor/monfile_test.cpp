/* monfile_test.cpp - the monitor's file and disk commands. Host files in a
 * temporary folder, which is the working directory meanwhile: the exact
 * bytes of a save, its line on standard output, a save that fails under a
 * file-size limit leaving the old file whole, loads with and without
 * their load address, the BASIC pointers after a program saved from
 * BASIC, files too short, devices that are no files, and cd. Disks made
 * by cc1541, or formatted by the program, attached to unit 8 of the whole
 * machine (a monitor session): a program loaded byte for byte, files
 * saved that cbmconvert extracts and loaded back, the directory header
 * shown by br, a block written by bw, a file scratched by @; and where the
 * configuration file goes after cd. */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "machine/mem.h"
#include "monfixture.h"
#include "monitor/montypes.h"
#include "monsession.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/vdriveinternal.h"
#include "storage/diskimage_fixture.h"
#include "support/c64machine.h"
#include "support/filesizelimit.h"
#include "support/hosttools.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back((char)b);
    return s;
}

/* The monitor on the flat RAM, working in a temporary folder. */
class MonFile : public MonMainCpuFixture {
  protected:
    TestTempDir tmp;
    std::string cwd;

    void SetUp() override
    {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        cwd = buf;
        ASSERT_TRUE(tmp.ok());
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
        mon_interface_t *drives[4] = {};
        start_on_main_cpu(drives);
    }
    void TearDown() override
    {
        MonMainCpuFixture::TearDown();
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }

    /* Runs a line; what it printed on standard output. */
    std::string type_out(const std::string &line)
    {
        ::testing::internal::CaptureStdout();
        type(line);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(MonFile, SaveWritesTheLoadAddressAndTheBytes)
{
    c64_ram[0x1000] = 0x5A;
    c64_ram[0x1001] = 0xA5;
    EXPECT_EQ(type_out("save \"x\" 0 1000 1000"), "Saving file `x'...\n");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(TestTempDir::read(tmp.file("x")), bytes({0x00, 0x10, 0x5A}));
    EXPECT_EQ(type_out("bsave \"y\" 0 1000 1001"), "Saving file `y'...\n");
    EXPECT_EQ(TestTempDir::read(tmp.file("y")), bytes({0x5A, 0xA5}));

    /* Refused before anything is opened. */
    EXPECT_EQ(type_out("save \"x\" 0 1000 0fff"), "");
    EXPECT_EQ(text(), "Start address must be below end address.\n");
    EXPECT_EQ(type_out("save \"z\" 0 c:1000 8:1001"), "");
    EXPECT_EQ(text(), "Invalid range.\n");
    EXPECT_EQ(type_out("save \"none/x\" 0 1000 1001"), "");
    EXPECT_EQ(text(), "Cannot open none/x.\n");
    /* A device that is no file system: nothing opens, the first write fails. */
    EXPECT_EQ(type_out("save \"w\" 7 1000 1001"), "Saving file `w'...\n");
    EXPECT_EQ(text(), "Saving for `w' failed.\n");
    EXPECT_EQ(TestTempDir::read(tmp.file("x")), bytes({0x00, 0x10, 0x5A}));
    std::vector<std::string> names = list_dir(tmp.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
}

TEST_F(MonFile, AFailedSaveLeavesTheOldFileAsItWas)
{
    const std::string old(5000, 'o');
    tmp.write("x", old);
    memset(c64_ram, 0x42, 0x4000);
    {
        FileSizeLimit limit(1000);
        type_out("save \"x\" 0 0000 3fff");
    }
    EXPECT_EQ(text(), "Saving for `x' failed.\n");
    EXPECT_TRUE(TestTempDir::read(tmp.file("x")) == old) << "the old file changed";
    EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{"x"}) << "a temporary file stayed";
}

TEST_F(MonFile, LoadsAtTheFilesAddressOrTheOneGiven)
{
    tmp.write("x", bytes({0x00, 0x10, 0x5A}));
    EXPECT_EQ(type_out("load \"x\" 0"), "");
    EXPECT_EQ(text(), "Loading x from 1000\n1 bytes\n");
    EXPECT_EQ(c64_ram[0x1000], 0x5A);

    type("bload \"x\" 0");
    EXPECT_EQ(text(), "No LOAD address given.\n");
    type("bload \"x\" 0 2000");
    EXPECT_EQ(text(), "Loading x from 2000\n3 bytes\n");
    EXPECT_EQ(std::string((const char *)c64_ram + 0x2000, 3), bytes({0x00, 0x10, 0x5A}));
    type("load \"x\" 0 3000");
    EXPECT_EQ(text(), "Loading x from 3000\n1 bytes\n");
    EXPECT_EQ(c64_ram[0x3000], 0x5A);

    /* The addresses wrap within the space. */
    tmp.write("wrap", bytes({0xFF, 0xFF, 1, 2, 3}));
    type("load \"wrap\" 0");
    EXPECT_EQ(text(), "Loading wrap from FFFF\n3 bytes\n");
    EXPECT_EQ(c64_ram[0xFFFF], 1);
    EXPECT_EQ(c64_ram[0x0000], 2);
    EXPECT_EQ(c64_ram[0x0001], 3);

    type("verify \"x\" 0 1000");
    EXPECT_EQ(text(), "Verify file x at address $1000\n");
}

TEST_F(MonFile, NothingLoadsFromWhatCannotBeOpenedOrIsTooShort)
{
    tmp.write("one", bytes({0x00}));
    tmp.write("empty", "");
    c64_ram[0x0000] = 0x77;
    const char *lines[] = {"load \"one\" 0", "load \"empty\" 0", "load \"missing\" 0",
                           "load \"one\" 7", "load \"one\" 12"};
    const char *names[] = {"one", "empty", "missing", "one", "one"};
    for (size_t i = 0; i < sizeof lines / sizeof lines[0]; i++) {
        type(lines[i]);
        EXPECT_EQ(text(), std::string("Cannot open ") + names[i] + ".\n") << lines[i];
    }
    EXPECT_EQ(c64_ram[0x0000], 0x77);
    /* Without a load address to read, an empty file is only empty. */
    type("bload \"empty\" 0 0");
    EXPECT_EQ(text(), "Loading empty from 0000\n0 bytes\n");
    EXPECT_EQ(c64_ram[0x0000], 0x77);
}

/* A program saved from BASIC goes where BASIC starts now and sets the
   pointers; one with another load address leaves them alone. */
TEST_F(MonFile, BasicProgramsFollowTheStartOfBasic)
{
    const BYTE pointers[] = {0x01, 0x10, 0x03, 0x10, 0x03, 0x10, 0x03, 0x10};
    memcpy(c64_ram + 0x2B, pointers, sizeof pointers);
    c64_ram[0xAC] = 0x01;
    c64_ram[0xAD] = 0x10;
    tmp.write("basic", bytes({0x01, 0x08, 0x0B, 0x08, 0x0A, 0x00}));
    tmp.write("code", bytes({0x00, 0xC0, 0xEA}));

    type("load \"code\" 0");
    EXPECT_EQ(text(), "Loading code from C000\n1 bytes\n");
    EXPECT_EQ(std::string((const char *)c64_ram + 0x2B, 8),
              std::string((const char *)pointers, 8));

    type("load \"basic\" 0");
    EXPECT_EQ(text(), "Loading basic from 1001\n4 bytes\n");
    EXPECT_EQ(std::string((const char *)c64_ram + 0x1001, 4), bytes({0x0B, 0x08, 0x0A, 0x00}));
    EXPECT_EQ(std::string((const char *)c64_ram + 0x2B, 8),
              bytes({0x01, 0x10, 0x05, 0x10, 0x05, 0x10, 0x05, 0x10}));
    EXPECT_EQ(std::string((const char *)c64_ram + 0xAC, 4), bytes({0x01, 0x10, 0x05, 0x10}));

    /* bload never touches them. */
    type("bload \"basic\" 0 0801");
    EXPECT_EQ(text(), "Loading basic from 0801\n6 bytes\n");
    EXPECT_EQ(c64_ram[0x2D], 0x05);
}

TEST_F(MonFile, CdChangesWhereFilesGo)
{
    ASSERT_EQ(mkdir(tmp.file("sub").c_str(), 0700), 0);
    type("cd sub");
    EXPECT_EQ(text(), "Changing to directory: `sub'\n");
    type_out("save \"x\" 0 1000 1000");
    EXPECT_EQ(TestTempDir::read(tmp.file("sub/x")).size(), 3u);
    type("cd nope");
    EXPECT_EQ(text(), "Cannot change to directory `nope':\n");
}

/* ------------------------------------------------------------------------ */
/* Disks on unit 8 of the whole machine */

class MonitorDisk : public ::testing::Test {
  protected:
    TestTempDir tmp;

    void SetUp() override
    {
        if (!have_tool("cc1541") || !have_tool("cbmconvert"))
            GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
        ASSERT_TRUE(tmp.ok());
        monsession_write_roms(tmp.path());
    }

    MonSessionOutput run(MonSession &session)
    {
        EXPECT_EXIT(monsession_child(session, tmp.path()), ::testing::ExitedWithCode(0),
                    "child ok");
        return monsession_output(tmp.path());
    }
};

/* What the session's child attaches, and the bytes it places in RAM. */
std::string disk_image;
bytes_t disk_ram;

void attach_and_place(int entry)
{
    if (entry != 0)
        return;
    if (attach_disk(8, disk_image.c_str()) != 0)
        c64machine_exit(false, "attach " + disk_image);
    for (size_t i = 0; i < disk_ram.size(); i++)
        c64_ram[0x2000 + i] = disk_ram[i];
}

/* The image reaches its file when unit 8 lets it go. */
bool detach(std::string *why)
{
    attach_detach_disk(8);
    return true;
}

/* Offset of track 18 sector 0 and of track 35 sector 16, the last block,
   in a D64. */
const size_t D64_HEADER = 357 * 256;
const size_t D64_LAST = 682 * 256;

TEST_F(MonitorDisk, LoadSaveBlocksAndCommands)
{
    /* prog: load address $2000 and 700 bytes; RAM holds a marker behind
       where it ends. */
    bytes_t prog = noise(702, 3);
    prog[0] = 0x00;
    prog[1] = 0x20;
    spit(tmp.file("prog.prg"), prog);
    disk_image = tmp.file("disk.d64");
    ASSERT_EQ(run_tool_in(tmp.path(), {"cc1541", "-q", "-n", "monitor disk", "-i", "zm", "-f",
                                       "prog", "-w", "prog.prg", disk_image}),
              0);
    const bytes_t before = slurp(disk_image);
    ASSERT_EQ(before.size(), 174848u);
    disk_ram.assign(0x1200, 0x77);
    for (size_t i = 0; i < 256; i++)
        disk_ram[0x1000 + i] = (BYTE)(i * 7); /* $3000: what save and bw write */

    MonSession s;
    s.before_entry = attach_and_place;
    s.finish = detach;
    s.input = "load \"PROG\" 8\n"
              "br +18 0\n"
              "save \"NEW\" 8 3000 30ff\n"
              "bw +35 +16 3000\n"
              "br +35 +16 4000\n"
              "@ S:PROG\n"
              "load \"PROG\" 8\n"
              "br +18 +30\n";
    MonSessionOutput got = run(s);

    /* Every byte of the program and not one more: the drive's end-of-file
       byte is not stored. */
    EXPECT_NE(got.transcript.find("(C:$e005) load \"PROG\" 8\nLoading PROG from 2000\n2bc bytes\n"),
              std::string::npos)
        << got.transcript;
    /* The header block as the image holds it: the disk name at $90. */
    std::string header;
    for (size_t row = 0; row < 256; row += 16) {
        char line[80];
        int n = snprintf(line, sizeof line, ">%04zx", row);
        for (size_t i = 0; i < 16; i++)
            n += snprintf(line + n, sizeof line - (size_t)n, i % 4 == 0 ? "  %02x" : " %02x",
                          before[D64_HEADER + row + i]);
        header += std::string(line) + "\n";
    }
    EXPECT_NE(got.transcript.find("br +18 0\n" + header + "(C:$"), std::string::npos)
        << got.transcript;
    EXPECT_EQ(std::string(before.begin() + D64_HEADER + 0x90, before.begin() + D64_HEADER + 0x9C),
              "MONITOR DISK");
    EXPECT_NE(got.out.find("Saving file `NEW'...\n"), std::string::npos) << got.out;
    EXPECT_NE(got.transcript.find("Write data from address $3000 to track 35 sector 16\n"
                                  "(C:$e005) br +35 +16 4000\n"
                                  "Read track 35 sector 16 into address $4000\n"),
              std::string::npos)
        << got.transcript;
    EXPECT_NE(got.transcript.find("@ S:PROG\n(C:$e005) load \"PROG\" 8\nCannot open PROG.\n"),
              std::string::npos)
        << got.transcript;
    EXPECT_NE(got.transcript.find("br +18 +30\nError reading track 18 sector 30\n"),
              std::string::npos)
        << got.transcript;

    /* In the image once unit 8 let it go: NEW as cbmconvert extracts it,
       the block bw wrote. */
    bytes_t after = slurp(disk_image);
    ASSERT_EQ(after.size(), before.size());
    bytes_t block(disk_ram.begin() + 0x1000, disk_ram.begin() + 0x1100);
    EXPECT_TRUE(bytes_t(after.begin() + D64_LAST, after.begin() + D64_LAST + 256) == block);
    std::map<std::string, bytes_t> files = cbmconvert_unpack(tmp.path(), disk_image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "new.prg");
    bytes_t want(2 + block.size());
    want[1] = 0x30;
    std::copy(block.begin(), block.end(), want.begin() + 2);
    EXPECT_TRUE(files.begin()->second == want) << "the saved file differs";
}

TEST_F(MonitorDisk, LoadedProgramsLandByteForByte)
{
    /* Checked in the child: the loaded bytes, and the marker behind them. */
    bytes_t prog = noise(1002, 9);
    prog[0] = 0x00;
    prog[1] = 0x20;
    spit(tmp.file("prog.prg"), prog);
    disk_image = tmp.file("disk.d64");
    ASSERT_EQ(run_tool_in(tmp.path(), {"cc1541", "-q", "-f", "prog", "-w", "prog.prg", disk_image}),
              0);
    disk_ram.assign(0x0400, 0x77);
    static bytes_t expected;
    expected = prog;

    MonSession s;
    s.before_entry = attach_and_place;
    s.finish = [](std::string *why) {
        for (size_t i = 2; i < expected.size(); i++)
            if (c64_ram[0x2000 + i - 2] != expected[i]) {
                *why = "byte " + std::to_string(i - 2) + " differs";
                return false;
            }
        if (c64_ram[0x2000 + expected.size() - 2] != 0x77) {
            *why = "the byte after the program changed";
            return false;
        }
        return true;
    };
    s.input = "load \"PROG\" 8\n";
    MonSessionOutput got = run(s);
    EXPECT_NE(got.transcript.find("Loading PROG from 2000\n3e8 bytes\n"), std::string::npos)
        << got.transcript;
}

/* A disk the program formats itself: save, load back at another address
   and headerless, verify. */
void format_attach_and_place(int entry)
{
    if (entry == 0
        && vdrive_internal_create_format_image(disk_image.c_str(), "ZEMU,ZM", DISKIMAGE_TYPE_D64)
               != 0)
        c64machine_exit(false, "format " + disk_image);
    attach_and_place(entry);
}

TEST_F(MonitorDisk, SavesAndLoadsBackOnADiskItFormatted)
{
    disk_image = tmp.file("zemu.d64");
    disk_ram.assign(0x1100, 0x00);
    for (size_t i = 0; i < 0x100; i++)
        disk_ram[0x1000 + i] = (BYTE)(i ^ 0x5A); /* $3000-$30FF */

    MonSession s;
    s.before_entry = format_attach_and_place;
    s.finish = [](std::string *why) {
        for (unsigned int i = 0; i < 0x100; i++)
            if (c64_ram[0x4000 + i] != (BYTE)(i ^ 0x5A) || c64_ram[0x5002 + i] != (BYTE)(i ^ 0x5A)) {
                *why = "byte " + std::to_string(i) + " loaded back differs";
                return false;
            }
        if (c64_ram[0x5000] != 0x00 || c64_ram[0x5001] != 0x30) {
            *why = "bload lost the load address";
            return false;
        }
        return detach(why);
    };
    s.input = "save \"PRG\" 8 3000 30ff\n"
              "load \"PRG\" 8 4000\n"
              "bload \"PRG\" 8 5000\n"
              "verify \"PRG\" 8 3000\n";
    MonSessionOutput got = run(s);
    EXPECT_EQ(got.out, "Saving file `PRG'...\n");
    EXPECT_NE(got.transcript.find("Loading PRG from 4000\n100 bytes\n"), std::string::npos)
        << got.transcript;
    EXPECT_NE(got.transcript.find("Loading PRG from 5000\n102 bytes\n"
                                  "(C:$e005) verify \"PRG\" 8 3000\n"
                                  "Verify file PRG at address $3000\n"),
              std::string::npos)
        << got.transcript;
    EXPECT_EQ(run_tool_in(tmp.path(), {"cc1541", "-q", "-V", disk_image}), 0);
    std::map<std::string, bytes_t> files = cbmconvert_unpack(tmp.path(), disk_image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "prg.prg");
    EXPECT_EQ(files.begin()->second.size(), 0x102u);
}

/* "cd" moves what the monitor writes; the configuration file stays in the
   program's folder. */
TEST(MonitorCd, TheConfigurationStaysInTheProgramsFolder)
{
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    monsession_write_roms(tmp.path());
    ASSERT_EQ(mkdir(tmp.file("sub").c_str(), 0700), 0);
    MonSession s;
    s.input = "cd sub\nsave \"x\" 0 1000 1000\n";
    s.finish = [](std::string *why) {
        if (resources_save(nullptr) == 0)
            return true;
        *why = "resources_save";
        return false;
    };
    EXPECT_EXIT(monsession_child(s, tmp.path()), ::testing::ExitedWithCode(0), "child ok");
    EXPECT_EQ(list_dir(tmp.file("sub")), std::vector<std::string>{"x"});
    EXPECT_NE(TestTempDir::read(tmp.file("zemurc")), "<missing>");
    EXPECT_NE(TestTempDir::read(tmp.file("zemu.log")), "<missing>");
}

} // namespace
