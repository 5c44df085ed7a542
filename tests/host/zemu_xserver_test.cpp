/* zemu_xserver_test.cpp - the built program in a window on an X server of
 * the test's own (Xvfb, started and killed by the test): how it ends. The
 * window's close button (the WM_DELETE_WINDOW request a window manager
 * sends) quits with status 0 through the exit handlers; SIGTERM is a fatal
 * signal like SIGHUP, also over the graphics library's own handler; and the
 * X server going away under the running window, alone or together with a
 * SIGTERM, ends the program at once with its reason in the log, never a
 * hang or a crash. Skipped without Xvfb or the free ROMs. */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/freeroms.h"
#include "support/xvfb.h"
#include "support/zemuproc.h"

namespace
{

const char *const kTitle = "ZEMU: C64 emulator";

class ZemuOnXServer : public ::testing::Test
{
  protected:
    ZemuProc proc;       /* the program's link, its log and output */
    std::string roms;    /* the free replacement ROMs */

    void SetUp() override
    {
        if (!XvfbServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        FREEROMS_REQUIRE(roms);
        ASSERT_TRUE(proc.ok()) << strerror(errno);
    }

    /* Starts the program on the server and waits until its window is
       there and the machine runs; the process id and the window. */
    pid_t start_running(XvfbServer &server, unsigned long *window)
    {
        EXPECT_TRUE(server.ok()) << "Xvfb did not start";
        if (!server.ok())
            return -1;
        proc.set_display(server.display());
        /* A device that needs no sound card, so the machine runs instead
           of waiting in the error box of a sound card that is missing. */
        pid_t pid = proc.start({"-directory", roms, "-sounddev", "dummy"});
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return -1;
        *window = server.find_window(kTitle, 10000);
        EXPECT_NE(*window, 0u) << "no window titled " << kTitle << "\n" << proc.log() << proc.err();
        bool running = false;
        for (int i = 0; i < 1000 && !running && *window != 0; i++) {
            running = proc.log().find("Main CPU: RESET.\n") != std::string::npos &&
                      ZemuProc::catches_signal(pid, SIGTERM);
            if (!running)
                zemuproc_sleep_ms(10);
        }
        EXPECT_TRUE(running) << proc.log();
        if (!running) {
            ZemuProc::wait(pid, 0);
            return -1;
        }
        return pid;
    }

    /* The exit handler's line follows the machine's start (the shutdown
       may log more after it). */
    void expect_exit_handlers_ran(const std::string &text)
    {
        size_t reset = text.find("Main CPU: RESET.\n");
        ASSERT_NE(reset, std::string::npos) << text;
        EXPECT_NE(text.find("\nExiting...\n", reset), std::string::npos) << text;
    }
};

} // namespace

TEST_F(ZemuOnXServer, CloseButtonQuitsWithStatusZero)
{
    XvfbServer server;
    unsigned long window = 0;
    pid_t pid = start_running(server, &window);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(server.close_window(window));
    int status = ZemuProc::wait(pid, 5000);
    ASSERT_NE(status, -1) << "the close request did not end the program\n" << proc.log();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text = proc.log();
    expect_exit_handlers_ran(text);
    EXPECT_EQ(text.find("Received signal"), std::string::npos) << text;
}

TEST_F(ZemuOnXServer, TerminateSignalRunsTheExitHandlers)
{
    XvfbServer server;
    unsigned long window = 0;
    pid_t pid = start_running(server, &window);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    int status = ZemuProc::wait(pid, 5000);
    ASSERT_NE(status, -1) << proc.log();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::string text = proc.log();
    EXPECT_NE(text.find("Received signal 15.\n\nExiting...\n"), std::string::npos) << text;
    expect_exit_handlers_ran(text);
    /* Not the graphics library's own handler. */
    EXPECT_EQ(proc.err().find("Shutting down"), std::string::npos) << proc.err();
}

/* The server killed under the running window, alone and at the same moment
   as a SIGTERM (where both shutdowns once waited on each other for ever);
   the pair is tried a few times, since the race goes either way. */
TEST_F(ZemuOnXServer, LostServerEndsTheProgramWithItsReason)
{
    struct Row {
        const char *what;
        bool terminate;
    } rows[] = {{"server killed", false},
                {"server killed with SIGTERM", true},
                {"server killed with SIGTERM, again", true},
                {"server killed with SIGTERM, a third time", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        XvfbServer server;
        unsigned long window = 0;
        pid_t pid = start_running(server, &window);
        ASSERT_GT(pid, 0);
        if (row.terminate)
            kill(pid, SIGTERM);
        server.kill_server();
        int status = ZemuProc::wait(pid, 5000);
        ASSERT_NE(status, -1) << "still running 5 s after the server went\n" << proc.log();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);
        std::string text = proc.log();
        bool lost = text.find("Lost the connection to the X display.\n") != std::string::npos;
        bool signalled = text.find("Received signal 15.\n") != std::string::npos;
        if (row.terminate)
            EXPECT_TRUE(lost || signalled) << text;
        else
            EXPECT_TRUE(lost) << text;
        EXPECT_NE(text.find("\nExiting...\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Received signal 11."), std::string::npos) << text;
    }
}
