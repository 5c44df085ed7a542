/* drivesnapshot.cpp - the drives' part of a machine snapshot.
 *
 * Units 10 and 11 are saved as virtual drives only; units 8 and 9 (drives
 * 0 and 1) as hardware drives when hardware-level emulation is on. The
 * order of the modules:
 *
 *   "VDRIVEIMAGE%i"  of units 10-11 (8-11 with hardware drives off, and
 *                    then nothing else)
 *   "DRIVE"          the video standard and both units' mechanism records
 *   "DRIVECPU%d"     per enabled unit, followed by its chips' modules
 *   "GCRIMAGE%i"     per unit with a raw disk, when disks are saved, or
 *   "IMAGE%i"        the sectors of a D81, D80 or D82 a controller serves
 *   "DRIVEROM%i"     per enabled unit, when ROMs are saved
 *
 * A snapshot is outside input: every module is read into temporaries and
 * taken only when all of it is valid, so a model, head position, track
 * size or rotation state no drive can have is refused before anything
 * indexes memory with it. Once the chips are back (a 1570/1571's VIA1
 * switches clock and side as it is undumped, which rescales the head and
 * clears the rotation), the head, the track it reads and the rotation are
 * placed again from the mechanism record.
 *
 * A restored raw disk belongs to no image file: nothing is ever written
 * back from it. A restored D81, D80 or D82 lives in a temporary file that
 * is deleted when the image is detached. */
#include "drive/drivesnapshot.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "drive/rotation.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/zfile.h"
#include "host/host.h"
#include "machine/c64bus.h"
#include "machine/c64drive.h"
#include "machine/c64iecbus.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/gcr.h"
#include "storage/vdrive.h"
#include "storage/vdrivebam.h"
#include "storage/vdrivesnapshot.h"

#define DRIVE_SNAP_UNITS 2 /* units 8 and 9 */
#define DRIVE_SNAP_SIZE (4 + DRIVE_SNAP_UNITS * DRIVE_SNAP_RECORD_SIZE)
#define DRIVE_SNAP_GCR_SIZE (2u * GCR_NUM_TRACKS * GCR_MAX_TRACK_BYTES + 4u * GCR_NUM_TRACKS)
#define DRIVE_SNAP_SECTOR 256

static const char drive_snap_name[] = "DRIVE";

/* One unit's record as stored, in the file's field order. */
typedef struct drive_snap_unit_s {
    DWORD fraction;
    DWORD attach_time;
    DWORD bits;
    BYTE byte_ready;
    BYTE cpu_speed;
    WORD half_track;
    DWORD detach_time;
    BYTE id[2];
    BYTE extend_policy;
    BYTE finish_byte;
    DWORD head_offset;
    BYTE head_byte;
    BYTE write_value;
    BYTE idle_method;
    BYTE mode;
    BYTE parallel_cable;
    BYTE read_only;
    DWORD rotation_clock;
    DWORD zone_position; /* zone x 4,096 */
    DWORD type;
} drive_snap_unit_t;

/* ------------------------------------------------------------------------ */
/* Helpers */

static void drive_snap_module_name(char *name, size_t size, const char *base, unsigned int number)
{
    snprintf(name, size, "%s%u", base, number);
}

/* A newer module is reported and read as far as this layout goes. */
static void drive_snap_version(BYTE major, BYTE minor)
{
    if (major > DRIVE_SNAP_MAJOR || (major == DRIVE_SNAP_MAJOR && minor > DRIVE_SNAP_MINOR))
        log_error(LOG_GENERAL, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
}

/* A module of this version holds exactly `size` bytes; a newer one at
   least that many. */
static int drive_snap_size_ok(snapshot_module_t *m, const char *name, BYTE major, BYTE minor,
                              unsigned long size)
{
    unsigned long left = snapshot_module_bytes_left(m);
    int newer = major > DRIVE_SNAP_MAJOR || (major == DRIVE_SNAP_MAJOR && minor > DRIVE_SNAP_MINOR);
    if (left == size || (newer && left > size))
        return 0;
    log_error(LOG_GENERAL, "Snapshot module %s has %lu bytes, not %lu.", name, left, size);
    return -1;
}

static int drive_snap_has_module(snapshot_t *s, const char *base, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    BYTE major, minor;
    drive_snap_module_name(name, sizeof name, base, number);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr)
        return 0;
    snapshot_module_close(m);
    return 1;
}

