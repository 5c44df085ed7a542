/* nl10draw.cpp - the NL-10's drawing and paper: how a character or a
 * bit-image byte becomes dots in a printer's band, and how line feeds and
 * form feeds move the band out to the printer's output row by row.
 *
 * Dots have two shapes around a centre row R and column X: a plus (R - 1,
 * X), (R, X - 1..X + 1), (R + 1, X) and a block, rows R - 1 to R + 1 in
 * columns X and X + 1; the renderers place them the way the print head's
 * pins overlap on paper. Dots outside the band are dropped: a left margin
 * far to the right, backspaces before bit-image data and long bit-image
 * runs all reach columns outside 0-2431, and magnified sub- and
 * superscript rows below row 144.
 *
 * The band is a ring of rows: moving it up one row only moves the index of
 * its top row, so a page (3172 rows of 2432 dots, 7.7 million output
 * bytes) costs one pass over each row. Nothing here allocates or logs. */
#include "peripherals/nl10types.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * The band */

/* Positions stop growing here: every column beyond is outside the band, and
   an endless Commodore bit-image run must not overflow the position. */
#define NL10_POS_LIMIT (1 << 24)

static inline void nl10_dot(nl10_state_t *s, int row, int col)
{
    if ((unsigned int)row < NL10_BAND_ROWS && (unsigned int)col < NL10_COLUMNS) {
        int r = s->band_top + row;
        if (r >= NL10_BAND_ROWS)
            r -= NL10_BAND_ROWS;
        s->band[r][col] = 1;
    }
}

static void nl10_plus(nl10_state_t *s, int row, int col)
{
    nl10_dot(s, row - 1, col);
    nl10_dot(s, row, col - 1);
    nl10_dot(s, row, col);
    nl10_dot(s, row, col + 1);
    nl10_dot(s, row + 1, col);
}

static void nl10_block(nl10_state_t *s, int row, int col)
{
    for (int r = row - 1; r <= row + 1; r++) {
        nl10_dot(s, r, col);
        nl10_dot(s, r, col + 1);
    }
}

void nl10_band_clear(nl10_state_t *s)
{
    memset(s->band, 0, sizeof s->band);
    s->band_top = 0;
}

/* Band row 0 to the output; the band moves up and its new last row is
   paper. */
static void nl10_send_row(nl10_state_t *s, unsigned int prnr)
{
    BYTE *row = s->band[s->band_top];
    for (int col = 0; col < NL10_COLUMNS; col++)
        output_device_putc(prnr, row[col] ? '*' : ' ');
    output_device_putc(prnr, '\n');
    memset(row, 0, NL10_COLUMNS);
    if (++s->band_top == NL10_BAND_ROWS)
        s->band_top = 0;
}

/* ------------------------------------------------------------------------
 * Glyphs and widths */

/* The columns a proportional glyph uses. The attribute's end can name
   columns up to 15; a glyph has 11. */
static void nl10_prop_columns(const BYTE *glyph, int *start, int *end)
{
    *start = (glyph[0] & NL10_ATTR_START) >> 4;
    *end = glyph[0] & NL10_ATTR_END;
    if (*end > NL10_DRAFT_COLUMNS)
        *end = NL10_DRAFT_COLUMNS;
}

const BYTE *nl10_glyph(const nl10_state_t *s, BYTE c)
{
    BYTE g = s->map[c];
    if (g >= NL10_NLQ_GLYPHS)
        return nullptr;
    int user = (s->flags & NL10_USER) && c >= NL10_USER_FIRST
               && c < NL10_USER_FIRST + NL10_USER_CHARS;
    if (s->flags & NL10_NLQ) {
        if (user)
            return s->user_nlq[c - NL10_USER_FIRST];
        return s->flags & NL10_ITALIC ? nl10_nlq_italic[g] : nl10_nlq_roman[g];
    }
    if (user)
        return s->user_draft[c - NL10_USER_FIRST];
    return &nl10_rom[g * NL10_DRAFT_BYTES];
}

/* Widths are real numbers: condensed pica is 17.5 columns, which the
   renderer draws as 18 and 17 in turn. */
