/* fuzzsupport.cpp - the fuzz targets' shared parts (see fuzzsupport.h):
 * the "-zemu_seeds=DIR" mode, the scratch input file, the headless
 * machine on zero-filled ROMs, the drives without the machine and the
 * printers' checking output. */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/machine.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/c64.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/printer.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/c64machine.h"

/* ------------------------------------------------------------------------
 * State */

static std::string fuzz_scratch; /* this process's scratch folder */

/* ------------------------------------------------------------------------
 * Files */

/* A folder of our own under $TMPDIR (or /tmp), removed at exit. */
static const std::string &fuzz_scratch_dir(void)
{
    if (fuzz_scratch.empty()) {
        const char *tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zemu-fuzz-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            perror("mkdtemp");
            exit(1);
        }
        fuzz_scratch = tmpl;
        atexit([] {
            std::string cmd = "rm -rf '" + fuzz_scratch + "'";
            if (system(cmd.c_str()) != 0) {
                /* nothing to do at exit */
            }
        });
    }
    return fuzz_scratch;
}

int fuzz_write(const std::string &dir, const std::string &name, const std::string &bytes)
{
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return -1;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok ? 0 : -1;
}

void fuzz_return_to_scratch(void)
{
    if (chdir(fuzz_scratch_dir().c_str()) != 0) {
        perror(fuzz_scratch_dir().c_str());
        exit(1);
    }
}

const char *fuzz_input_file(const uint8_t *data, size_t size, const char *suffix)
{
    static std::string name;
    name = fuzz_scratch_dir() + "/input" + suffix;
    if (fuzz_write(fuzz_scratch_dir(), "input" + std::string(suffix),
                   std::string((const char *)data, size))
        < 0) {
        perror(name.c_str());
        exit(1);
    }
    return name.c_str();
}

/* ------------------------------------------------------------------------
 * Start-up */

/* The start-up the program runs in console mode: registration only, or
   on to the CPU loop with zero-filled system ROMs made in the scratch
   folder (nothing runs on the CPU here; the machine only needs its images
   loaded). Ends the program when a step fails. */
static void fuzz_start(fuzz_start_e start)
{
    if (start == FUZZ_START_SETTINGS) {
        c64machine_register();
    } else if (start == FUZZ_START_MACHINE || start == FUZZ_START_MONITOR) {
        std::string roms = fuzz_scratch_dir() + "/roms";
        mkdir(roms.c_str(), 0755);
        if (fuzz_write(roms, "kernal", std::string(8192, '\0')) < 0
            || fuzz_write(roms, "basic", std::string(8192, '\0')) < 0
            || fuzz_write(roms, "chargen", std::string(4096, '\0')) < 0) {
            perror(roms.c_str());
            exit(1);
        }
        /* Sound on through a device that opens everywhere: the SID's
           engine is open and its state goes into the snapshots. */
        c64machine_start_with(roms, {{"LogFileName", "/dev/null"}, {"SoundDeviceName", "dummy"}},
                              {});
    }
    if (start == FUZZ_START_MONITOR) {
        mem_build_tables();
        fuzz_return_to_scratch();
    }
}

void fuzz_init(int *argc, char ***argv, fuzz_start_e start,
               int (*write_seeds)(const std::string &dir))
{
    /* Readers report every bad input; nobody reads that here. */
    static FILE *devnull = fopen("/dev/null", "w");
    log_init_with_file(devnull);
    if (freopen("/dev/null", "r", stdin) == nullptr)
        perror("/dev/null");
    fuzz_start(start);

    for (int i = 1; i < *argc; i++) {
        const char *arg = (*argv)[i];
        if (strncmp(arg, "-zemu_seeds=", 12) != 0)
            continue;
        std::string dir = arg + 12;
        mkdir(dir.c_str(), 0755);
        int rc = write_seeds(dir);
        if (rc != 0)
            fprintf(stderr, "%s: writing the seeds failed\n", (*argv)[0]);
        exit(rc != 0 ? 1 : 0);
    }
}

/* ------------------------------------------------------------------------
 * Machine seeds */

/* Runs the trap a recording step asked for, as the CPU loop would. */
static void fuzz_run_trap(void)
{
    if (maincpu_int_status->global_pending_int & INTFLAG_TRAP)
        interrupt_do_trap(maincpu_int_status, 0);
}

