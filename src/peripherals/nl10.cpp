/* nl10.cpp - the printer driver "nl10": a nine-pin dot-matrix printer with
 * a Commodore interface, the way a program on the computer drives it.
 *
 * The interpreter takes the computer's bytes one at a time: bit-image
 * data, quote mode (control codes printed as the symbols the printer's ROM
 * spells out), the control codes and escape sequences of its two command
 * sets (Commodore mode after power-on, standard mode after ESC ']' 1),
 * and printable characters, drawn in draft or near letter quality with
 * the print attributes, national character sets, user-defined characters
 * and a macro. Drawing and paper movement are in nl10draw.cpp.
 *
 * The fonts come from the printer's 32 KB ROM, the system file
 * "nl10-cbm", which zemu does not ship: without it characters print as
 * paper while bit-image graphics still print.
 *
 * Each of the three printers has its own state; the ROM, the NLQ fonts
 * and the palette are shared. A printer's output is opened by its first
 * open and stays open, so a page in progress continues over a close and
 * the next open, and over a reset of the computer, which resets the
 * printer's settings but not its paper.
 *
 * Every byte from the computer ends after a bounded amount of paper: a top
 * margin or vertical tab stop the page does not reach is not fed to, the
 * macro does not replay itself, and the ROM's quote-mode sequences nest
 * only a few deep with a limited number of bytes. */
#include "peripherals/nl10.h"

#include <cstring>

#include "framework/log.h"
#include "framework/sysfile.h"
#include "peripherals/nl10types.h"

/* ------------------------------------------------------------------------
 * State */

#define NL10_ROM_NAME "nl10-cbm"
#define NL10_PALETTE_NAME "mps803.zpl"

/* ROM layout. */
#define NL10_ROM_ID 0x3C7C              /* identification text */
#define NL10_ROM_ID_TEXT "STAR NL-10C VER 1.1\xFF"
#define NL10_ROM_ID_SIZE 20
#define NL10_ROM_ROMAN1 0x0960          /* NLQ roman: attribute and first pass */
#define NL10_ROM_ROMAN2 0x2191          /* NLQ roman: second pass */
#define NL10_ROM_ITALIC1 0x1578
#define NL10_ROM_ITALIC2 0x2DA9
#define NL10_ROM_NLQ_STEP 24            /* bytes between glyphs in those areas */
#define NL10_ROM_NLQ_LAST 128           /* the last NLQ glyph held in the ROM */
#define NL10_ROM_QUOTE_LOW 0x428E       /* sequences of codes 1-31 */
#define NL10_ROM_QUOTE_HIGH 0x42CC      /* sequences of codes $80-$9F */
#define NL10_QUOTE_END 0xFF             /* ends a sequence */

/* A sequence may print codes that have sequences of their own, this many
   deep; and the sequences of one input byte replay at most this many bytes
   in all. A symbol is a few bit-image columns, far fewer bytes; the limit
   keeps a damaged ROM from feeding pages of paper for one byte. */
#define NL10_QUOTE_DEPTH 4
#define NL10_QUOTE_BYTES 64

#define NL10_MACRO_END 0x1E
#define NL10_MACRO_REPLAY 1             /* ESC '+' 1: replay the macro */

/* Codes. */
#define NL10_CODE_BS 8
#define NL10_CODE_HT 9
#define NL10_CODE_LF 10
#define NL10_CODE_VT 11
#define NL10_CODE_FF 12
#define NL10_CODE_CR 13
#define NL10_CODE_SO 14
#define NL10_CODE_SI 15
#define NL10_CODE_POS 16
#define NL10_CODE_ESC 27
#define NL10_CODE_QUOTE '"'

#define NL10_SPACING_DEFAULT 36         /* 48 rows: 6 lines an inch */
#define NL10_SPACING_CBM_GRAPHICS 21    /* 28 rows: seven pins, no gap */

static nl10_state_t nl10_state[PRINTER_NUM];
BYTE nl10_rom[NL10_ROM_SIZE];
BYTE nl10_nlq_roman[NL10_NLQ_GLYPHS][NL10_NLQ_BYTES];
BYTE nl10_nlq_italic[NL10_NLQ_GLYPHS][NL10_NLQ_BYTES];
static palette_t *nl10_palette_colors = nullptr;
static log_t nl10_log = LOG_INVALID;

static void nl10_interpret(nl10_state_t *s, unsigned int prnr, BYTE c);

/* The reset values; the user fonts only at power-on and machine reset.
   The escape count, macro, half, country, character map, bit-image count
   and the paper's phase and page row keep their values. */
static void nl10_reset_state(nl10_state_t *s, int fonts)
{
    nl10_band_clear(s);
    for (int i = 0; i < NL10_TABS; i++)
        s->htabs[i] = (BYTE)(8 * (i + 1));
    s->htabs[NL10_TABS] = 0;
    memset(s->vtabs, 0, sizeof s->vtabs);
    if (fonts) {
        memset(s->user_draft, 0, sizeof s->user_draft);
        memset(s->user_nlq, 0, sizeof s->user_nlq);
    }
    s->mag = 1;
    s->left_margin = NL10_LEFT_EDGE;
    s->right_margin = NL10_RIGHT_EDGE;
    s->top_margin = 0;
    s->skip = 0;
    s->pos = NL10_LEFT_EDGE;
    s->char_count = 0;
    s->line = 1;
    s->flags = 0;
    s->bitmode = NL10_BIT_NONE;
    s->spacing = NL10_SPACING_DEFAULT;
}

