/* busscript.h - serial-bus steps run on the machine through the Kernal's
 * serial trap entries (busscript.a65, assembled by the build), for tests
 * of the trap path on the synthetic Kernal (kernalfixture.h): a script is
 * built here, run in a death-test child as a program taken into RAM, and
 * the log of every trap call (A, the status register, $90, $A4) is read
 * back from a dump of RAM. The sequences the Kernal's own OPEN, CLOSE,
 * CHKIN/CHKOUT with reads and writes, LOAD and SAVE send are built from
 * the steps. */
#ifndef ZEMU_TESTS_BUSSCRIPT_H
#define ZEMU_TESTS_BUSSCRIPT_H

#include <functional>
#include <string>
#include <vector>

#include "framework/types.h"
#include "support/c64machine.h"

/* One trap call as the program logged it. */
struct busscript_record_t {
    BYTE a;      /* the accumulator after the call */
    BYTE p;      /* the status register as pushed (bits 4 and 5 set) */
    BYTE status; /* the Kernal's status byte $90 */
    BYTE recv;   /* the Kernal's receive byte $A4 */
};

class BusScript
{
  public:
    /* Attention bytes through "SerialListen" ($ED24). */
    BusScript &atn(BYTE b) { return step({1, b}, 1); }
    BusScript &listen(unsigned int unit) { return atn((BYTE)(0x20 | unit)); }
    BusScript &talk(unsigned int unit) { return atn((BYTE)(0x40 | unit)); }
    BusScript &unlisten() { return atn(0x3F); }
    BusScript &untalk() { return atn(0x5F); }
    /* A secondary address through "SerialSaListen" ($ED36). */
    BusScript &second(BYTE b) { return step({2, b}, 1); }
    /* Data bytes through "SerialSendByte" ($ED40), one call each. */
    BusScript &send(const std::string &bytes);
    BusScript &send(const std::vector<BYTE> &bytes)
    {
        return send(std::string(bytes.begin(), bytes.end()));
    }
    /* "SerialReceiveByte" ($EE13) until $90 has 0x40, at most `max` times;
       counted as no call by calls(). */
    BusScript &receive(unsigned int max)
    {
        records_ += max;
        return step({4, (BYTE)max, (BYTE)(max >> 8)}, 0);
    }
    /* "SerialReady" ($EEA9). */
    BusScript &ready() { return step({6}, 1); }
    /* $90 = 0, as the Kernal clears it before OPEN, LOAD and SAVE. */
    BusScript &clear_status() { return step({5}, 0); }

    /* The Kernal's sequences: OPEN with a name (none: only the secondary),
       CLOSE, a read of a channel (TALK, 0x6x, receive, UNTALK) and a write
       to one (LISTEN, 0x6x, the bytes, UNLISTEN). */
    BusScript &open(unsigned int unit, unsigned int channel, const std::string &name);
    BusScript &close(unsigned int unit, unsigned int channel);
    BusScript &read(unsigned int unit, unsigned int channel, unsigned int max);
    BusScript &write(unsigned int unit, unsigned int channel, const std::string &bytes);

    /* The trap calls so far, receives not counted: the index of the next
       call's record when no receive came before. */
    size_t calls() const { return calls_; }

    /* The most records the script can log (the log holds 5120). */
    size_t records() const { return calls_ + records_; }

    /* The program with the script behind it, entered at $0800. */
    std::vector<BYTE> program() const;

  private:
    BusScript &step(std::vector<BYTE> bytes, size_t calls);
    std::vector<BYTE> steps_;
    size_t calls_ = 0;
    size_t records_ = 0; /* receives, at their most */
};

/* In a death-test child: starts the machine (c64machine_start_with) on the
   ROM folder with the settings and arguments, runs `setup` (may be
   empty), enters the script's program, and once it ends writes the 64 KiB
   of RAM to `dump`, shuts the machine down (images, host files and
   printers closed) and exits with "child ok: script done". Fails after
   `limit` cycles. */
[[noreturn]] void busscript_run(const BusScript &script, const std::string &rom_dir,
                                const std::vector<c64machine_setting_t> &settings,
                                const std::vector<std::string> &args, const std::string &dump,
                                const std::function<void()> &setup = {},
                                cycle_count_t limit = 20 * C64MACHINE_PAL_SECOND);

/* While a script runs (in a device's channel operation, say): the index
   of the record the trap call under way will leave, i.e. the calls logged
   before it. */
size_t busscript_call_index(void);

/* The records of a dump written by busscript_run; empty when it is
   missing. */
std::vector<busscript_record_t> busscript_log(const std::string &dump);

/* The bytes received by records [from, to) of a log. */
std::string busscript_bytes(const std::vector<busscript_record_t> &log, size_t from, size_t to);

#endif
