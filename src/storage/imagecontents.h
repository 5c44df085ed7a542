/* Temporary stand-in until the image contents module exists.
 *
 * imagecontents.h - the directory of a disk or tape image as one listing
 * record: its name, ID and free blocks, and its files in directory order.
 * The stand-in reads no medium: imagecontents_read answers NULL. Listings
 * built by hand (the file selector's tests) are created with
 * imagecontents_new, their files allocated with lib_calloc, and freed with
 * imagecontents_destroy. */
#ifndef ZEMU_STORAGE_IMAGECONTENTS_H
#define ZEMU_STORAGE_IMAGECONTENTS_H

#include "framework/types.h"

/* Defined while this stand-in serves; tests that need a real reader skip. */
#define IMAGECONTENTS_STAND_IN 1

/* One file of a listing. */
typedef struct imagecontents_file_s {
    BYTE name[17]; /* 16 characters with their fill bytes (0xA0 on disks), 0-terminated */
    BYTE type[7];  /* e.g. " PRG<" or "*SEQ ", 0-terminated */
    int blocks;    /* size in blocks */
    struct imagecontents_file_s *prev, *next;
} imagecontents_file_t;

/* A listing. */
typedef struct imagecontents_s {
    BYTE name[17];               /* disk or tape name (16 characters), 0-terminated */
    BYTE id[7];                  /* disk ID and DOS type (5 characters), 0-terminated */
    int blocks_free;             /* -1 for media without a block count */
    imagecontents_file_t *files; /* first file, or NULL */
} imagecontents_t;

/* A zeroed listing with blocks_free -1. */
imagecontents_t *imagecontents_new(void);
/* Frees the listing and all its files (NULL allowed). */
void imagecontents_destroy(imagecontents_t *contents);
/* The listing of a medium (kind 0 any, 1 disk, 2 tape), or NULL. */
imagecontents_t *imagecontents_read(int kind, const char *file, int unit);

#endif
