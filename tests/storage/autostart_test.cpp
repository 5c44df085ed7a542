/* autostart_test.cpp - autostart on the booted machine with the synthetic
 * Kernal (support/kernalfixture.h), whose serial and tape traps are in
 * place. The Kernal idles, so the test stands in for its screen editor:
 * a poll paints the screen of each step (the prompt above the cursor,
 * PRESS PLAY ON TAPE on the cursor line), takes what autostart typed out
 * of the keyboard buffer as the editor would, and for a disk load enters
 * a program in RAM that loads through the trap entries as the Kernal's
 * LOAD does (support/busscript.h). Covered: the screen test's answers as
 * a table, the log and the typing of a disk autostart in both modes, a
 * name cut at its fill bytes, a Kernal without the serial traps, the
 * machine's drives without virtual devices, resets by the user and their
 * effect on "DriveTrueEmulation", a mismatching screen, program files
 * (plain and P00) served from their folder, a missing file, a snapshot
 * restored at the prompt, and the tape steps for T64 and TAP images. Each
 * case runs the machine in a child process. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/machine.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/autostart.h"
#include "storage/diskimage_fixture.h"
#include "storage/datasette.h"
#include "storage/fsdevice.h"
#include "storage/imagecontents.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "support/busscript.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/kernalfixture.h"
#include "support/t64builder.h"
#include "support/tapencoder.h"
#include "support/tempdir.h"

namespace
{

const cycle_count_t MIN_CYCLES = 2955744; /* three PAL seconds */
const WORD KEYBUF = 0x0277, KEYCOUNT = 0xC6, BLNSW = 0xCC, PNT = 0xD1, PNTR = 0xD3, LNMX = 0xD5;
const WORD CURSOR_LINE = 0x0400 + 40 * 5; /* the cursor on screen line 5 */
const WORD SCRIPT_START = 0x0800, SCRIPT_DONE = 0x02;

/* Screen codes of ASCII text, as the editor shows upper-case letters. */
void put_screen(WORD at, const std::string &text, size_t width)
{
    for (size_t i = 0; i < width; i++)
        mem_store((WORD)(at + i), i < text.size() ? (BYTE)((BYTE)text[i] % 64) : 0x20);
}

/* ------------------------------------------------------------------------
 * The screen test */

struct screen_case_t {
    const char *what;
    std::string above;    /* the line above the cursor */
    std::string cursor;   /* the cursor line */
    BYTE column, blink, keys, lnmx;
    const char *text;
    int on_cursor_line;
    int answer;
};

const screen_case_t screen_cases[] = {
    {"prompt above the cursor", "READY.", "", 0, 0, 0, 39, "READY.", 0, AUTOSTART_SCREEN_MATCH},
    {"a leading space", " READY.", "", 0, 0, 0, 39, "READY.", 0, AUTOSTART_SCREEN_NOT_YET},
    {"other text", "?SYNTAX  ERROR", "", 0, 0, 0, 39, "READY.", 0, AUTOSTART_SCREEN_MISMATCH},
    {"the prompt only on the cursor line", "", "READY.", 0, 0, 0, 39, "READY.", 0,
     AUTOSTART_SCREEN_NOT_YET},
    {"keys in the buffer", "READY.", "", 0, 0, 1, 39, "READY.", 0, AUTOSTART_SCREEN_NOT_YET},
    {"cursor not at column 0", "READY.", "", 3, 0, 0, 39, "READY.", 0, AUTOSTART_SCREEN_NOT_YET},
    {"cursor not blinking", "READY.", "", 0, 1, 0, 39, "READY.", 0, AUTOSTART_SCREEN_NOT_YET},
    {"cursor line", "LOAD", "PRESS PLAY ON TAPE", 18, 1, 0, 39, "PRESS PLAY ON TAPE", 1,
     AUTOSTART_SCREEN_MATCH},
    {"cursor line, keys in the buffer", "", "PRESS PLAY ON TAPE", 18, 1, 2, 39,
     "PRESS PLAY ON TAPE", 1, AUTOSTART_SCREEN_NOT_YET},
    {"cursor line, other text", "", "SEARCHING", 9, 1, 0, 39, "PRESS PLAY ON TAPE", 1,
     AUTOSTART_SCREEN_MISMATCH},
};

/* Each case painted and tested in one child; "<case>=<answer>" lines. */
std::string screen_answers;

int screen_table_poll(void *data)
{
    std::string *out = (std::string *)data;
    for (const screen_case_t &c : screen_cases) {
        put_screen(CURSOR_LINE - 80, "", 80);
        put_screen(CURSOR_LINE, c.cursor, 40);
        /* A logical line of two screen lines ($D5 = 79): the line above
           starts 80 bytes back. */
        put_screen((WORD)(CURSOR_LINE - (c.lnmx + 1)), c.above, c.lnmx + 1u);
        mem_store(PNT, (BYTE)CURSOR_LINE);
        mem_store(PNT + 1, (BYTE)(CURSOR_LINE >> 8));
        mem_store(PNTR, c.column);
        mem_store(BLNSW, c.blink);
        mem_store(KEYCOUNT, c.keys);
        mem_store(LNMX, c.lnmx);
        *out += std::string(c.what) + "="
                + std::to_string(autostart_check_screen(c.text, c.on_cursor_line)) + "\n";
    }
    FILE *f = fopen(screen_answers.c_str(), "w");
    bool ok = f != nullptr && fputs(out->c_str(), f) >= 0;
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    c64machine_exit(ok, "screen table");
}

