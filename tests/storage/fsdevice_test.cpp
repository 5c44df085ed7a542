/* Tests of the host-directory drive: the status channel, the "$" listing
 * byte for byte, the DOS and directory commands, files on several units
 * at once, failed writes, and the directory as a root that no name from
 * the emulated machine leaves. */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/ioutil.h"
#include "framework/lib.h"
#include "storage/fsdevice_fixture.h"
#include "support/filesizelimit.h"
#include "support/hosttools.h"
#include "support/logcapture.h"
#include "support/t64builder.h"
#include "support/tapencoder.h"

namespace
{

// The space before OK sets this message apart: status_text(0, "OK") would give "00,OK,00,00\r" and
// never match it, so the success answer needs a constant of its own.
const std::string ok = "00, OK,00,00\r";

// Builds a status line with the code padded to two digits and the last two fields fixed at 00:
// status_text(1, "FILES SCRATCHED") gives "01,FILES SCRATCHED,00,00\r". The fixed parts take 10
// characters with a two-digit code, so a text of up to 53 characters fits the buffer; snprintf
// cuts a longer one.
std::string status_text(int code, const char *text)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%02d,%s,00,00\r", code, text);
    return buf;
}

/* The 32 bytes of a listing's header for the directory shown as `dir`
   (given in PETSCII). */
bytes_t header_line(const std::string &dir)
{
    bytes_t line = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, 0x22};
    std::string shown = dir;
    // Short names are padded to 16, but resize would also cut a longer one, hence the test. The
    // line is 8 + 16 + 8 = 32 bytes for "/SUB" and 8 + 40 + 8 = 56 bytes for a path of 40
    // characters.
    if (shown.size() < 16)
        shown.resize(16, ' ');
    line.insert(line.end(), shown.begin(), shown.end());
    for (BYTE b : {0x22, 0x20, 0x5A, 0x45, 0x4D, 0x55, 0x20, 0x00}) /* "ZEMU" */
        line.push_back(b);
    return line;
}

/* The quoted names of a listing's entries, in listing order. */
std::vector<std::string> listed_names(const bytes_t &list)
{
    std::vector<std::string> names;
    size_t at = 0;
    // The first 0 byte is at index 4 of the header, so the loop below starts at index 5. What is
    // left of the header line holds a single quote and therefore gives no name; the first entry is
    // then met at index 32.
    while (at < list.size() && list[at] != 0) /* past the header */
        at++;
    for (at++; at + 4 < list.size();) {
        // The four bytes in front of the text are skipped before looking for the 0 that ends the
        // line, because they can hold zeros themselves: a count of 5 blocks is stored as 5, 0.
        size_t end = at + 4;
        while (end < list.size() && list[end] != 0)
            end++;
        std::string line(list.begin() + (long)at + 4, list.begin() + (long)end);
        // Without a quote in the line, open is npos and open + 1 wraps round to 0; the second
        // search then finds nothing either and the line is passed over.
        size_t open = line.find('"'), close = line.find('"', open + 1);
        if (open != std::string::npos && close != std::string::npos
            && line.find("BLOCKS FREE.") == std::string::npos)
            names.push_back(line.substr(open + 1, close - open - 1));
        at = end + 1;
    }
    return names;
}

} // namespace

/* ------------------------------------------------------------------------
 * The status channel */

TEST_F(FsDeviceTest, StatusAfterAttachThenEndThenOk)
{
    // The attach in SetUp leaves this message waiting. Tests that begin with a bare status() call
    // read it away, so that their first command starts from OK.
    EXPECT_EQ(text(read_all(8, 15)), "73,ZEMU FS DRIVER V2.0,00,00\r");
    /* The read past the end answered 0xC7 with 0x40 (read_all checks the
       byte); from then on the message is OK. */
    EXPECT_EQ(status(), ok);
    EXPECT_EQ(status(), ok);
}

// The failing commands are written byte by byte here, not through command(), because command()
// reads the status afterwards and would clear the very error that has to stay.
TEST_F(FsDeviceTest, AnErrorStaysUntilReadAndIsLogged)
{
    status();
    LogCapture log;
    for (BYTE b : pet("S:MISSING"))
        fsdevice_write(drive(8), b, 15);
    fsdevice_flush(drive(8), 15);
    /* A second failing command does not replace it. */
    for (BYTE b : pet("NOSUCH"))
        fsdevice_write(drive(8), b, 15);
    // Alone, NOSUCH would answer 30, SYNTAX ERROR. The 62 of the first command is still unread, so
    // it is the one expected.
    fsdevice_flush(drive(8), 15);
    EXPECT_EQ(status(), status_text(62, "FILE NOT FOUND"));
    EXPECT_NE(log.text().find("Fsdevice: ERR = 62, FILE NOT FOUND"), std::string::npos)
        << log.text();

    /* A command that succeeds does. */
    for (BYTE b : pet("S:MISSING"))
        fsdevice_write(drive(8), b, 15);
    fsdevice_flush(drive(8), 15);
    // The 62 from the flush above has not been read when this command runs, so the OK that
    // command() returns shows that success replaces a pending error.
    EXPECT_EQ(command("MD:NEW"), ok);
}

