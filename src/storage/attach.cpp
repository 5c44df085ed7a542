/* attach.cpp - the disk side of units 8 to 11. Each unit answers on the
 * serial bus in one of two roles: the host-directory drive (the factory
 * setting) or the virtual drive, which runs on an attached disk image.
 * Attaching an image makes the unit a virtual drive until the image is
 * detached; then the unit returns to its configured role. The image is
 * opened here and handed to its three consumers at once: the
 * hardware-level drive, the virtual drive and the machine's drive hook.
 * Menus, fliplists, autostart and the command line attach through
 * attach_disk and attach_detach_disk; both are recorded as events.
 *
 * A unit changes role only once the new role can take over: an image is
 * opened and recognised before the old one goes, and whatever the unit
 * has open is closed through its own close operation first, so that a
 * file being written is completed on the old image or in the host
 * directory. */
#include "storage/attach.h"

#include <cstdint>
#include <cstring>

#include "drive/driveimage.h"
#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/ui.h"
#include "machine/c64drive.h"
#include "storage/diskimage.h"
#include "storage/fliplist.h"
#include "storage/fsdevice.h"
#include "storage/fsdrive.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdrivebam.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

#define ATTACH_FIRST_UNIT 8
#define ATTACH_UNITS 4 /* units 8 to 11 */

static struct {
    vdrive_t *vdrive; /* the unit's virtual drive; owns vdrive->image */
    int read_only;    /* "AttachDevice%dReadonly" */
    int device_type;  /* "FileSystemDevice%d", an attach_device_type_t */
} attach_units[ATTACH_UNITS];

static int attach_ready = 0; /* attach_init has put the units on the bus */
static log_t attach_log = LOG_INVALID;

static int attach_unit_valid(unsigned int unit)
{
    return unit >= ATTACH_FIRST_UNIT && unit < ATTACH_FIRST_UNIT + ATTACH_UNITS;
}

/* The unit's record, made and set up on first use. */
static vdrive_t *attach_vdrive(unsigned int unit)
{
    vdrive_t **vdrive = &attach_units[unit - ATTACH_FIRST_UNIT].vdrive;
    if (*vdrive == nullptr) {
        *vdrive = (vdrive_t *)lib_calloc(1, sizeof(vdrive_t));
        vdrive_setup_unit(*vdrive, unit);
    }
    return *vdrive;
}

vdrive_t *attach_get_vdrive(unsigned int unit)
{
    if (!attach_unit_valid(unit)) {
        log_error(attach_log, "Wrong unit for vdrive");
        return nullptr;
    }
    return attach_vdrive(unit);
}

/* Takes the image away from its consumers and closes it; the record is
   freed when it was the unit's own. */
static void attach_detach_image(diskimage_t *image, vdrive_t *vdrive, unsigned int unit)
{
    if (image == nullptr)
        return;
    int own = image == vdrive->image;
    if (attach_unit_valid(unit)) {
        c64_drive_image_detach(image, unit);
        drive_image_detach(image, unit);
        vdrive_detach_image(image, unit, vdrive);
    }
    diskimage_close(image);
    diskimage_media_destroy(image);
    if (own) {
        lib_free(image);
        vdrive->image = nullptr;
    }
}

/* ------------------------------------------------------------------------
 * Roles
 * ------------------------------------------------------------------------ */

/* Puts the unit on the bus in a role; a failure is only logged. */
static void attach_put_on_bus(unsigned int unit, int type)
{
    if (type == ATTACH_DEVICE_FS) {
        if (fsdevice_attach(unit, "FS Drive") != 0)
            log_error(attach_log, "Could not initialize FS drive for device #%i.", (int)unit);
    } else if (vdrive_iec_attach(unit, "CBM Disk Drive") != 0) {
        log_error(attach_log, "Could not initialize vdrive emulation for device #%i.", (int)unit);
    }
}

/* The unit starts again as a drive that has just been switched on, in a
   role. */
static void attach_restart_unit(unsigned int unit, int type)
{
    vdrive_setup_unit(attach_vdrive(unit), unit);
    serial_device_set_type(type, unit);
}

/* The unit gives up its role: every channel it has open is closed by its
   own close operation, so that a file being written is completed on the
   image or in the host directory, and then the image goes. */
static void attach_release_unit(unsigned int unit)
{
    vdrive_t *vdrive = attach_vdrive(unit);
    fsdrive_close_unit(unit);
    attach_detach_image(vdrive->image, vdrive, unit);
}

static int attach_set_device_type(int value, void *param)
{
    unsigned int unit = (unsigned int)(intptr_t)param;
    /* A real drive or a raw disk of the host cannot be reached here. */
    if (value != ATTACH_DEVICE_NONE && value != ATTACH_DEVICE_FS)
        return -1;

    /* Before attach_init the value is only kept; with an image attached
       the role changes at the next detach. */
    if (attach_ready && attach_vdrive(unit)->image == nullptr) {
        attach_release_unit(unit);
        attach_restart_unit(unit, value);
        attach_put_on_bus(unit, value);
    }
    attach_units[unit - ATTACH_FIRST_UNIT].device_type = value;
    return 0;
}

