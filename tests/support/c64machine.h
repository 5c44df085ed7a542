/* c64machine.h - the whole machine started the way the program starts it,
 * for tests that run real programs on it: console mode (or the headless
 * screen), a ROM folder on the system-file path ("Directory"), warp (no
 * frame pacing). The CPU loop never returns, so a test runs the machine in
 * a child process (a gtest death test) and ends it with c64machine_exit
 * from a poll or a PC watch. */
#ifndef ZEMU_TESTS_C64MACHINE_H
#define ZEMU_TESTS_C64MACHINE_H

#include <cstddef>
#include <string>
#include <vector>

#include "framework/types.h"

/* Cycles of one PAL second and one PAL frame. */
#define C64MACHINE_PAL_SECOND 985248u
#define C64MACHINE_PAL_FRAME 19656u

/* The free replacement ROMs' folder, "" when absent: testdata_free_roms()
   (support/freeroms.h has the fixture and the check that skip a test
   without them). */
std::string c64machine_rom_dir(void);

/* The start-up up to the CPU loop, in the program's order. Ends the child
   with a failure report when a step fails. */
void c64machine_start(const std::string &rom_dir);

/* A setting applied after the ROM folder, its value as text. */
struct c64machine_setting_t {
    std::string name;
    std::string value;
};

/* The first half of the start-up, up to where the program reads its
   configuration file: console mode, the host, the main CPU's scheduler,
   every module's settings and options with their factory values. Ends the
   child with a failure report when a step fails. */
void c64machine_register(void);

/* c64machine_start with more settings after the ROM folder, then the
   arguments (without the program name) parsed as a configuration file's
   would be, after the settings; after the start-up their images are
   attached and autostart begins, as in the program. `rom_dir` may be a
   search path. */
void c64machine_start_with(const std::string &rom_dir,
                           const std::vector<c64machine_setting_t> &settings,
                           const std::vector<std::string> &args);

/* c64machine_start_with, with a zero-filled 16 KB "dos1541" on the
   system-file path behind `rom_dir`: the drives start, and unit 8 is a
   hardware 1541 (unless the arguments say otherwise) whose ROM image a
   test fills with its own code. The file's folder is removed again once
   the start-up has loaded it. */
void c64machine_start_with_blank_1541(const std::string &rom_dir,
                                      const std::vector<std::string> &args);

/* The start-up with a configuration file read as the program reads its
   own: after the factory values, and on any error the factory values once
   more; then the ROM folder and no frame pacing as c64machine_start sets
   them, then the arguments. */
void c64machine_start_config(const std::string &rom_dir, const std::string &config,
                             const std::vector<std::string> &args);

/* c64machine_start_with, but outside console mode with DISPLAY unset, as
   the program starts without a display: the user interface and the host
   video start, and the video chip draws into the headless frame store
   (canvas_screen_frame) in the "VGAMode" the settings give. With
   keep_display, DISPLAY stays as it is: a window when it names an X
   server. */
void c64machine_start_on_screen(const std::string &rom_dir,
                                const std::vector<c64machine_setting_t> &settings,
                                bool keep_display = false);

/* Ends the child: "child ok: <what>" or "child FAILED: <what>" on standard
   error, exit status 0 or 1. */
[[noreturn]] void c64machine_exit(bool ok, const std::string &what);

/* Calls fn(data) at clock `first` and then every `interval` cycles until it
   returns nonzero. One poll at a time; a new call replaces the old one. */
void c64machine_poll(cycle_count_t first, cycle_count_t interval, int (*fn)(void *data),
                     void *data);

/* Ends the child with "child FAILED: <what>" and the screen once `cycles`
   more cycles have run from now. */
void c64machine_deadline(cycle_count_t cycles, const std::string &what);

/* Calls fn with the address of every instruction about to execute (NULL
   stops it). Costs a slower CPU loop while set. */
void c64machine_watch_pc(void (*fn)(WORD pc));

/* At clock `when`, between two instructions, copies `size` bytes of machine
   code to `addr` and lets the CPU continue there: the program takes the
   booted machine over. The bytes are copied when the call is made. */
void c64machine_enter_code(cycle_count_t when, WORD addr, const BYTE *code, size_t size);

/* Enters the CPU loop; the machine resets first (the clock restarts at 6). */
[[noreturn]] void c64machine_run(void);

/* Screen memory at $0400 as text: 25 lines of 40 characters, each ending in
   a newline; screen codes shown as their upper-case ASCII form, others '?'. */
std::string c64machine_screen_text(void);

/* true when a screen line starting with "READY." stands below the last
   line that starts with `command` (below the top for ""): the command
   typed there is done. */
bool c64machine_ready_after(const std::string &command);

/* Types text (PETSCII, "\r" for RETURN) through the keyboard buffer feeder;
   0 or -1 when the feeder refuses it. */
int c64machine_type(const char *text);

/* Loads a program file into RAM as LOAD does for BASIC: the bytes at the
   file's load address, the start of BASIC ($2B/$2C) at it, the end of the
   program in $2D-$32 and $AE/$AF. 0, or -1 with a reason in *error. */
int c64machine_load_prg(const std::string &path, std::string *error);

#endif
