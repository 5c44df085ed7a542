/* ieee488_machine_test.cpp - the computer as IEEE-488 controller on the
 * booted machine: the interface cartridge attached from the command line
 * (a blank 4 KB ROM: its own ROM cannot be shipped), a disk written by
 * cc1541 on unit 8 as a virtual drive, hardware-level drives off, and a
 * 6502 program in RAM (ieeectl.a65) that works the TPI's lines by hand:
 * it opens and reads a file up to EOI, sends the commands "I" and
 * "S0:ONE" to channel 15 and reads the status after each. The same
 * program also talks to hardware-level drives on the build's synthetic DOS
 * ROMs: an 8050 (dos1001) that answers through its RIOTs, and a 2031
 * (dos2031) that sends track 18 sector 0 as read through VIA2. The
 * machine runs in a child process, which leaves its RAM and the handshake
 * machine's final state in a file. */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/machine.h"
#include "drive/drive.h"
#include "drive/ieee488.h"
#include "machine/mem.h"
#include "peripherals/cart.h"
#include "storage/attach.h"
#include "storage/diskimage_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

extern const unsigned char a65_ieeectl[];
extern const size_t a65_ieeectl_size;

namespace
{

/* Where ieeectl.a65 leaves its results. */
const unsigned int PAIRS = 0x2000; /* received bytes, each with its EOI flag */
const unsigned int ENDS = 0xC9E0;  /* the end of each read's pairs, a word each */
const unsigned int DONE = 0xC9F0;  /* $A5 at the end */
const unsigned int ERR = 0xC9F1;   /* 1: nobody held NDAC for a byte sent */

std::string dump_file;

int controller_done(void *data)
{
    if (c64_ram[DONE] != 0xA5)
        return 0;
    FILE *f = fopen(dump_file.c_str(), "wb");
    const char *state = ieee488_state_name(ieee488_bus.state);
    bool ok = f != nullptr && fwrite(c64_ram, 1, 0x10000, f) == 0x10000
              && fputs(state, f) >= 0;
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    machine_shutdown();
    c64machine_exit(ok, ok ? "controller done" : "cannot write " + dump_file);
}

/* The synthetic drive ROMs the build made. */
std::string driveroms(void)
{
    return std::string(ZEMU_BINARY_DIR) + "/driveroms";
}

/* The program run on the machine: with `type` 0 the disk image in the
   folder on virtual unit 8; otherwise a drive of that type on unit 8
   running its synthetic DOS ROM, the virtual devices off, the 2031 with
   the disk image. */
[[noreturn]] void run_controller(const std::string &roms, const TestTempDir &dir, int type = 0)
{
    dump_file = dir.file("ram");
    if (type != 0) {
        cart_current_type = CARTRIDGE_IEEE488;
        c64machine_start_with(roms + ";" + driveroms(),
                              {{"VirtualDevices", "0"}, {"LogFileName", dir.file("zemu.log")}},
                              {"-cartieee488", dir.file("ieee488.bin"), "-drive8type",
                               std::to_string(type)});
        if (drive_contexts[0]->drive->type != type || !drive_contexts[0]->drive->enabled)
            c64machine_exit(false, "no hardware drive on unit 8");
    } else {
        c64machine_start_with(roms,
                              {{"DriveTrueEmulation", "0"}, {"LogFileName", dir.file("zemu.log")}},
                              {"-cartieee488", dir.file("ieee488.bin")});
    }
    if (type != DRIVE_TYPE_8050 && attach_disk(8, dir.file("disk.d64").c_str()) != 0)
        c64machine_exit(false, "attach");
    c64machine_enter_code(C64MACHINE_PAL_SECOND, 0xC000, a65_ieeectl, a65_ieeectl_size);
    c64machine_poll(C64MACHINE_PAL_SECOND + 1000, 2000, controller_done, nullptr);
    c64machine_deadline(20 * C64MACHINE_PAL_SECOND, "the controller did not end");
    c64machine_run();
}

/* The bytes of one read and whether EOI came with each. */
struct Received {
    std::string bytes;
    std::vector<bool> eoi;
};

class Ieee488Machine : public FreeRomsTest
{
  protected:
    /* The reads the program made, from its pairs and their ends. */
    std::vector<Received> reads(const std::string &ram, unsigned int count)
    {
        std::vector<Received> out;
        unsigned int from = PAIRS;
        for (unsigned int i = 0; i < count; i++) {
            unsigned int end = (BYTE)ram[ENDS + 2 * i] | (BYTE)ram[ENDS + 2 * i + 1] << 8;
            Received r;
            for (unsigned int at = from; at + 1 < end && at + 1 < ram.size(); at += 2) {
                r.bytes.push_back(ram[at]);
                r.eoi.push_back((BYTE)ram[at + 1] == 0x80);
            }
            out.push_back(r);
            from = end;
        }
        return out;
    }
};

} // namespace

