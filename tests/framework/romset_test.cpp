/* romset_test.cpp - ROM-set files and ROM-set archives. */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/romset.h"
#include "framework/sysfile.h"
#include "framework/util.h"
#include "support/tempdir.h"
#include "support/logcapture.h"

namespace {

// These tests run the ROM-set loader and the ROM-set archive against real files in a temporary
// directory and check what reaches three resources. The setters store values in file-level
// variables, so a test can set a resource, save it, change it, load it back and read the variable
// directly. The fixture resets those variables, the archive and the captured log between tests.
// Calls that log are followed by take_log(), and its text is compared with the expected messages.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string, so a comparison with expected text fails
    // normally.
    ss << in.rdbuf();
    return ss.str();
}

char *r_kernal, *r_basic;
int r_type;

// Returning 0 accepts any value, so a failure in these tests comes from parsing or lookup and not
// from a setter.
int set_kernal(const char *v, void *param)
{
    util_set_string(&r_kernal, v);
    return 0;
}

int set_basic(const char *v, void *param)
{
    util_set_string(&r_basic, v);
    return 0;
}

int set_type(int v, void *param)
{
    r_type = v;
    return 0;
}

// The defaults "kernal", "basic" and 0 are what tests expect for a resource that no line has set.
// "Nope" is left out of the table so that it can serve as the unknown name.
const resource_t romset_resources[] = {
    { "KernalName", RESOURCE_STRING, "kernal", &r_kernal, set_kernal, NULL },
    { "BasicName", RESOURCE_STRING, "basic", &r_basic, set_basic, NULL },
    { "CartType", RESOURCE_INT, 0, &r_type, set_type, NULL },
    RESOURCE_LIST_END
};

/* The files live in a fresh directory that is the whole search path. */
class RomsetTest : public ::testing::Test {
protected:
    TestTempDir tmp;
    std::string dir;

    // The order matters: the log comes first so that later steps write to the captured file, and
    // resources are registered before defaults are applied. "Directory" is set after the defaults,
    // which would otherwise replace it. The final take_log() drops setup messages so that a test
    // sees only its own. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        log_init_with_file(test_log());
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        sysfile_init("C64");
        resources_init("C64");
        ASSERT_EQ(sysfile_resources_init(), 0);
        ASSERT_EQ(resources_register(romset_resources), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_value("Directory", dir.c_str()), 0);
        romset_archive_clear();
        take_log();
    }
    void TearDown() override
    {
        romset_archive_clear();
        resources_shutdown();
        sysfile_shutdown();
        sysfile_resources_shutdown();
        // The strings are globals that outlive the fixture, so they are reset once the resource
        // system that points at them has shut down.
        util_set_string(&r_kernal, NULL);
        util_set_string(&r_basic, NULL);
    }
    std::string write(const char *name, const std::string &text)
    {
        std::string p = dir + "/" + name;
        // Binary mode keeps "\r\n" and a missing final newline exactly as given. The stream closes
        // on return, so the text is on disk before the caller loads it.
        std::ofstream out(p, std::ios::binary);
        out << text;
        return p;
    }
    // Only builds the name and creates nothing, which suits files that the tested code has to
    // write itself.
    std::string path(const char *name)
    {
        std::string p = dir + "/" + name;
        return p;
    }
};

TEST_F(RomsetTest, LoadAppliesLinesAndReportsBadOnes)
{
    struct Case {
        const char *what;
        std::string text;
        int result;
        // Holds only what follows the "Loading ROM set" message, which the loop puts in front.
        std::string log;
        const char *kernal, *basic;
        int type;
    } cases[] = {
        { "two settings", "KernalName=\"k2\"\nBasicName=\"b2\"\n", 0, "", "k2", "b2", 0 },
        { "invalid third line", "KernalName=\"k2\"\r\nBasicName=\"b2\"\r\nJunk\r\nCartType=5\n",
          1, "set.zrs: Invalid resource specification at line 2.\n", "k2", "b2", 5 },
        { "stops at a section", "KernalName=\"k2\"\n\n[C64]\nBasicName=\"b2\"\n", 0, "", "k2",
          "basic", 0 },
        { "unknown resource", "Nope=1\nCartType=3\n", 0,
          "Unknown resource `Nope'.\nset.zrs: Unknown resource specification at line 0.\n",
          "kernal", "basic", 3 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults, so a value left by the case before cannot satisfy
        // the checks. The defaults also reset "Directory", which the bare name "set.zrs" needs to
        // be found.
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_value("Directory", dir.c_str()), 0);
        write("set.zrs", c.text);
        take_log();
        EXPECT_EQ(romset_load("set.zrs"), c.result);
        EXPECT_EQ(take_log(), "Loading ROM set from file 'set.zrs'\n" + c.log);
        EXPECT_STREQ(r_kernal, c.kernal);
        EXPECT_STREQ(r_basic, c.basic);
        EXPECT_EQ(r_type, c.type);
    }
}