/* ------------------------------------------------------------------------
 * Character maps */

/* The base maps of the three groups: standard, Commodore, Commodore lower
   case. Each range maps to consecutive glyphs from the one given; codes
   outside every range have no glyph. */
static const struct {
    BYTE first, last; /* codes */
    BYTE glyph[3];    /* glyph of `first` in groups 0, 1, 2 */
} nl10_base_ranges[] = {
    {0x20, 0x40, {0x20, 0x20, 0x20}}, {0x41, 0x5A, {0x41, 0x41, 0x61}},
    {0x5B, 0x5B, {0x5B, 0x5B, 0x5B}}, {0x5C, 0x5C, {0x5C, 0x06, 0x06}},
    {0x5D, 0x5D, {0x5D, 0x5D, 0x5D}}, {0x5E, 0x5F, {0x5E, 0x7F, 0x7F}},
    {0x60, 0x60, {0x60, 0x86, 0x86}}, {0x61, 0x7A, {0x61, 0x87, 0x41}},
    {0x7B, 0x7E, {0x7B, 0xA1, 0x81}}, {0x7F, 0x7F, {0x20, 0xA5, 0x85}},
    {0xA0, 0xA0, {0x20, 0x20, 0x20}}, {0xA1, 0xA8, {0xA7, 0xA7, 0xA7}},
    {0xA9, 0xA9, {0xC7, 0xAF, 0xC7}}, {0xAA, 0xBF, {0xB0, 0xB0, 0xB0}},
    {0xC0, 0xC0, {0x86, 0x86, 0x86}}, {0xC1, 0xDA, {0x41, 0x87, 0x41}},
    {0xDB, 0xDF, {0x81, 0xA1, 0x81}}, {0xE0, 0xE0, {0x20, 0x20, 0x20}},
    {0xE1, 0xE8, {0xA7, 0xA7, 0xA7}}, {0xE9, 0xE9, {0xC7, 0xAF, 0xC7}},
    {0xEA, 0xFE, {0xB0, 0xB0, 0xB0}}, {0xFF, 0xFF, {0x84, 0xA4, 0x84}},
};

/* The codes a national character set replaces, and each country's glyphs
   for them in groups 0 and 1 (group 2 takes group 1's row for country 0
   and group 0's for the others). */
#define NL10_NATIONAL_CODES 14
static const BYTE nl10_national_codes[NL10_NATIONAL_CODES] = {
    0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x7B, 0x7C, 0x7D, 0x7E, 0xDB, 0xDC, 0xDD, 0xDE};

#define NL10_COUNTRIES 8
static const BYTE nl10_national_std[NL10_COUNTRIES][NL10_NATIONAL_CODES] = {
    {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x7B, 0x7C, 0x7D, 0x7E, 0x81, 0x82, 0x83, 0x84}, /* USA */
    {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x7B, 0x7C, 0x7D, 0x7E, 0x7B, 0x7C, 0x7D, 0x7E},
    {0x23, 0x24, 0x10, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x11, 0x1A, 0x1B, 0x1C, 0x11},
    {0x23, 0x24, 0x40, 0x12, 0x14, 0x0D, 0x13, 0x15, 0x0E, 0x7E, 0x13, 0x15, 0x0E, 0x7E},
    {0x23, 0x24, 0x00, 0x05, 0x0F, 0x10, 0x1E, 0x02, 0x01, 0x16, 0x1E, 0x02, 0x01, 0x16},
    {0x23, 0x0B, 0x1D, 0x17, 0x18, 0x0D, 0x1A, 0x1B, 0x0E, 0x1C, 0x1A, 0x1B, 0x0E, 0x1C},
    {0x23, 0x24, 0x40, 0x05, 0x5C, 0x1E, 0x00, 0x03, 0x01, 0x04, 0x00, 0x03, 0x01, 0x04},
    {0x0C, 0x24, 0x40, 0x07, 0x09, 0x08, 0x16, 0x0A, 0x7D, 0x7E, 0x16, 0x0A, 0x7D, 0x7E},
};

/* In Commodore mode the countries change the first six codes only; the
   braces' codes keep the Commodore graphics. */
#define NL10_NATIONAL_CBM_OWN 6
static const BYTE nl10_national_cbm[NL10_COUNTRIES][NL10_NATIONAL_CBM_OWN] = {
    {0x23, 0x24, 0x40, 0x5B, 0x06, 0x5D}, {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D},
    {0x23, 0x24, 0x10, 0x17, 0x18, 0x19}, {0x23, 0x24, 0x40, 0x12, 0x14, 0x0D},
    {0x23, 0x24, 0x00, 0x05, 0x0F, 0x10}, {0x23, 0x0B, 0x1D, 0x17, 0x18, 0x0D},
    {0x23, 0x24, 0x40, 0x05, 0x5C, 0x1E}, {0x0C, 0x24, 0x40, 0x07, 0x09, 0x08},
};
static const BYTE nl10_national_cbm_graphics[4] = {0xA1, 0xA2, 0xA3, 0xA4};
static const BYTE nl10_national_lower0[NL10_NATIONAL_CODES] = {
    0x23, 0x24, 0x40, 0x5B, 0x06, 0x5D, 0x81, 0x82, 0x83, 0x84, 0x81, 0x82, 0x83, 0x84};

#define NL10_SLASHED_ZERO 0x1F

