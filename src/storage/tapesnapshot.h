/* tapesnapshot.h - the cassette port's part of a machine snapshot: the
 * TAP file itself ("TAPIMAGE"), the tape's position ("TAPE") and the deck
 * ("DATASETTE"). See tapesnapshot.cpp. */
#ifndef ZEMU_STORAGE_TAPESNAPSHOT_H
#define ZEMU_STORAGE_TAPESNAPSHOT_H

struct snapshot_s;

/* Nothing without a tape; "TAPIMAGE" only for a TAP and with save_image.
   0 or -1. */
int tape_snapshot_write_module(struct snapshot_s *s, int save_image);
/* A snapshot without "TAPE" leaves the port empty. 0 or -1. */
int tape_snapshot_read_module(struct snapshot_s *s);

#endif
