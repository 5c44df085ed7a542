/* renderers_test.cpp - the renderers at 8, 16, 24 and 32 bits: plain 1x1
 * and 2x2 with and without double scan, PAL mixing and the full PAL filter
 * on flat colours, Scale2x of an isolated pixel, and the dispatch rules.
 * Every render writes into a target surrounded by a sentinel that must
 * survive, from a frame buffer whose guard line keeps the reads above line
 * 0 inside the allocation (run under the sanitizer build as well). */
#include "videotest.h"

#include "video/canvas.h"
#include "video/render.h"
#include "video/renderers.h"

#include <vector>

namespace
{

const int kDepths[] = {8, 16, 24, 32};
const int SRC_W = 48, SRC_H = 16;
const int TRG_W = 64, TRG_H = 24;
const BYTE SENTINEL = 0xA5;

DWORD depth_mask(int depth)
{
    return depth == 32 ? 0xffffffffu : ((1u << depth) - 1);
}

class RenderersTest : public ::testing::Test
{
  protected:
    canvas_t *canvas = nullptr;
    std::vector<BYTE> target;
    int depth = 8, bpp = 1, pitcht = 0;

    void SetUp() override
    {
        videotest_color_settings();
        canvas = canvas_new();
        canvas_draw_buffer_alloc(canvas, SRC_W, SRC_H);
        render_crt_init();
        render_2x_init();
    }
    void TearDown() override
    {
        canvas_free(canvas);
        resources_shutdown();
    }
    BYTE *src() { return canvas->draw_buffer->buffer; }
    void fill_src(BYTE c) { memset(src(), c, SRC_W * SRC_H); }
    void set_depth(int d)
    {
        depth = d;
        bpp = d / 8;
        pitcht = TRG_W * bpp;
        target.assign((size_t)pitcht * TRG_H, SENTINEL);
        for (unsigned i = 0; i < 256; i++)
            render_set_physical_color(canvas->render_config, i, 0x40302010u + i * 0x01030507u, d);
    }
    DWORD expect(unsigned index) const { return canvas->render_config->colortab[index & 0xff] & depth_mask(depth); }
    DWORD pixel(int x, int y) const
    {
        DWORD v = 0;
        for (int b = 0; b < bpp; b++)
            v |= (DWORD)target[(size_t)y * pitcht + x * bpp + b] << (8 * b);
        return v;
    }
    bool untouched(int x, int y) const
    {
        for (int b = 0; b < bpp; b++)
            if (target[(size_t)y * pitcht + x * bpp + b] != SENTINEL)
                return false;
        return true;
    }
    /* Everything outside the rectangle keeps the sentinel. */
    void expect_outside_untouched(int xt, int yt, int w, int h) const
    {
        for (int y = 0; y < TRG_H; y++)
            for (int x = 0; x < TRG_W; x++) {
                if (x < xt || x >= xt + w || y < yt || y >= yt + h) {
                    ASSERT_TRUE(untouched(x, y)) << "depth " << depth << " at " << x << "," << y;
                }
            }
    }
    void render(int mode, int w, int h, int xs, int ys, int xt, int yt)
    {
        canvas->render_config->rendermode = mode;
        render_main(canvas->render_config, src(), target.data(), w, h, xs, ys, xt, yt, SRC_W, pitcht, depth);
    }
};

TEST_F(RenderersTest, Plain1x1WritesExactlyTheRectangle)
{
    for (int i = 0; i < SRC_W * SRC_H; i++)
        src()[i] = (BYTE)((i * 7) % 16);
    for (int d : kDepths) {
        set_depth(d);
        render(RENDER_MODE_NORMAL, 7, 3, 5, 2, 3, 1);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 7; x++)
                ASSERT_EQ(pixel(3 + x, 1 + y), expect(src()[(2 + y) * SRC_W + 5 + x])) << d;
        expect_outside_untouched(3, 1, 7, 3);

        set_depth(d);
        render(RENDER_MODE_PLAIN, 1, 1, 0, 0, 10, 10);
        EXPECT_EQ(pixel(10, 10), expect(src()[0]));
        expect_outside_untouched(10, 10, 1, 1);
    }
}

