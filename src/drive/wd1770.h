/* wd1770.h - the WD1770 floppy controller of the 1581 (at $6000) and of
 * the 1570, 1571 and 1571CR (at $2000): one record per drive, the
 * register access for the memory maps, the D81 image of a unit, the disk
 * change line and the per-frame index pulse. See wd1770.cpp. */
#ifndef ZEMU_DRIVE_WD1770_H
#define ZEMU_DRIVE_WD1770_H

#include "drive/drive.h"
#include "framework/types.h"

struct diskimage_s;

#define WD1770_BUFFER_SIZE 6800 /* a whole track as write track sends it */

/* Registers (address AND 3). */
#define WD1770_STATUS 0 /* read: status; write: command */
#define WD1770_TRACK 1
#define WD1770_SECTOR 2
#define WD1770_DATA 3

/* Status bits. */
#define WD1770_ST_BUSY 0x01
#define WD1770_ST_DRQ 0x02        /* type II and III: a byte to move */
#define WD1770_ST_INDEX 0x02      /* type I: the index hole */
#define WD1770_ST_TRACK 0x04      /* type I: the head is not on track 0 */
#define WD1770_ST_NOT_FOUND 0x10  /* record not found */
#define WD1770_ST_SPIN_UP 0x20    /* type I: spin-up done */
#define WD1770_ST_PROTECTED 0x40
#define WD1770_ST_MOTOR 0x80

/* The controller of one drive. */
typedef struct wd1770_s {
    BYTE status;                    /* register 0 as last read */
    BYTE track;                     /* register 1 */
    BYTE sector;                    /* register 2 */
    BYTE data;                      /* register 3 */
    int type;                       /* of the last command: 1, 2, 3; 0 reads status 0 */
    cycle_count_t busy_clock;       /* drive clock of the last command, 0 none */
    int busy;                       /* within 100 cycles of that */
    cycle_count_t spin_up_clock;    /* drive clock the motor went on, 0 none */
    int motor;                      /* motor on */
    int spin_up_done;               /* 50 cycles after the motor went on */
    int record_not_found;
    int head_track;                 /* head position, physical track 0-79 */
    int side;                       /* 0 or 1, set by the 1581's CIA */
    int count;                      /* bytes still to move minus 1, -1 none */
    int transfer_index;             /* position of the next byte in `buffer` */
    int write_protect;
    int index_counter;              /* frames 0-10; the index bit while 0 */
    BYTE pending_write;             /* command collecting data for a write, 0 none */
    cycle_count_t attach_clock;     /* drive clock of the last attach, 0 window over */
    struct diskimage_s *image;      /* the unit's D81, NULL none */
    BYTE buffer[WD1770_BUFFER_SIZE];
} wd1770_t;

extern wd1770_t wd1770[DRIVE_NUM];

/* Opens the "WD1770" log (once) and moves the record's clocks with the
   drive's clock guard. */
void wd1770_init(drive_context_t *drv);
/* Registers, command and transfer state to their power-on values; the
   side, the image and its attach clock stay. */
void wd1770_reset(drive_context_t *drv);

/* Register access for the memory maps. */
void wd1770_store(drive_context_t *drv, WORD addr, BYTE byte);
BYTE wd1770_read(drive_context_t *drv, WORD addr);

/* The side the heads read, 0 or 1: the 1581's CIA port A bit 0. */
void wd1770_set_side(drive_context_t *drv, int side);

/* The D81 of unit 8 to 11, kept while the unit is a 1581; 0, or -1 for
   another unit or another image type. */
int wd1770_attach_image(struct diskimage_s *image, unsigned int unit);
int wd1770_detach_image(struct diskimage_s *image, unsigned int unit);

/* 1 while no disk is in or one was put in less than 1,800,000 drive
   cycles ago, else 0. */
int wd1770_disk_change(drive_context_t *drv);

/* Once per frame: the index counters of the 1581s. */
void wd1770_vsync_hook(void);

/* The clock guard moved drive `data` (its number) back by amount. */
void wd1770_clk_overflow_callback(cycle_count_t amount, void *data);

#endif