/* Builds the character map of the mode's group for country n (0-7). */
static void nl10_select_charset(nl10_state_t *s, int n)
{
    s->country = n;
    int group = s->flags & NL10_STANDARD ? 0 : (s->flags & NL10_LOWER ? 2 : 1);

    memset(s->map, NL10_NO_GLYPH, sizeof s->map);
    for (const auto &r : nl10_base_ranges)
        for (int c = r.first; c <= r.last; c++)
            s->map[c] = (BYTE)(r.glyph[group] + (c - r.first));

    BYTE row[NL10_NATIONAL_CODES];
    if (group == 1) {
        memcpy(row, nl10_national_cbm[n], NL10_NATIONAL_CBM_OWN);
        for (int i = NL10_NATIONAL_CBM_OWN; i < NL10_NATIONAL_CODES; i++)
            row[i] = nl10_national_cbm_graphics[(i - NL10_NATIONAL_CBM_OWN) % 4];
    } else if (group == 2 && n == 0) {
        memcpy(row, nl10_national_lower0, sizeof row);
    } else {
        memcpy(row, nl10_national_std[n], sizeof row);
    }
    for (int i = 0; i < NL10_NATIONAL_CODES; i++)
        s->map[nl10_national_codes[i]] = row[i];
    if (s->flags & NL10_ZERO)
        s->map[(BYTE)'0'] = NL10_SLASHED_ZERO;
}

/* ------------------------------------------------------------------------
 * User-defined characters */

/* Two dots side by side in one row would make the head fire a pin twice
   within a step: each such dot of the column after is reported and
   dropped. `col` is the glyph byte of the column before. */
static void nl10_check_adjacent(BYTE *glyph, int col)
{
    BYTE both = glyph[col] & glyph[col + 1];
    for (unsigned int row = 0; row < 8; row++)
        if (both & (1u << row))
            log_warning(nl10_log, "Illegal dot col=%u, row=%u\n", (unsigned int)col + 1, row + 1);
    glyph[col + 1] &= (BYTE)~both;
}

/* A draft glyph as ESC '&' gives it into `dest`: an attribute whose
   proportional columns make no sense becomes the full width, and adjacent
   dots are removed. */
static void nl10_check_draft_char(BYTE *dest, const BYTE *src)
{
    unsigned int attr = src[0];
    unsigned int start = (attr & NL10_ATTR_START) >> 4;
    unsigned int end = attr & NL10_ATTR_END;
    int bad = 0;
    if (end < 4 || end > NL10_DRAFT_COLUMNS) {
        log_warning(nl10_log, "Illegal prop-end value: %u\n", end);
        bad = 1;
    }
    if ((int)end - (int)start <= 3) {
        log_warning(nl10_log, "Illegal character width: (s=%u, e=%u)\n", start, end);
        bad = 1;
    }
    memcpy(dest, src, NL10_DRAFT_BYTES);
    if (bad)
        dest[0] = (BYTE)((attr & NL10_ATTR_HIGH) | 0x0A);
    for (int i = 1; i < NL10_DRAFT_COLUMNS; i++)
        nl10_check_adjacent(dest, i);
}

static void nl10_check_nlq_char(BYTE *dest, const BYTE *src)
{
    memcpy(dest, src, NL10_NLQ_BYTES);
    for (int i = 1; i < NL10_NLQ_BYTES - 1; i++)
        if (i != NL10_NLQ_PASS2 - 1)
            nl10_check_adjacent(dest, i);
}

/* ESC '&' 0 first last: the glyph data after the three parameters is
   kept from buffer position 5 on, one glyph at a time. 1 when the command
   is complete. */
#define NL10_DEFINE_DATA 5
static int nl10_define_chars(nl10_state_t *s, int n)
{
    if (n < NL10_DEFINE_DATA)
        return 0;
    if (n == NL10_DEFINE_DATA) {
        s->define_code = s->esc[3];
        return 0;
    }
    int size = s->flags & NL10_NLQ ? NL10_NLQ_BYTES : NL10_DRAFT_BYTES;
    if (n < NL10_DEFINE_DATA + size)
        return 0;
    int code = s->define_code;
    const BYTE *data = &s->esc[NL10_DEFINE_DATA];
    if (code >= NL10_USER_FIRST && code < NL10_USER_FIRST + NL10_USER_CHARS) {
        if (size == NL10_NLQ_BYTES)
            nl10_check_nlq_char(s->user_nlq[code - NL10_USER_FIRST], data);
        else
            nl10_check_draft_char(s->user_draft[code - NL10_USER_FIRST], data);
    }
    s->define_code = code + 1;
    if (s->define_code > s->esc[4])
        return 1;
    s->esc_count = NL10_DEFINE_DATA;
    return 0;
}

/* ------------------------------------------------------------------------
 * Tabs and the macro */

/* The columns one space takes, proportional spacing aside. */
static double nl10_space_width(const nl10_state_t *s)
{
    return nl10_char_width(s, ' ', 1);
}

/* ESC 'B' and ESC 'D': stops follow while each is above the one before and
   there are at most 40; the first byte that is not a stop ends the list
   and is consumed. 1 when the list is complete. */
static int nl10_tab_list(nl10_state_t *s, int n, BYTE *tabs)
{
    if (n < 3)
        return 0;
    int stops = n - 2; /* the newest byte would be this stop */
    if (stops == 1 || (stops <= NL10_TABS && s->esc[n - 1] > s->esc[n - 2]))
        return 0;
    memset(tabs, 0, NL10_TABS + 1);
    memcpy(tabs, &s->esc[2], (size_t)(stops - 1));
    return 1;
}

