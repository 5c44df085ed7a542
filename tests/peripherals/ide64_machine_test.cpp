/* ide64_machine_test.cpp - the IDE64 on the booted machine with the free
 * replacement ROMs and the tests' own 64 KB ROM (ide64rom.a65, whose banks
 * carry their numbers). Most cases run a script through the 6502
 * interpreter of ide64.a65 at $0800 and compare what it recorded: the
 * identification, sectors read and written (and where they land in the
 * host file), the register edge cases, the real-time clock and its RAM
 * kept in the configuration, the ROM banks and port modes, the RAM of
 * ultimax mode and the expansion unit beside the cartridge. Attaching is
 * watched in the general log: the image file opened or created, never
 * truncated, and the geometry read from formatted images; a re-attach and
 * the detach close the image. Every case runs the machine in a child
 * process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "cart_fixture.h"
#include "framework/resources.h"
#include "machine/mem.h"
#include "peripherals/cart.h"
#include "support/c64machine.h"
#include "support/tempdir.h"

extern const unsigned char a65_ide64[];
extern const size_t a65_ide64_size;
extern const unsigned char a65_ide64rom[];
extern const size_t a65_ide64rom_size;

namespace
{

const cycle_count_t PAL_SECOND = C64MACHINE_PAL_SECOND;

/* ------------------------------------------------------------------------
 * Scripts for the interpreter */

const WORD CODE = 0x0800;
const WORD SCRIPT = 0x0A00;
const WORD RECORD = 0x0C00;
const size_t RECORD_MAX = 0x0400;
const WORD DONE = 0x02F0;
const WORD LENGTH = 0x02F1;

/* A record entry not compared. */
const int ANY = -1;

/* The ATA registers behind the latch. */
const WORD DATA = 0xDE20, ERROR = 0xDE21, COUNT = 0xDE22, NUMBER = 0xDE23, CYL_LOW = 0xDE24,
           CYL_HIGH = 0xDE25, DEVHEAD = 0xDE26, COMMAND = 0xDE27, DEVCTRL = 0xDE2E, LATCH_LOW = 0xDE30,
           LATCH_HIGH = 0xDE31;
const WORD MODE_REG = 0xDE32, CLOCK = 0xDE5F, CONTROL = 0xDEFB, MODE_16K = 0xDEFC,
           MODE_8K = 0xDEFD, MODE_ULTIMAX = 0xDEFE, MODE_OFF = 0xDEFF;

struct Script {
    std::vector<BYTE> ops;

    Script &store(WORD addr, BYTE value)
    {
        ops.insert(ops.end(), {0x01, (BYTE)addr, (BYTE)(addr >> 8), value});
        return *this;
    }
    Script &load(WORD addr)
    {
        ops.insert(ops.end(), {0x02, (BYTE)addr, (BYTE)(addr >> 8)});
        return *this;
    }
    Script &read_words(int n)
    {
        ops.insert(ops.end(), {0x03, (BYTE)n});
        return *this;
    }
    Script &write_words(int n, BYTE seed)
    {
        ops.insert(ops.end(), {0x04, (BYTE)n, seed});
        return *this;
    }
    Script &read_sectors()
    {
        ops.push_back(0x05);
        return *this;
    }
    Script &clock_send(BYTE value)
    {
        ops.insert(ops.end(), {0x06, value});
        return *this;
    }
    Script &clock_get()
    {
        ops.push_back(0x07);
        return *this;
    }
    /* A register read: its value through the latch. */
    Script &reg(WORD addr)
    {
        ops.insert(ops.end(), {0x08, (BYTE)addr, (BYTE)(addr >> 8)});
        return *this;
    }
    Script &status() { return reg(COMMAND); }
    /* A register written from the latch (the store's own value is lost). */
    Script &set(WORD reg_addr, BYTE value) { return store(LATCH_LOW, value).store(reg_addr, 0xFF); }
    Script &command(BYTE c) { return set(COMMAND, c); }
    Script &lba(unsigned int sector, BYTE count)
    {
        return set(COUNT, count)
            .set(NUMBER, (BYTE)sector)
            .set(CYL_LOW, (BYTE)(sector >> 8))
            .set(CYL_HIGH, (BYTE)(sector >> 16))
            .set(DEVHEAD, (BYTE)(0xE0 | ((sector >> 24) & 0x0F)));
    }
    Script &chs(unsigned int cylinder, unsigned int head, unsigned int sector, BYTE count)
    {
        return set(COUNT, count)
            .set(NUMBER, (BYTE)sector)
            .set(CYL_LOW, (BYTE)cylinder)
            .set(CYL_HIGH, (BYTE)(cylinder >> 8))
            .set(DEVHEAD, (BYTE)(0xA0 | head));
    }
    /* A clock transaction: chip enable, the bytes, chip enable off. */
    Script &clock_write(BYTE command_byte, const std::vector<BYTE> &bytes)
    {
        store(CONTROL, 0x02).clock_send(command_byte);
        for (BYTE b : bytes)
            clock_send(b);
        return store(CONTROL, 0x00);
    }
    Script &clock_read(BYTE command_byte, int n)
    {
        store(CONTROL, 0x02).clock_send(command_byte);
        for (int i = 0; i < n; i++)
            clock_get();
        return store(CONTROL, 0x00);
    }
};

