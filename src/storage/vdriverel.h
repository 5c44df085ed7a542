/* vdriverel.h - relative (REL) files of the virtual drive, read record by
 * record. See vdriverel.cpp. */
#ifndef ZEMU_STORAGE_VDRIVEREL_H
#define ZEMU_STORAGE_VDRIVEREL_H

#include "storage/vdrive.h"

/* Opens the log. */
void vdrive_rel_init(void);

/* Makes the channel a REL channel on the file of its directory entry
   (channel->slot, or none for a new file): its side sectors are read.
   0. */
int vdrive_rel_open(vdrive_t *vdrive, unsigned int secondary, unsigned int record_length);

/* Loads a record (1-based; 0 is taken as 1) from a position in it (1-based;
   0 is taken as 1) into the channel: 0, 66 for a position past the record
   or an unreadable block, 70 for a record past the file's end. */
int vdrive_rel_position(vdrive_t *vdrive, unsigned int channel, unsigned int record_low,
                        unsigned int record_high, unsigned int position);

/* Frees the channel's side sectors. */
void vdrive_rel_close(vdrive_channel_t *channel);

#endif