/* ------------------------------------------------------------------------
 * The editor's stand-in and the flow of one autostart */

/* One screen of the flow, painted until the next one. */
struct phase_t {
    std::string above;  /* text on the line above the cursor */
    std::string cursor; /* text on the cursor line */
    BYTE column = 0;
    BYTE blink = 0;
    std::string until;  /* the next phase once this much has been typed ("": after `polls`) */
    int polls = 0;
};

struct flow_t {
    std::vector<phase_t> phases{{"READY.", "", 0, 0, "", 0}};
    std::string script_after;   /* the load program starts once this much is typed */
    BusScript script;
    std::string reset_after;    /* a user's reset once this much is typed ... */
    cycle_count_t reset_at = 0; /* ... or at this clock */
    std::string finish;         /* the child reports once this much is typed ... */
    cycle_count_t finish_at = 0; /* ... or at this clock (0: never) */
    std::function<void()> start; /* in the child, after the start-up */
    WORD mark = 0;              /* 16 bytes from here go into the report (0: none) */
};

/* What the child saw. */
struct seen_t {
    bool editor_started = false;
    std::string typed;
    cycle_count_t first_typed = 0; /* the clock of the first typing */
    int largest = 0;               /* the largest portion in the buffer */
    size_t phase = 0;
    bool script_started = false;
    std::string typed_at_script;
    bool reset_done = false;
    int settle = -1;               /* polls left before the report */
    std::string notes;             /* "key=value" lines */
};

flow_t flow;
seen_t seen;
std::string report_file, ram_file;

void note(const std::string &key, const std::string &value)
{
    seen.notes += key + "=" + value + "\n";
}

int setting(const char *name)
{
    int value = -1;
    resources_get_value(name, &value);
    return value;
}

