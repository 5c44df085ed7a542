/* eventsnapshot.h - the machine snapshot of the event recorder's tests: a
 * snapshot file that holds only the "EVENT" module, written and read the
 * way the machine snapshot writes and reads that module. */
#ifndef ZEMU_TESTS_EVENTSNAPSHOT_H
#define ZEMU_TESTS_EVENTSNAPSHOT_H

#include "framework/event.h"
#include "framework/snapshot.h"

/* 0 or -1, as the machine snapshot's entries. */
inline int eventsnapshot_write(const char *name, int event_mode)
{
    snapshot_t *s = snapshot_create(name, 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if (event_snapshot_write_module(s, event_mode) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

inline int eventsnapshot_read(const char *name, int event_mode)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, "C64");
    if (s == nullptr)
        return -1;
    int r = event_snapshot_read_module(s, event_mode);
    snapshot_close(s);
    return r;
}

#endif
