/* serialtrap_test.cpp - the Kernal's serial routines trapped, on the
 * booted machine with the synthetic Kernal (support/kernalfixture.h): a
 * program in RAM (support/busscript.h) calls the trap entries as the
 * Kernal's routines would and logs A, the flags, $90 and $A4 after every
 * call. A file is loaded from a disk written by cc1541 and saved to a
 * disk zemu formatted and to a host directory; a recording device shows
 * what the channel layer hands a unit and during which call (a long
 * name, an OPEN over an open channel, the command channel's flush); with
 * hardware-level drives only the printer units are served, in either
 * order of LISTENs; without "VirtualDevices" nothing is trapped. Each
 * case runs the machine in a child process. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/machinebus.h"
#include "framework/resources.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/serial.h"
#include "storage/vdriveinternal.h"
#include "support/busscript.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/kernalfixture.h"
#include "support/tempdir.h"

namespace
{

const BYTE FLAG_C = 0x01, FLAG_Z = 0x02, FLAG_I = 0x04, FLAG_N = 0x80;

/* A machine on the synthetic Kernal, its log in a file of the folder. */
class SerialTraps : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        roms_ = kernalfixture_rom_dir(roms_dir_);
        ASSERT_FALSE(roms_.empty());
        ASSERT_TRUE(dir_.ok());
    }

    /* Runs the script in a child; true when it ended. */
    bool run(const BusScript &script, std::vector<c64machine_setting_t> settings = {},
             const std::function<void()> &setup = {})
    {
        /* The traps serve every unit (no hardware drive), unless a case
           says otherwise. */
        settings.insert(settings.begin(), {"DriveTrueEmulation", "0"});
        settings.push_back({"LogFileName", dir_.file("zemu.log")});
        EXPECT_EXIT(busscript_run(script, roms_, settings, {}, dir_.file("ram"), setup),
                    ::testing::ExitedWithCode(0), "child ok: script done");
        log_ = busscript_log(dir_.file("ram"));
        return !log_.empty();
    }

    std::string log_text() const { return TestTempDir::read(dir_.file("zemu.log")); }
    /* One byte of the RAM the script left. */
    BYTE ram(unsigned int address) const
    {
        return (BYTE)TestTempDir::read(dir_.file("ram")).at(address);
    }

    TestTempDir roms_dir_, dir_;
    std::string roms_;
    std::vector<busscript_record_t> log_;
};

/* A served trap leaves carry and interrupt-disable clear. */
void expect_served(const std::vector<busscript_record_t> &log, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < log.size(); i++)
        EXPECT_EQ(log[i].p & (FLAG_C | FLAG_I), 0) << "call " << i;
}

/* ------------------------------------------------------------------------
 * A device that records what the channel layer hands it: one line per
 * operation with the trap call under way. Channel 2 reads "AB". */

FILE *recording = nullptr;

void record(const std::string &line)
{
    fprintf(recording, "%zu %s\n", busscript_call_index(), line.c_str());
    fflush(recording);
}

int rec_read(void *context, BYTE *data, unsigned int channel)
{
    static unsigned int at = 0;
    const char text[] = "AB";
    record("read " + std::to_string(channel));
    if (at >= 2) {
        *data = 0xC7;
        return SERIAL_ST_EOF;
    }
    *data = (BYTE)text[at++];
    return SERIAL_ST_OK;
}

int rec_write(void *context, BYTE data, unsigned int channel)
{
    record("write " + std::to_string(channel) + " " + std::string(1, (char)data));
    return SERIAL_ST_OK;
}

int rec_open(void *context, const BYTE *name, unsigned int length, unsigned int channel)
{
    std::string line = "open " + std::to_string(channel) + " " + std::to_string(length);
    if (length > 0)
        line += " " + std::string((const char *)name, length);
    record(line);
    return SERIAL_ST_OK;
}

int rec_close(void *context, unsigned int channel)
{
    record("close " + std::to_string(channel));
    return SERIAL_ST_OK;
}

void rec_flush(void *context, unsigned int channel)
{
    record("flush " + std::to_string(channel));
}

/* The setup of a child: the recording device on the unit, lines into the
   file. */
std::function<void()> recording_on(unsigned int unit, const std::string &file)
{
    return [unit, file]() {
        recording = fopen(file.c_str(), "w");
        if (recording == nullptr
            || machine_bus_attach_device(unit, "Recorder", rec_read, rec_write, rec_open,
                                         rec_close, rec_flush)
                   != 0)
            c64machine_exit(false, "recording device");
    };
}

