/* imagecontents_test.cpp - listings of disk images: the text of a blank
 * disk in both forms, every directory type byte, a listing with files,
 * directory chains that loop or leave the disk, an image made by cc1541
 * against the listing cc1541 prints, the n-th file's name, the units the
 * disk reader serves (a real unit's over the bus), and the screen-code
 * lines; the parser of "$" bytes against the virtual drive's own listing,
 * cut at every length; tapes: a T64 archive and a TAP file with standard
 * and turbo programs and a data file. */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/machinebus.h"
#include "framework/lib.h"
#include "storage/attach.h"
#include "storage/charset.h"
#include "storage/imagecontents.h"
#include "storage/serial.h"
#include "storage/tap.h"
#include "storage/vdrive_fixture.h"
#include "support/hosttools.h"
#include "support/t64builder.h"
#include "support/tapencoder.h"

namespace
{

/* A string made by the module, freed. "<NULL>" for none. */
std::string take(char *s)
{
    std::string out = s != nullptr ? s : "<NULL>";
    lib_free(s);
    return out;
}

std::string a0(int count)
{
    return std::string((size_t)count, '\xA0');
}

/* A formatted D64 "TEST,AB" whose first directory block gets entries of
   (type byte, name, blocks), then closed, so that the listing reads the
   file. */
struct DirEntry {
    BYTE type;
    std::string name;
    int blocks;
};

class ListedDisk {
  public:
    explicit ListedDisk(const std::vector<DirEntry> &entries = {})
    {
        if (!entries.empty()) {
            BYTE block[256];
            memcpy(block, unit_.sector(18, 1), sizeof block);
            for (size_t i = 0; i < entries.size(); i++) {
                BYTE *slot = block + 32 * i;
                slot[2] = entries[i].type;
                slot[3] = 17;
                memset(slot + 5, 0xA0, 16);
                memcpy(slot + 5, entries[i].name.data(), entries[i].name.size());
                slot[30] = (BYTE)(entries[i].blocks & 0xFF);
                slot[31] = (BYTE)(entries[i].blocks >> 8);
            }
            unit_.put_sector(18, 1, block);
        }
        unit_.detach();
    }

    /* A block of the closed file changed in place. */
    void patch(unsigned int track, unsigned int sector, size_t offset, const bytes_t &bytes)
    {
        bytes_t data = slurp(path());
        memcpy(data.data() + d64_offset(track, sector) + offset, bytes.data(), bytes.size());
        spit(path(), data);
    }

    const std::string &path() const { return unit_.path(); }
    DriveOnImage &unit() { return unit_; }

  private:
    static size_t d64_offset(unsigned int track, unsigned int sector)
    {
        size_t blocks = 0;
        for (unsigned int t = 1; t < track; t++)
            blocks += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
        return (blocks + sector) * 256;
    }

    DriveOnImage unit_;
};

/* ---- rendering ---- */

TEST(ImageContentsDisk, ABlankDiskInBothForms)
{
    ListedDisk disk;
    EXPECT_EQ(take(imagecontents_read_string(IMAGECONTENTS_DISK, disk.path().c_str(), 0, 1)),
              "0 \"test            \" ab 2a\n(Empty image.)\n664 BLOCKS FREE.\n");
    EXPECT_EQ(take(imagecontents_read_string(IMAGECONTENTS_DISK, disk.path().c_str(), 0, 0)),
              "0 \"TEST" + a0(12) + "\" AB\xA0" "2A\n(EMPTY IMAGE.)\n664 BLOCKS FREE.\n");
    /* Any medium tries the disk first. */
    EXPECT_EQ(take(imagecontents_read_string(IMAGECONTENTS_ANY, disk.path().c_str(), 0, 1)),
              "0 \"test            \" ab 2a\n(Empty image.)\n664 BLOCKS FREE.\n");

    imagecontents_t *c = imagecontents_read(IMAGECONTENTS_DISK, disk.path().c_str(), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string((char *)c->name), "TEST" + a0(12));
    EXPECT_EQ(std::string((char *)c->id), "AB\xA0" "2A");
    EXPECT_EQ(c->blocks_free, 664);
    EXPECT_EQ(c->files, nullptr);
    imagecontents_destroy(c);
}

TEST(ImageContentsDisk, EveryDirectoryTypeByte)
{
    struct {
        BYTE type;
        const char *text;
    } cases[] = {
        {0x82, " PRG "}, {0x02, "*PRG "}, {0xC2, " PRG<"}, {0x80, " DEL "}, {0x81, " SEQ "},
        {0x83, " USR "}, {0x84, " REL "}, {0x85, " CBM "}, {0x86, "  "},    {0x47, "*<"},
        {0x41, "*SEQ<"},
    };
    for (auto &k : cases) {
        ListedDisk disk({{k.type, "FILE", 3}});
        imagecontents_t *c = imagecontents_read(IMAGECONTENTS_DISK, disk.path().c_str(), 0);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->files, nullptr);
        EXPECT_EQ(std::string((char *)c->files->type), k.text) << std::hex << (int)k.type;
        EXPECT_EQ(c->files->next, nullptr);
        imagecontents_destroy(c);
    }
}

