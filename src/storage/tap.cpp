/* tap.cpp - TAP tape images: a 20-byte header ("C64-TAPE-RAW" or
 * "C16-TAPE-RAW", version, system, 2 reserved bytes, the 32-bit length of
 * the pulse data) and one byte per pulse, the time between two falling
 * edges of the cassette signal in units of 8 machine cycles. The datasette
 * plays and records the pulses; this module owns the file (open, create,
 * close with the size rewritten) and a decoder that reads the pulses back
 * as files, so that a tape can be listed, positioned at its n-th file and
 * read file by file without running the computer.
 *
 * The decoder knows two recording methods. The Kernal's own (standard)
 * encoding writes every bit as a pair of pulses of three lengths (short,
 * middle, long), each byte behind a long-middle marker with an odd parity
 * bit, each block twice (a first copy counting down $89..$81, a repeat
 * counting down $09..$01) behind a leader of short pulses; a file is a
 * 193-byte header block and a data block. The turbo encoding writes one
 * pulse per bit (two lengths), most significant bit first, each block
 * behind a pilot of bytes 2, the sync bytes 9..1 and a flag byte.
 *
 * The version-1 overflow entry (a 0 byte and a 24-bit cycle count) is the
 * datasette's business: here its four bytes are four ordinary pulses,
 * which fall into no pulse class.
 *
 * Every decoder step reads single pulses from the (buffered) stream; the
 * end of the file ends any step at once with TAP_ERR_EOF. The leader
 * search reads 256 pulses at a time. */
#include "storage/tap.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/safefile.h"
#include "framework/zfile.h"
#include "storage/imagecontents.h"

/* ------------------------------------------------------------------------
 * Pulse classes and result codes
 * ------------------------------------------------------------------------ */

/* Standard pulse classes in 8-cycle units, set by the machine; the
   defaults are the C64's (288-432, 440-584 and 592-800 cycles). */
static struct {
    int short_min, short_max;
    int middle_min, middle_max;
    int long_min, long_max;
} tap_limits = {36, 54, 55, 73, 74, 100};

/* Turbo bit lengths in 8-cycle units (80-272 and 280-432 cycles). */
#define TAP_TURBO_BIT0_MIN 10
#define TAP_TURBO_BIT0_MAX 34
#define TAP_TURBO_BIT1_MIN 35
#define TAP_TURBO_BIT1_MAX 54

/* Decoder results; callers only tell success (>= 0) from failure. */
#define TAP_ERR_EOF -1      /* end of the file, or a fatal read failure */
#define TAP_ERR_BYTE -2     /* a bad byte, countdown or sync */
#define TAP_ERR_END -3      /* an early end-of-data marker; a wrong turbo flag */
#define TAP_ERR_LENGTH -4   /* a block longer than asked; a bad pulse in turbo data */
#define TAP_ERR_ERRORS -5   /* too many bad bytes; a turbo checksum error */
#define TAP_ERR_LOST -6     /* a byte bad in both copies; a bad pulse in a turbo pilot */
#define TAP_ERR_CHECKSUM -7 /* a standard block's checksum */

#define TAP_CBM_HEADER_LEN 193  /* header and data-file blocks, checksum included */
#define TAP_CBM_MAX_ERRORS 30   /* bad bytes a first copy may have */
#define TAP_CBM_LEADER 32       /* short pulses of a block's leader */
#define TAP_CBM_FILE_LEADER 1000 /* short pulses of a file's leader */
#define TAP_CBM_SYNC_SKIP 100000 /* pulses the synchronisation passes over */
#define TAP_CBM_SYNC_TRIES 50
#define TAP_TURBO_LEADER 1600   /* pulses of a turbo pilot that make a leader */
#define TAP_TURBO_PILOT_BYTE 2
#define TAP_CHUNK 256           /* pulses per read of the leader search */

