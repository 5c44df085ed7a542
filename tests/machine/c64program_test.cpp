/* c64program_test.cpp - the built program with a Kernal ROM that cannot be
 * loaded: the machine start-up fails, so the program ends with status 255
 * and the log names the ROM. Runs without a display in a fresh directory
 * that holds a link to the program (its log lands there). */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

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

/* Runs the program (DISPLAY unset, working directory "/"), at most 20 s;
   the raw wait status, or -1 when it had to be killed. */
int run_program(const std::string &dir, std::vector<std::string> args)
{
    std::string program = dir + "/zemu";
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
    if (rc != 0)
        return -1;
    for (int i = 0; i < 2000; i++) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        struct timespec ts = {0, 10000000L};
        nanosleep(&ts, nullptr);
    }
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace

TEST(C64Program, MissingKernalEndsStartUpWithStatus255)
{
    std::string roms = testdata_path("roms/openroms");
    char tmpl[] = "/tmp/zemu-c64prog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    ASSERT_EQ(symlink(ZEMU_BINARY_DIR "/zemu", (dir + "/zemu").c_str()), 0) << strerror(errno);

    std::vector<std::string> args = {"-kernal", "/nonexistent", "-console"};
    if (!roms.empty()) {
        /* The other two ROMs are found: only the Kernal is missing. */
        args.push_back("-directory");
        args.push_back(roms);
    }
    int status = run_program(dir, args);
    ASSERT_NE(status, -1) << "zemu did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string log = read_file(dir + "/zemu.log");
    EXPECT_NE(log.find("Couldn't load kernal ROM `/nonexistent'."), std::string::npos) << log;

    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}
