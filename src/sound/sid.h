/* Temporary stand-in until the SID glue module exists.
 *
 * sid.h - the SID chip's register area at $D400-$D7FF as the memory map and
 * the machine see it, the second SID's window and the SID snapshot. */
#ifndef ZEMU_SOUND_SID_H
#define ZEMU_SOUND_SID_H

#include "framework/types.h"

struct snapshot_s;

/* The second SID's window: start and end (exclusive) address. */
typedef struct sid_stereo_window_s {
    int enabled; /* 1 while a second SID is on */
    int start;   /* "SidStereoAddressStart" */
    int end;     /* start + 32 */
} sid_stereo_window_t;

extern sid_stereo_window_t sid_stereo_window;

/* Page functions for $D400-$D7FF (registers repeat every 32 bytes). */
BYTE sid_read(WORD addr);
void sid_store(WORD addr, BYTE byte);
BYTE sid2_read(WORD addr);
void sid2_store(WORD addr, BYTE byte);

void sid_reset(void);
void sid_set_machine_parameter(int cycles_per_second);
/* Setter of "SidStereoAddressStart" (registered by the machine). */
int sid_set_stereo_address(int value, void *param);

int sid_resources_init(void);
int sid_cmdline_options_init(void);

/* "SID" and "SIDEXTENDED". 0 or -1. */
int sid_snapshot_write_module(struct snapshot_s *s);
int sid_snapshot_read_module(struct snapshot_s *s);

#endif
