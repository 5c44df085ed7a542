/* gcr_fixture.h - drive 8 as a GCR drive on the flat test map, for the
 * tests of the rotation, VIA2 and the drive-side images: an empty raw disk
 * with 1541 track sizes, the head on half track 36, the rotation and VIA2
 * reset at a given drive clock, and VIA2's registers reached at given
 * drive clocks. */
#ifndef ZEMU_TESTS_DRIVE_GCR_FIXTURE_H
#define ZEMU_TESTS_DRIVE_GCR_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>

#include "drive/drive.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "drive/via2d.h"
#include "machine/viacore.h"
#include "storage/gcr.h"
#include "support/drivebus.h"

#define GCR_FIXTURE_START 1000 /* the drive clock the fixture starts at */

class GcrDrive : public ::testing::Test
{
  protected:
    drive_context_t *drv = nullptr;
    drive_t *drive = nullptr;

    void SetUp() override { start(DRIVE_TYPE_1541); }

    /* Drive 8 as model `type` at 1 MHz, standing, in read mode. */
    void start(int type)
    {
        drv = drivebus_setup(0, type, 0);
        drive = drv->drive;
        if (drive->gcr == nullptr)
            drive->gcr = gcr_create_image();
        memset(drive->gcr, 0, sizeof *drive->gcr);
        drive_image_init_track_size(drive);
        drive->image = nullptr;
        drive->track_dirty = 0;
        drive->track_size = 0;
        drive->head_offset = 0;
        drive->attach_time = drive->detach_time = drive->reattach_time = 0;
        drive->gcr_loaded = 0;
        drive->read_only = 0;
        drive->spin_condition = 0;
        drive->read_mode = 0x20;
        drive->extend_policy = DRIVE_EXTEND_NEVER;
        drive_set_half_track(36, drive);
        *drv->clock = GCR_FIXTURE_START;
        rotation_init(0, drv->number);
        via2d_reset(drv);
        rotation_reset(drive);
        drive->byte_ready_line = 0;
        drive->byte_ready_pending = 0;
    }

    void at(cycle_count_t clock) { *drv->clock = clock; }
    cycle_count_t now() const { return *drv->clock; }

    /* A VIA2 register access at drive clock `clock`. */
    void store(cycle_count_t clock, int reg, BYTE value)
    {
        at(clock);
        via2d_store(drv, (WORD)(0x1C00 + reg), value);
    }
    BYTE read(cycle_count_t clock, int reg)
    {
        at(clock);
        return via2d_read(drv, (WORD)(0x1C00 + reg));
    }

    /* The disk spins (motor on, byte ready enabled, reading) from `clock`
       on, in speed zone `zone`; the rotation counts from there. */
    void spin(cycle_count_t clock, unsigned int zone = 0)
    {
        store(clock, VIA_DDRB, 0x6F);
        store(clock, VIA_PRB, (BYTE)(0x04 | (zone << 5)));
        store(clock, VIA_PCR, 0xEE);
        rotation_reset(drive);
        rotation_speed_zone_set(zone, drv->number);
        drive->byte_ready_line = 0;
        drive->byte_ready_pending = 0;
    }

    /* The current track's row. */
    BYTE *track() { return drive->track_data; }
};

#endif
