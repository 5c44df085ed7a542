/* cart_machine_test.cpp - cartridges on the whole machine, started as the
 * program starts it with the free replacement ROMs and a cartridge from
 * the command line or the configuration file.
 *
 * Banking: each test cartridge carries its bank numbers (ROML bank n is
 * filled with n, ROMH bank n with $80 + n); ROML bank 0 starts with a
 * "CBM80" program (cartboot.a65) that the Kernal runs at reset, which
 * copies a small interpreter into RAM and runs a script of stores and
 * recorded loads there. The record is compared with what the hardware
 * does. An ultimax cartridge boots from its own reset vector and the video
 * chip draws characters from its ROMH. The settings' start-up gate and
 * the resets after attach and detach are watched on the running machine.
 * Every test runs the machine in a child process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "cart_fixture.h"
#include "peripherals/cart.h"
#include "support/c64machine.h"
#include "support/crtbuilder.h"
#include "support/tempdir.h"
#include "video/raster.h"
#include "video/viciitypes.h"

extern const unsigned char a65_cartboot[];
extern const size_t a65_cartboot_size;
extern const unsigned char a65_cartultimax[];
extern const size_t a65_cartultimax_size;

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

/* ------------------------------------------------------------------------
 * Test cartridges and their scripts */

/* Record entries not compared, and the BASIC ROM's byte at the load's
   address. */
const int ANY = -1;
const int BASIC = -2;

/* RAM markers the script leaves under the cartridge's windows first. */
const BYTE RAM_UNDER_ROML = 0xEE; /* $9800 */
const BYTE RAM_UNDER_ROMH = 0xDD; /* $B800 */
const BYTE RAM_UNDER_4K = 0xCC;   /* $8C00 */

/* Where the interpreter keeps things in RAM (cartboot.a65). */
const WORD SCRIPT_ROM_OFFSET = 0x0500;
const WORD RECORD = 0xC800;
const WORD DONE = 0xCF00;

struct Script {
    std::vector<BYTE> ops;
    std::vector<WORD> loads; /* the address of each recorded byte */

    Script()
    {
        store(0x9800, RAM_UNDER_ROML);
        store(0xB800, RAM_UNDER_ROMH);
        store(0x8C00, RAM_UNDER_4K);
    }
    Script &store(WORD addr, BYTE value)
    {
        ops.insert(ops.end(), {0x01, (BYTE)addr, (BYTE)(addr >> 8), value});
        return *this;
    }
    Script &load(WORD addr)
    {
        ops.insert(ops.end(), {0x02, (BYTE)addr, (BYTE)(addr >> 8)});
        loads.push_back(addr);
        return *this;
    }
    /* What ROML ($9800) and ROMH or BASIC ($B800) show. */
    Script &view() { return load(0x9800).load(0xB800); }
};

/* The last 512 bytes of ROML bank 0, which the Warp Speed and the Epyx
   FastLoad show in I/O. */
BYTE io_pattern(unsigned int offset)
{
    return (BYTE)((offset & 0xFF) ^ 0x5A);
}

/* ROML bank 0: the boot program and interpreter, the script, the I/O
   pattern at $1E00-$1FFF and the bank number 0 elsewhere. */
std::vector<BYTE> boot_bank(const Script &script, size_t size = 0x2000)
{
    std::vector<BYTE> bank(size, 0x00);
    memcpy(bank.data(), a65_cartboot, a65_cartboot_size);
    memcpy(bank.data() + SCRIPT_ROM_OFFSET, script.ops.data(), script.ops.size());
    bank[SCRIPT_ROM_OFFSET + script.ops.size()] = 0x00;
    for (unsigned int i = 0x1E00; i < size; i++)
        bank[i] = io_pattern(i);
    return bank;
}

std::vector<BYTE> roml(int n)
{
    return crt_fill((BYTE)n);
}

std::vector<BYTE> romh(int n)
{
    return crt_fill((BYTE)(0x80 + n));
}

