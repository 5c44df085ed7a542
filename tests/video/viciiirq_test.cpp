/* viciiirq_test.cpp - the VIC-II's interrupt register under read-modify-
 * write instructions (the first write of INC/LSR acknowledges what the
 * instruction read; a compare that fell due inside the instruction counts
 * as served; $D012 and $D011 compared during the first write), and the
 * NTSC and old NTSC time bases: lines and cycles per line, the raster
 * registers at line 0, raster interrupt clocks, bad-line and sprite
 * stealing positions, the sprite wrap. All driven by 6502 code on the bare
 * CPU where the CPU's own timing matters. */
#include "vicii_fixture.h"

#include "framework/interrupt.h"
#include "framework/resources.h"

namespace
{

using ViciiIrq = ViciiFixture;

/* Starts the instruction at `start` exactly: the clock is stepped to one
   cycle before, the CPU loop runs what falls due at `start`. */
void start_at(cycle_count_t start)
{
    ViciiFixture::step_to(start - 1);
    maincpu_clk = start;
}

/* ---- read-modify-write acknowledge ---- */

/* The raster bit latched at line 100; INC $D019 reads $F1 and writes $F1
   (first write) then $F2: the first write acknowledges bit 0. LSR writes
   $F1 then $78. A plain store of $F2 acknowledges nothing of bit 0. */
TEST_F(ViciiIrq, ReadModifyWriteAcknowledgesWhatItRead)
{
    struct {
        const char *what;
        std::vector<BYTE> code; /* ends at $C005 or earlier, padded with NOP */
        int bit0_after;
    } cases[] = {
        {"INC $D019", {0xEE, 0x19, 0xD0, 0xEA, 0xEA}, 0},
        {"LSR $D019", {0x4E, 0x19, 0xD0, 0xEA, 0xEA}, 0},
        {"LDA #$F2; STA $D019", {0xA9, 0xF2, 0x8D, 0x19, 0xD0}, 1},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        reset_chip();
        vicii_store(0xD012, 100);
        vicii_store(0xD01A, 0x01);
        step_to(at(101, 10));
        ASSERT_EQ(vicii.irq_status, 0x81);
        poke(0xC000, tc.code);
        run_until(0xC000, 0xC005);
        EXPECT_EQ(vicii.irq_status & 0x01, tc.bit0_after);
        EXPECT_EQ((vicii.irq_status & 0x80) != 0, tc.bit0_after != 0);
        EXPECT_EQ((maincpu_int_status->global_pending_int & INTFLAG_IRQ) != 0, tc.bit0_after != 0);
    }
}

/* The compare clock of line 100 falls on the read cycle of INC $D019 (it
   starts 3 cycles earlier): the read already reports bit 0, the first
   write acknowledges it, and the compare counts as served, so the raster
   alarm does not latch it again after the instruction. */
TEST_F(ViciiIrq, CompareDueInsideTheInstructionCountsAsServed)
{
    vicii_store(0xD012, 100);
    vicii_store(0xD01A, 0x01);
    poke(0xC000, {0xEE, 0x19, 0xD0, 0xEA});
    start_at(at(100, 0) - 3);
    run_until(0xC000, 0xC003);
    EXPECT_EQ(vicii.last_read & 0x01, 0x01);
    EXPECT_EQ(vicii.irq_status & 0x81, 0);
    EXPECT_EQ(vicii.raster_irq_clk, at(100, 0, 1));
    step_to(at(100, 40));
    EXPECT_EQ(vicii.irq_status & 0x01, 0);
    step_to(at(100, 1, 1));
    EXPECT_EQ(vicii.irq_status & 0x81, 0x81);
}

/* The compare line is 50; INC $D012 in line 100 reads 100 and writes 100
   first: the compare matches the current line during that write and the
   raster bit is set at once, although the final value (101) is not the
   current line. A plain store of 101 sets nothing. */
TEST_F(ViciiIrq, IncD012MatchesDuringTheFirstWrite)
{
    struct {
        const char *what;
        std::vector<BYTE> code;
        int bit0;
    } cases[] = {
        {"INC $D012", {0xEE, 0x12, 0xD0, 0xEA, 0xEA}, 1},
        {"LDA #101; STA $D012", {0xA9, 101, 0x8D, 0x12, 0xD0}, 0},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        reset_chip();
        step_to(at(60, 5));
        vicii_store(0xD012, 50); /* the next match is in the next frame */
        vicii_store(0xD01A, 0x01);
        vicii_store(0xD019, 0x0F); /* line 0's match of this frame */
        step_to(at(100, 20));
        ASSERT_EQ(vicii.irq_status, 0);
        poke(0xC000, tc.code);
        run_until(0xC000, 0xC005);
        EXPECT_EQ(vicii.raster_irq_line, 101);
        EXPECT_EQ(vicii.irq_status & 0x01, tc.bit0);
        EXPECT_EQ(vicii.raster_irq_clk, at(101, 0));
    }
}

/* At cycle 0 of line 0 the chip still compares with line 311: INC $D012
   whose writes end there reads $37 (line 311) and writes it back first,
   which matches a compare line with bit 8 set (320). One cycle later the
   first write is compared with line 0 and nothing happens. */
TEST_F(ViciiIrq, IncD012AtCycleZeroComparesWithThePreviousLine)
{
    struct {
        int store_cycle; /* cycle of line 0 at which the store call comes */
        int bit0;
    } cases[] = {{0, 1}, {1, 0}};
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.store_cycle);
        reset_chip();
        step_to(at(2, 0));
        vicii_store(0xD011, 0x80); /* compare line 320: never matches */
        vicii_store(0xD012, 0x40);
        vicii_store(0xD01A, 0x01);
        vicii.irq_status = 0;
        poke(0xC000, {0xEE, 0x12, 0xD0, 0xEA});
        start_at(at(0, tc.store_cycle, 1) - 6);
        run_until(0xC000, 0xC003);
        EXPECT_EQ(vicii.raster_irq_line, 0x138);
        EXPECT_EQ(vicii.irq_status & 0x01, tc.bit0);
    }
}

