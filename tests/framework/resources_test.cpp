/* resources_test.cpp - the settings registry and the configuration file. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>
#include <cstring>

#include <csignal>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/textfile.h"
#include "framework/util.h"
#include "host/host.h"
#include "support/tempdir.h"
#include "support/logcapture.h"

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file. Where the
// difference matters the tests use file_exists. Binary mode keeps CR and LF as they are.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any earlier content. The stream is closed when the function returns, so a load called
// right afterwards sees the full text.
void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool file_exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Sorted, because readdir promises no order and the tests compare whole lists. A directory that
// cannot be opened looks like an empty one.
std::vector<std::string> dir_entries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (d == NULL)
        return names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

/* The test machine's settings. */
int t_sound, t_engine, t_picky;
// Both strings are changed only through util_set_string, and TearDown drops them by setting NULL,
// so no value lasts into the next test.
char *t_kernal, *t_nullable;
// Records each run of set_sound, which shows that a setter ran even when the value stayed the
// same.
std::vector<std::string> t_calls;

int set_sound(int v, void *param)
{
    t_sound = v;
    t_calls.push_back("Sound=" + std::to_string(v));
    return 0;
}

int set_engine(int v, void *param)
{
    t_engine = v;
    return 0;
}

/* Refuses negative values (-1) and answers 99 with a positive refusal. */
int set_picky(int v, void *param)
{
    if (v < 0)
        return -1;
    // A positive refusal lets the tests tell "passed through unchanged" from "turned into -1". The
    // loader treats it as success, while resources_set_value hands the 2 back. t_picky keeps its
    // value either way.
    if (v == 99)
        return 2;
    t_picky = v;
    return 0;
}

int set_kernal(const char *v, void *param)
{
    util_set_string(&t_kernal, v);
    return 0;
}

// Takes NULL as well, which the save test uses to see how a string without a value is written.
int set_nullable(const char *v, void *param)
{
    util_set_string(&t_nullable, v);
    return 0;
}

// The order of the rows is part of the expectations: a save writes them in this order, and index 0
// in WriteItems means "Sound". A row added or moved here also needs factory_section changed.
const resource_t test_resources[] = {
    { "Sound", RESOURCE_INT, 1, &t_sound, set_sound, NULL },
    { "SidEngine", RESOURCE_INT, 0, &t_engine, set_engine, NULL },
    { "KernalName", RESOURCE_STRING, "kernal", &t_kernal, set_kernal, NULL },
    { "Nullable", RESOURCE_STRING, "x", &t_nullable, set_nullable, NULL },
    { "Picky", RESOURCE_INT, 3, &t_picky, set_picky, NULL },
    RESOURCE_LIST_END
};

/* The machine section as saved with the factory values. */
const char *factory_section = "[C64]\n"
                              "Sound=1\n"
                              "SidEngine=0\n"
                              "KernalName=\"kernal\"\n"
                              "Nullable=\"x\"\n"
                              "Picky=3\n"
                              "\n";

std::vector<std::string> cb_calls;

// The parameter carries a label that tells the entry's callback from the global one. A NULL name
// is how the registry reports a change of many settings at once, as after a load or a reset.
void record_cb(const char *name, void *param)
{
    cb_calls.push_back(std::string((const char *)param) + ":" + (name ? name : "(null)"));
}

// Each test starts from a fresh registry for machine "C64" with the five rows at their factory
// values and with empty records. Tests may register more rows, because TearDown discards the whole
// registry.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sends the log to the capture stream, so that take_log can return the exact messages of a
        // test.
        log_init_with_file(test_log());
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(resources_register(test_resources), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        // Setting the defaults has just run the setters. Their records, and any log lines, are
        // dropped so that a test sees only its own.
        t_calls.clear();
        cb_calls.clear();
        take_log();
    }
    void TearDown() override
    {
        // The registry goes first, because its entries still point at the two strings released
        // below.
        resources_shutdown();
        util_set_string(&t_kernal, NULL);
        util_set_string(&t_nullable, NULL);
    }
};

