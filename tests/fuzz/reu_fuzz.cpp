/* reu_fuzz.cpp - the RAM expansion unit's readers of outside data: any
 * bytes as its image file, read when a 128 KB unit is switched on (only a
 * file of exactly that size is taken; any other is left as it is), and as
 * a snapshot whose "REU1764" module the unit reads with the unit off and
 * on, as the memory snapshot reads it. A refused module must leave no
 * half-read state behind. Seeds: an image the unit made and wrote back,
 * and snapshots it wrote of itself after real transfers (a 128 KB unit
 * alone, a 256 KB unit inside a whole machine snapshot). */
#include "fuzzsupport.h"

#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/reu.h"

/* 4 KB of the computer's RAM stashed to the end of REU bank 1 (on a
   128 KB unit it wraps to address 0). */
static void reu_fuzz_stash(void)
{
    const BYTE regs[][2] = {{2, 0x00}, {3, 0x20}, {4, 0x00}, {5, 0xF8}, {6, 0x01},
                            {7, 0x00}, {8, 0x10}, {10, 0x00}, {1, 0x90}};
    for (auto &r : regs)
        reu_register_store(r[0], r[1]);
}

static int reu_fuzz_module_file(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if (reu_snapshot_write(s) != 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

static int write_seeds(const std::string &dir)
{
    maincpu_reset(); /* the page tables the transfers go through */
    for (int i = 0; i < 0x1000; i++)
        mem_ram_store((WORD)(0x2000 + i), (BYTE)(i * 7 + (i >> 8)));
    int rc = 0;
    rc |= resources_set_value("REUsize", 128);
    rc |= resources_set_value("REUfilename", (dir + "/image128.reu").c_str());
    rc |= resources_set_value("REU", 1); /* creates the image */
    reu_fuzz_stash();
    rc |= reu_fuzz_module_file(dir + "/unit128.zsn");
    rc |= resources_set_value("REU", 0); /* writes the stashed bytes to it */
    rc |= resources_set_value("REUfilename", "");
    rc |= resources_set_value("REUsize", 256);
    rc |= resources_set_value("REU", 1);
    reu_fuzz_stash();
    rc |= c64_write_snapshot((dir + "/machine256.zsn").c_str(), 0, 0, 0);
    rc |= resources_set_value("REU", 0);
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *file = fuzz_input_file(data, size, ".reu");

    /* The image; one that was read is written back unchanged. */
    resources_set_value("REUsize", 128);
    resources_set_value("REUfilename", file);
    resources_set_value("REU", 1);
    resources_set_value("REU", 0);
    resources_set_value("REUfilename", "");

    for (int on = 0; on < 2; on++) {
        resources_set_value("REUsize", 128);
        resources_set_value("REU", on);
        BYTE major = 0, minor = 0;
        snapshot_t *s = snapshot_open(file, &major, &minor, "C64");
        if (s != nullptr) {
            reu_enabled_flag = reu_snapshot_read(s) == 0 ? 1 : 0;
            snapshot_close(s);
        }
        resources_set_value("REU", 0);
    }
    return 0;
}