TEST(ImageContentsDisk, FilesInDirectoryOrderAndTheirLines)
{
    /* A free entry between two files is no file. */
    ListedDisk disk({{0x82, "ONE", 2}, {0x00, "GONE", 9}, {0x81, "SIXTEEN CHARS 16", 12345},
                     {0xC2, "", 0}});
    imagecontents_t *c = imagecontents_read(IMAGECONTENTS_DISK, disk.path().c_str(), 0);
    ASSERT_NE(c, nullptr);
    std::vector<std::string> names;
    std::vector<int> blocks;
    const imagecontents_file_t *last = nullptr;
    for (const imagecontents_file_t *f = c->files; f != nullptr; f = f->next) {
        EXPECT_EQ(f->prev, last);
        names.push_back((const char *)f->name);
        blocks.push_back(f->blocks);
        last = f;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ONE" + a0(13), "SIXTEEN CHARS 16", a0(16)}));
    EXPECT_EQ(blocks, (std::vector<int>{2, 12345, 0}));

    /* Block counts in five columns, the name cut at its fill, padded to 16
       characters. */
    EXPECT_EQ(take(imagecontents_to_string(c, 0)),
              "0 \"TEST" + a0(12) + "\" AB\xA0" "2A\n"
              "2     \"ONE\"               PRG \n"
              "12345 \"SIXTEEN CHARS 16\"  SEQ \n"
              "0     \"\"                  PRG<\n"
              "664 BLOCKS FREE.\n");
    EXPECT_EQ(take(imagecontents_to_string(c, 1)),
              "0 \"test            \" ab 2a\n"
              "2     \"one\"               prg \n"
              "12345 \"sixteen chars 16\"  seq \n"
              "0     \"\"                  prg<\n"
              "664 BLOCKS FREE.\n");

    /* The same lines in screen codes. */
    imagecontents_screencode_t *lines = imagecontents_to_screencode_lines(c);
    std::vector<std::string> text;
    for (const imagecontents_screencode_t *l = lines; l != nullptr; l = l->next)
        text.push_back(std::string((const char *)l->line, l->length));
    imagecontents_screencode_lines_destroy(lines);
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "0 \"\x14\x05\x13\x14" + std::string(12, '\x60') + "\" \x01\x02\x60" "2\x01");
    EXPECT_EQ(text[1], "2     \"\x0F\x0E\x05\"               \x10\x12\x07 ");
    EXPECT_EQ(text[4], "664 \x02\x0C\x0F\x03\x0B\x13 \x06\x12\x05\x05.");
    imagecontents_destroy(c);

    /* A listing without a block count has no blocks-free line. */
    imagecontents_t *tape = imagecontents_new();
    memcpy(tape->name, "TAPE", 5);
    EXPECT_EQ(take(imagecontents_to_string(tape, 1)), "0 \"tape\" \n(Empty image.)\n");
    imagecontents_destroy(tape);
}

/* ---- failures ---- */

