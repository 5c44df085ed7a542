/* Tests of the bounded text stream: a file at the bound reads whole, one
 * byte more fails with the file's name, endless sources (/dev/zero, a FIFO
 * fed from it) stop at the bound, and a directory fails with the system's
 * reason; in every case once, and every later read fails too. */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/textfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace
{

/* Reads the stream line by line as the text readers do: the bytes read and
   whether it ended in an error. */
struct ReadResult {
    size_t bytes = 0;
    bool error = false;
};

ReadResult read_all(FILE *f)
{
    ReadResult r;
    char buf[1024];
    while (fgets(buf, sizeof buf, f) != nullptr)
        r.bytes += strlen(buf);
    r.error = ferror(f) != 0;
    return r;
}

class TextFile : public ::testing::Test
{
  protected:
    TestTempDir tmp;
    void SetUp() override { ASSERT_TRUE(tmp.ok()); }

    /* A file of `size` bytes of text lines. */
    std::string text_of_size(const char *name, size_t size)
    {
        std::string s;
        while (s.size() < size)
            s += "a line of text\n";
        s.resize(size);
        return tmp.write(name, s);
    }
};

} // namespace

TEST_F(TextFile, FileAtTheBoundIsReadAndOneByteMoreIsRefused)
{
    std::string at = text_of_size("at.txt", TEXTFILE_MAX_SIZE);
    std::string over = text_of_size("over.txt", TEXTFILE_MAX_SIZE + 1);

    LogCapture log;
    FILE *f = textfile_open(at.c_str(), LOG_GENERAL);
    ASSERT_NE(f, nullptr);
    ReadResult r = read_all(f);
    EXPECT_EQ(r.bytes, (size_t)TEXTFILE_MAX_SIZE);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(feof(f));
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(log.text(), "");

    f = textfile_open(over.c_str(), LOG_GENERAL);
    ASSERT_NE(f, nullptr);
    r = read_all(f);
    EXPECT_TRUE(r.error);
    EXPECT_LE(r.bytes, (size_t)TEXTFILE_MAX_SIZE);
    /* The failure stays: later reads fail without a second message. */
    EXPECT_EQ(getc(f), EOF);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(fclose(f), 0);
    EXPECT_EQ(log.text(), "Cannot read `" + over + "': larger than 1 MiB.\n");
}

TEST_F(TextFile, EndlessSourcesStopAtTheBound)
{
    LogCapture log;
    FILE *f = textfile_wrap(fopen("/dev/zero", "r"), "/dev/zero", LOG_GENERAL);
    ASSERT_NE(f, nullptr);
    ReadResult r = read_all(f);
    EXPECT_TRUE(r.error);
    fclose(f);
    EXPECT_EQ(log.text(), "Cannot read `/dev/zero': larger than 1 MiB.\n");

    /* A FIFO that a child feeds from /dev/zero without end. */
    std::string fifo = tmp.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int out = open(fifo.c_str(), O_WRONLY);
        int in = open("/dev/zero", O_RDONLY);
        char buf[4096];
        ssize_t n;
        while ((n = read(in, buf, sizeof buf)) > 0 && write(out, buf, (size_t)n) == n) {
        }
        _exit(0);
    }
    f = textfile_open(fifo.c_str(), LOG_GENERAL);
    ASSERT_NE(f, nullptr);
    r = read_all(f);
    EXPECT_TRUE(r.error);
    fclose(f); /* the child ends on the broken pipe */
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_NE(log.text().find("Cannot read `" + fifo + "': larger than 1 MiB.\n"),
              std::string::npos)
        << log.text();
}

TEST_F(TextFile, ReadErrorsAndMissingFilesGiveTheirReason)
{
    LogCapture log;
    FILE *f = textfile_open(tmp.path().c_str(), LOG_GENERAL);
    ASSERT_NE(f, nullptr) << "a directory opens for reading";
    ReadResult r = read_all(f);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.bytes, 0u);
    fclose(f);
    EXPECT_EQ(log.text(), "Cannot read `" + tmp.path() + "': Is a directory.\n");

    /* Opening is the caller's to report. */
    errno = 0;
    EXPECT_EQ(textfile_open(tmp.file("missing").c_str(), LOG_GENERAL), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(textfile_wrap(nullptr, "x", LOG_GENERAL), nullptr);
    EXPECT_EQ(log.text().find("missing"), std::string::npos);
}
