/* viciidraw_test.cpp - the VIC-II's drawing modes, idle state, sprite
 * positions, the sprite crunch and the "VIC-II" snapshot module: frame
 * buffer pixels checked against the screen, colour and character data the
 * chip fetched. */
#include "vicii_fixture.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "framework/snapshot.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

using ViciiDraw = ViciiFixture;

/* Screen at $0400, characters / bitmap at $2000 (RAM in bank 0), 40
   columns, 25 rows, YSCROLL 3: line 51 is raster row 0 of text row 0. */
void text_setup(BYTE d011, BYTE d016)
{
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, d016);
    vicii_store(0xD011, d011);
    // The colours all differ, so a pixel's value alone tells its source: 6, 10, 11 and 12 for the
    // four backgrounds, 14 for the border.
    vicii_store(0xD021, 6);
    vicii_store(0xD022, 10);
    vicii_store(0xD023, 11);
    vicii_store(0xD024, 12);
    vicii_store(0xD020, 14);
}

/* Colours of the 8 pixels of column n in line 51. */
std::vector<int> column(int n)
{
    std::vector<int> px;
    for (int i = 0; i < 8; i++)
        px.push_back(ViciiFixture::pixel(51, 32 + 8 * n + i));
    return px;
}

TEST_F(ViciiDraw, StandardTextDrawsPatternInColourRamColour)
{
    c64_ram[0x400] = 1;
    c64_ram[0x2008] = 0xF0; /* character 1, row 0 */
    c64_color_ram[0] = 2;
    text_setup(0x1B, 0x08);
    step_to(at(53, 0));
    EXPECT_EQ(column(0), (std::vector<int>{2, 2, 2, 2, 6, 6, 6, 6}));
    EXPECT_EQ(column(1), (std::vector<int>(8, 6))); /* character 0 is empty */
    EXPECT_EQ(pixel(51, 31), 14);                   /* border */
    EXPECT_EQ(pixel(51, 352), 14);
}

TEST_F(ViciiDraw, MulticolourTextByColourBit3)
{
    c64_ram[0x400] = 1;
    c64_ram[0x401] = 1;
    c64_ram[0x2008] = 0x1B; /* pairs 00 01 10 11 */
    // Colour 9 is binary 1001: bit 3 selects pairs and the low three bits leave colour 1 for pair
    // 11. Colour 7 has bit 3 clear, so the same pattern $1B is drawn bit by bit as 00011011.
    c64_color_ram[0] = 9;   /* multicolour, pair 11 in colour 1 */
    c64_color_ram[1] = 7;   /* hires in yellow */
    text_setup(0x1B, 0x18);
    step_to(at(53, 0));
    EXPECT_EQ(column(0), (std::vector<int>{6, 6, 10, 10, 11, 11, 1, 1}));
    EXPECT_EQ(column(1), (std::vector<int>{6, 6, 6, 7, 7, 6, 7, 7}));
}

TEST_F(ViciiDraw, HiresBitmapTakesColoursFromTheMatrix)
{
    // Set bits take the high nibble, 2, and clear bits the low nibble, 5; background 6 must not
    // appear.
    c64_ram[0x400] = 0x25;
    c64_ram[0x2000] = 0xF0;
    text_setup(0x3B, 0x08);
    step_to(at(53, 0));
    EXPECT_EQ(column(0), (std::vector<int>{2, 2, 2, 2, 5, 5, 5, 5}));
}

TEST_F(ViciiDraw, MulticolourBitmapPairs)
{
    c64_ram[0x400] = 0x25;
    c64_ram[0x2000] = 0x1B;
    // Pair 11 uses the whole colour-RAM nibble here, so 9 stays 9, where multicolour text would
    // reduce it to 1. Pairs 01 and 10 take the matrix nibbles 2 and 5, and pair 00 takes $D021.
    c64_color_ram[0] = 9;
    text_setup(0x3B, 0x18);
    step_to(at(53, 0));
    EXPECT_EQ(column(0), (std::vector<int>{6, 6, 2, 2, 5, 5, 9, 9}));
}

TEST_F(ViciiDraw, ExtendedBackgroundText)
{
    // The top two bits of $C1 select the fourth background, and only the low six bits remain as
    // the code. That is why the pattern is stored for character 1 at $2008.
    c64_ram[0x400] = 0xC1; /* character 1 on $D024 */
    c64_ram[0x2008] = 0xF0;
    c64_color_ram[0] = 3;
    text_setup(0x5B, 0x08);
    step_to(at(53, 0));
    EXPECT_EQ(column(0), (std::vector<int>{3, 3, 3, 3, 12, 12, 12, 12}));
}

