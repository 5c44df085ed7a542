/* vicii_test.cpp - the VIC-II's timing, cycle stealing, registers,
 * interrupts, light pen, border and sprite behaviour on the real memory
 * map, driven by 6502 code on the bare CPU or by register accesses at
 * chosen clocks. */
#include "vicii_fixture.h"

#include "framework/alarm.h"
#include "framework/interrupt.h"

namespace
{

using ViciiTiming = ViciiFixture;

/* ---- raster position ---- */

TEST_F(ViciiTiming, RasterRegistersAtTheFirstCyclesOfLineZero)
{
    step_to(at(311, 62));
    EXPECT_EQ(vicii_read(0xD012), 0x37);
    EXPECT_EQ(vicii_read(0xD011) & 0x80, 0x80);
    step_to(at(0, 0, 1));
    /* Cycle 0 of line 0 still reports the last line of the frame. */
    EXPECT_EQ(vicii_read(0xD012), 0x37);
    EXPECT_EQ(vicii_read(0xD011) & 0x80, 0x80);
    step_to(at(0, 1, 1));
    EXPECT_EQ(vicii_read(0xD012), 0x00);
    EXPECT_EQ(vicii_read(0xD011) & 0x80, 0x00);
    step_to(at(256, 5, 1));
    EXPECT_EQ(vicii_read(0xD012), 0x00);
    EXPECT_EQ(vicii_read(0xD011) & 0x80, 0x80);
}

/* ---- bad lines ---- */

/* DEN on, YSCROLL 3: line 51 is the first bad line; its fetch clock is
   cycle 11. An INC abs (6 cycles, writes in its last two) starts at a clock
   chosen so that the fetch falls on a read cycle, the first or the second
   write cycle. Bad lines lie in lines $30-$F7 only: line $30 with YSCROLL 0
   and $F7 with YSCROLL 7 are the window's edges, the lines just outside
   it never are. */
TEST_F(ViciiTiming, BadLineStealsByTheKindOfTheFetchCycle)
{
    struct {
        int line;
        BYTE d011;
        int fetch_at;   /* cycle of the instruction the fetch falls on */
        int stolen;     /* 0: no bad line */
    } cases[] = {
        {51, 0x1B, 3, 43}, {51, 0x1B, 4, 41}, {51, 0x1B, 5, 42}, {51, 0x1B, 0, 43},
        {0x30, 0x18, 3, 43}, {0xF7, 0x1F, 3, 43},
        {0x2F, 0x1F, 3, 0}, {0xF8, 0x18, 3, 0},
    };

    for (auto &tc : cases) {
        SCOPED_TRACE("line " + std::to_string(tc.line) + " fetch at " + std::to_string(tc.fetch_at));
        reset_chip();
        vicii_store(0xD011, tc.d011);
        cycle_count_t fetch = at(tc.line, 11);
        cycle_count_t start = fetch - (cycle_count_t)tc.fetch_at;
        step_to(start - 1);
        ASSERT_EQ(maincpu_clk, start - 1);
        maincpu_clk = start; /* the CPU loop runs what falls due here */
        c64_ram[0x2000] = 0;
        poke(0xC000, {0xEE, 0x00, 0x20, 0xEA}); /* INC $2000; NOP */
        run_until(0xC000, 0xC003);
        EXPECT_EQ(maincpu_clk - start, (cycle_count_t)(6 + tc.stolen));
        EXPECT_EQ(vicii.bad_line, tc.stolen != 0 ? 1 : 0);
        EXPECT_EQ(c64_ram[0x2000], 1);
    }
}

TEST_F(ViciiTiming, NoBadLinesWithoutDisplayEnableInLine48)
{
    vicii_store(0xD011, 0x0B); /* DEN off */
    step_to(at(51, 5));
    poke(0xC000, {0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
    cycle_count_t start = maincpu_clk;
    run_until(0xC000, 0xC00A);
    EXPECT_EQ(maincpu_clk - start, 20u);
}

/* A $D011 write at cycle 20 of a line that becomes a bad line steals 34
   cycles and, in display state, puts $FF into columns 6-8. The window's
   edge lines $30 (YSCROLL 0) and $F7 (YSCROLL 7) become bad lines so too;
   the lines just outside it never do. */
TEST_F(ViciiTiming, LateBadLineByD011Write)
{
    struct {
        int line;
        BYTE d011;      /* written at cycle 20; YSCROLL 3 before */
        int stolen;     /* 0: no bad line */
        bool display;   /* display state before the write */
    } cases[] = {
        {52, 0x1C, 34, true}, {0x30, 0x18, 34, false}, {0xF7, 0x1F, 34, true},
        {0x2F, 0x1F, 0, false}, {0xF8, 0x18, 0, true},
    };

    for (auto &tc : cases) {
        SCOPED_TRACE("line " + std::to_string(tc.line));
        reset_chip();
        for (int i = 0; i < 1000; i++)
            c64_ram[0x400 + i] = (BYTE)(0x40 + i % 40);
        vicii_store(0xD018, 0x14);
        vicii_store(0xD011, 0x1B);
        step_to(at(tc.line, 20));
        ASSERT_EQ(vicii.idle_state, tc.display ? 0 : 1);
        cycle_count_t before = maincpu_clk;
        vicii_store(0xD011, tc.d011);
        EXPECT_EQ(maincpu_clk - before, (cycle_count_t)tc.stolen);
        EXPECT_EQ(vicii.bad_line, tc.stolen != 0 ? 1 : 0);
        if (tc.display && tc.stolen != 0) {
            EXPECT_EQ(vicii.vbuf[6], 0xFF);
            EXPECT_EQ(vicii.vbuf[7], 0xFF);
            EXPECT_EQ(vicii.vbuf[8], 0xFF);
            EXPECT_EQ(vicii.vbuf[9], 0x40 + 9);
            EXPECT_EQ(vicii.vbuf[39], 0x40 + 39);
        }
    }
}

TEST_F(ViciiTiming, D011WriteAfterCycle57MakesNextLineStartInDisplayState)
{
    vicii_store(0xD011, 0x1B);
    step_to(at(66, 58));
    ASSERT_EQ(vicii.idle_state, 0);
    cycle_count_t before = maincpu_clk;
    vicii_store(0xD011, 0x1A); /* YSCROLL 2: line 66 matches, too late */
    EXPECT_EQ(maincpu_clk, before);
    EXPECT_EQ(vicii.force_display_state, 1);
}

/* ---- sprite DMA ---- */

TEST_F(ViciiTiming, SpriteFetchesStealByGroups)
{
    struct {
        int mask;
        int stolen;
    } cases[] = {{0x01, 5}, {0x05, 9}, {0x09, 10}, {0xFF, 19}};

    for (auto &tc : cases) {
        SCOPED_TRACE(tc.mask);
        reset_chip();
        for (int n = 0; n < 8; n++)
            vicii_store((WORD)(0xD001 + 2 * n), 100);
        vicii_store(0xD015, (BYTE)tc.mask);
        step_to(at(100, 40));
        std::vector<BYTE> nops(40, 0xEA);
        poke(0xC000, nops);
        cycle_count_t start = maincpu_clk;
        run_until(0xC000, 0xC000 + 15); /* 15 NOPs */
        EXPECT_EQ(maincpu_clk - start, (cycle_count_t)(30 + tc.stolen));
        EXPECT_EQ(vicii.raster.sprite_status->new_dma_msk, tc.mask);
    }
}

TEST_F(ViciiTiming, EightSpritesStealFromCycle54ThroughCycle9)
{
    for (int n = 0; n < 8; n++)
        vicii_store((WORD)(0xD001 + 2 * n), 100);
    vicii_store(0xD015, 0xFF);
    step_to(at(100, 54));
    EXPECT_EQ(maincpu_int_status->last_stolen_cycles_clk, at(101, 10));
}

/* ---- registers ---- */

TEST_F(ViciiTiming, RegisterReadMasks)
{
    vicii_store(0xD016, 0x08);
    vicii_store(0xD018, 0x14);
    vicii_store(0xD020, 0x0E);
    vicii_store(0xD021, 0x06);
    EXPECT_EQ(vicii_read(0xD016), 0xC8);
    EXPECT_EQ(vicii_read(0xD018), 0x15);
    EXPECT_EQ(vicii_read(0xD020), 0xFE);
    EXPECT_EQ(vicii_read(0xD021), 0xF6);
    EXPECT_EQ(vicii_read(0xD01A), 0xF0);
    /* The other colour registers, $D022-$D02E, keep four bits too. */
    for (int r = 0x22; r <= 0x2E; r++) {
        vicii_store((WORD)(0xD000 + r), (BYTE)(r & 0x0F));
        EXPECT_EQ(vicii_read((WORD)(0xD000 + r)), 0xF0 | (r & 0x0F)) << r;
    }
    for (int r = 0x2F; r <= 0x3F; r++)
        EXPECT_EQ(vicii_read((WORD)(0xD000 + r)), 0xFF) << r;
    EXPECT_EQ(vicii_read(0xD019) & 0x70, 0x70);
    /* The registers repeat every 64 bytes. */
    EXPECT_EQ(vicii_read(0xD3E0), 0xFE);
    EXPECT_EQ(vicii_peek(0xD016), 0xC8);
    EXPECT_EQ(vicii_peek(0xD02E), 0xFE);
    EXPECT_EQ(vicii_peek(0xD030), 0xFF);
}

/* ---- interrupts ---- */

TEST_F(ViciiTiming, RasterInterruptClocks)
{
    poke(0xC000, {0x4C, 0x00, 0xC0}); /* JMP $C000 with I set */

    /* Line 100: at cycle 0 of line 100. */
    vicii_store(0xD01A, 0x01);
    vicii_store(0xD019, 0x0F); /* the line-0 compare of the reset */
    vicii_store(0xD012, 100);
    run_cycles(0xC000, at(101, 0) - maincpu_clk);
    EXPECT_EQ(vicii.irq_status & 0x81, 0x81);
    EXPECT_EQ(maincpu_int_status->irq_clk, at(100, 0));

    /* Line 0: at cycle 1 of line 0 of the next frame. */
    vicii_store(0xD019, 0x01);
    EXPECT_EQ(vicii.irq_status & 0x81, 0);
    vicii_store(0xD012, 0);
    run_cycles(0xC000, at(2, 0, 1) - maincpu_clk);
    EXPECT_EQ(vicii.irq_status & 0x81, 0x81);
    EXPECT_EQ(maincpu_int_status->irq_clk, at(0, 1, 1));
}

TEST_F(ViciiTiming, CompareLineBeyondTheFrameNeverMatches)
{
    poke(0xC000, {0x4C, 0x00, 0xC0});
    vicii_store(0xD019, 0x0F);
    vicii_store(0xD01A, 0x01);
    vicii_store(0xD012, 0x40);
    vicii_store(0xD011, 0x80); /* line $140 = 320 */
    EXPECT_FALSE(alarm_is_pending(vicii.raster_irq_alarm));
    run_cycles(0xC000, 2 * FRAME);
    EXPECT_EQ(vicii.irq_status & 0x01, 0);
    EXPECT_EQ(interrupt_get_irq(maincpu_int_status, vicii.int_num), 0);
}

TEST_F(ViciiTiming, CompareWriteOfTheCurrentLineRaisesAtOnce)
{
    vicii_store(0xD019, 0x0F);
    vicii_store(0xD01A, 0x01);
    step_to(at(80, 20));
    vicii_store(0xD012, 80);
    EXPECT_EQ(vicii.irq_status & 0x81, 0x81);
    EXPECT_EQ(vicii.raster_irq_clk, at(80, 0, 1));
    /* Writing the current line again changes nothing. */
    vicii_store(0xD019, 0x01);
    vicii_store(0xD012, 80);
    EXPECT_EQ(vicii.irq_status & 0x01, 0);
}

TEST_F(ViciiTiming, EnablingTheMaskWhileLatchedAssertsTheLine)
{
    step_to(at(3, 0)); /* the reset's line-0 compare has latched bit 0 */
    EXPECT_EQ(vicii.irq_status & 0x01, 0x01);
    EXPECT_EQ(interrupt_get_irq(maincpu_int_status, vicii.int_num), 0);
    vicii_store(0xD01A, 0x01);
    EXPECT_NE(interrupt_get_irq(maincpu_int_status, vicii.int_num), 0);
    EXPECT_EQ(vicii_read(0xD019), 0xF1);
}

/* ---- light pen ---- */

TEST_F(ViciiTiming, LightPenLatchesOncePerFrame)
{
    step_to(at(100, 30));
    vicii_trigger_light_pen(maincpu_clk);
    EXPECT_EQ(vicii_read(0xD013), (30 * 8 - 104) / 2 + 2);
    EXPECT_EQ(vicii_read(0xD014), 100);
    EXPECT_EQ(vicii.irq_status & 0x08, 0x08);
    step_to(at(150, 5));
    vicii_trigger_light_pen(maincpu_clk);
    EXPECT_EQ(vicii_read(0xD013), 70);
    EXPECT_EQ(vicii_read(0xD014), 100);
    /* Next frame; cycle 5 is left of pixel 0 and wraps. */
    step_to(at(20, 5, 1));
    vicii_trigger_light_pen(maincpu_clk);
    EXPECT_EQ(vicii_read(0xD013), (40 - 104 + 504) / 2 + 2);
    EXPECT_EQ(vicii_read(0xD014), 20);
}

/* ---- border ---- */

TEST_F(ViciiTiming, BorderColourChangeAtCycle60AndCycle62)
{
    step_to(at(100, 60));
    vicii_store(0xD020, 5);
    step_to(at(105, 0));
    EXPECT_EQ(pixel(100, 375), 0);
    EXPECT_EQ(pixel(100, 376), 5);
    EXPECT_EQ(pixel(100, 383), 5);
    EXPECT_EQ(pixel(101, 0), 5);

    step_to(at(110, 62));
    vicii_store(0xD020, 7);
    step_to(at(115, 0));
    EXPECT_EQ(pixel(110, 0), 5);
    EXPECT_EQ(pixel(110, 383), 5);
    EXPECT_EQ(pixel(111, 0), 7);
}

/* ---- collisions ---- */

TEST_F(ViciiTiming, CollisionLatchesClearedByReading)
{
    vicii_store(0xD018, 0x14);
    c64_ram[0x07F8] = 0x80; /* both sprites at $2000 */
    c64_ram[0x07F9] = 0x80;
    for (int i = 0; i < 63; i++)
        c64_ram[0x2000 + i] = 0xFF;
    vicii_store(0xD000, 100);
    vicii_store(0xD002, 110);
    vicii_store(0xD001, 60);
    vicii_store(0xD003, 60);
    vicii_store(0xD015, 0x03);
    step_to(at(70, 0));
    EXPECT_EQ(vicii.irq_status & 0x04, 0x04);
    EXPECT_EQ(vicii_peek(0xD01E), 0x03);
    EXPECT_EQ(vicii_read(0xD01E), 0x03);
    EXPECT_EQ(vicii.irq_status & 0x04, 0);
    EXPECT_EQ(vicii_read(0xD01E), 0x00);
}

} // namespace
