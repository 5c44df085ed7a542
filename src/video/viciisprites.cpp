/* viciisprites.cpp - the eight VIC-II sprites: the sprite registers' effect
 * on the raster's sprite records in the middle of a line, the DMA state
 * machine (turn-on, memory counter, Y expansion, turn-off, crunch), the
 * sprite data fetches and the drawing of a line's sprites with priority,
 * multicolour, X expansion, wrap-around, both collision kinds and the
 * distortion of sprites so far right that their display overlaps their own
 * data fetch.
 *
 * The fetch alarm calls the DMA check and the fetches; the raster calls the
 * drawing once per line (or per segment between mid-line changes). */
#include "video/vicii.h"

#include "framework/lib.h"
#include "machine/maincpu.h"
#include "video/viciitypes.h"

#include <cstdint>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

/* MC increment when Y expansion is cleared exactly in cycle 15. */
const int vicii_sprite_crunch_table[64] = {
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8, 7, 8,
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -8, -9, -8,
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, 8, 7, 8,
    1, 4, 3, 4, 1, 0, -1, 0, 1, 4, 3, 4, 1, -40, -41, 0,
};

/* One byte per raster pixel from -104 on: the sprites already drawn there
   in this line. */
static BYTE *sprite_line_buffer;
static int sprite_line_buffer_size;

/* Sprite data words hold the three bytes of a line as bits 23-0, bit 23
   being the leftmost pixel. */
#define SPRITE_DATA(b0, b1, b2) (((DWORD)(b0) << 16) | ((DWORD)(b1) << 8) | (DWORD)(b2))

/* ------------------------------------------------------------------------
 * X position */

void vicii_sprites_set_x_position(int n, int new_x, int raster_x)
{
    raster_sprite_t *s = &vicii.raster.sprite_status->sprites[n];
    int wrap = vicii.sprite_wrap_x;
    int x = new_x + 8;

    if (x >= wrap - 104)
        x = x <= 511 ? x - wrap : wrap;

    if (x < s->x) {
        if (raster_x + 8 <= x)
            s->x = x;
        else if (raster_x + 8 < s->x)
            s->x = wrap; /* the old place is not drawn yet, the new one passed */
    } else if (raster_x + 8 < s->x) {
        s->x = x;
    }
    raster_changes_add_int(&vicii.raster.changes->next_line, 0, &s->x, x);
}

/* ------------------------------------------------------------------------
 * Register effects */

void vicii_sprites_store_enable(BYTE value, int cycle)
{
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    cycle_count_t line_start = vicii_line_start(maincpu_clk);
    int line = vicii_raster_line(maincpu_clk);

    /* Enabled right after the check: the check is made once more. */
    if (cycle == vicii.sprite_fetch_cycle + 1 && (value & ~ss->enabled)) {
        vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
        vicii.fetch_clk = line_start + (cycle_count_t)(vicii.sprite_fetch_cycle + 1);
        alarm_set(vicii.raster_fetch_alarm, vicii.fetch_clk);
    }

    /* The first sprite turned on while the fetch alarm skips lines: bring
       the sprite check back. */
    if (ss->enabled == 0 && ss->dma_msk == 0 && ss->new_dma_msk == 0 && value != 0
        && ((vicii.fetch_idx == VICII_FETCH_MATRIX && vicii.fetch_clk > maincpu_clk && cycle > 11
             && cycle <= vicii.sprite_fetch_cycle)
            || line < vicii.first_dma_line || line > vicii.last_dma_line)) {
        cycle_count_t clk = line_start + (cycle_count_t)vicii.sprite_fetch_cycle;
        if (cycle > vicii.sprite_fetch_cycle)
            clk += (cycle_count_t)vicii.cycles_per_line;
        if (clk < vicii.fetch_clk) {
            vicii.fetch_idx = VICII_CHECK_SPRITE_DMA;
            vicii.fetch_clk = clk;
            alarm_set(vicii.raster_fetch_alarm, clk);
        }
    }

    ss->enabled = value;
    vicii.regs[0x15] = value;
}

void vicii_sprites_store_y_expand(BYTE value, int cycle)
{
    if (vicii.regs[0x17] == value)
        return;
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *s = &ss->sprites[n];
        int bit = (value >> n) & 1;
        s->y_expanded = bit;
        if (!bit && !s->exp_flop) {
            if (cycle == 15)
                s->memptr_inc = vicii_sprite_crunch_table[s->memptr];
            else if (cycle < 15)
                s->memptr_inc = 3;
            s->exp_flop = 1;
        }
    }
    vicii.regs[0x17] = value;
}