TEST_F(RomsetTest, LoadFailures)
{
    EXPECT_EQ(romset_load(NULL), -1);
    EXPECT_EQ(take_log(), "ROM set filename is NULL!\n");
    EXPECT_EQ(romset_load("absent.zrs"), -1);
    // Only the start of the message is compared, since the text in parentheses is left open. rfind
    // with position 0 can match only at the beginning.
    EXPECT_EQ(take_log().rfind("Could not open file 'absent.zrs' for reading (", 0), 0u);
}

// Strings are written in quotes and integers bare. The unknown "Nope" is left out without a
// message, and the dump still returns 0.
TEST_F(RomsetTest, DumpWritesConfigurationLines)
{
    ASSERT_EQ(resources_set_value("CartType", 7), 0);
    const char *list[] = { "KernalName", "CartType", "Nope", NULL };
    std::string p = path("out.zrs");
    EXPECT_EQ(romset_dump(p.c_str(), list), 0);
    EXPECT_EQ(read_file(p), "KernalName=\"kernal\"\nCartType=7\n");
    EXPECT_EQ(take_log(), "Dumping ROM set to file '" + p + "'\n");

    /* the dump reads back */
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_value("Directory", dir.c_str()), 0);
    EXPECT_EQ(romset_load("out.zrs"), 0);
    // The defaults put CartType back to 0, so 7 can only have come from the file.
    EXPECT_EQ(r_type, 7);

    take_log();
    EXPECT_EQ(romset_dump((dir + "/none/x.zrs").c_str(), list), -1);
    EXPECT_EQ(take_log().rfind("Could not open file '" + dir + "/none/x.zrs' for writing (", 0),
              0u);
}

// This is exactly the layout that saving produces, tabs included, so it serves both as input and
// as expected output.
const char *archive_text = "C64\n"
                           "{\n"
                           "\tKernalName=\"k3\"\n"
                           "\tCartType=4\n"
                           "}\n";

TEST_F(RomsetTest, ArchiveRoundTrip)
{
    // The comment, the blank line and the spaces before "C64" must be accepted on reading and be
    // gone from the saved file.
    std::string in = write("sets.zra", std::string("# comment\n\n  ") + archive_text);
    // With 0 as second argument the items are only stored. With 1, the first item read is also
    // applied to the resources.
    EXPECT_EQ(romset_archive_load(in.c_str(), 0), 0);
    EXPECT_EQ(take_log(), "Loading ROM sets from file '" + in + "'\n");
    ASSERT_EQ(romset_archive_get_number(), 1);
    EXPECT_STREQ(romset_archive_get_item(0), "C64");
    EXPECT_EQ(romset_archive_get_item(1), nullptr);
    EXPECT_EQ(r_type, 0); /* not selected */

    std::string out = path("saved.zra");
    EXPECT_EQ(romset_archive_save(out.c_str()), 0);
    EXPECT_EQ(read_file(out), archive_text);
    EXPECT_EQ(take_log(), "Saving ROM sets to file '" + out + "'\n");

    EXPECT_EQ(romset_archive_item_select("C64"), 0);
    EXPECT_STREQ(r_kernal, "k3");
    EXPECT_EQ(r_type, 4);
    // A mere prefix of a stored name must not match.
    EXPECT_EQ(romset_archive_item_select("C6"), -1);
}

TEST_F(RomsetTest, ArchiveLinesAreReadWhole)
{
    // A value of 400 characters shows up a reader that cuts or splits long lines.
    std::string long_name(400, 'n');
    std::string in = write("crlf.zra", "C64\r\n{\r\n  KernalName=\"" + long_name + "\"\r\n}\r\n"
                                       "Last\n{\n\tCartType=2"); /* no "}" at the end */
    EXPECT_EQ(romset_archive_load(in.c_str(), 1), -1);
    // Archive lines count from 1, unlike those of romset_load. The file has seven lines, and the
    // missing "}" is noticed on trying to read the eighth.
    EXPECT_EQ(take_log(), "Loading ROM sets from file '" + in + "'\nParse error at line 8\n");
    // The complete item before the error stays usable. The check is "at least one", so it leaves
    // open whether the unfinished "Last" is kept.
    ASSERT_GE(romset_archive_get_number(), 1);
    EXPECT_EQ(romset_archive_item_select("C64"), 0);
    EXPECT_EQ(std::string(r_kernal), long_name);
}

