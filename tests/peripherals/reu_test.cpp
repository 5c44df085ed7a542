/* reu_test.cpp - the RAM expansion unit's image file, settings and
 * snapshot module on the booted machine, started with the options as the
 * command line gives them and shut down as the program shuts down: a new
 * image is created where none exists, changed RAM is saved at shutdown, an
 * existing image that cannot be read is never written over (also not
 * after a resize), the cartridge rule of "REU", the size setting, and
 * modules "REU1764" that are refused before anything is taken from them.
 * Every case runs the machine in a child process, in a folder of its own
 * so the image is "r.bin" as the user names it. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cart.h"
#include "peripherals/reu.h"
#include "reu_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;
const size_t KB = 1024;

std::string counting(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = (char)(i * 13 + (i >> 9));
    return s;
}

int setting(const char *name)
{
    int v = -99;
    resources_get_value(name, &v);
    return v;
}

class ReuFiles : public FreeRomsTest
{
  protected:
    TestTempDir dir;
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        FreeRomsTest::SetUp();
    }
    std::string image() const { return dir.file("r.bin"); }
    std::string log() const { return TestTempDir::read(dir.file("zemu.log")); }
    /* The log holds these lines one after the other. */
    void expect_logged(const std::string &lines) const
    {
        std::string l = log();
        EXPECT_NE(l.find(lines), std::string::npos) << l;
    }
};

/* The start-up in the test's folder with the log in "zemu.log" there. */
void start_in(const std::string &dir, const std::string &roms, const std::vector<std::string> &args)
{
    if (chdir(dir.c_str()) != 0)
        c64machine_exit(false, "chdir");
    c64machine_start_with(roms, {{"LogFileName", dir + "/zemu.log"}}, args);
}

[[noreturn]] void shutdown_and_exit(bool ok, const std::string &what)
{
    machine_shutdown();
    c64machine_exit(ok, what);
}

const std::vector<std::string> R_BIN_256 = {"-reusize", "256", "-reuimage", "r.bin"};

std::vector<std::string> with(std::vector<std::string> a, const std::string &b)
{
    a.push_back(b);
    return a;
}

/* ---- the stash program of reu.a65: 16 bytes $E0-$EF to REU $000100 ---- */

int stash_done(void *data)
{
    if (c64_ram[REU_DONE] != 0xA5)
        return 0;
    shutdown_and_exit(true, "stashed");
}

[[noreturn]] void run_stash(void)
{
    std::vector<BYTE> code = reu_program(REU_STASH);
    c64machine_enter_code(PAL_SECOND / 2, REU_CODE, code.data(), code.size());
    c64machine_poll(PAL_SECOND / 2, 2000, stash_done, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "the program did not finish");
    c64machine_run();
}

[[noreturn]] void child_start_and_stop(const std::string &dir, const std::string &roms)
{
    start_in(dir, roms, with(R_BIN_256, "-reu"));
    std::string now = TestTempDir::read("r.bin");
    shutdown_and_exit(now == std::string(256 * KB, '\0') && reu_enabled_flag, "created");
}

[[noreturn]] void child_switched_on(const std::string &dir, const std::string &roms)
{
    start_in(dir, roms, R_BIN_256);
    int rc = resources_set_value("REU", 1);
    shutdown_and_exit(rc == 0 && reu_enabled_flag, "switched on");
}

[[noreturn]] void child_run_stash(const std::string &dir, const std::string &roms,
                                  const std::vector<std::string> &args)
{
    start_in(dir, roms, args);
    run_stash();
}

} // namespace

/* The activation from the command line comes before the unit's log is
   open: it logs nothing; the image is made all the same. */
TEST_F(ReuFiles, NewImageAtStartUp)
{
    EXPECT_EXIT(child_start_and_stop(dir.path(), roms), ::testing::ExitedWithCode(0),
                "child ok: created");
    EXPECT_EQ(TestTempDir::read(image()), std::string(256 * KB, '\0'));
    std::string l = log();
    EXPECT_EQ(l.find("REU: 256KB"), std::string::npos) << l;
    EXPECT_NE(l.find("REU: Writing REU image r.bin.\n"), std::string::npos) << l;
}

TEST_F(ReuFiles, SwitchedOnAfterStartUpLogs)
{
    EXPECT_EXIT(child_switched_on(dir.path(), roms), ::testing::ExitedWithCode(0),
                "child ok: switched on");
    expect_logged("REU: 256KB unit installed.\n"
                  "REU: Reading REU image r.bin failed.\n"
                  "REU: Creating REU image r.bin.\n");
    EXPECT_EQ(TestTempDir::read(image()).size(), 256 * KB);
}

