/* drivesnapshot_test.cpp - the drives' part of a machine snapshot on the
 * whole machine (free ROMs, hardware drives running a synthetic ROM): the
 * order and sizes of the modules, round trips that give the same file
 * again, corrupt modules refused with a reset, a newer "DRIVE" read, the
 * loaded ROM's bytes behind the idle patches after a restore, the
 * video standard taken from the snapshot without a reset, a restored raw
 * disk that writes nothing back, the IEEE-488 drives' chip modules, and a
 * drive reading the disk (alone, or in the middle of LOAD"*",8 on the
 * synthetic DOS) that goes on after a restore in a new process exactly as
 * it would have.
 *
 * Every child starts the machine, runs it and acts between two main-CPU
 * instructions (a trap requested at a clock), as the menu does; files
 * pass between the children through the test's folder. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/machine.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/serialload_fixture.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/c64.h"
#include "machine/c64snapshot.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/viacore.h"
#include "peripherals/cart.h"
#include "storage/attach.h"
#include "storage/diskimage_fixture.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

// The 16 KB drive program as bytes linked into the test, which write_roms turns into the drives'
// ROM files and byte_loop searches for the place where the drive waits for the disk. It is mapped
// at $C000-$FFFF, so byte i sits at address $C000 + i; SetUp insists on exactly $4000 bytes
// because those sums depend on it.
extern const unsigned char a65_drvsnap_drv[];
extern const size_t a65_drvsnap_drv_size;

namespace
{

// The sizes are whole images of 256-byte sectors without error bytes: 683 sectors for the D64,
// 1,366 for the D71 and 3,200 for the D81.
#define D64_BYTES 174848u
#define D71_BYTES 349696u
#define D81_BYTES 819200u
// Main-CPU cycles in one NTSC second. The PAL machine also counts with it after a restore, so that
// both runs stop at the same clock.
#define NTSC_SECOND 1022730u

/* ------------------------------------------------------------------------ */
/* Snapshot files */

struct Module {
    std::string name;
    int major, minor;
    // Kept as an offset and not a pointer, so it still fits a copy of the file. Once bytes are
    // erased, the offsets of the modules behind them are out of date and the list has to be made
    // again.
    size_t header; /* file offset of the module header */
    size_t size;   /* data bytes */
};

// Walks the chain of modules by their size fields: the name comes first, the version is at 16 and
// 17, and the size at 18 is four bytes, low byte first. The size in the file counts the module's
// header, the one in the list does not.
std::vector<Module> modules_of(const bytes_t &file)
{
    std::vector<Module> list;
    size_t pos = SNAPSHOT_HEADER_LEN;
    while (pos + SNAPSHOT_MODULE_HEADER_LEN <= file.size()) {
        // The name field is padded with zeros, so it is cut at the first one; otherwise a
        // comparison with a plain name would fail on the padding.
        std::string name((const char *)&file[pos], SNAPSHOT_MODULE_NAME_LEN);
        name.resize(strnlen(name.c_str(), SNAPSHOT_MODULE_NAME_LEN));
        const BYTE *sz = &file[pos + 18];
        size_t size = sz[0] | sz[1] << 8 | sz[2] << 16 | (size_t)sz[3] << 24;
        // A size smaller than the header cannot be right, and a size of 0 would keep pos where it
        // is and loop for ever.
        if (size < SNAPSHOT_MODULE_HEADER_LEN)
            break;
        list.push_back(
            {name, file[pos + 16], file[pos + 17], pos, size - SNAPSHOT_MODULE_HEADER_LEN});
        pos += size;
    }
    return list;
}

// The pointer goes into the caller's list, so it is good for as long as that vector lives and is
// not changed. With two modules of one name the first is found.
const Module *find_module(const std::vector<Module> &list, const std::string &name)
{
    for (const Module &m : list)
        if (m.name == name)
            return &m;
    return nullptr;
}

/* The file offset of a module's data byte. */
size_t data_at(const bytes_t &file, const std::string &name, size_t offset)
{
    // The file is parsed again on each call, so the offset is right even after an earlier edit
    // moved the modules.
    std::vector<Module> list = modules_of(file);
    const Module *m = find_module(list, name);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // one. A name that is not found fails the test and gives offset 0.
    EXPECT_NE(m, nullptr) << name;
    return m == nullptr ? 0 : m->header + SNAPSHOT_MODULE_HEADER_LEN + offset;
}

// Low byte first, as modules_of reads the size field: $1234 is stored as $34, $12.
void put_word(bytes_t &file, size_t at, WORD v)
{
    file[at] = (BYTE)v;
    file[at + 1] = (BYTE)(v >> 8);
}

void put_dword(bytes_t &file, size_t at, DWORD v)
{
    put_word(file, at, (WORD)v);
    put_word(file, at + 2, (WORD)(v >> 16));
}

/* The module's last data byte removed, its size field following. */
void truncate_module(bytes_t &file, const std::string &name)
{
    std::vector<Module> list = modules_of(file);
    const Module *m = find_module(list, name);
    ASSERT_NE(m, nullptr) << name;
    // The modules behind move down by one byte and the chain stays intact, so the reader meets a
    // well-formed module that is one byte short, not a broken file. The header lies before the
    // erased byte, so m->header is still right for the size field below.
    file.erase(file.begin() + (long)(m->header + SNAPSHOT_MODULE_HEADER_LEN + m->size - 1));
    put_dword(file, m->header + 18, (DWORD)(m->size - 1 + SNAPSHOT_MODULE_HEADER_LEN));
}

/* Offsets in "DRIVE": the standard, then unit records of 46 bytes. */
#define REC(unit, field) (4 + 46 * (unit) + (field))
#define F_CPU_SPEED 13
#define F_HALF_TRACK 14
#define F_HEAD_OFFSET 24
#define F_ZONE 38
#define F_TYPE 42

/* ------------------------------------------------------------------------ */
/* The machine */

/* The drive ROM files of the family's models: drvsnap_drv.a65 at
   $C000-$FFFF (below it zeros in the 32 KB ones), the 1541's with bytes of
   its own where the idle patches go. */
