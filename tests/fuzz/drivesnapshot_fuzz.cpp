/* drivesnapshot_fuzz.cpp - the drives' part of a machine snapshot read from
 * any bytes: "DRIVE" (both units' mechanism records), the CPU and chip
 * modules of the units it enables, "GCRIMAGE%i" (a raw disk),
 * "IMAGE%i" (the sectors of a D81, D80 or D82, put into a temporary image
 * and attached), "DRIVEROM%i" and the virtual drives' modules, on the
 * whole machine with hardware drives (a 1541 and a 1571 on synthetic
 * ROMs). A read that took the modules is followed by a few hundred cycles
 * of the drives, so the head, the rotation and the chips the readers let
 * in also run; a refused one by the machine's reset. Seeds: what the
 * drives' own writer made of a 1541 with a raw disk beside a 1571 (with
 * ROMs and without), and of a 1581 with a D81. */
#include "fuzzsupport.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/machine.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivesnapshot.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/maincpu.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "support/c64machine.h"

static std::string drivesnap_dir; /* the scratch folder */

/* A drive ROM that idles: every vector leads to JMP $FF00. */
static std::string drivesnap_rom(size_t size)
{
    std::string rom(size, '\0');
    size_t ff00 = size - 0x100;
    rom[ff00] = 0x4C;
    rom[ff00 + 2] = (char)0xFF;
    for (size_t v = size - 6; v < size; v += 2)
        rom[v + 1] = (char)0xFF;
    return rom;
}

/* The machine with a 1541 on unit 8 and a 1571 on unit 9, once. */
static void drivesnap_start(void)
{
    if (!drivesnap_dir.empty())
        return;
    std::string input = fuzz_input_file((const uint8_t *)"", 0, ".tmp");
    drivesnap_dir = input.substr(0, input.rfind('/'));
    std::string roms = drivesnap_dir + "/roms";
    mkdir(roms.c_str(), 0755);
    if (fuzz_write(roms, "kernal", std::string(8192, '\0')) < 0
        || fuzz_write(roms, "basic", std::string(8192, '\0')) < 0
        || fuzz_write(roms, "chargen", std::string(4096, '\0')) < 0
        || fuzz_write(roms, "dos1541", drivesnap_rom(0x4000)) < 0
        || fuzz_write(roms, "dos1571", drivesnap_rom(0x8000)) < 0
        || fuzz_write(roms, "dos1581", drivesnap_rom(0x8000)) < 0) {
        perror(roms.c_str());
        exit(1);
    }
    c64machine_start_with(roms, {{"LogFileName", "/dev/null"}, {"Drive9Type", "1571"}}, {});
    maincpu_reset();
    if (!drive_init_done || !drive_contexts[0]->drive->enabled
        || !drive_contexts[1]->drive->enabled) {
        fprintf(stderr, "drivesnapshot_fuzz: the hardware drives did not start\n");
        exit(1);
    }
}

/* ------------------------------------------------------------------------
 * Seeds */

static void drivesnap_run(cycle_count_t cycles)
{
    maincpu_clk += cycles;
    drivecpu_execute_all(maincpu_clk);
}

static int drivesnap_write(const std::string &path, int save_disks, int save_roms)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    drivecpu_execute_all(maincpu_clk);
    if (drive_snapshot_write_module(s, save_disks, save_roms) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

static int drivesnap_disk(const std::string &path, int type, unsigned int unit)
{
    return diskimage_create(path.c_str(), type) < 0 || attach_disk(unit, path.c_str()) < 0 ? -1 : 0;
}

static int write_seeds(const std::string &dir)
{
    drivesnap_start();
    int rc = drivesnap_disk(drivesnap_dir + "/seed.d64", DISKIMAGE_TYPE_D64, 8);
    /* The head somewhere on track 20, the disk turning under it. */
    drive_set_half_track(40, drive_contexts[0]->drive);
    drivesnap_run(30000);
    rc |= drivesnap_write(dir + "/raw.zsn", 1, 1);
    rc |= drivesnap_write(dir + "/plain.zsn", 0, 0);
    rc |= resources_set_value("Drive8Type", DRIVE_TYPE_1581);
    rc |= drivesnap_disk(drivesnap_dir + "/seed.d81", DISKIMAGE_TYPE_D81, 8);
    drivesnap_run(30000);
    rc |= drivesnap_write(dir + "/d81.zsn", 1, 0);
    return rc != 0 ? 1 : 0;
}

/* ------------------------------------------------------------------------
 * The modules of the input */

/* A raw disk's module alone is 1,110,200 bytes, more than the fuzzer's
   own limit of 1 MB: the inputs may be as long as the seeds, unless the
   command line says otherwise. */
static void drivesnap_max_len(int *argc, char ***argv)
{
    static std::vector<char *> args;
    static char max_len[] = "-max_len=1200000";
    for (int i = 1; i < *argc; i++)
        if (strncmp((*argv)[i], "-max_len=", 9) == 0)
            return;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, max_len);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    drivesnap_max_len(argc, argv);
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    drivesnap_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(fuzz_input_file(data, size, ".zsn"), &major, &minor, "C64");
    if (s == nullptr)
        return 0;
    int rc = drive_snapshot_read_module(s);
    snapshot_close(s);
    if (rc == 0)
        drivesnap_run(300);
    else
        machine_reset(); /* as the machine's reader has it */
    return 0;
}