TEST_F(ReuFiles, ShutdownSavesWhatAProgramStashed)
{
    EXPECT_EXIT(child_run_stash(dir.path(), roms, with(R_BIN_256, "-reu")),
                ::testing::ExitedWithCode(0), "child ok: stashed");
    std::string want(256 * KB, '\0');
    for (int i = 0; i < 16; i++)
        want[0x100 + i] = (char)(0xE0 + i);
    EXPECT_TRUE(TestTempDir::read(image()) == want);
    expect_logged("REU: Writing REU image r.bin.\n");
}

/* An image the unit cannot read (another size) stays as it is through the
   start-up, a program that stashes and the shutdown; so does an image of
   the old size when the unit is resized. */
TEST_F(ReuFiles, AnExistingImageIsNeverWrittenOver)
{
    const std::string odd = counting(100000);
    dir.write("r.bin", odd);
    EXPECT_EXIT(child_run_stash(dir.path(), roms, with(R_BIN_256, "-reu")),
                ::testing::ExitedWithCode(0), "child ok: stashed");
    EXPECT_TRUE(TestTempDir::read(image()) == odd);
    EXPECT_EQ(log().find("Writing REU image"), std::string::npos) << log();
}

namespace
{
[[noreturn]] void child_resize(const std::string &dir, const std::string &roms)
{
    start_in(dir, roms, {"-reuimage", "r.bin", "-reu"});
    int rc = resources_set_value("REUsize", 256);
    int on = reu_enabled_flag;
    shutdown_and_exit(rc == 0 && on && setting("REUsize") == 256, "resized");
}
} // namespace

TEST_F(ReuFiles, AResizeKeepsTheImageOfTheOldSize)
{
    const std::string full = counting(512 * KB);
    dir.write("r.bin", full);
    EXPECT_EXIT(child_resize(dir.path(), roms), ::testing::ExitedWithCode(0), "child ok: resized");
    EXPECT_TRUE(TestTempDir::read(image()) == full);
    expect_logged("REU: Writing REU image r.bin.\n"
                  "REU: 256KB unit installed.\n"
                  "REU: Reading REU image r.bin failed.\n");
}

/* ------------------------------------------------------------------------
 * Settings */

namespace
{
[[noreturn]] void child_settings(const std::string &dir, const std::string &roms)
{
    std::string cart = dir + "/c.bin";
    FILE *f = fopen(cart.c_str(), "wb");
    for (int i = 0; f != nullptr && i < 8192; i++)
        fputc(i & 0xFF, f);
    if (f != nullptr)
        fclose(f);

    start_in(dir, roms, {});
    LogCapture capture;
    std::string bad;
    if (resources_set_value("REUsize", 300) == 0 || setting("REUsize") != 512)
        bad += "size 300 taken; ";
    if (capture.text().find("REU: Unknown REU size 300.\n") == std::string::npos)
        bad += "no message for 300; ";
    if (cart_attach_image(CARTRIDGE_GENERIC_8KB, cart.c_str()) != 0)
        bad += "no cartridge; ";
    if (resources_set_value("REU", 1) == 0 || reu_enabled_flag)
        bad += "on beside a generic cartridge; ";
    cart_detach_image();
    if (resources_set_value("REU", 1) != 0 || !reu_enabled_flag)
        bad += "not on without a cartridge; ";
    c64machine_exit(bad.empty(), bad.empty() ? "settings" : bad);
}
} // namespace

TEST_F(ReuFiles, SizeAndCartridgeRules)
{
    EXPECT_EXIT(child_settings(dir.path(), roms), ::testing::ExitedWithCode(0),
                "child ok: settings");
}

/* ------------------------------------------------------------------------
 * Snapshot modules refused */

namespace
{

/* A snapshot file holding one "REU1764" module. */
bool write_module(const std::string &path, BYTE major, DWORD kb, size_t ram_bytes, BYTE fill)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return false;
    snapshot_module_t *m = snapshot_module_create(s, "REU1764", major, 0);
    std::vector<BYTE> regs(16, 0x21), ram(ram_bytes, fill);
    bool ok = m != nullptr && snapshot_module_write_dword(m, kb) == 0
              && snapshot_module_write_byte_array(m, regs.data(), 16) == 0
              && snapshot_module_write_byte_array(m, ram.data(), (unsigned int)ram.size()) == 0
              && snapshot_module_close(m) == 0;
    return snapshot_close(s) == 0 && ok;
}

