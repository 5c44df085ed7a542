/* Tests of the portable file-system wrappers. */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "support/tempdir.h"

// Runs the wrappers on real files and directories, each test in its own temporary directory except
// the errno one, which sets errno by hand. Failures are provoked too, and where the cause matters
// ioutil_errno is asked right after the failing call, since it classifies the current errno. The
// working directory belongs to the whole process, so the test that changes it also restores it.
TEST(Ioutil, AccessModes)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string f = dir.write("f", "x");
    // Only the owner's read bit is set; with no execute bit at all, X_OK fails for root too.
    chmod(f.c_str(), 0400);
    EXPECT_EQ(ioutil_access(f.c_str(), IOUTIL_ACCESS_F_OK), 0);
    EXPECT_EQ(ioutil_access(f.c_str(), IOUTIL_ACCESS_R_OK), 0);
    EXPECT_EQ(ioutil_access(f.c_str(), IOUTIL_ACCESS_X_OK), -1);
    if (geteuid() != 0) { /* root may write anything */
        EXPECT_EQ(ioutil_access(f.c_str(), IOUTIL_ACCESS_R_OK | IOUTIL_ACCESS_W_OK), -1);
    }
    EXPECT_EQ(ioutil_access(dir.file("missing").c_str(), IOUTIL_ACCESS_F_OK), -1);
}

TEST(Ioutil, ErrnoClasses)
{
    const int codes[] = {EPERM, EEXIST, EACCES, ENOENT, ERANGE};
    for (unsigned int cls = 0; cls < 5; cls++) {
        errno = codes[cls];
        // Class numbers follow the order of codes, so EEXIST answers 1 for class 1 alone; class 5
        // has to stay 0 for all five codes.
        for (unsigned int other = 0; other < 6; other++)
            EXPECT_EQ(ioutil_errno(other), other == cls ? 1 : 0) << cls << " " << other;
    }
    errno = ENOENT;
    EXPECT_EQ(ioutil_errno(99), 0);
}

TEST(Ioutil, CurrentDirectoryAndChdir)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    char *start = ioutil_current_dir();
    ASSERT_NE(start, nullptr);

    /* A directory name far longer than the first 128-byte buffer. */
    std::string deep = dir.path();
    // Six steps of 61 characters add 366 to the path, so even 256 bytes would be too small.
    for (int i = 0; i < 6; i++) {
        deep += "/" + std::string(60, (char)('a' + i));
        ASSERT_EQ(ioutil_mkdir(deep.c_str(), 0700), 0);
    }
    EXPECT_EQ(ioutil_mkdir(deep.c_str(), 0700), -1); /* exists */
    ASSERT_EQ(ioutil_chdir(deep.c_str()), 0);
    char *cwd = ioutil_current_dir();
    ASSERT_NE(cwd, nullptr);
    char real[PATH_MAX];
    // The current directory is reported with symbolic links resolved, so the expected path is
    // resolved before comparing.
    ASSERT_NE(realpath(deep.c_str(), real), nullptr);
    EXPECT_STREQ(cwd, real);
    lib_free(cwd);

    char small[8];
    EXPECT_EQ(ioutil_getcwd(small, sizeof small), nullptr);
    EXPECT_EQ(ioutil_errno(IOUTIL_ERRNO_ERANGE), 1);

    EXPECT_EQ(ioutil_chdir(start), 0);
    EXPECT_EQ(ioutil_chdir(dir.file("missing").c_str()), -1);
    lib_free(start);
}

TEST(Ioutil, StatRenameRemoveAndListing)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string f = dir.write("one", "12345");
    ASSERT_EQ(ioutil_mkdir(dir.file("sub").c_str(), 0700), 0);

    size_t len = 0;
    unsigned int isdir = 9;
    EXPECT_EQ(ioutil_stat(f.c_str(), &len, &isdir), 0);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(isdir, 0u);
    EXPECT_EQ(ioutil_stat(dir.file("sub").c_str(), &len, &isdir), 0);
    EXPECT_EQ(isdir, 1u);
    EXPECT_EQ(ioutil_stat(dir.file("missing").c_str(), &len, &isdir), -1);

    EXPECT_EQ(ioutil_rename(f.c_str(), dir.file("two").c_str()), 0);
    // The first rename took the source name away, so this one has nothing to move.
    EXPECT_EQ(ioutil_rename(f.c_str(), dir.file("three").c_str()), -1);

    ioutil_dir_t *d = ioutil_opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    // Entries come in no fixed order; a set makes the comparison independent of it.
    std::set<std::string> names;
    while (const char *name = ioutil_readdir(d))
        names.insert(name);
    ioutil_closedir(d);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "sub", "two"}));
    EXPECT_EQ(ioutil_opendir(dir.file("missing").c_str()), nullptr);

    EXPECT_EQ(ioutil_remove(dir.file("two").c_str()), 0);
    EXPECT_EQ(ioutil_remove(dir.file("two").c_str()), -1);
    EXPECT_EQ(ioutil_errno(IOUTIL_ERRNO_ENOENT), 1);
}
