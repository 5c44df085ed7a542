/* golden_test.cpp - the golden command files: each golden/NAME.mon is read
 * by the monitor's console on the whole machine, and the transcript,
 * standard output and error stream must equal NAME.out, NAME.stdout and
 * NAME.stderr byte for byte, and the log NAME.log where a case has one.
 * The expected files are written by hand. The session's directory holds a
 * copy of every NAME.mon, so that a case can play another one back; a
 * case that does prints what the typed case prints, without the prompts
 * and the typed lines. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

    for (const std::string &other : golden_names())
        tmp.write(other + ".mon", golden_file(other, ".mon"));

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
    /* What the monitor printed while it was not entered, where a case
       gives it. */
    const std::string log = golden_file(name, ".log");
    if (log != "<missing>") {
        EXPECT_EQ(got.log, log);
    }
}

/* Whether a transcript line starts with a prompt: "(C:$xxxx) " or, in
   assembly mode, ".xxxx  ". */
bool is_prompt_line(const std::string &line)
{
    auto hex4 = [&](size_t at) {
        if (line.size() < at + 4)
            return false;
        for (size_t i = at; i < at + 4; i++)
            if (!isxdigit((unsigned char)line[i]) || isupper((unsigned char)line[i]))
                return false;
        return true;
    };
    return (line.compare(0, 4, "(C:$") == 0 && hex4(4) && line.compare(8, 2, ") ") == 0)
           || (line.compare(0, 1, ".") == 0 && hex4(1) && line.compare(5, 2, "  ") == 0);
}

/* The transcript without prompts and the lines typed after them. */
std::string without_prompts(const std::string &transcript)
{
    std::string kept;
    for (size_t pos = 0; pos < transcript.size();) {
        size_t end = transcript.find('\n', pos);
        end = end == std::string::npos ? transcript.size() : end + 1;
        std::string line = transcript.substr(pos, end - pos);
        if (!is_prompt_line(line))
            kept += line;
        pos = end;
    }
    return kept;
}

TEST(MonitorGoldenPlayback, PrintsWhatTypingTheLinesPrints)
{
    EXPECT_EQ(golden_file("playback", ".mon"), "playback \"labels.mon\"\n");
    const std::string played = without_prompts(golden_file("playback", ".out"));
    EXPECT_EQ(played, without_prompts(golden_file("labels", ".out")));
    EXPECT_NE(played.find("Changing address"), std::string::npos);
    EXPECT_EQ(golden_file("playback", ".stdout"), golden_file("labels", ".stdout"));
    EXPECT_EQ(golden_file("playback", ".stderr"), golden_file("labels", ".stderr"));
}

INSTANTIATE_TEST_SUITE_P(Golden, MonitorGolden, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