static int drive_snap_refuse(unsigned int number, const char *what, unsigned long value)
{
    log_error(LOG_GENERAL, "Snapshot module DRIVE: unit %u has %s %lu, which it cannot have.",
              number + 8, what, value);
    return -1;
}

/* The part of the ROM image the model uses: 0 with its first address and
   size, -1 for a model without a ROM module. */
static int drive_snap_rom_range(int type, WORD *start, unsigned int *size)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_2031:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        *start = 0xC000;
        break;
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_1581:
        *start = 0x8000;
        break;
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
        *start = 0xD000;
        break;
    case DRIVE_TYPE_2040:
        *start = 0xE000;
        break;
    default:
        return -1;
    }
    *size = 0x10000u - *start;
    return 0;
}

/* The highest half track a model's head reaches as far as a snapshot may
   claim: a 1581's 80 tracks and a controller drive's are kept for display
   only and never index the raw disk. */
static unsigned int drive_snap_max_half_track(int type)
{
    int max = drive_max_half_track(type);
    if (max > 0)
        return (unsigned int)max;
    return type == DRIVE_TYPE_1581 ? 160 : 510;
}

/* The D81, D80 or D82 a unit's controller serves, taken from the attach
   layer: these never reach the GCR disk, so their sectors are saved. */
static diskimage_t *drive_snap_controller_image(unsigned int number)
{
    vdrive_t *vdrive = attach_get_vdrive(number + 8);
    if (vdrive == nullptr || vdrive->image == nullptr)
        return nullptr;
    switch (vdrive->image->type) {
    case DISKIMAGE_TYPE_D81:
    case DISKIMAGE_TYPE_D80:
    case DISKIMAGE_TYPE_D82:
        return vdrive->image;
    default:
        return nullptr;
    }
}

/* The bytes of an image of this type, 0 for a type no module carries. */
static unsigned long drive_snap_image_size(int type)
{
    switch (type) {
    case DISKIMAGE_TYPE_D81:
        return 819200ul;
    case DISKIMAGE_TYPE_D80:
        return 533248ul;
    case DISKIMAGE_TYPE_D82:
        return 1066496ul;
    default:
        return 0;
    }
}

/* ------------------------------------------------------------------------ */
/* "DRIVE" */

static void drive_snap_unit_from(drive_snap_unit_t *u, const drive_t *drive, DWORD position)
{
    u->fraction = drive->saved_fraction;
    u->attach_time = drive->attach_time;
    u->bits = drive->saved_bits;
    u->byte_ready = (BYTE)drive->byte_ready_line;
    u->cpu_speed = (BYTE)drive->cpu_speed;
    u->half_track = (WORD)drive->half_track;
    u->detach_time = drive->detach_time;
    u->id[0] = drive->id_bytes[0];
    u->id[1] = drive->id_bytes[1];
    u->extend_policy = (BYTE)drive->extend_policy;
    u->finish_byte = (BYTE)drive->saved_finish_byte;
    u->head_offset = drive->head_offset;
    u->head_byte = drive->head_byte;
    u->write_value = drive->write_value;
    u->idle_method = (BYTE)drive->idle_method;
    u->mode = (BYTE)drive->saved_mode;
    u->parallel_cable = (BYTE)drive->parallel_cable;
    u->read_only = (BYTE)drive->read_only;
    u->rotation_clock = drive->saved_rotation_clock;
    u->zone_position = position;
    u->type = (DWORD)drive->type;
}