TEST_F(FsDeviceTest, CommandBufferHolds1023Bytes)
{
    status();
    for (int i = 0; i < 1023; i++)
        ASSERT_EQ(fsdevice_write(drive(8), 'X', 15), 0) << i;
    // The byte after the 1,023rd is refused with 2, and the overflow is remembered until the
    // flush, which reports 32 and not the 30 of an unknown command.
    EXPECT_EQ(fsdevice_write(drive(8), 'X', 15), 2);
    fsdevice_flush(drive(8), 15);
    EXPECT_EQ(status(), status_text(32, "SYNTAX ERROR"));
    /* The OPEN's name goes the same way. */
    bytes_t name(1024, 'Y');
    EXPECT_EQ(open(8, 15, name), 2);
    EXPECT_EQ(status(), status_text(32, "SYNTAX ERROR"));
}

// The answer to a memory read comes back on channel 15, so command() returns the memory bytes
// where it otherwise returns a message. One byte fewer than asked is expected each time: 2 for 3,
// and 127 for 128.
TEST_F(FsDeviceTest, MemoryReadTakesUnsentBytesAsZero)
{
    status();
    /* Address $A000, 3 bytes asked: two bytes of the 1541's ROM store,
       zeros while no ROM file is loaded. */
    EXPECT_EQ(command(8, {'M', '-', 'R', 0x00, 0xA0, 0x03}), std::string(2, '\0'));
    /* Then only the low address byte: $0010, high byte and length 0 (128
       asked, 127 delivered), RAM reads 0; the earlier $A0 and 3 are not
       taken up again. */
    EXPECT_EQ(command(8, {'M', '-', 'R', 0x10}), std::string(127, '\0'));
}

/* ------------------------------------------------------------------------
 * The listing */

TEST_F(FsDeviceTest, ListingByteForByte)
{
    dir().write("hello", std::string(1000, 'h'));
    bytes_t expected = header_line("/");
    // The link bytes, then the block count with its low byte first. A file of 1,000 bytes takes
    // (1000 + 253) / 254 = 4 blocks.
    for (BYTE b : {0x01, 0x01, 0x04, 0x00})
        expected.push_back(b);
    std::string entry = std::string("   \"HELLO\"") + std::string(11, ' ') + " PRG";
    // The text is 3 + 7 + 11 + 4 = 25 characters and is filled up to 27. With the four bytes
    // before it and the 0 after it, an entry is 32 bytes long, the same as the header.
    entry.resize(27, ' ');
    expected.insert(expected.end(), entry.begin(), entry.end());
    expected.push_back(0);
    for (BYTE b : {0x01, 0x01, 0x00, 0x00})
        expected.push_back(b);
    std::string free_line = "BLOCKS FREE." + std::string(13, ' ');
    expected.insert(expected.end(), free_line.begin(), free_line.end());
    // The first 0 ends the line and the other two end the listing, so the closing line is 4 + 25 +
    // 3 = 32 bytes as well.
    for (BYTE b : {0x00, 0x00, 0x00})
        expected.push_back(b);
    EXPECT_EQ(listing(), expected);
    // Nothing has read the attach message in this test; the listing that succeeded has put OK in
    // its place.
    EXPECT_EQ(status(), ok);
}

