/* Seed maker of the virtual drive's fuzz targets:
 *   vdrive_seeds vdrive DIR           disks of every format, formatted and
 *                                     written by the drive: files of one
 *                                     and of many blocks, one scratched,
 *                                     and on the D64 a REL file laid down
 *                                     with block writes
 *   vdrive_seeds vdrivesnapshot DIR   snapshots with the drive's modules,
 *                                     and one with a newer module
 * Exit status 0, or 1 when a seed could not be made. */
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrivecommand.h"
#include "storage/vdriveinternal.h"
#include "storage/vdrivesnapshot.h"

// Byte i of the file is i * 7 + size cut to 8 bits, so size 300 starts 44, 51, 58. The result is 0
// when the open, the writes and the close all succeed.
static int seeds_save(vdrive_t *vdrive, const char *name, unsigned int secondary, size_t size)
{
    if (vdrive_iec_open(vdrive, (const BYTE *)name, (unsigned int)strlen(name), secondary) != 0)
        return -1;
    for (size_t i = 0; i < size; i++)
        if (vdrive_iec_write(vdrive, (BYTE)(i * 7 + size), secondary) != 0)
            return -1;
    return vdrive_iec_close(vdrive, secondary) == 0 ? 0 : -1;
}

static int seeds_command(vdrive_t *vdrive, const char *text)
{
    int rc = vdrive_command_execute(vdrive, (const BYTE *)text, (unsigned int)strlen(text));
    // A scratch that worked answers CBMDOS_IPE_DELETED, not OK, so both count as success. Results
    // are 0 or -1, which callers join with |.
    return rc == CBMDOS_IPE_OK || rc == CBMDOS_IPE_DELETED ? 0 : -1;
}

/* Writes 256 bytes to a block through a "#" buffer on channel 5. */
static int seeds_block(vdrive_t *vdrive, unsigned int track, unsigned int sector, const BYTE *data)
{
    // Channel 5 must already be open on a "#" buffer with its pointer at 0, or the bytes land at
    // the wrong offsets.
    for (int i = 0; i < 256; i++)
        vdrive_iec_write(vdrive, data[i], 5);
    char cmd[32];
    // Block 30/1 gives "B-W 5 0 30 1": channel, drive, track, sector. Two ten-digit numbers make
    // 29 characters and the final zero, which fits.
    snprintf(cmd, sizeof cmd, "B-W 5 0 %u %u", track, sector);
    return seeds_command(vdrive, cmd);
}

/* A REL file of record length 100 on a D64: data blocks 30/0 and 30/1,
   side sector 30/2, the entry in the last slot of 18/1; V then takes its
   blocks into the BAM. */
static int seeds_rel(vdrive_t *vdrive)
{
    if (vdrive_iec_open(vdrive, (const BYTE *)"#", 1, 5) != 0)
        return -1;
    BYTE b[256];
    for (int i = 0; i < 256; i++)
        b[i] = (BYTE)i;
    // A block starts with the link to the next: 30/0 points to 30/1, where track 0 marks the end.
    // The remaining 2 * 254 = 508 bytes hold five records of 100 and 8 bytes over.
    b[0] = 30;
    b[1] = 1;
    int rc = seeds_block(vdrive, 30, 0, b);
    b[0] = 0;
    b[1] = 0xFF;
    rc |= seeds_block(vdrive, 30, 1, b);
    memset(b, 0, sizeof b);
    b[1] = 0xFF;
    // The side sector holds the record length at 3, its own address at 4 and the data blocks in
    // file order from 16.
    b[3] = 100;
    b[4] = 30;
    b[5] = 2;
    b[16] = 30;
    b[17] = 0;
    b[18] = 30;
    b[19] = 1;
    rc |= seeds_block(vdrive, 30, 2, b);
    rc |= seeds_command(vdrive, "B-R 5 0 18 1");
    BYTE dir[256];
    for (int i = 0; i < 256; i++)
        vdrive_iec_read(vdrive, &dir[i], 5);
    // The last of eight 32-byte slots, at offset 224; its first two bytes stay as read.
    BYTE *e = dir + 7 * 32;
    memset(e + 2, 0, 30);
    // 0x84 is a closed REL file. e[4] stays 0 from the memset, so the first block is 30/0; e[30]
    // counts two data blocks and the side sector.
    e[2] = 0x84;
    e[3] = 30;
    memset(e + 5, 0xA0, 16);
    memcpy(e + 5, "RECORDS", 7);
    e[21] = 30;
    e[22] = 2;
    e[23] = 100;
    e[30] = 3;
    // Reading moved the pointer; it must be back at 0 before the changed directory block is
    // written.
    rc |= seeds_command(vdrive, "B-P 5 0");
    rc |= seeds_block(vdrive, 18, 1, dir);
    vdrive_iec_close(vdrive, 5);
    return rc | seeds_command(vdrive, "V");
}

