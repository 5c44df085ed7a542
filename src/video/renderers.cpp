/* renderers.cpp - the renderers that turn an area of the 8-bit frame
 * buffer into host pixels, called through render_main (render.cpp).
 *
 * Families: plain 1x1, PAL mix 1x1 (each pixel's chroma averaged with its
 * upper-left neighbour's through a 256-entry mixing palette), the full PAL
 * filter (a YUV blur over four pixels and two lines through the tables of
 * videocolor.cpp), plain 2x2, PAL mix 2x2, the full PAL filter 2x2 and
 * Scale2x. Each family is written once over a pixel writer per depth. They
 * read only the frame buffer and the tables, write only the target area
 * and keep no state between calls. This is the per-frame hot path: table
 * lookups only. */
#include "video/renderers.h"

#include "video/videocolor.h"

/* ------------------------------------------------------------------------
 * Pixel writers */

template <int BPP> static inline void render_put(BYTE *p, DWORD v)
{
    // Bytes are stored singly, lowest first, so the target needs no alignment and the result does
    // not depend on the host's byte order. The 24-bit case touches exactly three bytes, leaving
    // the next pixel alone. At 8 and 16 bits the replicated upper part of the table value is
    // simply cut off.
    if constexpr (BPP == 1) {
        p[0] = (BYTE)v;
    } else if constexpr (BPP == 2) {
        p[0] = (BYTE)v;
        p[1] = (BYTE)(v >> 8);
    } else if constexpr (BPP == 3) {
        p[0] = (BYTE)v;
        p[1] = (BYTE)(v >> 8);
        p[2] = (BYTE)(v >> 16);
    } else {
        p[0] = (BYTE)v;
        p[1] = (BYTE)(v >> 8);
        p[2] = (BYTE)(v >> 16);
        p[3] = (BYTE)(v >> 24);
    }
}

template <int BPP> static inline BYTE *render_target(BYTE *trg, int x, int y, int pitcht)
{
    // pitcht counts bytes while x counts pixels, so only x is scaled by BPP. The casts make the
    // products long before they are added to the pointer.
    return trg + (long)y * pitcht + (long)x * BPP;
}

/* The blank line of the 2x2 renderers: colortab[0], zero bytes at 24 bits. */
template <int BPP> static inline DWORD render_blank(const DWORD *colortab)
{
    return BPP == 3 ? 0 : colortab[0];
}

/* ------------------------------------------------------------------------
 * 1x1 */

template <int BPP, bool MIX>
static void render_1x1(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height, int xs,
                       int ys, int xt, int yt, int pitchs, int pitcht)
{
    // With MIX the source must be readable one line above ys and one pixel left of xs, because the
    // first target pixel already looks up its upper-left neighbour.
    for (int y = 0; y < height; y++) {
        const BYTE *s = src + (long)(ys + y) * pitchs + xs;
        BYTE *t = render_target<BPP>(trg, xt, yt + y, pitcht);
        for (int x = 0; x < width; x++, t += BPP) {
            // With MIX the neighbour's index goes into the high four bits: pixel 6 with upper-left
            // neighbour 2 reads entry 0x26. Equal neighbours 6 and 6 read 0x66, the unmixed
            // colour. This relies on source indexes below 16, as larger ones would overlap in the
            // OR.
            unsigned int c = s[x];
            if constexpr (MIX)
                c = (c | ((unsigned int)s[x - 1 - pitchs] << 4)) & 0xff;
            render_put<BPP>(t, colortab[c]);
        }
    }
}

/* ------------------------------------------------------------------------
 * 2x2 */

template <int BPP, bool MIX>
static void render_2x2(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height, int xs,
                       int ys, int xt, int yt, int pitchs, int pitcht, int doublescan)
{
    /* Target line i shows source line i / 2; target column j source
       column j / 2, so an odd xt starts with the right half of pixel xs. */
    int i0 = 2 * ys + (yt & 1);
    // For xs = 10 and xt = 5, j0 is 21: the first column shows source pixel 10 and the next two
    // show pixel 11. Only the parity of xt matters here, its full value having gone into the
    // target address.
    int j0 = 2 * xs + (xt & 1);
    for (int row = 0; row < height; row++) {
        int i = i0 + row;
        BYTE *t = render_target<BPP>(trg, xt, yt + row, pitcht);
        // The parity is that of the doubled source line, not of row, so the blank lines keep their
        // place in the picture when an area starts at an odd yt.
        if (!(i & 1) && !doublescan) {
            DWORD blank = render_blank<BPP>(colortab);
            for (int k = 0; k < width; k++, t += BPP)
                render_put<BPP>(t, blank);
            continue;
        }
        const BYTE *s = src + (long)(i >> 1) * pitchs;
        for (int k = 0; k < width; k++, t += BPP) {
            // Two successive columns share a source pixel: j0 + k of 20 and 21 both give 10.
            int c = (j0 + k) >> 1;
            unsigned int p = s[c];
            if constexpr (MIX)
                p = (p | ((unsigned int)s[c - 1 - pitchs] << 4)) & 0xff;
            render_put<BPP>(t, colortab[p]);
        }
    }
}