#define ROM_IDLE_BYTES {0x11, 0x22, 0x33, 0x44, 0x55} /* $EC9B, $EAE4, $EAE5, $EAE8, $EAE9 */
// In the order of ROM_IDLE_BYTES: the two lists are walked with one index, so a change to one
// needs the same change to the other.
const WORD rom_idle_addr[5] = {0xEC9B, 0xEAE4, 0xEAE5, 0xEAE8, 0xEAE9};

// Makes the ROM files the children start from. The 1541's five bytes differ from each other and
// from the program's copy in the other files, so the idle test can tell which byte came back at
// which address.
void write_roms(const TestTempDir &files)
{
    std::string program((const char *)a65_drvsnap_drv, a65_drvsnap_drv_size);
    std::string rom1541 = program;
    const BYTE idle[5] = ROM_IDLE_BYTES;
    for (int i = 0; i < 5; i++)
        rom1541[rom_idle_addr[i] - 0xC000] = (char)idle[i];
    files.write("dos1541", rom1541);
    files.write("d1541II", program);
    for (const char *name : {"dos1570", "dos1571", "d1571cr", "dos1581"})
        files.write(name, std::string(0x4000, '\0') + program);
}

// A failure ends the child with the path in its message, so the callers need no check of their own
// and go on only with the disk attached.
void attach(unsigned int unit, const std::string &path)
{
    if (attach_disk(unit, path.c_str()) < 0)
        c64machine_exit(false, "attach " + path);
}

/* fn runs between two instructions once the main clock reaches clk. */
void (*trap_fn)(void);

void trap_run(WORD pc, void *data)
{
    trap_fn();
}

int trap_poll(void *data)
{
    // The poll only asks for the trap; the CPU takes it between two instructions, where registers,
    // clock and memory agree and a snapshot can be written or read. Returning 1 ends the poll, so
    // fn runs once.
    interrupt_maincpu_trigger_trap(trap_run, nullptr);
    return 1;
}

// The steps of a child are chained with this: each step does its work and either ends the child or
// names the next function and its clock. The clock is absolute, so a wait is written as
// maincpu_clk plus the cycles.
void at(cycle_count_t clk, void (*fn)(void))
{
    trap_fn = fn;
    c64machine_poll(clk, 1, trap_poll, nullptr);
}

[[noreturn]] void run(void)
{
    // Without a deadline, a child whose trap never comes would run on and hang the test.
    c64machine_deadline(30 * C64MACHINE_PAL_SECOND, "the child did not finish");
    c64machine_run();
}

/* What a child needs from its parent. */
struct Job {
    std::string dir;
    std::string rom_path; /* the computer's ROMs, then the drives' */
    std::string snapshot; /* the file to write or read */
    std::string other;    /* a second file */
    int save_roms = 1, save_disks = 1;
    // Also a switch: in the transfer and load tests empty means the run that records its state and
    // "compare" the one that is checked against it, and pal_restore goes on to a comparison only
    // for "compare".
    std::string expect;   /* what the check wants (a log line) */
    bool refused = false; /* the read must fail */
} job;

/* Units 8 and 9 as the settings make them, on the family's ROM files. */
void start(const std::vector<c64machine_setting_t> &settings)
{
    c64machine_start_with(job.rom_path, settings, {});
}

void save(const std::string &name)
{
    if (c64_snapshot_write_modules(name.c_str(), job.save_roms, job.save_disks, 0) < 0)
        c64machine_exit(false, "the snapshot " + name + " was not written");
}

void load(const std::string &name)
{
    if (c64_snapshot_read_modules(name.c_str(), 0) < 0)
        c64machine_exit(false, "the snapshot " + name + " was not read");
}

bool reset_requested(void)
{
    // The request is a pending flag until the CPU acts on it, so this has to be asked in the same
    // trap as the read that may have caused it.
    return (maincpu_int_status->global_pending_int & INTFLAG_RESET) != 0;
}

class DriveSnapshot : public FreeRomsTest
{
  protected:
    TestTempDir tmp;
    TestTempDir rom_files; /* a folder on the system-file path */

    void SetUp() override
    {
        FreeRomsTest::SetUp();
        // A skip in the base class leaves only the base's SetUp, so it has to be asked for again
        // before the ROM files are made.
        if (IsSkipped())
            return;
        ASSERT_TRUE(tmp.ok() && rom_files.ok());
        ASSERT_EQ(a65_drvsnap_drv_size, 0x4000u);
        write_roms(rom_files);
        // The job is global and outlives a test, so values such as refused or expect from the test
        // before have to be cleared.
        job = Job();
        job.rom_path = roms + ";" + rom_files.path();
        job.dir = tmp.path();
        job.snapshot = tmp.file("snap.zsn");
    }

    // Makes an image of noise that depends on size and seed alone, so a test can make the same
    // bytes again to see whether the file was changed, and different seeds give disks that can be
    // told apart.
    std::string disk(const std::string &name, size_t size, unsigned int seed)
    {
        std::string path = tmp.file(name);
        spit(path, noise(size, seed));
        return path;
    }
};

/* ------------------------------------------------------------------------ */
/* Module order */

void save_and_exit(void)
{
    save(job.snapshot);
    c64machine_exit(true, "saved");
}

// Unit 8 is the one whose place in the file depends on true_drive: as a hardware drive its disk is
// saved as a raw GCR image, otherwise as a virtual drive's image beside those of units 10 and 11.
[[noreturn]] void child_order(int true_drive)
{
    start({{"DriveTrueEmulation", std::to_string(true_drive)}});
    attach(8, job.dir + "/8.d64");
    attach(10, job.dir + "/10.d64");
    attach(11, job.dir + "/11.d64");
    at(C64MACHINE_PAL_SECOND, save_and_exit);
    run();
}

/* The modules between the SID's and the video chip's. */
std::vector<Module> drive_part(const bytes_t &file)
{
    std::vector<Module> list = modules_of(file), part;
    bool in = false;
    for (const Module &m : list) {
        if (m.name == "VIC-II")
            break;
        // The flag is set after this test, so the module that opens the range stays out of it.
        // CIA2 opens it already, which is why the SID's own modules have to be passed over by
        // name.
        if (in && m.name != "SID" && m.name != "SIDEXTENDED")
            part.push_back(m);
        if (m.name == "CIA2" || m.name == "SID" || m.name == "SIDEXTENDED")
            in = true;
    }
    return part;
}

