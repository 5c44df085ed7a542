/* cyclonfilter.cpp - registers, set-up and cutoff tables of the
 * cycle-exact engine's filter; its clocking and output are inline in
 * cyclonfilter.h.
 *
 * The cutoff tables are built once per filter, at construction, by a cubic
 * spline through cutoff frequencies measured on the chips. A point given
 * twice pins the curve's end (or a jump) there: the 6581's curve drops
 * from about 6000 Hz at register value 1023 to about 4600 Hz at 1024. */
#include "sound/cyclonfilter.h"

#include <numbers>

/* ------------------------------------------------------------------------ */
/* Cutoff curves */

static const cyclon_filter_point_t cyclon_filter_points_6581[] = {
    {0, 220}, {0, 220}, {128, 230}, {256, 250}, {384, 300}, {512, 420},
    {640, 780}, {768, 1600}, {832, 2300}, {896, 3200}, {960, 4300}, {992, 5000},
    {1008, 5400}, {1016, 5700}, {1023, 6000}, {1023, 6000}, {1024, 4600},
    {1024, 4600}, {1032, 4800}, {1056, 5300}, {1088, 6000}, {1120, 6600},
    {1152, 7200}, {1280, 9500}, {1408, 12000}, {1536, 14500}, {1664, 16000},
    {1792, 17100}, {1920, 17700}, {2047, 18000}, {2047, 18000}
};

static const cyclon_filter_point_t cyclon_filter_points_8580[] = {
    {0, 0}, {0, 0}, {128, 800}, {256, 1600}, {384, 2500}, {512, 3300},
    {640, 4100}, {768, 4800}, {896, 5600}, {1024, 6500}, {1152, 7500},
    {1280, 8400}, {1408, 9200}, {1536, 9800}, {1664, 10500}, {1792, 11000},
    {1920, 11700}, {2047, 12500}, {2047, 12500}
};

#define CYCLON_FILTER_COUNT(points) ((int)(sizeof(points) / sizeof((points)[0])))

/* The cubic through (x1, y1) and (x2, y2) with slopes k1 and k2 at its
   ends, written into table[x1..x2] by forward differences (negative
   frequencies as 0). */
static void cyclon_filter_cubic(double x1, double y1, double x2, double y2, double k1, double k2,
                                int *table)
{
    double dx = x2 - x1, dy = y2 - y1;
    double a = ((k1 + k2) - 2 * dy / dx) / (dx * dx);
    double b = ((k2 - k1) / dx - 3 * (x1 + x2) * a) / 2;
    double c = k1 - (3 * x1 * a + 2 * b) * x1;
    double d = y1 - ((x1 * a + b) * x1 + c) * x1;

    double y = ((a * x1 + b) * x1 + c) * x1 + d;
    double dy1 = (3 * a * (x1 + 1) + 2 * b) * x1 + (a + b) + c;
    double d2y = 6 * a * (x1 + 1) + 2 * b;
    double d3y = 6 * a;

    for (double x = x1; x <= x2; x += 1) {
        int index = (int)x;
        if (index >= 0 && index < CYCLON_FILTER_CUTOFFS)
            table[index] = y < 0 ? 0 : (int)y;
        y += dy1;
        dy1 += d2y;
        d2y += d3y;
    }
}

/* The spline through points[0 .. count - 1], one segment between the
   middle two of every four consecutive points. Where the outer point of a
   segment repeats its end, the slope there comes from the segment itself
   (the end is free of curvature). */
static void cyclon_filter_spline(const cyclon_filter_point_t *points, int count, int *table)
{
    for (int i = 0; i + 3 < count; i++) {
        double x0 = points[i].x, y0 = points[i].y;
        double x1 = points[i + 1].x, y1 = points[i + 1].y;
        double x2 = points[i + 2].x, y2 = points[i + 2].y;
        double x3 = points[i + 3].x, y3 = points[i + 3].y;
        double k1, k2;

        if (x1 == x2)
            continue;
        if (x0 == x1 && x2 == x3) {
            k1 = k2 = (y2 - y1) / (x2 - x1);
        } else if (x0 == x1) {
            k2 = (y3 - y1) / (x3 - x1);
            k1 = (3 * (y2 - y1) / (x2 - x1) - k2) / 2;
        } else if (x2 == x3) {
            k1 = (y2 - y0) / (x2 - x0);
            k2 = (3 * (y2 - y1) / (x2 - x1) - k1) / 2;
        } else {
            k1 = (y2 - y0) / (x2 - x0);
            k2 = (y3 - y1) / (x3 - x1);
        }
        cyclon_filter_cubic(x1, y1, x2, y2, k1, k2, table);
    }
}