std::vector<BYTE> join(std::vector<BYTE> a, const std::vector<BYTE> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* A CRT file of 8 KB chips at $8000, banks 0 to count - 1. */
std::vector<BYTE> banked_crt(int type, const Script &s, int count)
{
    std::vector<crt_chip_t> chips = {{0, 0x8000, boot_bank(s)}};
    for (int b = 1; b < count; b++)
        chips.push_back({b, 0x8000, roml(b)});
    return crt_file(type, chips);
}

struct BankCase {
    const char *what;
    const char *option;      /* how the image is attached */
    std::vector<BYTE> image; /* the file */
    Script script;
    std::vector<int> want;   /* the record after the script's own stores */
};

/* ------------------------------------------------------------------------
 * The child: runs the script and compares the record */

const BankCase *bank_case = nullptr;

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

int record_check(void *data)
{
    if (c64_ram[DONE] != 0xA5)
        return 0;
    const BankCase *bc = bank_case;
    std::vector<int> got(c64_ram + RECORD, c64_ram + RECORD + c64_ram[DONE + 1]);
    std::vector<int> want = bc->want;
    bool ok = got.size() == want.size();
    for (size_t i = 0; ok && i < got.size(); i++) {
        if (want[i] == BASIC)
            want[i] = c64_basic_rom[bc->script.loads[i] & 0x1FFF];
        if (want[i] != ANY && want[i] != got[i])
            ok = false;
    }
    c64machine_exit(ok, ok ? "record" : "record " + record_text(got) + "want " + record_text(want));
}

[[noreturn]] void child_bank_case(const std::string &roms, const std::string &file)
{
    c64machine_start_with(roms, {}, {bank_case->option, file});
    c64machine_poll(5000, 5000, record_check, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "the script did not end");
    c64machine_run();
}

/* ------------------------------------------------------------------------
 * The cases */

std::vector<BankCase> bank_cases(void)
{
    std::vector<BankCase> cases;
    const int B = BASIC;

    {   /* both halves show the same bank; the register keeps 6 bits */
        Script s;
        s.view().store(0xDE00, 5).view().store(0xDE00, 0x4A).view();
        cases.push_back({"Ocean", "-cartcrt", banked_crt(CARTRIDGE_OCEAN, s, 16), s,
                         {0, 0, 5, 5, 10, 10}});
    }
    {   /* register bits 0, 3, 4, 5 make the bank; ROMH (image banks 16 and
           up) is empty */
        Script s;
        s.view().store(0xDE00, 0x05).view().store(0xDE00, 0x00).view().store(0xDE00, 0x84).view()
            .store(0xDE00, 0x08).view();
        std::vector<crt_chip_t> chips = {{0, 0x8000, boot_bank(s)}, {1, 0x8000, roml(1)},
                                         {8, 0x8000, roml(2)}};
        cases.push_back({"Fun Play", "-cartcrt", crt_file(CARTRIDGE_FUNPLAY, chips), s,
                         {0, 0xFF, 1, 0xFF, 0, 0xFF, 1, 0xFF, 2, 0xFF}});
    }
    {   /* 8 KB mode; bit 7 switches the cartridge off */
        Script s;
        s.view().store(0xDE00, 0x05).view().store(0xDE00, 0x80).view().store(0xDE00, 0x03).view();
        cases.push_back({"Magic Desk", "-cartcrt", banked_crt(CARTRIDGE_MAGIC_DESK, s, 8), s,
                         {0, B, 5, B, RAM_UNDER_ROML, B, 3, B}});
    }
    {   /* the bank comes from the written address; any read returns to 0 */
        Script s;
        s.view().store(0xDE05, 0x00).view().load(0xDE00).view().store(0xDE07, 0xFF).view();
        cases.push_back({"C64 Game System", "-cartcrt", banked_crt(CARTRIDGE_GS, s, 8), s,
                         {0, B, 5, B, ANY, 0, B, 7, B}});
    }
    {   /* the bank comes from the low four bits of the read address */
        Script s;
        s.view().load(0xDE1A).view().load(0xDE05).view().load(0xDE30).view();
        cases.push_back({"Dinamic", "-cartcrt", banked_crt(CARTRIDGE_DINAMIC, s, 16), s,
                         {0, B, ANY, 10, B, ANY, 5, B, ANY, 0, B}});
    }
    {   /* 16 KB banks; bit 2 8 KB mode, $0C off */
        Script s;
        s.view().store(0xDF00, 0x01).view().store(0xDF00, 0x04).view().store(0xDF00, 0x0C).view()
            .store(0xDF00, 0x03).view();
        std::vector<crt_chip_t> chips;
        for (int b = 0; b < 4; b++)
            chips.push_back({b, 0x8000, join(b == 0 ? boot_bank(s) : roml(b), romh(b))});
        cases.push_back({"Super Games", "-cartcrt", crt_file(CARTRIDGE_SUPER_GAMES, chips), s,
                         {0, B, 1, 0x81, 0, B, RAM_UNDER_ROML, B, 3, 0x83}});
    }
    {   /* a 4 KB ROML seen twice; the ROML half read last picks ROMH */
        Script s;
        s.load(0x8F00).load(0xB800).load(0x9F00).load(0xB800).load(0x8000 + 0x0F00).load(0xB800);
        std::vector<BYTE> low = boot_bank(s, 0x1000);
        low[0x0F00] = 0x77;
        std::vector<crt_chip_t> chips = {{0, 0x8000, low}, {0, 0xA000, romh(0)},
                                         {1, 0xA000, romh(1)}};
        cases.push_back({"Zaxxon", "-cartcrt", crt_file(CARTRIDGE_ZAXXON, chips), s,
                         {0x77, 0x80, 0x77, 0x81, 0x77, 0x80}});
    }
    {   /* $DFBF and below off, $DFC0 and up on; both read 0 */
        Script s;
        s.view().load(0xDFBF).view().load(0xDFC0).view().load(0xDF00).view();
        cases.push_back({"REX", "-cartcrt",
                         crt_file(CARTRIDGE_REX, {{0, 0x8000, boot_bank(s)}}), s,
                         {0, B, 0, RAM_UNDER_ROML, B, 0, 0, B, 0, RAM_UNDER_ROML, B}});
    }
    {   /* I/O shows ROML's last 512 bytes; $DE00 writes on, $DF00 off */
        Script s;
        s.view().load(0xDE05).load(0xDF07).store(0xDF00, 0).view().store(0xDE00, 0).view();
        cases.push_back({"Warp Speed", "-cartcrt",
                         crt_file(CARTRIDGE_WARPSPEED, {{0, 0x8000, join(boot_bank(s), romh(0))}}), s,
                         {0, 0x80, io_pattern(0x1E05), io_pattern(0x1F07), RAM_UNDER_ROML, B, 0,
                          0x80}});
    }
    {   /* a read of I/O-2 switches to 8 KB mode */
        Script s;
        s.view().load(0xDF00).view();
        cases.push_back({"Westermann", "-cartcrt",
                         crt_file(CARTRIDGE_WESTERMANN, {{0, 0x8000, join(boot_bank(s), romh(0))}}),
                         s, {0, 0x80, ANY, 0, B}});
    }
    {   /* I/O-1: a read gives 8 KB mode, a write 16 KB */
        Script s;
        s.view().load(0xDE00).view().store(0xDE00, 0).view();
        std::vector<crt_chip_t> chips = {{0, 0x8000, boot_bank(s)}, {0, 0xA000, romh(0)}};
        cases.push_back({"Simons' BASIC", "-cartcrt", crt_file(CARTRIDGE_SIMONS_BASIC, chips), s,
                         {0, 0x80, ANY, 0, B, 0, 0x80}});
    }
    {   /* $DF38 off, $DF18 on; every I/O-2 read shows ROML's last page */
        Script s;
        s.view().load(0xDF38).view().load(0xDF18).view().load(0xDF00).view();
        cases.push_back({"Epyx FastLoad", "-cartcrt",
                         crt_file(CARTRIDGE_EPYX_FASTLOAD, {{0, 0x8000, boot_bank(s)}}), s,
                         {0, B, io_pattern(0x1F38), RAM_UNDER_ROML, B, io_pattern(0x1F18), 0, B,
                          io_pattern(0x1F00), 0, B}});
    }
    {   /* the TPI's registers repeat every 8 bytes; port C bit 3 drives
           EXROM; the 4 KB ROM leaves the rest of ROML at $FF */
        Script s;
        s.load(0x8C00).load(0x9800).store(0xDF03, 0x5A).load(0xDF03).load(0xDF0B).load(0xDFFB)
            .store(0xDF02, 0x08).store(0xDF05, 0x08).load(0x8C00).store(0xDF02, 0x00).load(0x8C00)
            .store(0xDF02, 0x08).load(0x8C00);
        cases.push_back({"IEEE-488 interface", "-cartieee488", boot_bank(s, 0x1000), s,
                         {0, 0xFF, 0x5A, 0x5A, 0x5A, 0, RAM_UNDER_4K, 0}});
    }
    {   /* one 8 KB chip at $8000 */
        Script s;
        s.view();
        cases.push_back({"generic 8 KB", "-cartcrt", crt_file(CARTRIDGE_CRT, {{0, 0x8000, boot_bank(s)}}),
                         s, {0, B}});
    }
    {   /* one 16 KB chip at $8000 */
        Script s;
        s.view();
        cases.push_back({"generic 16 KB", "-cartcrt",
                         crt_file(CARTRIDGE_CRT, {{0, 0x8000, join(boot_bank(s), romh(0))}}), s,
                         {0, 0x80}});
    }
    return cases;
}

class CartMachine : public CartMachineFixture
{
};

} // namespace