/* ------------------------------------------------------------------------
 * Scale2x */

template <int BPP>
static void render_scale2x(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height, int xs,
                           int ys, int xt, int yt, int pitchs, int pitcht)
{
    // The low bits of i and j tell which quarter of the doubled source pixel is drawn. They pick
    // the neighbours below, so the source needs a margin of one pixel and one line around the
    // area.
    int i0 = 2 * ys + (yt & 1);
    int j0 = 2 * xs + (xt & 1);
    for (int row = 0; row < height; row++) {
        int i = i0 + row;
        const BYTE *s = src + (long)(i >> 1) * pitchs;
        /* Vertical neighbour on this line's side and the opposite one. */
        long vside = (i & 1) ? pitchs : -pitchs;
        BYTE *t = render_target<BPP>(trg, xt, yt + row, pitcht);
        for (int k = 0; k < width; k++, t += BPP) {
            int j = j0 + k;
            int c = j >> 1;
            // The left half of a doubled pixel looks at its left neighbour, the right half at its
            // right one.
            int hside = (j & 1) ? 1 : -1;
            // The comparison uses host values instead of indexes, so two indexes that map to the
            // same host colour count as equal.
            DWORD p = colortab[s[c]];
            DWORD h = colortab[s[c + hside]];
            DWORD h2 = colortab[s[c - hside]];
            DWORD v = colortab[s[c + vside]];
            DWORD v2 = colortab[s[c - vside]];
            // A quarter takes the neighbour's colour only where the two neighbours on its side
            // agree and both opposite ones differ from them. With h and v white and p, h2 and v2
            // black, the corner turns white and rounds a diagonal. If h2 is white too, it is a
            // straight edge and p stays.
            render_put<BPP>(t, (h == v && h != h2 && h != v2) ? h : p);
        }
    }
}

/* ------------------------------------------------------------------------
 * Full PAL filter */

typedef struct render_yuv_s {
    // Here u and v are plain sums over four pixels, not averages; render_pal_indexes divides once
    // the second line has been added.
    int y, u, v;
} render_yuv_t;

// The widest area plus five spare entries, 1019 + 5 = 1024, matching the count that the 1x1 filter
// summarizes.
#define RENDER_PAL_BUF (RENDERERS_PAL_MAX_WIDTH + 5)

static inline int render_clamp_index(int v)
{
    // Maps -256..511 onto 0..767, the span of indexes used for the gamma tables. Filter results
    // may leave 0..255 on either side: 100 gives 356, -300 gives 0 and 600 gives 767.
    return v < -256 ? 0 : (v > 511 ? 767 : v + 256);
}

/* Summaries of count positions from x = xs - 2 of one source line: Y of
   the centre pixel with its blurred horizontal neighbours, and the chroma
   sums of four pixels. */
static void render_pal_summarize(const BYTE *line, int xs, int count, render_yuv_t *out)
{
    for (int k = 0; k < count; k++) {
        // Entry k belongs to source pixel xs + k, which is p[2]. Luma uses that pixel and its two
        // direct neighbours; chroma reaches two pixels left and one right. The line must therefore
        // be readable from xs - 2 up to xs + count.
        const BYTE *p = line + xs - 2 + k;
        unsigned int a = p[0], b = p[1], c = p[2], d = p[3];
        out[k].y = (palette_pal_ycentre[c] + palette_pal_yside[b] + palette_pal_yside[d]) >> 8;
        out[k].u = palette_pal_ut[a] + palette_pal_ut[b] + palette_pal_ut[c] + palette_pal_ut[d];
        out[k].v = palette_pal_vt[a] + palette_pal_vt[b] + palette_pal_vt[c] + palette_pal_vt[d];
    }
}

typedef struct render_rgbidx_s {
    int r, g, b;
} render_rgbidx_t;

