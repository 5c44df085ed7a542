/* viciidraw.cpp - the nine VIC-II drawing modes (standard, multicolour and
 * extended-colour text, hires and multicolour bitmap, the three invalid
 * modes and the idle mode), each with the five operations the raster
 * engine calls: fill cache, draw cached, draw line, draw background, draw
 * foreground; and the foreground mask sprites use for priority and
 * collisions.
 *
 * One cell renderer turns a column's matrix byte, colour nybble and
 * pattern byte into eight colour indexes (one 64-bit word, a byte per
 * pixel in memory order) and a mask byte, using expansion tables built
 * once at start-up; the live, cached and segment operations differ only in
 * where the inputs come from and which pixels they write. Each operation is
 * instantiated per mode so the mode's choice is made once per call, not
 * once per column. */
#include "video/vicii.h"

#include "video/viciitypes.h"

#include <cstdint>
#include <cstring>

/* ------------------------------------------------------------------------
 * Tables */

/* Eight pixels, one colour index per byte, byte 0 the leftmost. */
typedef uint64_t vicii_pix8_t;

/* Byte i is $FF where bit 7 - i of the index is set: a hires pattern (or a
   set of pixels to write) as a byte mask. */
static vicii_pix8_t hr_expand[256];
/* mc_pairs[b][k]: bytes 2j and 2j + 1 are $FF where pair j of b (pair 0 =
   bits 7-6) has the value k. */
static vicii_pix8_t mc_pairs[256][4];
/* The last s bytes of a column: the pixels the multicolour cut rule
   replaces. */
static vicii_pix8_t tail_bytes[8];
/* Entry 256 + b: both bits of every pair of b whose high bit is set
   (pairs 10 and 11 are foreground); entries 0-255 are the identity. */
static BYTE mcmsktable[512];
/* Both bits of every pair of b that is not 00 (the pixels a multicolour
   column draws over the background). */
static BYTE mcopaque[256];

static inline vicii_pix8_t pix8_load(const BYTE *src)
{
    vicii_pix8_t w;
    memcpy(&w, src, sizeof w);
    return w;
}

static inline void pix8_store(BYTE *dst, vicii_pix8_t w)
{
    memcpy(dst, &w, sizeof w);
}

/* Colour c in all eight pixels. */
static inline vicii_pix8_t pix8_fill(int c)
{
    return (vicii_pix8_t)(BYTE)c * 0x0101010101010101ull;
}

void vicii_draw_tables_init(void)
{
    for (int i = 0; i < 256; i++) {
        BYTE m = 0, o = 0;
        BYTE hr[8], pr[4][8];
        for (int p = 0; p < 4; p++) {
            int v = (i >> (p * 2)) & 3;
            if (v & 2)
                m |= (BYTE)(3 << (p * 2));
            if (v)
                o |= (BYTE)(3 << (p * 2));
        }
        for (int x = 0; x < 8; x++) {
            hr[x] = ((i >> (7 - x)) & 1) ? 0xFF : 0x00;
            int v = (i >> (6 - 2 * (x / 2))) & 3;
            for (int k = 0; k < 4; k++)
                pr[k][x] = v == k ? 0xFF : 0x00;
        }
        hr_expand[i] = pix8_load(hr);
        for (int k = 0; k < 4; k++)
            mc_pairs[i][k] = pix8_load(pr[k]);
        mcmsktable[i] = (BYTE)i;
        mcmsktable[256 + i] = m;
        mcopaque[i] = o;
    }
    for (int s = 0; s < 8; s++) {
        BYTE t[8];
        for (int x = 0; x < 8; x++)
            t[x] = x >= 8 - s ? 0xFF : 0x00;
        tail_bytes[s] = pix8_load(t);
    }
}

/* ------------------------------------------------------------------------
 * Column inputs */

/* Index 25 + n of the raster's foreground mask belongs to column n. */
#define GFX_MSK_COLUMN0 ((32 + 160) / 8 + 1)

