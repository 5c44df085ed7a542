/* monsession.cpp - the monitor session harness: synthetic ROMs, a scripted
 * console input that echoes each line into the transcript as it is read,
 * the trap entries and the end on the main CPU's alarms, standard output
 * and the error stream redirected into files. See monsession.h. */
#include "monsession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "framework/log.h"
#include "host/console.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "support/c64machine.h"
#include "support/tempdir.h"

namespace {

/* The console's input: lines of the script, one per read, each echoed
   into the transcript as a terminal shows typed text. */
struct Script {
    std::string text;
    size_t pos = 0;
    FILE *echo = nullptr;
};

Script script;
const MonSession *session = nullptr;
size_t next_entry = 0;
int saved_stderr = -1;
FILE *transcript = nullptr;
FILE *session_log = nullptr;

ssize_t script_read(void *cookie, char *buf, size_t size)
{
    Script *s = (Script *)cookie;
    if (s->pos >= s->text.size())
        return 0;
    static const std::string next = MONSESSION_NEXT_ENTRY;
    if (s->text.compare(s->pos, next.size(), next) == 0) {
        s->pos += next.size();
        return 0; /* this entry's end of input */
    }
    size_t end = s->text.find('\n', s->pos);
    size_t n = (end == std::string::npos ? s->text.size() : end + 1) - s->pos;
    if (n > size)
        n = size;
    memcpy(buf, s->text.data() + s->pos, n);
    fwrite(buf, 1, n, s->echo);
    fflush(s->echo);
    s->pos += n;
    return (ssize_t)n;
}

[[noreturn]] void session_end(void)
{
    std::string why;
    bool ok = session->finish == nullptr || session->finish(&why);
    fflush(stdout);
    fflush(transcript);
    fflush(session_log);
    dup2(saved_stderr, 2);
    c64machine_exit(ok, ok ? "session" : why);
}

int session_event(void *data)
{
    if (next_entry < session->entries.size()) {
        if (next_entry == 0)
            log_init_with_file(session_log); /* the start-up's lines stay out */
        if (session->before_entry != nullptr)
            session->before_entry((int)next_entry);
        mon_enter_via_trap();
        next_entry++;
        cycle_count_t next = next_entry < session->entries.size() ? session->entries[next_entry]
                                                                  : session->end_clk;
        c64machine_poll(next, 1, session_event, nullptr);
        return 1;
    }
    session_end();
}

void session_exit_handler(void)
{
    /* Shows the parent that quit ends the program through exit(). */
    if (saved_stderr >= 0)
        dprintf(saved_stderr, "exit handlers ran\n");
}

} // namespace

void monsession_write_roms(const std::string &dir)
{
    std::vector<BYTE> kernal(0x2000, 0);
    auto put = [&](WORD addr, std::initializer_list<BYTE> bytes) {
        for (BYTE b : bytes)
            kernal[(addr++) - 0xE000] = b;
    };
    /* Reset: the display off, so that no bad line ever stalls the CPU,
       then the idle loop. */
    put(0xE000, {0xA9, 0x00, 0x8D, 0x11, 0xD0}); /* LDA #$00; STA $D011 */
    put(0xE005, {0x4C, 0x05, 0xE0});             /* idle: JMP $E005 */
    put(0xE010, {0x6C, 0x14, 0x03}); /* IRQ and BRK: JMP ($0314) */
    put(0xE013, {0x6C, 0x18, 0x03}); /* NMI: JMP ($0318) */
    put(0xFFFA, {0x13, 0xE0, 0x00, 0xE0, 0x10, 0xE0});

    auto write = [&](const char *name, const std::vector<BYTE> &bytes) {
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        if (f != nullptr) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    };
    write("kernal", kernal);
    write("basic", std::vector<BYTE>(0x2000, 0));
    write("chargen", std::vector<BYTE>(0x1000, 0));
}

void monsession_child(const MonSession &s, const std::string &dir)
{
    session = &s;
    next_entry = 0;
    if (chdir(dir.c_str()) != 0)
        c64machine_exit(false, "chdir " + dir);
    c64machine_start(s.rom_dir.empty() ? dir : s.rom_dir);

    int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    transcript = fopen("transcript", "w");
    session_log = fopen("log", "w");
    if (out < 0 || err < 0 || transcript == nullptr || session_log == nullptr)
        c64machine_exit(false, "session files");
    fflush(stdout);
    fflush(stderr);
    saved_stderr = dup(2);
    dup2(out, 1);
    dup2(err, 2);
    atexit(session_exit_handler);

    script.text = s.input;
    script.pos = 0;
    script.echo = transcript;
    cookie_io_functions_t io = {script_read, nullptr, nullptr, nullptr};
    FILE *in = fopencookie(&script, "r", io);
    host_console_set_streams(in, transcript);

    c64machine_poll(s.entries.empty() ? s.end_clk : s.entries[0], 1, session_event, nullptr);
    c64machine_run();
}

MonSessionOutput monsession_output(const std::string &dir)
{
    return {TestTempDir::read(dir + "/transcript"), TestTempDir::read(dir + "/stdout"),
            TestTempDir::read(dir + "/stderr"), TestTempDir::read(dir + "/log")};
}

void monsession_poke(WORD addr, const std::vector<BYTE> &bytes)
{
    for (BYTE b : bytes)
        c64_ram[addr++] = b;
}