TEST_F(DriveSnapshot, AHardware1541WritesItsModulesInOrderAndTheVirtualDrivesWithout)
{
    disk("8.d64", D64_BYTES, 1);
    disk("10.d64", D64_BYTES, 2);
    disk("11.d64", D64_BYTES, 3);

    EXPECT_EXIT(child_order(1), ::testing::ExitedWithCode(0), "child ok");
    struct Want {
        const char *name;
        int major, minor;
        size_t size; /* 0: any */
    };
    // The fixed sizes can be worked out: "DRIVE" is 4 + 2 * 46 = 96 bytes, and GCRIMAGE0 is 2 * 70
    // * 7928 = 1,109,920 bytes followed by 70 track sizes of four bytes, 1,110,200 in all.
    const Want want[] = {{"VDRIVEIMAGE10", 0, 0, 0}, {"VDRIVEIMAGE11", 0, 0, 0},
                         {"DRIVE", 1, 0, 96},        {"DRIVECPU0", 1, 1, 2103},
                         {"1541VIA1D0", 0, 0, 0},    {"VIA2D0", 0, 0, 0},
                         {"GCRIMAGE0", 1, 0, 1110200}, {"DRIVEROM0", 1, 0, 16384}};
    std::vector<Module> part = drive_part(slurp(job.snapshot));
    std::string names;
    for (const Module &m : modules_of(slurp(job.snapshot)))
        names += m.name + " ";
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists. The
    // names of all modules go into the message to show what was written instead.
    ASSERT_EQ(part.size(), sizeof want / sizeof want[0]) << names;
    for (size_t i = 0; i < part.size(); i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(part[i].name, want[i].name);
        if (want[i].size != 0) {
            EXPECT_EQ(part[i].major, want[i].major);
            EXPECT_EQ(part[i].minor, want[i].minor);
            EXPECT_EQ(part[i].size, want[i].size);
        }
    }

    // The second child writes over the same snapshot file. With the hardware drives off, no
    // "DRIVE", CPU, chip or ROM module may be left, and unit 8's disk joins the virtual ones in
    // unit order.
    EXPECT_EXIT(child_order(0), ::testing::ExitedWithCode(0), "child ok");
    names.clear();
    for (const Module &m : drive_part(slurp(job.snapshot)))
        names += m.name + " ";
    EXPECT_EQ(names, "VDRIVEIMAGE8 VDRIVEIMAGE10 VDRIVEIMAGE11 ");
}

/* ------------------------------------------------------------------------ */
/* Round trips */

struct RoundTrip {
    const char *name;
    // The values have to be plain decimal numbers, because trip_second reads the resources as
    // integers and compares their text with these strings.
    std::vector<c64machine_setting_t> settings;
    const char *image; /* on unit 8 */
    size_t image_size;
    void (*prepare)(void); /* before the first snapshot, NULL none */
};

void PrintTo(const RoundTrip &t, std::ostream *os)
{
    *os << t.name;
}

// Set by the parent before the children start, since the functions run as traps take no arguments.
const RoundTrip *trip;

/* A 1571 on side 1 at 2 MHz, as its DOS sets VIA1 port A. */
void side1_fast(void)
{
    drive_context_t *drv = drive_contexts[0];
    // Brings the drive's CPU up to the main clock first, so that the two stores happen at the
    // drive's present time and not in its past.
    drivecpu_execute(drv, maincpu_clk);
    // Register 3 is the VIA's data direction for port A and register 1 the port itself. Making
    // bits 2 and 5 outputs first means the second store really drives them: bit 2 picks the side
    // and bit 5 the 2 MHz clock.
    viacore_store(drv->via1_1541, 3, 0x24);
    viacore_store(drv->via1_1541, 1, 0x24);
    if (drv->drive->side != 1 || drv->drive->cpu_speed != 2)
        c64machine_exit(false, "the 1571 is not on side 1 at 2 MHz");
}

void trip_first(void)
{
    save(job.snapshot);
    c64machine_exit(true, "first");
}

void trip_prepare(void)
{
    trip->prepare();
    // The quarter second lets the drive run in its new state, so the snapshot holds a drive at
    // work on side 1 at 2 MHz and not one switched a moment ago.
    at(maincpu_clk + C64MACHINE_PAL_SECOND / 4, trip_first);
}

[[noreturn]] void child_trip_first(void)
{
    start(trip->settings);
    attach(8, job.dir + "/" + trip->image);
    at(C64MACHINE_PAL_SECOND, trip->prepare != nullptr ? trip_prepare : trip_first);
    run();
}

void trip_second(void)
{
    // Read and written again within one trap: no instruction runs in between, so any byte that
    // differs was lost or changed by the restore or the save.
    load(job.snapshot);
    save(job.other);
    // This child was started without settings, so the values found here can only have come from
    // the snapshot.
    for (const c64machine_setting_t &s : trip->settings) {
        int value = 0;
        resources_get_value(s.name.c_str(), &value);
        if (std::to_string(value) != s.value)
            c64machine_exit(false, s.name + " reads back as " + std::to_string(value));
    }
    if (trip->image_size == D81_BYTES) {
        /* The sectors went into a temporary image, gone with the disk. */
        const char *name = attach_get_disk_name(8);
        struct stat st;
        if (name == nullptr || stat(name, &st) != 0 || (size_t)st.st_size != D81_BYTES)
            c64machine_exit(false, "no temporary D81 attached");
        // A copy, since the path is needed again after the detach to see that the file is gone.
        std::string temp = name;
        if (temp.find(job.dir) == 0)
            c64machine_exit(false, "the original image is attached");
        attach_detach_disk(8);
        if (stat(temp.c_str(), &st) == 0)
            c64machine_exit(false, "the temporary image " + temp + " outlives its detach");
    }
    c64machine_exit(true, "second");
}

[[noreturn]] void child_trip_second(void)
{
    start({});
    at(C64MACHINE_PAL_SECOND / 2, trip_second);
    run();
}

class DriveSnapshotRoundTrip : public DriveSnapshot, public ::testing::WithParamInterface<RoundTrip>
{
};

