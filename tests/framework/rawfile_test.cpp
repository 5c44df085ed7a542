/* Tests of the host files of the host-directory drive. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/rawfile.h"
#include "support/filesizelimit.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

namespace
{

// Collects everything from the current position up to the first read that returns 0, so a caller
// who wants the whole file must seek to the start first. A failed read ends the loop in the same
// way and shows up only as shorter text.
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

// The blocks share one file and build on each other: the read expects the five bytes of the first
// write, the append expects them unchanged, and the last open wipes them. They cannot be
// reordered.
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
    // read_all left the position at the end, so without this seek the next read would return
    // nothing. Offset 1 of "hello" gives "el".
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
    // The append leaves the position behind the new bytes; going back to 0 is what makes read_all
    // return all seven.
    EXPECT_EQ(rawfile_seek_set(a, 0), 0);
    EXPECT_EQ(read_all(a), "hello!!");
    rawfile_destroy(a);

    /* Mode 1 again truncates. */
    w = rawfile_open("prog.prg", d, RAWFILE_MODE_WRITE);
    ASSERT_NE(w, nullptr);
    // Nothing is written before the close, so the empty file checked next can only come from the
    // open itself.
    rawfile_destroy(w);
    EXPECT_EQ(TestTempDir::read(dir.file("prog.prg")), "");
}

TEST(RawfileOpen, UpdateModeKeepsContent)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();
    // 26 header bytes come before the four of "DATA", so the data begins at offset 26. The later
    // rewrite has to have exactly this length, or it would run into the data.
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
    // The seek has to move the write position as well. A stream opened with the C library's "a"
    // modes would ignore it for writing and put the new header at the end.
    EXPECT_EQ(rawfile_seek_set(f, 0), 0);
    EXPECT_EQ(rawfile_write(f, new_header.data(), 26), 26u);
    /* Reading after writing on the same record. */
    char rest[4];
    // After the 26 bytes the position is at offset 26, so this read returns "DATA". The C library
    // asks for a flush or a seek between a write and a read on one stream; the caller here does
    // neither, so rawfile has to cope with it.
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

    // The file "a" exists, so the NULL is due to the unknown mode number and not to a failed
    // lookup.
    EXPECT_EQ(rawfile_open("a", dir.path().c_str(), 99), nullptr);
    EXPECT_EQ(rawfile_open("missing", dir.path().c_str(), RAWFILE_MODE_READ), nullptr);
    EXPECT_EQ(rawfile_open("x", dir.file("nodir").c_str(), RAWFILE_MODE_WRITE), nullptr);
    rawfile_destroy(NULL);
}

// The two calls count differently: a rename answers 0 for success, while a removal answers 4 when
// the entry was deleted. Both answer 1 here when the entry is gone, so a caller must not take
// every nonzero removal status for a failure.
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

TEST(RawfileOpen, CreateNeverReplacesAndAppendNeverCreates)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();
    dir.write("old", "keep");

    EXPECT_EQ(rawfile_open("old", d, RAWFILE_MODE_CREATE), nullptr);
    // errno tells "already there" apart from other refusals. It is checked before the next file
    // access, which could change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TestTempDir::read(dir.file("old")), "keep");
    rawfile_t *f = rawfile_open("new", d, RAWFILE_MODE_CREATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rawfile_write(f, "n", 1), 1u);
    EXPECT_EQ(rawfile_destroy(f), 0);
    EXPECT_EQ(TestTempDir::read(dir.file("new")), "n");

    /* Append reads from the start and writes at the end. */
    EXPECT_EQ(rawfile_open("missing", d, RAWFILE_MODE_APPEND), nullptr);
    // The helper returns the text "<missing>" for an absent file, so this proves that the failed
    // append left no empty file behind.
    EXPECT_EQ(TestTempDir::read(dir.file("missing")), "<missing>");
    f = rawfile_open("old", d, RAWFILE_MODE_APPEND);
    ASSERT_NE(f, nullptr);
    char c;
    EXPECT_EQ(rawfile_read(f, &c, 1), 1u);
    EXPECT_EQ(c, 'k');
    // The position is 1 after reading the 'k', yet the byte must land at the end: "keep+", not
    // "k+ep".
    EXPECT_EQ(rawfile_write(f, "+", 1), 1u);
    EXPECT_EQ(rawfile_destroy(f), 0);
    EXPECT_EQ(TestTempDir::read(dir.file("old")), "keep+");
}

