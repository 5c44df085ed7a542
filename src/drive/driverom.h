/* driverom.h - loading the drive DOS ROMs at start-up and the idle-trap
 * patches of the drives' ROM images. See driverom.cpp. */
#ifndef ZEMU_DRIVE_DRIVEROM_H
#define ZEMU_DRIVE_DRIVEROM_H

#include "drive/drive.h"
#include "framework/log.h"

extern log_t driverom_log;          /* "DriveROM" */
extern int driverom_load_enabled;   /* the families' loaders may read files */
/* The 1541 addresses whose bytes idle_patch_saved keeps, in its order. */
extern const WORD driverom_idle_addr_1541[5];

void driverom_log_init(void);
/* Enables and runs the families' loaders; -1 when not one ROM exists. */
int driverom_load_all(void);
/* Saves the 1541's five idle bytes and patches by the idle method; the
   1581 is always patched. */
void driverom_set_idle_traps(drive_t *drive);
/* A 1541's ROM image with the idle patches, or with the five bytes that
   driverom_set_idle_traps saved put back. */
void driverom_idle_patch_1541(drive_t *drive);
void driverom_idle_restore_1541(drive_t *drive);

#endif