TEST_F(CartMachine, BankingAndIoSwitchesAsTheHardwareDoes)
{
    for (const BankCase &bc : bank_cases()) {
        SCOPED_TRACE(bc.what);
        bank_case = &bc;
        std::string file = write("cart.bin", bc.image);
        EXPECT_EXIT(child_bank_case(roms, file), ::testing::ExitedWithCode(0), "child ok: record");
    }
}

/* ------------------------------------------------------------------------
 * Ultimax: boot from the cartridge, characters from ROMH */

namespace
{

int ultimax_check(void *data)
{
    if (c64_ram[0x02] != 0xA5)
        return 0;
    /* Let two whole frames be drawn after the program set the screen up. */
    static int frames = 0;
    if (frames++ < 3)
        return 0;

    raster_t *r = &vicii.raster;
    const raster_line_geometry_t *g = raster_line_geometry(r);
    const BYTE *fb = raster_frame_buffer(r);
    if (fb == nullptr)
        c64machine_exit(false, "no frame buffer");
    int bad = 0;
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 40; col++) {
            int code = c64_ram[0x400 + row * 40 + col];
            for (int rc = 0; rc < 8; rc++) {
                BYTE pat = cart_romh_data[0x1000 + code * 8 + rc];
                for (int i = 0; i < 8; i++) {
                    int want = (pat >> (7 - i)) & 1 ? 1 : 6;
                    size_t at = (size_t)(51 + row * 8 + rc) * g->line_length + g->extra_border_left + 32
                                + col * 8 + i;
                    if (fb[at] != want)
                        bad++;
                }
            }
        }
    c64machine_exit(bad == 0 && cart_current_type == CARTRIDGE_ULTIMAX,
                    "ultimax, " + std::to_string(bad) + " pixels differ");
}

