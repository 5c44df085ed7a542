/* drive.cpp - the drive core: the four hardware-level drive units 8 to 11.
 * It creates and starts the units, applies a model to a unit, switches a
 * unit's hardware-level emulation on and off, moves the head over the raw
 * GCR disk, writes changed tracks back into the attached disk image
 * (growing a D64 to 40 tracks when the policy allows it), senses write
 * protection around disk changes the way the DOS sees them, tells the user
 * interface about LEDs and head positions once per frame and moves its
 * stored clocks back when a drive clock is rebased. The drive's CPU is in
 * drivecpu.cpp, its memory map in drivemem.cpp, the settings in
 * driveresources.cpp; the families (reached through the machine's drive
 * glue) make the chips. */
#include "drive/drive.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/driverom.h"
#include "drive/rotation.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "host/ui.h"
#include "machine/c64bus.h"
#include "machine/c64drive.h"
#include "machine/c64iecbus.h"
#include "machine/maincpu.h"
#include "storage/diskimage.h"
#include "storage/gcr.h"

/* ------------------------------------------------------------------------ */
/* State */

drive_context_t *drive_contexts[DRIVE_NUM];
cycle_count_t drive_clocks[DRIVE_NUM];
log_t drive_log = LOG_INVALID;
int drive_init_done = 0;
int drive_led_colours[DRIVE_NUM];
interrupt_status_t *drive_interrupt_status[DRIVE_NUM];
int drive_true_emulation = 0;

drive_ui_t drive_ui = {ui_enable_drive_status, ui_show_drive_led, ui_show_drive_track};

#define DRIVE_D64_TRACKS 35          /* tracks of a plain D64 */
#define DRIVE_EXTENDED_TRACKS 40     /* what the extension grows it to */
#define DRIVE_EXTENDED_BLOCKS 768    /* blocks of a 40-track D64 */
#define DRIVE_ERROR_BYTE_NONE 1      /* the error byte of a sound block */

/* ------------------------------------------------------------------------ */
/* Models */

int drive_check_known(int type)
{
    return type == DRIVE_TYPE_NONE || drive_check_iec(type) || drive_check_ieee(type)
           || type == DRIVE_TYPE_1551;
}

int drive_check_iec(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_1581:
        return 1;
    default:
        return 0;
    }
}

int drive_check_ieee(int type)
{
    return type == DRIVE_TYPE_2031 || drive_check_old(type);
}

int drive_check_old(int type)
{
    return type == DRIVE_TYPE_1001 || drive_check_dual(type);
}

int drive_check_dual(int type)
{
    switch (type) {
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 1;
    default:
        return 0;
    }
}

int drive_check_gcr(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
    case DRIVE_TYPE_2031:
        return 1;
    default:
        return 0;
    }
}

int drive_check_1541(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
}

int drive_check_bus(int type, unsigned int number, int busses)
{
    if (type == DRIVE_TYPE_NONE)
        return 1;
    if (drive_check_ieee(type))
        return (busses & DRIVE_BUS_IEEE488) != 0;
    if (drive_check_iec(type))
        return (busses & DRIVE_BUS_IEC) != 0;
    if (type == DRIVE_TYPE_1551)
        return (busses & DRIVE_BUS_TCBM) != 0;
    return 0;
}

int drive_check_type(int type, unsigned int number)
{
    if (!drive_check_bus(type, number, c64_available_busses()))
        return 0;
    if (drive_check_dual(type)
        && (number != 0 || drive_contexts[1]->drive->type != DRIVE_TYPE_NONE))
        return 0;
    if (number > 0 && drive_check_dual(drive_contexts[0]->drive->type))
        return 0;
    return c64_drive_rom_check_loaded((unsigned int)type) >= 0;
}

/* The 1541-II and the 1581 have a green LED. */
static int drive_led_colour_of(int type)
{
    return type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1581 ? 1 : 0;
}

