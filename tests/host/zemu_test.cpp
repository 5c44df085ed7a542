/* zemu_test.cpp - the built program end to end, without a display: the
 * banner in "zemu.log" beside the program, "-help", option errors and a
 * failed start-up with their reasons on standard error, the log kept up to
 * its last line when the program is killed, and the fatal signals with the
 * exit handlers (or, for crashes, without them).
 * The program is linked into a fresh directory so its log lands there, and
 * runs with DISPLAY unset and another working directory; a machine that
 * starts finds the free replacement ROMs through "-directory". */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/freeroms.h"
#include "support/zemuproc.h"

namespace
{

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class ZemuProgram : public ::testing::Test
{
  protected:
    ZemuProc proc;       /* the program's link, its log and output */
    std::string dir;     /* proc.dir() */
    std::string program; /* dir + "/zemu" */
    std::string roms;    /* the free replacement ROMs, "" when absent */

    void SetUp() override
    {
        ASSERT_TRUE(proc.ok()) << strerror(errno);
        dir = proc.dir();
        program = proc.program();
        roms = testdata_free_roms();
    }

    /* Starts the program in the working directory "/" with DISPLAY unset,
       standard output and error into files of dir. */
    pid_t start(std::vector<std::string> args)
    {
        pid_t pid = proc.start(args);
        EXPECT_NE(pid, -1) << "zemu did not start";
        return pid;
    }

    /* Waits at most 20 s; the raw wait status, or -1 when it did not end
       (the process is then killed). */
    int finish(pid_t pid) { return ZemuProc::wait(pid); }

    /* Waits until the running program catches SIGHUP (its signal handling
       is installed, the modules are starting), at most 20 s. */
    bool wait_for_handlers(pid_t pid)
    {
        for (int i = 0; i < 2000; i++) {
            if (ZemuProc::catches_signal(pid, SIGHUP))
                return true;
            zemuproc_sleep_ms(10);
        }
        return false;
    }

/* The arguments of a machine that starts: console mode and the ROM
       folder on the system-file path. */
    std::vector<std::string> running_args(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args = {"-console", "-directory", roms};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    std::string log() const { return proc.log(); }
    std::string out() const { return proc.out(); }
};

} // namespace

TEST_F(ZemuProgram, ConsoleBannerAndHangUp)
{
    FREEROMS_REQUIRE(roms);
    pid_t pid = start(running_args());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_handlers(pid)) << out();
    /* SIGINT is ignored once the signals are set. */
    EXPECT_TRUE(ZemuProc::ignores_signal(pid, SIGINT));
    kill(pid, SIGINT);
    zemuproc_sleep_ms(50);
    kill(pid, SIGHUP);
    int status = finish(pid);
    ASSERT_NE(status, -1) << "zemu did not end after SIGHUP";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);

    std::vector<std::string> lines = split_lines(log());
    ASSERT_GE(lines.size(), 12u) << log();
    EXPECT_EQ(lines[0].rfind("ZEMU Version ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], " ");
    EXPECT_EQ(lines[2], "Welcome to zemu, the free portable C64 Emulator.");
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines[7], " ");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "See the \"About ZEMU\" command for more info.");
    EXPECT_EQ(lines[10], " ");

    /* The signal line, then the exit handler's "\nExiting..." as the last
       lines the log holds. */
    std::string text = log();
    size_t sig = text.find("Received signal 1.\n");
    ASSERT_NE(sig, std::string::npos) << text;
    EXPECT_NE(text.find("Main CPU: starting at ($FFFC).\n"), std::string::npos);
    EXPECT_LT(text.find("Main CPU: starting at ($FFFC).\n"), sig);
    EXPECT_EQ(text.substr(sig), "Received signal 1.\n\nExiting...\n") << text;
    /* The exit handler ends with a newline on standard output. */
    EXPECT_EQ(out().back(), '\n');
}

TEST_F(ZemuProgram, QuitPipeAndTerminateSignalsEndTheSameWay)
{
    FREEROMS_REQUIRE(roms);
    for (int signo : {SIGQUIT, SIGPIPE, SIGTERM}) {
        SCOPED_TRACE(signo);
        pid_t pid = start(running_args());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(wait_for_handlers(pid));
        kill(pid, signo);
        int status = finish(pid);
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);
        std::string expect = "Received signal " + std::to_string(signo) + ".\n\nExiting...\n";
        std::string text = log();
        ASSERT_GE(text.size(), expect.size());
        EXPECT_EQ(text.substr(text.size() - expect.size()), expect) << text;
    }
}

TEST_F(ZemuProgram, CrashSignalWritesStraightToTheLogAndSkipsExitHandlers)
{
    FREEROMS_REQUIRE(roms);
    pid_t pid = start(running_args());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_handlers(pid));
    kill(pid, SIGSEGV);
    int status = finish(pid);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string text = log();
    EXPECT_NE(text.find("Received signal 11.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exiting..."), std::string::npos) << text;
}

