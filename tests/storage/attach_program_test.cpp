/* attach_program_test.cpp - the built program's disk-unit options: "-help"
 * lists them with their texts for units 8 to 11, "-8" attaches an image
 * at start-up and logs its recognition, and a refused device type ends
 * the start-up with the option's error. */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/freeroms.h"
#include "support/zemuproc.h"

TEST(AttachProgram, HelpListsTheUnitOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out = proc.out();
    for (int unit = 8; unit <= 11; unit++) {
        std::string n = std::to_string(unit);
        std::string block = "-device" + n + " <type>\n\tSet device type for device #" + n
                            + " (0: NONE, 1: FS, 2: REAL, 3: RAW)\n"
                              "-attach" + n + "ro\n\tAttach disk image for drive #" + n
                            + " read only\n"
                              "-attach" + n + "rw\n\tAttach disk image for drive #" + n
                            + " read write (if possible)\n";
        EXPECT_NE(out.find(block), std::string::npos) << "unit " << unit << "\n" << out;
    }
}

TEST(AttachProgram, ARefusedDeviceTypeEndsTheStartUp)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-console", "-device8", "2"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(proc.err().find("Argument '2' not valid for option `-device8'.\n"),
              std::string::npos)
        << proc.err();
}

/* The image is named relative to the program's working directory, as a
   user gives it. */
TEST(AttachProgram, AnImageGivenAtStartUpIsAttachedToItsUnit)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    /* 683 blocks of zeros: the image layer knows a D64 by its size. */
    TestTempDir dir;
    dir.write("disk.d64", std::string(174848, '\0'));
    pid_t pid = proc.start({"-console", "+truedrive", "-directory", roms, "-8", "disk.d64"}, dir.path().c_str());
    ASSERT_GT(pid, 0);
    const std::string attached = "VDrive: Unit 8: D64 disk image attached: disk.d64.\n";
    bool seen = false;
    for (int i = 0; i < 2000 && !seen; i++) {
        seen = proc.log().find(attached) != std::string::npos;
        if (!seen)
            zemuproc_sleep_ms(10);
    }
    kill(pid, SIGHUP);
    ZemuProc::wait(pid);
    std::string log = proc.log();
    EXPECT_TRUE(seen) << log;
    EXPECT_NE(log.find("Filesystem Image Probe: D64 disk image recognised: disk.d64, 35 tracks.\n"),
              std::string::npos)
        << log;
}
