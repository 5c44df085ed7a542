/* vdrive_fuzz.cpp - any file as the disk of a virtual drive. The bytes
 * are written to a file, which a drive record opens as an image; then the
 * drive lists the directory, reads it as a file, loads every file it lists,
 * positions records of REL files, and runs the commands that walk the disk
 * (validate, rename, copy, scratch, block reads and allocation). Reads are
 * bounded, so a looping chain only ends the run. Seeds: disks of every
 * format formatted and written by the drive itself, and on the D64 a REL
 * file laid down with the drive's block writes. */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstring>

#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrivecommand.h"
#include "storage/vdrivedir.h"
#include "storage/vdriveinternal.h"

#define VDRIVE_FUZZ_MAX_READ (1 << 20) /* bytes read from one channel */

/* ------------------------------------------------------------------------
 * Seeds */

static int vdrive_fuzz_save(vdrive_t *vdrive, const char *name, unsigned int secondary, size_t size)
{
    if (vdrive_iec_open(vdrive, (const BYTE *)name, (unsigned int)strlen(name), secondary) != 0)
        return -1;
    for (size_t i = 0; i < size; i++)
        if (vdrive_iec_write(vdrive, (BYTE)(i * 7 + size), secondary) != 0)
            return -1;
    return vdrive_iec_close(vdrive, secondary) == 0 ? 0 : -1;
}

static int vdrive_fuzz_command(vdrive_t *vdrive, const char *text)
{
    int rc = vdrive_command_execute(vdrive, (const BYTE *)text, (unsigned int)strlen(text));
    return rc == CBMDOS_IPE_OK || rc == CBMDOS_IPE_DELETED ? 0 : -1;
}

/* Writes 256 bytes to a block through a "#" buffer on channel 5. */
static int vdrive_fuzz_block(vdrive_t *vdrive, unsigned int track, unsigned int sector,
                             const BYTE *data)
{
    for (int i = 0; i < 256; i++)
        vdrive_iec_write(vdrive, data[i], 5);
    char cmd[32];
    snprintf(cmd, sizeof cmd, "B-W 5 0 %u %u", track, sector);
    return vdrive_fuzz_command(vdrive, cmd);
}

/* A REL file of record length 100 on a D64: data blocks 30/0 and 30/1,
   side sector 30/2, the entry in the last slot of 18/1; V then takes its
   blocks into the BAM. */
static int vdrive_fuzz_rel(vdrive_t *vdrive)
{
    if (vdrive_iec_open(vdrive, (const BYTE *)"#", 1, 5) != 0)
        return -1;
    BYTE b[256];
    for (int i = 0; i < 256; i++)
        b[i] = (BYTE)i;
    b[0] = 30;
    b[1] = 1;
    int rc = vdrive_fuzz_block(vdrive, 30, 0, b);
    b[0] = 0;
    b[1] = 0xFF;
    rc |= vdrive_fuzz_block(vdrive, 30, 1, b);
    memset(b, 0, sizeof b);
    b[1] = 0xFF;
    b[3] = 100;
    b[4] = 30;
    b[5] = 2;
    b[16] = 30;
    b[17] = 0;
    b[18] = 30;
    b[19] = 1;
    rc |= vdrive_fuzz_block(vdrive, 30, 2, b);
    rc |= vdrive_fuzz_command(vdrive, "B-R 5 0 18 1");
    BYTE dir[256];
    for (int i = 0; i < 256; i++)
        vdrive_iec_read(vdrive, &dir[i], 5);
    BYTE *e = dir + 7 * 32;
    memset(e + 2, 0, 30);
    e[2] = 0x84;
    e[3] = 30;
    memset(e + 5, 0xA0, 16);
    memcpy(e + 5, "RECORDS", 7);
    e[21] = 30;
    e[22] = 2;
    e[23] = 100;
    e[30] = 3;
    rc |= vdrive_fuzz_command(vdrive, "B-P 5 0");
    rc |= vdrive_fuzz_block(vdrive, 18, 1, dir);
    vdrive_iec_close(vdrive, 5);
    return rc | vdrive_fuzz_command(vdrive, "V");
}

