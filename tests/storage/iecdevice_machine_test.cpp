/* iecdevice_machine_test.cpp - the bus-level IEC device of unit 8 on the
 * booted machine with the free replacement ROMs, whose Kernal drives the
 * serial lines itself (no trap installs over it): BASIC commands are typed
 * at the prompt, and each is done when READY. follows it on the screen.
 * A BASIC program and a machine-code program are loaded from a disk
 * cc1541 wrote and run, "$" of a disk zemu formatted lands at $0801, a
 * program is saved and a file scratched through the command channel by a
 * small routine of Kernal calls (the free BASIC has no OPEN) - on a disk
 * image, checked by cbmconvert and cc1541, and in a host directory. Each
 * session runs in a child process. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/vdrive.h"
#include "storage/vdrive_fixture.h"
#include "storage/vdriveinternal.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

namespace
{

/* ------------------------------------------------------------------------
 * The programs on the media */


/* At $C000: OPEN 15,8,15,"S:HELLO" : CLOSE 15 through the Kernal's jump
   table, then $42 into $C0F0 to show it ran. */
const bytes_t CODE_PRG = {
    0x00, 0xC0,                   /* load address $C000 */
    0xA9, 0x0F,                   /* LDA #15 */
    0xA2, 0x08,                   /* LDX #8 */
    0xA0, 0x0F,                   /* LDY #15 */
    0x20, 0xBA, 0xFF,             /* JSR SETLFS */
    0xA9, 0x07,                   /* LDA #7 */
    0xA2, 0x20,                   /* LDX #<name */
    0xA0, 0xC0,                   /* LDY #>name */
    0x20, 0xBD, 0xFF,             /* JSR SETNAM */
    0x20, 0xC0, 0xFF,             /* JSR OPEN */
    0xA9, 0x0F,                   /* LDA #15 */
    0x20, 0xC3, 0xFF,             /* JSR CLOSE */
    0xA9, 0x42,                   /* LDA #$42 */
    0x8D, 0xF0, 0xC0,             /* STA $C0F0 */
    0x60,                         /* RTS */
    'S', ':', 'H', 'E', 'L', 'L', 'O'}; /* name, at $C020 */
const WORD CODE_MARK = 0xC0F0;

/* ------------------------------------------------------------------------
 * A session of typed commands, in the child */

void check(bool condition, const std::string &what)
{
    if (!condition)
        c64machine_exit(false, what + "\n" + c64machine_screen_text());
}

bool ram_holds(WORD addr, const bytes_t &bytes)
{
    for (size_t i = 0; i < bytes.size(); i++)
        if (c64_ram[(WORD)(addr + i)] != bytes[i])
            return false;
    return true;
}

/* A BASIC program's lines at `addr` as LOAD leaves them: every byte as
   given but the line links, which BASIC sets to its lines' addresses. */
bool basic_program_at(WORD addr, const bytes_t &program)
{
    size_t line = 0;
    while (line + 2 <= program.size()) {
        if (program[line] == 0 && program[line + 1] == 0)
            return ram_holds((WORD)(addr + line), bytes_t(program.begin() + (long)line,
                                                          program.end()));
        size_t end = line + 4;
        while (end < program.size() && program[end] != 0)
            end++;
        WORD next = (WORD)(addr + end + 1);
        if (c64_ram[(WORD)(addr + line)] != (BYTE)next
            || c64_ram[(WORD)(addr + line + 1)] != (BYTE)(next >> 8)
            || !ram_holds((WORD)(addr + line + 2),
                          bytes_t(program.begin() + (long)line + 2, program.begin() + (long)end + 1)))
            return false;
        line = end + 1;
    }
    return false;
}

/* A program's bytes without their load address, at it. */
void check_loaded(const bytes_t &prg)
{
    WORD addr = (WORD)(prg[0] | (prg[1] << 8));
    check(ram_holds(addr, bytes_t(prg.begin() + 2, prg.end())), "the program is in memory");
}

/* One command typed at the prompt; `done` runs once READY. follows it. */
struct Command {
    std::string text; /* as typed, without the RETURN */
    std::function<void()> done;
};

struct Session {
    std::vector<Command> commands;
    size_t next = 0;              /* the command to type */
    cycle_count_t typed_at = 0;   /* when the last one was typed */
    std::string timing_file;      /* one line per command: its text and cycles */
};

Session session;

int session_poll(void *data)
{
    Session &s = session;
    if (!c64machine_ready_after(s.next == 0 ? "" : s.commands[s.next - 1].text))
        return 0;
    if (s.next > 0) {
        const Command &done = s.commands[s.next - 1];
        FILE *f = fopen(s.timing_file.c_str(), "a");
        if (f != nullptr) {
            fprintf(f, "%s: %u cycles\n", done.text.c_str(), maincpu_clk - s.typed_at);
            fclose(f);
        }
        if (done.done)
            done.done();
    }
    if (s.next == s.commands.size())
        c64machine_exit(true, "session done");
    std::string line = s.commands[s.next].text + "\r";
    check(c64machine_type(line.c_str()) == 0, "typing " + line);
    s.typed_at = maincpu_clk;
    s.next++;
    return 0;
}

/* Starts the machine with unit 8's IEC device and no hardware drives,
   runs `setup`, then the commands. */
