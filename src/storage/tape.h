/* tape.h - the cassette port (unit 1) with its T64 or TAP image, one set
 * of file operations over both formats, and the Kernal tape traps. See
 * tape.cpp. */
#ifndef ZEMU_STORAGE_TAPE_H
#define ZEMU_STORAGE_TAPE_H

#include <cstddef>

#include "framework/traps.h"
#include "framework/types.h"

struct imagecontents_s;

#define TAPE_TYPE_T64 0
#define TAPE_TYPE_TAP 1

/* One open tape. */
typedef struct tape_image_s {
    char *name;    /* owned file name; NULL: no tape */
    int read_only; /* in: 1 asks for read-only access; out: opened read-only */
    int type;      /* TAPE_TYPE_T64 or TAPE_TYPE_TAP */
    void *data;    /* the format's own record (t64_t or tap_t) */
} tape_image_t;

/* One file of a tape. */
typedef struct tape_file_record_s {
    BYTE name[17];  /* the 16-byte CBM name and a terminating 0 */
    BYTE type;      /* T64: 1 in use; TAP: tape header type (1, 3 programs, 4 data) */
    BYTE encoding;  /* 0 T64, 1 Kernal encoding, 2 turbo */
    WORD start;     /* load start address */
    WORD end;       /* load end address (inclusive for turbo files) */
} tape_file_record_t;

/* What the tape layer needs to know of the machine's Kernal (the C64's
   values in brackets). */
typedef struct tape_init_s {
    WORD buffer_pointer_addr; /* word: address of the cassette buffer ($B2) */
    WORD status_addr;         /* the status byte ST ($90) */
    WORD verify_flag_addr;    /* the load/verify flag ($93) */
    WORD irq_save_addr;       /* the IRQ vector kept during tape work ($029F); 0: none */
    DWORD irq_value;          /* written there, low byte first (0) */
    WORD stal_addr;           /* word: load start address ($C1) */
    WORD eal_addr;            /* word: load end address ($AE) */
    WORD kbd_buf_addr;        /* keyboard buffer ($0277) */
    WORD kbd_count_addr;      /* characters waiting in it ($C6) */
    const trap_t *trap_list;  /* the tape traps, ended by a row without a handler */
    int pulse_short_min;      /* pulse classes of the TAP decoder, in cycles */
    int pulse_short_max;
    int pulse_middle_min;
    int pulse_middle_max;
    int pulse_long_min;
    int pulse_long_max;
} tape_init_t;

/* ------------------------------------------------------------------------ */
/* Set-up */
/* A new empty unit 1, the decoder's thresholds, the traps added; 0. */
int tape_init(const tape_init_t *init);
void tape_shutdown(void);
/* Detaches a T64 and takes the traps out for good; -1 when not set up. */
int tape_deinstall(void);
void tape_traps_install(void);
void tape_traps_remove(void);

/* ------------------------------------------------------------------------ */
/* Unit 1 */
/* Refused (-1) while recorded events are played back. */
int tape_image_attach(unsigned int unit, const char *name);
int tape_image_detach(unsigned int unit);
/* The same without that check: the event playback's entries. */
int tape_image_attach_internal(unsigned int unit, const char *name);
int tape_image_detach_internal(unsigned int unit);
/* Replays a tape event: the unit byte, then the name ("" detaches). */
void tape_image_event_playback(cycle_count_t offset, void *data);
/* The attached tape's file name, or NULL. */
const char *tape_get_file_name(void);
/* Non-zero while a TAP image is attached. */
int tape_tap_attached(void);
/* Unit 1's record (its name NULL while empty), or NULL before tape_init. */
tape_image_t *tape_get_image(void);

/* ------------------------------------------------------------------------ */
/* Tapes as files */
/* A new, empty TAP file; 0 or -1. */
int tape_image_create(const char *name);
/* Opens tape->name as T64, else as TAP; -1 when neither. */
int tape_image_open(tape_image_t *tape);
/* Closes the format's file and forgets the name; the format's result. */
int tape_image_close(tape_image_t *tape);
/* A newly allocated open tape, or NULL (logged). */
tape_image_t *tape_image_open_file(const char *name, unsigned int read_only);
/* Closes and frees; -1 when the close failed. */
int tape_image_close_file(tape_image_t *tape);

/* The format's operations; -1 (NULL) for an unknown type. The current
   file's record is the layer's own, overwritten by the next call. */
int tape_image_get_header(tape_image_t *tape, struct imagecontents_s *contents);
tape_file_record_t *tape_image_get_current_file(tape_image_t *tape);
int tape_image_seek_start(tape_image_t *tape);
int tape_image_seek_to_file(tape_image_t *tape, unsigned int file_number);
int tape_image_seek_to_next_file(tape_image_t *tape, unsigned int allow_rewind);
/* Bytes of the current file: the count, 0 at its end, or -1. */
int tape_image_read(tape_image_t *tape, BYTE *buf, size_t size);

/* ------------------------------------------------------------------------ */
/* Kernal traps */
/* The header search ($F72F on the C64) and the file receive ($F8A1):
   each serves the Kernal from a T64 and answers 1 (go on at the resume
   address). */
int tape_find_header_trap(void);
int tape_receive_trap(void);

#endif
