/* Tests of the host-directory drive against Debian's cbmconvert and
 * cc1541: P00 files the drive writes unpack in cbmconvert to the bytes
 * saved, P00 files cbmconvert writes from a cc1541 disk load and list by
 * their CBM names, and the program's help lists the drive's options. */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "storage/fsdevice_fixture.h"
#include "support/hosttools.h"
#include "support/zemuproc.h"

namespace
{

// Builds repeatable test bytes with a linear congruential generator: the same size and seed give
// the same string, so expected contents can be rebuilt instead of stored.
std::string noise(size_t size, unsigned int seed)
{
    std::string s;
    for (size_t i = 0; i < size; i++) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after very short
        // periods.
        s.push_back((char)(seed >> 16));
    }
    return s;
}

} // namespace

TEST_F(FsDeviceTest, PeerUnpacksOurP00Files)
{
    if (!have_tool("cbmconvert"))
        GTEST_SKIP() << "cbmconvert is not installed";
    // The host names fit dropping the spaces, then vowels from the right until eight characters
    // remain: HELLOWORLD loses the O of WORLD, then the O of HELLO, giving HELLWRLD. 254 bytes are
    // exactly the data of one disk block.
    const struct {
        const char *name;
        const char *host;
        size_t size;
    } files[] = {
        {"HELLO WORLD", "HELLWRLD.P00", 3000},
        {"GIANA SISTERS", "GINSSTRS.P00", 254},
        {"X", "X.P00", 1},
    };
    for (const auto &f : files) {
        std::string data = noise(f.size, (unsigned int)f.size);
        ASSERT_EQ(save(8, f.name, data), 0) << f.name;
        /* cbmconvert takes only a lower-case ".p00". */
        TestTempDir out;
        std::string lower = f.host;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        out.write(lower, TestTempDir::read(dir().file(f.host)));
        ASSERT_EQ(run_tool_in(out.path(), {"cbmconvert", "-N", "-p", lower}), 0) << f.name;
        std::vector<std::string> made = list_dir(out.path());
        // The input copy shares the directory with the output, so it is taken out first; the one
        // file left must be the unpacked program, whatever cbmconvert called it.
        made.erase(std::remove(made.begin(), made.end(), lower), made.end());
        ASSERT_EQ(made.size(), 1u) << f.name;
        // Comparing inside EXPECT_TRUE keeps up to 3000 binary bytes out of a failure message.
        EXPECT_TRUE(TestTempDir::read(out.file(made[0])) == data) << f.name << " differs";
    }
}

TEST_F(FsDeviceTest, PeerP00FilesOpenByTheirCbmNames)
{
    if (!have_tool("cbmconvert") || !have_tool("cc1541"))
        GTEST_SKIP() << "cbmconvert or cc1541 is not installed";
    TestTempDir work;
    std::map<std::string, std::string> contents = {
        {"giana sisters", noise(3000, 1)}, {"my game disk", noise(600, 2)}, {"x", noise(2, 3)}};
    std::vector<std::string> args = {"cc1541", "-q", "-n", "peer"};
    int i = 0;
    // The map iterates in key order, so "giana sisters" becomes f0.prg, "my game disk" f1.prg and
    // "x" f2.prg.
    for (const auto &c : contents) {
        std::string file = "f" + std::to_string(i++) + ".prg";
        work.write(file, c.second);
        for (const char *a : {"-f", c.first.c_str(), "-w", file.c_str()})
            args.push_back(a);
    }
    args.push_back("disk.d64");
    ASSERT_EQ(run_tool_in(work.path(), args), 0);
    /* cbmconvert writes the P00 files where it runs: the drive's
       directory. */
    ASSERT_EQ(run_tool_in(dir().path(), {"cbmconvert", "-P", "-d", work.file("disk.d64")}), 0);
    std::vector<std::string> hosts = list_dir(dir().path());
    // Directory order is not fixed, so the names are sorted before the comparison.
    std::sort(hosts.begin(), hosts.end());
    ASSERT_EQ(hosts, (std::vector<std::string>{"ginsstrs.p00", "mygamdsk.p00", "x.p00"}));

    std::vector<std::string> listed;
    bytes_t list = listing();
    for (const auto &c : contents) {
        std::string cbm = c.first;
        // Lower-case letters given to cc1541 are expected as unshifted PETSCII, which reads as
        // upper-case ASCII on the drive's side.
        std::transform(cbm.begin(), cbm.end(), cbm.begin(), ::toupper);
        EXPECT_TRUE(load(8, cbm) == c.second) << cbm;
        std::string all(list.begin(), list.end());
        // Padding follows the closing quote and fills the name to 16 columns: X gets 15 spaces
        // before " PRG".
        std::string line = "\"" + cbm + "\"" + std::string(16 - cbm.size(), ' ') + " PRG";
        EXPECT_NE(all.find(line), std::string::npos) << cbm;
    }
}

TEST(FsDeviceOptions, HelpListsTheDirectoryOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = proc.run({"-help"});
    // WIFEXITED means something only for a real wait status, so -1 is ruled out first. The exit
    // code itself is not checked.
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    std::string out = proc.out();
    for (int unit = 8; unit <= 11; unit++) {
        std::string n = std::to_string(unit);
        std::string line = "-fs" + n + " <name>\n\tUse <name> as directory for file system device #"
                           + n + "\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
}
