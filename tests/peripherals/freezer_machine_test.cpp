/* freezer_machine_test.cpp - the freezer cartridges and the Expert on the
 * whole machine, started as the program starts it with the free
 * replacement ROMs.
 *
 * Each family's image is built here around freezer.a65 (the ROMH bank 0
 * with an NMI handler that records the machine's state below $1000 and
 * returns through a trampoline that releases the NMI the type's own way);
 * every other byte of a bank holds the bank's number (ROML bank n: n,
 * ROMH bank n of the 16 KB families: $80 + n). The programs the tests run
 * are freezeprog.a65's, in low RAM: a script of stores and recorded loads
 * for the register tables, and loops of 2- and 6-cycle instructions that
 * the freeze button interrupts. Presses come from a test alarm at a clock
 * chosen on an instruction boundary; a watch on the program counter gives
 * the clock at which the handler starts. Every case runs the machine in a
 * child process, as a list of steps polled on the machine's clock. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/machine.h"
#include "cart_fixture.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "machine/c64keyboard.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cart.h"
#include "peripherals/reu.h"
#include "support/c64machine.h"
#include "support/crtbuilder.h"
#include "support/tempdir.h"

extern const unsigned char a65_freezer[];
extern const size_t a65_freezer_size;
extern const unsigned char a65_freezeprog[];
extern const size_t a65_freezeprog_size;

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

/* ------------------------------------------------------------------------
 * The programs (freezeprog.a65) and the handler's block (freezer.a65) */

const WORD PROG = 0x0800;
const WORD SCRIPT = 0x0A00;
const WORD RECORD = 0x0C00;
const WORD DONE = 0x0FF0;
const WORD COUNT = 0x0FF1;
const WORD COUNTER2 = 0x0FE0;
const WORD KERNAL_NMIS = 0x0FE8;
const WORD REC = 0x0F00; /* the handler's record */
const BYTE OPEN = 0xE7;  /* the open bus the programs arrange */

/* RAM markers under the cartridge's windows. */
const BYTE RAM_8100 = 0xEE;
const BYTE RAM_A100 = 0xDD;

/* freezeprog.a65's entries, in the order of its table at $0803. */
enum Entry { SCRIPT_RUN, LOOP2, LOOP6, SELF_FREEZE, COPY, SLED2, SLED6 };

WORD prog_word(int i)
{
    return (WORD)(a65_freezeprog[3 + 2 * i] | (a65_freezeprog[4 + 2 * i] << 8));
}

WORD block_word(unsigned int offset)
{
    return (WORD)(a65_freezer[offset] | (a65_freezer[offset + 1] << 8));
}

const unsigned int BLOCK_METHOD = 0x1000;
const WORD NMI_ENTRY_OFFSET = 0x1FFA;
const WORD RESET_ENTRY_OFFSET = 0x1FFC;

/* The trampolines of freezer.a65. */
enum Method { M_DE00_40, M_KCS, M_READ_DE00, M_DFFF_40, M_DF00_06, M_DE00_03, M_NONE };

/* Record entries not compared, and the BASIC ROM's byte at $A100. */
const int ANY = -1;
const int B = -2;

/* A script of stores and loads, with the byte each load should give. */
struct Script {
    std::vector<BYTE> ops;
    std::vector<int> want;

    Script &store(WORD addr, BYTE value)
    {
        ops.insert(ops.end(), {0x01, (BYTE)addr, (BYTE)(addr >> 8), value});
        return *this;
    }
    Script &load(WORD addr, int byte)
    {
        ops.insert(ops.end(), {0x02, (BYTE)addr, (BYTE)(addr >> 8)});
        want.push_back(byte);
        return *this;
    }
    /* What ROML ($8100) and ROMH or BASIC ($A100) show. */
    Script &view(int roml, int romh) { return load(0x8100, roml).load(0xA100, romh); }
};

/* The program with its JMP pointed at an entry, and a script behind it. */
std::vector<BYTE> program(Entry e, const Script &s = Script())
{
    std::vector<BYTE> code(a65_freezeprog, a65_freezeprog + a65_freezeprog_size);
    WORD at = prog_word(e);
    code[1] = (BYTE)at;
    code[2] = (BYTE)(at >> 8);
    code.resize(SCRIPT - PROG, 0);
    code.insert(code.end(), s.ops.begin(), s.ops.end());
    code.push_back(0x00);
    return code;
}

/* ------------------------------------------------------------------------
 * The images */

/* One 8 KB bank of `fill`, with the "CBM80" start and/or the handler. */
std::vector<BYTE> bank(BYTE fill, bool boot, bool handler, Method method)
{
    std::vector<BYTE> b(0x2000, fill);
    if (boot)
        memcpy(b.data(), a65_freezer, 12);
    if (handler) {
        memcpy(b.data() + 0x1000, a65_freezer + 0x1000, 0x0E00);
        memcpy(b.data() + 0x1FFA, a65_freezer + 0x1FFA, 6);
        b[BLOCK_METHOD] = (BYTE)method;
    }
    return b;
}

enum Layout {
    SHARED, /* 8 KB banks seen at ROML and, in ultimax mode, at ROMH */
    SPLIT   /* 16 KB banks: ROML bank n, then ROMH bank n */
};