static void nl10_horizontal_tab(nl10_state_t *s)
{
    double space = nl10_space_width(s);
    for (int i = 0; i < NL10_TABS && s->htabs[i] != 0; i++) {
        int p = (int)(space * s->htabs[i]) + s->left_margin;
        if (s->pos < p && p < s->right_margin) {
            s->pos = p;
            return;
        }
    }
}

/* The first stop above `line`, in list order while the stops increase;
   0 when there is none. */
static int nl10_vtab_after(const nl10_state_t *s, int line)
{
    for (int i = 0; i < NL10_TABS && s->vtabs[i] != 0; i++) {
        if (i > 0 && s->vtabs[i] <= s->vtabs[i - 1])
            break;
        if (s->vtabs[i] > line)
            return s->vtabs[i];
    }
    return 0;
}

/* A stop this page does not reach at the current spacing is no stop: the
   paper would run on from page to page. */
static void nl10_vertical_tab(nl10_state_t *s, unsigned int prnr)
{
    int stop = nl10_vtab_after(s, s->line);
    if (stop == 0 || !nl10_reaches_line(s, stop)) {
        nl10_print_page(s, prnr);
        stop = nl10_vtab_after(s, s->top_margin);
        if (stop == 0 || !nl10_reaches_line(s, stop))
            return;
    }
    while (s->line < stop)
        nl10_line_feed(s, prnr);
}

/* The macro's bytes as input, up to its end mark; a macro that holds the
   replay command does not replay itself again. */
static void nl10_replay_macro(nl10_state_t *s, unsigned int prnr)
{
    if (s->macro_playing)
        return;
    BYTE macro[NL10_MACRO_SIZE];
    memcpy(macro, s->macro, sizeof macro); /* it may define a new one */
    s->macro_playing = 1;
    for (int i = 0; i < NL10_MACRO_SIZE && macro[i] != NL10_MACRO_END; i++)
        nl10_interpret(s, prnr, macro[i]);
    s->macro_playing = 0;
}

/* ESC '+' n ...: n and one more byte come first. n = 1 replays the macro
   (the byte is consumed); else bytes are kept up to the end mark or 16 of
   them from n on. 1 when the command is complete and its bytes can go; 0
   while it waits for more, and after the replay, which has ended it. */
static int nl10_macro(nl10_state_t *s, unsigned int prnr, int n)
{
    if (n < 4)
        return 0;
    if (s->esc[2] == NL10_MACRO_REPLAY) {
        /* The command is over before the macro plays, which may leave a
           command of its own pending for the bytes that follow. */
        s->esc_count = 0;
        nl10_replay_macro(s, prnr);
        return 0;
    }
    if (s->esc[n - 1] != NL10_MACRO_END && n <= 2 + NL10_MACRO_SIZE - 1)
        return 0;
    memcpy(s->macro, &s->esc[2], NL10_MACRO_SIZE);
    return 1;
}

/* ------------------------------------------------------------------------
 * Escape sequences */

/* Parameters "0 or '0'" and "1 or '1'": 0 or 1, -1 for anything else. */
static int nl10_switch(BYTE b)
{
    if (b == 0 || b == '0')
        return 0;
    if (b == 1 || b == '1')
        return 1;
    return -1;
}

static void nl10_set_flag(nl10_state_t *s, unsigned int flag, int on)
{
    if (on > 0)
        s->flags |= flag;
    else if (on == 0)
        s->flags &= ~flag;
}

/* A counted bit-image mode; a count of 0 leaves everything as it is. */
static void nl10_start_bitimage(nl10_state_t *s, int mode, int count)
{
    if (count == 0)
        return;
    s->bitmode = mode;
    s->bitcount = count;
}

/* The bytes of an escape sequence with its fixed parameters, the ESC and
   the command included; the variable ones decide their end themselves. */
static int nl10_escape_length(BYTE command)
{
    switch (command) {
    case 25: case '!': case '-': case '3': case 'A': case 'C': case 'J': case 'N': case 'Q':
    case 'R': case 'S': case 'W': case ']': case 'a': case 'h': case 'l': case 'p': case 'r':
    case 'x': case '~':
        return 3;
    case 16: case '%': case 'K': case 'L': case 'Y': case 'Z':
        return 4;
    case '*': case ':':
        return 5;
    default:
        return 2;
    }
}

/* One byte of an escape sequence, which the buffer holds from position 0
   (the ESC) on. The sequence ends when its last parameter has come. */
