/* zemu_window_test.cpp - the built program in a real window: the program
 * boots the free replacement ROMs under a virtual X server (xvfb-run), its
 * window is found by the program's title and read back from the X server
 * (xwd), and the picture and its margin must equal the frame that the same
 * boot renders into the headless frame store.
 *
 * The headless frames are made first, in a child process of this test
 * that starts the machine as the program does but without a display; it
 * keeps every distinct frame shown once BASIC is ready (the cursor blinks)
 * and writes them to a file. Then this test program re-runs itself under
 * xvfb-run with ZEMU_WINDOW_FRAMES naming that file; that run starts the
 * program, dumps its window until the dump equals one of the headless
 * frames (the boot takes a moment of real time) and ends the program.
 * Skipped when a tool or the ROMs are absent. */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "framework/alarm.h"
#include "app/machine.h"
#include "app/main.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "drive/drive.h"
#include "host/host.h"
#include "host/platform/canvas_screen.h"
#include "host/platform/platform.h"
#include "host/ui.h"
#include "host/video.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "video/canvas.h"
#include "video/vicii.h"
#include "video/viciitypes.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/zemuproc.h"

#include "canvas_fixture.h"

extern char **environ;

namespace
{

using host_test::kTitle;
using host_test::self_path;
using host_test::XwdImage;

const cycle_count_t kPalSecond = 985248;
const cycle_count_t kPalFrame = 19656;

void sleep_ms(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

/* Starts a program with an argument vector; its standard output and error
   go to `out` (inherited when empty), its working directory is `cwd`
   (unchanged when empty). The process id, or -1. */
pid_t start(const std::vector<std::string> &args, const std::string &out, const std::string &cwd)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    pid_t pid = -1;
    int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return r == 0 ? pid : -1;
}

/* Runs a program to its end, its output to `out` as for start; its exit
   status, or -1. */
int run(const std::vector<std::string> &args, const std::string &out = "/dev/null")
{
    pid_t pid = start(args, out, "");
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* The headless frames: the mode's size, the margin colour and every
   distinct picture as 3 bytes (red, green, blue) a pixel. */
struct Frames {
    int width = 0, height = 0;
    BYTE border[3] = {0, 0, 0};
    std::vector<std::vector<BYTE>> pictures;

    bool save(const std::string &file) const
    {
        FILE *f = fopen(file.c_str(), "wb");
        if (f == nullptr)
            return false;
        fprintf(f, "%d %d %d %d %d %zu\n", width, height, border[0], border[1], border[2], pictures.size());
        for (const auto &p : pictures)
            fwrite(p.data(), 1, p.size(), f);
        return fclose(f) == 0;
    }
    bool load(const std::string &file)
    {
        FILE *f = fopen(file.c_str(), "rb");
        if (f == nullptr)
            return false;
        int b[3];
        size_t n = 0;
        bool ok = fscanf(f, "%d %d %d %d %d %zu", &width, &height, &b[0], &b[1], &b[2], &n) == 6 &&
                  fgetc(f) == '\n' && width > 0 && height > 0 && width <= 4096 && height <= 4096 && n < 1000;
        for (size_t i = 0; ok && i < n; i++) {
            std::vector<BYTE> p((size_t)width * height * 3);
            ok = fread(p.data(), 1, p.size(), f) == p.size();
            pictures.push_back(std::move(p));
        }
        fclose(f);
        for (int c = 0; c < 3; c++)
            border[c] = (BYTE)b[c];
        return ok && n > 0;
    }
};

/* Pixels of the dump that differ from a headless picture; the margin must
   show the border colour. */
long differences(const XwdImage &img, const Frames &fr, size_t which)
{
    const int m = CANVAS_SCREEN_MARGIN;
    if (img.width != fr.width + 2 * m || img.height != fr.height + 2 * m)
        return -1;
    long differ = 0;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            const BYTE *got = &img.rgb[((size_t)y * img.width + x) * 3];
            const BYTE *want = fr.border;
            if (x >= m && x < m + fr.width && y >= m && y < m + fr.height)
                want = &fr.pictures[which][((size_t)(y - m) * fr.width + (x - m)) * 3];
            if (memcmp(got, want, 3) != 0)
                differ++;
        }
    return differ;
}

/* ---- the headless boot, in a child process ---- */

Frames headless;
std::string headless_out;
alarm_t *frame_alarm = nullptr;
int frames_seen = 0;

[[noreturn]] void child_done(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what.c_str());
    fflush(stderr);
    _exit(ok ? 0 : 1);
}

