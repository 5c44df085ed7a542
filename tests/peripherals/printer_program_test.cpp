/* printer_program_test.cpp - the built program's printer options: "-help"
 * lists them with their texts, a driver name in the wrong case ends the
 * start-up with the option's error, and the program finds the printer
 * palette beside itself (data/PRINTER, copied by the build) while the
 * MPS-803's character ROM, which zemu does not ship, is reported missing. */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/freeroms.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

TEST(PrinterProgram, HelpListsThePrinterOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string block =
        "-device4 <type>\n\tSet device type for device #4 (0: NONE, 1: FS, 2: REAL)\n"
        "-device5 <type>\n\tSet device type for device #4 (0: NONE, 1: FS, 2: REAL)\n"
        "-pruser\n\tEnable the userport printer emulation\n"
        "+pruser\n\tDisable the userport printer emulation\n"
        "-ppb <0-3>\n\tNumber of pixel size in graphic [3]\n"
        "-prtxtdev1 <name>\n\tSpecify name of printer text device or dump file\n"
        "-prtxtdev2 <name>\n\tSpecify name of printer text device or dump file\n"
        "-prtxtdev3 <name>\n\tSpecify name of printer text device or dump file\n"
        "-pr4txtdev <0-2>\n\tSpecify printer text output device for IEC printer #4\n"
        "-pr5txtdev <0-2>\n\tSpecify printer text output device for IEC printer #5\n"
        "-prusertxtdev <0-2>\n\tSpecify printer text output device for userport printer\n"
        "-pr4output <name>\n\tSpecify name of output device for device #4\n"
        "-pr5output <name>\n\tSpecify name of output device for device #5\n"
        "-pruseroutput <name>\n\tSpecify name of output device for the userport printer\n"
        "-pr4drv <name>\n\tSpecify name of printer driver for device #4\n"
        "-pr5drv <name>\n\tSpecify name of printer driver for device #5\n"
        "-pruserdrv <name>\n\tSpecify name of printer driver for the userport printer\n";
    std::string out = proc.out();
    EXPECT_NE(out.find(block), std::string::npos) << out;
}

TEST(PrinterProgram, ADriverNameInTheWrongCaseEndsTheStartUp)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-console", "-pruser", "-pr4drv", "MPS803"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_NE(proc.err().find("Argument 'MPS803' not valid for option `-pr4drv'.\n"),
              std::string::npos)
        << proc.err();
}

/* The build copies data/PRINTER next to the program; a program whose
   folder has it finds the palette along the default path "$$". */
TEST(PrinterProgram, ThePaletteIsFoundBesideTheProgram)
{
    std::string built = std::string(ZEMU_BINARY_DIR) + "/PRINTER";
    ASSERT_EQ(TestTempDir::read(built + "/mps803.zpl"),
              TestTempDir::read(std::string(ZEMU_SOURCE_DIR) + "/data/PRINTER/mps803.zpl"));
    std::string roms;
    FREEROMS_REQUIRE(roms);
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    ASSERT_EQ(symlink(built.c_str(), proc.file("PRINTER").c_str()), 0) << strerror(errno);
    /* The user-port printer opens its file at the end of the printers'
       start-up, after the palette was loaded. */
    std::string printed = proc.file("zemuprnt.out");
    pid_t pid = proc.start({"-console", "-directory", "$$;" + roms, "-pruser"}, proc.dir().c_str());
    ASSERT_GT(pid, 0);
    bool started = false;
    for (int i = 0; i < 2000 && !started; i++) {
        started = access(printed.c_str(), F_OK) == 0;
        if (!started)
            zemuproc_sleep_ms(10);
    }
    kill(pid, SIGHUP);
    int status = ZemuProc::wait(pid);
    ASSERT_TRUE(started);
    ASSERT_NE(status, -1);
    std::string log = proc.log();
    EXPECT_NE(log.find("Palette: Loading palette `" + proc.dir() + "/PRINTER/mps803.zpl'.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Cannot load palette file"), std::string::npos) << log;
    EXPECT_NE(log.find("MPS-803: Error - Could not load MPS-803 charset 'mps803'.\n"),
              std::string::npos)
        << log;
}
