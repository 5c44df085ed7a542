/* viciidraw.cpp - the nine VIC-II drawing modes (standard, multicolour and
 * extended-colour text, hires and multicolour bitmap, the three invalid
 * modes and the idle mode), each with the five operations the raster
 * engine calls: fill cache, draw cached, draw line, draw background, draw
 * foreground; and the foreground mask sprites use for priority and
 * collisions.
 *
 * One column renderer turns a column's matrix byte, colour nybble and
 * pattern byte into eight colour indexes and a mask byte; the live, cached
 * and segment operations differ only in where the inputs come from and
 * which pixels they write. */
#include "video/vicii.h"

#include "video/viciitypes.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * Tables */

/* Entry 256 + b: both bits of every pair of b whose high bit is set
   (pairs 10 and 11 are foreground); entries 0-255 are the identity. */
static BYTE mcmsktable[512];
/* Both bits of every pair of b that is not 00 (the pixels a multicolour
   column draws over the background). */
static BYTE mcopaque[256];

void vicii_draw_tables_init(void)
{
    for (int i = 0; i < 256; i++) {
        BYTE m = 0, o = 0;
        for (int p = 0; p < 4; p++) {
            int v = (i >> (p * 2)) & 3;
            if (v & 2)
                m |= (BYTE)(3 << (p * 2));
            if (v)
                o |= (BYTE)(3 << (p * 2));
        }
        mcmsktable[i] = (BYTE)i;
        mcmsktable[256 + i] = m;
        mcopaque[i] = o;
    }
}

/* ------------------------------------------------------------------------
 * Column inputs */

/* Index 25 + n of the raster's foreground mask belongs to column n. */
#define GFX_MSK_COLUMN0 ((32 + 160) / 8 + 1)

typedef struct vicii_column_s {
    int v;   /* matrix byte */
    int c;   /* colour nybble */
    int p;   /* pattern or bitmap byte */
} vicii_column_t;

/* The matrix byte and colour of column n; a column before the first byte
   of a late fetch (vbuf_offset) has none and reads 0. */
static inline void vicii_column_vc(int n, int *v, int *c)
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

static inline int vicii_bitmap_byte(int n, int invalid)
{
    int a = ((vicii.memptr + n) * 8 + (vicii.raster.ycounter & 7)) & 0x1FFF;
    if (invalid)
        a &= 0x9FF;
    if (a & 0x1000)
        return vicii.bitmap_high_ptr[a & 0xFFF];
    return vicii.bitmap_low_ptr[a];
}

/* The live inputs of column n in mode `mode`. */
static inline void vicii_column_live(int mode, int n, vicii_column_t *col)
{
    int rc = vicii.raster.ycounter & 7;
    vicii_column_vc(n, &col->v, &col->c);
    switch (mode) {
    case 0:
    case 1:
        col->p = vicii.chargen_ptr[col->v * 8 + rc];
        break;
    case 4:
    case 5:
        col->p = vicii.chargen_ptr[(col->v & 0x3F) * 8 + rc];
        break;
    case 2:
    case 3:
        col->p = vicii_bitmap_byte(n, 0);
        break;
    case 6:
    case 7:
        col->p = vicii_bitmap_byte(n, 1);
        break;
    default:
        col->p = vicii.idle_data & 0xFF;
        break;
    }
}

/* ------------------------------------------------------------------------
 * The column renderer */

typedef struct vicii_pixels_s {
    BYTE color[8];  /* left to right */
    BYTE draw;      /* pixels the foreground pass writes (bit 7 = leftmost) */
    BYTE mask;      /* foreground mask byte */
    int hires;      /* 1: hires cut rule, 0: multicolour cut rule */
} vicii_pixels_t;

static inline void vicii_hires(vicii_pixels_t *o, int p, int fg, int bg)
{
    for (int i = 0; i < 8; i++)
        o->color[i] = (BYTE)(((p >> (7 - i)) & 1) ? fg : bg);
    o->hires = 1;
}

static inline void vicii_multi(vicii_pixels_t *o, int p, const int colors[4])
{
    for (int i = 0; i < 4; i++) {
        BYTE c = (BYTE)colors[(p >> (6 - 2 * i)) & 3];
        o->color[2 * i] = c;
        o->color[2 * i + 1] = c;
    }
    o->hires = 0;
}

