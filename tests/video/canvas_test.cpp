/* canvas_test.cpp - the canvas: centring the screen in the host area, the
 * per-chip settings and options a chip's capabilities allow, double size
 * and the render mode it selects, and canvas_render halving coordinates. */
#include "videotest.h"

#include "framework/cmdline.h"
#include "video/canvas.h"

#include <set>
#include <string>
#include <vector>

namespace
{

// Drives a canvas through its public calls and reads the outcome from its viewport, its render
// configuration and the registered settings and options. Each test starts with fresh settings, an
// empty option list and a canvas that describes a 384 by 312 screen with a 320 by 200 graphics
// window at (32, 51). The tests either change the host size through resize(), or fill a capability
// record, register a chip with it and then set values by name. The last one renders into a small
// memory target.
class CanvasTest : public ::testing::Test
{
  protected:
    canvas_t *canvas = nullptr;
    void SetUp() override
    {
        videotest_color_settings();
        cmdline_init();
        canvas = canvas_new();
        canvas_geometry_t *g = canvas->geometry;
        g->screen_width = 384;
        g->screen_height = 312;
        g->gfx_width = 320;
        g->gfx_height = 200;
        g->gfx_x = 32;
        g->gfx_y = 51;
        g->first_displayed_line = 16;
        g->last_displayed_line = 287;
        // Marks the canvas as in use; the double-size test clears this again, so that its setters
        // change the configuration only.
        canvas->initialized = 1;
    }
    void TearDown() override
    {
        // Comes before canvas_free, since it still needs the canvas. It also runs after tests that
        // registered no chip.
        canvas_resources_chip_shutdown(canvas);
        canvas_free(canvas);
        cmdline_shutdown();
        resources_shutdown();
    }
    void resize(unsigned w, unsigned h)
    {
        // Storing the size changes nothing by itself; the viewport is worked out in the call that
        // follows.
        canvas->draw_buffer->canvas_width = w;
        canvas->draw_buffer->canvas_height = h;
        canvas_viewport_resize(canvas);
    }
    std::set<std::string> option_names()
    {
        // A set makes the comparison independent of the order of registration.
        std::set<std::string> out;
        const cmdline_option_t *o = cmdline_get_options();
        for (int i = 0; i < cmdline_get_num_options(); i++)
            out.insert(o[i].name);
        return out;
    }
};

TEST_F(CanvasTest, ViewportCentresTheScreen)
{
    canvas_viewport_t *vp = canvas->viewport;
    resize(320, 200); /* exactly the graphics window */
    EXPECT_EQ(vp->first_x, 32u);
    EXPECT_EQ(vp->first_line, 51u);
    // The last line is inclusive: 51 + 200 - 1 = 250.
    EXPECT_EQ(vp->last_line, 250u);
    EXPECT_EQ(vp->x_offset, 0u);
    EXPECT_EQ(vp->y_offset, 0u);

    resize(641, 401); /* larger than the whole screen */
    EXPECT_EQ(vp->x_offset, (641u - 384u) / 2);
    EXPECT_EQ(vp->y_offset, (401u - 312u) / 2);
    EXPECT_EQ(vp->first_x, 0u);
    EXPECT_EQ(vp->first_line, 0u);
    EXPECT_EQ(vp->last_line, 311u);

    resize(360, 240); /* 40 lines taller than the graphics window */
    // Half of the 40 extra lines go above the window: 51 - 20 = 31. In x the 40 extra pixels
    // likewise give 32 - 20 = 12.
    EXPECT_EQ(vp->first_line, 31u);
    EXPECT_EQ(vp->first_x, 32u - 20u);
    canvas->geometry->gfx_y = 15;
    canvas->geometry->first_displayed_line = 0;
    resize(360, 240);
    EXPECT_EQ(vp->first_line, 0u);
    EXPECT_EQ(vp->last_line, 239u);
}

TEST_F(CanvasTest, ViciiCapabilitiesGiveOnlyThePaletteSettings)
{
    canvas_caps_t caps{};
    caps.internal_palette_allowed = 1;
    caps.pal_emulation_allowed = 1;
    caps.default_palette_name = "default";
    caps.normal_size = {1, 1, RENDER_MODE_NORMAL};
    caps.double_size = {2, 2, RENDER_MODE_DOUBLE};
    ASSERT_EQ(canvas_resources_chip_init("VICII", &canvas, &caps), 0);
    ASSERT_EQ(canvas_cmdline_options_chip_init("VICII", &caps), 0);
    EXPECT_EQ(resources_query_type("VICIIPaletteFile"), RESOURCE_STRING);
    EXPECT_EQ(resources_query_type("VICIIExternalPalette"), RESOURCE_INT);
    // A query result of -1 means that no such setting is registered: a capability left at zero
    // must not create one.
    EXPECT_EQ(resources_query_type("VICIIDoubleSize"), -1);
    EXPECT_EQ(resources_query_type("VICIIDoubleScan"), -1);
    EXPECT_EQ(resources_query_type("VICIIScale2x"), -1);
    EXPECT_EQ(resources_query_type("VICIIFullscreen"), -1);
    const char *def = nullptr;
    resources_get_default_value("VICIIPaletteFile", &def);
    EXPECT_STREQ(def, "default");
    // The whole set is compared, so an extra option would fail the test as well as a missing one.
    EXPECT_EQ(option_names(), (std::set<std::string>{"-VICIIintpal", "-VICIIextpal", "-VICIIpalette"}));
    EXPECT_EQ(canvas->render_config->rendermode, RENDER_MODE_NORMAL);
    EXPECT_EQ(canvas->render_config->doublesizex, 0);
}

TEST_F(CanvasTest, DoubleSizeChipSettingsAndRenderModes)
{
    canvas_caps_t caps{};
    caps.double_size_allowed = 1;
    caps.double_scan_allowed = 1;
    caps.scale2x_allowed = 1;
    caps.double_size_max_width = 400;
    caps.default_palette_name = "other";
    caps.normal_size = {1, 1, RENDER_MODE_PLAIN};
    caps.double_size = {2, 2, RENDER_MODE_2X};
    canvas->initialized = 0;
    ASSERT_EQ(canvas_resources_chip_init("CHIP", &canvas, &caps), 0);
    ASSERT_EQ(canvas_cmdline_options_chip_init("CHIP", &caps), 0);
    EXPECT_EQ(resources_query_type("CHIPExternalPalette"), -1); /* internal palette not allowed */
    // Without an internal palette to fall back on, the external one is switched on from the start.
    EXPECT_EQ(canvas->render_config->external_palette, 1);
    std::set<std::string> opts = option_names();
    for (const char *o : {"-CHIPdsize", "+CHIPdsize", "-CHIPdscan", "+CHIPdscan", "-CHIPscale2x", "+CHIPscale2x",
                          "-CHIPpalette"})
        EXPECT_EQ(opts.count(o), 1u) << o;
    EXPECT_EQ(opts.count("-CHIPintpal"), 0u);

    // 320 is within the limit of 400, so the width may be doubled.
    canvas->draw_buffer->canvas_width = 320;
    ASSERT_EQ(resources_set_value("CHIPDoubleSize", 1), 0);
    EXPECT_EQ(canvas->render_config->rendermode, RENDER_MODE_2X);
    EXPECT_EQ(canvas->render_config->doublesizex, 1);
    EXPECT_EQ(canvas->render_config->doublesizey, 1);
    /* Too wide for doubling in x: the 2x renderer gives way. */
    canvas->draw_buffer->canvas_width = 640;
    // Assigning canvas_width triggers nothing, so the setting goes off and on again to have the
    // new width looked at. 640 exceeds 400, so x stays single and the mode is neither the 2x nor
    // the plain one.
    ASSERT_EQ(resources_set_value("CHIPDoubleSize", 0), 0);
    ASSERT_EQ(resources_set_value("CHIPDoubleSize", 1), 0);
    EXPECT_EQ(canvas->render_config->doublesizex, 0);
    EXPECT_EQ(canvas->render_config->rendermode, RENDER_MODE_OTHER);
    ASSERT_EQ(resources_set_value("CHIPDoubleSize", 0), 0);
    EXPECT_EQ(canvas->render_config->rendermode, RENDER_MODE_PLAIN);

    /* Before initialization the scan setters only change the configuration. */
    ASSERT_EQ(resources_set_value("CHIPDoubleScan", 0), 0);
    EXPECT_EQ(canvas->render_config->doublescan, 0);
    ASSERT_EQ(resources_set_value("CHIPScale2x", 1), 0);
    EXPECT_EQ(canvas->render_config->scale2x, 1);
}

TEST_F(CanvasTest, RenderHalvesCoordinatesWhenDoubled)
{
    canvas_draw_buffer_alloc(canvas, 16, 8);
    // Each pixel holds its own position, so a rendered value tells which source pixel it came
    // from: (3, 2) is 2 * 16 + 3 = 35.
    for (int i = 0; i < 16 * 8; i++)
        canvas->draw_buffer->buffer[i] = (BYTE)i;
    // Colour i maps to the value i, so the target shows the source index directly.
    for (unsigned i = 0; i < 256; i++)
        render_set_physical_color(canvas->render_config, i, i, 32);
    canvas->render_config->rendermode = RENDER_MODE_2X;
    canvas->render_config->doublescan = 1;
    canvas->render_config->doublesizex = 1;
    canvas->render_config->doublesizey = 1;
    // The 2x renderer is initialised after the colours are set and before the first render.
    render_2x_init();
    std::vector<DWORD> target(8 * 8, 0xdeadbeef);
    /* Host coordinates (6, 4) are source (3, 2). */
    canvas_render(canvas, (BYTE *)target.data(), 2, 2, 6, 4, 0, 0, 8 * 4, 32);
    // One source pixel fills a 2 by 2 block. The target is 8 pixels wide, so index 8 is the start
    // of its second row, while index 2 lies outside the block and keeps its filling.
    EXPECT_EQ(target[0], (DWORD)(2 * 16 + 3));
    EXPECT_EQ(target[1], (DWORD)(2 * 16 + 3));
    EXPECT_EQ(target[8], (DWORD)(2 * 16 + 3));
    EXPECT_EQ(target[2], 0xdeadbeefu);
}

} // namespace