// Needs no fixture, since the key depends on the name alone. The fixed numbers pin the function
// down: letter case must not matter, and the empty name gives 0.
TEST(ResourcesHash, KnownBuckets)
{
    EXPECT_EQ(resources_calc_hash_key("Sound"), 72u);
    EXPECT_EQ(resources_calc_hash_key("sOuNd"), 72u);
    EXPECT_EQ(resources_calc_hash_key("SOUND"), 72u);
    EXPECT_EQ(resources_calc_hash_key("SidEngine"), 73u);
    EXPECT_EQ(resources_calc_hash_key("VirtualDevices"), 821u);
    /* more than ten characters: the rotation starts again at index 10 */
    EXPECT_EQ(resources_calc_hash_key("ABCDEFGHIJKLMNOP"), 762u);
    EXPECT_EQ(resources_calc_hash_key(""), 0u);
}

TEST_F(ResourcesTest, LookupIgnoresCase)
{
    EXPECT_EQ(resources_set_value("sOuNd", 0), 0);
    EXPECT_EQ(t_sound, 0);
    int v = -1;
    EXPECT_EQ(resources_get_value("SOUND", &v), 0);
    EXPECT_EQ(v, 0);
    // The answer is the type, with -1 for an unknown name, so a caller can test whether a setting
    // exists without a log message.
    EXPECT_EQ(resources_query_type("kernalname"), RESOURCE_STRING);
    EXPECT_EQ(resources_query_type("Nope"), -1);
}

// Used by the tests that register extra rows. The fixture does not reset it, so a test has to set
// it before relying on its value.
int t_shadow;
int set_shadow(int v, void *param)
{
    t_shadow = v;
    return 0;
}

// A name registered twice belongs to the later row: set and get reach only that one. The earlier
// row stays and still takes part in a reset, so its variable goes back to 1 while the shadowing
// one goes to 7.
TEST_F(ResourcesTest, LaterRegistrationShadows)
{
    const resource_t shadow[] = {
        { "SOUND", RESOURCE_INT, 7, &t_shadow, set_shadow, NULL },
        RESOURCE_LIST_END
    };
    ASSERT_EQ(resources_register(shadow), 0);
    EXPECT_EQ(resources_set_value("Sound", 5), 0);
    EXPECT_EQ(t_shadow, 5);
    // Still the factory value from SetUp, so the 5 went to the shadowing row alone.
    EXPECT_EQ(t_sound, 1);
    /* both entries stay in the registry: defaults visit both */
    t_sound = 0;
    ASSERT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(t_sound, 1);
    EXPECT_EQ(t_shadow, 7);
}

TEST_F(ResourcesTest, SetGetToggleAndDefaults)
{
    EXPECT_EQ(resources_set_value("KernalName", "other"), 0);
    const char *s = NULL;
    EXPECT_EQ(resources_get_value("KernalName", &s), 0);
    EXPECT_STREQ(s, "other");
    EXPECT_EQ(resources_get_default_value("KernalName", &s), 0);
    EXPECT_STREQ(s, "kernal");
    int d = 0;
    EXPECT_EQ(resources_get_default_value("Picky", &d), 0);
    EXPECT_EQ(d, 3);

    int nv = -1;
    // Toggling works on zero and nonzero, not on the stored number: 5 becomes 0, and the next
    // toggle gives 1, not 5 again.
    EXPECT_EQ(resources_set_value("Sound", 5), 0);
    EXPECT_EQ(resources_toggle("Sound", &nv), 0);
    EXPECT_EQ(t_sound, 0);
    EXPECT_EQ(nv, 0);
    // The place for the new value is optional.
    EXPECT_EQ(resources_toggle("Sound", NULL), 0);
    EXPECT_EQ(t_sound, 1);

    /* a refusing setter's result comes back unchanged */
    EXPECT_EQ(resources_set_value("Picky", -4), -1);
    EXPECT_EQ(resources_set_value("Picky", 99), 2);
    // Neither refused value reached the variable; it still holds the 3 from SetUp.
    EXPECT_EQ(t_picky, 3);

    EXPECT_EQ(resources_set_value_string("Sound", "0"), 0);
    EXPECT_EQ(t_sound, 0);
    // The assignments above were recorded too. Without this, the single call made by
    // resources_reapply could not be told apart.
    t_calls.clear();
    EXPECT_EQ(resources_reapply("Sound"), 0);
    EXPECT_EQ(t_calls, std::vector<std::string>{"Sound=0"});

    // Both settings are away from their factory values before the reset, so the checks after it
    // cannot pass by accident.
    EXPECT_EQ(resources_set_value("Sound", 0), 0);
    EXPECT_EQ(resources_set_value("KernalName", "other"), 0);
    EXPECT_EQ(resources_set_defaults(), 0);
    EXPECT_EQ(t_sound, 1);
    EXPECT_STREQ(t_kernal, "kernal");
}

