/* Tests of the virtual drive against Debian's cc1541 and cbmconvert: disks
 * the drive formats and writes unpack in cbmconvert byte for byte, a D64
 * passes cc1541's validation and takes a file from it, and disks the
 * tools write list in the drive as the tools report and read back. */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "storage/charset.h"
#include "storage/cbmdos.h"
#include "storage/vdrive_fixture.h"
#include "support/hosttools.h"

namespace
{

/* One directory entry as a tool shows it: the name in ASCII, the type in
   lower case, the block count. */
struct entry_t {
    std::string name, type;
    unsigned int blocks;
    bool operator==(const entry_t &o) const
    {
        return name == o.name && type == o.type && blocks == o.blocks;
    }
};

std::ostream &operator<<(std::ostream &os, const entry_t &e)
{
    return os << e.blocks << " \"" << e.name << "\" " << e.type;
}

/* The entries of the drive's "$" listing, with the raw name bytes of each
   for loading it. */
std::vector<entry_t> drive_listing(TestDrive &drive, std::vector<bytes_t> *raw = nullptr)
{
    std::vector<entry_t> entries;
    EXPECT_EQ(drive.open(0, "$"), 0);
    bytes_t list = drive.read_all(0);
    drive.close(0);
    for (size_t at = 32; at + 64 <= list.size(); at += 32) {
        const BYTE *text = list.data() + at + 4;
        const BYTE *open = (const BYTE *)memchr(text, '"', 27);
        const BYTE *close = open != nullptr ? (const BYTE *)memchr(open + 1, '"', 17) : nullptr;
        if (close == nullptr) {
            ADD_FAILURE() << "listing line without a quoted name";
            continue;
        }
        entry_t e;
        for (const BYTE *p = open + 1; p < close; p++)
            e.name.push_back((char)charset_petscii_to_ascii(*p, 0));
        for (int i = 0; i < 3; i++)
            e.type.push_back((char)tolower(open[19 + i]));
        e.blocks = list[at + 2] | (list[at + 3] << 8);
        entries.push_back(e);
        if (raw != nullptr)
            raw->push_back(bytes_t(open + 1, close));
    }
    return entries;
}

/* The listing cc1541 prints of an image. */
std::vector<entry_t> cc1541_listing(const std::string &dir, const std::string &image)
{
    std::string out = dir + "/listing.txt";
    EXPECT_EQ(run_tool_in(dir, {"cc1541", image}, out.c_str()), 0);
    std::vector<entry_t> entries;
    FILE *f = fopen(out.c_str(), "r");
    if (f == nullptr)
        return entries;
    char line[256];
    while (fgets(line, sizeof line, f) != nullptr) {
        unsigned int blocks;
        char name[64], type[8];
        if (line[0] == '0' || sscanf(line, "%u \"%63[^\"]\" %7s", &blocks, name, type) != 3)
            continue;
        entries.push_back({name, type, blocks});
    }
    fclose(f);
    return entries;
}

/* The same file names with the same bytes; the bytes are not printed. */
void expect_same_files(const std::map<std::string, bytes_t> &got,
                       const std::map<std::string, bytes_t> &want, const std::string &what)
{
    std::vector<std::string> got_names, want_names;
    for (auto &g : got)
        got_names.push_back(g.first);
    for (auto &w : want)
        want_names.push_back(w.first);
    EXPECT_EQ(got_names, want_names) << what;
    for (auto &w : want) {
        auto g = got.find(w.first);
        if (g != got.end()) {
            EXPECT_TRUE(g->second == w.second) << what << ": " << w.first << " differs";
        }
    }
}

struct peer_format_t {
    int type;
    const char *suffix;  /* file name extension of the tools */
    const char *convert; /* cbmconvert's option */
    unsigned int big;    /* bytes of a file reaching far across the disk */
};

const peer_format_t kFormats[] = {
    {DISKIMAGE_TYPE_D64, "d64", "-D4", 254 * 400},
    {DISKIMAGE_TYPE_D71, "d71", "-D7", 254 * 800},
    {DISKIMAGE_TYPE_D81, "d81", "-D8", 254 * 1200},
};

TEST(VdrivePeerTest, DisksWrittenHereUnpackInThePeers)
{
    if (!have_tool("cbmconvert") || !have_tool("cc1541"))
        GTEST_SKIP() << "cbmconvert or cc1541 is not installed";
    for (const peer_format_t &f : kFormats) {
        DriveOnImage disk(f.type, "ZEMU DISK,ZM", (std::string("zemu.") + f.suffix).c_str());
        TestDrive &drive = disk.drive();
        std::map<std::string, bytes_t> want;
        struct {
            const char *name, *file;
            size_t size;
        } files[] = {
            {"FIRST", "first.prg", 1000},    {"GONE", "gone.prg", 5000},
            {"BIG", "big.prg", f.big},       {"DATA,S,W", "data.seq", 3000},
            {"TINY", "tiny.prg", 1},         {"EXACT", "exact.prg", 254 * 3},
        };
        unsigned int seed = 40;
        for (auto &file : files) {
            bytes_t data = noise(file.size, seed++);
            ASSERT_EQ(drive.save(file.name, data, file.name[0] == 'D' ? 2 : 1), 0)
                << f.suffix << " " << file.name;
            want[file.file] = data;
        }
        drive.command("S:GONE");
        EXPECT_EQ(drive.status(), "01,FILES SCRATCHED,01,00\r") << f.suffix;
        want.erase("gone.prg");
        drive.command("V");
        EXPECT_EQ(drive.status(), "00, OK,00,00\r") << f.suffix;
        disk.detach();

        expect_same_files(cbmconvert_unpack(disk.dir().path(), disk.path()), want, f.suffix);

        /* cc1541's validation judges D64 images only (its own D71 and D81
           fail it): the BAM must match the files exactly before it adds
           one. */
        if (f.type == DISKIMAGE_TYPE_D64) {
            std::string extra = disk.dir().file("extra.prg");
            spit(extra, noise(4321, 77));
            EXPECT_EQ(run_tool_in(disk.dir().path(), {"cc1541", "-q", "-V", "-f", "extra", "-w",
                                                     "extra.prg", disk.path()}),
                      0);
            want["extra.prg"] = noise(4321, 77);
            expect_same_files(cbmconvert_unpack(disk.dir().path(), disk.path()), want,
                              "after cc1541");
        }
    }
}

TEST(VdrivePeerTest, DisksWrittenByThePeersListAndRead)
{
    if (!have_tool("cbmconvert") || !have_tool("cc1541"))
        GTEST_SKIP() << "cbmconvert or cc1541 is not installed";
    TestTempDir dir;
    std::map<std::string, bytes_t> contents;
    const size_t sizes[] = {3000, 600, 23000, 254, 255};
    for (int i = 0; i < 5; i++) {
        std::string name = "f" + std::to_string(i) + ".prg";
        contents[name] = noise(sizes[i], 60 + i);
        spit(dir.file(name), contents[name]);
    }
    for (const peer_format_t &f : kFormats) {
        std::vector<std::string> images;
        std::string cc = dir.file(std::string("cc.") + f.suffix);
        ASSERT_EQ(run_tool_in(dir.path(), {"cc1541", "-q", "-n", "PEER", "-w", "f0.prg", "-w",
                                           "f1.prg", "-w", "f2.prg", "-T", "SEQ", "-f", "DATA",
                                           "-w", "f3.prg", "-w", "f4.prg", cc}),
                  0) << f.suffix;
        images.push_back(cc);
        std::string cv = dir.file(std::string("cv.") + f.suffix);
        ASSERT_EQ(run_tool_in(dir.path(), {"cbmconvert", f.convert, cv, "-n", "f0.prg", "f1.prg",
                                           "f2.prg", "f3.prg", "f4.prg"}),
                  0) << f.suffix;
        images.push_back(cv);

        for (const std::string &image : images) {
            std::vector<entry_t> theirs = cc1541_listing(dir.path(), image);
            ASSERT_EQ(theirs.size(), 5u) << image;
            TestDrive drive;
            TestImage disk(image, 1);
            ASSERT_EQ(disk.open(), 0) << image;
            ASSERT_EQ(vdrive_attach_image(disk.get(), 8, drive.get()), 0) << image;
            std::vector<bytes_t> raw;
            EXPECT_EQ(drive_listing(drive, &raw), theirs) << image;

            /* Every file reads back as written; the names tell which. */
            for (size_t i = 0; i < raw.size(); i++) {
                std::string name(raw[i].begin(), raw[i].end());
                bytes_t data = drive.load(name);
                std::string file = theirs[i].name;
                for (char &c : file)
                    c = (char)tolower(c);
                if (file == "data")
                    file = "f3.prg";
                else if (file.find('.') == std::string::npos)
                    file += ".prg";
                EXPECT_TRUE(data == contents[file]) << image << " " << file << " differs";
            }
            vdrive_detach_image(disk.get(), 8, drive.get());
        }
    }
}

} // namespace
