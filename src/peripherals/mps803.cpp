/* mps803.cpp - the printer driver "mps803": the Commodore MPS-803
 * dot-matrix printer.
 *
 * The printer builds one line of 480 dot columns by 7 dot rows from the
 * computer's bytes: characters 6 dots wide from its character ROM (two
 * sets of 256), reverse and double width, dot and character tabs, and a
 * bit-image mode in which each byte of 128 and above is one column of
 * dots (bit 6 the top dot, bit 7 the marker) that can be repeated. A
 * carriage return, a line feed or a full line prints the line: its seven
 * rows go to the output as '*' for a dot and ' ' for paper, each ended by
 * a line feed, and a text line is followed by three empty rows, so text
 * lines are 10 rows apart and bit-image lines 7. The "graphics" output
 * turns those rows into pages of 480 x 594 dots.
 *
 * Every position a byte can reach is checked: dots outside the line's
 * columns are dropped, columns read before the line's start are paper,
 * and a repeat stops at the line's end.
 *
 * Each printer keeps its own line and modes; like the real printer, which
 * has its own power switch, they survive a reset of the computer. */
#include "peripherals/mps803.h"

#include <cstring>

#include "framework/log.h"
#include "framework/sysfile.h"

/* ------------------------------------------------------------------------
 * State */

#define MPS803_CHARSET_NAME "mps803"
#define MPS803_PALETTE_NAME "mps803.zpl"
#define MPS803_SET1_OFFSET (256 * MPS803_CHAR_BYTES)

/* Modes, the bits of mps803_state_t.mode. */
#define MPS803_REVERSE 0x01    /* characters print inverted */
#define MPS803_CHARSET1 0x02   /* characters from the second set */
#define MPS803_BITMODE 0x04    /* bytes of 128 and above are dot columns */
#define MPS803_DOUBLE 0x08     /* characters 12 dots wide */
#define MPS803_REPEAT 0x10     /* the next byte is a repeat count */
#define MPS803_ESC 0x20        /* a following tab gives a dot column */

/* Control codes. */
#define MPS803_CODE_BITMODE 8
#define MPS803_CODE_LF 10
#define MPS803_CODE_CR 13
#define MPS803_CODE_DOUBLE_ON 14
#define MPS803_CODE_DOUBLE_OFF 15
#define MPS803_CODE_TAB 16
#define MPS803_CODE_CHARSET0 17
#define MPS803_CODE_REVERSE_ON 18
#define MPS803_CODE_REPEAT 26
#define MPS803_CODE_ESC 27
#define MPS803_CODE_CHARSET1 145
#define MPS803_CODE_REVERSE_OFF 146

/* Text lines are followed by this many empty dot rows. */
#define MPS803_LINE_GAP 3

/* The bit-image column count stops growing here: a repeat of more columns
   than that reads only paper and runs past the line's end from any
   position a tab can give, so the count's exact value no longer matters. */
#define MPS803_BITCNT_MAX 65536

typedef struct mps803_state_s {
    BYTE line[MPS803_DOT_ROWS][MPS803_COLUMNS]; /* 1 a dot, 0 paper */
    int pos;      /* dot column of the next character or bit-image column */
    int bitcnt;   /* bit-image columns since code 8 or 26 */
    int repeatn;  /* times a repeat copies them */
    BYTE tab[2];  /* the two bytes after code 16 */
    int tabc;     /* tab bytes still to come */
    int mode;     /* MPS803_* mode bits */
} mps803_state_t;

static mps803_state_t mps803_state[PRINTER_NUM];
static BYTE mps803_charset[MPS803_CHARSET_SIZE];
static palette_t *mps803_palette_colors = nullptr;
static log_t mps803_log = LOG_INVALID;

/* ------------------------------------------------------------------------
 * The line */

static inline void mps803_set_dot(mps803_state_t *s, int col, int row, int dot)
{
    if (col >= 0 && col < MPS803_COLUMNS)
        s->line[row][col] = (BYTE)dot;
}

static inline int mps803_get_dot(const mps803_state_t *s, int col, int row)
{
    return col >= 0 && col < MPS803_COLUMNS ? s->line[row][col] : 0;
}

