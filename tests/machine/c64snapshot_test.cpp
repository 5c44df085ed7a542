/* c64snapshot_test.cpp - the whole-machine snapshot file: the order of its
 * modules, the refusal of any version but 1.0 (with a soft reset), and
 * that a refused or failed write leaves no file and keeps an earlier one.
 * Tests that start the machine run in a child process. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "app/main.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/sysfile.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/* The module names of a snapshot file, in file order. */
std::vector<std::string> module_names(const std::string &data)
{
    std::vector<std::string> names;
    size_t pos = SNAPSHOT_HEADER_LEN;
    while (pos + SNAPSHOT_MODULE_HEADER_LEN <= data.size()) {
        std::string name(data.data() + pos, SNAPSHOT_MODULE_NAME_LEN);
        name.resize(strnlen(name.c_str(), SNAPSHOT_MODULE_NAME_LEN));
        const unsigned char *sz = (const unsigned char *)data.data() + pos + 18;
        size_t size = sz[0] | (sz[1] << 8) | (sz[2] << 16) | ((size_t)sz[3] << 24);
        names.push_back(name);
        if (size < SNAPSHOT_MODULE_HEADER_LEN)
            break;
        pos += size;
    }
    return names;
}

/* The booted machine's start-up, then the reset the CPU loop would do. */
void start_machine(const std::string &roms)
{
    c64machine_start(roms);
    maincpu_reset();
}

class C64Snapshot : public ::testing::Test
{
  protected:
    TestTempDir tmp;
    std::string dir;
    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
};

/* ---- module order ---- */

[[noreturn]] void child_module_order(const std::string &roms, const std::string &name)
{
    start_machine(roms);
    if (c64_write_snapshot(name.c_str(), 1, 0, 1) != 0)
        c64machine_exit(false, "write");
    std::vector<std::string> names = module_names(read_file(name));
    std::string got;
    for (auto &n : names)
        got += n + " ";
    /* The SID, drive and tape modules come from subsystems that write
       nothing while they are absent; each present module is in its
       place. */
    const char *order[] = {"MAINCPU", "C64MEM", "C64ROM", "CIA1", "CIA2", "SID", "SIDEXTENDED",
                           "DRIVE", "VIC-II", "EVENT", "TAPIMAGE", "TAPE", "DATASETTE"};
    size_t next = 0;
    for (auto &n : names) {
        while (next < sizeof order / sizeof order[0] && n != order[next])
            next++;
        if (next == sizeof order / sizeof order[0])
            c64machine_exit(false, "out of order: " + got);
        next++;
    }
    for (const char *must : {"MAINCPU", "C64MEM", "C64ROM", "CIA1", "CIA2", "VIC-II", "EVENT"})
        if (got.find(std::string(must) + " ") == std::string::npos)
            c64machine_exit(false, std::string("missing ") + must + ": " + got);
    c64machine_exit(true, "order");
}

} // namespace

TEST_F(C64Snapshot, ModulesFollowTheMachineOrder)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(child_module_order(roms, dir + "/order.zsn"), ::testing::ExitedWithCode(0),
                "child ok: order");
}

/* ---- versions ---- */

namespace
{
[[noreturn]] void child_version(const std::string &name, int major, int minor)
{
    maincpu_int_status_new();
    c64_setup_context();
    machine_maincpu_init();
    snapshot_t *s = snapshot_create(name.c_str(), (BYTE)major, (BYTE)minor, "C64");
    if (s == nullptr || snapshot_close(s) != 0)
        c64machine_exit(false, "make file");

    LogCapture capture;
    if (c64_read_snapshot(name.c_str(), 0) != -1)
        c64machine_exit(false, "accepted");
    char expected[96];
    snprintf(expected, sizeof expected,
             "Snapshot version (%d.%d) not valid: expecting 1.0.\n", major, minor);
    if (capture.text().find(expected) == std::string::npos)
        c64machine_exit(false, "message: " + capture.text());
    if (!(maincpu_int_status->global_pending_int & INTFLAG_RESET))
        c64machine_exit(false, "no reset");
    c64machine_exit(true, "version");
}

[[noreturn]] void child_other_machine(const std::string &name)
{
    maincpu_int_status_new();
    c64_setup_context();
    machine_maincpu_init();
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "VIC20");
    if (s == nullptr || snapshot_close(s) != 0)
        c64machine_exit(false, "make file");
    if (c64_read_snapshot(name.c_str(), 0) != -1)
        c64machine_exit(false, "accepted");
    /* Nothing changed, so nothing is reset. */
    c64machine_exit(!(maincpu_int_status->global_pending_int & INTFLAG_RESET), "machine");
}
} // namespace

TEST_F(C64Snapshot, OnlyVersionOneZeroIsRead)
{
    const int versions[][2] = {{1, 1}, {0, 9}, {2, 0}};
    for (const auto &v : versions) {
        SCOPED_TRACE(std::to_string(v[0]) + "." + std::to_string(v[1]));
        EXPECT_EXIT(child_version(dir + "/v.zsn", v[0], v[1]), ::testing::ExitedWithCode(0),
                    "child ok: version");
    }
}

TEST_F(C64Snapshot, AnotherMachinesSnapshotIsRefusedWithoutReset)
{
    EXPECT_EXIT(child_other_machine(dir + "/m.zsn"), ::testing::ExitedWithCode(0),
                "child ok: machine");
}

/* ---- failed writes ---- */

namespace
{
[[noreturn]] void child_failed_write(const std::string &roms, const std::string &name)
{
    start_machine(roms);
    {
        std::ofstream old(name, std::ios::binary);
        old << "earlier";
    }
    /* The file system refuses to grow a file past 4 KB: the processor
       module fits, the memory module does not. */
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
        c64machine_exit(false, "setrlimit");
    if (c64_write_snapshot(name.c_str(), 0, 0, 0) != -1)
        c64machine_exit(false, "write succeeded");
    if (read_file(name) != "earlier")
        c64machine_exit(false, "earlier file changed");
    /* Nothing but the earlier file is left in the directory. */
    std::string dirname = name.substr(0, name.rfind('/'));
    DIR *d = opendir(dirname.c_str());
    int count = 0;
    for (struct dirent *e; (e = readdir(d)) != nullptr;)
        if (e->d_name[0] != '.')
            count++;
    closedir(d);
    c64machine_exit(count == 1, "failed write");
}
} // namespace

TEST_F(C64Snapshot, FailedWriteLeavesNoFileAndKeepsTheEarlierOne)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(child_failed_write(roms, dir + "/f.zsn"), ::testing::ExitedWithCode(0),
                "child ok: failed write");
}