#define VICII_DRAW_INLINE static inline __attribute__((always_inline))

typedef struct vicii_column_s {
    int v;   /* matrix byte */
    int c;   /* colour nybble */
    int p;   /* pattern or bitmap byte */
} vicii_column_t;

/* The matrix byte and colour of column n; a column before the first byte
   of a late fetch (vbuf_offset) has none and reads 0. */
VICII_DRAW_INLINE void vicii_column_vc(int n, int *v, int *c)
{
    int i = n - vicii.vbuf_offset;
    if (i < 0 || i >= VICII_SCREEN_TEXTCOLS) {
        *v = 0;
        *c = 0;
        return;
    }
    *v = vicii.vbuf[i];
    *c = vicii.cbuf[i];
}

VICII_DRAW_INLINE int vicii_bitmap_byte(int n, int rc, int invalid)
{
    int a = ((vicii.memptr + n) * 8 + rc) & 0x1FFF;
    if (invalid)
        a &= 0x9FF;
    if (a & 0x1000)
        return vicii.bitmap_high_ptr[a & 0xFFF];
    return vicii.bitmap_low_ptr[a];
}

/* The pattern or bitmap byte of column n with matrix byte v in mode `mode`
   at row counter rc. */
VICII_DRAW_INLINE int vicii_column_pattern(int mode, int n, int v, int rc)
{
    switch (mode) {
    case 0:
    case 1:
        return vicii.chargen_ptr[v * 8 + rc];
    case 4:
    case 5:
        return vicii.chargen_ptr[(v & 0x3F) * 8 + rc];
    case 2:
    case 3:
        return vicii_bitmap_byte(n, rc, 0);
    case 6:
    case 7:
        return vicii_bitmap_byte(n, rc, 1);
    default:
        return vicii.idle_data & 0xFF;
    }
}

/* The live inputs of column n in mode `mode`. */
VICII_DRAW_INLINE void vicii_column_live(int mode, int n, vicii_column_t *col)
{
    vicii_column_vc(n, &col->v, &col->c);
    col->p = vicii_column_pattern(mode, n, col->v, vicii.raster.ycounter & 7);
}

/* ------------------------------------------------------------------------
 * The cell renderer */

/* The colours a line's cells share, each in all eight pixels. */
typedef struct vicii_line_colors_s {
    vicii_pix8_t bg;        /* background_color */
    vicii_pix8_t ext[3];    /* ext_background_color[0..2] */
    vicii_pix8_t idle_bg;   /* idle_background_color */
    int cur;                /* the raster's current_mode, for the idle mode */
} vicii_line_colors_t;

VICII_DRAW_INLINE void vicii_line_colors(vicii_line_colors_t *lc)
{
    raster_t *r = &vicii.raster;
    lc->bg = pix8_fill(r->background_color);
    for (int i = 0; i < 3; i++)
        lc->ext[i] = pix8_fill(vicii.ext_background_color[i]);
    lc->idle_bg = pix8_fill(r->idle_background_color);
    lc->cur = r->current_mode;
}

typedef struct vicii_cell_s {
    vicii_pix8_t color; /* the eight pixels */
    BYTE draw;          /* pixels the foreground pass writes (bit 7 = leftmost) */
    BYTE mask;          /* foreground mask byte */
    int hires;          /* 1: hires cut rule, 0: multicolour cut rule */
} vicii_cell_t;

VICII_DRAW_INLINE vicii_pix8_t vicii_hires(int p, vicii_pix8_t fg, vicii_pix8_t bg)
{
    vicii_pix8_t m = hr_expand[p];
    return (fg & m) | (bg & ~m);
}

VICII_DRAW_INLINE vicii_pix8_t vicii_multi(int p, vicii_pix8_t c0, vicii_pix8_t c1, vicii_pix8_t c2,
                                           vicii_pix8_t c3)
{
    const vicii_pix8_t *m = mc_pairs[p];
    return (c0 & m[0]) | (c1 & m[1]) | (c2 & m[2]) | (c3 & m[3]);
}

