/* zemu_bench.cpp - the speed benchmark: runs each workload for a number of
 * emulated seconds and prints, one line each, the emulated cycles per host
 * second (as MHz) and the multiple of real time at the PAL clock
 * (985,248 Hz):
 *
 *   cpu-bare: 234.6 emulated MHz, 238.1x real time, 9852480 cycles in 0.042 s
 *
 * Usage: zemu_bench [seconds] [workload ...]   (default 10 seconds, all)
 *
 * The workload machine-realtime measures instead what running at 100% speed
 * costs: the process's CPU time (all its threads) as a percent of one host
 * core over the given number of seconds, headless and in a window, and the
 * same figure for the same window while the machine stands still (the cost
 * of the graphics library's own threads: the baseline), these two three
 * times each, alternating, as their medians. The window runs on $DISPLAY,
 * or, when that is unset, on an Xvfb server of the tool's own, whose CPU
 * time is then given too:
 *
 *   machine-realtime headless: 0.9% of one core, emulated speed 100.0%, 5.00 s
 *
 *
 * Every workload runs in a child process: the machine's CPU loop never
 * returns, and each workload wants a freshly started machine. The child
 * keeps quiet (its standard output and error go to /dev/null) and sends
 * its result back through a pipe. The test material (6502 functional test
 * image, free replacement ROMs) comes from $ZEMU_TESTDATA or the build's
 * default; without it the tool says so and exits 0.
 *
 * The sound workloads play a small tune (bench/sidtune.a65) into the
 * "dummy" device; with $ZEMU_BENCH_WAV set to a folder they write it to
 * DIR/<workload>.wav through the "wav" device instead, so that the samples
 * of each engine can be compared between builds.
 *
 * Adding a workload: write a child function that fills a bench_result_t
 * and add a row to bench_workloads[]. */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <sys/resource.h>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveimage.h"
#include "drive/iecbus.h"
#include "drive/iecdrive.h"
#include "drive/rotation.h"
#include "drive/via2d.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "storage/gcr.h"
#include "support/c64machine.h"
#include "support/cpubus.h"
#include "support/drivebus.h"
#include "support/xvfb.h"
#include "video/vicii.h"

extern const unsigned char bench_rastersprites[];
extern const size_t bench_rastersprites_size;
extern const unsigned char bench_sidtune[];
extern const size_t bench_sidtune_size;
extern const unsigned char bench_ieclines[], bench_iecdrive[];
extern const size_t bench_ieclines_size, bench_iecdrive_size;
extern const unsigned char bench_drivegcr[];
extern const size_t bench_drivegcr_size;
extern const unsigned char bench_ddloop[], bench_drvspin[];
extern const size_t bench_ddloop_size, bench_drvspin_size;

#ifndef ZEMU_BENCH_TESTDATA_DEFAULT
#define ZEMU_BENCH_TESTDATA_DEFAULT "../shared/testdata"
#endif

/* ------------------------------------------------------------------------
 * State */

#define BENCH_PAL_HZ 985248.0
#define BENCH_PAL_FRAME 19656u        /* 312 lines of 63 cycles */
#define BENCH_BOOT_LIMIT (15 * 50)    /* frames allowed until the loop runs */

/* What a child sends back. */
typedef struct bench_result_s {
    int ok;                 /* 1 measured, 0 failed */
    double cycles;          /* emulated cycles in the timed span */
    double seconds;         /* host seconds of that span */
    double cpu_seconds;     /* CPU time of the process (all threads) in it */
    double xserver_seconds; /* CPU time of the X server in it, -1 unknown */
    char error[200];        /* why it failed */
} bench_result_t;

/* Everything a workload gets. */
typedef struct bench_args_s {
    double seconds;         /* emulated seconds to time */
    std::string testdata;   /* absolute test-material folder */
    std::string display;    /* the X display of windowed runs, "" none */
    pid_t xserver = -1;     /* that server's process when it is ours */
    const char *workload;   /* the workload's name */
} bench_args_t;

typedef struct bench_workload_s {
    const char *name;                                    /* printed and selectable */
    const char *what;                                    /* one-line description */
    void (*run)(const bench_args_t &args, bench_result_t *r); /* the child's work */
    int realtime;           /* a cost workload: run and printed by bench_realtime */
} bench_workload_t;

static int bench_result_fd = -1;      /* child: write end of the result pipe */

static double bench_now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* CPU time of this process, all threads, user and system. */
static double bench_cpu_now(void)
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
           (double)ru.ru_stime.tv_usec / 1e6;
}

/* CPU time of another process from /proc (user and system, in clock
   ticks); -1 when it cannot be read. */
static double bench_cpu_of(pid_t pid)
{
    if (pid <= 0)
        return -1.0;
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = fopen(path.c_str(), "r");
    if (f == nullptr)
        return -1.0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    /* Fields after the command name, which ends at the last ')': state is
       field 3, utime 14 and stime 15. */
    const char *p = strrchr(buf, ')');
    unsigned long long utime = 0, stime = 0;
    if (p == nullptr || sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                               &stime) != 2)
        return -1.0;
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

/* Child: sends the result and ends the process (the machine cannot be shut
   down from inside its own loop). */
