/* vdrivecommand.h - channel 15 of the virtual drive: DOS commands and the
 * status message. See vdrivecommand.cpp. */
#ifndef ZEMU_STORAGE_VDRIVECOMMAND_H
#define ZEMU_STORAGE_VDRIVECOMMAND_H

#include "storage/cbmdos.h"
#include "storage/vdrive.h"

/* Opens the log. */
void vdrive_command_init(void);

/* Sets the status. A number other than 0 does not replace a status that
   has not been read yet (one that is not 0); 4 makes the memory-read reply
   the message. */
void vdrive_command_set_error(vdrive_t *vdrive, int number, unsigned int track,
                              unsigned int sector);

/* Executes one command: its status number (0 for an empty text). */
int vdrive_command_execute(vdrive_t *vdrive, const BYTE *text, unsigned int length);

/* The memory-read reply of `count` bytes read from address upward (a count
   outside 1 to 128 is taken as 128), of which the first count - 1 are
   kept: answers 4. */
int vdrive_command_memory_read(vdrive_t *vdrive, WORD address, unsigned int count);

/* Formats the attached disk with the text of an N command behind its
   colon (name[,id]): the command's status number. */
int vdrive_command_format(vdrive_t *vdrive, const BYTE *text, unsigned int length);

/* Closes every channel but 15. */
void vdrive_command_close_all(vdrive_t *vdrive);

#endif
