/* Tests of the safe-write helper on a real directory: a failed write leaves
 * the old file and nothing else, links and modes survive, the exclusive
 * form and the backup. */
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/safefile.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

namespace
{

/* The names in a directory, "." and ".." left out. */
std::vector<std::string> dir_names(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened gives an empty list, so a check that expects a name fails.
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    // readdir returns names in no fixed order, so they are sorted to compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(Safefile, WritesANewFileWithTheUsualMode)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.file("new.bin");
    // The expected mode depends on the umask: 0666 without the bits of 022 is 0644. The umask
    // belongs to the whole process, so the old one is put back straight after the write.
    mode_t mask = umask(022);
    ASSERT_EQ(safefile_write(p.c_str(), "abc", 3, 0, nullptr), 0);
    umask(mask);
    EXPECT_EQ(TestTempDir::read(p), "abc");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The target must be the only name, which shows that no temporary file stays behind.
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"new.bin"});
}

TEST(Safefile, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string old(10000, 'o');
    std::string p = dir.write("cfg", old);

    // The old 10000 bytes fit under the limit of 20000 and the new 100000 do not, so the write
    // fails because of its size.
    std::string big(100000, 'n');
    int rc, err;
    {
        FileSizeLimit limit(20000);
        rc = safefile_write(p.c_str(), big.data(), big.size(), 0, nullptr);
        // errno is copied inside the block, before the destructor of limit can change it.
        err = errno;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(TestTempDir::read(p), old);
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"cfg"});

    /* The same through the stream form, the failure found only at commit. */
    {
        FileSizeLimit limit(20000);
        safefile_t *sf = safefile_open(p.c_str(), 0);
        ASSERT_NE(sf, nullptr);
        // The result of fwrite is deliberately not looked at: commit has to notice the stream's
        // error itself and report EFBIG.
        fwrite(big.data(), 1, big.size(), safefile_stream(sf));
        // A failed commit also ends the record. No abort follows, and the directory listing below
        // shows that the temporary file is gone.
        rc = safefile_commit(sf, nullptr);
        err = errno;
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(TestTempDir::read(p), old);
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"cfg"});
}

// Text already written to the stream must not reach the target, and abort has to remove the
// temporary file.
TEST(Safefile, AbortLeavesTheTargetAlone)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("snap", "old");
    safefile_t *sf = safefile_open(p.c_str(), 0);
    ASSERT_NE(sf, nullptr);
    fputs("half written", safefile_stream(sf));
    safefile_abort(sf);
    EXPECT_EQ(TestTempDir::read(p), "old");
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"snap"});
}

// The link and its target lie in different directories. Replacing the name "link" itself would
// turn it into a plain file and leave real/file with the old content.
TEST(Safefile, SymlinkStaysALinkToTheNewContent)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    std::string real = dir.write("real/file", "old");
    std::string link = dir.file("link");
    ASSERT_EQ(symlink("real/file", link.c_str()), 0);

    ASSERT_EQ(safefile_write(link.c_str(), "new", 3, 0, nullptr), 0);
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(TestTempDir::read(real), "new");
    EXPECT_EQ(dir_names(dir.file("real")), std::vector<std::string>{"file"});
}

TEST(Safefile, KeepsTheModeOfAnExistingFile)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("rom", "old");
    // 0604 is not what a new file gets under a usual umask, so finding it afterwards means that it
    // was carried over from the old file.
    ASSERT_EQ(chmod(p.c_str(), 0604), 0);
    ASSERT_EQ(safefile_write(p.c_str(), "new", 3, 0, nullptr), 0);
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