void vicii_sprites_store_priority(BYTE value, int cycle)
{
    if (vicii.regs[0x1B] == value)
        return;
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    int p = cycle * 8 - 104;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *s = &ss->sprites[n];
        int bit = (value >> n) & 1;
        if (s->x >= p)
            s->in_background = bit;
        else
            raster_changes_add_int(&vicii.raster.changes->next_line, 0, &s->in_background, bit);
    }
    vicii.regs[0x1B] = value;
}

void vicii_sprites_store_multicolor(BYTE value, int cycle)
{
    if (vicii.regs[0x1C] == value)
        return;
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    for (int n = 0; n < VICII_NUM_SPRITES; n++)
        vicii_change_int_at_sprite_pixel(cycle * 8 - 98, &ss->sprites[n].multicolor, (value >> n) & 1);
    vicii.regs[0x1C] = value;
}

void vicii_sprites_store_x_expand(BYTE value, int cycle)
{
    int changed = vicii.regs[0x1D] ^ value;
    if (!changed)
        return;
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    int p = cycle * 8 - 98;
    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        if (!(changed & (1 << n)))
            continue;
        raster_sprite_t *s = &ss->sprites[n];
        int on = (value >> n) & 1;
        vicii_change_int_at_sprite_pixel(p, &s->x_expanded, on);
        if (s->x < p) {
            /* Keep the data position continuous at p. */
            if (on)
                s->x_shift_sum += s->x - p;
            else
                s->x_shift_sum += (p - s->x) / 2;
            vicii_change_int_at_sprite_pixel(p, &s->x_shift, s->x_shift_sum);
        }
    }
    vicii.regs[0x1D] = value;
}

/* ------------------------------------------------------------------------
 * DMA */

static void vicii_sprite_turn_on(raster_sprite_status_t *ss, raster_sprite_t *s, int n)
{
    ss->new_dma_msk |= (BYTE)(1 << n);
    s->dma_flag = 1;
    s->memptr = 0;
    s->exp_flop = s->y_expanded ? 0 : 1;
    s->memptr_inc = s->exp_flop ? 3 : 0;
}

void vicii_sprites_check_dma(int line)
{
    raster_sprite_status_t *ss = vicii.raster.sprite_status;

    DWORD *t = ss->sprite_data;
    ss->sprite_data = ss->new_sprite_data;
    ss->new_sprite_data = t;

    if (ss->enabled || ss->dma_msk) {
        ss->new_dma_msk = ss->dma_msk;
        for (int n = 0; n < VICII_NUM_SPRITES; n++) {
            raster_sprite_t *s = &ss->sprites[n];
            int matches = (ss->enabled & (1 << n)) && s->y == (line & 0xFF);
            if (!s->dma_flag) {
                if (matches)
                    vicii_sprite_turn_on(ss, s, n);
                continue;
            }
            s->memptr = (s->memptr + s->memptr_inc) & 0x3F;
            if (s->y_expanded)
                s->exp_flop ^= 1;
            s->memptr_inc = s->exp_flop ? 3 : 0;
            if (s->memptr == 63) {
                s->dma_flag = 0;
                ss->new_dma_msk &= (BYTE)~(1 << n);
                if (matches)
                    vicii_sprite_turn_on(ss, s, n);
            }
        }
    }

    if (ss->dma_msk || ss->new_dma_msk)
        vicii_sprites_clear_line_buffer();
}

void vicii_sprites_fetch(int n)
{
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    raster_sprite_t *s = &ss->sprites[n];
    int p = vicii.screen_base[0x3F8 + n];
    const BYTE *src;
    unsigned int a = (((unsigned int)vicii.vbank_phi1 + (unsigned int)p * 64) & vicii.vaddr_mask_phi1)
                     | vicii.vaddr_offset_phi1;
    a &= 0xFFFF;

    /* A block at $3000-$3FFF of the bank reads ROMH in ultimax mode; else
       the character ROM window or RAM. */
    if (vicii_cart_ultimax_phi1()) {
        if ((a & 0x3FFF) >= 0x3000)
            src = vicii_cart_romh_bank() + 0x1000 + (a & 0xFC0);
        else
            src = vicii.ram_base_phi1 + a;
    } else if ((a & vicii.vaddr_chargen_mask_phi1) == vicii.vaddr_chargen_value_phi1) {
        src = vicii_chargen_rom() + (a & 0xFC0);
    } else {
        src = vicii.ram_base_phi1 + a;
    }
    int mc = s->memptr;
    ss->new_sprite_data[n] = SPRITE_DATA(src[mc & 0x3F], src[(mc + 1) & 0x3F], src[(mc + 2) & 0x3F]);
}