double nl10_char_width(const nl10_state_t *s, BYTE c, int ignore_proportional)
{
    const BYTE *glyph = nl10_glyph(s, c);
    if (glyph == nullptr)
        return 0.0;
    unsigned int f = s->flags;
    double width;
    if (f & NL10_NLQ)
        width = 30.0;
    else if (f & NL10_ELITE)
        width = f & NL10_CONDENSED ? 15.0 : 25.0;
    else
        width = f & NL10_CONDENSED ? 17.5 : 30.0;
    if (!(f & NL10_NLQ) && (f & NL10_PROPORTIONAL) && !ignore_proportional) {
        int start, end;
        nl10_prop_columns(glyph, &start, &end);
        width = width / NL10_DRAFT_COLUMNS * (end - start) + 1.0;
    }
    width *= s->mag;
    if (f & (NL10_DOUBLE | NL10_ONELINE))
        width *= 2.0;
    return width;
}

/* The horizontal repeat of a character: magnification, doubled by either
   double width. */
static int nl10_expansion(const nl10_state_t *s)
{
    return s->flags & (NL10_DOUBLE | NL10_ONELINE) ? 2 * s->mag : s->mag;
}

/* A block at every fourth column from x0 up to the position. */
static void nl10_underline(nl10_state_t *s, int x0, int row)
{
    for (int i = x0; i < s->pos; i++)
        if ((i & 3) == 1)
            nl10_block(s, row, i);
}

/* ------------------------------------------------------------------------
 * Renderers */

/* Draft: 11 columns of 8 pins (9 with the descender shift). Odd columns
   are half a step apart from even ones, so at single width a dot in an odd
   column is a block bridging the step; the emphasized pass repeats every
   dot a little to the right, double strike a little lower. */
void nl10_render_draft(nl10_state_t *s, BYTE c)
{
    const BYTE *glyph = nl10_glyph(s, c);
    if (glyph == nullptr)
        return;
    unsigned int f = s->flags;
    int mag = s->mag;
    int e = nl10_expansion(s);
    int t = f & (NL10_SUPER | NL10_SUB) ? 2 : 4; /* rows between pins */
    int u = f & NL10_SUB ? 16 : 0;               /* subscript's drop */
    int passes = f & NL10_EMPHASIZED ? 2 : 1;
    int strikes = f & NL10_STRIKE ? 2 : 1;
    int condensed = (f & NL10_CONDENSED) && !(f & (NL10_EMPHASIZED | NL10_STRIKE));
    int elite = !condensed && (f & NL10_ELITE);
    int underline = f & NL10_UNDERLINE;
    int drop = glyph[0] & NL10_ATTR_HIGH ? 0 : 1;
    int first = 0, end = NL10_DRAFT_COLUMNS;
    if (f & NL10_PROPORTIONAL)
        nl10_prop_columns(glyph, &first, &end);
    int lo = s->half == 2 ? 4 : 0;
    int hi = s->half == 1 ? 3 : 7;
    int x0 = s->pos;

    for (int j = first; j < end; j++) {
        BYTE column = glyph[j + 1];
        int x = s->pos;
        for (int l = lo; l <= hi; l++) {
            if (!((column >> (7 - l)) & 1))
                continue;
            int v = l + drop;
            for (int a = 0; a < passes; a++)
                for (int b = 0; b < strikes; b++)
                    for (int m = 0; m < mag; m++) {
                        if (underline && v == 8 && m == 0)
                            continue; /* the underline takes the ninth pin */
                        int row = (v * mag + m) * t + u + 2 * b + 1;
                        for (int k = 0; k < e; k++) {
                            int odd = (j + a) & 1;
                            if (condensed) {
                                if (e == 1 && odd)
                                    nl10_block(s, row, x + a - 1);
                                else
                                    nl10_plus(s, row, x + 2 * a + 3 * k);
                            } else if (elite) {
                                nl10_plus(s, row, x + 3 * a + 4 * k);
                            } else if (e == 1 && odd) {
                                nl10_block(s, row, x + 2 * a);
                            } else {
                                nl10_plus(s, row, x + 3 * a + 5 * k);
                            }
                        }
                    }
        }
        if (condensed)
            s->pos += e > 1 ? 3 * (e / 2) : (j & 1 ? 1 : 2);
        else if (elite)
            s->pos += 2 * e;
        else
            s->pos += e > 1 ? 5 * (e / 2) : (j & 1 ? 3 : 2);
    }
    if (condensed)
        s->pos += s->char_count % 5 % 2 == 0 ? e + e / 2 : e / 2;
    else if (elite)
        s->pos += 3 * e;
    else
        s->pos += 3 * e - e / 2;
    if (underline)
        nl10_underline(s, x0, mag * 8 * t + u + 1);
}

