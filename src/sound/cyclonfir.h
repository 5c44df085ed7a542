/* cyclonfir.h - the resampling FIR of the cycle-exact engine in a form its
 * sums can take fast: small tables of the FIR's entries that give every
 * coefficient of every sample, and the sum of a sample's coefficients
 * with the ring of cycle outputs, exact, with the host's integer vectors
 * where it has them. See cyclonfir.cpp.
 *
 * The FIR (cyclonchip.cpp) is a table of entries fir[e] and differences
 * fir_diff[e], read at positions k with 10 fraction bits: the coefficient
 * at k is fir[k >> 10] + (((k & 1023) x fir_diff[k >> 10]) >> 10). A
 * sample sums the ring entries before the FIR's centre with the
 * coefficients at k0, k0 + step, k0 + 2 step, ... and those from the
 * centre on with the ones at step - k0, 2 step - k0, ..., all positions up
 * to the FIR's end, where k0 (0 <= k0 < step) follows from the sample's
 * fraction of a cycle. */
#ifndef ZEMU_SOUND_CYCLONFIR_H
#define ZEMU_SOUND_CYCLONFIR_H

#include <cstdint>
#include <memory>

/* The taps on each side of the centre are a multiple of this many. */
#define CYCLON_FIR_BLOCK 16

/* The FIR as its sums read it. With k0 = 1024 i + j, tap m (in ring order,
   the FIR's centre at tap `half`) takes its entry and difference from row
   i of `entry` and `slope` while j < bound[m], else from row i + 1, and a
   fraction that follows from j and bound[m]. */
typedef struct cyclon_fir_table_s {
    int half;                   /* taps on each side of the centre */
    int rows;                   /* whole-entry moves 0 .. rows - 1 */
    int sloped_from, sloped_to; /* taps with differences (multiples of CYCLON_FIR_BLOCK) */
    bool lanes_exact;           /* cyclon_fir_sum() is exact for any ring values */
    std::unique_ptr<int16_t[]> memory;
    const int16_t *bound;       /* per tap: 1..1024 */
    const int16_t *entry;       /* rows of 2 x half table entries */
    const int16_t *slope;       /* the same rows of 2 x the differences */
} cyclon_fir_table_t;

/* The table of an FIR (entries 0 .. fir_end >> 10, positions up to fir_end,
   fir_step positions a cycle). false, and no table, when it cannot give
   the formula's sums: a coefficient beyond 16 bits, an FIR whose last
   entry is not 0, or no memory. */
bool cyclon_fir_table_build(cyclon_fir_table_t *table, const int16_t *fir, const int16_t *fir_diff,
                            int fir_end, int fir_step);

/* The sum over the taps of x[m] x the coefficient of tap m at k0, x the
   ring from the centre - half on (2 x half entries). cyclon_fir_sum()
   takes the vector instructions when the lanes are exact; the wide sum
   adds tap by tap in 64 bits. Both give the formula's value. */
int64_t cyclon_fir_sum(const cyclon_fir_table_t *table, const int16_t *x, int k0);
int64_t cyclon_fir_sum_wide(const cyclon_fir_table_t *table, const int16_t *x, int k0);

#endif
