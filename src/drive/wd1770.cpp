/* wd1770.cpp - the WD1770 floppy controller. The 1581 reads and writes its
 * MFM disks through it, sector by sector from the unit's D81 image; the
 * 1570, 1571 and 1571CR carry one too, which answers without a disk.
 *
 * A physical sector is 512 bytes: two sectors of the image. Physical
 * sector s (1 to 10) of physical track t is image track t + 1, image
 * sectors 2(s - 1) and 2(s - 1) + 1, plus 20 on side 1. Commands finish at
 * once; the time they take shows only in the busy bit, which stays set
 * for 100 drive cycles, and the motor's spin-up, done 50 cycles after it
 * was switched on. Data moves through a buffer of a whole track: a read
 * fills it when the command is given, a write empties it when the last
 * byte has arrived.
 *
 * A sector the image cannot give or take ends the command with record not
 * found, so that the DOS reports an error rather than taking the data as
 * good; a write to a read-only image shows only write protect.
 *
 * The memory maps reach the registers (iecdrivemem.cpp), the 1581's CIA
 * sets the side and reads the disk change line (ciad.cpp), the serial-bus
 * family starts and resets the controller, runs its frame step and hands
 * over the D81 images. */
#include "drive/wd1770.h"

#include <cstdint>
#include <cstring>

#include "drive/drivecpu.h"
#include "framework/clkguard.h"
#include "framework/log.h"
#include "storage/diskimage.h"

/* ------------------------------------------------------------------------ */
/* State */

wd1770_t wd1770[DRIVE_NUM];

static log_t wd1770_log = LOG_INVALID;

#define WD1770_BUSY_CYCLES 100   /* the busy bit after a command */
#define WD1770_SPIN_UP_CYCLES 50 /* spin-up done when more have passed */
#define WD1770_SECTOR_BYTES 512  /* one physical sector: two image sectors */
#define WD1770_LAST_SECTOR 10    /* physical sectors 1 to 10 of a track */
#define WD1770_HEAD_TRACKS 80    /* physical tracks 0 to 79 */
#define WD1770_SIDE_SECTORS 20   /* image sectors of one side of a track */
#define WD1770_DATA_MARK 0xFB    /* the data address mark in a write track stream */
#define WD1770_INDEX_FRAMES 11   /* the index pulse once in as many frames */

/* Command groups by their top bits. */
#define WD1770_CMD_RESTORE 0x00
#define WD1770_CMD_SEEK 0x10
#define WD1770_CMD_STEP 0x20      /* $20-$3F */
#define WD1770_CMD_STEP_IN 0x40   /* $40-$5F */
#define WD1770_CMD_STEP_OUT 0x60  /* $60-$7F */
#define WD1770_CMD_READ_SECTOR 0x80  /* $80-$9F */
#define WD1770_CMD_WRITE_SECTOR 0xA0 /* $A0-$BF */
#define WD1770_CMD_READ_ADDRESS 0xC0
#define WD1770_CMD_FORCE_INT 0xD0
#define WD1770_CMD_READ_TRACK 0xE0
#define WD1770_CMD_WRITE_TRACK 0xF0

/* Command bits. */
#define WD1770_FLAG_MOTOR 0x08    /* keep the motor on */
#define WD1770_FLAG_UPDATE 0x10   /* steps: the track register follows the head */
#define WD1770_FLAG_MULTIPLE 0x10 /* sectors: on up to the last of the track */

static drive_t *wd1770_drive(unsigned int number)
{
    return drive_contexts[number]->drive;
}

/* ------------------------------------------------------------------------ */
/* The image behind the controller */

/* Image sector of half `half` (0 or 1) of physical sector `sector` on the
   current side; negative for a sector number below 1. */
static int wd1770_image_sector(const wd1770_t *w, int sector, int half)
{
    return 2 * (sector - 1) + half + (w->side ? WD1770_SIDE_SECTORS : 0);
}

/* The image layer's answer for an image sector; a sector without an
   image, or outside every image, is a failure as well. */