/* ------------------------------------------------------------------------
 * Drawing */

/* B of the $FF/B/$FF case: the latest $3FFF write that the chip saw before
   the sprite's pointer fetch. */
static BYTE vicii_sprite_idle_byte(int n)
{
    int cpl = vicii.cycles_per_line;
    int limit = (2 * n + 57) % cpl;
    unsigned int cur = vicii.raster.current_line;

    for (int pass = 0; pass < 2; pass++) {
        const vicii_idle_3fff_t *list = pass == 0 ? vicii.idle_3fff : vicii.idle_3fff_old;
        int num = pass == 0 ? vicii.num_idle_3fff : vicii.num_idle_3fff_old;
        if (list == nullptr)
            continue;
        for (int i = num - 1; i >= 0; i--) {
            unsigned int line = (list[i].clk / (cycle_count_t)cpl) % (cycle_count_t)vicii.screen_height;
            int cycle = (int)(list[i].clk % (cycle_count_t)cpl);
            if (line <= cur && cycle <= limit)
                return list[i].value;
        }
    }
    return vicii.ram_base_phi2[vicii.vbank_phi2 + 0x3FFF];
}

/* The foreground mask of the graphics for the 64 raster pixels from
   px0 on, as bits 63 (pixel px0) down to 0; a pixel outside the mask is
   background. */
static inline uint64_t vicii_sprite_fg_bits(const BYTE *gfx_msk, int px0)
{
    int g = px0 - vicii.raster.xsmooth;
    int idx = (g >> 3) + 21;
    int sh = g & 7;
    uint64_t bits = 0;
    for (int k = 0; k < 8; k++) {
        unsigned int j = (unsigned int)(idx + k);
        bits = (bits << 8) | (j <= 255 ? gfx_msk[j] : 0);
    }
    if (sh) {
        unsigned int j = (unsigned int)(idx + 8);
        BYTE next = j <= 255 ? gfx_msk[j] : 0;
        bits = (bits << sh) | (uint64_t)(next >> (8 - sh));
    }
    return bits;
}

#define SPRITE_PIX_MAX 64

/* Bit of sprite pixel i in the 64-bit pixel sets (bit 63 = pixel 0). */
#define SPRITE_PIX_BIT(i) ((uint64_t)1 << (63 - (i)))

/* Eight pixels of a line as one word, a byte each in memory order. */
#define SPRITE_BYTES_ALL 0x0101010101010101ull

/* sprite_bytes[b]: byte j is $FF where bit 7 - j of b is set. */
static uint64_t sprite_bytes[256];

static void vicii_sprites_tables_init(void)
{
    for (int b = 0; b < 256; b++) {
        BYTE m[8];
        for (int j = 0; j < 8; j++)
            m[j] = ((b >> (7 - j)) & 1) ? 0xFF : 0x00;
        memcpy(&sprite_bytes[b], m, sizeof m);
    }
}

