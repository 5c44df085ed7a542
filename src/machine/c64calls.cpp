/* c64calls.cpp - the machine's entries for the RESTORE key and the
 * whole-machine snapshot, as the keyboard, the menu, the monitor and event
 * recording call them. */
#include "machine/c64.h"
#include "machine/c64keyboard.h"
#include "machine/c64snapshot.h"

int c64_set_restore_key(int pressed)
{
    c64_restore_key_nmi(pressed);
    return 1;
}

int c64_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode)
{
    return c64_snapshot_write_modules(name, save_roms, save_disks, event_mode);
}

int c64_read_snapshot(const char *name, int event_mode)
{
    return c64_snapshot_read_modules(name, event_mode);
}