static int seeds_vdrive(const std::string &dir)
{
    static const struct {
        const char *name;
        int type;
    } types[] = {
        {"disk.d64", DISKIMAGE_TYPE_D64}, {"disk.d67", DISKIMAGE_TYPE_D67},
        {"disk.d71", DISKIMAGE_TYPE_D71}, {"disk.d81", DISKIMAGE_TYPE_D81},
        {"disk.d80", DISKIMAGE_TYPE_D80}, {"disk.d82", DISKIMAGE_TYPE_D82},
        {"disk.qdi", DISKIMAGE_TYPE_QDI}, {"disk.g64", DISKIMAGE_TYPE_G64},
    };
    for (const auto &t : types) {
        std::string path = dir + "/" + t.name;
        if (vdrive_internal_create_format_image(path.c_str(), "SEED,01", (unsigned int)t.type) < 0)
            return -1;
        vdrive_t *vdrive = vdrive_internal_open_image(path.c_str(), VDRIVE_UNIT_INTERNAL, 0);
        if (vdrive == NULL)
            return -1;
        // At 254 data bytes a block, MANY fills 30 blocks and puts 7 bytes in a 31st; TEXT takes
        // three blocks.
        int rc = seeds_save(vdrive, "ONE", 1, 1) | seeds_save(vdrive, "MANY", 1, 254 * 30 + 7)
                 | seeds_save(vdrive, "TEXT,S,W", 2, 600) | seeds_save(vdrive, "GONE", 1, 300)
                 | seeds_command(vdrive, "S:GONE");
        if (t.type == DISKIMAGE_TYPE_D64)
            rc |= seeds_rel(vdrive);
        // The close stands first in the test, so the image is closed even when a step failed.
        if (vdrive_internal_close_image(vdrive) < 0 || rc != 0)
            return -1;
    }
    return 0;
}

static int seeds_vdrivesnapshot(const std::string &dir)
{
    // A helper image, removed below so that it does not stay among the seeds.
    std::string image_path = dir + "/.unit.d64";
    if (vdrive_internal_create_format_image(image_path.c_str(), "UNIT,08", DISKIMAGE_TYPE_D64) < 0)
        return -1;
    diskimage_t image = {};
    diskimage_media_create(&image);
    diskimage_set_name(&image, lib_strdup(image_path.c_str()));
    int rc = diskimage_open(&image);
    // One image record serves both units; after a failure rc stays nonzero and skips the later
    // attach.
    for (unsigned int unit : {8u, 10u})
        if (rc == 0)
            rc = vdrive_attach_image(&image, unit, attach_get_vdrive(unit));

    snapshot_t *s = rc == 0 ? snapshot_create((dir + "/units.zsn").c_str(), 1, 0, "C64") : NULL;
    if (s == NULL || vdrive_snapshot_write_module(s, 8) < 0 || snapshot_close(s) < 0)
        rc = -1;
    for (unsigned int unit : {8u, 10u})
        vdrive_detach_image(&image, unit, attach_get_vdrive(unit));
    // Also reached when the image could not be opened, hence the test; it needs the media, which
    // is destroyed afterwards.
    if (image.media->fd != NULL)
        diskimage_close(&image);
    diskimage_media_destroy(&image);
    remove(image_path.c_str());

    s = snapshot_create((dir + "/newer.zsn").c_str(), 1, 0, "C64");
    // The module is closed without contents. m is NULL too when s is, so testing m covers both.
    snapshot_module_t *m = s != NULL ? snapshot_module_create(s, "VDRIVEIMAGE8", 1, 1) : NULL;
    if (m == NULL || snapshot_module_close(m) < 0 || snapshot_close(s) < 0)
        rc = -1;
    return rc;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s vdrive|vdrivesnapshot DIR\n", argv[0]);
        return 1;
    }
    log_init_with_file(fopen("/dev/null", "w"));
    diskimage_init();
    vdrive_init();
    std::string kind = argv[1];
    // An unknown kind gives -1 and ends in the same message as a failed seed.
    int rc = kind == "vdrive"           ? seeds_vdrive(argv[2])
             : kind == "vdrivesnapshot" ? seeds_vdrivesnapshot(argv[2])
                                        : -1;
    if (rc < 0) {
        fprintf(stderr, "%s: cannot make the %s seeds in %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