void drive_set_led_color(int type, unsigned int number)
{
    if (number < DRIVE_NUM)
        drive_led_colours[number] = drive_led_colour_of(type);
}

/* A dual drive on unit 8 shows its second mechanism as drive 1. */
static int drive_dual_on_unit8(void)
{
    const drive_t *drive8 = drive_contexts[0]->drive;
    return drive8->enabled && drive_check_dual(drive8->type);
}

int drive_num_leds(unsigned int number)
{
    if (number >= DRIVE_NUM)
        return 1;
    if (drive_check_old(drive_contexts[number]->drive->type))
        return 2;
    if (number == 1 && drive_check_dual(drive_contexts[0]->drive->type))
        return 2;
    return 1;
}

/* ------------------------------------------------------------------------ */
/* Head positioning */

int drive_max_half_track(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1570:
    case DRIVE_TYPE_2031:
        return 84;
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_1571CR:
        return 140;
    default:
        return 0;
    }
}

/* Puts the head on half track `target` (already clamped): the current
   track's row and size, the position kept in proportion. The row is taken
   within the raw disk: a 1581's or a controller drive's half track runs
   past its rows and is kept for display only. */
static void drive_place_head(drive_t *drive, int target)
{
    drive->half_track = target;
    gcr_t *gcr = drive->gcr;
    if (gcr == nullptr)
        return;

    int row = target / 2 - 1;
    if (row < 0)
        row = 0;
    else if (row >= GCR_NUM_TRACKS)
        row = GCR_NUM_TRACKS - 1;
    unsigned int size = (unsigned int)gcr->track_size[row];

    drive->track_data = gcr->data[row];
    if (drive->track_size != 0)
        drive->head_offset = (unsigned int)((uint32_t)drive->head_offset * size / drive->track_size);
    else
        drive->head_offset = 0;
    drive->track_size = size;
}

static int drive_clamp_half_track(const drive_t *drive, int target)
{
    int max = drive_max_half_track(drive->type);
    if (max > 0 && target > max)
        target = max;
    if (target <= 1)
        target = 2;
    return target;
}

void drive_set_half_track(int half_track, drive_t *drive)
{
    drive_place_head(drive, drive_clamp_half_track(drive, half_track));
}

/* The head of a 1571 never stops between the last track of side 0 and the
   first of side 1. */
void drive_move_head(int step, drive_t *drive)
{
    drive_gcr_data_writeback(drive);
    int target = drive->half_track + step;
    if ((drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_1571CR) && target == 71)
        return;
    drive_place_head(drive, drive_clamp_half_track(drive, target));
}

/* ------------------------------------------------------------------------ */
/* Writing a track back */

/* The changed track cannot go into this image: it stays dirty, so nothing
   is lost while the disk stays in the drive. */
static void drive_writeback_refused(const drive_t *drive, unsigned int track, const char *why)
{
    log_warning(drive->log, "Track %u not written back: %s.", track, why);
}

/* Raw bytes at an offset of the image file; 0 or -1. */
static int drive_image_write_at(diskimage_t *image, long offset, const BYTE *data, size_t size)
{
    FILE *fd = diskimage_get_fd(image);
    if (fd == nullptr || fseek(fd, offset, SEEK_SET) != 0 || fwrite(data, 1, size, fd) != size
        || fflush(fd) != 0)
        return -1;
    return 0;
}

/* Grows a D64 (or QDI) of T tracks to 40: zero sectors on tracks T+1 to
   40. Error bytes, which follow the last block, first move behind block
   767, followed by "no error" for the new blocks; a QDI's header gets the
   new count. Either write failing leaves the image as it was. */