static void nl10_escape(nl10_state_t *s, unsigned int prnr)
{
    int n = ++s->esc_count; /* bytes held */
    if (n < 2)
        return;
    BYTE *e = s->esc;
    if (n < nl10_escape_length(e[1]))
        return;
    int done = 1;

    switch (e[1]) {
    case 10:
        log_warning(nl10_log, "Command 'reverse paper one line' (%i %i) not implemented.", 27, 10);
        break;
    case 12:
        log_warning(nl10_log, "Command 'reverse paper to top of page' (%i %i) not implemented.",
                    27, 12);
        break;
    case 15:
        s->flags |= NL10_DOUBLE;
        break;
    case 16: { /* dot position, high byte first, in units of 5 columns */
        int p = e[2] * 256 + e[3];
        s->pos = (p < 479 ? p : 479) * 5 + NL10_LEFT_EDGE;
        break;
    }
    case 18:
        if (!(s->flags & NL10_STANDARD))
            s->bitmode = NL10_BIT_CBM_REVERSE;
        break;
    case 25:
        log_warning(nl10_log, "Command 'auto-feed mode control' (%i %i %i) not implemented.", 27,
                    25, e[2]);
        break;
    case '!': { /* print mode: a set bit switches its attribute on, a clear
                   bit switches off only elite, condensed, double width and
                   underline; bit 6 means nothing */
        static const struct {
            BYTE bit;
            unsigned int flag;
        } modes[] = {{0x01, NL10_ELITE},      {0x02, NL10_PROPORTIONAL}, {0x04, NL10_CONDENSED},
                     {0x08, NL10_EMPHASIZED}, {0x10, NL10_STRIKE},       {0x20, NL10_DOUBLE},
                     {0x80, NL10_UNDERLINE}};
        s->flags &= ~(NL10_ELITE | NL10_CONDENSED | NL10_DOUBLE | NL10_UNDERLINE);
        for (const auto &m : modes)
            if (e[2] & m.bit)
                s->flags |= m.flag;
        break;
    }
    case '%':
        if (e[3] == 0)
            nl10_set_flag(s, NL10_USER, nl10_switch(e[2]));
        break;
    case '&':
        done = nl10_define_chars(s, n);
        break;
    case '*': {
        static const int modes[7] = {1, 2, 2, 3, 4, 5, 6};
        nl10_start_bitimage(s, e[2] <= 6 ? modes[e[2]] : NL10_BIT_NONE, e[3] + 256 * e[4]);
        break;
    }
    case '+':
        done = nl10_macro(s, prnr, n);
        break;
    case '-':
        nl10_set_flag(s, NL10_UNDERLINE, nl10_switch(e[2]));
        break;
    case '0':
        s->spacing = 27;
        break;
    case '1':
        s->spacing = 21;
        break;
    case '2':
        s->spacing = NL10_SPACING_DEFAULT;
        break;
    case '3':
        s->spacing = e[2];
        break;
    case '4':
        s->flags |= NL10_ITALIC;
        break;
    case '5':
        s->flags &= ~NL10_ITALIC;
        break;
    case ':':
        if (e[2] == 0 && e[3] == 0 && e[4] == 0) {
            for (int c = NL10_USER_FIRST; c < NL10_USER_FIRST + NL10_USER_CHARS; c++) {
                BYTE g = s->map[c];
                if (g >= NL10_NLQ_GLYPHS)
                    continue;
                memcpy(s->user_draft[c - NL10_USER_FIRST], &nl10_rom[g * NL10_DRAFT_BYTES],
                       NL10_DRAFT_BYTES);
                memcpy(s->user_nlq[c - NL10_USER_FIRST], nl10_nlq_roman[g], NL10_NLQ_BYTES);
            }
        }
        break;
    case '@':
        nl10_reset_state(s, 0);
        break;
    case 'A':
        s->spacing = 3 * e[2];
        break;
    case 'B':
        done = nl10_tab_list(s, n, s->vtabs);
        break;
    case 'C':
        if (e[2] != 0) {
            log_warning(nl10_log,
                        "Command 'set page length to n lines' (%i %i %i) not implemented.", 27,
                        67, e[2]);
        } else if (n < 4) {
            done = 0;
        } else {
            log_warning(nl10_log,
                        "Command 'set page length to n inches' (%i %i %i %i) not implemented.",
                        27, 67, 0, e[3]);
        }
        break;
    case 'D':
        done = nl10_tab_list(s, n, s->htabs);
        break;
    case 'E':
        s->flags |= NL10_EMPHASIZED;
        break;
    case 'F':
        s->flags &= ~NL10_EMPHASIZED;
        break;
    case 'G':
        s->flags |= NL10_STRIKE;
        break;
    case 'H':
        s->flags &= ~NL10_STRIKE;
        break;
    case 'J': { /* one line feed of n units */
        int spacing = s->spacing;
        s->spacing = e[2];
        nl10_line_feed(s, prnr);
        s->spacing = spacing;
        break;
    }
    case 'K':
        nl10_start_bitimage(s, 1, e[2] + 256 * e[3]);
        break;
    case 'L':
    case 'Y':
        nl10_start_bitimage(s, 2, e[2] + 256 * e[3]);
        break;
    case 'Z':
        nl10_start_bitimage(s, 3, e[2] + 256 * e[3]);
        break;
    case 'M':
        s->flags |= NL10_ELITE;
        break;
    case 'P':
        s->flags &= ~NL10_ELITE;
        break;
    case 'N':
        s->skip = e[2];
        break;
    case 'O':
        s->top_margin = 0;
        s->skip = 0;
        break;
    case 'Q': {
        int right = (int)(nl10_space_width(s) * e[2]) + NL10_LEFT_EDGE;
        s->right_margin = right < NL10_RIGHT_EDGE ? right : NL10_RIGHT_EDGE;
        break;
    }
    case 'R': /* countries above 7 have no character set */
        if (e[2] < NL10_COUNTRIES)
            nl10_select_charset(s, e[2]);
        break;
    case 'S':
        if (nl10_switch(e[2]) == 0)
            s->flags = (s->flags | NL10_SUPER) & ~NL10_SUB;
        else if (nl10_switch(e[2]) == 1)
            s->flags = (s->flags | NL10_SUB) & ~NL10_SUPER;
        break;
    case 'T':
        s->flags &= ~(NL10_SUPER | NL10_SUB);
        break;
    case 'W':
        nl10_set_flag(s, NL10_DOUBLE, nl10_switch(e[2]));
        break;
    case ']':
        nl10_set_flag(s, NL10_STANDARD, nl10_switch(e[2]));
        nl10_select_charset(s, s->country);
        break;
    case 'a':
        log_warning(nl10_log, "Command 'set horizontal alignment' (%i %i %i) not implemented.",
                    27, 97, e[2]);
        break;
    case 'h': { /* magnification and which half of the glyph */
        static const int mags[7] = {1, 2, 4, 2, 4, 2, 4};
        static const int halves[7] = {0, 0, 0, 1, 1, 2, 2};
        if (e[2] <= 6) {
            s->mag = mags[e[2]];
            s->half = halves[e[2]];
        }
        break;
    }
    case 'l':
        s->left_margin = (int)(nl10_space_width(s) * e[2]) + NL10_LEFT_EDGE;
        break;
    case 'p':
        nl10_set_flag(s, NL10_PROPORTIONAL, nl10_switch(e[2]));
        break;
    case 'r':
        s->top_margin = e[2];
        break;
    case 'x':
        nl10_set_flag(s, NL10_NLQ, nl10_switch(e[2]));
        break;
    case '~':
        nl10_set_flag(s, NL10_ZERO, nl10_switch(e[2]));
        nl10_select_charset(s, s->country);
        break;
    default:
        log_warning(nl10_log, "Unsupported escape-sequence: %i %i", 27, e[1]);
        break;
    }
    if (done)
        s->esc_count = 0;
}