struct Rom {
    const char *name;
    int type;
    const char *option; /* "-cartcrt" for a CRT file */
    Layout layout;
    int banks;      /* of 8 KB (SHARED) or 16 KB (SPLIT) */
    int start_bank; /* the ROML bank the cartridge starts with */
    Method method;
};

const Rom AR = {"Action Replay", CARTRIDGE_ACTION_REPLAY, "-cartar", SHARED, 4, 0, M_DE00_40};
const Rom AP = {"Atomic Power", CARTRIDGE_ATOMIC_POWER, "-cartap", SHARED, 4, 0, M_DE00_40};
const Rom RR = {"Retro Replay", CARTRIDGE_RETRO_REPLAY, "-cartrr", SHARED, 8, 0, M_DE00_40};
const Rom KCS = {"KCS Power Cartridge", CARTRIDGE_KCS_POWER, "-cartcrt", SPLIT, 1, 0, M_KCS};
const Rom FC1 = {"Final Cartridge I", CARTRIDGE_FINAL_I, "-cartcrt", SPLIT, 1, 0, M_READ_DE00};
const Rom FC3 = {"Final Cartridge III", CARTRIDGE_FINAL_III, "-cartcrt", SPLIT, 4, 0, M_DFFF_40};
const Rom SS4 = {"Super Snapshot 4", CARTRIDGE_SUPER_SNAPSHOT, "-cartss4", SPLIT, 2, 1, M_DF00_06};
const Rom SS5 = {"Super Snapshot 5", CARTRIDGE_SUPER_SNAPSHOT_V5, "-cartss5", SPLIT, 4, 0,
                 M_DE00_03};

/* The image file of a family: raw banks, or for the CRT-only types the
   chips their rules take. */
std::vector<BYTE> rom_image(const Rom &r, Method method)
{
    std::vector<BYTE> raw;
    auto append_bank = [&raw](const std::vector<BYTE> &b) {
        raw.insert(raw.end(), b.begin(), b.end());
    };
    for (int n = 0; n < r.banks; n++) {
        if (r.layout == SHARED) {
            append_bank(bank((BYTE)n, n == r.start_bank, n == 0, method));
        } else {
            append_bank(bank((BYTE)n, n == r.start_bank, false, method));
            append_bank(bank((BYTE)(0x80 + n), false, n == 0, method));
        }
    }
    if (strcmp(r.option, "-cartcrt") != 0)
        return raw;

    auto slice = [&raw](size_t at, size_t size) {
        return std::vector<BYTE>(raw.begin() + (long)at, raw.begin() + (long)(at + size));
    };
    std::vector<crt_chip_t> chips;
    if (r.type == CARTRIDGE_KCS_POWER) { /* a chip at $8000 and one at $A000 */
        chips = {{0, 0x8000, slice(0, 0x2000)}, {0, 0xA000, slice(0x2000, 0x2000)}};
    } else {
        for (int n = 0; n < r.banks; n++)
            chips.push_back({n, 0x8000, slice((size_t)n * 0x4000, 0x4000)});
    }
    return crt_file(r.type, chips);
}

/* ------------------------------------------------------------------------
 * The child: steps polled on the machine's clock */

/* A step returns true once done; `what` is said when it does not end in
   time. */
struct Step {
    std::function<bool(void)> run;
    std::string what;
};

std::vector<Step> steps;
size_t step_index = 0;
cycle_count_t step_start = 0;
cycle_count_t last_clk = 0;
const cycle_count_t POLL = 500;

/* What the watch saw. */
WORD watch_arm_pc = 0;             /* press when the program counter is here ... */
cycle_count_t watch_arm_delay = 0; /* ... this many cycles later */
int second_press_delay = 0;        /* 0, or a second press this much after the first */
cycle_count_t press_clk = 0;
cycle_count_t handler_clk = 0; /* the NMI handler's first instruction */
int handler_config = -1;       /* the memory configuration there */
int reset_config = -1;         /* at the Expert's reset routine */

[[noreturn]] void fail(const std::string &what)
{
    c64machine_exit(false, what);
}

int steps_poll(void *data);

void step_deadline(void)
{
    if (step_index < steps.size())
        c64machine_deadline(2 * PAL_SECOND,
                            "step " + std::to_string(step_index) + ": " + steps[step_index].what);
}

/* The main clock restarts at every reset: polls and the deadline are set
   again on the new clock. */
void rearm(void)
{
    c64machine_poll(maincpu_clk + POLL, POLL, steps_poll, nullptr);
    step_deadline();
    step_start = maincpu_clk;
}

int steps_poll(void *data)
{
    while (step_index < steps.size()) {
        if (!steps[step_index].run())
            return 0;
        step_index++;
        step_start = maincpu_clk;
        step_deadline();
    }
    c64machine_exit(true, "steps");
}

/* The "Cartridge" alarm's clock, 0 when it is not pending. */
cycle_count_t freeze_alarm_clk(void)
{
    alarm_context_t *ac = maincpu_alarm_context;
    for (unsigned int i = 0; i < ac->count; i++)
        if (strcmp(ac->pending[i].alarm->name, "Cartridge") == 0)
            return ac->pending[i].clk;
    return 0;
}

alarm_t *press_alarm = nullptr;
int presses = 0;

/* The button at the alarm's clock T: the NMI counts from T and the
   freeze alarm is due at T + 3. A second press before that moves the
   alarm but makes no second edge. */