std::string escaped(const std::string &s)
{
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

[[noreturn]] void report(void)
{
    note("typed", escaped(seen.typed));
    note("first", std::to_string(seen.first_typed));
    note("largest", std::to_string(seen.largest));
    note("at_script", escaped(seen.typed_at_script));
    note("dte", std::to_string(setting("DriveTrueEmulation")));
    if (flow.mark != 0) {
        char hex[3];
        std::string mark;
        for (int i = 0; i < 16; i++) {
            snprintf(hex, sizeof hex, "%02X", c64_ram[flow.mark + i]);
            mark += hex;
        }
        note("mark", mark);
    }
    tape_image_t *tape = tape_get_image();
    if (tape != nullptr && tape->type == TAPE_TYPE_TAP) {
        tape_file_record_t *r = tape_image_get_current_file(tape);
        note("current", r != nullptr ? std::string((const char *)r->name) : "(none)");
        note("deck", std::to_string(((tap_t *)tape->data)->deck_mode));
    }
    /* RAM as the flow left it, for the load program's log. */
    FILE *ram = fopen(ram_file.c_str(), "wb");
    if (ram != nullptr) {
        fwrite(c64_ram, 1, 0x10000, ram);
        fclose(ram);
    }
    FILE *f = fopen(report_file.c_str(), "w");
    bool ok = f != nullptr
              && fwrite(seen.notes.data(), 1, seen.notes.size(), f) == seen.notes.size();
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    machine_shutdown();
    c64machine_exit(ok, "flow done");
}

/* Every 2000 cycles: the keyboard buffer emptied as the editor would, the
   phase's screen painted, the flow's events. */
int flow_poll(void *data)
{
    /* The editor starts with an empty buffer, whatever the power-up
       pattern left. */
    if (!seen.editor_started) {
        seen.editor_started = true;
        c64_ram[KEYCOUNT] = 0;
    }
    BYTE count = c64_ram[KEYCOUNT];
    if (count > 0) {
        if (seen.typed.empty())
            seen.first_typed = maincpu_clk;
        if (count > seen.largest)
            seen.largest = count;
        for (BYTE i = 0; i < count && i < 10; i++)
            seen.typed.push_back((char)c64_ram[KEYBUF + i]);
        c64_ram[KEYCOUNT] = 0;
    }

    phase_t &p = flow.phases[seen.phase];
    put_screen(CURSOR_LINE - 40, p.above, 40);
    put_screen(CURSOR_LINE, p.cursor, 40);
    mem_store(PNT, (BYTE)CURSOR_LINE);
    mem_store(PNT + 1, (BYTE)(CURSOR_LINE >> 8));
    mem_store(PNTR, p.column);
    mem_store(BLNSW, p.blink);
    mem_store(LNMX, 39);
    if (seen.phase + 1 < flow.phases.size()) {
        if (p.until.empty() ? --p.polls <= 0 : seen.typed == p.until)
            seen.phase++;
    }

    if (!flow.script_after.empty() && !seen.script_started && seen.typed == flow.script_after) {
        seen.script_started = true;
        seen.typed_at_script = seen.typed;
        note("dte_at_script", std::to_string(setting("DriveTrueEmulation")));
        std::vector<BYTE> program = flow.script.program();
        c64_ram[SCRIPT_DONE] = 0;
        c64machine_enter_code(maincpu_clk + 100, SCRIPT_START, program.data(), program.size());
    }

    if (!seen.reset_done
        && ((!flow.reset_after.empty() && seen.typed == flow.reset_after)
            || (flow.reset_at != 0 && maincpu_clk >= flow.reset_at))) {
        seen.reset_done = true;
        note("dte_before_reset", std::to_string(setting("DriveTrueEmulation")));
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    }

    bool script_over = !seen.script_started || c64_ram[SCRIPT_DONE] == 0xA5;
    if (seen.settle < 0
        && ((!flow.finish.empty() && seen.typed == flow.finish && script_over)
            || (flow.finish_at != 0 && maincpu_clk >= flow.finish_at)))
        seen.settle = 50; /* five frames: nothing more may come */
    if (seen.settle >= 0 && seen.settle-- == 0)
        report();
    return 0;
}

/* A machine on the synthetic Kernal in a folder of its own; the child
   runs in the folder, so images are named as a user names them. */
class Autostart : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir_.ok());
        roms_ = kernalfixture_rom_dir(roms_dir_, kernal_extra_);
        ASSERT_FALSE(roms_.empty());
    }

    /* Runs the flow in a child; the report's lines in notes_, the log in
       log_. */
    void run(const flow_t &f, std::vector<c64machine_setting_t> settings = {})
    {
        settings.insert(settings.begin(), {"DriveTrueEmulation", "0"});
        settings.push_back({"LogFileName", dir_.file("zemu.log")});
        std::string dir = dir_.path(), roms = roms_;
        EXPECT_EXIT(
            {
                flow = f;
                report_file = dir + "/report";
                ram_file = dir + "/ram";
                if (chdir(dir.c_str()) != 0)
                    c64machine_exit(false, "chdir");
                c64machine_start_with(roms, settings, {});
                if (flow.start)
                    flow.start();
                c64machine_poll(20000, 2000, flow_poll, nullptr);
                c64machine_deadline(8 * C64MACHINE_PAL_SECOND, "the flow did not end");
                c64machine_run();
            },
            ::testing::ExitedWithCode(0), "child ok: flow done");
        log_ = TestTempDir::read(dir_.file("zemu.log"));
        notes_ = TestTempDir::read(dir_.file("report"));
    }

    /* A report line's value. */
    std::string seen_(const std::string &key) const
    {
        std::string lines = "\n" + notes_;
        size_t at = lines.find("\n" + key + "=");
        if (at == std::string::npos)
            return "(none)";
        at += key.size() + 2;
        return lines.substr(at, lines.find('\n', at) - at);
    }

    /* The log lines containing each text appear in this order. */
    void expect_in_order(const std::vector<std::string> &lines) const
    {
        size_t at = 0;
        for (const std::string &l : lines) {
            size_t found = log_.find(l, at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l << "\n" << log_;
            at = found + l.size();
        }
    }

    /* game.d64 from cc1541: GAME, 600 bytes. */
    void make_game_disk()
    {
        if (!have_tool("cc1541"))
            GTEST_SKIP() << "cc1541 is not installed";
        spit(dir_.file("game.prg"), noise(600, 3));
        ASSERT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-n", "GAMES", "-f", "game", "-w",
                                            "game.prg", "game.d64"}),
                  0);
    }

    /* LOAD"name",8,1 as the Kernal sends it through the traps. */
    static BusScript load_script(const std::string &name)
    {
        BusScript s;
        s.open(8, 0, name).read(8, 0, 2000).close(8, 0);
        return s;
    }

    /* A flow whose child starts with the call (0: autostart has begun). */
    static flow_t starting(std::function<int()> call)
    {
        flow_t f;
        f.start = [call]() {
            if (call() != 0)
                c64machine_exit(false, "autostart refused");
        };
        return f;
    }

    /* One that starts with autostart_disk on game.d64 in run mode. */
    static flow_t disk_flow(const char *name = nullptr)
    {
        std::string kept = name != nullptr ? name : "";
        bool named = name != nullptr;
        return starting([kept, named]() {
            return autostart_disk("game.d64", named ? kept.c_str() : nullptr, 0,
                                  AUTOSTART_MODE_RUN);
        });
    }

    std::vector<kernalfixture_bytes_t> kernal_extra_;
    TestTempDir roms_dir_, dir_;
    std::string roms_, log_, notes_;
};

