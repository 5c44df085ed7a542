/* viciisprites_test.cpp - the VIC-II's sprite drawing: priority between
 * sprites and against the foreground with both collisions, X expansion
 * switched in the middle of a sprite, the distortion of a sprite whose
 * display overlaps its own data fetch (hires and multicolour), and the
 * $FF/B/$FF data of a sprite whose DMA starts in the line it is displayed
 * in, with B the idle byte written by 6502 code at a chosen cycle. */
#include "vicii_fixture.h"

namespace
{

class ViciiSprites : public ViciiFixture {
  protected:
    /* Text mode, screen $0400, characters $2000, background 6, border 14;
       every sprite's pointer $C0 (block $3000) unless changed. */
    static void screen_setup()
    {
        vicii_store(0xD018, 0x18);
        vicii_store(0xD016, 0x08);
        vicii_store(0xD011, 0x1B);
        vicii_store(0xD021, 6);
        vicii_store(0xD020, 14);
        for (int n = 0; n < 8; n++)
            c64_ram[0x07F8 + n] = 0xC0;
    }

    /* Sprite n at X register x and Y register y, colour c, data rows all
       (b0, b1, b2) in its own block $3000 + 64 * n. */
    static void sprite(int n, int x, int y, int c, BYTE b0, BYTE b1, BYTE b2)
    {
        c64_ram[0x07F8 + n] = (BYTE)(0xC0 + n);
        for (int row = 0; row < 21; row++) {
            c64_ram[0x3000 + 64 * n + 3 * row] = b0;
            c64_ram[0x3000 + 64 * n + 3 * row + 1] = b1;
            c64_ram[0x3000 + 64 * n + 3 * row + 2] = b2;
        }
        int hi = vicii.regs[0x10];
        hi = (x & 0x100) ? (hi | (1 << n)) : (hi & ~(1 << n));
        vicii_store(0xD010, (BYTE)hi);
        vicii_store((WORD)(0xD000 + 2 * n), (BYTE)x);
        vicii_store((WORD)(0xD001 + 2 * n), (BYTE)y);
        vicii_store((WORD)(0xD027 + n), (BYTE)c);
    }

    static std::vector<int> pixels(int line, int x0, int count)
    {
        std::vector<int> px;
        for (int i = 0; i < count; i++)
            px.push_back(pixel(line, x0 + i));
        return px;
    }

    /* Line L's right border stays open (as the 38-column switch at cycle
       56 leaves it), so that sprites right of pixel 352 are visible. */
    static void open_right_border(int line)
    {
        step_to(at(line, 60));
        vicii.raster.open_right_border = 1;
    }
};

/* Expected colours of `count` pixels from a 24-bit hires pattern. */
std::vector<int> hires(DWORD bits, int from, int count, int fg, int bg)
{
    std::vector<int> px;
    for (int i = from; i < from + count; i++)
        px.push_back((i < 24 && ((bits >> (23 - i)) & 1)) ? fg : bg);
    return px;
}

/* ---- priority and collisions ---- */

/* Character 1 ($F0 in every row) in column 9 of text row 1 (lines 59-66):
   foreground pixels 104-107. Sprite 0 from pixel 100, sprite 1 from 110,
   both solid. */
TEST_F(ViciiSprites, PriorityBetweenSpritesAndAgainstTheForeground)
{
    struct {
        int behind; /* $D01B */
        int px104;  /* colour over the foreground pixels */
    } cases[] = {{0x00, 1}, {0x01, 2}};
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.behind);
        reset_chip();
        screen_setup();
        c64_ram[0x400 + 40 + 9] = 1;
        c64_color_ram[40 + 9] = 2;
        for (int r = 0; r < 8; r++)
            c64_ram[0x2008 + r] = 0xF0;
        sprite(0, 92, 60, 1, 0xFF, 0xFF, 0xFF);
        sprite(1, 102, 60, 3, 0xFF, 0xFF, 0xFF);
        vicii_store(0xD01B, (BYTE)tc.behind);
        vicii_store(0xD015, 0x03);
        step_to(at(63, 0));
        EXPECT_EQ(pixels(62, 99, 6), (std::vector<int>{6, 1, 1, 1, 1, tc.px104}));
        EXPECT_EQ(pixel(62, 107), tc.px104);
        EXPECT_EQ(pixels(62, 108, 4), (std::vector<int>(4, 1)));
        /* Where both overlap the lower-numbered sprite is shown. */
        EXPECT_EQ(pixel(62, 123), 1);
        EXPECT_EQ(pixels(62, 124, 10), (std::vector<int>(10, 3)));
        EXPECT_EQ(pixel(62, 134), 6);
        /* Both collide with each other; only sprite 0 with the character,
           whether it is drawn in front of it or not. */
        EXPECT_EQ(vicii_read(0xD01E), 0x03);
        EXPECT_EQ(vicii_read(0xD01F), 0x01);
    }
}

