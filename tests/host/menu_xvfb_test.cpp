/* menu_xvfb_test.cpp - the Esc menu of the built program in a real window:
 * the program boots the free replacement ROMs in an X server of the test's
 * own (Xvfb), the Escape key sent to its window (xdotool) opens the menu,
 * and the window read back from the server (xwd) equals the text screen of
 * the same menu rendered headless; then q and y end the program with
 * status 0 after its exit handlers ("\nExiting..." in zemu.log).
 *
 * The headless rendering is made first, in a child process that starts
 * the machine as the program does but without a display and opens the
 * root menu. Row 0 is left out of the comparison: its title shows the
 * speed the running program measured. Skipped when a tool or the ROMs are
 * absent. */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/platform/textscreen.h"
#include "host/ui.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/keyscript.h"
#include "support/tempdir.h"
#include "support/xvfb.h"
#include "support/zemuproc.h"

#include "canvas_fixture.h"

namespace {

const int kWidth = TEXTSCREEN_COLS * 8, kHeight = 25 * 16;

std::string headless_file;

/* The root menu rendered headless into headless_file: kWidth x kHeight
   pixels of 0xRRGGBB. */
[[noreturn]] void headless_root(const std::string &roms)
{
    TestTempDir dir;
    if (chdir(dir.path().c_str()) != 0)
        c64machine_exit(false, "chdir");
    c64machine_start_on_screen(roms + ";" + ZEMU_BINARY_DIR + "/C64", {});
    static std::vector<DWORD> pixels(TEXTSCREEN_COLS * 8 * TEXTSCREEN_MAX_ROWS * 16);
    static int rows = 0;
    KeyScript script({keys::act([] { rows = textscreen_render(pixels.data()); }), keys::tab});
    ui_enter_menu(0);
    FILE *f = fopen(headless_file.c_str(), "wb");
    if (rows != kHeight || f == nullptr || fwrite(pixels.data(), sizeof(DWORD), (size_t)kWidth * kHeight, f) !=
                                              (size_t)kWidth * kHeight)
        c64machine_exit(false, "rendering");
    fclose(f);
    c64machine_exit(true, "rendered");
}

/* Pixels of rows 16 and down that differ between the dump and the
   rendering; -1 when the window is smaller than the text screen. */
long differences(const host_test::XwdImage &img, const std::vector<DWORD> &pixels)
{
    if (img.width < kWidth || img.height < kHeight)
        return -1;
    long count = 0;
    for (int y = 16; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            DWORD p = pixels[(size_t)y * kWidth + x];
            const BYTE *q = img.at(x, y);
            count += q[0] != (BYTE)(p >> 16) || q[1] != (BYTE)(p >> 8) || q[2] != (BYTE)p;
        }
    return count;
}

TEST(MenuXvfb, EscapeShowsTheHeadlessRootAndQYQuits)
{
    for (const char *tool : {"xdotool", "xwd"})
        if (!ZemuProc::in_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    if (!XvfbServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    std::string roms;
    FREEROMS_REQUIRE(roms);
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    headless_file = tmp.file("root.rgb");
    EXPECT_EXIT(headless_root(roms), ::testing::ExitedWithCode(0), "child ok: rendered");
    std::string data = TestTempDir::read(headless_file);
    ASSERT_EQ(data.size(), (size_t)kWidth * kHeight * sizeof(DWORD));
    std::vector<DWORD> pixels((size_t)kWidth * kHeight);
    memcpy(pixels.data(), data.data(), data.size());

    XvfbServer server;
    ASSERT_TRUE(server.ok());
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    proc.set_display(server.display());
    pid_t pid = proc.start({"-directory", roms + ";" + ZEMU_BINARY_DIR + "/C64", "-sounddev", "dummy"},
                           proc.dir().c_str());
    ASSERT_GT(pid, 0);
    unsigned long window = server.find_window(host_test::kTitle, 10000);
    ASSERT_NE(window, 0u) << proc.log();
    zemuproc_sleep_ms(2000); /* the boot */
    const std::string display = "DISPLAY=" + server.display(), id = std::to_string(window);
    auto key = [&](const char *name) {
        return host_test::run_with_env({"xdotool", "windowfocus", "--sync", id, "key", name}, display.c_str());
    };
    ASSERT_EQ(key("Escape"), 0);

    long best = -2;
    const std::string dump = proc.file("window.xwd");
    for (int i = 0; i < 40 && best != 0; i++) {
        zemuproc_sleep_ms(250);
        if (host_test::run_with_env({"xwd", "-id", id, "-silent", "-out", dump}, display.c_str()) != 0)
            continue;
        host_test::XwdImage img;
        if (!img.load(dump))
            continue;
        long d = differences(img, pixels);
        if (d >= 0 && (best < 0 || d < best))
            best = d;
    }
    EXPECT_EQ(best, 0) << "fewest differing pixels between the window and the headless root menu";

    EXPECT_EQ(key("q"), 0);
    EXPECT_EQ(key("y"), 0);
    int status = ZemuProc::wait(pid, 20000);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_NE(proc.log().find("\nExiting..."), std::string::npos) << proc.log();
}

} // namespace
