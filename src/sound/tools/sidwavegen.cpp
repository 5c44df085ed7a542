/* sidwavegen.cpp - writes the SID's combined-waveform tables (the arrays of
 * sound/sidwave.h) as one C++ source. The build runs it; its output is not
 * kept in the source tree. Run as: sidwavegen <output.cpp>
 *
 * With more than one waveform selected the SID does not mix the waveforms.
 * Each waveform's selector switches its 12 bits onto the same 12 lines that
 * feed the DAC, and every line settles where its drivers fight. The tables
 * come from a model of that fight, not from measurements of a chip:
 *
 * 1. The bits of the selected waveforms at accumulator value i << 12 (i the
 *    top 12 bits, the lower bits 0): sawtooth bit k is accumulator bit
 *    k + 12; triangle bit k is accumulator bit k + 11, inverted while
 *    accumulator bit 23 is set. With the sawtooth selected the triangle is
 *    taken without that inversion: sampled combinations with the sawtooth
 *    keep rising to the last step of the period, which an inverted triangle
 *    (0 there) could not give. The pulse is taken as high; the engines AND
 *    their tables with the pulse themselves.
 * 2. NMOS: a conducting pull-down beats the weak pull-up of a line, so a
 *    line is low as soon as one selected waveform drives it low (the AND of
 *    the selected bits).
 * 3. A line left high is still loaded by the low lines:
 *    - through the DAC's resistor ladder, by `strength` for a low line next
 *      to it, halved for every further bit of distance (each rung of an
 *      R-2R ladder halves what passes it);
 *    - with the pulse selected, through the pulse selector, whose one output
 *      is switched onto all twelve lines at once: `pulse` for every low line
 *      wherever it lies;
 *    - on line 11 by a further `top`: the 6581's sampled combinations with
 *      the sawtooth never reach the top bit, which no pull from the other
 *      lines explains, since at the period's end the lines next to it are
 *      all high.
 * 4. A line whose load reaches the threshold reads low; loads are given in
 *    thousandths of the threshold. A table entry is lines 11..4.
 *
 * Why these parameters: the model has three numbers per table, tuned so
 * that each table's count of non-zero entries and its largest value come
 * close to those of tables sampled from real chips, and its shape with
 * them: short bursts at the ends of the sawtooth's sub-periods, the
 * strongest at the end of each half and of the whole period, silence for
 * most of the period. The ladder's halving is not tuned. The 8580's tables
 * keep far more entries than the 6581's; in the model its pulse selector
 * couples the lines less and its top line has no extra load. The sampled
 * tables each engine was tuned to differ between the engines, so every
 * table has numbers of its own. The Velox 6581 pulse+triangle table has
 * one entry per 8 accumulator steps and samples the middle one.
 *
 * Everything is integer arithmetic, so the tables are the same on every
 * host: a load is kept in 1/2048 thousandths, and halving it ten times
 * stays exact. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/safefile.h"

#define SIDWAVEGEN_T 1 /* triangle */
#define SIDWAVEGEN_S 2 /* sawtooth */
#define SIDWAVEGEN_P 4 /* pulse */

#define SIDWAVEGEN_THRESHOLD 1000 /* loads are thousandths of it */

typedef struct sidwavegen_table_s {
    const char *name;  /* array name in sound/sidwave.h */
    const char *size;  /* its size macro */
    int entries;
    int step, offset;  /* entry j models accumulator top bits j * step + offset */
    int waveforms;     /* SIDWAVEGEN_T | _S | _P */
    int strength;      /* load of a low line on its neighbour */
    int pulse;         /* load of every low line through the pulse selector */
    int top;           /* further load on line 11 */
} sidwavegen_table_t;

#define ST (SIDWAVEGEN_S | SIDWAVEGEN_T)
#define PT (SIDWAVEGEN_P | SIDWAVEGEN_T)
#define PS (SIDWAVEGEN_P | SIDWAVEGEN_S)
#define PST (SIDWAVEGEN_P | SIDWAVEGEN_S | SIDWAVEGEN_T)
/* Size macro, entries, step and offset: one entry per accumulator step, or
   one per 8 steps that samples the middle one. */
#define FULL "SIDWAVE_SIZE", 4096, 1, 0
#define EIGHTHS "SIDWAVE_VELOX_6581_PT_SIZE", 512, 8, 4