/* Column with matrix byte v, colour nybble c and pattern p in mode `mode`
   (0-8). */
VICII_DRAW_INLINE void vicii_render_cell(int mode, const vicii_line_colors_t *lc, int v, int c, int p,
                                         vicii_cell_t *o)
{
    switch (mode) {
    case 0: /* standard text */
        o->color = vicii_hires(p, pix8_fill(c), lc->bg);
        o->draw = (BYTE)p;
        o->mask = (BYTE)p;
        o->hires = 1;
        break;
    case 1: /* multicolour text */
        if (c & 8) {
            o->color = vicii_multi(p, lc->bg, lc->ext[0], lc->ext[1], pix8_fill(c & 7));
            o->draw = mcopaque[p];
            o->mask = mcmsktable[256 + p];
            o->hires = 0;
        } else {
            o->color = vicii_hires(p, pix8_fill(c), lc->bg);
            o->draw = (BYTE)p;
            o->mask = (BYTE)p;
            o->hires = 1;
        }
        break;
    case 2: /* hires bitmap */
        o->color = vicii_hires(p, pix8_fill(v >> 4), pix8_fill(v & 0x0F));
        o->draw = 0xFF;
        o->mask = (BYTE)p;
        o->hires = 1;
        break;
    case 3: /* multicolour bitmap */
        o->color = vicii_multi(p, lc->bg, pix8_fill(v >> 4), pix8_fill(v & 0x0F), pix8_fill(c));
        o->draw = mcopaque[p];
        o->mask = mcmsktable[256 + p];
        o->hires = 0;
        break;
    case 4: /* extended background text */
        if (v < 64) {
            o->color = vicii_hires(p, pix8_fill(c), lc->bg);
            o->draw = (BYTE)p;
        } else {
            o->color = vicii_hires(p, pix8_fill(c), lc->ext[(v >> 6) - 1]);
            o->draw = 0xFF;
        }
        o->mask = (BYTE)p;
        o->hires = 1;
        break;
    case 5: /* invalid text: black, mask as multicolour text */
        o->color = 0;
        o->draw = 0xFF;
        o->mask = (c & 8) ? mcmsktable[256 + p] : (BYTE)p;
        o->hires = (c & 8) ? 0 : 1;
        break;
    case 6: /* invalid bitmap 1 */
        o->color = 0;
        o->draw = 0xFF;
        o->mask = (BYTE)p;
        o->hires = 1;
        break;
    case 7: /* invalid bitmap 2 */
        o->color = 0;
        o->draw = 0xFF;
        o->mask = mcmsktable[256 + p];
        o->hires = 0;
        break;
    default: /* idle */
        switch (lc->cur) {
        case 0: case 1: case 4:
            o->color = vicii_hires(p, 0, lc->idle_bg);
            o->mask = (BYTE)p;
            break;
        case 3:
            o->color = vicii_multi(p, lc->bg, 0, 0, 0);
            o->mask = mcmsktable[256 + p];
            break;
        case 7:
            o->color = 0;
            o->mask = mcmsktable[256 + p];
            break;
        default:
            o->color = 0;
            o->mask = (BYTE)p;
            break;
        }
        o->draw = (BYTE)p;
        o->hires = 1;
        break;
    }
}

/* Column 0's first pixel relative to the draw pointer. */
static inline BYTE *vicii_column0(void)
{
    return vicii.raster.draw_buffer_ptr + vicii.screen_borderwidth + vicii.raster.xsmooth;
}

/* ------------------------------------------------------------------------
 * Operations shared by the modes */

