/* Temporary stand-in until the tape module exists.
 *
 * tape.h - what start-up and shutdown call of tape images, and the tape
 * operations the host-directory drive uses to read a tape file as its
 * first program. */
#ifndef ZEMU_STORAGE_TAPE_H
#define ZEMU_STORAGE_TAPE_H

#include <cstddef>

#include "framework/types.h"

/* One open tape. */
typedef struct tape_image_s {
    char *name;    /* owned file name; NULL: no tape */
    int read_only; /* in: 1 asks for read-only access; out: opened read-only */
    int type;      /* 0 T64, 1 TAP */
    void *data;    /* the format's own record */
} tape_image_t;

/* One file of a tape. */
typedef struct tape_file_record_s {
    BYTE name[17];  /* the 16-byte CBM name and a terminating 0 */
    BYTE type;      /* T64: 1 in use; TAP: tape header type (1, 3 programs, 4 data) */
    BYTE encoding;  /* 0 T64, 1 Kernal encoding, 2 turbo */
    WORD start;     /* load start address */
    WORD end;       /* load end address */
} tape_file_record_t;

int tape_image_attach(unsigned int unit, const char *name);
int tape_image_detach(unsigned int unit);
/* Creating a new tape image fails (-1) while no images exist. */
int tape_image_create(const char *name);
void tape_shutdown(void);

/* Opening a file as a tape gives NULL while no images exist; the other
   calls are never reached then and answer as for an empty tape. */
tape_image_t *tape_image_open_file(const char *name, unsigned int read_only);
int tape_image_close_file(tape_image_t *tape);
int tape_image_seek_start(tape_image_t *tape);
int tape_image_seek_to_file(tape_image_t *tape, unsigned int file_number);
tape_file_record_t *tape_image_get_current_file(tape_image_t *tape);
int tape_image_read(tape_image_t *tape, BYTE *buf, size_t size);

#endif