std::vector<int> &operator+=(std::vector<int> &a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* The bytes 0-511 of a sector that the interpreter's write_words sends. */
std::vector<int> written_sector(BYTE seed)
{
    std::vector<int> v;
    for (int i = 0; i < 512; i++)
        v.push_back((i & 0xFF) ^ seed);
    return v;
}

/* The host image's byte i of sector k, as the tests make it. */
BYTE image_byte(unsigned int sector, unsigned int i)
{
    return (BYTE)(sector * 7 + i + (sector >> 8));
}

std::vector<int> image_sector(unsigned int sector)
{
    std::vector<int> v;
    for (unsigned int i = 0; i < 512; i++)
        v.push_back(image_byte(sector, i));
    return v;
}

/* ------------------------------------------------------------------------
 * The identification as the drive must give it */

std::vector<WORD> ident_words(WORD cylinders = 256, WORD heads = 4, WORD sectors = 16,
                              unsigned long total = 16384)
{
    std::vector<WORD> w(256, 0);
    auto text = [&w](int word, int words, const char *s) {
        std::string t(s);
        t.resize((size_t)words * 2, ' ');
        for (int i = 0; i < words; i++)
            w[word + i] = (WORD)(((BYTE)t[2 * i] << 8) | (BYTE)t[2 * i + 1]);
    };
    w[0] = 0x0040;
    w[1] = w[54] = cylinders;
    w[3] = w[55] = heads;
    w[6] = w[56] = sectors;
    text(10, 10, "20030815");
    text(23, 4, "2");
    text(27, 20, "zemu IDE64 hard-disk image"); /* the model: the emulator's own name */
    w[47] = 0x0001;
    w[49] = 0x0200;
    w[53] = 0x0001;
    w[57] = w[60] = (WORD)(total & 0xFFFF);
    w[58] = w[61] = (WORD)(total >> 16);
    w[59] = 0x0101;
    return w;
}

/* The record of read_words(n) over words [first, first + n). */
std::vector<int> words_record(const std::vector<WORD> &w, int first, int n)
{
    std::vector<int> v;
    for (int i = first; i < first + n; i++) {
        v.push_back(w[i] & 0xFF);
        v.push_back(w[i] >> 8);
    }
    return v;
}

/* ------------------------------------------------------------------------
 * The child: the program entered once BASIC is up, the record compared */

std::string hex_list(const std::vector<int> &v, size_t from, size_t n)
{
    std::string s;
    char buf[8];
    for (size_t i = from; i < v.size() && i < from + n; i++) {
        snprintf(buf, sizeof buf, v[i] < 0 ? "* " : "%02X ", v[i]);
        s += buf;
    }
    return s;
}

std::vector<int> want_record;
std::function<std::string(void)> extra_check; /* "" or what is wrong */

std::string record_differs(void)
{
    size_t n = (size_t)(c64_ram[LENGTH] | (c64_ram[LENGTH + 1] << 8));
    std::vector<int> got(c64_ram + RECORD, c64_ram + RECORD + std::min(n, RECORD_MAX));
    if (got.size() != want_record.size())
        return "record of " + std::to_string(got.size()) + " bytes, want "
               + std::to_string(want_record.size()) + ": " + hex_list(got, 0, 32);
    for (size_t i = 0; i < got.size(); i++)
        if (want_record[i] != ANY && want_record[i] != got[i])
            return "record differs at " + std::to_string(i) + ": " + hex_list(got, i, 16) + "want "
                   + hex_list(want_record, i, 16);
    return "";
}

int done_poll(void *data)
{
    if (c64_ram[DONE] != 0xA5)
        return 0;
    std::string bad = record_differs();
    if (bad.empty() && extra_check)
        bad = extra_check();
    c64machine_exit(bad.empty(), bad.empty() ? "record" : bad);
}

void enter_script(const Script &s)
{
    std::vector<BYTE> code(a65_ide64, a65_ide64 + a65_ide64_size);
    if (code.size() != SCRIPT - CODE || s.ops.size() >= RECORD - SCRIPT)
        c64machine_exit(false, "script too long");
    code.insert(code.end(), s.ops.begin(), s.ops.end());
    code.push_back(0x00);
    c64machine_enter_code(PAL_SECOND / 2, CODE, code.data(), code.size());
    c64machine_poll(PAL_SECOND / 2, 5000, done_poll, nullptr);
    c64machine_deadline(8 * PAL_SECOND, "the script did not end");
}

/* The machine with the settings and arguments, then the script. */
[[noreturn]] void child_script(const std::string &roms,
                               const std::vector<c64machine_setting_t> &settings,
                               const std::vector<std::string> &args, const Script &s,
                               const std::vector<int> &want)
{
    want_record = want;
    c64machine_start_with(roms, settings, args);
    enter_script(s);
    c64machine_run();
}

/* The host file as bytes. */
std::vector<BYTE> file_bytes(const std::string &path)
{
    std::string s = TestTempDir::read(path);
    return std::vector<BYTE>(s.begin(), s.end());
}

class Ide64Machine : public CartMachineFixture
{
  protected:
    std::string rom;
    void SetUp() override
    {
        CartMachineFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(a65_ide64rom_size, 0x10000u);
        rom = dir.write("ide64.rom", std::string((const char *)a65_ide64rom, a65_ide64rom_size));
        extra_check = nullptr;
    }
    /* An image of `sectors` sectors holding image_byte. */
    std::string image(const std::string &name, unsigned int sectors)
    {
        std::string p = dir.file(name);
        FILE *f = fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f == nullptr)
            return p;
        std::vector<BYTE> sector(512);
        for (unsigned int k = 0; k < sectors; k++) {
            for (unsigned int i = 0; i < 512; i++)
                sector[i] = image_byte(k, i);
            fwrite(sector.data(), 1, sector.size(), f);
        }
        EXPECT_EQ(fclose(f), 0);
        return p;
    }
    std::vector<c64machine_setting_t> with_image(const std::string &path, const std::string &log = "")
    {
        return {{"IDE64Image", path}, {"LogFileName", log.empty() ? dir.file("zemu.log") : log}};
    }
};

} // namespace