/* ---- X expansion switched inside the sprite ---- */

/* Data $AA $AA $AA (even bits set), sprite 0 at pixel 108. Switching the
   expansion at cycle c takes effect at pixel p = c * 8 - 98; the sprite's
   data continue at p at the new width. */
TEST_F(ViciiSprites, XExpansionSwitchedInsideTheSprite)
{
    const DWORD bits = 0xAAAAAA;
    struct {
        int before, after; /* $D01D */
        int cycle;         /* of the store */
        int p;             /* first pixel of the new width */
        int first_bit;     /* data bit shown at p */
        int end;           /* first pixel after the sprite */
    } cases[] = {
        {0, 1, 26, 110, 2, 154}, /* 108, 109 single; bit 2 from 110, 2 px each */
        {1, 0, 30, 142, 17, 149}, /* bits 0-16 doubled up to 141; bit 17 at 142 */
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.cycle);
        reset_chip();
        screen_setup();
        sprite(0, 100, 60, 1, 0xAA, 0xAA, 0xAA);
        vicii_store(0xD01D, (BYTE)tc.before);
        vicii_store(0xD015, 0x01);
        step_to(at(62, tc.cycle));
        vicii_store(0xD01D, (BYTE)tc.after);
        step_to(at(64, 0));

        int w0 = tc.before ? 2 : 1, w1 = tc.after ? 2 : 1;
        for (int x = 108; x < tc.p; x++) {
            int b = (x - 108) / w0;
            ASSERT_EQ(pixel(62, x), ((bits >> (23 - b)) & 1) ? 1 : 6) << x;
        }
        for (int x = tc.p; x < tc.end; x++) {
            int b = tc.first_bit + (x - tc.p) / w1;
            ASSERT_EQ(pixel(62, x), ((bits >> (23 - b)) & 1) ? 1 : 6) << x;
        }
        EXPECT_EQ(pixels(62, tc.end, 8), (std::vector<int>(8, 6)));
        /* The next line is drawn whole at the new width. */
        for (int x = 108; x < 108 + 24 * w1; x++) {
            int b = (x - 108) / w1;
            ASSERT_EQ(pixel(63, x), ((bits >> (23 - b)) & 1) ? 1 : 6) << x;
        }
    }
}

/* ---- overlap with the sprite's own fetch ---- */

/* Sprite 0 with X register 345 (x = 353, k = 10): pixels 0-9 from the
   data, 10-16 repeat pixel 9, nothing after. With X 355 (x = 363) the
   sprite is drawn whole. Pixel 9 is set, 10-23 clear, so the run shows. */
TEST_F(ViciiSprites, HiresSpriteOverlappingItsFetchEndsInARun)
{
    const DWORD bits = 0xAA4000; /* 1010 1010 0100 0000 0000 0000 */
    struct {
        int reg_x;
        std::vector<int> want; /* pixels x .. x + 23, clipped at 384 */
    } cases[] = {
        {345, {}},
        {355, {}},
    };
    /* k = 10: data 0-9, run 10-16 in pixel 9's value (set), then nothing. */
    cases[0].want = hires(bits, 0, 10, 1, 6);
    for (int i = 10; i <= 16; i++)
        cases[0].want.push_back(1);
    for (int i = 17; i < 24; i++)
        cases[0].want.push_back(6);
    /* x = 363: the whole data, clipped at the screen edge (21 pixels). */
    cases[1].want = hires(bits, 0, 21, 1, 6);

    for (auto &tc : cases) {
        SCOPED_TRACE(tc.reg_x);
        reset_chip();
        screen_setup();
        sprite(0, tc.reg_x, 60, 1, 0xAA, 0x40, 0x00);
        vicii_store(0xD015, 0x01);
        open_right_border(62);
        step_to(at(63, 1));
        int x = tc.reg_x + 8;
        EXPECT_EQ(pixels(62, x, (int)tc.want.size()), tc.want);
    }
}

