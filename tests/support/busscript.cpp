/* busscript.cpp - building serial-bus scripts, running them on the
 * machine and reading their log back. See busscript.h. */
#include "support/busscript.h"

#include <cstdio>

#include "app/machine.h"
#include "machine/mem.h"
#include "support/tempdir.h"

// Builds a serial-bus script as a byte string of steps, runs it on the emulated machine and
// decodes what it logged. The builder calls append steps in the order they will run, and program()
// puts the assembled player in front of them. busscript_run enters that code in RAM and polls a
// done flag, then dumps the 64 KiB and ends the process, so the log is read back from the dump
// file afterwards.
extern const unsigned char support_busscript[];
extern const size_t support_busscript_size;

#define BUSSCRIPT_START 0x0800  /* where the program runs */
#define BUSSCRIPT_LOG 0x8000    /* its first record */
// Four bytes each: 5120 * 4 = 0x5000, which takes the log from 0x8000 up to 0xD000.
#define BUSSCRIPT_LOG_MAX 5120  /* records below the I/O area at $D000 */
#define BUSSCRIPT_LOG_END 0xFD  /* the pointer behind its last record */
#define BUSSCRIPT_DONE 0x02     /* $A5 at the end */

/* ------------------------------------------------------------------------
 * Building */

BusScript &BusScript::step(std::vector<BYTE> bytes, size_t calls)
{
    steps_.insert(steps_.end(), bytes.begin(), bytes.end());
    calls_ += calls;
    return *this;
}

BusScript &BusScript::send(const std::string &bytes)
{
    // The step's count is a single byte, so longer data is split: 300 bytes become steps of 255
    // and 45, counted as 300 calls. Empty data adds no step.
    for (size_t at = 0; at < bytes.size(); at += 255) {
        size_t n = bytes.size() - at < 255 ? bytes.size() - at : 255;
        std::vector<BYTE> s = {3, (BYTE)n};
        s.insert(s.end(), bytes.begin() + (long)at, bytes.begin() + (long)(at + n));
        step(s, n);
    }
    return *this;
}

BusScript &BusScript::open(unsigned int unit, unsigned int channel, const std::string &name)
{
    clear_status().listen(unit).second((BYTE)(0xF0 | channel));
    return send(name).unlisten();
}

BusScript &BusScript::close(unsigned int unit, unsigned int channel)
{
    return listen(unit).second((BYTE)(0xE0 | channel)).unlisten();
}

BusScript &BusScript::read(unsigned int unit, unsigned int channel, unsigned int max)
{
    return talk(unit).second((BYTE)(0x60 | channel)).receive(max).untalk();
}

BusScript &BusScript::write(unsigned int unit, unsigned int channel, const std::string &bytes)
{
    return listen(unit).second((BYTE)(0x60 | channel)).send(bytes).unlisten();
}

std::vector<BYTE> BusScript::program() const
{
    std::vector<BYTE> p(support_busscript, support_busscript + support_busscript_size);
    p.insert(p.end(), steps_.begin(), steps_.end());
    // Steps begin with a code from 1 to 6, so a 0 in that place marks the end.
    p.push_back(0);
    return p;
}

/* ------------------------------------------------------------------------
 * Running */

static std::string busscript_dump_file;

static int busscript_done(void *data)
{
    if (c64_ram[BUSSCRIPT_DONE] != 0xA5)
        return 0;
    FILE *f = fopen(busscript_dump_file.c_str(), "wb");
    bool ok = f != nullptr && fwrite(c64_ram, 1, 0x10000, f) == 0x10000;
    // Buffered data may reach the disk only here, so a failed close also makes the dump bad.
    if (f != nullptr && fclose(f) != 0)
        ok = false;
    // Must precede the exit, which uses _exit and so runs no exit handlers.
    machine_shutdown();
    c64machine_exit(ok, ok ? "script done" : "cannot write " + busscript_dump_file);
}

void busscript_run(const BusScript &script, const std::string &rom_dir,
                   const std::vector<c64machine_setting_t> &settings,
                   const std::vector<std::string> &args, const std::string &dump,
                   const std::function<void()> &setup, cycle_count_t limit)
{
    std::vector<BYTE> program = script.program();
    if (BUSSCRIPT_START + program.size() > BUSSCRIPT_LOG)
        c64machine_exit(false, "the script does not fit below the log");
    if (script.records() > BUSSCRIPT_LOG_MAX)
        c64machine_exit(false, "the script's log would reach the I/O area");
    // Kept in a static because the poll callback, which is given no data pointer, needs it later.
    busscript_dump_file = dump;
    c64machine_start_with(rom_dir, settings, args);
    if (setup)
        setup();
    /* The synthetic Kernal idles from the reset on; a short while later
       the program takes over. */
    c64machine_enter_code(10000, BUSSCRIPT_START, program.data(), program.size());
    c64machine_poll(10100, 2000, busscript_done, nullptr);
    c64machine_deadline(limit, "the script did not end");
    c64machine_run();
}

/* ------------------------------------------------------------------------
 * The log */

size_t busscript_call_index(void)
{
    unsigned int next = c64_ram[BUSSCRIPT_LOG_END] | (c64_ram[BUSSCRIPT_LOG_END + 1] << 8);
    // A pointer still below the log counts as no records; 0x8010 gives index 4.
    return next >= BUSSCRIPT_LOG ? (next - BUSSCRIPT_LOG) / 4 : 0;
}

std::vector<busscript_record_t> busscript_log(const std::string &dump)
{
    std::vector<busscript_record_t> log;
    std::string ram = TestTempDir::read(dump);
    if (ram.size() != 0x10000)
        return log;
    // The casts keep bytes from 0x80 up from being sign-extended where char is signed, which would
    // spoil the address.
    unsigned int end = (BYTE)ram[BUSSCRIPT_LOG_END] | ((BYTE)ram[BUSSCRIPT_LOG_END + 1] << 8);
    for (unsigned int at = BUSSCRIPT_LOG; at + 4 <= end && at + 4 <= 0x10000; at += 4)
        log.push_back({(BYTE)ram[at], (BYTE)ram[at + 1], (BYTE)ram[at + 2], (BYTE)ram[at + 3]});
    return log;
}

std::string busscript_bytes(const std::vector<busscript_record_t> &log, size_t from, size_t to)
{
    std::string bytes;
    // A range reaching past the log is cut short, not an error.
    for (size_t i = from; i < to && i < log.size(); i++)
        bytes.push_back((char)log[i].a);
    return bytes;
}
