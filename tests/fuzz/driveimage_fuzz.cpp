/* driveimage_fuzz.cpp - any file as a disk image in a hardware-level
 * drive. The image is opened and attached to unit 8 as a 1541 and as a
 * 1571 (its sectors converted into the raw disk, or a G64's tracks
 * loaded); the disk then turns under the head on a few tracks, both sides
 * of the 1571 included, first reading, then writing, and the written
 * track goes back into the file before the detach. As a 1581 the image
 * goes to the WD1770, which reads and writes a sector and formats a
 * track. Seeds: new images of every type the drives take, made by the
 * image layer's own writer, and a D64 and a G64 a drive has written. */
#include "fuzzsupport.h"

#include <cstring>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/rotation.h"
#include "drive/wd1770.h"
#include "framework/lib.h"
#include "storage/diskimage.h"
#include "storage/gcr.h"

static drive_context_t *fuzz_drv;

/* ------------------------------------------------------------------------
 * The drive on the image */

/* The disk turns for `cycles` drive cycles on half track `half_track`. */
static void fuzz_turn(drive_t *drive, int half_track, cycle_count_t cycles)
{
    drive_move_head(half_track - drive->half_track, drive);
    *drive->clock += cycles;
    rotation_rotate_disk(drive);
    rotation_sync_found(drive);
    rotation_byte_read(drive);
}

static void fuzz_gcr_drive(diskimage_t *image, int type)
{
    drive_t *drive = fuzz_drv->drive;
    drive->type = type;
    drive->attach_time = drive->detach_time = drive->reattach_time = 0;
    drive_set_half_track(36, drive);
    drive_image_attach(image, 8);
    drive->attach_time = drive->reattach_time = 0;

    drive->spin_condition = 0x06;
    drive->read_mode = 0x20;
    rotation_reset(drive);
    for (int half_track : {36, 2, 84, 106, 140})
        fuzz_turn(drive, half_track, 40000);

    drive->read_mode = 0;
    drive->write_value = 0x55;
    rotation_mode_changed(0);
    fuzz_turn(drive, 36, 3000);
    fuzz_turn(drive, 38, 100);
    drive->spin_condition = 0;
    drive_image_detach(image, 8);
}

static void fuzz_wd1770(diskimage_t *image)
{
    drive_t *drive = fuzz_drv->drive;
    drive->type = DRIVE_TYPE_1581;
    wd1770_reset(fuzz_drv);
    if (wd1770_attach_image(image, 8) < 0)
        return;
    /* Read track 0 sector 1, write it back, format track 1. */
    wd1770_store(fuzz_drv, WD1770_SECTOR, 1);
    wd1770_store(fuzz_drv, WD1770_STATUS, 0x88);
    BYTE sector[512];
    for (BYTE &b : sector)
        b = wd1770_read(fuzz_drv, WD1770_DATA);
    wd1770_store(fuzz_drv, WD1770_STATUS, 0xA8);
    for (BYTE b : sector)
        wd1770_store(fuzz_drv, WD1770_DATA, b);
    wd1770_store(fuzz_drv, WD1770_TRACK, 1);
    wd1770_store(fuzz_drv, WD1770_STATUS, 0xF8);
    for (int i = 0; i < WD1770_BUFFER_SIZE; i++)
        wd1770_store(fuzz_drv, WD1770_DATA, i % 600 == 0 ? 0xFB : sector[i % 512]);
    wd1770_detach_image(image, 8);
}

/* Opens the file as an image; 0, or -1 when the layer does not take it. */
static int fuzz_open(diskimage_t *image, const char *name)
{
    *image = diskimage_t{};
    diskimage_media_create(image);
    diskimage_set_name(image, lib_strdup(name));
    return diskimage_open(image);
}

static void fuzz_close(diskimage_t *image)
{
    if (image->media->fd != nullptr)
        diskimage_close(image);
    diskimage_media_destroy(image);
}

/* ------------------------------------------------------------------------
 * Seeds */

/* A new image of the type, or that image after a drive wrote on its
   track 18. */
static int fuzz_seed(const std::string &dir, const char *name, int type, bool written)
{
    std::string path = dir + "/" + name;
    if (diskimage_create(path.c_str(), type) < 0)
        return -1;
    if (!written)
        return 0;
    diskimage_t image;
    int rc = fuzz_open(&image, path.c_str());
    if (rc == 0)
        fuzz_gcr_drive(&image, DRIVE_TYPE_1541);
    fuzz_close(&image);
    return rc;
}

static int write_seeds(const std::string &dir)
{
    if (fuzz_seed(dir, "new.d64", DISKIMAGE_TYPE_D64, false) < 0
        || fuzz_seed(dir, "new.g64", DISKIMAGE_TYPE_G64, false) < 0
        || fuzz_seed(dir, "new.d71", DISKIMAGE_TYPE_D71, false) < 0
        || fuzz_seed(dir, "new.d67", DISKIMAGE_TYPE_D67, false) < 0
        || fuzz_seed(dir, "new.qdi", DISKIMAGE_TYPE_QDI, false) < 0
        || fuzz_seed(dir, "new.d81", DISKIMAGE_TYPE_D81, false) < 0
        || fuzz_seed(dir, "written.d64", DISKIMAGE_TYPE_D64, true) < 0
        || fuzz_seed(dir, "written.g64", DISKIMAGE_TYPE_G64, true) < 0)
        return -1;
    return 0;
}

/* ------------------------------------------------------------------------
 * The input */

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    drive_setup_context();
    drivecpu_early_init_all();
    fuzz_drv = drive_contexts[0];
    fuzz_drv->drive->gcr = gcr_create_image();
    fuzz_drv->drive->log = log_open("Drive 8");
    drive_image_init();
    diskimage_init();
    wd1770_init(fuzz_drv);
    drive_image_init_track_size(fuzz_drv->drive);
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_file(data, size, ".img");
    diskimage_t image;
    if (fuzz_open(&image, name) == 0) {
        fuzz_gcr_drive(&image, DRIVE_TYPE_1541);
        fuzz_gcr_drive(&image, DRIVE_TYPE_1571);
        fuzz_wd1770(&image);
    }
    fuzz_close(&image);
    return 0;
}