[[noreturn]] static void bench_child_finish(const bench_result_t *r)
{
    const char *p = (const char *)r;
    size_t left = sizeof *r;
    while (left > 0) {
        ssize_t n = write(bench_result_fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= (size_t)n;
    }
    _exit(0);
}

[[noreturn]] static void bench_child_fail(const char *format, const char *arg)
{
    bench_result_t r = {};
    snprintf(r.error, sizeof r.error, format, arg);
    bench_child_finish(&r);
}

/* ------------------------------------------------------------------------
 * Workload: the bare CPU on the functional test image */

/* The image's success loop; it restarts from the image each time. */
#define BENCH_FUNCTIONAL_START 0x0400
#define BENCH_FUNCTIONAL_DONE 0x3469

/* The image, or the child ends with the reason. */
static std::vector<BYTE> bench_functional_image(const bench_args_t &args)
{
    std::string path = args.testdata + "/cpu/6502_functional_test.bin";
    std::vector<BYTE> image(0x10000);
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        bench_child_fail("cannot open %s", path.c_str());
    size_t got = fread(image.data(), 1, image.size(), f);
    fclose(f);
    if (got != image.size())
        bench_child_fail("%s is not a 64 KiB image", path.c_str());
    return image;
}

/* A test that failed stays in a JMP to itself other than the success loop. */
static void bench_functional_check(const BYTE *ram, WORD pc)
{
    if (pc != BENCH_FUNCTIONAL_DONE && ram[pc] == 0x4C && ram[(WORD)(pc + 1)] == (pc & 0xFF)
        && ram[(WORD)(pc + 2)] == (pc >> 8)) {
        char where[8];
        snprintf(where, sizeof where, "$%04X", (unsigned int)pc);
        bench_child_fail("functional test failed at %s", where);
    }
}

static void bench_cpu_bare(const bench_args_t &args, bench_result_t *r)
{
    std::vector<BYTE> image = bench_functional_image(args);
    cpubus_flat_setup();
    double budget = args.seconds * BENCH_PAL_HZ;
    double done = 0.0;
    double t0 = bench_now();
    while (done < budget) {
        memcpy(c64_ram, image.data(), image.size());
        maincpu_regs = mos6510_regs_t{};
        maincpu_clk = 6;
        maincpu_bare_config_t config = {};
        double left = budget - done;
        config.cycles = left > 2e9 ? (cycle_count_t)2000000000u : (cycle_count_t)std::ceil(left);
        config.stop_pc = BENCH_FUNCTIONAL_DONE;
        config.jam = nullptr;
        int why = maincpu_run_bare(BENCH_FUNCTIONAL_START, &config);
        done += (double)(maincpu_clk - 6);
        if (why == MAINCPU_BARE_CYCLES)
            bench_functional_check(c64_ram, (WORD)maincpu_regs.pc);
    }
    r->seconds = bench_now() - t0;
    r->cycles = done;
    r->ok = 1;
}

/* ------------------------------------------------------------------------
 * Workload: a drive CPU on the functional test image */

/* The image on drive 8's CPU (a 1 MHz 1541) over the flat test map, run
   the way the computer runs a drive: drivecpu_execute, one PAL frame of
   main cycles per call. The figure counts drive cycles. */
static void bench_drive_cpu_bare(const bench_args_t &args, bench_result_t *r)
{
    std::vector<BYTE> image = bench_functional_image(args);
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
    double budget = args.seconds * BENCH_PAL_HZ;
    double done = 0.0;
    double t0 = bench_now();
    while (done < budget) {
        memcpy(drivebus_ram, image.data(), image.size());
        drv->cpu->regs = mos6510_regs_t{};
        drv->cpu->regs.pc = BENCH_FUNCTIONAL_START;
        *drv->clock = 0;
        while (drv->cpu->regs.pc != BENCH_FUNCTIONAL_DONE && done + *drv->clock < budget) {
            drivebus_run(drv, BENCH_PAL_FRAME);
            bench_functional_check(drivebus_ram, (WORD)drv->cpu->regs.pc);
        }
        done += (double)*drv->clock;
    }
    r->seconds = bench_now() - t0;
    r->cycles = done;
    r->ok = 1;
}

/* ------------------------------------------------------------------------
 * Workload: a drive reading its disk */

/* Drive 8 (a 1541) on the flat test map with VIA2 at $1C00 and the disk
   spinning: track 18 with its 19 sectors as the drive writes them. The
   drive's program waits for each sync mark on port B and takes the 256
   bytes behind it on byte ready, so every poll of either goes through the
   rotation. The figure counts drive cycles. */
static void bench_drive_gcr_read(const bench_args_t &args, bench_result_t *r)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 0);
    drive_t *drive = drv->drive;
    drive->gcr = gcr_create_image();
    drive_image_init_track_size(drive);
    drive_set_half_track(36, drive);
    BYTE *row = drive->track_data;
    memset(row, 0xFF, GCR_MAX_TRACK_BYTES);
    for (unsigned int s = 0; s < 19; s++) {
        BYTE block[GCR_BLOCK_BYTES] = {GCR_BLOCK_ID_DATA};
        for (unsigned int i = 1; i <= 256; i++) {
            block[i] = (BYTE)(i * 7 + s);
            block[257] ^= block[i];
        }
        gcr_encode_sector(block, row + s * drive->track_size / 19, 18, (int)s, 'A', 'B', 0);
    }
    rotation_init(0, 0);
    via2d_reset(drv);
    rotation_reset(drive);
    drivebus_map_page(drv, 0x1C, via2d_read, via2d_store);
    drivebus_poke(0x0400, bench_drivegcr, bench_drivegcr_size);
    drv->cpu->regs.pc = 0x0400;

    double budget = args.seconds * BENCH_PAL_HZ;
    double t0 = bench_now();
    while ((double)*drv->clock < budget)
        drivebus_run(drv, BENCH_PAL_FRAME);
    r->seconds = bench_now() - t0;
    r->cycles = (double)*drv->clock;

    /* The last block taken is track data, not the empty page it started
       as. */
    int read = 0;
    for (unsigned int i = 0x300; i < 0x400; i++)
        read |= drivebus_ram[i];
    if (!read)
        bench_child_fail("the drive never %s a block", "read");
    r->ok = 1;
}

