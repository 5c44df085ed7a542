/* Tests of keymap files: reading, "!INCLUDE", writing and reading back,
 * every error message, the failed switch that keeps the working keymap,
 * and the two keymaps installed with the program. */
#include "input_fixture.h"

#include "framework/textfile.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using input_test::InputTest;

// Writes small keymap files into a temporary directory, loads them and checks the resulting table,
// shift positions, special keys and joystick sets. A refused line or include is logged and skipped
// while the load still returns 0, whereas a file that cannot be read makes it return -1 and leaves
// the working keymap alone. A file changes the keymap already in place unless it says "!CLEAR", so
// tests can patch one load with the next. The last tests press keys through the loaded table and
// look at the matrix.
class KeymapTest : public InputTest {
  protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test writes files without a
        // directory.
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string p = dir + "/" + name;
        // Binary mode keeps "\r\n" and "\n" exactly as given. The temporary stream is closed at
        // the end of the statement, so the file is complete before a load reads it; an existing
        // file of that name is overwritten.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static const kbd_keymap_entry_t *find(int keysym)
    {
        // Returns the first entry of the key, which for a key with several lines is the head of
        // its chain. The pointer leads into the live table, so look it up again after a load.
        for (int i = 0; kbd_keymap.table && i < kbd_keymap.count; i++)
            if (kbd_keymap.table[i].keysym == keysym)
                return &kbd_keymap.table[i];
        return nullptr;
    }
    static int joy_key(int set, int d)
    {
        int keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS];
        joystick_keymap_get_keys(keys);
        // Sets count from 1 here, as in the tests' wording, but from 0 in the array; -1 comes back
        // for a direction without a key.
        return keys[set - 1][d];
    }
    TestTempDir tmp;
    std::string dir; /* tmp.path() */
};

// Lines hold key, row, column and shift flags, split by blanks, tabs, commas or a colon. Negative
// rows are no matrix positions: -1 and -2 name a joystick set with the direction in the column
// place, -3 the two RESTORE keys, and -4 the column4080 key (0) or the caps key (1). Those lines
// need no shift flags.
static const char *full_map =
    "# a test map\n"
    "!CLEAR\n"
    "!LSHIFT 1 7\n"
    "!RSHIFT 6,4\n"
    "!VSHIFT RSHIFT\n"
    "28 0 1 8\n"
    "42: 1, 7 2\n"
    "\t2\t7\t0\t0\n"
    "28 0 2 1\n" /* the same key again: replaces the first entry */
    "91 -3 0\n"
    "92 -3 1\n"
    "93 -4 0\n"
    "94 -4 1\n"
    "72 -1 8\n" /* set 1: only up, no fire */
    "80 -2 2\n";

TEST_F(KeymapTest, FileFillsTableShiftsAndSpecialKeys)
{
    ASSERT_EQ(kbd_keymap_load(write("a.zkm", full_map).c_str()), 0);
    // Keys 28, 42 and 2: the second line for 28 replaces the first, and lines with negative rows
    // add no entry.
    EXPECT_EQ(kbd_keymap.count, 3);
    ASSERT_NE(find(28), nullptr);
    EXPECT_EQ(find(28)->column, 2);
    EXPECT_EQ(find(28)->shift, 1);
    EXPECT_EQ(find(42)->row, 1);
    EXPECT_EQ(kbd_keymap.lshift_row, 1);
    EXPECT_EQ(kbd_keymap.lshift_column, 7);
    EXPECT_EQ(kbd_keymap.rshift_row, 6);
    EXPECT_EQ(kbd_keymap.rshift_column, 4);
    EXPECT_EQ(kbd_keymap.vshift, KBD_VSHIFT_RIGHT);
    EXPECT_EQ(kbd_keymap.restore_key[0], 91);
    EXPECT_EQ(kbd_keymap.restore_key[1], 92);
    EXPECT_EQ(kbd_keymap.column4080_key, 93);
    EXPECT_EQ(kbd_keymap.caps_key, 94);
    EXPECT_EQ(joy_key(1, 8), 72);
    EXPECT_EQ(joy_key(2, 2), 80);
}

