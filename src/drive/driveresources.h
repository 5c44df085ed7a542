/* driveresources.h - the drive core's settings and options: each unit's
 * model and 40-track extension policy, and hardware-level emulation as a
 * whole. See driveresources.cpp. */
#ifndef ZEMU_DRIVE_DRIVERESOURCES_H
#define ZEMU_DRIVE_DRIVERESOURCES_H

/* All 0 or -1. */
int drive_resources_init(void);
/* "Drive%iType" of units 8-11 with `default_type` for unit 8, 0 for the
   others. */
int drive_resources_type_init(int default_type);
void drive_resources_shutdown(void);
int drive_cmdline_options_init(void);

/* The setters (exposed for the snapshot reader and the menus). */
int drive_set_drive8_type(int type);
int drive_set_drive_type(int type, unsigned int number);
int drive_set_true_emulation(int value, void *param);

#endif