TEST(RawfileOpen, ReplaceTakesTheNameOnlyAtTheClose)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();
    dir.write("prog", "old content");
    // 0640 is unlike the 0644 or 0600 that a new file commonly gets, so the check after the close
    // shows that the replacement took over the old permissions.
    chmod(dir.file("prog").c_str(), 0640);

    rawfile_t *f = rawfile_open("prog", d, RAWFILE_MODE_REPLACE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rawfile_write(f, "new", 3), 3u);
    // Read by name while the stream is still open: other readers see the old content until
    // rawfile_destroy puts the new file in place.
    EXPECT_EQ(TestTempDir::read(dir.file("prog")), "old content");
    EXPECT_EQ(list_dir(dir.path()).size(), 2u); /* the temporary file beside it */
    EXPECT_EQ(rawfile_destroy(f), 0);
    EXPECT_EQ(TestTempDir::read(dir.file("prog")), "new");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"prog"});
    struct stat st;
    ASSERT_EQ(stat(dir.file("prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    /* A name that does not exist yet is created. */
    f = rawfile_open("fresh", d, RAWFILE_MODE_REPLACE);
    ASSERT_NE(f, nullptr);
    // Closing without a single write still counts as a complete replacement and leaves an empty
    // file.
    EXPECT_EQ(rawfile_destroy(f), 0);
    EXPECT_EQ(TestTempDir::read(dir.file("fresh")), "");
    /* A directory is never replaced. */
    mkdir(dir.file("sub").c_str(), 0700);
    EXPECT_EQ(rawfile_open("sub", d, RAWFILE_MODE_REPLACE), nullptr);
}

/* A write the host refuses part-way leaves every entry as it was before
   the open: a new file is gone, an append is cut back, a replacement is
   dropped. */
TEST(RawfileOpen, FailedStreamsLeaveTheEntryAsItWas)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    const char *d = dir.path().c_str();
    dir.write("append", "0123456789");
    dir.write("replace", "old");
    // 64 KiB is far more than the 4096 bytes allowed below, so the write cannot complete in any of
    // the modes.
    std::string big(64 * 1024, 'x');

    struct Row {
        const char *name;
        unsigned int mode;
        // Content expected both before the open and after the failed close; "<missing>" stands for
        // no file at all.
        const char *before;
    } rows[] = {
        {"created", RAWFILE_MODE_CREATE, "<missing>"},
        {"append", RAWFILE_MODE_APPEND, "0123456789"},
        {"replace", RAWFILE_MODE_REPLACE, "old"},
    };
    for (const Row &r : rows) {
        rawfile_t *f = rawfile_open(r.name, d, r.mode);
        ASSERT_NE(f, nullptr) << r.name;
        {
            // The limit must still hold during rawfile_destroy, since buffered bytes may reach the
            // host only then. The inner block lifts it before the checks and the next row.
            FileSizeLimit limit(4096);
            // The count is not checked, because buffering may hide the failure at this point. The
            // result that matters is the -1 of rawfile_destroy.
            rawfile_write(f, big.data(), big.size());
            EXPECT_EQ(rawfile_destroy(f), -1) << r.name;
        }
        EXPECT_EQ(TestTempDir::read(dir.file(r.name)), r.before) << r.name;
    }
    std::vector<std::string> names = list_dir(dir.path());
    std::sort(names.begin(), names.end());
    // "created" is absent and no temporary file is left over from the replacement.
    EXPECT_EQ(names, (std::vector<std::string>{"append", "replace"}));
}

TEST(RawfileConfined, NamesStayInsideTheDirectory)
{
    TestTempDir top;
    ASSERT_TRUE(top.ok());
    mkdir(top.file("root").c_str(), 0700);
    mkdir(top.file("root/sub").c_str(), 0700);
    top.write("outside", "secret");
    top.write("root/file", "inside");
    // A link's target is resolved from the directory that holds the link, so "../outside" leads to
    // the file beside root, and ".." below leads to top itself.
    ASSERT_EQ(symlink("../outside", top.file("root/link").c_str()), 0);
    ASSERT_EQ(symlink("..", top.file("root/uplink").c_str()), 0);

    int dir = rawfile_dir_open(top.file("root").c_str(), NULL);
    ASSERT_GE(dir, 0);
    // Names are refused by their form, not by where they lead: "sub/../file" would end inside root
    // and is still rejected. "link" looks harmless as a name but is a symbolic link.
    for (const char *bad : {"", ".", "..", "../outside", "sub/../file", "a\\b", "link"}) {
        EXPECT_EQ(rawfile_open_at(dir, bad, RAWFILE_MODE_READ), nullptr) << bad;
        // EACCES shows a refusal of the name. "a\b" does not exist, so a plain lookup would have
        // answered ENOENT instead.
        EXPECT_EQ(errno, EACCES) << bad;
    }
    EXPECT_EQ(rawfile_open_at(dir, "link", RAWFILE_MODE_CREATE), nullptr);
    EXPECT_EQ(rawfile_dir_open_at(dir, "uplink"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(rawfile_dir_open(top.file("root").c_str(), "sub/../.."), -1);
    EXPECT_EQ(rawfile_dir_open(top.file("root").c_str(), "uplink"), -1);
    // The source name is valid here, so the status comes from the target: both names of a rename
    // are checked.
    EXPECT_EQ(rawfile_rename_at(dir, "file", "../stolen"), RAWFILE_STATUS_NO_ACCESS);
    EXPECT_EQ(rawfile_remove_at(dir, "../outside"), RAWFILE_STATUS_NO_ACCESS);
    EXPECT_EQ(rawfile_mkdir_at(dir, "../made", 0700), -1);
    EXPECT_EQ(rawfile_rmdir_at(dir, ".."), -1);
    /* A link is removed itself; what it points at stays. */
    EXPECT_EQ(rawfile_remove_at(dir, "link"), RAWFILE_STATUS_DELETED);
    EXPECT_EQ(TestTempDir::read(top.file("outside")), "secret");
    // Only "root" and "outside" remain, so neither "stolen" nor "made" was created up here.
    EXPECT_EQ(list_dir(top.path()).size(), 2u);

    // An ordinary subdirectory does open, which shows that the refusals above are not simply
    // refusing every name.
    int sub = rawfile_dir_open(top.file("root").c_str(), "sub");
    ASSERT_GE(sub, 0);
    rawfile_dir_close(sub);
    rawfile_dir_close(dir);
}

TEST(RawfileConfined, RenameNeverReplacesAndListingsSkipDots)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("a", "A");
    dir.write("B", "b");
    // An empty subdirectory name opens the directory itself, although an empty file name is
    // refused by rawfile_open_at.
    int d = rawfile_dir_open(dir.path().c_str(), "");
    ASSERT_GE(d, 0);
    // The host's own rename would silently replace "B". An existing target has its own status,
    // distinct from the one for a missing source.
    EXPECT_EQ(rawfile_rename_at(d, "a", "B"), RAWFILE_STATUS_EXISTS);
    EXPECT_EQ(TestTempDir::read(dir.file("B")), "b");
    EXPECT_EQ(rawfile_rename_at(d, "missing", "c"), RAWFILE_STATUS_FAILED);
    EXPECT_EQ(rawfile_rename_at(d, "a", "c"), RAWFILE_STATUS_OK);

    // The result is the spelling found on the host, in memory the caller has to release with
    // lib_free.
    char *found = rawfile_find_nocase(d, "b");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "B");
    lib_free(found);
    // By now "a" has become "c", so there is no entry left that matches in either case.
    EXPECT_EQ(rawfile_find_nocase(d, "a"), nullptr);

    rawfile_listing_t *l = rawfile_listing_open(d);
    ASSERT_NE(l, nullptr);
    std::vector<std::string> names;
    while (const char *n = rawfile_listing_next(l))
        names.push_back(n);
    rawfile_listing_close(l);
    // Directory order is not defined, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B", "c"}));
    rawfile_dir_close(d);
}
