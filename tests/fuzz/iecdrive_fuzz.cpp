/* iecdrive_fuzz.cpp - any file as a snapshot holding the chip modules of
 * the serial-bus drives: "1541VIA1D0" of a 1541, "1541VIA1D1" and
 * "CIA1571D1" of a 1571, "CIA1581D2" of a 1581. Their readers put the
 * lines back on the serial bus and the 1571's port A switches clock and
 * side; each module read is followed by a short catch-up of its drive, so
 * that the timers and interrupts the reader let in also run. Seeds:
 * snapshots the family's own writer made of the three drives with their
 * ports, timers and interrupts set. */
#include "fuzzsupport.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "drive/iecdrive.h"
#include "framework/snapshot.h"
#include "machine/c64iecbus.h"

static const int fuzz_types[3] = {DRIVE_TYPE_1541, DRIVE_TYPE_1571, DRIVE_TYPE_1581};

/* ------------------------------------------------------------------------
 * Seeds */

/* Register writes through the drive's map, once the drive has run from
   its reset: port outputs on the bus, the timers running with their
   interrupts enabled, the 1571's side 1. */
static void fuzz_drive_setup(unsigned int number)
{
    drive_context_t *drv = drive_contexts[number];
    drivecpu_execute(drv, drv->cpu->synced_main_clock + 100);
    static const WORD via[][2] = {{0x1802, 0x1A}, {0x1800, 0x0A}, {0x1803, 0x26}, {0x1801, 0x24},
                                  {0x1804, 0x40}, {0x1805, 0x00}, {0x1808, 0x80},
                                  {0x1809, 0x00}, {0x180B, 0x40}, {0x180E, 0xE2}};
    static const WORD cia[][2] = {{0x4002, 0x41}, {0x4000, 0x41}, {0x4003, 0x1A}, {0x4001, 0x12},
                                  {0x4004, 0x30}, {0x4005, 0x00}, {0x400D, 0x83},
                                  {0x400E, 0x11}, {0x4008, 0x00}};
    if (fuzz_types[number] != DRIVE_TYPE_1581)
        for (const auto &w : via)
            drivecpu_store(drv, w[0], (BYTE)w[1]);
    if (fuzz_types[number] != DRIVE_TYPE_1541)
        for (const auto &w : cia)
            drivecpu_store(drv, w[0], (BYTE)w[1]);
    drivecpu_execute(drv, drv->cpu->synced_main_clock + 300);
}

static int write_seeds(const std::string &dir)
{
    std::string name = dir + "/drives.zsn";
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    for (unsigned int i = 0; i < 3; i++) {
        fuzz_drive_setup(i);
        if (iecdrive_snapshot_write(drive_contexts[i], s) < 0) {
            snapshot_abort(s);
            return -1;
        }
    }
    return snapshot_close(s);
}

/* ------------------------------------------------------------------------
 * The modules of the input */

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_drives_init();
    iecbus_init();
    c64_iecbus_init();
    for (unsigned int i = 0; i < 3; i++)
        fuzz_drive_start(i, fuzz_types[i]);
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_drive_read_modules(fuzz_input_file(data, size, ".zsn"), 3, iecdrive_snapshot_read);
    return 0;
}