int drive_extend_disk_image(drive_t *drive)
{
    diskimage_t *image = drive->image;
    int from = image->tracks;

    if (from >= DRIVE_EXTENDED_TRACKS)
        return 0;
    if (image->read_only) {
        log_error(drive->log, "Could not extend the read-only disk image to 40 tracks.");
        return -1;
    }
    if (image->type == DISKIMAGE_TYPE_QDI) {
        BYTE count = DRIVE_EXTENDED_TRACKS;
        if (drive_image_write_at(image, 7, &count, 1) < 0) {
            log_error(drive->log, "Could not extend the disk image to 40 tracks.");
            return -1;
        }
    }
    if (image->error_info != nullptr && from >= DRIVE_D64_TRACKS) {
        size_t blocks = 683 + 17 * (size_t)(from - DRIVE_D64_TRACKS);
        BYTE moved[DRIVE_EXTENDED_BLOCKS];
        memcpy(moved, image->error_info, blocks);
        memset(moved + blocks, DRIVE_ERROR_BYTE_NONE, DRIVE_EXTENDED_BLOCKS - blocks);
        if (drive_image_write_at(image, 256L * DRIVE_EXTENDED_BLOCKS, moved, sizeof moved) < 0) {
            log_error(drive->log, "Could not extend the disk image to 40 tracks.");
            return -1;
        }
        memcpy(image->error_info, moved, sizeof moved);
    }

    image->tracks = DRIVE_EXTENDED_TRACKS;
    BYTE zero[256] = {0};
    for (unsigned int t = (unsigned int)from + 1; t <= DRIVE_EXTENDED_TRACKS; t++) {
        unsigned int sectors = diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, t);
        for (unsigned int s = 0; s < sectors; s++)
            if (diskimage_write_sector(image, zero, t, s) < 0)
                log_error(drive->log, "Could not update T:%u S:%u.", t, s);
    }
    return 0;
}

/* A D64 track beyond the image: by the extension policy, 1 when the image
   now has it, 0 when the track stays dirty. */
static int drive_writeback_extend(drive_t *drive)
{
    switch (drive->extend_policy) {
    case DRIVE_EXTEND_ASK:
        if (drive->may_ask_extend != 1)
            return 0;
        if (!ui_ask_extend_image()) {
            drive->may_ask_extend = 0;
            return 0;
        }
        break;
    case DRIVE_EXTEND_ACCESS:
        drive->may_ask_extend = 1;
        break;
    default:
        drive->may_ask_extend = 1;
        return 0;
    }
    return drive_extend_disk_image(drive) == 0;
}

/* The sector map of the image for the track, 0 to skip the write-back
   (the track then stays dirty), -1 to write nothing and clear the flag. */
static int drive_writeback_map(drive_t *drive, unsigned int track)
{
    diskimage_t *image = drive->image;
    /* A 1571's half tracks above 70 are the second side: only a D71 has
       one. */
    int side1 = (drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_1571CR)
                && track > DRIVE_D64_TRACKS;

    switch (image->type) {
    case DISKIMAGE_TYPE_QDI:
    case DISKIMAGE_TYPE_D64:
        if (side1) {
            drive_writeback_refused(drive, track, "the image has one side only");
            return 0;
        }
        if (track > (unsigned int)image->tracks) {
            if (track > DRIVE_EXTENDED_TRACKS) {
                drive_writeback_refused(drive, track, "beyond the tracks of the image");
                return 0;
            }
            if (!drive_writeback_extend(drive))
                return 0;
        }
        return DISKIMAGE_TYPE_D64;
    case DISKIMAGE_TYPE_D71:
        return track > 70 ? 0 : DISKIMAGE_TYPE_D71;
    case DISKIMAGE_TYPE_D67:
        if (side1 || track > (unsigned int)image->tracks) {
            drive_writeback_refused(drive, track, "beyond the tracks of the image");
            return 0;
        }
        return DISKIMAGE_TYPE_D67;
    default:
        return -1;
    }
}

/* The sectors of the current track decoded from the raw disk into the
   image; a sector that cannot be found or decoded is reported and the
   others are still written. */