/* All 40 columns and their mask bytes from the live inputs. */
template <int MODE>
static void vicii_draw_line_mode(void)
{
    raster_t *r = &vicii.raster;
    vicii_line_colors_t lc;
    vicii_cell_t o;
    BYTE *dst = vicii_column0();
    BYTE *msk = r->gfx_msk + GFX_MSK_COLUMN0;

    vicii_line_colors(&lc);
    if (MODE == VICII_IDLE_MODE) {
        /* Every column shows the same byte. */
        vicii_render_cell(MODE, &lc, 0, 0, vicii.idle_data & 0xFF, &o);
        for (int n = 0; n < VICII_SCREEN_TEXTCOLS; n++) {
            pix8_store(dst + 8 * n, o.color);
            msk[n] = o.mask;
        }
        return;
    }

    int rc = r->ycounter & 7;
    int off = vicii.vbuf_offset;
    if (off == 0) {
        for (int n = 0; n < VICII_SCREEN_TEXTCOLS; n++) {
            int v = vicii.vbuf[n], c = vicii.cbuf[n];
            vicii_render_cell(MODE, &lc, v, c, vicii_column_pattern(MODE, n, v, rc), &o);
            pix8_store(dst + 8 * n, o.color);
            msk[n] = o.mask;
        }
        return;
    }
    for (int n = 0; n < VICII_SCREEN_TEXTCOLS; n++) {
        int v, c;
        vicii_column_vc(n, &v, &c);
        vicii_render_cell(MODE, &lc, v, c, vicii_column_pattern(MODE, n, v, rc), &o);
        pix8_store(dst + 8 * n, o.color);
        msk[n] = o.mask;
    }
}

/* The foreground pixels of columns xs..xe over what the background pass
   left, with the fine-scroll cut. */
template <int MODE>
static void vicii_draw_foreground_mode(unsigned int xs, unsigned int xe)
{
    raster_t *r = &vicii.raster;
    int s = r->xsmooth_shift_left;
    BYTE cut = s > 0 ? (BYTE)~((1 << s) - 1) : (BYTE)0xFF;
    int rc = r->ycounter & 7;
    vicii_line_colors_t lc;
    vicii_cell_t o;
    BYTE *col0 = vicii_column0();

    vicii_line_colors(&lc);
    if (xe >= VICII_SCREEN_TEXTCOLS)
        xe = VICII_SCREEN_TEXTCOLS - 1;
    for (unsigned int n = xs; n <= xe; n++) {
        int v, c;
        vicii_column_vc((int)n, &v, &c);
        vicii_render_cell(MODE, &lc, v, c, vicii_column_pattern(MODE, (int)n, v, rc), &o);
        BYTE *dst = col0 + 8 * n;
        BYTE draw = o.draw, mask = o.mask;
        if (s > 0 && o.hires) {
            /* The lowest s bits are cut: those pixels keep the background. */
            draw &= cut;
            mask &= cut;
        }
        vicii_pix8_t old = pix8_load(dst);
        vicii_pix8_t dm = hr_expand[draw];
        vicii_pix8_t w = (old & ~dm) | (o.color & dm);
        if (s > 0 && !o.hires) {
            /* The last s pixels repeat the colour the first one had. */
            w = (w & ~tail_bytes[s]) | (pix8_fill(dst[0]) & tail_bytes[s]);
            mask &= cut;
        }
        pix8_store(dst, w);
        r->gfx_msk[GFX_MSK_COLUMN0 + n] = mask;
    }
}

/* Pixels xs..xe with colour c (nothing when xe < xs). */
static inline void vicii_fill_span(BYTE *line, int xs, int xe, int c)
{
    if (xe >= xs)
        memset(line + xs, c, (size_t)(xe - xs + 1));
}

