/* vdrivedir.h - the virtual drive's directory: searching entries by name
 * pattern and type, free entries, removing files and the "$" listing. See
 * vdrivedir.cpp. */
#ifndef ZEMU_STORAGE_VDRIVEDIR_H
#define ZEMU_STORAGE_VDRIVEDIR_H

#include "storage/vdrive.h"

/* Offsets in a 32-byte directory entry. */
#define SLOT_TYPE_OFFSET 2        /* bits 0-2 the file type, 6 locked, 7 closed; 0 free */
#define SLOT_FIRST_TRACK 3
#define SLOT_FIRST_SECTOR 4
#define SLOT_NAME_OFFSET 5        /* 16 bytes padded with $A0 */
#define SLOT_SIDE_TRACK 21        /* REL: first side-sector block */
#define SLOT_SIDE_SECTOR 22
#define SLOT_RECORD_LENGTH 23     /* REL: record length */
#define SLOT_NR_BLOCKS_LO 30      /* size in blocks, little-endian */
#define SLOT_NR_BLOCKS_HI 31

#define SLOT_TYPE_CLOSED 0x80
#define SLOT_TYPE_LOCKED 0x40

/* Opens the log. */
void vdrive_dir_init(void);

/* Starts a search at the first directory block: for entries whose name
   matches the pattern ("*" the rest, "?" any one character; at most 16
   characters) and whose type is `type` (0 any), or with length -1 for a
   free entry. */
void vdrive_dir_find_first_slot(vdrive_t *vdrive, const BYTE *name, int length,
                                unsigned int type);
/* The next entry found: a copy of its 32 bytes, valid until the next call,
   or NULL at the end of the directory. A free-entry search extends a full
   directory by one block, never a damaged one (a chain that loops or runs
   longer than the format's directory ends the walk). The entry found stands
   at slot vdrive->find_slot of vdrive->find_buffer. */
BYTE *vdrive_dir_find_next_slot(vdrive_t *vdrive);
/* The entry found last, in place in find_buffer (to be changed and then
   written back). */
BYTE *vdrive_dir_found_slot(vdrive_t *vdrive);
/* Writes the block holding the entry found back: 0 or -1. */
int vdrive_dir_write_block(vdrive_t *vdrive);

/* Scratches a file by its entry: its blocks are freed and the entry
   cleared. 0, 62 when the entry is gone, 25 when the directory block
   cannot be written (nothing then changed). */
int vdrive_dir_remove_slot(vdrive_t *vdrive, const BYTE *slot);
/* Frees a block chain in the BAM from track/sector, following the links
   until track 0, an invalid or unreadable block or one already free. */
void vdrive_dir_free_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector);

/* Writes the listing of the entries matching the pattern and type (0 any)
   as a BASIC program for $0401 into a buffer of VDRIVE_LISTING_SIZE bytes:
   its length, or -1 when it does not fit. */
int vdrive_dir_create_listing(vdrive_t *vdrive, const BYTE *pattern, int length,
                              unsigned int type, BYTE *buffer);

/* Replaces every $A0 among the first `count` bytes by a space. */
void vdrive_dir_no_a0_pads(BYTE *buffer, int count);

#endif
