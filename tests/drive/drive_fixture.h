/* drive_fixture.h - a hardware-level drive 8 with a disk image attached for
 * GCR access, as the tests of the write-back and the settings need it: the
 * image opened through the image layer and linked to the drive, and raw
 * tracks built from sectors with the GCR codec, the way a drive writes
 * them, so that stepping the head writes them back. */
#ifndef ZEMU_TESTS_DRIVE_FIXTURE_H
#define ZEMU_TESTS_DRIVE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/driveimage.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/gcr.h"

/* The 256 bytes of every sector of a track, in sector order. */
typedef std::vector<bytes_t> track_data_t;

/* Raw track `track` of the drive's disk from the sectors: each sector's
   header and data block as the codec writes them, one after the other,
   the rest of the row filled with gap bytes. `size`: the row's length, 0
   for the 1541 size the drive has for it. */
inline void drive_fixture_encode_track(drive_t *drive, unsigned int track,
                                       const track_data_t &sectors, int size = 0)
{
    gcr_t *gcr = drive->gcr;
    unsigned int row = track - 1;
    if (size > 0)
        gcr->track_size[row] = size;
    BYTE *out = gcr->data[row];
    memset(out, 0x55, GCR_MAX_TRACK_BYTES);
    for (size_t s = 0; s < sectors.size(); s++) {
        BYTE block[GCR_BLOCK_BYTES] = {GCR_BLOCK_ID_DATA};
        BYTE sum = 0;
        for (int i = 0; i < 256; i++) {
            block[1 + i] = sectors[s][i];
            sum ^= sectors[s][i];
        }
        block[257] = sum;
        gcr_encode_sector(block, out + s * GCR_SECTOR_BYTES, (int)track, (int)s, 'b', 'a', 0);
    }
}

/* `count` sectors, sector s filled with the byte seed + s. */
inline track_data_t drive_fixture_sectors(unsigned int count, BYTE seed)
{
    track_data_t t;
    for (unsigned int s = 0; s < count; s++)
        t.push_back(bytes_t(256, (BYTE)(seed + s)));
    return t;
}

/* The sectors of a track as the image has them. */
inline track_data_t drive_fixture_read_track(diskimage_t *image, unsigned int track, int map)
{
    track_data_t t;
    unsigned int count = diskimage_sectors_per_track(map, track);
    for (unsigned int s = 0; s < count; s++) {
        bytes_t b(256);
        diskimage_read_sector(image, b.data(), track, s);
        t.push_back(b);
    }
    return t;
}

/* Drive 8 of type `type` with a raw disk of 1541 track sizes and no image;
   an image attached with attach() is detached with the object. */
class DriveImageFixture
{
  public:
    drive_t *drive;
    std::unique_ptr<TestImage> image;

    explicit DriveImageFixture(drive_t *d, int type) : drive(d)
    {
        if (drive->gcr == nullptr)
            drive->gcr = gcr_create_image();
        drive_image_init_track_size(drive);
        drive->type = type;
        drive->image = nullptr;
        drive->track_dirty = 0;
        drive->track_size = 0;
        drive->extend_policy = DRIVE_EXTEND_NEVER;
        drive_set_half_track(36, drive);
    }
    ~DriveImageFixture() { drive->image = nullptr; }

    /* Opens the image and links it to the drive as an attach does. */
    void attach(const std::string &path)
    {
        image = std::make_unique<TestImage>(path);
        ASSERT_EQ(image->open(), 0) << path;
        drive->image = image->get();
        drive->may_ask_extend = 1;
        drive->track_dirty = 0;
    }

    void detach()
    {
        drive->image = nullptr;
        image.reset();
    }

    /* The drive writes the sectors on `track`, then steps half a track out:
       the step writes the changed track back. */
    void write_track(unsigned int track, const track_data_t &sectors, int size = 0)
    {
        drive_fixture_encode_track(drive, track, sectors, size);
        drive_set_half_track((int)track * 2, drive);
        drive->track_dirty = 1;
        drive_move_head(1, drive);
    }
};

#endif