void cyclon_filter_t::spline_points(const cyclon_filter_point_t **points, int *count) const
{
    *points = f0_points;
    *count = f0_count;
}

int *cyclon_filter_t::frequency_table()
{
    return f0 == f0_8580 ? f0_8580 : f0_6581;
}

/* ------------------------------------------------------------------------ */
/* Registers */

void cyclon_filter_t::write_fc_lo(BYTE byte)
{
    fc = (fc & 0x7F8) | (byte & 0x007);
    update_frequency();
}

void cyclon_filter_t::write_fc_hi(BYTE byte)
{
    fc = (((int)byte << 3) & 0x7F8) | (fc & 0x007);
    update_frequency();
}

void cyclon_filter_t::write_res_filt(BYTE byte)
{
    res = (byte >> 4) & 0x0F;
    update_resonance();
    filt = byte & 0x0F;
}

void cyclon_filter_t::write_mode_vol(BYTE byte)
{
    voice3off = byte & 0x80;
    hp_bp_lp = (byte >> 4) & 0x07;
    vol = byte & 0x0F;
}

/* w0 of the table's cutoff, and its two limited copies. */
void cyclon_filter_t::update_frequency()
{
    w0 = (int)(2 * std::numbers::pi * f0[fc] * 1.048576);
    w0_ceil_1 = w0 <= CYCLON_FILTER_W0_MAX_CYCLE ? w0 : CYCLON_FILTER_W0_MAX_CYCLE;
    w0_ceil_dt = w0 <= CYCLON_FILTER_W0_MAX_STEP ? w0 : CYCLON_FILTER_W0_MAX_STEP;
}

/* Q runs from 0.707 at resonance 0 to 1.707 at 15. */
void cyclon_filter_t::update_resonance()
{
    q_1024_div = (int)(1024.0 / (0.707 + 1.0 * res / 15.0));
}

/* ------------------------------------------------------------------------ */
/* Set-up */

/* Both tables are built, the 8580's first, and the filter ends up a 6581.
   The model is set before each table is built so that the spline fills
   that model's table; w0 is worked out again once the tables exist. */
cyclon_filter_t::cyclon_filter_t()
    : enabled(true), fc(0), res(0), filt(0), voice3off(0), hp_bp_lp(0), vol(0), mixer_dc(0),
      vhp(0), vbp(0), vlp(0), vnf(0), w0(0), w0_ceil_1(0), w0_ceil_dt(0), q_1024_div(0),
      f0_6581(), f0_8580(), f0(f0_6581), f0_points(nullptr), f0_count(0)
{
    const cyclon_filter_point_t *points;
    int count;

    set_model(CYCLON_MODEL_8580);
    spline_points(&points, &count);
    cyclon_filter_spline(points, count, frequency_table());
    set_model(CYCLON_MODEL_6581);
    spline_points(&points, &count);
    cyclon_filter_spline(points, count, frequency_table());
    update_frequency();
}

void cyclon_filter_t::enable(bool on)
{
    enabled = on;
}

void cyclon_filter_t::set_model(cyclon_model_t model)
{
    if (model == CYCLON_MODEL_8580) {
        mixer_dc = 0;
        f0 = f0_8580;
        f0_points = cyclon_filter_points_8580;
        f0_count = CYCLON_FILTER_COUNT(cyclon_filter_points_8580);
    } else {
        /* The 6581's mixer carries a DC offset of its own. */
        mixer_dc = -454;
        f0 = f0_6581;
        f0_points = cyclon_filter_points_6581;
        f0_count = CYCLON_FILTER_COUNT(cyclon_filter_points_6581);
    }
    update_frequency();
    update_resonance();
}

void cyclon_filter_t::reset()
{
    fc = 0;
    res = 0;
    filt = 0;
    voice3off = 0;
    hp_bp_lp = 0;
    vol = 0;
    vhp = 0;
    vbp = 0;
    vlp = 0;
    vnf = 0;
    update_frequency();
    update_resonance();
}
