/* vdrivesnapshot.h - the virtual drive's snapshot modules. See
 * vdrivesnapshot.cpp. */
#ifndef ZEMU_STORAGE_VDRIVESNAPSHOT_H
#define ZEMU_STORAGE_VDRIVESNAPSHOT_H

#include "framework/snapshot.h"

/* Opens the log. */
void vdrive_snapshot_init(void);

/* For each unit from first_unit (8 or 10) to 11: a module "VDRIVEIMAGE<unit>"
   for every unit with an image, read back as far as they go. 0 or -1. */
int vdrive_snapshot_write_module(snapshot_t *s, unsigned int first_unit);
int vdrive_snapshot_read_module(snapshot_t *s, unsigned int first_unit);

#endif