/* ------------------------------------------------------------------------
 * Workloads on the whole machine */

/* The BASIC program every machine workload runs. The free ROMs' BASIC
   has no arithmetic yet (?NOT IMPLEMENTED ERROR), so the loop is a bare
   GOTO: the interpreter's line search and statement dispatch. */
#define BENCH_BASIC_PROGRAM "10 GOTO 10\r"

/* Where the machine code of a workload is assembled for (SYS 49152). */
#define BENCH_CODE_ADDR 0xC000

/* The machine code a workload puts into RAM once the boot is over. */
typedef enum bench_code_e {
    BENCH_CODE_NONE,
    BENCH_CODE_SPRITES,         /* rastersprites.a65 */
    BENCH_CODE_TUNE,            /* sidtune.a65 */
    BENCH_CODE_DRIVE            /* ddloop.a65, beside a hardware 1541 */
} bench_code_t;

/* Where the tune counts the frames it played: the last word of its code. */
#define BENCH_TUNE_PLAYED (BENCH_CODE_ADDR + (unsigned int)bench_sidtune_size - 2)

/* The watchpoint of machine-watch: RAM the BASIC loop never touches, so
   every load and store is noted and checked at the next boundary, and the
   monitor is never entered. */
#define BENCH_WATCH_ADDR "cfff"

typedef struct bench_machine_s {
    const char *typed;          /* what is typed once READY. shows */
    bench_code_t code;          /* the machine code put into RAM and started */
    int sprites;                /* the code is the sprite program */
    int watch;                  /* a watchpoint on loads and stores for the timed span */
    int sound;                  /* "Sound" stays on and the tune plays into it */
    double seconds;             /* emulated seconds to time */
    int phase;                  /* 0 booting, 1 typing, 2 settling, 3 timed */
    unsigned int frames;        /* polls in the current phase */
    unsigned int timed_frames;  /* frames to time */
    int realtime;               /* 1 at 100% speed, 2 standing still (idle) */
    pid_t xserver;              /* the X server whose time is measured, or -1 */
    double t0;                  /* host time the timed span began */
    double cpu0;                /* process CPU time then */
    double xserver0;            /* X server CPU time then */
    BYTE border0;               /* border colour when the span began */
    BYTE sprite_y0;             /* sprite 0's y position then */
    WORD played0;               /* frames the tune had played then */
} bench_machine_t;

static bench_machine_t bench_machine;

static void bench_machine_check(void)
{
    std::string text = c64machine_screen_text();
    if (text.find("ERROR") != std::string::npos)
        bench_child_fail("BASIC reported an error:\n%s", text.c_str());
    if (bench_machine.code == BENCH_CODE_DRIVE) {
        /* The loop instead of BASIC; the drive in its byte loop. */
        drive_context_t *drv = drive_contexts[0];
        WORD pc = drv->cpu->regs.pc;
        if (maincpu_pc < BENCH_CODE_ADDR || maincpu_pc >= BENCH_CODE_ADDR + bench_ddloop_size)
            bench_child_fail("%s", "the computer is not in its $DD00 loop");
        /* drvspin.a65's byte loop: its last nine bytes before the fill. */
        if (!drv->drive->enabled || pc < 0xC018 || pc > 0xC020)
            bench_child_fail("%s", "the drive is not in its byte loop");
        return;
    }
    size_t run = text.rfind("RUN");
    if (run == std::string::npos || text.find("READY.", run) != std::string::npos)
        bench_child_fail("the BASIC loop is not running:\n%s", text.c_str());
    if (bench_machine.sprites) {
        if (vicii_peek(0xD015) != 0xFF || !(vicii_peek(0xD01A) & 0x01) || c64_ram[0x0315] != 0xC0)
            bench_child_fail("%s", "the sprite program did not start");
    }
    if (bench_machine.code == BENCH_CODE_TUNE) {
        const BYTE *regs = sid_get_status_regs(0);
        if (!(vicii_peek(0xD01A) & 0x01) || c64_ram[0x0315] != 0xC0 || regs[0x17] != 0xC3 ||
            regs[0x18] != 0x1F)
            bench_child_fail("%s", "the tune did not start");
    }
    int sound = 0;
    if (resources_get_value("Sound", &sound) != 0 || sound != bench_machine.sound)
        bench_child_fail("%s", bench_machine.sound ? "sound was switched off (see the log)"
                                                   : "sound came on");
}

static WORD bench_tune_played(void)
{
    return (WORD)(c64_ram[BENCH_TUNE_PLAYED] | c64_ram[BENCH_TUNE_PLAYED + 1] << 8);
}

