/* Temporary stand-in until the disk image module exists.
 *
 * diskimage.h - what start-up and shutdown call of disk images. */
#ifndef ZEMU_STORAGE_DISKIMAGE_H
#define ZEMU_STORAGE_DISKIMAGE_H

int diskimage_resources_init(void);
int diskimage_cmdline_options_init(void);
void diskimage_init(void);
void diskimage_shutdown(void);

#endif