static int drive_snap_write_unit(snapshot_module_t *m, const drive_snap_unit_t *u)
{
    if (snapshot_module_write_dword(m, u->fraction) < 0
        || snapshot_module_write_dword(m, u->attach_time) < 0
        || snapshot_module_write_dword(m, u->bits) < 0
        || snapshot_module_write_byte(m, u->byte_ready) < 0
        || snapshot_module_write_byte(m, u->cpu_speed) < 0
        || snapshot_module_write_word(m, u->half_track) < 0
        || snapshot_module_write_dword(m, u->detach_time) < 0
        || snapshot_module_write_byte_array(m, u->id, 2) < 0
        || snapshot_module_write_byte(m, u->extend_policy) < 0
        || snapshot_module_write_byte(m, u->finish_byte) < 0
        || snapshot_module_write_dword(m, u->head_offset) < 0
        || snapshot_module_write_byte(m, u->head_byte) < 0
        || snapshot_module_write_byte(m, u->write_value) < 0
        || snapshot_module_write_byte(m, u->idle_method) < 0
        || snapshot_module_write_byte(m, u->mode) < 0
        || snapshot_module_write_byte(m, u->parallel_cable) < 0
        || snapshot_module_write_byte(m, u->read_only) < 0
        || snapshot_module_write_dword(m, u->rotation_clock) < 0
        || snapshot_module_write_dword(m, u->zone_position) < 0
        || snapshot_module_write_dword(m, u->type) < 0)
        return -1;
    return 0;
}

static int drive_snap_read_unit(snapshot_module_t *m, drive_snap_unit_t *u)
{
    if (snapshot_module_read_dword(m, &u->fraction) < 0
        || snapshot_module_read_dword(m, &u->attach_time) < 0
        || snapshot_module_read_dword(m, &u->bits) < 0
        || snapshot_module_read_byte(m, &u->byte_ready) < 0
        || snapshot_module_read_byte(m, &u->cpu_speed) < 0
        || snapshot_module_read_word(m, &u->half_track) < 0
        || snapshot_module_read_dword(m, &u->detach_time) < 0
        || snapshot_module_read_byte_array(m, u->id, 2) < 0
        || snapshot_module_read_byte(m, &u->extend_policy) < 0
        || snapshot_module_read_byte(m, &u->finish_byte) < 0
        || snapshot_module_read_dword(m, &u->head_offset) < 0
        || snapshot_module_read_byte(m, &u->head_byte) < 0
        || snapshot_module_read_byte(m, &u->write_value) < 0
        || snapshot_module_read_byte(m, &u->idle_method) < 0
        || snapshot_module_read_byte(m, &u->mode) < 0
        || snapshot_module_read_byte(m, &u->parallel_cable) < 0
        || snapshot_module_read_byte(m, &u->read_only) < 0
        || snapshot_module_read_dword(m, &u->rotation_clock) < 0
        || snapshot_module_read_dword(m, &u->zone_position) < 0
        || snapshot_module_read_dword(m, &u->type) < 0)
        return -1;
    return 0;
}

/* The model unit `number` runs after the read: on unit 9 a dual drive of
   the 8050 kind is left off (it would be unit 8's second mechanism); -1
   for a number no model has, a model this machine cannot attach (1551)
   or a dual drive of the 2040 kind on unit 9. */
static int drive_snap_unit_type(DWORD stored, unsigned int number, int *type)
{
    int t = stored <= 9999u ? (int)stored : -1;
    if (t < 0 || !drive_check_known(t) || t == DRIVE_TYPE_1551)
        return drive_snap_refuse(number, "type", stored);
    if (number == 1) {
        if (t == DRIVE_TYPE_8050 || t == DRIVE_TYPE_8250)
            t = DRIVE_TYPE_NONE;
        else if (drive_check_dual(t))
            return drive_snap_refuse(number, "type", stored);
    }
    *type = t;
    return 0;
}

/* Every value the restore indexes tables or memory with. The head offset
   depends on the disk and is checked once the disk is back. */
