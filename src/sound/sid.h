/* sid.h - the SID chip as the machine sees it: register access at
 * $D400-$D7FF and for the second SID, the register shadows, the SID
 * settings and options, the engine choice with the engine operations the
 * sound core calls, and the "SID" and "SIDEXTENDED" snapshot modules.
 * See sid.cpp. */
#ifndef ZEMU_SOUND_SID_H
#define ZEMU_SOUND_SID_H

#include "framework/types.h"

struct snapshot_s;

/* ------------------------------------------------------------------------
 * The second SID */

/* The second SID's window, read by the machine's I/O areas. */
typedef struct sid_stereo_window_s {
    int enabled; /* "SidStereo": non-zero while a second SID is on */
    int start;   /* "SidStereoAddressStart" */
    int end;     /* start + 32, exclusive */
} sid_stereo_window_t;

extern sid_stereo_window_t sid_stereo_window;

/* ------------------------------------------------------------------------
 * Engines */

/* The state of one chip inside an engine. Each engine has a record of its
   own (velox_state_t, cyclon_chip_t) and converts the pointer. */
typedef struct sid_engine_state_s sid_engine_state_t;

/* The engine-independent state of one SID, in the field order of the
   "SIDEXTENDED" module (82 bytes there). */
typedef struct sid_snapshot_state_s {
    BYTE sid_register[32];      /* the chip's registers */
    BYTE bus_value;             /* last byte written to any register */
    DWORD bus_value_ttl;        /* cycles until the bus value decays */
    DWORD accumulator[3];       /* oscillator phase, voices 1 to 3 */
    DWORD shift_register[3];    /* noise shift registers */
    WORD rate_counter[3];       /* envelope rate counters */
    WORD exponential_counter[3];
    BYTE envelope_counter[3];
    BYTE envelope_state[3];     /* 0 attack, 1 decay and sustain, 2 release */
    BYTE hold_zero[3];
} sid_snapshot_state_t;

/* The operations of one engine. The glue copies the chosen engine's record
   at every open; the sound core reaches it through the sid_sound_machine_*
   forwarders below. */
typedef struct sid_engine_s {
    /* A new state on the chip's 32 register bytes; NULL on failure. */
    sid_engine_state_t *(*open)(const BYTE *sidstate);
    /* Set up for a sample rate and a machine clock: 1 ok, 0 failure. */
    int (*init)(sid_engine_state_t *psid, int speed, int cycles_per_sec);
    /* Frees the state. */
    void (*close)(sid_engine_state_t *psid);
    /* A register read (0..31) at the main CPU's clock. */
    BYTE (*read)(sid_engine_state_t *psid, WORD addr);
    /* A register store at the main CPU's clock. */
    void (*store)(sid_engine_state_t *psid, WORD addr, BYTE byte);
    /* The chip's reset at the clock. */
    void (*reset)(sid_engine_state_t *psid, cycle_count_t cpu_clk);
    /* Writes at most nr samples at pbuf[0], pbuf[interleave], ... and returns
       how many it made. An engine that works from clocks consumes *delta_t
       (cycles) and leaves in it what it could not fit; one that works from
       samples makes exactly nr and leaves *delta_t alone. */
    int (*calculate_samples)(sid_engine_state_t *psid, int16_t *pbuf, int nr, int interleave,
                             int *delta_t);
    /* The clock guard moved the main clock back by sub. */
    void (*prevent_clk_overflow)(sid_engine_state_t *psid, cycle_count_t sub);
    /* A new text describing the state (the "dump" device's per-frame text). */
    char *(*dump_state)(sid_engine_state_t *psid);
    /* Fill in / take over the engine-independent state. */
    void (*state_read)(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);
    void (*state_write)(sid_engine_state_t *psid, sid_snapshot_state_t *sid_state);
} sid_engine_t;

/* "SidEngine" values. */
#define SID_ENGINE_VELOX 0
#define SID_ENGINE_CYCLON 1

/* ------------------------------------------------------------------------
 * Register access (the memory map's page functions) */

/* $D400-$D7FF: registers repeat every 32 bytes; with the second SID on,
   addresses inside its window reach chip 1. */
BYTE sid_read(WORD addr);
void sid_store(WORD addr, BYTE byte);
/* The second SID placed in an I/O area: always chip 1. */
BYTE sid2_read(WORD addr);
void sid2_store(WORD addr, BYTE byte);

/* ------------------------------------------------------------------------
 * Machine entries */

/* Resets the sound and clears both register shadows. */
void sid_reset(void);
void sid_set_machine_parameter(long cycles_per_second);
/* Chip 0 or 1's 32-byte register shadow. */
BYTE *sid_get_status_regs(int chipno);
/* Setter of "SidStereoAddressStart" (registered by the machine). */
int sid_set_stereo_address(int value, void *param);

/* Choose the read and store callbacks (from the "Sound" and "SidEngine"
   setters). */
void sid_set_sound_enabled(int on);
int sid_set_engine(int engine);

int sid_resources_init(void);
int sid_cmdline_options_init(void);

/* ------------------------------------------------------------------------
 * The sound core's engine operations */

/* Opens chip 0 or 1 with the engine "SidEngine" names; NULL on failure. */
sid_engine_state_t *sid_sound_machine_open(int chipno);
int sid_sound_machine_init(sid_engine_state_t *psid, int speed, int cycles_per_sec);
void sid_sound_machine_close(sid_engine_state_t *psid);
BYTE sid_sound_machine_read(sid_engine_state_t *psid, WORD addr);
void sid_sound_machine_store(sid_engine_state_t *psid, WORD addr, BYTE byte);
void sid_sound_machine_reset(sid_engine_state_t *psid, cycle_count_t cpu_clk);
int sid_sound_machine_calculate_samples(sid_engine_state_t *psid, int16_t *pbuf, int nr,
                                        int interleave, int *delta_t);
void sid_sound_machine_prevent_clk_overflow(sid_engine_state_t *psid, cycle_count_t sub);
char *sid_sound_machine_dump_state(sid_engine_state_t *psid);
/* Tests: a record used in place of Velox's (engine 0) or Cyclon's (1) from
   the next open on; NULL restores the engine's own. */
void sid_set_engine_override(int engine, const sid_engine_t *ops);
/* 1 when the engine opened last makes samples from clock deltas (Cyclon). */
int sid_sound_machine_cycle_based(void);
/* 2 with the second SID on, else 1. */
int sid_sound_machine_channels(void);
/* The engine state of a chip through the engine; nothing when the chip
   has no open engine. */
void sid_state_read(int chipno, sid_snapshot_state_t *sid_state);
void sid_state_write(int chipno, sid_snapshot_state_t *sid_state);

/* ------------------------------------------------------------------------
 * Snapshot */

/* "SID" and then "SIDEXTENDED". 0 or -1. */
int sid_snapshot_write_module(struct snapshot_s *s);
/* "SID" (its failure fails), then "SIDEXTENDED" (may be missing). */
int sid_snapshot_read_module(struct snapshot_s *s);

#endif