TEST_F(KeymapTest, DumpAndLoadGiveTheSameKeymap)
{
    ASSERT_EQ(kbd_keymap_load(write("a.zkm", full_map).c_str()), 0);
    kbd_keymap_t before = kbd_keymap;
    // The struct copy above shares the table pointer, so the entries are copied separately before
    // later loads change them.
    std::vector<kbd_keymap_entry_t> entries(kbd_keymap.table, kbd_keymap.table + kbd_keymap.count);
    std::string dump = dir + "/dump.zkm";
    ASSERT_EQ(kbd_keymap_dump(dump.c_str()), 0);
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    // rfind from position 0 can match only at the very start, so this checks how the dump begins.
    EXPECT_EQ(text.str().rfind("# ZEMU keyboard mapping file\n#\n", 0), 0u);
    EXPECT_NE(text.str().find("\n#\n# Joystick 1\n#\n72 -1 8\n\n"), std::string::npos)
        << "a set without fire is written too";
    EXPECT_NE(text.str().find("\n!VSHIFT RSHIFT\n"), std::string::npos);

    /* Empty everything, then read the dump back. */
    ASSERT_EQ(kbd_keymap_load(write("clear.zkm", "!CLEAR\n!LSHIFT 0 0\n!RSHIFT 0 0\n").c_str()), 0);
    EXPECT_EQ(kbd_keymap.count, 0);
    // "!CLEAR" empties the joystick sets as well as the table.
    EXPECT_EQ(joy_key(1, 8), -1);
    ASSERT_EQ(kbd_keymap_load(dump.c_str()), 0);
    // Fatal on a mismatch, since the loop below indexes the table by the old size; the entries
    // must also come back in the same order.
    ASSERT_EQ(kbd_keymap.count, (int)entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(kbd_keymap.table[i].keysym, entries[i].keysym);
        EXPECT_EQ(kbd_keymap.table[i].row, entries[i].row);
        EXPECT_EQ(kbd_keymap.table[i].column, entries[i].column);
        EXPECT_EQ(kbd_keymap.table[i].shift, entries[i].shift);
    }
    // The shift positions were set to 0/0 in between, so column 7 and row 6 can only come from the
    // dump.
    EXPECT_EQ(kbd_keymap.lshift_column, before.lshift_column);
    EXPECT_EQ(kbd_keymap.rshift_row, before.rshift_row);
    EXPECT_EQ(kbd_keymap.vshift, before.vshift);
    EXPECT_EQ(kbd_keymap.restore_key[1], 92);
    EXPECT_EQ(kbd_keymap.column4080_key, 93);
    EXPECT_EQ(kbd_keymap.caps_key, 94);
    EXPECT_EQ(joy_key(1, 8), 72);
    EXPECT_EQ(joy_key(2, 2), 80);
    EXPECT_EQ(kbd_keymap_dump(nullptr), -1);
    EXPECT_EQ(kbd_keymap_dump(""), -1);
}

// One line that the loader must refuse, paired with the message it logs.
struct BadLine {
    const char *line;
    const char *message; /* the whole log line */
};