bool basic_ready(void)
{
    /* "READY." in screen codes somewhere on the screen. */
    static const BYTE ready[6] = {18, 5, 1, 4, 25, 46};
    for (int i = 0; i + 6 <= 1000; i++)
        if (memcmp(&c64_ram[0x400 + i], ready, 6) == 0)
            return true;
    return false;
}

std::vector<BYTE> frame_store(int *w, int *h);

void frame_check(cycle_count_t offset, void *data)
{
    alarm_unset(frame_alarm);
    if (maincpu_clk > 30 * kPalSecond)
        child_done(false, "BASIC was not ready in time");
    if (basic_ready()) {
        int w = 0, h = 0;
        std::vector<BYTE> pic = frame_store(&w, &h);
        headless.width = w;
        headless.height = h;
        bool known = false;
        for (const auto &p : headless.pictures)
            known = known || p == pic;
        if (!known)
            headless.pictures.push_back(pic);
        /* The margin shows the border colour through the hardware palette
           of the canvas shown. */
        canvas_t *c = vicii_get_canvas();
        BYTE bc = (BYTE)(vicii.raster.border_color & 15);
        for (int i = 0; i < 3; i++)
            headless.border[i] = canvas_screen_vga_to_8bit(c->host.palette[bc][i]);
        /* Three seconds of frames: the cursor shows and hides. */
        if (++frames_seen >= 150) {
            if (!headless.save(headless_out))
                child_done(false, "cannot write " + headless_out);
            child_done(true, std::to_string(headless.pictures.size()) + " frames");
        }
    }
    alarm_set(frame_alarm, maincpu_clk + kPalFrame);
}

/* The border test: a border colour change after the boot, with the line
   cache and PAL emulation on in a mode that shows the whole screen. Whole
   border lines are dirty from raster column 0, which PAL emulation widens
   to the left of the screen. */
alarm_t *border_alarm = nullptr;
int border_frames = 0;
std::vector<BYTE> border_before;

std::vector<BYTE> frame_store(int *w, int *h)
{
    int depth = 0, pitch = 0;
    if (canvas_screen_frame(w, h, &depth, &pitch) == nullptr)
        child_done(false, "no headless frame store");
    std::vector<BYTE> pic((size_t)*w * *h * 3);
    for (int y = 0; y < *h; y++)
        for (int x = 0; x < *w; x++) {
            BYTE *p = &pic[((size_t)y * *w + x) * 3];
            if (canvas_screen_read_rgb(x, y, &p[0], &p[1], &p[2]) < 0)
                child_done(false, "frame store read");
        }
    return pic;
}

