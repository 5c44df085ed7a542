/* Temporary stand-in until the drive module exists.
 *
 * drive.h - what start-up and shutdown call of hardware-level drive core. */
#ifndef ZEMU_DRIVE_DRIVE_H
#define ZEMU_DRIVE_DRIVE_H

void drive_setup_context(void);
void drive_shutdown(void);

#endif
