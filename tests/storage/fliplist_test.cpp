/* fliplist_test.cpp - the rings of units 8 to 11 on real disk images:
 * adding the attached image, flipping (which attaches), removing, the
 * iteration and the log of a ring; the fliplist file read for one unit or
 * for all (its header, "UNIT" lines, white space, long lines, a unit
 * without a ring) and written (the rings from their current entries; no
 * file for empty rings; an old file kept when writing fails); the setting
 * "FliplistName" that reads its file, and the program's option. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "framework/lib.h"
#include "framework/resources.h"
#include "host/host.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/fliplist.h"
#include "storage/vdrive.h"
#include "storage/vdriveinternal.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

namespace
{

const std::string HEADER = "# ZEMU fliplist file\n";

class FliplistTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        vdrive_init();
        vdrive_internal_init();
        diskimage_init();
        for (const char *name : {"A", "B", "C", "D"}) {
            std::string path = dir_.file(std::string(name) + ".d64");
            ASSERT_EQ(vdrive_internal_create_format_image(path.c_str(), name, DISKIMAGE_TYPE_D64), 0);
            images_.push_back(path);
        }
    }
    void TearDown() override
    {
        attach_detach_all();
        fliplist_shutdown();
    }

    const std::string &A() const { return images_[0]; }
    const std::string &B() const { return images_[1]; }
    const std::string &C() const { return images_[2]; }
    const std::string &D() const { return images_[3]; }

    /* The image is attached to the unit, as the attach layer reports it,
       and added. */
    static void attach_and_add(unsigned int unit, const std::string &name)
    {
        ASSERT_EQ(attach_disk(unit, name.c_str()), 0) << name;
        fliplist_add_current();
    }

    /* The ring from its current entry, following next: "name@unit ...". */
    static std::string ring(int unit)
    {
        std::string out;
        for (fliplist_entry_t *e = fliplist_iterate_first(unit); e != nullptr;
             e = fliplist_iterate_next(unit))
            out += (out.empty() ? "" : " ") + base(fliplist_entry_name(e)) + "@"
                   + std::to_string(fliplist_entry_unit(e));
        return out;
    }

    /* The rings of units 8 to 11. */
    static std::vector<std::string> rings()
    {
        return {ring(8), ring(9), ring(10), ring(11)};
    }

    /* A path's file name without ".d64", so rings read short. */
    static std::string base(const std::string &path)
    {
        std::string b = path.substr(path.rfind('/') + 1);
        return b.size() > 4 && b.compare(b.size() - 4, 4, ".d64") == 0 ? b.substr(0, b.size() - 4)
                                                                      : b;
    }

    static std::string attached(unsigned int unit)
    {
        const char *name = attach_get_disk_name(unit);
        return name != nullptr ? base(name) : "(none)";
    }

    std::string write(const std::string &name, const std::string &text)
    {
        return dir_.write(name, text);
    }

    TestTempDir dir_;
    std::vector<std::string> images_;
};

/* ---- the rings ---- */

TEST_F(FliplistTest, AddingPutsTheNewImageInFrontAndFlippingAttaches)
{
    LogCapture log;
    attach_and_add(8, A());
    attach_and_add(8, B());
    attach_and_add(8, C());
    EXPECT_EQ(ring(8), "C@8 B@8 A@8");
    EXPECT_EQ(base(fliplist_current_name(8)), "C");
    EXPECT_EQ(base(fliplist_next_name(8)), "B");
    EXPECT_EQ(base(fliplist_prev_name(8)), "A");
    std::string text = log.text();
    EXPECT_NE(text.find("Adding `" + A() + "' to fliplist[8]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Fliplist[8] contains:\n\tUnit 8 " + C() + " (n: " + B() + ", p:" + A()
                        + ")\n\tUnit 8 " + B() + " (n: " + A() + ", p:" + C() + ")\n\tUnit 8 "
                        + A() + " (n: " + C() + ", p:" + B() + ")\n"),
              std::string::npos)
        << text;

    fliplist_attach_next(8, 1);
    EXPECT_EQ(attached(8), "B");
    EXPECT_EQ(base(fliplist_current_name(8)), "B");
    fliplist_attach_next(8, 1);
    EXPECT_EQ(attached(8), "A");
    fliplist_attach_next(8, 0);
    fliplist_attach_next(8, 0);
    EXPECT_EQ(attached(8), "C");

    /* An entry keeps its unit; other rings are empty. */
    attach_and_add(9, D());
    EXPECT_EQ(ring(9), "D@9");
    EXPECT_EQ(ring(10), "");
    EXPECT_EQ(fliplist_current_name(11), nullptr);
    EXPECT_EQ(fliplist_iterate_first(12), nullptr);
    fliplist_attach_next(10, 1);
    EXPECT_EQ(attached(10), "(none)");
}