/* The same with game.d64 in the folder. */
class AutostartDisk : public Autostart
{
  protected:
    void SetUp() override
    {
        Autostart::SetUp();
        if (!IsSkipped())
            make_game_disk();
    }
};

/* ------------------------------------------------------------------------
 * The screen test */

TEST_F(Autostart, ScreenTestAnswers)
{
    std::string answers_file = dir_.file("answers");
    std::string roms = roms_;
    EXPECT_EXIT(
        {
            screen_answers = answers_file;
            static std::string out;
            c64machine_start_with(roms, {}, {});
            c64machine_poll(20000, 2000, screen_table_poll, &out);
            c64machine_run();
        },
        ::testing::ExitedWithCode(0), "child ok: screen table");
    std::string got = TestTempDir::read(answers_file);
    for (const screen_case_t &c : screen_cases)
        EXPECT_NE(got.find(std::string(c.what) + "=" + std::to_string(c.answer) + "\n"),
                  std::string::npos)
            << c.what << "\n" << got;
}

TEST_F(Autostart, ScreenTestReadsTheLineLengthFromTheEditor)
{
    /* $D5 = 79: the line above a two-line logical line lies 80 back. */
    std::string answers_file = dir_.file("answers");
    std::string roms = roms_;
    EXPECT_EXIT(
        {
            c64machine_start_with(roms, {}, {});
            c64machine_poll(
                20000, 2000,
                [](void *data) -> int {
                    put_screen(CURSOR_LINE - 80, "READY.", 80);
                    mem_store(PNT, (BYTE)CURSOR_LINE);
                    mem_store(PNT + 1, (BYTE)(CURSOR_LINE >> 8));
                    mem_store(PNTR, 0);
                    mem_store(BLNSW, 0);
                    mem_store(KEYCOUNT, 0);
                    mem_store(LNMX, 79);
                    int long_line = autostart_check_screen("READY.", 0);
                    mem_store(LNMX, 39);
                    int short_line = autostart_check_screen("READY.", 0);
                    c64machine_exit(long_line == AUTOSTART_SCREEN_MATCH
                                        && short_line == AUTOSTART_SCREEN_NOT_YET,
                                    "line length " + std::to_string(long_line) + " "
                                        + std::to_string(short_line));
                },
                nullptr);
            c64machine_run();
        },
        ::testing::ExitedWithCode(0), "child ok: line length 0 2");
}

/* ------------------------------------------------------------------------
 * Disks */

TEST_F(AutostartDisk, LoadsThroughTheTrapsAndRuns)
{
    flow_t f = starting([]() {
        return autostart_autodetect("game.d64", nullptr, 0, AUTOSTART_MODE_RUN);
    });
    f.script_after = "LOAD\"*\",8,1\r";
    f.script = load_script("*");
    f.finish = "LOAD\"*\",8,1\rRUN\r";
    run(f);

    expect_in_order({"AUTOSTART: Autodetecting image type of `game.d64'.",
                     "AUTOSTART: Attached file `game.d64' as a disk image.",
                     "AUTOSTART: Resetting the machine to autostart '*'",
                     "AUTOSTART: `game.d64' recognized as disk image.",
                     "AUTOSTART: Loading program '*'", "AUTOSTART: Starting program."});
    /* Nothing before the three seconds; ten at most at a time, and RUN
       only once the Kernal talks to the drive. */
    EXPECT_GE(std::stoul(seen_("first")), MIN_CYCLES);
    EXPECT_EQ(seen_("largest"), "10");
    EXPECT_EQ(seen_("at_script"), "LOAD\"*\",8,1\\r");
    EXPECT_EQ(seen_("typed"), "LOAD\"*\",8,1\\rRUN\\r");
    EXPECT_EQ(log_.find("Turned off."), std::string::npos) << "autostart's own reset";
}

TEST_F(AutostartDisk, InLoadModeTypesNoRun)
{
    flow_t f = starting([]() {
        return autostart_autodetect("game.d64", "GAME", 0, AUTOSTART_MODE_LOAD);
    });
    f.script_after = "LOAD\"GAME\",8,1\r";
    f.script = load_script("GAME");
    f.finish = f.script_after;
    run(f);
    expect_in_order({"AUTOSTART: Loading program 'GAME'", "AUTOSTART: Program loaded."});
    EXPECT_EQ(log_.find("Starting program."), std::string::npos);
    EXPECT_EQ(seen_("typed"), "LOAD\"GAME\",8,1\\r");
}

TEST_F(AutostartDisk, NameIsCutAtItsFillBytes)
{
    flow_t f = disk_flow("GAME\xA0\xA0\xA0\xA0");
    f.script_after = "LOAD\"GAME\",8,1\r";
    f.script = load_script("GAME");
    f.finish = "LOAD\"GAME\",8,1\rRUN\r";
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"GAME\",8,1\\rRUN\\r");
    expect_in_order({"Resetting the machine to autostart 'GAME'", "Starting program."});

    /* The directory's first entry, as the listing gives it: with its
       fill bytes. */
    f.start = []() {
        if (autostart_disk("game.d64", nullptr, 1, AUTOSTART_MODE_RUN) != 0)
            c64machine_exit(false, "autostart_disk by number");
    };
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"GAME\",8,1\\rRUN\\r");
}