/* CBM tape header types. */
#define TAP_CBM_TYPE_RELOCATABLE 1
#define TAP_CBM_TYPE_DATA_BLOCK 2
#define TAP_CBM_TYPE_PROGRAM 3
#define TAP_CBM_TYPE_DATA_FILE 4
#define TAP_CBM_TYPE_END_OF_TAPE 5

static const char tap_magic_c64[] = "C64-TAPE-RAW";
static const char tap_magic_c16[] = "C16-TAPE-RAW";

void tap_set_thresholds(int short_min, int short_max, int middle_min, int middle_max,
                        int long_min, int long_max)
{
    tap_limits.short_min = short_min / 8;
    tap_limits.short_max = short_max / 8;
    tap_limits.middle_min = middle_min / 8;
    tap_limits.middle_max = middle_max / 8;
    tap_limits.long_min = long_min / 8;
    tap_limits.long_max = long_max / 8;
}

static int tap_is_short(int p)
{
    return p >= tap_limits.short_min && p <= tap_limits.short_max;
}

static int tap_is_middle(int p)
{
    return p >= tap_limits.middle_min && p <= tap_limits.middle_max;
}

static int tap_is_long(int p)
{
    return p >= tap_limits.long_min && p <= tap_limits.long_max;
}

/* A turbo pulse as a bit: 0, 1, or -1 for a pulse in neither class. */
static int tap_turbo_bit(int p)
{
    if (p >= TAP_TURBO_BIT0_MIN && p <= TAP_TURBO_BIT0_MAX)
        return 0;
    if (p >= TAP_TURBO_BIT1_MIN && p <= TAP_TURBO_BIT1_MAX)
        return 1;
    return -1;
}

/* ------------------------------------------------------------------------
 * Pulses
 * ------------------------------------------------------------------------ */

/* The next pulse byte, or TAP_ERR_EOF. */
static int tap_pulse(tap_t *tap)
{
    int c = getc(tap->stream);
    return c == EOF ? TAP_ERR_EOF : c;
}

static int tap_seek(tap_t *tap, long pos)
{
    return fseek(tap->stream, pos, SEEK_SET) == 0 ? 0 : TAP_ERR_EOF;
}

static int tap_step_back(tap_t *tap, long pulses)
{
    return fseek(tap->stream, -pulses, SEEK_CUR) == 0 ? 0 : TAP_ERR_EOF;
}

static BYTE tap_xor(const BYTE *buf, int length)
{
    BYTE x = 0;
    for (int i = 0; i < length; i++)
        x ^= buf[i];
    return x;
}

static void tap_decoder_clear(tap_t *tap)
{
    lib_free(tap->decoded);
    tap->decoded = NULL;
    tap->decoded_len = 0;
    tap->read_pos = 0;
}

/* ------------------------------------------------------------------------
 * Standard encoding
 * ------------------------------------------------------------------------ */

/* One bit: a short-middle (or short-long) pair is 0, middle-short (or
   long-short) is 1; TAP_ERR_BYTE for any other pair. */
static int tap_cbm_read_bit(tap_t *tap)
{
    int a = tap_pulse(tap);
    if (a < 0)
        return a;
    int b = tap_pulse(tap);
    if (b < 0)
        return b;
    if (tap_is_short(a) && (tap_is_middle(b) || tap_is_long(b)))
        return 0;
    if ((tap_is_middle(a) || tap_is_long(a)) && tap_is_short(b))
        return 1;
    return TAP_ERR_BYTE;
}

/* One byte: the marker (long, then anything but short or long), eight data
   bits from bit 0 up, an odd parity bit. A long-short pair instead of the
   marker ends a block (TAP_ERR_END). */
static int tap_cbm_read_byte(tap_t *tap)
{
    int p;
    do {
        p = tap_pulse(tap);
        if (p < 0)
            return p;
    } while (!tap_is_long(p));

    p = tap_pulse(tap);
    if (p < 0)
        return p;
    if (tap_is_short(p))
        return TAP_ERR_END;
    if (tap_is_long(p))
        return TAP_ERR_BYTE;

    int data = 0;
    int parity = 1;
    for (int i = 0; i < 8; i++) {
        int bit = tap_cbm_read_bit(tap);
        if (bit < 0)
            return bit;
        data = (data >> 1) | (bit << 7);
        parity ^= bit;
    }
    int bit = tap_cbm_read_bit(tap);
    if (bit < 0)
        return bit;
    return bit == parity ? data : TAP_ERR_BYTE;
}

