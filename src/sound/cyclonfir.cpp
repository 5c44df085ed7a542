/* cyclonfir.cpp - the resampling FIR's tables and sums (cyclonfir.h).
 *
 * Why tables of entries rather than the coefficients themselves: a row of
 * coefficients per fraction of a cycle takes 1024 rows of 2000 taps at
 * 44100 Hz (2 to 4 MB), more than the host's caches keep while the
 * machine runs, and each sample would read a row of its own from memory.
 * The entries a sample needs come instead from rows the size of the taps,
 * one per whole entry a tap can move (24 at 44100 Hz, 100 KB together).
 *
 * Tap t before the centre reads position k0 + t step, the tap t from the
 * centre on position (t + 1) step - k0. Written t step = 1024 Q + R and
 * k0 = 1024 i + j, the one before the centre lies in entry Q + i, or Q + i
 * + 1 once R + j passes 1023, i.e. once j reaches 1024 - R; the one from
 * the centre on lies in entry Q - i, or Q - i - 1 once j passes R, i.e.
 * reaches R + 1. So each tap has a bound (1024 - R or R + 1): while j is
 * below it the tap takes row i of its entries, else row i + 1, where row
 * d holds the entry moved by d. Its fraction is (j - bound) & 1023 before
 * the centre and (bound - 1 - j) & 1023 from it on.
 *
 * Away from the centre the FIR changes by less than half a unit an entry,
 * its differences are 0 and the coefficient is the entry itself; only the
 * taps from sloped_from to sloped_to need the interpolation. Taps beyond
 * the FIR's last entry that is not 0 are 0 at every fraction and left out.
 *
 * The vector sum works out eight coefficients at once in 16-bit lanes
 * (the product fraction x difference >> 10 as the high half of (fraction
 * x 32) x (2 x difference), which is exact) and multiplies them with eight
 * ring values, adding the products in pairs into four 32-bit lanes
 * (pmaddwd, in every x86-64); the lanes are widened to 64 bits only at
 * the end. Lane l adds the taps m whose m mod 8 is 2l or 2l + 1. The lanes
 * wrap modulo 2^32, so a lane's sum comes out exact whenever its true
 * value fits 32 bits, whatever the order of the additions: with ring
 * values of at most 32768 in size that is so when the largest sizes its
 * coefficients can take add up to at most 65535 (about 22000 a lane at
 * 44100 Hz). */
#include "sound/cyclonfir.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define CYCLON_FIR_LANES 4          /* 32-bit lanes of a vector */
#define CYCLON_FIR_LANE_BOUND 65535 /* sizes of a lane's coefficients at most */

/* ------------------------------------------------------------------------ */
/* Building */

bool cyclon_fir_table_build(cyclon_fir_table_t *table, const int16_t *fir, const int16_t *fir_diff,
                            int fir_end, int fir_step)
{
    *table = cyclon_fir_table_t{};
    const int last = fir_end >> 10;
    int used = -1; /* the last entry that is not 0 */
    for (int e = 0; e <= last; e++)
        if (fir[e] != 0 || fir_diff[e] != 0)
            used = e;
    /* The formula stops at the FIR's end, the tables at the entries' end:
       the same only if the last entry is 0. */
    if (used < 0 || used >= last || fir_step <= 0)
        return false;

    /* Positions from `limit` on have coefficients 0. Before the centre a
       tap's positions start at t step, from it on above t step. */
    const int64_t limit = (int64_t)(used + 1) << 10;
    const int64_t taps = std::max((limit - 1) / fir_step + 1, (limit - 2) / fir_step + 1);
    const int half = (int)((taps + CYCLON_FIR_BLOCK - 1) / CYCLON_FIR_BLOCK * CYCLON_FIR_BLOCK);
    const int width = 2 * half;
    const int rows = ((fir_step - 1) >> 10) + 2;

    int16_t *memory = new (std::nothrow) int16_t[(size_t)width * (1 + 2 * (size_t)rows)]();
    if (memory == nullptr)
        return false;
    table->memory.reset(memory);
    int16_t *bound = memory, *entry = bound + width, *slope = entry + (size_t)rows * width;

    int64_t lane_size[CYCLON_FIR_LANES] = {};
    int sloped_from = width, sloped_to = 0;
    for (int m = 0; m < width; m++) {
        const bool before = m < half;
        const int64_t position = before ? (int64_t)(half - 1 - m) * fir_step
                                        : (int64_t)(m - half + 1) * fir_step;
        const int64_t q = position >> 10;
        const int r = (int)(position & 1023);
        bound[m] = (int16_t)(before ? 1024 - r : r + 1);
        int largest = 0;
        for (int d = 0; d < rows; d++) {
            const int64_t e = before ? q + d : q - d;
            if (e < 0 || e > used)
                continue;
            const int f = fir[e], df = fir_diff[e];
            /* The coefficient lies between f and f + df. */
            if (std::abs(f) + std::abs(df) > 32767) {
                *table = cyclon_fir_table_t{};
                return false;
            }
            entry[(size_t)d * width + m] = (int16_t)f;
            slope[(size_t)d * width + m] = (int16_t)(2 * df);
            largest = std::max(largest, std::abs(f) + std::abs(df));
            if (df != 0) {
                int block = m / CYCLON_FIR_BLOCK * CYCLON_FIR_BLOCK;
                sloped_from = std::min(sloped_from, block);
                sloped_to = std::max(sloped_to, block + CYCLON_FIR_BLOCK);
            }
        }
        lane_size[(m % (2 * CYCLON_FIR_LANES)) / 2] += largest;
    }

    table->half = half;
    table->rows = rows;
    table->sloped_from = sloped_from < sloped_to ? sloped_from : 0;
    table->sloped_to = sloped_from < sloped_to ? sloped_to : 0;
    table->lanes_exact = std::all_of(lane_size, lane_size + CYCLON_FIR_LANES,
                                     [](int64_t s) { return s <= CYCLON_FIR_LANE_BOUND; });
    table->bound = bound;
    table->entry = entry;
    table->slope = slope;
    return true;
}