/* ------------------------------------------------------------------------
 * Control codes */

static int nl10_cbm_bitimage(const nl10_state_t *s)
{
    return (s->bitmode & NL10_BIT_CBM) != 0;
}

/* Codes 14 and 15 in Commodore mode end its bit-image mode. */
static void nl10_end_cbm_bitimage(nl10_state_t *s)
{
    if (nl10_cbm_bitimage(s)) {
        s->bitmode = NL10_BIT_NONE;
        s->spacing = NL10_SPACING_DEFAULT;
    }
}

/* A control code, or the next byte of the pending command, whose first
   byte the buffer holds. 1 when the byte is consumed, 0 when it prints. */
static int nl10_control(nl10_state_t *s, unsigned int prnr, BYTE c)
{
    if (s->esc_count >= NL10_ESC_SIZE) {
        log_warning(nl10_log, "ESC counter overflow");
        s->esc_count = 0;
    }
    s->esc[s->esc_count] = c;
    int standard = (s->flags & NL10_STANDARD) != 0;

    switch (s->esc[0]) {
    case 0:
    case 7:
        break;
    case NL10_CODE_BS:
        if (standard) {
            s->pos -= (int)nl10_space_width(s);
        } else {
            s->bitmode = NL10_BIT_CBM_PLAIN;
            s->spacing = NL10_SPACING_CBM_GRAPHICS;
        }
        break;
    case NL10_CODE_HT:
        if (standard) {
            nl10_horizontal_tab(s);
        } else {
            s->bitmode = NL10_BIT_CBM_DENSE;
            s->spacing = NL10_SPACING_CBM_GRAPHICS;
        }
        break;
    case NL10_CODE_LF:
        nl10_line_feed(s, prnr);
        break;
    case NL10_CODE_VT:
        nl10_vertical_tab(s, prnr);
        break;
    case NL10_CODE_FF:
        nl10_print_page(s, prnr);
        break;
    case NL10_CODE_CR:
        nl10_line_feed(s, prnr);
        s->flags &= ~(NL10_ONELINE | NL10_QUOTE);
        s->pos = s->left_margin;
        s->char_count = 0;
        break;
    case NL10_CODE_SO:
        if (standard) {
            s->flags |= NL10_ONELINE;
        } else {
            s->flags |= NL10_DOUBLE;
            nl10_end_cbm_bitimage(s);
        }
        break;
    case NL10_CODE_SI:
        if (standard) {
            s->flags |= NL10_CONDENSED;
        } else {
            s->flags &= ~NL10_DOUBLE;
            nl10_end_cbm_bitimage(s);
        }
        break;
    case NL10_CODE_POS: { /* two decimal digits: a character column */
        if (++s->esc_count < 3)
            return 1;
        int tens = s->esc[1] >= '0' && s->esc[1] <= '9' ? s->esc[1] - '0' : 0;
        int units = s->esc[2] >= '0' && s->esc[2] <= '9' ? s->esc[2] - '0' : 0;
        int t = tens * 10 + units;
        s->pos = 30 * (t < 79 ? t : 79) + NL10_LEFT_EDGE;
        break;
    }
    case 17:
        s->flags |= NL10_LOWER;
        nl10_select_charset(s, s->country);
        break;
    case 18:
        if (standard)
            s->flags &= ~NL10_ELITE;
        else
            s->flags |= NL10_REVERSE;
        break;
    case 19:
        if (!standard) {
            s->top_margin = 0;
            s->skip = 0;
        }
        break;
    case 20:
        if (standard)
            s->flags |= NL10_DOUBLE | NL10_ONELINE;
        break;
    case 26: /* n b: Commodore bit-image column b, n times */
        if (++s->esc_count < 3)
            return 1;
        if (nl10_cbm_bitimage(s) && s->esc[2] >= 0x80)
            for (int i = 0; i < s->esc[1]; i++)
                nl10_bitimage_column(s, s->esc[2]);
        break;
    case NL10_CODE_ESC:
        nl10_escape(s, prnr);
        return 1;
    case 145:
        s->flags &= ~NL10_LOWER;
        nl10_select_charset(s, s->country);
        break;
    case 146:
        s->flags &= ~NL10_REVERSE;
        break;
    case 147:
        if (!standard)
            s->skip = 6;
        break;
    default:
        return 0;
    }
    s->esc_count = 0;
    return 1;
}