TEST_F(KeymapTest, BadLinesAreRefusedWithTheirMessage)
{
    // Each case goes just past a limit or names no key: directions end at 9, special rows at -4,
    // matrix rows at 15 and columns at 7. Key `0' gets the same message as a name that does not
    // convert.
    static const BadLine cases[] = {
        {"abc 0 1 8", "Keyboard: Error - Could not find key `abc'!"},
        {"0 0 1 8", "Keyboard: Error - Could not find key `0'!"},
        {"12 -1 10", "Keyboard: Error - Bad row/column value (-1/10) for keysym `12'."},
        {"12 -5 0", "Keyboard: Error - Bad row/column value (-5/0) for keysym `12'."},
        {"12 16 0 8", "Keyboard: Error - Bad row/column value (16/0) for keysym `12'."},
        {"12 0 8 8", "Keyboard: Error - Bad row/column value (0/8) for keysym `12'."},
        {"12 0 -1 8", "Keyboard: Error - Bad row/column value (0/-1) for keysym `12'."},
        {"!LSHIFT 2 9", "Keyboard: Error - Bad row/column value (2/9) for keysym `!LSHIFT'."},
        {"!RSHIFT 16 0", "Keyboard: Error - Bad row/column value (16/0) for keysym `!RSHIFT'."},
    };
    for (const BadLine &c : cases) {
        // Known values are put in place before each load. None of the bad lines clears anything,
        // so whatever differs afterwards was changed by the refused line.
        kbd_keymap_set_entry(99, 0, 0, 8);
        kbd_keymap.lshift_row = 1;
        kbd_keymap.lshift_column = 7;
        kbd_keymap.rshift_row = 6;
        kbd_keymap.rshift_column = 4;
        // Taken after key 99 is entered; later rounds only replace that entry, so the count stays
        // comparable.
        int count = kbd_keymap.count;
        LogCapture log;
        ASSERT_EQ(kbd_keymap_load(write("bad.zkm", std::string(c.line) + "\n").c_str()), 0);
        // The added newline ties the match to the end of the log line, so extra text after the
        // message would fail.
        EXPECT_NE(log.text().find(std::string(c.message) + "\n"), std::string::npos)
            << c.line << " logged:\n" << log.text();
        EXPECT_EQ(kbd_keymap.count, count) << c.line;
        EXPECT_EQ(kbd_keymap.lshift_column, 7) << c.line;
        EXPECT_EQ(kbd_keymap.rshift_row, 6) << c.line;
        EXPECT_EQ(kbd_keymap.restore_key[0], -1) << c.line;
    }
}

TEST_F(KeymapTest, IgnoredLinesUndefAndCarriageReturns)
{
    std::string inc = write("inc.zkm", "30 1 2 8\r\n");
    std::string text = "!CLEAR\r\n"
                       "12 0 1\r\n"        /* no shift flags: ignored */
                       "12 -3 0\r\n"       /* first RESTORE key */
                       "13 0 1 8\r\n"
                       "14 0 2 8\r\n"
                       "15 0 3 8\r\n"
                       "!UNDEF 13\r\n"     /* CR stripped, or the name would not convert */
                       "!INCLUDE " + inc + "\r\n";
    LogCapture log;
    ASSERT_EQ(kbd_keymap_load(write("crlf.zkm", text).c_str()), 0);
    EXPECT_EQ(log.text().find("Error"), std::string::npos) << log.text();
    // Key 12 is taken here although its matrix line was ignored: a RESTORE line is complete
    // without shift flags.
    EXPECT_EQ(kbd_keymap.restore_key[0], 12);
    // 13, 14 and 15 are entered, 13 is removed, and the include adds 30, which leaves three.
    ASSERT_EQ(kbd_keymap.count, 3);
    EXPECT_EQ(kbd_keymap.table[0].keysym, 15) << "the last entry moved into the freed place";
    EXPECT_EQ(kbd_keymap.table[1].keysym, 14);
    EXPECT_EQ(kbd_keymap.table[2].keysym, 30) << "the include was read";
    // The entry after the last one has key 0, which ends the table.
    EXPECT_EQ(kbd_keymap.table[3].keysym, 0);
}

static size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Resumes one character after the start of each match, so overlapping matches would count too;
    // the messages searched for cannot overlap themselves.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

/* A file that includes itself, directly or through another file, is read
   once: each such "!INCLUDE" is refused with one line, so the work stays
   that of one file however often it repeats. */