TEST_F(AutostartDisk, WithoutVirtualDevicesTypesRunBehindLoad)
{
    flow_t f = disk_flow();
    f.finish = "LOAD\"*\",8,1\rRUN\r";
    run(f, {{"VirtualDevices", "0"}});
    EXPECT_EQ(seen_("typed"), "LOAD\"*\",8,1\\rRUN\\r");
    expect_in_order({"Loading program '*'", "Turning true drive emulation on."});
    EXPECT_EQ(seen_("dte"), "1") << "the hardware-level drive loads";
    EXPECT_EQ(log_.find("Starting program."), std::string::npos);
}

TEST_F(AutostartDisk, OnAKernalWithoutSerialTrapsTypesRunAndEnds)
{
    /* A Kernal whose bytes at the LISTEN routine differ: no trap will
       report the bus attention, so RUN goes in with LOAD. */
    kernal_extra_ = {{KERNALFIXTURE_SERIAL_LISTEN, {0xEA, 0xEA, 0xEA}}};
    roms_ = kernalfixture_rom_dir(roms_dir_, kernal_extra_);
    flow_t f = disk_flow();
    f.finish = "LOAD\"*\",8,1\rRUN\r";
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"*\",8,1\\rRUN\\r");
    EXPECT_EQ(seen_("dte"), "0") << "left as it was";
    EXPECT_EQ(log_.find("Turning true drive emulation"), std::string::npos);
}

TEST_F(AutostartDisk, StepOnOtherTextTurnsOffAndRestoresTheDrive)
{
    flow_t f = disk_flow();
    f.phases = {{"?LOAD  ERROR", "", 0, 0, "", 0}};
    f.finish_at = MIN_CYCLES + 20 * C64MACHINE_PAL_FRAME;
    run(f);
    expect_in_order({"AUTOSTART: Error - Turned off.",
                     "AUTOSTART: Now turning true drive emulation off."});
    EXPECT_EQ(seen_("typed"), "");
    EXPECT_EQ(seen_("dte"), "0");
}

TEST_F(AutostartDisk, UserResetWhileWaitingTurnsAutostartOffAndKeepsTheHardwareDrive)
{
    flow_t f = disk_flow();
    /* Alt+F12 while waiting for the prompt; nothing is typed after it. */
    f.reset_at = MIN_CYCLES / 2;
    f.finish_at = 2 * MIN_CYCLES;
    run(f, {{"DriveTrueEmulation", "1"}});
    EXPECT_EQ(seen_("typed"), "");
    expect_in_order({"Resetting the machine to autostart '*'", "Main CPU: RESET.",
                     "Main CPU: RESET.", "AUTOSTART: Turned off."});
    EXPECT_EQ(log_.find("Error - Turned off."), std::string::npos) << "a message, no error";
    EXPECT_EQ(seen_("dte_before_reset"), "1");
    EXPECT_EQ(seen_("dte"), "1");
    EXPECT_EQ(log_.find("Turning true drive emulation"), std::string::npos);
}

TEST_F(AutostartDisk, UserResetWhileLoadingGivesTheHardwareDriveBack)
{
    flow_t f = disk_flow();
    f.reset_after = "LOAD\"*\",8,1\r";
    f.finish_at = MIN_CYCLES + 2 * C64MACHINE_PAL_SECOND;
    run(f, {{"DriveTrueEmulation", "1"}});
    EXPECT_EQ(seen_("dte_before_reset"), "0") << "the traps load";
    EXPECT_EQ(seen_("dte"), "1");
    expect_in_order({"Turning true drive emulation off.", "Main CPU: RESET.",
                     "Turning true drive emulation on.", "AUTOSTART: Turned off."});
    EXPECT_EQ(log_.find("Starting program."), std::string::npos);
}

/* ------------------------------------------------------------------------
 * Program files and snapshots */