TEST(ImageContentsDisk, ADirectoryChainThatLoopsOrLeavesTheDiskGivesNoListing)
{
    /* 18/1 links to 18/4, which links back to 18/1. */
    ListedDisk loop({{0x82, "ONE", 1}});
    loop.patch(18, 1, 0, {18, 4});
    loop.patch(18, 4, 0, {18, 1});
    EXPECT_EQ(imagecontents_read(IMAGECONTENTS_DISK, loop.path().c_str(), 0), nullptr);

    /* A block that links to itself. */
    ListedDisk self({{0x82, "ONE", 1}});
    self.patch(18, 1, 0, {18, 1});
    EXPECT_EQ(imagecontents_read(IMAGECONTENTS_DISK, self.path().c_str(), 0), nullptr);

    /* A link past the last track or sector is a block that cannot be read. */
    for (bytes_t link : {bytes_t{36, 0}, bytes_t{18, 19}}) {
        ListedDisk off({{0x82, "ONE", 1}});
        off.patch(18, 1, 0, link);
        EXPECT_EQ(imagecontents_read(IMAGECONTENTS_DISK, off.path().c_str(), 0), nullptr)
            << (int)link[0] << "/" << (int)link[1];
    }

    /* A chain that runs on without looping is read to its end. */
    ListedDisk longer({{0x82, "ONE", 1}});
    longer.patch(18, 1, 0, {18, 4});
    longer.patch(18, 4, 0, {0, 0xFF});
    longer.patch(18, 4, 2, {0x81});
    longer.patch(18, 4, 5, pet("TWO"));
    imagecontents_t *c = imagecontents_read(IMAGECONTENTS_DISK, longer.path().c_str(), 0);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->files, nullptr);
    ASSERT_NE(c->files->next, nullptr);
    EXPECT_EQ(std::string((char *)c->files->next->name, 3), "TWO");
    imagecontents_destroy(c);

    TestTempDir dir;
    for (const std::string &bad : {dir.file("missing.d64"), dir.write("short.d64", "abc")})
        EXPECT_EQ(imagecontents_read(IMAGECONTENTS_DISK, bad.c_str(), 0), nullptr) << bad;
    EXPECT_EQ(imagecontents_read(IMAGECONTENTS_DISK, nullptr, 0), nullptr);
    EXPECT_EQ(imagecontents_read(7, loop.path().c_str(), 0), nullptr);
}

/* ---- by number ---- */

TEST(ImageContentsDisk, TheNthFileKeepsItsFill)
{
    ListedDisk disk({{0x82, "ONE", 2}, {0x81, "TWO", 1}});
    const char *p = disk.path().c_str();
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_DISK, p, 0, 1)), "ONE" + a0(13));
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_ANY, p, 0, 2)), "TWO" + a0(13));
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_DISK, p, 0, 0)), "<NULL>");
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_DISK, p, 0, 3)), "<NULL>");
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_DISK, p, 0, -1)), "<NULL>");
    EXPECT_EQ(take(imagecontents_filename_by_number(5, p, 0, 1)), "<NULL>");
}

/* ---- units ---- */

TEST(ImageContentsDisk, UnitsTheDiskReaderServes)
{
    ListedDisk disk({{0x82, "ONE", 2}});
    const char *p = disk.path().c_str();
    auto listed = [&](int unit) {
        imagecontents_t *c = imagecontents_disk_read(p, unit);
        bool ok = c != nullptr;
        imagecontents_destroy(c);
        return ok;
    };
    /* Units that are no real device read the image file. */
    for (int unit : {0, 1, 7, 8, 11, 12, 15})
        EXPECT_TRUE(listed(unit)) << unit;
    for (int unit : {-1, 16, 100})
        EXPECT_FALSE(listed(unit)) << unit;

    /* A raw unit lists its own disk, whatever file is named. */
    TestImage own(disk.path(), 1);
    ASSERT_EQ(own.open(), 0);
    vdrive_t *unit8 = attach_get_vdrive(8);
    ASSERT_EQ(vdrive_attach_image(own.get(), 8, unit8), 0);
    unit8->image = own.get();
    serial_device_set_type(ATTACH_DEVICE_RAW, 8);
    imagecontents_t *c = imagecontents_disk_read("no such file", 8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string((char *)c->files->name, 3), "ONE");
    imagecontents_destroy(c);
    EXPECT_EQ(attach_get_vdrive(8)->image, own.get()) << "the unit keeps its disk";
    /* A real unit's listing comes over the bus: "$" read through the
       unit's channel operations, here the virtual drive's; an empty slot
       gives nothing. */
    machine_bus_slots_init();
    serial_device_set_type(ATTACH_DEVICE_REAL, 8);
    EXPECT_FALSE(listed(8));
    ASSERT_EQ(vdrive_iec_attach(8, "CBM Disk Drive"), 0);
    serial_device_set_type(ATTACH_DEVICE_REAL, 8);
    c = imagecontents_disk_read("no such file", 8);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string((char *)c->files->name, 3), "ONE");
    EXPECT_EQ(c->files->blocks, 2);
    imagecontents_destroy(c);
    machine_bus_detach_device(8);
    serial_device_set_type(ATTACH_DEVICE_FS, 8);
    vdrive_detach_image(own.get(), 8, unit8);
    unit8->image = nullptr;
}