[[noreturn]] void child_ultimax(const std::string &roms, const std::string &file)
{
    c64machine_start_with(roms, {}, {"-cartcrt", file});
    c64machine_poll(C64MACHINE_PAL_FRAME, C64MACHINE_PAL_FRAME, ultimax_check, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "the ultimax program did not run");
    c64machine_run();
}

} // namespace

TEST_F(CartMachine, UltimaxCartridgeBootsAndTheVideoChipReadsItsRomh)
{
    ASSERT_EQ(a65_cartultimax_size, 0x2000u);
    std::vector<BYTE> high(a65_cartultimax, a65_cartultimax + a65_cartultimax_size);
    std::string file = write("ultimax.crt", crt_file(CARTRIDGE_CRT, {{0, 0x8000, roml(0x11)},
                                                                     {0, 0xE000, high}}));
    EXPECT_EXIT(child_ultimax(roms, file), ::testing::ExitedWithCode(0), "child ok: ultimax");
}

/* ------------------------------------------------------------------------
 * Reset and detach */

namespace
{

/* cartboot.a65's entry after the "CBM80" signature. */
const WORD COLD_START = 0x8009;
int cold_starts = 0;

/* The script ends in bank 5; the reset brings bank 0 back before the
   cartridge's code runs again, and a detach leaves RAM at $8000. */
void reset_watch(WORD pc)
{
    if (pc != COLD_START)
        return;
    if (++cold_starts == 1)
        return;
    bool bank0 = cart_config.roml_bank == 0 && mem_read(0x9800) == 0;
    resources_set_value("CartridgeReset", 0);
    cart_detach_image();
    bool ram = cart_current_type == CARTRIDGE_NONE && mem_read(0x9800) == c64_ram[0x9800]
               && mem_read(0x8000) == c64_ram[0x8000] && c64_ram[0x9800] == RAM_UNDER_ROML;
    c64machine_exit(bank0 && ram, bank0 ? (ram ? "reset" : "RAM after detach") : "bank after reset");
}

int reset_when_done(void *data)
{
    if (c64_ram[DONE] != 0xA5)
        return 0;
    if (cart_config.roml_bank != 5)
        c64machine_exit(false, "bank 5 before the reset");
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return 1;
}

[[noreturn]] void child_reset(const std::string &roms, const std::string &file)
{
    c64machine_start_with(roms, {}, {"-cartcrt", file});
    c64machine_watch_pc(reset_watch);
    c64machine_poll(5000, 5000, reset_when_done, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "no second start");
    c64machine_run();
}

} // namespace

