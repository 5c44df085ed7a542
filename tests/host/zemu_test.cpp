/* zemu_test.cpp - the built program end to end, without a display: the
 * banner in "zemu.log" beside the program, "-help" and option errors, and
 * the fatal signals with the exit handlers (or, for crashes, without them).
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

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/testdata.h"

extern char **environ;

namespace
{

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void sleep_ms(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

/* The set of caught signals of a process, from /proc. */
unsigned long long caught_signals(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return strtoull(line.c_str() + 7, nullptr, 16);
    return 0;
}

/* Whether a process ignores a signal, from /proc. */
bool ignores_signal(pid_t pid, int signo)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return (strtoull(line.c_str() + 7, nullptr, 16) >> (signo - 1)) & 1;
    return false;
}

class ZemuProgram : public ::testing::Test
{
  protected:
    std::string dir;     /* holds the program link, its log and output */
    std::string program; /* dir + "/zemu" */
    std::string roms;    /* the free replacement ROMs, "" when absent */

    void SetUp() override
    {
        char tmpl[] = "/tmp/zemu-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        program = dir + "/zemu";
        ASSERT_EQ(symlink(ZEMU_BINARY_DIR "/zemu", program.c_str()), 0) << strerror(errno);
        roms = testdata_path("roms/openroms");
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    /* Starts the program in the working directory "/" with DISPLAY unset,
       standard output and error into files of dir. */
    pid_t start(std::vector<std::string> args)
    {
        std::vector<char *> argv;
        argv.push_back((char *)program.c_str());
        for (auto &a : args)
            argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (char **e = environ; *e; e++)
            if (strncmp(*e, "DISPLAY=", 8) != 0)
                envp.push_back(*e);
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, (dir + "/stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (dir + "/stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&fa, "/");
        pid_t pid = -1;
        int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_EQ(rc, 0) << strerror(rc);
        return rc == 0 ? pid : -1;
    }

    /* Waits at most 20 s; the raw wait status, or -1 when it did not end
       (the process is then killed). */
    int finish(pid_t pid)
    {
        for (int i = 0; i < 2000; i++) {
            int status;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid)
                return status;
            sleep_ms(10);
        }
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
        return -1;
    }

    /* Waits until the running program catches SIGHUP (its signal handling
       is installed, the modules are starting), at most 20 s. */
    bool wait_for_handlers(pid_t pid)
    {
        for (int i = 0; i < 2000; i++) {
            if (caught_signals(pid) & (1ULL << (SIGHUP - 1)))
                return true;
            sleep_ms(10);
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

    std::string log() const { return read_file(dir + "/zemu.log"); }
    std::string out() const { return read_file(dir + "/stdout"); }
};

} // namespace

TEST_F(ZemuProgram, ConsoleBannerAndHangUp)
{
    if (roms.empty())
        GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";
    pid_t pid = start(running_args());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_handlers(pid)) << out();
    /* SIGINT is ignored once the signals are set. */
    EXPECT_TRUE(ignores_signal(pid, SIGINT));
    kill(pid, SIGINT);
    sleep_ms(50);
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

TEST_F(ZemuProgram, QuitAndPipeSignalsEndTheSameWay)
{
    if (roms.empty())
        GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";
    for (int signo : {SIGQUIT, SIGPIPE}) {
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
    if (roms.empty())
        GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";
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
    if (roms.empty())
        GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";
    pid_t pid = start(running_args({"-core"}));
    ASSERT_GT(pid, 0);
    /* No handler is installed; wait for the log's CPU start line instead. */
    bool running = false;
    for (int i = 0; i < 2000 && !running; i++) {
        running = ignores_signal(pid, SIGINT);
        sleep_ms(10);
    }
    ASSERT_TRUE(running);
    EXPECT_FALSE(caught_signals(pid) & (1ULL << (SIGHUP - 1)));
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
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(dir + "/stderr");
    std::string text = out();
    EXPECT_EQ(text.find("\nAvailable command-line options:\n\n"), 0u) << text;
    EXPECT_NE(text.find("-logfile <name>\n\tSpecify log file name\n"), std::string::npos) << text;
    EXPECT_EQ(read_file(dir + "/stderr"), "");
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
        std::string text = out();
        EXPECT_NE(text.find(r.message), std::string::npos) << text;
        EXPECT_EQ(read_file(dir + "/stderr"), "");
    }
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
    size_t refused = text.find("`nosuch.sid' is not a valid PSID file.\n");
    ASSERT_NE(welcome, std::string::npos) << text;
    ASSERT_NE(refused, std::string::npos) << text;
    EXPECT_LT(welcome, refused);
    EXPECT_EQ(text.find("Main CPU: starting"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 12), "\nExiting...\n") << text;
}