int read_module(const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr)
        return -2;
    int rc = reu_snapshot_read(s);
    snapshot_close(s);
    return rc;
}

/* The unit's registers and RAM, as its module holds them. */
std::string dump(const std::string &dir)
{
    std::string path = dir + "/dump";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr || reu_snapshot_write(s) != 0 || snapshot_close(s) != 0)
        return "<no dump>";
    return TestTempDir::read(path).substr(SNAPSHOT_HEADER_LEN);
}

[[noreturn]] void child_refused(const std::string &dir, const std::string &roms)
{
    start_in(dir, roms, {"-reu"});
    maincpu_reset(); /* the page tables, as the CPU loop's first reset builds them */
    LogCapture capture;
    /* Some state: registers, and a page of RAM stashed by the unit. */
    for (unsigned int i = 0; i < 256; i++)
        c64_ram[0x2000 + i] = (BYTE)(i ^ 0x5A);
    const BYTE regs[][2] = {{2, 0x00}, {3, 0x20}, {4, 0x00}, {5, 0x10}, {6, 0x03}, {7, 0x00},
                            {8, 0x01}, {9, 0x40}, {1, 0x90}};
    for (auto &r : regs)
        reu_register_store(r[0], r[1]);
    const std::string before = dump(dir);

    struct {
        const char *what;
        BYTE major;
        DWORD kb;
        size_t bytes;
        const char *message;
    } rows[] = {
        {"major version 1", 1, 512, 512 * KB, "REU: Error - Major version 1 not valid; should be 0.\n"},
        {"size 300", 0, 300, 300 * KB, "REU: Unknown REU size 300.\n"},
        {"size 32768", 0, 32768, 16, "REU: Error - Size 32768 in snapshot not supported.\n"},
        {"short RAM", 0, 512, 100000, nullptr},
        {"another size, short", 0, 256, 256 * KB - 1, nullptr},
    };
    std::string bad;
    for (auto &row : rows) {
        std::string file = dir + "/m.zsn";
        if (!write_module(file, row.major, row.kb, row.bytes, 0xEE)) {
            bad += std::string(row.what) + ": cannot write; ";
            continue;
        }
        LogCapture one;
        if (read_module(file) != -1)
            bad += std::string(row.what) + ": not refused; ";
        if (row.message != nullptr && one.text().find(row.message) == std::string::npos)
            bad += std::string(row.what) + ": log " + one.text() + "; ";
        if (dump(dir) != before || setting("REUsize") != 512)
            bad += std::string(row.what) + ": state taken; ";
    }

    /* A good module of another size: the unit takes its size, registers
       and RAM. */
    std::string file = dir + "/good.zsn";
    if (!write_module(file, 0, 256, 256 * KB, 0x77) || read_module(file) != 0)
        bad += "good module refused; ";
    std::string after = dump(dir);
    std::string want = TestTempDir::read(file).substr(SNAPSHOT_HEADER_LEN);
    if (setting("REUsize") != 256 || after != want)
        bad += "good module not taken; ";
    c64machine_exit(bad.empty(), bad.empty() ? "refused" : bad);
}

/* A machine snapshot whose "REU1764" is refused: the memory module reads
   on and counts the unit as off. */
[[noreturn]] void child_machine_snapshot(const std::string &dir, const std::string &roms)
{
    start_in(dir, roms, {"-reu"});
    maincpu_reset();
    std::string file = dir + "/s.zsn";
    if (c64_write_snapshot(file.c_str(), 0, 0, 0) != 0)
        c64machine_exit(false, "write");
    std::string data = TestTempDir::read(file);
    size_t at = data.find("REU1764");
    if (at == std::string::npos)
        c64machine_exit(false, "no REU1764");
    data[at + SNAPSHOT_MODULE_NAME_LEN] = 1; /* major version 1 */
    std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
    if (c64_read_snapshot(file.c_str(), 0) != 0)
        c64machine_exit(false, "read");
    c64machine_exit(reu_enabled_flag == 0, "counted as off");
}

} // namespace

TEST_F(ReuFiles, RefusedModulesTakeNothing)
{
    EXPECT_EXIT(child_refused(dir.path(), roms), ::testing::ExitedWithCode(0), "child ok: refused");
}

TEST_F(ReuFiles, ARefusedModuleLeavesTheUnitOffAfterAMachineSnapshot)
{
    EXPECT_EXIT(child_machine_snapshot(dir.path(), roms), ::testing::ExitedWithCode(0),
                "child ok: counted as off");
}