/* Once a frame: boot, type, settle, then time the given number of frames. */
static int bench_machine_poll(void *data)
{
    bench_machine_t *m = &bench_machine;
    m->frames++;
    switch (m->phase) {
    case 0:
        if (c64machine_screen_text().find("READY.") != std::string::npos) {
            /* The machine code goes into RAM once the boot is over. */
            if (m->code == BENCH_CODE_SPRITES)
                memcpy(c64_ram + BENCH_CODE_ADDR, bench_rastersprites, bench_rastersprites_size);
            else if (m->code == BENCH_CODE_TUNE)
                memcpy(c64_ram + BENCH_CODE_ADDR, bench_sidtune, bench_sidtune_size);
            else if (m->code == BENCH_CODE_DRIVE)
                memcpy(c64_ram + BENCH_CODE_ADDR, bench_ddloop, bench_ddloop_size);
            if (c64machine_type(m->typed) != 0)
                bench_child_fail("%s", "the keyboard buffer refused the program");
            m->phase = 1;
            m->frames = 0;
        } else if (m->frames > BENCH_BOOT_LIMIT) {
            bench_child_fail("no READY. prompt:\n%s", c64machine_screen_text().c_str());
        }
        break;
    case 1:
        if (kbdbuf_pending() == 0 && kbdbuf_is_empty()) {
            m->phase = 2;
            m->frames = 0;
        } else if (m->frames > BENCH_BOOT_LIMIT) {
            bench_child_fail("%s", "the typed program was not read");
        }
        break;
    case 2:
        /* A few frames for the last line to be entered and RUN to start;
           at 100% speed the boot ran in warp, and a second at real time
           lets the frame timer settle. */
        if (m->realtime && m->frames == 10 && resources_set_value("WarpMode", 0) != 0)
            bench_child_fail("%s", "cannot leave warp mode");
        if (m->frames >= (m->realtime ? 60u : 10u)) {
            bench_machine_check();
            if (m->watch) {
                /* As typed in the monitor; the line is the monitor's now. */
                mon_process_line(lib_strdup("watch " BENCH_WATCH_ADDR));
                if (!(mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_WATCHPOINTS))
                    bench_child_fail("%s", "cannot set the watchpoint");
            }
            m->phase = 3;
            m->frames = 0;
            m->border0 = vicii_peek(0xD020);
            m->sprite_y0 = vicii_peek(0xD001);
            m->played0 = bench_tune_played();
            m->t0 = bench_now();
            m->cpu0 = bench_cpu_now();
            m->xserver0 = bench_cpu_of(m->xserver);
            if (m->realtime == 2) {
                /* Idle: the window stays open while the machine stands
                   still for the span. */
                bench_result_t r = {};
                double end = m->t0 + (double)m->timed_frames * BENCH_PAL_FRAME / BENCH_PAL_HZ;
                for (double now = m->t0; now < end; now = bench_now()) {
                    double left = end - now;
                    struct timespec ts = {(time_t)left, (long)((left - (double)(time_t)left) * 1e9)};
                    nanosleep(&ts, nullptr);
                }
                r.seconds = bench_now() - m->t0;
                r.cpu_seconds = bench_cpu_now() - m->cpu0;
                double x = bench_cpu_of(m->xserver);
                r.xserver_seconds = x >= 0.0 && m->xserver0 >= 0.0 ? x - m->xserver0 : -1.0;
                r.ok = 1;
                bench_child_finish(&r);
            }
        }
        break;
    default:
        if (m->frames >= m->timed_frames) {
            bench_result_t r = {};
            r.seconds = bench_now() - m->t0;
            r.cycles = (double)m->frames * BENCH_PAL_FRAME;
            r.cpu_seconds = bench_cpu_now() - m->cpu0;
            double x = bench_cpu_of(m->xserver);
            r.xserver_seconds = x >= 0.0 && m->xserver0 >= 0.0 ? x - m->xserver0 : -1.0;
            bench_machine_check();
            if (m->watch && !(mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_WATCHPOINTS))
                bench_child_fail("%s", "the watchpoint is gone");
            if (m->sprites) {
                /* 39 raster interrupts and one sprite step in every frame. */
                unsigned int steps = (unsigned int)(vicii_peek(0xD020) - m->border0) & 0x0F;
                unsigned int moved = (unsigned int)(vicii_peek(0xD001) - m->sprite_y0) & 0xFF;
                if (steps != ((39u * m->frames) & 0x0F) || moved != (m->frames & 0xFF)) {
                    char why[120];
                    snprintf(why, sizeof why,
                             "after %u frames the border stepped %u (mod 16) and sprite 0 "
                             "moved %u (mod 256)",
                             m->frames, steps, moved);
                    bench_child_fail("the raster interrupt or the sprites missed frames: %s",
                                     why);
                }
            }
            if (m->code == BENCH_CODE_TUNE &&
                (unsigned int)(WORD)(bench_tune_played() - m->played0) != (m->frames & 0xFFFF)) {
                char why[80];
                snprintf(why, sizeof why, "%u of %u frames",
                         (unsigned int)(WORD)(bench_tune_played() - m->played0), m->frames);
                bench_child_fail("the tune missed frames: it played %s", why);
            }
            /* A recording gets its header's lengths. */
            if (m->sound)
                sound_close();
            r.ok = 1;
            bench_child_finish(&r);
        }
        break;
    }
    return 0;
}

/* How a workload plays the tune: sound off, or an engine and its method. */
typedef struct bench_sound_s {
    int on;                     /* "Sound" */
    int engine;                 /* "SidEngine": SID_ENGINE_VELOX or SID_ENGINE_CYCLON */
    int sampling;               /* "SidCyclonSampling" */
} bench_sound_t;

