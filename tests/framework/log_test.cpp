/* Tests of the named logs: line format, handles, the output choice of
 * log_init, and the "LogFileName" setting with its "-logfile" option. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "support/tempdir.h"

namespace
{

/* The log output is process-wide. Each test starts without any log open
   and writes into a memory stream; afterwards the output goes to
   /dev/null, so later tests of other modules never write to a closed
   stream. */
class LogTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        log_close_all();
        out_ = open_memstream(&buf_, &len_);
        ASSERT_NE(out_, nullptr);
        ASSERT_EQ(log_init_with_file(out_), 0);
    }

    void TearDown() override
    {
        log_close_all();
        static FILE *devnull = fopen("/dev/null", "w");
        log_init_with_file(devnull);
        log_set_logfile_name(NULL, NULL);
        fclose(out_);
        free(buf_);
    }

    std::string output()
    {
        fflush(out_);
        return std::string(buf_, len_);
    }

    FILE *out_ = nullptr;
    char *buf_ = nullptr;
    size_t len_ = 0;
};

std::string read_file(const std::string &name)
{
    std::string s;
    FILE *f = fopen(name.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    int c;
    while ((c = fgetc(f)) != EOF)
        s += (char)c;
    fclose(f);
    return s;
}

} // namespace

TEST_F(LogTest, LineFormatByLevel)
{
    log_t zfile = log_open("ZFile");
    ASSERT_GE(zfile, 0);
    EXPECT_EQ(log_error(zfile, "compress: trying to compress tzx-file."), 0);
    EXPECT_EQ(log_message(zfile, "compress: trying to compress tzx-file."), 0);
    EXPECT_EQ(log_warning(zfile, "value %d of %s", 3, "x"), 0);
    EXPECT_EQ(output(), "ZFile: Error - compress: trying to compress tzx-file.\n"
                        "ZFile: compress: trying to compress tzx-file.\n"
                        "ZFile: Warning - value 3 of x\n");
}

TEST_F(LogTest, GeneralAndEmptyNameAreBareAtEveryLevel)
{
    log_t bare = log_open("");
    EXPECT_EQ(log_message(LOG_GENERAL, "general %s", "m"), 0);
    EXPECT_EQ(log_warning(LOG_GENERAL, "general w"), 0);
    EXPECT_EQ(log_error(LOG_GENERAL, "general e"), 0);
    EXPECT_EQ(log_debug("debug %d", 1), 0);
    EXPECT_EQ(log_message(bare, "bare m"), 0);
    EXPECT_EQ(log_warning(bare, "bare w"), 0);
    EXPECT_EQ(log_error(bare, "bare e"), 0);
    EXPECT_EQ(output(), "general m\ngeneral w\ngeneral e\ndebug 1\nbare m\nbare w\nbare e\n");
}

TEST_F(LogTest, MultiLineMessageHasOnePrefixAndStandardConversions)
{
    log_t sound = log_open("Sound");
    /* The output path uses the C library's conversions, floating point too. */
    EXPECT_EQ(log_message(sound, "a\nb %.1f", 1.5), 0);
    EXPECT_EQ(output(), "Sound: a\nb 1.5\n");
}

TEST_F(LogTest, InvalidAndClosedHandlesWriteNothing)
{
    log_t a = log_open("A");
    EXPECT_EQ(log_message(LOG_INVALID, "x"), -1);
    EXPECT_EQ(log_error(LOG_INVALID, "x"), -1);
    EXPECT_EQ(log_message(a + 1, "x"), -1);
    EXPECT_EQ(log_message(-3, "x"), -1);
    EXPECT_EQ(log_close(a), 0);
    EXPECT_EQ(log_close(a), -1);
    EXPECT_EQ(log_close(LOG_INVALID), -1);
    EXPECT_EQ(log_close(LOG_GENERAL), -1);
    EXPECT_EQ(log_message(a, "x"), -1);
    log_close_all();
    /* Without a table every handle but LOG_GENERAL fails. */
    EXPECT_EQ(log_message(0, "x"), -1);
    EXPECT_EQ(log_close(0), -1);
    EXPECT_EQ(log_message(LOG_GENERAL, "still"), 0);
    EXPECT_EQ(output(), "still\n");
}