/* NLQ: 23 columns of 16 half rows, each half row 2 band rows below the
   last; the columns of a pass are drawn as blocks in the pairs where the
   head moves in half steps. */
void nl10_render_nlq(nl10_state_t *s, BYTE c)
{
    const BYTE *glyph = nl10_glyph(s, c);
    if (glyph == nullptr)
        return;
    int mag = s->mag;
    int e = nl10_expansion(s);
    int underline = s->flags & NL10_UNDERLINE;
    int drop = glyph[0] & NL10_ATTR_HIGH ? 0 : 1;
    int lo = s->half == 2 ? 8 : 0;
    int hi = s->half == 1 ? 7 : 15;
    int x0 = s->pos;

    for (int j = 0; j < NL10_NLQ_COLUMNS; j++) {
        BYTE pass1 = glyph[1 + j];
        BYTE pass2 = glyph[NL10_NLQ_PASS2 + j];
        int plus = (j & 2) || e > 1;
        for (int k = 0; k < e; k++) {
            int col = s->pos - e / 2 + k;
            for (int l = lo; l <= hi; l++) {
                BYTE bits = l & 1 ? pass2 : pass1;
                if (!((bits >> (7 - l / 2)) & 1))
                    continue;
                int v = l + drop;
                for (int m = 0; m < mag; m++) {
                    if (underline && v == 16 && m == 0)
                        continue;
                    int row = 2 * (v * mag + m) + 1;
                    if (plus)
                        nl10_plus(s, row, col);
                    else
                        nl10_block(s, row, col);
                }
            }
            s->pos += (j * e + k) % 4 == 1 ? 2 : 1;
        }
    }
    s->pos += e;
    if (underline)
        nl10_underline(s, x0, 32 * mag + 1);
}

/* Reverse: the paper around the draft glyph's dots is printed, seven pin
   rows high and twelve columns wide; a dot is paper where the glyph has a
   dot in that column or the one before it. */
void nl10_render_reverse(nl10_state_t *s, BYTE c)
{
    const BYTE *glyph = nl10_glyph(s, c);
    if (glyph == nullptr)
        return;
    int e = nl10_expansion(s);
    for (int i = 0; i <= NL10_DRAFT_COLUMNS; i++) {
        BYTE here = i < NL10_DRAFT_COLUMNS ? glyph[i + 1] : 0;
        BYTE before = i > 0 ? glyph[i] : 0;
        BYTE paper = (BYTE)~(here | before);
        for (int k = 0; k < e; k++) {
            for (int l = 0; l < 7; l++) {
                if (!((paper >> (7 - l)) & 1))
                    continue;
                if (i & 1)
                    nl10_block(s, 4 * l + 1, s->pos);
                else
                    nl10_plus(s, 4 * l + 1, s->pos);
            }
            s->pos += (i * e + k) & 1 ? 3 : 2;
        }
    }
}

/* ------------------------------------------------------------------------
 * Bit-image columns */

/* The eight pins of a counted mode, bit 7 at the top. */
static void nl10_pins8(nl10_state_t *s, BYTE d, int col, int plus)
{
    for (int i = 0; i < 8; i++) {
        if (!((d >> (7 - i)) & 1))
            continue;
        if (plus)
            nl10_plus(s, 4 * i + 1, col);
        else
            nl10_block(s, 4 * i + 1, col);
    }
}

/* The seven pins of a Commodore mode, bit 0 at the top. */
static void nl10_pins7(nl10_state_t *s, BYTE d, int col, int plus)
{
    for (int i = 0; i < 7; i++) {
        if (!((d >> i) & 1))
            continue;
        if (plus)
            nl10_plus(s, 4 * i + 1, col);
        else
            nl10_block(s, 4 * i + 1, col);
    }
}

/* The densities differ in how far the head moves between columns; where
   it moves in thirds or halves of a step, some columns are blocks. The
   count is the bit-image count before this column is taken off it. */