static const bench_sound_t bench_sound_off = {0, 0, 0};

/* Sound on at 44100 Hz with the filters, into "dummy" or, with
   $ZEMU_BENCH_WAV, into a WAV file named after the workload. The other
   settings ("SidModel", "SidCyclonPassband", ...) keep their factory
   values. */
static void bench_sound_setup(const char *workload, const bench_sound_t &sound)
{
    const char *wav_dir = getenv("ZEMU_BENCH_WAV");
    std::string wav = wav_dir != nullptr && *wav_dir ? std::string(wav_dir) + "/" + workload + ".wav"
                                                     : "";
    if (resources_set_value("SoundSampleRate", 44100) != 0 ||
        resources_set_value("SoundDeviceName", wav.empty() ? "dummy" : "wav") != 0 ||
        resources_set_value("SoundDeviceArg", wav.c_str()) != 0 ||
        resources_set_value("SidEngine", sound.engine) != 0 ||
        resources_set_value("SidFilters", 1) != 0 ||
        resources_set_value("SidCyclonSampling", sound.sampling) != 0 ||
        resources_set_value("Sound", 1) != 0)
        bench_child_fail("%s", "cannot set up the sound");
}

/* The start of machine-drive: hardware drive emulation with a 1541 on
   unit 8 under idle method 0 (no traps), an empty D64 (every sector
   zeros) attached; the drive starts on a blank 1541 ROM file and then gets
   the workload's own ROM. */
static void bench_drive_start(const bench_args_t &args)
{
    char disk[] = "/tmp/zemu_bench_XXXXXX";
    int fd = mkstemp(disk);
    std::vector<BYTE> zeros(174848);
    if (fd < 0 || write(fd, zeros.data(), zeros.size()) != (ssize_t)zeros.size())
        bench_child_fail("%s", "cannot write the D64");
    close(fd);
    c64machine_start_with_blank_1541(args.testdata + "/roms/openroms",
                                     {"-truedrive", "-drive8type", "1541", "-drive8idle", "0",
                                      "-8", disk});
    unlink(disk);
    drive_t *drive = drive_contexts[0]->drive;
    if (!drive_init_done || !drive->enabled || drive->gcr == nullptr || bench_drvspin_size != 0x4000)
        bench_child_fail("%s", "no hardware 1541 with a disk on unit 8");
    memcpy(drive->rom, bench_drvspin, 0x4000);
    memcpy(drive->rom + 0x4000, bench_drvspin, 0x4000);
    if (drive->idle_method != DRIVE_IDLE_NO_IDLE)
        bench_child_fail("%s", "the drive's idle method is not 0");
}

/* The PAL machine as the program starts it, headless, with no speed limit,
   every frame drawn and, unless the workload plays the tune into it,
   sound off. */
[[noreturn]] static void bench_machine_run(const bench_args_t &args, const char *typed,
                                           bench_code_t code, int watch = 0,
                                           const bench_sound_t &sound = bench_sound_off)
{
    if (code == BENCH_CODE_DRIVE)
        bench_drive_start(args);
    else
        c64machine_start(args.testdata + "/roms/openroms");
    /* Sound off: the figures must not depend on whether a device opens. */
    if (resources_set_value("WarpMode", 0) != 0 || resources_set_value("Speed", 0) != 0 ||
        resources_set_value("RefreshRate", 1) != 0 || resources_set_value("Sound", 0) != 0)
        bench_child_fail("%s", "cannot set Speed 0, RefreshRate 1, Sound 0");
    if (sound.on)
        bench_sound_setup(args.workload, sound);
    bench_machine = bench_machine_t{};
    bench_machine.xserver = -1;
    bench_machine.typed = typed;
    bench_machine.code = code;
    bench_machine.sprites = code == BENCH_CODE_SPRITES;
    bench_machine.watch = watch;
    bench_machine.sound = sound.on;
    bench_machine.timed_frames =
        (unsigned int)std::ceil(args.seconds * BENCH_PAL_HZ / BENCH_PAL_FRAME);
    c64machine_poll(BENCH_PAL_FRAME, BENCH_PAL_FRAME, bench_machine_poll, nullptr);
    c64machine_run();
}

static void bench_machine_basic(const bench_args_t &args, bench_result_t *r)
{
    bench_machine_run(args, BENCH_BASIC_PROGRAM "RUN\r", BENCH_CODE_NONE);
}

static void bench_machine_drive(const bench_args_t &args, bench_result_t *r)
{
    bench_machine_run(args, "SYS49152\r", BENCH_CODE_DRIVE);
}

static void bench_machine_watch(const bench_args_t &args, bench_result_t *r)
{
    bench_machine_run(args, BENCH_BASIC_PROGRAM "RUN\r", BENCH_CODE_NONE, 1);
}

static void bench_machine_sprites(const bench_args_t &args, bench_result_t *r)
{
    bench_machine_run(args, BENCH_BASIC_PROGRAM "SYS49152\rRUN\r", BENCH_CODE_SPRITES);
}

/* ------------------------------------------------------------------------
 * Workload: the serial bus with a hardware drive */

/* The computer's program takes over once the boot has run a second. */
#define BENCH_IEC_ENTER (50 * BENCH_PAL_FRAME)
#define BENCH_IEC_SETTLE 10u /* frames before the timed span */

typedef struct bench_iec_s {
    unsigned int frames;       /* polls since the program took over */
    unsigned int timed_frames; /* frames to time */
    double t0;                 /* host time the timed span began */
    cycle_count_t drive0;      /* drive 8's clock then */
} bench_iec_t;