/* Mode `mode` (0-8) with the raster's current_mode `cur` for the idle mode. */
static void vicii_render_column(int mode, int cur, const vicii_column_t *in, int p, vicii_pixels_t *o)
{
    raster_t *r = &vicii.raster;
    int bg = r->background_color;
    int v = in->v, c = in->c;

    switch (mode) {
    case 0: /* standard text */
        vicii_hires(o, p, c, bg);
        o->draw = (BYTE)p;
        o->mask = (BYTE)p;
        break;
    case 1: /* multicolour text */
        if (c & 8) {
            const int colors[4] = { bg, vicii.ext_background_color[0], vicii.ext_background_color[1], c & 7 };
            vicii_multi(o, p, colors);
            o->draw = mcopaque[p];
            o->mask = mcmsktable[256 + p];
        } else {
            vicii_hires(o, p, c, bg);
            o->draw = (BYTE)p;
            o->mask = (BYTE)p;
        }
        break;
    case 2: /* hires bitmap */
        vicii_hires(o, p, v >> 4, v & 0x0F);
        o->draw = 0xFF;
        o->mask = (BYTE)p;
        break;
    case 3: { /* multicolour bitmap */
        const int colors[4] = { bg, v >> 4, v & 0x0F, c };
        vicii_multi(o, p, colors);
        o->draw = mcopaque[p];
        o->mask = mcmsktable[256 + p];
        break;
    }
    case 4: /* extended background text */
        if (v < 64) {
            vicii_hires(o, p, c, bg);
            o->draw = (BYTE)p;
        } else {
            vicii_hires(o, p, c, vicii.ext_background_color[(v >> 6) - 1]);
            o->draw = 0xFF;
        }
        o->mask = (BYTE)p;
        break;
    case 5: /* invalid text: black, mask as multicolour text */
        vicii_hires(o, 0, 0, 0);
        o->draw = 0xFF;
        o->mask = (c & 8) ? mcmsktable[256 + p] : (BYTE)p;
        o->hires = (c & 8) ? 0 : 1;
        break;
    case 6: /* invalid bitmap 1 */
        vicii_hires(o, 0, 0, 0);
        o->draw = 0xFF;
        o->mask = (BYTE)p;
        break;
    case 7: /* invalid bitmap 2 */
        vicii_hires(o, 0, 0, 0);
        o->draw = 0xFF;
        o->mask = mcmsktable[256 + p];
        o->hires = 0;
        break;
    default: /* idle */
        switch (cur) {
        case 0: case 1: case 4:
            vicii_hires(o, p, 0, r->idle_background_color);
            o->mask = (BYTE)p;
            break;
        case 3: {
            const int colors[4] = { bg, 0, 0, 0 };
            vicii_multi(o, p, colors);
            o->mask = mcmsktable[256 + p];
            break;
        }
        case 7:
            vicii_hires(o, 0, 0, 0);
            o->mask = mcmsktable[256 + p];
            break;
        default:
            vicii_hires(o, 0, 0, 0);
            o->mask = (BYTE)p;
            break;
        }
        o->draw = (BYTE)p;
        o->hires = 1;
        break;
    }
}

/* Column n's first pixel relative to the draw pointer. */
static inline int vicii_column_x(int n)
{
    return vicii.screen_borderwidth + vicii.raster.xsmooth + 8 * n;
}

/* Whole column, mask into msk. */
static inline void vicii_put_column(int n, const vicii_pixels_t *o, BYTE *msk)
{
    BYTE *dst = vicii.raster.draw_buffer_ptr + vicii_column_x(n);
    memcpy(dst, o->color, 8);
    msk[GFX_MSK_COLUMN0 + n] = o->mask;
}

/* ------------------------------------------------------------------------
 * Operations shared by the modes */


static void vicii_draw_line_mode(int mode)
{
    raster_t *r = &vicii.raster;
    vicii_column_t in;
    vicii_pixels_t o;
    for (int n = 0; n < VICII_SCREEN_TEXTCOLS; n++) {
        vicii_column_live(mode, n, &in);
        vicii_render_column(mode, r->current_mode, &in, in.p, &o);
        vicii_put_column(n, &o, r->gfx_msk);
    }
}

