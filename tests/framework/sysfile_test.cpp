/* sysfile_test.cpp - the system-file search path, findpath_search and the
 * ROM loading size rules. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/findpath.h"
#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "host/host.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

// Byte i is i * 7 + 1 modulo 256, so data moved by two bytes differs everywhere: the file starts
// 1, 8, 15, and without its first two bytes it starts with 15. The mode is set by chmod() because
// the umask limits what creation gives.
void write_bytes(const std::string &path, size_t size, int mode = 0644)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; i++)
        out.put((char)(i * 7 + 1));
    out.close();
    chmod(path.c_str(), mode);
}

// The count includes "." and ".." and the descriptor opendir() itself uses, so only the difference
// between two calls means anything. Without /proc both calls give -1 and compare equal.
int open_fds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == NULL)
        return -1;
    while (readdir(d) != NULL)
        n++;
    closedir(d);
    return n;
}

/* A fresh directory that becomes the current one; both undone at the end. */
class SysfileTest : public ::testing::Test {
protected:
    TestTempDir tmp;
    std::string dir, old_cwd; /* dir: tmp.path() */

    void SetUp() override
    {
        // The log goes first so that messages of the later steps land in the test log. The current
        // directory is changed before the defaults are set, because relative entries are made
        // absolute against it at that moment. The last take_log() drops what the setup logged,
        // since the tests compare the complete log text.
        log_init_with_file(test_log());
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        char *cwd = ioutil_current_dir();
        // Copied because the returned string belongs to the caller and is released on the next
        // line.
        old_cwd = cwd;
        lib_free(cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        sysfile_init("C64");
        resources_init("C64");
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        take_log();
    }
    void TearDown() override
    {
        // Works even when a test has removed its current directory, as old_cwd was saved before.
        // ADD_FAILURE is not fatal, so the shutdown calls still run.
        if (chdir(old_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd;
        resources_shutdown();
        sysfile_shutdown();
        sysfile_resources_shutdown();
    }
    std::string mkdir_in(const std::string &name)
    {
        std::string p = dir + "/" + name;
        mkdir(p.c_str(), 0755);
        return p;
    }
    std::string file(const std::string &name, size_t size, int mode = 0644)
    {
        std::string p = dir + "/" + name;
        write_bytes(p, size, mode);
        return p;
    }
};

TEST_F(SysfileTest, DirectoryExpandsDefaultAndRelativeEntries)
{
    /* "$$" is the host's default path, every entry made absolute */
    std::string def = host_default_sysfile_path("C64");
    std::string expected;
    size_t pos = 0;
    // Builds the expected path independently: with the default "a;/b" it becomes dir + "/a;/b".
    // The last piece has no ';' after it, so the loop ends in the middle, after the piece has been
    // added.
    for (;;) {
        size_t end = def.find(';', pos);
        std::string piece = def.substr(pos, end == std::string::npos ? end : end - pos);
        if (!expected.empty())
            expected += ';';
        expected += host_path_is_relative(piece.c_str()) ? dir + "/" + piece : piece;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    ASSERT_NE(sysfile_get_search_path(), nullptr);
    EXPECT_EQ(std::string(sysfile_get_search_path()), expected);
    EXPECT_NE(expected.find("C64;"), std::string::npos);

    EXPECT_EQ(resources_set_value("Directory", "roms;$$"), 0);
    EXPECT_EQ(std::string(sysfile_get_search_path()), dir + "/roms;" + expected);

    // An empty entry stands for the current directory and becomes dir + "/". Only the search path
    // is expanded; the resource keeps the text it was given, as read back below.
    EXPECT_EQ(resources_set_value("Directory", "/abs/x;;rel/y"), 0);
    EXPECT_EQ(std::string(sysfile_get_search_path()), "/abs/x;" + dir + "/;" + dir + "/rel/y");
    const char *v = NULL;
    EXPECT_EQ(resources_get_value("Directory", &v), 0);
    EXPECT_STREQ(v, "/abs/x;;rel/y");
}

// Linux lets a process remove its own current directory, after which asking for it fails. A
// relative entry then cannot be made absolute, and the refused setting must leave both the
// resource and the search path as they were.
TEST_F(SysfileTest, VanishedCurrentDirectoryRefusesRelativeEntries)
{
    ASSERT_EQ(resources_set_value("Directory", "/abs"), 0);
    std::string gone = dir + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    EXPECT_NE(resources_set_value("Directory", "rel"), 0);
    EXPECT_STREQ(sysfile_get_search_path(), "/abs");
    const char *v = NULL;
    resources_get_value("Directory", &v);
    EXPECT_STREQ(v, "/abs");
    /* absolute entries need no current directory */
    EXPECT_EQ(resources_set_value("Directory", "/abs2;/abs3"), 0);
    EXPECT_STREQ(sysfile_get_search_path(), "/abs2;/abs3");
}

// A name with a slash is not looked up in the search path: a relative one is taken from the
// current directory. None of these files exists, so a result says nothing about existence. Only
// parts followed by a slash are resolved: "/a//b/./c/../d" becomes "/a/b/d", while a final ".."
// stays. Going up from the root stays at the root.
TEST_F(SysfileTest, FindpathNormalisesPaths)
{
    struct Case {
        const char *name;
        std::string result;
    } cases[] = {
        { "roms/kernal", dir + "/roms/kernal" },
        { "roms//x/../kernal", dir + "/roms/kernal" },
        { "./roms/./kernal", dir + "/roms/kernal" },
        { "/a//b/./c/../d", "/a/b/d" },
        { "/../../x", "/x" },
        { "/a/b/..", "/a/b/.." },
        { "/a/b/.", "/a/b/." },
        { "/a/b/../", "/a/" },
    };
    for (const Case &c : cases) {
        char *p = findpath_search(c.name, "/unused", IOUTIL_ACCESS_R_OK);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(std::string(p), c.result) << c.name;
        lib_free(p);
    }
    std::string too_long = "/" + std::string(1100, 'a') + "/b";
    EXPECT_EQ(findpath_search(too_long.c_str(), NULL, 0), nullptr);
}

TEST_F(SysfileTest, FindpathSearchesEntriesInOrder)
{
    mkdir_in("d1");
    mkdir_in("d2");
    file("d1/plain", 10, 0644);
    file("d2/plain", 10, 0755);
    file("d2/only2", 10);
    // The first entry is too long for a path and the second does not exist; both must be passed
    // over without ending the search. The last one ends in a slash, which must not be doubled in
    // the result.
    const std::string path = std::string(1100, 'x') + ";" + dir + "/none;" + dir + "/d1;" + dir
                             + "/d2/";
    struct Case {
        const char *name;
        int mode;
        const char *found; /* NULL: not found */
    } cases[] = {
        { "plain", IOUTIL_ACCESS_R_OK, "/d1/plain" },
        { "plain", IOUTIL_ACCESS_F_OK, "/d1/plain" },
        { "plain", IOUTIL_ACCESS_X_OK, "/d2/plain" }, /* the first is not executable */
        { "only2", IOUTIL_ACCESS_R_OK, "/d2/only2" },
        { "missing", IOUTIL_ACCESS_R_OK, NULL },
    };
    for (const Case &c : cases) {
        char *p = findpath_search(c.name, path.c_str(), c.mode);
        if (c.found == NULL) {
            EXPECT_EQ(p, nullptr) << c.name;
        } else {
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_EQ(std::string(p), dir + c.found) << c.name;
        }
        // Runs for the missing name too, where p is NULL.
        lib_free(p);
    }
    EXPECT_EQ(findpath_search("plain", NULL, IOUTIL_ACCESS_R_OK), nullptr);
}

// A file that fits between the two limits is placed at the end of the buffer: 4096 bytes in 8192
// start at 8192 - 4096 = 4096. Exactly two bytes over the maximum drops the first two; any other
// excess drops the end, as 9000 - 8192 = 808 bytes here. Below the minimum the load fails.
TEST_F(SysfileTest, LoadSizeRules)
{
    mkdir_in("roms");
    ASSERT_EQ(resources_set_value("Directory", "roms"), 0);
    struct Case {
        const char *name;
        size_t file_size;
        int minsize, maxsize;
        int result;
        std::string log;   /* after the "Loading" line; PATH is the full path */
        size_t dest_off;   /* where the file's data lands */
        size_t file_off;   /* the first file byte loaded */
    } cases[] = {
        { "exact", 8192, 8192, 8192, 8192, "", 0, 0 },
        { "addr", 8194, 8192, 8192, 8192,
          "ROM `PATH': two bytes too large - removing assumed start address.\n", 0, 2 },
        { "half", 4096, 4096, 8192, 4096, "", 4096, 0 },
        { "long", 9000, 8192, 8192, 8192, "ROM `PATH': long file, discarding end.\n", 0, 0 },
        { "short", 4000, 4096, 8192, -1, "ROM PATH: short file.\n", 0, 0 },
        { "empty", 0, 1, 16, -1, "ROM PATH: short file.\n", 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(std::string("roms/") + c.name, c.file_size);
        // The fill value shows which bytes the load left alone, as in front of the data of "half".
        std::vector<unsigned char> dest(c.maxsize, 0xEE);
        take_log();
        int fds = open_fds();
        EXPECT_EQ(sysfile_load(c.name, dest.data(), c.minsize, c.maxsize), c.result);
        // Holds for the failing cases as well: the file must be closed when it turns out too
        // short.
        EXPECT_EQ(open_fds(), fds);
        std::string log = c.log;
        size_t at = log.find("PATH");
        if (at != std::string::npos)
            log.replace(at, 4, path);
        EXPECT_EQ(take_log(), "Loading system file `" + path + "'.\n" + log);
        if (c.result < 0)
            continue;
        for (size_t i = 0; i < c.dest_off; i++)
            ASSERT_EQ(dest[i], 0xEE) << i;
        // For "addr" file_off is 2, so dest[0] must be 2 * 7 + 1 = 15, the third byte of the file.
        for (size_t i = c.dest_off; i < dest.size(); i++)
            ASSERT_EQ(dest[i], (unsigned char)((i - c.dest_off + c.file_off) * 7 + 1)) << i;
    }
}

TEST_F(SysfileTest, MissingNamesAndFiles)
{
    unsigned char buf[16];
    int fds = open_fds();
    // A file that is not found fails without a message, unlike an empty or NULL name, which is
    // logged once in each of the four calls below.
    EXPECT_EQ(sysfile_load("nowhere", buf, 1, 16), -1);
    EXPECT_EQ(take_log(), "");
    // A start value other than NULL shows that the failed open clears it. It is a literal, so the
    // call has to overwrite it and may not release it.
    char *path = (char *)"x";
    EXPECT_EQ(sysfile_open("", &path, "rb"), nullptr);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(sysfile_open(NULL, NULL, "rb"), nullptr);
    EXPECT_EQ(sysfile_load("", buf, 1, 16), -1);
    EXPECT_EQ(sysfile_locate(NULL, &path), -1);
    EXPECT_EQ(take_log(), "Missing name for system file.\nMissing name for system file.\n"
                          "Missing name for system file.\nMissing name for system file.\n");
    EXPECT_EQ(open_fds(), fds);

    mkdir_in("roms");
    std::string full = file("roms/kernal", 8);
    ASSERT_EQ(resources_set_value("Directory", "/nonexistent;roms"), 0);
    // The path is returned in absolute form although "roms" was given as relative, and the missing
    // first directory is skipped. The caller owns the string and releases it before the next call
    // stores a new one.
    FILE *f = sysfile_open("kernal", &path, "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(std::string(path), full);
    lib_free(path);
    EXPECT_EQ(sysfile_locate("kernal", &path), 0);
    EXPECT_EQ(std::string(path), full);
    lib_free(path);
}

} // namespace