TEST_F(FsDeviceTest, ListingLinesAndFilters)
{
    // The sizes give block counts of 4, 5, 0 and 120, so numbers of one and of three digits both
    // occur, as well as the empty file, which has a marker of its own.
    dir().write("hello", std::string(1000, 'h'));
    dir().write("five", std::string(1200, 'f')); /* (1200 + 253) / 254 = 5 blocks */
    dir().write("empty", "");
    dir().write("big", std::string(254 * 120, 'b'));
    mkdir(dir().file("sub").c_str(), 0700);
    bytes_t list = listing();

    /* Each line: link, blocks, spaces by the width of the number. */
    std::map<std::string, std::string> lines;
    // The entries start right after the 32 header bytes. The closing line passes the loop
    // condition too; having no quotes, it is stored under its whole text, where it meets none of
    // the lookups below.
    for (size_t at = 32; at + 32 <= list.size();) {
        size_t end = at + 4;
        while (list[end] != 0)
            end++;
        std::string line(list.begin() + (long)at, list.begin() + (long)end);
        size_t open = line.find('"');
        lines[line.substr(open + 1, line.find('"', open + 1) - open - 1)] = line;
        at = end + 1;
    }
    // Builds an entry without its ending 0, as the map holds it: 4 + 27 = 31 bytes. The spaces
    // shrink as the number grows (3 for 5, 1 for 120), which keeps the quote in one column once
    // the number is printed. The name must not exceed 16 characters, or the padding length wraps
    // round; the count must stay below 256, since its high byte is fixed at 0.
    auto row = [](int blocks, const std::string &name, char marker) {
        std::string s = {0x01, 0x01, (char)blocks, 0x00};
        s += std::string(blocks < 10 ? 3 : blocks < 100 ? 2 : 1, ' ');
        s += "\"" + name + "\"" + std::string(16 - name.size(), ' ') + marker + "PRG";
        s.resize(31, ' ');
        return s;
    };
    EXPECT_EQ(lines["FIVE"], row(5, "FIVE", ' '));
    EXPECT_EQ(lines["EMPTY"], row(0, "EMPTY", '*'));
    EXPECT_EQ(lines["BIG"], row(120, "BIG", ' '));
    // row() always writes PRG, so the directory is matched by its text alone and its block count
    // is left open. The 14 spaces are 16 - 3 = 13 of padding and one for the empty marker.
    EXPECT_NE(lines["SUB"].find("\"SUB\"" + std::string(14, ' ') + "DIR"), std::string::npos)
        << lines["SUB"];

    /* A pattern is compared with the CBM names. */
    EXPECT_EQ(listed_names(listing(8, "$:H*")), std::vector<std::string>{"HELLO"});
    EXPECT_EQ(listed_names(listing(8, "$0:?IVE")), std::vector<std::string>{"FIVE"});
    // The letter after the first star has to count: if the pattern ended at that star, all five
    // entries would be listed and not HELLO alone.
    EXPECT_EQ(listed_names(listing(8, "$:*L*")), std::vector<std::string>{"HELLO"});
    EXPECT_TRUE(listed_names(listing(8, "$:X*")).empty());

    /* "$" only loads on channel 0. */
    EXPECT_EQ(open(8, 2, "$"), 2);
    EXPECT_EQ(status(), status_text(60, "WRITE FILE OPEN"));
}

TEST_F(FsDeviceTest, ListingOfASubdirectoryAndALongName)
{
    mkdir(dir().file("sub").c_str(), 0700);
    dir().write("sub/inner", "x");
    bytes_t list = listing(8, "$SUB");
    bytes_t head = header_line("/SUB");
    ASSERT_GE(list.size(), head.size());
    EXPECT_EQ(bytes_t(list.begin(), list.begin() + 32), head);
    EXPECT_EQ(listed_names(list), std::vector<std::string>{"INNER"});
    EXPECT_EQ(listed_names(listing(8, "$SUB/I*")), std::vector<std::string>{"INNER"});
    EXPECT_EQ(listed_names(listing(8, "$/*")), std::vector<std::string>{"SUB"});

    /* "/" and a name of 39 characters: the header holds all 40. */
    std::string long_name(39, 'd');
    mkdir(dir().file(long_name).c_str(), 0700);
    // A plain "$" lists the unit's current directory, so the long name reaches the header only
    // after this CD.
    EXPECT_EQ(command("CD:" + std::string(39, 'D')), ok);
    list = listing();
    bytes_t expected = header_line("/" + std::string(39, 'D'));
    ASSERT_EQ(expected.size(), 56u);
    ASSERT_GE(list.size(), expected.size());
    EXPECT_EQ(bytes_t(list.begin(), list.begin() + 56), expected);
    // The directory is empty, so nothing stands between the header and the last 32 bytes.
    EXPECT_EQ(list.size(), 56u + 32u); /* and the closing line */
}

/* ------------------------------------------------------------------------
 * Commands */