static int wd1770_image_read(const wd1770_t *w, BYTE *buf, int track, int sector)
{
    if (w->image == nullptr || sector < 0)
        return -1;
    return diskimage_read_sector(w->image, buf, (unsigned int)track, (unsigned int)sector);
}

static int wd1770_image_write(const wd1770_t *w, const BYTE *buf, int track, int sector)
{
    if (w->image == nullptr || sector < 0)
        return -1;
    return diskimage_write_sector(w->image, buf, (unsigned int)track, (unsigned int)sector);
}

/* Appends physical sector `sector` of the track register's track to the
   buffer: both halves, or the first alone when the second fails, or
   nothing when the first does. */
static void wd1770_read_sector(wd1770_t *w, int sector)
{
    int track = w->track + 1;
    for (int half = 0; half < 2; half++) {
        int image_sector = wd1770_image_sector(w, sector, half);
        int end = w->count + 1;
        BYTE block[256];
        if (end + 256 > WD1770_BUFFER_SIZE || wd1770_image_read(w, block, track, image_sector) != 0) {
            log_error(wd1770_log, "Cannot read T:%d S:%d from disk image.", track, image_sector);
            w->record_not_found = 1;
            return;
        }
        memcpy(w->buffer + end, block, 256);
        w->count += 256;
    }
}

/* Writes physical sector `sector` of the track register's track from
   `data`; a failing half ends it. A read-only image refuses the write as
   well, but the DOS learns that from write protect. */
static void wd1770_write_sector(wd1770_t *w, int sector, const BYTE *data)
{
    int track = w->track + 1;
    for (int half = 0; half < 2; half++) {
        int image_sector = wd1770_image_sector(w, sector, half);
        if (wd1770_image_write(w, data + 256 * half, track, image_sector) != 0) {
            log_error(wd1770_log, "Cannot write T:%d S:%d to disk image.", track, image_sector);
            if (w->image == nullptr || !w->image->read_only)
                w->record_not_found = 1;
            return;
        }
    }
}

static int wd1770_read_only(const wd1770_t *w)
{
    return w->image != nullptr && w->image->read_only;
}

/* ------------------------------------------------------------------------ */
/* Commands */

/* Bit 3 keeps the motor on: a motor switched on now spins up from here;
   clear, the motor stops. */
static void wd1770_motor_rule(wd1770_t *w, BYTE command, cycle_count_t clk)
{
    if (command & WD1770_FLAG_MOTOR) {
        if (!w->motor) {
            w->motor = 1;
            w->spin_up_done = 0;
            w->spin_up_clock = clk;
        }
    } else {
        w->motor = 0;
        w->spin_up_done = 0;
        w->spin_up_clock = 0;
    }
}

/* The last physical sector of a sector command: the track's last with the
   multiple bit, else the sector register's. */
static int wd1770_last_sector(const wd1770_t *w, BYTE command)
{
    return (command & WD1770_FLAG_MULTIPLE) ? WD1770_LAST_SECTOR : w->sector;
}

/* Type I: restore, seek and the steps. The head is shown on the drive's
   half tracks 2 to 160, tracks 1 to 80 for the user. */
static void wd1770_command_type1(drive_context_t *drv, wd1770_t *w, BYTE command)
{
    switch (command & 0xE0) {
    case WD1770_CMD_RESTORE: /* and seek */
        if ((command & 0xF0) == WD1770_CMD_RESTORE) {
            w->head_track = 0;
            w->track = 0;
        } else {
            w->head_track = w->data;
            w->track = (BYTE)w->head_track;
        }
        break;
    case WD1770_CMD_STEP:
        if (command & WD1770_FLAG_UPDATE)
            w->track = (BYTE)w->head_track;
        break;
    case WD1770_CMD_STEP_IN:
        if (w->head_track < WD1770_HEAD_TRACKS - 1)
            w->head_track++;
        if (command & WD1770_FLAG_UPDATE)
            w->track = (BYTE)w->head_track;
        break;
    case WD1770_CMD_STEP_OUT:
        if (w->head_track > 0)
            w->head_track--;
        if (command & WD1770_FLAG_UPDATE)
            w->track = (BYTE)w->head_track;
        break;
    }

    /* The head of a 1570 or 1571 is the one its GCR side reads: what it
       changed is written back before it moves. */
    drive_t *drive = drv->drive;
    drive_gcr_data_writeback(drive);
    drive_set_half_track((w->head_track + 1) * 2, drive);
    wd1770_motor_rule(w, command, *drv->clock);
    w->write_protect = wd1770_read_only(w);
}

