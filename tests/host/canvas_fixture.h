/* canvas_fixture.h - a canvas made on the host in a video mode for the host
 * video and status bar tests (a test picture shaped like the VIC-II's PAL
 * screen in the headless frame store), and what the window tests under a
 * virtual X server need: running a program with one more environment
 * entry, this test program's own path and X window dumps read back. */
#ifndef ZEMU_TESTS_HOST_CANVAS_FIXTURE_H
#define ZEMU_TESTS_HOST_CANVAS_FIXTURE_H

#include <gtest/gtest.h>

#include "framework/resources.h"
#include "host/platform/canvas_screen.h"
#include "host/video.h"
#include "video/canvas.h"
#include "video/videocolor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char **environ;

namespace host_test
{

inline const char *const kTitle = "ZEMU: C64 emulator";

inline const palette_desc_color_t kColors[16] = {
    {0, -45, 0, "Black"},
    {256, 157.5, 0, "White"},
    {74, 112.5, 1, "Red"},
    {163, 112.5, -1, "Cyan"},
    {92, -135, -1, "Purple"},
    {128, -135, 1, "Green"},
    {56, 0, 1, "Blue"},
    {199, 0, -1, "Yellow"},
    {92, -45, -1, "Orange"},
    {56, 157.5, 1, "Brown"},
    {128, 112.5, 1, "Light Red"},
    {74, 112.5, 0, "Dark Grey"},
    {117, -135, 0, "Medium Grey"},
    {199, -135, 1, "Light Green"},
    {117, 0, 1, "Light Blue"},
    {163, 0, 0, "Light Grey"},
};
inline const palette_desc_t kDesc = {16, kColors, 48.0f, -4.5f};

/* A canvas shaped like the VIC-II's PAL screen: 384 x 272 visible of a
   frame buffer with 104 off-screen columns on the left, a test picture of
   stripes and a border, the computed palette, made on the host in a mode.
   more_resources (when given) registers further settings before the
   factory values are set. */
struct FixtureCanvas {
    canvas_t *canvas = nullptr;
    canvas_caps_t caps{};

    explicit FixtureCanvas(int mode, int (*more_resources)(void) = nullptr)
    {
        resources_init("C64");
        palette_color_resources_init();
        host_video_resources_init();
        if (more_resources != nullptr) {
            EXPECT_EQ(more_resources(), 0);
        }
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
        return canvas->draw_buffer
            ->buffer[(sy + vp->first_line) * canvas->draw_buffer->width + 104 + vp->first_x + sx];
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

/* Runs a program with an argument vector and one more environment entry
   (none when NULL), its error output dropped; its exit status, or -1. */
inline int run_with_env(const std::vector<std::string> &args, const char *extra_env)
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

/* This test program's path, "" when unknown. */
inline std::string self_path(void)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "";
    self[n] = '\0';
    return self;
}

/* An X window dump at 24 or 32 bits a pixel: a header of big-endian 32-bit
   fields, the window name, the colour map, then the pixels. */
struct XwdImage {
    int width = 0, height = 0;
    std::vector<BYTE> rgb; /* 3 bytes a pixel */

    bool load(const std::string &file)
    {
        std::ifstream f(file, std::ios::binary);
        std::vector<BYTE> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto be = [&](size_t i) -> DWORD {
            size_t o = i * 4;
            if (o + 4 > d.size())
                return 0;
            return (DWORD)d[o] << 24 | (DWORD)d[o + 1] << 16 | (DWORD)d[o + 2] << 8 | d[o + 3];
        };
        DWORD header_size = be(0), version = be(1), depth = be(3);
        DWORD byte_order = be(7), bpp = be(11), bpl = be(12), ncolors = be(19);
        DWORD masks[3] = {be(14), be(15), be(16)};
        width = (int)be(4);
        height = (int)be(5);
        if (header_size < 100 || version != 7 || depth < 24 || (bpp != 32 && bpp != 24) ||
            width <= 0 || height <= 0 || width > 4096 || height > 4096 || ncolors > 65536)
            return false;
        size_t data = header_size + (size_t)ncolors * 12;
        if (d.size() < data + (size_t)bpl * height || bpl < (DWORD)width * (bpp / 8))
            return false;
        rgb.resize((size_t)width * height * 3);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const BYTE *p = d.data() + data + (size_t)y * bpl + (size_t)x * (bpp / 8);
                DWORD v = 0;
                for (DWORD i = 0; i < bpp / 8; i++)
                    v |= (DWORD)p[byte_order == 0 ? i : bpp / 8 - 1 - i] << (8 * i);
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
    /* The pixel at (x, y) of the dump: red, green, blue. */
    const BYTE *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

} // namespace host_test

#endif