TEST_P(DriveSnapshotRoundTrip, SavingALoadedSnapshotGivesTheSameFile)
{
    trip = &GetParam();
    disk(trip->image, trip->image_size, 7);
    job.other = tmp.file("again.zsn");
    EXPECT_EXIT(child_trip_first(), ::testing::ExitedWithCode(0), "child ok");
    EXPECT_EXIT(child_trip_second(), ::testing::ExitedWithCode(0), "child ok");
    bytes_t first = slurp(job.snapshot), second = slurp(job.other);
    // Two empty files would also be equal, so the first has to have a plausible size before the
    // comparison means something.
    EXPECT_GT(first.size(), 100000u);
    EXPECT_TRUE(first == second) << "the second file differs";
}

INSTANTIATE_TEST_SUITE_P(
    Models, DriveSnapshotRoundTrip,
    ::testing::Values(RoundTrip{"1541", {{"Drive8Type", "1541"}}, "disk.d64", D64_BYTES, nullptr},
                      RoundTrip{"1571", {{"Drive8Type", "1571"}, {"Drive9Type", "1573"}},
                                "disk.d71", D71_BYTES, side1_fast},
                      RoundTrip{"1581", {{"Drive8Type", "1581"}}, "disk.d81", D81_BYTES, nullptr}),
    [](const ::testing::TestParamInfo<RoundTrip> &info) { return std::string(info.param.name); });

/* ------------------------------------------------------------------------ */
/* Corrupt modules and a newer one */

/* The snapshot of a 1541 with its raw disk and ROM, made once. */
[[noreturn]] void child_make_1541(void)
{
    start({});
    attach(8, job.dir + "/disk.d64");
    at(C64MACHINE_PAL_SECOND, save_and_exit);
    run();
}

void read_expecting(void)
{
    // The capture has to be in place before the read, since the reason for a refusal is found only
    // in the log.
    LogCapture capture;
    int rc = c64_snapshot_read_modules(job.snapshot.c_str(), 0);
    bool reset = reset_requested();
    bool logged = capture.text().find(job.expect) != std::string::npos;
    // A refused module must give -1 and a pending reset, because the modules before it have
    // already been loaded and the machine is half restored. An accepted file must give 0 and no
    // reset. In both cases the expected log line has to be there too.
    bool want_rc = job.refused ? rc == -1 && reset : rc == 0 && !reset;
    c64machine_exit(want_rc && logged, "rc " + std::to_string(rc)
                                           + (reset ? ", reset" : ", no reset") + "\n"
                                           + capture.text());
}

[[noreturn]] void child_read(void)
{
    start({});
    at(C64MACHINE_PAL_SECOND / 2, read_expecting);
    run();
}

struct Corruption {
    const char *what;
    const char *logged;
    void (*apply)(bytes_t &file);
};

// Each entry spoils one thing in a good file and names the log line it must cause, so a refusal
// for another reason does not pass. The track sizes start after 2 * 70 * 7928 bytes; entry 17
// belongs to track 18, and 8,000 is more than a row's 7,928 bytes.
const Corruption corruptions[] = {
    {"a track size of 8,000", "track size 8000 is too large",
     [](bytes_t &f) { put_dword(f, data_at(f, "GCRIMAGE0", 2 * 70 * 7928 + 4 * 17), 8000); }},
    {"a head offset at its row's size", "unit 8 has head offset",
     [](bytes_t &f) {
         size_t sizes = data_at(f, "GCRIMAGE0", 2 * 70 * 7928);
         size_t row = sizes + 4 * 19; /* track 20, where the program put the head */
         // Two bytes are enough, as a track size is at most 7,928. Valid head offsets run from 0
         // to size - 1, so the size itself is the first value that has to be refused.
         DWORD size = f[row] | f[row + 1] << 8;
         put_dword(f, data_at(f, "DRIVE", REC(0, F_HEAD_OFFSET)), size);
     }},
    {"half track 200 on a 1541", "unit 8 has half track 200,",
     [](bytes_t &f) { put_word(f, data_at(f, "DRIVE", REC(0, F_HALF_TRACK)), 200); }},
    {"zone position 5", "unit 8 has zone position 5,",
     [](bytes_t &f) { put_dword(f, data_at(f, "DRIVE", REC(0, F_ZONE)), 5); }},
    {"type 1234", "unit 8 has type 1234,",
     [](bytes_t &f) { put_dword(f, data_at(f, "DRIVE", REC(0, F_TYPE)), 1234); }},
    {"a 2040 on unit 9", "unit 9 has type 2040,",
     [](bytes_t &f) { put_dword(f, data_at(f, "DRIVE", REC(1, F_TYPE)), 2040); }},
    {"cpu_speed 3", "unit 8 has clock multiplier 3,",
     [](bytes_t &f) { f[data_at(f, "DRIVE", REC(0, F_CPU_SPEED))] = 3; }},
    {"a truncated DRIVE", "DRIVE has 95 bytes, not 96.",
     [](bytes_t &f) { truncate_module(f, "DRIVE"); }},
    {"a truncated GCRIMAGE0", "GCRIMAGE0 has 1110199 bytes, not 1110200.",
     [](bytes_t &f) { truncate_module(f, "GCRIMAGE0"); }},
    {"a truncated DRIVEROM0", "DRIVEROM0 has 16383 bytes, not 16384.",
     [](bytes_t &f) { truncate_module(f, "DRIVEROM0"); }},
};

TEST_F(DriveSnapshot, EachCorruptModuleIsRefusedAndTheMachineResets)
{
    disk("disk.d64", D64_BYTES, 5);
    EXPECT_EXIT(child_make_1541(), ::testing::ExitedWithCode(0), "child ok");
    const bytes_t good = slurp(job.snapshot);
    job.refused = true;
    for (const Corruption &c : corruptions) {
        SCOPED_TRACE(c.what);
        job.expect = c.logged;
        // Every case starts from a fresh copy of the good file, so the faults do not add up.
        bytes_t bad = good;
        c.apply(bad);
        // A corruption that happens to write the value already there would test nothing.
        ASSERT_NE(bad, good);
        spit(job.snapshot, bad);
        EXPECT_EXIT(child_read(), ::testing::ExitedWithCode(0), "child ok");
    }
}

[[noreturn]] void child_make_1581(void)
{
    start({{"Drive8Type", "1581"}});
    attach(8, job.dir + "/disk.d81");
    at(C64MACHINE_PAL_SECOND, save_and_exit);
    run();
}

