/* o65.cpp - relocation of a small 16-bit o65 object in memory. The SID
 * player keeps its 6502 driver in this format and moves it to whatever RAM
 * page is free for the tune in hand (psid.cpp is the only caller).
 *
 * Object layout: a 26-byte header (marker $01 $00 "o65", version, mode,
 * base and length of text, data, bss and zero page, stack size), header
 * options, the text and data segments, the undefined-reference list, the
 * text and data relocation tables and the exported globals. Only the text
 * segment moves; the other displacements are 0.
 *
 * Although the only object relocated is our own, every offset, count and
 * length is checked against the buffer before anything is written: a
 * first pass walks the whole object without changing it, and only when it
 * fits does the second pass relocate. So a refused object is untouched. */
#include "machine/o65.h"

/* ------------------------------------------------------------------------ */
/* State */

static o65_reloc_t o65_state; /* one instance, reused for every call */

static const BYTE o65_marker[5] = {0x01, 0x00, 0x6F, 0x36, 0x35}; /* $01 $00 "o65" */

static inline int32_t o65_word(const BYTE *p)
{
    return p[0] | (p[1] << 8);
}

/* Displacement of a segment number; segments other than text stay put. */
static int32_t o65_displacement(int segment, const o65_reloc_t *state)
{
    switch (segment) {
    case O65_SEG_TEXT:
        return state->text_disp;
    case O65_SEG_DATA:
        return state->data_disp;
    case O65_SEG_BSS:
        return state->bss_disp;
    case O65_SEG_ZERO:
        return state->zero_disp;
    default:
        return 0;
    }
}

/* ------------------------------------------------------------------------ */
/* Lists and tables */

int32_t o65_skip_options(const BYTE *options, int32_t avail)
{
    int32_t index = 0;

    /* Each record's length byte counts itself, so a record never has
       length 0; that value ends the list. */
    while (index < avail && options[index] != 0)
        index += options[index];
    if (index >= avail)
        return -1;
    return index + 1;
}

int32_t o65_skip_undefined(const BYTE *list, int32_t avail)
{
    if (avail < 2)
        return -1;
    int32_t count = o65_word(list);
    int32_t index = 2;
    for (int32_t i = 0; i < count; i++) {
        while (index < avail && list[index] != 0)
            index++;
        if (index >= avail)
            return -1;
        index++; /* the name's end byte */
    }
    return index;
}

BYTE *o65_reloc_segment(BYTE *segment, int32_t seg_length, BYTE *table, int32_t avail,
                        const o65_reloc_t *state, int apply)
{
    int32_t t = 0;    /* index into the table */
    int32_t pos = -1; /* the position starts one before the segment */

    for (;;) {
        if (t >= avail)
            return nullptr;
        BYTE offset = table[t++];
        if (offset == 0)
            return table + t;
        /* 255: advance 254 and read a further offset byte. */
        while (offset == 255) {
            pos += 254;
            if (t >= avail)
                return nullptr;
            offset = table[t++];
        }
        /* A 255 followed by the end byte ends the table. */
        if (offset == 0)
            return table + t;
        pos += offset;

        if (t >= avail)
            return nullptr;
        BYTE type_byte = table[t++];
        int type = type_byte & O65_RELOC_TYPE_MASK;
        int segnum = type_byte & O65_SEG_MASK;
        int32_t disp = o65_displacement(segnum, state);

        if (segnum == O65_SEG_UNDEF) {
            /* The reference's index; nothing is added for it. */
            if (t + 2 > avail)
                return nullptr;
            t += 2;
        }

        switch (type) {
        case O65_RELOC_WORD: {
            if (pos + 2 > seg_length)
                return nullptr;
            if (apply) {
                int32_t value = o65_word(segment + pos) + disp;
                segment[pos] = (BYTE)(value & 0xFF);
                segment[pos + 1] = (BYTE)((value >> 8) & 0xFF);
            }
            break;
        }
        case O65_RELOC_HIGH: {
            /* The address's low byte follows in the table and is updated
               there, so that a second relocation still carries into the
               high byte correctly. */
            if (pos + 1 > seg_length || t >= avail)
                return nullptr;
            if (apply) {
                int32_t value = (segment[pos] << 8) + table[t] + disp;
                segment[pos] = (BYTE)((value >> 8) & 0xFF);
                table[t] = (BYTE)(value & 0xFF);
            }
            t++;
            break;
        }
        case O65_RELOC_LOW:
            if (pos + 1 > seg_length)
                return nullptr;
            if (apply)
                segment[pos] = (BYTE)((segment[pos] + disp) & 0xFF);
            break;
        default:
            /* Other kinds change nothing. */
            break;
        }
    }
}

