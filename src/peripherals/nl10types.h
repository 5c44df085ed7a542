/* nl10types.h - the NL-10 printer's state and the interface between the
 * driver's two files: nl10.cpp (the driver record, the interpreter of the
 * byte stream, character maps, the ROM, start-up and shutdown) and
 * nl10draw.cpp (glyphs, widths, the renderers, bit-image columns and the
 * paper: line feeds and pages). Nothing outside src/peripherals/nl10*.cpp
 * includes it.
 *
 * Geometry: the printer draws into a band of 145 dot rows by 2432 dot
 * columns; the nine pins of the head are 4 band rows apart, the NLQ half
 * rows 2. Every line feed moves the band up one row at a time, and the top
 * row goes to the output as 2432 characters ('*' a dot, ' ' paper) and a
 * line feed. A page is 3172 rows: two empty rows, 3168 printed rows and
 * two empty rows. Text starts at column 16; a pica character is 30
 * columns wide. */
#ifndef ZEMU_PERIPHERALS_NL10TYPES_H
#define ZEMU_PERIPHERALS_NL10TYPES_H

#include "framework/log.h"
#include "framework/types.h"
#include "peripherals/nl10.h"

#define NL10_BAND_ROWS 145       /* rows of dots below the head's top pin */
#define NL10_PAGE_TOP 2          /* empty rows at a page's top */
#define NL10_PAGE_END 3170       /* a page ends when this many rows went out */
#define NL10_LEFT_EDGE 16        /* the column of the factory left margin */
#define NL10_RIGHT_EDGE 2416     /* the factory and largest right margin */
#define NL10_PRINTED_ROWS 3168   /* page rows between the two margins */

#define NL10_ESC_SIZE 60         /* bytes of a pending command */
#define NL10_TABS 40             /* stops of a tab list */
#define NL10_MACRO_SIZE 16
#define NL10_USER_CHARS 96       /* codes 32 to 127 can be defined */
#define NL10_USER_FIRST 32
#define NL10_DRAFT_BYTES 12      /* attribute byte and 11 columns */
#define NL10_DRAFT_COLUMNS 11
#define NL10_NLQ_BYTES 47        /* attribute byte and 2 passes of 23 columns */
#define NL10_NLQ_COLUMNS 23
#define NL10_NLQ_PASS2 24        /* first byte of the second pass */
#define NL10_NLQ_GLYPHS 200      /* glyph numbers 0 to $C7 */
#define NL10_NO_GLYPH 0xFF       /* a character-map entry without a glyph */

/* Glyph attribute byte. */
#define NL10_ATTR_HIGH 0x80      /* clear: drawn one pin lower (descenders) */
#define NL10_ATTR_START 0x70     /* first column in proportional spacing */
#define NL10_ATTR_END 0x0F       /* one past the last column, likewise */

/* Mode flags, the bits of nl10_state_t.flags. */
#define NL10_NLQ 0x00001         /* near letter quality */
#define NL10_ELITE 0x00002
#define NL10_CONDENSED 0x00004
#define NL10_DOUBLE 0x00008      /* double width */
#define NL10_ONELINE 0x00010     /* double width until the carriage return */
#define NL10_UNDERLINE 0x00020
#define NL10_SUPER 0x00040       /* superscript */
#define NL10_SUB 0x00080         /* subscript */
#define NL10_ITALIC 0x00100      /* NLQ only */
#define NL10_STRIKE 0x00200      /* double strike */
#define NL10_EMPHASIZED 0x00400
#define NL10_PROPORTIONAL 0x00800
#define NL10_USER 0x01000        /* user-defined characters */
#define NL10_STANDARD 0x02000    /* standard mode; clear: Commodore mode */
#define NL10_LOWER 0x04000       /* Commodore lower-case set */
#define NL10_REVERSE 0x08000
#define NL10_QUOTE 0x10000       /* quote mode: control codes as symbols */
#define NL10_ZERO 0x20000        /* slashed zero */

/* Bit-image modes: 1 to 6 take a counted number of columns, the
   Commodore modes every byte of $80 and above until codes 14 and 15. */
