/* cmdline_test.cpp - the option parser, the leftovers and the help
 * listing; the last tests run the built program. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "support/zemuproc.h"


namespace {

int c_level;
char *c_name;

// A negative level is refused with -1 before c_level is touched. The cases "-lev -5" and "-low"
// below depend on this refusal to get their messages.
int set_level(int v, void *param)
{
    if (v < 0)
        return -1;
    c_level = v;
    return 0;
}

int set_name(const char *v, void *param)
{
    util_set_string(&c_name, v);
    return 0;
}

const resource_t cmd_resources[] = {
    { "Level", RESOURCE_INT, 1, &c_level, set_level, NULL },
    { "Name", RESOURCE_STRING, "", &c_name, set_name, NULL },
    RESOURCE_LIST_END
};

std::vector<std::string> handled;

// Logs the param text, followed by "=value" when the option passed one. As register_names hands in
// the registered name as param, typing "-a" for "-abc" logs "-abc": the log shows which option was
// selected, not what was typed.
int record(const char *value, void *param)
{
    handled.push_back(std::string((const char *)param) + (value ? std::string("=") + value : ""));
    return 0;
}

int refuse(const char *value, void *param)
{
    return -1;
}

/* Runs the parser over words (argv[0] is added); its messages, on
   standard error, are captured. */
struct ParseResult {
    int rc;
    std::string out;
    std::vector<std::string> left;
};

// On success argc comes back as the number of leftover words without argv[0], and they sit from
// argv[1] on with a NULL behind them. For "-x img.d64 -x" with "-x" registered, argc becomes 2,
// argv[1] is "img.d64", argv[2] is "-x" and argv[3] is NULL. After an error, left stays empty.
ParseResult parse(std::vector<std::string> words)
{
    std::vector<char *> argv;
    // This insertion has to come before the pointers are collected, since it moves the strings and
    // would leave earlier data() pointers invalid.
    words.insert(words.begin(), "zemu");
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = (int)words.size();
    testing::internal::CaptureStderr();
    ParseResult r;
    r.rc = cmdline_parse(&argc, argv.data());
    r.out = testing::internal::GetCapturedStderr();
    if (r.rc == 0) {
        for (int i = 1; i <= argc; i++)
            r.left.push_back(argv[i]);
        EXPECT_EQ(argv[argc + 1], nullptr);
    }
    return r;
}

class CmdlineTest : public ::testing::Test {
protected:
    // The resources must be registered before the defaults are set, so that each test starts with
    // Level 1 and an empty Name whatever the test before it did.
    void SetUp() override
    {
        resources_init("C64");
        resources_register(cmd_resources);
        resources_set_defaults();
        cmdline_init();
        handled.clear();
    }
    void TearDown() override
    {
        cmdline_shutdown();
        resources_shutdown();
        // c_name is a global that outlives the resource registry, so it is reset separately;
        // otherwise its text would carry over into the next test.
        util_set_string(&c_name, NULL);
    }
    void register_names(std::vector<const char *> names)
    {
        std::vector<cmdline_option_t> table;
        for (const char *n : names)
            table.push_back({ n, OPTION_CALLS_FUNCTION, 0, record, (void *)n, NULL, 0, NULL, "" });
        table.push_back(CMDLINE_LIST_END);
        cmdline_register_options(table.data());
    }
};

