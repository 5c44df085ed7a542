/* autostart.cpp - loads and starts a program without the user typing
 * anything. The medium is attached (a disk image on unit 8, a tape image
 * on unit 1, unit 8 on a program file's directory) or a snapshot is
 * checked, the machine is reset, and once per frame the screen is looked
 * at: when the BASIC prompt shows, LOAD (and RUN) go into the keyboard
 * buffer through the feeder, as a user would type them. A disk load
 * through the Kernal's serial traps is followed by two bus callbacks
 * (the first attention types RUN, the end of the file ends autostart);
 * a snapshot is restored from a one-shot CPU trap.
 *
 * Runs on the emulation thread: the per-frame hook, every machine reset,
 * and the bus callbacks from inside the CPU loop. */
#include "storage/autostart.h"

#include <cstring>
#include <string>

#include "app/machine.h"
#include "drive/drive.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/rawfile.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "host/host.h"
#include "host/ui.h"
#include "machine/c64.h"
#include "machine/c64bus.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/attach.h"
#include "storage/cbmdos.h"
#include "storage/datasette.h"
#include "storage/fileio.h"
#include "storage/fsdevice.h"
#include "storage/imagecontents.h"
#include "storage/serial.h"
#include "storage/tape.h"
#include "storage/vdrive.h"
#include "storage/vdrivebam.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

#define AUTOSTART_DISK_UNIT 8
#define AUTOSTART_TAPE_UNIT 1
#define AUTOSTART_CBM_FILL 0xA0 /* pads CBM names in a directory entry */
#define AUTOSTART_SCREEN_SPACE 0x20

typedef struct autostart_s {
    autostart_state_t state = AUTOSTART_NONE;
    log_t log = LOG_INVALID;   /* "AUTOSTART" */
    int saved_true_drive;      /* "DriveTrueEmulation" as the disk step found it */
    char *program_name;        /* owned CBM name to load, or NULL */
    int enabled;               /* set up with a minimum cycle count */
    int reset_by_autostart;    /* the reset under way is autostart's own */
    DWORD min_cycles;          /* cycles after the reset before the screen counts */
    int handle_true_drive;     /* "DriveTrueEmulation" switched around a disk load */
    int blnsw;                 /* cursor blink switch (0 while blinking), 0: none */
    int pnt;                   /* word: start of the cursor's screen line */
    int pntr;                  /* cursor column */
    int lnmx;                  /* line length minus one; negative: -(line length) */
    autostart_mode_t mode;
    int waiting_for_reset;     /* the reset asked for has not yet come */
} autostart_t;

static autostart_t autostart; /* the rest starts at 0 */

/* ------------------------------------------------------------------------
 * Helpers
 * ------------------------------------------------------------------------ */

/* An int setting, or 0 when it cannot be read. */
static int autostart_get_setting(const char *name)
{
    int value = 0;
    if (resources_get_value(name, &value) < 0)
        return 0;
    return value;
}

static void autostart_free_name(void)
{
    lib_free(autostart.program_name);
    autostart.program_name = NULL;
}

/* The error transition: nothing more until the next autostart. */
static void autostart_error(void)
{
    autostart.state = AUTOSTART_ERROR;
    autostart_free_name();
    log_error(autostart.log, "Turned off.");
}

static void autostart_type(const std::string &text)
{
    kbdbuf_feed(text.c_str());
}

static void autostart_type_run(void)
{
    autostart_type("RUN\r");
}

/* Resets the machine into the kind's first state, with the name to load
   (NULL: none). The callbacks of an earlier disk load that never ended
   would otherwise act on this one. */
static void autostart_start(const char *program_name, autostart_state_t state, unsigned int mode)
{
    log_message(autostart.log, "Resetting the machine to autostart '%s'",
                program_name != NULL ? program_name : "*");
    mem_power_up();
    autostart.reset_by_autostart = 1;
    char *copy = program_name != NULL ? lib_strdup(program_name) : NULL;
    autostart_free_name();
    autostart.program_name = copy;
    c64_bus_set_attention_callback(NULL);
    c64_bus_set_eof_callback(NULL);
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    autostart.state = state;
    autostart.mode = mode == AUTOSTART_MODE_LOAD ? AUTOSTART_MODE_LOAD : AUTOSTART_MODE_RUN;
    autostart.waiting_for_reset = 1;
}

