/* sidwave_test.cpp - the generated combined-waveform tables: each has its
 * size, values of 0..255, its largest value and a count of non-zero entries
 * within a quarter of the count of the sampled tables it was tuned to. */
#include "sound/sidwave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct sidwave_case_t {
    const char *name;
    const BYTE *table;
    size_t size;         /* sizeof the array */
    size_t entries;      /* expected entries */
    int non_zero;        /* expected non-zero entries, +- a quarter */
    int largest;
};

#define SIDWAVE_CASE(table, entries, non_zero, largest) \
    {#table, table, sizeof(table), entries, non_zero, largest}

const sidwave_case_t sidwave_cases[] = {
    SIDWAVE_CASE(sidwave_velox_st, 4096, 665, 255),
    SIDWAVE_CASE(sidwave_velox_6581_pt, 512, 81, 254),
    SIDWAVE_CASE(sidwave_velox_8580_pt, 4096, 1257, 255),
    SIDWAVE_CASE(sidwave_velox_8580_ps, 4096, 1221, 255),
    SIDWAVE_CASE(sidwave_velox_8580_pst, 4096, 325, 255),
    SIDWAVE_CASE(sidwave_cyclon_6581_st, 4096, 216, 127),
    SIDWAVE_CASE(sidwave_cyclon_6581_pt, 4096, 884, 255),
    SIDWAVE_CASE(sidwave_cyclon_6581_ps, 4096, 317, 127),
    SIDWAVE_CASE(sidwave_cyclon_6581_pst, 4096, 16, 127),
    SIDWAVE_CASE(sidwave_cyclon_8580_st, 4096, 543, 255),
    SIDWAVE_CASE(sidwave_cyclon_8580_pt, 4096, 1700, 255),
    SIDWAVE_CASE(sidwave_cyclon_8580_ps, 4096, 1500, 255),
    SIDWAVE_CASE(sidwave_cyclon_8580_pst, 4096, 437, 255),
};

TEST(SidWave, EveryTableHasItsSizeLargestValueAndNonZeroCount)
{
    for (const sidwave_case_t &c : sidwave_cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.size, c.entries);
        int non_zero = (int)std::count_if(c.table, c.table + c.size, [](BYTE b) { return b != 0; });
        EXPECT_EQ(*std::max_element(c.table, c.table + c.size), c.largest);
        EXPECT_LE(std::abs(non_zero - c.non_zero) * 4, c.non_zero) << "non-zero entries " << non_zero;
    }
}

/* The fast engine's triangle+sawtooth rises to $FF in its last entries;
   the period's first entries are silent in every table (all lines low). */
TEST(SidWave, TriangleSawtoothRisesToItsTopAtThePeriodsEnd)
{
    const BYTE *end = sidwave_velox_st + SIDWAVE_SIZE;
    EXPECT_EQ(end[-1], 0xFF);
    EXPECT_TRUE(std::is_sorted(end - 16, end));
    EXPECT_LT(end[-16], 0xFF);
    for (const sidwave_case_t &c : sidwave_cases)
        EXPECT_EQ(c.table[0], 0) << c.name;
}

/* The cycle-exact engine reads pulse+triangle by the 11-bit triangle, so
   the table's first half is the rising triangle and the second its fall:
   the entries where the triangle peaks are the loudest of the table. */
TEST(SidWave, PulseTrianglePeaksWhereTheTriangleDoes)
{
    for (const BYTE *table : {sidwave_cyclon_6581_pt, sidwave_cyclon_8580_pt}) {
        EXPECT_EQ(table[2047], *std::max_element(table, table + SIDWAVE_SIZE));
        EXPECT_EQ(table[2048], table[2047]);
    }
    EXPECT_EQ(sidwave_velox_6581_pt[255], *std::max_element(sidwave_velox_6581_pt,
                                                            sidwave_velox_6581_pt + SIDWAVE_VELOX_6581_PT_SIZE));
}

} // namespace