void press_alarm_handler(cycle_count_t offset, void *data)
{
    alarm_unset(press_alarm);
    if (presses == 0 && offset != 0)
        fail("the press came " + std::to_string(offset) + " cycles late");
    interrupt_status_t *cs = maincpu_int_status;
    cart_trigger_freeze();
    if (++presses == 1) {
        press_clk = maincpu_clk;
        if (cs->nnmi != 1 || cs->nmi_clk != press_clk || freeze_alarm_clk() != press_clk + 3)
            fail("first press: NMI or alarm not at T and T + 3");
        if (second_press_delay > 0)
            alarm_set(press_alarm, maincpu_clk + second_press_delay);
    } else if (cs->nnmi != 1 || cs->nmi_clk != press_clk || freeze_alarm_clk() != maincpu_clk + 3) {
        fail("second press: a second edge, or the alarm not moved");
    }
}

void press_at(cycle_count_t clk)
{
    if (press_alarm == nullptr)
        press_alarm = alarm_new(maincpu_alarm_context, "TestPress", press_alarm_handler, nullptr);
    alarm_set(press_alarm, clk);
}

void watch(WORD pc)
{
    if (maincpu_clk < last_clk)
        rearm();
    last_clk = maincpu_clk;
    if (watch_arm_pc != 0 && pc == watch_arm_pc) {
        watch_arm_pc = 0;
        press_at(maincpu_clk + watch_arm_delay);
    }
    if (pc == block_word(NMI_ENTRY_OFFSET) && handler_clk == 0) {
        handler_clk = maincpu_clk;
        handler_config = mem_tables.config;
    }
    if (pc == block_word(RESET_ENTRY_OFFSET) && reset_config < 0)
        reset_config = mem_tables.config;
}

[[noreturn]] void run_child(const std::string &roms, const std::vector<std::string> &args)
{
    c64machine_start_with(roms, {}, args);
    c64machine_watch_pc(watch);
    step_index = 0;
    last_clk = 0;
    rearm();
    c64machine_run();
}

bool ultimax_config(int config)
{
    return config >= 16 && config <= 23;
}

/* ---- steps */

Step wait(cycle_count_t cycles)
{
    return {[cycles] { return maincpu_clk - step_start >= cycles; }, "wait"};
}

Step host(std::function<void(void)> fn)
{
    return {[fn] {
                fn();
                return true;
            },
            "host"};
}

/* Enters a program with clean records and the RAM markers in place. */
Step enter(Entry e, const Script &s = Script())
{
    std::vector<BYTE> code = program(e, s);
    return host([code] {
        memset(c64_ram + REC, 0, 0x10);
        memset(c64_ram + COUNTER2, 0, 0x10);
        c64_ram[DONE] = 0;
        c64_ram[0x8100] = RAM_8100;
        c64_ram[0xA100] = RAM_A100;
        c64machine_enter_code(maincpu_clk + 10, PROG, code.data(), code.size());
    });
}

std::string record_text(const std::vector<int> &v)
{
    std::string s;
    char buf[8];
    for (int x : v) {
        snprintf(buf, sizeof buf, x < 0 ? "%d " : "$%02X ", x);
        s += buf;
    }
    return s;
}

/* The program's record, once it is done. */
Step record_is(const std::vector<int> &want)
{
    return {[want] {
                if (c64_ram[DONE] != 0xA5)
                    return false;
                std::vector<int> got(c64_ram + RECORD, c64_ram + RECORD + c64_ram[COUNT]);
                bool ok = got.size() == want.size();
                for (size_t i = 0; ok && i < got.size(); i++) {
                    int w = want[i] == B ? c64_basic_rom[0x100] : want[i];
                    if (w != ANY && w != got[i])
                        ok = false;
                }
                if (!ok)
                    fail("record " + record_text(got) + "want " + record_text(want));
                return true;
            },
            "the script did not finish"};
}

/* The script run: its record is what its loads want. */
Step record_is(const Script &script)
{
    return record_is(script.want);
}

std::vector<Step> run(const Script &script)
{
    return {enter(SCRIPT_RUN, script), record_is(script)};
}

Step check(std::function<bool(void)> ok, const std::string &what)
{
    return {[ok, what] {
                if (!ok())
                    fail(what);
                return true;
            },
            what};
}

Step until(std::function<bool(void)> ok, const std::string &what)
{
    return {ok, what};
}

/* Booted far enough to spin in the cartridge's start (or at BASIC). */
Step booted(void)
{
    return wait(PAL_SECOND / 3);
}

/* A press on the loop's instruction boundary: `count` instructions of
   `cycles` each after the program counter reaches `sled`. */
Step arm_press(WORD sled, cycle_count_t cycles, int count, int second = 0)
{
    return {[=] {
                if ((c64_ram[COUNTER2] | c64_ram[COUNTER2 + 1] | c64_ram[COUNTER2 + 2]) == 0)
                    return false; /* the loop has not run yet */
                presses = 0;
                second_press_delay = second;
                handler_clk = 0;
                watch_arm_delay = cycles * (cycle_count_t)count;
                watch_arm_pc = sled;
                return true;
            },
            "the loop did not start"};
}

Step soft_reset(void)
{
    return host([] { machine_trigger_reset(MACHINE_RESET_MODE_SOFT); });
}