void border_check(cycle_count_t offset, void *data)
{
    alarm_unset(border_alarm);
    if (maincpu_clk > 30 * kPalSecond)
        child_done(false, "BASIC was not ready in time");
    if (border_frames > 0 || basic_ready())
        border_frames++;
    if (border_frames == 30) {
        int w, h;
        border_before = frame_store(&w, &h);
        vicii_store(0xD020, (BYTE)((vicii.raster.border_color + 1) & 15));
    } else if (border_frames == 60) {
        int w, h;
        std::vector<BYTE> after = frame_store(&w, &h);
        const canvas_viewport_t *vp = vicii_get_canvas()->viewport;
        int left = (int)vp->x_offset + 8, right = left + 383 - 16, top = (int)vp->y_offset;
        if (vp->first_x != 0 || right + 8 >= w)
            child_done(false, "the mode does not show the whole screen");
        int changed = 0, same_as_right = 0;
        for (int y = top + 60; y < top + 200; y++) {
            const BYTE *l = &after[((size_t)y * w + left) * 3];
            const BYTE *r = &after[((size_t)y * w + right) * 3];
            changed += memcmp(l, &border_before[((size_t)y * w + left) * 3], 3) != 0;
            same_as_right += memcmp(l, r, 3) == 0;
        }
        child_done(changed == 140 && same_as_right == 140,
                   "border column 0: " + std::to_string(changed) + " lines changed, " +
                       std::to_string(same_as_right) + " like the right border");
    }
    alarm_set(border_alarm, maincpu_clk + kPalFrame);
}

enum HeadlessRun { HEADLESS_FRAMES, HEADLESS_BORDER, HEADLESS_TRIPLE };

[[noreturn]] void headless_boot(const std::string &roms, HeadlessRun what = HEADLESS_FRAMES)
{
    bool border_test = what == HEADLESS_BORDER;
    unsetenv("DISPLAY");
    static char arg0[] = "zemu";
    static char *argv[] = {arg0, nullptr};
    int argc = 1;
    console_mode = 0;
    host_startup(&argc, argv);
    if (!platform_is_headless())
        child_done(false, "not headless");
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    if (sysfile_init("C64") < 0)
        child_done(false, "system file locator");
    if (init_register_resources() < 0 || init_register_options() < 0 || resources_set_defaults() < 0)
        child_done(false, "registration");
    if (resources_set_value("Directory", roms.c_str()) != 0 || resources_set_value("WarpMode", 1) != 0)
        child_done(false, "settings");
    if (border_test && (resources_set_value("VGAMode", 13) != 0 || resources_set_value("VICIIVideoCache", 1) != 0 ||
                        resources_set_value("PALEmulation", 1) != 0))
        child_done(false, "border test settings");
    if (ui_init(&argc, argv) < 0)
        child_done(false, "ui_init");
    if (what == HEADLESS_TRIPLE &&
        (resources_set_value("VGAMode", 13) != 0 || resources_set_value("TripleBuffering", 1) != 0))
        child_done(false, "triple buffering settings");
    log_init();
    LogCapture log;
    if (ui_tui_init() < 0 || host_video_init() < 0 || init_modules() < 0)
        child_done(false, "modules");
    if (what == HEADLESS_TRIPLE) {
        /* No two-page mode exists here: the linear mode is used. */
        std::string text = log.text();
        bool logged = text.find("Using mode 640x480 (32Bit) (linear).\n") != std::string::npos;
        child_done(logged && vicii_get_canvas()->host.page_flipping == 0,
                   "triple buffering: page flipping " + std::to_string(vicii_get_canvas()->host.page_flipping) +
                       ", log:\n" + text);
    }
    if (border_test) {
        border_alarm = alarm_new(maincpu_alarm_context, "BorderCheck", border_check, nullptr);
        alarm_set(border_alarm, kPalSecond);
    } else {
        frame_alarm = alarm_new(maincpu_alarm_context, "FrameCheck", frame_check, nullptr);
        alarm_set(frame_alarm, kPalSecond);
    }
    maincpu_run();
}

/* ---- the program in the X server ---- */

/* Runs the program with the free ROMs in a fresh directory (its log and
   settings file land there) and dumps its window until it shows one of the
   headless frames. Returns "" on success, else what went wrong. */