TEST_F(Autostart, ProgramFileIsServedFromItsDirectory)
{
    bytes_t data = noise(300, 7);
    data[0] = 0x01;
    data[1] = 0x08;
    spit(dir_.file("hello.prg"), data);
    flow_t f = starting([]() {
        int rc = autostart_autodetect("hello.prg", nullptr, 0, AUTOSTART_MODE_RUN);
        note("unit8", fsdevice_get_path(8) != nullptr ? fsdevice_get_path(8) : "(none)");
        note("settings", std::to_string(setting("VirtualDevices"))
                             + std::to_string(setting("FSDevice8ConvertP00"))
                             + std::to_string(setting("DriveTrueEmulation")));
        return rc;
    });
    f.script_after = "LOAD\"HELLO.PRG\",8,1\r";
    f.script = load_script("HELLO.PRG");
    f.finish = "LOAD\"HELLO.PRG\",8,1\rRUN\r";
    run(f, {{"DriveTrueEmulation", "1"}, {"VirtualDevices", "0"}, {"FSDevice8ConvertP00", "0"}});

    expect_in_order({"Resetting the machine to autostart 'HELLO.PRG'",
                     "AUTOSTART: Preparing to load PRG file `hello.prg'.",
                     "`hello.prg' recognized as program/p00 file.", "Loading program 'HELLO.PRG'",
                     "Starting program."});
    EXPECT_EQ(seen_("unit8"), dir_.path()) << "the directory made absolute";
    EXPECT_EQ(seen_("settings"), "110");
    EXPECT_EQ(seen_("typed"), "LOAD\"HELLO.PRG\",8,1\\rRUN\\r");
    /* The script's receives, behind LISTEN, $F0, the nine letters of the
       name, UNLISTEN, TALK and $60: the file as the traps handed it over. */
    const size_t first = 14;
    std::vector<busscript_record_t> log = busscript_log(dir_.file("ram"));
    ASSERT_GE(log.size(), first + data.size());
    EXPECT_TRUE(busscript_bytes(log, first, first + data.size())
                == std::string(data.begin(), data.end()));
}

TEST_F(Autostart, P00FileLoadsByItsCbmName)
{
    bytes_t data = noise(100, 9);
    std::string p00 = std::string("C64File", 7) + std::string(1, '\0') + "HELLO"
                      + std::string(11, '\0') + std::string(2, '\0')
                      + std::string(data.begin(), data.end());
    dir_.write("hello.p00", p00);
    flow_t f = starting([]() { return autostart_prg("hello.p00", AUTOSTART_MODE_LOAD); });
    f.script_after = "LOAD\"HELLO\",8,1\r";
    f.script = load_script("HELLO");
    f.finish = f.script_after;
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"HELLO\",8,1\\r");
    expect_in_order({"Loading program 'HELLO'", "Program loaded."});
}

TEST_F(Autostart, MissingFileIsNoValidFile)
{
    std::string dir = dir_.path(), roms = roms_, logfile = dir_.file("zemu.log");
    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0)
                c64machine_exit(false, "chdir");
            /* From the command line, as the program starts it. */
            c64machine_start_with(roms, {{"LogFileName", logfile}}, {"-autostart", "missing.prg"});
            c64machine_exit(autostart_autodetect(nullptr, nullptr, 0, 0) == -1
                                && autostart_device(9) == -1,
                            "refused");
        },
        ::testing::ExitedWithCode(0), "child ok: refused");
    log_ = TestTempDir::read(logfile);
    expect_in_order({"AUTOSTART: Autodetecting image type of `missing.prg'.",
                     "AUTOSTART: Error - Cannot open `missing.prg'.",
                     "AUTOSTART: Error - `missing.prg' is not a valid file."});
}

/* Writes snap.zsf from a child once `when` has come: a mark in RAM at
   $C000 and a line on the screen. */
void write_snapshot(const std::string &roms, const std::string &dir, cycle_count_t when)
{
    static std::string name;
    name = dir + "/snap.zsf";
    EXPECT_EXIT(
        {
            c64machine_start_with(roms, {{"DriveTrueEmulation", "0"}}, {});
            c64machine_poll(
                when, 1000,
                [](void *data) -> int {
                    for (int i = 0; i < 16; i++)
                        c64_ram[0xC000 + i] = (BYTE)(0x40 + i);
                    put_screen(0x0400 + 40 * 20, "WRITTEN BY ZEMU", 40);
                    c64_ram[KEYCOUNT] = 0;
                    /* Between two instructions, as the menu takes one. */
                    interrupt_maincpu_trigger_trap(
                        [](WORD pc, void *data) {
                            c64machine_exit(c64_write_snapshot(name.c_str(), 0, 0, 0) == 0,
                                            "snapshot written");
                        },
                        nullptr);
                    return 1;
                },
                nullptr);
            c64machine_run();
        },
        ::testing::ExitedWithCode(0), "child ok: snapshot written");
}

TEST_F(Autostart, SnapshotIsRestoredOnceThePromptShows)
{
    write_snapshot(roms_, dir_.path(), 100000);
    flow_t f = starting([]() {
        int rc = autostart_autodetect("snap.zsf", nullptr, 0, AUTOSTART_MODE_RUN);
        note("mark_before", std::to_string(c64_ram[0xC005]));
        return rc;
    });
    f.finish_at = MIN_CYCLES + 10 * C64MACHINE_PAL_FRAME;
    f.mark = 0xC000;
    run(f);
    expect_in_order({"Resetting the machine to autostart 'snap.zsf'",
                     "`snap.zsf' recognized as snapshot image.", "Restoring snapshot."});
    EXPECT_NE(seen_("mark_before"), std::to_string(0x45));
    EXPECT_EQ(seen_("mark"), "404142434445464748494A4B4C4D4E4F") << notes_ << log_;
    EXPECT_EQ(seen_("typed"), "");
}

