/* drive.h - the hardware-level drive units 8 to 11: the unit context that
 * binds a drive's clock, mechanism, CPU, bus operations and chips, the
 * mechanism record, the drive models and the core's operations. See
 * drive.cpp. */
#ifndef ZEMU_DRIVE_DRIVE_H
#define ZEMU_DRIVE_DRIVE_H

#include "framework/log.h"
#include "framework/types.h"

struct drivecpu_context_s;
struct drivecpu_data_s;
struct diskimage_s;
struct gcr_s;
struct interrupt_status_s;
struct via_context_s;
struct cia_context_s;
struct riot_context_s;

#define DRIVE_NUM 4 /* drives 0-3: units 8-11 */

/* Drive models (drive_type_t values): the model number, 1542 the 1541-II
   and 1573 the 1571CR. */
#define DRIVE_TYPE_NONE 0
#define DRIVE_TYPE_1541 1541
#define DRIVE_TYPE_1541II 1542
#define DRIVE_TYPE_1551 1551
#define DRIVE_TYPE_1570 1570
#define DRIVE_TYPE_1571 1571
#define DRIVE_TYPE_1571CR 1573
#define DRIVE_TYPE_1581 1581
#define DRIVE_TYPE_2031 2031
#define DRIVE_TYPE_2040 2040
#define DRIVE_TYPE_3040 3040
#define DRIVE_TYPE_4040 4040
#define DRIVE_TYPE_1001 1001
#define DRIVE_TYPE_8050 8050
#define DRIVE_TYPE_8250 8250
#define DRIVE_TYPE_ANY 9999 /* ROM checks: any model of a family */

/* Idle methods ("Drive%iIdleMethod"). */
#define DRIVE_IDLE_NO_IDLE 0     /* the DOS idle loop runs cycle by cycle */
#define DRIVE_IDLE_SKIP_CYCLES 1 /* the drive runs only when its bus is touched */
#define DRIVE_IDLE_TRAP_IDLE 2   /* BRK patches skip the idle loop */

/* 40-track extension policies ("Drive%iExtendImagePolicy"). */
#define DRIVE_EXTEND_NEVER 0
#define DRIVE_EXTEND_ASK 1
#define DRIVE_EXTEND_ACCESS 2

/* Available buses (c64_available_busses). */
#define DRIVE_BUS_IEC 0x01
#define DRIVE_BUS_IEEE488 0x02
#define DRIVE_BUS_TCBM 0x04

/* A disk change as the DOS sees it, in drive cycles: no disk this long
   after a detach, a covered write-protect sensor this long after a
   reattach, and no disk (nor data under the head) until this long after
   an attach. */
#define DRIVE_DETACH_DELAY 600000u
#define DRIVE_REATTACH_DELAY 1200000u
#define DRIVE_ATTACH_DELAY 1800000u

#define DRIVE_ROM_SIZE 0x8000 /* the ROM image maps $8000-$FFFF */
#define DRIVE_RAM_BLOCKS 5    /* 8 KB expansions at $2000, $4000, $6000, $8000, $A000 */

/* The unit's bus operations: the serial-bus family fills iec_write,
   iec_read and cable_write, the IEEE-488 family the ieee_* slots. Unit 8
   has its own set, units 9 to 11 share one. */
typedef struct drive_func_s {
    void (*iec_write)(BYTE data);            /* the drive's serial-bus port output */
    BYTE (*iec_read)(void);                  /* the bus lines as the drive reads them */
    void (*ieee_set_bus)(BYTE data);         /* the drive's byte on the IEEE-488 data lines */
    void (*ieee_set_eoi)(BYTE state);        /* the drive's handshake lines */
    void (*ieee_set_dav)(BYTE state);
    void (*ieee_set_ndac)(BYTE state);
    void (*ieee_set_nrfd)(BYTE state);
    void (*cable_write)(BYTE data, int handshake); /* the drive's byte on the parallel cable */
} drive_func_t;

/* The mechanism of one unit, zero-filled at creation. */
typedef struct drive_s {
    unsigned int number;        /* drive 0-3 */
    cycle_count_t *clock;       /* the drive's clock (drive cycles) */
    int led;                    /* LED as the chips last set it, 0 off */
    int half_track;             /* head position in half tracks; 2 is track 1 */
    int enabled;                /* hardware-level emulation of the unit is on */
    int type;                   /* DRIVE_TYPE_*: the storage of "Drive%iType" */
    int side;                   /* selected side of a 1571 (0 or 1) */
    int idle_method;            /* DRIVE_IDLE_* ("Drive%iIdleMethod") */
    BYTE idle_patch_saved[5];   /* ROM bytes at $EC9B, $EAE4, $EAE5, $EAE8, $EAE9 */
    int byte_ready_line;        /* byte ready as VIA2 reads it */
    int byte_ready_pending;     /* the byte-ready edge that sets the CPU's V */
    BYTE id_bytes[2];           /* disk ID written into converted sector headers */
    int track_dirty;            /* the current track changed since its write-back */
    BYTE write_value;           /* the byte the drive writes to the disk */
    BYTE *track_data;           /* the current track's row in `gcr` */
    unsigned int track_size;    /* used bytes of the current track, 0 before placement */
    unsigned int head_offset;   /* head position in the track, below track_size */
    int read_mode;              /* non-zero read, 0 write (VIA2) */
    int spin_condition;         /* VIA2: $02 byte ready enabled, $04 motor on */
    int cpu_speed;              /* 1 or 2 MHz */
    cycle_count_t attach_time;  /* drive clock of the last attach, 0 none */
    cycle_count_t detach_time;  /* of the last detach, 0 none */
    cycle_count_t reattach_time; /* of an attach that followed a detach, 0 none */
    BYTE head_byte;             /* the GCR byte under the head as last read */
    DWORD saved_bits;           /* rotation state copied for snapshots */
    DWORD saved_fraction;
    DWORD saved_finish_byte;
    DWORD saved_mode;
    DWORD saved_rotation_clock;
    int shown_led;              /* what the user interface was last told, -1 tell again */
    int shown_half_track;
    int gcr_loaded;             /* `gcr` holds a disk */
    int read_only;              /* the attached image is read-only */
    int extend_policy;          /* DRIVE_EXTEND_* ("Drive%iExtendImagePolicy") */
    int parallel_cable;         /* "Drive%iParallelCable" */
    int may_ask_extend;         /* the user may still be asked about extending */
    log_t log;                  /* "Drive 8" ... "Drive 11" */
    struct diskimage_s *image;  /* image attached for GCR access, or NULL */
    struct gcr_s *gcr;          /* the unit's raw disk, owned */
    BYTE *ram_blocks[DRIVE_RAM_BLOCKS]; /* RAM expansions, NULL when absent */
    int ram_switches[DRIVE_RAM_BLOCKS]; /* "Drive%iRAM2000" ... "Drive%iRAMA000" */
    WORD rom_start;             /* lowest ROM address of the model */
    BYTE rom[DRIVE_ROM_SIZE];   /* the model's DOS ROM with the idle patches */
} drive_t;

