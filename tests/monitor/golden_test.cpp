/* golden_test.cpp - the golden command files: each golden/NAME.mon is read
 * by the monitor's console on the whole machine, and the transcript,
 * standard output and error stream must equal NAME.out, NAME.stdout and
 * NAME.stderr byte for byte. The expected files are written by hand. */
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

#include "monsession.h"
#include "support/tempdir.h"

namespace {

std::string golden_dir(void)
{
    return std::string(ZEMU_SOURCE_DIR) + "/tests/monitor/golden";
}

std::vector<std::string> golden_names(void)
{
    std::vector<std::string> names;
    DIR *d = opendir(golden_dir().c_str());
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mon") == 0)
            names.push_back(name.substr(0, name.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string golden_file(const std::string &name, const char *suffix)
{
    return TestTempDir::read(golden_dir() + "/" + name + suffix);
}

class MonitorGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(MonitorGolden, TextOut)
{
    const std::string name = GetParam();
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    monsession_write_roms(tmp.path());

    MonSession session;
    session.input = golden_file(name, ".mon");
    ASSERT_NE(session.input, "<missing>");
    /* "quit" ends the program from inside the monitor. */
    bool quits = golden_file(name, ".exit") != "<missing>";
    if (quits)
        EXPECT_EXIT(monsession_child(session, tmp.path()), ::testing::ExitedWithCode(0),
                    "exit handlers ran");
    else
        EXPECT_EXIT(monsession_child(session, tmp.path()), ::testing::ExitedWithCode(0), "child ok");

    MonSessionOutput got = monsession_output(tmp.path());
    EXPECT_EQ(got.transcript, golden_file(name, ".out"));
    EXPECT_EQ(got.out, golden_file(name, ".stdout"));
    EXPECT_EQ(got.err, golden_file(name, ".stderr"));
}

INSTANTIATE_TEST_SUITE_P(Golden, MonitorGolden, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