TEST(Safefile, ExclusiveRefusesAnExistingTarget)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("disk.d64", "old");
    // Cleared first, so that EEXIST can only come from the call being tested.
    errno = 0;
    EXPECT_EQ(safefile_write(p.c_str(), "new", 3, SAFEFILE_EXCLUSIVE, nullptr), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TestTempDir::read(p), "old");

    /* A dangling link is a name that exists, as for O_EXCL. */
    std::string link = dir.file("dangling");
    ASSERT_EQ(symlink("nowhere", link.c_str()), 0);
    EXPECT_EQ(safefile_write(link.c_str(), "new", 3, SAFEFILE_EXCLUSIVE, nullptr), -1);
    // Following the link would have created "nowhere", so its absence shows that nothing was
    // written through it.
    EXPECT_EQ(access(dir.file("nowhere").c_str(), F_OK), -1);

    /* A target made between open and commit is not replaced. */
    std::string late = dir.file("late");
    // The name is still free here, so open succeeds. The file appears only afterwards, which means
    // commit must refuse an existing name by itself and not rely on the check at open.
    safefile_t *sf = safefile_open(late.c_str(), SAFEFILE_EXCLUSIVE);
    ASSERT_NE(sf, nullptr);
    fputs("mine", safefile_stream(sf));
    dir.write("late", "theirs");
    errno = 0;
    EXPECT_EQ(safefile_commit(sf, nullptr), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TestTempDir::read(late), "theirs");
    // The refused commit also removes its temporary file: the three names are the ones the test
    // made.
    EXPECT_EQ(dir_names(dir.path()), (std::vector<std::string>{"dangling", "disk.d64", "late"}));

    // The flag must not get in the way when the name is free.
    std::string fresh = dir.file("fresh");
    ASSERT_EQ(safefile_write(fresh.c_str(), "new", 3, SAFEFILE_EXCLUSIVE, nullptr), 0);
    EXPECT_EQ(TestTempDir::read(fresh), "new");
}

TEST(Safefile, BackupHoldsTheOldContent)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("zemurc", "old");
    // A backup already exists, so the write has to replace "older" with "old" as well as put "new"
    // in the target.
    std::string bak = dir.write("zemurc.BAK", "older");
    ASSERT_EQ(safefile_write(p.c_str(), "new", 3, 0, bak.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(p), "new");
    EXPECT_EQ(TestTempDir::read(bak), "old");

    /* Without an old file there is nothing to back up. */
    std::string q = dir.file("other");
    std::string qbak = dir.file("other.BAK");
    ASSERT_EQ(safefile_write(q.c_str(), "x", 1, 0, qbak.c_str()), 0);
    EXPECT_EQ(access(qbak.c_str(), F_OK), -1);
}

// The failure shows at open, before the caller has produced any data, and errno gives the cause.
TEST(Safefile, MissingDirectoryFailsWithItsReason)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.file("no/such/file");
    errno = 0;
    EXPECT_EQ(safefile_open(p.c_str(), 0), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// For formats whose header holds a length known only at the end. "llll-data" is 9 bytes, and the
// four placeholder bytes are overwritten with "0009". This needs a seekable stream that is not in
// append mode, which would put the digits at the end.
TEST(Safefile, StreamSeeksToPatchAHeader)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.file("rec.wav");
    safefile_t *sf = safefile_open(p.c_str(), 0);
    ASSERT_NE(sf, nullptr);
    FILE *f = safefile_stream(sf);
    fputs("llll-data", f);
    ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
    fputs("0009", f);
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(ftell(f), 9);
    // Commit keeps the whole file, wherever the stream position stands.
    ASSERT_EQ(safefile_commit(sf, nullptr), 0);
    EXPECT_EQ(TestTempDir::read(p), "0009-data");
}

