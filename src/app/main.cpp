/* main.cpp - the program's start-up: from the argument vector to the
 * running main CPU. Fixes console and SID-player mode first, then starts
 * the host, creates the main CPU's scheduler, registers every module's
 * settings and options in one fixed order, applies factory values, the
 * configuration file and the command line, opens the log, initialises the
 * modules in their fixed order and enters the CPU loop. Called once by
 * host_main; exit goes through the exit handlers only (host_exit_handler
 * runs machine_shutdown). */
#include "app/main.h"

#include "app/initcmdline.h"
#include "app/machine.h"
#include "app/machinebus.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "framework/cmdline.h"
#include "framework/debug.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/ram.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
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
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/fliplist.h"
#include "storage/fsdevice.h"
#include "storage/vdrive.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

int console_mode = 0;
int zsid_mode = 0;

/* ------------------------------------------------------------------------
 * Registration walks */

/* One step of a registration walk and the label of its failure message. */
typedef struct main_init_step_s {
    int (*func)(void); /* registers the module's settings or options */
    const char *label; /* "Cannot initialize %s ..." */
    int not_in_zsid;   /* left out in SID-player mode */
} main_init_step_t;

/* The order is fixed: later modules may refer to earlier settings. */
static const main_init_step_t main_resource_steps[] = {
    {log_resources_init, "log", 0},
    {sysfile_resources_init, "system file locator", 0},
    {ui_resources_init, "UI", 0},
    {fliplist_resources_init, "flip list", 0},
    {attach_resources_init, "file system", 0},
    {fsdevice_resources_init, "file system device", 0},
    {diskimage_resources_init, "disk image", 0},
    {event_resources_init, "event", 0},
    {debug_resources_init, "debug", 0},
    {c64_resources_init, "machine", 0},
    {host_joystick_resources_init, "joystick", 0},
    {ram_resources_init, "RAM", 0},
    {gfxoutput_resources_init, "GFXOUTPUT", 0},
};

/* Options are matched in registration order, so this is also the order in
   which abbreviations are resolved. In SID-player mode the walk ends after
   the machine's options: every later row is left out. */
static const main_init_step_t main_option_steps[] = {
    {log_cmdline_options_init, "log", 0},
    {init_cmdline_main_options, "main", 0},
    {sysfile_cmdline_options_init, "system file locator", 0},
    {ui_cmdline_options_init, "UI", 1},
    {fliplist_cmdline_options_init, "flip list", 0},
    {attach_cmdline_options_init, "attach", 1},
    {diskimage_cmdline_options_init, "disk image", 1},
    {event_cmdline_options_init, "event", 0},
    {c64_cmdline_options_init, "machine", 0},
    {fsdevice_cmdline_options_init, "file system", 1},
    {host_joystick_cmdline_options_init, "joystick", 1},
    {kbdbuf_cmdline_options_init, "keyboard", 1},
    {ram_cmdline_options_init, "RAM", 1},
    {gfxoutput_cmdline_options_init, "GFXOUTPUT", 1},
};

int init_register_resources(void)
{
    if (resources_init(MACHINE_NAME) < 0) {
        host_error_printf("Cannot initialize resource handling.\n");
        return -1;
    }
    for (const main_init_step_t &step : main_resource_steps) {
        if (step.func() < 0) {
            host_error_printf("Cannot initialize %s resources.\n", step.label);
            return -1;
        }
    }
    return 0;
}