/* ------------------------------------------------------------------------
 * Identification */

TEST_F(Ide64Machine, IdentifyGivesTheBlockWordByWordThroughTheLatch)
{
    Script s;
    s.command(0xEC).status().read_words(255).status().read_words(1).status();
    std::vector<WORD> w = ident_words();
    std::vector<int> want = {0x58};
    want += words_record(w, 0, 255);
    want += {0x58};
    want += words_record(w, 255, 1);
    want += {0x50};
    /* Word 10 is "20" with its characters swapped, word 23 "2 ". */
    ASSERT_EQ(want[1 + 20], 0x30);
    ASSERT_EQ(want[1 + 21], 0x32);
    ASSERT_EQ(want[1 + 46], 0x20);
    ASSERT_EQ(want[1 + 47], 0x32);
    std::string img = image("ide.hdd", 16);
    EXPECT_EXIT(child_script(roms, with_image(img), {"-cartide", rom}, s, want),
                ::testing::ExitedWithCode(0), "child ok: record");
}

/* ------------------------------------------------------------------------
 * The data path on an image of exactly 8 MB */

namespace
{

struct DataCase {
    const char *what;
    Script script;
    std::vector<int> want;
    /* the image file after the child, "" or what is wrong */
    std::function<std::string(const std::vector<BYTE> &)> file_check;
};

/* LBA 1234 is cylinder 19, head 1, sector 3 of the factory geometry
   (19 * 64 + 1 * 16 + 3 - 1). */
const unsigned int SECTOR = 1234;

std::vector<DataCase> data_cases(void)
{
    std::vector<DataCase> cases;
    {
        Script s;
        s.lba(SECTOR, 1).command(0x30).status().write_words(0, 0x5A).status();
        s.command(0x20).status().read_words(0).status();
        std::vector<int> want = {0x58, 0x50, 0x58};
        want += written_sector(0x5A);
        want += {0x50};
        cases.push_back({"a sector written reads back and sits at sector * 512", s, want,
                         [](const std::vector<BYTE> &f) -> std::string {
                             std::vector<int> w = written_sector(0x5A);
                             for (int i = 0; i < 512; i++)
                                 if (f.size() < 8u << 20 || f[SECTOR * 512 + i] != w[i])
                                     return "the file does not hold the sector";
                             if (f[SECTOR * 512 - 1] != image_byte(SECTOR - 1, 511)
                                 || f[SECTOR * 512 + 512] != image_byte(SECTOR + 1, 0))
                                 return "the neighbours changed";
                             return "";
                         }});
    }
    {
        Script s;
        s.lba(SECTOR, 1).command(0x20).read_words(0);
        s.chs(19, 1, 3, 1).command(0x21).read_words(0);
        std::vector<int> want = image_sector(SECTOR);
        want += image_sector(SECTOR);
        cases.push_back({"LBA and CHS reach the same sector", s, want, nullptr});
    }
    {   /* the first byte of each sector, 65,536 words, then the status */
        Script s;
        s.lba(0, 0).command(0x20).read_sectors();
        std::vector<int> want;
        for (unsigned int k = 0; k < 256; k++)
            want.push_back(image_byte(k, 0));
        want += {0x00, 0x00, 0x01, 0x50};
        cases.push_back({"a sector count of 0 reads 256 sectors", s, want, nullptr});
    }
    {   /* the capacity is refused; the last sector reads, the one behind
           the file's end is short */
        Script s;
        s.lba(16384, 1).command(0x20).status().reg(ERROR);
        s.lba(16383, 2).command(0x20).read_sectors().reg(ERROR);
        std::vector<int> want = {0x51, 0x10, image_byte(16383, 0), 0x00, 0x01, 0x00, 0x51, 0x44};
        cases.push_back({"the image's edges: error $10, then a short read $44", s, want, nullptr});
    }
    {   /* the second drive: status 0, commands ignored */
        Script s;
        s.set(DEVHEAD, 0xF0).status().command(0xEC).set(DEVHEAD, 0xE0).status();
        cases.push_back({"device/head bit 4", s, {0x00, 0x50}, nullptr});
    }
    {   /* a product of 0 is aborted; 2 heads of 32 sectors become the
           current geometry and capacity */
        Script s;
        s.set(COUNT, 0).set(DEVHEAD, 0xA0).command(0x91).status().reg(ERROR);
        s.set(COUNT, 32).set(DEVHEAD, 0xA1).command(0x91).status();
        s.command(0xEC).read_words(64).status();
        std::vector<WORD> w = ident_words();
        w[55] = 2;
        w[56] = 32;
        std::vector<int> want = {0x51, 0x04, 0x50};
        want += words_record(w, 0, 64);
        want += {0x58};
        cases.push_back({"initialize device parameters", s, want, nullptr});
    }
    {   /* an unknown command sets error $04; the reset restores the
           registers */
        Script s;
        s.lba(0x0A0B0C, 7).set(DEVHEAD, 0xE5).command(0x00).status().reg(ERROR);
        s.set(DEVCTRL, 0x04).set(DEVCTRL, 0x00);
        s.reg(ERROR).reg(COUNT).reg(NUMBER).reg(CYL_LOW).reg(CYL_HIGH).reg(DEVHEAD).status();
        cases.push_back({"software reset", s, {0x51, 0x04, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x50},
                         nullptr});
    }
    {   /* a register write takes the latch; $DE20 outside a transfer and
           the unused registers load the bus */
        Script s;
        s.store(LATCH_LOW, 0x05).store(COUNT, 0x77).store(LATCH_LOW, 0x00).reg(COUNT);
        s.store(LATCH_LOW, 0x12).store(LATCH_HIGH, 0x34).load(LATCH_HIGH).load(LATCH_LOW);
        cases.push_back({"the latch", s, {0x05, 0x34, 0x12}, nullptr});
    }
    return cases;
}

} // namespace