/* ---- a peer's image ---- */

/* cc1541 prints the directory of the image it wrote: "0 " and the quoted
   name and ID in reverse video, a line per file (blocks, quoted name,
   type with '*' and '<'), and the blocks free. */
TEST(ImageContentsDisk, AnImageWrittenByCc1541ListsWhatCc1541Prints)
{
    if (!have_tool("cc1541"))
        GTEST_SKIP() << "cc1541 is not installed";
    TestTempDir dir;
    std::string a = dir.write("a", std::string(300, 'a')), b = dir.write("b", std::string(1000, 'b')),
                c = dir.write("c", std::string(5000, 'c'));
    std::string image = dir.file("peer.d64"), out = dir.file("out");
    ASSERT_EQ(run_tool({"cc1541", "-n", "peer disk", "-i", "zm 2a", "-f", "one", "-w", a, "-f",
                        "two words", "-T", "SEQ", "-w", b, "-f", "locked", "-P", "-w", c, "-f",
                        "open", "-O", "-w", a, "-f", "user", "-T", "USR", "-w", a, "-f",
                        "sixteen chars 16", "-w", b, image},
                       out.c_str()),
              0);

    /* Its lines without the terminal's escape sequences. */
    std::string printed = TestTempDir::read(out), plain, expected;
    for (size_t i = 0; i < printed.size(); i++) {
        if (printed[i] == '\x1b')
            i = printed.find('m', i);
        else
            plain.push_back(printed[i]);
        if (i == std::string::npos)
            break;
    }
    auto trim = [](std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        s.erase(0, s.find_first_not_of(' '));
        return s;
    };
    std::istringstream lines(plain);
    for (std::string line; std::getline(lines, line);) {
        size_t open = line.find('"'), close = line.rfind('"');
        const std::string free = " blocks free.";
        if (line.size() > free.size() && line.compare(line.size() - free.size(), free.size(), free) == 0)
            expected += "free " + line.substr(0, line.size() - free.size()) + "\n";
        else if (open == std::string::npos || close == open)
            continue;
        else if (expected.empty())
            expected += "name " + line.substr(open + 1, close - open - 1) + " id "
                        + line.substr(close + 2) + "\n";
        else
            expected += trim(line.substr(0, open)) + " " + line.substr(open + 1, close - open - 1) + " "
                        + trim(line.substr(close + 1)) + "\n";
    }

    imagecontents_t *contents = imagecontents_read(IMAGECONTENTS_DISK, image.c_str(), 0);
    ASSERT_NE(contents, nullptr);
    auto ascii = [](const BYTE *pet, size_t max) {
        std::string s;
        for (size_t i = 0; i < max && pet[i] != 0 && pet[i] != 0xA0; i++)
            s.push_back((char)charset_petscii_to_ascii(pet[i], 0));
        return s;
    };
    std::string listed;
    std::string name((const char *)contents->name), id((const char *)contents->id);
    for (char &ch : name)
        ch = (char)charset_petscii_to_ascii((BYTE)ch, 0);
    for (char &ch : id)
        ch = (char)charset_petscii_to_ascii((BYTE)ch, 0);
    listed += "name " + name + " id " + id + "\n";
    for (const imagecontents_file_t *f = contents->files; f != nullptr; f = f->next) {
        listed += std::to_string(f->blocks) + " " + ascii(f->name, 16) + " " + trim(ascii(f->type, 6))
                  + "\n";
    }
    listed += "free " + std::to_string(contents->blocks_free) + "\n";
    imagecontents_destroy(contents);

    EXPECT_EQ(listed, expected) << printed;
    EXPECT_NE(expected.find("2 open *prg\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("20 locked prg<\n"), std::string::npos) << expected;
}

/* ---- listings sent by a drive ---- */

/* The "$" bytes of the virtual drive parse into the names the listing
   shows (without their fill; the header's fill as spaces), the blocks and
   the free blocks; cut at any length the parser stops with a part of
   them. */
TEST(ImageContentsListing, TheVirtualDrivesListingParsesIntoTheDiskReadersFiles)
{
    DriveOnImage unit(DISKIMAGE_TYPE_D64, "LISTED DISK,ZM");
    ASSERT_EQ(unit->save("ONE", bytes_t(300, 1)), 0);
    ASSERT_EQ(unit->save("SIXTEEN CHARS 16", bytes_t(1000, 2)), 0);
    ASSERT_EQ(unit->save("DATA,S", bytes_t(10, 3)), 0);
    ASSERT_EQ(unit->save("A\"QUOTE", bytes_t(1, 4)), 0);
    bytes_t listing = unit->load("$");
    ASSERT_GT(listing.size(), 100u);
    unit.detach();

    imagecontents_t *disk = imagecontents_read(IMAGECONTENTS_DISK, unit.path().c_str(), 0);
    ASSERT_NE(disk, nullptr);
    std::vector<std::string> names;
    std::vector<int> blocks;
    for (const imagecontents_file_t *f = disk->files; f != nullptr; f = f->next) {
        std::string n((const char *)f->name);
        names.push_back(n.substr(0, n.find('\xA0')));
        blocks.push_back(f->blocks);
    }
    std::string header((const char *)disk->name);
    for (char &ch : header)
        if (ch == '\xA0')
            ch = ' ';
    int blocks_free = disk->blocks_free;
    imagecontents_destroy(disk);
    ASSERT_EQ(names.size(), 4u);

    /* The name with a quote in it ends at the quote, as a C64 shows it. */
    std::vector<std::string> shown = names;
    shown[3] = "A";
    for (size_t cut = 0; cut <= listing.size(); cut++) {
        bytes_t part(listing.begin(), listing.begin() + (long)cut);
        imagecontents_t *c = imagecontents_parse_listing(part.data(), part.size());
        ASSERT_NE(c, nullptr);
        size_t i = 0;
        for (const imagecontents_file_t *f = c->files; f != nullptr; f = f->next, i++) {
            ASSERT_LT(i, shown.size()) << cut;
            EXPECT_EQ(std::string((const char *)f->name), shown[i]) << cut;
            EXPECT_EQ(f->blocks, blocks[i]) << cut;
            EXPECT_EQ(f->type[0], 0) << cut;
        }
        EXPECT_TRUE(c->name[0] == 0 || std::string((const char *)c->name) == header) << cut;
        EXPECT_EQ(c->id[0], 0);
        if (cut == listing.size()) {
            EXPECT_EQ(std::string((const char *)c->name), header);
            EXPECT_EQ(i, shown.size());
            EXPECT_EQ(c->blocks_free, blocks_free);
        } else {
            EXPECT_TRUE(c->blocks_free == -1 || c->blocks_free == blocks_free) << cut;
        }
        imagecontents_destroy(c);
    }
}

TEST(ImageContentsListing, BrokenLinesEndTheListing)
{
    auto parse = [](const bytes_t &b) {
        imagecontents_t *c = imagecontents_parse_listing(b.data(), b.size());
        std::string s = take(imagecontents_to_string(c, 0));
        imagecontents_destroy(c);
        return s;
    };
    bytes_t header = {0x01, 0x04, 1, 1, 0, 0, 0x12, '"', 'D', '"', ' ', 'I', 'D', 0};
    auto with = [&](const bytes_t &more) {
        bytes_t b = header;
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    /* A whole listing; then a zero link ends it before the blocks-free
       line. */
    EXPECT_EQ(parse(with({1, 1, 3, 0, ' ', '"', 'F', '"', ' ', 'P', 0, 1, 1, 9, 0, 'B', 0})),
              "0 \"D\" \n3     \"F\"                \n9 BLOCKS FREE.\n");
    EXPECT_EQ(parse(with({0, 0, 3, 0, ' ', '"', 'F', '"', 0})), "0 \"D\" \n(EMPTY IMAGE.)\n");
    /* A name of 17 characters, and a line that runs past 40 characters
       after its name, end the listing there. */
    bytes_t long_name = {1, 1, 3, 0, '"'};
    long_name.insert(long_name.end(), 17, 'N');
    long_name.insert(long_name.end(), {'"', 0});
    EXPECT_EQ(parse(with(long_name)), "0 \"D\" \n(EMPTY IMAGE.)\n");
    bytes_t long_rest = {1, 1, 3, 0, '"', 'F', '"'};
    long_rest.insert(long_rest.end(), 41, ' ');
    long_rest.push_back(0);
    EXPECT_EQ(parse(with(long_rest)), "0 \"D\" \n(EMPTY IMAGE.)\n");
    bytes_t rest_40 = {1, 1, 3, 0, '"', 'F', '"'};
    rest_40.insert(rest_40.end(), 40, ' ');
    rest_40.push_back(0);
    EXPECT_EQ(parse(with(rest_40)), "0 \"D\" \n3     \"F\"                \n");
    EXPECT_EQ(parse({}), "0 \"\" \n(EMPTY IMAGE.)\n");
}

/* ---- tapes ---- */

/* The files of a tape as "name|type|blocks" lines. */
std::string tape_files(const imagecontents_t *c)
{
    std::string out;
    for (const imagecontents_file_t *f = c->files; f != nullptr; f = f->next)
        out += std::string((const char *)f->name) + "|" + (const char *)f->type + "|"
               + std::to_string(f->blocks) + "\n";
    return out;
}

TEST(ImageContentsTape, AT64ArchiveListsItsPrograms)
{
    TestTempDir dir;
    t64_archive_t archive;
    archive.max_entries = 4;
    archive.entries = {{"FIRST", 0x0801, std::string(2000, 'a')},
                       {"FREE", 0x0801, "", 0},
                       {"SECOND ONE", 0xC000, std::string(254, 'b')},
                       {"SHORT", 0x1000, std::string(1, 'c')}};
    std::string path = dir.write("archive.t64", t64_build(archive));

    imagecontents_t *c = imagecontents_read(IMAGECONTENTS_TAPE, path.c_str(), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string((const char *)c->name), "ZEMU TEST TAPE  ");
    EXPECT_EQ(c->id[0], 0);
    EXPECT_EQ(c->blocks_free, -1);
    /* Blocks as a disk stores the bytes: 2,000 / 254 + 1 = 8; an end 254
       bytes after the start needs a second block. */
    EXPECT_EQ(tape_files(c), "FIRST           | PRG |8\n"
                             "SECOND ONE      | PRG |2\n"
                             "SHORT           | PRG |1\n");
    EXPECT_EQ(take(imagecontents_to_string(c, 0)),
              "0 \"ZEMU TEST TAPE  \" \n"
              "8     \"FIRST           \"  PRG \n"
              "2     \"SECOND ONE      \"  PRG \n"
              "1     \"SHORT           \"  PRG \n");
    imagecontents_destroy(c);

    /* Any medium: not a disk, so a tape. */
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_ANY, path.c_str(), 0, 2)),
              "SECOND ONE      ");
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_TAPE, path.c_str(), 0, 4)),
              "<NULL>");
    EXPECT_EQ(imagecontents_read(IMAGECONTENTS_DISK, path.c_str(), 0), nullptr);

    ListedDisk disk;
    EXPECT_EQ(imagecontents_read(IMAGECONTENTS_TAPE, disk.path().c_str(), 0), nullptr);
    EXPECT_EQ(imagecontents_read(IMAGECONTENTS_TAPE, nullptr, 0), nullptr);
}