/* ------------------------------------------------------------------------
 * Loading and saving through the traps */

TEST_F(SerialTraps, LoadsFilesFromADiskWrittenByCc1541)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    bytes_t data = noise(1000, 25);
    spit(dir_.file("f.prg"), data);
    spit(dir_.file("one.prg"), {0x00});
    ASSERT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-n", "DISK", "-f", "file", "-w", "f.prg",
                                        "-f", "one", "-w", "one.prg", "disk.d64"}),
              0);

    /* LOAD as the Kernal sends it: OPEN 8,0 with the name, TALK and $60,
       bytes until EOI, UNTALK, CLOSE. */
    BusScript s;
    s.open(8, 0, "FILE").read(8, 0, 2000).close(8, 0);
    s.open(8, 0, "ONE").read(8, 0, 10).close(8, 0);
    std::string image = dir_.file("disk.d64");
    ASSERT_TRUE(run(s, {}, [image]() {
        if (attach_disk(8, image.c_str()) != 0)
            c64machine_exit(false, "attach");
    }));

    /* 0 LISTEN, 1 $F0, 2-5 the name, 6 UNLISTEN, 7 TALK, 8 $60,
       then the receives. */
    const size_t first = 9;
    ASSERT_GE(log_.size(), first + data.size() + 4 + 10 + 1);
    std::string got = busscript_bytes(log_, first, first + data.size());
    EXPECT_TRUE(got == std::string(data.begin(), data.end())) << "the loaded bytes differ";
    for (size_t i = 0; i < first + data.size(); i++)
        ASSERT_EQ(log_[i].status, i + 1 == first + data.size() ? 0x40 : 0x00) << "call " << i;
    for (size_t i = first; i < first + data.size(); i++) {
        BYTE a = log_[i].a;
        EXPECT_EQ(log_[i].recv, a) << "call " << i;
        EXPECT_EQ(log_[i].p & FLAG_N, a & 0x80) << "call " << i;
        EXPECT_EQ((log_[i].p & FLAG_Z) != 0, a == 0) << "call " << i;
    }
    /* UNTALK, LISTEN, $E0, UNLISTEN; then the second file. */
    size_t second = first + data.size() + 4;
    expect_served(log_, 1, second);
    size_t one = second + 8;
    ASSERT_EQ(log_.size(), one + 1 + 4);
    EXPECT_EQ(log_[one].a, 0x00);
    EXPECT_EQ(log_[one].status, 0x40) << "EOI with the only byte";
    EXPECT_EQ(log_[one].p & (FLAG_Z | FLAG_N), FLAG_Z);
    expect_served(log_, second + 1, log_.size());
}

struct save_case_t {
    const char *what;
    bool image; /* a D64 zemu formats on unit 8, or unit 8 as it starts */
};

class SerialTrapsSave : public SerialTraps, public ::testing::WithParamInterface<save_case_t>
{
};