static void wd1770_command(drive_context_t *drv, wd1770_t *w, BYTE command)
{
    cycle_count_t clk = *drv->clock;

    if ((command & 0xF0) == WD1770_CMD_FORCE_INT) {
        w->type = 1;
        w->record_not_found = 0;
        w->pending_write = 0;
        w->transfer_index = 0;
        w->count = -1;
        w->write_protect = 0;
        return;
    }

    w->type = command < WD1770_CMD_READ_SECTOR ? 1 : command < WD1770_CMD_READ_ADDRESS ? 2 : 3;
    w->busy_clock = clk;
    w->record_not_found = 0;

    if (w->type == 1) {
        wd1770_command_type1(drv, w, command);
        return;
    }

    switch (command & 0xF0) {
    case WD1770_CMD_READ_SECTOR:
    case WD1770_CMD_READ_SECTOR | 0x10: {
        int last = wd1770_last_sector(w, command);
        w->transfer_index = 0;
        w->count = -1;
        for (int s = w->sector; s <= last; s++)
            wd1770_read_sector(w, s);
        wd1770_motor_rule(w, command, clk);
        w->write_protect = 0;
        break;
    }
    case WD1770_CMD_WRITE_SECTOR:
    case WD1770_CMD_WRITE_SECTOR | 0x10:
        w->count = (wd1770_last_sector(w, command) - w->sector + 1) * WD1770_SECTOR_BYTES - 1;
        w->transfer_index = 0;
        w->pending_write = command;
        wd1770_motor_rule(w, command, clk);
        w->write_protect = wd1770_read_only(w);
        break;
    case WD1770_CMD_READ_ADDRESS:
        /* The 1570 and 1571 have no MFM disk to find an ID field on. */
        if (drv->drive->type != DRIVE_TYPE_1581) {
            w->record_not_found = 1;
            break;
        }
        /* Track, side, sector and size code (512 bytes); six bytes are
           offered, the last two whatever the buffer held. */
        w->buffer[0] = (BYTE)w->head_track;
        w->buffer[1] = 0;
        w->buffer[2] = 1;
        w->buffer[3] = 2;
        w->count = 5;
        w->transfer_index = 0;
        wd1770_motor_rule(w, command, clk);
        w->write_protect = 0;
        break;
    case WD1770_CMD_READ_TRACK:
        w->write_protect = 0;
        break;
    case WD1770_CMD_WRITE_TRACK:
        w->count = WD1770_BUFFER_SIZE - 1;
        w->transfer_index = 0;
        w->pending_write = command;
        wd1770_motor_rule(w, command, clk);
        w->write_protect = wd1770_read_only(w);
        break;
    }
}

/* A formatted track as the DOS sends it: behind each data mark that leaves
   room for a whole sector follow its 512 bytes, written as sectors 1, 2,
   ... of the track on the current side. The headers the stream carries
   are not looked at. */
static void wd1770_write_track(wd1770_t *w)
{
    int at = 0;
    for (int sector = 1; sector <= WD1770_LAST_SECTOR; sector++) {
        const BYTE *mark = (const BYTE *)memchr(w->buffer + at, WD1770_DATA_MARK,
                                                (size_t)(WD1770_BUFFER_SIZE - at));
        if (mark == nullptr)
            break;
        int found = (int)(mark - w->buffer);
        if (found + 1 + WD1770_SECTOR_BYTES > WD1770_BUFFER_SIZE)
            break;
        wd1770_write_sector(w, sector, mark + 1);
        at = found + 1 + WD1770_SECTOR_BYTES;
        if (at >= WD1770_BUFFER_SIZE)
            break;
    }
}

