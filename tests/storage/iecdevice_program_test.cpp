/* iecdevice_program_test.cpp - the built program's options of the
 * bus-level IEC devices: "-help" lists both forms for units 4, 5 and 8 to
 * 11 with their texts, and no other unit has them. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include "support/zemuproc.h"

TEST(IecDeviceProgram, HelpListsTheUnitOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out = proc.out();
    for (int unit = 0; unit < 16; unit++) {
        std::string n = std::to_string(unit);
        std::string block = "-iecdevice" + n + "\n\tEnable IEC device emulation for device #" + n
                            + "\n+iecdevice" + n + "\n\tDisable IEC device emulation for device #"
                            + n + "\n";
        bool has = unit == 4 || unit == 5 || (unit >= 8 && unit <= 11);
        EXPECT_EQ(out.find(block) != std::string::npos, has) << "unit " << unit << "\n" << out;
    }
}
