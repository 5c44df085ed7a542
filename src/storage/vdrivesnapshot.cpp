/* vdrivesnapshot.cpp - the virtual drive's snapshot modules: one empty
 * module "VDRIVEIMAGE<unit>" (version 1.0) marks each unit that had an
 * image attached. The drive snapshot writes them for units 8 to 11, or
 * for 10 and 11 only while the hardware-level drives serve 8 and 9. */
#include "storage/vdrivesnapshot.h"

#include <cstdio>

#include "framework/log.h"
#include "storage/attach.h"
#include "storage/vdrive.h"

static log_t vdrive_snapshot_log = LOG_INVALID;

#define VDRIVE_SNAP_MAJOR 1
#define VDRIVE_SNAP_MINOR 0
#define VDRIVE_SNAP_LAST_UNIT 11

static void vdrive_snapshot_module_name(char *name, size_t size, unsigned int unit)
{
    snprintf(name, size, "VDRIVEIMAGE%u", unit);
}

int vdrive_snapshot_write_module(snapshot_t *s, unsigned int first_unit)
{
    for (unsigned int unit = first_unit; unit <= VDRIVE_SNAP_LAST_UNIT; unit++) {
        vdrive_t *vdrive = attach_get_vdrive(unit);
        if (vdrive == NULL || vdrive->image == NULL)
            continue;
        char name[SNAPSHOT_MODULE_NAME_LEN + 1];
        vdrive_snapshot_module_name(name, sizeof name, unit);
        snapshot_module_t *m =
            snapshot_module_create(s, name, VDRIVE_SNAP_MAJOR, VDRIVE_SNAP_MINOR);
        if (m == NULL || snapshot_module_close(m) < 0)
            return -1;
    }
    return 0;
}

int vdrive_snapshot_read_module(snapshot_t *s, unsigned int first_unit)
{
    for (unsigned int unit = first_unit; unit <= VDRIVE_SNAP_LAST_UNIT; unit++) {
        char name[SNAPSHOT_MODULE_NAME_LEN + 1];
        vdrive_snapshot_module_name(name, sizeof name, unit);
        BYTE major, minor;
        snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
        if (m == NULL)
            break;
        /* A newer module has nothing this drive could not read: it has no
           body. */
        if (major > VDRIVE_SNAP_MAJOR || (major == VDRIVE_SNAP_MAJOR && minor > VDRIVE_SNAP_MINOR))
            log_error(vdrive_snapshot_log, "Snapshot module version (%d.%d) newer than %d.%d.",
                      major, minor, VDRIVE_SNAP_MAJOR, VDRIVE_SNAP_MINOR);
        snapshot_module_close(m);
    }
    return 0;
}

void vdrive_snapshot_init(void)
{
    if (vdrive_snapshot_log == LOG_INVALID)
        vdrive_snapshot_log = log_open("VDriveSnapshot");
}