/* With the free replacement ROMs: a snapshot of the booted machine with
   a mark in RAM and a line on the screen, restored by "-autostart" once
   the free BASIC's READY. shows (line above the cursor, column 0, the
   cursor blinking). */
TEST_F(Autostart, SnapshotOfTheFreeRomsIsRestoredFromTheCommandLine)
{
    std::string dir = dir_.path(), logfile = dir_.file("zemu.log");
    write_snapshot(roms, dir, 3 * C64MACHINE_PAL_SECOND);

    EXPECT_EXIT(
        {
            if (chdir(dir.c_str()) != 0)
                c64machine_exit(false, "chdir");
            c64machine_start_with(roms, {{"DriveTrueEmulation", "0"}, {"LogFileName", logfile}},
                                  {"-autostart", "snap.zsf"});
            c64machine_poll(
                MIN_CYCLES, C64MACHINE_PAL_FRAME,
                [](void *data) -> int {
                    if (c64_ram[0xC00F] != 0x4F)
                        return 0;
                    std::string screen = c64machine_screen_text();
                    c64machine_exit(screen.find("WRITTEN BY ZEMU") != std::string::npos
                                        && screen.find("READY.") != std::string::npos,
                                    "restored\n" + screen);
                },
                nullptr);
            c64machine_deadline(MIN_CYCLES + 2 * C64MACHINE_PAL_SECOND, "not restored");
            c64machine_run();
        },
        ::testing::ExitedWithCode(0), "child ok: restored");
    log_ = TestTempDir::read(logfile);
    expect_in_order({"`snap.zsf' recognized as snapshot image.", "Restoring snapshot."});
}

/* ------------------------------------------------------------------------
 * Tapes */

/* The editor's screens of a tape load: the prompt, PRESS PLAY ON TAPE
   once LOAD came (for a TAP), the prompt again after the load. */
std::vector<phase_t> tape_phases(const std::string &load, bool tap)
{
    std::vector<phase_t> phases = {{"READY.", "", 0, 0, load, 0}};
    if (tap)
        phases.push_back({"LOAD", "PRESS PLAY ON TAPE", 18, 1, "", 20});
    phases.push_back({"READY.", "", 0, 0, "", 0});
    return phases;
}

/* A TAP of three programs, ONE, TWO and THREE. */
std::string make_tap(const TestTempDir &dir)
{
    TapEncoder tap;
    tap.header_leader = 2000;
    tap.data_leader = 500;
    tap.cbm_program("ONE", 0x0801, tapencoder_pattern(30, 1));
    tap.cbm_program("TWO", 0x0801, tapencoder_pattern(30, 2));
    tap.cbm_program("THREE", 0x0801, tapencoder_pattern(30, 3));
    tap.write(dir.file("three.tap"));
    return "three.tap";
}

/* A T64 of three programs, ONE, TWO and THIRD. */
void make_t64(const TestTempDir &dir)
{
    t64_archive_t archive;
    archive.entries = {{"ONE", 0x0801, std::string(20, 'a')},
                       {"TWO", 0x0801, std::string(20, 'b')},
                       {"THIRD", 0x0801, std::string(20, 'c')}};
    dir.write("three.t64", t64_build(archive));
}

TEST_F(Autostart, TapWithANumberIsWoundToThatFile)
{
    make_tap(dir_);
    flow_t f = starting([]() {
        return autostart_autodetect("three.tap", nullptr, 3, AUTOSTART_MODE_RUN);
    });
    f.phases = tape_phases("LOAD\r", true);
    f.finish = "LOAD\rRUN\r";
    run(f);
    /* Still there after autostart's own reset. */
    EXPECT_EQ(seen_("current").substr(0, 5), "THREE");
    EXPECT_EQ(seen_("deck"), std::to_string(DATASETTE_CONTROL_START)) << "PLAY pressed";
    EXPECT_EQ(seen_("typed"), "LOAD\\rRUN\\r");
    expect_in_order({"Attached file `three.tap' as a tape image.",
                     "`three.tap' recognized as tape image.", "AUTOSTART: Loading file.",
                     "AUTOSTART: Starting program."});
}

TEST_F(Autostart, TapWithoutNameOrNumberLoadsTheNextFileInLoadModeToo)
{
    make_tap(dir_);
    flow_t f;
    f.start = []() {
        /* Wound to the third file before: autostart rewinds it. */
        if (tape_image_attach(1, "three.tap") != 0
            || tape_image_seek_to_file(tape_get_image(), 2) != 0)
            c64machine_exit(false, "attach");
        if (autostart_tape("three.tap", nullptr, 0, AUTOSTART_MODE_LOAD) != 0)
            c64machine_exit(false, "autostart_tape");
    };
    /* PLAY is pressed on the cursor line's text: only then does the
       prompt after the load count. */
    f.phases = tape_phases("LOAD\"\"\r", true);
    f.finish = "LOAD\"\"\rRUN\r";
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"\"\\rRUN\\r");
    EXPECT_EQ(seen_("current"), "") << "rewound, before the first file";
    EXPECT_EQ(seen_("deck"), std::to_string(DATASETTE_CONTROL_START)) << "PLAY pressed";
}

