/* Tests of host files with CBM names: P00 host names and headers, files
 * saved, found, renamed and scratched by their CBM names on a
 * host-directory drive, and the plain format's patterns. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "storage/cbmdos.h"
#include "storage/fileio.h"
#include "storage/fsdevice_fixture.h"
#include "storage/p00.h"
#include "support/hosttools.h"

namespace
{

/* A P00 file's bytes: the header for the 16 name bytes given, then data. */
std::string p00_bytes(const std::string &name16, const std::string &data)
{
    // The length 7 leaves out the literal's own terminator and the next line adds the zero byte,
    // giving 8 signature bytes. With 16 name bytes and two closing zeros, the data starts at
    // offset 26.
    std::string header("C64File", 7);
    header.push_back('\0');
    std::string name = name16;
    // Pads a short name with zeros and cuts a longer one to 16 bytes, so the header size never
    // varies. A caller wanting A0 fill must pass it in the name.
    name.resize(16, '\0');
    return header + name + std::string(2, '\0') + data;
}

// Directory order depends on the host, so names are sorted before they are compared with a literal
// list or an earlier snapshot.
std::vector<std::string> sorted_dir(const TestTempDir &dir)
{
    std::vector<std::string> names = list_dir(dir.path());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(P00Names, HostNamesFromCbmNames)
{
    // Expected shortening, as in HELLO_WORLD: the underscore goes first (10 characters), then
    // vowels from the end until 8 remain, HELLWRLD. GIANA_SISTERS loses E, I, A, A and keeps its
    // first I. A name with nothing usable becomes a single underscore, while A_B_C already fits
    // and keeps its underscores.
    struct Row {
        const char *name;
        int type;
        const char *host;
    } rows[] = {
        {"HELLO WORLD", CBMDOS_FT_PRG, "HELLWRLD.P00"},
        {"MY GAME DISK", CBMDOS_FT_PRG, "MYGAMDSK.P00"},
        {"GIANA SISTERS", CBMDOS_FT_PRG, "GINSSTRS.P00"},
        {"1234567890AB", CBMDOS_FT_PRG, "12345678.P00"},
        {"!!!", CBMDOS_FT_PRG, "_.P00"},
        {"", CBMDOS_FT_SEQ, "_.S00"},
        {"a-b c", CBMDOS_FT_USR, "A_B_C.U00"},
        {"\xc1\xc2GAME\xa0", CBMDOS_FT_REL, "GAME.R00"}, /* shifted letters are dropped */
        {"OLD", CBMDOS_FT_DEL, "OLD.D00"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", CBMDOS_FT_PRG, "BCDFGHJK.P00"}, /* 16 characters taken */
    };
    for (const Row &r : rows) {
        // The returned string belongs to the caller, hence the lib_free in each round.
        char *host = p00_make_filename(r.name, r.type);
        EXPECT_STREQ(host, r.host) << r.name;
        lib_free(host);
    }

    // A writable array, because the reduction works in place and returns the new length: 12
    // characters become 8.
    char base[] = "MY_GAME_DISK";
    EXPECT_EQ(p00_reduce_filename(base, 12), 8u);
    EXPECT_STREQ(base, "MYGAMDSK");
    // At 8 characters or fewer nothing is removed, not even the vowel.
    char short_base[] = "SHORT";
    EXPECT_EQ(p00_reduce_filename(short_base, 5), 5u);
    EXPECT_STREQ(short_base, "SHORT");
}

TEST(P00Names, ExtensionsInEitherCase)
{
    // Accepted is a dot, one type letter and exactly two digits at the end of the name. The -1
    // rows break one part each: no digits, one digit, three digits, an unknown letter, no dot, and
    // an extension that belongs to a directory.
    struct Row {
        const char *host;
        int type;
    } rows[] = {
        {"A.P00", CBMDOS_FT_PRG}, {"a.p07", CBMDOS_FT_PRG}, {"X.S99", CBMDOS_FT_SEQ},
        {"x.u12", CBMDOS_FT_USR}, {"R.R00", CBMDOS_FT_REL}, {"d.d01", CBMDOS_FT_DEL},
        {"A.PXX", -1},           {"A.P0", -1},            {"A.P000", -1},
        {"A.Q00", -1},           {"P00", -1},             {"dir.p00/file", -1},
    };
    for (const Row &r : rows)
        EXPECT_EQ(p00_type_of_filename(r.host), r.type) << r.host;
}

TEST(P00Header, NameEndsAtZeroOrTheA0Fill)
{
    std::string zero = p00_bytes("GAMMA", "");
    std::string fill = p00_bytes("GAMMA" + std::string(11, '\xa0'), "");
    // The literal is split because a hex escape would otherwise take C and D as further digits.
    // The expected length 5 shows that an A0 inside the name is kept; just the trailing fill is
    // cut.
    std::string inner = p00_bytes(std::string("AB\xa0" "CD", 5), "");
    // Changes the seventh signature byte and keeps the rest, so the signature alone causes the -1.
    std::string bad = "C64FilX" + zero.substr(7);
    BYTE name[16];
    EXPECT_EQ(p00_read_header((const BYTE *)zero.data(), name), 5);
    EXPECT_EQ(p00_read_header((const BYTE *)fill.data(), name), 5);
    EXPECT_EQ(p00_read_header((const BYTE *)inner.data(), name), 5);
    EXPECT_EQ(p00_read_header((const BYTE *)bad.data(), name), -1);
}

/* ------------------------------------------------------------------------
 * On the drive */

TEST_F(FsDeviceTest, P00SavesAndTheirHostNames)
{
    std::string data = "\x01\x08program bytes";
    ASSERT_EQ(save(8, "HELLO WORLD", data), 0);
    EXPECT_EQ(TestTempDir::read(dir().file("HELLWRLD.P00")), p00_bytes("HELLO WORLD", data));
    /* Bytes: 43 36 34 46 69 6C 65 00, the name, five 00, 00 00. */
    std::string head = TestTempDir::read(dir().file("HELLWRLD.P00")).substr(0, 26);
    // The explicit 19 is 8 signature bytes plus 11 name bytes; without it the string would stop at
    // the embedded zero.
    EXPECT_EQ(head, std::string("\x43\x36\x34\x46\x69\x6c\x65\x00HELLO WORLD", 19)
                        + std::string(5, '\0') + std::string(2, '\0'));
    // Saving the same CBM name again succeeds and takes the next free number, P01, rather than
    // replacing P00.
    ASSERT_EQ(save(8, "HELLO WORLD", "second"), 0);
    ASSERT_EQ(save(8, "!#%", "punct"), 0);
    EXPECT_EQ(sorted_dir(dir()),
              (std::vector<std::string>{"HELLWRLD.P00", "HELLWRLD.P01", "_.P00"}));
    EXPECT_EQ(TestTempDir::read(dir().file("HELLWRLD.P01")), p00_bytes("HELLO WORLD", "second"));
    // The host name _.P00 holds none of these characters, so the load can succeed only through the
    // name in the header.
    EXPECT_EQ(load(8, "!#%"), "punct");
    EXPECT_EQ(save(8, "NOTES,S,W", "text", 2), 0);
    EXPECT_EQ(TestTempDir::read(dir().file("NOTES.S00")), p00_bytes("NOTES", "text"));
}

// The four host files cover a number other than 00, an extension without digits, an A0-filled name
// and a bad signature. The last two digits of an extension must not affect which file is found.
TEST_F(FsDeviceTest, P00FilesAreFoundByTheirHeaders)
{
    dir().write("prog.p07", p00_bytes("PROG", "seven"));
    dir().write("prog.pxx", p00_bytes("OTHER", "plain"));
    dir().write("gamma.p00", p00_bytes("GAMMA" + std::string(11, '\xa0'), "padded"));
    dir().write("broken.p00", "C64FilX");

    EXPECT_EQ(load(8, "PROG"), "seven");
    EXPECT_EQ(load(8, "GAMMA"), "padded");
    EXPECT_EQ(load(8, "GAM*"), "padded");
    /* PXX is no P00 extension: a plain file, header and all. */
    EXPECT_EQ(load(8, "PROG.PXX"), p00_bytes("OTHER", "plain"));
    // The header inside prog.pxx is not consulted, so its name OTHER finds nothing.
    EXPECT_EQ(load(8, "OTHER"), "");

    bytes_t list = listing();
    std::string all(list.begin(), list.end());
    // Names are padded to 16 columns plus one space before the type: 13 spaces after PROG, 12
    // after GAMMA.
    EXPECT_NE(all.find("\"PROG\"" + std::string(13, ' ') + "PRG"), std::string::npos) << all;
    EXPECT_NE(all.find("\"GAMMA\"" + std::string(12, ' ') + "PRG"), std::string::npos) << all;
    EXPECT_NE(all.find("\"PROG.PXX\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"BROKEN.P00\""), std::string::npos) << all; /* plain, as it reads */
}

TEST_F(FsDeviceTest, P00RenameAndScratch)
{
    status();
    ASSERT_EQ(save(8, "ONE", "1"), 0);
    ASSERT_EQ(save(8, "TWO", "2"), 0);
    ASSERT_EQ(save(8, "ABC1", "a"), 0);
    ASSERT_EQ(save(8, "ABC2", "b"), 0);
    auto before = sorted_dir(dir());

    /* Onto an existing P00 name: nothing changes. */
    EXPECT_EQ(command("R:TWO=ONE"), "63,FILE EXISTS,00,00\r");
    // Both the directory and the two files' contents are compared, since a refused rename could
    // still have altered a header.
    EXPECT_EQ(sorted_dir(dir()), before);
    EXPECT_EQ(TestTempDir::read(dir().file("ONE.P00")), p00_bytes("ONE", "1"));
    EXPECT_EQ(TestTempDir::read(dir().file("TWO.P00")), p00_bytes("TWO", "2"));

    /* Host name first, then the header. */
    EXPECT_EQ(command("R:THREE=ONE"), "00, OK,00,00\r");
    EXPECT_EQ(TestTempDir::read(dir().file("ONE.P00")), "<missing>");
    EXPECT_EQ(TestTempDir::read(dir().file("THREE.P00")), p00_bytes("THREE", "1"));
    EXPECT_EQ(load(8, "THREE"), "1");
    EXPECT_EQ(command("R:X=NONE"), "62,FILE NOT FOUND,00,00\r");

    /* A pattern scratches its first match only. */
    EXPECT_EQ(command("S:ABC*"), "01,FILES SCRATCHED,00,00\r");
    std::vector<std::string> left = sorted_dir(dir());
    // Four files were saved and the rename kept that number, so one scratch leaves three: THREE,
    // TWO and one of the ABC pair.
    EXPECT_EQ(left.size(), 3u);
    // Which of the pair goes depends on directory order, so the sum is checked instead of a
    // particular name.
    EXPECT_EQ(std::count(left.begin(), left.end(), "ABC1.P00")
                  + std::count(left.begin(), left.end(), "ABC2.P00"),
              1);
}

TEST_F(FsDeviceTest, P00DigitsCountUpAndRunOut)
{
    // Occupies SAME.P00 to SAME.P99, with an extra zero below 10. The contents are no P00 headers,
    // so it is the host names alone that block the save.
    for (int i = 0; i < 100; i++)
        dir().write("SAME" + std::string(i < 10 ? ".P0" : ".P") + std::to_string(i), "taken");
    status();
    EXPECT_EQ(save(8, "SAME", "x"), 2);
    EXPECT_EQ(status(), "63,FILE EXISTS,00,00\r");
    // The failed save must not have truncated or overwritten any of the hundred files.
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(TestTempDir::read(dir().file("SAME" + std::string(i < 10 ? ".P0" : ".P")
                                                + std::to_string(i))),
                  "taken");
}

TEST(FileioRaw, PatternOpensTheFirstMatchUnderThePattern)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    dir.write("alpha", "a");
    int d = rawfile_dir_open(dir.path().c_str(), NULL);
    ASSERT_GE(d, 0);
    fileio_info_t *f = fileio_raw_open("AL*", d, FILEIO_COMMAND_READ, CBMDOS_FT_SEQ);
    ASSERT_NE(f, nullptr);
    // The info keeps the pattern as given, not the matched name alpha; the string is built from
    // name_length rather than up to a terminator.
    EXPECT_EQ(std::string((const char *)f->name, f->name_length), "AL*");
    EXPECT_EQ(f->type, CBMDOS_FT_SEQ);
    EXPECT_EQ(f->format, (unsigned int)FILEIO_FORMAT_RAW);
    BYTE b = 0;
    EXPECT_EQ(fileio_read(f, &b, 1), 1u);
    EXPECT_EQ(b, 'a');
    EXPECT_EQ(fileio_close(f), 0);

    /* With the host-name flag and no directory the name is a path. */
    f = fileio_open(dir.file("alpha").c_str(), RAWFILE_NO_DIR,
                    FILEIO_FORMAT_P00 | FILEIO_FORMAT_RAW,
                    FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME, CBMDOS_FT_PRG);
    // Both formats are allowed, but alpha has no P00 extension, so it opens as raw.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->format, (unsigned int)FILEIO_FORMAT_RAW);
    EXPECT_EQ(fileio_close(f), 0);
    rawfile_dir_close(d);
}
