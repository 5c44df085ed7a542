/* c64snapshot.cpp - the machine's snapshot writer and reader. Snapshots are
 * taken and restored between two instructions of the main CPU (from the
 * menu, the monitor, event recording and playback, autostart). The lazily
 * run parts (sound, drive CPUs) are brought up to the main clock first;
 * then every component writes its module in this order: MAINCPU, the
 * memory modules (C64MEM, C64ROM, REU1764), CIA1, CIA2, the SID modules,
 * the drives, VIC-II, EVENT, the tape modules. Reading walks the same
 * order; each reader finds its module by name.
 *
 * Before anything is restored the reader switches to the snapshot's video
 * standard (without the reset a change of the setting brings): the one
 * "DRIVE" names, else the one whose line length and line count put
 * MAINCPU's clock at the raster cycle and line of "VIC-II". */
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

/* ------------------------------------------------------------------------ */
/* The video standard of a snapshot */

#define C64_SNAPSHOT_VICII_RASTER 1116 /* the raster cycle's offset in "VIC-II" */

/* MAINCPU's clock and the raster cycle and line "VIC-II" stands at; 0 or
   -1. */
static int c64_snapshot_raster(snapshot_t *s, DWORD *clk, BYTE *cycle, WORD *line)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "MAINCPU", &major, &minor);
    if (m == nullptr)
        return -1;
    int rc = snapshot_module_read_dword(m, clk);
    snapshot_module_close(m);
    if (rc < 0 || (m = snapshot_module_open(s, "VIC-II", &major, &minor)) == nullptr)
        return -1;
    BYTE before[C64_SNAPSHOT_VICII_RASTER];
    rc = snapshot_module_read_byte_array(m, before, sizeof before) < 0
                 || snapshot_module_read_byte(m, cycle) < 0
                 || snapshot_module_read_word(m, line) < 0
             ? -1
             : 0;
    snapshot_module_close(m);
    return rc;
}

static int c64_snapshot_standard_fits(int standard, DWORD clk, BYTE cycle, WORD line)
{
    DWORD per_line, lines;
    switch (standard) {
    case MACHINE_SYNC_PAL:
        per_line = C64_PAL_CYCLES_PER_LINE;
        lines = C64_PAL_SCREEN_LINES;
        break;
    case MACHINE_SYNC_NTSC:
        per_line = C64_NTSC_CYCLES_PER_LINE;
        lines = C64_NTSC_SCREEN_LINES;
        break;
    case MACHINE_SYNC_NTSCOLD:
        per_line = C64_NTSCOLD_CYCLES_PER_LINE;
        lines = C64_NTSCOLD_SCREEN_LINES;
        break;
    default:
        return 0;
    }
    return clk % per_line == cycle && clk / per_line % lines == line;
}

/* The snapshot's standard, becoming the machine's and the setting's
   value; -1 when none fits. A snapshot that fits two standards cannot be
   told apart: the current one is kept when it fits. */
static int c64_snapshot_video_standard(snapshot_t *s)
{
    int standard;
    if (drive_snapshot_video_standard(s, &standard) < 0) {
        static const int standards[] = {MACHINE_SYNC_PAL, MACHINE_SYNC_NTSC, MACHINE_SYNC_NTSCOLD};
        DWORD clk;
        BYTE cycle;
        WORD line;
        standard = 0;
        if (c64_snapshot_raster(s, &clk, &cycle, &line) == 0) {
            if (c64_snapshot_standard_fits(c64_video_standard, clk, cycle, line))
                standard = c64_video_standard;
            for (unsigned int i = 0; i < 3 && standard == 0; i++)
                if (c64_snapshot_standard_fits(standards[i], clk, cycle, line))
                    standard = standards[i];
        }
    }
    if (standard != MACHINE_SYNC_PAL && standard != MACHINE_SYNC_NTSC
        && standard != MACHINE_SYNC_NTSCOLD) {
        log_error(LOG_GENERAL, "Snapshot matches no video standard.");
        return -1;
    }
    if (standard != c64_video_standard) {
        c64_video_standard = standard;
        c64_apply_timing(standard);
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Reading */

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

    if (c64_snapshot_video_standard(s) < 0) {
        /* Nothing is restored yet: the machine runs on as it was. */
        snapshot_close(s);
        return -1;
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