static void vicii_draw_foreground_mode(int mode, unsigned int xs, unsigned int xe)
{
    raster_t *r = &vicii.raster;
    int s = r->xsmooth_shift_left;
    vicii_column_t in;
    vicii_pixels_t o;

    if (xe >= VICII_SCREEN_TEXTCOLS)
        xe = VICII_SCREEN_TEXTCOLS - 1;
    for (unsigned int n = xs; n <= xe; n++) {
        vicii_column_live(mode, (int)n, &in);
        int p = in.p;
        vicii_render_column(mode, r->current_mode, &in, p, &o);
        BYTE *dst = r->draw_buffer_ptr + vicii_column_x((int)n);
        if (s > 0 && o.hires) {
            /* The lowest s bits are cut: those pixels keep the background. */
            BYTE cut = (BYTE)~((1 << s) - 1);
            p &= cut;
            vicii_render_column(mode, r->current_mode, &in, p, &o);
            o.draw &= cut;
            o.mask &= cut;
        }
        BYTE first = dst[0];
        for (int i = 0; i < 8; i++) {
            if ((o.draw >> (7 - i)) & 1)
                dst[i] = o.color[i];
        }
        if (s > 0 && !o.hires) {
            for (int i = 8 - s; i < 8; i++)
                dst[i] = first;
            o.mask &= (BYTE)~((1 << s) - 1);
        }
        r->gfx_msk[GFX_MSK_COLUMN0 + n] = o.mask;
    }
}

/* Background of pixels xs..xe for modes 0-7. */
static void vicii_draw_background(unsigned int xs_u, unsigned int xe_u)
{
    raster_t *r = &vicii.raster;
    int xs = (int)xs_u, xe = (int)xe_u;
    int g = vicii.screen_borderwidth + r->xsmooth;
    int bg = (r->current_mode >= 5 && r->current_mode <= 7) ? 0 : r->background_color;
    BYTE *line = r->draw_buffer_ptr;

    for (int x = xs; x <= xe; x++)
        line[x] = (BYTE)((x >= g && x < g + 320) ? bg : r->xsmooth_color);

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
    if (xe >= VICII_SCREEN_TEXTCOLS)
        xe = VICII_SCREEN_TEXTCOLS - 1;
    for (unsigned int n = xs; n <= xe; n++) {
        BYTE *dst = r->draw_buffer_ptr + vicii_column_x((int)n);
        for (int i = 0; i < 8; i++) {
            if ((p >> (7 - i)) & 1)
                dst[i] = 0;
        }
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

static void vicii_draw_cached_mode(int mode, raster_cache_t *cache, unsigned int xs, unsigned int xe)
{
    raster_t *r = &vicii.raster;
    vicii_column_t in;
    vicii_pixels_t o;
    BYTE *msk = cache->gfx_msk != nullptr ? cache->gfx_msk : r->gfx_msk;
    if (xe >= VICII_SCREEN_TEXTCOLS)
        xe = VICII_SCREEN_TEXTCOLS - 1;
    for (unsigned int n = xs; n <= xe; n++) {
        in.p = cache->foreground_data[n];
        in.v = cache->background_data[n];
        in.c = cache->color_data_1[n];
        vicii_render_column(mode, r->current_mode, &in, in.p, &o);
        vicii_put_column((int)n, &o, msk);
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
        vicii_draw_cached_mode(m, c, xs, xe);                                                        \
    }                                                                                                \
    static void name##_draw(void)                                                                    \
    {                                                                                                \
        vicii_draw_line_mode(m);                                                                     \
    }                                                                                                \
    static void name##_draw_foreground(unsigned int xs, unsigned int xe)                             \
    {                                                                                                \
        vicii_draw_foreground_mode(m, xs, xe);                                                       \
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
    vicii_draw_cached_mode(VICII_IDLE_MODE, c, xs, xe);
}

static void idle_draw(void)
{
    vicii_draw_line_mode(VICII_IDLE_MODE);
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