/* Moves to the long pulse where a byte can be read: 0 there (also when it
   gives up, after 100,000 pulses without a long one or 50 failed tries),
   TAP_ERR_EOF at the end of the file. */
static int tap_cbm_sync(tap_t *tap)
{
    for (int tries = 0;;) {
        int p;
        long skipped = 0;
        do {
            p = tap_pulse(tap);
            if (p < 0)
                return p;
            if (!tap_is_long(p) && ++skipped >= TAP_CBM_SYNC_SKIP)
                return 0;
        } while (!tap_is_long(p));

        long at = ftell(tap->stream) - 1;
        if (at < 0 || tap_seek(tap, at) < 0)
            return TAP_ERR_EOF;
        int b = tap_cbm_read_byte(tap);
        if (b == TAP_ERR_EOF)
            return b;
        if (b >= 0)
            return tap_seek(tap, at);
        if (++tries >= TAP_CBM_SYNC_TRIES)
            return 0;
        if (tap_seek(tap, at + 1) < 0)
            return TAP_ERR_EOF;
    }
}

static int tap_cbm_position_listed(const int *positions, int count, int pos)
{
    for (int i = 0; i < count; i++)
        if (positions[i] == pos)
            return 1;
    return 0;
}

/* One copy of a block into buf[0..length-1]. *copy becomes 1 for a first
   copy, 2 for a repeat. A first copy lists its bad bytes in `errors`
   (*err_count of them); a repeat fills those gaps and may have no bad byte
   of its own where the first copy had one, nor any at all when no first
   copy was read (*err_count negative). */
static int tap_cbm_read_block(tap_t *tap, int *copy, BYTE *buf, int length, int *errors,
                              int *err_count)
{
    int rc = tap_cbm_sync(tap);
    if (rc < 0)
        return rc;

    int first = 0;
    for (int i = 0; i < 9; i++) {
        int b = tap_cbm_read_byte(tap);
        if (b == TAP_ERR_EOF)
            return b;
        if (b < 0 || (b & 0x7F) != 9 - i)
            return TAP_ERR_BYTE;
        if (i == 0)
            first = b & 0x80;
        else if ((b & 0x80) != first)
            return TAP_ERR_BYTE;
    }
    *copy = first ? 1 : 2;
    if (*copy == 1)
        *err_count = 0;

    int pos;
    for (pos = 0;; pos++) {
        int b = tap_cbm_read_byte(tap);
        if (b == TAP_ERR_END)
            break;
        if (b == TAP_ERR_EOF)
            return b;
        if (b >= 0) {
            if (pos >= length)
                return TAP_ERR_LENGTH;
            buf[pos] = (BYTE)b;
        } else if (*copy == 1) {
            if (*err_count >= TAP_CBM_MAX_ERRORS)
                return TAP_ERR_ERRORS;
            errors[(*err_count)++] = pos;
        } else if (*err_count < 0 || tap_cbm_position_listed(errors, *err_count, pos)) {
            return TAP_ERR_LOST;
        }
    }
    return pos >= length ? 0 : TAP_ERR_END;
}

static int tap_find_leader(tap_t *tap, int kind);

/* A block with its repeat. A clean first copy is taken alone (the repeat
   is passed over) and must pass the checksum, its last byte; otherwise the
   repeat is read too, and a block mended from both copies is taken
   without the checksum test. */