/* RESTORE pressed and released; the Kernal's NMI vector counts it. */
std::vector<Step> restore_reaches_kernal(int want)
{
    return {host([] { c64_restore_key_nmi(1); }), wait(2000), host([] { c64_restore_key_nmi(0); }),
            wait(2000),
            check([want] { return c64_ram[KERNAL_NMIS] == want; },
                  "RESTORE did not reach the Kernal's vector as wanted")};
}

void append(std::vector<Step> &to, const std::vector<Step> &more)
{
    to.insert(to.end(), more.begin(), more.end());
}

bool no_freeze_pending(void)
{
    return maincpu_int_status->nnmi == 0 &&
           !(maincpu_int_status->global_pending_int & INTFLAG_NMI) && freeze_alarm_clk() == 0;
}

class FreezerMachine : public CartMachineFixture
{
  protected:
    void SetUp() override
    {
        CartMachineFixture::SetUp();
        ASSERT_EQ(a65_freezer_size, 0x2000u);
        ASSERT_LE(a65_freezeprog_size, (size_t)(SCRIPT - PROG));
    }
    std::string image(const Rom &r, Method method)
    {
        return write(std::string(r.name) + ".bin", rom_image(r, method));
    }
    void expect_steps(const std::vector<std::string> &args, const std::vector<Step> &s)
    {
        steps = s;
        EXPECT_EXIT(run_child(roms, args), ::testing::ExitedWithCode(0), "child ok: steps");
    }
};

} // namespace

/* ------------------------------------------------------------------------
 * Register tables */

namespace
{

struct RegisterCase {
    const char *what;
    Rom rom;
    Method method;
    std::vector<std::string> extra; /* options after the image */
    Script script;
    std::vector<Step> after; /* checks once the record matched */
};

bool reu_refused(void)
{
    return resources_set_value("REU", 1) != 0 && !reu_enabled_flag;
}

std::vector<RegisterCase> register_cases(void)
{
    std::vector<RegisterCase> cases;
    Script s;

    /* 8 KB mode bank 0, then 16 KB mode bank 1 */
    s = Script().view(0, B).store(0xDE00, 0x09).view(1, 1).load(0x8000, 1);
    /* the window shows the RAM's last page, as ROML does */
    s.store(0xDE00, 0x21).store(0xDF10, 0x5A).load(0x9F10, 0x5A).load(0xDF10, 0x5A);
    /* $22: off, the RAM still on */
    s.store(0xDE00, 0x22).view(RAM_8100, B).load(0xDF10, 0x5A);
    /* $04: 8 KB mode, then the register and the window are dead */
    s.store(0xDE00, 0x04).view(0, B).load(0xDF10, OPEN).store(0xDE00, 0x09).view(0, B);
    cases.push_back({"Action Replay",
                     AR,
                     M_DE00_40,
                     {},
                     s,
                     {check(reu_refused, "the REU went on beside an Action Replay")}});

    /* $22: ultimax with the RAM at $A000 and at ROMH, ROM at ROML */
    s = Script().view(0, B).store(0xDE00, 0x22).store(0xA100, 0x66);
    s.load(0xA100, 0x66).load(0xE100, 0x66).load(0x8100, 0);
    /* $03: ultimax, $A000 reads $55 */
    s.store(0xDE00, 0x03).load(0xA100, 0x55).load(0xE100, 0).load(0x8100, 0);
    s.store(0xDE00, 0x00).view(0, B);
    cases.push_back({"Atomic Power",
                     AP,
                     M_DE00_40,
                     {},
                     s,
                     {check(reu_refused, "the REU went on beside an Atomic Power")}});

    /* bank bit 2 is value bit 7 */
    s = Script().view(0, B).load(0xDE00, 0).store(0xDE00, 0x80).view(4, B).load(0xDE00, 0x80);
    /* without allow-bank, bank 2: ROML shows RAM bank 2, $DF00 RAM bank 0 */
    s.store(0xDE00, 0x33).store(0x9F10, 0xB2).store(0xDF10, 0xB0);
    s.load(0x9F10, 0xB2).load(0xDF10, 0xB0).store(0xDE00, 0x23).load(0x9F10, 0xB0);
    /* no REU mapping: $DE02-$DEFF read 0 */
    s.store(0xDE00, 0x00).load(0xDE10, 0);
    /* $DE01 once: allow-bank and the REU mapping; the second write lost */
    s.store(0xDE01, 0x42).load(0xDE00, 0x42).store(0xDE01, 0x04).load(0xDE00, 0x42);
    /* the mapping without an REU reads 0; its I/O-1 window follows the bank */
    s.load(0xDF10, 0).store(0xDE00, 0x33).store(0xDE10, 0xC2).load(0x9E10, 0xC2).load(0xDE10, 0xC2);
    /* $04: the registers dead, ROML alive */
    s.store(0xDE00, 0x04).load(0xDE00, OPEN).view(0, B);
    cases.push_back({"Retro Replay", RR, M_DE00_40, {}, s, {}});

    s = Script().store(0xDE01, 0x40).load(0xDF01, 0x4A).load(0xDF06, 0xF8).load(0xDE00, 0x40);
    cases.push_back({"Retro Replay with the REU", RR, M_DE00_40, {"-reu"}, s, {}});

    /* I/O-1: a write gives 16 KB mode, a read 8 KB mode */
    s = Script().view(0, B).store(0xDE00, 0).view(0, 0x80).load(0xDE10, 0).view(0, B);
    /* I/O-2 is RAM; a write gives 16 KB mode; $DF7F changes nothing */
    s.store(0xDF10, 0x77).view(0, 0x80).load(0xDF10, 0x77).load(0xDF7F, ANY).view(0, 0x80);
    /* $DF80: ultimax, where a write keeps the mode */
    s.load(0xDF80, ANY).load(0x8100, 0).load(0xE100, 0x80);
    s.store(0xDF10, 0x78).load(0xE100, 0x80).load(0xDF10, 0x78).load(0xDE00, 0).view(0, B);
    cases.push_back({"KCS Power Cartridge", KCS, M_KCS, {}, s, {}});

    /* I/O-1 switches off, I/O-2 on in 16 KB mode, read or written */
    s = Script().view(0, 0x80).load(0xDE10, 0).view(RAM_8100, B).load(0xDF10, 0).view(0, 0x80);
    s.store(0xDE00, 0).view(RAM_8100, B).store(0xDF00, 0).view(0, 0x80);
    cases.push_back({"Final Cartridge I", FC1, M_READ_DE00, {}, s, {}});

    /* $DFFF only: the bank, then $10: ultimax and a freeze (the handler
       returns without releasing), $40: 16 KB mode bank 0 and released,
       $30: off */
    s = Script().view(0, 0x80).store(0xDFFF, 0x03).view(3, 0x83).load(0xDE10, 3).load(0xDF10, 3);
    s.store(0xDFFE, 0x30).view(3, 0x83);
    s.store(0xDFFF, 0x10).load(0x8100, 0).load(0xE100, 0x80).load(REC, 1);
    s.store(0xDFFF, 0x40).view(0, 0x80).store(0xDFFF, 0x30).view(RAM_8100, B);
    cases.push_back({"Final Cartridge III",
                     FC3,
                     M_NONE,
                     {},
                     s,
                     {check(no_freeze_pending, "the NMI was not released")}});

    /* 16 KB mode bank 1; the step register one down: ultimax with the
       RAM, one up: 16 KB mode without */
    s = Script().view(1, 0x81).load(0xDF01, 0xFF).store(0xDF01, 0xFE).store(0x8100, 0x99);
    s.load(0x8100, 0x99).load(0xE100, 0x81).load(0xDF01, 0xFE).store(0xDF01, 0xFF).view(1, 0x81);
    /* only the whole value 2 selects bank 0 */
    s.store(0xDF00, 0x02).view(0, 0x80).store(0xDF00, 0x82).view(1, 0x81);
    /* its RAM at $DE00, the ROM at $DF00 */
    s.store(0xDE10, 0x44).load(0xDE10, 0x44).load(0xDF10, 1);
    cases.push_back({"Super Snapshot 4", SS4, M_DF00_06, {}, s, {}});

    /* $00: ultimax with RAM bank 0; $02: 16 KB mode; $16: bank 3 */
    s = Script().view(0, 0x80).store(0xDE00, 0x00).store(0x8100, 0xA0);
    s.load(0x8100, 0xA0).load(0xE100, 0x80).store(0xDE00, 0x02).view(0, 0x80);
    s.store(0xDE00, 0x16).view(3, 0x83).load(0xDE10, 3);
    /* $04: RAM bank 1, apart from bank 0 */
    s.store(0xDE00, 0x04).store(0x8100, 0xA1).load(0x8100, 0xA1).load(0xE100, 0x81);
    s.store(0xDE00, 0x00).load(0x8100, 0xA0);
    /* $03: 8 KB mode; I/O-2 without an REU is open */
    s.store(0xDE00, 0x03).view(0, B).load(0xDF10, OPEN);
    cases.push_back({"Super Snapshot 5", SS5, M_DE00_03, {}, s, {}});

    s = Script().load(0xDF01, 0x4A).load(0xDF06, 0xF8);
    cases.push_back({"Super Snapshot 5 with the REU", SS5, M_DE00_03, {"-reu"}, s, {}});
    return cases;
}

} // namespace

