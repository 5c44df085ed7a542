/* video_test.cpp - host video modes and canvases: the mode settings and
 * options, a fixture canvas rendered into the headless frame store at 8,
 * 16 and 32 bits, refresh clipping, and under a virtual X server (when
 * xvfb-run is installed) a real window whose title and pixels, read back
 * from the X server, equal the headless frame. */
#include "canvas_fixture.h"

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/platform/canvas_screen.h"
#include "host/platform/platform.h"
#include "host/video.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"
#include "video/canvas.h"
#include "video/videocolor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using host_test::FixtureCanvas;
using host_test::kTitle;
using host_test::run_with_env;
using host_test::XwdImage;

TEST(HostVideoSettings, ModeTableRowsAndOptions)
{
    resources_init("C64");
    ASSERT_EQ(host_video_resources_init(), 0);
    resources_set_defaults();
    EXPECT_EQ(resources_set_value("VGAMode", 15), 0);
    EXPECT_EQ(resources_set_value("VGAMode", 16), -1);
    EXPECT_EQ(resources_set_value("VGAMode", -1), -1);
    int v = -1;
    resources_get_value("VGAMode", &v);
    EXPECT_EQ(v, 15);
    EXPECT_EQ(host_vga_modes[13].width, 640);
    EXPECT_EQ(host_vga_modes[13].bits, 32);
    EXPECT_STREQ(host_vga_modes[7].menu_name, "1024x768  8Bit");
    EXPECT_EQ(host_vga_modes[16].width, -1);

    cmdline_init();
    ASSERT_EQ(host_video_cmdline_options_init(), 0);
    const cmdline_option_t *o = cmdline_get_options();
    int n = cmdline_get_num_options();
    int seen = 0;
    for (int i = 0; i < n; i++) {
        if (strcmp(o[i].name, "+triplebuf") == 0) {
            EXPECT_EQ(o[i].resource_value.i, 0); /* disables, as its help says */
            EXPECT_STREQ(o[i].description, "Disable usage of triple buffering");
            seen++;
        }
        if (strcmp(o[i].name, "-triplebuf") == 0) {
            EXPECT_EQ(o[i].resource_value.i, 1);
            seen++;
        }
    }
    EXPECT_EQ(seen, 2);
    cmdline_shutdown();
    resources_shutdown();
}

/* Compares the frame store with the fixture's colours through its palette,
   at the precision of the depth. */
void expect_frame_shows_fixture(const FixtureCanvas &fx, int depth)
{
    int w = 0, h = 0, d = 0;
    ASSERT_NE(canvas_screen_frame(&w, &h, &d, nullptr), nullptr);
    ASSERT_EQ(d, depth);
    int shift = depth == 16 ? 3 : (depth == 8 ? 2 : 0);
    int checked = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE r, g, b;
            ASSERT_EQ(canvas_screen_read_rgb(x, y, &r, &g, &b), 0);
            int c = fx.index_at(x, y);
            if (c < 0) {
                ASSERT_EQ(r | g | b, 0) << x << "," << y;
                continue;
            }
            const palette_entry_t &e = fx.canvas->palette->entries[c];
            ASSERT_EQ(r >> shift, e.red >> shift) << depth << " at " << x << "," << y;
            ASSERT_EQ(g >> (depth == 16 ? 2 : shift), e.green >> (depth == 16 ? 2 : shift)) << x << "," << y;
            ASSERT_EQ(b >> shift, e.blue >> shift) << x << "," << y;
            checked++;
        }
    EXPECT_GT(checked, 1000);
}

TEST(HostVideoHeadless, FixtureCanvasAtEachDepth)
{
    for (int mode : {13, 8, 0}) {
        FixtureCanvas fx(mode);
        ASSERT_EQ(fx.create(), 0);
        EXPECT_STREQ(canvas_screen_title(), kTitle);
        EXPECT_EQ(fx.canvas->depth, host_vga_modes[mode].bits);
        EXPECT_EQ(fx.canvas->bytes_per_line, host_vga_modes[mode].width * host_vga_modes[mode].bits / 8);
        if (mode == 13) {
            /* Wider and taller than the screen: centred. */
            EXPECT_EQ(fx.canvas->viewport->x_offset, (640u - 384u) / 2);
            EXPECT_EQ(fx.canvas->viewport->y_offset, (480u - 272u) / 2);
        } else {
            /* The size of the graphics window: it is what shows. */
            EXPECT_EQ(fx.canvas->viewport->first_x, 32u);
            EXPECT_EQ(fx.canvas->viewport->first_line, 35u);
        }
        expect_frame_shows_fixture(fx, host_vga_modes[mode].bits);
    }
}

