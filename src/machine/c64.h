/* c64.h - the Commodore 64 as a whole: the machine's chip contexts, the
 * video standard and its timing, the machine's settings and options, the
 * start-up, reset, power-up and shutdown order, the per-frame hook and the
 * small services other subsystems reach through the machine.
 * See c64.cpp. */
#ifndef ZEMU_MACHINE_C64_H
#define ZEMU_MACHINE_C64_H

#include "framework/log.h"
#include "framework/types.h"

struct cia_context_s;
struct tpi_context_s;
struct screenshot_s;
struct trap_s;

/* Video standards (values of "MachineVideoStandard"). */
#define MACHINE_SYNC_PAL -1
#define MACHINE_SYNC_NTSC -2
#define MACHINE_SYNC_NTSCOLD -3

/* PAL: 312 lines of 63 cycles. */
#define C64_PAL_CYCLES_PER_LINE 63
#define C64_PAL_SCREEN_LINES 312
#define C64_PAL_CYCLES_PER_FRAME (C64_PAL_CYCLES_PER_LINE * C64_PAL_SCREEN_LINES)
#define C64_PAL_CYCLES_PER_SEC 985248
#define C64_PAL_RFSH_PER_SEC 50.124542124542124

/* NTSC: 263 lines of 65 cycles. */
#define C64_NTSC_CYCLES_PER_LINE 65
#define C64_NTSC_SCREEN_LINES 263
#define C64_NTSC_CYCLES_PER_FRAME (C64_NTSC_CYCLES_PER_LINE * C64_NTSC_SCREEN_LINES)
#define C64_NTSC_CYCLES_PER_SEC 1022730
#define C64_NTSC_RFSH_PER_SEC 59.82626498976309

/* Old NTSC: 262 lines of 64 cycles. */
#define C64_NTSCOLD_CYCLES_PER_LINE 64
#define C64_NTSCOLD_SCREEN_LINES 262
#define C64_NTSCOLD_CYCLES_PER_FRAME (C64_NTSCOLD_CYCLES_PER_LINE * C64_NTSCOLD_SCREEN_LINES)
#define C64_NTSCOLD_CYCLES_PER_SEC 1022730
#define C64_NTSCOLD_RFSH_PER_SEC 60.99296278625955

/* The timing of the current video standard. */
typedef struct c64_timing_s {
    int32_t cycles_per_line;   /* 63, 65 or 64 */
    int32_t cycles_per_frame;  /* cycles per line times lines per frame */
    int32_t cycles_per_second; /* main CPU clock rate */
    double refresh_rate;       /* frames per second */
    int32_t lines_per_frame;   /* 312, 263 or 262 */
} c64_timing_t;

/* The machine's chip contexts, filled by c64_setup_context. */
typedef struct c64_context_s {
    struct cia_context_s *cia1; /* $DC00: keyboard, joysticks, IRQ */
    struct cia_context_s *cia2; /* $DD00: video bank, IEC bus, user port, NMI */
    struct tpi_context_s *tpi;  /* the IEEE-488 interface's TPI */
} c64_context_t;

extern c64_timing_t c64_timing;
extern c64_context_t machine_context;
/* The log "C64"; LOG_INVALID until c64_init opens it. */
extern log_t c64_log;
/* Value of "MachineVideoStandard"; 0 until the factory value is set. */
extern int c64_video_standard;
/* Value of "EmuID". */
extern int c64_emu_id_enabled;
/* Value of "KernalRev": the Kernal revision to patch to at the next load
   ("" for none). */
extern char *c64_kernal_revision;

/* The Kernal's serial-bus and tape trap tables, each ended by a row
   without a name. */
extern const struct trap_s c64_serial_traps[];
extern const struct trap_s c64_tape_traps[];

/* ------------------------------------------------------------------------ */
/* Called by the framework's start-up and shutdown */

void c64_setup_context(void);
int c64_resources_init(void);
int c64_cmdline_options_init(void);
void c64_video_init(void);
int c64_init(void);
void c64_reset(void);
void c64_power_up(void);
void c64_shutdown(void);
void c64_resources_shutdown(void);

/* The machine's own settings table and options (part of the two steps
   above). */
int c64_machine_resources_init(void);
void c64_machine_resources_shutdown(void);
int c64_machine_cmdline_options_init(void);

/* ------------------------------------------------------------------------ */
/* Timing */

/* Fills c64_timing for the standard and passes it on to every part that
   depends on it, then requests a hard reset. */
void c64_change_timing(int video_standard);
/* The same without the reset: a snapshot about to be restored brings its
   own machine state. */
void c64_apply_timing(int video_standard);
int c64_get_cycles_per_second(void);
/* The raster position the main clock stands at. */
void c64_raster_pos(unsigned int *line, unsigned int *cycle);

/* ------------------------------------------------------------------------ */
/* Per frame */

void c64_vsync_hook(void);

/* ------------------------------------------------------------------------ */
/* Services */

/* Runs the video chip's due alarms up to the cycle of a write about to
   happen (write_cycles: write cycles of the current instruction). */
void c64_handle_pending_alarms(int write_cycles);
void c64_vicii_update_memory_ptrs(void);
/* 0 where a second SID may start ($D420-$D7E0, $DE00-$DFE0), else -1. */
int c64_sid_address_valid(WORD addr);
/* 0 and the record filled when the canvas is the video chip's, else -1. */
int c64_screenshot(struct screenshot_s *screenshot, void *canvas);
/* The symbolic and the positional keymap. */
int c64_num_keymaps(void);

/* ------------------------------------------------------------------------ */
/* RESTORE key and whole-machine snapshot (c64calls.cpp) */

/* RESTORE key pressed (non-zero) or released; returns 1. */
int c64_set_restore_key(int pressed);
/* 0 or -1; see c64snapshot.h. */
int c64_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
int c64_read_snapshot(const char *name, int event_mode);

#endif
