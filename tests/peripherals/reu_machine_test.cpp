/* reu_machine_test.cpp - the RAM expansion unit driven by real 6502 code on
 * the booted machine (tests/peripherals/reu.a65): its registers after a
 * reset, byte-exact transfers of every kind, what transfers cost in
 * cycles as the programs time them with a CIA timer (also across a bad
 * line), colour bytes fetched into the border register along a raster
 * line, the unit's interrupt, bank addressing of a 128 KB unit, and the
 * "REU1764" module of a machine snapshot. Every case runs the machine in a
 * child process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/snapshot.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/reu.h"
#include "reu_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/tempdir.h"
#include "video/raster.h"
#include "video/viciitypes.h"

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

std::string hex(const BYTE *p, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "%02X ", p[i]);
        s += buf;
    }
    return s;
}

/* "" when RAM from addr on holds want, else what it holds. */
std::string ram_differs(const char *what, WORD addr, const std::vector<BYTE> &want)
{
    if (memcmp(c64_ram + addr, want.data(), want.size()) == 0)
        return "";
    return std::string(what) + ": " + hex(c64_ram + addr, want.size()) + "want "
           + hex(want.data(), want.size()) + "\n";
}

std::string record_differs(const std::vector<BYTE> &want)
{
    std::string d;
    if (c64_ram[REU_COUNT] != want.size())
        d = "record of " + std::to_string(c64_ram[REU_COUNT]) + " bytes\n";
    return d + ram_differs("record", REU_RECORD, want);
}

/* The byte the program's pattern has at offset i. */
BYTE pattern(unsigned int i)
{
    return (BYTE)((i & 0xFF) ^ (BYTE)((i >> 8) * 0x1D));
}

std::vector<BYTE> repeat(BYTE b, size_t n)
{
    return std::vector<BYTE>(n, b);
}

/* The child: the program entered once BASIC is up; check() runs when the
   program says done and returns "" or what is wrong. */
std::string (*check_fn)(void) = nullptr;

int done_poll(void *data)
{
    if (c64_ram[REU_DONE] != 0xA5)
        return 0;
    std::string bad = check_fn();
    c64machine_exit(bad.empty(), bad.empty() ? "checked" : bad);
}

[[noreturn]] void child_program(const std::string &roms, reu_entry_t e, std::string (*check)(void),
                                const std::vector<std::string> &args = {"-reu"})
{
    check_fn = check;
    std::vector<BYTE> code = reu_program(e);
    c64machine_start_with(roms, {}, args);
    c64machine_enter_code(PAL_SECOND / 2, REU_CODE, code.data(), code.size());
    c64machine_poll(PAL_SECOND / 2, 2000, done_poll, nullptr);
    c64machine_deadline(3 * PAL_SECOND, "the program did not finish");
    c64machine_run();
}

using ReuMachine = FreeRomsTest;

/* ------------------------------------------------------------------------
 * Registers */

std::string check_regs(void)
{
    return record_differs({0x50, 0x10,                   /* status twice */
                           0x4A, 0x00, 0x00, 0x00, 0x00, /* $DF01-$DF05 */
                           0xF8, 0x00, 0x00, 0x1F, 0x3F, /* $DF06-$DF0A */
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, /* $DF0B-$DF0F */
                           0xBF, 0xBF,                   /* $80 stored at $DF1A */
                           0x44, 0x34, 0x12});           /* register 2 back */
}

} // namespace

/* After the reset a 512 KB unit reads status $50 (end of block, size) and
   then $10; the masks read with their missing bits set; the registers
   repeat every 16 bytes; a store to register 3 brings register 2 back to
   the last value stored to it although a transfer moved it on. */
