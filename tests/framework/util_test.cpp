/* Tests of the string, path and whole-file helpers. */
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "framework/lib.h"
#include "framework/util.h"
#include "support/tempdir.h"

namespace
{

/* Takes ownership of a string from the helpers. */
std::string take(char *p)
{
    // A null pointer becomes a visible marker text, so a table of expected strings can tell "no
    // string" from an empty one. UtilPath relies on this for a missing directory part.
    if (p == nullptr)
        return "<NULL>";
    // The text is copied before the release, so callers compare a value that no longer depends on
    // the helper's memory.
    std::string s(p);
    lib_free(p);
    return s;
}

} // namespace

// The argument list ends at the first NULL, and the limit does not count the first argument: up to
// 128 pieces can make up the result.
TEST(UtilString, ConcatJoinsAtMost127AfterTheFirst)
{
    EXPECT_EQ(take(util_concat("a", "b", "c", NULL)), "abc");
    EXPECT_EQ(take(util_concat("only", NULL)), "only");
    EXPECT_EQ(take(util_concat("", "", NULL)), "");

    /* 130 further strings: only the first 127 are joined. */
    std::vector<std::string> names;
    // Each entry is four characters, "000," to "129,", so a piece that is dropped, doubled or out
    // of order changes the joined text.
    for (int i = 0; i < 130; i++) {
        char buf[8];
        snprintf(buf, sizeof buf, "%03d,", i);
        names.push_back(buf);
    }
// A variable argument list must be written out in the call, so this macro expands to ten pointers
// from index o on; thirteen uses pass all 130 strings. The pointers belong to the entries of
// names, which must not change before the call returns.
#define U10(o)                                                                                     \
    names[o + 0].c_str(), names[o + 1].c_str(), names[o + 2].c_str(), names[o + 3].c_str(),        \
        names[o + 4].c_str(), names[o + 5].c_str(), names[o + 6].c_str(), names[o + 7].c_str(),    \
        names[o + 8].c_str(), names[o + 9].c_str()
    std::string got =
        take(util_concat(">", U10(0), U10(10), U10(20), U10(30), U10(40), U10(50), U10(60), U10(70),
                         U10(80), U10(90), U10(100), U10(110), U10(120), NULL));
#undef U10
    // The expected text ends with "126,", which makes 1 + 127 * 4 = 509 characters; "127," to
    // "129," must be missing.
    std::string want = ">";
    for (int i = 0; i < 127; i++)
        want += names[i];
    EXPECT_EQ(got, want);
}

TEST(UtilString, SubstReplacesWithoutOverlap)
{
    EXPECT_EQ(take(util_subst("$$;x;$$", "$$", "ab")), "ab;x;ab");
    // The scan goes from left to right: the first two characters match and are replaced, and the
    // single one left over is too short for another match.
    EXPECT_EQ(take(util_subst("$$$", "$$", "-")), "-$");
    EXPECT_EQ(take(util_subst("none here", "$$", "ab")), "none here");
    // Replacement text is not searched again. Three matches give six characters, although each
    // inserted "aa" contains the pattern itself.
    EXPECT_EQ(take(util_subst("aaa", "a", "aa")), "aaaaaa");
    EXPECT_EQ(take(util_subst("$$", "$$", "")), "");
}

TEST(UtilString, StringToLong)
{
    struct Case {
        const char *text;
        int base;
        int rc;
        long value;
        int end; /* offset of the end position, -1 when not checked */
    };
    // The value and the end offset count only in rows with rc 0. Worked values: "zz" in base 36 is
    // 35 * 36 + 35 = 1295, and "19" in base 8 is 1 * 8 + 9 = 17. The end offset includes skipped
    // white space and the sign, so " 12" ends at 3.
    const Case cases[] = {
        {" 12", 10, 0, 12, 3},
        {"+ 7", 10, 0, 7, 3},
        {" -7", 10, -1, 0, -1}, /* a sign after white space is refused */
        {"x1", 10, -1, 0, -1},
        {"-ff", 16, 0, -255, 3},
        {"zz", 36, 0, 1295, 2},
        {"ZZ", 36, 0, 1295, 2},
        {"19", 8, 0, 17, 2}, /* 9 still counts as a digit in base 8 */
        {"12ab", 10, 0, 12, 2},
        {"ag", 16, 0, 10, 1},
        {"g", 16, -1, 0, -1},
        {"", 10, -1, 0, -1},
        {"-", 10, -1, 0, -1},
        {"  ", 10, -1, 0, -1},
        {"101", 2, 0, 5, 3},
        {"ffffffff", 16, 0, -1, 8}, /* 32-bit arithmetic */
        {"100000001", 16, 0, 1, 9}, /* wraps */
        {"-2147483648", 10, 0, -2147483648L, 11},
        {"\t42", 10, 0, 42, 3},
        {"5", 1, -1, 0, -1},
        {"5", 37, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base));
        // No row expects 12345, so a call that reports success without storing a result is
        // noticed.
        long value = 12345;
        const char *end = nullptr;
        EXPECT_EQ(util_string_to_long(c.text, &end, c.base, &value), c.rc);
        // After a refusal neither output is checked, so these tests promise nothing about their
        // contents.
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value);
            if (c.end >= 0) {
                EXPECT_EQ(end - c.text, c.end);
            }
        }
    }
    // The end position is optional: a caller that does not need it passes NULL.
    long v = 0;
    EXPECT_EQ(util_string_to_long("33", NULL, 10, &v), 0);
    EXPECT_EQ(v, 33);
}

