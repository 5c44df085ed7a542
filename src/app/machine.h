/* machine.h - the machine-independent machine glue: the main CPU's alarm
 * context and clock guard, the reset entries, the CPU-jam question and the
 * ordered shutdown. See machine.cpp. */
#ifndef ZEMU_MACHINE_H
#define ZEMU_MACHINE_H

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/types.h"

struct mon_interface_s;

/* The main CPU's scheduler, named "MainCPU"; NULL before start-up. */
extern alarm_context_t *maincpu_alarm_context;
/* Guard of maincpu_clk with the maximum 0xFFF00000; NULL before start-up. */
extern clkguard_t *maincpu_clk_guard;
/* The main CPU's monitor record, allocated at start-up, filled later. */
extern struct mon_interface_s *maincpu_monitor_interface;

/* Name of the machine: the configuration section, the system-file path
   and the banner. */
#define MACHINE_NAME "C64"

/* Reset modes of machine_trigger_reset. */
#define MACHINE_RESET_MODE_SOFT 0
#define MACHINE_RESET_MODE_HARD 1

/* Jam actions answered by machine_jam. */
#define JAM_NONE 0
#define JAM_RESET 1
#define JAM_HARD_RESET 2
#define JAM_MONITOR 3

/* Creates the alarm context "MainCPU" and the clock guard of maincpu_clk
   (maximum 0xFFF00000) with the overflow callback below. */
void machine_maincpu_init(void);
/* Initialises the main interrupt status and allocates the monitor record. */
void machine_maincpu_late_init(void);
/* Registers the machine with the event recorder: the main CPU's clock,
   scheduler and clock guard, the reset, the whole-machine snapshot, the
   error box, and the replay of key-matrix, RESTORE, joystick and reset
   entries. Start-up calls it after machine_maincpu_init, before
   event_init. */
void machine_event_register(void);
/* The machine's video set-up, then its start-up; 0 or -1. */
int machine_init(void);

/* The main clock guard moved the clock back by amount: move every pending
   main alarm and the interrupt clocks back by the same amount. */
void machine_maincpu_clk_overflow_callback(cycle_count_t amount, void *data);

/* Requests a reset (0 soft, 1 hard: RAM and the machine are powered up
   first); records it as an event; does nothing during event playback. */
void machine_trigger_reset(int mode);
/* The reset itself, run by the CPU loop between two instructions. */
void machine_reset(void);
/* Handler of a played-back reset event; data points to the mode. */
void machine_reset_event_playback(cycle_count_t offset, void *data);
/* A CPU met a jamming opcode: asks the user; returns a JAM_* action. */
int machine_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Shuts every module down in a fixed order; called once at exit. Every
   step does nothing for a module that was never initialised, so it is safe
   after any early stop of the start-up. */
void machine_shutdown(void);

#endif