#define NL10_BIT_NONE 0
#define NL10_BIT_COUNTED_MAX 6
#define NL10_BIT_CBM 0x80        /* Commodore mode */
#define NL10_BIT_INVERT 0x40     /* clear bits are dots */
#define NL10_BIT_CBM_PLAIN 0x81  /* code 8: a plus per set bit */
#define NL10_BIT_CBM_DENSE 0x82  /* code 9: plus and block dots alternate */
#define NL10_BIT_CBM_REVERSE 0xC1 /* ESC 18: a plus per clear bit */

typedef struct nl10_state_s {
    BYTE esc[NL10_ESC_SIZE];     /* the pending command's bytes, the code first */
    int esc_count;               /* bytes held; 0: no command pending */
    BYTE band[NL10_BAND_ROWS][NL10_COLUMNS]; /* 1 a dot, 0 paper */
    int band_top;                /* the array row of band row 0 */
    BYTE htabs[NL10_TABS + 1];   /* stops in character widths, 0-ended */
    BYTE vtabs[NL10_TABS + 1];   /* stops in line numbers, 0-ended */
    BYTE macro[NL10_MACRO_SIZE]; /* stored by ESC '+'; $1E ends it */
    BYTE map[256];               /* character code -> glyph number */
    BYTE user_draft[NL10_USER_CHARS][NL10_DRAFT_BYTES];
    BYTE user_nlq[NL10_USER_CHARS][NL10_NLQ_BYTES];
    int mag;                     /* magnification 1, 2 or 4 */
    int half;                    /* 0 whole glyph, 1 upper half, 2 lower half */
    int left_margin;             /* columns */
    int right_margin;            /* columns */
    int top_margin;              /* lines */
    int skip;                    /* skip over perforation, lines */
    int country;                 /* national character set 0-7 */
    int pos;                     /* column of the next character or bit-image column */
    int phase;                   /* line-spacing units on the page so far */
    int page_row;                /* rows sent to the output on this page */
    int char_count;              /* characters since the carriage return or wrap */
    int line;                    /* line on the page, from 1 */
    int open;                    /* 1 once the output is open */
    unsigned int flags;          /* NL10_* mode flags */
    int bitmode;                 /* NL10_BIT_* or 1-6 */
    int bitcount;                /* columns to come; column counter in $82 */
    int spacing;                 /* line spacing in units of 4/3 band row */
    int define_code;             /* ESC '&': the code of the next glyph */
    int macro_playing;           /* 1 while the macro is replayed */
    int quote_depth;             /* ROM sequences replayed one inside another */
    int quote_left;              /* ROM sequence bytes the input byte may still replay */
} nl10_state_t;

/* The shared fonts (nl10.cpp): the ROM image, whose first 200 x 12 bytes
   are the draft font, and the two NLQ fonts taken from it. */
extern BYTE nl10_rom[NL10_ROM_SIZE];
extern BYTE nl10_nlq_roman[NL10_NLQ_GLYPHS][NL10_NLQ_BYTES];
extern BYTE nl10_nlq_italic[NL10_NLQ_GLYPHS][NL10_NLQ_BYTES];

/* ------------------------------------------------------------------------ */
/* Nl10draw.cpp */

/* The glyph code c prints with in the current mode, or NULL: a draft
   glyph (12 bytes) or, in NLQ mode, an NLQ glyph (47 bytes). */
const BYTE *nl10_glyph(const nl10_state_t *s, BYTE c);
/* The columns code c advances (0 without a glyph); ignore_proportional
   takes the fixed pitch in proportional mode. */
double nl10_char_width(const nl10_state_t *s, BYTE c, int ignore_proportional);

/* Draw code c at the position and advance it; nothing without a glyph. */
void nl10_render_draft(nl10_state_t *s, BYTE c);
void nl10_render_nlq(nl10_state_t *s, BYTE c);
void nl10_render_reverse(nl10_state_t *s, BYTE c);
/* One column of the current bit-image mode at the position, advanced. */
void nl10_bitimage_column(nl10_state_t *s, BYTE d);

/* Moves the paper by the line spacing: rows go to the printer's output. */
void nl10_line_feed(nl10_state_t *s, unsigned int prnr);
/* Sends the rest of the page; the next line is line 1 of a new page. */
void nl10_print_page(nl10_state_t *s, unsigned int prnr);
/* 1 when line feeds at the current spacing bring the line number up to
   `line` before the page ends. */
int nl10_reaches_line(const nl10_state_t *s, int line);
/* Paper everywhere in the band. */
void nl10_band_clear(nl10_state_t *s);

#endif