TEST_P(SerialTrapsSave, SavesAFile)
{
    const save_case_t &c = GetParam();
    bytes_t data = noise(700, 7);
    data[0] = 0x01;
    data[1] = 0x08;
    BusScript s;
    s.open(8, 1, "NAME,P,W").write(8, 1, std::string(data.begin(), data.end())).close(8, 1);

    std::string image = dir_.file("disk.d64");
    std::string host = dir_.file("host");
    ASSERT_EQ(mkdir(host.c_str(), 0700), 0);
    bool with_image = c.image;
    ASSERT_TRUE(run(s, {{"FSDevice8Dir", host}}, [with_image, image]() {
        if (with_image
            && (vdrive_internal_create_format_image(image.c_str(), "ZEMU,ZM", DISKIMAGE_TYPE_D64)
                    != 0
                || attach_disk(8, image.c_str()) != 0))
            c64machine_exit(false, "format and attach");
    }));
    ASSERT_EQ(log_.size(), s.calls());
    for (const busscript_record_t &r : log_)
        EXPECT_EQ(r.status, 0);
    expect_served(log_, 1, log_.size());

    if (c.image) {
        if (!have_tool("cbmconvert") || !have_tool("cc1541"))
            GTEST_SKIP() << "cbmconvert or cc1541 is not installed";
        std::map<std::string, bytes_t> files = cbmconvert_unpack(dir_.path(), image);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, "name.prg");
        EXPECT_TRUE(files.begin()->second == data) << "the unpacked bytes differ";
        EXPECT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-V", image}), 0);
    } else {
        EXPECT_EQ(list_dir(host), std::vector<std::string>{"NAME.P00"});
        std::string want("C64File\0NAME\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 26);
        want.append(data.begin(), data.end());
        EXPECT_TRUE(TestTempDir::read(host + "/NAME.P00") == want) << "the P00 file differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SerialTrapsSave,
                         ::testing::Values(save_case_t{"Image", true},
                                           save_case_t{"HostDirectory", false}),
                         [](const ::testing::TestParamInfo<save_case_t> &i) {
                             return std::string(i.param.what);
                         });

/* ------------------------------------------------------------------------
 * Single traps */

TEST_F(SerialTraps, AnAbsentUnitAndTheReadyPoll)
{
    /* Unit 12 is empty: units 8 to 11 are always filled. */
    BusScript s;
    s.clear_status().listen(12);
    size_t listen = s.calls() - 1;
    s.second(0xF0).send("X").unlisten().clear_status().ready();
    size_t ready = s.calls() - 1;
    s.clear_status().write(12, 1, "Y");
    size_t data = s.calls() - 2;
    ASSERT_TRUE(run(s));
    ASSERT_EQ(log_.size(), s.calls());
    EXPECT_EQ(log_[listen].status, 0x80);
    expect_served(log_, 0, ready);
    /* A = 1, N and Z clear, I clear, the carry as it was (set). */
    EXPECT_EQ(log_[ready].a, 1);
    EXPECT_EQ(log_[ready].p & (FLAG_N | FLAG_Z | FLAG_I | FLAG_C), FLAG_C);
    EXPECT_EQ(log_[ready].status, 0x00);
    EXPECT_EQ(log_[data].status, 0x83);
}

TEST_F(SerialTraps, TheChannelLayerHandsTheUnitItsOperations)
{
    std::string name(300, 'N');
    for (size_t i = 0; i < name.size(); i++)
        name[i] = (char)('A' + i % 26);
    BusScript s;
    s.open(7, 2, name);
    size_t long_open = s.calls() - 1;
    /* An OPEN of the open channel closes it first. */
    s.open(7, 2, "B");
    size_t reopen = s.calls() - 3;
    s.read(7, 2, 5).close(7, 2);
    /* The I command as data to channel 15: run at the UNLISTEN. And as
       the name of an OPEN of channel 15. */
    s.open(7, 15, "").write(7, 15, "I").close(7, 15).open(7, 15, "I");
    std::string file = dir_.file("ops");
    ASSERT_TRUE(run(s, {}, recording_on(7, file)));


    /* Call by call, as worked out from the script: the name keeps its
       first 255 bytes; the second OPEN closes channel 2 at its $F2 (call
       304) and opens it at its UNLISTEN; the read (TALK 307, $62 308)
       keeps one byte ahead, so the end answer comes with "B" (310); a
       CLOSE of channel 15 is done again at its UNLISTEN (324); the
       command written as data is flushed at the UNLISTEN (321) as at the
       $6F before it, the one given as a name with the OPEN at the
       UNLISTEN that completes it (328). */
    std::string want = std::to_string(long_open) + " open 2 255 " + name.substr(0, 255) + "\n"
                       + std::to_string(long_open) + " flush 2\n"
                       + std::to_string(reopen) + " close 2\n"
                       "306 open 2 1 B\n306 flush 2\n"
                       "308 flush 2\n309 read 2\n309 read 2\n310 read 2\n"
                       "313 close 2\n"
                       "317 open 15 0\n317 flush 15\n"
                       "319 flush 15\n320 write 15 I\n321 flush 15\n"
                       "323 close 15\n324 close 15\n"
                       "328 open 15 1 I\n328 flush 15\n";
    EXPECT_EQ(TestTempDir::read(file), want);
    ASSERT_EQ(log_.size(), 329u);
    EXPECT_EQ(busscript_bytes(log_, 309, 311), "AB");
    EXPECT_EQ(log_[309].status, 0x00);
    EXPECT_EQ(log_[310].status, 0x40);
    EXPECT_EQ(log_text().find("Bogus close?"), std::string::npos);
}

/* The I command on a virtual drive clears the error a failed OPEN left,
   given as data to channel 15 and as the name of its OPEN (the channel
   layer's part in when it runs is shown above). */
TEST_F(SerialTraps, TheCommandChannelRunsTheInitialiseCommand)
{
    BusScript s;
    s.open(8, 2, "NOSUCH").open(8, 15, "").write(8, 15, "I").read(8, 15, 100);
    s.open(8, 3, "NOSUCH").read(8, 15, 100);
    s.close(8, 15).open(8, 4, "NOSUCH").open(8, 15, "I").read(8, 15, 100);
    std::string image = dir_.file("disk.d64");
    ASSERT_TRUE(run(s, {}, [image]() {
        if (vdrive_internal_create_format_image(image.c_str(), "ZEMU,ZM", DISKIMAGE_TYPE_D64) != 0
            || attach_disk(8, image.c_str()) != 0)
            c64machine_exit(false, "format and attach");
    }));
    /* The failed OPEN's UNLISTEN (call 8) reports 2. */
    ASSERT_GT(log_.size(), 10u);
    EXPECT_EQ(log_[8].status, 0x02);
    /* The three status messages as read: OK, the second failure (so
       reading the message does not clear it), OK after the third (the
       other calls leave A at $FF, which no message holds). */
    std::string read;
    for (const busscript_record_t &r : log_)
        if (r.a != 0xFF)
            read.push_back((char)r.a);
    EXPECT_EQ(read, "00, OK,00,00\r62,FILE NOT FOUND,00,00\r00, OK,00,00\r");
}

/* ------------------------------------------------------------------------
 * Which traps serve */

/* With hardware-level drives only units 4 and 5 are served; a declined
   trap runs the Kernal's own code (its mark counts) and leaves the carry
   set as the caller had it. Unit 8's bytes never reach unit 4, whichever
   LISTEN came first. */
TEST_F(SerialTraps, WithHardwareDrivesOnlyThePrinterUnitsAreServed)
{
    BusScript s;
    s.write(8, 1, "AB").write(4, 1, "CD").write(8, 1, "XY").write(4, 1, "EF");
    s.talk(8).second(0x62).receive(3).ready().untalk();
    std::string file = dir_.file("ops");
    std::function<void()> recorder = recording_on(4, file);
    ASSERT_TRUE(run(s, {}, [recorder]() {
        recorder();
        /* As the drives would set it once they run (without drive ROMs
           "DriveTrueEmulation" leaves it clear). */
        serial_set_truedrive(1);
        if (serial_listen_trap_in_place() != 1)
            c64machine_exit(false, "the trap is not in place");
    }));
    ASSERT_EQ(log_.size(), 27u);
    EXPECT_EQ(TestTempDir::read(file),
              "6 flush 1\n7 write 1 C\n8 write 1 D\n16 flush 1\n17 write 1 E\n18 write 1 F\n");
    for (size_t i = 0; i < log_.size(); i++) {
        bool served = (i >= 5 && i < 10) || (i >= 15 && i < 20);
        EXPECT_EQ(log_[i].p & FLAG_C, served ? 0 : FLAG_C) << "call " << i;
    }
    const BYTE marks[] = {6, 3, 4, 3, 1};
    for (unsigned int i = 0; i < 5; i++)
        EXPECT_EQ(ram(KERNALFIXTURE_MARK + i), marks[i]) << "mark " << i;
}

TEST_F(SerialTraps, WithoutVirtualDevicesNothingIsTrapped)
{
    BusScript s;
    s.write(7, 1, "AB").read(7, 2, 2).ready();
    std::string file = dir_.file("ops");
    std::function<void()> recorder = recording_on(7, file);
    ASSERT_TRUE(run(s, {{"VirtualDevices", "0"}}, [recorder]() {
        recorder();
        if (serial_listen_trap_in_place() != 0)
            c64machine_exit(false, "the trap is in place");
    }));
    EXPECT_EQ(TestTempDir::read(file), "");
    const BYTE marks[] = {4, 2, 2, 2, 1};
    for (unsigned int i = 0; i < 5; i++)
        EXPECT_EQ(ram(KERNALFIXTURE_MARK + i), marks[i]) << "mark " << i;
}

/* The free Kernal has other bytes there: no trap installs. */
TEST(SerialTrapsFreeRoms, NoTrapInstallsOverTheFreeKernal)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    TestTempDir dir;
    std::string log = dir.file("zemu.log");
    EXPECT_EXIT(
        {
            c64machine_start_with(roms, {{"LogFileName", log}}, {});
            c64machine_exit(serial_listen_trap_in_place() == 0, "trap in place answered");
        },
        ::testing::ExitedWithCode(0), "child ok");
    std::string text = TestTempDir::read(log);
    for (const char *name :
         {"SerialListen", "SerialSaListen", "SerialSendByte", "SerialReceiveByte", "SerialReady"})
        EXPECT_NE(text.find(std::string("Incorrect checkbyte for trap `") + name
                            + "'.  Not installed.\n"),
                  std::string::npos)
            << name << "\n"
            << text;
}

} // namespace
