/* drivecpu_fuzz.cpp - any file as a snapshot holding the drive CPU modules
 * "DRIVECPU0" (a 1541: 2 KB of RAM) and "DRIVECPU1" (a 1581: 8 KB); each
 * module read is followed by a short catch-up of its drive, so that a
 * state the reader let in (clock, fraction, overshoot, interrupt flags)
 * must also run. Seeds: snapshots the drive CPUs' own writer made of both
 * drives, with and without a pending interrupt. */
#include "fuzzsupport.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "framework/interrupt.h"
#include "framework/snapshot.h"

/* ------------------------------------------------------------------------
 * Seeds */

static int write_snapshot(const std::string &name, bool drive0, bool drive1)
{
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if ((drive0 && drivecpu_snapshot_write_module(drive_contexts[0], s) < 0)
        || (drive1 && drivecpu_snapshot_write_module(drive_contexts[1], s) < 0)) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

static int write_seeds(const std::string &dir)
{
    for (unsigned int i = 0; i < 2; i++) {
        drive_context_t *drv = drive_contexts[i];
        drivecpu_execute(drv, drv->cpu->synced_main_clock + 20000);
        for (unsigned int a = 0; a < DRIVECPU_RAM_SIZE; a++)
            drv->cpu_data->ram[a] = (BYTE)(a * 13 + i);
    }
    if (write_snapshot(dir + "/both.zsn", true, true) < 0
        || write_snapshot(dir + "/drive8.zsn", true, false) < 0)
        return -1;
    interrupt_status_t *cs = drive_contexts[1]->cpu->interrupt_status;
    unsigned int source = interrupt_add_source(cs, "Fuzz");
    interrupt_set_irq(cs, source, 1, *drive_contexts[1]->clock);
    interrupt_set_nmi(cs, source, 1, *drive_contexts[1]->clock);
    return write_snapshot(dir + "/pending.zsn", false, true);
}

/* ------------------------------------------------------------------------
 * The modules of the input */

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_drives_init();
    fuzz_drive_start(0, DRIVE_TYPE_1541);
    fuzz_drive_start(1, DRIVE_TYPE_1581);
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_drive_read_modules(fuzz_input_file(data, size, ".zsn"), 2,
                            drivecpu_snapshot_read_module);
    return 0;
}
