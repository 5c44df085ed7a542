/* diskimage.h - disk image files: opening and recognising them, 256-byte
 * sectors by track and sector, raw GCR tracks of G64 files and new empty
 * images. See diskimage.cpp (the public layer and the sector maps),
 * diskimagefs.cpp (files of sectors), diskimageg64.cpp (G64 files) and
 * diskimagecreate.cpp (new images). */
#ifndef ZEMU_STORAGE_DISKIMAGE_H
#define ZEMU_STORAGE_DISKIMAGE_H

#include <cstdio>

#include "framework/log.h"
#include "framework/types.h"
#include "storage/gcr.h"

/* Image types; the number also names the DOS a virtual drive runs on it. */
#define DISKIMAGE_TYPE_QDI 0    /* 64-byte header, then D64 blocks */
#define DISKIMAGE_TYPE_G64 100  /* raw GCR tracks of a 1541 disk */
#define DISKIMAGE_TYPE_D64 1541 /* 35 to 42 tracks, optional error bytes */
#define DISKIMAGE_TYPE_D71 1571 /* both sides of a 1571 disk */
#define DISKIMAGE_TYPE_D81 1581 /* 80 tracks of 40 sectors */
#define DISKIMAGE_TYPE_D67 2040 /* the 2040's DOS 1 format */
#define DISKIMAGE_TYPE_D80 8050 /* 77 tracks */
#define DISKIMAGE_TYPE_D82 8250 /* both sides of an 8250 disk */

/* Media kinds; a file is the only one. */
#define DISKIMAGE_DEVICE_FS 0

#define DISKIMAGE_ERROR_INFO_BYTES 802 /* error bytes kept for a D64: above 768 blocks */

/* The media record of an image file. */
typedef struct fsimage_s {
    FILE *fd;   /* the open stream; NULL while closed */
    char *name; /* the file name, owned */
} fsimage_t;

/* One opened image, owned by whoever made it (the attach layer, the
   virtual drive's internal use). */
typedef struct diskimage_s {
    fsimage_t *media; /* the media record of the device below */
    int read_only;    /* 1: never written; set by the open when the file is not writable */
    int device;       /* DISKIMAGE_DEVICE_*; every operation refuses another */
    int type;         /* DISKIMAGE_TYPE_* */
    int tracks;       /* tracks of the image */
    gcr_t *gcr;       /* raw disk of the hardware-level drive holding the image, or NULL */
    BYTE *error_info; /* error byte of each block of a D64 with error bytes, or NULL */
} diskimage_t;

/* Start-up and shutdown. diskimage_init opens the logs. */
int diskimage_resources_init(void);
int diskimage_cmdline_options_init(void);
void diskimage_init(void);
void diskimage_shutdown(void);

/* The media record: a zeroed fsimage_t for a file; destroy frees it and
   its name. */
void diskimage_media_create(diskimage_t *image);
void diskimage_media_destroy(diskimage_t *image);

/* set_name takes over the string (allocated with lib_malloc). */
void diskimage_set_name(diskimage_t *image, char *name);
const char *diskimage_get_name(const diskimage_t *image);
FILE *diskimage_get_fd(const diskimage_t *image);

/* Opens the file and recognises its type; 0, or -1 with the image closed.
   Without read_only a file that cannot be written opens read-only. */
int diskimage_open(diskimage_t *image);
/* 0, or -1 when the image was not open or the file could not be closed. */
int diskimage_close(diskimage_t *image);

/* Reads 256 bytes. 0, the DOS error of the block (20-29, 74) from a D64's
   error bytes (the bytes are delivered all the same), 66 for a track or
   sector outside the image, 74 without an open file, or -1. */
int diskimage_read_sector(const diskimage_t *image, BYTE *buf, unsigned int track,
                          unsigned int sector);
/* 0 or -1. Error bytes are neither read nor changed. */
int diskimage_write_sector(diskimage_t *image, const BYTE *buf, unsigned int track,
                           unsigned int sector);
/* The block number of track/sector on the image, -1 outside it. */
int diskimage_check_sector(const diskimage_t *image, unsigned int track, unsigned int sector);

/* Sectors of a track by the type's map; 0 for track 0, a track beyond the
   map or a type without a map (D81, G64). */
unsigned int diskimage_sectors_per_track(int type, unsigned int track);
/* Speed zone (3 fastest, 0 slowest) of a 0-based track index: 42 entries
   for a 1541, 70 for a 1571; 0 beyond them. */
unsigned int diskimage_speed_zone_1541(unsigned int track);
unsigned int diskimage_speed_zone_1571(unsigned int track);

/* "Unit %d: %s disk image attached: %s." (and detached) on `log`. */
void diskimage_attach_log(const diskimage_t *image, log_t log, unsigned int unit, const char *type);
void diskimage_detach_log(const diskimage_t *image, log_t log, unsigned int unit, const char *type);

/* Writes a new empty image of a type (every type above). The file is made
   whole beside the target and renamed over it: a failure leaves no part
   of it and an old file of that name as it was. 0 or -1. */
int diskimage_create(const char *name, int type);

/* G64 files. read_gcr_image loads every track into image->gcr. read_gcr_track
   fills a 7928-byte buffer with track `track` (1-based) and gives its used
   length; an absent track reads as 6250 bytes of $FF. write_gcr_track writes
   one track back; `zones` is the track's row of speed zones in the drive's
   raw disk, or NULL to keep the file's speed entry. All 0 or -1. */
int diskimage_read_gcr_image(diskimage_t *image);
int diskimage_read_gcr_track(const diskimage_t *image, unsigned int track, BYTE *buffer,
                             int *length);
int diskimage_write_gcr_track(diskimage_t *image, unsigned int track, int length,
                              const BYTE *zones, BYTE *buffer);

#endif