static bench_iec_t bench_iec;

static int bench_iec_poll(void *data)
{
    bench_iec_t *b = &bench_iec;
    drive_context_t *drv = drive_contexts[0];
    b->frames++;
    if (b->frames == BENCH_IEC_SETTLE) {
        b->t0 = bench_now();
        b->drive0 = *drv->clock;
    } else if (b->frames == BENCH_IEC_SETTLE + b->timed_frames) {
        bench_result_t r = {};
        r.seconds = bench_now() - b->t0;
        r.cycles = (double)b->timed_frames * BENCH_PAL_FRAME;
        if (iecbus_cpu_write_handler != iecbus_cpu_write_unit8)
            bench_child_fail("%s", "the computer's writes do not go to drive 8 alone");
        if ((double)(*drv->clock - b->drive0) < r.cycles)
            bench_child_fail("%s", "the drive did not keep up with the computer");
        r.ok = 1;
        bench_child_finish(&r);
    }
    return 0;
}

/* The PAL machine as the program starts it (headless, no speed limit,
   every frame drawn, sound off) with a hardware 1541 on unit 8; the
   computer toggles CLK and reads the lines, the drive answers on DATA. The
   figure counts main cycles. The drive starts on a blank 1541 ROM file
   and then gets the workload's own ROM. */
static void bench_machine_iec(const bench_args_t &args, bench_result_t *r)
{
    c64machine_start_with_blank_1541(args.testdata + "/roms/openroms", {});
    if (resources_set_value("WarpMode", 0) != 0 || resources_set_value("Speed", 0) != 0 ||
        resources_set_value("RefreshRate", 1) != 0 || resources_set_value("Sound", 0) != 0)
        bench_child_fail("%s", "cannot set Speed 0, RefreshRate 1, Sound 0");
    drive_t *drive = drive_contexts[0]->drive;
    if (!drive_init_done || !drive->enabled || bench_iecdrive_size != 0x4000)
        bench_child_fail("%s", "no hardware 1541 on unit 8");
    memcpy(drive->rom, bench_iecdrive, 0x4000);
    memcpy(drive->rom + 0x4000, bench_iecdrive, 0x4000);
    bench_iec = bench_iec_t{};
    bench_iec.timed_frames = (unsigned int)std::ceil(args.seconds * BENCH_PAL_HZ / BENCH_PAL_FRAME);
    c64machine_enter_code(BENCH_IEC_ENTER, 0xC000, bench_ieclines, bench_ieclines_size);
    c64machine_poll(BENCH_IEC_ENTER + BENCH_PAL_FRAME, BENCH_PAL_FRAME, bench_iec_poll, nullptr);
    c64machine_run();
}

/* ------------------------------------------------------------------------
 * Workloads of sound: the tune on the whole machine */

static void bench_tune(const bench_args_t &args, const bench_sound_t &sound)
{
    bench_machine_run(args, BENCH_BASIC_PROGRAM "SYS49152\rRUN\r", BENCH_CODE_TUNE, 0, sound);
}

static void bench_tune_silent(const bench_args_t &args, bench_result_t *r)
{
    bench_tune(args, bench_sound_off);
}

static void bench_tune_velox(const bench_args_t &args, bench_result_t *r)
{
    bench_tune(args, {1, SID_ENGINE_VELOX, 0});
}

static void bench_tune_cyclon_fast(const bench_args_t &args, bench_result_t *r)
{
    bench_tune(args, {1, SID_ENGINE_CYCLON, 0});
}

static void bench_tune_cyclon_interpolate(const bench_args_t &args, bench_result_t *r)
{
    bench_tune(args, {1, SID_ENGINE_CYCLON, 1});
}

static void bench_tune_cyclon_resample(const bench_args_t &args, bench_result_t *r)
{
    bench_tune(args, {1, SID_ENGINE_CYCLON, 2});
}

/* ------------------------------------------------------------------------
 * Workload: the cost of running at 100% speed */

/* The machine with the factory speed settings (100%, automatic frame
   skipping), in a window on args.display when it is set, else headless;
   idle: the window open and the machine standing still. */