TEST_F(FreezerMachine, RegistersSwitchBanksModesAndWindowsAsTheHardwareDoes)
{
    for (const RegisterCase &rc : register_cases()) {
        SCOPED_TRACE(rc.what);
        std::vector<std::string> args = {rc.rom.option, image(rc.rom, rc.method)};
        args.insert(args.end(), rc.extra.begin(), rc.extra.end());
        std::vector<Step> s = {booted()};
        append(s, run(rc.script));
        append(s, rc.after);
        expect_steps(args, s);
    }
}

TEST_F(FreezerMachine, RawImagesDropAStartAddressAndTheRetroReplayRepeatsAShortOne)
{
    /* An Action Replay file of 32,770 bytes: ROML bank 1 starts with its
       own number, as without the two bytes in front. */
    std::vector<BYTE> ar = rom_image(AR, M_DE00_40);
    ar.insert(ar.begin(), {0x00, 0x80});
    Script s = Script().store(0xDE00, 0x08).load(0x8000, 1).load(0x9FFF, 1);
    s.store(0xDE00, 0x18).load(0x8000, 3);
    std::vector<Step> steps_ar = {booted()};
    append(steps_ar, run(s));
    expect_steps({"-cartar", write("ar.bin", ar)}, steps_ar);

    /* A Retro Replay file of 32 KB: bank 4 is bank 0 again, its code
       included. */
    Rom rr32 = RR;
    rr32.banks = 4;
    Script r = Script().store(0xDE00, 0x80).view(0, B).load(0x9001, a65_freezer[0x1001]);
    r.store(0xDE00, 0x18).load(0x8100, 3);
    std::vector<Step> steps_rr = {booted()};
    append(steps_rr, run(r));
    expect_steps({"-cartrr", write("rr32.bin", rom_image(rr32, M_DE00_40))}, steps_rr);
}

