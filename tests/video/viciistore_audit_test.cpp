/* viciistore_audit_test.cpp - stores into the RAM the VIC-II sees go
 * through its store hooks, which let the chip catch up first: a store in
 * the cycle before, in or after the matrix fetch of a bad line decides
 * which byte the fetch reads, and a store to $3FFF while the chip is idle
 * changes the idle byte from column c - 15 of the same line. */
#include "vicii_fixture.h"

namespace
{

using ViciiStore = ViciiFixture;

/* Screen at $0400, characters at $2000, border 14, background 6. */
void setup(BYTE d011)
{
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, d011);
    vicii_store(0xD021, 6);
    vicii_store(0xD020, 14);
}

TEST_F(ViciiStore, MemoryMapRoutesTheVideoBankThroughTheHooks)
{
    int cfg = mem_tables.config;
    EXPECT_EQ(mem_tables.store[0][cfg][0x04], &vicii_ram_store);
    EXPECT_EQ(mem_tables.store[0][cfg][0x3F], &vicii_ram_store_3fff);
    EXPECT_EQ(mem_tables.store[0][cfg][0x39], &vicii_ram_store_39ff);
    EXPECT_EQ(mem_tables.store[0][cfg][0x44], &mem_ram_store); /* outside bank 0 */
    EXPECT_EQ(mem_tables.store[1][cfg][0x44], &vicii_ram_store);
}

/* The store lands while the chip's fetch alarm is still pending (as inside
   an instruction): written in the cycle before the fetch or in its very
   cycle the fetch reads the new byte, one cycle later the old one. */
TEST_F(ViciiStore, StoreAroundTheMatrixFetchCycle)
{
    struct {
        int offset; /* write cycle - fetch cycle */
        BYTE seen;
    } cases[] = {{-1, 0x41}, {0, 0x41}, {1, 0x20}};

    for (auto &tc : cases) {
        SCOPED_TRACE(tc.offset);
        reset_chip();
        for (int i = 0; i < 40; i++)
            c64_ram[0x400 + i] = 0x20;
        setup(0x1B); /* YSCROLL 3: line 51 is a bad line */
        step_to(at(51, 2));
        ASSERT_EQ(vicii.fetch_idx, VICII_FETCH_MATRIX);
        ASSERT_GT(vicii.fetch_clk, maincpu_clk);
        ASSERT_LT(vicii.fetch_clk, at(52, 0));

        /* The write cycle of a store is clk - 1 (no read-modify-write). */
        maincpu_rmw_flag = 0;
        maincpu_clk = vicii.fetch_clk + 1 + tc.offset;
        mem_store(0x0400, 0x41);
        EXPECT_EQ(c64_ram[0x400], 0x41);
        step_to(at(51, 62));
        EXPECT_EQ(vicii.vbuf[0], tc.seen);
        EXPECT_EQ(vicii.vbuf[1], 0x20);
    }
}

/* In idle state the graphics show the byte at $3FFF (set bits in colour 0,
   clear bits in the background colour). A store at cycle c changes it from
   column c - 15; before cycle 16 the whole line shows the new byte. */
TEST_F(ViciiStore, IdleByteWrittenInTheLineFromColumnCMinus15)
{
    struct {
        int cycle;
        int first_column;
    } cases[] = {{10, 0}, {30, 15}, {50, 35}};

    for (auto &tc : cases) {
        SCOPED_TRACE(tc.cycle);
        reset_chip();
        c64_ram[0x3FFF] = 0x00;
        setup(0x1F); /* YSCROLL 7: lines 51-54 idle before the first bad line */
        step_to(at(52, 0));
        ASSERT_EQ(vicii.idle_state, 1);
        step_to(at(52, tc.cycle));
        maincpu_rmw_flag = 0;
        mem_store(0x3FFF, 0xFF);
        EXPECT_EQ(c64_ram[0x3FFF], 0xFF);
        step_to(at(54, 0));
        int first = 32 + 8 * tc.first_column;
        for (int x = 32; x < first; x++)
            ASSERT_EQ(pixel(52, x), 6) << x;
        for (int x = first; x < 352; x++)
            ASSERT_EQ(pixel(52, x), 0) << x;
        EXPECT_EQ(pixel(52, 31), 14);
        EXPECT_EQ(pixel(52, 352), 14);
        /* The next line shows the new byte throughout. */
        for (int x = 32; x < 352; x++)
            ASSERT_EQ(pixel(53, x), 0) << x;
    }
}

} // namespace