static inline render_rgbidx_t render_pal_indexes(const render_yuv_t &cur, const render_yuv_t &above)
{
    // Four pixels on each of two lines make eight chroma samples, so the shift by 3 gives their
    // mean.
    int u = (above.u + cur.u) >> 3;
    int v = (above.v + cur.v) >> 3;
    render_rgbidx_t o;
    // With cur.y = 25600, u = 0 and v = 2560, red is 28160 >> 8 = 110, blue 100 and green 94.
    // Green is scaled by 256 first so that its fractional weights stay in integers, hence the
    // shift by 16. The results may be negative or above 255; render_pal_pixel clamps them.
    o.r = (cur.y + v) >> 8;
    o.b = (cur.y + u) >> 8;
    o.g = (256 * cur.y - 50 * u - 130 * v) >> 16;
    return o;
}

static inline DWORD render_pal_pixel(const render_rgbidx_t &o, bool shade)
{
    // The three tables hold their channel already placed in the host pixel, so ORing them gives
    // the finished value without colortab.
    if (shade)
        return palette_gamma_red_shade[render_clamp_index(o.r)] |
               palette_gamma_green_shade[render_clamp_index(o.g)] |
               palette_gamma_blue_shade[render_clamp_index(o.b)];
    return palette_gamma_red[render_clamp_index(o.r)] | palette_gamma_green[render_clamp_index(o.g)] |
           palette_gamma_blue[render_clamp_index(o.b)];
}

template <int BPP>
static void render_palfilter_1x1(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height,
                                 int xs, int ys, int xt, int yt, int pitchs, int pitcht)
{
    render_yuv_t buf_a[RENDER_PAL_BUF], buf_b[RENDER_PAL_BUF];
    render_yuv_t *above = buf_a, *cur = buf_b;
    // The line buffers have a fixed size, so a wider area is cut and the target columns beyond the
    // limit are not written.
    if (width > RENDERERS_PAL_MAX_WIDTH)
        width = RENDERERS_PAL_MAX_WIDTH;
    int count = width + 5;

    // The first row needs the chroma of the line above it, so line ys - 1 must be readable in the
    // source.
    render_pal_summarize(src + (long)(ys - 1) * pitchs, xs, count, above);
    for (int row = 0; row < height; row++) {
        // Swapping the pointers keeps the previous summary as the upper line, so that each row
        // summarizes only one new source line.
        if (row > 0) {
            render_yuv_t *t = above;
            above = cur;
            cur = t;
        }
        render_pal_summarize(src + (long)(ys + row) * pitchs, xs, count, cur);
        BYTE *t = render_target<BPP>(trg, xt, yt + row, pitcht);
        for (int k = 0; k < width; k++, t += BPP)
            render_put<BPP>(t, render_pal_pixel(render_pal_indexes(cur[k], above[k]), false));
    }
}

template <int BPP>
static void render_palfilter_2x2(const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height,
                                 int xs, int ys, int xt, int yt, int pitchs, int pitcht, int doublescan)
{
    render_yuv_t buf_a[RENDER_PAL_BUF + 1], buf_b[RENDER_PAL_BUF + 1];
    render_yuv_t *above = buf_a, *cur = buf_b;
    int i0 = 2 * ys + (yt & 1);
    int j0 = 2 * xs + (xt & 1);
    /* Source pixels the area covers, plus the right neighbour of the last. */
    int src_width = ((xt & 1) + width + 1) / 2 + 1;
    if (src_width > RENDERERS_PAL_MAX_WIDTH) {
        src_width = RENDERERS_PAL_MAX_WIDTH;
        // The last source pixel is kept back as right neighbour for the averaging of odd columns.
        // With the limit of 1019 and an even xt this allows 2 * 1018 = 2036 columns; an odd xt
        // allows 2035, as it starts with half a pixel.
        int max_width = 2 * (src_width - 1) - (xt & 1);
        if (width > max_width)
            width = max_width;
    }
    int count = src_width + 5;
    int line = -1; /* source line summarized in cur */

    for (int row = 0; row < height; row++) {
        int i = i0 + row;
        int sl = i >> 1;
        // The first row has no earlier summary to reuse, so both lines are computed.
        if (line < 0) {
            render_pal_summarize(src + (long)(sl - 1) * pitchs, xs, count, above);
            render_pal_summarize(src + (long)sl * pitchs, xs, count, cur);
            line = sl;
        } else if (sl != line) {
            // Two target lines share a source line, so summaries change only when sl does. The
            // reuse relies on sl growing by one at a time. It runs before the blank-line test
            // below so that skipped lines don't break the sequence.
            render_yuv_t *t = above;
            above = cur;
            cur = t;
            render_pal_summarize(src + (long)sl * pitchs, xs, count, cur);
            line = sl;
        }
        BYTE *t = render_target<BPP>(trg, xt, yt + row, pitcht);
        bool scan_line = (i & 1) != 0;
        // Without doublescan the odd lines are filled with entry 0, the only use this filter makes
        // of colortab.
        if (scan_line && !doublescan) {
            for (int k = 0; k < width; k++, t += BPP)
                render_put<BPP>(t, colortab[0]);
            continue;
        }
        for (int k = 0; k < width; k++, t += BPP) {
            int j = j0 + k;
            // j counts doubled columns from source pixel 0, while the summaries start at xs.
            int c = (j >> 1) - xs;
            render_rgbidx_t o = render_pal_indexes(cur[c], above[c]);
            // Odd columns lie between two source pixels and take the mean of both: red 100 and 120
            // give 110. Averaging before the gamma lookup keeps the tables' curve out of the mean.
            if (j & 1) {
                render_rgbidx_t n = render_pal_indexes(cur[c + 1], above[c + 1]);
                o.r = (o.r + n.r) >> 1;
                o.g = (o.g + n.g) >> 1;
                o.b = (o.b + n.b) >> 1;
            }
            // Odd lines go through the shaded tables, which produces the scanline effect.
            render_put<BPP>(t, render_pal_pixel(o, scan_line));
        }
    }
}