/* The last byte of a write has arrived. */
static void wd1770_complete_write(wd1770_t *w)
{
    BYTE command = w->pending_write;
    w->pending_write = 0;
    if ((command & 0xF0) == WD1770_CMD_WRITE_TRACK) {
        wd1770_write_track(w);
        return;
    }
    int first = w->sector;
    int last = wd1770_last_sector(w, command);
    for (int s = first; s <= last; s++)
        wd1770_write_sector(w, s, w->buffer + (s - first) * WD1770_SECTOR_BYTES);
}

/* ------------------------------------------------------------------------ */
/* Registers */

/* The busy bit and the spin-up follow the clock; the status by the type
   of the last command. */
static BYTE wd1770_read_status(drive_context_t *drv, wd1770_t *w)
{
    cycle_count_t clk = *drv->clock;
    if (w->busy_clock != 0 && clk - w->busy_clock < WD1770_BUSY_CYCLES) {
        w->busy = 1;
    } else {
        w->busy = 0;
        w->busy_clock = 0;
    }
    if (w->spin_up_clock != 0 && clk - w->spin_up_clock > WD1770_SPIN_UP_CYCLES) {
        w->spin_up_done = 1;
        w->spin_up_clock = 0;
    }

    BYTE status = 0;
    switch (w->type) {
    case 1:
        status = (BYTE)((w->busy ? WD1770_ST_BUSY : 0)
                        | (w->index_counter == 0 ? WD1770_ST_INDEX : 0)
                        | (w->head_track != 0 ? WD1770_ST_TRACK : 0)
                        | (w->spin_up_done ? WD1770_ST_SPIN_UP : 0));
        break;
    case 2:
    case 3:
        status = w->count >= 0 ? WD1770_ST_BUSY | WD1770_ST_DRQ : w->busy ? WD1770_ST_BUSY : 0;
        break;
    default:
        w->status = 0;
        return 0;
    }
    status |= (BYTE)((w->record_not_found ? WD1770_ST_NOT_FOUND : 0)
                     | (w->write_protect ? WD1770_ST_PROTECTED : 0)
                     | (w->motor ? WD1770_ST_MOTOR : 0));
    w->status = status;
    return status;
}

/* The buffer position stays inside the buffer whatever the DOS does: a
   read of a write's bytes moves the same position. */
static BYTE wd1770_read_data(wd1770_t *w)
{
    if (w->count >= 0) {
        if (w->transfer_index < WD1770_BUFFER_SIZE)
            w->data = w->buffer[w->transfer_index];
        w->count--;
        w->transfer_index++;
    }
    return w->data;
}

static void wd1770_store_data(wd1770_t *w, BYTE byte)
{
    if (w->pending_write) {
        if (w->transfer_index < WD1770_BUFFER_SIZE)
            w->buffer[w->transfer_index] = byte;
        w->count--;
        w->transfer_index++;
        if (w->count < 0) {
            wd1770_complete_write(w);
            w->count = -1;
            w->transfer_index = 0;
        }
    }
    w->data = byte;
}

void wd1770_store(drive_context_t *drv, WORD addr, BYTE byte)
{
    wd1770_t *w = &wd1770[drv->number];
    switch (addr & 3) {
    case WD1770_STATUS: /* command */
        wd1770_command(drv, w, byte);
        break;
    case WD1770_TRACK:
        w->track = byte;
        break;
    case WD1770_SECTOR:
        w->sector = byte;
        break;
    case WD1770_DATA:
        wd1770_store_data(w, byte);
        break;
    }
}

BYTE wd1770_read(drive_context_t *drv, WORD addr)
{
    wd1770_t *w = &wd1770[drv->number];
    switch (addr & 3) {
    case WD1770_STATUS:
        return wd1770_read_status(drv, w);
    case WD1770_TRACK:
        return w->track;
    case WD1770_SECTOR:
        return w->sector;
    default:
        return wd1770_read_data(w);
    }
}