TEST_F(RenderersTest, Double2x2WithAndWithoutDoubleScan)
{
    for (int i = 0; i < SRC_W * SRC_H; i++)
        src()[i] = (BYTE)(1 + (i % 13));
    canvas->render_config->scale2x = 0;
    for (int d : kDepths) {
        for (int scan : {0, 1}) {
            set_depth(d);
            canvas->render_config->doublescan = scan;
            /* Odd target column and line: the first target pixel is the
               right half of source pixel xs, the first line source line ys. */
            const int xs = 4, ys = 3, xt = 5, yt = 3, w = 9, h = 6;
            render(RENDER_MODE_2X, w, h, xs, ys, xt, yt);
            for (int row = 0; row < h; row++) {
                int i = 2 * ys + (yt & 1) + row;
                for (int k = 0; k < w; k++) {
                    DWORD want;
                    if (!(i & 1) && !scan)
                        want = d == 24 ? 0 : expect(0);
                    else
                        want = expect(src()[(i / 2) * SRC_W + (2 * xs + (xt & 1) + k) / 2]);
                    ASSERT_EQ(pixel(xt + k, yt + row), want) << d << " scan " << scan << " " << k << "," << row;
                }
            }
            /* First pixel: right half of source pixel xs on source line ys. */
            EXPECT_EQ(pixel(xt, yt), expect(src()[ys * SRC_W + xs]));
            EXPECT_EQ(pixel(xt + 1, yt), expect(src()[ys * SRC_W + xs + 1]));
            expect_outside_untouched(xt, yt, w, h);
        }
    }
}

TEST_F(RenderersTest, PalMixOnAFlatColourAndAtAnEdge)
{
    resources_set_value("PALEmulation", 1);
    for (int d : kDepths) {
        fill_src(5);
        set_depth(d);
        canvas->render_config->external_palette = 0;
        resources_set_value("PALMode", 0);
        render(RENDER_MODE_NORMAL, 8, 4, 0, 0, 2, 2); /* line 0 reads the guard line */
        for (int y = 1; y < 4; y++)
            for (int x = 1; x < 8; x++)
                ASSERT_EQ(pixel(2 + x, 2 + y), expect(5 | 5 << 4)) << d;
        expect_outside_untouched(2, 2, 8, 4);

        /* A pixel whose upper-left neighbour differs mixes with it. */
        src()[5 * SRC_W + 9] = 3;
        set_depth(d);
        render(RENDER_MODE_NORMAL, 4, 4, 8, 4, 0, 0);
        EXPECT_EQ(pixel(1, 1), expect(3 | 5 << 4)); /* the pixel itself */
        EXPECT_EQ(pixel(2, 2), expect(5 | 3 << 4)); /* its lower-right neighbour */
        EXPECT_EQ(pixel(0, 0), expect(5 | 5 << 4));

        /* 2x2 mixing: blank even lines without double scan. */
        fill_src(5);
        set_depth(d);
        canvas->render_config->doublescan = 0;
        render(RENDER_MODE_DOUBLE, 6, 4, 2, 2, 0, 0);
        EXPECT_EQ(pixel(0, 0), d == 24 ? 0 : expect(0));
        EXPECT_EQ(pixel(3, 1), expect(5 | 5 << 4));
        expect_outside_untouched(0, 0, 6, 4);

        /* An external palette renders plainly. */
        set_depth(d);
        canvas->render_config->external_palette = 1;
        render(RENDER_MODE_NORMAL, 3, 3, 1, 1, 0, 0);
        EXPECT_EQ(pixel(1, 1), expect(5));
    }
    resources_set_value("PALEmulation", 0);
}

