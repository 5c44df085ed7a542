/* c64machine.cpp - the booted-machine fixture: start-up as the program does
 * it up to the CPU loop, polls and a deadline on the main CPU's alarms,
 * machine code that takes the booted machine over, a watch on the program
 * counter, screen memory as text, typing through the keyboard buffer and
 * loading a program as LOAD does. Used by the machine tests that boot the
 * free replacement ROMs; each runs in a child process. */
#include "support/c64machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "app/initcmdline.h"
#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "host/host.h"
#include "host/ui.h"
#include "host/video.h"
#include "machine/c64.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/tempdir.h"
#include "support/testdata.h"

/* ------------------------------------------------------------------------
 * State */

static alarm_t *poll_alarm = nullptr;
static int (*poll_func)(void *data) = nullptr;
static void *poll_data = nullptr;
static cycle_count_t poll_interval = 0;

static alarm_t *deadline_alarm = nullptr;
static std::string deadline_what;

static alarm_t *enter_alarm = nullptr;
static std::vector<BYTE> enter_code;
static WORD enter_addr = 0;

/* ------------------------------------------------------------------------
 * Start-up and exit */

std::string c64machine_rom_dir(void)
{
    return testdata_free_roms();
}

[[noreturn]] void c64machine_exit(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what.c_str());
    fflush(stderr);
    _exit(ok ? 0 : 1);
}

void c64machine_start(const std::string &rom_dir)
{
    c64machine_start_with(rom_dir, {}, {});
}

/* The start-up's first half, in console mode or for a machine on the
   screen (headless platform, or the display DISPLAY names with
   keep_display; the user interface started). */
static void c64machine_register_in(bool on_screen, bool keep_display = false)
{
    static char name[] = "zemu";
    static char *argv[] = {name, nullptr};
    int argc = 1;

    if (on_screen && !keep_display)
        unsetenv("DISPLAY");
    console_mode = on_screen ? 0 : 1;
    main_register_program();
    host_startup(&argc, argv);
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    if (sysfile_init("C64") < 0)
        c64machine_exit(false, "system file locator");
    if (init_register_resources() < 0 || init_register_options() < 0 ||
        resources_set_defaults() < 0)
        c64machine_exit(false, "registration");
}

void c64machine_register(void)
{
    c64machine_register_in(false);
}

/* `config`: a configuration file read as the program reads its own, or
   "" for none. */
static void c64machine_start_in(bool on_screen, bool keep_display, const std::string &rom_dir,
                                const std::vector<c64machine_setting_t> &settings,
                                const std::vector<std::string> &args,
                                const std::string &config = "")
{
    /* The arguments must outlive the start-up: the option handlers may
       keep pointers into them. */
    static std::vector<std::string> keep;
    static std::vector<char *> argv;
    keep = args;
    keep.insert(keep.begin(), "zemu");
    argv.clear();
    for (std::string &a : keep)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = (int)keep.size();

    c64machine_register_in(on_screen, keep_display);
    if (on_screen && ui_init(&argc, argv.data()) < 0)
        c64machine_exit(false, "ui_init");
    /* On any error in the file the factory values come back. */
    if (!config.empty() && resources_load(config.c_str()) < 0 && resources_set_defaults() < 0)
        c64machine_exit(false, "defaults after the configuration file");
    /* The ROM folder, and no frame pacing (the tests need emulated time,
       not real time). */
    if (resources_set_value("Directory", rom_dir.c_str()) != 0)
        c64machine_exit(false, "Directory");
    if (resources_set_value("WarpMode", 1) != 0)
        c64machine_exit(false, "WarpMode");
    for (const c64machine_setting_t &s : settings)
        if (resources_set_value_string(s.name.c_str(), s.value.c_str()) != 0)
            c64machine_exit(false, s.name);
    if (argc > 1 && init_cmdline_check_args(argc, argv.data()) < 0)
        c64machine_exit(false, "command line");
    log_init();
    if (on_screen && (ui_tui_init() < 0 || host_video_init() < 0))
        c64machine_exit(false, "user interface");
    if (init_modules() < 0)
        c64machine_exit(false, "modules");
    /* The command line's images attached and autostart begun, as the
       program does next. */
    init_cmdline_check_attach();
}

void c64machine_start_with(const std::string &rom_dir,
                           const std::vector<c64machine_setting_t> &settings,
                           const std::vector<std::string> &args)
{
    c64machine_start_in(false, false, rom_dir, settings, args);
}

void c64machine_start_with_blank_1541(const std::string &rom_dir,
                                      const std::vector<std::string> &args)
{
    TestTempDir roms;
    roms.write("dos1541", std::string(0x4000, '\0'));
    c64machine_start_in(false, false, rom_dir + ";" + roms.path(), {}, args);
}

void c64machine_start_config(const std::string &rom_dir, const std::string &config,
                             const std::vector<std::string> &args)
{
    c64machine_start_in(false, false, rom_dir, {}, args, config);
}

