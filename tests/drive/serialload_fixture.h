/* serialload_fixture.h - a program loaded over the serial bus from a
 * hardware-level 1541 running the project's synthetic DOS: the booted
 * machine on the free ROMs (whose Kernal speaks the bus itself), the
 * synthetic ROMs' folder on the system-file path, a D64 on unit 8, and
 * LOAD"*",8 then RUN typed at the prompt. The session runs in a child
 * process and ends it: well once the program is in memory byte for byte,
 * has run and its output stands on the screen (or, for a disk without a
 * file, once LOAD has reported an error). A test may hook a function
 * into the transfer (after the DOS has sent a given number of bytes), as a
 * snapshot taken in mid-load would. */
#ifndef ZEMU_TESTS_DRIVE_SERIALLOAD_FIXTURE_H
#define ZEMU_TESTS_DRIVE_SERIALLOAD_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/diskimage_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

/* The build folder of the synthetic drive ROMs. */
inline std::string driveroms_dir(void)
{
    return std::string(ZEMU_BINARY_DIR) + "/driveroms";
}

/* What the synthetic 1541 DOS keeps in drive RAM (dos1541.a65). */
#define DOS1541_DEVICE 0x0200
#define DOS1541_STATUS 0x0201
#define DOS1541_BLOCKS 0x0202
#define DOS1541_BYTES 0x0203

/* A BASIC program of `blocks` disk blocks (254 bytes each, the last one
   full but for its last bytes): 10 PRINT "<text>", then REM lines of
   filler, every line linked, with its load address $0801. */
inline bytes_t serialload_basic_program(const std::string &text, int blocks)
{
    bytes_t prg = {0x01, 0x08};
    size_t size = blocks <= 1 ? 0 : (size_t)blocks * 254 - 40;
    int number = 10;
    auto line = [&](BYTE token, const std::string &body) {
        WORD addr = (WORD)(0x0801 + prg.size() - 2);
        WORD next = (WORD)(addr + 4 + 1 + body.size() + 1);
        prg.insert(prg.end(), {(BYTE)next, (BYTE)(next >> 8), (BYTE)number, 0, token});
        prg.insert(prg.end(), body.begin(), body.end());
        prg.push_back(0);
        number += 10;
    };
    line(0x99, " \"" + text + "\"");
    while (prg.size() + 8 < size) {
        size_t room = std::min<size_t>(200, size - prg.size() - 7);
        std::string filler;
        for (size_t i = 0; i < room; i++)
            filler.push_back((char)('A' + (prg.size() + i) % 26));
        line(0x8F, filler); /* REM */
    }
    prg.push_back(0);
    prg.push_back(0);
    return prg;
}

/* The session's settings, which the child reads. */
struct SerialLoad {
    std::string roms;           /* the free ROMs' folder */
    std::string disk;           /* the D64 for unit 8 */
    std::string rom_file;       /* the 1541's ROM file in driveroms_dir() */
    int idle_method = 0;        /* "Drive8IdleMethod" */
    bytes_t program;            /* the first file, with its load address */
    std::string output;         /* what RUN prints */
    int last_track = 0;         /* the track of the file's last block (0: any) */
    bool no_file = false;       /* the disk has none: LOAD must fail */
    unsigned int hook_bytes = 0;        /* call hook once the DOS sent this many */
    void (*hook)(void) = nullptr;
    int stage = 0;              /* 0 boot, 1 loading, 2 running */
};

inline SerialLoad serialload;

[[noreturn]] inline void serialload_fail(const std::string &what)
{
    drive_t *drive = drive_contexts[0]->drive;
    const BYTE *ram = drive_contexts[0]->cpu_data->ram;
    char state[160];
    snprintf(state, sizeof state,
             "\ndrive: pc $%04X, half track %d, status $%02X, blocks %u, bytes %u\n",
             drive_contexts[0]->cpu->regs.pc, drive->half_track, ram[DOS1541_STATUS],
             ram[DOS1541_BLOCKS], ram[DOS1541_BYTES] | ram[DOS1541_BYTES + 1] << 8);
    c64machine_exit(false, what + state + c64machine_screen_text());
}