int init_register_options(void)
{
    if (cmdline_init() < 0) {
        host_error_printf("Cannot initialize command-line handling.\n");
        return -1;
    }
    for (const main_init_step_t &step : main_option_steps) {
        if (zsid_mode && step.not_in_zsid)
            continue;
        if (step.func() < 0) {
            host_error_printf("Cannot initialize %s command-line options.\n", step.label);
            return -1;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * Module initialisation */

int init_modules(void)
{
    int do_core_dump = 0;
    if (resources_get_value("DoCoreDump", &do_core_dump) < 0)
        do_core_dump = 0;
    host_set_signals(do_core_dump);

    if (!zsid_mode) {
        palette_init();
        gfxoutput_init();
        screenshot_init();
        drivecpu_early_init_all();
    }

    machine_bus_slots_init();
    machine_maincpu_late_init();
    machine_event_register();
    event_init();
    /* Reading a snapshot takes real time the speed meter must not see. */
    snapshot_set_read_hook(vsync_suspend_speed_eval);

    if (machine_init() < 0) {
        log_error(LOG_GENERAL, "Machine initialization failed.");
        return -1;
    }

    if (!zsid_mode && host_console_init() < 0) {
        log_error(LOG_GENERAL, "Console initialization failed.");
        return -1;
    }

    kbd_init();
    if (!zsid_mode) {
        joystick_init();
        diskimage_init();
        vdrive_init();
    }

    ui_init_finalize();
    return 0;
}

/* ------------------------------------------------------------------------
 * Start-up */

static int main_console_mode(void)
{
    return console_mode;
}

void main_register_program(void)
{
    static const host_program_t program = {
        main_startup,      /* startup */
        machine_shutdown,  /* shutdown: run by host_exit_handler */
        main_console_mode, /* console_mode: host_startup runs headless in it */
    };
    host_set_program(&program);
}

/* The settings that replace the configuration file in SID-player mode, set
   in this order; results are ignored. */
static void main_set_zsid_settings(void)
{
    resources_set_value("Drive8Type", 0);
    resources_set_value("Sound", 1);
    resources_set_value("SidEngine", 1);
    resources_set_value("SidModel", 0);
    resources_set_value("SidFilters", 1);
    resources_set_value("SoundSampleRate", 44100);
    resources_set_value("SoundSpeedAdjustment", 2);
    resources_set_value("SoundBufferSize", 1000);
    resources_set_value("SoundSuspendTime", 0);
}

/* The configuration file had a bad line, so none of it is used: one line
   says so, before the log file is open, so on standard error and then in
   the log. */
static void main_log_config_dropped(void)
{
    char *name = host_default_config_name();
    log_error(LOG_GENERAL, "Error in configuration file `%s' line %d: using the factory settings.",
              name, resources_load_bad_line());
    lib_free(name);
}

/* log_init could not open the named file (errno `err`); the lines go on to
   standard error, and so does this one. */
static void main_log_init_failed(int err)
{
    const char *name = nullptr;
    if (resources_get_value("LogFileName", (void *)&name) < 0 || name == nullptr)
        name = "";
    log_error(LOG_GENERAL, "Cannot startup logging system. `%s': %s.", name, strerror(err));
}

static void main_log_banner(void)
{
    char *name = host_program_name();
    log_message(LOG_GENERAL, "ZEMU Version " MAIN_VERSION);
    log_message(LOG_GENERAL, " ");
    log_message(LOG_GENERAL, "Welcome to %s, the free portable %s Emulator.", name, MACHINE_NAME);
    log_message(LOG_GENERAL, " ");
    log_message(LOG_GENERAL, "Written by:");
    log_message(LOG_GENERAL, "  the zemu developers,");
    log_message(LOG_GENERAL, "  with fixes and reports from its users.");
    log_message(LOG_GENERAL, " ");
    log_message(LOG_GENERAL, "%s", "");
    log_message(LOG_GENERAL, "See the \"About ZEMU\" command for more info.");
    log_message(LOG_GENERAL, " ");
    lib_free(name);
}

int main_startup(int argc, char **argv)
{
    /* Both modes are fixed before anything starts; only whole arguments
       count, an abbreviation does not. */
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-console") == 0)
            console_mode = 1;
        else if (strcmp(argv[i], "-zsid") == 0)
            zsid_mode = 1;
    }

    host_startup(&argc, argv);
    if (atexit(host_exit_handler) != 0) {
        perror("atexit");
        return -1;
    }

    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    if (sysfile_init(MACHINE_NAME) < 0)
        return -1;

    if (init_register_resources() < 0 || init_register_options() < 0)
        return -1;

    if (resources_set_defaults() < 0) {
        host_error_printf("Cannot set defaults.\n");
        return -1;
    }

    if (!console_mode && ui_init(&argc, argv) < 0) {
        host_error_printf("Cannot initialize the UI.\n");
        return -1;
    }

    if (zsid_mode) {
        main_set_zsid_settings();
    } else {
        int loaded = resources_load(nullptr);
        if (loaded == -2)
            main_log_config_dropped();
        /* A partly read file must leave no trace. */
        if (loaded < 0 && resources_set_defaults() < 0) {
            host_error_printf("Cannot set defaults.\n");
            return -1;
        }
    }

    if (init_cmdline_check_args(argc, argv) < 0)
        return -1;

    if (log_init() < 0)
        main_log_init_failed(errno);
    /* Until the machine runs, an error may be why the start-up fails. */
    log_set_errors_to_stderr(1);

    main_log_banner();

    if (!console_mode) {
        if (ui_tui_init() < 0)
            return -1;
        if (host_video_init() < 0)
            return -1;
    }

    if (init_cmdline_check_psid() < 0 || init_modules() < 0)
        return -1;
    log_set_errors_to_stderr(0);

    init_cmdline_check_attach();

    log_message(LOG_GENERAL, "Main CPU: starting at ($FFFC).");
    maincpu_run();
}