TEST_F(LogTest, HandlesAreReusedAndTableGrowsByOne)
{
    log_t h0 = log_open("Zero");
    log_t h1 = log_open("One");
    log_t h2 = log_open("Two");
    log_t h3 = log_open("Two"); /* duplicate names give separate handles */
    EXPECT_EQ(h0, 0);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h2, 2);
    EXPECT_EQ(h3, 3);
    EXPECT_EQ(log_close(h2), 0);
    EXPECT_EQ(log_open("New"), 2);
    EXPECT_EQ(log_open("Next"), 4); /* no free slot: the number of slots so far */
    EXPECT_EQ(log_message(2, "m"), 0);
    EXPECT_EQ(log_message(3, "m"), 0);
    EXPECT_EQ(output(), "New: m\nTwo: m\n");
    log_close_all();
    EXPECT_EQ(log_open("Again"), 0); /* a new table */
}

TEST_F(LogTest, InitWithFileRefusesNull)
{
    EXPECT_EQ(log_init_with_file(NULL), -1);
    EXPECT_EQ(log_message(LOG_GENERAL, "kept"), 0); /* the output is unchanged */
    EXPECT_EQ(output(), "kept\n");
}

TEST_F(LogTest, InitAfterOpenFailsAndKeepsState)
{
    log_t h = log_open("Early");
    EXPECT_EQ(log_init(), -1);
    EXPECT_EQ(log_message(h, "m"), 0);
    EXPECT_EQ(output(), "Early: m\n");
}

TEST_F(LogTest, InitOpensTheNamedFileUnbuffered)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string name = dir.path() + "/zemu-test.log";
    FILE *old = fopen(name.c_str(), "w");
    fputs("old content that must go\n", old);
    fclose(old);

    log_set_logfile_name(name.c_str(), NULL);
    ASSERT_EQ(log_init(), 0);
    log_t h = log_open("Event");
    EXPECT_EQ(log_warning(h, "w %d", 1), 0);
    /* Unbuffered: the line is in the file without any flush. */
    EXPECT_EQ(read_file(name), "Event: Warning - w 1\n");
}

TEST_F(LogTest, InitFailsForMissingDirectory)
{
    TestTempDir dir;
    std::string name = dir.path() + "/no/such/dir/zemu.log";
    log_set_logfile_name(name.c_str(), NULL);
    EXPECT_EQ(log_init(), -1);
    /* Without an output, lines go to the host's default logger, which
       drops them and answers 0. */
    EXPECT_EQ(log_message(LOG_GENERAL, "dropped\nsecond"), 0);
    EXPECT_EQ(output(), "");
}

TEST_F(LogTest, DashMeansStandardOutput)
{
    log_set_logfile_name("-", NULL);
    testing::internal::CaptureStdout();
    int rc = log_init();
    log_t h = log_open("Video");
    log_message(h, "to stdout");
    std::string captured = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(captured, "Video: to stdout\n");
}

TEST_F(LogTest, SetterKeepsACopyUsedOnlyByTheNextInit)
{
    char name[] = "first.log";
    EXPECT_EQ(log_set_logfile_name(name, NULL), 0);
    EXPECT_EQ(log_set_logfile_name(name, NULL), 0); /* unchanged: still 0 */
    name[0] = 'X';                                  /* the setter copied it */
    log_t h = log_open("After");
    EXPECT_EQ(log_message(h, "m"), 0); /* the output is unchanged */
    EXPECT_EQ(output(), "After: m\n");
    log_resources_shutdown();
}

TEST(LogSettings, RegistersLogFileNameAndLogfileOption)
{
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(log_resources_init(), 0);
    ASSERT_EQ(log_cmdline_options_init(), 0);

    EXPECT_EQ(resources_query_type("LogFileName"), RESOURCE_STRING);
    const char *factory = nullptr;
    ASSERT_EQ(resources_get_default_value("LogFileName", &factory), 0);
    EXPECT_STREQ(factory, "");

    const cmdline_option_t *opt = nullptr;
    for (int i = 0; i < cmdline_get_num_options(); i++) {
        if (strcmp(cmdline_get_options()[i].name, "-logfile") == 0)
            opt = &cmdline_get_options()[i];
    }
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->type, OPTION_SETS_RESOURCE);
    EXPECT_NE(opt->need_arg, 0);
    EXPECT_STREQ(opt->resource_name, "LogFileName");
    EXPECT_STREQ(opt->param_name, "<name>");
    EXPECT_STREQ(opt->description, "Specify log file name");

    /* The option sets the setting through the registry. */
    char arg0[] = "zemu", arg1[] = "-logfile", arg2[] = "run.log";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
    EXPECT_EQ(cmdline_parse(&argc, argv), 0);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_value("LogFileName", &value), 0);
    EXPECT_STREQ(value, "run.log");

    cmdline_shutdown();
    resources_shutdown();
    log_resources_shutdown();
}