TEST_F(ViciiDraw, InvalidModesDrawBlackButKeepTheMask)
{
    c64_ram[0x400] = 1;
    c64_ram[0x2008] = 0xFF;
    c64_color_ram[0] = 2;
    text_setup(0x5B, 0x18); /* ECM + MCM */
    // The mask is that of the line built last, so the stop comes one line earlier than in the
    // other mode tests. The pixels are black, yet the mask must still mark the pattern's set bits
    // as foreground.
    step_to(at(52, 1)); /* line 51 just built */
    EXPECT_EQ(vicii.raster.gfx_msk[25], 0xFF);
    for (int x = 32; x < 352; x++)
        ASSERT_EQ(pixel(51, x), 0) << x;
}

TEST_F(ViciiDraw, IdleStateShowsTheByteAt3FFFInColour0)
{
    c64_ram[0x3FFF] = 0xFF;
    text_setup(0x1F, 0x08); /* YSCROLL 7: lines 51-54 before the first bad line */
    step_to(at(53, 0));
    for (int x = 32; x < 352; x++)
        ASSERT_EQ(pixel(51, x), 0) << x;
    EXPECT_EQ(pixel(51, 31), 14);
}

/* ---- sprites ---- */

TEST_F(ViciiDraw, SpriteXPositions)
{
    struct {
        // A register X is shifted by 8 and wraps at the 504 pixels of a line (63 cycles of 8): 500
        // + 8 - 504 = 4. 511 is beyond the line and is expected at 504, one past its last pixel.
        int reg_x;
        int x;
    } cases[] = {{24, 32}, {0, 8}, {500, 4}, {511, 504}};
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.reg_x);
        reset_chip();
        step_to(at(10, 30));
        vicii_store(0xD010, (BYTE)(tc.reg_x >> 8));
        vicii_store(0xD000, (BYTE)tc.reg_x);
        step_to(at(11, 1));
        EXPECT_EQ(vicii.raster.sprite_status->sprites[0].x, tc.x);
    }
}

TEST_F(ViciiDraw, SpriteAtX24StartsAtTheGraphicsEdge)
{
    text_setup(0x1B, 0x08);
    c64_ram[0x07F8 - 0x400 + 0x400] = 0x90; /* pointer: $2400 */
    c64_ram[0x2400] = 0x80;
    vicii_store(0xD027, 1);
    vicii_store(0xD000, 24);
    vicii_store(0xD001, 60);
    vicii_store(0xD015, 0x01);
    step_to(at(63, 0));
    EXPECT_EQ(pixel(61, 31), 14);
    EXPECT_EQ(pixel(61, 32), 1);
    EXPECT_EQ(pixel(61, 33), 6);
    EXPECT_EQ(pixel(60, 32), 6); /* DMA begins with the line after the match */
}

TEST_F(ViciiDraw, SpriteCrunchByClearingYExpansionInCycle15)
{
    // A normal advance adds 3, giving 3, 16 and 64 (0 in six bits). The crunch mixes old and
    // advanced counter instead: bits in $15 are ORed, bits in $2A are ANDed. For 13 and 16 the AND
    // is 0 and the OR is 29, and 29 & $15 = 21.
    struct {
        int mc;
        int next;
    } cases[] = {{0, 1}, {13, 21}, {61, 21}};
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.mc);
        reset_chip();
        raster_sprite_t *s = &vicii.raster.sprite_status->sprites[0];
        vicii_store(0xD001, 100);
        vicii_store(0xD017, 0x01);
        vicii_store(0xD015, 0x01);
        step_to(at(101, 15));
        ASSERT_EQ(s->dma_flag, 1);
        // The counter and flip-flop are set by hand so that each case starts from a chosen value
        // on the sprite's first line. The flip-flop must be 0 for the register write to turn it to
        // 1.
        s->memptr = tc.mc;
        s->exp_flop = 0;
        vicii_store(0xD017, 0x00);
        EXPECT_EQ(s->exp_flop, 1);
        step_to(at(101, 56));
        EXPECT_EQ(s->memptr, tc.next);
    }
}

/* ---- snapshot ---- */

class ViciiSnapshot : public ViciiFixture {
  protected:
    TestTempDir tmp;
    std::string path; /* the snapshot file, in tmp */
    void SetUp() override
    {
        ViciiFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test uses an empty
        // path.
        ASSERT_TRUE(tmp.ok());
        path = tmp.file("vicii.zsn");
    }
};

