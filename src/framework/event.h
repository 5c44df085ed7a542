/* event.h - recording and playback of the inputs that change the machine
 * from outside. See event.cpp. */
#ifndef ZEMU_FRAMEWORK_EVENT_H
#define ZEMU_FRAMEWORK_EVENT_H

#include "framework/types.h"

struct alarm_context_s;
struct clkguard_s;
struct snapshot_s;

/* Entry types and the data each carries. */
typedef enum event_type_e : int {
    EVENT_END = 0,          /* no data: end of the list, stops playback */
    EVENT_KEYMATRIX = 1,    /* EVENT_KEYMATRIX_SIZE bytes: the 16 key-matrix row words */
    EVENT_RESTORE_KEY = 2,  /* 4 bytes: 1 pressed, 0 released */
    EVENT_JOYSTICK = 3,     /* 3 bytes: the joystick port values */
    EVENT_TAPE_CONTROL = 4, /* 4 bytes: the datasette control command */
    EVENT_START = 5,        /* start mode byte; mode 0: start snapshot name + NUL */
    EVENT_DISK_ATTACH = 6,  /* unit byte, image name + NUL ("" detaches) */
    EVENT_TAPE_ATTACH = 7,  /* unit byte, image name + NUL ("" detaches) */
    EVENT_RESET = 8         /* 4 bytes: the reset mode */
} event_type_t;

#define EVENT_NUM_TYPES 9
#define EVENT_KEYMATRIX_SIZE 64 /* 16 row words of 4 bytes */

/* Reset modes of an EVENT_RESET entry (the machine's own numbers). */
#define EVENT_RESET_MODE_SOFT 0
#define EVENT_RESET_MODE_HARD 1

/* One list entry; a new entry is all zero. */
typedef struct event_list_entry_s {
    event_type_t type;               /* EVENT_* (other values are kept and skipped) */
    cycle_count_t clk;               /* main CPU clock when recorded */
    unsigned int size;               /* data bytes */
    BYTE *data;                      /* owned copy, NULL when size is 0 */
    struct event_list_entry_s *next; /* next entry, NULL at the end */
} event_list_entry_t;

/* Replay function of one entry type: cycles late and the entry's data. */
typedef void (*event_replay_func_t)(cycle_count_t offset, void *data);

/* The whole-machine snapshot entries recording and playback use: write
   (name, with ROMs, with disks, event mode) and read (name, event mode);
   0 or -1. */
typedef int (*event_snapshot_write_func_t)(const char *name, int save_roms, int save_disks,
                                           int event_mode);
typedef int (*event_snapshot_read_func_t)(const char *name, int event_mode);

/* The machine the recorder works on. The machine glue registers it once the
   main CPU's scheduler exists and before event_init; tests register their
   own. */
typedef struct event_machine_s {
    cycle_count_t *clk;                    /* main CPU clock: entries are stamped with it */
    struct alarm_context_s *alarm_context; /* main CPU scheduler: gets the alarm "Event" */
    struct clkguard_s *clk_guard;          /* guard of *clk (entries from before a rebase);
                                              may be NULL */
    void (*trigger_reset)(int mode);       /* asks for a reset, EVENT_RESET_MODE_* */
    event_snapshot_write_func_t write_snapshot; /* the machine snapshot with "EVENT" */
    event_snapshot_read_func_t read_snapshot;   /* reads one back */
    void (*report_error)(const char *text);     /* an error box over the running machine */
} event_machine_t;

/* Copies the record in; NULL forgets the machine (nothing is recorded or
   played back against it then). */
void event_set_machine(const event_machine_t *machine);

int event_resources_init(void);
int event_cmdline_options_init(void);
void event_init(void);
void event_shutdown(void);

/* Appends an entry while recording (types 0-8; others and calls while not
   recording do nothing). */
void event_record(unsigned int type, void *data, unsigned int size);
/* An attach of a medium (EVENT_DISK_ATTACH, EVENT_TAPE_ATTACH): the unit
   byte, then the name with its 0; the name "" records a detach. */
void event_record_attach(event_type_t type, unsigned int unit, const char *name);
int event_record_active(void);
int event_playback_active(void);

/* State changes; each runs its work in a main-CPU trap. 0 or -1. */
int event_record_start(void);
int event_record_stop(void);
int event_record_set_mark(void);
int event_record_return_to_mark(void);
int event_playback_start(void);
int event_playback_stop(void);

/* The machine reset ran on the CPU. */
void event_reset_ack(void);

/* The "EVENT" module; event mode 0 does nothing. 0 or -1. */
int event_snapshot_write_module(struct snapshot_s *s, int event_mode);
int event_snapshot_read_module(struct snapshot_s *s, int event_mode);

/* Replay functions of the entry types that carry input (key matrix,
   RESTORE, joysticks, tape control, disk and tape attach, reset), registered
   at start-up by the machine glue and the storage modules; an entry of a
   type without one is skipped. A reset replay that asks for a soft or hard
   reset holds playback until the machine's reset acknowledges it. */
void event_register_replay(event_type_t type, event_replay_func_t func);

/* Replaces the registered machine's snapshot entries (tests hand in their
   own); NULL restores the registered machine's. */
void event_set_machine_snapshot(event_snapshot_write_func_t write_func,
                                event_snapshot_read_func_t read_func);

/* The event list from its head (tests and the monitor may walk it). */
const event_list_entry_t *event_list_head(void);

#endif