[[noreturn]] void run_session(const std::string &roms, std::vector<c64machine_setting_t> settings,
                              const std::function<void()> &setup, std::vector<Command> commands,
                              const std::string &timing_file)
{
    settings.insert(settings.begin(), {{"DriveTrueEmulation", "0"}, {"IECDevice8", "1"}});
    c64machine_start_with(roms, settings, {});
    if (setup)
        setup();
    session.commands = std::move(commands);
    session.timing_file = timing_file;
    c64machine_deadline(600u * C64MACHINE_PAL_SECOND, "session not done");
    c64machine_poll(C64MACHINE_PAL_SECOND / 2, C64MACHINE_PAL_FRAME, session_poll, nullptr);
    c64machine_run();
}

/* ------------------------------------------------------------------------
 * The fixture */

class IecDeviceMachine : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir_.ok());
    }

    void TearDown() override
    {
        std::string timing = TestTempDir::read(dir_.file("timing"));
        if (!timing.empty())
            std::printf("emulated time per command:\n%s", timing.c_str());
    }

    /* The session in a child; it must end well. */
    void session_ok(std::vector<c64machine_setting_t> settings, const std::function<void()> &setup,
                    std::vector<Command> commands)
    {
        settings.push_back({"LogFileName", dir_.file("zemu.log")});
        std::string timing = dir_.file("timing");
        EXPECT_EXIT(run_session(roms, settings, setup, commands, timing),
                    ::testing::ExitedWithCode(0), "child ok: session done");
    }

    /* A D64 by cc1541 with HELLO and CODE on it. */
    std::string cc1541_disk()
    {
        spit(dir_.file("hello.prg"), HELLO_PRG);
        spit(dir_.file("code.prg"), CODE_PRG);
        EXPECT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-n", "DISK", "-f", "hello", "-w",
                                            "hello.prg", "-f", "code", "-w", "code.prg",
                                            "disk.d64"}),
                  0);
        return dir_.file("disk.d64");
    }

    /* The commands of a disk session: the BASIC program loaded and run,
       saved as COPY, the code loaded to its address and run, which
       scratches HELLO. */
    static std::vector<Command> load_save_scratch(void)
    {
        return {
            {"LOAD\"HELLO\",8",
             [] {
                 check(basic_program_at(0x0801, bytes_t(HELLO_PRG.begin() + 2, HELLO_PRG.end())),
                       "the BASIC program at $0801");
             }},
            {"RUN",
             [] {
                 check(c64machine_screen_text().find(HELLO_OUTPUT) != std::string::npos,
                       "the program's output");
             }},
            {"SAVE\"COPY\",8", {}},
            {"LOAD\"CODE\",8,1", [] { check_loaded(CODE_PRG); }},
            {"SYS49152", [] { check(c64_ram[CODE_MARK] == 0x42, "the code ran"); }},
        };
    }

    TestTempDir dir_;
};

} // namespace

TEST_F(IecDeviceMachine, LoadsRunsSavesAndScratchesOnADiskImage)
{
    if (!have_tool("cc1541") || !have_tool("cbmconvert"))
        GTEST_SKIP() << "cc1541 or cbmconvert is not installed";
    std::string disk = cc1541_disk();
    session_ok({}, [disk] { check(attach_disk(8, disk.c_str()) == 0, "attach " + disk); },
               load_save_scratch());

    std::map<std::string, bytes_t> files = cbmconvert_unpack(dir_.path(), disk);
    EXPECT_EQ(files.count("hello.prg"), 0u) << "HELLO is scratched";
    ASSERT_EQ(files.count("copy.prg"), 1u);
    EXPECT_TRUE(files["copy.prg"] == HELLO_PRG) << "COPY holds the program with its address";
    ASSERT_EQ(files.count("code.prg"), 1u);
    EXPECT_TRUE(files["code.prg"] == CODE_PRG);
    EXPECT_EQ(run_tool_in(dir_.path(), {"cc1541", "-q", "-V", disk}), 0);
}

TEST_F(IecDeviceMachine, LoadsRunsSavesAndScratchesInAHostDirectory)
{
    std::string host = dir_.file("host");
    ASSERT_EQ(mkdir(host.c_str(), 0700), 0);
    spit(host + "/hello", HELLO_PRG);
    spit(host + "/code", CODE_PRG);
    session_ok({{"FSDevice8Dir", host}}, {}, load_save_scratch());

    std::vector<std::string> names = list_dir(host);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"COPY.P00", "code"}));
    std::string want("C64File\0COPY\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 26);
    want.append(HELLO_PRG.begin() + 0, HELLO_PRG.end());
    EXPECT_TRUE(TestTempDir::read(host + "/COPY.P00") == want) << "the P00 file differs";
}

/* The listing of a fresh disk: its 64 bytes less the load address. */
TEST_F(IecDeviceMachine, DirectoryOfAFreshDiskLandsAtBasicStart)
{
    std::string disk = dir_.file("fresh.d64");
    session_ok(
        {},
        [disk] {
            check(vdrive_internal_create_format_image(disk.c_str(), "TEST,AB", DISKIMAGE_TYPE_D64)
                      == 0,
                  "format");
            check(attach_disk(8, disk.c_str()) == 0, "attach");
        },
        {{"LOAD\"$\",8", [] {
              bytes_t listing = vdrive_listing(attach_get_vdrive(8));
              check(listing.size() == 64, "64 bytes of listing, not "
                                              + std::to_string(listing.size()));
              check(basic_program_at(0x0801, bytes_t(listing.begin() + 2, listing.end())),
                    "the listing at $0801");
          }}});
}
