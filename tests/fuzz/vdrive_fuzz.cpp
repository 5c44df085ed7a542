/* Fuzz target: any file as the disk of a virtual drive. The bytes are
 * written to a file, which a drive record opens as an image; then the
 * drive lists the directory, reads it as a file, loads every file it
 * lists, positions records of REL files, and runs the commands that walk
 * the disk (validate, rename, copy, scratch, block reads and allocation).
 * Reads are bounded, so a looping chain only ends the run. Seeds: disks of
 * every format formatted and written by the drive itself, a REL file among
 * the files (vdrive_seeds.cpp). */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "framework/log.h"
#include "storage/diskimage.h"
#include "storage/vdrive.h"
#include "storage/vdrivecommand.h"
#include "storage/vdrivedir.h"
#include "storage/vdriveinternal.h"

#define VDRIVE_FUZZ_MAX_READ (1 << 20) /* bytes read from one channel */

static std::string vdrive_fuzz_path;

static void vdrive_fuzz_setup(void)
{
    char dir[] = "/tmp/zemu-fuzz-vdrive-XXXXXX";
    if (mkdtemp(dir) == NULL)
        abort();
    vdrive_fuzz_path = std::string(dir) + "/image";
    log_init_with_file(fopen("/dev/null", "w"));
    diskimage_init();
    vdrive_init();
}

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (vdrive_fuzz_path.empty())
        vdrive_fuzz_setup();

    FILE *f = fopen(vdrive_fuzz_path.c_str(), "wb");
    if (f == NULL)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    vdrive_t *vdrive = vdrive_internal_open_image(vdrive_fuzz_path.c_str(), VDRIVE_UNIT_INTERNAL, 0);
    if (vdrive != NULL) {
        vdrive_fuzz_disk(vdrive);
        vdrive_internal_close_image(vdrive);
    }
    unlink(vdrive_fuzz_path.c_str());
    return 0;
}