TEST(ImageContentsTape, ATapFileListsStandardTurboAndDataFiles)
{
    /* The C64's pulse classes in cycles, as the machine hands them over. */
    tap_set_thresholds(288, 432, 440, 584, 592, 800);
    TapEncoder enc;
    enc.cbm_program("STANDARD", 0x0801, tapencoder_pattern(2000));
    /* A turbo file's end is its last byte: 2,001 bytes end 2,000 after
       the start. */
    enc.turbo_program("TURBO", 0x2000, tapencoder_pattern(2001, 7));
    enc.cbm_data_file("NOTES", tapencoder_pattern(300, 3));
    enc.cbm_header_block(5);
    TestTempDir dir;
    std::string path = dir.file("mixed.tap");
    ASSERT_TRUE(enc.write(path));

    imagecontents_t *c = imagecontents_read(IMAGECONTENTS_ANY, path.c_str(), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string((const char *)c->name), "C64-TAPE-RAW");
    EXPECT_EQ(c->blocks_free, -1);
    EXPECT_EQ(tape_files(c), "STANDARD        | PRG |8\n"
                             "TURBO           |TPRG |8\n"
                             "NOTES           | SEQ |0\n");
    std::string text = take(imagecontents_to_string(c, 1));
    EXPECT_EQ(text.find("blocks free"), std::string::npos) << text;
    EXPECT_EQ(text.find("BLOCKS FREE"), std::string::npos) << text;
    imagecontents_destroy(c);
    EXPECT_EQ(take(imagecontents_filename_by_number(IMAGECONTENTS_TAPE, path.c_str(), 0, 2)),
              "TURBO           ");
}

} // namespace