/* ---- NTSC and old NTSC ---- */

int test_video_standard = -1;

int set_test_video_standard(int value, void *param)
{
    test_video_standard = value;
    return 0;
}

const resource_t test_standard_resources[] = {
    {"MachineVideoStandard", RESOURCE_INT, -1, &test_video_standard, set_test_video_standard, nullptr},
    RESOURCE_LIST_END,
};

/* The chip under another video standard; PAL again afterwards. */
class ViciiStandard : public ViciiFixture {
  protected:
    int cpl = 63;
    int lines = 312;

    void use_standard(int standard)
    {
        if (resources_query_type("MachineVideoStandard") < 0) {
            if (resources_register(test_standard_resources) < 0) {
                resources_init("C64");
                ASSERT_EQ(resources_register(test_standard_resources), 0);
            }
        }
        ASSERT_EQ(resources_set_value("MachineVideoStandard", standard), 0);
        vicii_change_timing(nullptr);
        cpl = vicii.cycles_per_line;
        lines = vicii.screen_height;
        reset_chip();
    }

    void TearDown() override
    {
        resources_set_value("MachineVideoStandard", -1);
        vicii_change_timing(nullptr);
        reset_chip();
        ViciiFixture::TearDown();
    }

    cycle_count_t clk(int line, int cycle, int frame = 0) const
    {
        return ((cycle_count_t)frame * (cycle_count_t)lines + (cycle_count_t)line) * (cycle_count_t)cpl
               + (cycle_count_t)cycle;
    }
};

struct standard_case {
    int standard;
    int lines, cpl, sprite_fetch_cycle, wrap;
    int last_line_low;   /* $D012 at cycle 0 of line 0 */
    int line_length;     /* frame-buffer bytes per line */
};

const standard_case standards[] = {
    {-1, 312, 63, 54, 504, 0x37, 104 + 384 + 16},
    {-2, 263, 65, 55, 520, 0x06, 104 + 384 + 32},
    {-3, 262, 64, 54, 512, 0x05, 104 + 384 + 24},
};

TEST_F(ViciiStandard, LinesCyclesAndTheRasterRegisters)
{
    for (auto &tc : standards) {
        SCOPED_TRACE(tc.standard);
        use_standard(tc.standard);
        EXPECT_EQ(vicii.screen_height, tc.lines);
        EXPECT_EQ(vicii.cycles_per_line, tc.cpl);
        EXPECT_EQ(vicii.sprite_fetch_cycle, tc.sprite_fetch_cycle);
        EXPECT_EQ(vicii.sprite_wrap_x, tc.wrap);
        EXPECT_EQ((int)raster_line_geometry(&vicii.raster)->line_length, tc.line_length);

        step_to(clk(tc.lines - 1, tc.cpl - 1));
        EXPECT_EQ(vicii_read(0xD012), tc.last_line_low);
        EXPECT_EQ(vicii_read(0xD011) & 0x80, 0x80);
        step_to(clk(0, 0, 1));
        EXPECT_EQ(vicii_read(0xD012), tc.last_line_low);
        step_to(clk(0, 1, 1));
        EXPECT_EQ(vicii_read(0xD012), 0);
        EXPECT_EQ(vicii_read(0xD011) & 0x80, 0);
        step_to(clk(256, 3, 1));
        EXPECT_EQ(vicii_read(0xD012), 0);
        EXPECT_EQ(vicii_read(0xD011) & 0x80, 0x80);
        /* The cycles past 62 of the longer lines leave $40 on the bus. */
        if (tc.cpl > 63) {
            step_to(clk(258, 63, 1));
            EXPECT_EQ(vicii_phi1_bus_byte(), 0x40);
        }
    }
}