static const sidwavegen_table_t sidwavegen_tables[] = {
    /* name                     entries  waves  strength  pulse  top */
    {"sidwave_velox_st",        FULL,    ST,     1000,      0,     0},
    {"sidwave_velox_6581_pt",   EIGHTHS, PT,     1560,     24,     0},
    {"sidwave_velox_8580_pt",   FULL,    PT,      810,     54,     0},
    {"sidwave_velox_8580_ps",   FULL,    PS,      880,     48,     0},
    {"sidwave_velox_8580_pst",  FULL,    PST,     730,     73,     0},
    {"sidwave_cyclon_6581_st",  FULL,    ST,     1360,      0,  1500},
    {"sidwave_cyclon_6581_pt",  FULL,    PT,      880,     84,     0},
    {"sidwave_cyclon_6581_ps",  FULL,    PS,     1580,     76,  1500},
    {"sidwave_cyclon_6581_pst", FULL,    PST,     920,    242,  1500},
    {"sidwave_cyclon_8580_st",  FULL,    ST,     1040,      0,     0},
    {"sidwave_cyclon_8580_pt",  FULL,    PT,      810,     15,     0},
    {"sidwave_cyclon_8580_ps",  FULL,    PS,      880,     20,     0},
    {"sidwave_cyclon_8580_pst", FULL,    PST,    1020,     16,     0},
};

#undef ST
#undef PT
#undef PS
#undef PST
#undef FULL
#undef EIGHTHS

/* ------------------------------------------------------------------------ */
/* The model */

/* The 12 lines as the selected waveforms drive them (items 1 and 2). */
static unsigned sidwavegen_lines(int waveforms, unsigned top_bits)
{
    unsigned accumulator = top_bits << 12;
    unsigned lines = 0xFFF;

    if (waveforms & SIDWAVEGEN_T) {
        unsigned t = accumulator;
        if ((accumulator & 0x800000) && !(waveforms & SIDWAVEGEN_S))
            t = ~accumulator;
        lines &= (t >> 11) & 0xFFF;
    }
    if (waveforms & SIDWAVEGEN_S)
        lines &= accumulator >> 12;
    return lines;
}

/* One table entry: lines 11..4 of those whose load stays below the
   threshold (items 3 and 4). */
static unsigned sidwavegen_entry(const sidwavegen_table_t *table, unsigned top_bits)
{
    unsigned lines = sidwavegen_lines(table->waveforms, top_bits);
    long low_count = 0;
    unsigned entry = 0;

    for (int k = 0; k < 12; k++)
        if (!(lines & (1u << k)))
            low_count++;
    for (int bit = 4; bit < 12; bit++) {
        long load = 0;

        if (!(lines & (1u << bit)))
            continue;
        for (int k = 0; k < 12; k++)
            if (!(lines & (1u << k)))
                load += ((long)table->strength << 11) >> (abs(bit - k) - 1);
        if (table->waveforms & SIDWAVEGEN_P)
            load += ((long)table->pulse << 11) * low_count;
        if (bit == 11)
            load += (long)table->top << 11;
        if (load < ((long)SIDWAVEGEN_THRESHOLD << 11))
            entry |= 1u << bit;
    }
    return entry >> 4;
}

/* ------------------------------------------------------------------------ */
/* Output */

static int sidwavegen_write_table(FILE *f, const sidwavegen_table_t *table)
{
    fprintf(f, "\nconst BYTE %s[%s] = {\n", table->name, table->size);
    for (int j = 0; j < table->entries; j++) {
        unsigned entry = sidwavegen_entry(table, (unsigned)(j * table->step + table->offset));
        fprintf(f, "%s0x%02x,%s", j % 16 == 0 ? "    " : "", entry, j % 16 == 15 ? "\n" : " ");
    }
    return fprintf(f, "};\n") < 0 ? -1 : 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: sidwavegen <output.cpp>\n");
        return 2;
    }

    /* Written through the safe-write helper, so an interrupted build never
       leaves half a file. */
    safefile_t *out = safefile_open(argv[1], 0);
    if (out == NULL) {
        perror(argv[1]);
        return 1;
    }
    FILE *f = safefile_stream(out);
    int result = fprintf(f, "/* Generated by the build (src/sound/tools/sidwavegen.cpp): the SID's\n"
                            " * combined waveforms from a model of the chip. Do not edit. */\n"
                            "#include \"sound/sidwave.h\"\n") < 0 ? -1 : 0;
    for (const sidwavegen_table_t &table : sidwavegen_tables)
        if (result == 0)
            result = sidwavegen_write_table(f, &table);
    if (result != 0)
        safefile_abort(out);
    else if (safefile_commit(out, NULL) != 0)
        result = -1;
    if (result != 0)
        perror(argv[1]);
    return result == 0 ? 0 : 1;
}
