/* vdrivebam.h - the block availability map of the virtual drive's disk:
 * the BAM blocks of each format, allocating and freeing blocks, new empty
 * BAMs and the free-block count. See vdrivebam.cpp. */
#ifndef ZEMU_STORAGE_VDRIVEBAM_H
#define ZEMU_STORAGE_VDRIVEBAM_H

#include "storage/vdrive.h"

/* Reads the format's BAM blocks into vdrive->bam: 0, or the first DOS
   error of a block (74 when the image layer fails). */
int vdrive_bam_read(vdrive_t *vdrive);
/* Writes them back: 0, or -1 when a block could not be written. */
int vdrive_bam_write(vdrive_t *vdrive);

/* Sectors of a track on a disk of the format; 0 for a track the format
   does not have. */
unsigned int vdrive_bam_track_sectors(vdrive_format_t format, unsigned int track);
/* 1 when track/sector is a block of the unit's disk. */
int vdrive_bam_valid_block(const vdrive_t *vdrive, unsigned int track, unsigned int sector);

/* 1 when the block was free and is now taken, 0 when it was in use or has
   no place in the map. */
int vdrive_bam_allocate_sector(vdrive_format_t format, BYTE *bam, unsigned int track,
                               unsigned int sector);
/* 1 when the block was in use and is now free, 0 when it was free or has
   no place in the map. */
int vdrive_bam_free_sector(vdrive_format_t format, BYTE *bam, unsigned int track,
                           unsigned int sector);

/* The first free block near the directory track (a new file's first
   block), allocated: 0, or -1 when the disk is full. */
int vdrive_bam_alloc_first_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track,
                                       unsigned int *sector);
/* The next free block after one on *track (a file's next block),
   allocated: 0, or -1 when the disk is full. */
int vdrive_bam_alloc_next_free_sector(vdrive_t *vdrive, BYTE *bam, unsigned int *track,
                                      unsigned int *sector);
/* The block the above would give, left free: 0 or -1. */
int vdrive_bam_find_next_free_sector(vdrive_t *vdrive, const BYTE *bam, unsigned int *track,
                                     unsigned int *sector);

/* Clears every count and bitmap of the format. */
void vdrive_bam_clear_all(vdrive_format_t format, BYTE *bam);
/* Builds the header and BAM blocks of an empty disk in vdrive->bam with a
   name (at most 16 bytes) and a two-byte ID; the bitmaps stay empty. */
void vdrive_bam_create_empty(vdrive_t *vdrive, const BYTE *name, unsigned int name_length,
                             const BYTE *id);

/* Free blocks of the disk, the directory track (and a 1571's second BAM
   track) left out. */
int vdrive_bam_blocks_free(const vdrive_t *vdrive);
/* Blocks of a disk of the format with that many tracks; -1 for another format. */
int vdrive_calc_num_blocks(vdrive_format_t format, unsigned int tracks);

/* The two ID bytes of unit 8 to 11's header block in memory: 0, or -1
   without a record. */
int vdrive_get_disk_id(unsigned int unit, BYTE *id);
int vdrive_set_disk_id(unsigned int unit, const BYTE *id);
/* Reads unit 8 to 11's BAM again from its image: after a hardware-level
   drive may have changed the disk. */
void vdrive_bam_reread(unsigned int unit);

#endif