/* ------------------------------------------------------------------------
 * Images
 * ------------------------------------------------------------------------ */

/* Opens the named image for the unit and, once it is known to be a disk
   image, gives up the unit's old role and hands the image to the three
   consumers. 0 when at least one took it; -1 with the unit as it was
   when the file does not open, and with the unit back in its configured
   role when none took it. */
static int attach_disk_image(vdrive_t *vdrive, const char *name, unsigned int unit)
{
    if (name == nullptr) {
        log_error(attach_log, "No name, cannot attach floppy image.");
        return -1;
    }

    diskimage_t opened;
    memset(&opened, 0, sizeof opened);
    opened.read_only = attach_units[unit - ATTACH_FIRST_UNIT].read_only;
    opened.device = DISKIMAGE_DEVICE_FS;
    diskimage_media_create(&opened);
    diskimage_set_name(&opened, lib_strdup(name));
    if (diskimage_open(&opened) < 0) {
        diskimage_media_destroy(&opened);
        return -1;
    }

    attach_release_unit(unit);
    attach_restart_unit(unit, ATTACH_DEVICE_NONE);

    diskimage_t *image = (diskimage_t *)lib_malloc(sizeof(diskimage_t));
    *image = opened;
    vdrive->image = image;
    int rc = drive_image_attach(image, unit) & vdrive_attach_image(image, unit, vdrive)
             & c64_drive_image_attach(image, unit);
    if (rc < 0) {
        /* A drive that keeps a refused image for a later model (the disk
           controller of the IEEE-488 drives does) forgets it before it
           goes. */
        c64_drive_image_detach(image, unit);
        diskimage_close(image);
        diskimage_media_destroy(image);
        lib_free(image);
        vdrive->image = nullptr;
        attach_set_device_type(attach_units[unit - ATTACH_FIRST_UNIT].device_type,
                               (void *)(intptr_t)unit);
    }
    return rc;
}

static int attach_disk_unit(unsigned int unit, const char *name)
{
    vdrive_t *vdrive = attach_get_vdrive(unit);
    if (vdrive == nullptr || attach_disk_image(vdrive, name, unit) < 0)
        return -1;
    attach_put_on_bus(unit, ATTACH_DEVICE_NONE);
    fliplist_set_current(unit, name);
    ui_show_drive_image((int)unit - ATTACH_FIRST_UNIT, name);
    event_record_attach(EVENT_DISK_ATTACH, unit, name);
    return 0;
}

static void attach_detach_one(unsigned int unit)
{
    if (!attach_unit_valid(unit)) {
        log_error(attach_log, "Cannot detach unit %i.", (int)unit);
    } else {
        attach_release_unit(unit);
        attach_set_device_type(attach_units[unit - ATTACH_FIRST_UNIT].device_type,
                               (void *)(intptr_t)unit);
        ui_show_drive_image((int)unit - ATTACH_FIRST_UNIT, "");
    }
    event_record_attach(EVENT_DISK_ATTACH, unit, "");
}

/* A negative unit detaches all four, each recorded as its own event, so
   that playback finds units it can detach. */
static void attach_detach_disk_unit(int unit)
{
    if (unit < 0) {
        for (unsigned int u = ATTACH_FIRST_UNIT; u < ATTACH_FIRST_UNIT + ATTACH_UNITS; u++)
            attach_detach_one(u);
    } else {
        attach_detach_one((unsigned int)unit);
    }
}

int attach_disk(unsigned int unit, const char *filename)
{
    if (event_playback_active())
        return -1;
    return attach_disk_unit(unit, filename);
}

void attach_detach_disk(int unit)
{
    if (!event_playback_active())
        attach_detach_disk_unit(unit);
}

void attach_event_playback(cycle_count_t offset, void *data)
{
    const BYTE *entry = (const BYTE *)data;
    unsigned int unit = entry[0];
    const char *name = (const char *)entry + 1;
    /* The unit comes from a file: only a disk unit is touched. */
    if (!attach_unit_valid(unit)) {
        log_error(attach_log, "Cannot attach or detach unit %i.", (int)unit);
        return;
    }
    if (name[0] != '\0')
        attach_disk_unit(unit, name);
    else
        attach_detach_disk_unit((int)unit);
}

/* ------------------------------------------------------------------------
 * Queries
 * ------------------------------------------------------------------------ */

const char *attach_get_disk_name(unsigned int unit)
{
    if (!attach_unit_valid(unit))
        return nullptr;
    vdrive_t *vdrive = attach_units[unit - ATTACH_FIRST_UNIT].vdrive;
    if (vdrive == nullptr || vdrive->image == nullptr)
        return nullptr;
    return diskimage_get_name(vdrive->image);
}