/* ------------------------------------------------------------------------
 * The interpreter */

/* Quote mode: a control code with a sequence in the ROM prints it. 1 when
   the code is done. */
static int nl10_quote(nl10_state_t *s, unsigned int prnr, BYTE c)
{
    unsigned int entry;
    if (c >= 1 && c <= 31 && c != NL10_CODE_CR)
        entry = NL10_ROM_QUOTE_LOW + 2u * (c - 1u);
    else if (c >= 0x80 && c <= 0x9F)
        entry = NL10_ROM_QUOTE_HIGH + 2u * (c - 0x80u);
    else
        return 0;
    unsigned int at = (nl10_rom[entry] & 0x7Fu) << 8 | nl10_rom[entry + 1];
    if (at == 0)
        return 0;
    if (s->quote_depth == 0)
        s->quote_left = NL10_QUOTE_BYTES;
    else if (s->quote_depth >= NL10_QUOTE_DEPTH)
        return 1;
    s->quote_depth++;
    for (; at < NL10_ROM_SIZE && nl10_rom[at] != NL10_QUOTE_END && s->quote_left > 0; at++) {
        s->quote_left--;
        nl10_interpret(s, prnr, nl10_rom[at]);
    }
    s->quote_depth--;
    return 1;
}

/* Prints the character in the current style. In NLQ mode super- and
   subscripts are half-height draft characters from the ROM. */
static void nl10_draw(nl10_state_t *s, BYTE c)
{
    unsigned int f = s->flags;
    if ((f & NL10_NLQ) && (f & (NL10_SUPER | NL10_SUB))) {
        s->flags = f & (NL10_DOUBLE | NL10_ONELINE | NL10_UNDERLINE | NL10_SUPER | NL10_SUB);
        nl10_render_draft(s, c);
        s->flags = f;
    } else if (f & NL10_NLQ) {
        nl10_render_nlq(s, c);
    } else if (f & NL10_REVERSE) {
        nl10_render_reverse(s, c);
    } else {
        nl10_render_draft(s, c);
    }
}

/* One input byte, in the printer's order: bit-image data, quote mode, the
   top margin, the left margin, the wrap at the right margin (for every
   byte, commands included), the skip over the perforation, control codes
   and commands, and last the character. */
static void nl10_interpret(nl10_state_t *s, unsigned int prnr, BYTE c)
{
    if (s->bitmode >= 1 && s->bitmode <= NL10_BIT_COUNTED_MAX) {
        nl10_bitimage_column(s, c);
        if (--s->bitcount <= 0)
            s->bitmode = NL10_BIT_NONE;
        return;
    }
    if (nl10_cbm_bitimage(s) && s->esc_count == 0 && c >= 0x80) {
        nl10_bitimage_column(s, c);
        return;
    }

    if ((s->flags & NL10_QUOTE) && nl10_quote(s, prnr, c))
        return;

    /* A top margin the page does not reach would feed paper for ever. */
    if (s->line <= s->top_margin && nl10_reaches_line(s, s->top_margin + 1))
        while (s->line <= s->top_margin)
            nl10_line_feed(s, prnr);

    if (s->pos < s->left_margin)
        s->pos = s->left_margin;

    if (s->pos + nl10_char_width(s, c, 0) > s->right_margin) {
        nl10_line_feed(s, prnr);
        s->pos = s->left_margin;
        s->char_count = 0;
    }

    /* Without a line spacing there is no page length; a skip longer than
       the page would print a page for every byte. */
    int rows = s->spacing * 4 / 3;
    if (s->skip > 0 && rows > 0) {
        int last = NL10_PRINTED_ROWS / rows - s->skip;
        if (last >= 1 && s->line > last)
            nl10_print_page(s, prnr);
    }

    if (nl10_control(s, prnr, c))
        return;

    if (c == NL10_CODE_QUOTE)
        s->flags ^= NL10_QUOTE;
    nl10_draw(s, c);
    s->char_count++;
}

/* ------------------------------------------------------------------------
 * ROM */

/* Loads "nl10-cbm" and builds the NLQ fonts: glyphs 0 to 128 from the ROM,
   the rest from the draft glyphs, each draft column twice in both passes.
   0, or -1 (the ROM then is all paper). */
