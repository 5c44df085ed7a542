/* Tests of what start-up does with the images named on the command line:
 * failed attaches are logged unit by unit and start-up goes on, the
 * autostart name is dropped afterwards while the disk and tape names stay,
 * SID-player mode attaches nothing, and a program name typed after the
 * image goes through the PETSCII conversion before its "$" escapes. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/initcmdline.h"
#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/debug.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "storage/charset.h"
#include "support/logcapture.h"

namespace {

class InitCmdlineAttachTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        resources_init("C64");
        debug_resources_init();
        resources_set_defaults();
        cmdline_init();
        init_cmdline_main_options();
        for (int unit : {1, 8, 9, 10, 11})
            cmdline_attach(NULL, (void *)(intptr_t)unit);
        init_cmdline_autostart(NULL, NULL);
    }
    void TearDown() override
    {
        for (int unit : {1, 8, 9, 10, 11})
            cmdline_attach(NULL, (void *)(intptr_t)unit);
        init_cmdline_autostart(NULL, NULL);
        cmdline_shutdown();
        resources_shutdown();
    }
    int parse(std::vector<std::string> words)
    {
        std::vector<char *> argv;
        words.insert(words.begin(), "zemu");
        for (auto &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int rc = init_cmdline_check_args((int)words.size(), argv.data());
        testing::internal::GetCapturedStdout();
        return rc;
    }
};

/* No image can be attached yet in this build, so every named image shows
   the failure path: each is reported, in unit order, then the tape. */
TEST_F(InitCmdlineAttachTest, FailedAttachesAreLoggedAndStartUpGoesOn)
{
    ASSERT_EQ(parse({"-10", "ten.d64", "-8", "eight.d64", "-1", "t.tap", "game.d64"}), 0);
    ASSERT_STREQ(init_cmdline_get_autostart_string(), "game.d64");

    LogCapture log;
    init_cmdline_check_attach();
    EXPECT_EQ(log.text(), "Cannot attach disk image `eight.d64' to unit 8.\n"
                          "Cannot attach disk image `ten.d64' to unit 10.\n"
                          "Cannot attach tape image `t.tap'.\n");
    EXPECT_EQ(init_cmdline_get_autostart_string(), nullptr);
    EXPECT_STREQ(init_cmdline_get_disk_image(8), "eight.d64");
    EXPECT_STREQ(init_cmdline_get_disk_image(10), "ten.d64");
    EXPECT_STREQ(init_cmdline_get_tape_image(), "t.tap");
}

TEST_F(InitCmdlineAttachTest, SidPlayerModeAttachesNothingButDropsTheName)
{
    ASSERT_EQ(parse({"-8", "eight.d64", "tune.sid"}), 0);
    int saved = zsid_mode;
    zsid_mode = 1;
    LogCapture log;
    init_cmdline_check_attach();
    zsid_mode = saved;
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(init_cmdline_get_autostart_string(), nullptr);
    EXPECT_STREQ(init_cmdline_get_disk_image(8), "eight.d64");
}

/* The program name after the image's colon is converted to PETSCII first;
   lower-case a to f have then become the hex digits A to F of an escape,
   while upper-case letters are shifted PETSCII and end it. */
TEST(InitCmdlineProgramName, PetsciiBeforeEscapes)
{
    struct Case {
        const char *typed;
        std::string bytes;
    } cases[] = {
        {"a$41b", "\x41\x41\x42"},
        {"game", "GAME"},
        {"x$4a", "X\x4a"},
        {"x$4A", "X\x04\xc1"},
    };
    for (const Case &c : cases) {
        char *s = lib_strdup(c.typed);
        charset_convert_string(s, CHARSET_ASCII_TO_PETSCII);
        char *name = init_cmdline_unescape(s);
        EXPECT_EQ(std::string(name), c.bytes) << c.typed;
        lib_free(name);
        lib_free(s);
    }
}

} // namespace
