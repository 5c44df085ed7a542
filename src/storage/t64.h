/* t64.h - T64 tape archives, read only. See t64.cpp. */
#ifndef ZEMU_STORAGE_T64_H
#define ZEMU_STORAGE_T64_H

#include <cstdio>

#include "framework/types.h"

struct imagecontents_s;

#define T64_HDR_SIZE 64          /* header bytes in front of the directory */
#define T64_HDR_DESCRIPTION_LEN 32
#define T64_HDR_TAPE_NAME_LEN 24
#define T64_REC_SIZE 32          /* bytes of one directory entry */
#define T64_REC_CBM_NAME_LEN 16

/* The header as read; `max_entries` already holds 1 where the file says 0. */
typedef struct t64_header_s {
    BYTE description[T64_HDR_DESCRIPTION_LEN]; /* begins with a magic text */
    WORD version;                               /* not interpreted */
    WORD max_entries;                           /* directory entries in the file */
    WORD used_entries;                          /* at most max_entries */
    BYTE tape_name[T64_HDR_TAPE_NAME_LEN];      /* CBM characters, padded */
} t64_header_t;

/* One directory entry. */
typedef struct t64_file_record_s {
    int entry_type;                      /* 1 a tape file, 0 free, others never served */
    BYTE cbm_name[T64_REC_CBM_NAME_LEN]; /* padded CBM name */
    BYTE cbm_type;                       /* the C64 file type byte, kept as it is */
    WORD start_addr;                     /* load address */
    WORD end_addr;                       /* exclusive end: end - start bytes */
    DWORD offset;                        /* of the file's bytes in the archive */
} t64_file_record_t;

/* An open archive. */
typedef struct t64_s {
    char *name;                 /* owned file name */
    FILE *stream;               /* through the decompression layer */
    t64_header_t header;
    t64_file_record_t *records; /* header.max_entries entries, owned */
    int current;                /* current entry, -1 before the first seek */
    unsigned int read_so_far;   /* bytes of the current entry delivered */
} t64_t;

t64_t *t64_new(void);
void t64_destroy(t64_t *t64);

/* Opens an archive for reading and sets *read_only to 1; NULL (nothing left
   open) for a file that is no T64 or is cut short. */
t64_t *t64_open(const char *name, int *read_only);
/* Closes and frees; the result of closing the stream. */
int t64_close(t64_t *t64);

/* Entry n current (0 <= n < max_entries), nothing of it read yet; else -1. */
int t64_seek_to_file(t64_t *t64, int n);
int t64_seek_start(t64_t *t64);
/* The next entry of type 1 after the current one (from the first when there
   is none); with `wrap` the search runs once more from entry 0. Its index,
   now current, or -1. */
int t64_seek_to_next_file(t64_t *t64, int wrap);

t64_file_record_t *t64_get_current_file_record(t64_t *t64);
t64_file_record_t *t64_get_file_record(t64_t *t64, unsigned int n);
/* end - start as an unsigned 16-bit value. */
unsigned int t64_get_file_size(const t64_file_record_t *rec);

/* Up to `length` bytes of the current entry: the count (fewer when the file
   ends early, 0 for length 0), or -1 with nothing current, a negative
   length, the entry read to its end or a failed seek. */
int t64_read(t64_t *t64, BYTE *buf, int length);
/* The next byte of the current entry (0-255) or -1. */
int t64_read_byte(t64_t *t64);

/* The first 16 bytes of the tape name as the listing's name. */
void t64_get_header(const t64_t *t64, struct imagecontents_s *contents);

#endif