TEST_F(ZemuProgram, CoreDumpOptionKeepsDefaultActions)
{
    FREEROMS_REQUIRE(roms);
    pid_t pid = start(running_args({"-core"}));
    ASSERT_GT(pid, 0);
    /* No handler is installed; wait for the log's CPU start line instead. */
    bool running = false;
    for (int i = 0; i < 2000 && !running; i++) {
        running = ZemuProc::ignores_signal(pid, SIGINT);
        zemuproc_sleep_ms(10);
    }
    ASSERT_TRUE(running);
    EXPECT_FALSE(ZemuProc::catches_signal(pid, SIGHUP));
    kill(pid, SIGHUP);
    int status = finish(pid);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

TEST_F(ZemuProgram, HelpWorksWithoutDisplayAndShutsDownCleanly)
{
    pid_t pid = start({"-help"});
    ASSERT_GT(pid, 0);
    int status = finish(pid);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << proc.err();
    std::string text = out();
    EXPECT_EQ(text.find("\nAvailable command-line options:\n\n"), 0u) << text;
    EXPECT_NE(text.find("-logfile <name>\n\tSpecify log file name\n"), std::string::npos) << text;
    EXPECT_EQ(proc.err(), "");
}

TEST_F(ZemuProgram, OptionErrorsFailStartUp)
{
    struct Row {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"-nosuchoption"}, "Unknown option '-nosuchoption'.\n"},
        {{"-console", "-logfile"}, "Option '-logfile' requires a parameter.\n"},
        {{"-console", "one.d64", "two"}, "Extra arguments on command-line:  two\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.message);
        pid_t pid = start(r.args);
        ASSERT_GT(pid, 0);
        int status = finish(pid);
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);
        /* The reason goes to standard error, the exit handler's newline to
           standard output. */
        std::string text = proc.err();
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
        EXPECT_EQ(out(), "\n");
    }
}

TEST_F(ZemuProgram, StartUpWithoutRomsSaysWhyOnStandardError)
{
    /* The program's own folder has no ROMs, and no "-directory" names
       others. */
    pid_t pid = start({"-console"});
    ASSERT_GT(pid, 0);
    int status = finish(pid);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string err = proc.err();
    EXPECT_NE(err.find("Couldn't load kernal ROM `kernal'.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Machine initialization failed.\n"), std::string::npos) << err;
    /* The log holds the same lines. */
    EXPECT_NE(log().find("C64MEM: Error - Couldn't load kernal ROM `kernal'.\n"), std::string::npos) << log();
}

TEST_F(ZemuProgram, KilledProgramKeepsEveryLoggedLine)
{
    FREEROMS_REQUIRE(roms);
    pid_t pid = start(running_args());
    ASSERT_GT(pid, 0);
    /* Each line is in the file when it ends: the reset line, written once
       the CPU runs, shows up while the program keeps running. */
    bool seen = false;
    for (int i = 0; i < 2000 && !seen; i++) {
        seen = log().find("Main CPU: RESET.\n") != std::string::npos;
        if (!seen)
            zemuproc_sleep_ms(10);
    }
    std::string before = log();
    kill(pid, SIGKILL);
    int status = finish(pid);
    ASSERT_TRUE(seen) << before;
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "status " << status;
    std::string text = log();
    EXPECT_EQ(text.compare(0, before.size(), before), 0) << text;
    EXPECT_EQ(text.rfind("ZEMU Version ", 0), 0u) << text;
    size_t starting = text.find("Main CPU: starting at ($FFFC).\n");
    ASSERT_NE(starting, std::string::npos) << text;
    EXPECT_LT(starting, text.find("Main CPU: RESET.\n"));
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(ZemuProgram, SidPlayerModeEndsAfterTheBannerWhenThePsidFileFails)
{
    pid_t pid = start({"-console", "-zsid", "nosuch.sid"});
    ASSERT_GT(pid, 0);
    int status = finish(pid);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string text = log();
    size_t welcome = text.find("Welcome to zemu, the free portable C64 Emulator.\n");
    /* A missing file is reported with the system's reason, not as a file
       of the wrong kind. */
    size_t refused = text.find("Zsid: Error - Cannot open `nosuch.sid': No such file or directory.\n");
    EXPECT_EQ(text.find("not a valid PSID file"), std::string::npos) << text;
    ASSERT_NE(welcome, std::string::npos) << text;
    ASSERT_NE(refused, std::string::npos) << text;
    EXPECT_LT(welcome, refused);
    EXPECT_EQ(text.find("Main CPU: starting"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 12), "\nExiting...\n") << text;
}