/* ------------------------------------------------------------------------
 * The screen
 * ------------------------------------------------------------------------ */

int autostart_check_screen(const char *text, int on_cursor_line)
{
    WORD line = (WORD)(mem_read((WORD)autostart.pnt) | (mem_read((WORD)(autostart.pnt + 1)) << 8));
    BYTE column = mem_read((WORD)autostart.pntr);
    unsigned int length = autostart.lnmx < 0 ? (unsigned int)-autostart.lnmx
                                             : mem_read((WORD)autostart.lnmx) + 1u;

    if (!kbdbuf_is_empty())
        return AUTOSTART_SCREEN_NOT_YET;
    if (!on_cursor_line) {
        if (column != 0)
            return AUTOSTART_SCREEN_NOT_YET;
        /* A non-zero switch: the cursor does not blink, so the editor is
           not waiting for input. */
        if (autostart.blnsw != 0 && mem_read((WORD)autostart.blnsw) != 0)
            return AUTOSTART_SCREEN_NOT_YET;
    }

    WORD start = on_cursor_line ? line : (WORD)(line - length);
    for (size_t i = 0; text[i] != '\0'; i++) {
        BYTE screen = mem_read((WORD)(start + i));
        /* Code mod 64: upper-case letters become screen codes 1-26;
           digits, space and punctuation keep theirs. */
        if (screen != (BYTE)((BYTE)text[i] % 64))
            return screen == AUTOSTART_SCREEN_SPACE ? AUTOSTART_SCREEN_NOT_YET
                                                    : AUTOSTART_SCREEN_MISMATCH;
    }
    return AUTOSTART_SCREEN_MATCH;
}

/* 1 when the text shows; a mismatch is the error transition, and an
   answer of not yet leaves everything for the next frame. */
static int autostart_screen_shows(const char *text, int on_cursor_line)
{
    int answer = autostart_check_screen(text, on_cursor_line);
    if (answer == AUTOSTART_SCREEN_MISMATCH)
        autostart_error();
    return answer == AUTOSTART_SCREEN_MATCH;
}

/* ------------------------------------------------------------------------
 * Disk loads
 * ------------------------------------------------------------------------ */

/* The end-of-file callback: the receive trap delivered the file's last
   byte. A hardware-level drive that takes over again goes on from the
   block the virtual drive read last. */
static void autostart_finish(void)
{
    if (autostart.handle_true_drive) {
        BYTE id[2];
        int have_id = 0;
        unsigned int track = 0, sector = 0;
        BYTE *data = NULL;
        if (autostart.saved_true_drive) {
            log_message(autostart.log, "Turning true drive emulation on.");
            have_id = vdrive_get_disk_id(AUTOSTART_DISK_UNIT, id) == 0;
            vdrive_get_last_read(&track, &sector, &data);
        }
        resources_set_value("DriveTrueEmulation", autostart.saved_true_drive);
        ui_refresh_menu_values();
        /* Only a disk image has an ID, and only a block read is one to
           carry on from. */
        if (autostart.saved_true_drive && have_id && track != 0) {
            drive_context_t *drv = drive_contexts[AUTOSTART_DISK_UNIT - 8];
            drive_set_last_read(id, track, sector, drv);
            drive_set_last_read_data(track, sector, data, drv);
        }
    }
    if (autostart.state != AUTOSTART_NONE) {
        if (autostart.mode == AUTOSTART_MODE_LOAD)
            log_message(autostart.log, "Program loaded.");
        else
            log_message(autostart.log, "Starting program.");
    }
    autostart.state = AUTOSTART_DONE;
    c64_bus_set_eof_callback(NULL);
}

/* The attention callback: the Kernal starts talking to the drive. RUN
   waits in the keyboard buffer until the load is over. */
static void autostart_disk_attention(void)
{
    if (autostart.mode == AUTOSTART_MODE_RUN)
        autostart_type_run();
    c64_bus_set_attention_callback(NULL);
    c64_bus_set_eof_callback(autostart_finish);
}