inline int serialload_poll(void *data)
{
    SerialLoad &s = serialload;
    const BYTE *ram = drive_contexts[0]->cpu_data->ram;
    unsigned int sent = ram[DOS1541_BYTES] | ram[DOS1541_BYTES + 1] << 8;
    if (s.hook != nullptr && sent >= s.hook_bytes) {
        void (*hook)(void) = s.hook;
        s.hook = nullptr;
        hook();
    }
    if (maincpu_clk > 200u * C64MACHINE_PAL_SECOND)
        serialload_fail("no end after 200 seconds in stage " + std::to_string(s.stage));
    switch (s.stage) {
    case 0:
        if (!c64machine_ready_after(""))
            return 0;
        if (c64machine_type("LOAD\"*\",8\r") != 0)
            serialload_fail("typing LOAD");
        s.stage = 1;
        return 0;
    case 1: {
        if (!c64machine_ready_after("LOAD"))
            return 0;
        if (s.no_file) {
            if (c64machine_screen_text().find("ERROR") == std::string::npos
                || ram[DOS1541_STATUS] != 62)
                serialload_fail("no error for a disk without a file");
            c64machine_exit(true, "loaded and ran");
        }
        const bytes_t &p = s.program;
        size_t size = p.size() - 2;
        WORD end = (WORD)(c64_ram[0x2D] | c64_ram[0x2E] << 8);
        for (size_t i = 0; i < size; i++)
            if (c64_ram[0x0801 + i] != p[i + 2])
                serialload_fail("the program differs at $" + std::to_string(0x0801 + i)
                                + " (byte " + std::to_string(i) + ")");
        if (end != 0x0801 + size)
            serialload_fail("the program's end is " + std::to_string(end));
        if (sent != p.size()) /* the load address too */
            serialload_fail("the DOS sent " + std::to_string(sent) + " bytes");
        if (ram[DOS1541_BLOCKS] != (p.size() + 253) / 254)
            serialload_fail("the DOS read " + std::to_string(ram[DOS1541_BLOCKS]) + " blocks");
        if (s.last_track != 0 && drive_contexts[0]->drive->half_track != 2 * s.last_track)
            serialload_fail("the head is not on track " + std::to_string(s.last_track));
        if (c64machine_type("RUN\r") != 0)
            serialload_fail("typing RUN");
        s.stage = 2;
        return 0;
    }
    default:
        if (!c64machine_ready_after("RUN"))
            return 0;
        if (c64machine_screen_text().find(s.output) == std::string::npos)
            serialload_fail("no output of the program");
        /* Method 2 ran the DOS with the idle patch in place, the others
           with the ROM's own bytes. */
        if ((drive_contexts[0]->drive->rom[0xEC9B & 0x7FFF] == 0x00) != (s.idle_method == 2))
            serialload_fail("the idle patch at $EC9B does not follow the idle method");
        c64machine_exit(true, "loaded and ran");
    }
}

/* The option that names a model's ROM file. */
inline const char *driveroms_option(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541II:
        return "-dos1541II";
    case DRIVE_TYPE_1570:
        return "-dos1570";
    case DRIVE_TYPE_1571:
        return "-dos1571";
    case DRIVE_TYPE_1571CR:
        return "-dos1571cr";
    case DRIVE_TYPE_1581:
        return "-dos1581";
    default:
        return "-dos1541";
    }
}

/* In the child: the machine started on the free ROMs with the synthetic
   ROMs' folder after them on the system-file path, a hardware drive of
   `type` on unit 8 whose ROM file `rom_file` is set by the model's option
   and loaded by drive start-up, idle method `idle_method`, `disk`
   attached, `settings` applied first. Ends the child when the drive is
   missing or its ROM is not the file's (16 KB files are mirrored). */
inline drive_t *driveroms_start(const std::string &roms, int type, const std::string &rom_file,
                                int idle_method, const std::string &disk,
                                std::vector<c64machine_setting_t> settings = {})
{
    c64machine_start_with(roms + ";" + driveroms_dir(), settings,
                          {"-truedrive", "-drive8type", std::to_string(type), "-drive8idle",
                           std::to_string(idle_method), driveroms_option(type), rom_file, "-8",
                           disk});
    drive_t *drive = drive_contexts[0]->drive;
    if (!drive_init_done || !drive->enabled || drive->type != type)
        c64machine_exit(false, "no hardware drive of type " + std::to_string(type) + " on unit 8");
    /* $C000-$CFFF: code of every synthetic ROM, no idle patch there. */
    bytes_t rom = slurp(driveroms_dir() + "/" + rom_file);
    if (rom.size() < 0x4000
        || memcmp(drive->rom + 0x4000, rom.data() + rom.size() - 0x4000, 0x1000) != 0)
        c64machine_exit(false, "the drive's ROM is not " + rom_file);
    return drive;
}

/* The session in the child: the machine started with the 1541 on unit 8
   and the disk, then the commands. */
[[noreturn]] inline void serialload_run(void)
{
    SerialLoad &s = serialload;
    driveroms_start(s.roms, DRIVE_TYPE_1541, s.rom_file, s.idle_method, s.disk);
    c64machine_deadline(300u * C64MACHINE_PAL_SECOND, "the session did not end");
    c64machine_poll(C64MACHINE_PAL_SECOND / 2, C64MACHINE_PAL_FRAME, serialload_poll, nullptr);
    c64machine_run();
}

/* The fixture: free ROMs and cc1541 needed; makes the disk. */
class SerialLoadTest : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        if (!have_tool("cc1541"))
            GTEST_SKIP() << "cc1541 is not installed";
        ASSERT_TRUE(dir_.ok());
        serialload = SerialLoad{};
        serialload.roms = roms;
        serialload.rom_file = "dos1541";
    }

    /* A D64 whose first file is `program`, written by cc1541 with its
       extra options (such as "-r", "24"), then a second file. */
    void make_disk(const bytes_t &program, const std::string &output,
                   std::vector<std::string> options = {})
    {
        spit(dir_.file("first.prg"), program);
        spit(dir_.file("second.prg"), HELLO_PRG);
        std::vector<std::string> args = {"cc1541", "-q", "-n", "SERIAL", "-f", "first"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-w", "first.prg", "-f", "second", "-w", "second.prg", "disk.d64"});
        ASSERT_EQ(run_tool_in(dir_.path(), args), 0);
        serialload.disk = dir_.file("disk.d64");
        serialload.program = program;
        serialload.output = output;
    }

    void load_ok(void)
    {
        EXPECT_EXIT(serialload_run(), ::testing::ExitedWithCode(0), "child ok: loaded and ran");
    }

    TestTempDir dir_;
};

#endif