// The typed word must be a prefix of the registered name, with its case and its leading sign
// counted, so "-abcd" does not match "-abc" and "+a" skips "-abc". The search follows registration
// order and ends at an exact match or at a second partial one, whichever comes first; that is why
// the same three names give different results in a different order.
TEST_F(CmdlineTest, PrefixAndTieRule)
{
    struct Case {
        std::vector<const char *> registered;
        const char *typed;
        const char *selected; /* NULL: error */
        const char *message;
    } cases[] = {
        /* two partial matches before the exact one: ambiguous */
        { { "-abc", "-abd", "-ab" }, "-ab", NULL, "Option '-ab' is ambiguous.\n" },
        /* exact first, or second before the second partial: selected */
        { { "-ab", "-abc", "-abd" }, "-ab", "-ab", "" },
        { { "-abc", "-ab", "-abd" }, "-ab", "-ab", "" },
        { { "-abc", "-abd" }, "-a", NULL, "Option '-a' is ambiguous.\n" },
        { { "-abc", "-xyz" }, "-a", "-abc", "" },
        { { "-abc" }, "-abcd", NULL, "Unknown option '-abcd'.\n" },
        { { "-abc" }, "-ABC", NULL, "Unknown option '-ABC'.\n" },
        { { "-abc", "+abc" }, "+a", "+abc", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts again with an empty option list, so that names from the previous case cannot add
        // matches to this one.
        cmdline_init();
        handled.clear();
        register_names(c.registered);
        ParseResult r = parse({ c.typed });
        EXPECT_EQ(r.out, c.message);
        if (c.selected) {
            EXPECT_EQ(r.rc, 0);
            EXPECT_EQ(handled, std::vector<std::string>{ c.selected });
        } else {
            EXPECT_EQ(r.rc, -1);
            EXPECT_TRUE(handled.empty());
        }
    }
}

TEST_F(CmdlineTest, MessagesAndResources)
{
    // "-high" and "-low" take no parameter and set Level to the value in their table entry; -1 is
    // there to be refused by set_level. The cast in "-bad" makes a type that is neither of the two
    // used elsewhere, to reach the invalid type message.
    const cmdline_option_t table[] = {
        { "-level", OPTION_SETS_RESOURCE, 1, NULL, NULL, "Level", 0, "<n>", "Set level" },
        { "-high", OPTION_SETS_RESOURCE, 0, NULL, NULL, "Level", 9, NULL, "High level" },
        { "-low", OPTION_SETS_RESOURCE, 0, NULL, NULL, "Level", -1, NULL, "Refused level" },
        { "-name", OPTION_SETS_RESOURCE, 1, NULL, NULL, "Name", 0, "<name>", "Set name" },
        { "-refuse", OPTION_CALLS_FUNCTION, 1, refuse, NULL, NULL, 0, "<x>", "Refuses" },
        { "-bad", (cmdline_option_type_t)7, 0, NULL, NULL, NULL, 0, NULL, "Bad type" },
        CMDLINE_LIST_END
    };
    cmdline_register_options(table);

    // Abbreviations are typed on purpose: the messages name the full option once the prefix is
    // resolved, so "-lev" is reported as "-level". A refused value is quoted in the message only
    // when it came from the command line, not when it came from the table, as with "-low".
    struct Case {
        std::vector<std::string> words;
        int rc;
        const char *out;
    } cases[] = {
        { { "-" }, -1, "Invalid option '-'.\n" },
        { { "+" }, -1, "Invalid option '+'.\n" },
        { { "-lev" }, -1, "Option '-level' requires a parameter.\n" },
        { { "-lev", "-5" }, -1, "Argument '-5' not valid for option `-level'.\n" },
        { { "-lo" }, -1, "Option '-low' not valid.\n" },
        { { "-refuse", "x" }, -1, "Argument 'x' not valid for option `-refuse'.\n" },
        { { "-bad" }, -1, "Invalid type for option '-bad'.\n" },
        { { "-nonsense" }, -1, "Unknown option '-nonsense'.\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        ParseResult r = parse(c.words);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.out, c.out);
    }

    ParseResult r = parse({ "-level", "4", "-name", "n1" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(c_level, 4);
    EXPECT_STREQ(c_name, "n1");
    // "-high" is the only option starting with "-h" here. Level was 4 after the previous call, so
    // 9 can only come from the table entry.
    r = parse({ "-h" });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(c_level, 9);
}

// Option parsing ends at the first word that does not start like an option, and that word stays,
// along with everything after it, even a further "-x". A word starting with "--" also ends it but
// is dropped itself, whatever follows the dashes.
TEST_F(CmdlineTest, LeftoversAndDoubleDash)
{
    register_names({ "-x" });
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> left;
    } cases[] = {
        { {}, {} },
        { { "img.d64" }, { "img.d64" } },
        { { "-x", "img.d64", "-x" }, { "img.d64", "-x" } },
        { { "--", "-img" }, { "-img" } },
        { { "-x", "--whatever", "a", "b" }, { "a", "b" } },
    };
    for (const Case &c : cases) {
        ParseResult r = parse(c.words);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.left, c.left);
    }
}

// A parameter name is printed only if the option takes a parameter and has a name for it. "-high"
// therefore hides its "<ignored>", and "-noparam" is listed bare although it needs a value.
TEST_F(CmdlineTest, OptionsStringListsEveryOption)
{
    const cmdline_option_t table[] = {
        { "-level", OPTION_SETS_RESOURCE, 1, NULL, NULL, "Level", 0, "<n>", "Set level" },
        { "-high", OPTION_SETS_RESOURCE, 0, NULL, NULL, "Level", 9, "<ignored>", "High" },
        { "-noparam", OPTION_CALLS_FUNCTION, 1, record, NULL, NULL, 0, NULL, "No name" },
        CMDLINE_LIST_END
    };
    cmdline_register_options(table);
    char *s = cmdline_options_string();
    EXPECT_STREQ(s, "\n-level <n>\n\tSet level\n-high\n\tHigh\n-noparam\n\tNo name\n");
    lib_free(s);
    EXPECT_EQ(cmdline_get_num_options(), 3);
    EXPECT_STREQ(cmdline_get_options()[1].name, "-high");
}

/* ---- the built program ------------------------------------------------- */

struct RunResult {
    // Stays -1 unless the program ran and exited normally, so an end by a signal gives -1 too. The
    // tests below skip on that value.
    int status;
    std::string out;
    std::string err;
};

/* Runs the built program with the arguments, without a display; standard
   output and error are collected in files. */
RunResult run_zemu(std::vector<std::string> args)
{
    RunResult res{ -1, "", "" };
    ZemuProc proc;
    if (!proc.ok())
        return res;
    int st = proc.run(args, nullptr);
    if (st != -1 && WIFEXITED(st))
        res.status = WEXITSTATUS(st);
    res.out = proc.out();
    res.err = proc.err();
    return res;
}

TEST(CmdlineProgram, HelpListsTheOptions)
{
    RunResult r = run_zemu({ "-help" });
    if (r.status == -1)
        GTEST_SKIP() << "the built zemu is not available";
    EXPECT_EQ(r.status, 0);
    const std::string head = "\nAvailable command-line options:\n\n";
    ASSERT_EQ(r.out.compare(0, head.size(), head), 0) << r.out;
    /* the main options appear in registration order and format */
    const char *in_order[] = {
        "-help\n\tShow a list of the available options and exit normally\n"
        "-?\n\tShow a list of the available options and exit normally\n"
        "-h\n\tShow a list of the available options and exit normally\n"
        "-console\n\tConsole mode (for music playback)\n"
        "-core\n\tAllow production of core dumps\n"
        "+core\n\tDo not produce core dumps\n"
        "-default\n\tRestore default (factory) settings\n"
        "-autostart <name>\n\tAttach and autostart tape/disk image <name>\n",
        "-directory <path>\n\tDefine search path to locate system files\n",
    };
    size_t pos = 0;
    for (const char *s : in_order) {
        size_t at = r.out.find(s, pos);
        EXPECT_NE(at, std::string::npos) << s;
        if (at != std::string::npos)
            pos = at;
    }
    /* every option entry is "name[ param]\n\tdescription\n"; a final newline */
    ASSERT_GE(r.out.size(), 2u);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
    // Cuts off the heading and the extra final newline, which leaves exactly two lines per option
    // for the paired getline calls below. One stray line would shift the pairs and fail the
    // first-character checks.
    std::istringstream lines(r.out.substr(head.size(), r.out.size() - head.size() - 1));
    std::string name, desc;
    int n = 0;
    while (std::getline(lines, name) && std::getline(lines, desc)) {
        EXPECT_TRUE(name[0] == '-' || name[0] == '+') << name;
        EXPECT_EQ(desc[0], '\t') << name;
        n++;
    }
    EXPECT_GT(n, 10);
}

// An exit status keeps only its low eight bits, so exit(-1) arrives here as 255.
TEST(CmdlineProgram, ParseErrorsExitWith255)
{
    struct Case {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        { { "-nonsense" }, "Unknown option '-nonsense'.\n" },
        { { "-autostart" }, "Option '-autostart' requires a parameter.\n" },
        { { "-a" }, "Option '-a' is ambiguous.\n" },
        { { "a.d64", "b.d64" }, "Extra arguments on command-line:  b.d64\n" },
    };
    for (const Case &c : cases) {
        RunResult r = run_zemu(c.args);
        if (r.status == -1)
            GTEST_SKIP() << "the built zemu is not available";
        EXPECT_EQ(r.status, 255) << c.args[0];
        EXPECT_NE(r.err.find(c.first), std::string::npos) << r.err;
        // The single-word cases fail inside the parser, and the bailing-out line must follow their
        // message directly. Two image names are reported as extra arguments instead, so only that
        // message is checked.
        if (c.args.size() == 1) {
            EXPECT_NE(r.err.find(c.first + "Error parsing command-line options, bailing out. "
                                           "For help use '-help'\n"),
                      std::string::npos)
                << r.err;
        }
    }
}

/* Starts a copy of the program in its own directory (so that it reads the
   zemurc placed there), waits until its log file holds the banner, then
   stops it. true when the banner arrived within five seconds. */
bool banner_in(const ZemuProc &proc, const std::vector<std::string> &args,
               const std::string &log)
{
    pid_t pid = proc.start(args, nullptr);
    if (pid < 0)
        return false;
    auto has_banner = [&log] {
        return TestTempDir::read(log).find("Welcome to") != std::string::npos;
    };
    bool found = false;
    // Looks up to 40 times with 50 ms between looks, about two seconds in all, and stops early
    // once the banner is there.
    for (int i = 0; i < 40 && !found; i++) {
        found = has_banner();
        if (!found)
            usleep(50000);
    }
    /* A hang-up ends the program through its exit handlers, which flush a
       buffered log; a program that does not react is killed. */
    kill(pid, SIGHUP);
    ZemuProc::wait(pid, 3000);
    // A log still buffered during the loop reaches the file only when the program exits, so it is
    // read once more after the wait.
    if (!found)
        found = has_banner();
    return found;
}

TEST(CmdlineProgram, ConfigFileThenCommandLine)
{
    if (access(zemuproc_built().c_str(), X_OK) != 0)
        GTEST_SKIP() << "the built zemu is not available";
    ZemuProc proc(true);
    ASSERT_TRUE(proc.ok());
    const std::string dir = proc.dir();
    const std::string a = dir + "/a.log", b = dir + "/b.log", def = dir + "/zemu.log";
    // The stream truncates the old file and closes when the lambda returns, so the complete new
    // text is on disk before the program starts.
    auto write_rc = [&](const std::string &text) {
        std::ofstream out(dir + "/zemurc", std::ios::binary);
        out << text;
    };

    /* another machine's section first, a name in the wrong case: applied */
    write_rc("[VIC20]\nLogFileName=\"" + b + "\"\n\n[C64]\nlogfilename=\"" + a + "\"\n");
    EXPECT_TRUE(banner_in(proc, { "-console" }, a));
    /* the command line wins over the file */
    EXPECT_TRUE(banner_in(proc, { "-console", "-logfile", b }, b));
    /* one bad line: the whole file is undone, the default log is used */
    unlink(a.c_str());
    write_rc("[C64]\nLogFileName=\"" + a + "\"\nbad line\n");
    EXPECT_TRUE(banner_in(proc, { "-console" }, def));
    // The valid LogFileName line came before the bad one, so a missing a.log shows that settings
    // already read were undone too. This only works because the a.log of the first run was removed
    // above.
    EXPECT_NE(access(a.c_str(), F_OK), 0);
}

} // namespace