TEST_F(ReuMachine, RegistersAfterResetByRealCode)
{
    EXPECT_EXIT(child_program(roms, REU_REGS, check_regs), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

/* ------------------------------------------------------------------------
 * Transfers */

namespace
{

std::string check_xfer(void)
{
    std::string bad = record_differs({
        0x50, 0x00, 0x30, 0x00, 0x08, 0xFA, 0x01, 0x00, /* stash 4 KB to $01F800 */
        0x50, 0x00, 0x50, 0x00, 0x08, 0xFA, 0x01, 0x00, /* fetch it to $4000 */
        0x50, 0x00, 0x51, 0x00, 0xF9, 0xF9, 0x01, 0x00, /* swap 256 with $5000 */
        0x50, 0x0A, 0x41, 0x0A, 0xF9, 0xF9, 0x01, 0x00, /* verify: equal */
        0x30, 0x03, 0x41, 0x03, 0xF9, 0xF9, 0x07, 0x00, /* verify: third differs */
        0x50, 0x00, 0x61, 0x00, 0xF9, 0xF9, 0x01, 0x00, /* REU address fixed */
        0x50, 0x00, 0x40, 0x00, 0x00, 0xFB, 0x20, 0x00, /* autoload */
        0x50, 0x00, 0x40, 0x00, 0x00, 0xFB, 0x20, 0x00, /* autoload again */
        0x50, 0x00, 0x80, 0x00, 0x00, 0xF9, 0x01, 0x00, /* 65,536 at $FF00 */
    });
    std::vector<BYTE> pat(0x1000);
    for (unsigned int i = 0; i < pat.size(); i++)
        pat[i] = pattern(i);
    std::vector<BYTE> reversed(256);
    for (unsigned int i = 0; i < 256; i++)
        reversed[i] = (BYTE)(255 - i);
    bad += ram_differs("cleared source", 0x2000, repeat(0, 0x1000));
    bad += ram_differs("fetched back", 0x4000, pat);
    bad += ram_differs("swapped in", 0x5000, std::vector<BYTE>(pat.begin(), pat.begin() + 256));
    bad += ram_differs("swapped out", 0x5100, reversed);
    bad += ram_differs("one byte for a page", 0x6000, repeat(pattern(0x100), 256));
    bad += ram_differs("autoload", 0x6100, std::vector<BYTE>(pat.begin(), pat.begin() + 32));
    bad += ram_differs("$FFF8-$FFFF", 0x6200, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
    bad += ram_differs("$0002-$0007", 0x620A, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5});
    bad += ram_differs("$8000-$8007", 0x6210, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7});
    return bad;
}

std::string check_banks(void)
{
    /* Bank, high and low byte after bank 1 $FFFF + 2: $FA (2 | $F8), $00,
       $01; the second byte at REU 0; bank 3 read as bank 1; no size bit
       below 256 KB. */
    return record_differs({0xFA, 0x00, 0x01, 0x22, 0x11, 0x11, 0x40});
}

} // namespace

/* A 4 KB pattern stashed across a 64 KB bank, the source cleared, fetched
   back elsewhere; a swap; a verify of equal blocks (end of block, length
   1) and one that stops at its third of ten bytes (verify error, length 7);
   a page filled from one fixed REU byte; autoload keeps the registers; a
   stash of length 0 started by STA $FF00 with all RAM moves 65,536 bytes,
   the computer address wrapping from $FFFF to $0000. */
TEST_F(ReuMachine, TransfersMoveEveryByteAndLeaveTheRegisters)
{
    EXPECT_EXIT(child_program(roms, REU_XFER, check_xfer), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

TEST_F(ReuMachine, A128KUnitIgnoresBankBitsAboveBit0)
{
    EXPECT_EXIT(child_program(roms, REU_BANKS, check_banks, {"-reusize", "128", "-reu"}),
                ::testing::ExitedWithCode(0), "child ok: checked");
}

/* ------------------------------------------------------------------------
 * Cycles */

namespace
{

std::string check_timing(void)
{
    const BYTE *r = c64_ram + REU_RECORD;
    if (c64_ram[REU_COUNT] != 14)
        return "record of " + std::to_string(c64_ram[REU_COUNT]) + " bytes";
    /* What each store cost beyond the baseline store (no transfer). */
    struct {
        const char *what;
        int index, base, cycles;
    } rows[] = {
        {"stash 16", 1, 0, 16},     {"stash 48", 2, 0, 48},
        {"fetch 16", 3, 0, 16},     {"fetch 48", 4, 0, 48},
        {"swap 16", 5, 0, 32},      {"swap 48", 6, 0, 96},
        {"verify stopping at the third byte", 7, 0, 3},
        {"arming command", 8, 0, 0}, {"STA $FF00", 9, 0, 32},
        {"second STA $FF00", 10, 0, 0},
        {"64 bytes of $91 onto $DF01", 11, 0, 64},
        {"stash 100 across a bad line", 13, 12, 100 + 43},
    };
    std::string bad;
    for (auto &row : rows) {
        int got = (BYTE)(r[row.index] - r[row.base]);
        if (got != row.cycles)
            bad += std::string(row.what) + ": " + std::to_string(got) + " cycles, want "
                   + std::to_string(row.cycles) + "\n";
    }
    if (r[0] != 8)
        bad += "baseline " + std::to_string(r[0]) + "\n";
    /* The armed transfer moved what the page held at the $FF00 store. */
    bad += ram_differs("bytes moved at $FF00", 0x7600, repeat(2, 32));
    return bad;
}

} // namespace

/* n bytes of stash or fetch cost n cycles, a swap 2n, a verify that stops
   at its third byte 3; with bit 4 of the command clear nothing moves until
   the STA $FF00, and a second one moves nothing; a fetch of $91 bytes onto
   the command register is one transfer of its length; a bad line stalls a
   transfer by the 43 cycles it takes from the CPU. */
TEST_F(ReuMachine, TransfersCostOneCyclePerByte)
{
    EXPECT_EXIT(child_program(roms, REU_TIMING, check_timing), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

/* ------------------------------------------------------------------------
 * Border colour along the line */

namespace
{

/* Raster lines 101 and 102 lie wholly inside the transfer that starts in
   line 100: every cycle brings the next colour, so the border shows runs
   of 8 pixels whose colours count up by one. */
std::string border_line(int line)
{
    const raster_line_geometry_t *g = raster_line_geometry(&vicii.raster);
    const BYTE *fb = raster_frame_buffer(&vicii.raster);
    if (fb == nullptr)
        return "no frame buffer";
    const BYTE *row = fb + (size_t)line * g->line_length;
    std::vector<std::pair<int, int>> runs; /* colour, length */
    for (unsigned int x = 0; x < g->line_length; x++) {
        int c = row[x] & 0x0F;
        if (runs.empty() || runs.back().first != c)
            runs.push_back({c, 1});
        else
            runs.back().second++;
    }
    std::string text;
    for (auto &r : runs)
        text += std::to_string(r.first) + "x" + std::to_string(r.second) + " ";
    /* The ends of the line (where the visible part starts and stops) may
       cut a run. */
    if (runs.size() < 44)
        return "line " + std::to_string(line) + ": " + text + "\n";
    for (size_t i = 2; i + 2 < runs.size(); i++)
        if (runs[i].second != 8 || runs[i].first != ((runs[i - 1].first + 1) & 15))
            return "line " + std::to_string(line) + ": " + text + "\n";
    return "";
}

std::string check_border(void)
{
    /* Let a few frames be drawn with the transfer in them. */
    static int polls = 0;
    if (polls++ < 40)
        return "wait";
    return border_line(101) + border_line(102);
}

int border_poll(void *data)
{
    if (c64_ram[REU_DONE] != 0xA5)
        return 0;
    std::string bad = check_border();
    if (bad == "wait")
        return 0;
    c64machine_exit(bad.empty(), bad.empty() ? "checked" : bad);
}

[[noreturn]] void child_border(const std::string &roms)
{
    std::vector<BYTE> code = reu_program(REU_BORDER);
    c64machine_start_with(roms, {}, {"-reu"});
    c64machine_enter_code(PAL_SECOND / 2, REU_CODE, code.data(), code.size());
    c64machine_poll(PAL_SECOND / 2, 5000, border_poll, nullptr);
    c64machine_deadline(3 * PAL_SECOND, "the program did not start");
    c64machine_run();
}

} // namespace

TEST_F(ReuMachine, ColourBytesFetchedIntoTheBorderChangeItEvery8Pixels)
{
    EXPECT_EXIT(child_border(roms), ::testing::ExitedWithCode(0), "child ok: checked");
}

/* ------------------------------------------------------------------------
 * Interrupt */

namespace
{

std::string check_irqs(void)
{
    return record_differs({0x00,             /* mask $40: no interrupt */
                           0xD0, 0x10, 0x01, /* mask $C0 after a stash */
                           0xB0, 0x10, 0x02}); /* mask $A0 after a verify error */
}

} // namespace

TEST_F(ReuMachine, InterruptOnEndOfBlockAndOnVerifyError)
{
    EXPECT_EXIT(child_program(roms, REU_IRQS, check_irqs), ::testing::ExitedWithCode(0),
                "child ok: checked");
}

/* ------------------------------------------------------------------------
 * Snapshot */

namespace
{

struct Module {
    std::string name;
    BYTE major, minor;
    std::string data; /* without the module header */
};

std::vector<Module> modules(const std::string &file)
{
    std::vector<Module> list;
    size_t pos = SNAPSHOT_HEADER_LEN;
    while (pos + SNAPSHOT_MODULE_HEADER_LEN <= file.size()) {
        const unsigned char *h = (const unsigned char *)file.data() + pos;
        Module m;
        m.name.assign((const char *)h, strnlen((const char *)h, SNAPSHOT_MODULE_NAME_LEN));
        m.major = h[16];
        m.minor = h[17];
        size_t size = h[18] | (h[19] << 8) | (h[20] << 16) | ((size_t)h[21] << 24);
        if (size < SNAPSHOT_MODULE_HEADER_LEN || pos + size > file.size())
            break;
        m.data = file.substr(pos + SNAPSHOT_MODULE_HEADER_LEN, size - SNAPSHOT_MODULE_HEADER_LEN);
        list.push_back(m);
        pos += size;
    }
    return list;
}

/* The unit's registers and RAM as its own module writes them. */
std::string reu_dump(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr || reu_snapshot_write(s) != 0 || snapshot_close(s) != 0)
        return "<no dump>";
    std::vector<Module> m = modules(TestTempDir::read(path));
    return m.size() == 1 && m[0].name == "REU1764" ? m[0].data : "<bad dump>";
}

std::string snap_dir;
int snap_phase = 0;
alarm_t *snap_alarm = nullptr;
std::vector<BYTE> ram_a;
std::string reu_a;
cycle_count_t snap_clk = 0;

std::string check_snapshot_file(const std::string &file)
{
    std::vector<Module> m = modules(TestTempDir::read(file));
    std::string names;
    for (auto &x : m)
        names += x.name + " ";
    size_t i = 0;
    while (i < m.size() && m[i].name != "C64MEM")
        i++;
    if (i + 2 >= m.size() || m[i + 1].name != "C64ROM" || m[i + 2].name != "REU1764")
        return "modules " + names;
    const Module &r = m[i + 2];
    if (r.major != 0 || r.minor != 0 || r.data.size() != 4 + 16 + 512 * 1024)
        return "REU1764 version or size";
    const unsigned char *d = (const unsigned char *)r.data.data();
    if ((d[0] | (d[1] << 8) | (d[2] << 16) | (d[3] << 24)) != 512)
        return "REU1764 KB";
    /* The module is what the unit holds now. */
    if (r.data != reu_dump(snap_dir + "/dump0"))
        return "REU1764 is not the unit's state";
    return "";
}

void snap_trap(WORD pc, void *data)
{
    const std::string file = snap_dir + "/s.zsn";
    switch (snap_phase++) {
    case 0: {
        snap_clk = maincpu_clk;
        if (c64_write_snapshot(file.c_str(), 1, 0, 0) != 0)
            c64machine_exit(false, "write");
        std::string bad = check_snapshot_file(file);
        if (!bad.empty())
            c64machine_exit(false, bad);
        alarm_set(snap_alarm, maincpu_clk + PAL_SECOND / 2);
        break;
    }
    case 1:
        ram_a.assign(c64_ram, c64_ram + 0x10000);
        reu_a = reu_dump(snap_dir + "/dump_a");
        if (c64_read_snapshot(file.c_str(), 0) != 0)
            c64machine_exit(false, "read");
        if (maincpu_clk != snap_clk || !reu_enabled_flag)
            c64machine_exit(false, "clock or unit not restored");
        alarm_set(snap_alarm, maincpu_clk + PAL_SECOND / 2);
        break;
    default: {
        if (reu_dump(snap_dir + "/dump_b") != reu_a)
            c64machine_exit(false, "REU differs after the same half second");
        for (size_t a = 0; a < ram_a.size(); a++)
            if (c64_ram[a] != ram_a[a]) {
                char buf[64];
                snprintf(buf, sizeof buf, "RAM differs at $%04zX", a);
                c64machine_exit(false, buf);
            }
        c64machine_exit(true, "snapshot");
    }
    }
}

void snap_alarm_handler(cycle_count_t offset, void *data)
{
    alarm_unset(snap_alarm);
    interrupt_maincpu_trigger_trap(snap_trap, nullptr);
}

[[noreturn]] void child_snapshot(const std::string &roms, const std::string &dir)
{
    snap_dir = dir;
    std::vector<BYTE> code = reu_program(REU_LOOP);
    c64machine_start_with(roms, {}, {"-reu"});
    c64machine_enter_code(PAL_SECOND / 2, REU_CODE, code.data(), code.size());
    snap_alarm = alarm_new(maincpu_alarm_context, "Snap", snap_alarm_handler, nullptr);
    alarm_set(snap_alarm, PAL_SECOND);
    c64machine_deadline(4 * PAL_SECOND, "the snapshot test did not end");
    c64machine_run();
}

} // namespace

/* With the unit on, "REU1764" 0.0 follows "C64MEM" and "C64ROM" and holds
   the size in KB, the registers and the RAM; a program that keeps the
   unit busy continues identically after the snapshot is read back. */
TEST_F(ReuMachine, SnapshotModuleAndContinuation)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    EXPECT_EXIT(child_snapshot(roms, dir.path()), ::testing::ExitedWithCode(0),
                "child ok: snapshot");
}
