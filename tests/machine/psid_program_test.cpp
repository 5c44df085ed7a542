/* psid_program_test.cpp - the built program in SID-player mode without a
 * display: "zemu -zsid -console tune.sid" with the free replacement ROMs
 * logs the driver placement and the tune, "-tune" outside the song range
 * warns and plays the start song, and refused files end start-up with
 * their message. The program is linked into a fresh directory so that
 * its log lands there. */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/freeroms.h"
#include "support/zemuproc.h"

namespace {

/* A version-2 PSID with 8 KB of data at $1000 (init $1000: RTS, play
   $1003: RTS) and the start page left to the search. */
std::string psid_bytes(int version, int songs, int flags)
{
    std::string f = "PSID";
    auto be16 = [&f](unsigned v) {
        f.push_back((char)(v >> 8));
        f.push_back((char)(v & 0xFF));
    };
    be16((unsigned)version);
    be16(0x7C);
    be16(0x1000);
    be16(0x1000);
    be16(0x1003);
    be16((unsigned)songs);
    be16(1);
    be16(0);
    be16(0);
    for (const char *text : {"Fixture", "Tester", "2026"}) {
        std::string t = text;
        t.resize(32, '\0');
        f += t;
    }
    be16((unsigned)flags);
    f.push_back(0);
    f.push_back(0);
    be16(0);
    f += std::string(8192, '\x60');
    return f;
}

/* The program runs in another working directory; the ROM folder is an
   absolute path. */
class PsidProgram : public FreeRomsTest {
protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(proc.ok()) << strerror(errno);
        dir = proc.dir();
        program = proc.program();
    }

    std::string write_tune(const std::string &content)
    {
        std::string path = dir + "/tune.sid";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    /* Runs the program with the arguments (in the working directory "/",
       DISPLAY unset); when it keeps running, hangs it up once its signal
       handling is in place. Returns the exit status, or -1.
       The fatal-signal handling starts with the modules; the signal is
       acted on at the end of a frame, after the first reset. */
    int run(std::vector<std::string> args)
    {
        pid_t pid = proc.start(args);
        if (pid < 0)
            return -1;
        int status = ZemuProc::wait(pid, 20000, SIGHUP);
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log() const { return proc.log(); }

    ZemuProc proc;
    std::string dir, program;
};

TEST_F(PsidProgram, ConsolePlayerLogsDriverAndTune)
{
    std::string tune = write_tune(psid_bytes(2, 3, 0));
    EXPECT_EQ(run({"-zsid", "-console", "-directory", roms, tune}), 255);
    std::string text = log();
    const char *lines[] = {
        "Zsid: driver=$3000, image=$1000-$2FFF, init=$1000, play=$1003\n",
        "Zsid: Name: Fixture\n",
        "Zsid: Author: Tester\n",
        "Zsid: Copyright: 2026\n",
        "Zsid: Using PAL sync\n",
        "Zsid: Using VICII interrupt\n",
        "Zsid: Playing tune 1 out of 3 (default=1)\n",
    };
    size_t last = 0;
    for (const char *line : lines) {
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line << text;
        EXPECT_GE(at, last) << line;
        last = at;
    }
    EXPECT_LT(text.find("Main CPU: RESET.\n"), text.find("Zsid: driver="));
}

TEST_F(PsidProgram, TuneOutOfRangePlaysTheStartSong)
{
    std::string tune = write_tune(psid_bytes(2, 3, 0));
    EXPECT_EQ(run({"-zsid", "-console", "-directory", roms, "-tune", "5", tune}), 255);
    std::string text = log();
    EXPECT_NE(text.find("Zsid: Warning - Tune out of range.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Zsid: Playing tune 1 out of 3 (default=1)\n"), std::string::npos)
        << text;
}

TEST_F(PsidProgram, RefusedFilesEndStartUp)
{
    struct Case {
        const char *what;
        std::string content;
        const char *message;
    } cases[] = {
        {"version 3", psid_bytes(3, 1, 0), "Zsid: Error - Unknown PSID version number: 3.\n"},
        {"MUS data", psid_bytes(2, 1, 1), "Zsid: Error - SIDPLAYER MUS files not supported.\n"},
    };
    for (const Case &c : cases) {
        std::string tune = write_tune(c.content);
        EXPECT_EQ(run({"-zsid", "-console", "-directory", roms, tune}), 255) << c.what;
        std::string text = log();
        size_t message = text.find(c.message);
        EXPECT_NE(message, std::string::npos) << c.what << text;
        EXPECT_NE(text.find("`" + tune + "' is not a valid PSID file.\n"), std::string::npos)
            << c.what << text;
        EXPECT_EQ(text.find("Main CPU: starting"), std::string::npos) << c.what;
    }
}

} // namespace