TEST_F(Ide64Machine, SectorsReadAndWrittenWithTheRegistersEdgeCases)
{
    for (const DataCase &dc : data_cases()) {
        SCOPED_TRACE(dc.what);
        std::string img = image("ide.hdd", 16384);
        EXPECT_EXIT(child_script(roms, with_image(img), {"-cartide", rom}, dc.script, dc.want),
                    ::testing::ExitedWithCode(0), "child ok: record");
        if (dc.file_check)
            EXPECT_EQ(dc.file_check(file_bytes(img)), "");
        else
            EXPECT_EQ(file_bytes(img).size(), 8u << 20);
    }
}

/* ------------------------------------------------------------------------
 * Attaching: the image opened, created or refused */

namespace
{

std::string log_path;
std::string log_text(void)
{
    return TestTempDir::read(log_path);
}

bool has_line(const std::string &log, const std::string &line)
{
    return log.find(line + "\n") != std::string::npos;
}

/* Identify through the registers from outside the CPU: the status after
   the command. */
BYTE identify_status(void)
{
    mem_store(LATCH_LOW, 0xEC);
    mem_store(COMMAND, 0);
    mem_read(COMMAND);
    return mem_read(LATCH_LOW);
}

std::string attach_dir;

int attach_poll(void *data)
{
    /* No "ide.hdd" in the working directory: it is created, empty. */
    if (cart_attach_image(CARTRIDGE_IDE64, attach_dir.c_str()) != 0)
        c64machine_exit(false, "attach");
    std::string log = log_text();
    size_t used = log.find("IDE64: Using imagefile `ide.hdd'.\n");
    size_t geometry = log.find("IDE64: Couldn't read disk geometry from image, using default 8MB.\n");
    struct stat st;
    if (used == std::string::npos || geometry == std::string::npos || geometry < used)
        c64machine_exit(false, "log: " + log);
    if (stat("ide.hdd", &st) != 0 || st.st_size != 0)
        c64machine_exit(false, "no empty ide.hdd");
    if (identify_status() != 0x58)
        c64machine_exit(false, "identify on the new image");

    /* An image in a directory that does not exist: attached, no drive. */
    std::string missing = "missing/ide.hdd";
    resources_set_value("IDE64Image", missing.c_str());
    if (cart_attach_image(CARTRIDGE_IDE64, attach_dir.c_str()) != 0
        || cart_current_type != CARTRIDGE_IDE64)
        c64machine_exit(false, "attach without an image");
    if (!has_line(log_text(), "IDE64: Cannot use image file `missing/ide.hdd'. NO DRIVE EMULATION!"))
        c64machine_exit(false, "log: " + log_text());
    /* The software reset needs no image, a command does. */
    mem_store(LATCH_LOW, 0x04);
    mem_store(DEVCTRL, 0);
    mem_store(LATCH_LOW, 0x00);
    mem_store(DEVCTRL, 0);
    BYTE status = identify_status();
    c64machine_exit(status == 0x50, "attach, without an image status " + std::to_string(status));
}

[[noreturn]] void child_attach(const std::string &roms, const std::string &workdir,
                               const std::string &rom_file)
{
    if (chdir(workdir.c_str()) != 0)
        c64machine_exit(false, "chdir");
    attach_dir = rom_file;
    log_path = workdir + "/zemu.log";
    c64machine_start_with(roms, {{"LogFileName", log_path}, {"CartridgeReset", "0"}}, {});
    c64machine_poll(PAL_SECOND / 2, PAL_SECOND, attach_poll, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "attach");
    c64machine_run();
}

} // namespace

TEST_F(Ide64Machine, AttachCreatesAMissingImageAndWithoutOneTheDriveIgnoresCommands)
{
    EXPECT_EXIT(child_attach(roms, dir.path(), rom), ::testing::ExitedWithCode(0), "child ok: attach");
}

