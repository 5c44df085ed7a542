/* Temporary stand-in until the virtual drive module exists.
 *
 * vdrive.h - what start-up and shutdown call of the virtual drive. */
#ifndef ZEMU_STORAGE_VDRIVE_H
#define ZEMU_STORAGE_VDRIVE_H

void vdrive_init(void);

#endif
