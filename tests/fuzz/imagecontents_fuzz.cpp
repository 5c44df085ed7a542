/* imagecontents_fuzz.cpp - any bytes as the "$" file a drive sends,
 * parsed into a listing, and as a medium file listed as a disk and as a
 * tape; every listing is rendered as text in both forms and as screen-code
 * lines. Seeds: the "$" files and the disks of the virtual drive, formatted
 * and written by the drive itself, and the new empty tape the tape layer
 * writes. */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "storage/diskimage.h"
#include "storage/imagecontents.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "storage/vdrive.h"
#include "storage/vdriveinternal.h"

/* ------------------------------------------------------------------------
 * Seeds */

static int imagecontents_fuzz_save(vdrive_t *vdrive, const char *name, size_t size)
{
    if (vdrive_iec_open(vdrive, (const BYTE *)name, (unsigned int)strlen(name), 1) != 0)
        return -1;
    for (size_t i = 0; i < size; i++)
        if (vdrive_iec_write(vdrive, (BYTE)(i * 7 + size), 1) != 0)
            return -1;
    return vdrive_iec_close(vdrive, 1) == 0 ? 0 : -1;
}

/* The drive's "$" file, as it would send it over the bus. */
static int imagecontents_fuzz_listing(vdrive_t *vdrive, const std::string &file)
{
    if (vdrive_iec_open(vdrive, (const BYTE *)"$", 1, 0) != 0)
        return -1;
    std::string bytes;
    BYTE b;
    while (vdrive_iec_read(vdrive, &b, 0) == 0)
        bytes.push_back((char)b);
    vdrive_iec_close(vdrive, 0);
    return fuzz_write(file.substr(0, file.rfind('/')), file.substr(file.rfind('/') + 1), bytes);
}

static int write_seeds(const std::string &dir)
{
    static const struct {
        const char *name;
        int type;
    } types[] = {{"disk.d64", DISKIMAGE_TYPE_D64}, {"disk.d81", DISKIMAGE_TYPE_D81},
                 {"disk.d80", DISKIMAGE_TYPE_D80}};
    for (const auto &t : types) {
        std::string path = dir + "/" + t.name;
        if (vdrive_internal_create_format_image(path.c_str(), "SEED DISK,01", (unsigned int)t.type) < 0)
            return -1;
        vdrive_t *vdrive = vdrive_internal_open_image(path.c_str(), VDRIVE_UNIT_INTERNAL, 0);
        if (vdrive == NULL)
            return -1;
        int rc = imagecontents_fuzz_listing(vdrive, path + ".empty.lst")
                 | imagecontents_fuzz_save(vdrive, "ONE", 1)
                 | imagecontents_fuzz_save(vdrive, "SIXTEEN CHARS 16", 254 * 12)
                 | imagecontents_fuzz_save(vdrive, "TEXT,S", 600)
                 | imagecontents_fuzz_listing(vdrive, path + ".lst");
        if (vdrive_internal_close_image(vdrive) < 0 || rc != 0)
            return -1;
    }
    return tape_image_create((dir + "/empty.tap").c_str());
}

/* ------------------------------------------------------------------------
 * One input */

static void imagecontents_fuzz_render(imagecontents_t *contents)
{
    if (contents == NULL)
        return;
    lib_free(imagecontents_to_string(contents, 0));
    lib_free(imagecontents_to_string(contents, 1));
    imagecontents_screencode_lines_destroy(imagecontents_to_screencode_lines(contents));
    imagecontents_destroy(contents);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    diskimage_init();
    vdrive_init();
    vdrive_internal_init();
    /* The C64's pulse classes in cycles, as the machine hands them over. */
    tap_set_thresholds(288, 432, 440, 584, 592, 800);
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* A copy of exactly the input's size, so that a read past its end is
       caught. */
    BYTE *listing = (BYTE *)lib_malloc(size > 0 ? size : 1);
    memcpy(listing, data, size);
    imagecontents_fuzz_render(imagecontents_parse_listing(listing, size));
    lib_free(listing);

    const char *name = fuzz_input_file(data, size, ".img");
    imagecontents_fuzz_render(imagecontents_read(IMAGECONTENTS_DISK, name, 0));
    imagecontents_fuzz_render(imagecontents_read(IMAGECONTENTS_TAPE, name, 0));
    return 0;
}