static void autostart_advance_disk(void)
{
    int answer = autostart_check_screen("READY.", 0);
    if (answer == AUTOSTART_SCREEN_NOT_YET)
        return;
    /* Saved either way: a failed step gives it back. */
    autostart.saved_true_drive = autostart_get_setting("DriveTrueEmulation");
    if (answer == AUTOSTART_SCREEN_MISMATCH) {
        autostart_error();
        return;
    }

    const char *name = autostart.program_name != NULL ? autostart.program_name : "*";
    log_message(autostart.log, "Loading program '%s'", name);

    int virtual_devices = 1;
    if (autostart.handle_true_drive)
        virtual_devices = autostart_get_setting("VirtualDevices");
    /* Without the serial traps in the Kernal (its check bytes differ) no
       attention will be reported: the LOAD goes over the bus to whatever
       serves unit 8, and RUN follows it at once. */
    int trapped = virtual_devices && serial_listen_trap_in_place();
    if (autostart.handle_true_drive) {
        if (trapped) {
            if (autostart.saved_true_drive)
                log_message(autostart.log, "Turning true drive emulation off.");
            resources_set_value("DriveTrueEmulation", 0);
        } else if (!virtual_devices) {
            if (!autostart.saved_true_drive)
                log_message(autostart.log, "Turning true drive emulation on.");
            resources_set_value("DriveTrueEmulation", 1);
        }
        ui_refresh_menu_values();
    }

    autostart_type(std::string("LOAD\"") + name + "\",8,1\r");
    if (trapped) {
        autostart.state = AUTOSTART_LOADINGDISK;
        c64_bus_set_attention_callback(autostart_disk_attention);
    } else {
        if (autostart.mode == AUTOSTART_MODE_RUN)
            autostart_type_run();
        autostart.state = AUTOSTART_DONE;
    }
    autostart_free_name();
}

/* ------------------------------------------------------------------------
 * Tape loads and snapshots
 * ------------------------------------------------------------------------ */

static void autostart_advance_tape(void)
{
    if (!autostart_screen_shows("READY.", 0))
        return;
    log_message(autostart.log, "Loading file.");
    if (autostart.program_name != NULL)
        autostart_type(std::string("LOAD\"") + autostart.program_name + "\"\r");
    else
        autostart_type("LOAD\r");
    autostart.state = tape_tap_attached() ? AUTOSTART_PRESSPLAYONTAPE : AUTOSTART_LOADINGTAPE;
    autostart_free_name();
}

static void autostart_advance_play(void)
{
    if (!autostart_screen_shows("PRESS PLAY ON TAPE", 1))
        return;
    autostart.state = AUTOSTART_LOADINGTAPE;
    datasette_control(DATASETTE_CONTROL_START); /* PLAY */
}

/* Both modes: a tape load ends with RUN. */
static void autostart_advance_loading_tape(void)
{
    if (!autostart_screen_shows("READY.", 0))
        return;
    log_message(autostart.log, "Starting program.");
    autostart_type_run();
    autostart.state = AUTOSTART_DONE;
}

/* The one-shot CPU trap: the snapshot is read between two instructions. */
static void autostart_restore_snapshot(WORD pc, void *data)
{
    if (autostart.program_name != NULL && c64_read_snapshot(autostart.program_name, 0) < 0)
        ui_report_error("Cannot load snapshot file.");
    ui_refresh_menu_values();
}

static void autostart_advance_snapshot(void)
{
    if (!autostart_screen_shows("READY.", 0))
        return;
    log_message(autostart.log, "Restoring snapshot.");
    interrupt_maincpu_trigger_trap(autostart_restore_snapshot, NULL);
    autostart.state = AUTOSTART_DONE;
}

/* ------------------------------------------------------------------------
 * Per frame and at reset
 * ------------------------------------------------------------------------ */

void autostart_advance(void)
{
    if (!autostart.enabled)
        return;
    /* The reset puts the clock back to a few cycles: the first frames
       after it clear the wait. */
    if (maincpu_clk < autostart.min_cycles) {
        autostart.waiting_for_reset = 0;
        return;
    }
    if (autostart.waiting_for_reset)
        return;

    switch (autostart.state) {
    case AUTOSTART_HASTAPE: autostart_advance_tape(); break;
    case AUTOSTART_PRESSPLAYONTAPE: autostart_advance_play(); break;
    case AUTOSTART_LOADINGTAPE: autostart_advance_loading_tape(); break;
    case AUTOSTART_HASSNAPSHOT: autostart_advance_snapshot(); break;
    case AUTOSTART_HASDISK:
        autostart_advance_disk();
        /* Only a failed disk step gives back what it found. */
        if (autostart.state == AUTOSTART_ERROR && autostart.handle_true_drive) {
            log_message(autostart.log, "Now turning true drive emulation %s.",
                        autostart.saved_true_drive ? "on" : "off");
            resources_set_value("DriveTrueEmulation", autostart.saved_true_drive);
            ui_refresh_menu_values();
        }
        break;
    default: break; /* none, error, loading from disk, done */
    }
}