int attach_get_disk_id(unsigned int unit, BYTE *id)
{
    return vdrive_get_disk_id(unit, id);
}

int attach_set_disk_id(unsigned int unit, const BYTE *id)
{
    return vdrive_set_disk_id(unit, id);
}

/* ------------------------------------------------------------------------
 * Settings and options
 * ------------------------------------------------------------------------ */

/* A change with an image attached attaches the same file again, opened
   the new way. */
static int attach_set_read_only(int value, void *param)
{
    unsigned int unit = (unsigned int)(intptr_t)param;
    int *read_only = &attach_units[unit - ATTACH_FIRST_UNIT].read_only;
    if (*read_only == value)
        return 0;

    vdrive_t *vdrive = attach_units[unit - ATTACH_FIRST_UNIT].vdrive;
    const char *name = vdrive != nullptr && vdrive->image != nullptr
                               && vdrive->image->device == DISKIMAGE_DEVICE_FS
                           ? diskimage_get_name(vdrive->image)
                           : nullptr;
    if (name == nullptr) {
        *read_only = value;
        return 0;
    }
    char *copy = lib_strdup(name);
    attach_detach_disk((int)unit);
    *read_only = value;
    int rc = attach_disk(unit, copy);
    lib_free(copy);
    return rc;
}

#define ATTACH_UNIT_RESOURCES(n)                                                          \
    {"AttachDevice" #n "Readonly", RESOURCE_INT, 0,                                       \
     &attach_units[n - ATTACH_FIRST_UNIT].read_only, attach_set_read_only,                \
     (void *)(intptr_t)n},                                                                \
    {"FileSystemDevice" #n, RESOURCE_INT, ATTACH_DEVICE_FS,                               \
     &attach_units[n - ATTACH_FIRST_UNIT].device_type, attach_set_device_type,            \
     (void *)(intptr_t)n}

static const resource_t attach_resources[] = {
    ATTACH_UNIT_RESOURCES(8),
    ATTACH_UNIT_RESOURCES(9),
    ATTACH_UNIT_RESOURCES(10),
    ATTACH_UNIT_RESOURCES(11),
    RESOURCE_LIST_END
};

#define ATTACH_UNIT_OPTIONS(n)                                                            \
    {"-device" #n, OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "FileSystemDevice" #n, 0,   \
     "<type>", "Set device type for device #" #n " (0: NONE, 1: FS, 2: REAL, 3: RAW)"},   \
    {"-attach" #n "ro", OPTION_SETS_RESOURCE, 0, nullptr, nullptr,                        \
     "AttachDevice" #n "Readonly", 1, nullptr, "Attach disk image for drive #" #n " read only"}, \
    {"-attach" #n "rw", OPTION_SETS_RESOURCE, 0, nullptr, nullptr,                        \
     "AttachDevice" #n "Readonly", 0, nullptr,                                            \
     "Attach disk image for drive #" #n " read write (if possible)"}

static const cmdline_option_t attach_options[] = {
    ATTACH_UNIT_OPTIONS(8),
    ATTACH_UNIT_OPTIONS(9),
    ATTACH_UNIT_OPTIONS(10),
    ATTACH_UNIT_OPTIONS(11),
    CMDLINE_LIST_END
};

int attach_resources_init(void)
{
    return resources_register(attach_resources);
}

int attach_cmdline_options_init(void)
{
    return cmdline_register_options(attach_options);
}

/* ------------------------------------------------------------------------
 * Init and shutdown
 * ------------------------------------------------------------------------ */

void attach_init(void)
{
    if (attach_log == LOG_INVALID)
        attach_log = log_open("Attach");
    for (unsigned int unit = ATTACH_FIRST_UNIT; unit < ATTACH_FIRST_UNIT + ATTACH_UNITS; unit++) {
        int type = attach_units[unit - ATTACH_FIRST_UNIT].device_type;
        vdrive_setup_unit(attach_vdrive(unit), unit);
        serial_device_set_type(type, unit);
        attach_put_on_bus(unit, type);
    }
    attach_ready = 1;
    event_register_replay(EVENT_DISK_ATTACH, attach_event_playback);
}

void attach_detach_all(void)
{
    for (unsigned int unit = ATTACH_FIRST_UNIT; unit < ATTACH_FIRST_UNIT + ATTACH_UNITS; unit++) {
        vdrive_t *vdrive = attach_units[unit - ATTACH_FIRST_UNIT].vdrive;
        if (vdrive != nullptr && vdrive->image != nullptr)
            attach_release_unit(unit);
    }
}

void attach_shutdown(void)
{
    for (auto &u : attach_units) {
        if (u.vdrive != nullptr) {
            vdrive_free_channel_buffers(u.vdrive);
            lib_free(u.vdrive);
            u.vdrive = nullptr;
        }
    }
    attach_ready = 0;
}
