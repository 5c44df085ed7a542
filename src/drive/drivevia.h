/* drivevia.h - the hooks every drive VIA (the 1541's and the 2031's VIA1,
 * VIA2) plugs into the VIA core alike: its interrupt line on the drive
 * CPU, and the slots a drive leaves unused. The context's owner is the
 * drive context. */
#ifndef ZEMU_DRIVE_DRIVEVIA_H
#define ZEMU_DRIVE_DRIVEVIA_H

#include "framework/types.h"

struct via_context_s;

/* The VIA's IRQ source on the drive CPU, at the drive's clock. */
void drivevia_set_int(struct via_context_s *ctx, int source, int value);
/* The same from a snapshot, without an edge. */
void drivevia_restore_int(struct via_context_s *ctx, int source, int value);

/* Unused slots. */
void drivevia_undump_nothing(struct via_context_s *ctx, BYTE byte);
void drivevia_store_nothing(struct via_context_s *ctx, BYTE byte);
void drivevia_line_nothing(struct via_context_s *ctx, int level);
/* A PCR store with nothing wired to CA2/CB2: the byte as written. */
BYTE drivevia_store_pcr_plain(struct via_context_s *ctx, BYTE byte, WORD addr);

#endif