TEST_F(CartMachine, AfterAResetABankedGameIsInBankZeroAndAfterDetachRamShows)
{
    Script s;
    s.store(0xDE00, 5);
    std::string file = write("ocean.crt", banked_crt(CARTRIDGE_OCEAN, s, 8));
    EXPECT_EXIT(child_reset(roms, file), ::testing::ExitedWithCode(0), "child ok: reset");
}

/* ------------------------------------------------------------------------
 * The start-up gate and the resets after attach and detach */

namespace
{

std::string gate_file;   /* the CRT file the configuration names */
int kernal_resets = 0;   /* times the Kernal's reset entry ran */
WORD kernal_reset_entry = 0;

void count_resets(WORD pc)
{
    if (pc == kernal_reset_entry)
        kernal_resets++;
}

void watch_resets(void)
{
    kernal_reset_entry = (WORD)(c64_kernal_rom[0x1FFC] | (c64_kernal_rom[0x1FFD] << 8));
    c64machine_watch_pc(count_resets);
}

std::string config_text(const std::vector<std::string> &lines)
{
    std::string text = "[C64]\n";
    for (const std::string &l : lines)
        text += l + "\n";
    return text;
}

bool attached(int type, const std::string &file)
{
    const char *name = cart_get_file_name();
    return cart_current_type == type && name != nullptr && file == name;
}

/* After start-up the gated settings only store: flipping "CartridgeReset"
   twice brings the mask back to where start-up left it, but neither reads
   the file again (it has changed on disk) nor resets the machine. */
int gate_phase = 0;

int gate_poll(void *data)
{
    if (gate_phase++ == 0) {
        std::vector<crt_chip_t> chips = {{0, 0x8000, roml(0)}, {1, 0x8000, crt_fill(0x42)}};
        if (!crt_write(gate_file, crt_file(CARTRIDGE_OCEAN, chips)))
            c64machine_exit(false, "rewrite");
        kernal_resets = 0;
        if (resources_set_value("CartridgeReset", 0) != 0 || resources_set_value("CartridgeReset", 1) != 0)
            c64machine_exit(false, "setter");
        return 0;
    }
    bool same = cart_roml_data[CART_BANK_SIZE] == 1 && attached(CARTRIDGE_OCEAN, gate_file);
    c64machine_exit(same && kernal_resets == 0,
                    same ? "gate: reset " + std::to_string(kernal_resets) : "gate: attached again");
}

[[noreturn]] void child_gate_all(const std::string &roms, const std::string &config)
{
    c64machine_start_config(roms, config, {});
    if (!attached(CARTRIDGE_OCEAN, gate_file) || cart_roml_data[CART_BANK_SIZE] != 1)
        c64machine_exit(false, "not attached at start-up");
    watch_resets();
    c64machine_poll(PAL_SECOND / 2, PAL_SECOND / 4, gate_poll, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "gate");
    c64machine_run();
}

/* Nothing attached and nothing half attached. */
[[noreturn]] void child_gate_none(const std::string &roms, const std::string &config)
{
    c64machine_start_config(roms, config, {});
    int type = 99;
    resources_get_value("CartridgeType", &type);
    c64machine_exit(cart_current_type == CARTRIDGE_NONE && cart_get_file_name() == nullptr,
                    "gate: none, CartridgeType " + std::to_string(type));
}

/* Attach, then detach, on the running machine: a hard reset after each
   exactly when "CartridgeReset" is 1 (the RAM marker then goes). */
int reset_setting = 0;
int attach_phase = 0;

int attach_poll(void *data)
{
    bool hard = reset_setting != 0;
    switch (attach_phase++) {
    case 0:
        resources_set_value("CartridgeReset", reset_setting);
        c64_ram[0xC000] = 0x5A;
        kernal_resets = 0;
        if (cart_attach_image(CARTRIDGE_CRT, gate_file.c_str()) != 0 || cart_current_type != CARTRIDGE_OCEAN)
            c64machine_exit(false, "attach");
        return 0;
    case 1:
        if (kernal_resets != (hard ? 1 : 0) || (c64_ram[0xC000] == 0x5A) == hard)
            c64machine_exit(false, "after attach: resets " + std::to_string(kernal_resets));
        c64_ram[0xC000] = 0x5A;
        cart_detach_image();
        return 0;
    default:
        c64machine_exit(kernal_resets == (hard ? 2 : 0) && (c64_ram[0xC000] == 0x5A) != hard
                            && cart_current_type == CARTRIDGE_NONE,
                        "attach and detach, resets " + std::to_string(kernal_resets));
    }
}

[[noreturn]] void child_attach_resets(const std::string &roms, int setting)
{
    reset_setting = setting;
    c64machine_start(roms);
    watch_resets();
    c64machine_poll(PAL_SECOND / 2, PAL_SECOND / 4, attach_poll, nullptr);
    c64machine_deadline(3 * PAL_SECOND, "attach and detach");
    c64machine_run();
}

/* A second CRT file that is refused leaves the first in force. */
std::string bad_file;

int second_crt_poll(void *data)
{
    if (cart_attach_image(CARTRIDGE_CRT, bad_file.c_str()) != -1)
        c64machine_exit(false, "the bad file attached");
    if (!attached(CARTRIDGE_OCEAN, gate_file))
        c64machine_exit(false, "the first cartridge went");
    mem_store(0xDE00, 3);
    if (mem_read(0x9800) != 3 || mem_read(0xA000) != 3)
        c64machine_exit(false, "no bank 3");
    cart_detach_image();
    c64machine_exit(cart_current_type == CARTRIDGE_NONE && cart_get_file_name() == nullptr
                        && mem_read(0x9800) == c64_ram[0x9800] && mem_read(0xA000) == c64_basic_rom[0],
                    "second crt");
}

[[noreturn]] void child_second_crt(const std::string &roms)
{
    c64machine_start_with(roms, {{"CartridgeReset", "0"}}, {"-cartcrt", gate_file});
    c64machine_poll(PAL_SECOND / 2, PAL_SECOND, second_crt_poll, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "second crt");
    c64machine_run();
}

} // namespace