TEST_F(RenderersTest, FullPalFilterOnAFlatColour)
{
    resources_set_value("PALEmulation", 1);
    resources_set_value("PALMode", 1);
    palette_update_pal_tables(&videotest_vicii_desc);
    for (int d : {16, 32}) {
        set_depth(d);
        for (unsigned i = 0; i < 256; i++)
            palette_set_raw_rgb(i, (i << 16) & depth_mask(d) & (d == 16 ? 0xf800u : 0xff0000u),
                                (i << 8) & (d == 16 ? 0x07e0u : 0xff00u), i & (d == 16 ? 0x1fu : 0xffu));
        palette_update_gamma_tables();
        for (BYTE c : {1, 6, 13}) {
            fill_src(c);
            set_depth(d);
            canvas->render_config->external_palette = 0;
            /* The flat colour's own values: Y = Yc, chroma = the colour's. */
            int y = (palette_pal_ycentre[c] + 2 * palette_pal_yside[c]) >> 8;
            int u = (8 * palette_pal_ut[c]) >> 3, v = (8 * palette_pal_vt[c]) >> 3;
            int r = (y + v) >> 8, b = (y + u) >> 8, g = (256 * y - 50 * u - 130 * v) >> 16;
            DWORD want = palette_gamma_red[r + 256] | palette_gamma_green[g + 256] | palette_gamma_blue[b + 256];
            render(RENDER_MODE_NORMAL, 10, 5, 3, 0, 4, 2); /* from line 0: reads the guard line */
            for (int yy = 1; yy < 5; yy++)
                for (int x = 0; x < 10; x++)
                    ASSERT_EQ(pixel(4 + x, 2 + yy), want & depth_mask(d)) << d << " colour " << (int)c;
            expect_outside_untouched(4, 2, 10, 5);

            /* 2x2: even lines the picture, odd lines shaded or blank. */
            for (int scan : {0, 1}) {
                set_depth(d);
                canvas->render_config->doublescan = scan;
                render(RENDER_MODE_DOUBLE, 9, 6, 4, 2, 1, 0);
                DWORD shaded = palette_gamma_red_shade[r + 256] | palette_gamma_green_shade[g + 256] |
                               palette_gamma_blue_shade[b + 256];
                for (int x = 0; x < 9; x++) {
                    ASSERT_EQ(pixel(1 + x, 2), want) << d;
                    ASSERT_EQ(pixel(1 + x, 3), scan ? shaded : expect(0)) << d << " scan " << scan;
                }
                expect_outside_untouched(1, 0, 9, 6);
            }
        }
    }
    resources_set_value("PALEmulation", 0);
}

TEST_F(RenderersTest, Scale2xOfAnIsolatedPixelIsABlock)
{
    canvas->render_config->scale2x = 1;
    for (int d : kDepths) {
        fill_src(1);
        src()[6 * SRC_W + 10] = 7;
        set_depth(d);
        /* Source 8..13 x 4..8 doubled to target 0,0. */
        render(RENDER_MODE_2X, 12, 10, 8, 4, 0, 0);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 12; x++) {
                bool block = (x == 4 || x == 5) && (y == 4 || y == 5);
                ASSERT_EQ(pixel(x, y), expect(block ? 7 : 1)) << d << " " << x << "," << y;
            }
        expect_outside_untouched(0, 0, 12, 10);
    }
    /* A diagonal edge is smoothed: the corner of a 2x2 colour block facing
       two neighbours of the other colour takes theirs. */
    fill_src(1);
    src()[6 * SRC_W + 10] = 7;
    src()[6 * SRC_W + 11] = 7;
    src()[7 * SRC_W + 10] = 7;
    set_depth(32);
    render(RENDER_MODE_2X, 12, 10, 8, 4, 0, 0);
    EXPECT_EQ(pixel(6, 6), expect(7)); /* upper left of pixel (11, 7): left and above are 7 */
    EXPECT_EQ(pixel(7, 7), expect(1));
    EXPECT_EQ(pixel(7, 6), expect(1));
}

TEST_F(RenderersTest, DispatchRules)
{
    fill_src(2);
    set_depth(32);
    render(RENDER_MODE_NORMAL, 0, 5, 0, 0, 0, 0);
    expect_outside_untouched(0, 0, 0, 0);
    canvas->render_config->rendermode = RENDER_MODE_NORMAL;
    render_main(canvas->render_config, src(), target.data(), 4, 4, 0, 0, 0, 0, SRC_W, pitcht, 15);
    expect_outside_untouched(0, 0, 0, 0);
    render(0, 4, 4, 0, 0, 0, 0);
    expect_outside_untouched(0, 0, 0, 0);

    /* Scan-line shade 0 turns double scan off. */
    canvas->render_config->doublescan = 1;
    canvas->render_config->scale2x = 0;
    resources_set_value("PALScanLineShade", 0);
    render(RENDER_MODE_DOUBLE, 4, 4, 0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 0), expect(0));
    EXPECT_EQ(pixel(0, 1), expect(2));
    resources_set_value("PALScanLineShade", 667);
    set_depth(32);
    render(RENDER_MODE_DOUBLE, 4, 4, 0, 0, 0, 0);
    EXPECT_EQ(pixel(0, 0), expect(2));

    /* The physical colours are stored replicated for the depth. */
    render_set_physical_color(canvas->render_config, 3, 0x12, 8);
    EXPECT_EQ(canvas->render_config->colortab[3], 0x1212u);
    render_set_physical_color(canvas->render_config, 3, 0x1234, 16);
    EXPECT_EQ(canvas->render_config->colortab[3], 0x12341234u);
    render_set_physical_color(canvas->render_config, 3, 0xff123456, 24);
    EXPECT_EQ(canvas->render_config->colortab[3], 0x123456u);
}

} // namespace