TEST_F(ResourcesTest, TextConversionForInts)
{
    // Text is read as a decimal number up to the first character that does not fit: "-7x" gives -7
    // and "0x10" gives 0. Text without digits gives 0 rather than an error, and a number too large
    // for an int ends at 2147483647.
    struct { const char *text; int value; } cases[] = {
        { "12", 12 }, { "  12", 12 }, { "-7x", -7 }, { "+3", 3 }, { "abc", 0 }, { "", 0 },
        { "0x10", 0 }, { "99999999999", 2147483647 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(resources_set_value_string("SidEngine", c.text), 0) << c.text;
        EXPECT_EQ(t_engine, c.value) << c.text;
    }
    // A string setting takes the text as it stands, blanks included; trimming happens only when a
    // file is read.
    EXPECT_EQ(resources_set_value_string("KernalName", " spaced "), 0);
    EXPECT_STREQ(t_kernal, " spaced ");
}

// Seven calls leave eight lines: resources_reapply first fails to read the value and then fails to
// assign it, and logs both. The formatted call reports the finished name, "Nope4".
TEST_F(ResourcesTest, UnknownNamesWarn)
{
    int v;
    EXPECT_EQ(resources_set_value("Nope", 1), -1);
    EXPECT_EQ(resources_set_value_string("Nope", "1"), -1);
    EXPECT_EQ(resources_toggle("Nope", NULL), -1);
    EXPECT_EQ(resources_get_value("Nope", &v), -1);
    EXPECT_EQ(resources_get_default_value("Nope", &v), -1);
    EXPECT_EQ(resources_get_value_fmt("Nope%d", &v, 4), -1);
    EXPECT_EQ(resources_reapply("Nope"), -1);
    EXPECT_EQ(take_log(),
              "Trying to assign value to unknown resource `Nope'.\n"
              "Trying to assign value to unknown resource `Nope'.\n"
              "Trying to toggle boolean value of unknown resource `Nope'.\n"
              "Trying to read value from unknown resource `Nope'.\n"
              "Trying to read value from unknown resource `Nope'.\n"
              "Trying to read value from unknown resource `Nope4'.\n"
              "Trying to read value from unknown resource `Nope'.\n"
              "Trying to assign value to unknown resource `Nope'.\n");
}

TEST_F(ResourcesTest, GetValueFmtBuildsTheName)
{
    const resource_t more[] = {
        { "Drive9Type", RESOURCE_INT, 1541, &t_shadow, set_shadow, NULL },
        RESOURCE_LIST_END
    };
    ASSERT_EQ(resources_register(more), 0);
    // The variable receives 1541 through the setter, which this call runs for the new row as well.
    ASSERT_EQ(resources_set_defaults(), 0);
    int v = 0;
    EXPECT_EQ(resources_get_value_fmt("Drive%dType", &v, 9), 0);
    EXPECT_EQ(v, 1541);
}

// The configuration file holds one setting per line, so a value with a line break would be read
// back as two lines. The refusal comes from the registry, since set_kernal itself accepts any
// text.
TEST_F(ResourcesTest, LineBreaksInStringsAreRefused)
{
    EXPECT_EQ(resources_set_value("KernalName", "a\nb"), -1);
    EXPECT_EQ(resources_set_value_string("KernalName", "a\rb"), -1);
    EXPECT_STREQ(t_kernal, "kernal");
}

TEST_F(ResourcesTest, InconsistentRowsAreRefused)
{
    // Static, because the accepted row keeps a pointer to its variable until TearDown, which runs
    // after this function has returned.
    static int a, b;
    const resource_t bad[] = {
        { "GoodRow", RESOURCE_INT, 0, &a, set_shadow, NULL },
        { "NoFactory", RESOURCE_STRING, nullptr, &t_kernal, set_kernal, NULL },
        { "AfterBad", RESOURCE_INT, 0, &b, set_shadow, NULL },
        RESOURCE_LIST_END
    };
    // The row is declared as an int but has a setter for strings, so calling it would pass the
    // wrong kind of value.
    const resource_t wrong_setter[] = {
        { "WrongSetter", RESOURCE_INT, 0, &a, set_kernal, NULL },
        RESOURCE_LIST_END
    };
    const resource_t no_ptr[] = {
        { "NoPtr", RESOURCE_INT, 0, NULL, set_shadow, NULL },
        RESOURCE_LIST_END
    };
    // These messages go to standard output and not to the log, so take_log would not show them.
    testing::internal::CaptureStdout();
    EXPECT_EQ(resources_register(bad), -1);
    EXPECT_EQ(resources_register(wrong_setter), -1);
    EXPECT_EQ(resources_register(no_ptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inconsistent resource declaration 'NoFactory'.\n"
              "Inconsistent resource declaration 'WrongSetter'.\n"
              "Inconsistent resource declaration 'NoPtr'.\n");
    // Registration stops at the first bad row and undoes nothing: the row before it stays, the one
    // after it is never added.
    EXPECT_EQ(resources_query_type("GoodRow"), RESOURCE_INT);
    EXPECT_EQ(resources_query_type("AfterBad"), -1);
}

TEST_F(ResourcesTest, CallbacksRunEntryFirstThenGlobal)
{
    EXPECT_EQ(resources_register_callback("Sound", record_cb, (void *)"entry"), 0);
    EXPECT_EQ(resources_register_callback(NULL, record_cb, (void *)"global"), 0);
    EXPECT_EQ(resources_register_callback("Nope", record_cb, (void *)"x"), -1);
    // A NULL callback is accepted and has no effect; the recorded calls below show no trace of it.
    EXPECT_EQ(resources_register_callback("Sound", NULL, NULL), 0);

    EXPECT_EQ(resources_set_value("Sound", 0), 0);
    EXPECT_EQ(resources_set_value("Picky", 99), 2); /* refused: no callbacks */
    EXPECT_EQ(resources_toggle("Sound", NULL), 0);
    // Two accepted changes, the set and the toggle, give two pairs, each with the entry's callback
    // ahead of the global one.
    EXPECT_EQ(cb_calls, (std::vector<std::string>{"entry:Sound", "global:Sound", "entry:Sound",
                                                   "global:Sound"}));
    cb_calls.clear();
    EXPECT_EQ(resources_set_defaults(), 0);
    // A reset calls the global callback once with NULL instead of once for each of the five rows.
    // The callback of a single entry still runs with its name.
    EXPECT_EQ(cb_calls, (std::vector<std::string>{"entry:Sound", "global:(null)"}));
}

/* ---- configuration file ------------------------------------------------ */

struct LoadCase {
    const char *what;
    std::string content;
    int result;
    std::string log;     /* expected log after the "Reading" line; FILE is the path */
    int sound, engine;   /* expected values afterwards */
    // Only a pointer: the text it refers to has to outlive the table, which is why long_value is
    // declared before it.
    const char *kernal;
};

// The search goes on behind the inserted text, so a path that itself contains "FILE" is not
// replaced again without end. The text searched for must not be empty.
std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

// Results are 0 for a load, -2 if a line was bad, -3 if the machine's section is absent and -1 if
// the file cannot be opened. A bad line does not stop the load: "SidEngine=2" after "Garbage" is
// still applied. An unknown name is logged but leaves the result at 0.
TEST_F(ResourcesTest, LoadTable)
{
    // Long enough that a line buffer of a usual fixed size would cut the value or split the line
    // in two.
    const std::string long_value(3000, 'k');
    const LoadCase cases[] = {
        { "other machine first, case-mismatched name",
          "[VIC20]\nSound=5\nSidEngine=5\n\n[C64]\nsOuNd=0\nKernalName=\"k2\"\n", 0, "", 0, 0,
          "k2" },
        { "no section", "[VIC20]\nSound=0\n", -3, "", 1, 0, "kernal" },
        { "empty file", "", -3, "", 1, 0, "kernal" },
        { "header with blanks", "  [C64]   \nSound=0\n", 0, "", 0, 0, "kernal" },
        { "header of another case", "[c64]\nSound=0\n", -3, "", 1, 0, "kernal" },
        { "bad line in the middle", "[C64]\nSound=0\nGarbage\nSidEngine=2\n", -2,
          "FILE: Invalid resource specification at line 3.\n", 0, 2, "kernal" },
        { "unknown name", "[C64]\nNope=1\nSidEngine=4\n", 0,
          "Unknown resource `Nope'.\nFILE: Unknown resource specification at line 2.\n", 1, 4,
          "kernal" },
        { "blank before =", "[C64]\nSound = 0\n", 0,
          "Unknown resource `Sound '.\nFILE: Unknown resource specification at line 2.\n", 1, 0,
          "kernal" },
        { "setter refuses", "[C64]\nPicky=-1\nSound=0\n", -2,
          "Cannot assign value to resource `Picky'.\n"
          "FILE: Invalid resource specification at line 2.\n",
          0, 0, "kernal" },
        { "positive refusal counts as success", "[C64]\nPicky=99\n", 0, "", 1, 0, "kernal" },
        { "two double quotes", "[C64]\nKernalName=\"\"\n", 0, "", 1, 0, "" },
        { "one double quote", "[C64]\nKernalName=\"\n", 0, "", 1, 0, "" },
        { "unquoted, inner quotes kept", "[C64]\nKernalName=a\"b\n", 0, "", 1, 0, "a\"b" },
        { "CR LF, blanks, empty lines", "[C64]\r\n\r\n   SidEngine=6  \r\n\n", 0, "", 1, 6,
          "kernal" },
        { "section ends at the next header", "[C64]\nSound=0\n[PET]\nSidEngine=3\n", 0, "", 0,
          0, "kernal" },
        { "long line read whole", "[C64]\nKernalName=\"" + long_value + "\"\nSound=0\n", 0, "",
          0, 0, long_value.c_str() },
    };
    TestTempDir dir;
    const std::string path = dir.file("cfg");
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row expects factory values for whatever its file does not set, so leftovers of the
        // row before must go.
        ASSERT_EQ(resources_set_defaults(), 0);
        write_file(path, c.content);
        take_log();
        EXPECT_EQ(resources_load(path.c_str()), c.result);
        std::string expect_log = "Reading configuration file `" + path + "'.\n"
                                 + replace_all(c.log, "FILE", path);
        EXPECT_EQ(take_log(), expect_log);
        EXPECT_EQ(t_sound, c.sound);
        EXPECT_EQ(t_engine, c.engine);
        EXPECT_STREQ(t_kernal, c.kernal);
    }
    EXPECT_EQ(resources_load(dir.file("missing").c_str()), -1);
    // Not even the "Reading" line appears for a missing file, since a first start without one is
    // normal.
    EXPECT_EQ(take_log(), "");
}

/* The first bad line is kept for the start-up's message; a file that ends
   in a read error or past the text-file bound is bad where reading stopped,
   with the reason logged; a file that exists but cannot be opened is
   reported, a missing one is not. */
TEST_F(ResourcesTest, LoadKeepsTheFirstBadLineAndReportsUnreadableFiles)
{
    TestTempDir dir;
    const std::string path = dir.file("cfg");
    write_file(path, "[C64]\nSound=0\nGarbage\nSidEngine=2\nMore garbage\n");
    take_log();
    EXPECT_EQ(resources_load(path.c_str()), -2);
    EXPECT_EQ(resources_load_bad_line(), 3);
    write_file(path, "[C64]\nSound=0\n");
    EXPECT_EQ(resources_load(path.c_str()), 0);
    // A good load clears the number, so it always belongs to the latest of these loads.
    EXPECT_EQ(resources_load_bad_line(), 0);

    /* 1 MiB of empty lines after the section header: the bound lets
       through the header and MAX - 6 empty lines, the line after those
       cannot be read. */
    write_file(path, "[C64]\n" + std::string(TEXTFILE_MAX_SIZE, '\n'));
    take_log();
    EXPECT_EQ(resources_load(path.c_str()), -2);
    EXPECT_EQ(resources_load_bad_line(), 1 + (TEXTFILE_MAX_SIZE - 6) + 1);
    EXPECT_NE(take_log().find("Cannot read `" + path + "': larger than 1 MiB.\n"),
              std::string::npos);

    EXPECT_EQ(resources_load(dir.path().c_str()), -2);
    EXPECT_EQ(resources_load_bad_line(), 1);
    EXPECT_NE(take_log().find("Cannot read `" + dir.path() + "': Is a directory.\n"),
              std::string::npos);

    // Root may read a file whatever its permission bits say, so the refusal cannot be produced
    // there.
    if (geteuid() != 0) {
        chmod(path.c_str(), 0);
        EXPECT_EQ(resources_load(path.c_str()), -1);
        EXPECT_EQ(take_log(),
                  "Cannot open configuration file `" + path + "': Permission denied.\n");
    }
    EXPECT_EQ(resources_load(dir.file("missing").c_str()), -1);
    EXPECT_EQ(take_log(), "");
}

TEST_F(ResourcesTest, LoadRunsGlobalCallbacksOnceWithNull)
{
    TestTempDir dir;
    write_file(dir.file("cfg"), "[C64]\nSound=0\n");
    ASSERT_EQ(resources_register_callback("Sound", record_cb, (void *)"entry"), 0);
    ASSERT_EQ(resources_register_callback(NULL, record_cb, (void *)"global"), 0);
    EXPECT_EQ(resources_load(dir.file("cfg").c_str()), 0);
    // The line in the file triggers the callback of its entry, while the global one waits for the
    // end of the load and runs once.
    EXPECT_EQ(cb_calls, (std::vector<std::string>{"entry:Sound", "global:(null)"}));
}

TEST_F(ResourcesTest, SaveWithoutOldFile)
{
    TestTempDir dir;
    const std::string path = dir.file("zemurc");
    EXPECT_EQ(resources_save(path.c_str()), 0);
    EXPECT_EQ(read_file(path), factory_section);
    EXPECT_EQ(take_log(), "Writing configuration file `" + path + "'.\n");
    // There was no old file to keep, so no backup may appear under this name. The name is
    // allocated and has to be released.
    char *bak = host_backup_name(path.c_str());
    EXPECT_FALSE(file_exists(bak));
    lib_free(bak);
}

TEST_F(ResourcesTest, SaveReplacesOnlyTheMachineSection)
{
    TestTempDir dir;
    const std::string path = dir.file("zemurc");
    // The section lies between two foreign ones and holds "Gone", which no row knows. The save
    // must put the new section in the same place and drop that line.
    const std::string old = "[VIC20]\n  Sound=1  \n\n[C64]\nSound=9\nGone=1\n\n[PET]\nB=2\n";
    write_file(path, old);
    ASSERT_EQ(resources_set_value("Sound", 0), 0);
    ASSERT_EQ(resources_set_value("Nullable", nullptr), 0);

    EXPECT_EQ(resources_save(path.c_str()), 0);
    const std::string section = "[C64]\n"
                                "Sound=0\n"
                                "SidEngine=0\n"
                                "KernalName=\"kernal\"\n"
                                "Nullable=\n"
                                "Picky=3\n"
                                "\n";
    /* lines outside the section are copied as read: blanks at the ends go */
    const std::string expected = "[VIC20]\nSound=1\n\n" + section + "[PET]\nB=2\n";
    EXPECT_EQ(read_file(path), expected);
    char *bak = host_backup_name(path.c_str());
    // The backup is the old file byte for byte, with the blanks that the new file loses.
    EXPECT_EQ(read_file(bak), old);

    /* a second save keeps the order and backs up the first result */
    EXPECT_EQ(resources_save(path.c_str()), 0);
    EXPECT_EQ(read_file(path), expected);
    // Only one generation is kept: the second save has overwritten the backup of the original
    // file.
    EXPECT_EQ(read_file(bak), expected);
    lib_free(bak);

    /* no temporary file is left behind */
    EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"zemurc", "zemurc.BAK"}));

    /* the NULL string reads back as an empty string */
    ASSERT_EQ(resources_set_value("Nullable", "y"), 0);
    EXPECT_EQ(resources_load(path.c_str()), 0);
    // The value was "y" before the load, so the empty string comes from the file. NULL and "" can
    // no longer be told apart after a save and a load.
    EXPECT_STREQ(t_nullable, "");
    EXPECT_EQ(t_sound, 0);
}

