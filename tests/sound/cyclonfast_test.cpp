/* cyclonfast_test.cpp - the cycle-exact engine's fast paths against the
 * plain ones they stand for, bit for bit: runs of cycles (clock_run)
 * against single cycles under random register programs, and the
 * resampling FIR's tables and vector sums against the FIR's formula for
 * every fraction of a cycle, at several rates and passbands, with random
 * and full-scale ring contents. */
#include "sound/cyclonchip.h"
#include "sound/cyclonfir.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPal = 985248;

/* ---- runs of cycles ---- */

/* A random program: every register random, the waveforms (alone, mixed,
   noise, none) with sync, ring modulation, the test bit now and then, and
   envelopes fast enough to move through their phases. */
class ChipProgram {
public:
    explicit ChipProgram(unsigned seed) : rng_(seed) {}

    BYTE value(int offset)
    {
        BYTE v = (BYTE)(rng_() & 0xFF);
        if (offset < 0x15 && offset % 7 == 4) {
            v = (BYTE)((rng_() % 9) << 4 | (rng_() & 0x07));
            if (rng_() % 12 == 0)
                v |= 0x08;
        } else if (offset < 0x15 && offset % 7 == 5) {
            v &= 0x77;
        }
        return v;
    }
    int offset() { return (int)(rng_() % 0x19); }
    int cycles(int most) { return 1 + (int)(rng_() % (unsigned)most); }
    int ext_in() { return (int)(rng_() % 65536) - 32768; }

private:
    std::mt19937 rng_;
};

void expect_same_state(const cyclon_chip_t &a, const cyclon_chip_t &b, const std::string &where)
{
    SCOPED_TRACE(where);
    cyclon_state_t sa = a.read_state(), sb = b.read_state();
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(sa.accumulator[v], sb.accumulator[v]) << "voice " << v + 1;
        EXPECT_EQ(sa.shift_register[v], sb.shift_register[v]) << "voice " << v + 1;
        EXPECT_EQ(sa.rate_counter[v], sb.rate_counter[v]) << "voice " << v + 1;
        EXPECT_EQ(sa.exponential_counter[v], sb.exponential_counter[v]) << "voice " << v + 1;
        EXPECT_EQ(sa.envelope_counter[v], sb.envelope_counter[v]) << "voice " << v + 1;
        EXPECT_EQ(sa.envelope_state[v], sb.envelope_state[v]) << "voice " << v + 1;
        EXPECT_EQ(sa.hold_zero[v], sb.hold_zero[v]) << "voice " << v + 1;
        EXPECT_EQ(a.voice[v].wave.msb_rising, b.voice[v].wave.msb_rising) << "voice " << v + 1;
    }
    EXPECT_EQ(sa.bus_value, sb.bus_value);
    EXPECT_EQ(sa.bus_value_ttl, sb.bus_value_ttl);
    EXPECT_EQ(a.filter.vhp, b.filter.vhp);
    EXPECT_EQ(a.filter.vbp, b.filter.vbp);
    EXPECT_EQ(a.filter.vlp, b.filter.vlp);
    EXPECT_EQ(a.filter.vnf, b.filter.vnf);
    EXPECT_EQ(a.extfilt.vlp, b.extfilt.vlp);
    EXPECT_EQ(a.extfilt.vhp, b.extfilt.vhp);
    EXPECT_EQ(a.extfilt.vo, b.extfilt.vo);
}

struct RunCase {
    const char *name;
    cyclon_model_t model;
    bool filters;
    unsigned seed;
};

class CyclonRun : public ::testing::TestWithParam<RunCase> {};

/* One chip clocked cycle by cycle, the other in runs of random length
   (the chip splits them at every possible hard sync), the same stores
   between them: every cycle's output and, at each store, every counter
   and filter state are the same. */