TEST_F(FsDeviceTest, CommandsAndTheirAnswers)
{
    status();
    mkdir(dir().file("full").c_str(), 0700);
    dir().write("full/inner", "x");
    dir().write("gone", "g");
    dir().write("old", "o");
    dir().write("exist", "e");
    // The rows run in order on one tree and build on each other. The second MD:NEW needs the
    // directory of the first, RD:NEW comes after the CD that leaves it again, and R:EXIST=NEWNAME
    // needs the rename two rows earlier. Moving or dropping a row changes the answers of later
    // ones.
    struct Row {
        bytes_t cmd;
        std::string answer;
    } rows[] = {
        {pet("MD:NEW"), ok},
        {pet("MD:NEW"), status_text(63, "FILE EXISTS")},
        {pet("CD:NEW"), ok},
        {pet("CD\x5f"), ok},
        {pet("RD:NEW"), ok},
        {pet("RD:FULL"), status_text(80, "DIRECTORY NOT EMPTY")},
        {pet("RD:MISSING"), status_text(80, "DIRECTORY NOT EMPTY")},
        {pet("/:PART,1234,C"), ok},
        {pet("/:PART"), ok},
        {pet("/:/"), ok},
        {pet("/:X,12,C"), status_text(30, "SYNTAX ERROR")},
        {pet("/"), status_text(30, "SYNTAX ERROR")},
        {pet("UI"), "73,ZEMU FS DRIVER V2.0,00,00\r"},
        {pet("S:MISSING"), status_text(62, "FILE NOT FOUND")},
        {pet("S:GONE"), status_text(1, "FILES SCRATCHED")},
        {pet("S:"), status_text(30, "SYNTAX ERROR")},
        {pet("R:NEWNAME=OLD"), ok},
        {pet("R:X=MISSING"), status_text(62, "FILE NOT FOUND")},
        {pet("R:EXIST=NEWNAME"), status_text(63, "FILE EXISTS")},
        {pet("R:=OLD"), status_text(30, "SYNTAX ERROR")},
        {pet("R:NEW="), status_text(30, "SYNTAX ERROR")},
        {pet("R:NOEQUALS"), status_text(30, "SYNTAX ERROR")},
        {pet("NOSUCH"), status_text(30, "SYNTAX ERROR")},
        {pet("MDX:FOO"), status_text(30, "SYNTAX ERROR")},
        {pet("  MD:SPACED\r\r"), ok},
    };
    for (const Row &r : rows)
        EXPECT_EQ(command(8, r.cmd), r.answer) << text(r.cmd);

    std::vector<std::string> names = list_dir(dir().path());
    std::sort(names.begin(), names.end());
    // What the rows leave behind: "gone" was scratched, "old" became "newname" and "new" was
    // removed. "spaced" lies at the top, so "/:/" did lead back out of PART, and the spaces and
    // returns around the command did not get into the name.
    EXPECT_EQ(names, (std::vector<std::string>{"exist", "full", "newname", "part", "spaced"}));
    EXPECT_EQ(TestTempDir::read(dir().file("exist")), "e");
    EXPECT_EQ(TestTempDir::read(dir().file("newname")), "o");
    struct stat st;
    ASSERT_EQ(stat(dir().file("spaced").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0770u & ~mask); /* 0770 less the umask */
}

TEST_F(FsDeviceTest, CdMovesOnlyTheUnitsCurrentDirectory)
{
    status();
    // The process has a single working directory for all units. It is compared at the end to show
    // that CD moves a position kept for the unit and never calls for a change of the real one. The
    // caller frees the returned string with lib_free.
    char *cwd = ioutil_current_dir();
    ASSERT_NE(cwd, nullptr);
    mkdir(dir().file("Games").c_str(), 0700);
    mkdir(dir().file("Games/deep").c_str(), 0700);
    dir().write("Games/deep/prog", "p");

    /* Looked up ignoring case; the header shows the names as found. */
    EXPECT_EQ(command("CD:GAMES/DEEP"), ok);
    bytes_t list = listing();
    list.resize(32);
    // The capital G of the host name shows as 0xC7 and its small letters as plain capitals. The
    // literal is split because the A after it is a hex digit and would be taken into the escape.
    EXPECT_EQ(list, header_line(std::string("/\xc7" "AMES/DEEP")));
    EXPECT_EQ(load(8, "PROG"), "p");
    EXPECT_EQ(command("CD:.."), ok);
    EXPECT_EQ(command("CD:/GAMES/DEEP/../DEEP"), ok);
    // The byte 0x5F goes up one level, as ".." does. Two of them lead from /Games/deep back to the
    // top, which the next header confirms.
    EXPECT_EQ(command("CD\x5f"), ok);
    EXPECT_EQ(command("CD\x5f"), ok);
    list = listing();
    list.resize(32);
    EXPECT_EQ(list, header_line("/"));
    EXPECT_EQ(command("CD:NOWHERE"), status_text(62, "FILE NOT FOUND"));
    EXPECT_EQ(command("CD:GAMES/DEEP/PROG"), status_text(62, "FILE NOT FOUND"));

    const char *configured = nullptr;
    ASSERT_EQ(resources_get_value("FSDevice8Dir", &configured), 0);
    EXPECT_EQ(std::string(configured), dir().path());
    EXPECT_STREQ(fsdevice_get_path(8), dir().path().c_str());
    char *after = ioutil_current_dir();
    EXPECT_STREQ(after, cwd);
    lib_free(after);
    lib_free(cwd);

    /* A new directory setting starts the unit at its top. */
    EXPECT_EQ(command("CD:GAMES"), ok);
    // The unit stands in Games, which the new directory does not have. Listing OTHER therefore
    // shows that the old position was dropped along with the old root.
    fsdevice_set_directory(dir(9).path().c_str(), 8);
    dir(9).write("other", "9");
    EXPECT_EQ(listed_names(listing()), std::vector<std::string>{"OTHER"});
}

TEST_F(FsDeviceTest, OpenAnswers)
{
    status();
    EXPECT_EQ(open(8, 2, "A*,S,W"), 2);
    EXPECT_EQ(status(), status_text(33, "SYNTAX ERROR"));
    EXPECT_EQ(open(8, 2, "MISSING,S,R"), 2);
    EXPECT_EQ(status(), status_text(62, "FILE NOT FOUND"));
    EXPECT_EQ(open(8, 2, bytes_t{}), 2); /* no name */

    /* A channel in use answers 2 and keeps its file. */
    dir().write("data", "abc");
    EXPECT_EQ(open(8, 2, "DATA,S,R"), 0);
    // The refused OPEN must not disturb the file already open on the channel; the read that
    // follows still gets "abc" from its start.
    EXPECT_EQ(open(8, 2, "DATA,S,R"), 2);
    EXPECT_EQ(text(read_all(8, 2)), "abc");
    EXPECT_EQ(close(8, 2), 0);
    EXPECT_EQ(close(8, 2), 2);
    EXPECT_EQ(fsdevice_read(drive(8), nullptr, 3), 2); /* nothing open */
}

TEST_F(FsDeviceTest, CaseAndPatternsOfPlainNames)
{
    dir().write("Mixed.Prg", "m");
    dir().write("zz-last", "z");
    dir(11).write("Mixed.Prg", "m");
    EXPECT_EQ(load(8, "MIXED.PRG"), "m");
    EXPECT_EQ(load(8, "ZZ*"), "z");
    EXPECT_EQ(load(8, "MI?ED*"), "m");
    /* A new file is made under the name exactly as typed, beside the
       file that differs in case. */
    EXPECT_EQ(save(11, "MIXED.PRG", "new"), 0);
    // Both spellings exist side by side, so this needs a host file system that tells upper and
    // lower case apart. Unit 11 saves plain host files in these tests, while unit 8 saves P00
    // files.
    EXPECT_EQ(TestTempDir::read(dir(11).file("mixed.prg")), "new");
    EXPECT_EQ(TestTempDir::read(dir(11).file("Mixed.Prg")), "m");
    EXPECT_EQ(command("S:MIXED.PRG"), status_text(1, "FILES SCRATCHED"));
    EXPECT_TRUE(list_dir(dir().path()) == std::vector<std::string>{"zz-last"});

    /* A pattern takes the first entry that is a file: directories and
       links are passed over, and a directory's name loads nothing. */
    mkdir(dir().file("zz-dir").c_str(), 0700);
    ASSERT_EQ(symlink("zz-last", dir().file("zz-link").c_str()), 0);
    EXPECT_EQ(load(8, "ZZ*"), "z");
    int rc = 0;
    EXPECT_EQ(load(8, "ZZ-DIR", &rc), "");
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(status(), status_text(62, "FILE NOT FOUND"));
}

TEST_F(FsDeviceTest, AppendAddsToAnExistingFileOnly)
{
    status();
    EXPECT_EQ(save(11, "LOG,S,W", "one", 2), 0);
    EXPECT_EQ(save(11, "LOG,S,A", "+two", 2), 0);
    EXPECT_EQ(TestTempDir::read(dir(11).file("log")), "one+two");
    // Appending to a missing file is refused at the open, and the directory listing below shows
    // that no empty file was made on the way.
    EXPECT_EQ(save(11, "NOLOG,S,A", "x", 2), 2);
    EXPECT_EQ(status(11), status_text(62, "FILE NOT FOUND"));
    EXPECT_TRUE(list_dir(dir(11).path()) == std::vector<std::string>{"log"});
    /* A P00 file too, behind its header. */
    EXPECT_EQ(save(8, "LOG,S,W", "one", 2), 0);
    EXPECT_EQ(save(8, "LOG,S,A", "+two", 2), 0);
    // The file is read back through the drive and not from the host, because the host file also
    // holds the P00 header.
    EXPECT_EQ(load(8, "LOG,S,R", nullptr, 2), "one+two");
}

TEST_F(FsDeviceTest, HideCbmFilesNeedsP00Conversion)
{
    EXPECT_EQ(resources_set_value("FSDevice9ConvertP00", 0), 0);
    EXPECT_NE(resources_set_value("FSDevice9HideCBMFiles", 1), 0);
    // The -1 is neither setting, so the 0 found afterwards must come from the resource: the
    // refused change left it off.
    int hide = -1;
    ASSERT_EQ(resources_get_value("FSDevice9HideCBMFiles", &hide), 0);
    EXPECT_EQ(hide, 0);
    EXPECT_EQ(resources_set_value("FSDevice9ConvertP00", 1), 0);
    EXPECT_EQ(resources_set_value("FSDevice9HideCBMFiles", 1), 0);
    /* Then plain files neither load nor list. */
    dir(9).write("plain", "p");
    EXPECT_EQ(save(9, "CBM", "c"), 0);
    EXPECT_EQ(load(9, "PLAIN"), "");
    EXPECT_EQ(listed_names(listing(9)), std::vector<std::string>{"CBM"});
}

/* ------------------------------------------------------------------------
 * Units and files */

TEST_F(FsDeviceTest, TwoUnitsReadOnTheSameChannelAtOnce)
{
    dir(8).write("a", "AAAAAAAA");
    dir(9).write("b", "bbbbbbbb");
    ASSERT_EQ(open(8, 2, "A,S,R"), 0);
    ASSERT_EQ(open(9, 2, "B,S,R"), 0);
    std::string got8, got9;
    // The reads alternate byte by byte, so a position or buffer shared between units, or kept by
    // channel number alone, would mix the two files.
    for (int i = 0; i < 8; i++) {
        BYTE b;
        ASSERT_EQ(fsdevice_read(drive(8), &b, 2), 0);
        got8.push_back((char)b);
        ASSERT_EQ(fsdevice_read(drive(9), &b, 2), 0);
        got9.push_back((char)b);
    }
    EXPECT_EQ(got8, "AAAAAAAA");
    EXPECT_EQ(got9, "bbbbbbbb");
    EXPECT_EQ(close(9, 2), 0);
    EXPECT_EQ(close(8, 2), 0);
    /* Copying from 8 to 9 on channel 2 both ways. */
    ASSERT_EQ(open(8, 2, "A,S,R"), 0);
    ASSERT_EQ(open(9, 2, "COPY,S,W"), 0);
    BYTE b;
    // The end answer comes on a read of its own after the last byte, so the loop copies all eight
    // bytes and nothing more.
    while (fsdevice_read(drive(8), &b, 2) == 0)
        ASSERT_EQ(fsdevice_write(drive(9), b, 2), 0);
    EXPECT_EQ(close(8, 2), 0);
    EXPECT_EQ(close(9, 2), 0);
    EXPECT_EQ(load(9, "COPY,S,R", nullptr, 2), "AAAAAAAA");
}

TEST_F(FsDeviceTest, PlainSavesNeverReplaceWithoutTheAt)
{
    status(11);
    dir(11).write("foo", "original bytes");
    EXPECT_EQ(save(11, "FOO", "new"), 2);
    EXPECT_EQ(status(11), status_text(63, "FILE EXISTS"));
    EXPECT_EQ(TestTempDir::read(dir(11).file("foo")), "original bytes");
    EXPECT_EQ(save(11, "@0:FOO", "new"), 0);
    EXPECT_EQ(status(11), ok);
    EXPECT_EQ(TestTempDir::read(dir(11).file("foo")), "new");
    // Replacing a file must not leave a second one, such as a temporary copy, beside it.
    EXPECT_TRUE(list_dir(dir(11).path()) == std::vector<std::string>{"foo"});
    EXPECT_EQ(save(11, "@:BAR", "bar"), 0); /* "@" for a file that is not there yet */
    EXPECT_EQ(TestTempDir::read(dir(11).file("bar")), "bar");
}

/* A host write that fails part-way: WRITE ERROR, and the entry is as it
   was before the OPEN (no half-written program stays behind). */
TEST_F(FsDeviceTest, FailedWritesLeaveNoHalfFile)
{
    status(11);
    dir(11).write("keep", "old program");
    std::string big(64 * 1024, 'x');
    struct Row {
        unsigned int unit;
        const char *name;
        const char *host;
        const char *before;
    } rows[] = {
        {11, "NEW", "new", "<missing>"},
        {11, "@0:KEEP", "keep", "old program"},
        {8, "NEW", "NEW.P00", "<missing>"},
    };
    // The three cases are a new plain file, a plain file being replaced, and a new P00 file. For a
    // file that should not exist, the expected text is the "<missing>" that TestTempDir::read
    // gives.
    for (const Row &r : rows) {
        int rc;
        {
            // The limit lives only in this block, so the status and the directories are checked
            // after it has gone. At 4,096 bytes it stops the 65,536-byte save part-way; save()
            // still closes the channel and returns -1.
            FileSizeLimit limit(4096);
            rc = save(r.unit, r.name, big);
        }
        EXPECT_EQ(rc, -1) << r.name;
        EXPECT_EQ(status(r.unit), status_text(25, "WRITE ERROR")) << r.name;
        EXPECT_EQ(TestTempDir::read(dir(r.unit).file(r.host)), r.before) << r.name;
    }
    EXPECT_TRUE(list_dir(dir(11).path()) == std::vector<std::string>{"keep"});
    EXPECT_TRUE(list_dir(dir(8).path()).empty());
}

TEST_F(FsDeviceTest, TapeFileLoadsAsItsFirstProgram)
{
    t64_archive_t a;
    a.entries = {{"FIRST", 0xC000, "the first program"}, {"SECOND", 0x0801, "the second"}};
    dir().write("game.t64", t64_build(a));
    TapEncoder enc;
    enc.cbm_program("ON TAPE", 0x0801, {1, 2, 3, 4, 5});
    dir().write("game.tap", enc.file());

    int rc = -1, last = 0;
    ASSERT_EQ(open(8, 0, "GAME.T64"), 0);
    // Two bytes of load address come first, low byte first, then the data of the first entry
    // alone. The explicit length is needed because the literal begins with a 0 byte.
    EXPECT_EQ(text(read_all(8, 0, &last)), std::string("\x00\xC0", 2) + "the first program");
    EXPECT_EQ(last, 0x40) << "0xC7 with 0x40 at the end";
    close(8, 0);
    EXPECT_EQ(load(8, "GAME.TAP", &rc), std::string("\x01\x08\x01\x02\x03\x04\x05", 7));
    EXPECT_EQ(rc, 0);
}

TEST_F(FsDeviceTest, BrokenTapeFileReadsAsPlainFile)
{
    /* A T64 header without room for its directory entry. */
    std::string t64 = std::string("C64S tape image file") + std::string(44, '\0') + "payload";
    // The text is 20 + 44 = 64 bytes of header with only 7 bytes after it. The load must return
    // all 71 bytes unchanged, with no load address put in front.
    dir().write("game.t64", t64);
    int rc = -1;
    EXPECT_EQ(load(8, "GAME.T64", &rc), t64);
    EXPECT_EQ(rc, 0);
}

/* ------------------------------------------------------------------------
 * The directory is a root */

TEST_F(FsDeviceTest, NothingLeavesTheRoot)
{
    // The unit's root is a directory inside this one, so there are known files just outside it to
    // reach for: "x", and "sentinel" with its data. Both links in the root point there.
    TestTempDir top;
    ASSERT_TRUE(top.ok());
    mkdir(top.file("root").c_str(), 0700);
    mkdir(top.file("root/sub").c_str(), 0700);
    mkdir(top.file("sentinel").c_str(), 0700);
    top.write("x", "top x");
    top.write("sentinel/data", "sentinel data");
    top.write("root/y", "root y");
    ASSERT_EQ(symlink("../sentinel", top.file("root/link").c_str()), 0);
    ASSERT_EQ(symlink("../sentinel/data", top.file("root/flink").c_str()), 0);
    fsdevice_set_directory(top.file("root").c_str(), 8);
    status();

    // Maps each entry of the top directory and of "sentinel" to its content and its modification
    // time in nanoseconds. A new or missing entry changes the keys, and a rewrite with the same
    // bytes still changes the time. "root" is itself an entry, so adding or removing a name in it
    // shows as well. lstat takes the times of a link and not of its target.
    auto snapshot = [&top]() {
        std::map<std::string, std::string> seen;
        for (const char *d : {"", "sentinel"}) {
            for (const std::string &n : list_dir(top.file(d))) {
                std::string p = top.file(std::string(d) + "/" + n);
                struct stat st;
                lstat(p.c_str(), &st);
                seen[p] = TestTempDir::read(p) + "|" + std::to_string(st.st_mtim.tv_sec) + "."
                          + std::to_string(st.st_mtim.tv_nsec);
            }
        }
        return seen;
    };
    auto before = snapshot();
    char *cwd = ioutil_current_dir();

    // The answer depends on what was tried: loads, listings, scratches and renames report 62,
    // saves 63 and directory commands 81. RD on a link is the exception in the table, with 80.
    const std::string refused_read = status_text(62, "FILE NOT FOUND");
    const std::string refused_write = status_text(63, "FILE EXISTS");
    const std::string refused_dir = status_text(81, "PERMISSION DENIED");
    struct Row {
        char kind; /* 'l' load, 'w' write on channel 2, 'c' command, '$' listing */
        bytes_t name;
        std::string answer;
    } rows[] = {
        {'l', pet("../x"), refused_read},
        {'l', pet("/../x"), refused_read},
        {'l', pet("a/b"), refused_read},
        {'l', pet(".."), refused_read},
        {'l', pet("LINK"), refused_read},
        {'l', pet("FLINK"), refused_read},
        {'l', {0x80, 0x80}, refused_read},       /* ".." once converted */
        {'l', {'Y', 0x00, 'Z'}, refused_read},   /* a 0 byte in a name */
        {'w', pet("../x,S,W"), refused_write},
        {'w', pet("@0:../x,S,W"), refused_write},
        {'w', pet("SUB/../../x,S,W"), refused_write},
        {'c', pet("CD:.."), refused_dir},
        {'c', pet("CD\x5f"), refused_dir},
        {'c', pet("CD:../sentinel"), refused_dir},
        {'c', pet("CD:/../sentinel"), refused_dir},
        {'c', pet("CD:SUB/../.."), refused_dir},
        {'c', pet("CD:LINK"), refused_dir},
        {'c', pet("/:.."), refused_dir},
        {'c', pet("MD:../x"), refused_dir},
        {'c', pet("MD:.."), refused_dir},
        {'c', {'M', 'D', ':', 'a', 0x00, 'b'}, refused_dir},
        {'c', pet("/:../x,1234,C"), refused_dir},
        {'c', pet("RD:.."), refused_dir},
        {'c', pet("RD:../sentinel"), refused_dir},
        {'c', pet("RD:LINK"), status_text(80, "DIRECTORY NOT EMPTY")},
        {'c', pet("S:../x"), refused_read},
        {'c', pet("S:../sentinel/data"), refused_read},
        {'c', pet("R:../x=Y"), refused_read},
        {'c', pet("R:Y=../x"), refused_read},
        {'c', pet("R:Z=FLINK/.."), refused_read},
        {'$', pet("$../*"), refused_read},
        {'$', pet("$LINK"), refused_read},
        {'$', pet("$LINK/*"), refused_read},
        {'$', pet("$:../*"), refused_read},
        {'$', pet("$SUB/../../*"), refused_read},
    };
    for (const Row &r : rows) {
        std::string answer;
        switch (r.kind) {
        case 'l':
        case '$':
            // A load and a listing are the same OPEN on channel 0. The channel is closed even
            // after the expected refusal, so a row that wrongly succeeds does not block the next
            // one.
            EXPECT_EQ(open(8, 0, r.name), 2) << text(r.name);
            close(8, 0);
            answer = status();
            break;
        case 'w':
            EXPECT_EQ(open(8, 2, r.name), 2) << text(r.name);
            close(8, 2);
            answer = status();
            break;
        default:
            answer = command(8, r.name);
            break;
        }
        EXPECT_EQ(answer, r.answer) << text(r.name);
    }

    EXPECT_EQ(snapshot(), before);
    std::vector<std::string> in_root = list_dir(top.file("root"));
    std::sort(in_root.begin(), in_root.end());
    EXPECT_EQ(in_root, (std::vector<std::string>{"flink", "link", "sub", "y"}));
    EXPECT_EQ(TestTempDir::read(top.file("root/y")), "root y");
    /* The listing leaves the links out. */
    std::vector<std::string> names = listed_names(listing());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SUB", "Y"}));
    char *after = ioutil_current_dir();
    EXPECT_STREQ(after, cwd);
    lib_free(after);
    lib_free(cwd);

    /* Inside the root all of it works. */
    EXPECT_EQ(command("CD:SUB"), ok);
    EXPECT_EQ(command("CD:.."), ok);
    const char *configured = nullptr;
    ASSERT_EQ(resources_get_value("FSDevice8Dir", &configured), 0);
    EXPECT_EQ(std::string(configured), top.file("root"));
}

/* The host's permission errors as DOS status 81 and the "<" of entries
   that cannot be written, run as an ordinary user. */
TEST_F(FsDeviceTest, PermissionErrors)
{
    mkdir(dir().file("ro").c_str(), 0700);
    mkdir(dir().file("ro/inner").c_str(), 0700);
    dir().write("ro/file", "f");
    dir().write("ro/other", "o");
    // This file is writable but lies in a directory that will not be. Scratching and renaming it
    // must still fail, because the host asks for write permission on the directory, while the
    // listing shows it without "<", which goes by the file itself.
    chmod(dir().file("ro/other").c_str(), 0666);
    mkdir(dir().file("locked").c_str(), 0000);
    chmod(dir().path().c_str(), 0777);
    // This comes after the files of "ro" are made: an ordinary user cannot create entries in a
    // directory of mode 0555.
    chmod(dir().file("ro").c_str(), 0555);
    chmod(dir().file("ro/file").c_str(), 0444);
    status();

    // Runs in the child process of EXPECT_EXIT, where a failed gtest check would not reach the
    // parent. Mismatches are therefore printed to stderr and counted, and the exit code carries
    // the result: 0 for none, 1 for some, 2 when the user could not be changed.
    auto run = []() {
        // Root passes the host's permission checks, so the child gives up its rights first. The
        // groups go before the user, since after setuid it may no longer change them.
        if (geteuid() == 0
            && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            fprintf(stderr, "cannot become nobody\n");
            _exit(2);
        }
        const std::string denied = status_text(81, "PERMISSION DENIED");
        int failures = 0;
        auto expect = [&failures](const std::string &what, const std::string &got,
                                  const std::string &want) {
            if (got != want) {
                fprintf(stderr, "%s: got '%s', want '%s'\n", what.c_str(), got.c_str(),
                        want.c_str());
                failures++;
            }
        };
        expect("cd locked", command("CD:LOCKED"), denied);
        // Mode 0555 still allows entering, and the commands and the listing below then work inside
        // "ro".
        expect("cd ro", command("CD:RO"), ok);
        expect("md", command("MD:NEW"), denied);
        expect("rd", command("RD:INNER"), denied);
        expect("scratch", command("S:OTHER"), denied);
        expect("rename", command("R:NEWNAME=OTHER"), denied);
        bytes_t list = listing();
        std::string all(list.begin(), list.end());
        std::string marked = "\"FILE\"" + std::string(13, ' ') + "PRG<";
        std::string unmarked = "\"OTHER\"" + std::string(12, ' ') + "PRG ";
        // When the entry is not found, the whole listing is passed on instead, so the message
        // shows what was really listed.
        expect("marked", all.find(marked) != std::string::npos ? marked : all, marked);
        expect("unmarked", all.find(unmarked) != std::string::npos ? unmarked : all, unmarked);
        _exit(failures == 0 ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
