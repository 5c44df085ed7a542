/* serialiec_test.cpp - the program's own bus transactions and the bus
 * library on the started machine (in a child process), against a virtual
 * drive on a disk cc1541 wrote: the "$" listing read over the bus is the
 * one the drive's channel gives, the block of 18/0 the image's BAM, the
 * machine's bus-library entries answer the same; a missing file and an
 * absent unit read nothing, a unit out of range is refused; a file saved
 * through the transactions reads back. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/lib.h"
#include "machine/c64bus.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/serialiec.h"
#include "storage/seriallib.h"
#include "storage/vdrive.h"
#include "storage/vdrive_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

namespace
{

void check(bool condition, const std::string &what)
{
    if (!condition)
        c64machine_exit(false, what);
}

/* serial_read_file's answer as bytes; the buffer is freed. */
bytes_t read_file(size_t (*reader)(unsigned int, const char *, BYTE **), unsigned int unit,
                  const char *name, size_t *length)
{
    BYTE *buffer = nullptr;
    *length = reader(unit, name, &buffer);
    bytes_t out;
    if (buffer != nullptr && *length > 0)
        out.assign(buffer, buffer + *length);
    lib_free(buffer);
    return out;
}

class SerialIec : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
    return;
        if (!have_tool("cc1541"))
    GTEST_SKIP() << "cc1541 is not installed";
        ASSERT_TRUE(dir_.ok());
        spit(dir_.file("hello.prg"), noise(700, 3));
        ASSERT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-n", "TEST", "-i", "AB", "-f",
                                    "hello", "-w", "hello.prg", "disk.d64"}),
          0);
    }

    TestTempDir dir_;
};

/* The machine with the disk on unit 8. */
void start(const std::string &roms, const std::string &disk)
{
    c64machine_start_with(roms, {{"DriveTrueEmulation", "0"}}, {});
    check(attach_disk(8, disk.c_str()) == 0, "attach " + disk);
}

[[noreturn]] void child_library(const std::string &roms, const std::string &disk)
{
    start(roms, disk);

    bytes_t want = vdrive_listing(attach_get_vdrive(8));
    check(want.size() > 64 && want[0] == 0x01 && want[1] == 0x04, "the drive's listing");
    size_t length = 0;
    check(read_file(serial_read_file, 8, "$", &length) == want
              && length == want.size(),
          "serial_read_file of $ gives the listing, " + std::to_string(length) + " bytes");
    check(read_file(c64_bus_lib_directory, 8, "$", &length) == want,
          "c64_bus_lib_directory gives the listing");

    BYTE bam[256], block[256], lib_block[256];
    check(diskimage_read_sector(attach_get_vdrive(8)->image, bam, 18, 0) == 0, "BAM");
    check(serial_read_block(8, 18, 0, block) == 0
              && bytes_t(block, block + 256) == bytes_t(bam, bam + 256),
          "serial_read_block gives the BAM");
    check(c64_bus_lib_read_sector(8, 18, 0, lib_block) == 0
              && bytes_t(lib_block, lib_block + 256) == bytes_t(bam, bam + 256),
          "c64_bus_lib_read_sector gives the BAM");
    check(c64_bus_lib_write_sector(8, 18, 0, bam) == 0, "c64_bus_lib_write_sector");

    /* Nothing is read of a missing file or an absent unit. */
    check(read_file(serial_read_file, 8, "MISSING", &length).empty() && length == 0,
          "a missing file reads nothing, not " + std::to_string(length) + " bytes");
    check(read_file(serial_read_file, 12, "$", &length).empty() && length == 0,
          "an absent unit reads nothing");
    check(serial_read_block(12, 18, 0, block) == -1, "a block of an absent unit");
    check(read_file(serial_read_file, 16, "$", &length).empty() && length == 0,
          "unit 16 reads nothing");
    check(serial_read_block(16, 18, 0, block) == -1, "a block of unit 16");

    /* The file itself. */
    check(read_file(serial_read_file, 8, "HELLO", &length) == noise(700, 3),
          "the file HELLO");
    c64machine_exit(true, "done");
}

/* A file written through the transactions: OPEN with ",P,W", the bytes,
   CLOSE; it reads back, and the drive's status channel says 00. */
[[noreturn]] void child_transactions(const std::string &roms, const std::string &disk)
{
    start(roms, disk);
    const std::string name = "COPY,P,W";
    check(serial_iec_open(8, 1, (const BYTE *)name.data(), (unsigned int)name.size())
              == 0,
          "open");
    const bytes_t data = noise(300, 9);
    for (BYTE b : data)
        check(serial_iec_write(8, 1, b) == 0, "write");
    check(serial_iec_close(8, 1) == 0, "close");

    BYTE b = 0;
    std::string status;
    int st;
    while ((st = serial_iec_read(8, 15, &b)) == 0 || st == 0x40) {
        status.push_back((char)b);
        if (st == 0x40)
            break;
    }
    check(status.rfind("00,", 0) == 0, "status " + status);
    size_t length = 0;
    check(read_file(serial_read_file, 8, "COPY", &length) == data, "COPY reads back");
    check(serial_iec_open(8, 16, nullptr, 0) == -1 && serial_iec_read(16, 0, &b) == -1,
          "channel and unit out of range");
    c64machine_exit(true, "done");
}

} // namespace

TEST_F(SerialIec, TheBusLibraryReadsTheListingAndABlockOfAVirtualDrive)
{
    EXPECT_EXIT(child_library(roms, dir_.file("disk.d64")), ::testing::ExitedWithCode(0),
        "child ok: done");
}

TEST_F(SerialIec, TransactionsWriteAFileThatReadsBack)
{
    EXPECT_EXIT(child_transactions(roms, dir_.file("disk.d64")), ::testing::ExitedWithCode(0),
        "child ok: done");
}
