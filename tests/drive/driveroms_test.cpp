/* driveroms_test.cpp - the project's synthetic drive DOS ROMs at work: a
 * program loaded over the serial bus by the free ROMs' Kernal from the
 * synthetic 1541 DOS under every idle method, also a long one that crosses
 * tracks and speed zones; a block written through VIA2's write mode, as
 * cbmconvert finds it in the image after the detach, and refused on a
 * write-protected disk. */
#include <gtest/gtest.h>

#include <map>

#include "drive/serialload_fixture.h"
#include "storage/attach.h"

namespace
{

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
    make_disk(program, "FORTY BLOCKS", {"-r", "24"});
    serialload.idle_method = 2;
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
    serialload_start(roms, "wr1541", 2, disk,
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