TEST_P(CyclonRun, RunsGiveTheOutputsAndStatesOfSingleCycles)
{
    const RunCase &c = GetParam();
    auto one = std::make_unique<cyclon_chip_t>(), run = std::make_unique<cyclon_chip_t>();
    for (cyclon_chip_t *chip : {one.get(), run.get()}) {
        chip->set_model(c.model);
        chip->enable_filter(c.filters);
        chip->enable_external_filter(c.filters);
    }
    ChipProgram program(c.seed);
    std::vector<int16_t> outputs;
    int stores = 0;
    for (int round = 0; round < 400; round++) {
        /* Now and then a whole new register set, else one store. */
        int first = round % 40 == 0 ? 0 : program.offset();
        int last = round % 40 == 0 ? 0x18 : first;
        for (int offset = first; offset <= last; offset++) {
            BYTE value = program.value(offset);
            one->write(offset, value);
            run->write(offset, value);
        }
        if (round % 25 == 0) {
            int ext = program.ext_in();
            one->input(ext);
            run->input(ext);
        }
        int cycles = round % 3 == 0 ? program.cycles(20000) : program.cycles(300);
        outputs.resize((size_t)cycles);
        for (int done = 0; done < cycles;) {
            int n = program.cycles(cycles - done < 150 ? cycles - done : 150);
            run->clock_run(n, outputs.data() + done);
            done += n;
        }
        for (int t = 0; t < cycles; t++) {
            one->clock_one();
            ASSERT_EQ(outputs[(size_t)t], (int16_t)one->output())
                << "round " << round << ", cycle " << t << " of " << cycles;
        }
        expect_same_state(*one, *run, "round " + std::to_string(round));
        if (HasFailure())
            return;
        stores++;
    }
    EXPECT_EQ(stores, 400);
}