BYTE *o65_reloc_globals(BYTE *list, int32_t avail, const o65_reloc_t *state, int apply)
{
    if (avail < 2)
        return nullptr;
    int32_t count = o65_word(list);
    int32_t index = 2;
    for (int32_t i = 0; i < count; i++) {
        while (index < avail && list[index] != 0)
            index++;
        index++; /* the name's end byte */
        /* segment number and a 16-bit value */
        if (index + 3 > avail)
            return nullptr;
        int segnum = list[index];
        if (apply) {
            int32_t value = o65_word(list + index + 1) + o65_displacement(segnum, state);
            list[index + 1] = (BYTE)(value & 0xFF);
            list[index + 2] = (BYTE)((value >> 8) & 0xFF);
        }
        index += 3;
    }
    return list + index;
}

/* ------------------------------------------------------------------------ */
/* Relocation */

/* Walks the object behind the header: finds the segments and tables and
   relocates them (apply 1) or only checks that they fit (apply 0).
   0 or -1. */
static int o65_walk(o65_reloc_t *st, int apply)
{
    BYTE *buf = st->buffer;
    BYTE *end = buf + st->buffer_length;

    int32_t options = o65_skip_options(buf + O65_HEADER_SIZE, st->buffer_length - O65_HEADER_SIZE);
    if (options < 0)
        return -1;
    st->text = buf + O65_HEADER_SIZE + options;
    if (st->text_length > end - st->text)
        return -1;
    st->data = st->text + st->text_length;
    if (st->data_length > end - st->data)
        return -1;
    st->undefined = st->data + st->data_length;
    int32_t undefined = o65_skip_undefined(st->undefined, (int32_t)(end - st->undefined));
    if (undefined < 0)
        return -1;
    st->text_reloc = st->undefined + undefined;

    st->data_reloc = o65_reloc_segment(st->text, st->text_length, st->text_reloc,
                                       (int32_t)(end - st->text_reloc), st, apply);
    if (st->data_reloc == nullptr)
        return -1;
    st->globals = o65_reloc_segment(st->data, st->data_length, st->data_reloc,
                                    (int32_t)(end - st->data_reloc), st, apply);
    if (st->globals == nullptr)
        return -1;
    if (o65_reloc_globals(st->globals, (int32_t)(end - st->globals), st, apply) == nullptr)
        return -1;
    return 0;
}

int o65_relocate(BYTE **buffer, int *length, int new_base)
{
    o65_reloc_t *st = &o65_state;

    if (buffer == nullptr || *buffer == nullptr || length == nullptr)
        return 0;
    st->buffer = *buffer;
    st->buffer_length = *length;

    BYTE *buf = st->buffer;
    if (st->buffer_length < O65_HEADER_SIZE)
        return 0;
    for (int i = 0; i < 5; i++) {
        if (buf[i] != o65_marker[i])
            return 0;
    }
    int32_t mode = o65_word(buf + 6);
    if (mode & (O65_MODE_SIZE32 | O65_MODE_PAGEWISE))
        return 0;

    st->text_base = o65_word(buf + 8);
    st->text_length = o65_word(buf + 10);
    st->data_base = o65_word(buf + 12);
    st->data_length = o65_word(buf + 14);
    st->bss_base = o65_word(buf + 16);
    st->bss_length = o65_word(buf + 18);
    st->zero_base = o65_word(buf + 20);
    st->zero_length = o65_word(buf + 22);
    st->text_disp = new_base - st->text_base;
    st->data_disp = 0;
    st->bss_disp = 0;
    st->zero_disp = 0;

    if (o65_walk(st, 0) < 0)
        return 0;
    o65_walk(st, 1);

    buf[8] = (BYTE)(new_base & 0xFF);
    buf[9] = (BYTE)((new_base >> 8) & 0xFF);

    *buffer = st->text;
    *length = st->text_length;
    return 1;
}