static int tap_cbm_read_block_repeat(tap_t *tap, BYTE *buf, int length)
{
    int copy = 1;
    int err_count = -1; /* no first copy read yet */
    int errors[TAP_CBM_MAX_ERRORS];

    for (int copies = 1;; copies++) {
        int rc = tap_cbm_read_block(tap, &copy, buf, length, errors, &err_count);
        if (rc >= 0 && err_count <= 0) {
            if (copy == 1 && (tap_find_leader(tap, 0) < 0 || tap_cbm_sync(tap) < 0))
                return TAP_ERR_EOF;
            return tap_xor(buf, length) == 0 ? 0 : TAP_ERR_CHECKSUM;
        }
        if (rc == TAP_ERR_EOF)
            return rc;
        if (rc < 0)
            err_count = -1;
        if (copies == 2 || copy != 1)
            return rc;
        int leader = tap_find_leader(tap, 0);
        if (leader < 0)
            return leader;
    }
}

/* A 193-byte header block; *type gets its byte 0 when the block was read.
   A program or data-file header fills the current record; any other type
   (5 is the end-of-tape header) is TAP_ERR_BYTE. */
static int tap_cbm_read_header(tap_t *tap, int *type)
{
    BYTE buf[TAP_CBM_HEADER_LEN];
    int rc = tap_cbm_read_block_repeat(tap, buf, TAP_CBM_HEADER_LEN);
    if (rc < 0)
        return rc;
    *type = buf[0];
    switch (buf[0]) {
    case TAP_CBM_TYPE_RELOCATABLE:
    case TAP_CBM_TYPE_PROGRAM:
    case TAP_CBM_TYPE_DATA_FILE: {
        tape_file_record_t *rec = tap->current_record;
        rec->type = buf[0];
        rec->encoding = 1;
        rec->start = (WORD)(buf[1] | (buf[2] << 8));
        rec->end = (WORD)(buf[3] | (buf[4] << 8));
        memcpy(rec->name, buf + 5, 16);
        rec->name[16] = 0;
        return 0;
    }
    default:
        return TAP_ERR_BYTE;
    }
}

/* ------------------------------------------------------------------------
 * Turbo encoding
 * ------------------------------------------------------------------------ */

/* Eight pulses as a byte, most significant bit first; TAP_ERR_BYTE at the
   first pulse in no turbo class. */
static int tap_turbo_read_byte(tap_t *tap)
{
    int b = 0;
    for (int i = 0; i < 8; i++) {
        int p = tap_pulse(tap);
        if (p < 0)
            return p;
        int bit = tap_turbo_bit(p);
        if (bit < 0)
            return TAP_ERR_BYTE;
        b = (b << 1) | bit;
    }
    return b;
}

/* One block: pilot bytes 2, sync bytes 9..1, the flag (0 a data block; 1 or
   2 a header), `length` bytes into buf (or nowhere when buf is NULL) and,
   for a data block, the checksum (XOR of the bytes), which is tested when
   there is a buffer. `length`, or a negative code. */
static int tap_turbo_read_block(tap_t *tap, int header, BYTE *buf, int length)
{
    for (;;) {
        int b = tap_turbo_read_byte(tap);
        if (b == TAP_ERR_EOF)
            return b;
        if (b < 0)
            return TAP_ERR_LOST;
        if (b != TAP_TURBO_PILOT_BYTE) {
            if (tap_step_back(tap, 8) < 0)
                return TAP_ERR_EOF;
            break;
        }
    }
    for (int sync = 9; sync >= 1; sync--) {
        int b = tap_turbo_read_byte(tap);
        if (b == TAP_ERR_EOF)
            return b;
        if (b != sync)
            return TAP_ERR_BYTE;
    }
    int flag = tap_turbo_read_byte(tap);
    if (flag == TAP_ERR_EOF)
        return flag;
    if (header ? flag != 1 && flag != 2 : flag != 0)
        return TAP_ERR_END;

    BYTE x = 0;
    for (int i = 0; i < length; i++) {
        int b = tap_turbo_read_byte(tap);
        if (b == TAP_ERR_EOF)
            return b;
        if (b < 0)
            return TAP_ERR_LENGTH;
        if (buf != NULL)
            buf[i] = (BYTE)b;
        x ^= (BYTE)b;
    }
    if (header)
        return length;
    int checksum = tap_turbo_read_byte(tap);
    if (checksum == TAP_ERR_EOF)
        return checksum;
    if (checksum < 0)
        return TAP_ERR_LENGTH;
    if (buf != NULL && (x ^ (BYTE)checksum) != 0)
        return TAP_ERR_ERRORS;
    return length;
}