static int drive_snap_unit_valid(const drive_snap_unit_t *u, unsigned int number, int type)
{
    if (u->half_track < 2 || u->half_track > drive_snap_max_half_track(type))
        return drive_snap_refuse(number, "half track", u->half_track);
    if (u->zone_position % ROTATION_TABLE_SIZE != 0
        || u->zone_position / ROTATION_TABLE_SIZE >= ROTATION_ZONES)
        return drive_snap_refuse(number, "zone position", u->zone_position);
    if (u->cpu_speed != 1 && u->cpu_speed != 2)
        return drive_snap_refuse(number, "clock multiplier", u->cpu_speed);
    if (u->bits > 7)
        return drive_snap_refuse(number, "rotation bits", u->bits);
    if (u->fraction > 0xFFFF)
        return drive_snap_refuse(number, "rotation fraction", u->fraction);
    if (u->idle_method > DRIVE_IDLE_TRAP_IDLE)
        return drive_snap_refuse(number, "idle method", u->idle_method);
    if (u->extend_policy > DRIVE_EXTEND_ACCESS)
        return drive_snap_refuse(number, "extension policy", u->extend_policy);
    return 0;
}

static int drive_snap_write_drive(snapshot_t *s)
{
    DWORD positions[DRIVE_NUM];
    int standard = -1;

    rotation_table_get(positions);
    resources_get_value("MachineVideoStandard", &standard);

    snapshot_module_t *m = snapshot_module_create(s, drive_snap_name, DRIVE_SNAP_MAJOR,
                                                  DRIVE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    int rc = snapshot_module_write_dword(m, (DWORD)standard);
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS && rc >= 0; i++) {
        drive_snap_unit_t u;
        drive_snap_unit_from(&u, drive_contexts[i]->drive, positions[i]);
        rc = drive_snap_write_unit(m, &u);
    }
    if (snapshot_module_close(m) < 0)
        rc = -1;
    return rc < 0 ? -1 : 0;
}

int drive_snapshot_video_standard(snapshot_t *s, int *standard)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, drive_snap_name, &major, &minor);
    if (m == nullptr)
        return -1;
    DWORD value;
    int rc = snapshot_module_read_dword(m, &value);
    snapshot_module_close(m);
    if (rc < 0)
        return -1;
    *standard = (int)value;
    return 0;
}

