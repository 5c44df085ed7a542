/* viciicache_test.cpp - the VIC-II drawn through the raster's line cache:
 * frames built with the cache on are identical to the frames built
 * without it while screen memory, colours, modes, scrolling, a sprite and
 * mid-line register changes vary from frame to frame; and with the cache
 * on only what changed is reported as dirty. */
#include "vicii_fixture.h"

#include <cstdint>

namespace
{

class ViciiCache : public ViciiFixture {
  protected:
    void TearDown() override
    {
        raster_enable_cache(&vicii.raster, 0);
        ViciiFixture::TearDown();
    }

    /* Pseudo-random screen, colour RAM, character/bitmap data at $2000
       and sprite data at $3000, the same for every run. */
    static void fill_memory()
    {
        uint32_t x = 12345;
        auto next = [&x]() {
            x = x * 1103515245u + 12345u;
            return (BYTE)(x >> 16);
        };
        for (int i = 0; i < 1000; i++) {
            c64_ram[0x400 + i] = next();
            c64_color_ram[i] = next() & 0x0F;
        }
        for (int i = 0x2000; i < 0x4000; i++)
            c64_ram[i] = next();
        c64_ram[0x07F8] = 0xC0;
    }

    /* The visible part of the frame buffer. */
    static std::vector<BYTE> grab()
    {
        std::vector<BYTE> f;
        for (int line = vicii.first_displayed_line; line <= vicii.last_displayed_line; line++)
            for (int x = 0; x < 384; x++)
                f.push_back(pixel(line, x));
        return f;
    }

    /* Six frames whose content changes in different ways each frame. */
    std::vector<std::vector<BYTE>> run(int cache)
    {
        reset_chip();
        fill_memory();
        raster_enable_cache(&vicii.raster, cache);
        vicii_store(0xD018, 0x18);
        vicii_store(0xD016, 0x08);
        vicii_store(0xD011, 0x1B);
        vicii_store(0xD020, 14);
        vicii_store(0xD021, 6);
        vicii_store(0xD022, 2);
        vicii_store(0xD023, 5);
        vicii_store(0xD027, 1);
        vicii_store(0xD001, 120);
        vicii_store(0xD015, 0x01);

        std::vector<std::vector<BYTE>> frames;
        for (int f = 0; f < 7; f++) {
            step_to(at(10, 0, f));
            /* Every frame: one character, one colour and the sprite. */
            c64_ram[0x400 + 40 * (3 * f) + 5 * f] ^= 0x5A;
            c64_color_ram[40 * (3 * f + 1) + 7] ^= 0x09;
            vicii_store(0xD000, (BYTE)(100 + 5 * f));
            switch (f) {
            case 1: /* a border change in the middle of line 100 */
                step_to(at(100, 30, f));
                vicii_store(0xD020, 3);
                break;
            case 2: /* background colour and fine scroll */
                vicii_store(0xD021, 9);
                vicii_store(0xD016, 0x0B);
                break;
            case 3: /* multicolour text */
                vicii_store(0xD016, 0x18);
                break;
            case 4: /* hires bitmap, characters changed under it */
                vicii_store(0xD011, 0x3B);
                vicii_store(0xD016, 0x08);
                c64_ram[0x2000 + 8 * 45 + 2] ^= 0xFF;
                break;
            case 5: /* back to text; a character set switch at line 150 */
                vicii_store(0xD011, 0x1B);
                step_to(at(150, 5, f));
                vicii_store(0xD018, 0x1A);
                break;
            default: /* nothing but the per-frame changes */
                break;
            }
            step_to(at(0, 1, f + 1));
            frames.push_back(grab());
        }
        return frames;
    }
};

TEST_F(ViciiCache, FramesWithTheCacheEqualFramesWithout)
{
    std::vector<std::vector<BYTE>> direct = run(0);
    std::vector<std::vector<BYTE>> cached = run(1);
    ASSERT_EQ(direct.size(), cached.size());
    for (size_t f = 0; f < direct.size(); f++) {
        SCOPED_TRACE(f);
        ASSERT_EQ(direct[f].size(), cached[f].size());
        size_t diff = 0, first = 0;
        for (size_t i = 0; i < direct[f].size(); i++) {
            if (direct[f][i] != cached[f][i] && diff++ == 0)
                first = i;
        }
        EXPECT_EQ(diff, 0u) << "first at line " << vicii.first_displayed_line + (int)(first / 384) << " x "
                            << first % 384;
    }
    /* The frames really differ from each other. */
    for (size_t f = 1; f < direct.size(); f++)
        EXPECT_NE(direct[f], direct[f - 1]) << f;
}

/* After the forced repaint of one frame a static screen reports nothing;
   one changed character reports exactly its 8 x 8 pixels. */
TEST_F(ViciiCache, OnlyChangedColumnsAreDirty)
{
    fill_memory();
    raster_enable_cache(&vicii.raster, 1);
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, 0x1B);
    step_to(at(0, 1, 2));
    raster_update_area_t *a = vicii.raster.update_area;