/* The 193-byte turbo header: start (bytes 0-1), inclusive end (2-3), one
   byte unused, the name (5-20). Fills the current record as a program. */
static int tap_turbo_read_header(tap_t *tap)
{
    BYTE buf[TAP_CBM_HEADER_LEN];
    int rc = tap_turbo_read_block(tap, 1, buf, TAP_CBM_HEADER_LEN);
    if (rc < 0)
        return rc;
    tape_file_record_t *rec = tap->current_record;
    rec->type = TAP_CBM_TYPE_RELOCATABLE;
    rec->encoding = 2;
    rec->start = (WORD)(buf[0] | (buf[1] << 8));
    rec->end = (WORD)(buf[2] | (buf[3] << 8));
    memcpy(rec->name, buf + 5, 16);
    rec->name[16] = 0;
    return 0;
}

/* The data length of the current turbo file: its end is inclusive. An end
   below the start describes no block (TAP_ERR_EOF). */
static int tap_turbo_data_length(const tape_file_record_t *rec)
{
    if (rec->end < rec->start)
        return TAP_ERR_EOF;
    return rec->end - rec->start + 1;
}

/* ------------------------------------------------------------------------
 * Leaders and headers
 * ------------------------------------------------------------------------ */

/* Searches forward for a leader: kind 0 a standard one of 32 short pulses,
   1 a turbo pilot of 1,600 pulses, -1 either (a standard one then needs
   1,000 pulses, more than the gap between a block's two copies). Leaves
   the file at the start of a standard leader (0) or two pulses into the
   turbo pilot, where its bytes begin (1); TAP_ERR_EOF. */
static int tap_find_leader(tap_t *tap, int kind)
{
    int std_wanted = kind == 0 ? TAP_CBM_LEADER : TAP_CBM_FILE_LEADER;
    int want_std = kind <= 0;
    int want_turbo = kind != 0;
    long std_start = 0, turbo_start = 0;
    int std_run = 0, turbo_run = 0;
    BYTE chunk[TAP_CHUNK];

    long pos = ftell(tap->stream);
    if (pos < 0)
        return TAP_ERR_EOF;
    for (;;) {
        size_t n = fread(chunk, 1, sizeof chunk, tap->stream);
        if (n == 0)
            return TAP_ERR_EOF;
        for (size_t i = 0; i < n; i++, pos++) {
            int p = chunk[i];
            if (want_std) {
                if (!tap_is_short(p)) {
                    std_run = 0;
                } else {
                    if (std_run++ == 0)
                        std_start = pos;
                    if (std_run >= std_wanted)
                        return tap_seek(tap, std_start) < 0 ? TAP_ERR_EOF : 0;
                }
            }
            if (want_turbo) {
                /* Repeated bytes 2 from their bit 1: one bit-1 pulse, then
                   seven bit-0 pulses. */
                int bit = tap_turbo_bit(p);
                if (turbo_run % 8 == 0) {
                    if (bit == 1) {
                        if (turbo_run == 0)
                            turbo_start = pos;
                        turbo_run++;
                    } else {
                        turbo_run = 0;
                    }
                } else if (bit == 0) {
                    turbo_run++;
                } else if (bit == 1) {
                    turbo_run = 1;
                    turbo_start = pos;
                } else {
                    turbo_run = 0;
                }
                if (turbo_run >= TAP_TURBO_LEADER)
                    return tap_seek(tap, turbo_start + 2) < 0 ? TAP_ERR_EOF : 1;
            }
        }
    }
}

/* Passes over a standard leader whose header could not be read: pulses
   while the odd-numbered ones are not below the short minimum and the
   even-numbered ones not above the short maximum, the first one that
   fails included. */