TEST_F(CartMachine, ConfigurationNamingEveryGatedSettingAttachesOnce)
{
    Script s;
    gate_file = write("game.crt", banked_crt(CARTRIDGE_OCEAN, s, 4));
    std::string config = dir.write(
        "zemurc", config_text({"CartridgeMode=0", "IDE64Config=\"\"",
                               "CartridgeFile=\"" + gate_file + "\"", "CartridgeReset=1",
                               "IDE64Image=\"ide.hdd\"", "CartridgeType=0"}));
    EXPECT_EXIT(child_gate_all(roms, config), ::testing::ExitedWithCode(0), "child ok: gate");
}

TEST_F(CartMachine, ConfigurationWithoutEveryGatedSettingOrWithABadLineAttachesNothing)
{
    Script s;
    gate_file = write("game.crt", banked_crt(CARTRIDGE_OCEAN, s, 4));
    std::string file_line = "CartridgeFile=\"" + gate_file + "\"";
    std::vector<std::vector<std::string>> configs = {
        {"CartridgeType=0", file_line},
        /* attached after the sixth line; the bad line brings the factory
           values back, which detach it again */
        {"CartridgeType=0", file_line, "CartridgeMode=0", "CartridgeReset=0", "IDE64Config=\"\"",
         "IDE64Image=\"ide.hdd\"", "no equals sign"},
    };
    for (const auto &lines : configs) {
        SCOPED_TRACE(lines.size());
        std::string config = dir.write("zemurc", config_text(lines));
        EXPECT_EXIT(child_gate_none(roms, config), ::testing::ExitedWithCode(0), "child ok: gate: none");
    }
}

TEST_F(CartMachine, HardResetAfterAttachAndDetachOnlyWithCartridgeReset)
{
    Script s;
    gate_file = write("game.crt", banked_crt(CARTRIDGE_OCEAN, s, 4));
    for (int setting : {0, 1}) {
        SCOPED_TRACE(setting);
        EXPECT_EXIT(child_attach_resets(roms, setting), ::testing::ExitedWithCode(0),
                    "child ok: attach and detach");
    }
}

TEST_F(CartMachine, RefusedSecondCrtLeavesTheFirstSwitchingBanks)
{
    Script s;
    gate_file = write("game.crt", banked_crt(CARTRIDGE_OCEAN, s, 4));
    /* Ocean with a bank number the port does not have. */
    bad_file = write("bad.crt", crt_file(CARTRIDGE_OCEAN, {{64, 0x8000, roml(1)}}));
    EXPECT_EXIT(child_second_crt(roms), ::testing::ExitedWithCode(0), "child ok: second crt");
}