static int nl10_load_rom(void)
{
    memset(nl10_nlq_roman, 0, sizeof nl10_nlq_roman);
    memset(nl10_nlq_italic, 0, sizeof nl10_nlq_italic);
    if (sysfile_load(NL10_ROM_NAME, nl10_rom, NL10_ROM_SIZE, NL10_ROM_SIZE) < 0) {
        memset(nl10_rom, 0, sizeof nl10_rom);
        log_error(nl10_log, "Could not load NL-10 ROM file '%s'.", NL10_ROM_NAME);
        return -1;
    }
    if (memcmp(&nl10_rom[NL10_ROM_ID], NL10_ROM_ID_TEXT, NL10_ROM_ID_SIZE) != 0)
        log_warning(nl10_log, "Invalid NL-10 ROM file.");

    const int pass1 = NL10_NLQ_PASS2;                  /* attribute and 23 columns */
    const int pass2 = NL10_NLQ_BYTES - NL10_NLQ_PASS2; /* 23 columns */
    for (int i = 0; i <= NL10_ROM_NLQ_LAST; i++) {
        int step = NL10_ROM_NLQ_STEP * i;
        memcpy(nl10_nlq_roman[i], &nl10_rom[NL10_ROM_ROMAN1 + step], pass1);
        memcpy(&nl10_nlq_roman[i][pass1], &nl10_rom[NL10_ROM_ROMAN2 + step], pass2);
        memcpy(nl10_nlq_italic[i], &nl10_rom[NL10_ROM_ITALIC1 + step], pass1);
        memcpy(&nl10_nlq_italic[i][pass1], &nl10_rom[NL10_ROM_ITALIC2 + step], pass2);
    }
    for (int k = NL10_ROM_NLQ_LAST + 1; k < NL10_NLQ_GLYPHS; k++) {
        const BYTE *draft = &nl10_rom[k * NL10_DRAFT_BYTES];
        BYTE glyph[NL10_NLQ_BYTES];
        memset(glyph, 0, sizeof glyph);
        glyph[0] = draft[0] & NL10_ATTR_HIGH ? 0xFF : 0x00;
        for (int l = 0; l < 6; l++) {
            BYTE column = draft[2 * l + 1];
            glyph[4 * l + 1] = column;
            glyph[4 * l + 3] = column;
            glyph[4 * l + NL10_NLQ_PASS2] = column;
            glyph[4 * l + NL10_NLQ_PASS2 + 2] = column;
        }
        memcpy(nl10_nlq_roman[k], glyph, sizeof glyph);
        memcpy(nl10_nlq_italic[k], glyph, sizeof glyph);
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Operations */

/* The first open opens the output; every open chooses the character set
   from the secondary address (7 lower case). An output that does not open
   is tried again by the next open. */
int nl10_open(unsigned int prnr, unsigned int secondary)
{
    if (prnr >= PRINTER_NUM)
        return -1;
    nl10_state_t *s = &nl10_state[prnr];
    int result = 0;
    if (!s->open) {
        output_params_t params = {NL10_COLUMNS, NL10_PAGE_ROWS, nl10_palette_colors};
        result = output_device_open(prnr, &params);
        if (result >= 0) {
            s->phase = 0;
            s->page_row = 0;
            s->open = 1;
        }
    }
    if (secondary == 7)
        s->flags |= NL10_LOWER;
    else
        s->flags &= ~NL10_LOWER;
    nl10_select_charset(s, s->country);
    return result;
}

/* The paper stays in the printer: the page goes on at the next open. */
void nl10_close(unsigned int prnr, unsigned int secondary) {}

int nl10_putc(unsigned int prnr, unsigned int secondary, BYTE b)
{
    if (prnr >= PRINTER_NUM)
        return -1;
    nl10_interpret(&nl10_state[prnr], prnr, b);
    return 0;
}

/* The printer sends nothing back. */
int nl10_getc(unsigned int prnr, unsigned int secondary, BYTE *b)
{
    return 0x80;
}

int nl10_flush(unsigned int prnr, unsigned int secondary)
{
    return 0;
}

int nl10_formfeed(unsigned int prnr)
{
    if (prnr < PRINTER_NUM && nl10_state[prnr].open)
        nl10_print_page(&nl10_state[prnr], prnr);
    return 0;
}

palette_t *nl10_palette(void)
{
    return nl10_palette_colors;
}

static const printer_driver_t nl10_driver = {
    "nl10",        /* name */
    nl10_open,     /* open: the output once, 2432 x 3172 with the two colours */
    nl10_close,    /* close: nothing; the page in progress stays */
    nl10_putc,     /* putc: the printer's interpreter */
    nl10_getc,     /* getc: "device not present", nothing read */
    nl10_flush,    /* flush: nothing to do */
    nl10_formfeed, /* formfeed: the rest of the page */
};

/* ------------------------------------------------------------------------
 * Registration, start-up, reset and shutdown */

int nl10_init_resources(void)
{
    return printer_driver_register(&nl10_driver);
}

/* The palette is made in every case, so that the "graphics" output can
   draw the bit-image graphics of a printer without its ROM. */
int nl10_init(void)
{
    static const char *const names[2] = {"Black", "White"};

    if (nl10_log == LOG_INVALID)
        nl10_log = log_open("NL10");
    for (unsigned int prnr = 0; prnr < PRINTER_NUM; prnr++) {
        nl10_state_t *s = &nl10_state[prnr];
        memset(s, 0, sizeof *s);
        nl10_reset_state(s, 1);
        nl10_select_charset(s, 0);
    }
    int result = nl10_load_rom();

    palette_free(nl10_palette_colors);
    nl10_palette_colors = palette_create(2, names);
    /* Black dots on white paper until the file says otherwise. */
    palette_entry_t *white = &nl10_palette_colors->entries[1];
    white->red = white->green = white->blue = 0xFF;
    white->dither = 0x0F;
    if (palette_load(NL10_PALETTE_NAME, nl10_palette_colors) < 0) {
        log_error(nl10_log, "Cannot load palette file `%s'.", NL10_PALETTE_NAME);
        return -1;
    }
    if (result < 0)
        return -1;
    log_message(nl10_log, "Printer driver initialized.");
    return 0;
}

void nl10_reset(void)
{
    for (unsigned int prnr = 0; prnr < PRINTER_NUM; prnr++)
        nl10_reset_state(&nl10_state[prnr], 1);
}

/* The outputs close first: the last page is written with the palette. */
void nl10_shutdown(void)
{
    for (unsigned int prnr = 0; prnr < PRINTER_NUM; prnr++) {
        if (nl10_state[prnr].open) {
            output_device_close(prnr);
            nl10_state[prnr].open = 0;
        }
    }
    palette_free(nl10_palette_colors);
    nl10_palette_colors = nullptr;
}
