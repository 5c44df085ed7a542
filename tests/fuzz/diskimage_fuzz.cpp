/* Fuzz target: any file as a disk image. The bytes are written to a file,
 * which is opened through the disk-image layer twice, once with a drive's
 * raw disk attached (a G64 is then loaded whole) and once without; every
 * sector of every track the image claims is read and written back, and a
 * G64's tracks are read and written back one by one. Seeds: the new images
 * of every type that the layer itself creates (diskimage_seeds.cpp). */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/log.h"
#include "storage/diskimage.h"
#include "storage/gcr.h"

static std::string diskimage_fuzz_path;
static gcr_t *diskimage_fuzz_gcr;

static void diskimage_fuzz_setup(void)
{
    char dir[] = "/tmp/zemu-fuzz-diskimage-XXXXXX";
    if (mkdtemp(dir) == NULL)
        abort();
    diskimage_fuzz_path = std::string(dir) + "/image";
    log_init_with_file(fopen("/dev/null", "w"));
    diskimage_init();
    diskimage_fuzz_gcr = gcr_create_image();
}

static unsigned int diskimage_fuzz_sectors(const diskimage_t *image, unsigned int track)
{
    switch (image->type) {
    case DISKIMAGE_TYPE_D81:
        return 40;
    case DISKIMAGE_TYPE_G64:
        return diskimage_sectors_per_track(DISKIMAGE_TYPE_D64, track);
    case DISKIMAGE_TYPE_D82:
        return diskimage_sectors_per_track(image->type, track > 77 ? track - 77 : track);
    default:
        return diskimage_sectors_per_track(image->type, track);
    }
}

static void diskimage_fuzz_image(gcr_t *gcr)
{
    diskimage_t image = {};
    image.gcr = gcr;
    diskimage_media_create(&image);
    diskimage_set_name(&image, lib_strdup(diskimage_fuzz_path.c_str()));
    if (diskimage_open(&image) == 0) {
        BYTE buf[256];
        /* One track past the image's own, and one sector past each map. */
        for (unsigned int t = 0; t <= (unsigned int)image.tracks + 1; t++) {
            unsigned int sectors = diskimage_fuzz_sectors(&image, t);
            for (unsigned int s = 0; s <= sectors; s++) {
                diskimage_check_sector(&image, t, s);
                if (diskimage_read_sector(&image, buf, t, s) >= 0)
                    diskimage_write_sector(&image, buf, t, s);
            }
        }
        if (image.type == DISKIMAGE_TYPE_G64) {
            static BYTE row[GCR_MAX_TRACK_BYTES];
            for (unsigned int t = 0; t <= 43; t++) {
                int length = 0;
                if (diskimage_read_gcr_track(&image, t, row, &length) == 0) {
                    const BYTE *zones = gcr != NULL && t >= 1 && t <= GCR_NUM_TRACKS
                                            ? gcr->speed_zone[t - 1]
                                            : NULL;
                    diskimage_write_gcr_track(&image, t, length, zones, row);
                }
            }
        }
        diskimage_close(&image);
    }
    diskimage_media_destroy(&image);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (diskimage_fuzz_gcr == NULL)
        diskimage_fuzz_setup();

    FILE *f = fopen(diskimage_fuzz_path.c_str(), "wb");
    if (f == NULL)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    diskimage_fuzz_image(diskimage_fuzz_gcr);
    diskimage_fuzz_image(NULL);
    unlink(diskimage_fuzz_path.c_str());
    return 0;
}