INSTANTIATE_TEST_SUITE_P(
    ModelsAndFilters, CyclonRun,
    ::testing::Values(RunCase{"Mos6581Filtered", CYCLON_MODEL_6581, true, 1},
                      RunCase{"Mos8580Filtered", CYCLON_MODEL_8580, true, 2},
                      RunCase{"Mos6581Unfiltered", CYCLON_MODEL_6581, false, 3},
                      RunCase{"Mos8580Unfiltered", CYCLON_MODEL_8580, false, 4}),
    [](const ::testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

/* ---- the FIR ---- */

/* Fills the ring and its copy. */
template <typename Value> void fill_ring(cyclon_chip_t &chip, Value value)
{
    for (int i = 0; i < CYCLON_RING_SIZE; i++)
        chip.sample[i] = chip.sample[i + CYCLON_RING_SIZE] = value(i);
}

/* Every offset at a few ring positions, among them ones whose window
   runs over the ring's end: the table's sums, vector and wide, are the
   formula's. */
void expect_sums_of_the_formula(cyclon_chip_t &chip, const std::string &what)
{
    for (int index : {0, 5, CYCLON_RING_SIZE - 700, 9001}) {
        chip.sample_index = index;
        for (int offset = 0; offset < 1024; offset++) {
            int64_t literal = chip.fir_sum_literal(offset);
            ASSERT_EQ(chip.fir_sum(offset), literal)
                << what << ", ring index " << index << ", offset " << offset;
            ASSERT_EQ(chip.fir_sum(offset, true), literal)
                << what << " (wide), ring index " << index << ", offset " << offset;
        }
    }
}

struct FirCase {
    const char *name;
    double rate;
    double pass; /* -1 the factory passband */
    double scale;
};

class CyclonFir : public ::testing::TestWithParam<FirCase> {};

TEST_P(CyclonFir, TableSumsAreTheFormulasAtEveryFraction)
{
    const FirCase &c = GetParam();
    auto chip = std::make_unique<cyclon_chip_t>();
    ASSERT_TRUE(
        chip->set_sampling_parameters(kPal, CYCLON_SAMPLE_RESAMPLE, c.rate, c.pass, c.scale));
    /* A table, and one the vector sum takes: else the formula is compared
       with itself. */
    ASSERT_TRUE(chip->fir_table.memory);
    EXPECT_TRUE(chip->fir_table.lanes_exact);

    std::mt19937 rng(7);
    fill_ring(*chip, [&rng](int) { return (int16_t)(rng() & 0xFFFF); });
    expect_sums_of_the_formula(*chip, "random");
    /* Full scale with the coefficients' signs, the largest sums there are. */
    fill_ring(*chip, [](int i) { return (int16_t)((i / 11) % 2 ? 32767 : -32768); });
    expect_sums_of_the_formula(*chip, "full scale");
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndPassbands, CyclonFir,
    ::testing::Values(FirCase{"Rate44100", 44100, -1, 0.97}, FirCase{"Rate48000", 48000, -1, 0.97},
                      FirCase{"Rate22050", 22050, -1, 0.97}, FirCase{"Rate96000", 96000, -1, 0.97},
                      FirCase{"Rate8000", 8000, -1, 0.97},
                      FirCase{"Rate44100Pass15000", 44100, 15000, 0.97},
                      FirCase{"Rate44100Pass5000Scale1", 44100, 5000, 1.0},
                      FirCase{"Rate32000Pass12000Scale09", 32000, 12000, 0.9}),
    [](const ::testing::TestParamInfo<FirCase> &info) { return std::string(info.param.name); });

/* Made-up FIRs whose every entry has a difference (the interpolation at
   every tap, differences far larger than the designed FIRs have) and odd
   steps: the tables follow the formula there as well. */
TEST(CyclonFir, TablesOfSlopedFirsFollowTheFormula)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 6; round++) {
        auto chip = std::make_unique<cyclon_chip_t>();
        ASSERT_TRUE(chip->set_sampling_parameters(kPal, CYCLON_SAMPLE_RESAMPLE, 44100));
        int entries = 1000 + (int)(rng() % 3000);
        for (int e = 0; e < entries; e++) {
            chip->fir[e] = (int16_t)((int)(rng() % 81) - 40);
            chip->fir_diff[e] = (int16_t)((int)(rng() % 61) - 30);
        }
        chip->fir[entries] = chip->fir_diff[entries] = 0;
        chip->fir_end = entries << CYCLON_FIXP_SHIFT;
        chip->fir_step = 5000 + (int)(rng() % 60000);
        chip->fir_center = (int)(rng() % 3000);
        ASSERT_TRUE(cyclon_fir_table_build(&chip->fir_table, chip->fir, chip->fir_diff,
                                           chip->fir_end, chip->fir_step));
        ASSERT_LE(2 * chip->fir_table.half, CYCLON_RING_SIZE);
        EXPECT_TRUE(chip->fir_table.lanes_exact);
        EXPECT_EQ(chip->fir_table.sloped_from, 0);
        EXPECT_EQ(chip->fir_table.sloped_to, 2 * chip->fir_table.half);
        fill_ring(*chip, [&rng](int) { return (int16_t)(rng() & 0xFFFF); });
        expect_sums_of_the_formula(*chip, "round " + std::to_string(round) + ", step " +
                                              std::to_string(chip->fir_step));
    }
}

/* The tables stop at the FIR's last entry that is not 0; the formula
   stops at the FIR's end. Where the last entry is not 0 they would not
   agree, and no table is made. */
TEST(CyclonFir, NoTableWhereTheLastEntryIsNotZero)
{
    auto chip = std::make_unique<cyclon_chip_t>();
    ASSERT_TRUE(chip->set_sampling_parameters(kPal, CYCLON_SAMPLE_RESAMPLE, 44100));
    int last = chip->fir_end >> CYCLON_FIXP_SHIFT;
    chip->fir[last] = 1;
    cyclon_fir_table_t table;
    EXPECT_FALSE(cyclon_fir_table_build(&table, chip->fir, chip->fir_diff, chip->fir_end,
                                        chip->fir_step));
    EXPECT_FALSE(table.memory);
}

} // namespace