static void drive_writeback_sectors(drive_t *drive, unsigned int track, int map)
{
    unsigned int sectors = diskimage_sectors_per_track(map, track);
    const BYTE *data = drive->track_data;
    int size = (int)drive->track_size;

    for (unsigned int s = 0; s < sectors; s++) {
        int pos = gcr_find_sector_header((int)track, (int)s, data, size);
        if (pos < 0) {
            log_error(drive->log, "Could not find header of T:%u S:%u.", track, s);
            continue;
        }
        pos = gcr_find_sector_data(pos, data, size);
        if (pos < 0) {
            log_error(drive->log, "Could not find data sync of T:%u S:%u.", track, s);
            continue;
        }
        BYTE block[GCR_BLOCK_BYTES];
        gcr_decode_sector_data(block, pos, data, size);
        if (block[0] != GCR_BLOCK_ID_DATA) {
            log_error(drive->log, "Could not find data block id of T:%u S:%u.", track, s);
            continue;
        }
        if (diskimage_write_sector(drive->image, block + 1, track, s) < 0)
            log_error(drive->log, "Could not update T:%u S:%u.", track, s);
    }
}

void drive_gcr_data_writeback(drive_t *drive)
{
    diskimage_t *image = drive->image;
    if (image == nullptr || !drive->track_dirty)
        return;
    unsigned int track = (unsigned int)drive->half_track / 2;

    if (image->type == DISKIMAGE_TYPE_G64) {
        /* A G64 holds one side, and only the tracks its table has room for. */
        if (track > (unsigned int)image->tracks
            || ((drive->type == DRIVE_TYPE_1571 || drive->type == DRIVE_TYPE_1571CR)
                && track > DRIVE_D64_TRACKS)) {
            drive_writeback_refused(drive, track, "beyond the tracks of the G64 image");
            return;
        }
        int row = drive->half_track / 2 - 1;
        diskimage_write_gcr_track(image, track, (int)drive->track_size,
                                  drive->gcr->speed_zone[row], drive->track_data);
        drive->track_dirty = 0;
        return;
    }

    int map = drive_writeback_map(drive, track);
    if (map == 0)
        return;
    drive->track_dirty = 0;
    if (map > 0)
        drive_writeback_sectors(drive, track, map);
}

/* ------------------------------------------------------------------------ */
/* Disk change and hand-over */

BYTE drive_write_protect_sense(drive_t *drive)
{
    cycle_count_t c = *drive->clock;

    if (drive->detach_time != 0) {
        if (c - drive->detach_time < DRIVE_DETACH_DELAY)
            return 0;
        drive->detach_time = 0;
    }
    if (drive->reattach_time != 0) {
        if (c - drive->reattach_time < DRIVE_REATTACH_DELAY)
            return 0x10;
        drive->reattach_time = 0;
    }
    if (drive->attach_time != 0) {
        if (c - drive->attach_time < DRIVE_ATTACH_DELAY)
            return 0;
        drive->attach_time = 0;
    }
    if (!drive->gcr_loaded)
        return 0x10;
    return drive->read_only ? 0 : 0x10;
}

/* The models whose DOS keeps the last header and block where autostart
   puts them: the serial-bus GCR models. */
static int drive_keeps_last_read(int type)
{
    return drive_check_iec(type) && type != DRIVE_TYPE_1581;
}

void drive_set_last_read(const BYTE *id, unsigned int track, unsigned int sector,
                         drive_context_t *drv)
{
    if (!drive_keeps_last_read(drv->drive->type))
        return;
    BYTE *ram = drv->cpu_data->ram;
    ram[0x12] = ram[0x16] = id[0];
    ram[0x13] = ram[0x17] = id[1];
    ram[0x18] = ram[0x22] = (BYTE)track;
    ram[0x19] = (BYTE)sector;
}

void drive_set_last_read_data(unsigned int track, unsigned int sector, const BYTE *data,
                              drive_context_t *drv)
{
    drive_t *drive = drv->drive;
    drive_gcr_data_writeback(drive);
    drive_set_half_track((int)(track * 2), drive);
    if (drive_keeps_last_read(drive->type))
        memcpy(drv->cpu_data->ram + 0x400, data, 256);
}