/* Background of pixels xs..xe for modes 0-7. */
static void vicii_draw_background(unsigned int xs_u, unsigned int xe_u)
{
    raster_t *r = &vicii.raster;
    int xs = (int)xs_u, xe = (int)xe_u;
    int g = vicii.screen_borderwidth + r->xsmooth;
    int bg = (r->current_mode >= 5 && r->current_mode <= 7) ? 0 : r->background_color;
    BYTE *line = r->draw_buffer_ptr;

    /* Outside the graphics the fine-scroll colour, inside the background. */
    vicii_fill_span(line, xs, xe < g - 1 ? xe : g - 1, r->xsmooth_color);
    vicii_fill_span(line, xs > g ? xs : g, xe < g + 319 ? xe : g + 319, bg);
    vicii_fill_span(line, xs > g + 320 ? xs : g + 320, xe, r->xsmooth_color);

    if (r->xsmooth_shift_right) {
        if (xs >= 32 && xs < 352) {
            int v = vicii.vbuf[(xs - 32) / 8];
            int color;
            switch (r->current_mode) {
            case 2:
                color = v & 0x0F;
                break;
            case 4:
                color = v >= 64 ? vicii.ext_background_color[(v >> 6) - 1] : r->background_color;
                break;
            case 5: case 6: case 7:
                color = 0;
                break;
            default:
                color = r->background_color;
                break;
            }
            int end = xs + 8 + r->xsmooth_shift_right;
            int lim = (int)r->geom.screen_width + (int)r->geom.extra_border_right;
            for (int x = xs + 8; x < end && x < lim; x++)
                line[x] = (BYTE)color;
        }
        r->xsmooth_shift_right = 0;
    }
}

static void vicii_idle_draw_background(unsigned int xs, unsigned int xe)
{
    raster_t *r = &vicii.raster;
    if (xe >= xs)
        memset(r->draw_buffer_ptr + xs, r->idle_background_color, xe - xs + 1);
}

static void vicii_idle_draw_foreground(unsigned int xs, unsigned int xe)
{
    raster_t *r = &vicii.raster;
    int s = r->xsmooth_shift_left;
    BYTE p = (BYTE)vicii.idle_data;
    if (s > 0)
        p &= (BYTE)~((1 << s) - 1);
    vicii_pix8_t keep = ~hr_expand[p]; /* set bits are drawn in colour 0 */
    BYTE *col0 = vicii_column0();
    if (xe >= VICII_SCREEN_TEXTCOLS)
        xe = VICII_SCREEN_TEXTCOLS - 1;
    for (unsigned int n = xs; n <= xe; n++) {
        BYTE *dst = col0 + 8 * n;
        pix8_store(dst, pix8_load(dst) & keep);
        r->gfx_msk[GFX_MSK_COLUMN0 + n] = p;
    }
}

/* ------------------------------------------------------------------------
 * Cache operations

   The entry keeps per column: pattern (foreground_data), matrix byte
   (background_data) and colour (color_data_1); color_data_3 keeps the
   colours and pointers the whole row depends on. Each mode compares only
   what its pixels and mask depend on: a change of its row state redraws
   all 40 columns, a change of a column's inputs that column. */

#define CACHE_ROW_STATE 16

/* Which column inputs a mode's pixels depend on. */
#define CACHE_COL_V 1 /* matrix byte */
#define CACHE_COL_C 2 /* colour nybble */
#define CACHE_COL_P 4 /* pattern or bitmap byte */

static const int vicii_cache_columns[VICII_NUM_MODES] = {
    CACHE_COL_P | CACHE_COL_C,               /* 0 standard text */
    CACHE_COL_P | CACHE_COL_C,               /* 1 multicolour text */
    CACHE_COL_V | CACHE_COL_P,               /* 2 hires bitmap */
    CACHE_COL_V | CACHE_COL_C | CACHE_COL_P, /* 3 multicolour bitmap */
    CACHE_COL_V | CACHE_COL_C | CACHE_COL_P, /* 4 extended background text */
    CACHE_COL_P | CACHE_COL_C,               /* 5 invalid text */
    CACHE_COL_V | CACHE_COL_P,               /* 6 invalid bitmap 1 */
    CACHE_COL_V | CACHE_COL_P,               /* 7 invalid bitmap 2 */
    0,                                       /* 8 idle: all in the row state */
};

