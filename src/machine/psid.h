/* psid.h - SID-player mode: PSID/RSID music files, the relocatable player
 * driver, tune selection and the play-time counter. See psid.cpp. */
#ifndef ZEMU_MACHINE_PSID_H
#define ZEMU_MACHINE_PSID_H

#include "framework/types.h"

/* Settings ("PSIDKeepEnv", "PSIDTune") and options ("-pal", "-ntsc",
   "-ntscold", "-zsid", "-keepenv", "-tune"); both registered only in
   SID-player mode. 0 or -1. */
int psid_resources_init(void);
int psid_cmdline_options_init(void);

/* Reads a PSID/RSID file, replacing any loaded one. 0; -1 when the content
   is no valid PSID file, -2 when the file cannot be opened or read; with
   no file loaded either way. The reasons go to the log "Zsid". */
int psid_load_file(const char *filename);

/* Machine start-up in SID-player mode, after the ROMs are loaded: takes
   the video standard and SID model from the file (unless "PSIDKeepEnv"),
   clears $0000-$07FF and installs the relocated driver, the tune data and
   the driver's parameter block. Nothing without a loaded file. */
void psid_init_driver(void);

/* Machine reset in SID-player mode: chooses the tune, reports it and
   plants the autostart block at $8000 that makes the Kernal's reset jump
   into the driver. Nothing without a loaded file. */
void psid_init_tune(void);

/* -1 frees the loaded file and selects the default tune; any other value
   becomes the tune to play (0 = the file's start song). */
void psid_set_tune(int tune);

/* Number of songs, and the start song through default_tune; 0 for both
   without a file. */
int psid_get_tunes(int *default_tune);

/* Once per frame: one more played frame; returns the new count (0 without
   a file). */
DWORD psid_increment_frames(void);

/* Whole seconds of play for a frame count: frames x cycles per frame /
   cycles per second, with a 64-bit product (a 32-bit one wraps after about
   73 minutes of PAL play). For the machine's frame hook. */
DWORD psid_play_seconds(DWORD frames, DWORD cycles_per_frame, DWORD cycles_per_second);

/* Loads the music file for SID-player mode: psid_load_file, or -1 without
   a name. */
int c64_load_psid(const char *name);

#endif
