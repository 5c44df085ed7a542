/* Temporary stand-in until the drive CPU module exists.
 *
 * drivecpu.h - what start-up and shutdown call of drive CPUs. */
#ifndef ZEMU_DRIVE_DRIVECPU_H
#define ZEMU_DRIVE_DRIVECPU_H

void drivecpu_early_init_all(void);

#endif