TEST(UtilString, RemoveSpacesOnlyBlanks)
{
    char a[] = "   key = value  ";
    util_remove_spaces(a);
    EXPECT_STREQ(a, "key = value");
    // Trimming stops at the first character that is not a blank. The leading tab therefore
    // protects the front, and at the back only the blank after the second tab goes.
    char b[] = "\tx\t ";
    util_remove_spaces(b);
    EXPECT_STREQ(b, "\tx\t");
    // With nothing but blanks, the trimming from both ends must still leave a terminated empty
    // string.
    char c[] = "    ";
    util_remove_spaces(c);
    EXPECT_STREQ(c, "");
}

TEST(UtilString, Extensions)
{
    struct Case {
        const char *name, *ext, *result;
    };
    // The comparison ignores case and leaves an existing ending as it was written. Names of up to
    // four characters get "d64" appended in any case, which is why "xd64" becomes "xd64.d64" while
    // the longer "game_d64" stays. An empty extension adds no dot.
    const Case cases[] = {
        {"game", "d64", "game.d64"},
        {"GAME.D64", "d64", "GAME.D64"},
        {"game_d64", "d64", "game_d64"}, /* the dot is not part of the test */
        {".d64", "d64", ".d64.d64"},     /* not longer than extension plus one */
        {"xd64", "d64", "xd64.d64"},
        {"ad64", "", "ad64"},
        {"", "bmp", ".bmp"},
        {"shot.BMP", "bmp", "shot.BMP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " + " + c.ext);
        // The name goes in as a heap string because the helper receives the address of the pointer
        // and may replace the string. Whatever the pointer holds afterwards is what take() frees.
        char *in_place = lib_strdup(c.name);
        util_add_extension(&in_place, c.ext);
        EXPECT_EQ(take(in_place), c.result);
        EXPECT_EQ(take(util_with_extension(c.name, c.ext)), c.result);
    }
}

TEST(UtilPath, SplitAtTheLastSlash)
{
    struct Case {
        const char *path, *dir, *name;
    };
    // A path without a slash has no directory (NULL), while "/zemu" has an empty one. The name is
    // a string in every row, empty when the path ends in a slash.
    const Case cases[] = {
        {"/opt/emu/zemu", "/opt/emu", "zemu"},
        {"file.prg", "<NULL>", "file.prg"},
        {"C:/dir\\sub/file.prg", "C:/dir\\sub", "file.prg"},
        {"dir\\file.prg", "<NULL>", "dir\\file.prg"}, /* a backslash is no separator here */
        {"/zemu", "", "zemu"},
        {"dir/", "dir", ""},
        {"", "<NULL>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The outputs start as non-null junk, so a result of NULL can only come from the call
        // having stored it.
        char *dir = (char *)1, *name = (char *)1;
        util_split_path(c.path, &dir, &name);
        EXPECT_EQ(take(dir), c.dir);
        EXPECT_EQ(take(name), c.name);
    }
    char *dir = (char *)1, *name = (char *)1;
    util_split_path(NULL, &dir, &name);
    EXPECT_EQ(dir, nullptr);
    EXPECT_EQ(name, nullptr);
    /* Either output may be left out. */
    util_split_path("/a/b", NULL, &name);
    EXPECT_EQ(take(name), "b");
    util_split_path("/a/b", &dir, NULL);
    EXPECT_EQ(take(dir), "/a");
}

TEST(UtilString, SetStringReportsUnchangedValues)
{
    // The return value tells whether something changed: 0 for a new value, -1 for an equal one,
    // with NULL equal to NULL. The pointer must start out valid or NULL, since the helper looks at
    // the old value.
    char *s = NULL;
    EXPECT_EQ(util_set_string(&s, NULL), -1);
    EXPECT_EQ(util_set_string(&s, "abc"), 0);
    EXPECT_STREQ(s, "abc");
    const char *first = s;
    EXPECT_EQ(util_set_string(&s, "abc"), -1);
    // The same pointer shows that an equal value does not lead to a new allocation.
    EXPECT_EQ(s, first); /* nothing changed */
    EXPECT_EQ(util_set_string(&s, ""), 0);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(util_set_string(&s, s), -1); /* its own value */
    EXPECT_EQ(util_set_string(&s, "tail"), 0);
    // The argument points into the string being replaced, so the new text must be copied before
    // the old one is released; "tail" from offset 2 is "il".
    EXPECT_EQ(util_set_string(&s, s + 2), 0); /* a value inside the old string */
    EXPECT_STREQ(s, "il");
    // Setting NULL also releases the old string, so nothing is left to free at the end.
    EXPECT_EQ(util_set_string(&s, NULL), 0);
    EXPECT_EQ(s, nullptr);
}

TEST(UtilString, StringEmpty)
{
    // The result is -1 for yes and 0 for no. NULL counts as empty, a single blank does not.
    EXPECT_EQ(util_string_empty(NULL), -1);
    EXPECT_EQ(util_string_empty(""), -1);
    EXPECT_EQ(util_string_empty(" "), 0);
}

TEST(UtilString, LineNavigation)
{
    const char text[] = "one\ntwo\n\nfour\nlast";
    // Offsets of the line starts: "one" and its line feed fill 0 to 3, "two" 4 to 7, the empty
    // line is 8 alone, and "four" runs from 9 to 13.
    const char *two = text + 4, *empty = text + 8, *four = text + 9, *last = text + 14;
    EXPECT_EQ(util_find_next_line(text), two);
    EXPECT_EQ(util_find_next_line(two), empty);
    EXPECT_EQ(util_find_next_line(empty), four);
    EXPECT_EQ(util_find_next_line(last), last); /* no line feed follows */
    EXPECT_EQ(util_find_prev_line(text, last), four);
    EXPECT_EQ(util_find_prev_line(text, four), empty);
    EXPECT_EQ(util_find_prev_line(text, empty), two);
    EXPECT_EQ(util_find_prev_line(text, two), text);
    EXPECT_EQ(util_find_prev_line(text, text), text);
    // From the middle of the first line there is no earlier line, so the search stops at the start
    // of the buffer instead of reading before it.
    EXPECT_EQ(util_find_prev_line(text, text + 2), text);
    const char lf[] = "\nab\ncd";
    // Position 4 is the start of "cd"; the line before it is "ab" at 1, not the line feed at 0.
    EXPECT_EQ(util_find_prev_line(lf, lf + 4), lf + 1); /* the line feed at the very start */
}

TEST(UtilBytes, Le32)
{
    BYTE b[4];
    util_put_le32(b, 0x12345678);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[1], 0x56);
    EXPECT_EQ(b[2], 0x34);
    EXPECT_EQ(b[3], 0x12);
}

TEST(UtilBytes, BufferAppendGrowsInSteps)
{
    size_t len = 0, cap = 0;
    BYTE *buf = NULL;
    std::vector<BYTE> data(4000, 0xaa);
    // Starting from NULL with length and capacity 0, the append allocates the block itself; 4,000
    // bytes get a capacity of 4,096.
    buf = util_buffer_append(buf, &len, &cap, data.data(), data.size());
    EXPECT_EQ(len, 4000u);
    EXPECT_EQ(cap, 4096u);

    /* Length 4,000 at capacity 4,000 plus 96 bytes: 8,192. */
    cap = 4000;
    // The block is resized along with the hand-set capacity, because the helper takes the capacity
    // as the true size of the block.
    buf = (BYTE *)lib_realloc(buf, cap);
    std::vector<BYTE> more(96, 0x55);
    buf = util_buffer_append(buf, &len, &cap, more.data(), more.size());
    EXPECT_EQ(len, 4096u);
    // 4,096 bytes would just have held the result, yet the capacity goes one step further.
    EXPECT_EQ(cap, 8192u);
    EXPECT_EQ(buf[3999], 0xaa);
    EXPECT_EQ(buf[4000], 0x55);
    EXPECT_EQ(buf[4095], 0x55);

    /* At capacity 4,096 the same append does not grow. */
    len = 4000;
    // Stating less than the real 8,192 bytes does no harm to the block. 4,000 + 96 fills the
    // stated capacity exactly, and an exact fit must not move the buffer.
    cap = 4096;
    BYTE *same = util_buffer_append(buf, &len, &cap, more.data(), more.size());
    EXPECT_EQ(same, buf);
    EXPECT_EQ(cap, 4096u);
    lib_free(same);
}

TEST(UtilFile, Le32ArraysRoundTrip)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.file("arr.bin");
    const DWORD values[3] = {0x01020304, 0xffffffff, 0};
    FILE *f = fopen(p.c_str(), "wb");
    // The size is given in bytes, not in elements.
    EXPECT_EQ(util_write_le32_array(f, values, sizeof values), 0);
    EXPECT_EQ(util_write_le32_array(f, values, 3), -1); /* not a multiple of 4 */
    fclose(f);
    // The length of 12 is passed explicitly because the expected bytes contain zeros. It also
    // shows that the refused write added nothing to the file.
    EXPECT_EQ(TestTempDir::read(p), std::string("\x04\x03\x02\x01\xff\xff\xff\xff\0\0\0\0", 12));

    DWORD back[3] = {};
    f = fopen(p.c_str(), "rb");
    EXPECT_EQ(util_read_le32_array(f, back, sizeof back), 0);
    EXPECT_EQ(back[0], values[0]);
    EXPECT_EQ(back[1], values[1]);
    EXPECT_EQ(back[2], values[2]);
    EXPECT_EQ(util_read_le32_array(f, back, 4), -1); /* short read at the end */
    fclose(f);
}

