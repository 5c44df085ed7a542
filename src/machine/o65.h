/* o65.h - relocation of a 16-bit o65 object in memory: moves the text
 * segment to a new base and hands back the relocated text. See o65.cpp. */
#ifndef ZEMU_MACHINE_O65_H
#define ZEMU_MACHINE_O65_H

#include <cstdint>

#include "framework/types.h"

/* Relocation types (top three bits of a relocation entry's type byte). */
#define O65_RELOC_TYPE_MASK 0xE0
#define O65_RELOC_WORD 0x80 /* a 16-bit address, low byte first */
#define O65_RELOC_HIGH 0x40 /* the high byte of an address; its low byte is in the table */
#define O65_RELOC_LOW 0x20  /* the low byte of an address */

/* Segment numbers (low three bits of the type byte). */
#define O65_SEG_MASK 0x07
#define O65_SEG_UNDEF 0 /* an undefined reference: a 2-byte index follows */
#define O65_SEG_TEXT 2
#define O65_SEG_DATA 3
#define O65_SEG_BSS 4
#define O65_SEG_ZERO 5

/* Mode bits the loader refuses. */
#define O65_MODE_SIZE32 0x2000   /* 32-bit sizes */
#define O65_MODE_PAGEWISE 0x4000 /* page-wise relocation */

#define O65_HEADER_SIZE 26

/* The relocation state of one object. */
typedef struct o65_reloc_s {
    int32_t buffer_length;   /* bytes of the object in the buffer */
    BYTE *buffer;            /* the object */
    int32_t text_base;       /* header values */
    int32_t text_length;
    int32_t data_base;
    int32_t data_length;
    int32_t bss_base;
    int32_t bss_length;
    int32_t zero_base;
    int32_t zero_length;
    int32_t text_disp;       /* new text base minus text base */
    int32_t data_disp;       /* always 0: only the text moves */
    int32_t bss_disp;        /* always 0 */
    int32_t zero_disp;       /* always 0 */
    BYTE *text;              /* text segment */
    BYTE *data;              /* data segment */
    BYTE *undefined;         /* undefined-reference list */
    BYTE *text_reloc;        /* text relocation table */
    BYTE *data_reloc;        /* data relocation table */
    BYTE *globals;           /* exported-globals list */
} o65_reloc_t;

/* Relocates the object in *buffer (*length bytes) so that its text
   segment runs at new_base. Returns 1 with *buffer pointing at the
   relocated text inside the same buffer and *length set to the text
   length; returns 0 and changes nothing when the marker does not match,
   the mode asks for 32-bit sizes or page-wise relocation, or any offset,
   count or length of the object runs outside the buffer. */
int o65_relocate(BYTE **buffer, int *length, int new_base);

/* The helpers below see `avail` bytes from their first argument; each
   returns -1 (or NULL) where the object runs past them. */

/* Applies one relocation table to one segment of seg_length bytes; with
   apply 0 only checks it. Returns the position after the table's end byte,
   or NULL when the table ends past `avail` bytes or an entry points
   outside the segment. */
BYTE *o65_reloc_segment(BYTE *segment, int32_t seg_length, BYTE *table, int32_t avail,
                        const o65_reloc_t *state, int apply);
/* Length of the header-option list including its end byte, or -1. */
int32_t o65_skip_options(const BYTE *options, int32_t avail);
/* Length of the undefined-reference list (count and names), or -1. */
int32_t o65_skip_undefined(const BYTE *list, int32_t avail);
/* Relocates (apply 1) or checks the exported globals; returns the position
   after the list, or NULL. */
BYTE *o65_reloc_globals(BYTE *list, int32_t avail, const o65_reloc_t *state, int apply);

#endif
