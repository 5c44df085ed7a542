/* driverom.cpp - the drive DOS ROMs as a whole: drive start-up lets the
 * families load every model's ROM (until then their loaders only record
 * file names), and each drive's own ROM image gets the idle-trap patches.
 *
 * The patches let the drive CPU skip the DOS idle loop: a BRK there, which
 * the CPU traps (drivecpu.cpp), and a few bytes around it. A 1541 gets
 * them with idle method 2 only (BRK at $EC9B, NOPs at $EAE4, $EAE5, $EAE8
 * and $EAE9), a 1581 always (JMP $AFCA at $AF6F, BRK at $DAEE). The 1541's
 * original bytes are kept so that another idle method can put them back. */
#include "drive/driverom.h"

#include "machine/c64drive.h"

log_t driverom_log = LOG_INVALID;
int driverom_load_enabled = 0;

const WORD driverom_idle_addr_1541[5] = {0xEC9B, 0xEAE4, 0xEAE5, 0xEAE8, 0xEAE9};

void driverom_log_init(void)
{
    if (driverom_log == LOG_INVALID)
        driverom_log = log_open("DriveROM");
}

int driverom_load_all(void)
{
    driverom_load_enabled = 1;
    c64_drive_rom_load();
    if (c64_drive_rom_check_loaded(DRIVE_TYPE_ANY) < 0) {
        log_error(driverom_log,
                  "No ROM image found at all!  Hardware-level emulation is not available.");
        return -1;
    }
    return 0;
}

static void driverom_patch(drive_t *drive, WORD addr, BYTE value)
{
    drive->rom[addr & 0x7FFF] = value;
}

void driverom_idle_patch_1541(drive_t *drive)
{
    driverom_patch(drive, 0xEAE4, 0xEA);
    driverom_patch(drive, 0xEAE5, 0xEA);
    driverom_patch(drive, 0xEAE8, 0xEA);
    driverom_patch(drive, 0xEAE9, 0xEA);
    driverom_patch(drive, 0xEC9B, 0x00);
}

void driverom_idle_restore_1541(drive_t *drive)
{
    for (unsigned int i = 0; i < 5; i++)
        driverom_patch(drive, driverom_idle_addr_1541[i], drive->idle_patch_saved[i]);
}

void driverom_set_idle_traps(drive_t *drive)
{
    switch (drive->type) {
    case DRIVE_TYPE_1541:
        for (unsigned int i = 0; i < 5; i++)
            drive->idle_patch_saved[i] = drive->rom[driverom_idle_addr_1541[i] & 0x7FFF];
        if (drive->idle_method == DRIVE_IDLE_TRAP_IDLE)
            driverom_idle_patch_1541(drive);
        break;
    case DRIVE_TYPE_1581:
        driverom_patch(drive, 0xAF6F, 0x4C); /* JMP $AFCA */
        driverom_patch(drive, 0xAF70, 0xCA);
        driverom_patch(drive, 0xAF71, 0xAF);
        driverom_patch(drive, 0xDAEE, 0x00);
        break;
    default:
        break;
    }
}