TEST(UtilFile, LengthKeepsPositionAndExists)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("ten", "0123456789");
    FILE *f = fopen(p.c_str(), "rb");
    // A position other than the start or the end is needed here, or a length function that left
    // the stream at either could go unnoticed.
    fseek(f, 3, SEEK_SET);
    EXPECT_EQ(util_file_length(f), 10);
    EXPECT_EQ(ftell(f), 3);
    fclose(f);
    EXPECT_EQ(util_file_exists(p.c_str()), 1);
    EXPECT_EQ(util_file_exists(dir.file("missing").c_str()), 0);
}

TEST(UtilFile, GetLineTrims)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string p = dir.write("lines", "  key = value  \r\n   \r\n\tTab \n\nabcdefghij\nend");
    FILE *f = fopen(p.c_str(), "rb");
    char buf[1024];
    // The result is the length after trimming. The carriage return goes too, along with the blanks
    // before it, leaving 11 characters.
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 11);
    EXPECT_STREQ(buf, "key = value");
    // A line of blanks gives 0, which callers must keep apart from the -1 at the end of the file.
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 4);
    EXPECT_STREQ(buf, "\tTab"); /* tabs stay */
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 0);
    /* A line longer than the buffer arrives in parts. */
    char small[5];
    // Five bytes hold four characters and the terminator, so the ten letters arrive as 4, 4 and 2.
    // The last part also takes the line feed, and the next call starts at "end".
    EXPECT_EQ(util_get_line(small, sizeof small, f), 4);
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(util_get_line(small, sizeof small, f), 4);
    EXPECT_STREQ(small, "efgh");
    EXPECT_EQ(util_get_line(small, sizeof small, f), 2);
    EXPECT_STREQ(small, "ij");
    // The last line counts even though no line feed closes it.
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), 3);
    EXPECT_STREQ(buf, "end");
    EXPECT_EQ(util_get_line(buf, sizeof buf, f), -1);
    fclose(f);
}

