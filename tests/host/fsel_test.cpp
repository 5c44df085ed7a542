/* fsel_test.cpp - the file selector on a fixture tree (directories, 70
 * files of mixed case, a directory name of 20 characters) and the image
 * browser on listings a test reader builds: cells, order, patterns, every
 * movement key, type-ahead, directory changes with the working directory,
 * the two PETSCII tables and the choice of a program. */
#include "tui_fixture.h"

#include "framework/lib.h"
#include "host/fsel.h"
#include "host/host.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/* ---- the fixture tree ---- */

const char *const file_patterns[] = {"Apple%02d.prg", "banana%02d.D64", "Dig%02d.t64", "dIsCo%02d.d64",
                                     "DISK%02d.D64",  "echo%02d.seq",   "Zebra%02d.tap", "mixedCase%02d.txt"};
// How many files each pattern makes, numbered from 00. The 70 files, three directories and ".."
// make 74 entries, six more than the selector's 68 cells, so the view has to scroll. The movement
// tests count on these sums.
const int file_counts[] = {10, 10, 5, 5, 10, 10, 10, 10};
// Twenty characters, above the 15 that a directory cell has room for beside its "/", so the
// listing must cut it.
const char *const long_dir = "LongDirectoryName_20";

// Gives each test its own tree and the helpers that run the selector and read its cells. Screen n
// of a key script is what read n saw, counted from 0, so it shows the effect of the n keys read
// before it.
class FselTest : public tui_test::TuiScreenTest {
  protected:
    void SetUp() override
    {
        TuiScreenTest::SetUp();
        ASSERT_TRUE(tree_.ok());
        // Kept before the selector runs, because entering a directory changes the working
        // directory of the whole test process.
        cwd_ = ioutil_cwd();
        root_ = tree_.path();
        for (const char *d : {"alpha", "Beta", long_dir})
            ASSERT_EQ(mkdir((root_ + "/" + d).c_str(), 0755), 0);
        // With one directory and one file, alpha lists as "..", "sub", "inner.txt".
        ASSERT_EQ(mkdir((root_ + "/alpha/sub").c_str(), 0755), 0);
        tree_.write("alpha/inner.txt", "x");
        for (size_t p = 0; p < 8; p++)
            for (int i = 0; i < file_counts[p]; i++) {
                char name[64];
                // The pattern holds one %02d, so the fourth pattern with i = 3 gives
                // "dIsCo03.d64".
                snprintf(name, sizeof name, file_patterns[p], i);
                tree_.write(name, "data");
                files_.push_back(name);
            }
        ASSERT_EQ(files_.size(), 70u);
        // No two names are equal without case, so the order has no ties. It puts Apple at 0,
        // banana at 10, Dig at 20, dIsCo at 25, DISK at 30, echo at 40, mixedCase at 50 and Zebra
        // at 60.
        std::sort(files_.begin(), files_.end(),
                  [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        beeps_ = tui_beep_count();
    }

    void TearDown() override
    {
        // cwd_ is empty if SetUp stopped before reading it. The process has to leave the tree
        // here, because tree_ is destroyed with the test object, after TearDown.
        if (!cwd_.empty() && chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << cwd_;
        TuiScreenTest::TearDown();
    }

    // getcwd returns a resolved path, so the tests that compare it with root_ need a temporary
    // path without symbolic links.
    static std::string ioutil_cwd()
    {
        char buffer[4096];
        return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    }

    /* The selector on directory, Esc or Enter ending it; the result. */
    std::string select(const std::string &directory, const char *patterns = nullptr,
                       const char *default_name = nullptr, fsel_contents_reader_t reader = nullptr)
    {
        // The 1 and the 8 arrive at the reader as its kind and unit, as the record "1:...:8" of
        // test_reader shows. The last two arguments receive the program chosen in the image
        // browser.
        char *result = fsel_select("Attach disk image", directory.c_str(), patterns, default_name, 1, reader, 8,
                                   &program_name_, &program_index_);
        // The copy lets the selector's string be released here. The marker cannot be taken for a
        // chosen file, whose full path begins with "/".
        std::string s = result != nullptr ? result : "<NULL>";
        lib_free(result);
        return s;
    }

    /* The expected listing of the tree's root: "..", the directories, the
       files, each group without regard to case. */
    std::vector<std::string> root_listing() const
    {
        // In plain byte order "Beta" would come before "alpha". With these four names in front,
        // files_[i] is entry i + 4.
        std::vector<std::string> names = {"..", "alpha", "Beta", long_dir};
        names.insert(names.end(), files_.begin(), files_.end());
        return names;
    }

    /* Cell k of the selector (window at (2, 3)): column and row. */
    static int cell_x(int k) { return 4 + 18 * (k / 17); }
    // Seventeen rows and four columns make 68 cells. Cell 17 is the top of the second column at
    // (22, 4), cell 67 the last one at (58, 20).
    static int cell_y(int k) { return 4 + k % 17; }
    static std::string cell(const ScreenShot &shot, int k) { return shot.row(cell_x(k), cell_y(k), 18); }
    /* The highlighted cell (black on cyan), or -1. */
    static int current_cell(const ScreenShot &shot)
    {
        // The first character of a cell is enough to find the cursor; CellsPathAndHelpLine checks
        // that the highlight reaches the cell's last column.
        for (int k = 0; k < 68; k++)
            if (shot.attr(cell_x(k), cell_y(k)) == 0x30)
                return k;
        return -1;
    }
    static std::string padded(const std::string &text)
    {
        // The text may have at most 18 characters: with a longer one the unsigned count would wrap
        // round and the string constructor would throw.
        return text + std::string(18 - text.size(), ' ');
    }
    // Counts from SetUp on, so the beeps of several select calls in one test add up.
    unsigned int new_beeps() const { return tui_beep_count() - beeps_; }

    TestTempDir tree_;
    std::string root_, cwd_;
    std::vector<std::string> files_;
    unsigned int beeps_ = 0;
    // Written by fsel_select: null unless a program was chosen in the browser, and then the test
    // has to release it.
    char *program_name_ = nullptr;
    // Starts at -1, so a 0 after the call proves that the selector wrote it. Chosen programs count
    // from 1.
    int program_index_ = -1;
};

/* ---- listings ---- */

TEST_F(FselTest, ListingSkipsOnlyDotAndSortsDirectoriesFirstWithoutCase)
{
    fsel_dir_t *dir = fsel_read_dir_lfn((root_ + "/").c_str(), nullptr);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < dir->count; i++) {
        names.push_back(dir->entries[i].name);
        // The first four entries are ".." and the three directories; ".." carries the directory
        // flag too.
        EXPECT_EQ(dir->entries[i].is_directory, i < 4 ? 1 : 0) << dir->entries[i].name;
    }
    EXPECT_EQ(names, root_listing()) << "no entry missing, \".\" never listed";
    EXPECT_GE(dir->capacity, dir->count);
    EXPECT_EQ(dir->capacity % 100, 0) << "grows by 100 entries";
    fsel_dir_free(dir);

    /* Without the trailing "/", and "" for the working directory. */
    dir = fsel_read_dir_lfn((root_ + "/alpha").c_str(), nullptr);
    ASSERT_NE(dir, nullptr);
    ASSERT_EQ(dir->count, 3);
    // "sub" precedes "inner.txt" although i sorts before s, because the directories form the first
    // group.
    EXPECT_STREQ(dir->entries[1].name, "sub");
    EXPECT_STREQ(dir->entries[2].name, "inner.txt");
    fsel_dir_free(dir);
    // The empty name has to mean the current directory, so the test moves into alpha; TearDown
    // moves back.
    ASSERT_EQ(chdir((root_ + "/alpha").c_str()), 0);
    dir = fsel_read_dir_lfn("", nullptr);
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->count, 3);
    fsel_dir_free(dir);

    EXPECT_EQ(fsel_read_dir_lfn((root_ + "/nosuch/").c_str(), nullptr), nullptr);
}

TEST_F(FselTest, PatternsMatchWithoutCaseAndAFileMatchingTwoIsListedTwice)
{
    // Patterns are separated by ";". The first takes the banana, dIsCo and DISK files, the second
    // takes DISK once more. "dIsCo" does not match "disk*" because of its c.
    fsel_dir_t *dir = fsel_read_dir_lfn((root_ + "/").c_str(), "*.d64;disk*");
    ASSERT_NE(dir, nullptr);
    int disk00 = 0, banana = 0, other = 0;
    // Starts behind the four directories, which are listed whatever the patterns say.
    for (int i = 4; i < dir->count; i++) {
        std::string name = dir->entries[i].name;
        disk00 += name == "DISK00.D64";
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        banana += name.rfind("banana", 0) == 0;
        other += name.rfind("Apple", 0) == 0 || name.rfind("echo", 0) == 0;
    }
    // This makes 39: four directories, ten banana files, five dIsCo files and ten DISK files
    // twice.
    EXPECT_EQ(dir->count, 4 + 10 + 5 + 2 * 10) << "directories always; *.D64 and *.d64 alike";
    EXPECT_EQ(disk00, 2);
    EXPECT_EQ(banana, 10);
    EXPECT_EQ(other, 0);
    fsel_dir_free(dir);
}

/* ---- the selector's screen ---- */

TEST_F(FselTest, CellsPathAndHelpLine)
{
    // The keys must be in place before select runs, because it returns when the dialog has ended.
    // The script then still holds the recorded screens.
    KeyScript script({keys::esc});
    EXPECT_EQ(select(root_), "<NULL>") << "Esc";
    const ScreenShot &shot = script.screen(0);

    /* 76 x 19 at (2, 3), white on grey, with the title. */
    EXPECT_EQ(shot.ch(2, 3), 201);
    // The far corner: 2 + 76 - 1 = 77 and 3 + 19 - 1 = 21. The codes 201 and 188 are double-line
    // corners of code page 437.
    EXPECT_EQ(shot.ch(77, 21), 188);
    EXPECT_EQ(shot.attr(2, 3), 0x7F);
    // The title has 17 characters and a blank on either side. (76 - 17 - 4) / 2 is 27, so it
    // starts at column 29.
    EXPECT_EQ(shot.row(2 + (76 - 17 - 4) / 2, 3, 19), " Attach disk image ");
    // The directory was passed without a trailing "/", yet the path shows one. The last character
    // compared is the edge's double line, which resumes right after the path.
    EXPECT_EQ(shot.row(3, 21, (int)root_.size() + 2), root_ + "/\xCD") << "the path on the bottom edge";

    EXPECT_EQ(cell(shot, 0), padded(" ../ "));
    EXPECT_EQ(shot.attr(cell_x(0), cell_y(0)), 0x30) << "the current cell";
    // The highlight fills all 18 columns of the cell, not just the five characters of its text.
    EXPECT_EQ(shot.attr(cell_x(0) + 17, cell_y(0)), 0x30);
    EXPECT_EQ(cell(shot, 1), padded(" alpha/ "));
    EXPECT_EQ(shot.attr(cell_x(1), cell_y(1)), 0x70);
    EXPECT_EQ(cell(shot, 2), padded(" Beta/ "));
    EXPECT_EQ(cell(shot, 3), " LongDirectory../ ") << "its first 13 characters, \"..\" and \"/\"";
    EXPECT_EQ(cell(shot, 4), padded(" Apple00.prg "));
    // Cell 17 holds entry 17; less the four names in front that is files_[13], "banana03.D64".
    EXPECT_EQ(cell(shot, 17), padded(" " + files_[13] + " ")) << "the listing flows down the columns";
    EXPECT_EQ(cell(shot, 67), padded(" " + files_[63] + " "));
    // The first four characters are the code page 437 arrows up, down, left and right. The text
    // has 57 characters and blanks fill the rest of the row.
    EXPECT_EQ(shot.row(0, 24, 80),
              std::string("\x18\x19\x1B\x1A: Move  <Enter>: Select  <Alt>-<letter>: Change drive") +
                  std::string(80 - 57, ' '));
    EXPECT_EQ(shot.attr(79, 24), 0x70);
    // Read from the live screen after select has returned, not from a recorded shot. Column 78 in
    // the next check lies just right of the window, where its shadow fell.
    EXPECT_EQ(textscreen_char_at(2, 3), ' ') << "the screen under the window comes back";
    EXPECT_EQ(textscreen_attr_at(78, 4), 0x17) << "and under its shadow";
}

TEST_F(FselTest, HelpLineWithAReaderOffersThePreview)
{
    KeyScript script({keys::esc});
    // Esc is the sole key, so this reader is not needed for a listing; passing one is what adds
    // the 18 characters of "  <Space>: Preview".
    select(root_, nullptr, nullptr, [](int, const char *, int) -> imagecontents_t * { return nullptr; });
    EXPECT_EQ(script.screen(0).row(0, 24, 80),
              std::string("\x18\x19\x1B\x1A: Move  <Enter>: Select  <Space>: Preview  <Alt>-<letter>: Change drive") +
                  std::string(80 - 75, ' '));
}

TEST_F(FselTest, LongNamesAndALongPathAreCut)
{
    // The two long parts and three slashes add 63 characters to root_, so a root of 12 or more
    // exceeds the 74 columns of the edge. The ASSERT_GT below stops the test if the temporary path
    // is shorter.
    const std::string deep = root_ + "/" + std::string(30, 'a') + "/" + std::string(30, 'b');
    ASSERT_EQ(mkdir((root_ + "/" + std::string(30, 'a')).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    // A cell has 16 columns between its blanks. A file name may use them all, a directory name 15
    // because of its "/". Each kind gets one name that just fits and one that is a character too
    // long.
    tree_.write(std::string(30, 'a') + "/" + std::string(30, 'b') + "/ExactlySixteen16", "");
    tree_.write(std::string(30, 'a') + "/" + std::string(30, 'b') + "/SeventeenLetters7", "");
    ASSERT_EQ(mkdir((deep + "/Fifteen_letters").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((deep + "/Sixteen_letters_").c_str(), 0755), 0);
    KeyScript script({keys::esc});
    select(deep);
    const ScreenShot &shot = script.screen(0);
    EXPECT_EQ(cell(shot, 1), " Fifteen_letters/ ");
    EXPECT_EQ(cell(shot, 2), " Sixteen_lette../ ");
    EXPECT_EQ(cell(shot, 3), " ExactlySixteen16 ");
    // A file keeps 14 characters before the "..", one more than a directory, which also needs its
    // "/".
    EXPECT_EQ(cell(shot, 4), " SeventeenLette.. ");
    const std::string path = deep + "/";
    ASSERT_GT(path.size(), 74u);
    // Columns 3 to 76 lie between the corners, 74 in all: two for the dots and 72 for the end of
    // the path.
    EXPECT_EQ(shot.row(3, 21, 74), ".." + path.substr(path.size() - 72)) << "its end, right-aligned";
    EXPECT_EQ(shot.ch(77, 21), 188);
}

/* ---- keys ---- */

TEST_F(FselTest, DownFromTheLastCellShiftsByOneEntryPgDnByAWholeView)
{
    const std::vector<std::string> names = root_listing();
    ASSERT_EQ(names.size(), 74u);
    // Keys by number: Down 0 to 67, Home 68, PgDn 69 and 70, PgUp 71, End 72, Esc 73. A key's
    // result is on the screen with the next number, so screen 69 shows Home.
    KeyScript script(keys::repeat(keys::down, 68) + keys::home + keys::pgdn + keys::pgdn + keys::pgup + keys::end +
                     keys::esc);
    select(root_);
    const ScreenShot &at67 = script.screen(67);
    // After 67 steps the cursor is in the last cell and the view has not moved yet.
    EXPECT_EQ(current_cell(at67), 67);
    EXPECT_EQ(cell(at67, 0), padded(" ../ "));
    const ScreenShot &at68 = script.screen(68);
    EXPECT_EQ(current_cell(at68), 67) << "the cursor stays in the last cell";
    EXPECT_EQ(cell(at68, 0), padded(" alpha/ ")) << "the view moved by one entry";
    EXPECT_EQ(cell(at68, 67), padded(" " + names[68] + " "));

    const ScreenShot &home = script.screen(69);
    EXPECT_EQ(current_cell(home), 0);
    EXPECT_EQ(cell(home, 0), padded(" ../ "));
    const ScreenShot &pgdn = script.screen(70);
    EXPECT_EQ(current_cell(pgdn), 0);
    EXPECT_EQ(cell(pgdn, 0), padded(" " + names[68] + " ")) << "68 entries on";
    // The view starts at entry 68, so the last entry, 73, is in cell 5.
    EXPECT_EQ(cell(pgdn, 5), padded(" " + names[73] + " "));
    EXPECT_EQ(cell(pgdn, 6), std::string(18, ' ')) << "past the end: blank";
    // From entry 68 another whole view would lead to entry 136, far past the last one.
    EXPECT_TRUE(script.screen(71).cells == pgdn.cells) << "a second PgDn has no 68 entries to go";
    EXPECT_EQ(cell(script.screen(72), 0), padded(" ../ ")) << "PgUp";
    EXPECT_EQ(current_cell(script.screen(72)), 0);
    const ScreenShot &end = script.screen(73);
    EXPECT_EQ(current_cell(end), 67) << "End: the view ends at the last entry";
    EXPECT_EQ(cell(end, 67), padded(" " + names[73] + " "));
    // The first visible entry is 74 - 68 = 6.
    EXPECT_EQ(cell(end, 0), padded(" " + names[6] + " "));
}

TEST_F(FselTest, LeftAndRightMoveByAColumn)
{
    /* Right from 0 to 17 and 34; Down 34 times to 68 (view from 1); Left
       three times to 17, in the first visible column; one more Left would
       need the view to go back a whole column below 17: no move. */
    KeyScript script(keys::repeat(keys::right, 2) + keys::repeat(keys::down, 34) + keys::repeat(keys::left, 4) +
                     keys::right + keys::repeat(keys::right, 3) + keys::esc);
    // Screen 2 follows the two Rights, 36 the Downs, 39 three Lefts, 40 the fourth, 41 the single
    // Right, and 42 to 44 the last three.
    select(root_);
    EXPECT_EQ(current_cell(script.screen(1)), 17);
    EXPECT_EQ(current_cell(script.screen(2)), 34);
    EXPECT_EQ(current_cell(script.screen(36)), 67);
    EXPECT_EQ(cell(script.screen(36), 0), padded(" alpha/ "));
    EXPECT_EQ(current_cell(script.screen(39)), 16) << "entry 17";
    EXPECT_TRUE(script.screen(40).cells == script.screen(39).cells) << "Left does not move";
    EXPECT_EQ(current_cell(script.screen(41)), 33) << "Right: entry 34";
    // The Rights went from 34 over 51 to 68, which is cell 67 in a view that starts at 1.
    EXPECT_EQ(current_cell(script.screen(43)), 67) << "entry 68";
    /* Entry 85 does not exist: Right stays. */
    EXPECT_TRUE(script.screen(44).cells == script.screen(43).cells);
}

TEST_F(FselTest, TypeAheadFindsNamesWithoutCaseAndBeepsOnNone)
{
    const std::vector<std::string> names = root_listing();
    // Keys by number: d, i, s, q are 0 to 3, the Backspaces 4 to 6, B 7, Down 8, c 9 and Esc 10.
    KeyScript script(keys::typed("dis") + keys::ch('q') + keys::backspace + keys::backspace + keys::backspace +
                     keys::ch('B') + keys::down + keys::ch('c') + keys::esc);
    select(root_);
    // A single "d" already finds Dig00, the first name with that letter, and "di" stays on it.
    EXPECT_EQ(cell(script.screen(1), current_cell(script.screen(1))), padded(" Dig00.t64 "));
    EXPECT_EQ(cell(script.screen(2), current_cell(script.screen(2))), padded(" Dig00.t64 "));
    const ScreenShot &dis = script.screen(3);
    EXPECT_EQ(cell(dis, current_cell(dis)), padded(" dIsCo00.d64 ")) << "the first name beginning \"dis\"";
    // A shot carries the beep count of its moment, so a beep can be traced to a single key.
    EXPECT_EQ(dis.beeps, beeps_) << "no beep while names match";
    EXPECT_EQ(script.screen(4).beeps, beeps_ + 1) << "q beeps once";
    EXPECT_TRUE(script.screen(4).cells == dis.cells) << "q is not kept and the selection stays";
    // Had the refused q been kept, this Backspace would have removed it and left "dis" with
    // dIsCo00 selected.
    EXPECT_EQ(cell(script.screen(5), current_cell(script.screen(5))), padded(" Dig00.t64 ")) << "Backspace: \"di\"";
    EXPECT_EQ(current_cell(script.screen(7)), 0) << "Backspace with one character: Home";
    // Beta is found ahead of the banana files because the directories are listed first.
    EXPECT_EQ(cell(script.screen(8), current_cell(script.screen(8))), padded(" Beta/ ")) << "B after a fresh start";
    /* Down cleared the buffer; no name begins with c. */
    EXPECT_EQ(current_cell(script.screen(10)), 3);
    EXPECT_EQ(script.screen(10).beeps, beeps_ + 2);
}

TEST_F(FselTest, EnterOnDotDotListsTheParentAndChangesTheWorkingDirectory)
{
    // The cursor starts on "..", so the first Enter opens the parent. Four Downs there lead past
    // the three directories to the first file.
    KeyScript script(keys::enter + keys::repeat(keys::down, 4) + keys::enter);
    // The name is joined to the directory now listed, so neither "alpha" nor ".." is part of the
    // result.
    EXPECT_EQ(select(root_ + "/alpha"), root_ + "/Apple00.prg") << "Enter on a file: its full path";
    ASSERT_EQ(script.reads(), 6);
    EXPECT_EQ(cell(script.screen(0), 1), padded(" sub/ "));
    EXPECT_EQ(cell(script.screen(1), 1), padded(" alpha/ ")) << "the parent's listing";
    EXPECT_EQ(current_cell(script.screen(1)), 0) << "the cursor on its first entry";
    EXPECT_EQ(script.screen(1).row(3, 21, (int)root_.size() + 2), root_ + "/\xCD");
    // The change of directory outlasts the selector.
    EXPECT_EQ(ioutil_cwd(), root_);
    EXPECT_EQ(program_name_, nullptr);
    // Zero stands for no program chosen; the field held -1 before the call.
    EXPECT_EQ(program_index_, 0);
}

TEST_F(FselTest, EnterOnADirectoryGoesIntoIt)
{
    KeyScript script({keys::down, keys::enter, keys::esc});
    EXPECT_EQ(select(root_), "<NULL>");
    EXPECT_EQ(cell(script.screen(2), 2), padded(" inner.txt "));
    // Esc gives up the choice but does not undo the change of directory.
    EXPECT_EQ(ioutil_cwd(), root_ + "/alpha");

    /* A directory that can no longer be listed changes nothing. */
    ASSERT_EQ(chdir(root_.c_str()), 0);
    const std::string beta = root_ + "/Beta";
    // The act item removes Beta between the second Down and Enter and takes no read of its own, so
    // five items give four reads. Beta is empty, as rmdir requires.
    KeyScript gone({keys::down, keys::down, keys::act([beta] { rmdir(beta.c_str()); }), keys::enter, keys::esc});
    select(root_);
    ASSERT_EQ(gone.reads(), 4);
    EXPECT_EQ(cell(gone.screen(2), 2), padded(" Beta/ "));
    // The listing was read before Beta went away and still shows it; the failed Enter neither
    // rereads the listing nor moves the cursor.
    EXPECT_TRUE(gone.screen(3).cells == gone.screen(2).cells);
    EXPECT_EQ(ioutil_cwd(), root_);
}

TEST_F(FselTest, TheDefaultNameIsPreselectedAndScrolledIntoView)
{
    KeyScript script({keys::enter});
    // The default name is written in another case than the file; the result has the spelling of
    // the listing.
    EXPECT_EQ(select(root_, nullptr, "zebra09.TAP"), root_ + "/Zebra09.tap");
    const ScreenShot &shot = script.screen(0);
    /* Entry 73: the view advances by 17 to 17, so it is cell 56. */
    EXPECT_EQ(current_cell(shot), 56);
    // With the view at 17 the first cell holds files_[17 - 4].
    EXPECT_EQ(cell(shot, 0), padded(" " + files_[13] + " "));
}

TEST_F(FselTest, AltWithALetterBeepsAndKeepsTheListing)
{
    // Down takes the cursor off its start, so a reset of the selection would show as a difference
    // from screen 1.
    KeyScript script({keys::down, keys::alt('q'), keys::alt('c'), keys::esc});
    select(root_);
    EXPECT_EQ(new_beeps(), 2u);
    EXPECT_TRUE(script.screen(2).cells == script.screen(1).cells);
    EXPECT_TRUE(script.screen(3).cells == script.screen(1).cells);
}

TEST_F(FselTest, SpaceWithoutAReaderBeepsThenTypesABlank)
{
    KeyScript script({keys::down, keys::space, keys::esc});
    select(root_);
    EXPECT_EQ(new_beeps(), 2u) << "the beep, then no name begins with a blank";
    EXPECT_TRUE(script.screen(2).cells == script.screen(1).cells);
}

TEST_F(FselTest, AMissingStartDirectoryReturnsAtOnce)
{
    // No keys are supplied, because the selector has to return before it reads one.
    KeyScript script({});
    EXPECT_EQ(select(root_ + "/nosuch"), "<NULL>");
    EXPECT_EQ(script.reads(), 0);
}

/* ---- image browser ---- */

/* A listing built as records: the disk name and ID, count files of
   size i + 1 named FILEnn, blocks free. */
imagecontents_t *make_listing(const BYTE *name, const char *id, int count, int blocks_free)
{
    imagecontents_t *c = imagecontents_new();
    // 0xA0, the shifted space, pads a name to its 16 places as in a disk's directory.
    memset(c->name, 0xA0, 16);
    // The name must end with a zero byte and have at most 16 bytes before it.
    memcpy(c->name, name, strlen((const char *)name));
    snprintf((char *)c->id, sizeof c->id, "%s", id);
    c->blocks_free = blocks_free;
    imagecontents_file_t *last = nullptr;
    for (int i = 0; i < count; i++) {
        // Zeroed memory leaves the last record with the null next that ends the list.
        imagecontents_file_t *f = (imagecontents_file_t *)lib_calloc(1, sizeof *f);
        memset(f->name, 0xA0, 16);
        char n[16];
        // The remainder keeps the number at two digits, so the six bytes copied below are the
        // whole name.
        snprintf(n, sizeof n, "FILE%02d", i % 100);
        memcpy(f->name, n, 6);
        // The second entry gets the "*" of an unclosed file, the others the "<" of a locked one,
        // so each place of the type field is seen both used and blank.
        snprintf((char *)f->type, sizeof f->type, "%s", i == 1 ? "*SEQ " : " PRG<");
        f->blocks = i + 1;
        // The records are linked both ways; the first has a null prev and hangs on c->files.
        f->prev = last;
        if (last != nullptr)
            last->next = f;
        else
            c->files = f;
        last = f;
    }
    return c;
}

/* What the test reader hands out, and what it was asked. */
int reader_files = 14, reader_blocks_free = 600;
// Held without a terminator; test_reader adds one to its copy. A zero byte inside would cut the
// name short.
std::vector<BYTE> reader_name;
std::string reader_asked;

// The reader is a plain function without a context argument, so its settings and the record of its
// last call go through the globals above.
imagecontents_t *test_reader(int kind, const char *file, int unit)
{
    reader_asked = std::to_string(kind) + ":" + file + ":" + std::to_string(unit);
    std::vector<BYTE> name = reader_name;
    name.push_back(0);
    return make_listing(name.data(), "01 2A", reader_files, reader_blocks_free);
}

imagecontents_t *null_reader(int kind, const char *file, int unit)
{
    return nullptr;
}

// Builds on the selector's fixture because the browser is also opened from the selector. The
// reader's globals outlive a test, so SetUp gives them known values again.
class ImageBrowserTest : public FselTest {
  protected:
    void SetUp() override
    {
        FselTest::SetUp();
        // Fourteen entries are more than the 11 or 13 rows the browser has for them, so it has to
        // scroll.
        reader_files = 14;
        reader_blocks_free = 600;
        const char *name = "TEST DISK";
        reader_name.assign(name, name + strlen(name));
        reader_asked.clear();
    }

    /* The browser on a file; its result. */
    std::string preview(fsel_contents_reader_t reader = test_reader)
    {
        // Reset before each call, so an index left by an earlier preview is not taken for a new
        // one.
        index_ = -1;
        char *name = fsel_preview_image(1, "disk.d64", reader, 8, &index_);
        std::string s = name != nullptr ? name : "<NULL>";
        lib_free(name);
        return s;
    }

    /* A listing line of the browser window at (22, 4): 31 columns from 24. */
    static std::string line(const ScreenShot &shot, int row) { return shot.row(24, 5 + row, 31); }
    static std::string entry(int blocks, const std::string &name, const char *type)
    {
        char size[8];
        // The size takes 6 columns, the quoted name 18, then 2 blanks and 5 for the type: 31 in
        // all. This holds for sizes of up to six digits. The padding byte 0xA0 appears on screen
        // as 0xE0.
        snprintf(size, sizeof size, "%-6d", blocks);
        std::string s = std::string(size) + "\"" + name + std::string(16 - name.size(), '\xE0') + "\"";
        s += std::string(26 - s.size(), ' ') + type;
        return s + std::string(31 - s.size(), ' ');
    }

    int index_ = -1;
};

TEST_F(ImageBrowserTest, HeaderEntriesAndBlocksFree)
{
    KeyScript script({keys::esc});
    EXPECT_EQ(preview(), "<NULL>");
    EXPECT_EQ(reader_asked, "1:disk.d64:8");
    const ScreenShot &shot = script.screen(0);
    /* 35 x 17 at (22, 4), no title. */
    EXPECT_EQ(shot.ch(22, 4), 201);
    EXPECT_EQ(shot.ch(23, 4), 205);
    EXPECT_EQ(shot.ch(56, 20), 188);
    EXPECT_EQ(shot.attr(22, 4), 0x7F);
    EXPECT_EQ(line(shot, 0), "\"TEST DISK" + std::string(7, '\xE0') + "\" 01 2A" + std::string(7, ' '));
    EXPECT_EQ(line(shot, 1), std::string(31, '\xC4'));
    EXPECT_EQ(line(shot, 2), entry(1, "FILE00", " PRG<"));
    EXPECT_EQ(shot.attr(24, 7), 0x30) << "the current entry";
    EXPECT_EQ(shot.attr(54, 7), 0x30);
    EXPECT_EQ(line(shot, 3), entry(2, "FILE01", "*SEQ "));
    EXPECT_EQ(shot.attr(24, 8), 0x70);
    // The window has 15 inner rows: the header, a rule, 11 entries, another rule and the blocks
    // free.
    EXPECT_EQ(line(shot, 12), entry(11, "FILE10", " PRG<")) << "11 entries shown";
    EXPECT_EQ(line(shot, 13), std::string(31, '\xC4'));
    EXPECT_EQ(line(shot, 14), "600 blocks free." + std::string(15, ' '));
    EXPECT_EQ(shot.attr(24, 19), 0x70);
    EXPECT_EQ(shot.row(0, 24, 80),
              std::string("\x18\x19: Move  <Enter>: Autostart  <Backspace>: Switch charset") + std::string(80 - 57, ' '));
}

TEST_F(ImageBrowserTest, MovesScrollsAndChoosesAProgram)
{
    // Keys by number: Down 0 to 10, PgDn 11, Home 12, End 13, PgUp 14, Up 15 and Enter 16.
    KeyScript script(keys::repeat(keys::down, 11) + keys::pgdn + keys::home + keys::end + keys::pgup + keys::up +
                     keys::enter);
    EXPECT_EQ(preview(), "FILE01" + std::string(10, '\xA0')) << "the name field as the listing holds it";
    // The index counts from 1, so the second entry, FILE01, gives 2.
    EXPECT_EQ(index_, 2);
    /* Down 11 times: entry 11, the view from 1. */
    EXPECT_EQ(line(script.screen(11), 2), entry(2, "FILE01", "*SEQ "));
    EXPECT_EQ(script.screen(11).attr(24, 17), 0x30);
    /* PgDn by 11: the last entry (13), the view from 3. */
    EXPECT_EQ(line(script.screen(12), 2), entry(4, "FILE03", " PRG<"));
    EXPECT_EQ(line(script.screen(12), 12), entry(14, "FILE13", " PRG<"));
    EXPECT_EQ(script.screen(12).attr(24, 17), 0x30);
    EXPECT_EQ(line(script.screen(13), 2), entry(1, "FILE00", " PRG<")) << "Home";
    EXPECT_EQ(script.screen(14).attr(24, 17), 0x30) << "End";
    /* PgUp from 13: entry 2, view from 0; Up: entry 1. */
    EXPECT_EQ(script.screen(15).attr(24, 9), 0x30);
    EXPECT_EQ(script.screen(16).attr(24, 8), 0x30);
}

TEST_F(ImageBrowserTest, WithoutBlocksFreeThirteenEntriesShow)
{
    // With -1 the rule and the line for the free blocks are left out, which makes room for two
    // more entries.
    reader_blocks_free = -1;
    KeyScript script({keys::right});
    EXPECT_EQ(preview(), "FILE00" + std::string(10, '\xA0')) << "Right chooses too";
    EXPECT_EQ(index_, 1);
    EXPECT_EQ(line(script.screen(0), 14), entry(13, "FILE12", " PRG<"));
    EXPECT_EQ(line(script.screen(0), 15), std::string(31, '\xCD')) << "the bottom edge follows";
}

TEST_F(ImageBrowserTest, AnEmptyImageTakesOnlyEscAndLeft)
{
    reader_files = 0;
    // The first four keys must neither end the browser nor choose anything; five reads prove that
    // it was Left that ended it.
    KeyScript script({keys::enter, keys::down, keys::right, keys::backspace, keys::left});
    EXPECT_EQ(preview(), "<NULL>");
    EXPECT_EQ(script.reads(), 5);
    EXPECT_EQ(line(script.screen(0), 2), "(Empty image)" + std::string(18, ' '));
    // A letter passes without effect here, unlike in the selector, where it starts a search.
    KeyScript esc({keys::ch('x'), keys::esc});
    EXPECT_EQ(preview(), "<NULL>");
    EXPECT_EQ(esc.reads(), 2);
}

TEST_F(ImageBrowserTest, ANullListingIsAnInvalidImage)
{
    KeyScript script({keys::space});
    EXPECT_EQ(preview(null_reader), "<NULL>");
    ASSERT_EQ(script.reads(), 1);
    const std::string row = script.screen(0).row(0, 12, 80);
    // Searching the row instead of comparing it leaves the box free to sit at another column.
    EXPECT_NE(row.find("Invalid image"), std::string::npos) << row;
    EXPECT_EQ(script.screen(0).attr(40, 12), 0x4E) << "the error box";
}

TEST_F(ImageBrowserTest, BackspaceSwitchesBetweenTheTwoPetsciiTables)
{
    /* Letters of both cases, graphics, pound, arrows, the shifted space's
       neighbours and $FF. */
    const BYTE name[] = {0x41, 0x61, 0xC1, 0x5C, 0x1E, 0x1F, 0xA9, 0xBA, 0x7E, 0xDF, 0xFF, 0x20, 0xB8, 0x01, 0x9B, 0xE0};
    // Sixteen bytes fill the name field, so no padding follows, and none of them is zero, which
    // would end the name early.
    reader_name.assign(name, name + sizeof name);
    // An expected code stands at the index of its byte in name: the 0x41 at index 0 comes out as
    // 0x41 here and as 0x61 in the second table.
    const BYTE table_a[] = {0x41, 0x81, 0x81, 0xA9, 0x18, 0x1B, 0xE9, 0xA2, 0x9E, 0x9F, 0x9E, 0x20, 0xA0, 0x41, 0x9B, 0xE0};
    const BYTE table_b[] = {0x61, 0x41, 0x41, 0xA9, 0x18, 0x1B, 0xAC, 0xFB, 0xAA, 0xAB, 0xAA, 0x20, 0xA0, 0x61, 0x9B, 0xE0};
    KeyScript script({keys::backspace, keys::backspace, keys::esc});
    preview();
    for (int n = 0; n < 3; n++) {
        // Screen 1 follows the first Backspace; the second one leads back to the first table.
        const BYTE *expected = n == 1 ? table_b : table_a;
        const ScreenShot &shot = script.screen(n);
        EXPECT_EQ(shot.ch(24, 5), '"');
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(shot.ch(25 + i, 5), expected[i]) << "read " << n << ", PETSCII " << std::hex << (int)name[i];
        EXPECT_EQ(shot.ch(41, 5), '"');
        // Column 31 is the F of FILE00: 24, plus six for the size, plus the quote.
        EXPECT_EQ(shot.ch(31, 7), n == 1 ? 0x66 : 0x46) << "the entries' names go through the table too";
        // The type begins with a blank at column 24 + 26 = 50, so 51 is its P.
        EXPECT_EQ(shot.ch(51, 7), n == 1 ? 0x70 : 0x50) << "and their types";
        EXPECT_EQ(shot.ch(24, 7), '1') << "the size is no PETSCII";
    }
}

TEST_F(ImageBrowserTest, SpaceInTheSelectorOpensTheBrowserAndReturnsTheProgram)
{
    /* Down to DISK00.D64 (entry 34), Space, down twice, Enter. */
    KeyScript script(keys::typed("disk0") + keys::space + keys::down + keys::down + keys::enter);
    // The image's path is the result, while the program's name and number come through the two
    // output arguments.
    EXPECT_EQ(select(root_, nullptr, nullptr, test_reader), root_ + "/DISK00.D64");
    EXPECT_EQ(reader_asked, "1:" + root_ + "/DISK00.D64:8");
    ASSERT_NE(program_name_, nullptr);
    EXPECT_EQ(std::string(program_name_), "FILE02" + std::string(10, '\xA0'));
    EXPECT_EQ(program_index_, 3);
    // Released now, because the next select sets the pointer to null.
    lib_free(program_name_);

    /* Esc in the browser: the selector goes on, redrawn. */
    KeyScript back(keys::typed("disk0") + keys::space + keys::esc + keys::esc);
    EXPECT_EQ(select(root_, nullptr, nullptr, test_reader), "<NULL>");
    EXPECT_EQ(program_name_, nullptr) << "cleared at the start";
    EXPECT_EQ(program_index_, 0);
    // Screen 5 is the selector before Space, 6 the browser, and 7 the selector after Esc.
    EXPECT_TRUE(back.screen(7).cells == back.screen(5).cells);

    /* Space on a directory beeps and types a blank. */
    unsigned int beeps = tui_beep_count();
    KeyScript dir({keys::down, keys::space, keys::esc});
    select(root_, nullptr, nullptr, test_reader);
    EXPECT_EQ(tui_beep_count() - beeps, 2u);
}

TEST_F(ImageBrowserTest, ADiskImageMadeByCc1541ListsItsFiles)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    // A disk block holds 254 bytes of data, so 300 bytes take 2 blocks, 10 take 1 and 1000 take 4.
    tree_.write("a.bin", std::string(300, 'a'));
    tree_.write("b.bin", std::string(10, 'b'));
    tree_.write("c.bin", std::string(1000, 'c'));
    const std::string image = tree_.file("peer.d64");
    // The options before a -w describe the file it adds: SEQ applies to "two" alone, and -P gives
    // "three" its "<".
    std::vector<std::string> args = {"cc1541", "-q", "-n", "test disk", "-i", "zm 2a", "-f", "one", "-w",
                                     tree_.file("a.bin"), "-f", "two", "-T", "SEQ", "-w", tree_.file("b.bin"),
                                     "-f", "three", "-P", "-w", tree_.file("c.bin"), image};
    // The pointers lead into the strings of args, which must stay unchanged until the program has
    // ended.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(host_spawn(argv[0], argv.data(), "/dev/null", "/dev/null"), 0);

    KeyScript script({keys::esc});
    int index = -1;
    char *name = fsel_preview_image(1, image.c_str(), imagecontents_read, 0, &index);
    EXPECT_EQ(name, nullptr);
    const ScreenShot &shot = script.screen(0);
    EXPECT_EQ(line(shot, 0), "\"TEST DISK" + std::string(7, '\xE0') + "\" ZM 2A" + std::string(7, ' '));
    EXPECT_EQ(line(shot, 2), entry(2, "ONE", " PRG "));
    EXPECT_EQ(line(shot, 3), entry(1, "TWO", " SEQ "));
    EXPECT_EQ(line(shot, 4), entry(4, "THREE", " PRG<"));
    // An empty 1541 disk has 664 blocks free; the files use 2 + 1 + 4 = 7 of them.
    EXPECT_EQ(line(shot, 14), "657 blocks free." + std::string(15, ' '));
}

} // namespace
