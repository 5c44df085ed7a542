/* autostart.h - loading and starting a program from a disk image, a tape
 * image, a snapshot or a program file by typing what a user would type.
 * See autostart.cpp. */
#ifndef ZEMU_STORAGE_AUTOSTART_H
#define ZEMU_STORAGE_AUTOSTART_H

#include "framework/types.h"

/* The progress of one autostart. */
typedef enum autostart_state_e : int {
    AUTOSTART_NONE = 0,            /* nothing to do */
    AUTOSTART_ERROR = 1,           /* failed; idle until the next autostart */
    AUTOSTART_HASTAPE = 2,         /* waiting for "READY." to type the tape LOAD */
    AUTOSTART_PRESSPLAYONTAPE = 3, /* waiting for "PRESS PLAY ON TAPE" to press PLAY */
    AUTOSTART_LOADINGTAPE = 4,     /* waiting for "READY." to type RUN */
    AUTOSTART_HASDISK = 5,         /* waiting for "READY." to type the disk LOAD */
    AUTOSTART_LOADINGDISK = 6,     /* loading through the traps; ended by end of file */
    AUTOSTART_HASSNAPSHOT = 7,     /* waiting for "READY." to restore the snapshot */
    AUTOSTART_DONE = 8             /* finished */
} autostart_state_t;

/* What happens after the load. */
typedef enum autostart_mode_e : int {
    AUTOSTART_MODE_RUN = 0, /* RUN is typed ("-autostart") */
    AUTOSTART_MODE_LOAD = 1 /* only loaded ("-autoload") */
} autostart_mode_t;

/* Answers of autostart_check_screen. */
#define AUTOSTART_SCREEN_MATCH 0
#define AUTOSTART_SCREEN_MISMATCH 1
#define AUTOSTART_SCREEN_NOT_YET 2

/* ------------------------------------------------------------------------ */
/* Set-up */

/* The cycles after a reset before the screen is looked at (0 leaves
   autostart off), whether "DriveTrueEmulation" is switched around a disk
   load, and the Kernal's cursor blink switch, screen line pointer, cursor
   column and line length addresses (a negative line length is the length
   itself, negated). 0, or -1 when the log cannot be opened. */
int autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation, int blnsw,
                   int pnt, int pntr, int lnmx);
/* Frees the remembered program name. */
void autostart_shutdown(void);

/* ---- starting ----
   Each returns 0 when autostart has begun (the machine resets), -1 when
   not. program_name may be NULL; program_number counts directory or tape
   entries from 1, 0 meaning none; mode is an autostart_mode_t. */

/* Tries the file as a disk image, a tape image, a snapshot and a program
   file, in that order. */
int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int mode);
int autostart_disk(const char *file_name, const char *program_name, unsigned int program_number,
                   unsigned int mode);
int autostart_tape(const char *file_name, const char *program_name, unsigned int program_number,
                   unsigned int mode);
int autostart_snapshot(const char *file_name);
/* A PRG or P00 file, served from its directory by unit 8. */
int autostart_prg(const char *file_name, unsigned int mode);
/* What is attached already: unit 1 (tape) or 8 (disk). */
int autostart_device(int unit);

/* ------------------------------------------------------------------------ */
/* The machine's calls */

/* Once per frame: looks at the screen and types the next command. */
void autostart_advance(void);
/* Every machine reset: a reset autostart did not ask for ends it. */
void autostart_reset(void);
/* 1 while the reset under way was asked for by autostart (the datasette
   then keeps the tape where autostart put it); cleared by
   autostart_reset. */
int autostart_reset_requested(void);
/* Sets that mark without a reset: for tests of the reset's other
   consumers, which run without the CPU. */
void autostart_set_reset_requested(int requested);

/* ------------------------------------------------------------------------ */
/* The screen */

/* Compares text (ASCII, upper case) with the screen line above the cursor,
   or with the cursor's own line when on_cursor_line is set: one of the
   AUTOSTART_SCREEN_* answers. */
int autostart_check_screen(const char *text, int on_cursor_line);

#endif
