/* video_test.cpp - host video modes and canvases: the mode settings and
 * options, a fixture canvas rendered into the headless frame store at 8,
 * 16 and 32 bits, refresh clipping, and under a virtual X server (when
 * xvfb-run is installed) a real window whose title and pixels, read back
 * from the X server, equal the headless frame. */
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/platform/canvas_screen.h"
#include "host/platform/platform.h"
#include "host/video.h"
#include "video/canvas.h"
#include "video/videocolor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

const char *const kTitle = "ZEMU: C64 emulator";

const palette_desc_color_t kColors[16] = {
    {0, -45, 0, "Black"},          {256, 157.5, 0, "White"},     {74, 112.5, 1, "Red"},
    {163, 112.5, -1, "Cyan"},      {92, -135, -1, "Purple"},     {128, -135, 1, "Green"},
    {56, 0, 1, "Blue"},            {199, 0, -1, "Yellow"},       {92, -45, -1, "Orange"},
    {56, 157.5, 1, "Brown"},       {128, 112.5, 1, "Light Red"}, {74, 112.5, 0, "Dark Grey"},
    {117, -135, 0, "Medium Grey"}, {199, -135, 1, "Light Green"}, {117, 0, 1, "Light Blue"},
    {163, 0, 0, "Light Grey"},
};
const palette_desc_t kDesc = {16, kColors, 48.0f, -4.5f};

/* A canvas shaped like the VIC-II's PAL screen: 384 x 272 visible of a
   frame buffer with 104 off-screen columns on the left, a test picture of
   stripes and a border, the computed palette, made on the host in a mode. */
struct FixtureCanvas {
    canvas_t *canvas = nullptr;
    canvas_caps_t caps{};

    explicit FixtureCanvas(int mode)
    {
        resources_init("C64");
        palette_color_resources_init();
        host_video_resources_init();
        resources_set_defaults();
        resources_set_value("VGAMode", mode);
        host_video_init();

        canvas = canvas_new();
        caps.internal_palette_allowed = 1;
        caps.normal_size = {1, 1, RENDER_MODE_NORMAL};
        caps.double_size = {2, 2, RENDER_MODE_DOUBLE};
        canvas->render_config->caps = &caps;
        canvas->render_config->rendermode = RENDER_MODE_NORMAL;
        render_crt_init();
        canvas_geometry_t *g = canvas->geometry;
        g->screen_width = 384;
        g->screen_height = 272;
        g->gfx_width = 320;
        g->gfx_height = 200;
        g->gfx_x = 32;
        g->gfx_y = 35;
        g->first_displayed_line = 0;
        g->last_displayed_line = 271;
        g->extra_border_left = 104;
        g->extra_border_right = 16;
        canvas_draw_buffer_alloc(canvas, 104 + 384 + 16, 272);
        for (unsigned y = 0; y < 272; y++)
            for (unsigned x = 0; x < 384; x++) {
                BYTE c = 14; /* light blue border */
                if (x >= 32 && x < 352 && y >= 35 && y < 235)
                    c = (BYTE)(((x - 32) / 20 + (y - 35) / 25) % 16);
                canvas->draw_buffer->buffer[y * canvas->draw_buffer->width + 104 + x] = c;
            }
        canvas_viewport_title_set(canvas, kTitle);
        canvas->viewport->update_canvas = 1;
        canvas->initialized = 1;
        palette_set_desc(canvas, (palette_desc_t *)&kDesc);
        palette_set_current_canvas(canvas);
        EXPECT_EQ(palette_update_canvas(canvas), 0);
    }
    int create()
    {
        unsigned int w = 0, h = 0;
        if (host_canvas_create(canvas, &w, &h, 1) == nullptr)
            return -1;
        canvas_mark_created(canvas);
        canvas->draw_buffer->canvas_width = w;
        canvas->draw_buffer->canvas_height = h;
        canvas_viewport_resize(canvas);
        return 0;
    }
    /* The colour index shown at a host pixel, or -1 outside the screen. */
    int index_at(int x, int y) const
    {
        const canvas_viewport_t *vp = canvas->viewport;
        int sx = x - (int)vp->x_offset, sy = y - (int)vp->y_offset;
        if (sx < 0 || sy < 0 || sx + vp->first_x >= 384 || sy + vp->first_line >= 272)
            return -1;
        return canvas->draw_buffer->buffer[(sy + vp->first_line) * canvas->draw_buffer->width + 104 +
                                           vp->first_x + sx];
    }
    ~FixtureCanvas()
    {
        palette_set_current_canvas(nullptr);
        palette_free(canvas->palette);
        canvas->palette = nullptr;
        host_canvas_destroy(canvas);
        canvas_screen_close();
        resources_shutdown();
    }
};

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