std::string window_run(const Frames &frames, const std::string &roms)
{
    TestTempDir tmp;
    if (!tmp.ok())
        return "mkdtemp";
    std::string dir = tmp.path(), program = dir + "/zemu", dump = dir + "/window.xwd";
    if (symlink(ZEMU_BINARY_DIR "/zemu", program.c_str()) != 0)
        return std::string("symlink: ") + strerror(errno);
    /* The dummy sound device: without a sound card the real-time one
       would stop the boot with its error box. */
    pid_t pid = start({program, "-directory", roms, "-sounddev", "dummy"}, dir + "/output", dir);
    if (pid < 0)
        return "cannot start the program";
    std::string result = "the window never showed the headless frame";
    long best = -2;
    for (int i = 0; i < 120; i++) {
        sleep_ms(250);
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            result = "the program ended";
            break;
        }
        if (run({"xwd", "-name", kTitle, "-silent", "-out", dump}) != 0)
            continue; /* no window of that title yet */
        XwdImage img;
        if (!img.load(dump))
            continue;
        bool match = false;
        for (size_t f = 0; f < frames.pictures.size() && !match; f++) {
            long d = differences(img, frames, f);
            if (d == 0)
                match = true;
            else if (d > 0 && (best < 0 || d < best))
                best = d;
            else if (d < 0)
                best = best < 0 ? -1 : best;
        }
        if (match) {
            result = "";
            break;
        }
    }
    if (!result.empty())
        result += best == -1 ? " (the window has another size)"
                             : " (fewest differing pixels: " + std::to_string(best) + ")";
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
    return result;
}

} // namespace

/* Runs only inside the X server of the test below. */
TEST(ZemuWindowChild, ShowsTheHeadlessFrame)
{
    const char *file = getenv("ZEMU_WINDOW_FRAMES");
    if (file == nullptr)
        GTEST_SKIP() << "runs only under ZemuWindow.BootShowsTheHeadlessFrame";
    Frames frames;
    ASSERT_TRUE(frames.load(file));
    std::string roms = testdata_free_roms();
    ASSERT_FALSE(roms.empty());
    EXPECT_EQ(window_run(frames, roms), "");
}

TEST(ZemuWindow, BootShowsTheHeadlessFrame)
{
    for (const char *tool : {"xvfb-run", "xwd"})
        if (!ZemuProc::in_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    std::string roms;
    FREEROMS_REQUIRE(roms);
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    headless_out = tmp.file("frames");

    EXPECT_EXIT(headless_boot(roms), ::testing::ExitedWithCode(0), "child ok: ");
    Frames frames;
    ASSERT_TRUE(frames.load(headless_out));
    /* The boot screen is not one flat colour. */
    size_t colours = 0;
    for (size_t i = 3; i < frames.pictures[0].size(); i += 3)
        colours += memcmp(&frames.pictures[0][i], &frames.pictures[0][0], 3) != 0;
    EXPECT_GT(colours, 1000u);

    std::string self = self_path();
    ASSERT_FALSE(self.empty());
    setenv("ZEMU_WINDOW_FRAMES", headless_out.c_str(), 1);
    int status = run({"xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
                      "--gtest_filter=ZemuWindowChild.ShowsTheHeadlessFrame"},
                     "");
    unsetenv("ZEMU_WINDOW_FRAMES");
    EXPECT_EQ(status, 0) << "the program's window under the virtual X server did not show the frame";
}

/* With the line cache and PAL emulation on, a refresh that starts at raster
   column 0 (a border colour change) still reaches the host screen. */
TEST(ZemuHeadless, BorderChangeWithCacheAndPalEmulationIsShown)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(headless_boot(roms, HEADLESS_BORDER), ::testing::ExitedWithCode(0), "child ok: border column 0");
}

/* "TripleBuffering" asks for a two-page mode, which this host does not
   have: the mode is set linear and page flipping stays off. */
TEST(ZemuHeadless, TripleBufferingFallsBackToTheLinearMode)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(headless_boot(roms, HEADLESS_TRIPLE), ::testing::ExitedWithCode(0),
                "child ok: triple buffering: page flipping 0");
}