TEST_F(FliplistTest, NothingIsAddedWithoutACandidate)
{
    fliplist_add_current();
    fliplist_set_current(8, "");
    fliplist_add_current();
    fliplist_set_current(8, nullptr);
    fliplist_add_current();
    EXPECT_EQ(ring(8), "");
    /* A failed attach leaves the candidate of the last one that worked. */
    attach_and_add(8, A());
    EXPECT_EQ(attach_disk(8, dir_.file("missing.d64").c_str()), -1);
    fliplist_add_current();
    EXPECT_EQ(ring(8), "A@8 A@8");
}

TEST_F(FliplistTest, Removing)
{
    attach_and_add(8, A());
    LogCapture only;
    fliplist_remove(8, nullptr);
    EXPECT_EQ(ring(8), "");
    EXPECT_NE(only.text().find("Removing `" + A() + "' from fliplist[8]\nFliplist[8] contains:\n\tnothing\n"),
              std::string::npos)
        << only.text();

    attach_and_add(8, A());
    attach_and_add(8, B());
    attach_and_add(8, C());
    LogCapture absent;
    fliplist_remove(8, "X");
    EXPECT_NE(absent.text().find("Cannot remove `X'; not found in fliplist[8]\n"), std::string::npos)
        << absent.text();
    EXPECT_EQ(ring(8), "C@8 B@8 A@8");

    /* Another entry by name: the current one stays. */
    fliplist_remove(8, A().c_str());
    EXPECT_EQ(ring(8), "C@8 B@8");
    /* The current entry by name or without one: its next becomes current. */
    fliplist_remove(8, C().c_str());
    EXPECT_EQ(ring(8), "B@8");
    attach_and_add(8, D());
    fliplist_remove(8, nullptr);
    EXPECT_EQ(ring(8), "B@8");

    /* Empty rings and units without one are left alone. */
    fliplist_remove(9, nullptr);
    fliplist_remove(12, "X");
    fliplist_clear(8);
    EXPECT_EQ(ring(8), "");
}

TEST_F(FliplistTest, AnIterationEndsWhenRemovingItsNextEntry)
{
    attach_and_add(8, A());
    attach_and_add(8, B());
    attach_and_add(8, C());
    EXPECT_EQ(base(fliplist_entry_name(fliplist_iterate_first(8))), "C");
    fliplist_remove(8, B().c_str());
    EXPECT_EQ(fliplist_iterate_next(8), nullptr);
}

/* ---- the file ---- */