/* Prints the line and starts a new one at column 0. */
static void mps803_emit_line(unsigned int prnr, mps803_state_t *s)
{
    for (int row = 0; row < MPS803_DOT_ROWS; row++) {
        for (int col = 0; col < MPS803_COLUMNS; col++)
            output_device_putc(prnr, s->line[row][col] ? '*' : ' ');
        output_device_putc(prnr, '\n');
    }
    if (!(s->mode & MPS803_BITMODE))
        for (int i = 0; i < MPS803_LINE_GAP; i++)
            output_device_putc(prnr, '\n');
    s->pos = 0;
    memset(s->line, 0, sizeof s->line);
}

static void mps803_print_char(mps803_state_t *s, BYTE c)
{
    const BYTE *glyph =
        &mps803_charset[(s->mode & MPS803_CHARSET1 ? MPS803_SET1_OFFSET : 0) + c * MPS803_CHAR_BYTES];
    int reverse = s->mode & MPS803_REVERSE;
    int twice = s->mode & MPS803_DOUBLE;
    for (int row = 0; row < MPS803_DOT_ROWS; row++) {
        BYTE bits = reverse ? (BYTE)~glyph[row] : glyph[row];
        for (int j = 0; j < 6; j++) {
            int dot = (bits >> (7 - j)) & 1;
            if (twice) {
                mps803_set_dot(s, s->pos + 2 * j, row, dot);
                mps803_set_dot(s, s->pos + 2 * j + 1, row, dot);
            } else {
                mps803_set_dot(s, s->pos + j, row, dot);
            }
        }
    }
    s->pos += twice ? 12 : 6;
}

/* One bit-image column: bit 6 the top dot, bit 0 the bottom one. */
static void mps803_bit_column(mps803_state_t *s, BYTE b)
{
    for (int row = 0; row < MPS803_DOT_ROWS; row++)
        mps803_set_dot(s, s->pos, row, (b >> (6 - row)) & 1);
    if (s->bitcnt < MPS803_BITCNT_MAX)
        s->bitcnt++;
    s->pos++;
}

/* Copies the last bitcnt columns behind the position, repeatn times. */
static void mps803_repeat(mps803_state_t *s)
{
    for (int n = 0; n < s->repeatn && s->pos < MPS803_COLUMNS; n++) {
        for (int j = 0; j < s->bitcnt; j++) {
            int dst = s->pos + j;
            if (dst >= MPS803_COLUMNS)
                break;
            if (dst < 0)
                continue;
            for (int row = 0; row < MPS803_DOT_ROWS; row++)
                s->line[row][dst] = (BYTE)mps803_get_dot(s, dst - s->bitcnt, row);
        }
        s->pos += s->bitcnt;
    }
    if (s->pos > MPS803_COLUMNS)
        s->pos = MPS803_COLUMNS;
}

/* The two tab bytes: a dot column (after ESC, high byte first) or a
   character column as two decimal digits. */
static void mps803_tab_byte(mps803_state_t *s, BYTE b)
{
    s->tab[2 - s->tabc] = b;
    if (s->tabc == 1) {
        if (s->mode & MPS803_ESC)
            s->pos = s->tab[0] * 256 + s->tab[1];
        else
            s->pos = ((s->tab[0] - '0') * 10 + (s->tab[1] - '0')) * 6;
        s->mode &= ~MPS803_ESC;
    }
    s->tabc--;
}

/* Codes 14 and 15 end bit-image mode with the repeat it asked for. */
static void mps803_end_bitmode(mps803_state_t *s)
{
    if (s->mode & MPS803_BITMODE) {
        mps803_repeat(s);
        s->mode &= ~MPS803_BITMODE;
    }
}