TEST_F(DriveSnapshot, AControllersImageOfAnUnknownTypeOrSizeIsRefused)
{
    disk("disk.d81", D81_BYTES, 4);
    EXPECT_EXIT(child_make_1581(), ::testing::ExitedWithCode(0), "child ok");
    const bytes_t good = slurp(job.snapshot);
    job.refused = true;

    bytes_t bad = good;
    // The module starts with the image type as a word, and the sectors make up its end. That is
    // why the cut in the second half of the test shortens the sectors and leaves the type alone.
    put_word(bad, data_at(bad, "IMAGE0", 0), 1234);
    spit(job.snapshot, bad);
    job.expect = "Snapshot of disk image unknown (type 1234)";
    EXPECT_EXIT(child_read(), ::testing::ExitedWithCode(0), "child ok");

    /* Sectors cut short. */
    bad = good;
    truncate_module(bad, "IMAGE0");
    spit(job.snapshot, bad);
    job.expect = "Snapshot module IMAGE0 has 819199 bytes of sectors for 819200.";
    EXPECT_EXIT(child_read(), ::testing::ExitedWithCode(0), "child ok");
}

TEST_F(DriveSnapshot, ANewerDriveModuleIsReportedAndRead)
{
    disk("disk.d64", D64_BYTES, 5);
    EXPECT_EXIT(child_make_1541(), ::testing::ExitedWithCode(0), "child ok");
    bytes_t file = slurp(job.snapshot);
    // Byte 17 of the header is the minor version, so 1.0 becomes 1.1 while the data stays as it
    // was. The list is a temporary that lives to the end of this statement; the pointer into it
    // must not be kept any longer.
    file[find_module(modules_of(file), "DRIVE")->header + 17] = 1;
    spit(job.snapshot, file);
    job.expect = "Snapshot module version (1.1) newer than 1.0.";
    EXPECT_EXIT(child_read(), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------ */
/* The video standard */

/* The RAM and the text screen, with the main clock they were taken at. */
std::string machine_state(void)
{
    // The clock comes first, so two runs that stopped at different instructions differ even if
    // screen and RAM are the same. The RAM is added with its length because it contains zero
    // bytes.
    return std::to_string(maincpu_clk) + "\n" + c64machine_screen_text()
           + std::string((const char *)c64_ram, 0x10000);
}

void ntsc_dump(void)
{
    std::string state = machine_state();
    spit(job.other, bytes_t(state.begin(), state.end()));
    c64machine_exit(true, "dumped");
}

void ntsc_save(void)
{
    save(job.snapshot);
    // Counted from the clock in the snapshot. The restored machine gets that clock back and adds
    // the same number, so both states are taken at the same cycle.
    at(maincpu_clk + NTSC_SECOND, ntsc_dump);
}

/* An NTSC machine saves after a second and dumps its state a second
   later. */
[[noreturn]] void child_ntsc(int true_drive)
{
    start({{"MachineVideoStandard", "-2"}, {"DriveTrueEmulation", std::to_string(true_drive)}});
    at(NTSC_SECOND, ntsc_save);
    run();
}

void pal_compare(void)
{
    c64machine_exit(machine_state() == TestTempDir::read(job.other),
                    "the state a second after the restore differs from the NTSC machine's");
}

void pal_restore(void)
{
    int rc = c64_snapshot_read_modules(job.snapshot.c_str(), 0);
    int standard = 0;
    resources_get_value("MachineVideoStandard", &standard);
    // The factor is part of the check because a restore that switched the video standard but not
    // the drives' clock ratio would let them drift apart: 65536 * 1,000,000 / 1,022,730, rounded
    // down, is 64079.
    if (rc != 0 || standard != MACHINE_SYNC_NTSC || drive_sync_factor != 64079 || reset_requested())
        c64machine_exit(false, "rc " + std::to_string(rc) + ", standard "
                                   + std::to_string(standard) + ", drive factor "
                                   + std::to_string(drive_sync_factor)
                                   + (reset_requested() ? ", reset" : ""));
    if (job.expect == "compare")
        at(maincpu_clk + NTSC_SECOND, pal_compare);
    else
        c64machine_exit(true, "NTSC");
}

void pal_refuse(void)
{
    // RAM, registers and clock are copied before the read, to show that a snapshot without a
    // matching standard is turned down before anything is loaded. That is why no reset may be
    // pending here, unlike after a corrupt module.
    std::string ram((const char *)c64_ram, 0x10000);
    mos6510_regs_t regs = maincpu_regs;
    cycle_count_t clk = maincpu_clk;
    LogCapture capture;
    int rc = c64_snapshot_read_modules(job.snapshot.c_str(), 0);
    bool logged = capture.text().find("Snapshot matches no video standard.") != std::string::npos;
    bool same = ram == std::string((const char *)c64_ram, 0x10000) && clk == maincpu_clk
                && memcmp(&regs, &maincpu_regs, sizeof regs) == 0;
    c64machine_exit(rc == -1 && logged && same && !reset_requested(),
                    "rc " + std::to_string(rc) + (same ? "" : ", the machine changed")
                        + (reset_requested() ? ", reset" : "") + "\n" + capture.text());
}

[[noreturn]] void child_pal(void (*fn)(void))
{
    start({});
    at(C64MACHINE_PAL_SECOND / 2, fn);
    run();
}

TEST_F(DriveSnapshot, AnNtscSnapshotGoesOnAsNtscOnAPalMachineWithoutAReset)
{
    job.other = tmp.file("ntsc.state");
    EXPECT_EXIT(child_ntsc(1), ::testing::ExitedWithCode(0), "child ok");
    EXPECT_EXIT(child_pal(pal_restore), ::testing::ExitedWithCode(0), "child ok: NTSC");

    /* Without hardware drives there is no "DRIVE": the raster position
       tells the standard. */
    EXPECT_EXIT(child_ntsc(0), ::testing::ExitedWithCode(0), "child ok");
    job.expect = "compare";
    EXPECT_EXIT(child_pal(pal_restore), ::testing::ExitedWithCode(0), "child ok");

    bytes_t file = slurp(job.snapshot);
    // The file is the one saved without hardware drives, so no "DRIVE" module can give the
    // standard and the changed byte in the video chip's module leaves nothing to match.
    file[data_at(file, "VIC-II", 1116)] = 70;
    spit(job.snapshot, file);
    EXPECT_EXIT(child_pal(pal_refuse), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------ */
/* A restored raw disk */

void write_after_restore(void)
{
    load(job.snapshot);
    drive_t *drive = drive_contexts[0]->drive;
    // The restored disk consists of raw tracks with no image file behind it. If the drive still
    // pointed to the image attached before the restore, the next write-back would put the
    // snapshot's track into that file.
    if (drive->image != nullptr || !drive->gcr_loaded)
        c64machine_exit(false, "the restored disk is not the snapshot's");
    /* The track under the head changed, as a write through VIA2 leaves
       it; stepping away writes a track back. */
    drive->track_dirty = 1;
    drive_move_head(2, drive);
    // Called directly as well, so the result does not depend on the head movement alone to trigger
    // the write-back.
    drive_gcr_data_writeback(drive);
    c64machine_exit(true, "written");
}

[[noreturn]] void child_write_after_restore(void)
{
    start({});
    attach(8, job.other);
    at(C64MACHINE_PAL_SECOND / 2, write_after_restore);
    run();
}

TEST_F(DriveSnapshot, ARestoredRawDiskWritesNothingBackIntoTheAttachedImage)
{
    disk("disk.d64", D64_BYTES, 5);
    job.other = disk("other.d64", D64_BYTES, 6);
    EXPECT_EXIT(child_make_1541(), ::testing::ExitedWithCode(0), "child ok");
    bytes_t before = slurp(job.other);
    EXPECT_EXIT(child_write_after_restore(), ::testing::ExitedWithCode(0), "child ok");
    // Two files could be hit by a wrong write: the one attached when the snapshot was read and the
    // one the snapshot was made from. Both have to be unchanged, byte for byte.
    EXPECT_TRUE(slurp(job.other) == before);
    EXPECT_TRUE(slurp(tmp.file("disk.d64")) == noise(D64_BYTES, 5));
}

/* ------------------------------------------------------------------------ */
/* IEEE-488 drives */

/* A 2031 or an 8050 on unit 8 behind the interface cartridge (a blank
   ROM), running the build's synthetic DOS. */
int ieee_type;

void ieee_start(void)
{
    cart_current_type = CARTRIDGE_IEEE488;
    c64machine_start_with(job.rom_path + ";" + std::string(ZEMU_BINARY_DIR) + "/driveroms",
                          {{"VirtualDevices", "0"}},
                          {"-cartieee488", job.dir + "/ieee488.bin", "-drive8type",
                           std::to_string(ieee_type)});
    // An option that was not accepted would leave another type or a drive that is off, and the
    // module list would then be that of the wrong machine.
    if (drive_contexts[0]->drive->type != ieee_type || !drive_contexts[0]->drive->enabled)
        c64machine_exit(false, "no IEEE-488 drive on unit 8");
}

void ieee_first(void)
{
    if (c64_write_snapshot(job.snapshot.c_str(), 1, 1, 0) < 0)
        c64machine_exit(false, "not written");
    c64machine_exit(true, "first");
}

[[noreturn]] void child_ieee_first(void)
{
    ieee_start();
    at(C64MACHINE_PAL_SECOND, ieee_first);
    run();
}

void ieee_second(void)
{
    // Both calls are made in one trap, as in trip_second, so the two files have to be equal. The
    // write is not tried if the read fails.
    if (c64_read_snapshot(job.snapshot.c_str(), 0) < 0
        || c64_write_snapshot(job.other.c_str(), 1, 1, 0) < 0)
        c64machine_exit(false, "not read and written again");
    c64machine_exit(true, "second");
}

[[noreturn]] void child_ieee_second(void)
{
    ieee_start();
    at(C64MACHINE_PAL_SECOND / 2, ieee_second);
    run();
}

class DriveSnapshotIeee : public DriveSnapshot,
                          public ::testing::WithParamInterface<std::pair<int, const char *>>
{
};

TEST_P(DriveSnapshotIeee, ItsChipModulesComeBackInAMachineSnapshot)
{
    ieee_type = GetParam().first;
    // Has to exist before the first child starts, since its command line names the file.
    spit(tmp.file("ieee488.bin"), bytes_t(0x1000, 0x00));
    job.other = tmp.file("again.zsn");
    EXPECT_EXIT(child_ieee_first(), ::testing::ExitedWithCode(0), "child ok");
    EXPECT_EXIT(child_ieee_second(), ::testing::ExitedWithCode(0), "child ok");
    bytes_t first = slurp(job.snapshot), second = slurp(job.other);
    std::string names;
    for (const Module &m : drive_part(first))
        names += m.name + " ";
    // Compares names and order in one string, and each name is followed by a space, also the last.
    // No disk is attached in this test, so no image module appears in the list.
    EXPECT_EQ(names, GetParam().second);
    EXPECT_TRUE(first == second) << "the second file differs";
}

INSTANTIATE_TEST_SUITE_P(
    Models, DriveSnapshotIeee,
    ::testing::Values(
        std::make_pair(DRIVE_TYPE_2031, "DRIVE DRIVECPU0 VIA2D0 2031VIA1D0 DRIVEROM0 "),
        std::make_pair(DRIVE_TYPE_8050, "DRIVE DRIVECPU0 RIOT1D0 RIOT2D0 FDC0 DRIVEROM0 ")),
    [](const ::testing::TestParamInfo<std::pair<int, const char *>> &info) {
        return std::to_string(info.param.first);
    });

/* ------------------------------------------------------------------------ */
/* A drive reading the disk across a snapshot */

/* drvsnap_drv.a65's byte loop: BVC *, CLV, LDA $1C01. */
WORD byte_loop(void)
{
    // $50 $FE is a branch to itself, taken while the overflow flag is clear; the drive's hardware
    // sets that flag when a byte from the disk is ready. A program counter at this address
    // therefore means that the drive is waiting for its next byte.
    static const BYTE pattern[] = {0x50, 0xFE, 0xB8, 0xAD, 0x01, 0x1C};
    for (size_t i = 0; i + sizeof pattern <= a65_drvsnap_drv_size; i++)
        if (memcmp(a65_drvsnap_drv + i, pattern, sizeof pattern) == 0)
            return (WORD)(0xC000 + i);
    return 0;
}

/* Everything of the drive and the computer that the run decides. */
std::string transfer_state(void)
{
    drive_context_t *drv = drive_contexts[0];
    // The drive's CPU runs behind the main CPU until it is told to catch up. Without this, two
    // equal machines could show different drive states.
    drivecpu_execute(drv, maincpu_clk);
    drive_t *drive = drv->drive;
    std::string s = "main clock " + std::to_string(maincpu_clk) + "\ndrive clock "
                    + std::to_string(*drv->clock) + "\npc " + std::to_string(drv->cpu->regs.pc)
                    + "\nhalf track " + std::to_string(drive->half_track) + "\nhead offset "
                    + std::to_string(drive->head_offset) + "\nbytes read "
                    + std::to_string(drv->cpu_data->ram[0] | drv->cpu_data->ram[1] << 8)
                    + "\ntimers";
    // Registers 4 and 5 are the count of timer 1, 8 and 9 that of timer 2. They are peeked because
    // a real read of 4 or 8 clears the timer's interrupt flag and would change the run being
    // measured.
    for (WORD reg : {4, 5, 8, 9})
        s += " " + std::to_string(viacore_peek(drv->via1_1541, reg)) + " "
             + std::to_string(viacore_peek(drv->via2, reg));
    s += "\n";
    // The lines of text end here and the bytes begin: $800 of drive RAM, then the computer's 64
    // KB. transfer_compare relies on this layout.
    return s + std::string((const char *)drv->cpu_data->ram, 0x800)
           + std::string((const char *)c64_ram, 0x10000);
}

/* The uninterrupted run (job.expect empty) keeps its state in job.other;
   the restored one ends the child unless its state is the same. */
void transfer_compare(const std::string &state)
{
    if (job.expect.empty()) {
        spit(job.other, bytes_t(state.begin(), state.end()));
        return;
    }
    std::string want = TestTempDir::read(job.other);
    if (state == want)
        return;
    // The line that starts with "timers" is the last one of text, so the bytes start after its
    // end. From there, offset $0C00 for example is past the $800 of drive RAM and means the
    // computer's address $0400.
    size_t text = state.find('\n', state.find("timers")) + 1;
    std::string diff;
    for (size_t i = text; i < state.size() && i < want.size() && diff.size() < 400; i++)
        if (state[i] != want[i])
            diff += (i - text < 0x800 ? " drive $" : " c64 $")
                    + std::to_string(i - text < 0x800 ? i - text : i - text - 0x800);
    c64machine_exit(false, "after the restore:\n" + state.substr(0, text) + "uninterrupted:\n"
                               + want.substr(0, text) + diff);
}

void transfer_end(void)
{
    transfer_compare(transfer_state());
    c64machine_exit(true, job.expect.empty() ? "uninterrupted" : "the same");
}

/* Once the drive waits for a byte on track 20: the snapshot, and the run
   goes on. */
int transfer_wait(void *data)
{
    drive_context_t *drv = drive_contexts[0];
    drivecpu_execute(drv, maincpu_clk);
    // Half track 40 is track 20. Asked at every instruction, so the snapshot falls into the middle
    // of a wait, where a byte that is lost or late by a cycle after the restore changes the rest
    // of the run.
    if (drv->cpu->regs.pc != byte_loop() || drv->drive->half_track != 40)
        return 0;
    interrupt_maincpu_trigger_trap(trap_run, nullptr);
    return 1;
}

void transfer_save(void)
{
    drive_context_t *drv = drive_contexts[0];
    // The program counts its bytes in the first two bytes of drive RAM. Fewer than 1,000 would
    // mean that the drive was not really reading, and the comparison would prove little.
    if ((drv->cpu_data->ram[0] | drv->cpu_data->ram[1] << 8) < 1000)
        c64machine_exit(false, "the drive has not been reading");
    save(job.snapshot);
    at(maincpu_clk + C64MACHINE_PAL_SECOND, transfer_end);
}

[[noreturn]] void child_transfer_first(void)
{
    start({});
    attach(8, job.dir + "/disk.d64");
    // Set by hand instead of through at(), because the trap depends on what the drive is doing and
    // not on a clock alone. It has to be set before the poll, which may ask for the trap at its
    // first call.
    trap_fn = transfer_save;
    c64machine_poll(3 * C64MACHINE_PAL_SECOND, 1, transfer_wait, nullptr);
    run();
}

void transfer_restore(void)
{
    load(job.snapshot);
    cycle_count_t end;
    std::string want = TestTempDir::read(job.other);
    // The state begins with this text, and the number ends at the line break. Using the clock of
    // the first run as the end makes the restored run stop at the same instruction.
    end = (cycle_count_t)std::stoul(want.substr(strlen("main clock ")));
    /* The poll fires at the first instruction boundary at or after its
       clock: aim one cycle past the last boundary before the end. */
    at(end, transfer_end);
}

[[noreturn]] void child_transfer_second(void)
{
    start({});
    at(C64MACHINE_PAL_SECOND / 2, transfer_restore);
    run();
}

TEST_F(DriveSnapshot, ADriveReadingTheDiskGoesOnAfterARestoreAsWithoutIt)
{
    ASSERT_NE(byte_loop(), 0);
    disk("disk.d64", D64_BYTES, 9);
    job.other = tmp.file("uninterrupted.state");
    EXPECT_EXIT(child_transfer_first(), ::testing::ExitedWithCode(0), "child ok");
    job.expect = "compare";
    EXPECT_EXIT(child_transfer_second(), ::testing::ExitedWithCode(0), "child ok");
}

/* ------------------------------------------------------------------------ */
/* LOAD"*",8 across a snapshot */

/* The synthetic DOS's byte loops (BVC *, CLV, LDA $1C01). */
std::vector<WORD> dos_byte_loops;

bool dos_in_byte_loop(WORD pc)
{
    return std::find(dos_byte_loops.begin(), dos_byte_loops.end(), pc) != dos_byte_loops.end();
}

/* Once the computer holds the program: the state, then the fixture goes on
   to RUN. Both runs poll on the same clocks from the snapshot on. */
int load_finish(void *data)
{
    // Has to come before the fixture's own poll, which may type RUN and so change screen and RAM.
    // In the restored run a difference ends the child here.
    if (serialload.stage == 1 && c64machine_ready_after("LOAD"))
        transfer_compare(transfer_state());
    return serialload_poll(data);
}

void load_poll_from_here(void)
{
    // Called in the trap that wrote or read the snapshot. The restore brings back the main clock,
    // so the sum is the same in both runs and so are the polls that follow, one frame apart.
    c64machine_poll(maincpu_clk + C64MACHINE_PAL_FRAME, C64MACHINE_PAL_FRAME, load_finish, nullptr);
}

void load_save(void)
{
    if (c64_write_snapshot(job.snapshot.c_str(), 1, 1, 0) < 0)
        c64machine_exit(false, "the snapshot was not written");
    load_poll_from_here();
}

/* Mid-file, the head off the directory track: the snapshot once the DOS
   waits for the disk's next byte. */
int load_wait(void *data)
{
    drive_context_t *drv = drive_contexts[0];
    drivecpu_execute(drv, maincpu_clk);
    // Half track 36 is track 18 with the directory. Leaving it out makes sure that the snapshot
    // falls into the reading of the file itself.
    if (!dos_in_byte_loop(drv->cpu->regs.pc) || drv->drive->half_track == 36)
        return 0;
    trap_fn = load_save;
    interrupt_maincpu_trigger_trap(trap_run, nullptr);
    return 1;
}

void load_hook(void)
{
    c64machine_poll(maincpu_clk, 1, load_wait, nullptr);
}

void load_restore(void)
{
    if (c64_read_snapshot(job.snapshot.c_str(), 0) < 0)
        c64machine_exit(false, "the snapshot was not read");
    // How far the fixture has got is not part of a snapshot. A new process has to be told that
    // LOAD has been given, or it would start the session from the beginning.
    serialload.stage = 1;
    load_poll_from_here();
}

[[noreturn]] void child_load_restored(void)
{
    driveroms_start(serialload.roms, DRIVE_TYPE_1541, serialload.rom_file, 0, serialload.disk);
    // Sets its own, longer deadline and does not use run(), since a load over the serial bus takes
    // far longer than the other children's work.
    c64machine_deadline(300u * C64MACHINE_PAL_SECOND, "the session did not end");
    at(C64MACHINE_PAL_SECOND / 2, load_restore);
    c64machine_run();
}

TEST_F(SerialLoadTest, ALoadGoesOnAfterARestoreInANewProgramAsWithoutIt)
{
    if (IsSkipped())
        return;
    bytes_t rom = slurp(driveroms_dir() + "/dos1541");
    // The addresses below are $C000 plus the place in the file, which holds for a 16 KB ROM only.
    ASSERT_EQ(rom.size(), 0x4000u);
    static const BYTE pattern[] = {0x50, 0xFE, 0xB8, 0xAD, 0x01, 0x1C};
    dos_byte_loops.clear();
    for (size_t i = 0; i + sizeof pattern <= rom.size(); i++)
        if (memcmp(rom.data() + i, pattern, sizeof pattern) == 0)
            dos_byte_loops.push_back((WORD)(0xC000 + i));
    ASSERT_FALSE(dos_byte_loops.empty());

    /* 19 blocks on track 24, then 5 on track 25. */
    bytes_t program = serialload_basic_program("ACROSS A SNAPSHOT", 24);
    make_disk(program, "ACROSS A SNAPSHOT", {"-r", "24"});
    serialload.last_track = 25;
    // The hook is due after 762 bytes, three blocks of 254, so that much of the program is still
    // to come when the snapshot is taken.
    serialload.hook_bytes = 3 * 254;
    serialload.hook = load_hook;
    // This test belongs to the serial loader's fixture, whose set-up knows nothing of the job, so
    // what an earlier test left there is cleared here.
    job = Job();
    job.snapshot = dir_.file("load.zsn");
    job.other = dir_.file("uninterrupted.state");
    EXPECT_EXIT(serialload_run(), ::testing::ExitedWithCode(0), "child ok: loaded and ran");
    // The load would also end well if the hook had never found its moment, so the child's success
    // alone does not show that a snapshot was taken.
    ASSERT_GT(slurp(job.snapshot).size(), 100000u) << "no snapshot in mid-load";
    ASSERT_GT(slurp(job.other).size(), 0x10000u) << "no state at the end of the load";
    job.expect = "compare";
    // The restored run must not take another snapshot: it would write over the file it came from.
    serialload.hook = nullptr;
    EXPECT_EXIT(child_load_restored(), ::testing::ExitedWithCode(0), "child ok: loaded and ran");
}

/* ------------------------------------------------------------------------ */
/* The idle patches */

void idle_method_0_after_restore(void)
{
    load(job.snapshot);
    drive_t *drive = drive_contexts[0]->drive;
    // The drive's ROM array covers $8000-$FFFF, so $EC9B is found at $6C9B. The check makes sure
    // that the patch is in place first, as otherwise finding the loaded bytes afterwards would
    // prove nothing.
    if (drive->idle_method != DRIVE_IDLE_TRAP_IDLE || drive->rom[0xEC9B & 0x7FFF] != 0x00)
        c64machine_exit(false, "the restored 1541 is not patched for idle method 2");
    // Switching the method off has to put the unpatched bytes back. They come from the ROM in the
    // snapshot, so the restore has to keep them apart from the patched copy the drive runs.
    resources_set_value("Drive8IdleMethod", DRIVE_IDLE_NO_IDLE);
    const BYTE want[5] = ROM_IDLE_BYTES;
    std::string got;
    for (int i = 0; i < 5; i++)
        if (drive->rom[rom_idle_addr[i] & 0x7FFF] != want[i])
            got += " $" + std::to_string(rom_idle_addr[i]) + "="
                   + std::to_string(drive->rom[rom_idle_addr[i] & 0x7FFF]);
    c64machine_exit(got.empty(), "not the loaded ROM's bytes:" + got);
}

[[noreturn]] void child_idle(void)
{
    start({});
    at(C64MACHINE_PAL_SECOND / 2, idle_method_0_after_restore);
    run();
}

TEST_F(DriveSnapshot, IdleMethod0AfterARestoreBringsBackTheLoadedRomsBytes)
{
    disk("disk.d64", D64_BYTES, 5);
    EXPECT_EXIT(child_make_1541(), ::testing::ExitedWithCode(0), "child ok");
    EXPECT_EXIT(child_idle(), ::testing::ExitedWithCode(0), "child ok");
}

} /* namespace */