int fuzz_write_machine_snapshots(const std::string &dir)
{
    maincpu_reset();
    /* Some state that is not all zeros. */
    for (int i = 0; i < 0x100; i++)
        mem_ram_store((WORD)(0x0400 + i), (BYTE)(i * 7));
    /* Three voices playing (ring modulation, hard sync, noise, one in its
       decay), so that the engine's state is not its reset state. */
    static const BYTE sid_regs[][2] = {
        {0x00, 0x44}, {0x01, 0x1D}, {0x05, 0x0A}, {0x06, 0xF8}, {0x04, 0x15},
        {0x08, 0x30}, {0x0A, 0x08}, {0x0D, 0x38}, {0x0B, 0x43}, {0x0F, 0x43},
        {0x14, 0xF0}, {0x12, 0x81}, {0x17, 0xF1}, {0x18, 0x1F},
    };
    for (auto &r : sid_regs)
        sid_store((WORD)(0xD400 + r[0]), r[1]);
    maincpu_clk += 5000;
    sound_run_sound();
    int rc = 0;
    rc |= c64_write_snapshot((dir + "/roms.zsn").c_str(), 1, 0, 0);
    rc |= c64_write_snapshot((dir + "/plain.zsn").c_str(), 0, 0, 1);

    /* A recording: the start snapshot (with its name in the first entry),
       one input of each kind, the end snapshot with the whole list. */
    rc |= resources_set_value("EventSnapshotDir", (dir + "/").c_str());
    rc |= resources_set_value("EventStartSnapshot", "start.zsf");
    rc |= resources_set_value("EventEndSnapshot", "end.zsf");
    rc |= resources_set_value("EventStartMode", 0);
    rc |= event_record_start();
    fuzz_run_trap();
    int32_t rows[KBD_ROWS] = {0, 0x10, 0, 0, 0, 0, 0, 0x80};
    int32_t pressed = 1, mode = 0, control = 1;
    BYTE joy[3] = {0x00, 0x1e, 0x1f};
    const char disk[] = "\x08disk.d64";
    const char tape[] = "\x01tape.tap";
    struct {
        unsigned int type;
        const void *data;
        unsigned int size;
    } inputs[] = {
        {EVENT_KEYMATRIX, rows, sizeof rows},   {EVENT_RESTORE_KEY, &pressed, 4},
        {EVENT_JOYSTICK, joy, sizeof joy},      {EVENT_TAPE_CONTROL, &control, 4},
        {EVENT_DISK_ATTACH, disk, sizeof disk}, {EVENT_TAPE_ATTACH, tape, sizeof tape},
        {EVENT_RESET, &mode, 4},
    };
    for (auto &in : inputs) {
        maincpu_clk += 19656;
        event_record(in.type, const_cast<void *>(in.data), in.size);
    }
    maincpu_clk += 19656;
    rc |= event_record_stop();
    fuzz_run_trap();
    return rc != 0 ? -1 : 0;
}

/* ------------------------------------------------------------------------
 * Drives */

static int fuzz_jam_none(const char *format, ...)
{
    return JAM_NONE;
}

void fuzz_drives_init(void)
{
    drive_setup_context();
    drivecpu_early_init_all();
    drivecpu_jam_func = fuzz_jam_none;
}

void fuzz_drive_start(unsigned int number, int type)
{
    drive_context_t *drv = drive_contexts[number];
    drv->drive->type = type;
    drive_set_clock_frequency(type, drv->drive);
    drive_clock_tables_init(drv);
    drivecpu_init(drv, type);
}

void fuzz_drive_read_modules(const char *name, unsigned int count,
                             int (*read)(drive_context_t *drv, snapshot_t *s))
{
    for (unsigned int i = 0; i < count; i++) {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(name, &major, &minor, "C64");
        if (s == nullptr)
            break;
        drive_context_t *drv = drive_contexts[i];
        if (read(drv, s) == 0)
            drivecpu_execute(drv, drv->cpu->synced_main_clock + 200);
        snapshot_close(s);
    }
}

/* ------------------------------------------------------------------------
 * Printer output */

static int fuzz_printer_columns = 0; /* dots a row must have */
static int fuzz_printer_column = 0;  /* dots of the row so far */
static long fuzz_printer_row_count = 0;

static int fuzz_printer_open(unsigned int prnr, output_params_t *params)
{
    if (params->maxcol != fuzz_printer_columns || params->palette == nullptr)
        abort();
    fuzz_printer_column = 0;
    return 0;
}

static void fuzz_printer_close(unsigned int prnr) {}

/* Called 7.7 million times for a page of the NL-10: left out of the
   coverage, which has nothing to learn here and would take most of the
   time. */
__attribute__((no_sanitize("coverage"))) static int fuzz_printer_putc(unsigned int prnr, BYTE b)
{
    if (b == '\n') {
        if (fuzz_printer_column != 0 && fuzz_printer_column != fuzz_printer_columns)
            abort();
        fuzz_printer_column = 0;
        fuzz_printer_row_count++;
    } else if ((b != '*' && b != ' ') || ++fuzz_printer_column > fuzz_printer_columns) {
        abort();
    }
    return 0;
}

static int fuzz_printer_getc(unsigned int prnr, BYTE *b)
{
    return -1;
}

static int fuzz_printer_flush(unsigned int prnr)
{
    return 0;
}

static const output_device_t fuzz_printer_output = {
    "fuzz",             /* name */
    fuzz_printer_open,  /* open: the driver's row width and palette checked */
    fuzz_printer_close, /* close: nothing to write */
    fuzz_printer_putc,  /* putc: every row checked and counted */
    fuzz_printer_getc,  /* getc: nothing to read */
    fuzz_printer_flush, /* flush: nothing to do */
};

void fuzz_printer_output_register(int columns)
{
    fuzz_printer_columns = columns;
    output_device_register(&fuzz_printer_output);
}

long fuzz_printer_rows(void)
{
    return fuzz_printer_row_count;
}