void c64machine_start_on_screen(const std::string &rom_dir,
                                const std::vector<c64machine_setting_t> &settings, bool keep_display)
{
    c64machine_start_in(true, keep_display, rom_dir, settings, {});
}

[[noreturn]] void c64machine_run(void)
{
    maincpu_run();
}

/* ------------------------------------------------------------------------
 * Polls, deadline, entering code, PC watch */

static void poll_alarm_handler(cycle_count_t offset, void *data)
{
    cycle_count_t due = maincpu_clk - offset;
    alarm_unset(poll_alarm);
    if (poll_func != nullptr && poll_func(poll_data) == 0)
        alarm_set(poll_alarm, due + poll_interval);
}

void c64machine_poll(cycle_count_t first, cycle_count_t interval, int (*fn)(void *data), void *data)
{
    if (poll_alarm == nullptr)
        poll_alarm = alarm_new(maincpu_alarm_context, "TestPoll", poll_alarm_handler, nullptr);
    poll_func = fn;
    poll_data = data;
    poll_interval = interval > 0 ? interval : 1;
    alarm_set(poll_alarm, first);
}

static void deadline_alarm_handler(cycle_count_t offset, void *data)
{
    c64machine_exit(false, deadline_what + "\n" + c64machine_screen_text());
}

void c64machine_deadline(cycle_count_t cycles, const std::string &what)
{
    if (deadline_alarm == nullptr)
        deadline_alarm =
            alarm_new(maincpu_alarm_context, "TestDeadline", deadline_alarm_handler, nullptr);
    deadline_what = what;
    alarm_set(deadline_alarm, maincpu_clk + cycles);
}

/* Runs between two instructions with the registers exported: the new
   program counter is imported after it. */
static void enter_trap(WORD pc, void *data)
{
    for (size_t i = 0; i < enter_code.size(); i++)
        c64_ram[(WORD)(enter_addr + i)] = enter_code[i];
    maincpu_regs.pc = enter_addr;
}

static void enter_alarm_handler(cycle_count_t offset, void *data)
{
    alarm_unset(enter_alarm);
    interrupt_maincpu_trigger_trap(enter_trap, nullptr);
}

void c64machine_enter_code(cycle_count_t when, WORD addr, const BYTE *code, size_t size)
{
    if (enter_alarm == nullptr)
        enter_alarm = alarm_new(maincpu_alarm_context, "TestEnter", enter_alarm_handler, nullptr);
    enter_code.assign(code, code + size);
    enter_addr = addr;
    alarm_set(enter_alarm, when);
}

void c64machine_watch_pc(void (*fn)(WORD pc))
{
    maincpu_pc_watch = fn;
    if (fn != nullptr)
        interrupt_monitor_trap_on(maincpu_int_status);
    else
        interrupt_monitor_trap_off(maincpu_int_status);
}

/* ------------------------------------------------------------------------
 * Screen, keyboard, loading */

std::string c64machine_screen_text(void)
{
    std::string out;
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 40; col++) {
            BYTE c = (BYTE)(c64_ram[0x400 + row * 40 + col] & 0x7F);
            char ch = c == 0 ? '@' : c < 27 ? (char)('A' + c - 1) : c < 64 ? (char)c : '?';
            out.push_back(ch);
        }
        out.push_back('\n');
    }
    return out;
}

bool c64machine_ready_after(const std::string &command)
{
    std::string text = c64machine_screen_text();
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        lines.push_back(text.substr(at, text.find('\n', at) - at));
    size_t from = 0;
    if (!command.empty()) {
        bool found = false;
        for (size_t i = 0; i < lines.size(); i++)
            if (lines[i].rfind(command, 0) == 0) {
                from = i + 1;
                found = true;
            }
        if (!found)
            return false;
    }
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i].rfind("READY.", 0) == 0)
            return true;
    return false;
}

int c64machine_type(const char *text)
{
    return kbdbuf_feed(text);
}

int c64machine_load_prg(const std::string &path, std::string *error)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + path;
        return -1;
    }
    std::vector<BYTE> data(0x10002 + 1);
    size_t len = fread(data.data(), 1, data.size(), f);
    fclose(f);
    if (len < 2) {
        *error = "no load address in " + path;
        return -1;
    }
    unsigned int start = (unsigned int)(data[0] | (data[1] << 8));
    size_t body = len - 2;
    if (start + body > 0x10000) {
        *error = "program does not fit into memory: " + path;
        return -1;
    }
    memcpy(c64_ram + start, data.data() + 2, body);
    unsigned int end = start + (unsigned int)body;
    c64_ram[0x2B] = (BYTE)start;
    c64_ram[0x2C] = (BYTE)(start >> 8);
    for (WORD ptr : {0x2D, 0x2F, 0x31, 0xAE}) {
        c64_ram[ptr] = (BYTE)end;
        c64_ram[ptr + 1] = (BYTE)(end >> 8);
    }
    return 0;
}