TEST_F(RomsetTest, ArchiveParseErrorLine)
{
    std::string in = write("bad.zra", "C64\n\tKernalName=\"k\"\n}\n");
    EXPECT_EQ(romset_archive_load(in.c_str(), 0), -1);
    EXPECT_EQ(take_log(), "Loading ROM sets from file '" + in + "'\nParse error at line 2\n");
    EXPECT_EQ(romset_archive_load((dir + "/absent").c_str(), 0), -1);
    EXPECT_EQ(take_log(), "Could not open file '" + dir + "/absent' for reading!\n");
}

TEST_F(RomsetTest, ArchiveReusesOnlyExactNames)
{
    const char *list[] = { "CartType", NULL };
    ASSERT_EQ(resources_set_value("CartType", 9), 0);
    // "C64R" begins with "C64", so a lookup that compared only the shorter length would overwrite
    // it during the load below.
    EXPECT_EQ(romset_archive_item_create("C64R", list), 0);

    std::string in = write("sets.zra", archive_text);
    EXPECT_EQ(romset_archive_load(in.c_str(), 1), 0);
    ASSERT_EQ(romset_archive_get_number(), 2);
    EXPECT_STREQ(romset_archive_get_item(0), "C64R");
    EXPECT_STREQ(romset_archive_get_item(1), "C64");
    EXPECT_EQ(r_type, 4); /* the first item read was selected */

    /* loading again replaces the lines of "C64" only */
    EXPECT_EQ(romset_archive_load(in.c_str(), 0), 0);
    EXPECT_EQ(romset_archive_get_number(), 2);
    EXPECT_EQ(romset_archive_item_select("C64R"), 0);
    EXPECT_EQ(r_type, 9);
}

// Creating an item takes a snapshot of the listed resources. "A" keeps CartType 1 although the
// resource becomes 2 before "B" is made, and "Nope" is dropped from the snapshot.
TEST_F(RomsetTest, ArchiveCreateSelectDelete)
{
    const char *list[] = { "KernalName", "CartType", "Nope", NULL };
    ASSERT_EQ(resources_set_value("KernalName", "kx"), 0);
    ASSERT_EQ(resources_set_value("CartType", 1), 0);
    EXPECT_EQ(romset_archive_item_create("A", list), 0);
    ASSERT_EQ(resources_set_value("CartType", 2), 0);
    EXPECT_EQ(romset_archive_item_create("B", list), 0);
    EXPECT_EQ(romset_archive_item_create("C", list), 0);
    for (int i = 0; i < 5; i++) /* grows past the first four items */
        EXPECT_EQ(romset_archive_item_create(("X" + std::to_string(i)).c_str(), list), 0);
    EXPECT_EQ(romset_archive_get_number(), 8);

    std::string one = path("one.zra");
    EXPECT_EQ(romset_archive_item_save(one.c_str(), "A"), 0);
    EXPECT_EQ(read_file(one), "A\n{\n\tKernalName=\"kx\"\n\tCartType=1\n}\n");
    EXPECT_EQ(romset_archive_item_save(one.c_str(), "Z"), -1);

    // Set to a value that no item holds, so that the 1 below must come from "A".
    ASSERT_EQ(resources_set_value("CartType", 0), 0);
    EXPECT_EQ(romset_archive_item_select("A"), 0);
    EXPECT_EQ(r_type, 1);

    EXPECT_EQ(romset_archive_item_delete("A"), 0);
    EXPECT_EQ(romset_archive_item_delete("A"), -1);
    EXPECT_EQ(romset_archive_get_number(), 7);
    // Deleting closes the gap and keeps the order: 8 items become 7, and "B" moves from index 1 to
    // 0.
    EXPECT_STREQ(romset_archive_get_item(0), "B");
    EXPECT_STREQ(romset_archive_get_item(1), "C");
    romset_archive_clear();
    EXPECT_EQ(romset_archive_get_number(), 0);
    EXPECT_EQ(romset_archive_get_item(0), nullptr);
}

// A line without "=" and an unknown name must not stop the lines after them. Quote characters do
// not reach the value: "b"c" in outer quotes arrives as bc, and the x after the quoted 12 does not
// spoil the number.
TEST_F(RomsetTest, SelectSkipsLinesWithoutValueAndUnknownNames)
{
    std::string in = write("s.zra", "S\n{\n\tnonsense\n\tNope=3\n\tCartType=\"12\"x\n"
                                    "\tBasicName=\"b\"c\"\n}\n");
    ASSERT_EQ(romset_archive_load(in.c_str(), 1), 0);
    EXPECT_EQ(r_type, 12);
    EXPECT_STREQ(r_basic, "bc");
}

} // namespace