void autostart_reset(void)
{
    if (!autostart.enabled)
        return;
    if (!autostart.reset_by_autostart && autostart.state != AUTOSTART_NONE
        && autostart.state != AUTOSTART_ERROR) {
        autostart_state_t old = autostart.state;
        autostart.state = AUTOSTART_NONE;
        /* Only a load under way has switched hardware-level emulation off
           (logs nothing: the state is none). */
        if (old == AUTOSTART_LOADINGDISK) {
            c64_bus_set_attention_callback(NULL);
            autostart_finish();
        }
        autostart.state = AUTOSTART_NONE;
        autostart_free_name();
        log_message(autostart.log, "Turned off.");
    }
    autostart.reset_by_autostart = 0;
}

int autostart_reset_requested(void)
{
    return autostart.reset_by_autostart;
}

void autostart_set_reset_requested(int requested)
{
    autostart.reset_by_autostart = requested;
}

/* ------------------------------------------------------------------------
 * The four kinds
 * ------------------------------------------------------------------------ */

/* A new copy of the name to load: the one given, else the name of the
   medium's entry with that number (NULL when there is none), else
   `none`. */
static char *autostart_choose_name(int kind, const char *file_name, const char *program_name,
                                   unsigned int program_number, const char *none)
{
    if (program_name != NULL)
        return lib_strdup(program_name);
    if (program_number != 0)
        return imagecontents_filename_by_number(kind, file_name, 0, (int)program_number);
    return lib_strdup(none);
}

int autostart_disk(const char *file_name, const char *program_name, unsigned int program_number,
                   unsigned int mode)
{
    if (file_name == NULL || !autostart.enabled)
        return -1;

    char *name = autostart_choose_name(IMAGECONTENTS_DISK, file_name, program_name,
                                       program_number, "*");

    if (name != NULL) {
        char *fill = strchr(name, AUTOSTART_CBM_FILL);
        if (fill != NULL)
            *fill = '\0';
        if (attach_disk(AUTOSTART_DISK_UNIT, file_name) == 0) {
            log_message(autostart.log, "Attached file `%s' as a disk image.", file_name);
            autostart_start(name, AUTOSTART_HASDISK, mode);
            lib_free(name);
            return 0;
        }
    }
    lib_free(name);
    autostart.state = AUTOSTART_ERROR;
    autostart_free_name();
    return -1;
}

int autostart_tape(const char *file_name, const char *program_name, unsigned int program_number,
                   unsigned int mode)
{
    if (file_name == NULL || !autostart.enabled)
        return -1;

    char *name = autostart_choose_name(IMAGECONTENTS_TAPE, file_name, program_name,
                                       program_number, "");

    if (tape_image_attach(AUTOSTART_TAPE_UNIT, file_name) < 0) {
        lib_free(name);
        autostart.state = AUTOSTART_ERROR;
        autostart_free_name();
        return -1;
    }
    log_message(autostart.log, "Attached file `%s' as a tape image.", file_name);
    /* A TAP is wound to the file; LOAD without a name takes the next one.
       A T64's file is found by name. */
    tape_image_t *tape = tape_get_image();
    if (tape != NULL && tape->type == TAPE_TYPE_TAP) {
        if (program_number != 0) {
            lib_free(name);
            name = NULL;
            tape_image_seek_to_file(tape, program_number - 1);
        } else {
            tape_image_seek_start(tape);
        }
    }
    autostart_start(name, AUTOSTART_HASTAPE, mode);
    lib_free(name);
    return 0;
}

int autostart_snapshot(const char *file_name)
{
    if (file_name == NULL || !autostart.enabled)
        return -1;
    autostart_free_name();
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(file_name, &major, &minor, MACHINE_NAME);
    if (s == NULL) {
        autostart.state = AUTOSTART_ERROR;
        return -1;
    }
    log_message(autostart.log, "Loading snapshot file `%s'.", file_name);
    snapshot_close(s);
    autostart_start(file_name, AUTOSTART_HASSNAPSHOT, AUTOSTART_MODE_RUN);
    return 0;
}