/* ------------------------------------------------------------------------ */
/* User interface */

/* Tells the user interface which units are on; their LED and head are
   reported again at the next frame. */
static void drive_report_enabled(void)
{
    int mask = 0;
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_t *drive = drive_contexts[i]->drive;
        if (drive->enabled) {
            mask |= 1 << i;
            drive->shown_led = -1;
            drive->shown_half_track = -1;
        }
    }
    drive_ui.enable_status(mask, drive_led_colours);
}

void drive_update_ui_status(void)
{
    if (console_mode || zsid_mode)
        return;
    int dual = drive_dual_on_unit8();

    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_t *drive = drive_contexts[i]->drive;
        if (!drive->enabled && !(i == 1 && dual))
            continue;
        int led = drive->idle_method == DRIVE_IDLE_SKIP_CYCLES ? 0 : drive->led;
        if (led != drive->shown_led) {
            drive_ui.show_led((int)i, led);
            drive->shown_led = led;
        }
        if (drive->half_track != drive->shown_half_track) {
            drive->shown_half_track = drive->half_track;
            drive_ui.show_track((int)i, i <= 1 && dual ? 0 : 8, (double)drive->half_track);
        }
    }
}

/* ------------------------------------------------------------------------ */
/* Per frame and clocks */

void drive_vsync_hook(void)
{
    drive_update_ui_status();
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv->drive->enabled && drv->drive->idle_method != DRIVE_IDLE_SKIP_CYCLES)
            drivecpu_execute(drv, maincpu_clk);
    }
    c64_drive_vsync_hook();
}

/* A stored clock moved back with the drive clock; one from before the new
   origin has long expired. */
static void drive_rebase_time(cycle_count_t *time, cycle_count_t amount)
{
    if (*time != 0)
        *time = *time > amount ? *time - amount : 0;
}

void drive_clk_overflow_callback(cycle_count_t amount, void *data)
{
    unsigned int number = (unsigned int)(uintptr_t)data;
    drive_context_t *drv = drive_contexts[number];
    drive_t *drive = drv->drive;

    if (drive->spin_condition == 0x06)
        rotation_rotate_disk(drive);
    rotation_rebase_clock(amount, number);
    drive_rebase_time(&drive->attach_time, amount);
    drive_rebase_time(&drive->detach_time, amount);
    drive_rebase_time(&drive->reattach_time, amount);
    alarm_context_shift_clocks(drv->cpu->alarms, amount, -1);
    interrupt_shift_clocks(drv->cpu->interrupt_status, amount, -1);
}

/* ------------------------------------------------------------------------ */
/* Unit control */

int drive_set_type(int type, drive_context_t *drv)
{
    drive_t *drive = drv->drive;

    if (c64_drive_rom_check_loaded((unsigned int)type) < 0)
        return -1;
    if (drive->spin_condition == 0x06)
        rotation_rotate_disk(drive);
    drive_set_clock_frequency(type, drive);
    rotation_init(0, drv->number);
    drive->type = type;
    drive->side = 0;
    c64_drive_rom_setup_image(drv->number);
    drive_clock_tables_init(drv);
    drive_set_led_color(type, drv->number);
    drivecpu_init(drv, type);
    return 0;
}

int drive_enable(drive_context_t *drv)
{
    drive_t *drive = drv->drive;

    if (!drive_init_done)
        return -1;
    if (!drive_true_emulation || drive->type == DRIVE_TYPE_NONE)
        return 0;
    if (drive->image != nullptr)
        drive_image_attach(drive->image, drv->number + 8);
    drivecpu_wake_up(drv);
    drive_set_led_color(drive->type, drv->number);
    drive_report_enabled();
    return 0;
}