TEST(HostVideoHeadless, RefreshesOutsideTheModeDrawNothing)
{
    FixtureCanvas fx(13);
    ASSERT_EQ(fx.create(), 0);
    int w, h, d, pitch;
    const BYTE *frame = canvas_screen_frame(&w, &h, &d, &pitch);
    std::vector<BYTE> before(frame, frame + (size_t)pitch * h);
    /* Changing the picture and refreshing only outside the mode shows
       nothing new. */
    memset(fx.canvas->draw_buffer->buffer, 1, fx.canvas->draw_buffer->width * 272);
    host_canvas_refresh(fx.canvas, 104, 0, 640, 0, 50, 50);
    host_canvas_refresh(fx.canvas, 104, 0, 0, 480, 50, 50);
    host_canvas_refresh(fx.canvas, 104, 0, 5000, 5000, 50, 50);
    frame = canvas_screen_frame(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(memcmp(frame, before.data(), before.size()), 0);
    /* An area reaching past the right and bottom edges is clipped. */
    host_canvas_refresh(fx.canvas, 104, 0, 630, 470, 384, 272);
    BYTE r, g, b;
    ASSERT_EQ(canvas_screen_read_rgb(639, 479, &r, &g, &b), 0);
    EXPECT_EQ(r, fx.canvas->palette->entries[1].red);
    ASSERT_EQ(canvas_screen_read_rgb(629, 479, &r, &g, &b), 0);
    EXPECT_EQ(r, 0);
}

/* ------------------------------------------------------------------------
 * A real window under a virtual X server */

/* Runs inside the virtual X server (started by the test below). */
TEST(HostVideoWindowChild, OpenWindowAndDump)
{
    const char *out = getenv("ZEMU_VIDEO_X11_DUMP");
    if (out == nullptr)
        GTEST_SKIP() << "runs only under the window test";
    const char *mode = getenv("ZEMU_VIDEO_X11_MODE");
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(platform_init(0), 0);
    ASSERT_FALSE(platform_is_headless()) << "no X display";
    FixtureCanvas fx(atoi(mode));
    ASSERT_EQ(fx.create(), 0);
    host_canvas_set_border_color(fx.canvas, 2);
    platform_wait_us(700000); /* let the library's thread show the window */
    ASSERT_EQ(run_with_env({"xwd", "-name", kTitle, "-silent", "-out", out}, nullptr), 0);
}

/* In a 32-bit mode and in a 16-bit one: each depth has its own conversion
   to the window's pixels. */
class HostVideoWindow : public ::testing::TestWithParam<int>
{
};

TEST_P(HostVideoWindow, WindowShowsTheHeadlessFrame)
{
    if (!ZemuProc::in_path("xvfb-run") || !ZemuProc::in_path("xwd"))
        GTEST_SKIP() << "xvfb-run or xwd is not installed";
    const int mode = GetParam();
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    std::string dump = tmp.file("window.xwd");
    std::string env = "ZEMU_VIDEO_X11_DUMP=" + dump;
    setenv("ZEMU_VIDEO_X11_MODE", std::to_string(mode).c_str(), 1);

    std::string self = host_test::self_path();
    ASSERT_FALSE(self.empty());
    int r = run_with_env({"xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
                          "--gtest_filter=HostVideoWindowChild.OpenWindowAndDump"},
                         env.c_str());
    unsetenv("ZEMU_VIDEO_X11_MODE");
    ASSERT_EQ(r, 0) << "the program under the virtual X server failed";

    /* The same frame, headless. */
    FixtureCanvas fx(mode);
    ASSERT_EQ(fx.create(), 0);
    XwdImage img;
    ASSERT_TRUE(img.load(dump)) << "no window named \"" << kTitle << "\" was dumped";
    const int m = CANVAS_SCREEN_MARGIN;
    ASSERT_EQ(img.width, 640 + 2 * m);
    ASSERT_EQ(img.height, 480 + 2 * m);
    int differ = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            BYTE rgb[3];
            canvas_screen_read_rgb(x, y, &rgb[0], &rgb[1], &rgb[2]);
            const BYTE *p = img.at(x + m, y + m);
            if (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2])
                differ++;
        }
    EXPECT_EQ(differ, 0);
    /* The margin shows the border colour (palette colour 2 through the
       6-bit hardware palette). */
    const palette_entry_t &red = fx.canvas->palette->entries[2];
    const BYTE *corner = &img.rgb[0];
    EXPECT_EQ(corner[0], canvas_screen_vga_to_8bit(red.red >> 2));
    EXPECT_EQ(corner[1], canvas_screen_vga_to_8bit(red.green >> 2));
    EXPECT_EQ(corner[2], canvas_screen_vga_to_8bit(red.blue >> 2));
}

INSTANTIATE_TEST_SUITE_P(Depths, HostVideoWindow, ::testing::Values(13, 10));

} // namespace