/* The directory unit 8 serves for a program file: absolute, so that it
   stays the same whatever the current directory does. */
static char *autostart_prg_directory(const char *file_name)
{
    char *directory = NULL;
    util_split_path(file_name, &directory, NULL);
    if (directory == NULL)
        directory = lib_strdup(".");
    else if (directory[0] == '\0' && file_name[0] == '/')
        util_set_string(&directory, "/");
    if (host_path_is_relative(directory)) {
        char *absolute = NULL;
        host_expand_path(&absolute, directory);
        lib_free(directory);
        directory = absolute;
    }
    return directory;
}

int autostart_prg(const char *file_name, unsigned int mode)
{
    if (file_name == NULL || !autostart.enabled)
        return -1;

    fileio_info_t *info =
        fileio_open(file_name, RAWFILE_NO_DIR, FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW,
                    FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
    if (info == NULL) {
        log_error(autostart.log, "Cannot open `%s'.", file_name);
        return -1;
    }

    char *directory = autostart_prg_directory(file_name);
    fsdevice_set_directory(directory, AUTOSTART_DISK_UNIT);
    lib_free(directory);

    resources_set_value("DriveTrueEmulation", 0);
    ui_refresh_menu_values();
    resources_set_value("VirtualDevices", 1);
    resources_set_value("FSDevice8ConvertP00", 1);
    attach_detach_disk(AUTOSTART_DISK_UNIT);
    ui_refresh_menu_values();

    /* A plain file's CBM name is the host path it was opened by: unit 8
       finds it by the last part. */
    const char *cbm_name = (const char *)info->name;
    if (info->format == FILEIO_FORMAT_RAW) {
        const char *slash = strrchr(cbm_name, '/');
        if (slash != NULL)
            cbm_name = slash + 1;
    }
    autostart_start(cbm_name, AUTOSTART_HASDISK, mode);

    fileio_close(info);
    log_message(autostart.log, "Preparing to load PRG file `%s'.", file_name);
    return 0;
}

int autostart_device(int unit)
{
    if (!autostart.enabled)
        return -1;
    if (unit != AUTOSTART_TAPE_UNIT && unit != AUTOSTART_DISK_UNIT)
        return -1;
    autostart_start(NULL, unit == AUTOSTART_TAPE_UNIT ? AUTOSTART_HASTAPE : AUTOSTART_HASDISK,
                    AUTOSTART_MODE_RUN);
    return 0;
}

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int mode)
{
    if (file_name == NULL)
        return -1;
    if (!autostart.enabled) {
        log_error(autostart.log, "Autostart is not available on this setup.");
        return -1;
    }

    log_message(autostart.log, "Autodetecting image type of `%s'.", file_name);
    if (autostart_disk(file_name, program_name, program_number, mode) == 0) {
        log_message(autostart.log, "`%s' recognized as disk image.", file_name);
        return 0;
    }
    if (autostart_tape(file_name, program_name, program_number, mode) == 0) {
        log_message(autostart.log, "`%s' recognized as tape image.", file_name);
        return 0;
    }
    if (autostart_snapshot(file_name) == 0) {
        log_message(autostart.log, "`%s' recognized as snapshot image.", file_name);
        return 0;
    }
    if (autostart_prg(file_name, mode) == 0) {
        log_message(autostart.log, "`%s' recognized as program/p00 file.", file_name);
        return 0;
    }
    log_error(autostart.log, "`%s' is not a valid file.", file_name);
    return -1;
}

/* ------------------------------------------------------------------------
 * Init and shutdown
 * ------------------------------------------------------------------------ */

int autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation, int blnsw,
                   int pnt, int pntr, int lnmx)
{
    autostart.min_cycles = (DWORD)min_cycles;
    autostart.handle_true_drive = handle_drive_true_emulation;
    autostart.blnsw = blnsw;
    autostart.pnt = pnt;
    autostart.pntr = pntr;
    autostart.lnmx = lnmx;
    if (autostart.log == LOG_INVALID) {
        autostart.log = log_open("AUTOSTART");
        if (autostart.log == LOG_INVALID)
            return -1;
    }
    autostart.enabled = min_cycles != 0;
    return 0;
}

void autostart_shutdown(void)
{
    autostart_free_name();
}