int drive_disable(drive_context_t *drv)
{
    drv->drive->enabled = 0;
    if (drive_init_done) {
        drivecpu_sleep(drv);
        c64_drive_port_default(drv);
        drive_gcr_data_writeback(drv->drive);
    }
    drive_report_enabled();
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset and shutdown */

void drive_setup_context(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (drive_contexts[i] != nullptr)
            continue;
        drive_context_t *drv = (drive_context_t *)lib_calloc(1, sizeof(drive_context_t));
        drive_t *drive = (drive_t *)lib_calloc(1, sizeof(drive_t));
        drv->number = i;
        drv->clock = &drive_clocks[i];
        drv->drive = drive;
        drive->number = i;
        drive->clock = drv->clock;
        drive->log = LOG_INVALID; /* opened by the start-up */
        drive_contexts[i] = drv;
        drivecpu_setup_context(drv);
        c64_drive_setup_context(drv);
    }
}

/* Steps 4 to 6 of the start-up for one unit, once the ROMs are loaded. */
static void drive_init_unit(drive_context_t *drv)
{
    drive_t *drive = drv->drive;
    unsigned int i = drv->number;

    for (unsigned int b = 0; b < DRIVE_RAM_BLOCKS; b++)
        drive->ram_blocks[b] = nullptr;
    c64_drive_port_default(drv);
    if (!drive_check_type(drive->type, i))
        resources_set_value(("Drive" + std::to_string(i + 8) + "Type").c_str(), 0);
    c64_drive_rom_setup_image(i);

    drive->gcr = gcr_create_image();
    drive->byte_ready_line = 1;
    drive->byte_ready_pending = 1;
    drive->track_dirty = 0;
    drive->write_value = 0x55;
    drive->track_data = drive->gcr->data[0];
    drive->track_size = 0;
    drive->attach_time = drive->detach_time = drive->reattach_time = 0;
    drive->shown_led = drive->shown_half_track = 0;
    drive->side = 0;
    drive->gcr_loaded = 0;
    drive->read_only = 0;
    drive->cpu_speed = 1;
    rotation_reset(drive);
    drive_image_init_track_size(drive);
    drive_set_half_track(36, drive);
    drive_led_colours[i] = 0;
}

int drive_init(void)
{
    if (drive_init_done)
        return 0;

    driverom_log_init();
    drive_image_init();
    if (drive_log == LOG_INVALID)
        drive_log = log_open("Drive");
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_t *drive = drive_contexts[i]->drive;
        if (drive->log == LOG_INVALID)
            drive->log = log_open(("Drive " + std::to_string(i + 8)).c_str());
        drive_clocks[i] = 0;
    }

    if (driverom_load_all() < 0) {
        resources_set_value("Drive8Type", 0);
        resources_set_value("Drive9Type", 0);
        /* No hardware drive can run: the serial bus serves every unit. */
        c64_bus_set_true_drive(0);
        return -1;
    }
    log_message(drive_log, "Finished loading ROM images.");
    drive_init_done = 1;
    drive_clk_overflow_init();

    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        drive_init_unit(drive_contexts[i]);

    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        drive_t *drive = drv->drive;
        driverom_set_idle_traps(drive);
        drive_set_clock_frequency(drive->type, drive);
        rotation_init(drive->cpu_speed == 2, i);
        drivecpu_init(drv, drive->type);
        drive_clock_tables_init(drv);
        if (drive->enabled)
            drive_enable(drv);
    }
    /* The ROMs exist: the setting now decides. */
    c64_bus_set_true_drive(drive_true_emulation);
    return 0;
}

void drive_reset(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (drive_contexts[i] != nullptr)
            drivecpu_reset(drive_contexts[i]);
}

void drive_shutdown(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv == nullptr)
            continue;
        drivecpu_shutdown(drv);
        gcr_destroy_image(drv->drive->gcr);
        if (drv->drive->log != LOG_INVALID)
            log_close(drv->drive->log);
        lib_free(drv->drive);
        lib_free(drv);
        drive_contexts[i] = nullptr;
        drive_interrupt_status[i] = nullptr;
    }
    drive_init_done = 0;
}
