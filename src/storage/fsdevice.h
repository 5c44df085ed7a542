/* fsdevice.h - the host-directory drive: disk units 8 to 11 serving a
 * directory of the host. See fsdevice.cpp. */
#ifndef ZEMU_STORAGE_FSDEVICE_H
#define ZEMU_STORAGE_FSDEVICE_H

#include "framework/types.h"

struct vdrive_s;

/* Puts the unit (8 to 11) on the serial bus as a host-directory drive and
   sets the power-up status 73 unless an error waits to be read. 0, or 1
   when the unit cannot take it. */
int fsdevice_attach(unsigned int unit, const char *name);

/* The unit's directory setting ("FSDevice8Dir" ... "FSDevice11Dir"); the
   directory the unit serves as its root. */
void fsdevice_set_directory(const char *directory, unsigned int unit);
const char *fsdevice_get_path(unsigned int unit); /* NULL for another unit */

/* Sets the unit's DOS status: a code other than 0 does not replace one
   that waits to be read (other than 73); 4 makes the memory-read reply of
   the unit's virtual drive the message. */
void fsdevice_error(struct vdrive_s *vdrive, int code);

/* The channel operations; only the unit number of the record (and for a
   memory read its reply) is used. Each answers a bus status: 0, 0x40 at
   the end of data (with the byte 0xC7), 2 for an error (the DOS status
   tells which). */
int fsdevice_read(struct vdrive_s *vdrive, BYTE *data, unsigned int secondary);
int fsdevice_write(struct vdrive_s *vdrive, BYTE data, unsigned int secondary);
int fsdevice_open(struct vdrive_s *vdrive, const BYTE *name, unsigned int length,
                  unsigned int secondary);
int fsdevice_close(struct vdrive_s *vdrive, unsigned int secondary);
/* Channel 15: executes the command written so far. */
void fsdevice_flush(struct vdrive_s *vdrive, unsigned int secondary);

int fsdevice_resources_init(void);
int fsdevice_cmdline_options_init(void);
/* Closes every channel and frees the directory texts. */
void fsdevice_shutdown(void);

#endif
