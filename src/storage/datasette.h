/* datasette.h - the cassette deck at the level of its signal: pulses of a
 * TAP image on the cassette read line, recording from the write line, the
 * buttons, the motor, winding and the tape counter. See datasette.cpp. */
#ifndef ZEMU_STORAGE_DATASETTE_H
#define ZEMU_STORAGE_DATASETTE_H

#include "framework/types.h"

struct snapshot_s;
struct tap_s;

/* The buttons; values 0-4 are also the deck modes kept in tap_t. */
typedef enum datasette_control_e : int {
    DATASETTE_CONTROL_STOP = 0,
    DATASETTE_CONTROL_START = 1, /* PLAY */
    DATASETTE_CONTROL_FORWARD = 2,
    DATASETTE_CONTROL_REWIND = 3,
    DATASETTE_CONTROL_RECORD = 4,
    DATASETTE_CONTROL_RESET = 5,        /* stop and rewind to the start */
    DATASETTE_CONTROL_RESET_COUNTER = 6 /* the counter shows 000 here */
} datasette_control_t;

/* ------------------------------------------------------------------------ */
/* Set-up */
int datasette_resources_init(void);
int datasette_cmdline_options_init(void);
/* The alarm "Datasette", the clock-guard callback, the machine's cycles
   per second. */
void datasette_init(void);
/* A machine reset: with "DatasetteResetWithCPU" the tape stops and
   rewinds (not when autostart asked for the reset: it has positioned
   the tape). */
void datasette_reset(void);

/* The TAP image in the deck, or NULL for none; the tape layer owns it. */
void datasette_set_tape_image(struct tap_s *image);

/* ------------------------------------------------------------------------ */
/* The computer's lines */
/* The motor line changed: 1 = the motor runs. */
void datasette_set_motor(int on);
/* The write line changed: any non-zero level is the rising edge. */
void datasette_write_bit(int level);

/* ------------------------------------------------------------------------ */
/* Buttons */
/* A button pressed by the user, a hot key or autostart (DATASETTE_CONTROL_*):
   recorded as an event; ignored while events are played back. */
void datasette_control(int command);
/* Replays a recorded button (4 bytes, lowest first). */
void datasette_event_playback(cycle_count_t offset, void *data);

/* The next duration in cycles moving forward (+1) or backward (-1); 0 at
   the end of the tape. */
long datasette_read_gap(int direction);

/* The clock-guard rebase of the main clock. */
void datasette_clock_overflow_callback(cycle_count_t amount, void *data);

/* ------------------------------------------------------------------------ */
/* Snapshot */
/* The "DATASETTE" module; reading a snapshot without it changes nothing.
   0 or -1. */
int datasette_snapshot_write_module(struct snapshot_s *s);
int datasette_snapshot_read_module(struct snapshot_s *s);

#endif