TEST(UtilFile, LoadFileFlags)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string rom(8192, '\0'), with_addr, half(4096, '\0');
    for (size_t i = 0; i < rom.size(); i++)
        rom[i] = (char)(i * 7);
    // The length of 2 is needed because the first address byte is zero. The file gets 8,194 bytes,
    // which leaves a remainder of 2 when divided by 4.
    with_addr = std::string("\x00\xa0", 2) + rom;
    for (size_t i = 0; i < half.size(); i++)
        half[i] = (char)(i * 3 + 1);
    std::string p_rom = dir.write("rom", rom);
    std::string p_addr = dir.write("rom_addr", with_addr);
    std::string p_half = dir.write("half", half);
    std::string p_empty = dir.write("empty", "");
    std::vector<char> buf(8192);

    EXPECT_EQ(load_file(p_rom.c_str(), buf.data(), buf.size(), 0), 0);
    EXPECT_EQ(std::string(buf.data(), buf.size()), rom);

    /* 8,194 bytes with flag 1: the first two bytes are a start address. */
    std::fill(buf.begin(), buf.end(), 0);
    // The buffer was cleared first, so data from the load before cannot pass for a correct result.
    EXPECT_EQ(load_file(p_addr.c_str(), buf.data(), buf.size(), UTIL_FILE_LOAD_SKIP_ADDRESS), 0);
    EXPECT_EQ(std::string(buf.data(), buf.size()), rom);
    // Without the flag all 8,194 bytes count as data, two more than the buffer holds.
    EXPECT_EQ(load_file(p_addr.c_str(), buf.data(), buf.size(), 0), -1);
    /* A length that is a multiple of 4 keeps its first bytes with flag 1. */
    EXPECT_EQ(load_file(p_rom.c_str(), buf.data(), buf.size(), UTIL_FILE_LOAD_SKIP_ADDRESS), 0);
    EXPECT_EQ(std::string(buf.data(), buf.size()), rom);

    /* Flag 2: a 4,096-byte file fills 8,192 bytes twice. */
    std::fill(buf.begin(), buf.end(), 0);
    EXPECT_EQ(load_file(p_half.c_str(), buf.data(), buf.size(), UTIL_FILE_LOAD_FILL), 0);
    EXPECT_EQ(std::string(buf.data(), 4096), half);
    EXPECT_EQ(std::string(buf.data() + 4096, 4096), half);
    // Without flag 2 a file shorter than the buffer is a failure, not a partial load.
    EXPECT_EQ(load_file(p_half.c_str(), buf.data(), buf.size(), 0), -1);

    /* A remainder smaller than the file stays untouched. */
    std::vector<char> odd(10000, 'Z');
    // Two whole copies take 8,192 of the 10,000 bytes; the remaining 1,808 cannot hold a third and
    // keep their 'Z'.
    EXPECT_EQ(load_file(p_half.c_str(), odd.data(), odd.size(), UTIL_FILE_LOAD_FILL), 0);
    EXPECT_EQ(std::string(odd.data() + 4096, 4096), half);
    EXPECT_EQ(std::string(odd.data() + 8192, 1808), std::string(1808, 'Z'));

    /* Too long, empty, missing, no name. */
    std::vector<char> tiny(100);
    // Filling only helps files that are too short; one longer than the buffer still fails.
    EXPECT_EQ(load_file(p_rom.c_str(), tiny.data(), tiny.size(), UTIL_FILE_LOAD_FILL), -1);
    EXPECT_EQ(load_file(p_empty.c_str(), buf.data(), buf.size(), UTIL_FILE_LOAD_FILL), -1);
    EXPECT_EQ(load_file(dir.file("missing").c_str(), buf.data(), buf.size(), 0), -1);
    EXPECT_EQ(load_file(NULL, buf.data(), buf.size(), 0), -1);
    EXPECT_EQ(load_file("", buf.data(), buf.size(), 0), -1);
}