TEST_F(FliplistTest, SavingWritesEveryRingFromItsCurrentEntry)
{
    std::string file = dir_.file("list.zfl");
    EXPECT_EQ(fliplist_save_file(FLIPLIST_ALL_UNITS, file.c_str()), 0);
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0) << "no file for empty rings";

    fliplist_set_current(8, "A");
    fliplist_add_current();
    fliplist_set_current(8, "B");
    fliplist_add_current();
    fliplist_set_current(8, "C");
    fliplist_add_current();
    ASSERT_EQ(fliplist_save_file(FLIPLIST_ALL_UNITS, file.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(file), HEADER + "\nUNIT 8\nC\nB\nA\n");

    fliplist_set_current(11, " lead and tail  ");
    fliplist_add_current();
    ASSERT_EQ(fliplist_save_file(FLIPLIST_ALL_UNITS, file.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(file), HEADER + "\nUNIT 8\nC\nB\nA\nUNIT 11\n lead and tail  \n");
    ASSERT_EQ(fliplist_save_file(11, file.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(file), HEADER + "\nUNIT 11\n lead and tail  \n");
    /* One empty unit writes nothing, and leaves the old file. */
    EXPECT_EQ(fliplist_save_file(9, file.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(file), HEADER + "\nUNIT 11\n lead and tail  \n");

    /* A name with a line break is not written, so the file reads back as
       it was saved. */
    fliplist_set_current(9, "two\nlines");
    fliplist_add_current();
    LogCapture log;
    ASSERT_EQ(fliplist_save_file(9, file.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(file), HEADER + "\nUNIT 9\n");
    EXPECT_NE(log.text().find("holds a line break; not saved."), std::string::npos) << log.text();

    /* A file that cannot be made fails and leaves nothing behind. */
    EXPECT_EQ(fliplist_save_file(8, dir_.file("no/such/dir.zfl").c_str()), -1);
    EXPECT_EQ(fliplist_save_file(8, nullptr), -1);
    EXPECT_EQ(fliplist_save_file(12, file.c_str()), -1);
}

TEST_F(FliplistTest, LoadingOneUnitPutsTheLastNameFirst)
{
    std::string file = write("abc.zfl", HEADER + A() + "\n" + B() + "\nUNIT 9\n" + C() + "\n");
    attach_and_add(10, D());
    ASSERT_EQ(fliplist_load_file(10, file.c_str(), 0), 0);
    /* Its "UNIT" lines do not count: every name goes to the unit. */
    EXPECT_EQ(ring(10), "C@10 B@10 A@10");
    EXPECT_EQ(ring(9), "");
    EXPECT_EQ(attached(10), "D");

    ASSERT_EQ(fliplist_load_file(10, file.c_str(), 1), 0);
    EXPECT_EQ(ring(10), "B@10 A@10 C@10");
    EXPECT_EQ(attached(10), "B");
    /* The attach made B the candidate. */
    fliplist_add_current();
    EXPECT_EQ(ring(10), "B@10 B@10 A@10 C@10");
}

TEST_F(FliplistTest, LoadingAllUnitsFollowsTheUnitLines)
{
    std::string file = write("all.zfl", HEADER + "\nUNIT 9\nA\n\nB   \t\n   \n  C\nUNIT 11\nD\n");
    attach_and_add(8, A());
    attach_and_add(10, A());
    LogCapture log;
    ASSERT_EQ(fliplist_load_file(FLIPLIST_ALL_UNITS, file.c_str(), 0), 0);
    /* Every ring was emptied; trailing white space goes, leading stays. */
    EXPECT_EQ(rings(), (std::vector<std::string>{"", "  C@9 B@9 A@9", "", "D@11"}));
    std::string text = log.text();
    for (int unit = 8; unit <= 11; unit++)
        EXPECT_NE(text.find("Fliplist[" + std::to_string(unit) + "] contains:"), std::string::npos)
            << text;

    /* Names before any "UNIT" line go to unit 8; the last unit read gets
       the attach. */
    std::string plain = write("plain.zfl", HEADER + A() + "\n" + B() + "\n");
    LogCapture assumed;
    ASSERT_EQ(fliplist_load_file(FLIPLIST_ALL_UNITS, plain.c_str(), 1), 0);
    EXPECT_EQ(ring(8), "A@8 B@8");
    EXPECT_EQ(ring(9), "");
    EXPECT_EQ(attached(8), "A");
    text = assumed.text();
    size_t at = text.find("Fliplist has inconsistent view for unit, assuming 8.\n");
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("inconsistent", at + 30), std::string::npos) << "said once";
}

TEST_F(FliplistTest, AUnitWithoutARingSkipsItsNames)
{
    std::string file =
        write("units.zfl", HEADER + "UNIT 8\nA\nUNIT 12\nX\nY\nUNIT 9\r\nB\nUNIT x\nZ\nUNIT 7\nW\nUNIT \nV\n");
    LogCapture log;
    ASSERT_EQ(fliplist_load_file(FLIPLIST_ALL_UNITS, file.c_str(), 0), 0);
    EXPECT_EQ(rings(), (std::vector<std::string>{"A@8", "B@9", "", ""}));
    std::string text = log.text();
    EXPECT_NE(text.find("Fliplist file " + file
                        + " line 4: `UNIT 12' names no unit from 8 to 11; the names after it are "
                          "skipped.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("line 9: `UNIT x'"), std::string::npos) << text;
    EXPECT_NE(text.find("line 11: `UNIT 7'"), std::string::npos) << text;
    EXPECT_NE(text.find("line 13: `UNIT'"), std::string::npos) << text;
}

TEST_F(FliplistTest, AFileWithoutTheHeaderIsRefused)
{
    attach_and_add(8, A());
    for (std::string text : {std::string("# another list\nUNIT 8\nB\n"), std::string(""),
                             std::string("\n") + HEADER + "B\n", std::string("# ZEMU fliplist")}) {
        std::string file = write("other.zfl", text);
        LogCapture log;
        EXPECT_EQ(fliplist_load_file(FLIPLIST_ALL_UNITS, file.c_str(), 1), -1);
        EXPECT_NE(log.text().find("File " + file + " is not a fliplist file\n"), std::string::npos)
            << log.text();
        EXPECT_EQ(ring(8), "A@8");
    }
    /* A header with more after it on its line is a header. */
    std::string more = write("more.zfl", HEADER.substr(0, HEADER.size() - 1) + " v2\nB\n");
    EXPECT_EQ(fliplist_load_file(9, more.c_str(), 0), 0);
    EXPECT_EQ(ring(9), "B@9");

    EXPECT_EQ(fliplist_load_file(8, dir_.file("missing.zfl").c_str(), 0), -1);
    EXPECT_EQ(fliplist_load_file(8, nullptr, 0), -1);
    EXPECT_EQ(fliplist_load_file(8, "", 0), -1);
    EXPECT_EQ(fliplist_load_file(12, more.c_str(), 0), -1);
    EXPECT_EQ(ring(8), "A@8");
}

TEST_F(FliplistTest, LongLinesAndHugeFiles)
{
    /* A name of 1,024 characters is read; a longer line is skipped. */
    std::string longest(1024, 'n'), longer(1025, 'm');
    std::string file = write("long.zfl", HEADER + longest + "\n" + longer + "\nB");
    LogCapture log;
    ASSERT_EQ(fliplist_load_file(8, file.c_str(), 0), 0);
    EXPECT_EQ(ring(8), "B@8 " + longest + "@8");
    EXPECT_NE(log.text().find("Fliplist file " + file + " line 3: longer than 1024 characters; skipped.\n"),
              std::string::npos)
        << log.text();

    /* A file larger than any real list is refused whole: the rings stay. */
    std::string huge = write("huge.zfl", HEADER + std::string(1100000, 'h') + "\n");
    EXPECT_EQ(fliplist_load_file(8, huge.c_str(), 0), -1);
    EXPECT_EQ(ring(8), "B@8 " + longest + "@8");
}

/* Saved and read back, a ring runs the other way round: each name read is
   put in front of the one before it. */
TEST_F(FliplistTest, ARingSavedAndReadBack)
{
    for (const std::string &name : {A(), B(), C()})
        attach_and_add(8, name);
    attach_and_add(9, D());
    std::string file = dir_.file("round.zfl");
    ASSERT_EQ(fliplist_save_file(FLIPLIST_ALL_UNITS, file.c_str()), 0);
    fliplist_clear(FLIPLIST_ALL_UNITS);
    ASSERT_EQ(fliplist_load_file(FLIPLIST_ALL_UNITS, file.c_str(), 0), 0);
    EXPECT_EQ(ring(8), "A@8 B@8 C@8");
    EXPECT_EQ(ring(9), "D@9");
}

/* ---- the setting and the option ---- */

TEST_F(FliplistTest, SettingTheFileNameReadsTheFile)
{
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(fliplist_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    const char *value = nullptr;
    ASSERT_EQ(resources_get_default_value("FliplistName", (void *)&value), 0);
    char *factory = host_default_fliplist_name();
    EXPECT_EQ(std::string(value), factory);
    EXPECT_EQ(std::string(factory).substr(std::string(factory).size() - 8), "/C64.zfl");
    lib_free(factory);

    attach_and_add(8, A());
    std::string file = write("set.zfl", HEADER + "UNIT 9\nB\nC\n");
    ASSERT_EQ(resources_set_value("FliplistName", file.c_str()), 0);
    EXPECT_EQ(ring(8), "");
    EXPECT_EQ(ring(9), "C@9 B@9");
    EXPECT_EQ(attached(9), "(none)") << "read without attaching";

    /* The same name again reads nothing; a missing or refused file is no
       reason to refuse the name. */
    fliplist_clear(9);
    ASSERT_EQ(resources_set_value("FliplistName", file.c_str()), 0);
    EXPECT_EQ(ring(9), "");
    ASSERT_EQ(fliplist_load_file(FLIPLIST_ALL_UNITS, file.c_str(), 0), 0);
    ASSERT_EQ(resources_set_value("FliplistName", dir_.file("missing.zfl").c_str()), 0);
    ASSERT_EQ(resources_set_value("FliplistName", write("bad.zfl", "bad\n").c_str()), 0);
    EXPECT_EQ(ring(9), "C@9 B@9");
    ASSERT_EQ(resources_get_value("FliplistName", (void *)&value), 0);
    EXPECT_EQ(std::string(value), dir_.file("bad.zfl"));
    resources_shutdown();
}

TEST(FliplistProgram, HelpListsTheOption)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_NE(proc.out().find("-flipname <name>\n\tSpecify name of the flip list file image\n"),
              std::string::npos)
        << proc.out();
}

} // namespace
