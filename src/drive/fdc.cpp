/* fdc.cpp - the disk controller of the 2040, 3040, 4040, 1001, 8050 and
 * 8250. In these drives the 6502 runs only the DOS; a second processor
 * drives the mechanisms and takes its jobs from RAM it shares with the
 * DOS. That processor is not emulated: every 30,000 drive cycles the
 * controller scans the job queue, does each pending job at once on the
 * mechanism's disk image, sector by sector, and writes the result code
 * back in place of the job, as the real one does after reading or
 * writing the disk. A short sequence at start-up answers the DOS's
 * handshake with it.
 *
 * The dual drives (2040, 3040, 4040, 8050, 8250) sit on unit 8 alone;
 * their second mechanism works on the image attached to unit 9, whose
 * record (drive 1) holds it. A single 1001 may sit on any unit 8 to 11,
 * each with its own record.
 *
 * Track and sector numbers come from the guest's RAM: they reach the
 * image only through the image layer, which refuses a sector outside the
 * image. The IEEE-488 family starts and resets the controller, hands over
 * the images and reads and writes its snapshot module. */
#include "drive/fdc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "drive/drivecpu.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "storage/attach.h"
#include "storage/diskimage.h"

/* ------------------------------------------------------------------------ */
/* State */

fdc_t fdc[DRIVE_NUM];

static log_t fdc_log = LOG_INVALID;

#define FDC_FIRST_DELAY 20     /* from the reset to the first answer */
#define FDC_STEP_DELAY 2000    /* between the start-up steps */
#define FDC_RUN_DELAY 10000    /* from the last step to the first scan */
#define FDC_SCAN_DELAY 30000   /* between two scans */

#define FDC_ROM_BASE 0xC000    /* the ROM view starts here */

/* Job commands (the job code without bit 0, the mechanism). */
#define FDC_CMD_READ 0x80
#define FDC_CMD_WRITE 0x90
#define FDC_CMD_VERIFY 0xA0
#define FDC_CMD_SEEK 0xB0
#define FDC_CMD_BUMP 0xC0
#define FDC_CMD_EXECUTE 0xD0
#define FDC_CMD_FORMAT 0xE0
#define FDC_CMD_CHECK_ID 0xF0

#define FDC_SNAP_MAJOR 0
#define FDC_SNAP_MINOR 0

#define FDC_TRACKS_SIDE 77  /* tracks on one side of an 8050 disk */
#define FDC_TRACKS_DOS1 35  /* tracks of a 2040, 3040 or 4040 disk */

