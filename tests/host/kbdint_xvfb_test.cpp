/* kbdint_xvfb_test.cpp - the whole keyboard path with a real window: the
 * machine runs in an X server without a screen (xvfb-run), key events are
 * sent to its window (xdotool), and typing PRINT "HI" and Return into
 * BASIC shows HI, read back from the emulated screen memory and from
 * screenshots of the display (xwd) taken before and after typing.
 *
 * The test re-runs this program under xvfb-run with ZEMU_XVFB_DRIVER set;
 * that run starts the machine with the display and drives the outside
 * programs from a helper thread, while the emulation thread checks the
 * screen memory from an alarm. Skipped when a tool or the ROMs are absent. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "framework/alarm.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "host/host.h"
#include "host/ui.h"
#include "host/video.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/zemuproc.h"

extern char **environ;

namespace {

const cycle_count_t PAL_SECOND = 985248;

/* Runs a program with an argument vector and waits; its exit status. */
int run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Bright pixels (the text colour on the blue screen) in an XWD dump of
   the root window at 24 or 32 bits per pixel; -1 for a file not read. */
long bright_pixels(const std::string &name)
{
    std::ifstream f(name, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto be32 = [&](size_t at) -> unsigned long {
        if (at + 4 > d.size())
            return 0;
        return (unsigned long)d[at] << 24 | (unsigned long)d[at + 1] << 16 | (unsigned long)d[at + 2] << 8 | d[at + 3];
    };
    unsigned long header = be32(0), width = be32(16), height = be32(20), bpp = be32(44);
    unsigned long line = be32(48), ncolors = be32(76);
    if (header < 100 || (bpp != 32 && bpp != 24) || width == 0 || height == 0 || width > 4096 || height > 4096)
        return -1;
    size_t data = header + ncolors * 12;
    if (data + line * height > d.size())
        return -1;
    long count = 0;
    for (unsigned long y = 0; y < height; y++)
        for (unsigned long x = 0; x < width; x++) {
            const unsigned char *p = &d[data + y * line + x * (bpp / 8)];
            if (p[0] + p[1] + p[2] > 3 * 150)
                count++;
        }
    return count;
}

/* ---- the driver, inside the X server ---- */

std::atomic<int> phase{0}; /* 0 booting, 1 booted, 2 typed, 3 screenshots taken */
std::string shot_dir;
long shot_before = -1, shot_after = -1;
alarm_t *check_alarm = nullptr;
cycle_count_t check_deadline = 0;

[[noreturn]] void driver_done(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "driver ok: " : "driver FAILED: ", what.c_str());
    _exit(ok ? 0 : 1);
}

void check(cycle_count_t offset, void *data)
{
    alarm_unset(check_alarm);
    std::string text = c64machine_screen_text();
    if (phase == 0 && text.find("READY.") != std::string::npos)
        phase = 1;
    if (phase == 1 && text.find("PRINT \"HI\"") != std::string::npos && text.find("\nHI  ") != std::string::npos)
        phase = 2;
    if (phase == 3) {
        bool ok = shot_before > 0 && shot_after > shot_before;
        driver_done(ok, ok ? "typed" : "screenshots: " + std::to_string(shot_before) + " / " +
                                           std::to_string(shot_after));
    }
    if (maincpu_clk > check_deadline)
        driver_done(false, "timed out at phase " + std::to_string(phase.load()) + ", screen:\n" + text);
    alarm_set(check_alarm, maincpu_clk + PAL_SECOND / 5);
}

void helper_thread(void)
{
    while (phase < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run({"xwd", "-root", "-silent", "-out", shot_dir + "/before.xwd"});
    shot_before = bright_pixels(shot_dir + "/before.xwd");
    run({"xdotool", "search", "--onlyvisible", "--name", ".", "windowfocus", "key", "--delay", "120", "p", "r",
         "i", "n", "t", "space", "shift+2", "h", "i", "shift+2", "Return"});
    while (phase < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    run({"xwd", "-root", "-silent", "-out", shot_dir + "/after.xwd"});
    shot_after = bright_pixels(shot_dir + "/after.xwd");
    unlink((shot_dir + "/before.xwd").c_str());
    unlink((shot_dir + "/after.xwd").c_str());
    rmdir(shot_dir.c_str());
    phase = 3;
}

[[noreturn]] void driver(const std::string &roms)
{
    char tmpl[] = "/tmp/zemu-xvfb-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        driver_done(false, "mkdtemp");
    shot_dir = tmpl;
    static char arg0[] = "zemu";
    static char *argv[] = {arg0, nullptr};
    int argc = 1;
    console_mode = 0;
    host_startup(&argc, argv);
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    sysfile_init("C64");
    if (init_register_resources() < 0 || init_register_options() < 0 || resources_set_defaults() < 0)
        driver_done(false, "registration");
    std::string dirs = roms + ";" + ZEMU_BINARY_DIR + "/C64";
    if (resources_set_value("Directory", dirs.c_str()) != 0)
        driver_done(false, "Directory");
    /* No sound card here: the real-time device would stop the run with its
       error box. */
    if (resources_set_value("SoundDeviceName", "dummy") != 0)
        driver_done(false, "SoundDeviceName");
    if (ui_init(&argc, argv) < 0)
        driver_done(false, "ui_init");
    log_init();
    if (ui_tui_init() < 0 || host_video_init() < 0 || init_modules() < 0)
        driver_done(false, "modules");
    check_alarm = alarm_new(maincpu_alarm_context, "Check", check, nullptr);
    check_deadline = 40 * PAL_SECOND;
    alarm_set(check_alarm, PAL_SECOND);
    std::thread(helper_thread).detach();
    /* A watchdog in real time, in case the machine stops running. */
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(90));
        driver_done(false, "watchdog");
    }).detach();
    maincpu_run();
}

} // namespace

TEST(KbdintXvfbDriver, Run)
{
    if (getenv("ZEMU_XVFB_DRIVER") == nullptr)
        GTEST_SKIP() << "runs only inside the X server of KbdintXvfb";
    std::string roms = testdata_free_roms();
    ASSERT_FALSE(roms.empty());
    EXPECT_EXIT(driver(roms), ::testing::ExitedWithCode(0), "driver ok: typed");
}

TEST(KbdintXvfb, TypingIntoTheWindowReachesBasic)
{
    for (const char *tool : {"xvfb-run", "xdotool", "xwd"})
        if (!ZemuProc::in_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    std::string roms;
    FREEROMS_REQUIRE(roms);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    setenv("ZEMU_XVFB_DRIVER", "1", 1);
    int status = run({"xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
                      "--gtest_filter=KbdintXvfbDriver.Run"});
    unsetenv("ZEMU_XVFB_DRIVER");
    EXPECT_EQ(status, 0);
}