void nl10_bitimage_column(nl10_state_t *s, BYTE d)
{
    int x = s->pos;
    int n = s->bitcount;
    switch (s->bitmode) {
    case 1: /* ESC 'K': single density */
        nl10_pins8(s, d, x, 1);
        s->pos += 5;
        break;
    case 2: /* ESC 'L', 'Y': double density */
        nl10_pins8(s, d, x, n & 1);
        s->pos += n & 1 ? 2 : 3;
        break;
    case 3: /* ESC 'Z': quadruple density */
        nl10_pins8(s, d, x, n % 4 != 0);
        s->pos += n % 4 == 0 ? 2 : 1;
        break;
    case 4: /* ESC '*' 4: CRT graphics */
        nl10_pins8(s, d, x, n % 4 != 3);
        s->pos += n % 4 == 0 ? 3 : 4;
        break;
    case 5: /* ESC '*' 5: plotter graphics */
        nl10_pins8(s, d, x, 1);
        if (n % 6 == 0)
            nl10_pins8(s, d, x + 1, 1);
        s->pos += n % 6 == 0 ? 5 : 4;
        break;
    case 6: /* ESC '*' 6: CRT graphics II */
        nl10_pins8(s, d, x, n % 3 == 2);
        s->pos += n % 3 == 0 ? 4 : 3;
        break;
    case NL10_BIT_CBM_PLAIN: /* code 8 */
        nl10_pins7(s, d, x, 1);
        s->pos += 5;
        break;
    case NL10_BIT_CBM_REVERSE: /* ESC 18: the clear bits print */
        nl10_pins7(s, (BYTE)~d, x, 1);
        s->pos += 5;
        break;
    case NL10_BIT_CBM_DENSE: /* code 9 */
        nl10_pins7(s, d, x, n & 1);
        s->pos += n & 1 ? 2 : 3;
        /* Only the column's parity matters; the mask keeps the counter
           from overflowing in an endless run. */
        s->bitcount = (n + 1) & 0xFFFF;
        break;
    default:
        return;
    }
    if (s->pos > NL10_POS_LIMIT)
        s->pos = NL10_POS_LIMIT;
}

/* ------------------------------------------------------------------------
 * Paper */

/* One row of paper movement: the page's two empty top rows first, then
   band row 0; after 3170 rows the two empty bottom rows end the page. */
static void nl10_feed_row(nl10_state_t *s, unsigned int prnr)
{
    while (s->page_row < NL10_PAGE_TOP) {
        output_device_putc(prnr, '\n');
        s->page_row++;
    }
    nl10_send_row(s, prnr);
    s->page_row++;
    if (s->page_row >= NL10_PAGE_END) {
        for (int i = NL10_PAGE_END; i < NL10_PAGE_ROWS; i++)
            output_device_putc(prnr, '\n');
        s->line = 0;
        s->phase = 0;
        s->page_row = 0;
    }
}

/* A spacing unit is 4/3 row: every third unit moves two rows. At the
   factory spacing of 36 units a line is 48 rows and a page 66 lines. */
void nl10_line_feed(nl10_state_t *s, unsigned int prnr)
{
    for (int n = 0; n < s->spacing; n++) {
        int rows = s->phase % 3 == 1 ? 2 : 1;
        s->phase++;
        for (int r = 0; r < rows; r++)
            nl10_feed_row(s, prnr);
    }
    s->line++;
}

/* The band goes out as it stands (on a fresh page without the empty top
   rows), but no further than the page's printed rows: dots below the
   page's end are lost with the rest of the band, so every page is 3172
   rows and the next page starts with its first row. */
void nl10_print_page(nl10_state_t *s, unsigned int prnr)
{
    for (int r = 0; r < NL10_BAND_ROWS && s->page_row < NL10_PAGE_END; r++) {
        nl10_send_row(s, prnr);
        s->page_row++;
    }
    nl10_band_clear(s);
    for (; s->page_row < NL10_PAGE_ROWS; s->page_row++)
        output_device_putc(prnr, '\n');
    s->line = 1;
    s->phase = 0;
    s->page_row = 0;
}

/* The line feeds of nl10_line_feed, counted instead of sent. */
int nl10_reaches_line(const nl10_state_t *s, int line)
{
    int current = s->line;
    int phase = s->phase;
    int row = s->page_row < NL10_PAGE_TOP ? NL10_PAGE_TOP : s->page_row;
    while (current < line) {
        for (int n = 0; n < s->spacing; n++) {
            row += phase % 3 == 1 ? 2 : 1;
            phase++;
            if (row >= NL10_PAGE_END)
                return 0;
        }
        current++;
    }
    return 1;
}