bool program_exists(const char *name)
{
    std::string p = getenv("PATH") ? getenv("PATH") : "";
    std::stringstream ss(p);
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

int run(const std::vector<std::string> &args, const char *extra_env)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    std::vector<char *> env;
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    if (extra_env)
        env.push_back((char *)extra_env);
    env.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

/* An X window dump: a header of big-endian 32-bit fields, the window name,
   the colour map, then the pixels. */
struct XwdImage {
    int width = 0, height = 0;
    std::vector<BYTE> rgb; /* 3 bytes per pixel */
    bool load(const std::string &file)
    {
        std::ifstream f(file, std::ios::binary);
        std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto be = [&](size_t i) -> DWORD {
            size_t o = i * 4;
            return (DWORD)(BYTE)d[o] << 24 | (DWORD)(BYTE)d[o + 1] << 16 | (DWORD)(BYTE)d[o + 2] << 8 |
                   (DWORD)(BYTE)d[o + 3];
        };
        if (d.size() < 100)
            return false;
        DWORD header_size = be(0), version = be(1), depth = be(3);
        width = (int)be(4);
        height = (int)be(5);
        DWORD byte_order = be(7), bpp = be(11), bpl = be(12);
        DWORD masks[3] = {be(14), be(15), be(16)};
        DWORD ncolors = be(19);
        if (version != 7 || bpp != 32 || depth < 24)
            return false;
        size_t data = header_size + (size_t)ncolors * 12;
        if (d.size() < data + (size_t)bpl * height)
            return false;
        rgb.resize((size_t)width * height * 3);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const BYTE *p = (const BYTE *)d.data() + data + (size_t)y * bpl + (size_t)x * 4;
                DWORD v = byte_order == 0 ? (DWORD)p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24
                                          : (DWORD)p[3] | p[2] << 8 | p[1] << 16 | (DWORD)p[0] << 24;
                for (int c = 0; c < 3; c++) {
                    DWORD m = masks[c];
                    int shift = 0;
                    while (m && !(m & 1)) {
                        m >>= 1;
                        shift++;
                    }
                    rgb[((size_t)y * width + x) * 3 + c] = (BYTE)((v >> shift) & 0xff);
                }
            }
        return true;
    }
};

/* Runs inside the virtual X server (started by the test below). */
TEST(HostVideoWindowChild, OpenWindowAndDump)
{
    const char *out = getenv("ZEMU_VIDEO_X11_DUMP");
    if (out == nullptr)
        GTEST_SKIP() << "runs only under the window test";
    ASSERT_EQ(platform_init(0), 0);
    ASSERT_FALSE(platform_is_headless()) << "no X display";
    FixtureCanvas fx(13);
    ASSERT_EQ(fx.create(), 0);
    host_canvas_set_border_color(fx.canvas, 2);
    platform_wait_us(700000); /* let the library's thread show the window */
    ASSERT_EQ(run({"xwd", "-name", kTitle, "-silent", "-out", out}, nullptr), 0);
}

TEST(HostVideoWindow, WindowShowsTheHeadlessFrame)
{
    if (!program_exists("xvfb-run") || !program_exists("xwd"))
        GTEST_SKIP() << "xvfb-run or xwd is not installed";
    char tmpl[] = "/tmp/zemu-video-x11-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dump = std::string(tmpl) + "/window.xwd";
    std::string env = "ZEMU_VIDEO_X11_DUMP=" + dump;

    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    int r = run({"xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
                 "--gtest_filter=HostVideoWindowChild.OpenWindowAndDump"},
                env.c_str());
    ASSERT_EQ(r, 0) << "the program under the virtual X server failed";

    /* The same frame, headless. */
    FixtureCanvas fx(13);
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
            const BYTE *p = &img.rgb[((size_t)(y + m) * img.width + x + m) * 3];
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
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}

} // namespace