/* Multicolour: x = 352 (k = 11): pairs 0-4 from the data; pair 5 begins at
   pixel 10 = k - 1 and keeps only its first bit (11 becomes 10, sprite
   colour; 01 becomes 00, transparent); its value runs on to pixel 17. */
TEST_F(ViciiSprites, MulticolourSpriteOverlappingItsFetchKeepsHalfAPair)
{
    struct {
        BYTE b1;          /* pairs 4-7 */
        int run_colour;   /* pixels 10-17 */
    } cases[] = {{0x30, 1}, {0x10, 6}};
    for (auto &tc : cases) {
        SCOPED_TRACE((int)tc.b1);
        reset_chip();
        screen_setup();
        vicii_store(0xD025, 3);
        vicii_store(0xD026, 4);
        vicii_store(0xD01C, 0x01);
        sprite(0, 344, 60, 1, 0x55, tc.b1, 0xFF);
        vicii_store(0xD015, 0x01);
        open_right_border(62);
        step_to(at(63, 1));
        std::vector<int> want = {3, 3, 3, 3, 3, 3, 3, 3, 6, 6};
        for (int i = 10; i <= 17; i++)
            want.push_back(tc.run_colour);
        for (int i = 18; i < 24; i++)
            want.push_back(6);
        EXPECT_EQ(pixels(62, 352, 24), want);
    }
}

/* ---- $FF / B / $FF ---- */

/* Sprite 7 at x = 364 in its Y line: its DMA starts with the check of this
   line, so it shows $FF, B, $FF, where B is the last $3FFF write of the
   line up to cycle 2 * 7 + 57 - 63 = 8, else the byte at $3FFF. 6502 code
   stores $11 and then $22 into $3FFF with the write cycles chosen. */
TEST_F(ViciiSprites, SpriteStartingInItsLineShowsFFBFF)
{
    struct {
        int first_write;  /* cycle of the STA's write of $11; -1 none */
        BYTE b;
    } cases[] = {{-1, 0x81}, {8, 0x11}, {9, 0x22}};
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.first_write);
        reset_chip();
        screen_setup();
        c64_ram[0x3FFF] = 0x81;
        sprite(7, 356, 60, 1, 0x00, 0x00, 0x00);
        vicii_store(0xD015, 0x80);
        if (tc.first_write >= 0) {
            /* LDA #$11; STA $3FFF; LDA #$22; STA $3FFF (writes 6 apart). */
            poke(0xC000, {0xA9, 0x11, 0x8D, 0xFF, 0x3F, 0xA9, 0x22, 0x8D, 0xFF, 0x3F});
            cycle_count_t start = at(60, tc.first_write) - 5;
            step_to(start - 1);
            maincpu_clk = start;
            run_until(0xC000, 0xC00A);
            ASSERT_EQ(c64_ram[0x3FFF], 0x22);
        }
        open_right_border(60);
        step_to(at(61, 1));
        std::vector<int> want(8, 1);
        std::vector<int> mid = hires((DWORD)tc.b << 8, 8, 8, 1, 6);
        want.insert(want.end(), mid.begin(), mid.end());
        want.insert(want.end(), 4, 1); /* 380-383: the screen ends at 384 */
        EXPECT_EQ(pixels(60, 364, 20), want);
    }
}

/* Further right than 374 + 16n the sprite shows the data fetched in this
   line for the next one. */
TEST_F(ViciiSprites, SpriteFarRightInItsLineShowsTheNewData)
{
    screen_setup();
    c64_ram[0x3FFF] = 0x00;
    sprite(0, 368, 60, 1, 0xA5, 0x00, 0x00); /* x = 376 */
    vicii_store(0xD015, 0x01);
    open_right_border(60);
    step_to(at(61, 1));
    EXPECT_EQ(pixels(60, 376, 8), hires(0xA50000, 0, 8, 1, 6));
}

} // namespace
