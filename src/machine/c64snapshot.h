/* c64snapshot.h - the whole-machine snapshot: one file in which every
 * component writes its own module, in a fixed order. See c64snapshot.cpp. */
#ifndef ZEMU_C64SNAPSHOT_H
#define ZEMU_C64SNAPSHOT_H

#define C64_SNAPSHOT_MAJOR 1
#define C64_SNAPSHOT_MINOR 0

/* 0, or -1 with no file left behind (an earlier file of the name stays). */
int c64_snapshot_write_modules(const char *name, int save_roms, int save_disks, int event_mode);
/* 0, or -1; a failure after anything was restored requests a soft reset. */
int c64_snapshot_read_modules(const char *name, int event_mode);

#endif
