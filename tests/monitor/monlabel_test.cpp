/* monlabel_test.cpp - labels, command recording and playback: two labels
 * at one address with the older one deleted (the case that must stay clean
 * under the sanitizers), what a recording holds, playback up to "stop",
 * CR LF lines, no nesting, long lines, a file too large to read, and labels
 * saved in one run of the program and loaded in a fresh one. */
#include <gtest/gtest.h>

#include <string>

#include "monfixture.h"
#include "monsession.h"
#include "support/tempdir.h"

namespace {

BYTE test_ram[0x10000];

class MonLabel : public MonFixture {
  protected:
    MonRamCpu computer{test_ram};
    TestTempDir tmp;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        start(&computer.iface, nullptr);
    }

    /* The playback line of a file in the temporary directory. */
    std::string play(const std::string &name) const
    {
        return "playback \"" + tmp.file(name) + "\"";
    }
};

/* ------------------------------------------------------------------------ */
/* Labels */

TEST_F(MonLabel, DeletingTheOlderOfTwoLabelsAtOneAddressKeepsTheNewer)
{
    test_ram[0x1000] = 0xEA;
    type("al 1000 .old");
    type("al 1000 .new");
    EXPECT_EQ(text(), "Warning: label(s) for address $1000 already exist.\n");
    type("dl .old");
    type("d 1000 1000");
    type("shl");
    EXPECT_EQ(text(), ".C:1000   .new:\n.C:1000   EA         NOP\n$1000 .new\n");
    EXPECT_EQ(mon_label_by_name(MON_SPACE_COMPUTER, ".old"), -1);

    type("dl .new");
    type("d 1000 1000");
    type("dl .new");
    EXPECT_EQ(text(), ".C:1000   EA         NOP\nSymbol .new not found.\n");
    EXPECT_EQ(mon_label_by_address(MON_SPACE_COMPUTER, 0x1000), nullptr);
}

TEST_F(MonLabel, AddressesOfOneBucketKeepTheirOwnNames)
{
    /* $0000 and $00FF share bucket 0 (address modulo 255). */
    type("al 0000 .a");
    type("al 00ff .b");
    EXPECT_STREQ(mon_label_by_address(MON_SPACE_COMPUTER, 0x0000), ".a");
    EXPECT_STREQ(mon_label_by_address(MON_SPACE_COMPUTER, 0x00FF), ".b");
    type("dl .a");
    EXPECT_EQ(mon_label_by_address(MON_SPACE_COMPUTER, 0x0000), nullptr);
    EXPECT_STREQ(mon_label_by_address(MON_SPACE_COMPUTER, 0x00FF), ".b");
    EXPECT_EQ(text(), "");
}

/* ------------------------------------------------------------------------ */
/* Recording */

TEST_F(MonLabel, ARecordingHoldsTheLinesAfterItsOwnAndEndsWithStop)
{
    const std::string file = tmp.file("r.mon");
    type("record \"" + file + "\"");
    type("print 1");
    type(""); /* recorded as the line it repeats */
    type("stop");
    EXPECT_EQ(text(), "\t1\n\t1\nClosed file " + file + ".\n");
    EXPECT_EQ(TestTempDir::read(file), "print 1\nprint 1\nstop\n");

    type("stop");
    EXPECT_EQ(text(), "No file is currently being recorded.\n");
    type("record \"" + file + "\"");
    type("record \"" + tmp.file("s.mon") + "\"");
    EXPECT_EQ(text(), "Recording already in progress. Use 'stop' to end recording.\n");
    type("stop");
    text();

    type("record \"" + tmp.file("none/r.mon") + "\"");
    EXPECT_EQ(text(), "Cannot create `" + tmp.file("none/r.mon") + "'.\n");
    EXPECT_EQ(mon_state.recording_fp, nullptr);
}

TEST_F(MonLabel, ALongTypedLinePlaysBackWhole)
{
    /* 600 characters: 8 + 148 times " + 1". */
    std::string line = "print 00";
    for (int i = 0; i < 148; i++)
        line += " + 1";
    ASSERT_EQ(line.size(), 600u);
    const std::string file = tmp.file("long.mon");
    type("record \"" + file + "\"");
    type(line);
    type("stop");
    EXPECT_EQ(TestTempDir::read(file), line + "\nstop\n");
    EXPECT_EQ(text(), "\t148\nClosed file " + file + ".\n");
    type(play("long.mon"));
    EXPECT_EQ(text(), "\t148\n");
}

/* ------------------------------------------------------------------------ */
/* Playback */

struct PlaybackCase {
    const char *content;
    const char *output;
};

