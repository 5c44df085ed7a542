/* tap.h - TAP tape images and the decoder that reads their pulses back as
 * files. See tap.cpp. */
#ifndef ZEMU_STORAGE_TAP_H
#define ZEMU_STORAGE_TAP_H

#include <cstdio>

#include "framework/types.h"
#include "storage/tape.h"

struct imagecontents_s;

#define TAP_HDR_SIZE 20      /* header bytes in front of the pulse data */
#define TAP_HDR_MAGIC_LEN 12 /* "C64-TAPE-RAW" or "C16-TAPE-RAW" */
#define TAP_HDR_VERSION 12
#define TAP_HDR_SYSTEM 13
#define TAP_HDR_SIZE_FIELD 16 /* 32-bit length of the pulse data */

/* An open TAP file. */
typedef struct tap_s {
    char *name;                          /* owned file name */
    FILE *stream;                        /* the open file */
    long size;                           /* pulse data bytes (grows while recording) */
    BYTE version;                        /* header byte 12 */
    BYTE system;                         /* header byte 13 */
    BYTE magic[TAP_HDR_MAGIC_LEN];       /* header bytes 0-11 */
    int current_file;                    /* decoder's current file, -1 before the first */
    long current_file_pos;               /* its leader, from the start of the pulse data;
                                            also the datasette's position */
    int read_pos;                        /* next decoded byte to deliver */
    int decoded_len;                     /* decoded bytes; 1 without a buffer: failed */
    BYTE *decoded;                       /* the current file's bytes, owned */
    long data_offset;                    /* where the pulse data begins (20) */
    tape_file_record_t *current_record;  /* the current file, owned */
    long deck_position;                  /* datasette: tape position in 8-cycle units */
    long tape_length;                    /* datasette: tape length in 8-cycle units */
    int counter;                         /* datasette: counter 0-999 */
    int deck_mode;                       /* datasette: button state */
    int read_only;                       /* the file could only be opened read-only */
    int changed;                         /* the datasette recorded into the file */
} tap_t;

/* Opens a TAP file, for update unless *read_only asks for read-only
   access; *read_only tells how it was opened. NULL (nothing left open) for
   a file without a TAP header or with 2 pulse bytes or fewer. */
tap_t *tap_open(const char *name, int *read_only);
/* Writes the pulse data size into the header when the file changed, closes
   and frees: 0, or -1 when the size or the close failed. */
int tap_close(tap_t *tap);
/* A new, empty TAP file of 24 bytes (version 1, one zero overflow entry),
   put in place whole; 0 or -1. */
int tap_create(const char *name);

/* The decoder's pulse classes from the machine's cycle values (divided by
   8, rounding toward zero). */
void tap_set_thresholds(int short_min, int short_max, int middle_min, int middle_max,
                        int long_min, int long_max);

/* Decoder positioning: before the first file / at file n (from 0) / at the
   next file (with `wrap` once more from the start). 0, or -1 when no such
   file was found. */
int tap_seek_start(tap_t *tap);
int tap_seek_to_file(tap_t *tap, unsigned int file_number);
int tap_seek_to_next_file(tap_t *tap, int wrap);
/* Up to `length` bytes of the current file (the next file's when none is
   current); 0 at its end, -1 when it cannot be decoded. */
int tap_read(tap_t *tap, BYTE *buf, int length);

void tap_get_header(const tap_t *tap, struct imagecontents_s *contents);
tape_file_record_t *tap_get_current_file_record(tap_t *tap);

#endif