static void mps803_interpret(unsigned int prnr, mps803_state_t *s, BYTE b)
{
    if (s->pos >= MPS803_COLUMNS)
        mps803_emit_line(prnr, s);
    if (s->tabc != 0) {
        mps803_tab_byte(s, b);
        return;
    }
    if ((s->mode & MPS803_ESC) && b != MPS803_CODE_TAB)
        s->mode &= ~MPS803_ESC;
    if (s->mode & MPS803_REPEAT) {
        s->repeatn = b;
        s->mode &= ~MPS803_REPEAT;
        return;
    }
    if ((s->mode & MPS803_BITMODE) && (b & 0x80)) {
        mps803_bit_column(s, b);
        return;
    }

    switch (b) {
    case MPS803_CODE_BITMODE:
        s->mode |= MPS803_BITMODE;
        s->bitcnt = 0;
        break;
    case MPS803_CODE_LF:
        mps803_emit_line(prnr, s);
        break;
    case MPS803_CODE_CR:
        s->pos = 0;
        s->mode &= ~MPS803_CHARSET1;
        mps803_emit_line(prnr, s);
        break;
    case MPS803_CODE_DOUBLE_ON:
        s->mode |= MPS803_DOUBLE;
        mps803_end_bitmode(s);
        break;
    case MPS803_CODE_DOUBLE_OFF:
        s->mode &= ~MPS803_DOUBLE;
        mps803_end_bitmode(s);
        break;
    case MPS803_CODE_TAB:
        s->tabc = 2;
        break;
    case MPS803_CODE_CHARSET0:
        s->mode &= ~MPS803_CHARSET1;
        break;
    case MPS803_CODE_REVERSE_ON:
        s->mode |= MPS803_REVERSE;
        break;
    case MPS803_CODE_REPEAT:
        s->mode |= MPS803_REPEAT;
        s->repeatn = 0;
        s->bitcnt = 0;
        break;
    case MPS803_CODE_ESC:
        s->mode |= MPS803_ESC;
        break;
    case MPS803_CODE_CHARSET1:
        s->mode |= MPS803_CHARSET1;
        break;
    case MPS803_CODE_REVERSE_OFF:
        s->mode &= ~MPS803_REVERSE;
        break;
    default:
        if (!(s->mode & MPS803_BITMODE))
            mps803_print_char(s, b);
        break;
    }
}

/* ------------------------------------------------------------------------
 * Operations */

int mps803_open(unsigned int prnr, unsigned int secondary)
{
    if (prnr >= PRINTER_NUM)
        return -1;
    /* Secondary address 7 selects the second character set. */
    if (secondary == 7)
        mps803_state[prnr].mode |= MPS803_CHARSET1;
    output_params_t params = {MPS803_COLUMNS, MPS803_PAGE_ROWS, mps803_palette_colors};
    return output_device_open(prnr, &params);
}

void mps803_close(unsigned int prnr, unsigned int secondary)
{
    output_device_close(prnr);
}

int mps803_putc(unsigned int prnr, unsigned int secondary, BYTE b)
{
    if (prnr >= PRINTER_NUM)
        return -1;
    mps803_interpret(prnr, &mps803_state[prnr], b);
    return 0;
}

int mps803_getc(unsigned int prnr, unsigned int secondary, BYTE *b)
{
    return output_device_getc(prnr, b);
}

int mps803_flush(unsigned int prnr, unsigned int secondary)
{
    return output_device_flush(prnr);
}

int mps803_formfeed(unsigned int prnr)
{
    return 0;
}

palette_t *mps803_palette(void)
{
    return mps803_palette_colors;
}

static const printer_driver_t mps803_driver = {
    "mps803",        /* name */
    mps803_open,     /* open: the output, 480 x 594 with the two colours */
    mps803_close,    /* close: the output; the line in progress is kept */
    mps803_putc,     /* putc: the printer's interpreter */
    mps803_getc,     /* getc: the output's */
    mps803_flush,    /* flush: the output's */
    mps803_formfeed, /* formfeed: nothing to do */
};

/* ------------------------------------------------------------------------
 * Registration, start-up and shutdown */

int mps803_init_resources(void)
{
    return printer_driver_register(&mps803_driver);
}

int mps803_init(void)
{
    static const char *const names[2] = {"Black", "White"};

    if (mps803_log == LOG_INVALID)
        mps803_log = log_open("MPS-803");
    memset(mps803_state, 0, sizeof mps803_state);

    if (sysfile_load(MPS803_CHARSET_NAME, mps803_charset, MPS803_CHARSET_SIZE,
                     MPS803_CHARSET_SIZE) < 0) {
        log_error(mps803_log, "Could not load MPS-803 charset '%s'.", MPS803_CHARSET_NAME);
        memset(mps803_charset, 0, sizeof mps803_charset);
    }

    palette_free(mps803_palette_colors);
    mps803_palette_colors = palette_create(2, names);
    /* Black dots on white paper until the file says otherwise, so a
       missing palette file still gives readable pages. */
    palette_entry_t *white = &mps803_palette_colors->entries[1];
    white->red = white->green = white->blue = 0xFF;
    white->dither = 0x0F;
    if (palette_load(MPS803_PALETTE_NAME, mps803_palette_colors) < 0) {
        log_error(mps803_log, "Cannot load palette file `%s'.", MPS803_PALETTE_NAME);
        return -1;
    }
    return 0;
}

void mps803_shutdown(void)
{
    palette_free(mps803_palette_colors);
    mps803_palette_colors = nullptr;
}
