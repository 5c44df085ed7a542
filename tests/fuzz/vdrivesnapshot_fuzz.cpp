/* vdrivesnapshot_fuzz.cpp - any file as a snapshot holding the virtual
 * drive's modules "VDRIVEIMAGE8" to "VDRIVEIMAGE11"; they are read from
 * units 8 and 10 on, as the drive snapshot reads them. Seeds: snapshots the
 * drive's own writer made with images on units 8 and 10, and one with a
 * newer module. */
#include "fuzzsupport.h"

#include <cstdio>

#include "framework/lib.h"
#include "framework/snapshot.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdriveinternal.h"
#include "storage/vdrivesnapshot.h"

/* ------------------------------------------------------------------------
 * Seeds */

static int write_seeds(const std::string &dir)
{
    std::string image_path = dir + "/.unit.d64";
    if (vdrive_internal_create_format_image(image_path.c_str(), "UNIT,08", DISKIMAGE_TYPE_D64) < 0)
        return -1;
    diskimage_t image = {};
    diskimage_media_create(&image);
    diskimage_set_name(&image, lib_strdup(image_path.c_str()));
    int rc = diskimage_open(&image);
    for (unsigned int unit : {8u, 10u})
        if (rc == 0)
            rc = vdrive_attach_image(&image, unit, attach_get_vdrive(unit));

    snapshot_t *s = rc == 0 ? snapshot_create((dir + "/units.zsn").c_str(), 1, 0, "C64") : NULL;
    if (s != NULL && vdrive_snapshot_write_module(s, 8) < 0) {
        snapshot_abort(s);
        s = NULL;
    }
    if (s == NULL || snapshot_close(s) < 0)
        rc = -1;
    for (unsigned int unit : {8u, 10u})
        vdrive_detach_image(&image, unit, attach_get_vdrive(unit));
    if (image.media->fd != NULL)
        diskimage_close(&image);
    diskimage_media_destroy(&image);
    remove(image_path.c_str());

    /* A module of a newer minor version. */
    s = snapshot_create((dir + "/newer.zsn").c_str(), 1, 0, "C64");
    if (s == NULL)
        return -1;
    snapshot_module_t *m = snapshot_module_create(s, "VDRIVEIMAGE8", 1, 1);
    if (m == NULL || snapshot_module_close(m) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s) < 0 ? -1 : rc;
}

/* ------------------------------------------------------------------------
 * The modules of the input */

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    diskimage_init();
    vdrive_init();
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_file(data, size, ".zsn");
    for (unsigned int first_unit : {8u, 10u}) {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(name, &major, &minor, "C64");
        if (s == NULL)
            break;
        vdrive_snapshot_read_module(s, first_unit);
        snapshot_close(s);
    }
    return 0;
}