/* The "DRIVE" module's records, all of them checked. */
static int drive_snap_read_drive(snapshot_t *s, drive_snap_unit_t *units, int *types)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, drive_snap_name, &major, &minor);
    if (m == nullptr)
        return 1;
    drive_snap_version(major, minor);

    DWORD standard;
    if (drive_snap_size_ok(m, drive_snap_name, major, minor, DRIVE_SNAP_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    int rc = snapshot_module_read_dword(m, &standard);
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS && rc == 0; i++)
        rc = drive_snap_read_unit(m, &units[i]);
    snapshot_module_close(m);
    if (rc < 0) {
        log_error(LOG_GENERAL, "Snapshot module DRIVE cut short.");
        return -1;
    }
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
        if (drive_snap_unit_type(units[i].type, i, &types[i]) < 0
            || drive_snap_unit_valid(&units[i], i, types[i]) < 0)
            return -1;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* "GCRIMAGE%i" */

int drive_snapshot_write_gcrimage_module(snapshot_t *s, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    const gcr_t *gcr = drive_contexts[number]->drive->gcr;
    if (gcr == nullptr)
        return -1;

    drive_snap_module_name(name, sizeof name, "GCRIMAGE", number);
    snapshot_module_t *m = snapshot_module_create(s, name, DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    DWORD sizes[GCR_NUM_TRACKS];
    for (unsigned int t = 0; t < GCR_NUM_TRACKS; t++)
        sizes[t] = (DWORD)gcr->track_size[t];
    int rc = 0;
    if (snapshot_module_write_byte_array(m, &gcr->data[0][0], sizeof gcr->data) < 0
        || snapshot_module_write_byte_array(m, &gcr->speed_zone[0][0], sizeof gcr->speed_zone) < 0
        || snapshot_module_write_dword_array(m, sizes, GCR_NUM_TRACKS) < 0)
        rc = -1;
    if (snapshot_module_close(m) < 0)
        rc = -1;
    return rc;
}

int drive_snapshot_read_gcrimage_module(snapshot_t *s, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    BYTE major, minor;
    drive_t *drive = drive_contexts[number]->drive;

    drive_snap_module_name(name, sizeof name, "GCRIMAGE", number);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr)
        return 0;
    drive_snap_version(major, minor);
    if (drive->gcr == nullptr
        || drive_snap_size_ok(m, name, major, minor, DRIVE_SNAP_GCR_SIZE) < 0) {
        snapshot_module_close(m);
        return -1;
    }

    gcr_t *disk = (gcr_t *)lib_malloc(sizeof(gcr_t));
    DWORD sizes[GCR_NUM_TRACKS];
    int rc = 0;
    if (snapshot_module_read_byte_array(m, &disk->data[0][0], sizeof disk->data) < 0
        || snapshot_module_read_byte_array(m, &disk->speed_zone[0][0], sizeof disk->speed_zone) < 0
        || snapshot_module_read_dword_array(m, sizes, GCR_NUM_TRACKS) < 0) {
        log_error(LOG_GENERAL, "Snapshot module %s cut short.", name);
        rc = -1;
    }
    snapshot_module_close(m);
    for (unsigned int t = 0; t < GCR_NUM_TRACKS && rc == 0; t++) {
        if (sizes[t] > GCR_MAX_TRACK_BYTES) {
            log_error(LOG_GENERAL, "Snapshot module %s: track size %lu is too large.", name,
                      (unsigned long)sizes[t]);
            rc = -1;
        }
        disk->track_size[t] = (int)sizes[t];
    }
    if (rc == 0) {
        memcpy(drive->gcr, disk, sizeof(gcr_t));
        drive->gcr_loaded = 1;
        drive->track_dirty = 0;
        /* The disk belongs to no file now: the image that was attached
           keeps its own sectors and gets nothing written back. */
        if (drive->image != nullptr)
            drive->image->gcr = nullptr;
        drive->image = nullptr;
    }
    lib_free(disk);
    return rc;
}

/* ------------------------------------------------------------------------ */
/* "IMAGE%i" */

int drive_snapshot_write_image_module(snapshot_t *s, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    diskimage_t *image = drive_snap_controller_image(number);
    if (image == nullptr)
        return 0;

    drive_snap_module_name(name, sizeof name, "IMAGE", number);
    snapshot_module_t *m = snapshot_module_create(s, name, DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    int rc = snapshot_module_write_word(m, (WORD)image->type);
    BYTE block[DRIVE_SNAP_SECTOR];
    for (unsigned int track = 1; rc >= 0; track++) {
        unsigned int sector = 0;
        while (rc >= 0 && diskimage_read_sector(image, block, track, sector) == 0) {
            rc = snapshot_module_write_byte_array(m, block, DRIVE_SNAP_SECTOR);
            sector++;
        }
        if (sector == 0)
            break;
    }
    if (snapshot_module_close(m) < 0)
        rc = -1;
    return rc < 0 ? -1 : 0;
}

/* The sectors into the image attached to the unit, track by track, as
   long as the image takes them. */
static void drive_snap_image_sectors(snapshot_module_t *m, diskimage_t *image)
{
    BYTE block[DRIVE_SNAP_SECTOR];
    if (snapshot_module_read_byte_array(m, block, DRIVE_SNAP_SECTOR) < 0)
        return;
    for (unsigned int track = 1;; track++) {
        unsigned int sector = 0;
        while (diskimage_write_sector(image, block, track, sector) == 0) {
            sector++;
            if (snapshot_module_read_byte_array(m, block, DRIVE_SNAP_SECTOR) < 0)
                return;
        }
        if (sector == 0)
            return;
    }
}

/* A temporary file of `size` zero bytes; its name, or NULL. The file
   exists already (made with the owner's rights only): it is opened, never
   created again by name. */
static char *drive_snap_temp_image(unsigned long size)
{
    char *name = host_tmp_name();
    if (name == nullptr) {
        log_error(LOG_GENERAL, "Could not create temporary filename");
        return nullptr;
    }
    FILE *fd = fopen(name, "r+b");
    if (fd == nullptr) {
        log_error(LOG_GENERAL, "Could not create temporary file");
        log_error(LOG_GENERAL, "filename=%s", name);
        remove(name);
        lib_free(name);
        return nullptr;
    }
    int ok = fseek(fd, (long)size - 1, SEEK_SET) == 0 && fputc(0, fd) != EOF;
    if (fclose(fd) != 0 || !ok) {
        log_error(LOG_GENERAL, "Could not create large temporary file");
        remove(name);
        lib_free(name);
        return nullptr;
    }
    return name;
}

int drive_snapshot_read_image_module(snapshot_t *s, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    BYTE major, minor;
    WORD type;
    unsigned int unit = number + 8;

    drive_snap_module_name(name, sizeof name, "IMAGE", number);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr)
        return 0;
    drive_snap_version(major, minor);
    if (snapshot_module_read_word(m, &type) < 0) {
        log_error(LOG_GENERAL, "Snapshot module %s cut short.", name);
        snapshot_module_close(m);
        return -1;
    }
    unsigned long size = drive_snap_image_size(type);
    if (size == 0) {
        log_error(LOG_GENERAL, "Snapshot of disk image unknown (type %d)", (int)type);
        snapshot_module_close(m);
        return -1;
    }
    unsigned long data = snapshot_module_bytes_left(m);
    if (data % DRIVE_SNAP_SECTOR != 0 || data > size) {
        log_error(LOG_GENERAL, "Snapshot module %s has %lu bytes of sectors for %lu.", name, data,
                  size);
        snapshot_module_close(m);
        return -1;
    }

    char *file = drive_snap_temp_image(size);
    if (file == nullptr) {
        snapshot_module_close(m);
        return -1;
    }
    vdrive_t *vdrive = nullptr;
    if (attach_disk(unit, file) < 0 || (vdrive = attach_get_vdrive(unit)) == nullptr
        || vdrive->image == nullptr) {
        log_error(LOG_GENERAL, "Invalid Disk Image");
        snapshot_module_close(m);
        remove(file);
        lib_free(file);
        return -1;
    }
    std::string request = "Disk image unit #" + std::to_string(unit) + " imported from snapshot";
    zfile_close_action(file, 1, request.c_str());
    lib_free(file);

    drive_snap_image_sectors(m, vdrive->image);
    snapshot_module_close(m);
    vdrive_bam_reread(unit);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* "DRIVEROM%i" */

int drive_snapshot_write_rom_module(snapshot_t *s, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    const drive_t *drive = drive_contexts[number]->drive;
    WORD start;
    unsigned int size;

    if (drive_snap_rom_range(drive->type, &start, &size) < 0)
        return -1;
    drive_snap_module_name(name, sizeof name, "DRIVEROM", number);
    snapshot_module_t *m = snapshot_module_create(s, name, DRIVE_SNAP_MAJOR, DRIVE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    int rc = snapshot_module_write_byte_array(m, drive->rom + (start & 0x7FFF), size);
    if (snapshot_module_close(m) < 0)
        rc = -1;
    return rc < 0 ? -1 : 0;
}

int drive_snapshot_read_rom_module(snapshot_t *s, unsigned int number)
{
    char name[SNAPSHOT_MODULE_NAME_LEN + 1];
    BYTE major, minor;
    drive_t *drive = drive_contexts[number]->drive;
    WORD start;
    unsigned int size;

    drive_snap_module_name(name, sizeof name, "DRIVEROM", number);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr)
        return 0;
    drive_snap_version(major, minor);
    if (drive_snap_rom_range(drive->type, &start, &size) < 0
        || drive_snap_size_ok(m, name, major, minor, size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    BYTE *rom = (BYTE *)lib_malloc(size);
    int rc = snapshot_module_read_byte_array(m, rom, size);
    snapshot_module_close(m);
    if (rc == 0) {
        memcpy(drive->rom + (start & 0x7FFF), rom, size);
        c64_drive_rom_do_checksum(number);
    }
    lib_free(rom);
    return rc < 0 ? -1 : 0;
}

/* ------------------------------------------------------------------------ */
/* Writing */

int drive_snapshot_write_module(snapshot_t *s, int save_disks, int save_roms)
{
    /* Without a drive ROM the setting stays on, but the virtual drives
       serve every unit. */
    int hardware = drive_true_emulation && drive_init_done;
    if (vdrive_snapshot_write_module(s, hardware ? 10 : 8) < 0)
        return -1;
    if (!hardware)
        return 0;

    int raw[DRIVE_SNAP_UNITS];
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++) {
        drive_t *drive = drive_contexts[i]->drive;
        drive_gcr_data_writeback(drive);
        raw[i] = save_disks && drive->gcr_loaded;
    }
    if (drive_snap_write_drive(s) < 0)
        return -1;

    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv->drive->enabled
            && (drivecpu_snapshot_write_module(drv, s) < 0 || c64_drive_snapshot_write(drv, s) < 0))
            return -1;
    }
    if (save_disks)
        for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
            if ((raw[i] ? drive_snapshot_write_gcrimage_module(s, i)
                        : drive_snapshot_write_image_module(s, i))
                < 0)
                return -1;
    if (save_roms)
        for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
            if (drive_contexts[i]->drive->enabled && drive_snapshot_write_rom_module(s, i) < 0)
                return -1;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Reading */

/* The 1541's idle bytes as the loaded ROM has them: the record's own ROM
   image may carry the patches already, which must never be taken for the
   original bytes. */
static void drive_snap_idle_bytes(drive_t *drive)
{
    if (drive->type != DRIVE_TYPE_1541)
        return;
    for (unsigned int i = 0; i < 5; i++) {
        BYTE original;
        if (c64_drive_rom_read((unsigned int)drive->type, driverom_idle_addr_1541[i], &original)
            == 0)
            drive->idle_patch_saved[i] = original;
    }
}

/* Steps 5 and 6: the unit runs its model (or none) on its ROM and map. */
static int drive_snap_set_up_unit(drive_context_t *drv, int type, int idle_method)
{
    drive_t *drive = drv->drive;
    unsigned int unit = drv->number + 8;

    if (type == DRIVE_TYPE_NONE) {
        drive->type = DRIVE_TYPE_NONE;
        drive_disable(drv);
        c64_bus_set_drive_type(unit, 0);
        return 0;
    }
    if (drive_set_type(type, drv) < 0) {
        log_error(LOG_GENERAL, "Snapshot module DRIVE: no ROM for the drive type %d of unit %u.",
                  type, unit);
        return -1;
    }
    drive->enabled = 1;
    drive->idle_method = idle_method;
    driverom_set_idle_traps(drive);
    drive_snap_idle_bytes(drive);
    resources_set_value(("Drive" + std::to_string(unit) + "IdleMethod").c_str(), idle_method);
    drive_set_led_color(type, drv->number);
    c64_bus_set_drive_type(unit, drive_check_iec(type) ? 1 : 0);
    return 0;
}

/* The mechanism record into the drive; the head and rotation are placed
   once the chips and the disk are back. The byte-ready edge is not saved:
   it is pending exactly while the line is up, since in the DOS's byte loop
   the two differ only between its CLV and its port A read. A reattach
   wait is not saved either: none is running. */
static void drive_snap_take_record(drive_t *drive, const drive_snap_unit_t *u)
{
    drive->saved_fraction = u->fraction;
    drive->attach_time = u->attach_time;
    drive->saved_bits = u->bits;
    drive->byte_ready_line = u->byte_ready;
    drive->byte_ready_pending = u->byte_ready;
    drive->cpu_speed = u->cpu_speed;
    drive->half_track = u->half_track;
    drive->detach_time = u->detach_time;
    drive->reattach_time = 0;
    drive->id_bytes[0] = u->id[0];
    drive->id_bytes[1] = u->id[1];
    drive->extend_policy = u->extend_policy;
    drive->saved_finish_byte = u->finish_byte;
    drive->head_byte = u->head_byte;
    drive->write_value = u->write_value;
    drive->saved_mode = u->mode;
    drive->parallel_cable = u->parallel_cable;
    drive->read_only = u->read_only;
    drive->saved_rotation_clock = u->rotation_clock;
}

/* After the chips and the disk: the head on its row with the track's
   size, at its offset, and the rotation on the tables of its clock speed.
   On the snapshot's own disk (`own_disk`) the offset must lie on the
   track; on a disk the snapshot did not carry it is only kept on it. */
static int drive_snap_place_head(drive_context_t *drv, const drive_snap_unit_t *u, int own_disk)
{
    drive_t *drive = drv->drive;
    drive->cpu_speed = u->cpu_speed;
    drive->track_size = 0;
    drive_set_half_track(u->half_track, drive);
    unsigned int size = drive->track_size;
    if (own_disk && u->head_offset >= size && !(size == 0 && u->head_offset == 0))
        return drive_snap_refuse(drv->number, "head offset", u->head_offset);
    drive->head_offset = size != 0 ? u->head_offset % size : 0;
    rotation_init_table(u->cpu_speed == 2, drv->number);
    drive_clock_tables_init(drv);
    return 0;
}

int drive_snapshot_read_module(snapshot_t *s)
{
    drive_snap_unit_t units[DRIVE_SNAP_UNITS];
    int types[DRIVE_SNAP_UNITS];

    int rc = drive_snap_read_drive(s, units, types);
    if (rc > 0) {
        /* Taken without hardware drives. */
        resources_set_value("DriveTrueEmulation", 0);
        return vdrive_snapshot_read_module(s, 8);
    }
    if (rc < 0)
        return -1;
    if (!drive_init_done) {
        log_error(LOG_GENERAL, "Snapshot module DRIVE: no hardware drive can run.");
        return -1;
    }

    resources_set_value("DriveTrueEmulation", 1);
    DWORD positions[DRIVE_NUM];
    rotation_table_get(positions);
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drive_snap_set_up_unit(drv, types[i], units[i].idle_method) < 0)
            return -1;
        drive_snap_take_record(drv->drive, &units[i]);
        positions[i] = units[i].zone_position;
    }
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
        if (drive_contexts[i]->func->cable_write != nullptr)
            drive_contexts[i]->func->cable_write(0xFF, 0);

    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv->drive->enabled
            && (drivecpu_snapshot_read_module(drv, s) < 0 || c64_drive_snapshot_read(drv, s) < 0))
            return -1;
    }
    int own_disk[DRIVE_SNAP_UNITS];
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++) {
        own_disk[i] = drive_snap_has_module(s, "GCRIMAGE", i);
        if (drive_snapshot_read_image_module(s, i) < 0
            || drive_snapshot_read_gcrimage_module(s, i) < 0)
            return -1;
    }
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
        if (drive_snapshot_read_rom_module(s, i) < 0)
            return -1;

    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv->drive->type != DRIVE_TYPE_NONE)
            drive_enable(drv);
    }
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
        if (drive_contexts[i]->drive->enabled
            && drive_snap_place_head(drive_contexts[i], &units[i], own_disk[i]) < 0)
            return -1;
    for (unsigned int i = 0; i < DRIVE_SNAP_UNITS; i++)
        drive_snap_take_record(drive_contexts[i]->drive, &units[i]);
    if (rotation_table_set(positions) < 0)
        return -1;
    c64_iecbus_refresh();
    drive_update_ui_status();
    return vdrive_snapshot_read_module(s, 10);
}