TEST_F(FreezerMachine, ResetReturnsEachTypeToItsStartConfiguration)
{
    struct {
        const char *what;
        Rom rom;
        Script before, after; /* the reset between them */
        std::vector<Step> then;
    } cases[] = {
        {"Action Replay: the register lives again",
         AR,
         Script().store(0xDE00, 0x04).store(0xDE00, 0x09).view(0, B),
         Script().store(0xDE00, 0x09).view(1, 1),
         {}},
        {"Retro Replay: $DE01 writable again",
         RR,
         Script().store(0xDE01, 0x02).store(0xDE01, 0x40).load(0xDE00, 0x02),
         Script().load(0xDE00, 0x00).store(0xDE01, 0x40).load(0xDE00, 0x40),
         {}},
        {"Super Snapshot 4: 16 KB mode bank 1, the step register kept",
         SS4,
         Script().store(0xDF01, 0xFE).load(0xDF01, 0xFE),
         Script().view(1, 0x81).load(0xDF01, 0xFE),
         {}},
        /* the RAM bank shows at the next freeze */
        {"Super Snapshot 5: 16 KB mode bank 0, the RAM bank kept",
         SS5,
         Script().store(0xDE00, 0x04).store(0x8000, 0xA1).store(0xDE00, 0x16).view(3, 0x83),
         Script().view(0, 0x80),
         {host([] { cart_trigger_freeze(); }),
          until([] { return c64_ram[REC] == 1; }, "the handler did not run"),
          check([] { return c64_ram[REC + 5] == 0xA1; }, "RAM bank 1 not shown at the freeze")}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> s = {booted()};
        append(s, run(c.before));
        append(s, {soft_reset(), booted()});
        append(s, run(c.after));
        append(s, c.then);
        expect_steps({c.rom.option, image(c.rom, c.rom.method)}, s);
    }
}

/* ------------------------------------------------------------------------
 * The freeze button */

namespace
{

/* The loops' counters as last seen. */
BYTE counters_seen[3];

/* The handler ran once, from ROMH in ultimax mode, `latency` cycles after
   the press, interrupted the loop at `pc`, saw the cartridge's RAM (or its
   ROM) at $8000, and the released program runs on. */
std::vector<Step> frozen_and_back(const Rom &r, cycle_count_t latency, WORD pc)
{
    bool ram = r.type != CARTRIDGE_KCS_POWER && r.type != CARTRIDGE_FINAL_I &&
               r.type != CARTRIDGE_FINAL_III;
    BYTE romh = r.layout == SHARED ? 0 : 0x80;
    return {
        until([] { return c64_ram[REC] != 0; }, "the handler did not run"),
        check([] { return ultimax_config(handler_config); },
              "the handler ran outside ultimax mode"),
        host([=] {
            if (latency != 0 && handler_clk - press_clk != latency)
                fail("the handler started " + std::to_string(handler_clk - press_clk) +
                     " cycles after the press");
        }),
        check([=] { return pc == 0 || (c64_ram[REC + 2] | (c64_ram[REC + 3] << 8)) == pc; },
              "the pushed program counter"),
        check([=] { return c64_ram[REC + 4] == romh; }, "ROMH bank 0 not at $E000"),
        check([=] { return ram ? c64_ram[REC + 6] == 0xF1 : c64_ram[REC + 6] == c64_ram[REC + 5]; },
              ram ? "no cartridge RAM at $8000" : "RAM at $8000"),
        wait(5000),
        check(
            [] {
                return c64_ram[REC] == 1 && no_freeze_pending() &&
                       !ultimax_config(mem_tables.config);
            },
            "not released"),
        host([] { memcpy(counters_seen, c64_ram + COUNTER2, sizeof counters_seen); }),
        wait(PAL_SECOND / 50),
        check([] { return memcmp(counters_seen, c64_ram + COUNTER2, sizeof counters_seen) != 0; },
              "the program does not continue")};
}

struct FreezeCase {
    const char *what;
    Rom rom;
    Entry loop;
    int second;            /* a second press this many cycles after the first */
    cycle_count_t latency; /* press to handler: NMI at +2 or +6, then 7 cycles */
};

} // namespace

TEST_F(FreezerMachine, FreezeRunsTheHandlerFromRomhAndTheProgramContinues)
{
    const WORD sled2 = prog_word(SLED2), sled6 = prog_word(SLED6);
    FreezeCase cases[] = {
        /* the NMI is due at T + 2, before the alarm at T + 3 */
        {"Action Replay, 2-cycle instruction", AR, LOOP2, 0, 9},
        /* the alarm first, then the NMI at T + 6 */
        {"Action Replay, 6-cycle instruction", AR, LOOP6, 0, 13},
        /* pressed again at T + 1 (taken at T + 6): one edge */
        {"Action Replay pressed twice", AR, LOOP6, 1, 13},
        {"Atomic Power", AP, LOOP2, 0, 9},
        {"Retro Replay", RR, LOOP2, 0, 9},
        {"KCS Power Cartridge", KCS, LOOP2, 0, 9},
        {"Final Cartridge I", FC1, LOOP2, 0, 9},
        {"Final Cartridge III", FC3, LOOP2, 0, 9},
        {"Super Snapshot 4", SS4, LOOP2, 0, 9},
        {"Super Snapshot 5", SS5, LOOP2, 0, 9},
    };
    for (const FreezeCase &fc : cases) {
        SCOPED_TRACE(fc.what);
        bool two = fc.loop == LOOP2;
        WORD sled = two ? sled2 : sled6;
        cycle_count_t cycles = two ? 2 : 6;
        int count = two ? 8 : 2;
        std::vector<Step> s = {booted(), enter(fc.loop), arm_press(sled, cycles, count, fc.second)};
        append(s, frozen_and_back(fc.rom, fc.latency, (WORD)(sled + (count + 1) * (two ? 1 : 3))));
        append(s, restore_reaches_kernal(1));
        s.push_back(check([] { return c64_ram[REC] == 1; }, "RESTORE reached the handler"));
        expect_steps({fc.rom.option, image(fc.rom, fc.rom.method)}, s);
    }

    /* The Final Cartridge III freezes itself by writing $10 to $DFFF. */
    std::vector<Step> s = {booted(), enter(SELF_FREEZE)};
    append(s, frozen_and_back(FC3, 0, 0));
    append(s, restore_reaches_kernal(1));
    expect_steps({FC3.option, image(FC3, FC3.method)}, s);
}

TEST_F(FreezerMachine, ButtonIsRefusedOrIgnoredWhereTheCartridgeHasNone)
{
    auto ignored = [] {
        return std::vector<Step>{host([] { cart_trigger_freeze(); }),
                                 check(no_freeze_pending, "the button raised an NMI"),
                                 wait(PAL_SECOND / 10),
                                 check([] { return c64_ram[REC] == 0; }, "the handler ran")};
    };
    /* The Retro Replay after $DE01 bit 2. */
    std::vector<Step> s = {booted()};
    append(s, run(Script().store(0xDE01, 0x04)));
    append(s, ignored());
    expect_steps({RR.option, image(RR, RR.method)}, s);

    /* A generic 8 KB cartridge and the Expert have no button. */
    s = {booted(), enter(LOOP2), wait(PAL_SECOND / 10)};
    append(s, ignored());
    expect_steps({"-cart8", write("c8.bin", bank(0, false, false, M_NONE))}, s);
    expect_steps({"-cartexpert"}, s);
}

TEST_F(FreezerMachine, DetachingAFrozenCartridgeLeavesRestoreWorking)
{
    /* The handler returns without releasing: the cartridge stays frozen
       with its NMI asserted until the detach. */
    std::vector<Step> s = {booted(),
                           enter(LOOP2),
                           arm_press(prog_word(SLED2), 2, 8),
                           until([] { return c64_ram[REC] == 1; }, "the handler did not run"),
                           wait(2000),
                           check([] { return maincpu_int_status->nnmi == 1; }, "not frozen"),
                           host([] {
                               resources_set_value("CartridgeReset", 0);
                               cart_detach_image();
                           }),
                           check(no_freeze_pending, "the NMI stayed asserted")};
    append(s, restore_reaches_kernal(1));
    expect_steps({AR.option, image(AR, M_NONE)}, s);
}

TEST_F(FreezerMachine, ActionReplayAttachedAtRunTimeFreezesOnATwoCycleInstruction)
{
    std::string file = image(AR, M_DE00_40);
    WORD sled = prog_word(SLED2);
    std::vector<Step> s = {booted(), enter(LOOP2), wait(PAL_SECOND / 10), host([file] {
                               resources_set_value("CartridgeReset", 0);
                               if (cart_attach_image(CARTRIDGE_ACTION_REPLAY, file.c_str()) != 0)
                                   fail("attach");
                           }),
                           arm_press(sled, 2, 8)};
    append(s, frozen_and_back(AR, 9, (WORD)(sled + 9)));
    expect_steps({}, s);
}

/* ------------------------------------------------------------------------
 * The Expert */

namespace
{

/* The handler's block as the Expert's software, trampoline 2. */
std::vector<BYTE> expert_software(void)
{
    std::vector<BYTE> b(a65_freezer, a65_freezer + a65_freezer_size);
    b[BLOCK_METHOD] = M_READ_DE00;
    return b;
}

bool expert_ram_holds(const std::vector<BYTE> &want)
{
    return memcmp(cart_roml_data, want.data(), want.size()) == 0;
}

int cart_mode(void)
{
    int v = -1;
    resources_get_value("CartridgeMode", &v);
    return v;
}

Step set_mode(int mode)
{
    return host([mode] { resources_set_value("CartridgeMode", mode); });
}

/* A reset that boots to BASIC: the screen cleared first, so that only the
   new prompt counts. */
std::vector<Step> reset_to_basic(void)
{
    return {host([] { memset(c64_ram + 0x0400, 0x20, 1000); }), soft_reset(),
            until([] { return c64machine_screen_text().find("READY.") != std::string::npos; },
                  "no BASIC prompt after the reset")};
}

} // namespace

TEST_F(FreezerMachine, ExpertLoadsInPrgModeAnswersNmiAndResetInOnModeAndSavesItsRam)
{
    std::vector<BYTE> soft = expert_software();
    std::string saved = dir.file("expert.crt");
    std::vector<BYTE> after_nmi = soft;
    after_nmi[0] = 0xF1; /* the handler writes $8000 */

    /* PRG: a program copies the software into $8000-$9FFF */
    std::vector<Step> s = {booted(),
                           check([] { return cart_mode() == 1; }, "-cartexpert is not PRG mode"),
                           host([soft] { memcpy(c64_ram + 0x4000, soft.data(), soft.size()); }),
                           enter(COPY),
                           record_is(std::vector<int>{0}),
                           check([soft] { return expert_ram_holds(soft); }, "no copy in the RAM")};
    /* ON: hidden at once, until RESTORE brings ultimax mode and the RAM's
       NMI vector; the handler's $DE00 switches the port off again */
    s.push_back(set_mode(2));
    append(s, run(Script().view(RAM_8100, B)));
    append(s, {enter(LOOP2), wait(PAL_SECOND / 10)});
    append(s, restore_reaches_kernal(0));
    append(s, {check([] { return c64_ram[REC] == 1 && ultimax_config(handler_config); },
                     "RESTORE did not reach the RAM in ultimax mode"),
               check([] { return c64_ram[REC + 5] == 0x09 && c64_ram[REC + 6] == 0xF1; },
                     "the handler did not see the RAM at $8000"),
               /* the machine's own map outside ROML and ROMH */
               check([] { return c64_ram[REC + 7] == c64_basic_rom[0]; }, "no BASIC at $A000"),
               check([] { return !ultimax_config(mem_tables.config); }, "the port is not off")});
    /* saved, changed, and the saved file attached again: the RAM back,
       mode 2, and the hard reset boots through the RAM's reset vector in
       ultimax mode, until $DE00 switches the port off */
    append(
        s,
        {check([saved] { return cart_save_image(saved.c_str()) == 0; }, "cart_save_image"),
         set_mode(0), host([] { memset(cart_roml_data, 0, CART_BANK_SIZE); }),
         check([saved] { return cart_attach_image(CARTRIDGE_CRT, saved.c_str()) == 0; }, "attach"),
         check([after_nmi] { return expert_ram_holds(after_nmi) && cart_mode() == 2; },
               "the saved CRT did not restore the RAM and mode 2"),
         until([] { return c64_ram[REC + 8] == 0xE7; }, "no reset through the RAM's vector"),
         check([] { return ultimax_config(reset_config); }, "the reset was not in ultimax mode"),
         check([] { return c64_ram[REC + 9] == 0 && c64_ram[REC + 10] == c64_kernal_rom[0]; },
               "$DE00 did not switch the port off")});
    expect_steps({"-cartexpert"}, s);
}

TEST_F(FreezerMachine, ExpertInModeZeroNeverShows)
{
    std::vector<BYTE> soft = expert_software();
    std::vector<Step> s = {
        booted(), host([soft] { memcpy(cart_roml_data, soft.data(), soft.size()); }), set_mode(0)};
    append(s, run(Script().view(RAM_8100, B).load(0xDF01, OPEN)));
    append(s, {enter(LOOP2), wait(PAL_SECOND / 10)});
    append(s, restore_reaches_kernal(1));
    /* nor does the Kernal see its "CBM80" start at reset */
    s.push_back(check([] { return c64_ram[REC] == 0; }, "the handler ran"));
    append(s, reset_to_basic());
    expect_steps({"-cartexpert"}, s);
}

TEST_F(FreezerMachine, ExpertWithTheReuPassesItsRegisters)
{
    std::vector<Step> s = {booted()};
    append(s, run(Script().load(0xDF01, 0x4A).load(0xDF06, 0xF8)));
    expect_steps({"-cartexpert", "-reu"}, s);
}

TEST_F(FreezerMachine, ExpertDetachedInOnModeTakesItsHooksAlongAndComesBackInPrgMode)
{
    std::vector<BYTE> soft = expert_software();
    std::vector<Step> s = {booted(),
                           host([soft] { memcpy(cart_roml_data, soft.data(), soft.size()); }),
                           set_mode(2),
                           enter(LOOP2),
                           wait(PAL_SECOND / 10),
                           host([] {
                               resources_set_value("CartridgeReset", 0);
                               cart_detach_image();
                           })};
    append(s, restore_reaches_kernal(1));
    s.push_back(check([] { return c64_ram[REC] == 0; }, "RESTORE switched to the Expert"));
    append(s, reset_to_basic());
    /* attached again at run time: PRG mode at once, the RAM kept, a
       store to $8000 reaching it */
    s.push_back(
        check([] { return cart_attach_image(CARTRIDGE_EXPERT, nullptr) == 0 && cart_mode() == 1; },
              "attach"));
    append(s, run(Script()
                      .load(0x8001, 0x80)
                      .store(0x8000, 0x5C)
                      .load(0x8000, 0x5C)
                      .store(0x8000, 0x09)));
    s.push_back(check([soft] { return expert_ram_holds(soft); }, "the store missed the RAM"));
    /* PRG after the next reset too: the Kernal finds the software's
       "CBM80" start and stays at $E000 */
    append(s, {soft_reset(), booted()});
    append(s, run(Script().load(0x8004, 0xC3).load(0xE000, ANY)));
    s.push_back(check([] { return c64_ram[RECORD + 1] == c64_kernal_rom[0] && reset_config < 0; },
                      "the reset started the Expert in ultimax mode"));
    expect_steps({"-cartexpert"}, s);
}
