/* machine.cpp - the machine-independent machine glue: the main CPU's alarm
 * context and clock guard, the reset request and the reset itself, the
 * reset of event playback, the CPU-jam question and the ordered shutdown
 * that the exit handler runs. Start-up (main.cpp) creates the main CPU's
 * scheduler here; the CPU loop calls machine_reset and machine_jam. */
#include "app/machine.h"

#include "drive/drive.h"
#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/traps.h"
#include "framework/zfile.h"
#include "host/console.h"
#include "host/host.h"
#include "host/joystick.h"
#include "host/ui.h"
#include "host/video.h"
#include "host/vsync.h"
#include "machine/c64.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "peripherals/printer.h"
#include "sound/sound.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/diskimage.h"
#include "storage/fliplist.h"
#include "storage/fsdevice.h"
#include "storage/tape.h"
#include "video/gfxoutput.h"

#include <cstdarg>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

alarm_context_t *maincpu_alarm_context = nullptr;
clkguard_t *maincpu_clk_guard = nullptr;
struct mon_interface_s *maincpu_monitor_interface = nullptr;

/* The main clock guard's limit: far enough below 2^32 that no alarm set
   from a clock below it wraps. */
#define MACHINE_MAINCPU_CLK_MAX 0xFFF00000u

/* Recorded resets carry the machine's modes; key-matrix entries its rows. */
static_assert(MACHINE_RESET_MODE_SOFT == EVENT_RESET_MODE_SOFT, "reset mode numbers");
static_assert(MACHINE_RESET_MODE_HARD == EVENT_RESET_MODE_HARD, "reset mode numbers");
static_assert(EVENT_KEYMATRIX_SIZE == 4 * KBD_ROWS, "key-matrix entry size");

/* ------------------------------------------------------------------------
 * Timing */

void machine_maincpu_clk_overflow_callback(cycle_count_t amount, void *data)
{
    alarm_context_shift_clocks(maincpu_alarm_context, amount, -1);
    interrupt_shift_clocks(maincpu_int_status, amount, -1);
}

/* ------------------------------------------------------------------------
 * Reset and jam */

/* Mode 0 requests the CPU's RESET; mode 1 powers RAM and the machine up
   first. Other modes request nothing. */
static void machine_reset_request(int mode)
{
    switch (mode) {
    case MACHINE_RESET_MODE_SOFT: interrupt_trigger_reset(maincpu_int_status, maincpu_clk); break;
    case MACHINE_RESET_MODE_HARD:
        mem_power_up();
        c64_power_up();
        interrupt_trigger_reset(maincpu_int_status, maincpu_clk);
        break;
    default: break;
    }
}

void machine_trigger_reset(int mode)
{
    if (event_playback_active())
        return;
    int32_t recorded = mode; /* 4 data bytes */
    event_record(EVENT_RESET, &recorded, sizeof recorded);
    machine_reset_request(mode);
}

void machine_reset_event_playback(cycle_count_t offset, void *data)
{
    int32_t mode;
    memcpy(&mode, data, sizeof mode);
    machine_reset_request(mode);
}

void machine_reset(void)
{
    log_message(LOG_GENERAL, "Main CPU: RESET.");
    c64_reset();
    autostart_reset();
    mem_build_tables();
    event_reset_ack();
    vsync_suspend_speed_eval();
}

int machine_jam(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    int answer = ui_report_cpu_jam("%s", text);
    lib_free(text);
    switch (answer) {
    case 0: return JAM_RESET;
    case 1: return JAM_HARD_RESET;
    case 2: return JAM_MONITOR;
    default: return JAM_NONE;
    }
}

/* ------------------------------------------------------------------------
 * Event recording */

static void machine_event_report_error(const char *text)
{
    ui_report_error("%s", text);
}

void machine_event_register(void)
{
    const event_machine_t machine = {
        &maincpu_clk,               /* clk: entries are stamped with the main clock */
        maincpu_alarm_context,      /* alarm_context: the alarm "Event" */
        maincpu_clk_guard,          /* clk_guard: entries from before a rebase */
        machine_trigger_reset,      /* trigger_reset */
        c64_write_snapshot,         /* write_snapshot */
        c64_read_snapshot,          /* read_snapshot */
        machine_event_report_error, /* report_error */
    };
    event_set_machine(&machine);
    event_register_replay(EVENT_KEYMATRIX, kbd_event_playback);
    event_register_replay(EVENT_RESTORE_KEY, kbd_restore_event_playback);
    event_register_replay(EVENT_JOYSTICK, joystick_event_playback);
    event_register_replay(EVENT_RESET, machine_reset_event_playback);
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

void machine_maincpu_init(void)
{
    maincpu_alarm_context = alarm_context_new("MainCPU");
    maincpu_clk_guard = clkguard_new(&maincpu_clk, MACHINE_MAINCPU_CLK_MAX);
    clkguard_add_callback(maincpu_clk_guard, machine_maincpu_clk_overflow_callback, nullptr);
}

void machine_maincpu_late_init(void)
{
    maincpu_int_status_init();
    /* Filled by the CPU when the monitor asks for it. */
    maincpu_monitor_interface = mon_interface_alloc();
}

int machine_init(void)
{
    c64_video_init();
    return c64_init();
}

void machine_shutdown(void)
{
    /* Runs after any early stop of the start-up too (after "-help", after
       a failed step): every step does nothing for a module that never
       started. */
    c64_shutdown();
    autostart_shutdown();
    host_joystick_close();
    sound_close();
    printer_shutdown();
    gfxoutput_shutdown();
    fliplist_shutdown();
    attach_shutdown();
    tape_shutdown();
    traps_shutdown();
    kbdbuf_shutdown();
    kbd_shutdown();
    mon_shutdown();
    host_console_close_all();
    cmdline_shutdown();
    resources_shutdown();
    drive_shutdown();
    if (maincpu_alarm_context) {
        alarm_context_destroy(maincpu_alarm_context);
        maincpu_alarm_context = nullptr;
    }
    if (maincpu_clk_guard) {
        clkguard_destroy(maincpu_clk_guard);
        maincpu_clk_guard = nullptr;
    }
    mon_interface_free(maincpu_monitor_interface);
    maincpu_monitor_interface = nullptr;
    if (maincpu_int_status)
        maincpu_int_status_destroy();
    host_video_shutdown();
    ui_shutdown();
    sysfile_shutdown();
    log_close_all();
    event_shutdown();
    fsdevice_shutdown();
    diskimage_shutdown();
    c64_resources_shutdown();
    sysfile_resources_shutdown();
    zfile_shutdown();
    ui_resources_shutdown();
    log_resources_shutdown();
    host_shutdown();
    lib_shutdown();
}