TEST_F(KeymapTest, IncludeCyclesAreRefusedOncePerInclude)
{
    // The refusals must grow with the number of include lines while the file is loaded once. If
    // each include were followed down 16 levels, three lines per file would already mean 3^16 =
    // 43046721 reads at the deepest level.
    for (int times : {3, 10}) {
        SCOPED_TRACE(times);
        std::string self = dir + "/self.zkm";
        std::string text;
        for (int i = 0; i < times; i++)
            text += "!INCLUDE " + self + "\n";
        // Key 40 stands after the includes, so finding it shows that reading goes on past a
        // refused one.
        write("self.zkm", text + "40 2 2 8\n");
        LogCapture log;
        ASSERT_EQ(kbd_keymap_load(self.c_str()), 0);
        std::string t = log.text();
        EXPECT_EQ(count_of(t, "Keyboard: Error - Keymap `" + self
                                  + "' not included: it includes itself.\n"),
                  (size_t)times)
            << t;
        EXPECT_EQ(count_of(t, "Loading keymap"), 1u) << t;
        EXPECT_EQ(find(40)->row, 2);
    }

    /* a -> b -> a, the second time under another spelling of a's path. */
    write("a.zkm", "!INCLUDE " + dir + "/b.zkm\n41 1 1 0\n");
    // "/./a.zkm" is another string for the same file, so comparing the names as text would miss
    // this cycle.
    write("b.zkm", "!INCLUDE " + dir + "/./a.zkm\n42 1 2 0\n");
    LogCapture log;
    ASSERT_EQ(kbd_keymap_load((dir + "/a.zkm").c_str()), 0);
    std::string t = log.text();
    EXPECT_EQ(count_of(t, "not included: it includes itself."), 1u) << t;
    // a and b are each loaded once; the include of a inside b is the one refused.
    EXPECT_EQ(count_of(t, "Loading keymap"), 2u) << t;
    EXPECT_NE(find(41), nullptr);
    EXPECT_NE(find(42), nullptr);
}

TEST_F(KeymapTest, NestingStopsAtSixteenIncludes)
{
    /* f0 includes f1 ... f17: f0 and 16 includes are read. */
    for (int i = 0; i < 18; i++)
        write("f" + std::to_string(i) + ".zkm",
              "!INCLUDE " + dir + "/f" + std::to_string(i + 1) + ".zkm\n" + std::to_string(20 + i)
                  + " 1 1 0\n");
    LogCapture log;
    ASSERT_EQ(kbd_keymap_load((dir + "/f0.zkm").c_str()), 0);
    std::string t = log.text();
    EXPECT_NE(t.find("Keyboard: Error - Keymap `" + dir
                     + "/f17.zkm' not included: more than 16 nested includes."),
              std::string::npos)
        << t;
    // f0 and f1 to f16. The include of f18 in f17 is never reached, so that no such file exists
    // does not matter.
    EXPECT_EQ(count_of(t, "Loading keymap"), 17u);
    // File i defines key 20 + i: 36 belongs to f16, the last one read, and 37 to f17, which is
    // refused without failing the load.
    EXPECT_NE(find(36), nullptr);
    EXPECT_EQ(find(37), nullptr);
}

/* A keymap past the text-file bound, also as an include, fails the whole
   load with the file's name; the working keymap stays as it was. */
