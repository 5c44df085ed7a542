/* diskimagefs.h - the file back end of the disk-image layer, shared by
 * diskimage.cpp, diskimagefs.cpp, diskimageg64.cpp and diskimagecreate.cpp.
 * Nothing else includes it. */
#ifndef ZEMU_STORAGE_DISKIMAGEFS_H
#define ZEMU_STORAGE_DISKIMAGEFS_H

#include "framework/log.h"
#include "storage/diskimage.h"

/* Logs of the layer (diskimage.cpp opens them). */
extern log_t diskimage_log;        /* "Disk Access": sector maps, media kinds */
extern log_t diskimage_create_log; /* "Disk Create" */
extern log_t diskimage_fs_log;     /* "Filesystem Image": sector access */
extern log_t diskimage_gcr_log;    /* "Filesystem Image GCR" */
extern log_t diskimage_probe_log;  /* "Filesystem Image Probe" */

/* Geometry. */
#define DISKIMAGE_QDI_HEADER_BYTES 64
#define DISKIMAGE_D64_BLOCKS 683     /* 35 tracks */
#define DISKIMAGE_MAX_TRACKS_1541 42
#define DISKIMAGE_MAX_TRACKS_1571 70

/* G64 file layout. */
#define G64_HEADER_BYTES 12          /* signature, version, entries, track field size */
#define G64_TRACK_FIELD 7928         /* bytes of every track record behind its length */
#define G64_MIN_TRACK_LENGTH 5000
#define G64_MAX_HALF_TRACKS 84
#define G64_MIN_HALF_TRACKS 70
#define G64_MAX_TRACKS 42            /* tracks loaded into a raw disk */
#define G64_EMPTY_TRACK_LENGTH 6250  /* an absent track: one turn at the slowest zone */

/* diskimagefs.cpp */
int diskimage_fsimage_open(diskimage_t *image);
int diskimage_fsimage_close(diskimage_t *image);
int diskimage_fsimage_read_sector(const diskimage_t *image, BYTE *buf, unsigned int track,
                                  unsigned int sector);
int diskimage_fsimage_write_sector(diskimage_t *image, const BYTE *buf, unsigned int track,
                                   unsigned int sector);
int diskimage_fsimage_block_number(int type, unsigned int track, unsigned int sector);
int diskimage_fsimage_check_sector(const diskimage_t *image, unsigned int track,
                                   unsigned int sector);

/* diskimageg64.cpp */
int diskimage_g64_probe(diskimage_t *image);
int diskimage_g64_read_image(diskimage_t *image);
int diskimage_g64_read_track(const diskimage_t *image, unsigned int track, BYTE *buffer,
                             int *length);
int diskimage_g64_write_track(diskimage_t *image, unsigned int track, int length,
                              const BYTE *zones, BYTE *buffer);
int diskimage_g64_read_sector(const diskimage_t *image, BYTE *buf, unsigned int track,
                              unsigned int sector);
int diskimage_g64_write_sector(diskimage_t *image, const BYTE *buf, unsigned int track,
                               unsigned int sector);

/* diskimagecreate.cpp */
int diskimage_fsimage_create(const char *name, int type);

#endif