TEST_F(Ieee488Machine, AControllerProgramReadsAFileAndRunsCommandsOverTheBus)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    bytes_t data = noise(1000, 36);
    spit(dir.file("f.prg"), data);
    spit(dir.file("one.prg"), {0x2A});
    ASSERT_EQ(run_tool_in(dir.path(), {"cc1541", "-q", "-n", "IEEE", "-f", "file", "-w", "f.prg",
                                       "-f", "one", "-w", "one.prg", "disk.d64"}),
              0);
    spit(dir.file("ieee488.bin"), bytes_t(0x1000, 0x00));

    EXPECT_EXIT(run_controller(roms, dir), ::testing::ExitedWithCode(0), "child ok: controller done");
    std::string ram = TestTempDir::read(dir.file("ram"));
    ASSERT_GT(ram.size(), 0x10000u);

    EXPECT_EQ((BYTE)ram[ERR], 0) << "a listener held NDAC for every byte";
    std::vector<Received> r = reads(ram, 3);
    ASSERT_EQ(r.size(), 3u);

    /* The file, byte for byte, EOI with the last one only. */
    EXPECT_TRUE(r[0].bytes == std::string(data.begin(), data.end()))
        << r[0].bytes.size() << " bytes read";
    std::vector<bool> want_eoi(data.size(), false);
    want_eoi.back() = true;
    EXPECT_EQ(r[0].eoi, want_eoi);

    /* Each command ran at its UNLISTEN: the status channel says so. */
    EXPECT_EQ(r[1].bytes, "00, OK,00,00\r");
    EXPECT_EQ(r[2].bytes, "01,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(r[2].eoi.back(), true);

    EXPECT_EQ(ram.substr(0x10000), "WaitATN");

    std::map<std::string, bytes_t> files = cbmconvert_unpack(dir.path(), dir.file("disk.d64"));
    ASSERT_EQ(files.size(), 1u) << "ONE was scratched";
    EXPECT_EQ(files.begin()->first, "file.prg");

    std::string log = TestTempDir::read(dir.file("zemu.log"));
    EXPECT_EQ(log.find("Cannot open file"), std::string::npos) << log;
}

/* The same program talking to an 8050 whose DOS is a front end that only
   answers the handshake through its RIOTs: every read gets its fixed reply,
   every byte sent finds NDAC held. */
TEST_F(Ieee488Machine, TheControllerTalksToAHardware8050ThroughItsRiots)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    spit(dir.file("ieee488.bin"), bytes_t(0x1000, 0x00));

    EXPECT_EXIT(run_controller(roms, dir, DRIVE_TYPE_8050), ::testing::ExitedWithCode(0),
                "child ok: controller done");
    std::string ram = TestTempDir::read(dir.file("ram"));
    ASSERT_GT(ram.size(), 0x10000u);

    EXPECT_EQ((BYTE)ram[ERR], 0) << "the drive held NDAC for every byte";
    std::vector<Received> r = reads(ram, 3);
    ASSERT_EQ(r.size(), 3u);
    for (const Received &one : r) {
        EXPECT_EQ(one.bytes, "00, OK,00,00\r");
        std::vector<bool> want_eoi(13, false);
        want_eoi.back() = true;
        EXPECT_EQ(one.eoi, want_eoi);
    }
    EXPECT_EQ(ram.substr(0x10000), "WaitATN") << "the virtual devices stayed out";
}

/* And talking to a hardware 2031 whose DOS reads track 18 sector 0 through
   VIA2 and its GCR decoder and sends it on channel 0. */
TEST_F(Ieee488Machine, TheControllerReadsASectorFromAHardware2031)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    spit(dir.file("f.prg"), noise(3000, 7));
    ASSERT_EQ(run_tool_in(dir.path(), {"cc1541", "-q", "-n", "IEEE 2031", "-i", "ZZ", "-f", "file",
                                       "-w", "f.prg", "disk.d64"}),
              0);
    spit(dir.file("ieee488.bin"), bytes_t(0x1000, 0x00));
    std::string disk = TestTempDir::read(dir.file("disk.d64"));
    ASSERT_EQ(disk.size(), 174848u);
    std::string bam = disk.substr(0x16500, 256);

    EXPECT_EXIT(run_controller(roms, dir, DRIVE_TYPE_2031), ::testing::ExitedWithCode(0),
                "child ok: controller done");
    std::string ram = TestTempDir::read(dir.file("ram"));
    ASSERT_GT(ram.size(), 0x10000u);

    EXPECT_EQ((BYTE)ram[ERR], 0);
    std::vector<Received> r = reads(ram, 3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].bytes == bam) << r[0].bytes.size() << " bytes read";
    std::vector<bool> want_eoi(256, false);
    want_eoi.back() = true;
    EXPECT_EQ(r[0].eoi, want_eoi);
    EXPECT_EQ(r[1].bytes, "00, OK,00,00\r");
    EXPECT_EQ(r[2].bytes, "00, OK,00,00\r");
}