static int tap_cbm_pass_leader(tap_t *tap)
{
    for (long i = 1;; i++) {
        int p = tap_pulse(tap);
        if (p < 0)
            return p;
        if ((i & 1) ? p < tap_limits.short_min : p > tap_limits.short_max)
            return 0;
    }
}

/* Passes over a turbo pilot whose header could not be read: its bytes 2,
   up to a pulse in no turbo class or back to the start of the first other
   byte. */
static int tap_turbo_pass_pilot(tap_t *tap)
{
    for (;;) {
        int b = tap_turbo_read_byte(tap);
        if (b == TAP_ERR_EOF)
            return b;
        if (b < 0)
            return 0;
        if (b != TAP_TURBO_PILOT_BYTE)
            return tap_step_back(tap, 8);
    }
}

/* The next file's header from the current position on: leaves the file at
   its leader (current_file_pos) and answers 0 (standard) or 1 (turbo);
   TAP_ERR_EOF at the end of the tape or its end-of-tape header. */
static int tap_find_next_header(tap_t *tap)
{
    for (;;) {
        int kind = tap_find_leader(tap, -1);
        if (kind < 0)
            return TAP_ERR_EOF;
        long at = ftell(tap->stream);
        if (at < 0)
            return TAP_ERR_EOF;

        int type = -1;
        int rc = kind == 0 ? tap_cbm_read_header(tap, &type) : tap_turbo_read_header(tap);
        if (rc >= 0) {
            if (tap_seek(tap, at) < 0)
                return TAP_ERR_EOF;
            tap->current_file_pos = at - tap->data_offset;
            return kind;
        }
        if (type == TAP_CBM_TYPE_END_OF_TAPE)
            return TAP_ERR_EOF;
        if (tap_seek(tap, at) < 0)
            return TAP_ERR_EOF;
        rc = kind == 0 ? tap_cbm_pass_leader(tap) : tap_turbo_pass_pilot(tap);
        if (rc < 0)
            return rc;
    }
}

/* ------------------------------------------------------------------------
 * Files
 * ------------------------------------------------------------------------ */

/* The data blocks of a standard data file: bytes 1-191 of every block of
   type 2, up to the first block that fails or has another type. */
static void tap_cbm_read_data_file(tap_t *tap)
{
    BYTE block[TAP_CBM_HEADER_LEN];
    for (;;) {
        if (tap_find_leader(tap, 0) < 0
            || tap_cbm_read_block_repeat(tap, block, TAP_CBM_HEADER_LEN) < 0
            || block[0] != TAP_CBM_TYPE_DATA_BLOCK)
            return;
        int keep = TAP_CBM_HEADER_LEN - 2;
        tap->decoded = (BYTE *)lib_realloc(tap->decoded, (size_t)(tap->decoded_len + keep));
        memcpy(tap->decoded + tap->decoded_len, block + 1, (size_t)keep);
        tap->decoded_len += keep;
    }
}

/* Decodes the file whose leader the stream is at into `decoded`. */
static int tap_decode_file(tap_t *tap)
{
    int b = tap_turbo_read_byte(tap);
    if (b == TAP_ERR_EOF)
        return b;
    tape_file_record_t *rec = tap->current_record;

    if (b == TAP_TURBO_PILOT_BYTE) {
        if (tap_turbo_read_header(tap) < 0)
            return TAP_ERR_EOF;
        int length = tap_turbo_data_length(rec);
        if (length < 0)
            return length;
        tap->decoded = (BYTE *)lib_malloc((size_t)length);
        if (tap_turbo_read_block(tap, 0, tap->decoded, length) < 0)
            return TAP_ERR_EOF;
        tap->decoded_len = length;
        return 0;
    }

    int type = -1;
    if (tap_cbm_read_header(tap, &type) < 0)
        return TAP_ERR_EOF;
    switch (type) {
    case TAP_CBM_TYPE_RELOCATABLE:
    case TAP_CBM_TYPE_PROGRAM: {
        /* The end is exclusive; the block carries the checksum behind the
           data. */
        int length = rec->end - rec->start;
        if (length < 0 || tap_find_leader(tap, 0) < 0)
            return TAP_ERR_EOF;
        tap->decoded = (BYTE *)lib_malloc((size_t)length + 1);
        if (tap_cbm_read_block_repeat(tap, tap->decoded, length + 1) < 0)
            return TAP_ERR_EOF;
        tap->decoded_len = length;
        return 0;
    }
    case TAP_CBM_TYPE_DATA_FILE:
        tap->decoded = (BYTE *)lib_malloc(1); /* a file of no blocks is still read */
        tap_cbm_read_data_file(tap);
        return 0;
    default:
        return TAP_ERR_EOF;
    }
}

