/* initcmdline_test.cpp - the program's main options and the leftovers on
 * the command line: the autostart image, the images of the units, the
 * "-default" and "-console" options and the "$xx" escapes of names. */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/initcmdline.h"
#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/debug.h"
#include "framework/lib.h"
#include "framework/resources.h"

namespace {

/* ---- main options and leftovers --------------------------------------- */

/* Runs the parser over words (argv[0] is added); stdout is captured. */
struct ParseResult {
    int rc;
    // What the parser wrote to stderr; ExtraArgumentsFail compares it as a whole, line ends
    // included.
    std::string out;
};

// Sets up fresh settings and options for each test. The image names are not part of either
// registry, so they are cleared separately.
class InitCmdlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources_init("C64");
        cmdline_init();
        debug_resources_init();
        // Runs after debug_resources_init so that the core-dump setting is registered by then and
        // gets its default too.
        resources_set_defaults();
        init_cmdline_main_options();
        init_cmdline_check_attach_names_clear();
    }
    void TearDown() override
    {
        cmdline_shutdown();
        resources_shutdown();
    }
    // A NULL name forgets the image. Unit 1 is the tape and 8 to 11 are the disk drives; the unit
    // number travels in the pointer argument.
    static void init_cmdline_check_attach_names_clear()
    {
        for (int unit : { 1, 8, 9, 10, 11 })
            cmdline_attach(NULL, (void *)(intptr_t)unit);
        init_cmdline_autostart(NULL, NULL);
    }
    ParseResult run(std::vector<std::string> words)
    {
        std::vector<char *> argv;
        words.insert(words.begin(), "zemu");
        // The pointers are taken only after the insert above, which may move the strings. The
        // closing null is not counted in the argument count.
        for (auto &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        ParseResult r;
        r.rc = init_cmdline_check_args((int)words.size(), argv.data());
        r.out = testing::internal::GetCapturedStderr();
        return r;
    }
};

TEST_F(InitCmdlineTest, LeftoverBecomesTheAutostartImage)
{
    ParseResult r = run({ "game.d64" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_STREQ(init_cmdline_get_autostart_string(), "game.d64");
    EXPECT_EQ(init_cmdline_get_autostart_mode(), 0);

    // Without this the second name would be an extra argument, since a leftover is accepted only
    // while no autostart image is set.
    init_cmdline_autostart(NULL, NULL);
    // "--" ends the options, so a name that begins with a dash is taken as an image.
    r = run({ "--", "-game.d64" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_STREQ(init_cmdline_get_autostart_string(), "-game.d64");
}

TEST_F(InitCmdlineTest, ExtraArgumentsFail)
{
    struct Case {
        std::vector<std::string> words;
        const char *out;
    } cases[] = {
        { { "game.d64", "more" }, "Extra arguments on command-line:  more\n" },
        { { "game.d64", "a", "b" }, "Extra arguments on command-line:  a b\n" },
        { { "-autostart", "game.d64", "more" }, "Extra arguments on command-line:  more\n" },
        { { "-nonsense" },
          "Unknown option '-nonsense'.\n"
          "Error parsing command-line options, bailing out. For help use '-help'\n" },
        { { "-autoload" },
          "Option '-autoload' requires a parameter.\n"
          "Error parsing command-line options, bailing out. For help use '-help'\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        // A name kept from the case before would turn "game.d64" itself into an extra argument and
        // change the expected text.
        init_cmdline_autostart(NULL, NULL);
        ParseResult r = run(c.words);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.out, c.out);
    }
}

// "-autol" and "-autosta" are long enough to tell "-autoload" (mode 1) from "-autostart" (mode 0).
TEST_F(InitCmdlineTest, MainOptions)
{
    ParseResult r = run({ "-autol", "a.t64", "-1", "t.tap", "-8", "d8.d64", "-11", "d11.d64",
                          "-core" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_STREQ(init_cmdline_get_autostart_string(), "a.t64");
    EXPECT_EQ(init_cmdline_get_autostart_mode(), 1);
    EXPECT_STREQ(init_cmdline_get_tape_image(), "t.tap");
    EXPECT_STREQ(init_cmdline_get_disk_image(8), "d8.d64");
    EXPECT_EQ(init_cmdline_get_disk_image(9), nullptr);
    EXPECT_STREQ(init_cmdline_get_disk_image(11), "d11.d64");
    EXPECT_EQ(debug.do_core_dumps, 1);

    // An option replaces an autostart name that is already set, unlike a leftover, so nothing is
    // cleared before this run.
    r = run({ "+core", "-autosta", "b.d64" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(debug.do_core_dumps, 0);
    EXPECT_STREQ(init_cmdline_get_autostart_string(), "b.d64");
    EXPECT_EQ(init_cmdline_get_autostart_mode(), 0);

    testing::internal::CaptureStdout();
    // A wrong unit is reported on stdout, yet the call returns 0, so parsing would not stop.
    EXPECT_EQ(cmdline_attach("x", (void *)5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cmdline_attach(): unexpected unit number 5?!\n");
}

// Options take effect from left to right: "-default" resets only what came before it, and a later
// "-core" still counts.
TEST_F(InitCmdlineTest, DefaultUndoesEarlierOptions)
{
    ParseResult r = run({ "-core", "-default" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(debug.do_core_dumps, 0);
    r = run({ "-default", "-core" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(debug.do_core_dumps, 1);
}

TEST_F(InitCmdlineTest, AbbreviatedConsoleLeavesTheModeAlone)
{
    // SetUp does not reset console_mode, so the test compares with the value found here and not
    // with a fixed one.
    int before = console_mode;
    ParseResult r = run({ "-cons" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(console_mode, before);
}

TEST(InitCmdlineUnescape, Escapes)
{
    struct Case {
        const char *in;
        // Some literals are split, as in "\x04" "a", because a C++ hex escape would otherwise
        // swallow the following letter as another digit.
        std::string out;
    } cases[] = {
        { "AAB", "AAB" },
        { "A$41B", "AAB" },
        { "$41$42", "AB" },
        { "$4", "\x04" },
        { "$4g", "\x04g" },
        { "$4a", "\x04" "a" },      /* lower-case letters are no digits */
        { "$C1x", "\xC1x" },
        { "$414", "A4" },           /* at most two digits */
        { "ab$", "ab" },            /* "$" without a digit ends the name */
        { "$$41", "" },
        { "x$00y", "x" },
        { "$\xC1" "1", "" },        /* shifted letters end the escape */
    };
    for (const Case &c : cases) {
        char *s = init_cmdline_unescape(c.in);
        // The comparison reads up to the first NUL, so "x$00y" counts as "x": an escaped zero byte
        // ends the name.
        EXPECT_EQ(std::string(s), c.out) << c.in;
        // The unescaped name is a separate allocation that the caller must free.
        lib_free(s);
    }
}

} // namespace