TEST(Safefile, AnotherProgramFillsTheTemporaryFile)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("image.gz", "old");
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);

    /* As a packer's redirected output: opened by name and truncated. */
    safefile_t *sf = safefile_open(p.c_str(), 0);
    ASSERT_NE(sf, nullptr);
    // The file is opened a second time by name while sf still has its own stream open. Nothing is
    // written through that stream, so commit must keep what the other writer left and not empty
    // it.
    FILE *f = fopen(safefile_temp_name(sf), "wb");
    ASSERT_NE(f, nullptr);
    fputs("packed", f);
    fclose(f);
    EXPECT_EQ(TestTempDir::read(p), "old");
    ASSERT_EQ(safefile_commit(sf, nullptr), 0);
    EXPECT_EQ(TestTempDir::read(p), "packed");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mode comes from the old target, even though the content was written through another
    // handle.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    /* A packer that failed: the abort removes what it left. */
    sf = safefile_open(p.c_str(), 0);
    ASSERT_NE(sf, nullptr);
    std::string tmp = safefile_temp_name(sf);
    // The temporary file lies in the target's directory, hence on the same file system, which a
    // rename over the target needs.
    EXPECT_EQ(tmp.rfind(dir.path() + "/", 0), 0u);
    f = fopen(tmp.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("par", f);
    fclose(f);
    safefile_abort(sf);
    EXPECT_EQ(TestTempDir::read(p), "packed");
    EXPECT_EQ(dir_names(dir.path()), std::vector<std::string>{"image.gz"});
}

/* An entry of an open directory: replaced in that directory, never
   through a link, with a failure leaving the old content; the temporary
   file is made beside it. */
TEST(Safefile, EntryOfADirectoryIsNeverReachedThroughALink)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir(dir.file("root").c_str(), 0755), 0);
    dir.write("root/prog", "old");
    ASSERT_EQ(chmod(dir.file("root/prog").c_str(), 0640), 0);
    std::string outside = dir.write("outside", "keep");
    ASSERT_EQ(symlink(outside.c_str(), dir.file("root/link").c_str()), 0);
    // An O_PATH descriptor only marks a place in the file system and cannot be read from, so the
    // helper must manage with it as a base for relative names.
    int root = open(dir.file("root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);

    safefile_t *sf = safefile_open_at(root, "prog", 0);
    ASSERT_NE(sf, nullptr);
    close(root); /* the record keeps its own descriptor */
    fputs("new", safefile_stream(sf));
    // The three names are "link", "prog" and the temporary file, which exists until commit.
    EXPECT_EQ(dir_names(dir.file("root")).size(), 3u);
    EXPECT_EQ(TestTempDir::read(dir.file("root/prog")), "old");
    ASSERT_EQ(safefile_commit(sf, nullptr), 0);
    EXPECT_EQ(TestTempDir::read(dir.file("root/prog")), "new");
    struct stat st;
    ASSERT_EQ(stat(dir.file("root/prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    root = open(dir.file("root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    /* A link, a directory and a path are refused; the link's file stays. */
    ASSERT_EQ(mkdir(dir.file("root/sub").c_str(), 0755), 0);
    // The names stand for a symbolic link, a directory, a path that leaves the directory, and an
    // empty name. Each must fail at open with some errno set; which one is left open.
    for (const char *name : {"link", "sub", "../outside", ""}) {
        errno = 0;
        EXPECT_EQ(safefile_open_at(root, name, 0), nullptr) << name;
        EXPECT_NE(errno, 0) << name;
    }
    EXPECT_EQ(TestTempDir::read(outside), "keep");
    errno = 0;
    EXPECT_EQ(safefile_open_at(root, "prog", SAFEFILE_EXCLUSIVE), nullptr);
    EXPECT_EQ(errno, EEXIST);

    /* A failed write leaves the entry and no temporary file. */
    {
        // The 65536 bytes written below exceed this limit of 4096, and commit must report it even
        // though the result of fwrite is ignored.
        FileSizeLimit limit(4096);
        sf = safefile_open_at(root, "prog", 0);
        ASSERT_NE(sf, nullptr);
        std::string big(64 * 1024, 'x');
        fwrite(big.data(), 1, big.size(), safefile_stream(sf));
        EXPECT_EQ(safefile_commit(sf, nullptr), -1);
    }
    close(root);
    EXPECT_EQ(TestTempDir::read(dir.file("root/prog")), "new");
    // "sub" was made by this test, so the list proves that neither the refused opens nor the
    // failed commit left a file behind.
    EXPECT_EQ(dir_names(dir.file("root")), (std::vector<std::string>{"link", "prog", "sub"}));
}