/* The current file's bytes, read from its leader; the stream returns to
   the leader. A failure leaves decoded_len 1 without a buffer, which
   later reads answer with -1. */
static int tap_read_file_data(tap_t *tap)
{
    long leader = ftell(tap->stream);
    tap_decoder_clear(tap);
    int rc = leader < 0 ? TAP_ERR_EOF : tap_decode_file(tap);
    if (leader >= 0 && tap_seek(tap, leader) < 0)
        rc = TAP_ERR_EOF;
    if (rc < 0) {
        tap_decoder_clear(tap);
        tap->decoded_len = 1;
    }
    return rc;
}

/* Passes over the current file from its leader: a turbo file's header and
   data, a standard file's header with its repeat and a program's data
   with its repeat. A data file's blocks are left to the next header
   search, which passes over them (type 2 is no header). */
static int tap_skip_file(tap_t *tap)
{
    int b = tap_turbo_read_byte(tap);
    if (b == TAP_ERR_EOF)
        return b;
    if (b == TAP_TURBO_PILOT_BYTE) {
        if (tap_turbo_read_header(tap) < 0)
            return TAP_ERR_EOF;
        int length = tap_turbo_data_length(tap->current_record);
        if (length < 0 || tap_turbo_read_block(tap, 0, NULL, length) < 0)
            return TAP_ERR_EOF;
        return 0;
    }

    if (tap_cbm_sync(tap) < 0 || tap_find_leader(tap, 0) < 0 || tap_cbm_sync(tap) < 0)
        return TAP_ERR_EOF;
    if (tap->current_record->type == TAP_CBM_TYPE_DATA_FILE)
        return 0;
    if (tap_find_leader(tap, 0) < 0 || tap_cbm_sync(tap) < 0 || tap_find_leader(tap, 0) < 0
        || tap_cbm_sync(tap) < 0)
        return TAP_ERR_EOF;
    return 0;
}

/* ------------------------------------------------------------------------
 * Positioning and reading
 * ------------------------------------------------------------------------ */

int tap_seek_start(tap_t *tap)
{
    tap_decoder_clear(tap);
    tap->current_file = -1;
    tap->current_file_pos = 0;
    return tap_seek(tap, tap->data_offset) < 0 ? -1 : 0;
}

int tap_seek_to_next_file(tap_t *tap, int wrap)
{
    tap_decoder_clear(tap);
    if (tap->current_file >= 0)
        tap_skip_file(tap); /* a broken file: the search goes on from there */
    int rc = tap_find_next_header(tap);
    if (rc < 0 && wrap) {
        tap_seek_start(tap);
        rc = tap_find_next_header(tap);
    }
    if (rc < 0)
        return -1;
    tap->current_file++;
    return 0;
}

int tap_seek_to_file(tap_t *tap, unsigned int file_number)
{
    if (tap_seek_start(tap) < 0)
        return -1;
    while ((long)tap->current_file != (long)file_number)
        if (tap_seek_to_next_file(tap, 0) < 0)
            return -1;
    return 0;
}

