/* Tests of the host files of the host-directory drive. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/rawfile.h"
#include "support/tempdir.h"

namespace
{

std::string read_all(rawfile_t *f)
{
    std::string s;
    char buf[64];
    size_t n;
    while ((n = rawfile_read(f, buf, sizeof buf)) > 0)
        s.append(buf, n);
    return s;
}

} // namespace

TEST(RawfileOpen, ModesReadWriteAppend)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();

    /* Mode 1 creates (or truncates). */
    rawfile_t *w = rawfile_open("prog.prg", d, RAWFILE_MODE_WRITE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rawfile_write(w, "hello", 5), 5u);
    EXPECT_EQ(rawfile_ferror(w), 0);
    rawfile_destroy(w);
    EXPECT_EQ(TestTempDir::read(dir.file("prog.prg")), "hello");

    /* Mode 0 reads; a write to it fails and sets the error indicator. */
    rawfile_t *r = rawfile_open("prog.prg", d, RAWFILE_MODE_READ);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(read_all(r), "hello");
    EXPECT_EQ(rawfile_seek_set(r, 1), 0);
    char two[2];
    EXPECT_EQ(rawfile_read(r, two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "el");
    EXPECT_EQ(rawfile_write(r, "x", 1), 0u);
    EXPECT_NE(rawfile_ferror(r), 0);
    rawfile_destroy(r);

    /* Mode 3 reads from the start and appends. */
    rawfile_t *a = rawfile_open("prog.prg", d, RAWFILE_MODE_APPEND_READ);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(rawfile_write(a, "!!", 2), 2u);
    EXPECT_EQ(rawfile_seek_set(a, 0), 0);
    EXPECT_EQ(read_all(a), "hello!!");
    rawfile_destroy(a);

    /* Mode 1 again truncates. */
    w = rawfile_open("prog.prg", d, RAWFILE_MODE_WRITE);
    ASSERT_NE(w, nullptr);
    rawfile_destroy(w);
    EXPECT_EQ(TestTempDir::read(dir.file("prog.prg")), "");
}

TEST(RawfileOpen, UpdateModeKeepsContent)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();
    std::string header(26, 'H');
    dir.write("file.p00", header + "DATA");

    /* Plain writes add to the existing content (CBM append). */
    rawfile_t *f = rawfile_open("file.p00", d, RAWFILE_MODE_UPDATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rawfile_write(f, "+more", 5), 5u);
    rawfile_destroy(f);
    EXPECT_EQ(TestTempDir::read(dir.file("file.p00")), header + "DATA+more");

    /* A header rewritten at offset 0 leaves the rest as it was. */
    f = rawfile_open("file.p00", d, RAWFILE_MODE_UPDATE);
    ASSERT_NE(f, nullptr);
    std::string new_header(26, 'N');
    EXPECT_EQ(rawfile_seek_set(f, 0), 0);
    EXPECT_EQ(rawfile_write(f, new_header.data(), 26), 26u);
    /* Reading after writing on the same record. */
    char rest[4];
    EXPECT_EQ(rawfile_read(f, rest, 4), 4u);
    EXPECT_EQ(std::string(rest, 4), "DATA");
    rawfile_destroy(f);
    EXPECT_EQ(TestTempDir::read(dir.file("file.p00")), new_header + "DATA+more");

    /* It never creates a file. */
    EXPECT_EQ(rawfile_open("missing", d, RAWFILE_MODE_UPDATE), nullptr);
    struct stat st;
    EXPECT_NE(stat(dir.file("missing").c_str(), &st), 0);
}

TEST(RawfileOpen, PathsAndFailures)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("a", "x");
    /* Without a directory the name is a path of its own. */
    rawfile_t *f = rawfile_open(dir.file("a").c_str(), NULL, RAWFILE_MODE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), "x");
    rawfile_destroy(f);

    EXPECT_EQ(rawfile_open("a", dir.path().c_str(), 4), nullptr);
    EXPECT_EQ(rawfile_open("a", dir.path().c_str(), 99), nullptr);
    EXPECT_EQ(rawfile_open("missing", dir.path().c_str(), RAWFILE_MODE_READ), nullptr);
    EXPECT_EQ(rawfile_open("x", dir.file("nodir").c_str(), RAWFILE_MODE_WRITE), nullptr);
    rawfile_destroy(NULL);
}

TEST(RawfileOps, RenameAndRemoveStatus)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();
    dir.write("old", "content");

    EXPECT_EQ(rawfile_rename("old", "new", d), 0u);
    EXPECT_EQ(TestTempDir::read(dir.file("new")), "content");
    EXPECT_EQ(rawfile_rename("old", "other", d), 1u); /* gone */
    /* With a NULL directory the names are paths. */
    EXPECT_EQ(rawfile_rename(dir.file("new").c_str(), dir.file("back").c_str(), NULL), 0u);

    EXPECT_EQ(rawfile_remove("back", d), 4u);
    EXPECT_EQ(rawfile_remove("back", d), 1u);
    dir.write("p", "y");
    EXPECT_EQ(rawfile_remove(dir.file("p").c_str(), NULL), 4u);
}