/* ------------------------------------------------------------------------
 * An existing image that cannot be opened read-write */

namespace
{

/* A sector written through the registers from outside the CPU; the
   status after it. */
BYTE write_sector_status(void)
{
    for (auto rv : std::vector<std::pair<WORD, BYTE>>{
             {COUNT, 1}, {NUMBER, 0}, {CYL_LOW, 0}, {CYL_HIGH, 0}, {DEVHEAD, 0xE0}, {COMMAND, 0x30}}) {
        mem_store(LATCH_LOW, rv.second);
        mem_store(rv.first, 0);
    }
    for (int i = 0; i < 256; i++) {
        mem_store(LATCH_LOW, 0xA5);
        mem_store(LATCH_HIGH, 0xA5);
        mem_store(DATA, 0);
    }
    mem_read(COMMAND);
    return mem_read(LATCH_LOW);
}

struct KeptCase {
    const char *what;
    mode_t mode;
    std::vector<std::string> lines; /* in the log */
    BYTE status;                    /* after a sector write */
};

const KeptCase *kept_case;
std::string kept_rom;

int kept_poll(void *data)
{
    if (cart_attach_image(CARTRIDGE_IDE64, kept_rom.c_str()) != 0)
        c64machine_exit(false, "attach");
    BYTE status = write_sector_status();
    std::string log = log_text();
    for (const std::string &l : kept_case->lines)
        if (!has_line(log, l))
            c64machine_exit(false, "log: " + log);
    c64machine_exit(status == kept_case->status, "kept, status " + std::to_string(status));
}

/* As the user "nobody" when the test runs as root, who could open the
   file read-write whatever its mode. */
[[noreturn]] void child_kept(const std::string &roms, const std::string &workdir,
                             const std::string &image)
{
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        c64machine_exit(false, "cannot drop to uid 65534");
    FILE *f = fopen(image.c_str(), "r+b");
    if (f != nullptr)
        c64machine_exit(false, "the image opens read-write");
    log_path = workdir + "/kept.log";
    c64machine_start_with(
        roms, {{"LogFileName", log_path}, {"IDE64Image", image}, {"CartridgeReset", "0"}}, {});
    c64machine_poll(PAL_SECOND / 2, PAL_SECOND, kept_poll, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "kept");
    c64machine_run();
}

} // namespace

TEST_F(Ide64Machine, AnImageThatCannotBeOpenedReadWriteKeepsItsBytes)
{
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(rom.c_str(), 0644), 0);
    kept_rom = rom;
    std::vector<KeptCase> cases = {
        {"write-only: no drive", 0222,
         {"IDE64: Cannot use image file `" + dir.file("kept.hdd") + "'. NO DRIVE EMULATION!"}, 0x50},
        {"read-only: the write fails and is logged", 0444,
         {"IDE64: Using imagefile `" + dir.file("kept.hdd") + "'.",
          "IDE64: Disk is not formatted, using default 8MB.",
          "IDE64: Cannot write sector 0 to image file `" + dir.file("kept.hdd") + "'."},
         0x51},
    };
    for (const KeptCase &kc : cases) {
        SCOPED_TRACE(kc.what);
        kept_case = &kc;
        std::string img = image("kept.hdd", 64);
        std::vector<BYTE> before = file_bytes(img);
        ASSERT_EQ(chmod(img.c_str(), kc.mode), 0);
        EXPECT_EXIT(child_kept(roms, dir.path(), img), ::testing::ExitedWithCode(0), "child ok: kept");
        ASSERT_EQ(chmod(img.c_str(), 0644), 0);
        EXPECT_TRUE(file_bytes(img) == before);
        unlink(dir.file("kept.log").c_str());
    }
}

/* ------------------------------------------------------------------------
 * Geometry from the image's header */