    a->is_null = 1;
    step_to(at(0, 1, 3));
    EXPECT_EQ(a->is_null, 1);

    /* Row 3, column 5: lines 75-82, pixels 72-79. */
    c64_ram[0x400 + 3 * 40 + 5] ^= 0x01;
    step_to(at(0, 1, 4));
    ASSERT_EQ(a->is_null, 0);
    EXPECT_EQ(a->xs, 72u);
    EXPECT_EQ(a->xe, 79u);
    EXPECT_EQ(a->ys, 75u);
    EXPECT_EQ(a->ye, 82u);

    /* Nothing changes again: nothing is dirty. */
    a->is_null = 1;
    step_to(at(0, 1, 5));
    EXPECT_EQ(a->is_null, 1);
}

/* Each mode compares only what it draws from: in standard text another
   character code with the same pattern, or a multicolour register, redraws
   nothing; in hires bitmap mode the matrix byte (the colours) counts. */
TEST_F(ViciiCache, ModesCompareWhatTheyDrawFrom)
{
    for (int i = 0; i < 0x800; i++)
        c64_ram[0x2000 + i] = 0;
    c64_ram[0x2008] = 0x3C; /* characters 1 and 2 look the same in row 0 */
    c64_ram[0x2010] = 0x3C;
    c64_ram[0x400] = 1;
    raster_enable_cache(&vicii.raster, 1);
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, 0x1B);
    step_to(at(0, 1, 2));
    raster_update_area_t *a = vicii.raster.update_area;

    a->is_null = 1;
    c64_ram[0x400] = 2;
    vicii_store(0xD022, 7);
    step_to(at(0, 1, 3));
    EXPECT_EQ(a->is_null, 1);

    vicii_store(0xD011, 0x3B); /* hires bitmap: a new mode redraws all */
    step_to(at(0, 1, 4));
    a->is_null = 1;
    step_to(at(0, 1, 5));
    EXPECT_EQ(a->is_null, 1);
    c64_ram[0x400 + 41] = 0x12; /* colours of row 1, column 1 */
    step_to(at(0, 1, 6));
    ASSERT_EQ(a->is_null, 0);
    EXPECT_EQ(a->xs, 40u);
    EXPECT_EQ(a->xe, 47u);
    EXPECT_EQ(a->ys, 59u);
    EXPECT_EQ(a->ye, 66u);
}

/* A sprite moving from pixel 108 to 118 reports a span covering both
   places on each of its lines. */
TEST_F(ViciiCache, MovingSpriteReportsOldAndNewSpan)
{
    fill_memory();
    raster_enable_cache(&vicii.raster, 1);
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, 0x1B);
    vicii_store(0xD000, 100);
    vicii_store(0xD001, 120);
    vicii_store(0xD015, 0x01);
    step_to(at(0, 1, 2));
    raster_update_area_t *a = vicii.raster.update_area;
    a->is_null = 1;
    step_to(at(10, 0, 2));
    vicii_store(0xD000, 110);
    step_to(at(0, 1, 3));
    ASSERT_EQ(a->is_null, 0);
    EXPECT_LE(a->xs, 108u);
    EXPECT_GE(a->xe, 108u + 24 + 10 - 1);
    EXPECT_EQ(a->ys, 121u);
    EXPECT_EQ(a->ye, 141u);
}

} // namespace
