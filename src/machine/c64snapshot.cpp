/* c64snapshot.cpp - the machine's snapshot writer and reader. Snapshots are
 * taken and restored between two instructions of the main CPU (from the
 * menu, the monitor, event recording and playback, autostart). The lazily
 * run parts (sound, drive CPUs) are brought up to the main clock first;
 * then every component writes its module in this order: MAINCPU, the
 * memory modules (C64MEM, C64ROM, REU1764), CIA1, CIA2, the SID modules,
 * the drives, VIC-II, EVENT, the tape modules. Reading walks the same
 * order; each reader finds its module by name. */
#include "machine/c64snapshot.h"

#include "app/machine.h"
#include "drive/drivecpu.h"
#include "drive/drivesnapshot.h"
#include "framework/event.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "machine/c64.h"
#include "machine/ciacore.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "storage/tapesnapshot.h"
#include "video/vicii.h"

int c64_snapshot_write_modules(const char *name, int save_roms, int save_disks, int event_mode)
{
    snapshot_t *s = snapshot_create(name, C64_SNAPSHOT_MAJOR, C64_SNAPSHOT_MINOR, "C64");

    if (s == nullptr)
        return -1;

    sound_snapshot_prepare();
    drivecpu_execute_all(maincpu_clk);

    if (maincpu_snapshot_write_module(s) < 0
        || mem_snapshot_write_module(s, save_roms) < 0
        || ciacore_snapshot_write_module(machine_context.cia1, s) < 0
        || ciacore_snapshot_write_module(machine_context.cia2, s) < 0
        || sid_snapshot_write_module(s) < 0
        || drive_snapshot_write_module(s, save_disks, save_roms) < 0
        || vicii_snapshot_write_module(s) < 0
        || event_snapshot_write_module(s, event_mode) < 0
        || tape_snapshot_write_module(s, save_disks) < 0) {
        /* Nothing of the new snapshot is left; an earlier file of the name
           stays as it was. */
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

int c64_snapshot_read_modules(const char *name, int event_mode)
{
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(name, &major, &minor, "C64");

    if (s == nullptr)
        return -1;

    if (major != C64_SNAPSHOT_MAJOR || minor != C64_SNAPSHOT_MINOR) {
        log_error(LOG_GENERAL, "Snapshot version (%d.%d) not valid: expecting %d.%d.", major,
                  minor, C64_SNAPSHOT_MAJOR, C64_SNAPSHOT_MINOR);
        goto fail;
    }

    vicii_snapshot_prepare();

    if (maincpu_snapshot_read_module(s) < 0
        || mem_snapshot_read_module(s) < 0
        || ciacore_snapshot_read_module(machine_context.cia1, s) < 0
        || ciacore_snapshot_read_module(machine_context.cia2, s) < 0
        || sid_snapshot_read_module(s) < 0
        || drive_snapshot_read_module(s) < 0
        || vicii_snapshot_read_module(s) < 0
        || event_snapshot_read_module(s, event_mode) < 0
        || tape_snapshot_read_module(s) < 0)
        goto fail;

    snapshot_close(s);
    sound_snapshot_finish();
    return 0;

fail:
    /* The machine restarts rather than run on from a half-restored
       state. */
    snapshot_close(s);
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return -1;
}