/* ------------------------------------------------------------------------
 * The family members */

#define RENDERERS_PASS colortab, src, trg, width, height, xs, ys, xt, yt, pitchs, pitcht

// The first template argument is bytes per pixel, not bits; the second switches the neighbour mix
// on.
void render_08_1x1(RENDERERS_ARGS) { render_1x1<1, false>(RENDERERS_PASS); }
void render_16_1x1(RENDERERS_ARGS) { render_1x1<2, false>(RENDERERS_PASS); }
void render_24_1x1(RENDERERS_ARGS) { render_1x1<3, false>(RENDERERS_PASS); }
void render_32_1x1(RENDERERS_ARGS) { render_1x1<4, false>(RENDERERS_PASS); }

void render_08_1x1_palmix(RENDERERS_ARGS) { render_1x1<1, true>(RENDERERS_PASS); }
void render_16_1x1_palmix(RENDERERS_ARGS) { render_1x1<2, true>(RENDERERS_PASS); }
void render_24_1x1_palmix(RENDERERS_ARGS) { render_1x1<3, true>(RENDERERS_PASS); }
void render_32_1x1_palmix(RENDERERS_ARGS) { render_1x1<4, true>(RENDERERS_PASS); }

// Only two and four bytes per pixel are instantiated, which is why render_crt checks the depth
// before choosing the filter.
void render_16_1x1_palfilter(RENDERERS_ARGS) { render_palfilter_1x1<2>(RENDERERS_PASS); }
void render_32_1x1_palfilter(RENDERERS_ARGS) { render_palfilter_1x1<4>(RENDERERS_PASS); }

void render_08_2x2(RENDERERS_ARGS, int doublescan) { render_2x2<1, false>(RENDERERS_PASS, doublescan); }
void render_16_2x2(RENDERERS_ARGS, int doublescan) { render_2x2<2, false>(RENDERERS_PASS, doublescan); }
void render_24_2x2(RENDERERS_ARGS, int doublescan) { render_2x2<3, false>(RENDERERS_PASS, doublescan); }
void render_32_2x2(RENDERERS_ARGS, int doublescan) { render_2x2<4, false>(RENDERERS_PASS, doublescan); }

void render_08_2x2_palmix(RENDERERS_ARGS, int doublescan) { render_2x2<1, true>(RENDERERS_PASS, doublescan); }
void render_16_2x2_palmix(RENDERERS_ARGS, int doublescan) { render_2x2<2, true>(RENDERERS_PASS, doublescan); }
void render_24_2x2_palmix(RENDERERS_ARGS, int doublescan) { render_2x2<3, true>(RENDERERS_PASS, doublescan); }
void render_32_2x2_palmix(RENDERERS_ARGS, int doublescan) { render_2x2<4, true>(RENDERERS_PASS, doublescan); }

void render_16_2x2_palfilter(RENDERERS_ARGS, int doublescan)
{
    render_palfilter_2x2<2>(RENDERERS_PASS, doublescan);
}
void render_32_2x2_palfilter(RENDERERS_ARGS, int doublescan)
{
    render_palfilter_2x2<4>(RENDERERS_PASS, doublescan);
}

// No doublescan argument here: the rule fills every target line.
void render_08_scale2x(RENDERERS_ARGS) { render_scale2x<1>(RENDERERS_PASS); }
void render_16_scale2x(RENDERERS_ARGS) { render_scale2x<2>(RENDERERS_PASS); }
void render_24_scale2x(RENDERERS_ARGS) { render_scale2x<3>(RENDERERS_PASS); }
void render_32_scale2x(RENDERERS_ARGS) { render_scale2x<4>(RENDERERS_PASS); }