static int fdc_8050_family(int type)
{
    return type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

static int fdc_dos1_family(int type)
{
    return type == DRIVE_TYPE_2040 || type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040;
}

/* Drive 0 holds a dual drive: record 1 is its second mechanism. */
static int fdc_dual(unsigned int number)
{
    return number == 0 && drive_check_dual(fdc[0].type);
}

static void fdc_set_alarm(fdc_t *f, cycle_count_t clk)
{
    f->alarm_clk = clk;
    alarm_set(f->alarm, clk);
}

static void fdc_show_track(unsigned int number, unsigned int track)
{
    drive_set_half_track((int)track * 2, drive_contexts[number]->drive);
}

/* ------------------------------------------------------------------------ */
/* Sectors */

/* Reads a sector; a block the image marks as damaged fails as well. 0 or
   -1, with the message. */
static int fdc_read_sector(const fdc_t *rec, BYTE *buf, unsigned int track, unsigned int sector)
{
    if (diskimage_read_sector(rec->image, buf, track, sector) != 0) {
        log_error(LOG_GENERAL, "Cannot read T:%d S:%d from disk image.", (int)track, (int)sector);
        return -1;
    }
    return 0;
}

static int fdc_write_sector(fdc_t *rec, const BYTE *buf, unsigned int track, unsigned int sector)
{
    if (diskimage_write_sector(rec->image, buf, track, sector) != 0) {
        log_error(LOG_GENERAL, "Could not update T:%d S:%d on disk image.", (int)track,
                  (int)sector);
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Format */

/* The DOS has copied its formatting routine into the buffers: the
   controller formats only when the copy matches the DOS ROM. The length
   compared and the ROM address by model; 0 for a model without one. */
static unsigned int fdc_format_code(int type, WORD *rom_addr)
{
    if (fdc_8050_family(type)) {
        *rom_addr = 0xC000;
        return 768;
    }
    if (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) {
        *rom_addr = 0xD000;
        return 512;
    }
    if (type == DRIVE_TYPE_2040) {
        *rom_addr = 0xE040;
        return 512;
    }
    return 0;
}

/* Sectors of track t as the DOS's zone tables give them: the count of the
   first zone in the order 3, 2, 1, 0 that ends above t; 0 when none
   does. */
static unsigned int fdc_zone_sectors_8050(const BYTE *ram, unsigned int t)
{
    unsigned int limits = FDC_RAM_ZONE_TRACKS + (t > FDC_TRACKS_SIDE ? 4 : 0);
    for (int k = 3; k >= 0; k--)
        if (t < ram[limits + (unsigned int)k])
            return ram[FDC_RAM_ZONE_SECTORS + (unsigned int)k];
    return 0;
}

/* The four zones of a DOS 1 disk: tracks 1-17, 18-24, 25-30, 31-35. */
static unsigned int fdc_zone_dos1(unsigned int t)
{
    return t <= 17 ? 3 : t <= 24 ? 2 : t <= 30 ? 1 : 0;
}

static const BYTE fdc_sectors_2040[4] = {17, 18, 20, 21};

/* Sectors of track t on a 2040, 3040 or 4040, or the previous count for
   an 8050-family track no zone fits; 0 when there is none (track 1). */
static unsigned int fdc_format_sectors(int type, const BYTE *ram, unsigned int t,
                                       unsigned int previous)
{
    if (fdc_8050_family(type)) {
        unsigned int count = fdc_zone_sectors_8050(ram, t);
        return count != 0 ? count : previous;
    }
    unsigned int zone = fdc_zone_dos1(t);
    if (type == DRIVE_TYPE_2040)
        return fdc_sectors_2040[zone];
    return ram[FDC_RAM_ZONE_SECTORS + zone];
}

/* Every sector of every track written with zeros. The disk ID of the
   mechanism's unit becomes the header's at the end, also when a write
   failed. A zone table without a zone for track 1 ends the format there,
   a failed format. */
static int fdc_format(unsigned int number, fdc_t *rec, unsigned int unit, const BYTE *header)
{
    int type = fdc[number].type;
    const BYTE *ram = fdc[number].ram;
    WORD rom_addr = 0;
    unsigned int length = fdc_format_code(type, &rom_addr);
    if (length == 0)
        return FDC_DRIVE_ERROR;
    if (memcmp(ram + FDC_RAM_BUFFERS, fdc[number].rom + (rom_addr - FDC_ROM_BASE), length) != 0)
        return FDC_OK;
    if (rec->image->read_only)
        return FDC_WRITE_PROTECT;

    unsigned int tracks = FDC_TRACKS_DOS1;
    if (fdc_8050_family(type))
        tracks = ram[FDC_RAM_SIDES] > 1 ? 2 * FDC_TRACKS_SIDE : FDC_TRACKS_SIDE;

    static const BYTE zeros[256] = {0};
    int rc = FDC_OK;
    unsigned int sectors = 0;
    for (unsigned int t = 1; t <= tracks && rc == FDC_OK; t++) {
        sectors = fdc_format_sectors(type, ram, t, sectors);
        if (sectors == 0) {
            rc = FDC_FORMAT_FAILED;
            break;
        }
        for (unsigned int s = 0; s < sectors; s++) {
            if (fdc_write_sector(rec, zeros, t, s) < 0) {
                rc = FDC_FORMAT_FAILED;
                break;
            }
        }
    }
    attach_set_disk_id(unit, header);
    return rc;
}

/* ------------------------------------------------------------------------ */
/* Jobs */

/* The DOS hands the controller new code to run: a 3040 or 4040 the copy of
   its ROM from $D2F8, an 8050-family DOS code beginning SEI, JMP ($FFFC).
   Either restarts the start-up; other code is not run. */
static int fdc_execute(unsigned int number)
{
    fdc_t *f = &fdc[number];
    const BYTE *buffer = f->ram + FDC_RAM_BUFFERS;
    static const BYTE restart_8050[4] = {0x78, 0x6C, 0xFC, 0xFF};

    if ((f->type == DRIVE_TYPE_3040 || f->type == DRIVE_TYPE_4040)
        && memcmp(buffer, f->rom + (0xD2F8 - FDC_ROM_BASE), 256) == 0) {
        f->state = FDC_STATE_RESET3;
        return 0;
    }
    if (fdc_8050_family(f->type) && memcmp(buffer, restart_8050, sizeof restart_8050) == 0) {
        f->state = FDC_STATE_RESET1;
        return 0;
    }
    return FDC_DRIVE_ERROR;
}

/* Job `command` of slot `slot` on mechanism `mechanism` of drive
   `number`; its result code. */
static int fdc_do_job(unsigned int number, unsigned int slot, unsigned int mechanism,
                      BYTE command, BYTE *header)
{
    unsigned int track = header[2];
    unsigned int sector = header[3];
    unsigned int record = number;
    if (fdc_dual(number))
        record = mechanism;
    else if (mechanism != 0)
        return FDC_NO_DISK;
    fdc_t *rec = &fdc[record];
    unsigned int unit = record + 8;
    BYTE *buffer = fdc[number].ram + FDC_RAM_BUFFERS + 256 * slot;

    if (rec->image == nullptr && command != FDC_CMD_EXECUTE)
        return FDC_NO_DISK;

    BYTE id[2] = {0, 0};
    attach_get_disk_id(unit, id);
    int id_ok = header[0] == id[0] && header[1] == id[1];

    int rc = 0;
    switch (command) {
    case FDC_CMD_READ:
        if (!id_ok)
            rc = FDC_ID_MISMATCH;
        else
            rc = fdc_read_sector(rec, buffer, track, sector) < 0 ? FDC_DRIVE_ERROR : FDC_OK;
        break;
    case FDC_CMD_WRITE:
        if (!id_ok)
            rc = FDC_ID_MISMATCH;
        else if (rec->image->read_only)
            rc = FDC_WRITE_PROTECT;
        else
            rc = fdc_write_sector(rec, buffer, track, sector) < 0 ? FDC_DRIVE_ERROR : FDC_OK;
        break;
    case FDC_CMD_VERIFY:
        if (!id_ok) {
            rc = FDC_ID_MISMATCH;
        } else {
            BYTE disk[256];
            if (fdc_read_sector(rec, disk, track, sector) < 0)
                rc = FDC_DRIVE_ERROR;
            else
                rc = memcmp(disk, buffer, 256) == 0 ? FDC_OK : FDC_VERIFY_FAILED;
        }
        break;
    case FDC_CMD_SEEK:
        header[0] = id[0];
        header[1] = id[1];
        header[3] = 1;
        rc = FDC_OK;
        break;
    case FDC_CMD_BUMP:
        /* The head goes out to track 1; a 2040's DOS finds the header on
           its directory track. */
        track = 1;
        if (fdc[number].type == DRIVE_TYPE_2040)
            header[2] = 18;
        rc = FDC_OK;
        break;
    case FDC_CMD_EXECUTE:
        rc = fdc_execute(number);
        if (rc == 0)
            return rc;
        break;
    case FDC_CMD_FORMAT:
        rc = fdc_format(number, rec, unit, header);
        break;
    case FDC_CMD_CHECK_ID:
        rc = id_ok ? FDC_OK : FDC_ID_MISMATCH;
        break;
    default:
        rc = 0;
        break;
    }

    fdc_show_track(number, track);
    rec->last_track = track;
    rec->last_sector = sector;
    return rc;
}

/* One scan: the disk changes, then slots 14 down to 0. */
static void fdc_scan(unsigned int number)
{
    fdc_t *f = &fdc[number];
    BYTE *ram = f->ram;

    if (f->change_count > 0) {
        ram[FDC_RAM_CHANGE] = 1;
        f->change_count--;
    }
    if (fdc_dual(number) && fdc[1].change_count > 0) {
        ram[FDC_RAM_CHANGE + 1] = 1;
        fdc[1].change_count--;
    }

    for (int i = FDC_SLOTS - 1; i >= 0; i--) {
        BYTE job = ram[FDC_RAM_JOBS + (unsigned int)i];
        if (job & 0x80)
            ram[FDC_RAM_JOBS + (unsigned int)i] =
                (BYTE)fdc_do_job(number, (unsigned int)i, job & 1, (BYTE)(job & 0xFE),
                                 ram + FDC_RAM_HEADERS + 8 * (unsigned int)i);
    }
    ram[FDC_RAM_SCAN_DONE] = 0;
    ram[FDC_RAM_SCAN_DONE + 1] = 0;
}

/* ------------------------------------------------------------------------ */
/* Start-up and the scans */

static void fdc_alarm_handler(cycle_count_t offset, void *data)
{
    drive_context_t *drv = (drive_context_t *)data;
    unsigned int number = drv->number;
    fdc_t *f = &fdc[number];
    BYTE *ram = f->ram;
    cycle_count_t due = *drv->clock - offset;
    int family_8050 = fdc_8050_family(f->type);
    cycle_count_t next = FDC_STEP_DELAY;

    switch (f->state) {
    case FDC_STATE_RESET1:
        drive_set_half_track(family_8050 ? 76 : 36, drv->drive);
        ram[FDC_RAM_HANDSHAKE] = family_8050 ? 2 : 0x3F;
        f->state = f->type == DRIVE_TYPE_2040 ? FDC_STATE_RUN : FDC_STATE_RESET2;
        break;
    case FDC_STATE_RESET2:
        if (family_8050) {
            if (ram[FDC_RAM_HANDSHAKE] == 0) {
                ram[FDC_RAM_HANDSHAKE] = 1;
                f->state = FDC_STATE_RESET3;
            }
        } else if (ram[FDC_RAM_JOBS] == FDC_CMD_EXECUTE) {
            ram[FDC_RAM_JOBS] = 0;
            f->state = FDC_STATE_RESET3;
        }
        break;
    case FDC_STATE_RESET3:
        if (ram[FDC_RAM_HANDSHAKE] != 0)
            break;
        if (family_8050) {
            ram[0x0101] = 0x0E;
            ram[0x0102] = 0x2D;
            ram[FDC_RAM_SIDES] = f->type == DRIVE_TYPE_8050 ? 1 : 2;
            ram[0x01EA] = 1;
            ram[0x01EE] = 5;
            ram[FDC_RAM_HANDSHAKE] = 3;
        } else {
            ram[FDC_RAM_HANDSHAKE] = 0x0F;
        }
        f->state = FDC_STATE_RUN;
        next = FDC_RUN_DELAY;
        break;
    case FDC_STATE_RUN:
        fdc_scan(number);
        next = FDC_SCAN_DELAY;
        break;
    default:
        f->state = FDC_STATE_OFF;
        alarm_unset(f->alarm);
        return;
    }
    fdc_set_alarm(f, due + next);
}

void fdc_clk_overflow_callback(cycle_count_t amount, void *data)
{
    unsigned int number = (unsigned int)(uintptr_t)data;
    if (number >= DRIVE_NUM)
        return;
    fdc_t *f = &fdc[number];
    if (f->state != FDC_STATE_OFF)
        f->alarm_clk = f->alarm_clk > amount ? f->alarm_clk - amount : 0;
}

/* ------------------------------------------------------------------------ */
/* Images */

/* The images each family takes, with their names for the log. */
static const struct {
    int image_type;
    int family_8050; /* 1: the 8050 family's, 0: the 2040's, 3040's and 4040's */
    const char *name;
} fdc_images[] = {
    {DISKIMAGE_TYPE_D80, 1, "D80"}, {DISKIMAGE_TYPE_D82, 1, "D82"},
    {DISKIMAGE_TYPE_QDI, 0, "QDI"}, {DISKIMAGE_TYPE_G64, 0, "G64"},
    {DISKIMAGE_TYPE_D64, 0, "D64"}, {DISKIMAGE_TYPE_D67, 0, "D67"},
};

/* The log's name of an image the controller of `type` takes, NULL for
   one it does not. */
static const char *fdc_image_name(int type, int image_type)
{
    int family = fdc_8050_family(type) ? 1 : fdc_dos1_family(type) ? 0 : -1;
    for (const auto &i : fdc_images)
        if (i.image_type == image_type && i.family_8050 == family)
            return i.name;
    return nullptr;
}

/* The record of unit 8 to 11, -1 for another unit. The controller that
   decides the model is drive 0's for the second mechanism of a dual drive
   on unit 9, else the record's own. */
static int fdc_unit_record(unsigned int unit, unsigned int *controller)
{
    if (unit < 8 || unit >= 8 + DRIVE_NUM)
        return -1;
    unsigned int record = unit - 8;
    *controller = record == 1 && fdc_dual(0) ? 0 : record;
    return (int)record;
}

static int fdc_take_image(struct diskimage_s *image, unsigned int record, unsigned int controller)
{
    const char *name = fdc_image_name(fdc[controller].type, image->type);
    if (name == nullptr)
        return -1;
    diskimage_attach_log(image, fdc_log, record + 8, name);
    fdc[record].change_count += 2;
    fdc[record].image = image;
    return 0;
}

static int fdc_drop_image(struct diskimage_s *image, unsigned int record, unsigned int controller)
{
    const char *name = fdc_image_name(fdc[controller].type, image->type);
    if (name == nullptr) {
        /* Whatever the model now, the image goes with the unit. */
        if (fdc[record].image == image)
            fdc[record].image = nullptr;
        return -1;
    }
    diskimage_detach_log(image, fdc_log, record + 8, name);
    fdc[record].change_count += 2;
    fdc[record].image = nullptr;
    return 0;
}

int fdc_attach_image(struct diskimage_s *image, unsigned int unit)
{
    unsigned int controller;
    int record = fdc_unit_record(unit, &controller);
    if (record < 0 || image == nullptr)
        return -1;
    fdc[record].user_image = image;
    return fdc_take_image(image, (unsigned int)record, controller);
}

int fdc_detach_image(struct diskimage_s *image, unsigned int unit)
{
    unsigned int controller;
    int record = fdc_unit_record(unit, &controller);
    if (record < 0)
        return -1;
    fdc[record].user_image = nullptr;
    if (image == nullptr)
        return -1;
    return fdc_drop_image(image, (unsigned int)record, controller);
}

/* ------------------------------------------------------------------------ */
/* Init and reset */

void fdc_init(drive_context_t *drv)
{
    fdc_t *f = &fdc[drv->number];
    f->ram = drv->cpu_data->ram;
    f->rom = drv->drive->rom + (FDC_ROM_BASE - (0x10000 - DRIVE_ROM_SIZE));
    if (fdc_log == LOG_INVALID)
        fdc_log = log_open("fdc");
    if (f->alarm != nullptr)
        return;
    char name[16];
    snprintf(name, sizeof name, "fdc%u", drv->number);
    f->alarm = alarm_new(drv->cpu->alarms, name, fdc_alarm_handler, drv);
    if (drv->cpu->guard != nullptr)
        clkguard_add_callback(drv->cpu->guard, fdc_clk_overflow_callback,
                              (void *)(uintptr_t)drv->number);
}

/* The working image of unit 8 to 11 leaves its mechanism, as a detach
   does, but the unit's image stays remembered. */
static void fdc_reset_detach(unsigned int unit)
{
    unsigned int controller;
    int record = fdc_unit_record(unit, &controller);
    if (record < 0 || fdc[record].image == nullptr)
        return;
    fdc[record].change_count = 0;
    fdc_drop_image(fdc[record].image, (unsigned int)record, controller);
}

static void fdc_reset_attach(unsigned int unit)
{
    unsigned int controller;
    int record = fdc_unit_record(unit, &controller);
    if (record >= 0 && fdc[record].user_image != nullptr)
        fdc_take_image(fdc[record].user_image, (unsigned int)record, controller);
}

/* The images go and come back through the unit: the second mechanism of a
   dual drive stays with the controller of drive 0 whichever drive is
   reset. */
void fdc_reset(unsigned int number, int type)
{
    if (number >= DRIVE_NUM || fdc[number].alarm == nullptr)
        return;
    fdc_t *f = &fdc[number];

    fdc_reset_detach(number + 8);
    if (fdc_dual(number))
        fdc_reset_detach(9);

    if (drive_check_old(type)) {
        f->type = type;
        f->state = FDC_STATE_RESET1;
        fdc_set_alarm(f, *drive_contexts[number]->clock + FDC_FIRST_DELAY);
    } else {
        f->type = DRIVE_TYPE_NONE;
        alarm_unset(f->alarm);
        f->state = FDC_STATE_OFF;
    }

    fdc_reset_attach(number + 8);
    if (fdc_dual(number))
        fdc_reset_attach(9);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

/* Written only while the controller runs:
     BYTE   state
     DWORD  due clock minus the drive clock
     BYTE   mechanisms (1)
     BYTE   track
     BYTE   sector */
int fdc_snapshot_write_module(struct snapshot_s *s, int number)
{
    if (number < 0 || number >= DRIVE_NUM)
        return -1;
    fdc_t *f = &fdc[number];
    if (f->state == FDC_STATE_OFF)
        return 0;

    char name[16];
    snprintf(name, sizeof name, "FDC%d", number);
    snapshot_module_t *m = snapshot_module_create(s, name, FDC_SNAP_MAJOR, FDC_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_module_write_byte(m, (BYTE)f->state) < 0
        || snapshot_module_write_dword(m, (DWORD)(f->alarm_clk - *drive_contexts[number]->clock)) < 0
        || snapshot_module_write_byte(m, 1) < 0
        || snapshot_module_write_byte(m, (BYTE)f->last_track) < 0
        || snapshot_module_write_byte(m, (BYTE)f->last_sector) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int fdc_snapshot_read_module(struct snapshot_s *s, int number)
{
    if (number < 0 || number >= DRIVE_NUM)
        return -1;
    fdc_t *f = &fdc[number];

    char name[16];
    snprintf(name, sizeof name, "FDC%d", number);
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr) {
        log_message(fdc_log, "Could not find snapshot module %s", name);
        return -1;
    }
    if (major > FDC_SNAP_MAJOR) {
        log_error(fdc_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                  FDC_SNAP_MAJOR, FDC_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    BYTE state, mechanisms, track, sector;
    DWORD offset;
    if (snapshot_module_read_byte(m, &state) < 0 || state > FDC_STATE_RUN
        || snapshot_module_read_dword(m, &offset) < 0
        || snapshot_module_read_byte(m, &mechanisms) < 0
        || snapshot_module_read_byte(m, &track) < 0
        || snapshot_module_read_byte(m, &sector) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    /* A writer with more mechanisms adds a second track and sector: read
       and dropped. */
    BYTE second[2];
    if (mechanisms > 1 && snapshot_module_read_byte_array(m, second, 2) < 0) {
        snapshot_module_close(m);
        return -1;
    }

    f->state = state;
    if (state == FDC_STATE_OFF)
        alarm_unset(f->alarm);
    else
        fdc_set_alarm(f, *drive_contexts[number]->clock + offset);
    f->last_track = track;
    f->last_sector = sector;
    return snapshot_module_close(m);
}