/* One unit, created at start-up and never moved. */
typedef struct drive_context_s {
    unsigned int number;                  /* drive 0-3; unit = number + 8 */
    cycle_count_t *clock;                 /* &drive_clocks[number] */
    drive_t *drive;                       /* the mechanism */
    struct drivecpu_context_s *cpu;       /* the 6502's run state */
    struct drivecpu_data_s *cpu_data;     /* RAM, page tables, clock tables */
    drive_func_t *func;                   /* the bus operations */
    struct via_context_s *via1_1541;      /* chips, created and wired by the families */
    struct via_context_s *via1_2031;
    struct via_context_s *via2;
    struct cia_context_s *cia_1571;
    struct cia_context_s *cia_1581;
    struct riot_context_s *riot1;
    struct riot_context_s *riot2;
} drive_context_t;

extern drive_context_t *drive_contexts[DRIVE_NUM];
extern cycle_count_t drive_clocks[DRIVE_NUM];       /* each drive's own clock */
extern log_t drive_log;                             /* "Drive" */
extern int drive_init_done;                         /* start-up has loaded the ROMs */
extern int drive_led_colours[DRIVE_NUM];            /* 1 green, 0 red */
extern struct interrupt_status_s *drive_interrupt_status[DRIVE_NUM];
extern int drive_true_emulation;                    /* "DriveTrueEmulation" */

/* ------------------------------------------------------------------------ */
/* Life cycle */

void drive_setup_context(void);
/* One-time start-up; 0, or -1 when no drive ROM exists. */
int drive_init(void);
/* Machine reset: every drive CPU is reset. */
void drive_reset(void);
void drive_shutdown(void);
/* Once per frame. */
void drive_vsync_hook(void);
/* The drive clock guard moved drive `data` (its number) back by amount. */
void drive_clk_overflow_callback(cycle_count_t amount, void *data);

/* ------------------------------------------------------------------------ */
/* Unit control: 0 or -1 */

int drive_set_type(int type, drive_context_t *drv);
/* The caller has set `enabled`. */
int drive_enable(drive_context_t *drv);
int drive_disable(drive_context_t *drv);
void drive_move_head(int step, drive_t *drive);
/* The highest half track a model's head reaches; 0: not bounded here. */
int drive_max_half_track(int type);
void drive_set_half_track(int half_track, drive_t *drive);
void drive_gcr_data_writeback(drive_t *drive);
/* 0, or -1 when the image was left as it was. */
int drive_extend_disk_image(drive_t *drive);
/* 0 or 0x10 (VIA2 port B bit 4: the disk is writable). */
BYTE drive_write_protect_sense(drive_t *drive);
void drive_set_last_read(const BYTE *id, unsigned int track, unsigned int sector,
                         drive_context_t *drv);
void drive_set_last_read_data(unsigned int track, unsigned int sector, const BYTE *data,
                              drive_context_t *drv);

/* ------------------------------------------------------------------------ */
/* User interface */

/* The user-interface calls the core makes; the host's by default, a
   test's own when it puts them in. */
typedef struct drive_ui_s {
    void (*enable_status)(int mask, const int *led_colours); /* enabled drives changed */
    void (*show_led)(int number, int on);                    /* a drive's LED */
    void (*show_track)(int number, int base, double half_track); /* a head moved */
} drive_ui_t;

extern drive_ui_t drive_ui;

/* Once per frame: the LEDs and head positions that changed. */
void drive_update_ui_status(void);
void drive_set_led_color(int type, unsigned int number);
int drive_num_leds(unsigned int number);

/* ------------------------------------------------------------------------ */
/* Models */

/* Whether the type may sit in drive `number` now (buses, dual drives,
   ROM). */
int drive_check_type(int type, unsigned int number);
int drive_check_bus(int type, unsigned int number, int busses);
int drive_check_old(int type);  /* the models with a job controller */
int drive_check_dual(int type); /* two mechanisms in one unit */
int drive_check_gcr(int type);
int drive_check_1541(int type);
int drive_check_iec(int type);  /* a serial-bus model */
int drive_check_ieee(int type); /* an IEEE-488 model */
int drive_check_known(int type); /* a model number (0 included) */

#endif