namespace
{

struct GeometryCase {
    const char *what;
    std::string header;       /* the image's first bytes (a sector of zeros behind) */
    int autosize;             /* "IDE64AutodetectSize" */
    std::vector<std::string> lines; /* logged after "Using imagefile" */
    std::vector<WORD> words;  /* cylinders, heads, sectors, capacity low and high */
    std::vector<int> settings; /* IDE64Cylinders, IDE64Heads, IDE64Sectors after it */
};

/* "C64-IDE V" at byte 0; cylinders - 1 at bytes 16-17, heads - 1 in byte
   18, sectors in byte 19. */
std::string ide_header(unsigned int cylinders_minus_1, int heads_minus_1, int sectors)
{
    std::string h = "C64-IDE V";
    h.resize(24, '\0');
    h[16] = (char)(cylinders_minus_1 >> 8);
    h[17] = (char)cylinders_minus_1;
    h[18] = (char)(0xF0 | heads_minus_1); /* the upper bits are not the heads' */
    h[19] = (char)sectors;
    return h;
}

/* "C64 CFS V" at byte 8; byte 4 the heads - 1 or, with bit 6, the LBA
   size's top bits; bytes 5-7 cylinders - 1 and sectors, or the LBA
   size. */
std::string cfs_header(BYTE b4, BYTE b5, BYTE b6, BYTE b7)
{
    std::string h(8, '\0');
    h += "C64 CFS V";
    h.resize(24, '\0');
    h[4] = (char)b4;
    h[5] = (char)b5;
    h[6] = (char)b6;
    h[7] = (char)b7;
    return h;
}

/* In order, in one child: the cases that keep the geometry come while it
   is the factory one; the two whose values the settings refuse follow
   the LBA case, whose 1/1/1 they leave in the settings. */
std::vector<GeometryCase> geometry_cases(void)
{
    const char *none = "IDE64: Disk is not formatted, using default 8MB.";
    const std::vector<WORD> factory = {256, 4, 16, 16384, 0};
    const std::vector<int> factory_settings = {256, 4, 16};
    return {
        {"autosize off", ide_header(299, 7, 32), 0, {}, factory, factory_settings},
        {"unformatted", std::string(24, '\0'), 1, {none}, factory, factory_settings},
        {"20 bytes", std::string(20, 'x'), 1,
         {"IDE64: Couldn't read disk geometry from image, using default 8MB."}, factory,
         factory_settings},
        {"65,536 cylinders", ide_header(0xFFFF, 3, 16), 1, {none}, factory, factory_settings},
        {"C64-IDE V", ide_header(299, 7, 32), 1,
         {"IDE64: using 300/8/32 CHS geometry, 76800 sectors total."}, {300, 8, 32, 76800 & 0xFFFF, 1},
         {300, 8, 32}},
        {"C64 CFS V, CHS", cfs_header(0x0F, 0x03, 0xE7, 63), 1,
         {"IDE64: using 1000/16/63 CHS geometry, 1008000 sectors total."},
         {1000, 16, 63, 1008000 & 0xFFFF, 1008000 >> 16}, {1000, 16, 63}},
        {"C64 CFS V, LBA", cfs_header(0x41, 0x02, 0x03, 0x04), 1,
         {"IDE64: LBA geometry, 16909060 sectors total."}, {1, 1, 1, 0x0304, 0x0102}, {1, 1, 1}},
        {"2,000 cylinders", ide_header(1999, 3, 16), 1,
         {"IDE64: using 2000/4/16 CHS geometry, 128000 sectors total."},
         {2000, 4, 16, 128000 & 0xFFFF, 1}, {1, 1, 1}},
        {"100 sectors", cfs_header(0x01, 0x00, 99, 100), 1,
         {"IDE64: using 100/2/100 CHS geometry, 20000 sectors total."}, {100, 2, 100, 20000, 0},
         {1, 1, 1}},
    };
}

std::string geometry_dir, geometry_rom;

/* The identification words through the registers from outside the CPU. */
std::vector<WORD> identify_words(void)
{
    mem_store(LATCH_LOW, 0xEC);
    mem_store(COMMAND, 0);
    std::vector<WORD> w;
    for (int i = 0; i < 256; i++) {
        mem_read(DATA);
        w.push_back((WORD)(mem_read(LATCH_LOW) | (mem_read(LATCH_HIGH) << 8)));
    }
    return w;
}

int geometry_setting(const char *name)
{
    int v = -99;
    resources_get_value(name, &v);
    return v;
}

/* The process's open files: each attach closes the image before the next
   one opens, and the detach closes the last. */
size_t open_files(void)
{
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            n++;
        closedir(d);
    }
    return n;
}

int geometry_poll(void *data)
{
    std::string bad;
    size_t files = open_files();
    for (const GeometryCase &gc : geometry_cases()) {
        std::string img = geometry_dir + "/geometry.hdd";
        std::string content = gc.header;
        if (content.size() > 20)
            content.resize(512, '\0');
        FILE *f = fopen(img.c_str(), "wb");
        bool written = f != nullptr && fwrite(content.data(), 1, content.size(), f) == content.size();
        if (f == nullptr || fclose(f) != 0 || !written)
            c64machine_exit(false, "image");
        resources_set_value("IDE64AutodetectSize", gc.autosize);
        size_t from = log_text().size();
        if (cart_attach_image(CARTRIDGE_IDE64, geometry_rom.c_str()) != 0)
            c64machine_exit(false, "attach");
        std::string want = "IDE64: Using imagefile `" + img + "'.\n";
        for (const std::string &l : gc.lines)
            want += l + "\n";
        std::string got = log_text().substr(from);
        if (got != want)
            bad += std::string(gc.what) + ": log\n" + got;
        std::vector<WORD> w = identify_words();
        std::vector<WORD> words = {w[1], w[3], w[6], w[57], w[58]};
        std::vector<WORD> current = {w[54], w[55], w[56], w[60], w[61]};
        if (words != gc.words || current != gc.words)
            bad += std::string(gc.what) + ": words " + std::to_string(w[1]) + "/" + std::to_string(w[3])
                   + "/" + std::to_string(w[6]) + "\n";
        std::vector<int> settings = {geometry_setting("IDE64Cylinders"), geometry_setting("IDE64Heads"),
                                     geometry_setting("IDE64Sectors")};
        if (settings != gc.settings)
            bad += std::string(gc.what) + ": settings " + std::to_string(settings[0]) + "\n";
    }
    if (open_files() != files + 1)
        bad += "open files after the attaches: " + std::to_string(open_files() - files) + "\n";
    cart_detach_image();
    if (cart_current_type != CARTRIDGE_NONE || open_files() != files)
        bad += "the image stays open after the detach\n";
    c64machine_exit(bad.empty(), bad.empty() ? "geometry" : bad);
}