TEST_F(ResourcesTest, SaveWithoutSectionAppendsIt)
{
    TestTempDir dir;
    const std::string path = dir.file("zemurc");
    write_file(path, "[VIC20]\nA=1\n");
    EXPECT_EQ(resources_save(path.c_str()), 0);
    EXPECT_EQ(read_file(path), std::string("[VIC20]\nA=1\n") + factory_section);
}

TEST_F(ResourcesTest, SaveThroughASymlinkKeepsTheLink)
{
    TestTempDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string real = dir.file("real/zemurc");
    write_file(real, "[C64]\nSound=9\n");
    const std::string link = dir.file("zemurc");
    ASSERT_EQ(symlink("real/zemurc", link.c_str()), 0);

    EXPECT_EQ(resources_save(link.c_str()), 0);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not show that a plain file
    // had taken its place.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(real), factory_section);
    /* the backup is made beside the file that was replaced */
    EXPECT_EQ(read_file(dir.file("real/zemurc.BAK")), "[C64]\nSound=9\n");
    // Neither a backup nor a temporary file appears beside the link.
    EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"real", "zemurc"}));
}

TEST_F(ResourcesTest, FailedSaveKeepsTheOldFile)
{
    TestTempDir dir;
    /* the target is a directory: it cannot be replaced by a file */
    const std::string sub = dir.file("ro");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    EXPECT_LT(resources_save(sub.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    /* a directory without write permission (not for root, who may write) */
    if (geteuid() != 0) {
        const std::string path = sub + "/zemurc";
        write_file(path, "[C64]\nSound=0\n");
        // The file itself stays writable. What fails is making new entries in its directory, which
        // a save by way of a temporary file needs.
        ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
        EXPECT_EQ(resources_save(path.c_str()), -4);
        EXPECT_EQ(read_file(path), "[C64]\nSound=0\n");
        // Gives the write permission back, or the temporary directory could not be emptied
        // afterwards.
        chmod(sub.c_str(), 0755);
    }
    /* a write that fails half-way (the file-size limit stops it even for
       root): the old file and its backup stay as they were */
    {
        const std::string path = dir.file("zemurc");
        write_file(path, "[C64]\nSound=0\n");
        // The old file is 14 bytes long and fits into 16. The new section passes that within its
        // third line, so the write starts and then breaks off.
        struct rlimit old_limit, small = { 16, 16 };
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // The hard limit stays as it was; once lowered, a process without privileges could not
        // raise it again.
        small.rlim_max = old_limit.rlim_max;
        // The signal's default action ends the process. When it is ignored, the write fails with
        // an error that the save can handle.
        auto old_handler = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        int rc = resources_save(path.c_str());
        // The limit covers every file the process writes, so it is lifted before the checks, whose
        // own output it could cut off.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        signal(SIGXFSZ, old_handler);
        EXPECT_EQ(rc, -4);
        EXPECT_EQ(read_file(path), "[C64]\nSound=0\n");
        // Neither a half-written temporary file nor a new backup is left.
        EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"ro", "zemurc"}));
    }
    /* a file in a directory that does not exist */
    EXPECT_EQ(resources_save(dir.file("none/zemurc").c_str()), -4);
}

TEST_F(ResourcesTest, WriteItems)
{
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    // The name is found in any letter case, but the line is written with the registered spelling.
    EXPECT_EQ(resources_write_item_to_file(f, "kernalname"), 0);
    EXPECT_EQ(resources_write_item_by_index(f, 0), 0);
    EXPECT_EQ(resources_write_item_to_file(f, "Nope"), -1);
    // The index lies past the five rows. Like the unknown name above, it answers -1 and adds
    // nothing to the file.
    EXPECT_EQ(resources_write_item_by_index(f, 99), -1);
    // Besides going back to the start, this is the positioning call the C library requires between
    // writing and reading the same stream.
    rewind(f);
    char buf[64] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "KernalName=\"kernal\"\nSound=1\n");
}

} // namespace