TEST_F(Autostart, T64LoadsByNameAndRuns)
{
    make_t64(dir_);
    flow_t f = starting([]() {
        return autostart_autodetect("three.t64", "TWO", 0, AUTOSTART_MODE_RUN);
    });
    f.phases = tape_phases("LOAD\"TWO\"\r", false);
    f.finish = "LOAD\"TWO\"\rRUN\r";
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"TWO\"\\rRUN\\r");
    expect_in_order({"Resetting the machine to autostart 'TWO'", "Loading file.",
                     "Starting program."});
}

TEST_F(Autostart, T64WithANumberLoadsThatEntrysName)
{
    make_t64(dir_);
    flow_t f = starting([]() {
        return autostart_tape("three.t64", nullptr, 3, AUTOSTART_MODE_RUN);
    });
    const std::string load = "LOAD\"THIRD           \"\r";
    f.phases = tape_phases(load, false);
    f.finish = load + "RUN\r";
    run(f);
    EXPECT_EQ(seen_("typed"), "LOAD\"THIRD           \"\\rRUN\\r");
}

/* ------------------------------------------------------------------------
 * Disks and program files with the free replacement ROMs, whose Kernal
 * speaks IEC itself: unit 8 is its bus-level device ("+truedrive
 * -iecdevice8"), and the whole start-up runs as the program's does. */


class AutostartFreeRoms : public Autostart
{
  protected:
    void make_hello_disk()
    {
        if (!have_tool("cc1541"))
            GTEST_SKIP() << "cc1541 is not installed";
        spit(dir_.file("hello.prg"), HELLO_PRG);
        ASSERT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-n", "DISK", "-f", "hello", "-w",
                                            "hello.prg", "hello.d64"}),
                  0);
    }

    /* Starts zemu's start-up with `args` in a child and waits for the
       screen: `ran` is whether "HELLO FROM UNIT 8" was printed when the
       program is in memory and READY. follows. */
    void expect_session(const std::vector<std::string> &args, bool ran,
                        const std::string &typed = "LOAD\"*\",8,1")
    {
        std::string dir = dir_.path(), logfile = dir_.file("zemu.log"), free_roms = roms;
        EXPECT_EXIT(
            {
                if (chdir(dir.c_str()) != 0)
                    c64machine_exit(false, "chdir");
                c64machine_start_with(free_roms,
                                      {{"DriveTrueEmulation", "0"}, {"LogFileName", logfile}},
                                      args);
                static bool want_run;
                static std::string want_typed;
                want_run = ran;
                want_typed = typed;
                c64machine_poll(
                    MIN_CYCLES, C64MACHINE_PAL_FRAME,
                    [](void *) -> int {
                        std::string screen = c64machine_screen_text();
                        bool output = screen.find(HELLO_OUTPUT) != std::string::npos;
                        if (output && screen.find(want_typed) == std::string::npos)
                            c64machine_exit(false, "not typed: " + want_typed + "\n" + screen);
                        bool loaded = c64_ram[0x0805] == 0x99 && c64_ram[0x0807] == '"';
                        if (want_run && output)
                            c64machine_exit(true, "printed\n" + screen);
                        if (!want_run && loaded && screen.find("READY.", screen.find("LOAD"))
                                                        != std::string::npos)
                            c64machine_exit(!output, "loaded\n" + screen);
                        return 0;
                    },
                    nullptr);
                c64machine_deadline(MIN_CYCLES + 20 * C64MACHINE_PAL_SECOND, "timed out");
                c64machine_run();
            },
            ::testing::ExitedWithCode(0), ran ? "child ok: printed" : "child ok: loaded");
        log_ = TestTempDir::read(logfile);
    }
};

TEST_F(AutostartFreeRoms, DiskImageRunsItsProgram)
{
    make_hello_disk();
    expect_session({"+truedrive", "-iecdevice8", "-autostart", "hello.d64"}, true);
    expect_in_order({"Attached file `hello.d64' as a disk image.",
                     "`hello.d64' recognized as disk image."});
}

TEST_F(AutostartFreeRoms, DiskImageWithANameTypesThatName)
{
    make_hello_disk();
    expect_session({"+truedrive", "-iecdevice8", "-autostart", "hello.d64:hello"}, true,
                   "LOAD\"HELLO\",8,1");
    expect_in_order({"Resetting the machine to autostart 'HELLO'"});
}

TEST_F(AutostartFreeRoms, AutoloadLoadsWithoutRunning)
{
    make_hello_disk();
    expect_session({"+truedrive", "-iecdevice8", "-autoload", "hello.d64"}, false);
}

TEST_F(AutostartFreeRoms, ProgramFileRunsFromItsDirectory)
{
    spit(dir_.file("hello.prg"), HELLO_PRG);
    expect_session({"+truedrive", "-iecdevice8", "-autostart", "hello.prg"}, true,
                   "LOAD\"HELLO.PRG\",8,1");
}

} // namespace