static void vicii_row_state(int mode, BYTE *st)
{
    raster_t *r = &vicii.raster;
    BYTE *chargen = nullptr;
    memset(st, 0, CACHE_ROW_STATE);
    st[0] = (BYTE)mode;
    switch (mode) {
    case 0:
        st[1] = (BYTE)r->background_color;
        chargen = vicii.chargen_ptr;
        break;
    case 1:
        st[1] = (BYTE)r->background_color;
        st[2] = (BYTE)vicii.ext_background_color[0];
        st[3] = (BYTE)vicii.ext_background_color[1];
        chargen = vicii.chargen_ptr;
        break;
    case 3:
        st[1] = (BYTE)r->background_color;
        break;
    case 4:
        st[1] = (BYTE)r->background_color;
        st[2] = (BYTE)vicii.ext_background_color[0];
        st[3] = (BYTE)vicii.ext_background_color[1];
        st[4] = (BYTE)vicii.ext_background_color[2];
        chargen = vicii.chargen_ptr;
        break;
    case 5:
        chargen = vicii.chargen_ptr;
        break;
    case VICII_IDLE_MODE:
        st[1] = (BYTE)r->background_color;
        st[2] = (BYTE)r->idle_background_color;
        st[3] = (BYTE)r->current_mode;
        st[4] = (BYTE)vicii.idle_data;
        break;
    default: /* 2, 6, 7: only the column inputs */
        break;
    }
    /* The whole pointer, not a squeezed copy of it. */
    static_assert(sizeof(BYTE *) <= CACHE_ROW_STATE - 8, "row state too small for a pointer");
    memcpy(st + 8, &chargen, sizeof chargen);
}

static int vicii_fill_cache_mode(int mode, raster_cache_t *cache, unsigned int *xs, unsigned int *xe, int refresh)
{
    BYTE st[CACHE_ROW_STATE];
    vicii_column_t in;
    int changed = 0;
    unsigned int lo = VICII_SCREEN_TEXTCOLS, hi = 0;
    int cols = vicii_cache_columns[mode];

    vicii_row_state(mode, st);
    if (refresh || memcmp(st, cache->color_data_3, CACHE_ROW_STATE) != 0) {
        memcpy(cache->color_data_3, st, CACHE_ROW_STATE);
        refresh = 1;
    }
    for (int n = 0; n < VICII_SCREEN_TEXTCOLS; n++) {
        vicii_column_live(mode, n, &in);
        int differs = refresh || ((cols & CACHE_COL_P) && cache->foreground_data[n] != in.p)
                      || ((cols & CACHE_COL_V) && cache->background_data[n] != in.v)
                      || ((cols & CACHE_COL_C) && cache->color_data_1[n] != in.c);
        cache->foreground_data[n] = (BYTE)in.p;
        cache->background_data[n] = (BYTE)in.v;
        cache->color_data_1[n] = (BYTE)in.c;
        if (differs) {
            if ((unsigned int)n < lo)
                lo = (unsigned int)n;
            hi = (unsigned int)n;
            changed = 1;
        }
    }
    if (changed) {
        if (lo < *xs)
            *xs = lo;
        if (hi > *xe)
            *xe = hi;
    }
    return changed;
}

template <int MODE>
static void vicii_draw_cached_mode(raster_cache_t *cache, unsigned int xs, unsigned int xe)
{
    raster_t *r = &vicii.raster;
    vicii_line_colors_t lc;
    vicii_cell_t o;
    BYTE *col0 = vicii_column0();
    BYTE *msk = cache->gfx_msk != nullptr ? cache->gfx_msk : r->gfx_msk;

    vicii_line_colors(&lc);
    if (xe >= VICII_SCREEN_TEXTCOLS)
        xe = VICII_SCREEN_TEXTCOLS - 1;
    for (unsigned int n = xs; n <= xe; n++) {
        vicii_render_cell(MODE, &lc, cache->background_data[n], cache->color_data_1[n], cache->foreground_data[n],
                          &o);
        pix8_store(col0 + 8 * n, o.color);
        msk[GFX_MSK_COLUMN0 + n] = o.mask;
    }
}