[[noreturn]] void child_geometry(const std::string &roms, const std::string &workdir,
                                 const std::string &rom_file)
{
    geometry_dir = workdir;
    geometry_rom = rom_file;
    log_path = workdir + "/geometry.log";
    c64machine_start_with(roms, {{"LogFileName", log_path}, {"CartridgeReset", "0"},
                                 {"IDE64Image", workdir + "/geometry.hdd"}},
                          {"+IDE64autosize"});
    if (geometry_setting("IDE64AutodetectSize") != 0)
        c64machine_exit(false, "+IDE64autosize");
    c64machine_poll(PAL_SECOND / 2, PAL_SECOND, geometry_poll, nullptr);
    c64machine_deadline(2 * PAL_SECOND, "geometry");
    c64machine_run();
}

} // namespace

TEST_F(Ide64Machine, GeometryOfFormattedImagesReachesTheWordsAndTheSettingsThatHoldIt)
{
    EXPECT_EXIT(child_geometry(roms, dir.path(), rom), ::testing::ExitedWithCode(0),
                "child ok: geometry");
}

/* ------------------------------------------------------------------------
 * The real-time clock and its RAM in the configuration */

namespace
{

std::string config_text(void)
{
    const char *t = nullptr;
    resources_get_value("IDE64Config", &t);
    return t != nullptr ? t : "<none>";
}

std::string saved_config;

/* Kernal reset entries run since the script started. */
WORD kernal_reset_entry = 0;
bool script_started = false;
int resets_since = 0;

void watch_resets(WORD pc)
{
    if (pc == CODE)
        script_started = true;
    else if (script_started && pc == kernal_reset_entry)
        resets_since++;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

} // namespace

TEST_F(Ide64Machine, ClockRamIsKeptInTheConfigurationAndItsWritesNeverReattach)
{
    std::string img = image("ide.hdd", 16);
    std::string config = dir.file("zemurc");

    /* RAM byte 0 := $A5; the registers after the reset; without chip
       enable the line reads 1. Then the configuration is saved. */
    Script first;
    first.clock_write(0xC0, {0xA5}).clock_read(0xBF, 7).load(CLOCK);
    extra_check = [config]() -> std::string {
        std::string want = "JE" + std::string(62, '@');
        if (config_text() != want)
            return "IDE64Config " + config_text();
        cart_set_default();
        return resources_save(config.c_str()) == 0 ? "" : "save";
    };
    EXPECT_EXIT(child_script(roms, with_image(img), {"-cartide", rom}, first,
                             {0x80, 0x00, 0x00, 0x15, 0x08, 0x06, 0x03, 0x01}),
                ::testing::ExitedWithCode(0), "child ok: record");
    std::string saved = TestTempDir::read(config);
    std::string line = "\nIDE64Config=\"JE" + std::string(62, '@') + "\"\n";
    EXPECT_NE(saved.find(line), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nCartridgeType=-7\n"), std::string::npos) << saved;

    /* The saved configuration names all six gated settings: it attaches
       the cartridge once, and the gate's mask is 0 from then on. A burst
       read gives the RAM back; two more writes change only the text. */
    Script second;
    second.clock_read(0xFF, 3).clock_write(0xC2, {0x3C}).clock_write(0xC4, {0x77});
    std::string log = dir.file("second.log");
    extra_check = [log]() -> std::string {
        std::string want = "JECLGG" + std::string(58, '@');
        if (config_text() != want)
            return "IDE64Config " + config_text();
        if (resets_since != 0)
            return "reset " + std::to_string(resets_since);
        size_t opened = count_of(TestTempDir::read(log), "IDE64: Using imagefile");
        return opened == 1 ? "" : "image opened " + std::to_string(opened) + " times";
    };
    auto child_second = [&]() {
        kernal_reset_entry = 0;
        want_record = {0xA5, 0x00, 0x00};
        c64machine_start_config(roms, config, {"-logfile", log});
        kernal_reset_entry = (WORD)(c64_kernal_rom[0x1FFC] | (c64_kernal_rom[0x1FFD] << 8));
        if (cart_current_type != CARTRIDGE_IDE64)
            c64machine_exit(false, "not attached from the configuration");
        c64machine_watch_pc(watch_resets);
        enter_script(second);
        c64machine_run();
    };
    EXPECT_EXIT(child_second(), ::testing::ExitedWithCode(0), "child ok: record");
}

/* ------------------------------------------------------------------------
 * ROM banks, port modes, ultimax RAM, the control byte */

namespace
{

/* The BASIC ROM's byte at $B800. */
int basic_b800(const std::string &roms)
{
    std::string b = TestTempDir::read(roms + "/basic");
    return b.size() == 0x2000 ? (BYTE)b[0x1800] : ANY;
}

} // namespace

TEST_F(Ide64Machine, BankAndModeRegistersSelectTheSixteenKilobyteBanks)
{
    const int B = basic_b800(roms);
    Script s;
    s.store(0x9800, 0xEE).store(0xB800, 0xDD);
    s.load(0x8000).load(0x9E60).load(0xB800).load(MODE_REG).load(0xDE60).load(0xDEFF);
    s.store(0xDE33, 0).load(0x8000).load(0xDE60).load(MODE_REG);
    s.store(0xDE35, 0).load(0x9FFF).load(MODE_REG);
    s.store(MODE_16K, 0).load(0x8000).load(0xB800).load(MODE_REG);
    s.store(0xDE34, 0).load(0x8000).load(0xA000).load(MODE_REG);
    s.store(MODE_OFF, 0).load(0x9800).load(0xB800).load(MODE_REG);
    s.store(MODE_8K, 0).load(0x8000).load(0xB800).load(MODE_REG);
    s.store(MODE_REG, 0).load(0x8000).load(MODE_REG);
    std::vector<int> want = {0x00, 0x40, B, 0x12, 0x40, 0x40,
                             0x01, 0x41, 0x16,
                             0x03, 0x1E,
                             0x03, 0x83, 0x1C,
                             0x02, 0x82, 0x18,
                             0xEE, B, 0x1B,
                             0x02, B, 0x1A,
                             0x00, 0x12};
    std::string img = image("ide.hdd", 16);
    EXPECT_EXIT(child_script(roms, with_image(img), {"-cartide", rom}, s, want),
                ::testing::ExitedWithCode(0), "child ok: record");
}

TEST_F(Ide64Machine, UltimaxModeShowsTheCartridgeRamAtTheUnconnectedWindows)
{
    Script s;
    s.store(0xC000, 0x5A).store(0x1000, 0x5B);
    s.store(0xDE34, 0).store(MODE_ULTIMAX, 0).load(MODE_REG);
    s.load(0x8000).load(0xA000).load(0xE000).load(0xFFFF);
    s.store(0x1000, 0x11).store(0x7FFF, 0x77).store(0xC000, 0xCC).store(0xCFFF, 0xCF);
    s.load(0x1000).load(0x7FFF).load(0xC000).load(0xCFFF);
    s.store(MODE_8K, 0).load(0xC000).load(0x1000);
    extra_check = []() -> std::string {
        if (cart_ram[0x1000] != 0x11 || cart_ram[0x7FFF] != 0x77 || cart_ram[0x4000] != 0xCC
            || cart_ram[0x4FFF] != 0xCF)
            return "the cartridge RAM";
        return c64_ram[0xC000] == 0x5A && c64_ram[0x1000] == 0x5B ? "" : "the computer's RAM";
    };
    std::string img = image("ide.hdd", 16);
    EXPECT_EXIT(child_script(roms, with_image(img), {"-cartide", rom}, s,
                             {0x19, 0x02, 0x82, 0x82, 0x82, 0x11, 0x77, 0xCC, 0xCF, 0x5A, 0x5B}),
                ::testing::ExitedWithCode(0), "child ok: record");
}

namespace
{

int kill_phase = 0;

/* After the script: the upper I/O stays dead; a reset brings it back. */
int kill_poll(void *data)
{
    if (kill_phase == 0) {
        if (c64_ram[DONE] != 0xA5)
            return 0;
        std::string bad = record_differs();
        if (bad.empty() && config_text() != std::string(64, '@'))
            bad = "the clock took a write: " + config_text();
        if (bad.empty() && mem_read(0xDE60) == 0x40)
            bad = "$DE60 shows the ROM";
        if (!bad.empty())
            c64machine_exit(false, bad);
        kill_phase = 1;
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        return 0;
    }
    c64machine_exit(mem_read(0xDE60) == 0x40 && mem_read(0x8000) == 0x00 && mem_read(MODE_REG) == 0x12,
                    "killed until the reset");
}

[[noreturn]] void child_kill(const std::string &roms, const std::vector<c64machine_setting_t> &settings,
                             const std::string &rom_file, const Script &s, const std::vector<int> &want)
{
    want_record = want;
    c64machine_start_with(roms, settings, {"-cartide", rom_file});
    enter_script(s);
    c64machine_poll(PAL_SECOND / 2, 5000, kill_poll, nullptr);
    c64machine_run();
}

} // namespace

TEST_F(Ide64Machine, ControlBitZeroKillsTheUpperIoAndThePortUntilAReset)
{
    const int B = basic_b800(roms);
    Script s;
    s.store(0x9800, 0xEE).store(CONTROL, 0x03).load(0x9800);
    s.store(MODE_16K, 0).load(0x9800).load(0xB800).load(MODE_REG);
    s.clock_write(0xC0, {0xA5}).store(CONTROL, 0x00).store(MODE_8K, 0).load(0x9800);
    std::string img = image("ide.hdd", 16);
    EXPECT_EXIT(child_kill(roms, with_image(img), rom, s, {0xEE, 0xEE, B, 0x13, 0xEE}),
                ::testing::ExitedWithCode(0), "child ok: killed until the reset");
}

/* ------------------------------------------------------------------------
 * The expansion unit beside the cartridge */

TEST_F(Ide64Machine, TheExpansionUnitAnswersInIoTwo)
{
    Script s;
    s.store(0xDF02, 0x5A).load(0xDF02).load(0xDF06).load(0xDF00).load(0xDF12);
    std::string img = image("ide.hdd", 16);
    EXPECT_EXIT(child_script(roms, with_image(img), {"-cartide", rom, "-reu"}, s,
                             {0x5A, 0xF8, 0x50, 0x5A}),
                ::testing::ExitedWithCode(0), "child ok: record");
}