TEST_F(KeymapTest, FileOverTheSizeBoundFailsTheLoad)
{
    std::string good = write("good.zkm", full_map);
    ASSERT_EQ(kbd_keymap_load(good.c_str()), 0);
    int count = kbd_keymap.count;
    // The 9 characters of the key line, the full bound of '#' and a newline make the file 10 bytes
    // too long.
    std::string huge = write("huge.zkm", "50 1 1 0\n" + std::string(TEXTFILE_MAX_SIZE, '#') + "\n");
    // "!CLEAR" comes before the include that fails, so this also shows that nothing of a failed
    // load is applied, not even what was read before the failure.
    std::string outer = write("outer.zkm", "!CLEAR\n!INCLUDE " + huge + "\n");
    for (const std::string &name : {huge, outer}) {
        LogCapture log;
        EXPECT_EQ(kbd_keymap_load(name.c_str()), -1) << name;
        // Both rounds expect the name of the oversized file, not that of the outer file including
        // it.
        EXPECT_NE(log.text().find("Keyboard: Error - Cannot read `" + huge + "': larger than 1 MiB."),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(kbd_keymap.count, count);
        // Key 50 is on the first line, well inside the bound, and must still not be taken over.
        EXPECT_EQ(find(50), nullptr);
    }
}

TEST_F(KeymapTest, FailedSwitchKeepsTheWholeWorkingKeymap)
{
    std::string good = write("good.zkm", full_map);
    // Index 1 uses the positional file, so setting its name loads it at once.
    ASSERT_EQ(resources_set_value("KeymapPosFile", good.c_str()), 0);
    ASSERT_EQ(kbd_keymap.count, 3) << "the current index (1) reloaded";
    // Succeeds although no such file was written: index 0 is not in use, so the name is stored and
    // not loaded yet.
    ASSERT_EQ(resources_set_value("KeymapSymFile", (dir + "/missing.zkm").c_str()), 0);
    LogCapture log;
    // Now the missing file is needed, and the switch is refused as a whole.
    EXPECT_EQ(resources_set_value("KeymapIndex", 0), -1);
    EXPECT_NE(log.text().find("Keyboard: Error - Cannot load keymap `" + dir + "/missing.zkm'."),
              std::string::npos)
        << log.text();
    // Starts as -1, so the 1 expected below must come from the resource.
    int index = -1;
    resources_get_value("KeymapIndex", &index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(kbd_keymap.count, 3);
    EXPECT_EQ(kbd_keymap.rshift_column, 4);
    EXPECT_EQ(kbd_keymap.vshift, KBD_VSHIFT_RIGHT);
    EXPECT_EQ(kbd_keymap.restore_key[0], 91);
    EXPECT_EQ(joy_key(1, 8), 72);
    // The loaded map has key 2 at row 7, column 0, which is bit 0x01.
    kbd_key_down(2);
    EXPECT_EQ(kbd_live.rows[7], 0x01) << "keys still work";
    // An index past the symbolic (0) and positional (1) keymaps is refused.
    EXPECT_EQ(resources_set_value("KeymapIndex", 2), -1);
}

TEST_F(KeymapTest, TableGrowsByHalf)
{
    for (int k = 1; k <= 300; k++)
        ASSERT_EQ(kbd_keymap_set_entry(k, k % 8, k % 8, 8), 0);
    EXPECT_EQ(kbd_keymap.count, 300);
    // Each step adds half the current capacity, rounded down: 149 + 74 = 223, then 223 + 111 =
    // 334, which holds the 300 entries and the closing one.
    EXPECT_EQ(kbd_keymap.capacity, 149 + 74 + 111);
    EXPECT_EQ(kbd_keymap.table[300].keysym, 0);
}

TEST_F(KeymapTest, InstalledKeymapsLoadCleanly)
{
    for (const char *name : {"dos_sym.zkm", "dos_pos.zkm"}) {
        std::string path = std::string(ZEMU_SOURCE_DIR) + "/data/C64/" + name;
        LogCapture log;
        ASSERT_EQ(kbd_keymap_load(path.c_str()), 0) << path;
        EXPECT_EQ(log.text().find("Error"), std::string::npos) << log.text();
        EXPECT_GT(kbd_keymap.count, 60) << name;
        // Fatal, because the checks below use the result of the lookup.
        ASSERT_NE(find(28), nullptr) << name;
        EXPECT_EQ(find(28)->row, 0);
        EXPECT_EQ(find(28)->column, 1);
        EXPECT_EQ(find(42)->shift, KBD_SHIFT_LEFT);
        EXPECT_EQ(kbd_keymap.lshift_row, 1);
        EXPECT_EQ(kbd_keymap.lshift_column, 7);
        EXPECT_EQ(kbd_keymap.rshift_row, 6);
        EXPECT_EQ(kbd_keymap.rshift_column, 4);
        EXPECT_EQ(kbd_keymap.restore_key[0], 91);
        for (int i = 0; i < kbd_keymap.count; i++) {
            // The matrix code accepts rows up to 15, but the C64 keyboard has only 8.
            EXPECT_LT(kbd_keymap.table[i].row, 8) << name;
            EXPECT_NE(kbd_keymap.table[i].keysym, 1) << "Esc opens the menu";
        }
    }
}

/* A key with two lines: the first (flag 32) hands it on while a shift is
   held. Re-reading the file patches the same two entries, a plain line
   ends the chain, and a dump reads back to the same table. */
TEST_F(KeymapTest, CombiningLinesChainEntriesOfOneKey)
{
    // 40 is 32 + 8, so the first line for key 13 expects another one. Keys 2 and 30 stand between
    // the two lines, which shows that the entries of a chain need not be neighbours.
    std::string chain = write("c.zkm", "!CLEAR\n13 6 5 40\n2 7 0 8\n30 1 2 8\n13 5 0 16\n");
    ASSERT_EQ(kbd_keymap_load(chain.c_str()), 0);
    ASSERT_EQ(kbd_keymap.count, 4);
    EXPECT_EQ(kbd_keymap.table[0].keysym, 13);
    EXPECT_EQ(kbd_keymap.table[0].shift, 40);
    EXPECT_EQ(kbd_keymap.table[3].keysym, 13);
    EXPECT_EQ(kbd_keymap.table[3].row, 5);
    EXPECT_EQ(kbd_keymap.table[3].column, 0);

    /* Read again as a patch: the same entries, none added. */
    ASSERT_EQ(kbd_keymap_load(write("p.zkm", "13 6 5 40\n13 5 0 16\n").c_str()), 0);
    EXPECT_EQ(kbd_keymap.count, 4);

    /* "!UNDEF" of another key keeps the chain in its order. */
    ASSERT_EQ(kbd_keymap_load(write("u.zkm", "!UNDEF 2\n").c_str()), 0);
    // Moving the last entry into the freed place would give 13, 13, 30. The chain's second entry
    // must instead stay behind the others, so the order is 13, 30, 13 and index 2 holds flag 16.
    ASSERT_EQ(kbd_keymap.count, 3);
    EXPECT_EQ(kbd_keymap.table[0].shift, 40);
    EXPECT_EQ(kbd_keymap.table[2].shift, 16);

    std::string dump = dir + "/dump.zkm";
    ASSERT_EQ(kbd_keymap_dump(dump.c_str()), 0);
    // Copied before the load below, which rewrites the table.
    std::vector<kbd_keymap_entry_t> before(kbd_keymap.table, kbd_keymap.table + kbd_keymap.count);
    ASSERT_EQ(kbd_keymap_load(dump.c_str()), 0);
    ASSERT_EQ(kbd_keymap.count, (int)before.size());
    for (size_t k = 0; k < before.size(); k++) {
        EXPECT_EQ(kbd_keymap.table[k].keysym, before[k].keysym) << k;
        EXPECT_EQ(kbd_keymap.table[k].row, before[k].row) << k;
        EXPECT_EQ(kbd_keymap.table[k].shift, before[k].shift) << k;
    }

    /* A plain line for the key: one entry again. */
    ASSERT_EQ(kbd_keymap_load(write("e.zkm", "13 6 5 8\n").c_str()), 0);
    // Keys 30 and 13 are left: the plain line replaces the first entry of 13 and drops the second.
    EXPECT_EQ(kbd_keymap.count, 2);
    EXPECT_EQ(find(13)->shift, 8);
}

/* '+' in the symbolic keymap: PC Shift+'=' and keypad '+' both close the
   C64's plus key (row 5, column 0) with no C64 shift key down; '=' alone
   stays '='. Shift may go up before '=': nothing stays down. */
TEST_F(KeymapTest, SymbolicKeymapTypesPlusFromShiftEqualsAndTheKeypad)
{
    std::string path = std::string(ZEMU_SOURCE_DIR) + "/data/C64/dos_sym.zkm";
    ASSERT_EQ(kbd_keymap_load(path.c_str()), 0);
    // Checks only rows 0 to 7, the ones the installed keymaps use.
    auto nothing_down = [] {
        for (int r = 0; r < 8; r++)
            if (kbd_live.rows[r] != 0)
                return false;
        return true;
    };
    // Bit masks within a row word; the row each belongs to is noted beside it, so a mask makes
    // sense only with that row.
    const int plus = 1 << 0;       /* row 5 */
    const int equals = 1 << 5;     /* row 6 */
    const int lshift = 1 << 7;     /* row 1 */
    const int rshift = 1 << 4;     /* row 6 */

    kbd_key_down(13);
    EXPECT_EQ(kbd_live.rows[6], equals);
    kbd_key_up(13);
    EXPECT_TRUE(nothing_down());

    kbd_key_down(42); /* left Shift */
    EXPECT_EQ(kbd_live.rows[1], lshift);
    kbd_key_down(13);
    EXPECT_EQ(kbd_live.rows[5], plus);
    EXPECT_EQ(kbd_live.rows[1], 0) << "the C64 shift is up while '+' is down";
    // '=' and the right shift share row 6, and neither may be down with '+'.
    EXPECT_EQ(kbd_live.rows[6] & (equals | rshift), 0);
    // The clock has stood at 1000 through all the key events so far, so their common latch falls
    // due at 1100.
    run_until(1100);
    EXPECT_EQ(kbd_latched.rows[5], plus);
    EXPECT_EQ(kbd_latched.rows[1], 0);
    // The next release of 13 comes with no shift held. It must open the position that was pressed,
    // row 5, column 0, and not look the key up afresh, which would give '=' and leave '+' down.
    kbd_key_up(42);   /* Shift first */
    EXPECT_EQ(kbd_live.rows[5], plus);
    kbd_key_up(13);
    EXPECT_TRUE(nothing_down());

    kbd_key_down(42); /* and in the usual order */
    kbd_key_down(13);
    kbd_key_up(13);
    // Releasing '+' puts the C64 shift back, since the host key is still down.
    EXPECT_EQ(kbd_live.rows[1], lshift) << "Shift is still held";
    EXPECT_EQ(kbd_live.rows[5], 0);
    kbd_key_up(42);
    EXPECT_TRUE(nothing_down());

    kbd_key_down(78); /* keypad + */
    EXPECT_EQ(kbd_live.rows[5], plus);
    // Pressed at 1100, so the latch is due at 1200; 1300 is safely after it.
    run_until(1300);
    EXPECT_EQ(kbd_latched.rows[5], plus);
    kbd_key_up(78);
    EXPECT_TRUE(nothing_down());

    /* Shift+' is the double quote: both C64 shift keys may be down with 2. */
    kbd_key_down(42);
    kbd_key_down(40);
    // Row 7, column 3 is the C64's 2 key, which gives the double quote when shifted.
    EXPECT_EQ(kbd_live.rows[7], 1 << 3);
    // Either shift key will do: left in row 1, right in row 6.
    EXPECT_NE(kbd_live.rows[1] | (kbd_live.rows[6] & rshift), 0);
    kbd_key_up(40);
    kbd_key_up(42);
    EXPECT_TRUE(nothing_down());
}

} // namespace