static int write_seeds(const std::string &dir)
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
        int rc = vdrive_fuzz_save(vdrive, "ONE", 1, 1) |
                 vdrive_fuzz_save(vdrive, "MANY", 1, 254 * 30 + 7) |
                 vdrive_fuzz_save(vdrive, "TEXT,S,W", 2, 600) |
                 vdrive_fuzz_save(vdrive, "GONE", 1, 300) | vdrive_fuzz_command(vdrive, "S:GONE");
        if (t.type == DISKIMAGE_TYPE_D64)
            rc |= vdrive_fuzz_rel(vdrive);
        if (vdrive_internal_close_image(vdrive) < 0 || rc != 0)
            return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * The drive on the input */

static void vdrive_fuzz_drain(vdrive_t *vdrive, unsigned int secondary)
{
    BYTE b;
    for (int i = 0; i < VDRIVE_FUZZ_MAX_READ; i++)
        if (vdrive_iec_read(vdrive, &b, secondary) != 0)
            return;
}

static void vdrive_fuzz_open(vdrive_t *vdrive, unsigned int secondary, const BYTE *name,
                             unsigned int length)
{
    if (vdrive_iec_open(vdrive, name, length, secondary) == 0) {
        vdrive_fuzz_drain(vdrive, secondary);
        vdrive_iec_close(vdrive, secondary);
    }
}

static void vdrive_fuzz_command(vdrive_t *vdrive, const char *text, size_t length)
{
    vdrive_command_execute(vdrive, (const BYTE *)text, (unsigned int)length);
    vdrive_fuzz_drain(vdrive, 15);
}

static void vdrive_fuzz_disk(vdrive_t *vdrive)
{
    vdrive_fuzz_open(vdrive, 0, (const BYTE *)"$", 1);
    vdrive_fuzz_open(vdrive, 2, (const BYTE *)"$", 1);

    /* Every listed file, by its own name; REL files record by record. */
    vdrive_dir_find_first_slot(vdrive, (const BYTE *)"*", 1, 0);
    BYTE names[64][16];
    BYTE types[64];
    int count = 0;
    while (count < 64) {
        const BYTE *slot = vdrive_dir_find_next_slot(vdrive);
        if (slot == NULL)
            break;
        memcpy(names[count], slot + SLOT_NAME_OFFSET, 16);
        types[count++] = slot[SLOT_TYPE_OFFSET];
    }
    for (int i = 0; i < count; i++) {
        unsigned int length = 0;
        while (length < 16 && names[i][length] != 0xA0)
            length++;
        if ((types[i] & 7) != CBMDOS_FT_REL) {
            vdrive_fuzz_open(vdrive, 3, names[i], length);
            continue;
        }
        BYTE name[20];
        memcpy(name, names[i], length);
        memcpy(name + length, ",L,", 3);
        name[length + 3] = 0x40;
        if (vdrive_iec_open(vdrive, name, length + 4, 4) != 0)
            continue;
        for (unsigned int record : {0u, 1u, 2u, 7u, 300u, 65535u}) {
            BYTE p[5] = {'P', 96 + 4, (BYTE)(record & 0xFF), (BYTE)(record >> 8), 1};
            vdrive_command_execute(vdrive, p, 5);
            vdrive_fuzz_drain(vdrive, 4);
        }
        vdrive_iec_close(vdrive, 4);
    }

    static const char *const commands[] = {
        "I", "B-A 0 1 0", "B-F 0 1 0", "R:NEW=*", "C:JOINED=*", "V", "S:*",
    };
    for (const char *c : commands)
        vdrive_fuzz_command(vdrive, c, strlen(c));
    if (vdrive_iec_open(vdrive, (const BYTE *)"#", 1, 5) == 0) {
        vdrive_fuzz_command(vdrive, "B-R 5 0 18 0", 12);
        vdrive_fuzz_drain(vdrive, 5);
        vdrive_iec_close(vdrive, 5);
    }
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    diskimage_init();
    vdrive_init();
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_file(data, size, ".img");
    vdrive_t *vdrive = vdrive_internal_open_image(name, VDRIVE_UNIT_INTERNAL, 0);
    if (vdrive != NULL) {
        vdrive_fuzz_disk(vdrive);
        vdrive_internal_close_image(vdrive);
    }
    return 0;
}
