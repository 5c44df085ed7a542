/* c64program_test.cpp - the built program with a Kernal ROM that cannot be
 * loaded: the machine start-up fails, so the program ends with status 255
 * and the log names the ROM. Runs without a display in a fresh directory
 * that holds a link to the program (its log lands there). */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/freeroms.h"
#include "support/zemuproc.h"

TEST(C64Program, MissingKernalEndsStartUpWithStatus255)
{
    std::string roms = testdata_free_roms();
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);

    std::vector<std::string> args = {"-kernal", "/nonexistent", "-console"};
    if (!roms.empty()) {
        /* The other two ROMs are found: only the Kernal is missing. */
        args.push_back("-directory");
        args.push_back(roms);
    }
    int status = proc.run(args);
    ASSERT_NE(status, -1) << "zemu did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string log = proc.log();
    EXPECT_NE(log.find("Couldn't load kernal ROM `/nonexistent'."), std::string::npos) << log;
}