void wd1770_set_side(drive_context_t *drv, int side)
{
    wd1770[drv->number].side = side != 0;
}

/* ------------------------------------------------------------------------ */
/* Disks */

/* The record of a unit 8 to 11 that is a 1581 now, or NULL. */
static wd1770_t *wd1770_of_unit(unsigned int unit, const struct diskimage_s *image)
{
    if (unit < 8 || unit >= 8 + DRIVE_NUM || image == nullptr
        || image->type != DISKIMAGE_TYPE_D81)
        return nullptr;
    return &wd1770[unit - 8];
}

int wd1770_attach_image(struct diskimage_s *image, unsigned int unit)
{
    wd1770_t *w = wd1770_of_unit(unit, image);
    if (w == nullptr)
        return -1;
    if (drive_contexts[unit - 8] == nullptr || wd1770_drive(unit - 8)->type != DRIVE_TYPE_1581)
        return 0;
    diskimage_attach_log(image, wd1770_log, unit, "D81");
    w->attach_clock = *drive_contexts[unit - 8]->clock;
    w->image = image;
    return 0;
}

int wd1770_detach_image(struct diskimage_s *image, unsigned int unit)
{
    wd1770_t *w = wd1770_of_unit(unit, image);
    if (w == nullptr)
        return -1;
    if (w->image == image) {
        diskimage_detach_log(image, wd1770_log, unit, "D81");
        w->image = nullptr;
    }
    return 0;
}

int wd1770_disk_change(drive_context_t *drv)
{
    wd1770_t *w = &wd1770[drv->number];
    if (w->image == nullptr)
        return 1;
    if (w->attach_clock != 0) {
        if (*drv->clock - w->attach_clock < DRIVE_ATTACH_DELAY)
            return 1;
        w->attach_clock = 0;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Timing */

void wd1770_vsync_hook(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (drive_contexts[i] == nullptr || wd1770_drive(i)->type != DRIVE_TYPE_1581)
            continue;
        if (++wd1770[i].index_counter >= WD1770_INDEX_FRAMES)
            wd1770[i].index_counter = 0;
    }
}

/* Stored clocks move modulo 2^32 with the drive clock, so every distance
   to it stays exact. */
static void wd1770_rebase(cycle_count_t *clock, cycle_count_t amount)
{
    if (*clock != 0)
        *clock -= amount;
}

void wd1770_clk_overflow_callback(cycle_count_t amount, void *data)
{
    unsigned int number = (unsigned int)(uintptr_t)data;
    if (number >= DRIVE_NUM)
        return;
    wd1770_t *w = &wd1770[number];
    wd1770_rebase(&w->busy_clock, amount);
    wd1770_rebase(&w->spin_up_clock, amount);
    wd1770_rebase(&w->attach_clock, amount);
}

/* ------------------------------------------------------------------------ */
/* Init and reset */

void wd1770_init(drive_context_t *drv)
{
    if (wd1770_log == LOG_INVALID)
        wd1770_log = log_open("WD1770");
    if (drv->cpu->guard != nullptr)
        clkguard_add_callback(drv->cpu->guard, wd1770_clk_overflow_callback,
                              (void *)(uintptr_t)drv->number);
}

void wd1770_reset(drive_context_t *drv)
{
    wd1770_t *w = &wd1770[drv->number];
    w->status = 0;
    w->track = 0;
    w->sector = 0;
    w->data = 0;
    w->type = 1;
    w->busy_clock = 0;
    w->busy = 0;
    w->spin_up_clock = 0;
    w->motor = 0;
    w->spin_up_done = 0;
    w->record_not_found = 0;
    w->head_track = 20; /* where the head is assumed at power-on */
    w->count = -1;
    w->transfer_index = 0;
    w->write_protect = 0;
    w->index_counter = 0;
    w->pending_write = 0;
}