TEST(UtilFile, SaveFileReplacesWholeAndSafely)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    // The old content is longer than the new, so a save that only overwrote the beginning would
    // leave a visible tail.
    std::string p = dir.write("reu", "old content, longer than the new one");
    chmod(p.c_str(), 0640);
    EXPECT_EQ(save_file(p.c_str(), "new", 3), 0);
    EXPECT_EQ(TestTempDir::read(p), "new");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); /* the file keeps its mode */

    std::string fresh = dir.file("fresh");
    // Zero bytes is a valid size: the file is created and stays empty.
    EXPECT_EQ(save_file(fresh.c_str(), "", 0), 0);
    EXPECT_EQ(TestTempDir::read(fresh), "");

    EXPECT_EQ(save_file(NULL, "x", 1), -1);
    EXPECT_EQ(save_file("", "x", 1), -1);
    EXPECT_EQ(save_file(dir.file("no/such/dir/f").c_str(), "x", 1), -1);

    /* A failed save leaves the old file and no temporary behind. */
    if (geteuid() != 0) {
        // Without write permission on the directory no entry can be created or renamed in it,
        // although the file itself is still writable. The superuser is not held back by these
        // bits, hence the condition.
        chmod(dir.path().c_str(), 0500);
        EXPECT_EQ(save_file(p.c_str(), "other", 5), -1);
        // Write permission comes back so that the directory's entries can be removed again.
        chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(TestTempDir::read(p), "new");
    }
    // The count covers every save above, including the failed ones: a temporary file left by any
    // of them in this directory would make it three.
    int entries = 0;
    DIR *d = opendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            entries++;
    }
    closedir(d);
    EXPECT_EQ(entries, 2); /* "reu" and "fresh" only */
}