static inline uint64_t sprite_load8(const BYTE *p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

static inline void sprite_store8(BYTE *p, uint64_t w)
{
    memcpy(p, &w, sizeof w);
}

/* The OR of the eight bytes. */
static inline BYTE sprite_or_bytes(uint64_t w)
{
    w |= w >> 32;
    w |= w >> 16;
    w |= w >> 8;
    return (BYTE)w;
}

/* $FF in every byte of w that is 0, 0 in the others. */
static inline uint64_t sprite_zero_bytes(uint64_t w)
{
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t nonzero = (((w & low7) + low7) | w) & ~low7; /* high bit of each non-zero byte */
    return ~((nonzero >> 7) * 0xFF);
}

/* Draws sprite n at X with the data word d. */
static void vicii_sprite_draw_one(int n, int X, DWORD d, BYTE *line_ptr, const BYTE *gfx_msk, int first,
                                  int last, BYTE *coll)
{
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    raster_sprite_t *s = &ss->sprites[n];
    signed char col[SPRITE_PIX_MAX];
    uint64_t opaque = 0; /* pixels with a colour */
    uint64_t run = 0;    /* pixels repeated past the end of the data */
    int pw = s->x_expanded ? 2 : 1;
    int total = 24 * pw;
    int i;

    /* The visible part of the sprite: pixels i0..i1. */
    int minpx = -VICII_EXTRA_LEFT_BORDER;
    int maxpx = vicii.sprite_wrap_x - VICII_EXTRA_LEFT_BORDER - 1;
    int i0 = (first > minpx ? first : minpx) - X;
    int i1 = (last < maxpx ? last : maxpx) - X;
    if (i0 < 0)
        i0 = 0;

    if (s->multicolor) {
        int colors[4] = { -1, ss->mc_sprite_color_1, s->color, ss->mc_sprite_color_2 };
        for (int p = 0; p < 12; p++) {
            int v = (d >> (22 - 2 * p)) & 3;
            for (i = 0; i < 2 * pw; i++)
                col[p * 2 * pw + i] = (signed char)colors[v];
        }
    } else {
        for (int b = 0; b < 24; b++) {
            int v = (d >> (23 - b)) & 1;
            for (i = 0; i < pw; i++)
                col[b * pw + i] = v ? (signed char)s->color : (signed char)-1;
        }
    }

    /* The data end early when the sprite overlaps its own fetch. */
    int k = 363 + 16 * n - s->x;
    int lo = (s->x_expanded ? 314 : 338) + 16 * n;
    if (s->x > lo && s->x < 363 + 16 * n) {
        if (!s->multicolor) {
            for (i = k; i < k + 7; i++)
                col[i] = col[k - 1];
            total = k + 7;
        } else {
            int pairw = 2 * pw;
            int j = (k - 1) / pairw;
            int start = j * pairw;
            int end = start + pairw;
            if (start == k - 1) {
                int v = (d >> (22 - 2 * j)) & 2;
                for (i = start; i < end; i++)
                    col[i] = v ? (signed char)s->color : (signed char)-1;
            }
            signed char rv = col[start];
            for (i = end; i <= k + 6; i++) {
                col[i] = rv;
                run |= SPRITE_PIX_BIT(i);
            }
            total = end > k + 7 ? end : k + 7;
        }
    }

    if (i1 > total - 1)
        i1 = total - 1;
    if (i0 > i1)
        return;
    for (i = i0; i <= i1; i++) {
        if (col[i] >= 0)
            opaque |= SPRITE_PIX_BIT(i);
    }
    if (opaque == 0)
        return;

    BYTE bit = (BYTE)(1 << n);
    uint64_t fg = vicii_sprite_fg_bits(gfx_msk, X);
    /* Both point at pixel i0, the first one inside the line. */
    BYTE *lb = sprite_line_buffer + (X + i0 + VICII_EXTRA_LEFT_BORDER);
    BYTE *dst = line_ptr + (X + i0);
    BYTE c = *coll;

    if (opaque & ~run & fg)
        ss->sprite_background_collisions |= bit;
    uint64_t hidden = s->in_background ? fg & ~run : 0; /* pixels behind the graphics */
    uint64_t bitw = SPRITE_BYTES_ALL * bit;
    i = i0;
    /* Eight pixels at a time, one byte each. */
    for (; i + 7 <= i1; i += 8) {
        unsigned int ob = (unsigned int)(opaque << i >> 56);
        if (ob == 0)
            continue;
        uint64_t om = sprite_bytes[ob];
        uint64_t rm = sprite_bytes[(unsigned int)(run << i >> 56)];
        uint64_t hm = sprite_bytes[(unsigned int)(hidden << i >> 56)];
        uint64_t prev = sprite_load8(lb + (i - i0));
        c |= sprite_or_bytes(prev & om & ~rm);
        c |= (BYTE)(sprite_or_bytes(prev & om & rm) & ~bit);
        sprite_store8(lb + (i - i0), prev | (bitw & om));
        uint64_t dm = om & sprite_zero_bytes(prev) & ~hm;
        if (dm != 0) {
            uint64_t colw;
            memcpy(&colw, col + i, sizeof colw);
            BYTE *d = dst + (i - i0);
            sprite_store8(d, (sprite_load8(d) & ~dm) | (colw & dm));
        }
    }
    /* The rest one at a time. */
    for (; i <= i1; i++) {
        uint64_t b = SPRITE_PIX_BIT(i);
        if (!(opaque & b))
            continue;
        BYTE prev = lb[i - i0];
        lb[i - i0] = (BYTE)(prev | bit);
        if (run & b) {
            c |= (BYTE)(prev & ~bit);
            if (prev == 0)
                dst[i - i0] = (BYTE)col[i];
            continue;
        }
        c |= prev;
        if (prev == 0 && !(hidden & b))
            dst[i - i0] = (BYTE)col[i];
    }
    *coll = c;
}

void vicii_sprites_draw(BYTE *line_ptr, BYTE *gfx_msk, int first, int last)
{
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    if (!(ss->dma_msk | ss->new_dma_msk) || sprite_line_buffer == nullptr)
        return;

    for (int n = 0; n < VICII_NUM_SPRITES; n++) {
        raster_sprite_t *s = &ss->sprites[n];
        BYTE bit = (BYTE)(1 << n);
        int dma_now = ss->dma_msk & bit;
        int dma_next = ss->new_dma_msk & bit;
        if (!(dma_now || dma_next) || s->x >= vicii.sprite_wrap_x)
            continue;

        int width = (s->x_expanded ? 48 : 24) + 7;
        BYTE coll = 0;
        for (int pos = 0; pos < 2; pos++) {
            int X = s->x + s->x_shift - (pos ? vicii.sprite_wrap_x : 0);
            if (X + width - 1 < first || X > last)
                continue;
            DWORD d;
            if (dma_now && X <= 363) {
                d = ss->sprite_data[n];
            } else if (dma_next && X > 363) {
                if (!dma_now)
                    ss->sprite_data[n] = SPRITE_DATA(0xFF, vicii_sprite_idle_byte(n), 0xFF);
                d = ss->sprite_data[n];
                if (X > 374 + 16 * n)
                    d = ss->new_sprite_data[n];
            } else {
                continue;
            }
            vicii_sprite_draw_one(n, X, d, line_ptr, gfx_msk, first, last, &coll);
        }
        if (coll)
            ss->sprite_sprite_collisions |= (BYTE)(coll | bit);
    }

    vicii.sprite_sprite_latch |= ss->sprite_sprite_collisions;
    vicii.sprite_background_latch |= ss->sprite_background_collisions;
}

static void vicii_sprites_draw_line(BYTE *line_ptr, BYTE *gfx_msk)
{
    vicii_sprites_draw(line_ptr, gfx_msk, -VICII_EXTRA_LEFT_BORDER,
                       vicii.cycles_per_line * 8 - VICII_EXTRA_LEFT_BORDER - 1);
}

void vicii_sprites_merge_cached_collisions(raster_cache_t *entry)
{
    vicii.sprite_sprite_latch |= entry->sprite_sprite_collisions;
    vicii.sprite_background_latch |= entry->sprite_background_collisions;
}

void vicii_sprites_reset_line(void)
{
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    if (ss == nullptr)
        return;
    for (unsigned int n = 0; n < ss->num_sprites; n++) {
        ss->sprites[n].x_shift = 0;
        ss->sprites[n].x_shift_sum = 0;
    }
    ss->sprite_sprite_collisions = 0;
    ss->sprite_background_collisions = 0;
}

/* ------------------------------------------------------------------------
 * Line buffer, init, shutdown */

void vicii_sprites_set_line_length(void)
{
    int size = vicii.sprite_wrap_x > 0 ? vicii.sprite_wrap_x : 504;
    if (size != sprite_line_buffer_size || sprite_line_buffer == nullptr) {
        lib_free(sprite_line_buffer);
        sprite_line_buffer = (BYTE *)lib_calloc((size_t)size, 1);
        sprite_line_buffer_size = size;
    }
}

void vicii_sprites_clear_line_buffer(void)
{
    if (sprite_line_buffer != nullptr)
        memset(sprite_line_buffer, 0, (size_t)sprite_line_buffer_size);
}

void vicii_sprites_init(void)
{
    vicii_sprites_tables_init();
    raster_sprite_status_t *ss = vicii.raster.sprite_status;
    vicii_sprites_set_line_length();
    if (ss == nullptr)
        return;
    ss->draw_function = vicii_sprites_draw_line;
    ss->cache_function = vicii_sprites_merge_cached_collisions;
    ss->draw_partial_function = vicii_sprites_draw;
}

void vicii_sprites_shutdown(void)
{
    lib_free(sprite_line_buffer);
    sprite_line_buffer = nullptr;
    sprite_line_buffer_size = 0;
}
