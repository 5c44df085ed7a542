/* fdc.h - the disk controller of the 2040, 3040, 4040, 1001, 8050 and
 * 8250: one record per drive, the job queue in the RAM it shares with the
 * DOS, the start-up handshake, the disk images of its mechanisms and its
 * snapshot module. See fdc.cpp. */
#ifndef ZEMU_DRIVE_FDC_H
#define ZEMU_DRIVE_FDC_H

#include "drive/drive.h"
#include "framework/types.h"

struct alarm_s;
struct diskimage_s;
struct snapshot_s;

/* Controller states. */
#define FDC_STATE_OFF 0
#define FDC_STATE_RESET1 1 /* start-up: the first answer */
#define FDC_STATE_RESET2 2 /* waits for the DOS to clear it */
#define FDC_STATE_RESET3 3 /* waits again, then the final values */
#define FDC_STATE_RUN 4    /* scans the job queue */

/* Shared RAM, as offsets into the drive's RAM (the DOS sees offset $0100
   at $1000). */
#define FDC_RAM_HANDSHAKE 0x0100 /* start-up handshake byte */
#define FDC_RAM_JOBS 0x0103      /* job code of slot i at + i */
#define FDC_RAM_HEADERS 0x0121   /* header of slot i at + 8i: ID 1, ID 2, track, sector */
#define FDC_RAM_ZONE_SECTORS 0x0199 /* sectors per track of zones 0-3 */
#define FDC_RAM_SCAN_DONE 0x01A1 /* $01A1 and $01A2, cleared after a scan */
#define FDC_RAM_CHANGE 0x01A6    /* disk change flags of mechanism 0, 1 */
#define FDC_RAM_SIDES 0x01AC     /* 8050 family: 1 single-sided, 2 double-sided */
#define FDC_RAM_ZONE_TRACKS 0x01B0 /* 8050 family: first tracks of zones 0-3, + 4 side 2 */
#define FDC_RAM_BUFFERS 0x0200   /* data buffer of slot i at + 256i */
#define FDC_SLOTS 15

/* Result codes of a job. */
#define FDC_OK 1
#define FDC_NO_DISK 3       /* no mechanism or no disk */
#define FDC_FORMAT_FAILED 5 /* a format write failed */
#define FDC_VERIFY_FAILED 7
#define FDC_WRITE_PROTECT 8
#define FDC_ID_MISMATCH 11
#define FDC_DRIVE_ERROR 15  /* read or write error, or not supported */

/* The controller of one drive. */
typedef struct fdc_s {
    int state;                       /* FDC_STATE_* */
    struct alarm_s *alarm;           /* "fdc%i" on the drive CPU's alarms */
    cycle_count_t alarm_clk;         /* the clock the alarm is due at */
    BYTE *ram;                       /* the drive's RAM; the shared part from $0100 */
    const BYTE *rom;                 /* the drive's ROM image from $C000 */
    int type;                        /* drive model, 0 for one without a controller */
    unsigned int last_track;         /* position of the last job on this mechanism */
    unsigned int last_sector;
    int change_count;                /* job scans that still see a disk change */
    struct diskimage_s *image;       /* the image the mechanism works on, or NULL */
    struct diskimage_s *user_image;  /* the image attached to the unit, or NULL */
} fdc_t;

extern fdc_t fdc[DRIVE_NUM];

/* Sets the views of the drive's RAM and ROM, opens the "fdc" log (once)
   and, the first time for the drive, makes its alarm and registers the
   clock rebase. */
void fdc_init(drive_context_t *drv);
/* At every drive reset, with the drive's current type. */
void fdc_reset(unsigned int number, int type);

/* The image of unit 8 to 11: 0 when the controller took it, -1
   otherwise. The unit's image is remembered even when refused, so that a
   reset with a model that takes it attaches it. */
int fdc_attach_image(struct diskimage_s *image, unsigned int unit);
int fdc_detach_image(struct diskimage_s *image, unsigned int unit);

/* The "FDC%i" module; 0 or -1. */
int fdc_snapshot_write_module(struct snapshot_s *s, int number);
int fdc_snapshot_read_module(struct snapshot_s *s, int number);

/* The clock guard moved drive `data` (its number) back by amount. */
void fdc_clk_overflow_callback(cycle_count_t amount, void *data);

#endif