/* ------------------------------------------------------------------------ */
/* Sums */

int64_t cyclon_fir_sum_wide(const cyclon_fir_table_t *table, const int16_t *x, int k0)
{
    const int width = 2 * table->half, i = k0 >> 10, j = k0 & 1023;
    int64_t v = 0;
    for (int m = 0; m < width; m++) {
        const int b = table->bound[m];
        const size_t at = (size_t)(j < b ? i : i + 1) * width + m;
        const int fraction = (m < table->half ? j - b : b - 1 - j) & 1023;
        const int coefficient = table->entry[at] + ((fraction * (table->slope[at] / 2)) >> 10);
        v += (int64_t)x[m] * coefficient;
    }
    return v;
}

#if defined(__SSE2__)

/* What a sample's sum reads: the two rows, the fraction's part j in every
   lane. */
typedef struct cyclon_fir_rows_s {
    const int16_t *bound;
    const int16_t *entry[2]; /* rows i and i + 1 */
    const int16_t *slope[2];
    __m128i j;
} cyclon_fir_rows_t;

/* b where the mask is set, else a. */
static inline __m128i cyclon_fir_select(__m128i mask, __m128i b, __m128i a)
{
    return _mm_xor_si128(a, _mm_and_si128(mask, _mm_xor_si128(a, b)));
}

/* The products of taps m .. m + 7 in pairs; `sloped` with the
   interpolation, `before` the centre. */
template <bool sloped, bool before>
static inline __m128i cyclon_fir_products(const cyclon_fir_rows_t &r, const int16_t *x, int m)
{
    const __m128i bound = _mm_loadu_si128((const __m128i *)(r.bound + m));
    const __m128i low = _mm_cmpgt_epi16(bound, r.j); /* j below the bound: row i */
    __m128i c = cyclon_fir_select(low, _mm_loadu_si128((const __m128i *)(r.entry[0] + m)),
                                  _mm_loadu_si128((const __m128i *)(r.entry[1] + m)));
    if (sloped) {
        const __m128i slope =
            cyclon_fir_select(low, _mm_loadu_si128((const __m128i *)(r.slope[0] + m)),
                              _mm_loadu_si128((const __m128i *)(r.slope[1] + m)));
        const __m128i one = _mm_set1_epi16(1), mask = _mm_set1_epi16(1023);
        const __m128i fraction =
            _mm_and_si128(before ? _mm_sub_epi16(r.j, bound)
                                 : _mm_sub_epi16(_mm_sub_epi16(bound, one), r.j),
                          mask);
        c = _mm_add_epi16(c, _mm_mulhi_epi16(_mm_slli_epi16(fraction, 5), slope));
    }
    return _mm_madd_epi16(c, _mm_loadu_si128((const __m128i *)(x + m)));
}

/* Taps from .. to - 1 (multiples of CYCLON_FIR_BLOCK), two vectors a
   step. */
template <bool sloped, bool before>
static inline void cyclon_fir_add(__m128i *acc, const cyclon_fir_rows_t &r, const int16_t *x,
                                  int from, int to)
{
    for (int m = from; m < to; m += 16) {
        acc[0] = _mm_add_epi32(acc[0], cyclon_fir_products<sloped, before>(r, x, m));
        acc[1] = _mm_add_epi32(acc[1], cyclon_fir_products<sloped, before>(r, x, m + 8));
    }
}

int64_t cyclon_fir_sum(const cyclon_fir_table_t *table, const int16_t *x, int k0)
{
    if (!table->lanes_exact)
        return cyclon_fir_sum_wide(table, x, k0);
    const int half = table->half, width = 2 * half, i = k0 >> 10;
    cyclon_fir_rows_t r;
    r.bound = table->bound;
    r.entry[0] = table->entry + (size_t)i * width;
    r.entry[1] = r.entry[0] + width;
    r.slope[0] = table->slope + (size_t)i * width;
    r.slope[1] = r.slope[0] + width;
    r.j = _mm_set1_epi16((short)(k0 & 1023));

    const int from = table->sloped_from, to = table->sloped_to;
    __m128i acc[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    cyclon_fir_add<false, true>(acc, r, x, 0, from);
    cyclon_fir_add<true, true>(acc, r, x, from, std::min(to, half));
    cyclon_fir_add<true, false>(acc, r, x, std::max(from, half), to);
    cyclon_fir_add<false, false>(acc, r, x, to, width);

    int32_t lane[CYCLON_FIR_LANES];
    _mm_storeu_si128((__m128i *)lane, _mm_add_epi32(acc[0], acc[1]));
    return (int64_t)lane[0] + lane[1] + lane[2] + lane[3];
}

#else

int64_t cyclon_fir_sum(const cyclon_fir_table_t *table, const int16_t *x, int k0)
{
    return cyclon_fir_sum_wide(table, x, k0);
}

#endif