[[noreturn]] static void bench_realtime_run(const bench_args_t &args, int idle)
{
    if (args.display.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", args.display.c_str(), 1);
    /* The sound core runs, into the device that needs no sound card (the
       real-time one would stop the start-up with its error box here). */
    const std::vector<c64machine_setting_t> sound = {{"SoundDeviceName", "dummy"}};
    if (args.display.empty())
        c64machine_start_with(args.testdata + "/roms/openroms", sound, {});
    else
        c64machine_start_on_screen(args.testdata + "/roms/openroms", sound, true);
    bench_machine = bench_machine_t{};
    bench_machine.typed = BENCH_BASIC_PROGRAM "RUN\r";
    bench_machine.realtime = idle ? 2 : 1;
    bench_machine.sound = 1;
    bench_machine.xserver = args.xserver;
    bench_machine.timed_frames =
        (unsigned int)std::ceil(args.seconds * BENCH_PAL_HZ / BENCH_PAL_FRAME);
    c64machine_poll(BENCH_PAL_FRAME, BENCH_PAL_FRAME, bench_machine_poll, nullptr);
    c64machine_run();
}

static void bench_realtime_busy(const bench_args_t &args, bench_result_t *r)
{
    bench_realtime_run(args, 0);
}

static void bench_realtime_idle(const bench_args_t &args, bench_result_t *r)
{
    bench_realtime_run(args, 1);
}

/* ------------------------------------------------------------------------
 * The table and the driver */

static const bench_workload_t bench_workloads[] = {
    {"cpu-bare", "the bare CPU on the 6502 functional test image", bench_cpu_bare, 0},
    {"drive-cpu-bare", "a drive's CPU on the same image, caught up a frame at a time",
     bench_drive_cpu_bare, 0},
    {"drive-gcr-read", "a drive's DOS-like read loop on VIA2 over a spinning GCR track",
     bench_drive_gcr_read, 0},
    {"machine-basic", "PAL machine, BASIC loop, every frame drawn", bench_machine_basic, 0},
    {"machine-sprites", "the same with eight moving sprites and a raster IRQ every 8 lines",
     bench_machine_sprites, 0},
    {"machine-watch", "machine-basic with a watchpoint set: every access noted and checked",
     bench_machine_watch, 0},
    {"machine-iec", "PAL machine polling the serial bus, a hardware 1541 answering",
     bench_machine_iec, 0},
    {"machine-drive", "machine-basic's machine reading $DD00 in a loop, a hardware 1541 "
     "reading every byte of a spinning D64", bench_machine_drive, 0},
    {"tune-silent", "the BASIC loop with a 3-voice tune (25 SID stores a frame), sound off",
     bench_tune_silent, 0},
    {"tune-velox", "the same tune into Velox at 44100 Hz, filters on", bench_tune_velox, 0},
    {"tune-cyclon-fast", "the same into Cyclon, fast sampling", bench_tune_cyclon_fast, 0},
    {"tune-cyclon-interpolate", "the same into Cyclon, interpolating",
     bench_tune_cyclon_interpolate, 0},
    {"tune-cyclon-resample", "the same into Cyclon, resampling (factory passband)",
     bench_tune_cyclon_resample, 0},
    {"machine-realtime", "CPU cost of the machine at 100% speed, headless, windowed, idle window",
     bench_realtime_busy, 1},
};

/* Runs one workload's child function in a child; 0 and the result, or -1. */
static int bench_spawn(void (*run)(const bench_args_t &, bench_result_t *), const bench_args_t &args,
                       bench_result_t *r)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        bench_result_fd = fds[1];
        if (getenv("ZEMU_BENCH_VERBOSE") == nullptr) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                close(null);
            }
        }
        bench_result_t mine = {};
        run(args, &mine);
        bench_child_finish(&mine);
    }
    close(fds[1]);
    *r = bench_result_t{};
    char *p = (char *)r;
    size_t got = 0;
    while (got < sizeof *r) {
        ssize_t n = read(fds[0], p + got, sizeof *r - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != sizeof *r) {
        snprintf(r->error, sizeof r->error, "the workload ended without a result (%s %d)",
                 WIFSIGNALED(status) ? "signal" : "status",
                 WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        r->ok = 0;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * The cost workload's driver */

/* How often the window and the idle window are measured, alternating: the
   graphics library's own threads cost more or less with the load of the
   host, so each figure is the median of its runs. */
#define BENCH_REALTIME_ROUNDS 3

/* One measured cost child. */
typedef struct bench_cost_s {
    double own;      /* the process's share of one core, percent */
    double xserver;  /* the X server's, percent; -1 unknown */
    double speed;    /* emulated speed, percent of real time */
    double seconds;  /* length of the span */
} bench_cost_t;

/* Runs one cost child; 0, or -1 with the reason printed. */
static int bench_realtime_run_child(const bench_workload_t *w, const char *label, const bench_args_t &args,
                                    void (*run)(const bench_args_t &, bench_result_t *), bench_cost_t *c)
{
    bench_result_t r;
    if (bench_spawn(run, args, &r) != 0 || !r.ok || r.seconds <= 0.0) {
        r.error[sizeof r.error - 1] = '\0';
        fprintf(stderr, "zemu_bench: %s %s: %s\n", w->name, label, r.ok ? "no time measured" : r.error);
        return -1;
    }
    c->own = 100.0 * r.cpu_seconds / r.seconds;
    c->xserver = r.xserver_seconds >= 0.0 ? 100.0 * r.xserver_seconds / r.seconds : -1.0;
    c->speed = 100.0 * r.cycles / r.seconds / BENCH_PAL_HZ;
    c->seconds = r.seconds;
    return 0;
}

/* The total of a cost, X server included when known. */
static double bench_cost_total(const bench_cost_t &c)
{
    return c.own + (c.xserver >= 0.0 ? c.xserver : 0.0);
}

/* The run of median total among n. */
static bench_cost_t bench_cost_median(bench_cost_t *runs, int n)
{
    std::sort(runs, runs + n,
              [](const bench_cost_t &a, const bench_cost_t &b) { return bench_cost_total(a) < bench_cost_total(b); });
    return runs[n / 2];
}

static void bench_cost_print(const bench_workload_t *w, const char *label, const bench_cost_t &c, int idle,
                             int rounds)
{
    printf("%s %s: %.1f%% of one core", w->name, label, c.own);
    if (c.xserver >= 0.0)
        printf(" + %.1f%% X server", c.xserver);
    if (!idle)
        printf(", emulated speed %.1f%%%s", c.speed, c.speed < 99.0 || c.speed > 101.0 ? " (outside 100% +- 1%)" : "");
    if (rounds > 1)
        printf(", median of %d runs of %.2f s\n", rounds, c.seconds);
    else
        printf(", %.2f s\n", c.seconds);
    fflush(stdout);
}

/* Headless, then in a window and with the idle window as its baseline. */
static int bench_realtime(const bench_workload_t *w, const bench_args_t &args)
{
    bench_args_t headless = args;
    headless.display.clear();
    bench_cost_t alone;
    int failed = 0;
    if (bench_realtime_run_child(w, "headless", headless, w->run, &alone) == 0)
        bench_cost_print(w, "headless", alone, 0, 1);
    else
        failed = 1;

    bench_args_t window = args;
    const char *display = getenv("DISPLAY");
    XvfbServer *server = nullptr;
    if (display != nullptr && *display) {
        window.display = display;
    } else if (XvfbServer::available()) {
        server = new XvfbServer(800, 600, 24);
        if (server->ok()) {
            window.display = server->display();
            window.xserver = server->pid();
        }
    }
    if (window.display.empty()) {
        printf("%s window: not measured (DISPLAY is unset and Xvfb %s)\n", w->name,
               server ? "did not start" : "is not installed");
    } else {
        bench_cost_t busy[BENCH_REALTIME_ROUNDS], idle[BENCH_REALTIME_ROUNDS];
        int n = 0;
        for (; n < BENCH_REALTIME_ROUNDS; n++) {
            if (bench_realtime_run_child(w, "window", window, w->run, &busy[n]) < 0 ||
                bench_realtime_run_child(w, "idle window", window, bench_realtime_idle, &idle[n]) < 0) {
                failed = 1;
                break;
            }
        }
        if (n == BENCH_REALTIME_ROUNDS) {
            bench_cost_t b = bench_cost_median(busy, n), i = bench_cost_median(idle, n);
            bench_cost_print(w, "window", b, 0, n);
            bench_cost_print(w, "idle window", i, 1, n);
            printf("%s window above the idle window: %.1f points of one core (%s)\n", w->name,
                   bench_cost_total(b) - bench_cost_total(i),
                   window.xserver > 0 ? "X server included" : "X server not measured");
        }
    }
    delete server;
    fflush(stdout);
    return failed;
}

static std::string bench_testdata_dir(void)
{
    const char *env = getenv("ZEMU_TESTDATA");
    std::string dir = (env != nullptr && *env) ? env : ZEMU_BENCH_TESTDATA_DEFAULT;
    char *abs = realpath(dir.c_str(), nullptr);
    if (abs == nullptr)
        return "";
    dir = abs;
    free(abs);
    return dir;
}

static int bench_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

static void bench_usage(FILE *out)
{
    fprintf(out, "Usage: zemu_bench [seconds] [workload ...]\n"
                 "Runs each workload (all by default) for the given number of emulated\n"
                 "seconds (default 10) and prints its speed. Workloads:\n");
    for (const bench_workload_t &w : bench_workloads)
        fprintf(out, "  %-24s %s\n", w.name, w.what);
}

int main(int argc, char **argv)
{
    bench_args_t args;
    args.seconds = 10.0;
    args.workload = "";
    int first_name = 1;
    if (argc > 1 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) {
        bench_usage(stdout);
        return 0;
    }
    if (argc > 1) {
        char *end = nullptr;
        double s = strtod(argv[1], &end);
        if (end != argv[1] && *end == '\0') {
            if (!(s > 0.0 && s <= 3600.0)) {
                fprintf(stderr, "zemu_bench: seconds must be more than 0 and at most 3600\n");
                return 2;
            }
            args.seconds = s;
            first_name = 2;
        }
    }
    std::vector<const bench_workload_t *> chosen;
    for (int i = first_name; i < argc; i++) {
        const bench_workload_t *found = nullptr;
        for (const bench_workload_t &w : bench_workloads)
            if (!strcmp(w.name, argv[i]))
                found = &w;
        if (found == nullptr) {
            fprintf(stderr, "zemu_bench: unknown workload '%s'\n", argv[i]);
            bench_usage(stderr);
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty())
        for (const bench_workload_t &w : bench_workloads)
            chosen.push_back(&w);

    args.testdata = bench_testdata_dir();
    if (args.testdata.empty() ||
        !bench_exists(args.testdata + "/cpu/6502_functional_test.bin") ||
        !bench_exists(args.testdata + "/roms/openroms/kernal")) {
        printf("zemu_bench: test material not found (set ZEMU_TESTDATA); nothing measured\n");
        return 0;
    }

    int failed = 0;
    for (const bench_workload_t *w : chosen) {
        args.workload = w->name;
        if (w->realtime) {
            failed |= bench_realtime(w, args);
            continue;
        }
        bench_result_t r;
        if (bench_spawn(w->run, args, &r) != 0) {
            fprintf(stderr, "zemu_bench: %s: cannot start: %s\n", w->name, strerror(errno));
            failed = 1;
            continue;
        }
        if (!r.ok || r.seconds <= 0.0) {
            r.error[sizeof r.error - 1] = '\0';
            fprintf(stderr, "zemu_bench: %s: %s\n", w->name, r.error);
            failed = 1;
            continue;
        }
        double hz = r.cycles / r.seconds;
        printf("%s: %.1f emulated MHz, %.1fx real time, %.0f cycles in %.3f s\n", w->name,
               hz / 1e6, hz / BENCH_PAL_HZ, r.cycles, r.seconds);
        fflush(stdout);
    }
    return failed;
}
