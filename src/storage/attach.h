/* attach.h - the disk side of units 8 to 11: their role on the serial bus
 * (virtual drive on a disk image, or host-directory drive), attaching and
 * detaching disk images, and the per-unit settings. See attach.cpp. */
#ifndef ZEMU_STORAGE_ATTACH_H
#define ZEMU_STORAGE_ATTACH_H

#include "framework/types.h"

struct vdrive_s;

/* The role of a disk unit: the value of "FileSystemDevice8" ... "11" and
   of the serial table's type field. */
typedef enum attach_device_type_e {
    ATTACH_DEVICE_NONE = 0, /* the virtual drive on an attached disk image */
    ATTACH_DEVICE_FS = 1,   /* the host-directory drive */
    ATTACH_DEVICE_REAL = 2, /* a real drive on the host: refused here */
    ATTACH_DEVICE_RAW = 3   /* a raw host disk: refused here */
} attach_device_type_t;

int attach_resources_init(void);
int attach_cmdline_options_init(void);

/* Start-up, once the settings hold their values: opens the log "Attach"
   and puts units 8 to 11 on the bus in their configured roles. */
void attach_init(void);
/* Machine shutdown: the image of every unit is detached. */
void attach_detach_all(void);
/* Frees the virtual-drive records of units 8 to 11. */
void attach_shutdown(void);

/* Attaches a disk image to unit 8 to 11, which becomes a virtual drive:
   0, or -1 (also while recorded events play back). A failure leaves the
   unit as it was. */
int attach_disk(unsigned int unit, const char *filename);
/* Detaches the unit's image (a negative unit: all four); the unit returns
   to its configured role. Does nothing while events play back. */
void attach_detach_disk(int unit);

/* The file name of the unit's image, NULL without one. */
const char *attach_get_disk_name(unsigned int unit);
/* The virtual-drive record of unit 8 to 11; NULL (with the error "Wrong
   unit for vdrive") for any other unit. */
struct vdrive_s *attach_get_vdrive(unsigned int unit);
/* The two ID bytes of the unit's BAM copy; 0, or -1 without a unit. */
int attach_get_disk_id(unsigned int unit, BYTE *id);
int attach_set_disk_id(unsigned int unit, const BYTE *id);

/* Replays an EVENT_DISK_ATTACH entry: data[0] the unit, then the image
   name ending in 0; an empty name detaches. */
void attach_event_playback(cycle_count_t offset, void *data);

#endif