TEST_F(ViciiSnapshot, RoundTripInTheSameCycle)
{
    c64_ram[0x400] = 1;
    c64_color_ram[5] = 7;
    text_setup(0x1B, 0x08);
    vicii_store(0xD001, 100);
    vicii_store(0xD015, 0x01);
    vicii_store(0xD012, 0x80);
    step_to(at(120, 30));

    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(vicii_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    int regs[64];
    memcpy(regs, vicii.regs, sizeof regs);
    int mc = vicii.mem_counter, vcbase = vicii.memptr;
    cycle_count_t fetch_clk = vicii.fetch_clk;
    int fetch_idx = vicii.fetch_idx;
    cycle_count_t irq_clk = vicii.raster_irq_clk;
    BYTE vbuf[40];
    memcpy(vbuf, vicii.vbuf, 40);

    /* Disturb the chip, then read back at the same clock. */
    vicii_store(0xD020, 3);
    // No clock passes between saving and reading, because the module is accepted only in the
    // raster cycle it was saved in.
    vicii.mem_counter = 0;
    vicii.memptr = 0;
    memset(vicii.vbuf, 0, 40);
    c64_color_ram[5] = 0;

    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    vicii_snapshot_prepare();
    ASSERT_EQ(vicii_snapshot_read_module(s), 0);
    snapshot_close(s);

    EXPECT_EQ(memcmp(regs, vicii.regs, sizeof regs), 0);
    EXPECT_EQ(vicii.mem_counter, mc);
    EXPECT_EQ(vicii.memptr, vcbase);
    EXPECT_EQ(vicii.fetch_clk, fetch_clk);
    EXPECT_EQ(vicii.fetch_idx, fetch_idx);
    EXPECT_EQ(vicii.raster_irq_clk, irq_clk);
    EXPECT_EQ(memcmp(vbuf, vicii.vbuf, 40), 0);
    EXPECT_EQ(c64_color_ram[5], 7);
    EXPECT_EQ(vicii.raster.current_line, 120u);
    EXPECT_EQ(vicii.draw_clk, at(121, 0));

    /* The restored chip goes on drawing. */
    step_to(at(125, 0));
    // Border 14 instead of the disturbing 3 shows that the restored register reaches the drawing
    // as well.
    EXPECT_EQ(pixel(122, 0), 14);
}

TEST_F(ViciiSnapshot, OtherCycleRefused)
{
    step_to(at(100, 30));
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(vicii_snapshot_write_module(s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    // One cycle later on the same line is enough for a refusal.
    step_to(at(100, 31));
    LogCapture log;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vicii_snapshot_read_module(s), -1);
    snapshot_close(s);
    EXPECT_NE(log.text().find("Not matching raster cycle (30) in snapshot; should be 31."), std::string::npos)
        << log.text();
}

TEST_F(ViciiSnapshot, Version12ModuleRefused)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "VIC-II", 1, 2);
    ASSERT_NE(m, nullptr);
    // 1229 bytes is also the length of the 1.1 module built in the bad-bank test, so the version
    // alone decides here.
    for (int i = 0; i < 1229; i++)
        snapshot_module_write_byte(m, 0);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    LogCapture log;
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vicii_snapshot_read_module(s), -1);
    snapshot_close(s);
    EXPECT_NE(log.text().find("Snapshot module version (1.2) newer than 1.1."), std::string::npos) << log.text();
}

TEST_F(ViciiSnapshot, BadBankRefusedWithoutChangingTheChip)
{
    // The cycle and line written below match this position, so the reader gets past the position
    // check and on to the bank value.
    step_to(at(90, 10));
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "VIC-II", 1, 1);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 1116; i++)
        snapshot_module_write_byte(m, 0);
    snapshot_module_write_byte(m, 10);  /* cycle */
    snapshot_module_write_word(m, 90);  /* line */
    for (int i = 1119; i < 1186; i++)
        snapshot_module_write_byte(m, 0);
    snapshot_module_write_word(m, 0x1234); /* not a bank */
    for (int i = 1188; i < 1229; i++)
        snapshot_module_write_byte(m, 0);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    // The module holds zeros for the registers, so a 9 surviving the failed read shows that
    // nothing was copied before the bank was checked.
    vicii_store(0xD020, 9);
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(vicii_snapshot_read_module(s), -1);
    snapshot_close(s);
    EXPECT_EQ(vicii.regs[0x20], 9);
}

} // namespace
