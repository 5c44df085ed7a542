/* videocolor_test.cpp - the colour computation: the VIC-II palette at the
 * factory settings against the formula worked out here, the PAL mixing
 * palette, external palettes, the component tables and the settings that
 * must keep their value when no palette results. */
#include "videotest.h"

#include "../support/logcapture.h"
#include "video/canvas.h"
#include "video/videocolor.h"

#include <cmath>

#include <unistd.h>

namespace
{

/* The colour formula, written out independently in double precision:
   U, V from the chroma angle, RGB from YUV, then brightness, contrast and
   gamma per component, truncated and clamped. */
struct Rgb {
    // Values already truncated and clamped to 0-255, so a test can compare them directly with the
    // BYTE-range fields of a palette entry.
    int r, g, b;
};

// c and bright are in component units (0-255 scale), contrast and gamma are plain factors. The
// leading power 255^(1 - gamma) keeps 255 a fixed point of the curve: 255^(1 - gamma) * 255^gamma
// = 255. With gamma 1.0 the curve is the identity.
int expected_component(double c, double bright, double contrast, double gamma)
{
    double x = (c + bright) * contrast;
    // Must come before the power: std::pow of a negative base with a fractional exponent gives
    // NaN, and converting that to int is undefined.
    if (x <= 0)
        return 0;
    double out = std::pow(255.0, 1.0 - gamma) * std::pow(x, gamma);
    // Truncates instead of rounding, which is why a tiny precision difference can move a result by
    // a whole step.
    int v = (int)out;
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Saturation scales U and V before the matrix, so it leaves greys alone. V goes straight into red
// and U straight into blue because expected_uv has already divided them by their PAL weights; only
// green needs coefficients.
Rgb expected_color(double y, double u, double v, double sat, double bright, double contrast, double gamma)
{
    u *= sat;
    v *= sat;
    return {expected_component(y + v, bright, contrast, gamma),
            expected_component(y - 0.19519264 * u - 0.50954658 * v, bright, contrast, gamma),
            expected_component(y + u, bright, contrast, gamma)};
}

// The angle is in degrees, shifted by a phase of -4.5, with a chroma amplitude of 48. The
// direction multiplies both results: 0 gives U = V = 0, a pure grey, and a negative value turns
// the vector round.
void expected_uv(const palette_desc_color_t &c, double *u, double *v)
{
    const double pi = 3.14159265358979323846;
    double a = (-4.5 + c.angle) * pi / 180.0;
    *u = c.direction * std::cos(a) * 48.0 / 0.493111;
    *v = c.direction * std::sin(a) * 48.0 / 0.877283;
}

// For tests that need only the settings and no canvas. Settings are set up and shut down around
// each test, so a value changed in one does not reach the next.
class VideocolorTest : public ::testing::Test
{
  protected:
    void SetUp() override { videotest_color_settings(); }
    void TearDown() override
    {
        palette_set_current_canvas(nullptr);
        resources_shutdown();
    }
};

// The index only labels a failure; in the PAL test it is the position in the 256-entry palette.
void expect_near_color(const palette_entry_t &e, Rgb want, int index)
{
    /* Single against double precision may differ by one at a truncation. */
    EXPECT_NEAR(e.red, want.r, 1) << "colour " << index;
    EXPECT_NEAR(e.green, want.g, 1) << "colour " << index;
    EXPECT_NEAR(e.blue, want.b, 1) << "colour " << index;
}

TEST_F(VideocolorTest, FactoryViciiPaletteFollowsTheFormula)
{
    palette_t *p = palette_from_desc(&videotest_vicii_desc);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->num_entries, 16u);
    for (int i = 0; i < 16; i++) {
        double u, v;
        expected_uv(videotest_vicii_colors[i], &u, &v);
        expect_near_color(p->entries[i],
                          expected_color(videotest_vicii_colors[i].luminance, u, v, 1.0, 0.0, 1.0, 0.88), i);
        EXPECT_EQ(p->entries[i].dither, 0);
    }
    /* Fixed points: black stays black, white saturates, the greys are
       grey; gamma 0.88 lifts luminance 128 to 255^0.12 * 128^0.88 = 139. */
    EXPECT_EQ(p->entries[0].red + p->entries[0].green + p->entries[0].blue, 0);
    EXPECT_EQ(p->entries[1].red, 255);
    EXPECT_EQ(p->entries[1].blue, 255);
    palette_free(p);

    // Angle and direction 0 remove the chroma, so the single entry depends on luminance and gamma
    // alone. The phase and amplitude have no effect on it.
    static const palette_desc_color_t grey[1] = {{128, 0, 0, "Grey"}};
    palette_desc_t d = {1, grey, 48.0f, -4.5f};
    p = palette_from_desc(&d);
    EXPECT_EQ(p->entries[0].red, 139);
    EXPECT_EQ(p->entries[0].green, 139);
    palette_free(p);

    // Settings are in thousandths, so this is gamma 1.0 and luminance 128 must come out as 128.
    // The palette is computed again because the settings apply when it is built.
    ASSERT_EQ(resources_set_value("ColorGamma", 1000), 0);
    p = palette_from_desc(&d);
    EXPECT_EQ(p->entries[0].red, 128);
    EXPECT_EQ(p->entries[0].green, 128);
    EXPECT_EQ(p->entries[0].blue, 128);
    palette_free(p);
}

TEST_F(VideocolorTest, SettingsAreClampedAndBrightnessZeroDarkens)
{
    int v = 0;
    // Out-of-range values are accepted and clamped to the nearest limit, so the setter returns 0
    // and only reading the value back shows the limit.
    ASSERT_EQ(resources_set_value("ColorSaturation", 5000), 0);
    resources_get_value("ColorSaturation", &v);
    EXPECT_EQ(v, 2000);
    ASSERT_EQ(resources_set_value("PALBlur", -3), 0);
    resources_get_value("PALBlur", &v);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(resources_set_value("PALScanLineShade", 1001), 0);
    resources_get_value("PALScanLineShade", &v);
    EXPECT_EQ(v, 1000);

    /* Brightness 0 subtracts 128 before contrast: luminance 128 becomes 0. */
    ASSERT_EQ(resources_set_value("ColorSaturation", 1000), 0);
    ASSERT_EQ(resources_set_value("ColorBrightness", 0), 0);
    palette_t *p = palette_from_desc(&videotest_vicii_desc);
    // 117 - 128 = -11, which the formula cuts off to 0. Colour 13 below is bright enough to stay
    // above that limit: 199 - 128 leaves 71 before its chroma is added.
    EXPECT_EQ(p->entries[12].red, 0); /* medium grey, luminance 117 */
    double u, v2;
    expected_uv(videotest_vicii_colors[13], &u, &v2);
    expect_near_color(p->entries[13], expected_color(199, u, v2, 1.0, -128.0, 1.0, 0.88), 13);
    palette_free(p);
}

TEST_F(VideocolorTest, PalEmulationMixesChromaOfNeighbours)
{
    ASSERT_EQ(resources_set_value("PALEmulation", 1), 0);
    palette_t *p = palette_from_desc(&videotest_vicii_desc);
    ASSERT_EQ(p->num_entries, 256u);
    // The two lists share no colour, so each of these 16 pairs really mixes two different colours.
    // Entry i * 16 + j takes its luminance from j alone and its chroma from the mean of both: i =
    // 2, j = 7 is entry 39.
    for (int i : {0, 2, 6, 13}) {
        for (int j : {1, 3, 7, 14}) {
            double ui, vi, uj, vj;
            expected_uv(videotest_vicii_colors[i], &ui, &vi);
            expected_uv(videotest_vicii_colors[j], &uj, &vj);
            expect_near_color(p->entries[i * 16 + j],
                              expected_color(videotest_vicii_colors[j].luminance, (ui + uj) / 2, (vi + vj) / 2,
                                             1.0, 0.0, 1.0, 0.88),
                              i * 16 + j);
        }
    }
    /* The diagonal is the unmixed palette. */
    resources_set_value("PALEmulation", 0);
    palette_t *plain = palette_from_desc(&videotest_vicii_desc);
    for (int j = 0; j < 16; j++) {
        // j * 17 is j * 16 + j, a colour mixed with itself: entry 102 for colour 6. Both palettes
        // come from the same code, so the match is exact and needs no tolerance.
        EXPECT_EQ(p->entries[j * 17].red, plain->entries[j].red);
        EXPECT_EQ(p->entries[j * 17].blue, plain->entries[j].blue);
    }
    palette_free(p);
    palette_free(plain);
}

TEST_F(VideocolorTest, ComponentTablesAndShade)
{
    // Packs red into bits 16-23, green into 8-15 and blue into 0-7, so the values expected below
    // can be written as shifted components.
    for (unsigned i = 0; i < 256; i++)
        palette_set_raw_rgb(i, i << 16, i << 8, i);
    resources_set_value("ColorGamma", 1000);
    palette_update_gamma_tables();
    // The tables are indexed by component + 256, which lets sums from -256 to 511 be looked up
    // without a range check. Here 100 stays 100, 300 is cut to 255 and -20 to 0.
    EXPECT_EQ(palette_gamma_red[256 + 100], 100u << 16);
    EXPECT_EQ(palette_gamma_green[256 + 300], 255u << 8); /* clamped */
    EXPECT_EQ(palette_gamma_blue[256 - 20], 0u);
    // The shaded value is truncated as well: 100 * 0.667 = 66.7 gives 66.
    EXPECT_EQ(palette_gamma_blue_shade[256 + 100], (unsigned)(int)(100 * 0.667f));

    resources_set_value("PALScanLineShade", 0);
    palette_update_gamma_tables();
    // Covers the whole index range, including the parts below 0 and above 255. The OR is zero only
    // if all three components are.
    for (int v = 0; v < 768; v++) {
        ASSERT_EQ(palette_gamma_red_shade[v] | palette_gamma_green_shade[v] | palette_gamma_blue_shade[v], 0u) << v;
    }

    /* PAL tables of one colour: luminance x 256 split by the blur. */
    resources_set_value("PALBlur", 500); /* blur = 32 */
    palette_update_pal_tables(&videotest_vicii_desc);
    // Colour 1 has luminance 256. The centre weight is 256 - 2 * 32 = 192 and each side weighs 32;
    // 192 + 32 + 32 = 256, so blurring an even area keeps its brightness.
    EXPECT_EQ(palette_pal_ycentre[1], 256 * 256 * (256 - 64));
    EXPECT_EQ(palette_pal_yside[1], 256 * 256 * 32);
    EXPECT_EQ(palette_pal_ut[0], 0);
    double u, v;
    expected_uv(videotest_vicii_colors[6], &u, &v);
    // 1000 * 0.256 is 256, so the chroma tables hold U and V as integers in steps of 1/256.
    EXPECT_NEAR(palette_pal_ut[6], (int)(u * 1000 * 0.256), 1);
    EXPECT_NEAR(palette_pal_vt[6], (int)(v * 1000 * 0.256), 1);
}

// Adds a canvas with chip resources and a temporary directory for palette files. canvas and caps
// are members because their addresses go to canvas_resources_chip_init, and they stay valid for
// the whole test.
class VideocolorCanvas : public VideoTempDir
{
  protected:
    canvas_t *canvas = nullptr;
    canvas_caps_t caps{};
    void SetUp() override
    {
        VideoTempDir::SetUp();
        videotest_color_settings();
        palette_init();
        canvas = canvas_new();
        caps.internal_palette_allowed = 1;
        caps.pal_emulation_allowed = 1;
        caps.default_palette_name = "default";
        caps.normal_size = {1, 1, RENDER_MODE_NORMAL};
        caps.double_size = {2, 2, RENDER_MODE_DOUBLE};
        ASSERT_EQ(canvas_resources_chip_init("VICII", &canvas, &caps), 0);
        palette_set_desc(canvas, (palette_desc_t *)&videotest_vicii_desc);
        palette_set_current_canvas(canvas);
    }
    void TearDown() override
    {
        // The canvas stops being the current one before its palette and the canvas itself are
        // freed, so no current pointer to freed memory remains.
        palette_set_current_canvas(nullptr);
        palette_free(canvas->palette);
        canvas_resources_chip_shutdown(canvas);
        canvas_free(canvas);
        resources_shutdown();
        VideoTempDir::TearDown();
    }
};

TEST_F(VideocolorCanvas, ExternalPaletteReplacesTheComputedOneOrFailsKeepingIt)
{
    ASSERT_EQ(palette_update_canvas(canvas), 0);
    ASSERT_NE(canvas->palette, nullptr);
    EXPECT_EQ(canvas->palette->entries[1].red, 255);
    const BYTE computed_red = canvas->palette->entries[2].red;

    /* The file is used only once the external palette is on; a missing
       file makes that setter fail, keeping the computed palette. */
    ASSERT_EQ(resources_set_value("VICIIPaletteFile", path("nothere").c_str()), 0);
    // The pointer is kept, not just the colours, to show that the failed switch leaves the very
    // same palette object in place.
    palette_t *computed = canvas->palette;
    EXPECT_EQ(computed->entries[2].red, computed_red);
    EXPECT_EQ(resources_set_value("VICIIExternalPalette", 1), -1);
    EXPECT_EQ(canvas->palette, computed);
    // Starts at -1 so that the 0 expected below can only come from the resource.
    int v = -1;
    resources_get_value("VICIIExternalPalette", &v);
    EXPECT_EQ(v, 0);

    std::string text;
    // Sixteen equal lines, one per colour. The numbers are read as hexadecimal, so green is 0x20
    // (32), not 20.
    for (int i = 0; i < 16; i++)
        text += "10 20 30 0\n";
    videotest_write(path("mine.zpl"), text);
    // Named without its extension: the file on disk is mine.zpl, and switching the external
    // palette on still finds it.
    ASSERT_EQ(resources_set_value("VICIIPaletteFile", path("mine").c_str()), 0);
    ASSERT_EQ(resources_set_value("VICIIExternalPalette", 1), 0);
    ASSERT_NE(canvas->palette, nullptr);
    EXPECT_EQ(canvas->palette->num_entries, 16u);
    EXPECT_EQ(canvas->palette->entries[5].green, 0x20);

    /* With an external palette PAL emulation keeps 16 entries. */
    ASSERT_EQ(resources_set_value("PALEmulation", 1), 0);
    EXPECT_EQ(canvas->palette->num_entries, 16u);
    ASSERT_EQ(resources_set_value("PALEmulation", 0), 0);

    /* PAL emulation cannot be switched on while no palette results. */
    palette_t *loaded = canvas->palette;
    // Only the file goes; the loaded palette stays in memory. Switching PAL emulation on has to
    // load the file again, fails, and must leave both the setting and the palette as they were.
    unlink(path("mine.zpl").c_str());
    EXPECT_EQ(resources_set_value("PALEmulation", 1), -1);
    EXPECT_EQ(palette_pal_emulation_enabled(), 0);
    EXPECT_EQ(canvas->palette, loaded);

    // Back to the computed palette, which does not depend on the deleted file, so the same PAL
    // switch now succeeds and yields 16 * 16 entries.
    ASSERT_EQ(resources_set_value("VICIIExternalPalette", 0), 0);
    ASSERT_EQ(resources_set_value("PALEmulation", 1), 0);
    EXPECT_EQ(canvas->palette->num_entries, 256u);
    resources_set_value("PALEmulation", 0);
}

} // namespace