int tap_read(tap_t *tap, BYTE *buf, int length)
{
    if (length < 0)
        return -1;
    if (tap->decoded == NULL) {
        if (tap->decoded_len == 1)
            return -1;
        if (tap->current_file == -1) {
            if (tap_find_next_header(tap) < 0)
                return -1;
            tap->current_file++;
        }
        if (tap_read_file_data(tap) < 0)
            return -1;
        tap->read_pos = 0;
    }
    int left = tap->decoded_len - tap->read_pos;
    int n = length < left ? length : left;
    if (n <= 0)
        return 0;
    memcpy(buf, tap->decoded + tap->read_pos, (size_t)n);
    tap->read_pos += n;
    return n;
}

void tap_get_header(const tap_t *tap, imagecontents_t *contents)
{
    memcpy(contents->name, tap->magic, TAP_HDR_MAGIC_LEN);
    contents->name[TAP_HDR_MAGIC_LEN] = 0;
}

tape_file_record_t *tap_get_current_file_record(tap_t *tap)
{
    return tap->current_record;
}

/* ------------------------------------------------------------------------
 * Opening, closing and creating
 * ------------------------------------------------------------------------ */

tap_t *tap_open(const char *name, int *read_only)
{
    FILE *fd = *read_only ? NULL : zfile_fopen(name, "r+b");
    if (fd != NULL) {
        *read_only = 0;
    } else {
        fd = zfile_fopen(name, "rb");
        if (fd == NULL)
            return NULL;
        *read_only = 1;
    }

    BYTE hdr[TAP_HDR_SIZE];
    long length = -1;
    if (fread(hdr, TAP_HDR_SIZE, 1, fd) == 1
        && (memcmp(hdr, tap_magic_c64, TAP_HDR_MAGIC_LEN) == 0
            || memcmp(hdr, tap_magic_c16, TAP_HDR_MAGIC_LEN) == 0)
        && fseek(fd, 0, SEEK_END) == 0)
        length = ftell(fd);
    /* The size field is not trusted: the file's own length counts. */
    if (length - TAP_HDR_SIZE <= 2 || fseek(fd, TAP_HDR_SIZE, SEEK_SET) != 0) {
        zfile_fclose(fd);
        return NULL;
    }

    tap_t *tap = (tap_t *)lib_calloc(1, sizeof(tap_t));
    tap->name = lib_strdup(name);
    tap->stream = fd;
    tap->size = length - TAP_HDR_SIZE;
    tap->version = hdr[TAP_HDR_VERSION];
    tap->system = hdr[TAP_HDR_SYSTEM];
    memcpy(tap->magic, hdr, TAP_HDR_MAGIC_LEN);
    tap->current_file = -1;
    tap->data_offset = TAP_HDR_SIZE;
    tap->current_record = (tape_file_record_t *)lib_calloc(1, sizeof(tape_file_record_t));
    tap->read_only = *read_only;
    return tap;
}

int tap_close(tap_t *tap)
{
    int rc = 0;
    if (tap->changed) {
        DWORD size = (DWORD)tap->size;
        BYTE field[4] = {(BYTE)size, (BYTE)(size >> 8), (BYTE)(size >> 16), (BYTE)(size >> 24)};
        if (fseek(tap->stream, TAP_HDR_SIZE_FIELD, SEEK_SET) != 0
            || fwrite(field, sizeof field, 1, tap->stream) != 1)
            rc = -1;
    }
    /* A packed image is packed back here; the caller hears when it fails. */
    if (zfile_fclose(tap->stream) != 0)
        rc = -1;
    lib_free(tap->decoded);
    lib_free(tap->name);
    lib_free(tap->current_record);
    lib_free(tap);
    return rc;
}

int tap_create(const char *name)
{
    /* Version 1, system 0, 4 bytes of pulse data: one overflow entry of 0
       cycles, so that the file is a valid tape with nothing on it. */
    static const BYTE blank[TAP_HDR_SIZE + 4] = {
        'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W', 1, 0, 0, 0, 4, 0, 0, 0,
        0,   0,   0,   0};
    return safefile_write(name, blank, sizeof blank, 0, NULL) < 0 ? -1 : 0;
}
