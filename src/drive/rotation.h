/* rotation.h - the disk turning under a GCR drive's head: bits passing at
 * the speed zone's rate, the byte under the head, writing, sync marks and
 * byte ready. See rotation.cpp. */
#ifndef ZEMU_DRIVE_ROTATION_H
#define ZEMU_DRIVE_ROTATION_H

#include "drive/drive.h"
#include "framework/types.h"

#define ROTATION_ZONES 4          /* speed zones 0 (slowest) to 3 */
#define ROTATION_TABLE_SIZE 4096  /* entries of a zone: 0 to 4,095 drive cycles */
#define ROTATION_CHUNK (ROTATION_TABLE_SIZE - 1) /* longest span one entry covers */

/* An entry of a zone table: the bits passing the head in n drive cycles,
   16.16 fixed point (whole bits above, the 16-bit fraction below), so that
   summing entries carries the fraction into the whole bits. */
#define ROTATION_WHOLE(entry) ((entry) >> 16)
#define ROTATION_FRACTION(entry) ((entry) & 0xFFFFu)

/* The rotation of one drive. */
typedef struct rotation_s {
    const DWORD *speed_table;   /* the selected zone's entries, within `tables` */
    const DWORD (*tables)[ROTATION_TABLE_SIZE]; /* the four zones at the drive's clock speed */
    unsigned int zone;          /* selected speed zone 0-3 (VIA2 port B bits 5-6) */
    DWORD bits;                 /* bits passed and not yet taken as whole bytes, 0-7 */
    DWORD fraction;             /* 16-bit fraction of a bit carried between steps */
    DWORD bits_in_byte;         /* bits of the next byte already under the head */
    int finish_byte;            /* the mode changed: finish the byte in progress first */
    int last_mode;              /* the mode the disk turns in: 1 read, 0 write */
    cycle_count_t last_clock;   /* drive clock of the last completed step */
} rotation_t;

extern rotation_t rotation[DRIVE_NUM];

/* ------------------------------------------------------------------------ */
/* Set-up */

/* Selects the zone tables of drive `number` for 1 MHz (fast 0) or 2 MHz;
   the selected zone stays. */
void rotation_init_table(int fast, unsigned int number);
/* The tables, then no bits or fraction carried. */
void rotation_init(int fast, unsigned int number);
/* Zone 0, read mode, nothing carried, counting from the drive's clock. */
void rotation_reset(drive_t *drive);
void rotation_speed_zone_set(unsigned int zone, unsigned int number);
/* The drive clock was moved back by amount. */
void rotation_rebase_clock(cycle_count_t amount, unsigned int number);
/* VIA2 switched between reading and writing: the byte in progress is
   finished in the old mode at the next step. */
void rotation_mode_changed(unsigned int number);

/* ------------------------------------------------------------------------ */
/* The turning disk */

/* The step of rotation_rotate_disk past its short exit. */
void rotation_advance(drive_t *drive);

/* Brings the disk up to the drive clock: every byte that has passed the
   head since the last step is read over (read mode) or written with
   `write_value` (write mode), and byte ready is raised unless a sync mark
   is under the head. Callers rotate only while the disk spins
   (`spin_condition` 0x06). This runs on every byte-ready poll of the
   DOS: while fewer than eight bits have passed, nothing changes but
   `bits_in_byte`, at the cost of one table entry; the same interval is
   measured again, from the same clock and fraction, at the next look. */
static inline void rotation_rotate_disk(drive_t *drive)
{
    rotation_t *rot = &rotation[drive->number];
    cycle_count_t elapsed = *drive->clock - rot->last_clock;
    if (elapsed <= ROTATION_CHUNK && drive->track_size != 0) {
        DWORD total = rot->bits + ROTATION_WHOLE(rot->fraction + rot->speed_table[elapsed]);
        if (total <= 7) {
            rot->bits_in_byte = total;
            return;
        }
    }
    rotation_advance(drive);
}

/* rotation_rotate_disk while the disk spins (motor on, byte ready
   enabled). */
static inline void rotation_rotate_spinning(drive_t *drive)
{
    if (drive->spin_condition == 0x06)
        rotation_rotate_disk(drive);
}

/* 0 while a sync mark (ten or more one bits in a row) is under the head,
   else 0x80: VIA2 port B bit 7. */
BYTE rotation_sync_found(drive_t *drive);

/* For a VIA2 port A read: leaves the byte under the head in `head_byte`,
   0 for a while after a disk change. */
void rotation_byte_read(drive_t *drive);

/* ------------------------------------------------------------------------ */
/* Snapshots */

/* Per drive, the selected table's position within the tables (zone x
   4,096) into positions[number], and the rotation state into the drive
   record's saved_* fields. */
void rotation_table_get(DWORD *positions);
/* The reverse; 0, or -1 with nothing changed when a position or a saved
   field is out of range. */
int rotation_table_set(const DWORD *positions);

#endif