/* ------------------------------------------------------------------------
 * The mode table */

#define VICII_MODE_OPS(m, name)                                                                       \
    static int name##_fill_cache(raster_cache_t *c, unsigned int *xs, unsigned int *xe, int rf)      \
    {                                                                                                \
        return vicii_fill_cache_mode(m, c, xs, xe, rf);                                              \
    }                                                                                                \
    static void name##_draw_cached(raster_cache_t *c, unsigned int xs, unsigned int xe)              \
    {                                                                                                \
        vicii_draw_cached_mode<m>(c, xs, xe);                                                        \
    }                                                                                                \
    static void name##_draw(void)                                                                    \
    {                                                                                                \
        vicii_draw_line_mode<m>();                                                                     \
    }                                                                                                \
    static void name##_draw_foreground(unsigned int xs, unsigned int xe)                             \
    {                                                                                                \
        vicii_draw_foreground_mode<m>(xs, xe);                                                       \
    }

VICII_MODE_OPS(0, std_text)
VICII_MODE_OPS(1, mc_text)
VICII_MODE_OPS(2, hires_bitmap)
VICII_MODE_OPS(3, mc_bitmap)
VICII_MODE_OPS(4, ext_text)
VICII_MODE_OPS(5, illegal_text)
VICII_MODE_OPS(6, illegal_bitmap_1)
VICII_MODE_OPS(7, illegal_bitmap_2)

static int idle_fill_cache(raster_cache_t *c, unsigned int *xs, unsigned int *xe, int rf)
{
    return vicii_fill_cache_mode(VICII_IDLE_MODE, c, xs, xe, rf);
}

static void idle_draw_cached(raster_cache_t *c, unsigned int xs, unsigned int xe)
{
    vicii_draw_cached_mode<VICII_IDLE_MODE>(c, xs, xe);
}

static void idle_draw(void)
{
    vicii_draw_line_mode<VICII_IDLE_MODE>();
}

static void vicii_draw_init(void)
{
    raster_modes_t *m = vicii.raster.modes;
    raster_modes_set(m, 0, std_text_fill_cache, std_text_draw_cached, std_text_draw, vicii_draw_background,
                     std_text_draw_foreground);
    raster_modes_set(m, 1, mc_text_fill_cache, mc_text_draw_cached, mc_text_draw, vicii_draw_background,
                     mc_text_draw_foreground);
    raster_modes_set(m, 2, hires_bitmap_fill_cache, hires_bitmap_draw_cached, hires_bitmap_draw,
                     vicii_draw_background, hires_bitmap_draw_foreground);
    raster_modes_set(m, 3, mc_bitmap_fill_cache, mc_bitmap_draw_cached, mc_bitmap_draw, vicii_draw_background,
                     mc_bitmap_draw_foreground);
    raster_modes_set(m, 4, ext_text_fill_cache, ext_text_draw_cached, ext_text_draw, vicii_draw_background,
                     ext_text_draw_foreground);
    raster_modes_set(m, 5, illegal_text_fill_cache, illegal_text_draw_cached, illegal_text_draw,
                     vicii_draw_background, illegal_text_draw_foreground);
    raster_modes_set(m, 6, illegal_bitmap_1_fill_cache, illegal_bitmap_1_draw_cached, illegal_bitmap_1_draw,
                     vicii_draw_background, illegal_bitmap_1_draw_foreground);
    raster_modes_set(m, 7, illegal_bitmap_2_fill_cache, illegal_bitmap_2_draw_cached, illegal_bitmap_2_draw,
                     vicii_draw_background, illegal_bitmap_2_draw_foreground);
    raster_modes_set(m, VICII_IDLE_MODE, idle_fill_cache, idle_draw_cached, idle_draw, vicii_idle_draw_background,
                     vicii_idle_draw_foreground);
}

void vicii_draw_setup(void)
{
    vicii_draw_tables_init();
    vicii_draw_init();
}