TEST_F(MonLabel, PlaybackRunsTheLinesUpToStop)
{
    const PlaybackCase cases[] = {
        {"print 1\nstop\nprint 2\n", "\t1\n"},
        {"print 1\r\nprint 2\r\nstop\r\nprint 3\r\n", "\t1\n\t2\n"}, /* CR LF lines */
        {"print 1\nprint 2", "\t1\n\t2\n"},                          /* no last line end */
        {"print 1\n\nprint 2\nstop", "\t1\n\t2\n"}, /* an empty line is no repeat */
        /* Blanks around it make "stop" a command line like any other. */
        {"stop \nprint 1\n stop\nprint 2\nstop\n", "No file is currently being recorded.\n\t1\n"
                                                   "No file is currently being recorded.\n\t2\n"},
        {"", ""},
    };
    for (const PlaybackCase &c : cases) {
        tmp.write("p.mon", c.content);
        type(play("p.mon"));
        EXPECT_EQ(text(), c.output) << c.content;
    }
}

TEST_F(MonLabel, PlayedLinesAssembleAsTypedOnes)
{
    tmp.write("a.mon", "a 1000\nlda #$01\nrts\n\nprint 1\n");
    type(play("a.mon"));
    EXPECT_EQ(text(), "\t1\n");
    EXPECT_EQ(test_ram[0x1000], 0xA9);
    EXPECT_EQ(test_ram[0x1001], 0x01);
    EXPECT_EQ(test_ram[0x1002], 0x60);
    EXPECT_EQ(mon_state.asm_mode, 0);
}

TEST_F(MonLabel, APlaybackInsideAPlayedFileDoesNothing)
{
    tmp.write("b.mon", "print 2\n");
    tmp.write("a.mon", play("b.mon") + "\nprint 1\n" + play("a.mon") + "\nll \"" +
                           tmp.file("b.mon") + "\"\n");
    type(play("a.mon"));
    EXPECT_EQ(text(), "\t1\n");
    /* Nor later: the requests were dropped. */
    type("print 3");
    EXPECT_EQ(text(), "\t3\n");
}

TEST_F(MonLabel, AFileThatCannotBeReadWholeRunsNothing)
{
    type(play("x.mon"));
    EXPECT_EQ(text(), "Playback for `" + tmp.file("x.mon") + "' failed.\n");

    /* Past the bound of text files: refused before its first line runs. */
    std::string big;
    while (big.size() <= 1024 * 1024)
        big += "print 1\n";
    tmp.write("big.mon", big);
    type(play("big.mon"));
    EXPECT_EQ(text(), "Playback for `" + tmp.file("big.mon") + "' failed.\n");

    /* A directory opens but reads nothing. */
    type("playback \"" + tmp.path() + "\"");
    EXPECT_EQ(text(), "Playback for `" + tmp.path() + "' failed.\n");
}

/* ------------------------------------------------------------------------ */
/* Label files across runs */

MonSessionOutput run_session(const std::string &dir, const std::string &input)
{
    MonSession s;
    s.input = input;
    EXPECT_EXIT(monsession_child(s, dir), ::testing::ExitedWithCode(0), "child ok");
    return monsession_output(dir);
}

TEST(MonLabelFile, SavedLabelsComeBackInAFreshRun)
{
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    monsession_write_roms(tmp.path());

    const std::string shl = "$0010 .zp\n$3000 .m\n$2000 .l\n$1000 .l\n";
    const std::string first_input = "al 1000 .l\nal 2000 .l\nal 3000 .m\nal 0010 .zp\n"
                                    "shl\nsl \"l.mon\"\n";
    std::string first = run_session(tmp.path(), first_input).transcript;
    EXPECT_NE(first.find("(C:$e005) shl\n" + shl), std::string::npos) << first;
    EXPECT_NE(first.find("Saving symbol table to `l.mon'...\n"), std::string::npos) << first;
    /* Oldest first, so that a replay rebuilds the same tables. */
    EXPECT_EQ(TestTempDir::read(tmp.file("l.mon")),
              "al C:1000 .l\nal C:2000 .l\nal C:3000 .m\nal C:0010 .zp\n");

    const std::string second_input = "ll \"l.mon\"\nshl\na .l nop\n\nd .l .l\n";
    std::string second = run_session(tmp.path(), second_input).transcript;
    const std::string reloaded = "(C:$e005) ll \"l.mon\"\n"
                                 "Changing address of label .l from $1000 to $2000\n"
                                 "(C:$e005) shl\n";
    EXPECT_NE(second.find(reloaded + shl), std::string::npos) << second;
    const std::string moved = ".C:2000   .l:\n.C:2000   EA         NOP\n";
    EXPECT_NE(second.find(moved), std::string::npos) << second;

    /* A label file that cannot be created. */
    std::string third = run_session(tmp.path(), "sl \"none/l.mon\"\n").transcript;
    EXPECT_NE(third.find("Saving for `none/l.mon' failed.\n"), std::string::npos) << third;
}

} // namespace