TEST_F(ViciiStandard, RasterInterruptClocks)
{
    for (auto &tc : standards) {
        SCOPED_TRACE(tc.standard);
        use_standard(tc.standard);
        vicii_store(0xD01A, 0x01);
        /* Line 0 at cycle 1 of every frame. */
        step_to(clk(0, 1, 1) - 1);
        vicii_store(0xD019, 0x0F);
        ASSERT_EQ(vicii.irq_status, 0);
        step_to(clk(0, 1, 1));
        EXPECT_EQ(vicii.irq_status & 0x01, 1);
        EXPECT_EQ(maincpu_int_status->irq_clk, clk(0, 1, 1));
        /* Line 100 at cycle 0. */
        vicii_store(0xD019, 0x0F);
        vicii_store(0xD012, 100);
        EXPECT_EQ(vicii.raster_irq_clk, clk(100, 0, 1));
        step_to(clk(100, 0, 1));
        EXPECT_EQ(vicii.irq_status & 0x01, 1);
        EXPECT_EQ(maincpu_int_status->irq_clk, clk(100, 0, 1));
        /* The first line beyond the frame never matches. */
        vicii_store(0xD019, 0x0F);
        vicii_store(0xD011, (BYTE)((tc.lines >> 1) & 0x80));
        vicii_store(0xD012, (BYTE)(tc.lines & 0xFF));
        EXPECT_EQ(vicii.raster_irq_line, tc.lines);
        EXPECT_EQ(vicii.raster_irq_clk, VICII_CLK_NONE);
        step_to(clk(101, 0, 2));
        EXPECT_EQ(vicii.irq_status & 0x01, 0);
    }
}

/* A bad line steals 43 cycles from cycle 11 in every standard; eight
   sprites one group of 19 from the sprite fetch cycle into the next line
   (PAL through cycle 9, NTSC and old NTSC through cycle 8). */
TEST_F(ViciiStandard, StealingPositions)
{
    struct {
        int standard;
        int sprites_end_cycle; /* first cycle of the next line not stolen */
    } cases[] = {{-1, 10}, {-2, 9}, {-3, 9}};
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.standard);
        use_standard(tc.standard);
        vicii_store(0xD011, 0x1B);
        std::vector<BYTE> nops(40, 0xEA);
        poke(0xC000, nops);
        start_at(clk(51, 5));
        run_until(0xC000, 0xC000 + 10); /* 10 NOPs over cycle 11 */
        EXPECT_EQ(maincpu_clk - clk(51, 5), (cycle_count_t)(20 + 43));
        EXPECT_EQ(maincpu_int_status->last_stolen_cycles_clk, clk(51, 11 + 43));

        reset_chip();
        for (int n = 0; n < 8; n++)
            vicii_store((WORD)(0xD001 + 2 * n), 100);
        vicii_store(0xD015, 0xFF);
        step_to(clk(100, vicii.sprite_fetch_cycle));
        EXPECT_EQ(maincpu_clk, clk(101, tc.sprites_end_cycle));
        EXPECT_EQ(maincpu_int_status->last_stolen_cycles_clk, clk(101, tc.sprites_end_cycle));
    }
}

/* The X rule wraps at the line length: X = 500 is 508, beyond
   wrap - 104, so it shows at 508 - wrap. */
TEST_F(ViciiStandard, SpriteXWrapsAtTheLineLength)
{
    for (auto &tc : standards) {
        SCOPED_TRACE(tc.standard);
        use_standard(tc.standard);
        step_to(clk(10, 30));
        vicii_store(0xD010, 0x01);
        vicii_store(0xD000, 500 - 256);
        step_to(clk(11, 1));
        EXPECT_EQ(vicii.raster.sprite_status->sprites[0].x, 508 - tc.wrap);
    }
}

} // namespace
